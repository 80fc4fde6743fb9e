# The WebAssembly build (Emscripten 3.1.6 from Debian): what the native build finds on the system is made here.
# Included by the top-level CMakeLists.txt when the Emscripten toolchain file is in use (the `web` preset).
#
# Workarounds for this toolchain, each with its reason:
#  - nlohmann-json comes through a folder that holds only its headers: putting /usr/include on the include path
#    puts the host's glibc headers ahead of Emscripten's musl ones and breaks the build.
#  - utf8proc is compiled from Debian's source package of the installed libutf8proc-dev (tools/fetch_utf8proc.sh),
#    so typed answers fold and count exactly as natively; Emscripten's frozen package cache has no ports offline.
#  - GoogleTest is compiled from Debian's googletest sources (/usr/src/googletest) for the same reason.
#  - Exceptions are compiled in (-fexceptions): Emscripten ignores them by default, but the game reports bad data
#    and failed script lines by throwing.
#  - libc++ 13 has coroutines only under std::experimental, and clang 14 warns that it is deprecated.
#
# Everything here is compiled and linked for size (-Oz, after the build type's own -O, so it wins): the browser page
# downloads this code before it can start, and bench/web_budgets.mjs holds that download to its budget. The page's
# frames cost no more for it (the same bench measures them beside the two-video floor); the runner and the suites
# under node run the same code as the page.
enable_language(C)

set(TAPES_MEDIA OFF CACHE BOOL "" FORCE)
set(TAPES_DESKTOP OFF CACHE BOOL "" FORCE)
set(TAPES_BUILD_BENCH OFF CACHE BOOL "" FORCE)

add_compile_options(-fexceptions -Oz)
add_link_options(-fexceptions -Oz -sALLOW_MEMORY_GROWTH=1)

# nlohmann-json: headers only, from their own folder.
find_path(TAPES_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(tapes_web_include ${CMAKE_BINARY_DIR}/web_include)
file(MAKE_DIRECTORY ${tapes_web_include})
file(CREATE_LINK ${TAPES_NLOHMANN_INCLUDE}/nlohmann ${tapes_web_include}/nlohmann SYMBOLIC)
add_library(tapes_nlohmann_json INTERFACE)
target_include_directories(tapes_nlohmann_json SYSTEM INTERFACE ${tapes_web_include})
add_library(nlohmann_json::nlohmann_json ALIAS tapes_nlohmann_json)

# utf8proc from Debian's source package, the same version as the native build links.
set(TAPES_UTF8PROC_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/utf8proc
    CACHE PATH "utf8proc sources for the WebAssembly build (filled by tools/fetch_utf8proc.sh)")
execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/tools/fetch_utf8proc.sh ${TAPES_UTF8PROC_SOURCE}
                RESULT_VARIABLE tapes_fetch_result)
if(NOT tapes_fetch_result EQUAL 0 OR NOT EXISTS ${TAPES_UTF8PROC_SOURCE}/utf8proc.c)
    message(FATAL_ERROR "no utf8proc sources in ${TAPES_UTF8PROC_SOURCE}: tools/fetch_utf8proc.sh failed")
endif()
add_library(tapes_utf8proc STATIC ${TAPES_UTF8PROC_SOURCE}/utf8proc.c)
target_include_directories(tapes_utf8proc SYSTEM PUBLIC ${TAPES_UTF8PROC_SOURCE})
target_compile_definitions(tapes_utf8proc PUBLIC UTF8PROC_STATIC)
add_library(PkgConfig::UTF8PROC ALIAS tapes_utf8proc)

# GoogleTest from Debian's sources.
if(TAPES_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # Defines GTest::gtest, GTest::gtest_main and GTest::gmock, as find_package(GTest) does natively.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Node runs what the build makes for it (the runner, the test suites) with the host's files (NODERAWFS); CTest
# starts them through CMAKE_CROSSCOMPILING_EMULATOR (node, set by the toolchain file).
# WASM_ASYNC_COMPILATION=0: node 18+ has fetch(), which 3.1.6's asynchronous loader then uses for the .wasm file
# and fails on a file path; compiled synchronously, `node tapes.js` needs no --no-experimental-fetch.
function(tapes_node_executable target)
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
                        -sWASM_ASYNC_COMPILATION=0)
endfunction()

# The browser page's module is built without dynamic code (-sDYNAMIC_EXECUTION=0: no eval and no new Function, so
# embind's invokers and emval's method callers are plain closures): the page's Content-Security-Policy then needs no
# 'unsafe-eval', only 'wasm-unsafe-eval' to compile the WebAssembly.
function(tapes_web_page target)
    target_link_options(${target} PRIVATE -sDYNAMIC_EXECUTION=0)
endfunction()
