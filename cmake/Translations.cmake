# SPDX-License-Identifier: GPL-3.0-or-later
# The window's translations: translations/qandor_XX.ts compiled with lrelease into .qm files that
# are embedded in qandor_ui under :/translations, and the `translations` target that brings the
# .ts files up to date with the code (lupdate). A new translations/qandor_XX.ts is picked up by
# the next configure; nothing here names a language. translations/qandor.ts holds every text and
# no translation: the start of a new language.
file(GLOB QANDOR_TS_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/qandor_*.ts)
set(QANDOR_TS_TEMPLATE ${PROJECT_SOURCE_DIR}/translations/qandor.ts)

# The tools run on the build machine, also in the Windows cross build: Qt's LinguistTools package
# where it can be found (the host Qt's, through QT_HOST_PATH, when cross-building), else the
# programs of Debian's qt6-l10n-tools.
find_package(Qt6 QUIET OPTIONAL_COMPONENTS LinguistTools)
set(qandor_qt_tools /usr/lib/qt6/bin)
if(QT_HOST_PATH)
    list(PREPEND qandor_qt_tools ${QT_HOST_PATH}/lib/qt6/bin)
endif()
if(TARGET Qt6::lrelease)
    set(QANDOR_LRELEASE Qt6::lrelease)
else()
    find_program(QANDOR_LRELEASE NAMES lrelease lrelease-qt6 HINTS ${qandor_qt_tools}
        NO_CMAKE_FIND_ROOT_PATH)
endif()
if(TARGET Qt6::lupdate)
    set(QANDOR_LUPDATE Qt6::lupdate)
    set(QANDOR_LUPDATE_PROGRAM $<TARGET_FILE:Qt6::lupdate>)
else()
    find_program(QANDOR_LUPDATE NAMES lupdate lupdate-qt6 HINTS ${qandor_qt_tools}
        NO_CMAKE_FIND_ROOT_PATH)
    set(QANDOR_LUPDATE_PROGRAM ${QANDOR_LUPDATE})
endif()
if(NOT QANDOR_LRELEASE)
    message(FATAL_ERROR "lrelease not found: install Debian's qt6-l10n-tools "
        "(scripts/install-deps.sh run).")
endif()

# lupdate's arguments before the .ts files: what it reads (every text the window shows is in src/ui
# or the program's main, whose headers it finds through -I), no line numbers (they would change
# the .ts files with every edit of the code) and no obsolete entries (a text that left the code
# leaves the translations). The translation test runs the same.
set(QANDOR_LUPDATE_ARGUMENTS -I ${PROJECT_SOURCE_DIR}/src -locations none -no-obsolete
    ${PROJECT_SOURCE_DIR}/src/ui ${PROJECT_SOURCE_DIR}/src/Qandor.cpp)

# Embeds the compiled translations in `target`.
function(qandor_add_translations target)
    set(qm_files)
    foreach(ts ${QANDOR_TS_FILES})
        get_filename_component(name ${ts} NAME_WE)
        set(qm ${CMAKE_CURRENT_BINARY_DIR}/translations/${name}.qm)
        add_custom_command(OUTPUT ${qm}
            COMMAND ${QANDOR_LRELEASE} -silent ${ts} -qm ${qm}
            DEPENDS ${ts} VERBATIM
            COMMENT "Compiling the translation ${name}")
        list(APPEND qm_files ${qm})
    endforeach()
    qt_add_resources(${target} qandor_translations PREFIX /translations
        BASE ${CMAKE_CURRENT_BINARY_DIR}/translations FILES ${qm_files})
endfunction()

if(QANDOR_LUPDATE)
    add_custom_target(translations
        COMMAND ${QANDOR_LUPDATE} ${QANDOR_LUPDATE_ARGUMENTS} -ts ${QANDOR_TS_FILES}
            ${QANDOR_TS_TEMPLATE}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM
        COMMENT "Bringing translations/*.ts up to date with the code")
endif()
