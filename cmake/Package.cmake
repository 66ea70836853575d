# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package that `make package` builds (preset package: QANDOR_PACKAGED=ON, prefix /usr).
# Beside what Install.cmake installs for every build: the icons at the sizes desktops ask for, the
# key files' type and icon, AppStream data, the manual pages, the changelog and copyright file,
# and CPack's DEB settings. Nothing here runs in other builds.
if(NOT QANDOR_PACKAGED OR WIN32)
    return() # Windows' installer is the MSI of cmake/WindowsPackage.cmake
endif()

# Placeholders until the project has a home and a maintainer of record; the package states them
# in its control file, its changelog, its copyright file and its AppStream data.
set(QANDOR_MAINTAINER "The Qandor developers <qandor@example.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(QANDOR_HOMEPAGE "https://qandor.example.org/" CACHE STRING
    "The project's home page (ends in /); the AppStream screenshot is docs/screenshot-100.png there")
set(QANDOR_APPSTREAM_ID "org.example.qandor" CACHE STRING
    "AppStream component id, a reverse domain name the project owns")
# The release the changelog and the AppStream data announce.
set(QANDOR_RELEASE_DATE "2026-12-16")

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PANDOC pandoc REQUIRED)
find_program(GZIP gzip REQUIRED)

# Debian wants 0755 folders whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(stage ${CMAKE_BINARY_DIR}/package)
set(resources ${PROJECT_SOURCE_DIR}/src/ui/resources)
set(package_files "")

# A file compressed the way Debian asks (gzip -9, no name or time stamp, so builds are
# reproducible): `source` becomes `output`.gz.
function(qandor_gzip source output)
    add_custom_command(OUTPUT ${output}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
        COMMAND ${GZIP} -9nf ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

# The icons: the program's in apps, the key's in mimetypes, rendered from their SVGs at the
# hicolor sizes, and the SVGs themselves as the scalable size.
foreach(size 16 22 24 32 48 64 128 256)
    foreach(icon "apps;qandor;qandor.svg" "mimetypes;application-x-qandor-key;key.svg")
        list(GET icon 0 context)
        list(GET icon 1 name)
        list(GET icon 2 svg)
        set(png ${stage}/icons/hicolor/${size}x${size}/${context}/${name}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/icons/hicolor/${size}x${size}/${context}
            COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${resources}/${svg}
            DEPENDS ${resources}/${svg} VERBATIM)
        list(APPEND package_files ${png})
    endforeach()
endforeach()
install(DIRECTORY ${stage}/icons/ DESTINATION share/icons)
install(FILES ${resources}/key.svg DESTINATION share/icons/hicolor/scalable/mimetypes
    RENAME application-x-qandor-key.svg)

# The key files' type, for file managers.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qandor-key.xml DESTINATION share/mime/packages
    RENAME qandor.xml)

# AppStream data for software centres.
configure_file(${PROJECT_SOURCE_DIR}/packaging/qandor.metainfo.xml.in
    ${stage}/${QANDOR_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${stage}/${QANDOR_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)

# Manual pages, written in Markdown and turned into roff by pandoc. qandor-keygen's is
# docs/keys.md between a NAME/SYNOPSIS head and a SEE ALSO tail.
function(qandor_man_page name markdown)
    set(roff ${stage}/man/${name}.1)
    add_custom_command(OUTPUT ${roff}
        COMMAND ${PANDOC} --standalone --from=markdown-smart --to=man --output=${roff} ${markdown}
        DEPENDS ${markdown} VERBATIM)
    qandor_gzip(${roff} ${stage}/man/man1/${name}.1)
    set(package_files ${package_files} ${stage}/man/man1/${name}.1.gz PARENT_SCOPE)
endfunction()
function(qandor_man_front_matter name out)
    set(${out} "---\ntitle: ${name}\nsection: 1\nheader: Qandor Manual\nfooter: Qandor ${PROJECT_VERSION}\ndate: December 2026\n---\n\n" PARENT_SCOPE)
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/docs/man/qandor.1.md ${stage}/man/qandor.1.md @ONLY)
qandor_man_page(qandor ${stage}/man/qandor.1.md)

file(READ ${PROJECT_SOURCE_DIR}/docs/man/qandor-keygen.head.md keygen_head)
file(READ ${PROJECT_SOURCE_DIR}/docs/keys.md keygen_body)
file(READ ${PROJECT_SOURCE_DIR}/docs/man/qandor-keygen.tail.md keygen_tail)
string(REGEX REPLACE "^# [^\n]*\n" "" keygen_body "${keygen_body}") # the page has its own title
qandor_man_front_matter(QANDOR-KEYGEN keygen_front)
file(WRITE ${stage}/man/qandor-keygen.1.md "${keygen_front}${keygen_head}${keygen_body}${keygen_tail}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/docs/man/qandor-keygen.head.md ${PROJECT_SOURCE_DIR}/docs/keys.md
    ${PROJECT_SOURCE_DIR}/docs/man/qandor-keygen.tail.md)
qandor_man_page(qandor-keygen ${stage}/man/qandor-keygen.1.md)

if(TARGET qandor-cli)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/qandor-cli.1.md ${stage}/man/qandor-cli.1.md @ONLY)
    qandor_man_page(qandor-cli ${stage}/man/qandor-cli.1.md)
endif()
install(DIRECTORY ${stage}/man/man1 DESTINATION share/man)

# The changelog and the copyright file, where Debian looks for them. The package is native (its
# version has no Debian revision), so the changelog is changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${stage}/doc/changelog.in @ONLY)
qandor_gzip(${stage}/doc/changelog.in ${stage}/doc/changelog)
list(APPEND package_files ${stage}/doc/changelog.gz)
# The copyright file names Qandor's licence and points to its text in common-licenses, as Debian
# policy allows for the GPL.
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${stage}/doc/copyright @ONLY)
install(FILES ${stage}/doc/changelog.gz ${stage}/doc/copyright DESTINATION share/doc/qandor)

add_custom_target(qandor-package-files ALL DEPENDS ${package_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qandor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Qandor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt and decrypt files with a key file")
# Lines of the long description stay under 80 columns, as terminals show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Qandor encrypts and decrypts files with a key file and an optional password"
    "in a small window: choose a key file and a file, press Encrypt or Decrypt and"
    "name the result, which is always exactly as long as the file."
    ""
    "The package also holds qandor-cli, which encrypts and decrypts many files or"
    "whole folders for scripts, and qandor-keygen, which makes and checks key"
    "files. The cipher keeps casual eyes out; it is no match for a modern cipher"
    "such as AES, and a wrong key or password gives no error.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QANDOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binaries; Qt's translations are data no binary names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip.cmake)
include(CPack)
