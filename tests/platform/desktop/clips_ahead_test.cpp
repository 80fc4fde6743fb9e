// The window's decoders: kept for the clips on screen, made ahead of time only for the clips the scene's state can
// start next (engine::clipsAhead), and let go once neither. A test component stands for a controller.
#include "platform/desktop/desktop_player.h"
#include "platform/desktop/scene_renderer.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Names the clips at the paths in `ahead` as the ones its state can start next.
class Ahead : public tapes::engine::Component {
public:
    static void describe(tapes::engine::TypeBuilder<Ahead>&) {}
    explicit Ahead(std::shared_ptr<std::vector<std::string>> ahead) : m_ahead(std::move(ahead)) {}
    void addClipsAhead(std::vector<std::shared_ptr<tapes::engine::ClipPlayer>>& out) const override {
        for (const auto& path : *m_ahead)
            if (auto* object = engine().find(path))
                if (auto* clip = object->getComponent<tapes::engine::ClipPlayer>())
                    out.push_back(std::static_pointer_cast<tapes::engine::ClipPlayer>(clip->shared_from_this()));
    }

private:
    std::shared_ptr<std::vector<std::string>> m_ahead;
};

class Decoders : public ::testing::Test {
protected:
    void SetUp() override {
        media = std::filesystem::temp_directory_path() /
                ("tapes_clips_ahead_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(media);
        for (const char* name : {"current", "next", "failed", "other"})
            std::filesystem::copy_file(std::string(TAPES_SOURCE_DIR) + "/tests/data/media/one_second.mp4",
                                       media / (std::string(name) + ".mp4"));
    }
    void TearDown() override { std::filesystem::remove_all(media); }

    std::filesystem::path media;
    tapes::desktop::OffscreenTarget target{320, 180};
};

TEST_F(Decoders, AreMadeForTheClipsAheadOnlyAndLetGoOnceNeitherShownNorAhead) {
    tapes::testing::World world;
    world.mediaFolder = media.string();
    auto ahead = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Next", "Failed"});
    world.registry.add<Ahead>("Ahead", [ahead] { return std::make_shared<Ahead>(ahead); });
    world.addScene("s", R"([
      {"name": "Controller", "components": [{"type": "Ahead"}]},
      {"name": "Current", "components": [{"type": "ClipPlayer", "source": "current.mp4", "duration": 1, "playOnAwake": true}]},
      {"name": "Next", "shown": false, "components": [{"type": "ClipPlayer", "source": "next.mp4", "duration": 1}]},
      {"name": "Failed", "shown": false, "components": [{"type": "ClipPlayer", "source": "failed.mp4", "duration": 1}]},
      {"name": "Other", "shown": false, "components": [{"type": "ClipPlayer", "source": "other.mp4", "duration": 1}]}
    ])");
    auto& engine = world.start();
    tapes::desktop::SceneRenderer scene(target.renderer(), "");
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            engine.runFrame(0.01);
            scene.trackClips(engine);
        }
    };
    frames(5);
    EXPECT_EQ(scene.openClips(), (std::vector<std::string>{"current.mp4", "failed.mp4", "next.mp4"}))
        << "the clip on screen and the two ahead; not the fourth clip of the scene";

    // The answer: Next plays; what is ahead now is Other. Current and Failed go, Other comes.
    *ahead = {"Other"};
    world.object("Current").hide();
    world.object("Next").show();
    world.component<tapes::engine::ClipPlayer>("Next").Play();
    frames(1);
    EXPECT_EQ(scene.openClips(), (std::vector<std::string>{"current.mp4", "failed.mp4", "next.mp4"}))
        << "the frame the answer's clip starts in neither opens a stream (a file opened and read) nor lets one go";
    frames(5);
    EXPECT_EQ(scene.openClips(), (std::vector<std::string>{"next.mp4", "other.mp4"}));
    EXPECT_TRUE(scene.takeErrors().empty());
}

} // namespace

namespace {

/// The red, green or blue that fills the middle of `pixels` (0xAARRGGBB, `width` wide), or '?'.
char colourAt(const std::vector<std::uint32_t>& pixels, int width, int height) {
    const std::uint32_t pixel = pixels[static_cast<std::size_t>(height / 2) * width + width / 2];
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // The clip's colours are HTML's red, green (#008000) and blue.
    if (r > 100 && g < 50 && b < 50)
        return 'r';
    if (g > 100 && r < 50 && b < 50)
        return 'g';
    if (b > 100 && r < 50 && g < 50)
        return 'b';
    return '?';
}

// A clip played to its end holds its last picture; started over (the same wrong answer again), its first frame
// shows its first picture, never its last one. Ahead of the answer, a second stream has that picture ready (the
// frame does not wait for it); otherwise the frame waits for it.
TEST_F(Decoders, AClipStartedOverShowsItsFirstPictureAtOnce) {
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "ahead of the answer" : "not ahead");
        tapes::testing::World world;
        world.mediaFolder = (std::filesystem::path(TAPES_SOURCE_DIR) / "tests/data/media/hostile").string();
        auto names = std::make_shared<std::vector<std::string>>();
        if (ahead)
            names->push_back("Clip");
        world.registry.add<Ahead>("Ahead", [names] { return std::make_shared<Ahead>(names); });
        // Red, green and blue, a second each.
        world.addScene("s", R"([
          {"name": "Controller", "components": [{"type": "Ahead"}]},
          {"name": "Clip", "rect": [0, 0, 1280, 720],
           "components": [{"type": "ClipPlayer", "source": "one_fps.mp4", "duration": 3, "playOnAwake": true}]}
        ])");
        auto& engine = world.start();
        tapes::desktop::SceneRenderer scene(target.renderer(), "");
        const tapes::desktop::DrawState state;
        const tapes::desktop::CanvasView view(320, 180);
        auto shown = [&] {
            scene.draw(engine, view, state);
            return colourAt(target.pixels(), 320, 180);
        };
        EXPECT_EQ(shown(), '?') << "nothing before the clip is tracked";
        scene.trackClips(engine);
        scene.settleDecoders();
        EXPECT_EQ(shown(), 'r');
        for (int i = 0; i < 40; ++i) { // past its end (3 s), drawn frame by frame as the window draws
            engine.runFrame(0.1);
            scene.trackClips(engine);
            scene.settleDecoders();
            shown();
        }
        auto& clip = world.component<tapes::engine::ClipPlayer>("Clip");
        ASSERT_FALSE(clip.isPlaying());
        EXPECT_EQ(shown(), 'b') << "its last picture, held";
        clip.Play();
        engine.runFrame(0.0);
        EXPECT_EQ(scene.trackClips(engine), !ahead) << "waited for the first picture";
        EXPECT_EQ(shown(), 'r') << "its first picture, in the frame it starts over";
        for (int i = 0; i < 12; ++i) {
            engine.runFrame(0.1);
            scene.trackClips(engine);
            scene.settleDecoders();
            shown();
        }
        EXPECT_EQ(shown(), 'g') << "and on from there";
        EXPECT_TRUE(scene.takeErrors().empty());
    }
}

// A stream made ahead of its clip keeps its first picture (its decoder closed meanwhile); once its clip plays, the
// pictures come on from there, each once, in order.
TEST(VideoStream, MadeAheadItShowsItsFirstPictureThenPlaysOn) {
    tapes::desktop::VideoStream stream(std::string(TAPES_SOURCE_DIR) + "/tests/data/media/hostile/one_fps.mp4",
                                       tapes::media::PixelLayout::Yuv420, tapes::desktop::VideoStream::Start::Ahead);
    stream.settle();
    EXPECT_TRUE(stream.atStart());
    const auto* first = stream.frameAt(0.0);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->time, 0.0);
    const auto serial = stream.serial();
    std::vector<double> times;
    for (const double at : {0.5, 1.0, 1.5, 2.0, 2.9}) {
        stream.settle();
        const auto* frame = stream.frameAt(at);
        ASSERT_NE(frame, nullptr);
        times.push_back(frame->time);
    }
    EXPECT_EQ(times, (std::vector<double>{0.0, 1.0, 1.0, 2.0, 2.0}));
    EXPECT_EQ(stream.serial(), serial + 2) << "the first picture is not given twice";
    EXPECT_FALSE(stream.atStart());
    stream.rewind();
    stream.settle();
    EXPECT_TRUE(stream.atStart());
    const auto* again = stream.frameAt(0.0);
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->time, 0.0);
}

} // namespace
