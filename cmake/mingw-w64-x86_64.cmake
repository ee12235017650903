# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for Windows x86-64 with Debian's MinGW-w64 GCC (the POSIX
# threads variant, g++-mingw-w64-x86-64-posix), against a Qt built for
# Windows with the same compiler:
#
#     cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#           -DCMAKE_PREFIX_PATH=<qt6-mingw> -DQT_HOST_PATH=/usr \
#           -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake ...
#
# Qt's build tools (moc, rcc, uic) are the host's, of the same Qt version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUARN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot and the Windows Qt only;
# programs (the host's Qt tools, gpg, bash) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUARN_MINGW_TRIPLE})
list(APPEND CMAKE_FIND_ROOT_PATH "${CMAKE_PREFIX_PATH}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Where MinGW's own runtime DLLs are, for the package and for Wine.
set(QUARN_MINGW_RUNTIME_DIRS /usr/lib/gcc/${QUARN_MINGW_TRIPLE}/12-posix /usr/${QUARN_MINGW_TRIPLE}/lib)
