# Installs the build into a fresh prefix and plays a shipped script with the installed `tapes`, run from the prefix
# itself (which has no data/ of its own): the command must find <prefix>/share/tapes/data and the media beside it.
#   cmake -DBUILD_DIR=DIR -DPREFIX=DIR -DSCRIPT=FILE -DGOLDEN=FILE -DGOLDEN_RUN=golden_run.cmake [-DSOURCE_DIR=DIR]
#         -P install_and_run.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE code
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(code)
    message(FATAL_ERROR "cmake --install failed (${code}):\n${out}")
endif()
foreach(installed bin/tapes share/tapes/data/build.json share/tapes/media/ep1/scene1.mp4)
    if(NOT EXISTS ${PREFIX}/${installed})
        message(FATAL_ERROR "cmake --install did not put ${installed} into ${PREFIX}:\n${out}")
    endif()
endforeach()

execute_process(COMMAND ${PREFIX}/bin/tapes check WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE code
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(FIND "${out}" "data in ${PREFIX}/share/tapes/data is valid" found)
if(code OR found EQUAL -1)
    message(FATAL_ERROR "the installed tapes did not check its own data (exit ${code}):\n${out}")
endif()

set(TAPES ${PREFIX}/bin/tapes)
set(ARGS "run|--headless|--script|${SCRIPT}")
set(WORKDIR ${PREFIX})
set(EXIT_CODE 0)
include(${GOLDEN_RUN})
