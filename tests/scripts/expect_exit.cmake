# Runs the tapes command and checks its exit code and output: for runs that must fail in one particular way.
#   cmake -DTAPES=BIN [-DEMULATOR=PROGRAM] -DARGS=ARG|ARG|... -DEXIT_CODE=N -DEXPECT=REGEX -P expect_exit.cmake
# ARGS is separated by "|" because CTest would split a ;-list into separate arguments of cmake itself.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${TAPES} ${args} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "tapes exited with ${code}; expected ${EXIT_CODE}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
    message(FATAL_ERROR "the output does not match: ${EXPECT}")
endif()
