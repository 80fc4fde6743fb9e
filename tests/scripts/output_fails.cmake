# Runs the tapes command with one of its standard streams unusable and checks that it exits with 1 (and, when the
# output is the one that fails, that the error stream says so).
#   cmake -DTAPES=BIN -DARGS=ARG|ARG|... -DHOW=stdout-closed|stdout-full|stderr-full -P output_fails.cmake
# Native only: a shell closes the descriptor (execute_process cannot), /dev/full fills at once.
string(REPLACE "|" ";" args "${ARGS}")
if(HOW STREQUAL "stdout-closed")
    execute_process(COMMAND sh -c "exec \"$0\" \"$@\" >&-" ${TAPES} ${args} RESULT_VARIABLE code ERROR_VARIABLE err)
elseif(HOW STREQUAL "stdout-full")
    execute_process(COMMAND ${TAPES} ${args} OUTPUT_FILE /dev/full RESULT_VARIABLE code ERROR_VARIABLE err)
elseif(HOW STREQUAL "stderr-full")
    execute_process(COMMAND ${TAPES} ${args} OUTPUT_VARIABLE out ERROR_FILE /dev/full RESULT_VARIABLE code)
else()
    message(FATAL_ERROR "HOW must be stdout-closed, stdout-full or stderr-full, not ${HOW}")
endif()
message("${err}")
if(NOT code STREQUAL "1")
    message(FATAL_ERROR "tapes exited with ${code}; expected 1")
endif()
if(HOW MATCHES "^stdout" AND NOT err MATCHES "tapes: the output could not be written")
    message(FATAL_ERROR "the error stream does not say that the output could not be written")
endif()
