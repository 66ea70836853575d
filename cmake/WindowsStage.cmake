# SPDX-License-Identifier: GPL-3.0-or-later
# Runs as a script (cmake -P, from WindowsPackage.cmake): fills STAGE afresh with the files FILES
# lists ("PLACE|FILE" lines), strips the programs and DLLs among them (other files, such as Qt's
# translations, are copied as they are), and checks that the list is exactly what the programs
# load: every DLL a staged program or DLL imports that we could ship (found in one of the SHIPPABLE
# folders, "|" between them) must be staged, and every staged DLL at the top must be imported by
# something. The plugins in subfolders are loaded by Qt at run time, not imported.
cmake_minimum_required(VERSION 3.25)
foreach(variable FILES STAGE STRIP OBJDUMP SHIPPABLE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "WindowsStage.cmake needs -D ${variable}=...")
    endif()
endforeach()
string(REPLACE "|" ";" shippable_folders "${SHIPPABLE}")

file(REMOVE_RECURSE "${STAGE}")
file(STRINGS "${FILES}" lines)
set(staged)
set(binaries)
foreach(line IN LISTS lines)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 place)
    list(GET parts 1 source)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "${place}: ${source} does not exist")
    endif()
    get_filename_component(folder "${STAGE}/${place}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${source}" "${STAGE}/${place}")
    list(APPEND staged "${place}")
    # Programs and DLLs only: data such as Qt's translations is copied as it is.
    string(TOLOWER "${place}" place_lower)
    if(NOT place_lower MATCHES "\\.(exe|dll)$")
        continue()
    endif()
    # Symbols and debug sections are for debugging the build, not for users (63 MB against 27).
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${STAGE}/${place}"
        COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND binaries "${place}")
endforeach()

# The DLLs each staged program or DLL imports, from its PE import table.
set(imported_by_something)
foreach(place IN LISTS binaries)
    execute_process(COMMAND "${OBJDUMP}" -p "${STAGE}/${place}"
        OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "DLL Name: *" "" dll "${import}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" dll_lower)
        list(APPEND imported_by_something "${dll_lower}")
        set(found FALSE)
        foreach(other IN LISTS staged)
            string(TOLOWER "${other}" other_lower)
            if(other_lower STREQUAL dll_lower)
                set(found TRUE)
            endif()
        endforeach()
        if(found)
            continue()
        endif()
        foreach(folder IN LISTS shippable_folders)
            if(EXISTS "${folder}/${dll}")
                message(FATAL_ERROR "${place} imports ${dll} (in ${folder}), which the folder "
                    "lacks: add it to the list in cmake/WindowsPackage.cmake, with its reason")
            endif()
        endforeach()
    endforeach()
endforeach()
foreach(place IN LISTS staged)
    string(TOLOWER "${place}" place_lower)
    if(place_lower MATCHES "\\.dll$" AND NOT place_lower MATCHES "/")
        if(NOT place_lower IN_LIST imported_by_something)
            message(FATAL_ERROR "${place} is listed but nothing imports it: take it out of "
                "cmake/WindowsPackage.cmake")
        endif()
    endif()
endforeach()
list(LENGTH staged count)
message(STATUS "${count} files in ${STAGE}, each one imported, a Qt plugin or a translation")
