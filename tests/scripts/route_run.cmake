# The golden run of an episode's shortest route: has the tapes command write the route's script
# (`tapes explore --scene SCENE --route`), then plays it as golden_run.cmake plays a script of this folder.
#   cmake -DTAPES=BIN [-DEMULATOR=PROGRAM] -DSCENE=NAME -DDATA=DIR -DSCRIPT=FILE -DGOLDEN=FILE [-DSOURCE_DIR=DIR]
#         [-DDIFF=diff] -P route_run.cmake
# SCRIPT is where the route's script is written (in the build folder: it is made afresh by every run, never kept);
# the run starts in its folder and names it by its file name, so that its trace reads the same anywhere. The route
# must play the episode to its end, and its end must ask for an interstitial before the menu (scene 1) loads.
execute_process(COMMAND ${EMULATOR} ${TAPES} explore --scene ${SCENE} --route --data ${DATA}
                RESULT_VARIABLE code OUTPUT_VARIABLE route ERROR_VARIABLE error)
if(NOT code STREQUAL "0")
    message(FATAL_ERROR "tapes explore --scene ${SCENE} --route --data ${DATA} exited with ${code}:\n${error}")
endif()
get_filename_component(folder ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${SCRIPT} "${route}")
message("the route, as written in ${SCRIPT}:\n${route}")

set(ARGS "run|--headless|--data|${DATA}|--script|${name}")
set(EXIT_CODE 0)
set(WORKDIR ${folder})
set(EXPECT "clip ended: [^\n]+\n[^\n]* ads: primary\\.ready .*scene: 1 menu")
set(EXPECT_MEANS "the end clip's end asks for an interstitial, then the menu (scene 1) loads")
include(${CMAKE_CURRENT_LIST_DIR}/golden_run.cmake)
