# SPDX-License-Identifier: GPL-3.0-or-later
# Windows builds only: the runtime our programs link and their resources (icon, version
# information, manifest). Nothing here applies to other systems.
if(NOT WIN32)
    return()
endif()

enable_language(RC)

# Static runtime (libstdc++, libgcc, winpthread) for the console tools and the tests, so that
# they run under wine or from a folder without the mingw DLLs. The window links Qt's DLLs, which
# bring the shared runtime with them; mixing the two would give the program two heaps and two
# exception runtimes, so a build with the window keeps the shared runtime throughout.
if(QANDOR_BUILD_UI)
    set(qandor_static_runtime_default OFF)
else()
    set(qandor_static_runtime_default ON)
endif()
option(QANDOR_MINGW_STATIC_RUNTIME "Link the mingw runtime statically (Windows builds)"
    ${qandor_static_runtime_default})
if(QANDOR_MINGW_STATIC_RUNTIME AND MINGW)
    add_link_options(-static)
endif()
# mingw's linker writes the time of the link into every program unless told not to; a release
# must come out the same whenever it is built.
if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
endif()

# The window links a Qt built for mingw by scripts/build-qt-windows.sh (`make windows` runs it);
# the Linux Qt in /usr provides the host tools (moc, rcc, uic) of the same version.
if(QANDOR_BUILD_UI AND CMAKE_CROSSCOMPILING)
    if(NOT QANDOR_QT_MINGW_PREFIX)
        execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-qt-windows.sh --prefix
            OUTPUT_VARIABLE qandor_qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        set(QANDOR_QT_MINGW_PREFIX ${qandor_qt_prefix} CACHE PATH "Qt 6 built for mingw")
    endif()
    if(NOT EXISTS ${QANDOR_QT_MINGW_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake)
        message(FATAL_ERROR "No Qt for mingw in ${QANDOR_QT_MINGW_PREFIX}: run "
            "scripts/build-qt-windows.sh (or `make windows`) first, or configure with "
            "QANDOR_BUILD_UI=OFF.")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH ${QANDOR_QT_MINGW_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${QANDOR_QT_MINGW_PREFIX})
    set(QT_HOST_PATH /usr CACHE PATH "Host Qt whose tools the cross build runs")
    # Debian keeps its CMake packages under the multiarch folder, not ${QT_HOST_PATH}/lib/cmake.
    file(GLOB qandor_host_qt ${QT_HOST_PATH}/lib/*/cmake/Qt6HostInfo ${QT_HOST_PATH}/lib/cmake/Qt6HostInfo)
    if(NOT qandor_host_qt)
        message(FATAL_ERROR "No host Qt in ${QT_HOST_PATH} (Debian packages qt6-base-dev-tools, qt6-svg-dev).")
    endif()
    list(GET qandor_host_qt 0 qandor_host_qt)
    get_filename_component(qandor_host_qt ${qandor_host_qt} DIRECTORY)
    set(QT_HOST_PATH_CMAKE_DIR ${qandor_host_qt} CACHE PATH "CMake packages of the host Qt")
endif()

# Tests run under wine through a wrapper that keeps the wine prefix inside the build folder and
# boots it before the first program runs (see scripts/wine-run.sh).
if(CMAKE_CROSSCOMPILING AND QANDOR_WINE AND CMAKE_CROSSCOMPILING_EMULATOR STREQUAL QANDOR_WINE)
    set(QANDOR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${QANDOR_WINEPREFIX})
    # Tests are listed when CTest starts rather than after each link, so building needs no wine
    # and a first boot of the prefix (half a minute or more) cannot eat a discovery time-out.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# GoogleTest for mingw: Debian ships no mingw build of it, only its source (package googletest),
# which is built here with the test programs when no installed GTest is found.
if(CMAKE_CROSSCOMPILING AND (NOT DEFINED BUILD_TESTING OR BUILD_TESTING))
    # The stand-in package below is found on every later configure; it brings no targets, so the
    # source is built again whenever it is the one found.
    set(qandor_gtest_config ${CMAKE_BINARY_DIR}/googletest-config)
    if(NOT GTest_DIR STREQUAL qandor_gtest_config)
        find_package(GTest QUIET)
    endif()
    if(NOT GTest_FOUND OR GTest_DIR STREQUAL qandor_gtest_config)
        set(QANDOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
            "GoogleTest source built for the cross build when no installed GTest is found")
        if(NOT EXISTS ${QANDOR_GOOGLETEST_SOURCE}/CMakeLists.txt)
            message(FATAL_ERROR "No GoogleTest for the target and no source in "
                "${QANDOR_GOOGLETEST_SOURCE} (Debian package googletest).")
        endif()
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(${QANDOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
            EXCLUDE_FROM_ALL SYSTEM)
        foreach(library gtest gtest_main gmock gmock_main)
            # GoogleTest's own sources are not ours to keep warning-free.
            set_target_properties(${library} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
            if(NOT TARGET GTest::${library})
                add_library(GTest::${library} ALIAS ${library})
            endif()
        endforeach()
        # find_package(GTest) in tests/ then finds these targets through a stand-in package.
        file(WRITE ${qandor_gtest_config}/GTestConfig.cmake
            "# Stand-in for the GoogleTest built in this tree (cmake/Windows.cmake).\n")
        set(GTest_DIR ${qandor_gtest_config} CACHE PATH "" FORCE)
    endif()
endif()

set(QANDOR_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/src/windows)
set(QANDOR_WINDOWS_OUT ${CMAKE_BINARY_DIR}/windows)
math(EXPR qandor_version_tweak "0${PROJECT_VERSION_TWEAK}")
set(QANDOR_VERSION_QUAD
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${qandor_version_tweak}")
set(QANDOR_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${qandor_version_tweak}")

# The icons are drawn from the same artwork as the Linux ones at build time, one image per size
# Windows asks for (16 to 48 for lists and title bars, 256 for large tiles, stored as PNG): the
# program's, and the key files' that the installer registers (the window's second icon).
find_program(QANDOR_RSVG_CONVERT rsvg-convert)
find_program(QANDOR_ICOTOOL icotool)
if(NOT QANDOR_RSVG_CONVERT OR NOT QANDOR_ICOTOOL)
    message(FATAL_ERROR "The Windows icon needs rsvg-convert and icotool "
        "(Debian packages librsvg2-bin and icoutils).")
endif()
function(qandor_windows_icon name svg)
    set(ico ${QANDOR_WINDOWS_OUT}/${name}.ico)
    set(pngs)
    set(commands)
    foreach(size 16 20 24 32 40 48 64 256)
        set(png ${QANDOR_WINDOWS_OUT}/icon/${name}-${size}.png)
        list(APPEND commands
            COMMAND ${QANDOR_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
                    --output=${png} ${svg})
        if(size EQUAL 256)
            list(APPEND pngs --raw=${png})
        else()
            list(APPEND pngs ${png})
        endif()
    endforeach()
    add_custom_command(OUTPUT ${ico}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QANDOR_WINDOWS_OUT}/icon
        ${commands}
        COMMAND ${QANDOR_ICOTOOL} --create --output=${ico} ${pngs}
        DEPENDS ${svg}
        COMMENT "Drawing the Windows icon ${name}.ico"
        VERBATIM)
endfunction()
set(QANDOR_WINDOWS_ICON ${QANDOR_WINDOWS_OUT}/qandor.ico)
set(QANDOR_WINDOWS_KEY_ICON ${QANDOR_WINDOWS_OUT}/qandor-key.ico)
qandor_windows_icon(qandor ${PROJECT_SOURCE_DIR}/src/ui/resources/qandor.svg)
qandor_windows_icon(qandor-key ${PROJECT_SOURCE_DIR}/src/ui/resources/key.svg)
add_custom_target(qandor_windows_icon DEPENDS ${QANDOR_WINDOWS_ICON} ${QANDOR_WINDOWS_KEY_ICON})

# Gives one program its icon, version information and manifest.
#   kind: GUI (the window's manifest: DPI awareness, UTF-8, Common Controls 6) or CONSOLE (UTF-8)
function(qandor_windows_resources target kind description)
    if(NOT TARGET ${target})
        return()
    endif()
    set(QANDOR_RC_NAME ${target})
    set(QANDOR_RC_DESCRIPTION "${description}")
    if(kind STREQUAL "GUI")
        set(manifest_in ${QANDOR_WINDOWS_DIR}/qandor.manifest.in)
    else()
        set(manifest_in ${QANDOR_WINDOWS_DIR}/tool.manifest.in)
    endif()
    set(QANDOR_RC_MANIFEST ${QANDOR_WINDOWS_OUT}/${target}.manifest)
    # Qt looks the window's icon up under this name; Explorer shows the first icon group. The
    # window also carries the key files' icon, the second group (",1" in the installer's
    # DefaultIcon), so that no separate .ico lies beside it.
    set(QANDOR_RC_ICON_LINE "IDI_ICON1 ICON \"${QANDOR_WINDOWS_ICON}\"")
    set(QANDOR_RC_STRINGS "")
    if(kind STREQUAL "GUI")
        string(APPEND QANDOR_RC_ICON_LINE "\nIDI_ICON2 ICON \"${QANDOR_WINDOWS_KEY_ICON}\"")
        # Explorer's "Encrypt with Qandor" and "Decrypt with Qandor" (cmake/MenuEntries.cmake).
        set(QANDOR_RC_STRINGS "${QANDOR_MENU_STRING_TABLES}")
    endif()
    configure_file(${manifest_in} ${QANDOR_RC_MANIFEST} @ONLY)
    configure_file(${QANDOR_WINDOWS_DIR}/program.rc.in ${QANDOR_WINDOWS_OUT}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${QANDOR_WINDOWS_OUT}/${target}.rc)
    set_source_files_properties(${QANDOR_WINDOWS_OUT}/${target}.rc
        TARGET_DIRECTORY ${target}
        PROPERTIES OBJECT_DEPENDS "${QANDOR_WINDOWS_ICON};${QANDOR_WINDOWS_KEY_ICON};${QANDOR_RC_MANIFEST}")
    add_dependencies(${target} qandor_windows_icon)
endfunction()

# Runs once every program exists (at the end of the top-level CMakeLists), so the programs' own
# CMakeLists need no Windows lines.
function(qandor_windows_apply_resources)
    qandor_windows_resources(qandor GUI "Qandor")
    qandor_windows_resources(qandor-keygen CONSOLE "Qandor key maker")
    qandor_windows_resources(qandor-cli CONSOLE "Qandor command line")
    qandor_windows_resources(qandor-bench CONSOLE "Qandor benchmark")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qandor_windows_apply_resources)
