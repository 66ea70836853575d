# Portable install: `cmake --install build --prefix DIR` puts the programs in DIR/bin, the icon in
# the hicolor theme under DIR/share/icons, a menu entry in DIR/share/applications, and qandor-cli's
# man page and bash completion under DIR/share/man/man1 and DIR/share/bash-completion/completions.
# The program keeps its log beside itself, so DIR should be a folder its user can write to.
if(TARGET qandor)
    install(TARGETS qandor RUNTIME DESTINATION bin)
endif()
install(TARGETS qandor-keygen qandor-cli RUNTIME DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/qandor-cli.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/completion/qandor-cli
    DESTINATION share/bash-completion/completions)

set(QANDOR_ICON ${CMAKE_SOURCE_DIR}/src/ui/resources/qandor.svg)
if(EXISTS ${QANDOR_ICON})
    install(FILES ${QANDOR_ICON} DESTINATION share/icons/hicolor/scalable/apps)
endif()

# The menu entry names the installed program by its absolute path, known only once the prefix is
# (`--prefix` chooses it at install time), so it is written then. A menu entry without the
# program would lead nowhere.
if(TARGET qandor)
    install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cmake)
endif()
