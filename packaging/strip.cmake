# SPDX-License-Identifier: GPL-3.0-or-later
# Runs in CPack after the install into its staging folder, before the package is made: drops the
# sections of the programs that only record how they were built (.comment, .note), as Debian's
# own packaging tools do. CPACK_STRIP_FILES has taken the symbols already.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
if(NOT programs)
    message(FATAL_ERROR "No programs in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin to strip")
endif()
foreach(program IN LISTS programs)
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip failed on ${program}")
    endif()
endforeach()
