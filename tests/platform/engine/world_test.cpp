// The test world itself: an error line that no test looked at fails the test.
#include "support/world.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace tapes::testing {
namespace {

// The world is a local, so it is destroyed before this function returns, and a failure raised by
// its destructor still falls inside the statement the caller gives to EXPECT_NONFATAL_FAILURE.
void runWorld(bool lookAtTheErrors) {
    World world;
    world.addScene("only", R"([{"name": "Box"}])");
    world.start();
    world.engine().log().error("the box is broken");
    if (lookAtTheErrors) {
        EXPECT_EQ(world.errorLines(), std::vector<std::string>{"the box is broken"});
    }
    world.engine().log().info("a line of info is never a fault");
}

TEST(World, AnErrorLineNobodyLookedAtFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(runWorld(false), "unexpected error line: the box is broken");
}

TEST(World, AnErrorLineTheTestCheckedDoesNot) {
    runWorld(true);
}

TEST(World, AnErrorAfterTheLastLookFailsTheTest) {
    // The macro wants exactly one failure, from within its block. The look at size 1 covers
    // "first"; if that line were reported as well as "second", there would be two.
    EXPECT_NONFATAL_FAILURE(
        {
            World world;
            world.addScene("only", R"([{"name": "Box"}])");
            world.start();
            world.engine().log().error("first");
            EXPECT_EQ(world.errorLines().size(), 1u);
            world.engine().log().error("second");
        },
        "unexpected error line: second");
}

} // namespace
} // namespace tapes::testing
