# Runs the tapes command and checks its whole output against a committed golden file.
#   cmake -DTAPES=BIN [-DEMULATOR=PROGRAM] -DARGS=ARG|ARG|... -DGOLDEN=FILE -DEXIT_CODE=N -DWORKDIR=DIR [-DSOURCE_DIR=DIR]
#         [-DDIFF=diff] [-DEXPECT=REGEX -DEXPECT_MEANS=TEXT] -P golden_run.cmake
# ARGS is separated by "|" because CTest would split a ;-list into separate arguments of cmake itself.
# The golden text is what the command printed on stdout, then, when it printed anything there, a line
# "--- stderr" and what it printed on stderr; SOURCE_DIR is written as "<source>" so that the file does not
# depend on where the tree is checked out.
# With the environment variable TAPES_UPDATE_GOLDENS=1 the golden file is rewritten instead of compared
# (tools/update_goldens.sh); the exit code is checked either way, so a run that fails is never blessed, and so is
# EXPECT, a regular expression the output must match (what it means: EXPECT_MEANS). route_run.cmake includes this
# file with these set.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${TAPES} ${args} WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
set(actual "${out}")
if(NOT err STREQUAL "")
    string(APPEND actual "--- stderr\n${err}")
endif()
if(SOURCE_DIR)
    string(REPLACE "${SOURCE_DIR}" "<source>" actual "${actual}")
endif()

if(NOT code STREQUAL "${EXIT_CODE}")
    message("${actual}")
    message(FATAL_ERROR "tapes exited with ${code}; expected ${EXIT_CODE}")
endif()

if(DEFINED EXPECT AND NOT actual MATCHES "${EXPECT}")
    message("${actual}")
    message(FATAL_ERROR "the output does not show that ${EXPECT_MEANS} (it does not match \"${EXPECT}\")")
endif()

if("$ENV{TAPES_UPDATE_GOLDENS}" STREQUAL "1")
    file(WRITE ${GOLDEN} "${actual}")
    message("updated ${GOLDEN}")
    return()
endif()

if(NOT EXISTS ${GOLDEN})
    message("${actual}")
    message(FATAL_ERROR "no golden file ${GOLDEN}: run tools/update_goldens.sh and review the new file")
endif()
file(READ ${GOLDEN} expected)
if(actual STREQUAL expected)
    return()
endif()

get_filename_component(name ${GOLDEN} NAME)
set(actual_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual)
file(WRITE ${actual_file} "${actual}")
if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${GOLDEN} ${actual_file} OUTPUT_VARIABLE difference)
    message("${difference}")
else()
    message("expected:\n${expected}\nactual:\n${actual}")
endif()
message(FATAL_ERROR "the output differs from ${GOLDEN} (this run's output: ${actual_file}); if the change is "
                    "intended, run tools/update_goldens.sh and commit the new golden file")
