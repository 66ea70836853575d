# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
# The posix-threads variant is required: the win32-threads GCC 12 has no std::thread, std::mutex
# or std::condition_variable. Its programs need libwinpthread-1.dll beside them unless linked
# statically, which QANDOR_MINGW_STATIC_RUNTIME (ON by default) does for our own programs.
#
# A Qt built for mingw (scripts/build-qt-windows.sh) is found through QANDOR_QT_MINGW_PREFIX:
# its prefix joins the search roots, and the Linux Qt in /usr serves as host tools (moc, rcc, uic).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QANDOR_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QANDOR_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QANDOR_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QANDOR_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${QANDOR_MINGW_TRIPLE}-gcc-ar-posix ${QANDOR_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${QANDOR_MINGW_TRIPLE}-gcc-ranlib-posix ${QANDOR_MINGW_TRIPLE}-ranlib)

# Headers, libraries and CMake packages come from the mingw sysroot (and the mingw Qt); programs
# run at build time (code generators, wine) come from the Linux system.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QANDOR_MINGW_TRIPLE})
if(QANDOR_QT_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QANDOR_QT_MINGW_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${QANDOR_QT_MINGW_PREFIX})
    if(NOT DEFINED QT_HOST_PATH)
        set(QT_HOST_PATH /usr)
    endif()
    if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
        # Debian keeps its CMake packages under the multiarch folder, not ${QT_HOST_PATH}/lib/cmake.
        set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
    endif()
endif()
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

# Variables a try_compile project must see as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QANDOR_QT_MINGW_PREFIX)
