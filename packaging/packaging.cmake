# SPDX-License-Identifier: GPL-3.0-or-later
# The installed layout, desktop integration and the packages CPack makes
# (.deb and a portable .tar.gz on Linux). Included from the top-level
# CMakeLists.txt once every target exists.
#
# Installed on Linux (prefix /usr for the .deb):
#   bin/quarn-downloader                  launcher: links the tools it picks (the
#                                         user's, else the system's), the icon
#                                         and the logo into a per-user resource
#                                         directory and starts the program there
#   lib/quarn-downloader/                 the program, quarn.ico, logo.png and
#                                         yt-dlp, ffmpeg, ffprobe as links to
#                                         the system's tools
#   share/applications/quarn-downloader.desktop
#   share/icons/hicolor/NxN/apps/quarn-downloader.png
#   share/doc/quarn-downloader/copyright  the licence, in Debian's format
#
# On Windows the program sits in the prefix itself beside quarn.ico,
# logo.png and LICENSE.txt, and beside the tools when
# QUARN_WINDOWS_TOOLS_DIR names the folder scripts/gather-windows-tools.sh
# laid them out in. CPack makes a zip of that tree, and the target
# `installer` a per-user installer of the zip's content (packaging/windows/).

include(GNUInstallDirs)

set(QUARN_INSTALL_APPDIR "lib/quarn-downloader" CACHE STRING
    "Directory, relative to the prefix, holding the program and its companion files")
set(QUARN_SYSTEM_TOOL_DIR "/usr/bin" CACHE PATH
    "Where the system's packages install yt-dlp, ffmpeg and ffprobe; the installed links point there")
set(QUARN_PACKAGE_MAINTAINER "Quarn Downloader maintainers <maintainers@quarn-downloader.invalid>"
    CACHE STRING "Maintainer named in the .deb")

set(quarn_logo ${PROJECT_SOURCE_DIR}/resources/logo.png)
set(quarn_packaging_out ${PROJECT_BINARY_DIR}/packaging)

if(WIN32)
    install(TARGETS quarn-downloader RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/quarn.ico ${quarn_logo} DESTINATION .)
    # The program's licence, beside the tools' THIRD-PARTY-NOTICES.txt, with
    # Windows' line breaks for any text viewer there; the installer names it
    # on its welcome page.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE quarn_licence)
    string(REPLACE "\n" "\r\n" quarn_licence "${quarn_licence}")
    file(WRITE ${quarn_packaging_out}/LICENSE.txt "${quarn_licence}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${quarn_packaging_out}/LICENSE.txt DESTINATION .)

    # What the program needs beside it on a Windows machine with nothing
    # installed: Qt's DLLs, the plugins it loads (the window system, the
    # icon's format, TLS for HTTPS; Fusion is built into Qt Widgets) and
    # the compiler's runtime. The tools come from QUARN_WINDOWS_TOOLS_DIR
    # (below).
    foreach(module Core Gui Widgets Network)
        install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
    endforeach()
    foreach(plugin_and_folder QWindowsIntegrationPlugin:platforms QICOPlugin:imageformats
                              QSchannelBackendPlugin:tls)
        string(REPLACE ":" ";" plugin_and_folder ${plugin_and_folder})
        list(GET plugin_and_folder 0 plugin)
        list(GET plugin_and_folder 1 folder)
        install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${folder})
    endforeach()
    if(MINGW)
        foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                            OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
                message(FATAL_ERROR "The compiler does not know where ${runtime} is: ${runtime_path}")
            endif()
            # Debian's copies carry their debugging sections: 23 MB of
            # libstdc++ alone, 2 MB stripped.
            if(CMAKE_STRIP)
                file(MAKE_DIRECTORY ${quarn_packaging_out}/runtime)
                execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${quarn_packaging_out}/runtime/${runtime}
                                        ${runtime_path} RESULT_VARIABLE strip_failed)
                if(NOT strip_failed)
                    set(runtime_path ${quarn_packaging_out}/runtime/${runtime})
                endif()
            endif()
            install(FILES ${runtime_path} DESTINATION .)
        endforeach()
    endif()

    # The tools, as scripts/gather-windows-tools.sh gathered and checked
    # them: yt-dlp.exe with _internal\, ffmpeg.exe and ffprobe.exe with
    # their DLLs, deno.exe, gpgv.exe, licenses\ and THIRD-PARTY-NOTICES.txt.
    # Copied as they are (install(DIRECTORY) strips nothing): the
    # publishers' files, byte for byte as their checksums vouch. Unset: the
    # package holds the program alone.
    set(QUARN_WINDOWS_TOOLS_DIR "" CACHE PATH
        "Folder laid out by scripts/gather-windows-tools.sh, whose files the Windows package carries")
    if(QUARN_WINDOWS_TOOLS_DIR)
        foreach(needed yt-dlp.exe ffmpeg.exe ffprobe.exe deno.exe gpgv.exe THIRD-PARTY-NOTICES.txt)
            if(NOT EXISTS ${QUARN_WINDOWS_TOOLS_DIR}/${needed})
                message(FATAL_ERROR "QUARN_WINDOWS_TOOLS_DIR (${QUARN_WINDOWS_TOOLS_DIR}) has no ${needed}: "
                                    "lay it out with scripts/gather-windows-tools.sh")
            endif()
        endforeach()
        install(DIRECTORY ${QUARN_WINDOWS_TOOLS_DIR}/ DESTINATION . USE_SOURCE_PERMISSIONS)
    endif()

    # Authenticode signing (packaging/windows/sign.cmake, with osslsigncode)
    # when a code-signing certificate is given: our own program in the
    # zip's tree, before CPack packs it, so that the zip and the installer
    # made from it carry the same signed bytes; then the uninstaller and the
    # installer as makensis makes them. The tools keep their publishers' own
    # signatures or none, and Qt's and MinGW's DLLs are not ours to sign.
    # No password here: QUARN_SIGN_PASSWORD_FILE names a file holding it.
    set(QUARN_SIGN_CERT "" CACHE FILEPATH
        "Code-signing certificate (PEM with the chain below the root, or DER) for the Windows package; with QUARN_SIGN_KEY")
    set(QUARN_SIGN_KEY "" CACHE FILEPATH "Private key of QUARN_SIGN_CERT")
    set(QUARN_SIGN_PKCS12 "" CACHE FILEPATH
        "Code-signing certificate and key in one PKCS#12 (.p12/.pfx) file, instead of QUARN_SIGN_CERT and QUARN_SIGN_KEY")
    set(QUARN_SIGN_PASSWORD_FILE "" CACHE FILEPATH
        "File whose first line is the password of QUARN_SIGN_KEY or QUARN_SIGN_PKCS12 (never the password itself)")
    set(QUARN_SIGN_TIMESTAMP_URL "" CACHE STRING
        "RFC 3161 time-stamping server for the signatures (the certificate authority's); empty: none")
    set(quarn_sign_args "")
    if(QUARN_SIGN_CERT OR QUARN_SIGN_KEY OR QUARN_SIGN_PKCS12 OR QUARN_SIGN_PASSWORD_FILE OR QUARN_SIGN_TIMESTAMP_URL)
        if(QUARN_SIGN_PKCS12 AND (QUARN_SIGN_CERT OR QUARN_SIGN_KEY))
            message(FATAL_ERROR "Signing: set QUARN_SIGN_PKCS12, or QUARN_SIGN_CERT and QUARN_SIGN_KEY, not both")
        endif()
        if(NOT QUARN_SIGN_PKCS12 AND NOT (QUARN_SIGN_CERT AND QUARN_SIGN_KEY))
            message(FATAL_ERROR "Signing: QUARN_SIGN_* are set but name no certificate: set QUARN_SIGN_PKCS12, "
                                "or QUARN_SIGN_CERT and QUARN_SIGN_KEY")
        endif()
        find_program(QUARN_OSSLSIGNCODE osslsigncode)
        if(NOT QUARN_OSSLSIGNCODE)
            message(FATAL_ERROR "Signing needs osslsigncode (Debian's package osslsigncode)")
        endif()
        set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/windows/sign.cmake)
        set(CPACK_QUARN_SIGN_FILES quarn-downloader${CMAKE_EXECUTABLE_SUFFIX})
        set(CPACK_QUARN_OSSLSIGNCODE ${QUARN_OSSLSIGNCODE})
        list(APPEND quarn_sign_args -DOSSLSIGNCODE=${QUARN_OSSLSIGNCODE})
        foreach(setting CERT KEY PKCS12 PASSWORD_FILE TIMESTAMP_URL)
            set(CPACK_QUARN_SIGN_${setting} ${QUARN_SIGN_${setting}})
            if(QUARN_SIGN_${setting})
                list(APPEND quarn_sign_args -DSIGN_${setting}=${QUARN_SIGN_${setting}})
            endif()
        endforeach()
    endif()
else()
    # The system's Qt is found the usual way; no run path into the package.
    set_target_properties(quarn-downloader PROPERTIES INSTALL_RPATH "")
    install(TARGETS quarn-downloader RUNTIME DESTINATION ${QUARN_INSTALL_APPDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/resources/quarn.ico ${quarn_logo}
            DESTINATION ${QUARN_INSTALL_APPDIR})

    # The tools come from the system's packages (the .deb depends on them), so
    # the resource directory only links to them. The links are made here and
    # installed as links; they may dangle on a machine that builds without
    # the tools.
    file(MAKE_DIRECTORY ${quarn_packaging_out}/tool_links)
    foreach(tool yt-dlp ffmpeg ffprobe)
        file(CREATE_LINK ${QUARN_SYSTEM_TOOL_DIR}/${tool} ${quarn_packaging_out}/tool_links/${tool} SYMBOLIC)
        install(FILES ${quarn_packaging_out}/tool_links/${tool} DESTINATION ${QUARN_INSTALL_APPDIR})
    endforeach()

    # The launcher finds the program's directory relative to itself.
    foreach(dir BINDIR APPDIR)
        if(dir STREQUAL "APPDIR")
            set(path ${QUARN_INSTALL_APPDIR})
        else()
            set(path ${CMAKE_INSTALL_${dir}})
        endif()
        if(NOT IS_ABSOLUTE ${path})
            set(path ${CMAKE_INSTALL_PREFIX}/${path})
        endif()
        set(quarn_full_${dir} ${path})
    endforeach()
    file(RELATIVE_PATH QUARN_LAUNCHER_TO_APPDIR ${quarn_full_BINDIR} ${quarn_full_APPDIR})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quarn-downloader.in
                   ${quarn_packaging_out}/quarn-downloader @ONLY)
    install(PROGRAMS ${quarn_packaging_out}/quarn-downloader DESTINATION ${CMAKE_INSTALL_BINDIR})

    # The same launcher for a tree laid out like the installed one (bin/
    # beside lib/quarn-downloader/), which tests and benchmarks build around
    # stand-in tools.
    set(QUARN_LAUNCHER_TO_APPDIR ../lib/quarn-downloader)
    set(QUARN_BUILD_LAUNCHER ${quarn_packaging_out}/launcher/quarn-downloader)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quarn-downloader.in ${QUARN_BUILD_LAUNCHER} @ONLY)

    install(FILES ${CMAKE_CURRENT_LIST_DIR}/quarn-downloader.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    # The licence, as Debian wants it in every package: a machine-readable
    # copyright file naming GPL-3.0-or-later, whose text Debian's base-files
    # has in /usr/share/common-licenses/GPL-3.
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quarn-downloader)

    # Theme icons, scaled from the logo at build time.
    add_executable(quarn_icon_sizes ${CMAKE_CURRENT_LIST_DIR}/icon_sizes.cpp)
    # A build step the sanitized runs do not test: Qt scales images on its own
    # thread pool, which ThreadSanitizer cannot follow in an uninstrumented
    # Qt, and its false reports would stop the build. So the tool is built
    # without the sanitizer flags and helpers.
    set_target_properties(quarn_icon_sizes PROPERTIES
        AUTOMOC OFF COMPILE_OPTIONS "" LINK_OPTIONS "" LINK_LIBRARIES "")
    target_link_libraries(quarn_icon_sizes PRIVATE Qt6::Gui quarn_warnings)
    set(icon_sizes 16 32 48 64 128 256)
    set(icon_files "")
    foreach(size IN LISTS icon_sizes)
        list(APPEND icon_files ${quarn_packaging_out}/icons/${size}x${size}/apps/quarn-downloader.png)
    endforeach()
    add_custom_command(OUTPUT ${icon_files}
        COMMAND quarn_icon_sizes ${quarn_logo} ${quarn_packaging_out}/icons ${icon_sizes}
        DEPENDS quarn_icon_sizes ${quarn_logo}
        COMMENT "Scaling the logo to the theme icon sizes"
        VERBATIM)
    add_custom_target(quarn_icons ALL DEPENDS ${icon_files})
    install(DIRECTORY ${quarn_packaging_out}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

set(CPACK_PACKAGE_NAME quarn-downloader)
set(CPACK_PACKAGE_VENDOR "Quarn Downloader")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download videos and their audio with yt-dlp")
set(CPACK_PACKAGE_DESCRIPTION
    "Quarn Downloader is a small window for yt-dlp: paste a video's address,\n"
    "pick a quality or audio only, choose a folder and follow the download's\n"
    "progress. yt-dlp does the downloading and ffmpeg the merging and\n"
    "conversion.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT ${QUARN_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    # Named here, as CPack would name it, for the installer made from it.
    set(quarn_zip_name ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-win64)
    set(CPACK_PACKAGE_FILE_NAME ${quarn_zip_name})
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARN_PACKAGE_MAINTAINER})
    set(CPACK_DEBIAN_PACKAGE_SECTION video)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The Qt libraries the program links (tests/packaging/check_packages.sh
    # compares this with the program's NEEDED entries) and the tools it runs.
    # libqt6gui6 brings the xcb platform plugin; libqt6dbus6 carries the
    # desktop notifications. Updating yt-dlp checks its release's signature
    # with gpgv and reaches GitHub over HTTPS, trusting the system's CAs
    # (ca-certificates); the release's zipapp runs on the python3 that
    # Debian's yt-dlp already brings. Getting deno unpacks its release's zip
    # with libarchive (libarchive13).
    set(qt_minimum ${Qt6_VERSION})
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6core6 (>= ${qt_minimum}), libqt6dbus6 (>= ${qt_minimum}), libqt6gui6 (>= ${qt_minimum}), libqt6network6 (>= ${qt_minimum}), libqt6widgets6 (>= ${qt_minimum}), libarchive13, yt-dlp, ffmpeg, gpgv, ca-certificates")
endif()

include(CPack)

if(WIN32)
    # The installer carries what the zip carries, whatever the install rules
    # put there: it is made from the zip, unpacked, by makensis (NSIS 3),
    # signed program included.
    set(quarn_installer ${PROJECT_BINARY_DIR}/${quarn_zip_name}-setup.exe)
    set(quarn_installer_tree ${quarn_packaging_out}/installer-tree)
    add_custom_target(installer
        COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${quarn_installer_tree}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${quarn_installer_tree}
        COMMAND ${CMAKE_COMMAND} -E chdir ${quarn_installer_tree}
                ${CMAKE_COMMAND} -E tar xf ${PROJECT_BINARY_DIR}/${quarn_zip_name}.zip
        COMMAND ${CMAKE_COMMAND} -DTREE=${quarn_installer_tree}/${quarn_zip_name}
                -DVERSION=${PROJECT_VERSION} -DPUBLISHER=${CPACK_PACKAGE_VENDOR} -DOUTPUT=${quarn_installer}
                ${quarn_sign_args}
                -P ${CMAKE_CURRENT_LIST_DIR}/windows/make_installer.cmake
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
        COMMENT "Making ${quarn_zip_name}-setup.exe from ${quarn_zip_name}.zip"
        VERBATIM)
    add_dependencies(installer quarn-downloader)
endif()

if(BUILD_TESTING AND NOT WIN32)
    # Both install from the same build tree, which keeps one install manifest.
    foreach(check install packages)
        quarn_add_test(packaging_${check}
                       COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check_${check}.sh ${PROJECT_BINARY_DIR}
                       OWN_DISPLAY LABELS packaging RESOURCE_LOCK quarn_install TIMEOUT 300)
    endforeach()
endif()
