# SPDX-License-Identifier: GPL-3.0-or-later
# What every install holds: the programs in DIR/bin, the icon in the hicolor theme under
# DIR/share/icons and a menu entry in DIR/share/applications. `cmake --install build --prefix DIR`
# makes a portable copy, which keeps its log beside the program while its user may write there
# (else in the user's state folder); the Debian package (cmake/Package.cmake) adds the rest.
if(TARGET qandor)
    install(TARGETS qandor RUNTIME DESTINATION bin)
endif()
install(TARGETS qandor-keygen RUNTIME DESTINATION bin)
if(TARGET qandor-cli)
    install(TARGETS qandor-cli RUNTIME DESTINATION bin)
endif()
# Windows takes the folder of programs alone (cmake/WindowsPackage.cmake packs it with Qt's DLLs):
# no icon theme, menu entry or completion there.
if(WIN32)
    return()
endif()
# Bash completion for qandor-cli, where bash-completion looks for it under the prefix.
if(TARGET qandor-cli)
    install(FILES ${PROJECT_SOURCE_DIR}/data/completion/qandor-cli
        DESTINATION share/bash-completion/completions)
endif()

set(QANDOR_ICON ${PROJECT_SOURCE_DIR}/src/ui/resources/qandor.svg)
if(EXISTS ${QANDOR_ICON})
    install(FILES ${QANDOR_ICON} DESTINATION share/icons/hicolor/scalable/apps)
endif()

# A portable menu entry names the installed program by its absolute path, known only once the
# prefix is (`--prefix` chooses it at install time), so it is written then; the package's names
# the program and its icon as the desktop finds them. A menu entry without the program would lead
# nowhere.
if(TARGET qandor)
    install(CODE "set(QANDOR_DESKTOP_PACKAGED ${QANDOR_PACKAGED})")
    install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cmake)
endif()
