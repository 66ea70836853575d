# SPDX-License-Identifier: GPL-3.0-or-later
# Runs as a script (cmake -P, after WindowsStage.cmake): writes the notices the licences of what
# the Windows folder ships ask for. licenses/ gets the licence texts and the copyright files,
# copied from this machine's Debian packages (nothing typed in by hand), and THIRD-PARTY.txt names
# every file of the folder with its project, version and licence. A program or DLL that no rule
# below names fails the build: nothing ships without its notice.
#   STAGE      the staged folder
#   VERSION    Qandor's release
#   QT_STAMP   the stamp scripts/build-qt-windows.sh leaves beside the Qt it built
#   RUNTIME    the mingw runtime DLLs as the compiler names them, "|" between them
cmake_minimum_required(VERSION 3.25)
foreach(variable STAGE VERSION QT_STAMP RUNTIME)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "WindowsNotices.cmake needs -D ${variable}=...")
    endif()
endforeach()
string(REPLACE "|" ";" runtime_dlls "${RUNTIME}")

# --- Where each part comes from, asked of dpkg and of Qt's build stamp ---------------------------

# The Debian package that installed FILE (its real name: dpkg records the paths it unpacked).
function(owning_package file out)
    file(REAL_PATH "${file}" real)
    foreach(candidate "${file}" "${real}")
        execute_process(COMMAND dpkg-query -S "${candidate}" OUTPUT_VARIABLE found
            RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0)
            string(REGEX REPLACE ":.*" "" found "${found}")
            string(REGEX REPLACE ",.*" "" found "${found}")
            set(${out} "${found}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "No Debian package owns ${file}: its licence cannot be told")
endfunction()

# FIELD of the installed package PACKAGE (dpkg-query's ${...} names).
function(package_field package field out)
    execute_process(COMMAND dpkg-query -W "-f=\${${field}}" "${package}" OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Copies PACKAGE's Debian copyright file into licenses/ as NAME, after checking it holds each of
# the texts that follow (the notices a reader must find there).
function(copy_copyright package name)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS "${copyright}")
        message(FATAL_ERROR "${copyright} is missing (package ${package})")
    endif()
    file(READ "${copyright}" text)
    foreach(needed IN LISTS ARGN)
        string(FIND "${text}" "${needed}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${copyright} does not hold \"${needed}\"")
        endif()
    endforeach()
    file(COPY_FILE "${copyright}" "${STAGE}/licenses/${name}")
endfunction()

file(STRINGS "${QT_STAMP}" stamp)
set(qtbase_version "")
set(qtsvg_tarball "")
foreach(line IN LISTS stamp)
    if(line MATCHES "^qt6-base ([^ ]+)$")
        set(qtbase_version "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^qt6-svg ([^ ]+)$")
        set(qtsvg_debian "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^qt6-svg source ([^ ]+) sha256 ([0-9a-f]+)$")
        set(qtsvg_tarball "${CMAKE_MATCH_1}")
        set(qtsvg_sha256 "${CMAKE_MATCH_2}")
    endif()
endforeach()
if(qtbase_version STREQUAL "")
    message(FATAL_ERROR "${QT_STAMP} names no qt6-base version")
endif()
string(REGEX REPLACE "^([0-9.]+).*" "\\1" qt_version "${qtbase_version}")
if(qtsvg_tarball STREQUAL "")
    if(NOT DEFINED qtsvg_debian)
        message(FATAL_ERROR "${QT_STAMP} names no qt6-svg source")
    endif()
    set(qtsvg_source "Debian's source package qt6-svg, version ${qtsvg_debian}")
else()
    string(REGEX REPLACE "^qtsvg-everywhere-src-([0-9.]+)\\.tar.*" "\\1" qtsvg_version
        "${qtsvg_tarball}")
    set(qtsvg_source "${qtsvg_tarball} of Qt's ${qtsvg_version} release, SHA-256 ${qtsvg_sha256}")
endif()

list(GET runtime_dlls 0 libstdcxx)
owning_package("${libstdcxx}" gcc_package)
package_field(${gcc_package} "source:Package" gcc_source)
package_field(${gcc_package} "Version" gcc_version) # the source's own (25.2) says nothing of GCC
set(gcc_packages ${gcc_package})
set(pthread_package "")
foreach(dll IN LISTS runtime_dlls)
    owning_package("${dll}" package)
    get_filename_component(name "${dll}" NAME)
    if(name MATCHES "^libwinpthread")
        set(pthread_package ${package})
    else()
        list(APPEND gcc_packages ${package})
    endif()
endforeach()
list(REMOVE_DUPLICATES gcc_packages)
if(pthread_package STREQUAL "")
    message(FATAL_ERROR "RUNTIME names no libwinpthread DLL")
endif()
package_field(${pthread_package} "source:Package" pthread_source)
package_field(${pthread_package} "source:Version" pthread_version)

# --- The licence texts ------------------------------------------------------------------------
file(REMOVE_RECURSE "${STAGE}/licenses")
file(MAKE_DIRECTORY "${STAGE}/licenses")
foreach(licence GPL-3 LGPL-3)
    if(NOT EXISTS /usr/share/common-licenses/${licence})
        message(FATAL_ERROR "/usr/share/common-licenses/${licence} is missing (package base-files)")
    endif()
    file(COPY_FILE /usr/share/common-licenses/${licence} "${STAGE}/licenses/${licence}.txt")
endforeach()
# Debian's copyright files of what was built or copied, each checked for the notice it carries.
copy_copyright(libqt6core6 Qt-qtbase-copyright.txt "LGPL-3")
copy_copyright(libqt6svg6 Qt-qtsvg-copyright.txt "LGPL-3")
set(gcc_notices "")
foreach(package IN LISTS gcc_packages)
    copy_copyright(${package} ${package}-copyright.txt "GCC RUNTIME LIBRARY EXCEPTION")
    string(APPEND gcc_notices " licenses/${package}-copyright.txt")
endforeach()
copy_copyright(${pthread_package} ${pthread_package}-copyright.txt "winpthreads")
string(STRIP "${gcc_notices}" gcc_notices)

# --- Which project each file belongs to -------------------------------------------------------
# Rules as "REGEX :: PROJECT :: VERSION :: LICENCE :: NOTICES", tried in order against a file's place in the
# folder. A new DLL must get its own rule here, with the licence its project states.
set(qt_texts "licenses/LGPL-3.txt licenses/GPL-3.txt")
set(rules
    "^qandor[^/]*\\.exe$ :: Qandor :: ${VERSION} :: GPL-3.0-or-later :: licenses/GPL-3.txt"
    "^Qt6Svg\\.dll$ :: Qt Svg :: ${qt_version} :: LGPL-3.0-only :: ${qt_texts} licenses/Qt-qtsvg-copyright.txt"
    "^(Qt6[A-Za-z]+\\.dll|platforms/q[a-z]+\\.dll|styles/q[a-z]+\\.dll|imageformats/q[a-z]+\\.dll)$ :: Qt Base :: ${qt_version} :: LGPL-3.0-only :: ${qt_texts} licenses/Qt-qtbase-copyright.txt"
    "^(libstdc\\+\\+-6|libgcc_s_seh-1)\\.dll$ :: GCC runtime (${gcc_source}) :: ${gcc_version} :: GPL-3.0-or-later WITH GCC-exception-3.1 :: licenses/GPL-3.txt ${gcc_notices}"
    "^libwinpthread-1\\.dll$ :: mingw-w64 winpthreads (${pthread_source}) :: ${pthread_version} :: MIT AND BSD-3-Clause :: licenses/${pthread_package}-copyright.txt"
    "^translations/qandor_[^/]+\\.qm$ :: Qandor :: ${VERSION} :: GPL-3.0-or-later :: licenses/GPL-3.txt"
    "^translations/qt[a-z]*_[^/]+\\.qm$ :: Qt Translations :: ${qt_version} :: LGPL-3.0-only :: ${qt_texts}"
    "^licenses/ :: (licence texts and copyright files) ::  ::  :: "
    "^THIRD-PARTY\\.txt$ :: (this list) ::  ::  :: "
)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(APPEND files THIRD-PARTY.txt)
list(REMOVE_DUPLICATES files)
list(SORT files)
set(rows "")
set(unlisted_binaries "")
foreach(place IN LISTS files)
    set(matched FALSE)
    foreach(rule IN LISTS rules)
        string(REPLACE " :: " ";" fields "${rule}")
        list(GET fields 0 pattern)
        if(place MATCHES "${pattern}")
            list(GET fields 1 project)
            list(GET fields 2 version)
            list(GET fields 3 licence)
            list(GET fields 4 notices)
            set(matched TRUE)
            break()
        endif()
    endforeach()
    string(TOLOWER "${place}" lower)
    if(NOT matched)
        if(lower MATCHES "\\.(exe|dll)$")
            list(APPEND unlisted_binaries "${place}")
        else()
            # Data that a rule should name (a translation, a text); not a program, so the build
            # goes on, but the list says so.
            message(WARNING "THIRD-PARTY.txt: no rule in cmake/WindowsNotices.cmake names ${place}")
            set(project "(not named: see cmake/WindowsNotices.cmake)")
            set(version "")
            set(licence "")
            set(notices "")
        endif()
    endif()
    if(project MATCHES "^\\(")
        continue() # the notices themselves
    endif()
    string(APPEND rows "${place}\n    ${project} ${version}; ${licence}; ${notices}\n")
endforeach()
if(unlisted_binaries)
    list(JOIN unlisted_binaries ", " names)
    message(FATAL_ERROR "No notice for ${names}: add a rule to cmake/WindowsNotices.cmake naming "
        "its project, version and licence, and copy its licence text into licenses/")
endif()

file(WRITE "${STAGE}/THIRD-PARTY.txt"
"Qandor ${VERSION} for 64-bit Windows: every file in this folder, the project it comes from, its
version and licence, and where the licence texts are (the folder licenses/).

Qandor is free software under the GNU General Public License, version 3 or later
(GPL-3.0-or-later); there is NO WARRANTY, to the extent permitted by law. Its source is the
release's qandor-${VERSION}.tar.gz.

Qt ${qt_version} is used under the GNU Lesser General Public License, version 3 (LGPL-3.0-only),
as shared libraries that may be replaced by other builds of the same version. It was built from:
  - Qt Base: Debian's source package qt6-base, version ${qtbase_version}
    (apt-get source qt6-base=${qtbase_version});
  - Qt Svg: ${qtsvg_source}.
Qt Base includes third-party code of its own (zlib, libpng, PCRE2, HarfBuzz, FreeType,
double-conversion and others); licenses/Qt-qtbase-copyright.txt names each with its licence.

The GCC runtime (libstdc++, libgcc) is under the GNU GPL version 3 with the GCC Runtime Library
Exception, version 3.1, from Debian's source package ${gcc_source} ${gcc_version}; the exception is
in ${gcc_notices}. winpthreads is from Debian's source package ${pthread_source}
${pthread_version}; its notice is in licenses/${pthread_package}-copyright.txt.

Each file: its project and version; its licence (SPDX); where the texts are.

${rows}")
list(LENGTH files count)
message(STATUS "THIRD-PARTY.txt names the ${count} files of the folder; licenses/ holds their texts")
