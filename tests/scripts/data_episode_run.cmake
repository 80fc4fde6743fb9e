# Plays a shipped script over the shipped data with Episodes 1 to 3 written for EpisodePlayer instead of their
# controllers, and checks that its whole output is the script's golden trace (the controllers' run), apart from
# how the script addresses the answers: the addresses of the controllers' operations become those of the data
# episodes before the run, and turn back in the output.
#   cmake -DTAPES=BIN [-DEMULATOR=PROGRAM] -DSCRIPT=NAME.tapes -DSCRIPTS_DIR=DIR -DSOURCE_DIR=DIR
#         -DEPISODES=DIR -DWORK=DIR [-DDIFF=diff] -P data_episode_run.cmake
# EPISODES holds scenes/ (scene files that replace the shipped ones of the same name) and addresses.txt (lines
# "CONTROLLER-ADDRESS DATA-ADDRESS"). The golden files are the controllers': this test never rewrites them.
get_filename_component(name ${SCRIPT} NAME_WE)
set(golden ${SCRIPTS_DIR}/golden/${name}.trace)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/scripts)
file(COPY ${SOURCE_DIR}/data DESTINATION ${WORK})
file(COPY ${EPISODES}/scenes DESTINATION ${WORK}/data)

file(STRINGS ${EPISODES}/addresses.txt lines REGEX "^@")
set(from)
set(to)
foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^ ]+) ([^ ]+)$" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "${EPISODES}/addresses.txt: expected \"CONTROLLER-ADDRESS DATA-ADDRESS\", got \"${line}\"")
    endif()
    list(APPEND from "${CMAKE_MATCH_1}")
    list(APPEND to "${CMAKE_MATCH_2}")
endforeach()
list(LENGTH from count)
math(EXPR last "${count} - 1")

file(READ ${SCRIPTS_DIR}/${SCRIPT} script)
foreach(i RANGE ${last})
    list(GET from ${i} a)
    list(GET to ${i} b)
    string(REPLACE "${a}" "${b}" script "${script}")
endforeach()
file(WRITE ${WORK}/scripts/${SCRIPT} "${script}")

execute_process(COMMAND ${EMULATOR} ${TAPES} run --headless --data ${WORK}/data --media ${SOURCE_DIR}/media
                        --script ${SCRIPT}
                WORKING_DIRECTORY ${WORK}/scripts RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(actual "${out}")
if(NOT err STREQUAL "")
    string(APPEND actual "--- stderr\n${err}")
endif()
foreach(i RANGE ${last})
    list(GET from ${i} a)
    list(GET to ${i} b)
    string(REPLACE "${b}" "${a}" actual "${actual}")
endforeach()
string(REPLACE "${SOURCE_DIR}" "<source>" actual "${actual}")

file(READ ${golden} expected)
if(code STREQUAL "0" AND actual STREQUAL expected)
    return()
endif()
file(WRITE ${WORK}/${name}.actual "${actual}")
if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${golden} ${WORK}/${name}.actual OUTPUT_VARIABLE difference)
    message("${difference}")
endif()
message(FATAL_ERROR "${SCRIPT} over the data episodes (exit code ${code}) does not give ${golden}; its output: "
                    "${WORK}/${name}.actual")
