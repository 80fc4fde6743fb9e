# Scripted runs of the `tapes` command through the headless runner, registered with CTest. Each run's whole
# output is checked against its golden file, tests/scripts/golden/GOLDEN.trace (GOLDEN is the script's name
# unless given); tools/update_goldens.sh rewrites the golden files after an intended change.
#
# Game scripts join with one line each:
#     tapes_script_test(episode1_right_answers episode1_right.tapes data)
# SCRIPT is relative to tests/scripts/, DATA_DIR to the source tree; add WILL_FAIL for a script that must fail
# (exit code 1), GOLDEN NAME for a second run of one script, ARGS ... for more options of `tapes run`.

set(TAPES_SCRIPTS_DIR ${CMAKE_CURRENT_LIST_DIR})
find_program(TAPES_DIFF diff)
# What runs the tapes command where it is not a host program (node for the WebAssembly build); empty natively.
set(TAPES_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")

# A run of the tapes command (ARGS) whose output must equal tests/scripts/golden/GOLDEN.trace.
function(tapes_golden_test name golden exit_code)
    list(JOIN ARGN "|" args)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DTAPES=$<TARGET_FILE:tapes> "-DEMULATOR=${TAPES_EMULATOR}" "-DARGS=${args}" -DEXIT_CODE=${exit_code}
                     -DGOLDEN=${TAPES_SCRIPTS_DIR}/golden/${golden}.trace -DWORKDIR=${TAPES_SCRIPTS_DIR}
                     -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DDIFF=${TAPES_DIFF} -P ${TAPES_SCRIPTS_DIR}/golden_run.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 60 LABELS golden)
endfunction()

function(tapes_script_test name script data_dir)
    cmake_parse_arguments(arg "WILL_FAIL" "GOLDEN" "ARGS" ${ARGN})
    get_filename_component(data_path ${data_dir} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    get_filename_component(golden ${script} NAME_WE)
    if(arg_GOLDEN)
        set(golden ${arg_GOLDEN})
    endif()
    set(exit_code 0)
    if(arg_WILL_FAIL)
        set(exit_code 1)
    endif()
    # Run from tests/scripts/ with the script's relative name, so that the lines naming it read the same anywhere.
    tapes_golden_test(script.${name} ${golden} ${exit_code} run --headless ${arg_ARGS} --data ${data_path}
                      --script ${script})
endfunction()

# A run of the tapes command that must end with EXIT_CODE and print something matching REGEX.
function(tapes_exit_test name exit_code regex)
    list(JOIN ARGN "|" args)
    add_test(NAME script.${name}
             COMMAND ${CMAKE_COMMAND} -DTAPES=$<TARGET_FILE:tapes> "-DEMULATOR=${TAPES_EMULATOR}" "-DARGS=${args}" -DEXIT_CODE=${exit_code}
                     "-DEXPECT=${regex}" -P ${TAPES_SCRIPTS_DIR}/expect_exit.cmake)
    set_tests_properties(script.${name} PROPERTIES TIMEOUT 60)
endfunction()

tapes_script_test(fixture fixture.tapes tests/data/fixture)
tapes_script_test(fixture_fails fixture_fails.tapes tests/data/fixture WILL_FAIL)
# The same failure, exactly: exit code 1 and the script line.
tapes_exit_test(fixture_fails_with_its_line 1 "fixture_fails.tapes:3: expected \"Outro\" to be playing, but it is not"
                run --headless --data ${PROJECT_SOURCE_DIR}/tests/data/fixture
                --script ${TAPES_SCRIPTS_DIR}/fixture_fails.tapes)
# Bad data: exit code 2 and an error naming the file and the place in it.
tapes_exit_test(bad_data_exits_2 2
                "bad_fixture/scenes/bad.json: /objects/0/components/0/source \\(object \"Tv\"\\): the clip path"
                run --headless --data ${PROJECT_SOURCE_DIR}/tests/data/bad_fixture
                --script ${TAPES_SCRIPTS_DIR}/fixture.tapes)
tapes_exit_test(check_bad_data_exits_2 2 "bad_fixture/scenes/bad.json: /objects/0/components/0/source"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/bad_fixture)
# The listing that tools and tests read (tapes list): the scenes with their clips, then every clip; bad data exits 2
# as it does for check.
tapes_exit_test(list_names_the_scenes_and_their_clips 0
                "^scene 0 fixture \\(scenes/fixture.json\\): 2 clips\nclip intro.mp4\nclip outro.mp4\n$"
                list --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(list_bad_data_exits_2 2 "bad_fixture/scenes/bad.json: /objects/0/components/0/source"
                list --data ${PROJECT_SOURCE_DIR}/tests/data/bad_fixture)

# A profile file named in the settings is found beside them, wherever the command runs (here: the build folder).
tapes_exit_test(profile_file_relative_to_the_data_folder 0 "is valid"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/profile_fixture)

# The soak's storm scene (a non-kept ad manager entered again and again from a menu) stays valid data.
tapes_exit_test(ad_storm_fixture_is_valid 0 "is valid: 3 scenes"
                check --data ${PROJECT_SOURCE_DIR}/tests/data/ad_storm_fixture)

# Command-line values that do not say what they seem to: refused at start-up with exit code 2.
tapes_exit_test(negative_seed_exits_2 2 "--seed needs a whole number from 0 to 4294967295, got \"-1\""
                check --seed -1 --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(seed_with_letters_exits_2 2 "--seed needs a whole number from 0 to 4294967295, got \"12abc\""
                check --seed 12abc --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(seed_past_32_bits_exits_2 2 "--seed needs a whole number from 0 to 4294967295, got \"4294967296\""
                check --seed 4294967296 --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(seed_of_ten_nines_exits_2 2 "--seed needs a whole number from 0 to 4294967295, got \"9999999999\""
                check --seed 9999999999 --data ${PROJECT_SOURCE_DIR}/tests/data/fixture)
tapes_exit_test(script_naming_a_folder_exits_2 2 "the script \"[^\"]*tests/scripts\" is a folder"
                run --headless --data ${PROJECT_SOURCE_DIR}/tests/data/fixture --script ${TAPES_SCRIPTS_DIR})

# Output that cannot be written ends the run with exit code 1, said on the error stream while it takes it: the
# standard output closed or on a full device (a whole scripted run, and a check), the error stream full when a
# check has bad data to report.
if(NOT EMSCRIPTEN)
    foreach(how stdout-closed stdout-full)
        foreach(run "run|--headless|--data|${PROJECT_SOURCE_DIR}/tests/data/fixture|--script|${TAPES_SCRIPTS_DIR}/fixture.tapes"
                    "check|--data|${PROJECT_SOURCE_DIR}/tests/data/fixture")
            string(REGEX MATCH "^[a-z]+" mode "${run}")
            add_test(NAME script.${mode}_with_${how}_exits_1
                     COMMAND ${CMAKE_COMMAND} -DTAPES=$<TARGET_FILE:tapes> "-DARGS=${run}" -DHOW=${how}
                             -P ${TAPES_SCRIPTS_DIR}/output_fails.cmake)
        endforeach()
    endforeach()
    add_test(NAME script.bad_data_with_stderr-full_exits_1
             COMMAND ${CMAKE_COMMAND} -DTAPES=$<TARGET_FILE:tapes>
                     "-DARGS=check|--data|${PROJECT_SOURCE_DIR}/tests/data/bad_fixture" -DHOW=stderr-full
                     -P ${TAPES_SCRIPTS_DIR}/output_fails.cmake)
endif()

# The bound names of every registered type, field and operation (what scene data may name): a renamed or lost
# bound name shows as a change of golden/bound_names.trace.
tapes_golden_test(script.bound_names bound_names 0 names --data ${PROJECT_SOURCE_DIR}/data)

# The command's own help and version: printed on stdout, exit code 0.
tapes_exit_test(help_prints_the_usage 0 "^usage:\n  tapes run --headless" help)
tapes_exit_test(dash_dash_help_prints_the_usage 0 "^usage:\n  tapes run --headless" --help)
tapes_exit_test(version_prints_the_version 0 "^tapes ${PROJECT_VERSION}\n$" --version)
tapes_exit_test(no_command_prints_the_usage_and_exits_2 2 "^usage:\n")

# Episodes written in data for EpisodePlayer: a fixture that exists only as data, and Episodes 1 to 3, which play
# every shipped script that enters an episode exactly as the controllers do (the same golden traces).
include(${CMAKE_CURRENT_LIST_DIR}/data_episodes.cmake)

# Every episode of data/ (the scenes `tapes list` reports as episodes) has its golden run, NAME_right.tapes.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME script.every_episode_has_its_golden_run
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/tools/check_episode_runs.py ${TAPES_LISTER}
                     ${PROJECT_SOURCE_DIR}/data ${TAPES_SCRIPTS_DIR})
endif()

# The shipped scenes give no clip durations: their runs need the media probe, or (in the WebAssembly build) the
# media folder's manifest of durations written by a native build's tapes_media_manifest.
if(NOT TAPES_MEDIA AND NOT EMSCRIPTEN)
    return()
endif()

# Every frame of every shipped clip decodes, with the decoders failing on any bitstream error.
if(TAPES_MEDIA)
    tapes_exit_test(check_deep_shipped_media 0 "is valid: [0-9]+ scenes; [0-9]+ clips decode in full"
                    check --deep --data ${PROJECT_SOURCE_DIR}/data)
    set_tests_properties(script.check_deep_shipped_media PROPERTIES FIXTURES_REQUIRED tapes_media)
endif()

# Started at a prompt: Episode 1's third, reached by the shortest route the explorer finds, played unseen.
tapes_script_test(at_riddle at_riddle.tapes data ARGS --scene episode1 --at Tape1Scene3Input)
set_tests_properties(script.at_riddle PROPERTIES FIXTURES_REQUIRED tapes_media)
# A prompt --at cannot find: exit code 2, the names close to it.
tapes_exit_test(at_a_misspelt_prompt_exits_2 2 "no prompt \"Tape1Scene3Inpt\" in any episode \\(did you mean \"Tape1Scene3Input\"\\?\\)"
                run --headless --data ${PROJECT_SOURCE_DIR}/data --at Tape1Scene3Inpt)
set_tests_properties(script.at_a_misspelt_prompt_exits_2 PROPERTIES FIXTURES_REQUIRED tapes_media)

# The dialog demo screen, started at its own scene.
tapes_script_test(demo demo.tapes data ARGS --scene demo)
set_tests_properties(script.demo PROPERTIES FIXTURES_REQUIRED tapes_media)

# ---- The game: data/ with the generated media -------------------------------------------------------------------
# Every other script of tests/scripts/ is a run of the game's own data compared with golden/NAME.trace: whole
# episodes through the shipped scenes and clips (right answers only, wrong answers first, the hints of every stage),
# an offline start, leaving and re-entering an episode, the ads of a run and over five minutes, a tap in the very
# first frame before the ad manager's start-up (early_tap: the secondary service is initialised all the same). A
# script joins by being there (cmake reads the folder again when a script is added or removed); the scripts
# registered above (here and in data_episodes.cmake), which need other data or options, are the only ones named
# here.
set(tapes_special_scripts fixture fixture_fails demo ads_flaky_ten_minutes data_episode_fixture more_tapes at_riddle)
file(GLOB tapes_game_scripts CONFIGURE_DEPENDS ${TAPES_SCRIPTS_DIR}/*.tapes)
list(SORT tapes_game_scripts)
foreach(script_path ${tapes_game_scripts})
    get_filename_component(game_script ${script_path} NAME_WE)
    if(game_script IN_LIST tapes_special_scripts)
        continue()
    endif()
    tapes_script_test(game.${game_script} ${game_script}.tapes data)
    set_tests_properties(script.game.${game_script} PROPERTIES FIXTURES_REQUIRED tapes_media)
    # An episode's run by its right answers (NAME_right.tapes, NAME its scene): when its end clip ends, the
    # interstitial (maxInter3 of data/scenes/launch.json is asked first) is requested before the menu loads.
    if(game_script MATCHES "^(.+)_right$")
        tapes_exit_test(game.${CMAKE_MATCH_1}_end_asks_for_an_ad_before_the_menu 0
                        "clip ended: [^\n]+\n[^\n]* ads: primary\\.ready 5e1f0c9a7b3d2e43 .*scene: 1 menu"
                        run --headless --data ${PROJECT_SOURCE_DIR}/data --script ${script_path})
        set_tests_properties(script.game.${CMAKE_MATCH_1}_end_asks_for_an_ad_before_the_menu
                             PROPERTIES FIXTURES_REQUIRED tapes_media)
    endif()
endforeach()
# Ten minutes of a flaky network with a scene change every 5 seconds: its own expectations say that interstitials
# are displayed throughout; its whole trace (seeded, about 2,800 lines) is a golden file like the others.
tapes_exit_test(game.ads_flaky_ten_minutes 0 "end of script"
                run --headless --data ${PROJECT_SOURCE_DIR}/data --script ${TAPES_SCRIPTS_DIR}/ads_flaky_ten_minutes.tapes)
set_tests_properties(script.game.ads_flaky_ten_minutes PROPERTIES FIXTURES_REQUIRED tapes_media)
tapes_script_test(game.ads_flaky_ten_minutes_trace ads_flaky_ten_minutes.tapes data)
set_tests_properties(script.game.ads_flaky_ten_minutes_trace PROPERTIES FIXTURES_REQUIRED tapes_media)
# Offline from the very start: the launch scene hides its ad object too.
tapes_exit_test(game.offline_from_launch 0 "hidden: Launch/adsObject"
                run --headless --offline --data ${PROJECT_SOURCE_DIR}/data --script ${TAPES_SCRIPTS_DIR}/offline.tapes)
set_tests_properties(script.game.offline_from_launch PROPERTIES FIXTURES_REQUIRED tapes_media)
tapes_script_test(game.offline_from_launch_trace offline.tapes data GOLDEN offline_from_launch ARGS --offline)
set_tests_properties(script.game.offline_from_launch_trace PROPERTIES FIXTURES_REQUIRED tapes_media)

# Every episode's shortest route, from the launch scene through the menu's button: for each episode of data/ (as
# `tapes list` reports them when ctest starts, route_tests.cmake), script.route.NAME has `tapes explore --scene NAME
# --route` write the route's script into the build folder and plays it against golden/NAME_route.trace
# (route_run.cmake). So a new episode has its golden run with no script written by hand; the shipped episodes
# have theirs too, beside their hand-written runs, which keeps the route writer tried on every form of prompt.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/route_tests_here.cmake CONTENT
"set(ROUTE_LISTER [==[${TAPES_LISTER}]==])
set(ROUTE_CMAKE [==[${CMAKE_COMMAND}]==])
set(ROUTE_TAPES [==[$<TARGET_FILE:tapes>]==])
set(ROUTE_EMULATOR [==[${TAPES_EMULATOR}]==])
set(ROUTE_DATA [==[${PROJECT_SOURCE_DIR}/data]==])
set(ROUTE_SCRIPTS_DIR [==[${TAPES_SCRIPTS_DIR}]==])
set(ROUTE_WORK [==[${CMAKE_CURRENT_BINARY_DIR}/routes]==])
set(ROUTE_SOURCE_DIR [==[${PROJECT_SOURCE_DIR}]==])
set(ROUTE_DIFF [==[${TAPES_DIFF}]==])
include([==[${TAPES_SCRIPTS_DIR}/route_tests.cmake]==])
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/route_tests_here.cmake)

# An installed copy (cmake --install into a fresh prefix) plays a shipped script from a folder without data of its
# own: it finds <prefix>/share/tapes/data and the media beside it by itself, and its trace is the golden one.
# (Not the WebAssembly build: its runner is node's to run from the build tree; the page is what it deploys.)
if(EMSCRIPTEN)
    return()
endif()
add_test(NAME install.plays_a_shipped_script
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install_prefix
                 -DSCRIPT=${TAPES_SCRIPTS_DIR}/episode1_right.tapes -DGOLDEN=${TAPES_SCRIPTS_DIR}/golden/episode1_right.trace
                 -DGOLDEN_RUN=${TAPES_SCRIPTS_DIR}/golden_run.cmake -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${TAPES_SCRIPTS_DIR}/install_and_run.cmake)
set_tests_properties(install.plays_a_shipped_script PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED tapes_media)
