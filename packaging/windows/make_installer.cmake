# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows installer from a folder laid out as the program is
# installed (the zip's content), with makensis and installer.nsi beside
# this file:
#
#     cmake -DTREE=<folder> -DVERSION=1.0.0 -DOUTPUT=<setup.exe>
#           [-DPUBLISHER=<name>] [-DMAKENSIS=<makensis>]
#           [<signing settings of sign.cmake: -DSIGN_CERT=... -DSIGN_KEY=...,
#            or -DSIGN_PKCS12=...; -DSIGN_PASSWORD_FILE, -DSIGN_TIMESTAMP_URL,
#            -DOSSLSIGNCODE>] -P make_installer.cmake
#
# With a certificate, the uninstaller is signed before it is packed into
# the installer, and then the installer (the folder's files are packed as
# they are: the zip's program is signed already).
#
# Every file in the folder is installed, whatever it holds (the tools too,
# once they are put there), and listed for the uninstaller and for the next
# version's installer, which removes what it no longer has.
cmake_minimum_required(VERSION 3.25)

foreach(needed TREE VERSION OUTPUT)
    if(NOT DEFINED ${needed} OR "${${needed}}" STREQUAL "")
        message(FATAL_ERROR "make_installer.cmake: -D${needed}=... is needed")
    endif()
endforeach()
if(NOT DEFINED PUBLISHER)
    set(PUBLISHER "Quarn Downloader")
endif()
if(NOT MAKENSIS)
    find_program(MAKENSIS makensis)
    if(NOT MAKENSIS)
        message(FATAL_ERROR "make_installer.cmake: no makensis (NSIS 3; Debian's package nsis)")
    endif()
endif()
get_filename_component(TREE "${TREE}" ABSOLUTE)
get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)
if(NOT EXISTS "${TREE}/quarn-downloader.exe" OR NOT EXISTS "${TREE}/quarn.ico")
    message(FATAL_ERROR "make_installer.cmake: ${TREE} holds no quarn-downloader.exe and quarn.ico")
endif()
if(NOT VERSION MATCHES "^([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?(\\.([0-9]+))?$")
    message(FATAL_ERROR "make_installer.cmake: the version is not numbers and dots: ${VERSION}")
endif()
set(quad "")
foreach(group 1 3 5 7)
    if("${CMAKE_MATCH_${group}}" STREQUAL "")
        list(APPEND quad 0)
    else()
        list(APPEND quad ${CMAKE_MATCH_${group}})
    endif()
endforeach()
list(JOIN quad "." version_quad)

# The lists are NSIS source and a file read back by the installer itself:
# names are kept to plain characters, which need no quoting there.
set(plain_name "^[A-Za-z0-9 ._+-]+$")
foreach(path IN ITEMS "${TREE}" "${OUTPUT}")
    if(path MATCHES "[\"$`]")
        message(FATAL_ERROR "make_installer.cmake: a path with \", $ or ` is not supported: ${path}")
    endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${TREE}" "${TREE}/*")
list(SORT files)
foreach(reserved installed-files.txt uninstall.exe)
    if(reserved IN_LIST files)
        message(FATAL_ERROR "make_installer.cmake: ${TREE} holds ${reserved}, which the installer makes itself")
    endif()
endforeach()

set(install_lines "")
set(listed_files "")
set(folders "")
set(current_folder "-")
foreach(file IN LISTS files)
    string(REPLACE "/" ";" parts "${file}")
    foreach(part IN LISTS parts)
        if(NOT part MATCHES "${plain_name}" OR part MATCHES "^\\.+$")
            message(FATAL_ERROR "make_installer.cmake: a name the installer cannot carry: ${file}")
        endif()
    endforeach()
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(NOT folder STREQUAL current_folder)
        if(folder STREQUAL "")
            string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
        else()
            string(APPEND install_lines "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
        endif()
        set(current_folder "${folder}")
    endif()
    string(APPEND install_lines "File \"${TREE}/${file}\"\n")
    string(APPEND listed_files "${windows_file}\r\n")
    # The folder and those above it, each once.
    while(NOT folder STREQUAL "")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first, so that each is empty when its turn comes.
list(SORT folders)
list(REVERSE folders)
set(listed_folders "")
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND listed_folders "${windows_folder}\\\r\n")
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(output_name "${OUTPUT}" NAME)
set(work "${output_dir}/${output_name}.files")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/tree_files.nsh" "${install_lines}")
file(WRITE "${work}/installed-files.txt" "${listed_files}${listed_folders}")

# Signing: makensis runs SIGN_UNINSTALLER on the uninstaller and
# SIGN_INSTALLER on the installer, with "%1" the file. The settings go into a file of their own
# for sign.cmake, so that only plain paths stand on that command line, which
# a shell reads.
set(signing "")
if(SIGN_PKCS12 OR SIGN_CERT OR SIGN_KEY)
    set(settings "")
    foreach(setting CERT KEY PKCS12 PASSWORD_FILE TIMESTAMP_URL OSSLSIGNCODE)
        set(name SIGN_${setting})
        if(setting STREQUAL "OSSLSIGNCODE")
            set(name ${setting})
        endif()
        set(value "${${name}}")
        if(value STREQUAL "")
            continue()
        endif()
        if(NOT setting MATCHES "^(TIMESTAMP_URL|OSSLSIGNCODE)$")
            get_filename_component(value "${value}" ABSOLUTE)
        endif()
        if(value MATCHES "]==]")
            message(FATAL_ERROR "make_installer.cmake: ${name} cannot hold ]==]")
        endif()
        string(APPEND settings "set(${name} [==[${value}]==])\n")
    endforeach()
    file(WRITE "${work}/sign-settings.cmake" "${settings}")
    foreach(path IN ITEMS "${CMAKE_COMMAND}" "${CMAKE_CURRENT_LIST_DIR}/sign.cmake")
        if(path MATCHES "[\"$`%]")
            message(FATAL_ERROR "make_installer.cmake: a path with \", $, ` or % is not supported for signing: ${path}")
        endif()
    endforeach()
    # The uninstaller is a temporary file when it is signed: named by what
    # it will be.
    foreach(what uninstaller installer)
        set(command "\"${CMAKE_COMMAND}\" \"-DSIGN_SETTINGS=${work}/sign-settings.cmake\" \"-DSIGN_WHAT=the ${what}\" -P \"${CMAKE_CURRENT_LIST_DIR}/sign.cmake\" -- \"%1\"")
        if(CMAKE_HOST_WIN32)
            # cmd /c, which runs it there, takes off the outer quotes.
            set(command "\"${command}\"")
        endif()
        string(TOUPPER "${what}" upper)
        list(APPEND signing "-DSIGN_${upper}=${command}")
    endforeach()
endif()

# The program's licence, named on the welcome page where the tree has it
# (the zip's always does).
set(licence "")
if(EXISTS "${TREE}/LICENSE.txt")
    set(licence -DLICENSE_TXT)
endif()

execute_process(
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8
            "-DVERSION=${VERSION}" "-DVERSION_QUAD=${version_quad}" "-DPUBLISHER=${PUBLISHER}"
            "-DTREE_FILES=${work}/tree_files.nsh" "-DMANIFEST=${work}/installed-files.txt"
            "-DICON=${TREE}/quarn.ico" "-DOUTFILE=${OUTPUT}" ${licence} ${signing}
            "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
    RESULT_VARIABLE failed)
if(failed)
    if(signing)
        # Never an installer that was not signed, or with an unsigned
        # uninstaller, under the release's name.
        file(REMOVE "${OUTPUT}")
        message(FATAL_ERROR "make_installer.cmake: makensis failed (${failed}) making or signing ${OUTPUT} (above)")
    endif()
    message(FATAL_ERROR "make_installer.cmake: makensis failed (${failed})")
endif()
file(REMOVE_RECURSE "${work}")
