# An episode that exists only as data, with its own golden run.
tapes_script_test(data_episode_fixture data_episode_fixture.tapes tests/data/data_episode_fixture)
tapes_exit_test(data_episode_fixture_is_valid 0 "is valid: 3 scenes"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/data_episode_fixture)

# The shipped scenes give no clip durations (see below in scripts.cmake).
if(NOT TAPES_MEDIA AND NOT EMSCRIPTEN)
    return()
endif()

# The data episodes' proof: each shipped script that opens an episode (it names LoadEpisode1, 2 or 3) is played
# over the shipped data with tests/data/data_episodes/scenes in place of the controllers' scenes, and its output
# must be the script's golden trace (see data_episode_run.cmake). Not labelled golden: the goldens are the
# controllers', written by their own runs.
file(GLOB data_episode_scripts CONFIGURE_DEPENDS RELATIVE ${TAPES_SCRIPTS_DIR} ${TAPES_SCRIPTS_DIR}/*.tapes)
foreach(script IN LISTS data_episode_scripts)
    file(READ ${TAPES_SCRIPTS_DIR}/${script} text)
    if(NOT text MATCHES "@LoadEpisode[123]")
        continue()
    endif()
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME script.data_episodes.${name}
             COMMAND ${CMAKE_COMMAND} -DTAPES=$<TARGET_FILE:tapes> "-DEMULATOR=${TAPES_EMULATOR}" -DSCRIPT=${script}
                     -DSCRIPTS_DIR=${TAPES_SCRIPTS_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DEPISODES=${PROJECT_SOURCE_DIR}/tests/data/data_episodes
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/data_episodes/${name} -DDIFF=${TAPES_DIFF}
                     -P ${TAPES_SCRIPTS_DIR}/data_episode_run.cmake)
    set_tests_properties(script.data_episodes.${name} PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED tapes_media)
endforeach()
