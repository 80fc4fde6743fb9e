# Scripted runs of the desktop player in a window (a virtual display when there is none), with checks of the
# screenshots they take. The screenshots stay in the build folder: desktop-shots/<test>/.
set(TAPES_DESKTOP_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET tapes)
    add_test(NAME desktop.episode1_screens
             COMMAND sh ${TAPES_DESKTOP_TESTS_DIR}/run_desktop_script.sh $<TARGET_FILE:tapes> ${PROJECT_SOURCE_DIR}/data
                     ${TAPES_DESKTOP_TESTS_DIR}/episode1.tapes ${CMAKE_BINARY_DIR}/desktop-shots/episode1
                     ${TAPES_DESKTOP_TESTS_DIR}/check_screens.py)
    set_tests_properties(desktop.episode1_screens PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                                                             FIXTURES_REQUIRED tapes_media)
    # Taken over at a prompt (--at): the way there unseen, the prompt over the last picture of its clip.
    add_test(NAME desktop.at_prompt
             COMMAND sh ${TAPES_DESKTOP_TESTS_DIR}/run_desktop_script.sh $<TARGET_FILE:tapes> ${PROJECT_SOURCE_DIR}/data
                     ${TAPES_DESKTOP_TESTS_DIR}/at_prompt.tapes ${CMAKE_BINARY_DIR}/desktop-shots/at_prompt
                     ${TAPES_DESKTOP_TESTS_DIR}/check_at_prompt.py --scene episode1 --at Tape1Scene3Input)
    set_tests_properties(desktop.at_prompt PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED tapes_media)
    # A watched window (--watch): a saved question, a fault and a narration, each on screen, on a tape added to the
    # shipped data whose clips the media generator makes.
    add_test(NAME desktop.watch
             COMMAND ${Python3_EXECUTABLE} ${TAPES_DESKTOP_TESTS_DIR}/check_watch.py --tapes $<TARGET_FILE:tapes>
                     --source ${PROJECT_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/desktop-shots/watch)
    set_tests_properties(desktop.watch PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED tapes_media)
    # A clip of one picture a second plays at its pictures' times, under a note longer than the window draws.
    add_test(NAME desktop.slow_clip
             COMMAND sh ${TAPES_DESKTOP_TESTS_DIR}/run_desktop_script.sh $<TARGET_FILE:tapes>
                     ${PROJECT_SOURCE_DIR}/tests/data/desktop_fixture ${TAPES_DESKTOP_TESTS_DIR}/slow_clip.tapes
                     ${CMAKE_BINARY_DIR}/desktop-shots/slow_clip ${TAPES_DESKTOP_TESTS_DIR}/check_slow_clip.py)
    set_tests_properties(desktop.slow_clip PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
    # F11 without a window manager, on a virtual display of its own: real clicks land, the picture fits.
    add_test(NAME desktop.fullscreen
             COMMAND sh ${TAPES_DESKTOP_TESTS_DIR}/run_fullscreen_test.sh $<TARGET_FILE:tapes> ${PROJECT_SOURCE_DIR}/data
                     ${TAPES_DESKTOP_TESTS_DIR}/fullscreen.tapes ${CMAKE_BINARY_DIR}/desktop-shots/fullscreen
                     ${TAPES_DESKTOP_TESTS_DIR}/check_fullscreen.py)
    set_tests_properties(desktop.fullscreen PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
