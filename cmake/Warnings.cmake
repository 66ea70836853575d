# SPDX-License-Identifier: GPL-3.0-or-later
# One place for what every target of ours is compiled with, through qandor_warnings: C++20 (as a
# requirement of the targets, so code of others built in this tree keeps its own) and the warnings.
add_library(qandor_warnings INTERFACE)
target_compile_features(qandor_warnings INTERFACE cxx_std_20)
target_compile_options(qandor_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual)
# CI turns warnings into errors (CMAKE_COMPILE_WARNING_AS_ERROR=ON on the command line, or CI=true).
if(DEFINED ENV{CI} AND NOT DEFINED CMAKE_COMPILE_WARNING_AS_ERROR)
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
