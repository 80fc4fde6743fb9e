# An episode that exists only as data, with its own golden run.
tapes_script_test(data_episode_fixture data_episode_fixture.tapes tests/data/data_episode_fixture)
tapes_exit_test(data_episode_fixture_is_valid 0 "is valid: 3 scenes"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/data_episode_fixture)
# ... and the golden run of its shortest route (golden/data_episode_fixture_shortest.trace), as every episode of data/
# has one (scripts.cmake): the route writer on an episode that exists only as data, opened by a menu button bound to
# LoadScene.
add_test(NAME script.route.data_episode_fixture
         COMMAND ${CMAKE_COMMAND} -DTAPES=$<TARGET_FILE:tapes> "-DEMULATOR=${TAPES_EMULATOR}" -DSCENE=tape4
                 -DDATA=${PROJECT_SOURCE_DIR}/tests/data/data_episode_fixture
                 -DSCRIPT=${CMAKE_CURRENT_BINARY_DIR}/routes/data_episode_fixture_route.tapes
                 -DGOLDEN=${TAPES_SCRIPTS_DIR}/golden/data_episode_fixture_shortest.trace -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DDIFF=${TAPES_DIFF} -P ${TAPES_SCRIPTS_DIR}/route_run.cmake)
set_tests_properties(script.route.data_episode_fixture PROPERTIES TIMEOUT 60 LABELS golden)

# The shipped scenes give no clip durations (see below in scripts.cmake); the scenes of the data episodes are
# built by a Python script.
find_package(Python3 COMPONENTS Interpreter)
if((NOT TAPES_MEDIA AND NOT EMSCRIPTEN) OR NOT Python3_Interpreter_FOUND)
    return()
endif()

# The data episodes' proof: each shipped script that opens an episode (it names LoadEpisode1, 2 or 3) is played
# over the shipped data with Episodes 1 to 3 written for EpisodePlayer (tests/data/data_episodes) in place of their
# controllers, and its output must be the script's golden trace (see data_episode_run.py). Not labelled golden: the
# goldens are the controllers', written by their own runs.
file(GLOB data_episode_scripts CONFIGURE_DEPENDS RELATIVE ${TAPES_SCRIPTS_DIR} ${TAPES_SCRIPTS_DIR}/*.tapes)
foreach(script IN LISTS data_episode_scripts)
    file(READ ${TAPES_SCRIPTS_DIR}/${script} text)
    if(NOT text MATCHES "@LoadEpisode[123]")
        continue()
    endif()
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME script.data_episodes.${name}
             COMMAND ${Python3_EXECUTABLE} ${TAPES_SCRIPTS_DIR}/data_episode_run.py --tapes $<TARGET_FILE:tapes>
                     "--emulator=${TAPES_EMULATOR}" --script ${script} --source ${PROJECT_SOURCE_DIR}
                     --episodes ${PROJECT_SOURCE_DIR}/tests/data/data_episodes
                     --work ${CMAKE_CURRENT_BINARY_DIR}/data_episodes/${name})
    set_tests_properties(script.data_episodes.${name} PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED tapes_media)
endforeach()

# The story files' proof: the same scripts over Episodes 1 to 3 written as story files (tests/data/story_episodes),
# each read by the program as a scene in the shared episode layout (data/layouts/tape.json) in place of the shipped
# scene file; the output must again be the controllers' golden trace.
foreach(script IN LISTS data_episode_scripts)
    file(READ ${TAPES_SCRIPTS_DIR}/${script} text)
    if(NOT text MATCHES "@LoadEpisode[123]")
        continue()
    endif()
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME script.story_episodes.${name}
             COMMAND ${Python3_EXECUTABLE} ${TAPES_SCRIPTS_DIR}/data_episode_run.py --tapes $<TARGET_FILE:tapes>
                     "--emulator=${TAPES_EMULATOR}" --script ${script} --source ${PROJECT_SOURCE_DIR}
                     --stories ${PROJECT_SOURCE_DIR}/tests/data/story_episodes
                     --work ${CMAKE_CURRENT_BINARY_DIR}/story_episodes/${name})
    set_tests_properties(script.story_episodes.${name} PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED tapes_media)
endforeach()

# Tapes added as a writer adds them, a story file and a build-list line each (tests/data/story_tapes, over the
# shipped data): the menu lists them after the shipped three and scrolls (more_tapes.tapes against its golden
# trace), the three-stage well.tape explores without a loose end and its shortest route plays back to the menu, as
# does the route of the last tape, below the menu's fold (written scrolling the menu to it), and well.tape is the
# whole tape of docs/STORY_FORMAT.md (story_tapes_run.py).
add_test(NAME script.story_tapes
         COMMAND ${Python3_EXECUTABLE} ${TAPES_SCRIPTS_DIR}/story_tapes_run.py --tapes $<TARGET_FILE:tapes>
                 "--emulator=${TAPES_EMULATOR}" --source ${PROJECT_SOURCE_DIR}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/story_tapes)
set_tests_properties(script.story_tapes PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED tapes_media LABELS golden)
