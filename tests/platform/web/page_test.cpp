// The page's frames: what each one tells the browser about the clips it shows.
#include "platform/web/page.h"

#include "platform/engine/engine.h"
#include "support/world.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using tapes::testing::World;

/// The clip entries of one frame, by object path.
std::map<std::string, nlohmann::json> clipsOf(const std::string& frame) {
    std::map<std::string, nlohmann::json> clips;
    const nlohmann::json shown = nlohmann::json::parse(frame);
    for (const auto& object : shown["objects"])
        if (object.contains("clip"))
            clips[object["path"].get<std::string>()] = object["clip"];
    return clips;
}

TEST(PageFrames, AClipsWordsComeWithTheFirstFrameThatShowsItAndAgainOnlyWhenTheyChange) {
    // A clip's cues can be many: the page keeps them by object, and later frames carry only what moves.
    World world;
    world.captionsManifest = R"({"clips": {"told.mp4": [{"start": 0.5, "end": 1.5, "text": "Tape one."},
                                                       {"start": 1.5, "end": 3.0, "text": "The house is dark."}],
                                           "other.mp4": [{"start": 0, "end": 1, "text": "Another tape."}]}})";
    world.addScene("first", R"([{"name": "Told", "components": [{"type": "ClipPlayer", "source": "told.mp4",
                                                                 "duration": 5, "playOnAwake": true}]},
                                {"name": "Later", "shown": false,
                                 "components": [{"type": "ClipPlayer", "source": "told.mp4", "duration": 5}]}])");
    world.addScene("second", R"([{"name": "Told", "components": [{"type": "ClipPlayer", "source": "other.mp4",
                                                                  "duration": 5, "playOnAwake": true}]}])");
    tapes::web::Page page(world.start(), {});

    auto clips = clipsOf(page.frame(0.1));
    ASSERT_EQ(clips.count("Told"), 1u);
    EXPECT_EQ(clips["Told"]["subtitle"], "Tape one. The house is dark.");
    ASSERT_EQ(clips["Told"]["cues"].size(), 2u);
    EXPECT_EQ(clips["Told"]["cues"][1]["text"], "The house is dark.");
    EXPECT_EQ(clips.count("Later"), 0u) << "a hidden clip is not described";

    for (int i = 0; i < 3; ++i) {
        clips = clipsOf(page.frame(0.1));
        EXPECT_FALSE(clips["Told"].contains("subtitle")) << "frame " << i;
        EXPECT_FALSE(clips["Told"].contains("cues")) << "frame " << i;
        EXPECT_EQ(clips["Told"]["src"], "told.mp4") << "what moves is still there";
        EXPECT_TRUE(clips["Told"].contains("position"));
    }

    // Shown for the first time: its words come with it, though another object plays the same clip.
    world.object("Later").show();
    clips = clipsOf(page.frame(0.1));
    EXPECT_EQ(clips["Later"]["subtitle"], "Tape one. The house is dark.");
    EXPECT_FALSE(clips["Told"].contains("cues"));

    // The same path in another scene, with other words: they are sent again.
    world.engine().loadScene(1);
    clips = clipsOf(page.frame(0.1));
    ASSERT_EQ(clips.count("Told"), 1u);
    EXPECT_EQ(clips["Told"]["src"], "other.mp4");
    EXPECT_EQ(clips["Told"]["subtitle"], "Another tape.");
    EXPECT_EQ(clips["Told"]["cues"].size(), 1u);
    EXPECT_FALSE(clipsOf(page.frame(0.1))["Told"].contains("cues"));
}

} // namespace
