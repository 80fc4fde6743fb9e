# Read by ctest each time it starts (a TEST_INCLUDE_FILES of the tests folder; scripts.cmake writes the file that
# sets the ROUTE_ variables and includes this one): registers script.route.NAME for every episode of ROUTE_DATA, as
# the data's listing (`tapes list --json`) reports them now. An episode added to the data gets its golden run of its
# shortest route (route_run.cmake, golden/NAME_route.trace) without an edit here and without configuring again.
#   ROUTE_LISTER  the tapes command that lists the data (a native one in the WebAssembly build)
#   ROUTE_CMAKE, ROUTE_TAPES, ROUTE_EMULATOR, ROUTE_DATA, ROUTE_SCRIPTS_DIR, ROUTE_WORK, ROUTE_SOURCE_DIR, ROUTE_DIFF

# A test script.route.WHAT that fails at once with `reason`: what ctest could not find out is a failure, not a
# missing test.
function(tapes_route_failed what reason)
    add_test(script.route.${what} "${ROUTE_CMAKE}" -E echo "${reason}")
    set_tests_properties(script.route.${what} PROPERTIES FAIL_REGULAR_EXPRESSION "." LABELS golden)
endfunction()

if(NOT EXISTS "${ROUTE_LISTER}")
    tapes_route_failed(listing "no ${ROUTE_LISTER} to list the episodes of ${ROUTE_DATA} with: build it first")
    return()
endif()
execute_process(COMMAND "${ROUTE_LISTER}" list --json --data "${ROUTE_DATA}" RESULT_VARIABLE code
                OUTPUT_VARIABLE listing ERROR_VARIABLE error)
if(NOT code STREQUAL "0")
    tapes_route_failed(listing "tapes list --json --data ${ROUTE_DATA} exited with ${code}: ${error}")
    return()
endif()
string(JSON count ERROR_VARIABLE bad LENGTH "${listing}" scenes)
if(bad)
    tapes_route_failed(listing "tapes list --json --data ${ROUTE_DATA} printed no list of scenes: ${bad}")
    return()
endif()
if(count EQUAL 0)
    return() # script.every_episode_has_its_golden_run says that there is no episode
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON kind TYPE "${listing}" scenes ${i} episode)
    if(NOT kind STREQUAL "OBJECT")
        continue()
    endif()
    string(JSON name GET "${listing}" scenes ${i} name)
    # The name becomes a test's and two files' names.
    if(NOT name MATCHES "^[A-Za-z0-9_-]+$")
        tapes_route_failed(scene${i} "the episode scene ${i} is named \"${name}\": a name of letters, digits, _ and - "
                       "names its golden run")
        continue()
    endif()
    add_test(script.route.${name} "${ROUTE_CMAKE}" "-DTAPES=${ROUTE_TAPES}" "-DEMULATOR=${ROUTE_EMULATOR}"
             "-DSCENE=${name}" "-DDATA=${ROUTE_DATA}" "-DSCRIPT=${ROUTE_WORK}/${name}_route.tapes"
             "-DGOLDEN=${ROUTE_SCRIPTS_DIR}/golden/${name}_route.trace" "-DSOURCE_DIR=${ROUTE_SOURCE_DIR}"
             "-DDIFF=${ROUTE_DIFF}" -P "${ROUTE_SCRIPTS_DIR}/route_run.cmake")
    set_tests_properties(script.route.${name} PROPERTIES LABELS golden FIXTURES_REQUIRED tapes_media TIMEOUT 120)
endforeach()
