# SPDX-License-Identifier: GPL-3.0-or-later
# Included by the packing scripts (cmake -P): gives every file and folder under FOLDER the time
# EPOCH (SOURCE_DATE_EPOCH when the caller sets it) and the modes 0644 / 0755, so that what is
# packed does not depend on when, or under which umask, the build ran.
function(qandor_fix_times folder epoch)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(epoch $ENV{SOURCE_DATE_EPOCH})
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "No time to give the packed files (SOURCE_DATE_EPOCH: \"${epoch}\")")
    endif()
    execute_process(COMMAND find "${folder}" -type d -exec chmod 0755 {} +
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND find "${folder}" -type f -exec chmod 0644 {} +
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND find "${folder}" -exec touch --no-dereference --date=@${epoch} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()
