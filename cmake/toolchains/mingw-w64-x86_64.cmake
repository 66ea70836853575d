# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
# The posix-threads variant is required: the win32-threads GCC 12 has no std::thread, std::mutex
# or std::condition_variable. Its programs need libwinpthread-1.dll beside them unless linked
# statically, which QANDOR_MINGW_STATIC_RUNTIME (cmake/Windows.cmake) does for tools and tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QANDOR_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QANDOR_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QANDOR_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QANDOR_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${QANDOR_MINGW_TRIPLE}-gcc-ar-posix ${QANDOR_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${QANDOR_MINGW_TRIPLE}-gcc-ranlib-posix ${QANDOR_MINGW_TRIPLE}-ranlib)

# Headers, libraries and CMake packages come from the mingw sysroot (cmake/Windows.cmake adds the
# mingw Qt); programs run at build time (code generators, wine) come from the Linux system.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QANDOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test binaries run under wine when CTest or gtest_discover_tests need to execute them.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    # Debian's `wine` picks wine64 for 64-bit programs and is quiet about wine32 under WINEDEBUG=-all.
    find_program(QANDOR_WINE NAMES wine wine64 wine-stable)
    if(QANDOR_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${QANDOR_WINE})
    endif()
endif()
