# SPDX-License-Identifier: GPL-3.0-or-later
# Signs Windows programs (Authenticode) with osslsigncode, for the zip and
# the installer when a code-signing certificate is given. Two ways in:
#
#   As a CPack pre-build script (packaging.cmake sets it when QUARN_SIGN_*
#   name a certificate): signs CPACK_QUARN_SIGN_FILES, paths relative to the
#   staged tree, after they are installed and stripped and before they are
#   packed, with the settings in CPACK_QUARN_SIGN_<NAME>.
#
#   On its own, as makensis runs it on the uninstaller and the installer:
#
#     cmake (-DSIGN_CERT=<cert> -DSIGN_KEY=<key> | -DSIGN_PKCS12=<file.p12>)
#           [-DSIGN_PASSWORD_FILE=<file>] [-DSIGN_TIMESTAMP_URL=<url>]
#           [-DSIGN_DESCRIPTION=<text>] [-DOSSLSIGNCODE=<osslsigncode>]
#           -P sign.cmake -- <file>...
#
#   or with -DSIGN_SETTINGS=<file>, a CMake file that sets those;
#   -DSIGN_WHAT=<words> names the file in the messages ("the uninstaller").
#
# The settings: SIGN_CERT, the certificate, in PEM with the chain up to
# (not including) the root, or in DER, and SIGN_KEY, its private key; or
# SIGN_PKCS12, both in one PKCS#12 (.p12/.pfx) file. SIGN_PASSWORD_FILE
# holds the key's or the PKCS#12 file's password on its first line, so that
# it never stands on a command line; without it, osslsigncode asks for one
# on the terminal if the key needs it. SIGN_TIMESTAMP_URL, an RFC 3161
# time-stamping server, keeps the signature valid after the certificate
# expires.
#
# Each file is signed into a copy beside it that then replaces it; a file
# that cannot be signed stops the packaging, naming it, with osslsigncode's
# own words.
cmake_minimum_required(VERSION 3.25)

set(sign_settings CERT KEY PKCS12 PASSWORD_FILE TIMESTAMP_URL DESCRIPTION)
# make_installer.cmake hands its settings over in a file.
if(DEFINED SIGN_SETTINGS)
    include("${SIGN_SETTINGS}")
endif()

if(DEFINED CPACK_TEMPORARY_INSTALL_DIRECTORY)
    foreach(setting IN LISTS sign_settings)
        set(SIGN_${setting} "${CPACK_QUARN_SIGN_${setting}}")
    endforeach()
    set(OSSLSIGNCODE "${CPACK_QUARN_OSSLSIGNCODE}")
    set(sign_files "")
    foreach(file IN LISTS CPACK_QUARN_SIGN_FILES)
        list(APPEND sign_files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${file}")
    endforeach()
else()
    set(sign_files "")
    set(after_dashes FALSE)
    foreach(index RANGE 1 ${CMAKE_ARGC})
        if(index EQUAL CMAKE_ARGC)
            break()
        endif()
        if(after_dashes)
            list(APPEND sign_files "${CMAKE_ARGV${index}}")
        elseif(CMAKE_ARGV${index} STREQUAL "--")
            set(after_dashes TRUE)
        endif()
    endforeach()
endif()

if(NOT sign_files)
    message(FATAL_ERROR "sign.cmake: no file to sign")
endif()
if(SIGN_PKCS12 AND (SIGN_CERT OR SIGN_KEY))
    message(FATAL_ERROR "sign.cmake: either a PKCS#12 file or a certificate and its key, not both")
endif()
if(NOT SIGN_PKCS12 AND NOT (SIGN_CERT AND SIGN_KEY))
    message(FATAL_ERROR "sign.cmake: no certificate: a PKCS#12 file, or a certificate and its key, is needed")
endif()
if(NOT OSSLSIGNCODE)
    find_program(OSSLSIGNCODE osslsigncode)
    if(NOT OSSLSIGNCODE)
        message(FATAL_ERROR "sign.cmake: no osslsigncode (Debian's package osslsigncode)")
    endif()
endif()
if(NOT SIGN_DESCRIPTION)
    set(SIGN_DESCRIPTION "Quarn Downloader")
endif()

set(options -h sha256 -n "${SIGN_DESCRIPTION}")
if(SIGN_PKCS12)
    list(APPEND options -pkcs12 "${SIGN_PKCS12}")
else()
    list(APPEND options -certs "${SIGN_CERT}" -key "${SIGN_KEY}")
endif()
foreach(input IN ITEMS "${SIGN_PKCS12}" "${SIGN_CERT}" "${SIGN_KEY}" "${SIGN_PASSWORD_FILE}")
    if(NOT input STREQUAL "" AND NOT EXISTS "${input}")
        message(FATAL_ERROR "sign.cmake: no file ${input} to sign with")
    endif()
endforeach()
if(SIGN_PASSWORD_FILE)
    list(APPEND options -readpass "${SIGN_PASSWORD_FILE}")
endif()
if(SIGN_TIMESTAMP_URL)
    list(APPEND options -ts "${SIGN_TIMESTAMP_URL}")
endif()

foreach(file IN LISTS sign_files)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "sign.cmake: no ${file} to sign")
    endif()
    set(signed "${file}.signed")
    file(REMOVE "${signed}")
    execute_process(COMMAND "${OSSLSIGNCODE}" sign ${options} -in "${file}" -out "${signed}"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed OR NOT EXISTS "${signed}")
        file(REMOVE "${signed}")
        # osslsigncode's own lines, without OpenSSL's error stack below
        # them or its prompts, and not too many.
        string(REGEX REPLACE "\n[0-9A-F]+:error:[^\n]*" "" output "\n${output}")
        string(REGEX REPLACE "\n(Enter [^\n]*pass[^\n]*:[ ]*)" "" output "${output}")
        string(STRIP "${output}" output)
        string(LENGTH "${output}" length)
        if(length GREATER 2000)
            string(SUBSTRING "${output}" 0 2000 output)
            string(APPEND output "...")
        endif()
        if(SIGN_WHAT)
            message(FATAL_ERROR "sign.cmake: could not sign ${SIGN_WHAT} (${file}): osslsigncode said:\n${output}")
        endif()
        message(FATAL_ERROR "sign.cmake: could not sign ${file}: osslsigncode said:\n${output}")
    endif()
    file(RENAME "${signed}" "${file}")
    if(SIGN_WHAT)
        message(STATUS "Signed ${SIGN_WHAT} (${file})")
    else()
        message(STATUS "Signed ${file}")
    endif()
endforeach()
