# SPDX-License-Identifier: GPL-3.0-or-later
# The window's translations, through Qt's LinguistTools: translations/qandor_XX.ts compiled with
# lrelease into .qm files that are embedded in qandor_ui under :/translations, and the
# `update_translations` target that brings the .ts files up to date with the code (lupdate). A new
# translations/qandor_XX.ts is picked up by the next configure; nothing here names a language.
# translations/qandor.ts holds every text and no translation: the start of a new language, which
# lupdate keeps current but nothing compiles.
file(GLOB QANDOR_TS_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/qandor_*.ts)
set(QANDOR_TS_TEMPLATE ${PROJECT_SOURCE_DIR}/translations/qandor.ts)

# The tools run on the build machine: in the Windows cross build, Qt finds the host's (QT_HOST_PATH,
# cmake/Windows.cmake). Debian's qt6-tools-dev has the CMake package, qt6-l10n-tools the programs.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
set(QANDOR_LUPDATE_PROGRAM $<TARGET_FILE:Qt6::lupdate>)

# What lupdate reads: every text the window shows is in src/ui or the program's main, whose headers
# it finds under src/. No line numbers (they would change the .ts files with every edit of the
# code) and no obsolete entries (a text that left the code leaves the translations).
file(GLOB QANDOR_LUPDATE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/*.h)
list(APPEND QANDOR_LUPDATE_SOURCES ${PROJECT_SOURCE_DIR}/src/Qandor.cpp)
set(QANDOR_LUPDATE_OPTIONS -locations none -no-obsolete)
# The same run as plain arguments (the target's goes through a project file lupdate reads), for the
# test that checks the .ts files are current.
set(QANDOR_LUPDATE_ARGUMENTS -I ${PROJECT_SOURCE_DIR}/src ${QANDOR_LUPDATE_OPTIONS}
    ${QANDOR_LUPDATE_SOURCES})

# Embeds the compiled translations in `target`, and gives it the lupdate run over the .ts files.
function(qandor_add_translations target)
    qt_add_lupdate(${target} TS_FILES ${QANDOR_TS_FILES} ${QANDOR_TS_TEMPLATE}
        SOURCES ${QANDOR_LUPDATE_SOURCES} INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/src
        OPTIONS ${QANDOR_LUPDATE_OPTIONS})
    set(qm_folder ${CMAKE_CURRENT_BINARY_DIR}/translations)
    set_source_files_properties(${QANDOR_TS_FILES} PROPERTIES OUTPUT_LOCATION ${qm_folder})
    qt_add_lrelease(${target} TS_FILES ${QANDOR_TS_FILES} OPTIONS -silent
        QM_FILES_OUTPUT_VARIABLE qm_files)
    qt_add_resources(${target} qandor_translations PREFIX /translations BASE ${qm_folder}
        FILES ${qm_files})
endfunction()
