# SPDX-License-Identifier: GPL-3.0-or-later
# Runs as a script (cmake -P, from WindowsPackage.cmake): packs FOLDER (a folder of PARENT) into
# ZIP so that two builds of one commit give the same bytes: fixed times and modes, entries in
# byte order, no owners or extra time fields (zip -X), times written in UTC.
cmake_minimum_required(VERSION 3.25)
foreach(variable PARENT FOLDER ZIP EPOCH)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "WindowsZip.cmake needs -D ${variable}=...")
    endif()
endforeach()
find_program(ZIP_PROGRAM zip)
if(NOT ZIP_PROGRAM)
    message(FATAL_ERROR "The zip needs Info-ZIP's zip (Debian package zip)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/FixedTimes.cmake)
qandor_fix_times("${PARENT}/${FOLDER}" "${EPOCH}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PARENT}" "${PARENT}/${FOLDER}/*")
list(SORT files) # byte order: CMake compares strings as bytes
list(JOIN files "\n" names)
get_filename_component(zip_folder "${ZIP}" DIRECTORY)
set(list_file "${zip_folder}/zip-entries.txt")
file(WRITE "${list_file}" "${names}\n")
file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
        "${ZIP_PROGRAM}" -X -D -9 -q "${ZIP}" -@
    WORKING_DIRECTORY "${PARENT}" INPUT_FILE "${list_file}" COMMAND_ERROR_IS_FATAL ANY)
