# SPDX-License-Identifier: GPL-3.0-or-later
# Runs at install time: writes qandor.desktop. A portable copy's entry names the installed program
# by its absolute path (a relative --prefix counts from the folder cmake --install runs in, as the
# files it installs do); the package's (QANDOR_DESKTOP_PACKAGED) names it as found on PATH and
# its icon by theme name, and says which file types it opens. Exec ends in %F either way: a
# desktop's "Open with" hands over the chosen files' names.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(program "${prefix}/bin/qandor")
set(icon "${prefix}/share/icons/hicolor/scalable/apps/qandor.svg")

# Exec's argument rules: a path with a reserved character goes in double quotes, where ", `, $
# and \ take a backslash; the file's own string escaping then doubles every backslash. A "%"
# is written "%%" in any case.
function(desktop_exec_argument path out)
    if(path MATCHES "[\n\r]")
        message(FATAL_ERROR "A menu entry cannot name a program whose path holds a line break: ${path}")
    endif()
    set(reserved " \t\"'\\\\><~|&;$*?#()`")
    set(quote FALSE)
    string(LENGTH "${reserved}" count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(SUBSTRING "${reserved}" ${i} 1 c)
        string(FIND "${path}" "${c}" at)
        if(NOT at EQUAL -1)
            set(quote TRUE)
        endif()
    endforeach()
    set(value "${path}")
    if(quote)
        string(REPLACE "\\" "\\\\\\\\" value "${value}")
        string(REPLACE "\"" "\\\\\"" value "${value}")
        string(REPLACE "`" "\\\\`" value "${value}")
        string(REPLACE "$" "\\\\$" value "${value}")
        set(value "\"${value}\"")
    endif()
    string(REPLACE "%" "%%" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(QANDOR_DESKTOP_PACKAGED)
    set(exec "qandor")
    set(try_exec "qandor")
    set(icon_value "qandor")
else()
    # Plain string values (TryExec, Icon) only escape the backslash.
    string(REPLACE "\\" "\\\\" try_exec "${program}")
    string(REPLACE "\\" "\\\\" icon_value "${icon}")
    desktop_exec_argument("${program}" exec)
endif()

set(entry "[Desktop Entry]
Type=Application
Version=1.4
Name=Qandor
GenericName=File Encryption
Comment=Encrypt and decrypt files with a key file and an optional password
Exec=${exec} %F
TryExec=${try_exec}
Terminal=false
Categories=Utility;
Keywords=encrypt;decrypt;cipher;key;password;
")
if(QANDOR_DESKTOP_PACKAGED)
    # The key files' type (packaging/qandor-key.xml), so file managers offer Qandor for them.
    string(APPEND entry "Icon=${icon_value}\nMimeType=application/x-qandor-key;\n")
elseif(EXISTS "$ENV{DESTDIR}${icon}")
    string(APPEND entry "Icon=${icon_value}\n")
endif()

set(destination "$ENV{DESTDIR}${prefix}/share/applications/qandor.desktop")
message(STATUS "Installing: ${destination}")
file(WRITE "${destination}" "${entry}")
