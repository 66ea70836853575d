# SPDX-License-Identifier: GPL-3.0-or-later
# Runs as a script (cmake -P, from WindowsPackage.cmake): fills STAGE afresh with the files FILES
# lists ("PLACE|FILE" lines: the programs, the Qt plugins and the translations), adds every DLL
# they load that we can ship, and strips the programs and DLLs (other files, such as Qt's
# translations, are copied as they are). The DLLs are what CMake's file(GET_RUNTIME_DEPENDENCIES)
# finds in the programs' and plugins' import tables, followed through the DLLs themselves and
# looked up in the SHIPPABLE folders ("|" between them: Qt's and the mingw runtime's); what none of
# them holds is Windows' own. The plugins in subfolders are loaded by Qt at run time, not
# imported, so FILES names them. LOOKUP is a scratch folder for the lookup.
cmake_minimum_required(VERSION 3.25)
foreach(variable FILES STAGE LOOKUP STRIP OBJDUMP SHIPPABLE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "WindowsStage.cmake needs -D ${variable}=...")
    endif()
endforeach()
string(REPLACE "|" ";" shippable_folders "${SHIPPABLE}")

file(REMOVE_RECURSE "${STAGE}")
file(STRINGS "${FILES}" lines)
set(staged)
set(programs)
set(plugins)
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
    string(TOLOWER "${place}" place_lower)
    if(place_lower MATCHES "\\.exe$")
        list(APPEND programs "${STAGE}/${place}")
    elseif(place_lower MATCHES "\\.dll$")
        list(APPEND plugins "${STAGE}/${place}")
    endif()
endforeach()

# CMake looks a Windows DLL up by its name in lower case, as Windows' own file systems would find
# it; on this one Qt6Core.dll is not qt6core.dll. So the lookup goes through a folder of links
# named in lower case, one for each DLL of the SHIPPABLE folders; two DLLs of one name there fail.
file(REMOVE_RECURSE "${LOOKUP}")
file(MAKE_DIRECTORY "${LOOKUP}")
foreach(folder IN LISTS shippable_folders)
    file(GLOB candidates LIST_DIRECTORIES false "${folder}/*.[dD][lL][lL]")
    foreach(candidate IN LISTS candidates)
        get_filename_component(name "${candidate}" NAME)
        string(TOLOWER "${name}" name)
        if(EXISTS "${LOOKUP}/${name}")
            file(READ_SYMLINK "${LOOKUP}/${name}" other)
            message(FATAL_ERROR "${name} is both ${other} and ${candidate}")
        endif()
        file(CREATE_LINK "${candidate}" "${LOOKUP}/${name}" SYMBOLIC)
    endforeach()
endforeach()

# The PE import tables, read with mingw-w64's objdump as CMake does for a Windows install.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${programs}
    MODULES ${plugins}
    DIRECTORIES "${LOOKUP}"
    RESOLVED_DEPENDENCIES_VAR dlls
    UNRESOLVED_DEPENDENCIES_VAR windows_dlls
    CONFLICTING_DEPENDENCIES_PREFIX conflicting)
foreach(name IN LISTS conflicting_FILENAMES)
    message(FATAL_ERROR "${name} is listed in cmake/WindowsPackage.cmake and also among the DLLs "
        "the programs load, which are found without a list: take it out of the list")
endforeach()
list(SORT dlls)
foreach(found IN LISTS dlls)
    if(NOT IS_SYMLINK "${found}")
        continue() # a file of the folder itself, listed in FILES
    endif()
    file(READ_SYMLINK "${found}" dll)
    get_filename_component(name "${dll}" NAME)
    file(COPY_FILE "${dll}" "${STAGE}/${name}")
    list(APPEND staged "${name}")
endforeach()

# Symbols and debug sections are for debugging the build, not for users (63 MB against 27).
foreach(place IN LISTS staged)
    string(TOLOWER "${place}" place_lower)
    if(place_lower MATCHES "\\.(exe|dll)$")
        execute_process(COMMAND "${STRIP}" --strip-unneeded "${STAGE}/${place}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
list(LENGTH staged count)
list(LENGTH dlls dll_count)
message(STATUS "${count} files in ${STAGE}: the programs, Qt's plugins and translations, and the "
    "${dll_count} DLLs they load")
