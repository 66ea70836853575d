# SPDX-License-Identifier: GPL-3.0-or-later
# One place for the warning set: every target of ours gets it through qandor_warnings.
add_library(qandor_warnings INTERFACE)
target_compile_options(qandor_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual)
# CI turns warnings into errors (CMAKE_COMPILE_WARNING_AS_ERROR=ON on the command line, or CI=true).
if(DEFINED ENV{CI} AND NOT DEFINED CMAKE_COMPILE_WARNING_AS_ERROR)
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
