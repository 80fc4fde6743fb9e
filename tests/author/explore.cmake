# `tapes explore` and `tapes graph` on the shipped episodes and on broken copies of them (tests/author/explore_data_test.py),
# and the picture of Episode 1 in the README (docs/episode1.svg) against what the graph draws now (labelled golden:
# tools/update_goldens.sh redraws it). The shipped scenes take their clip durations from the generated media.
if(TAPES_MEDIA AND Python3_Interpreter_FOUND)
    # Every episode explored: exit code 0 only when every clip is reached and there is no loose end.
    add_test(NAME explore.shipped_episodes
             COMMAND $<TARGET_FILE:tapes> explore --data ${PROJECT_SOURCE_DIR}/data --media ${PROJECT_SOURCE_DIR}/media)
    set_tests_properties(explore.shipped_episodes PROPERTIES FIXTURES_REQUIRED tapes_media TIMEOUT 60)
    add_test(NAME explore.data
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/explore_data_test.py $<TARGET_FILE:tapes>
                     ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/media ${PROJECT_SOURCE_DIR}/docs/episode1.svg)
    set_tests_properties(explore.data PROPERTIES FIXTURES_REQUIRED tapes_media TIMEOUT 300 LABELS golden)
endif()

# What the commands refuse, with exit code 2 and the reason.
tapes_exit_test(explore_without_an_episode_exits_2 2 "no episode in [^:]*tests/data/fixture"
                explore --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(explore_of_an_unknown_scene_exits_2 2 "no scene named or numbered \"nosuch\""
                explore --scene nosuch --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(explore_takes_no_script 2 "tapes explore plays every route by itself and takes no --script"
                explore --script ${TAPES_SCRIPTS_DIR}/fixture.tapes --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(explore_takes_no_svg 2 "unknown argument \"--svg\"" explore --svg x.svg)
tapes_exit_test(graph_takes_no_json 2 "unknown argument \"--json\"" graph --json)
tapes_exit_test(graph_takes_no_route 2 "unknown argument \"--route\"" graph --route)
tapes_exit_test(explore_route_needs_a_scene 2 "tapes explore --route writes the route of one episode: give it --scene"
                explore --route --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(explore_route_takes_no_json 2 "tapes explore --route prints a script for the runner and takes no --json"
                explore --scene 0 --route --json --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
# A scene that is no episode can be explored by its number: the fixture's never ends, so it is not ok (1).
tapes_exit_test(explore_of_a_scene_that_never_ends_exits_1 1 "loose ends: 1.*end: never reached\nexplore: not ok"
                explore --scene 0 --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
# ... and it has no route to write.
tapes_exit_test(explore_route_of_a_scene_that_never_ends_exits_1 1 "^tapes: no route reaches the end of scene 0 fixture"
                explore --scene 0 --route --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
if(EMSCRIPTEN)
    # The WebAssembly runner starts no program: it says so rather than draw.
    tapes_exit_test(graph_svg_needs_a_native_build 2 "this build cannot run Graphviz's dot"
                    graph --scene 0 --svg x.svg --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
else()
    tapes_exit_test(graph_into_a_missing_folder_exits_2 2 "cannot write \"[^\"]*/no/such/folder/x.svg\": its folder \"[^\"]*\" does not exist"
                    graph --scene 0 --svg ${CMAKE_CURRENT_BINARY_DIR}/no/such/folder/x.svg
                    --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
endif()
# Where graph --svg writes, data text in the graph and the text report (tests/author/hostile_output_test.py).
if(Python3_Interpreter_FOUND AND NOT EMSCRIPTEN)
    add_test(NAME explore.hostile_output
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/hostile_output_test.py $<TARGET_FILE:tapes>)
    set_tests_properties(explore.hostile_output PROPERTIES TIMEOUT 120)
endif()
# The three-stage author's tape (three answers, two wrong; two accepted words; a wrong answer sharing stage one's
# failed clip): every clip reached, no loose end (bench/explore_time.sh times it).
tapes_exit_test(explore_author_tape_fixture 0 "scene 2 tape \\(EpisodePlayer on Episode\\)(.|\n)*explore: ok\n$"
                explore --data ${PROJECT_SOURCE_DIR}/tests/data/author_tape_fixture)
tapes_exit_test(author_tape_fixture_is_valid 0 "is valid: 3 scenes"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/author_tape_fixture)
# A five-stage data episode whose hints lock the player out (stage three's hint is stage four's prompt, stage five's is
# the episode's own object, which the help button hides four seconds later, menu and all), with two clips often
# playing at once (a right answer while a failed clip plays): `check` refuses both hints; `explore` walks it to the
# end, not stopped at a bound, and finds the places the player cannot leave (bench/explore_time.sh times it: every
# control can be pressed while the clips play, the walk that times routes used to take seconds on it).
tapes_exit_test(soft_lock_hints_fixture_is_refused 2
                "the hint of the stage \"s2\", \"Episode/Prompts/P3\", is the prompt of the stage \"s3\"(.|\n)*the hint of the stage \"s4\", \"Episode\", is the episode's own object"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/soft_lock_hints_fixture)
tapes_exit_test(explore_soft_lock_hints_fixture_exits_1 1
                "clips: 7 of 7 reached\n[^\r]*loose ends: [1-9][^\r]*end: scene 1 menu\n[^\r]*explore: not ok\n"
                explore --data ${PROJECT_SOURCE_DIR}/tests/data/soft_lock_hints_fixture)
# The episode that exists only as data (its clips give their durations): every clip reached, no loose end.
tapes_exit_test(explore_data_episode_fixture 0 "scene 2 tape4 \\(EpisodePlayer on Episode\\)(.|\n)*explore: ok\n$"
                explore --data ${PROJECT_SOURCE_DIR}/tests/data/data_episode_fixture)
