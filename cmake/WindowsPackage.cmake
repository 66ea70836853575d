# SPDX-License-Identifier: GPL-3.0-or-later
# Windows with the window only: the folder users get, packed as the portable zip (target
# windows-zip, the portable build) or as the MSI installer (target windows-msi, the packaged build
# QANDOR_PACKAGED=ON, whose log always goes to %LOCALAPPDATA%\Qandor).
if(NOT WIN32 OR NOT TARGET qandor OR NOT CMAKE_CROSSCOMPILING)
    return()
endif()

set(qandor_folder_name Qandor-${PROJECT_VERSION}-windows-x64)
set(qandor_stage ${CMAKE_BINARY_DIR}/stage/${qandor_folder_name})
set(qandor_qt ${QANDOR_QT_MINGW_PREFIX})

# The mingw runtime DLLs, from the compiler that built the programs.
function(qandor_mingw_runtime name out)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
        OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(file "${file}" ABSOLUTE)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "The compiler knows no ${name} (package g++-mingw-w64-x86-64-posix)")
    endif()
    set(${out} "${file}" PARENT_SCOPE)
endfunction()
qandor_mingw_runtime(libstdc++-6.dll qandor_libstdcxx)
qandor_mingw_runtime(libgcc_s_seh-1.dll qandor_libgcc)
qandor_mingw_runtime(libwinpthread-1.dll qandor_winpthread)

# Every file of the folder but the DLLs, as "PLACE IN THE FOLDER|FILE", and why it is there.
# WindowsStage.cmake adds the DLLs: those these files import, and those the DLLs import in turn,
# found among Qt's DLLs and the mingw runtime (Qt Core, Gui, Widgets and Svg, the C++ library, the
# unwinder, the threads), so none is missing and none is there for nothing. The build with the
# window keeps the mingw runtime shared, so Qt and our code have one heap between them. Qt's
# deployment tool is not part of this cross-build.
set(qandor_stage_files
    # The programs: the window (a GUI program, no console), and the command-line tools that the
    # README describes for Windows. qandor-bench stays out, as in the Debian package: it measures,
    # users have qandor-cli.
    "qandor.exe|$<TARGET_FILE:qandor>"
    "qandor-cli.exe|$<TARGET_FILE:qandor-cli>"
    "qandor-keygen.exe|$<TARGET_FILE:qandor-keygen>"
    # Qt's Windows platform plugin: without it no window opens. Qt finds it in platforms/ beside
    # the program. Qt loads its plugins by their folder's name at run time; nothing imports them.
    # The artwork is drawn through QSvgRenderer, so neither the qsvg image-format nor the
    # icon-engine plugin is loaded.
    "platforms/qwindows.dll|${qandor_qt}/plugins/platforms/qwindows.dll"
    # The native look (buttons, dialogs' frames as Windows draws them), in styles/ beside the
    # program.
    "styles/qwindowsvistastyle.dll|${qandor_qt}/plugins/styles/qwindowsvistastyle.dll"
)
# Qt's own translations of its buttons and dialogs (Cancel, Yes, "Show Details..."), one for each
# language the window speaks, so that a box never mixes two languages: Qt finds none in a Windows
# folder of its own. Debian's qt6-translations-l10n files hold no code and serve every platform.
set(QANDOR_QT_TRANSLATIONS_DIR /usr/share/qt6/translations CACHE PATH
    "Qt's compiled translations (qtbase_XX.qm) for the Windows folder (qt6-translations-l10n)")
foreach(ts IN LISTS QANDOR_TS_FILES)
    get_filename_component(name ${ts} NAME_WE)
    string(REPLACE "qandor_" "qtbase_" qt_name ${name})
    if(EXISTS ${QANDOR_QT_TRANSLATIONS_DIR}/${qt_name}.qm)
        list(APPEND qandor_stage_files
            "translations/${qt_name}.qm|${QANDOR_QT_TRANSLATIONS_DIR}/${qt_name}.qm")
    else()
        message(WARNING "${QANDOR_QT_TRANSLATIONS_DIR}/${qt_name}.qm is missing (Debian package "
            "qt6-translations-l10n): Qt's buttons stay English in ${name}'s Windows window")
    endif()
endforeach()
list(JOIN qandor_stage_files "\n" qandor_stage_lines)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows/stage-files.txt CONTENT "${qandor_stage_lines}\n")

if(NOT CMAKE_STRIP OR NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "The Windows folder needs mingw-w64's strip and objdump (binutils-mingw-w64)")
endif()
get_filename_component(qandor_runtime_dir ${qandor_libstdcxx} DIRECTORY)
get_filename_component(qandor_pthread_dir ${qandor_winpthread} DIRECTORY)
# strip writes the time into each DLL's header; SOURCE_DATE_EPOCH makes it the commit's.
add_custom_target(windows-stage
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QANDOR_SOURCE_DATE_EPOCH} ${CMAKE_COMMAND}
        -D FILES=${CMAKE_BINARY_DIR}/windows/stage-files.txt
        -D STAGE=${qandor_stage}
        -D LOOKUP=${CMAKE_BINARY_DIR}/windows/dll-names
        -D STRIP=${CMAKE_STRIP}
        -D OBJDUMP=${CMAKE_OBJDUMP}
        "-D SHIPPABLE=${qandor_qt}/bin|${qandor_runtime_dir}|${qandor_pthread_dir}"
        -P ${PROJECT_SOURCE_DIR}/cmake/WindowsStage.cmake
    # The licences' texts and THIRD-PARTY.txt; a program or DLL without a notice fails here.
    COMMAND ${CMAKE_COMMAND}
        -D STAGE=${qandor_stage}
        -D VERSION=${PROJECT_VERSION}
        -D QT_STAMP=${qandor_qt}/qandor-build.stamp
        "-D RUNTIME=${qandor_libstdcxx}|${qandor_libgcc}|${qandor_winpthread}"
        -P ${PROJECT_SOURCE_DIR}/cmake/WindowsNotices.cmake
    DEPENDS qandor qandor-cli qandor-keygen ${PROJECT_SOURCE_DIR}/cmake/WindowsStage.cmake
        ${PROJECT_SOURCE_DIR}/cmake/WindowsNotices.cmake
    COMMENT "Gathering ${qandor_folder_name}"
    VERBATIM)

if(NOT QANDOR_PACKAGED)
    set(zip ${CMAKE_BINARY_DIR}/${qandor_folder_name}.zip)
    add_custom_target(windows-zip
        COMMAND ${CMAKE_COMMAND} -D PARENT=${CMAKE_BINARY_DIR}/stage -D FOLDER=${qandor_folder_name}
            -D ZIP=${zip} -D EPOCH=${QANDOR_SOURCE_DATE_EPOCH}
            -P ${PROJECT_SOURCE_DIR}/cmake/WindowsZip.cmake
        COMMAND ${CMAKE_COMMAND} -D ZIP=${zip} -D STAGE=${qandor_stage}
            -P ${PROJECT_SOURCE_DIR}/cmake/WindowsListing.cmake
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/stage
        COMMENT "Packing ${qandor_folder_name}.zip"
        VERBATIM)
    add_dependencies(windows-zip windows-stage)
else()
    find_program(QANDOR_WIXL wixl)
    find_program(QANDOR_PYTHON python3)
    set(msi ${CMAKE_BINARY_DIR}/Qandor-${PROJECT_VERSION}-windows-x64.msi)
    add_custom_target(windows-msi
        COMMAND ${CMAKE_COMMAND}
            -D STAGE=${qandor_stage}
            -D WXS_IN=${PROJECT_SOURCE_DIR}/packaging/windows/qandor.wxs.in
            -D WXS=${CMAKE_BINARY_DIR}/windows/qandor.wxs
            -D MSI=${msi}
            -D WIXL=${QANDOR_WIXL}
            -D VERSION=${PROJECT_VERSION}
            -D ICON=${QANDOR_WINDOWS_ICON}
            -D EPOCH=${QANDOR_SOURCE_DATE_EPOCH}
            -D PYTHON=${QANDOR_PYTHON}
            -D FIX_SUMMARY=${PROJECT_SOURCE_DIR}/scripts/msi-fixed-summary.py
            -P ${PROJECT_SOURCE_DIR}/cmake/WindowsMsi.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/cmake/WindowsMsi.cmake
            ${PROJECT_SOURCE_DIR}/scripts/msi-fixed-summary.py
            ${PROJECT_SOURCE_DIR}/packaging/windows/qandor.wxs.in
        COMMENT "Building Qandor-${PROJECT_VERSION}-windows-x64.msi with wixl"
        VERBATIM)
    add_dependencies(windows-msi windows-stage)
endif()
