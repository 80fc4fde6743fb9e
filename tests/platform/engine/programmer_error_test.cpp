// Mistakes of the program itself: a debug build stops at once; a release build logs the error and does nothing.
#include "platform/engine/controls.h"
#include "platform/engine/programmer_error.h"
#include "support/world.h"

#include <gtest/gtest.h>

#if !GTEST_HAS_DEATH_TEST
// No death tests where the test cannot fork (the WebAssembly build under node): a release build runs the
// statement and checks what it logs; a debug build, which would stop there, skips.
#ifdef NDEBUG
#define EXPECT_DEBUG_DEATH(statement, regex) statement
#else
#define EXPECT_DEBUG_DEATH(statement, regex) GTEST_SKIP() << "no death tests on this platform"
#endif
#endif

namespace tapes::engine {
namespace {

TEST(ProgrammerError, StartingTheEngineTwiceIsRefusedAndLogged) {
    testing::World world;
    world.addScene("first", R"([{"name": "Box"}])");
    world.addScene("second", R"([{"name": "Other"}])");
    world.start(0);
    EXPECT_DEBUG_DEATH(world.engine().start(1), "");
#ifdef NDEBUG
    EXPECT_EQ(world.errorLines(), std::vector<std::string>{"the engine has already started"});
    EXPECT_NE(world.engine().find("Box"), nullptr); // still the first scene
    EXPECT_EQ(world.engine().find("Other"), nullptr);
#endif
}

} // namespace
} // namespace tapes::engine
