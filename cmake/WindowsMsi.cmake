# SPDX-License-Identifier: GPL-3.0-or-later
# Runs as a script (cmake -P, from WindowsPackage.cmake): writes WXS from WXS_IN with one
# component per file of STAGE, then builds MSI with wixl. Each component's GUID is derived from
# the file's place in the folder, so it stays the same from build to build and version to
# version, as Windows Installer's component rules ask (wixl-heat would make new ones, and splits
# the top folder).
cmake_minimum_required(VERSION 3.25)
foreach(variable STAGE WXS_IN WXS MSI WIXL VERSION ICON EPOCH PYTHON FIX_SUMMARY)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "WindowsMsi.cmake needs -D ${variable}=... (wixl: Debian package wixl)")
    endif()
endforeach()
set(namespace 816E670D-071F-4D8B-865F-4EDF37CEB437) # Qandor's own, for these GUIDs only

# The cabinet inside keeps each file's time: the same for every build of one commit.
include(${CMAKE_CURRENT_LIST_DIR}/FixedTimes.cmake)
qandor_fix_times("${STAGE}" "${EPOCH}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
if(NOT "qandor.exe" IN_LIST files)
    message(FATAL_ERROR "No qandor.exe in ${STAGE}")
endif()

# The folders below the top, each with the files it holds.
set(folders)
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
    if(folder MATCHES "/")
        message(FATAL_ERROR "${folder}: only one level of folders below the top is written")
    endif()
endforeach()

set(components "")
set(references "")
foreach(folder IN LISTS folders)
    set(indent "          ")
    if(NOT folder STREQUAL "")
        string(MAKE_C_IDENTIFIER "dir_${folder}" folder_id)
        string(APPEND components "${indent}<Directory Id=\"${folder_id}\" Name=\"${folder}\">\n")
        set(indent "            ")
    endif()
    foreach(file IN LISTS files)
        get_filename_component(file_folder "${file}" DIRECTORY)
        if(NOT file_folder STREQUAL folder)
            continue()
        endif()
        get_filename_component(name "${file}" NAME)
        # File ids are what [#id] names; qandor.exe keeps its own for the registry and shortcut.
        if(file STREQUAL "qandor.exe")
            set(id "qandor.exe")
        else()
            string(MAKE_C_IDENTIFIER "file_${file}" id)
        endif()
        string(MAKE_C_IDENTIFIER "c_${file}" component)
        string(UUID guid NAMESPACE ${namespace} NAME "${file}" TYPE SHA1 UPPER)
        string(APPEND components
            "${indent}<Component Id=\"${component}\" Guid=\"${guid}\" Win64=\"yes\">\n"
            "${indent}  <File Id=\"${id}\" Name=\"${name}\" Source=\"$(var.SourceDir)/${file}\" KeyPath=\"yes\"/>\n"
            "${indent}</Component>\n")
        string(APPEND references "      <ComponentRef Id=\"${component}\"/>\n")
    endforeach()
    if(NOT folder STREQUAL "")
        string(APPEND components "          </Directory>\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" QANDOR_MSI_FILES "${components}")
string(REGEX REPLACE "\n$" "" QANDOR_MSI_REFERENCES "${references}")
configure_file("${WXS_IN}" "${WXS}" @ONLY)

# wixl looks files up from the .wxs file's folder and takes no absolute names.
get_filename_component(wxs_folder "${WXS}" DIRECTORY)
file(RELATIVE_PATH source_dir "${wxs_folder}" "${STAGE}")
file(RELATIVE_PATH icon_file "${wxs_folder}" "${ICON}")
file(REMOVE "${MSI}")
# One product code per version (a new version is a new product, which MajorUpgrade replaces the
# old one with); wixl's "*" would draw a new one at every build.
string(UUID product_code NAMESPACE ${namespace} NAME "product ${VERSION}" TYPE SHA1 UPPER)
execute_process(COMMAND "${WIXL}" -a x64 -D "Version=${VERSION}" -D "SourceDir=${source_dir}"
        -D "IconFile=${icon_file}" -D "ProductCode=${product_code}" -o "${MSI}" "${WXS}"
    COMMAND_ERROR_IS_FATAL ANY)
# wixl stamps the build's time and a random package code into the summary information.
execute_process(COMMAND "${PYTHON}" "${FIX_SUMMARY}" "${MSI}" "${EPOCH}" COMMAND_ERROR_IS_FATAL ANY)
file(SIZE "${MSI}" size)
math(EXPR kib "(${size} + 1023) / 1024")
get_filename_component(msi_name "${MSI}" NAME)
message(STATUS "${msi_name}: ${kib} KiB")
