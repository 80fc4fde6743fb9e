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
    frames(5);
    EXPECT_EQ(scene.openClips(), (std::vector<std::string>{"next.mp4", "other.mp4"}));
    EXPECT_TRUE(scene.takeErrors().empty());
}

} // namespace
