# SPDX-License-Identifier: GPL-3.0-or-later
# Each layer exposes only its own headers, under its own prefix ("core/files/files.h", "log/log.h"):
# a target sees another layer's headers only by linking that layer, so a stray include across
# the layers fails to build. The prefix folder is a link in the build tree to the layer's sources.
# A layer may be a room of a bigger one ("core/files"), fenced off from its sibling rooms alike.
function(qandor_expose_headers target layer)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${layer} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${layer})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
