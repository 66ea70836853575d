# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into temporary prefixes and checks what lands there: the programs, the
# icon, and a menu entry whose Exec names the installed program by its absolute path.
# Called with -DBUILD_DIR=... -DEXPECT_PROGRAM=0|1 -DEXPECT_ICON=0|1.
if(DEFINED ENV{TMPDIR})
    set(temp "$ENV{TMPDIR}")
else()
    set(temp "/tmp")
endif()
string(RANDOM LENGTH 10 tag)
set(work "${temp}/qandor-install-${tag}")
file(MAKE_DIRECTORY "${work}")

set(failures "")
macro(fail text)
    list(APPEND failures "${text}")
endmacro()

# `given` is the --prefix as typed, run from `work`; `absolute` is where it lands;
# `exec` the Exec value expected in the menu entry.
function(check_install given absolute exec)
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${given}"
        WORKING_DIRECTORY "${work}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        fail("cmake --install --prefix ${given} failed: ${out}")
        set(failures "${failures}" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND "${absolute}/bin/qandor-keygen" --help RESULT_VARIABLE status
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        fail("${absolute}/bin/qandor-keygen does not run")
    endif()
    execute_process(COMMAND "${absolute}/bin/qandor-cli" --version RESULT_VARIABLE status
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        fail("${absolute}/bin/qandor-cli does not run")
    endif()
    # The manual pages need pandoc and come with the package only.
    if(NOT EXISTS "${absolute}/share/bash-completion/completions/qandor-cli")
        fail("no share/bash-completion/completions/qandor-cli under ${absolute}")
    endif()
    set(desktop "${absolute}/share/applications/qandor.desktop")
    set(icon "${absolute}/share/icons/hicolor/scalable/apps/qandor.svg")
    if(EXPECT_ICON AND NOT EXISTS "${icon}")
        fail("no icon at ${icon}")
    endif()
    if(NOT EXPECT_PROGRAM)
        if(EXISTS "${absolute}/bin/qandor" OR EXISTS "${desktop}")
            fail("a menu entry or program without the program's target")
        endif()
        set(failures "${failures}" PARENT_SCOPE)
        return()
    endif()
    if(NOT EXISTS "${absolute}/bin/qandor" OR IS_DIRECTORY "${absolute}/bin/qandor")
        fail("no program at ${absolute}/bin/qandor")
    endif()
    if(NOT EXISTS "${desktop}")
        fail("no menu entry at ${desktop}")
        set(failures "${failures}" PARENT_SCOPE)
        return()
    endif()
    find_program(VALIDATE desktop-file-validate)
    if(VALIDATE)
        execute_process(COMMAND "${VALIDATE}" "${desktop}" RESULT_VARIABLE status
            OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT status EQUAL 0 OR NOT out STREQUAL "")
            fail("desktop-file-validate objects to ${desktop}: ${out}")
        endif()
    endif()
    file(STRINGS "${desktop}" lines)
    # Exec ends in %F: "Open with" hands over the chosen files.
    set(wanted "[Desktop Entry]" "Type=Application" "Name=Qandor" "Exec=${exec} %F"
        "TryExec=${absolute}/bin/qandor" "Terminal=false")
    if(EXPECT_ICON)
        list(APPEND wanted "Icon=${icon}")
    endif()
    foreach(line IN LISTS wanted)
        list(FIND lines "${line}" at)
        if(at EQUAL -1)
            fail("${desktop} lacks the line '${line}'; it reads:\n${lines}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# A plain absolute prefix: Exec is the bare path.
check_install("${work}/plain" "${work}/plain" "${work}/plain/bin/qandor")
# Characters the menu entry must quote and escape: a space, a dollar sign and a percent sign.
check_install("${work}/my apps $HOME 100%" "${work}/my apps $HOME 100%"
    "\"${work}/my apps \\\\$HOME 100%%/bin/qandor\"")
# A relative prefix lands beside the folder the install runs in; Exec still holds a full path.
check_install("relative" "${work}/relative" "${work}/relative/bin/qandor")

file(REMOVE_RECURSE "${work}")
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "install checks passed")
