# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a test of this build has no TIMEOUT: a test without one that hangs holds up the whole
# run for CTest's default 25 minutes. Lists every test as CTest sees it, so tests that
# gtest_discover_tests adds at build time are checked too.
# Called with -DCTEST=path/to/ctest -DBUILD_DIR=the build folder.
execute_process(COMMAND "${CTEST}" --show-only=json-v1 WORKING_DIRECTORY "${BUILD_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest --show-only=json-v1 failed: ${errors}")
endif()

string(JSON count LENGTH "${listing}" tests)
set(missing "")
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name GET "${listing}" tests ${i} name)
        set(limit "")
        string(JSON properties ERROR_VARIABLE none GET "${listing}" tests ${i} properties)
        if(NOT none)
            string(JSON nproperties LENGTH "${properties}")
            if(nproperties GREATER 0)
                math(EXPR plast "${nproperties} - 1")
                foreach(j RANGE ${plast})
                    string(JSON property GET "${properties}" ${j} name)
                    if(property STREQUAL "TIMEOUT")
                        string(JSON limit GET "${properties}" ${j} value)
                    endif()
                endforeach()
            endif()
        endif()
        if(NOT limit GREATER 0)
            list(APPEND missing "${name}")
        endif()
    endforeach()
endif()

if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR "Tests without a TIMEOUT (set one through gtest_discover_tests' PROPERTIES "
        "or set_tests_properties):\n  ${names}")
endif()
message(STATUS "Every test has a TIMEOUT.")
