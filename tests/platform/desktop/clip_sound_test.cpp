/*
 * Plays a one-second clip against a simulated sound device whose clock runs fast or slow, and
 * checks that the picture keeps to the sound being heard and not to the game's clock. Each turn
 * lets device time pass, runs a game frame and updates ClipSound; PictureClock then combines the
 * clip's position with the heard position into the time to show. The fake device knows the true
 * answer, which is what both clocks are measured against. Separate tests cover when ClipSound
 * reports no heard position and how PictureClock smooths, jumps and starts over.
 */
#include "platform/desktop/clip_sound.h"
#include "platform/desktop/picture_clock.h"
#include "platform/desktop/sound_device.h"
#include "platform/engine/clip_player.h"

#include "support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using tapes::desktop::ClipSound;
using tapes::desktop::PictureClock;
using tapes::desktop::SoundDevice;

/// A sound device on a clock of its own: it takes a buffer of 1024 frames off the queue at a time and plays it
/// at `skew` times its nominal rate, as a real device's crystal runs a little fast or slow against the game's.
/// It knows exactly which sample is being heard.
class FakeSoundDevice final : public SoundDevice {
public:
    static constexpr int kRate = 48000;
    static constexpr std::size_t kBuffer = 1024;

    explicit FakeSoundDevice(double skew) : m_skew(skew) {}

    int rate() const override { return kRate; }
    void queue(const std::int16_t*, std::size_t frames) override { m_queued += frames; }
    std::size_t queuedFrames() const override { return m_queued; }
    // Drops only what is still queued. The buffer already taken stays in m_playing and goes on
    // being heard, as it has left the queue.
    void clear() override {
        m_queued = 0;
        ++clears;
    }
    void setPaused(bool paused) override { m_paused = paused; }
    // The size in frames of the buffer now playing, and how many seconds ago it was taken off the
    // queue.
    Take lastTake() const override { return {m_playing, m_time - m_taken}; }

    /// Lets `seconds` of real time pass.
    void run(double seconds) {
        const double end = m_time + seconds;
        // Steps from one buffer take to the next, so a long span may hold several takes. A buffer
        // counts as fully played once the next one is taken, and a take from an empty queue plays
        // nothing. At skew 1.06 a take falls due every 1024 / (48000 * 1.06) s, about 20.1 ms, and
        // at 0.94 about every 22.7 ms.
        while (!m_paused && m_nextTake <= end) {
            m_time = m_nextTake;
            m_played += m_playing;
            m_playing = std::min(kBuffer, m_queued);
            m_queued -= m_playing;
            m_taken = m_time;
            m_nextTake += static_cast<double>(kBuffer) / (kRate * m_skew);
        }
        m_time = end;
    }
    /// Seconds of sound heard so far (from the first sample queued).
    double heard() const {
        // The current buffer counts only as far as it has been played, and at most to its own
        // length, so that running dry does not add sound that was not there.
        const double playing = std::min(static_cast<double>(m_playing), (m_time - m_taken) * kRate * m_skew);
        return (static_cast<double>(m_played) + playing) / kRate;
    }

    int clears = 0;

private:
    double m_skew;
    double m_time = 0.0;
    double m_nextTake = 0.0;
    double m_taken = 0.0;
    std::size_t m_queued = 0;
    std::size_t m_playing = 0;
    std::size_t m_played = 0;
    bool m_paused = false;
};

struct SkewCase {
    const char* name;
    double skew;
};

class ClipPictureFollowsTheSound : public ::testing::TestWithParam<SkewCase> {};

TEST_P(ClipPictureFollowsTheSound, WithinFortyMillisecondsOverTheWholeClip) {
    tapes::testing::World world;
    world.mediaFolder = std::string(TAPES_SOURCE_DIR) + "/tests/data/media";
    world.addScene("s", R"([{"name": "Clip", "rect": [0, 0, 1280, 720], "components": [
        {"type": "ClipPlayer", "source": "one_second.mp4", "duration": 1.0, "playOnAwake": true}]}])");
    auto& engine = world.start();
    auto device = std::make_unique<FakeSoundDevice>(GetParam().skew);
    // The device moves into ClipSound on the next line. The reference still points at the same
    // heap object, and it is used only while `sound` lives.
    FakeSoundDevice& fake = *device;
    ClipSound sound(std::move(device), "");
    auto& clip = world.component<tapes::engine::ClipPlayer>("Clip");
    PictureClock picture;
    std::vector<std::string> errors;

    constexpr double kFrame = 1.0 / 60.0;
    double worstPicture = 0.0;
    double worstGame = 0.0;
    int clearsWhilePlaying = 0;
    // Runs before any device time passes, because the device takes its first buffer at time 0 and
    // would find the queue empty otherwise.
    sound.update(engine, false, errors);
    while (clip.isPlaying()) {
        fake.run(kFrame);
        engine.runFrame(kFrame);
        sound.update(engine, false, errors);
        // The clip can end within this turn. Leaving here keeps whatever is cleared at the end out
        // of the count, and the positions of a finished clip out of the comparison.
        if (!clip.isPlaying())
            break;
        clearsWhilePlaying = fake.clears;
        const double shown = picture.update(clip.position(), sound.heardPosition(clip));
        worstPicture = std::max(worstPicture, std::abs(shown - fake.heard()));
        // With a skew of 6 percent the two move apart by about 0.06 s over the one-second clip,
        // which is past the 0.040 s the picture is allowed.
        worstGame = std::max(worstGame, std::abs(clip.position() - fake.heard()));
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(clearsWhilePlaying, 1) << "the sound played straight through, without jumping";
    EXPECT_LE(worstPicture, 0.040) << "picture against the sound heard";
    EXPECT_GT(worstGame, 0.040) << "the game clock alone drifts from the sound (else this case shows nothing)";
}

INSTANTIATE_TEST_SUITE_P(SoundDevices, ClipPictureFollowsTheSound,
                         ::testing::Values(SkewCase{"SixPercentFast", 1.06}, SkewCase{"SixPercentSlow", 0.94}),
                         [](const ::testing::TestParamInfo<SkewCase>& skew) { return std::string(skew.param.name); });

TEST(ClipSound, SaysNothingHeardForAClipWhoseSoundIsNotPlaying) {
    tapes::testing::World world;
    world.mediaFolder = std::string(TAPES_SOURCE_DIR) + "/tests/data/media";
    world.addScene("s", R"([
        {"name": "Clip", "components": [{"type": "ClipPlayer", "source": "one_second.mp4", "duration": 1.0,
                                         "playOnAwake": true}]},
        {"name": "Other", "components": [{"type": "ClipPlayer", "source": "one_second.mp4", "duration": 1.0}]}])");
    auto& engine = world.start();
    ClipSound sound(std::make_unique<FakeSoundDevice>(1.0), "");
    std::vector<std::string> errors;
    sound.update(engine, false, errors);
    const auto& clip = world.component<tapes::engine::ClipPlayer>("Clip");
    EXPECT_TRUE(sound.heardPosition(clip).has_value());
    // Both clips use the same source file, so the answer has to depend on the clip itself and not
    // on the name of its file.
    EXPECT_FALSE(sound.heardPosition(world.component<tapes::engine::ClipPlayer>("Other")).has_value())
        << "another clip's sound";
    sound.update(engine, true, errors);
    EXPECT_FALSE(sound.heardPosition(clip).has_value()) << "paused";
    sound.setMuted(true);
    // The pause is lifted in this same update, so that only the mute can be the reason for the
    // empty answer.
    sound.update(engine, false, errors);
    EXPECT_FALSE(sound.heardPosition(clip).has_value()) << "muted";

    // A null device is accepted: updates go through, nothing counts as heard, and no error is
    // added to the list.
    ClipSound silent(nullptr, "no sound: no device");
    silent.update(engine, false, errors);
    EXPECT_FALSE(silent.heardPosition(clip).has_value());
    EXPECT_TRUE(errors.empty());
}

TEST(PictureClock, FollowsTheSoundSmoothlyAndJumpsWithIt) {
    PictureClock clock;
    EXPECT_DOUBLE_EQ(clock.update(0.5, std::nullopt), 0.5) << "nothing heard: the game's position";
    EXPECT_DOUBLE_EQ(clock.update(0.6, 0.55), 0.55) << "the first sound heard is taken as it is";
    // The distance from game to sound goes from -0.05 to -0.03. The old one would give 0.65 and
    // the new one 0.67, so a value strictly between them shows the change being eased in.
    const double next = clock.update(0.7, 0.67);
    EXPECT_GT(next, 0.65);
    EXPECT_LT(next, 0.67) << "a change in the distance is followed over a while, not at once";
    EXPECT_NEAR(clock.update(0.8, 1.3), 1.3, 1e-9) << "the sound jumped: so does the picture";
    EXPECT_NEAR(clock.update(0.9, std::nullopt), 1.4, 1e-9) << "no longer heard: the last distance is kept";
    // The game's position went back from 0.9 to 0.1, so the distance of 0.5 is dropped; keeping it
    // would give 0.6.
    EXPECT_DOUBLE_EQ(clock.update(0.1, std::nullopt), 0.1) << "a new pass starts on the game's position";
}

} // namespace
