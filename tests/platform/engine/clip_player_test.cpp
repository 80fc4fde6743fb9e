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

// Plays ClipPlayer components in small JSON scenes and compares their positions, end events, log
// lines and captions with the engine's clock. A Clips test first sets what its scene depends on,
// such as probed durations or a captions manifest, then calls start(), finds its players by object
// path with clip() and subscribes with endsOf(). After that it moves the clock with advance() and
// reads the recorded times or the world's trace. The CaptionCues tests use no fixture: two start a
// World whose data must be refused, and one gives bad manifests straight to the cue parser.
class Clips : public ::testing::Test {
protected:
    // Has to run before clip() and endsOf(), which look components up in the started world.
    void start(const std::string& objects) {
        world.addScene("clips", objects);
        world.start();
    }
    engine::ClipPlayer& clip(const std::string& path) { return world.component<engine::ClipPlayer>(path); }
    /// Records the game time of every end of the clip at `path`.
    std::vector<double>& endsOf(const std::string& path) {
        // The first use of a path makes an empty list. A second call for the same path would add
        // another handler writing to the same list, and one end would then be noted twice.
        auto& times = m_ends[path];
        // Holding a reference to the list is sound because std::map does not move its elements
        // when others are inserted. The clock is read inside the handler, so an entry is the
        // moment the event was raised, not the time at which advance() returned.
        clip(path).onEndReached().add([this, &times](engine::ClipPlayer&) { times.push_back(world.engine().now()); });
        return times;
    }

    World world;

private:
    // The handlers added by endsOf() write into these lists, so no entry may be erased while the
    // world can still raise events.
    std::map<std::string, std::vector<double>> m_ends;
};

TEST_F(Clips, PlayOnAwakeStartsWithTheSceneAndAClipThatDoesNotLoopStopsAtItsEnd) {
    start(R"([{"name": "Intro", "components": [{"type": "ClipPlayer", "source": "intro.mp4", "duration": 2,
                                                "playOnAwake": true}]},
              {"name": "Still", "components": [{"type": "ClipPlayer", "source": "still.mp4", "duration": 1}]}])");
    EXPECT_TRUE(clip("Intro").isPlaying());
    EXPECT_FALSE(clip("Still").isPlaying());
    auto& ends = endsOf("Intro");

    // Stops 0.5 s short of the end to read a position in mid-play; the next call takes the clock
    // on to 11.5.
    world.engine().advance(1.5);
    EXPECT_DOUBLE_EQ(clip("Intro").position(), 1.5);
    world.engine().advance(10.0);
    // The end carries 2.0 and not 11.5, so the clock stopped at the clip's end on its way through
    // the longer step.
    EXPECT_EQ(ends, (std::vector<double>{2.0}));
    EXPECT_FALSE(clip("Intro").isPlaying());
    // A clip that has run out stays at its duration, while one stopped by hiding goes back to 0.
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
    // Seven seconds are three whole passes of 2 s and 1 s of the fourth: 7 - 3 * 2 = 1.
    EXPECT_DOUBLE_EQ(clip("Loop").position(), 1.0);
}

TEST_F(Clips, HidingAClipsObjectOrAnAncestorStopsIt) {
    start(R"([{"name": "Room", "children": [
                 {"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4", "duration": 3,
                                               "playOnAwake": true}]}]},
              {"name": "Radio", "components": [{"type": "ClipPlayer", "source": "radio.mp4", "duration": 3}]}])");
    auto& tvEnds = endsOf("Room/Tv");
    world.engine().advance(1.0);
    // Hides the parent and not the object that carries the player, so the stop has to reach down
    // the tree.
    world.object("Room").hide();
    EXPECT_FALSE(clip("Room/Tv").isPlaying());
    EXPECT_EQ(clip("Room/Tv").position(), 0.0);
    // Radio is shown but was never started, so it gives no due time either.
    EXPECT_FALSE(world.engine().nextDueTime().has_value()) << "nothing left to wait for";
    // Longer than the 2 s the clip had left: had it gone on unseen, an end at 3.0 would be in the
    // list.
    world.engine().advance(10.0);
    EXPECT_TRUE(tvEnds.empty());

    // Shown again, a play-on-awake clip starts over from the beginning.
    world.object("Room").show();
    EXPECT_TRUE(clip("Room/Tv").isPlaying());
    world.engine().advance(10.0);
    // Room is shown again at 1 + 10 = 11, and a full pass of 3 s ends at 14. Going on from the 1 s
    // played before would have given 13.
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
    // Still the one line from the refused call: the accepted play added none.
    EXPECT_EQ(world.errorLines().size(), 1u);
}

TEST_F(Clips, PlayOnAPlayingClipGoesOn) {
    start(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4", "duration": 3,
                                            "playOnAwake": true}]}])");
    auto& ends = endsOf("Tv");
    world.engine().advance(1.0);
    clip("Tv").Play();
    world.engine().advance(5.0);
    // A restart by the second Play() at 1 s would move the end to 4.0, which the clock, now at 6,
    // would also have passed.
    EXPECT_EQ(ends, (std::vector<double>{3.0}));
}

TEST_F(Clips, TheDurationComesFromTheMediaProbeWhenDataGivesNone) {
    // The probe's key has the media folder in front, while the scene names the clip relative to
    // that folder.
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
    // A value no position can have, so a handler that did not run shows up in the later
    // comparison.
    double positionAtEnd = -1.0;
    clip("Tv").onEndReached().add([&](engine::ClipPlayer& player) { positionAtEnd = player.position(); });
    auto& ends = endsOf("Tv");
    world.engine().dispatchInput([&] { clip("Tv").Play(); }); // started at one frame step
    // Read after the input frame, so the expected times hold whatever the length of one frame step
    // is.
    const double startedAt = world.engine().now();
    ASSERT_TRUE(world.engine().nextDueTime().has_value());
    EXPECT_DOUBLE_EQ(*world.engine().nextDueTime(), startedAt + 2.5);

    world.engine().advance(10.0);
    // Fatal on purpose: the next line would read past an empty list.
    ASSERT_EQ(ends.size(), 1u);
    // Compared exactly, without a tolerance: the frame has to land on the sum itself and not
    // merely near it.
    EXPECT_EQ(ends[0], startedAt + 2.5);
    EXPECT_DOUBLE_EQ(positionAtEnd, 2.5);
    // The stop at the clip's end takes nothing from the step; the remaining 7.5 s are still spent.
    EXPECT_DOUBLE_EQ(world.engine().now(), startedAt + 10.0);
}

TEST_F(Clips, AnEndHandlerMayStartTheNextClip) {
    start(R"([{"name": "One", "components": [{"type": "ClipPlayer", "source": "1.mp4", "duration": 2,
                                             "playOnAwake": true}]},
              {"name": "Two", "shown": false,
               "components": [{"type": "ClipPlayer", "source": "2.mp4", "duration": 3}]}])");
    // The handler hides the very player whose event is being raised. Showing Two has to come
    // before playing it, because a play on a hidden object is refused.
    clip("One").onEndReached().add([&](engine::ClipPlayer&) {
        world.object("One").hide();
        world.object("Two").show();
        clip("Two").Play();
    });
    auto& twoEnds = endsOf("Two");
    world.engine().advance(10.0);
    // One ends at 2, Two starts at that same moment and lasts 3 s: 2 + 3 = 5.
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
    // Both clips start with the scene, in the order of its objects; the subtitle line has to stand
    // before the start of the next clip.
    EXPECT_EQ(world.trace,
              (Lines{"scene: 0 clips", "clip started: Said", "subtitle: Are you still there?", "clip started: Quiet"}));
}

TEST_F(Clips, TheCaptionIsTheSentenceSpokenNowAndTheWholeSubtitleWhereAClipHasNoCues) {
    world.captionsManifest = R"({"clips": {"told.mp4": [{"start": 0.5, "end": 1.5, "text": "Tape one."},
                                                       {"start": 1.5, "end": 3.0, "text": "The house is dark."},
                                                       {"start": 3.25, "end": 4.0, "text": "Answer."}]}})";
    start(R"([{"name": "Told", "components": [{"type": "ClipPlayer", "source": "told.mp4", "duration": 5,
                                               "playOnAwake": true}]},
              {"name": "Plain", "components": [{"type": "ClipPlayer", "source": "plain.mp4", "duration": 5,
                                                "subtitle": "No cues here.", "playOnAwake": true}]}])");
    struct Case {
        double at;
        const char* told;
    };
    // Times must not go down, since the loop advances by differences. They sit around the cue
    // limits: a cue holds from its start up to, but not including, its end, so 1.5 already gives
    // the second sentence, 3.1 falls into the gap between two cues and 4.0 is past the last one.
    const Case cases[] = {
        {0.0, ""}, {0.49, ""},        {0.5, "Tape one."}, {1.49, "Tape one."}, {1.5, "The house is dark."},
        {3.1, ""}, {3.25, "Answer."}, {3.99, "Answer."},  {4.0, ""},           {4.9, ""}};
    double now = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        world.engine().advance(c.at - now);
        now = c.at;
        EXPECT_EQ(clip("Told").caption(), c.told);
        EXPECT_EQ(clip("Plain").caption(), "No cues here.");
        // What the frontends show: the captions of the playing clips that have one, in the order they started.
        EXPECT_EQ(tapes::engine::playingCaptions(world.engine()),
                  *c.told ? std::string(c.told) + "\nNo cues here." : std::string("No cues here."));
    }
    EXPECT_EQ(clip("Told").subtitle(), "Tape one. The house is dark. Answer.") << "the trace keeps the whole text";
    EXPECT_EQ(clip("Plain").subtitle(), "No cues here.");
    // One line per clip, although ten different moments were read: the subtitle is traced at the
    // start and not again for each cue.
    EXPECT_EQ(world.tracedPaths(engine::TraceKind::Subtitle), (Lines{"Told", "Plain"}));
}

TEST(CaptionCues, AClipWithCuesTakesItsWordsFromThemAndASubtitleBesideThemIsRefused) {
    // The cues are made from what the clip speaks; a second copy in the scene data could only drift from them.
    World world;
    world.captionsManifest = R"({"clips": {"a.mp4": [{"start": 0.5, "end": 1, "text": "Tape one."}]}})";
    world.addScene("clips", R"([{"name": "A", "components": [{"type": "ClipPlayer", "source": "a.mp4",
                                                             "duration": 3, "subtitle": "Tape one.", "playOnAwake": true}]}])");
    try {
        world.start();
        // Without this the test would pass when start() throws nothing.
        ADD_FAILURE() << "accepted";
    } catch (const engine::DataError& error) {
        // The error points at the subtitle in the scene, not at the cues in the manifest.
        EXPECT_EQ(error.pointer(), "/objects/0/components/0/subtitle");
        EXPECT_NE(std::string(error.what()).find("leave its subtitle out"), std::string::npos) << error.what();
    }
}

TEST(CaptionCues, ABadManifestIsRefusedAtThePlaceOfTheFault) {
    struct Case {
        const char* manifest;
        const char* error;
    };
    // The expected texts are parts of the message, so the last row can leave its column open. In
    // the pointer "~1" stands for a slash inside a key, as JSON Pointer has it: "ep1/a.mp4" is one
    // key, not two steps. A cue may start exactly where the one before ends; the overlapping row
    // starts at 1 while its neighbour runs until 2.
    const Case cases[] = {
        {R"([])", "captions.json: /clips: expected an object"},
        {R"({"clips": {"a.mp4": {}}})", "captions.json: /clips/a.mp4: expected an array of cues"},
        {R"({"clips": {"ep1/a.mp4": [7]}})", "captions.json: /clips/ep1~1a.mp4/0: expected a cue"},
        {R"({"clips": {"a.mp4": [{"start": -1, "end": 1, "text": "x"}]}})",
         "captions.json: /clips/a.mp4/0/start: expected a number of seconds, 0 or more"},
        {R"({"clips": {"a.mp4": [{"start": 0, "end": "1", "text": "x"}]}})",
         "captions.json: /clips/a.mp4/0/end: expected a number of seconds"},
        {R"({"clips": {"a.mp4": [{"start": 1, "end": 1, "text": "x"}]}})",
         "captions.json: /clips/a.mp4/0/end: a cue must end after it starts"},
        {R"({"clips": {"a.mp4": [{"start": 0, "end": 1, "text": ""}]}})",
         "captions.json: /clips/a.mp4/0/text: expected the cue's text"},
        {R"({"clips": {"a.mp4": [{"start": 0, "end": 1, "text": "x", "voice": 2}]}})",
         "captions.json: /clips/a.mp4/0/voice: unknown key"},
        {R"({"clips": {"a.mp4": [{"start": 0, "end": 2, "text": "x"}, {"start": 1, "end": 3, "text": "y"}]}})",
         "captions.json: /clips/a.mp4/1/start: a cue must not start before the one before it has ended"},
        {R"({"clips": {)", "captions.json: line 1, column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        try {
            (void)engine::parseCaptionCues(c.manifest, "media/captions.json");
            ADD_FAILURE() << "accepted";
        } catch (const engine::DataError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("media/") + c.error), std::string::npos)
                << error.what();
        }
    }
}

TEST(CaptionCues, ABadManifestStopsTheLoadBeforeAnythingPlays) {
    World world;
    world.captionsManifest = R"({"clips": {"a.mp4": [{"start": 2, "end": 1, "text": "x"}]}})";
    world.addScene("clips", R"([{"name": "A", "components": [{"type": "ClipPlayer", "source": "a.mp4",
                                                             "duration": 3, "playOnAwake": true}]}])");
    EXPECT_THROW(
        {
            try {
                world.start();
            } catch (const engine::DataError& error) {
                EXPECT_EQ(error.file(), "media/captions.json");
                EXPECT_EQ(error.pointer(), "/clips/a.mp4/0/end");
                // Thrown on for EXPECT_THROW, which would otherwise report that nothing was
                // thrown.
                throw;
            }
        },
        engine::DataError);
}

} // namespace
