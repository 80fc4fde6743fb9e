// Clip players against the game clock: play-on-awake, end events per pass, hiding, refused plays, probed
// durations, and advance() landing on a clip's end.
#include "platform/engine/clip_player.h"
#include "platform/engine/engine.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
using tapes::testing::World;
using Lines = std::vector<std::string>;

class Clips : public ::testing::Test {
protected:
    void start(const std::string& objects) {
        world.addScene("clips", objects);
        world.start();
    }
    engine::ClipPlayer& clip(const std::string& path) { return world.component<engine::ClipPlayer>(path); }
    /// Records the game time of every end of the clip at `path`.
    std::vector<double>& endsOf(const std::string& path) {
        auto& times = m_ends[path];
        clip(path).onEndReached().add([this, &times](engine::ClipPlayer&) { times.push_back(world.engine().now()); });
        return times;
    }

    World world;

private:
    std::map<std::string, std::vector<double>> m_ends;
};

TEST_F(Clips, PlayOnAwakeStartsWithTheSceneAndAClipThatDoesNotLoopStopsAtItsEnd) {
    start(R"([{"name": "Intro", "components": [{"type": "ClipPlayer", "source": "intro.mp4", "duration": 2,
                                                "playOnAwake": true}]},
              {"name": "Still", "components": [{"type": "ClipPlayer", "source": "still.mp4", "duration": 1}]}])");
    EXPECT_TRUE(clip("Intro").isPlaying());
    EXPECT_FALSE(clip("Still").isPlaying());
    auto& ends = endsOf("Intro");

    world.engine().advance(1.5);
    EXPECT_DOUBLE_EQ(clip("Intro").position(), 1.5);
    world.engine().advance(10.0);
    EXPECT_EQ(ends, (std::vector<double>{2.0}));
    EXPECT_FALSE(clip("Intro").isPlaying());
    EXPECT_EQ(clip("Intro").position(), 2.0);
    EXPECT_TRUE(tapes::engine::playingClips(world.engine()).empty());
    EXPECT_EQ(world.trace, (Lines{"scene: 0 clips", "clip started: Intro", "clip ended: Intro"}));
}

TEST_F(Clips, ALoopingClipRaisesEndReachedOnEveryPass) {
    start(R"([{"name": "Loop", "components": [{"type": "ClipPlayer", "source": "loop.mp4", "duration": 2,
                                              "loop": true, "playOnAwake": true}]}])");
    auto& ends = endsOf("Loop");
    world.engine().advance(7.0); // one call: advance stops at every end on the way
    EXPECT_EQ(ends, (std::vector<double>{2.0, 4.0, 6.0}));
    EXPECT_TRUE(clip("Loop").isPlaying());
    EXPECT_DOUBLE_EQ(clip("Loop").position(), 1.0);
}

TEST_F(Clips, HidingAClipsObjectOrAnAncestorStopsIt) {
    start(R"([{"name": "Room", "children": [
                 {"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4", "duration": 3,
                                               "playOnAwake": true}]}]},
              {"name": "Radio", "components": [{"type": "ClipPlayer", "source": "radio.mp4", "duration": 3}]}])");
    auto& tvEnds = endsOf("Room/Tv");
    world.engine().advance(1.0);
    world.object("Room").hide();
    EXPECT_FALSE(clip("Room/Tv").isPlaying());
    EXPECT_EQ(clip("Room/Tv").position(), 0.0);
    EXPECT_FALSE(world.engine().nextDueTime().has_value()) << "nothing left to wait for";
    world.engine().advance(10.0);
    EXPECT_TRUE(tvEnds.empty());

    // Shown again, a play-on-awake clip starts over from the beginning.
    world.object("Room").show();
    EXPECT_TRUE(clip("Room/Tv").isPlaying());
    world.engine().advance(10.0);
    EXPECT_EQ(tvEnds, (std::vector<double>{14.0}));
}

TEST_F(Clips, PlayOnAHiddenObjectIsRefusedWithALogLine) {
    start(R"([{"name": "Outro", "shown": false,
               "components": [{"type": "ClipPlayer", "source": "outro.mp4", "duration": 3}]}])");
    clip("Outro").Play();
    EXPECT_FALSE(clip("Outro").isPlaying());
    EXPECT_EQ(world.errorLines(), (Lines{"Cannot play the clip on \"Outro\": its object is hidden"}));

    // Show first, then play: accepted.
    world.object("Outro").show();
    clip("Outro").Play();
    EXPECT_TRUE(clip("Outro").isPlaying());
    EXPECT_EQ(world.errorLines().size(), 1u);
}

TEST_F(Clips, PlayOnAPlayingClipGoesOn) {
    start(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4", "duration": 3,
                                            "playOnAwake": true}]}])");
    auto& ends = endsOf("Tv");
    world.engine().advance(1.0);
    clip("Tv").Play();
    world.engine().advance(5.0);
    EXPECT_EQ(ends, (std::vector<double>{3.0}));
}

TEST_F(Clips, TheDurationComesFromTheMediaProbeWhenDataGivesNone) {
    world.probe.durations["media/probed.mp4"] = 3.25;
    start(R"([{"name": "Probed", "components": [{"type": "ClipPlayer", "source": "probed.mp4",
                                                "playOnAwake": true}]},
              {"name": "Given", "components": [{"type": "ClipPlayer", "source": "probed.mp4", "duration": 9}]}])");
    EXPECT_EQ(clip("Probed").duration(), 3.25);
    EXPECT_EQ(clip("Given").duration(), 9.0) << "a duration in data wins over the file";
    auto& ends = endsOf("Probed");
    world.engine().advance(5.0);
    EXPECT_EQ(ends, (std::vector<double>{3.25}));
}

TEST_F(Clips, AdvanceLandsExactlyOnTheEndOfAClipStartedMidFrame) {
    start(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4", "duration": 2.5}]}])");
    double positionAtEnd = -1.0;
    clip("Tv").onEndReached().add([&](engine::ClipPlayer& player) { positionAtEnd = player.position(); });
    auto& ends = endsOf("Tv");
    world.engine().dispatchInput([&] { clip("Tv").Play(); }); // started at one frame step
    const double startedAt = world.engine().now();
    ASSERT_TRUE(world.engine().nextDueTime().has_value());
    EXPECT_DOUBLE_EQ(*world.engine().nextDueTime(), startedAt + 2.5);

    world.engine().advance(10.0);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], startedAt + 2.5);
    EXPECT_DOUBLE_EQ(positionAtEnd, 2.5);
    EXPECT_DOUBLE_EQ(world.engine().now(), startedAt + 10.0);
}

TEST_F(Clips, AnEndHandlerMayStartTheNextClip) {
    start(R"([{"name": "One", "components": [{"type": "ClipPlayer", "source": "1.mp4", "duration": 2,
                                             "playOnAwake": true}]},
              {"name": "Two", "shown": false,
               "components": [{"type": "ClipPlayer", "source": "2.mp4", "duration": 3}]}])");
    clip("One").onEndReached().add([&](engine::ClipPlayer&) {
        world.object("One").hide();
        world.object("Two").show();
        clip("Two").Play();
    });
    auto& twoEnds = endsOf("Two");
    world.engine().advance(10.0);
    EXPECT_EQ(twoEnds, (std::vector<double>{5.0}));
    EXPECT_EQ(world.trace, (Lines{"scene: 0 clips", "clip started: One", "clip ended: One", "hidden: One", "shown: Two",
                                  "clip started: Two", "clip ended: Two"}));
}

} // namespace

namespace {

TEST_F(Clips, ASubtitleIsTracedRightAfterItsClipStartsAndAClipWithoutOneTracesNone) {
    start(R"([{"name": "Said", "components": [{"type": "ClipPlayer", "source": "said.mp4", "duration": 1,
                                               "subtitle": "Are you still there?", "playOnAwake": true}]},
              {"name": "Quiet", "components": [{"type": "ClipPlayer", "source": "quiet.mp4", "duration": 1,
                                                "playOnAwake": true}]}])");
    EXPECT_EQ(world.trace,
              (Lines{"scene: 0 clips", "clip started: Said", "subtitle: Are you still there?", "clip started: Quiet"}));
}

} // namespace
