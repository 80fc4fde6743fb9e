// Screen roles: an object shares the role of its nearest ancestor that names one, and the shown dialogs are the
// active objects with the dialog role that no other dialog holds, in draw order.
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen_role.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tapes::engine::ScreenRole;
using tapes::testing::World;

// Hidden stands between First and Second so that the order of the dialogs can be told apart from
// the order in which they were shown. Inner is a dialog inside a dialog, and Aside names a role of
// its own below an object that already has one.
constexpr const char* kScreen = R"([
    {"name": "Episode", "children": [
      {"name": "Clips", "role": "picture", "children": [{"name": "Clip"}]},
      {"name": "Prompts", "role": "prompt", "children": [
        {"name": "Ask", "children": [{"name": "Field"}]},
        {"name": "Aside", "role": "hint"}]},
      {"name": "Free"}]},
    {"name": "First", "role": "dialog", "children": [{"name": "Inner", "role": "dialog"}]},
    {"name": "Hidden", "role": "dialog", "shown": false},
    {"name": "Second", "role": "dialog"}])";

TEST(ScreenRole, IsSharedWithTheSubtreeUntilAnotherRoleIsNamed) {
    World world;
    world.addScene("s", kScreen);
    world.start();
    const struct {
        const char* path;
        ScreenRole role;
        const char* holder; ///< "" when none
    } cases[] = {
        {"Episode", ScreenRole::None, ""},
        {"Episode/Free", ScreenRole::None, ""},
        {"Episode/Clips/Clip", ScreenRole::Picture, "Episode/Clips"},
        {"Episode/Prompts", ScreenRole::Prompt, "Episode/Prompts"},
        {"Episode/Prompts/Ask/Field", ScreenRole::Prompt, "Episode/Prompts"},
        {"Episode/Prompts/Aside", ScreenRole::Hint, "Episode/Prompts/Aside"},
    };
    // Field is two levels below Prompts and still gets its role, while Aside stops the inheritance
    // by naming another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto& object = world.object(c.path);
        EXPECT_EQ(tapes::engine::screenRoleOf(object), c.role);
        const auto* holder = tapes::engine::roleHolder(object);
        // The holder is null when neither the object nor an ancestor names a role; that is
        // compared as an empty path.
        EXPECT_EQ(holder ? holder->path() : std::string(), c.holder);
    }
}

TEST(ScreenRole, ShownDialogsAreTheOutermostActiveOnesInDrawOrder) {
    World world;
    world.addScene("s", kScreen);
    world.start();
    const auto paths = [&] {
        std::vector<std::string> out;
        for (auto* dialog : tapes::engine::shownDialogs(world.engine()))
            out.push_back(dialog->path());
        return out;
    };
    // Inner is active but left out because First holds it, and Hidden is left out because it is
    // not shown.
    EXPECT_EQ(paths(), (std::vector<std::string>{"First", "Second"}));
    world.object("Hidden").show();
    // Hidden was shown last yet comes second, at its place in the scene.
    EXPECT_EQ(paths(), (std::vector<std::string>{"First", "Hidden", "Second"}));
    world.object("First").hide();
    // Inner does not take the place of First: hiding a parent makes its children inactive too.
    EXPECT_EQ(paths(), (std::vector<std::string>{"Hidden", "Second"}));
    // Being within an object is a matter of the tree alone, so it holds even though First is
    // hidden by now.
    EXPECT_TRUE(tapes::engine::isWithin(world.object("First/Inner"), world.object("First")));
    EXPECT_FALSE(tapes::engine::isWithin(world.object("Second"), world.object("First")));
}

} // namespace
