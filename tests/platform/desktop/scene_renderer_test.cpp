#include "platform/desktop/desktop_player.h"

#include "support/world.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::uint32_t pixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

TEST(SceneRenderer, DrawsImagesInDataOrderScaledIntoTheWindow) {
    tapes::testing::World world;
    world.addScene("s", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]},
      {"name": "Red", "rect": [0, 0, 640, 360], "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]},
      {"name": "Veil", "rect": [640, 360, 640, 360], "components": [{"type": "Image", "colour": [1, 1, 1, 0.5]}]},
      {"name": "Gone", "shown": false, "rect": [0, 0, 1280, 720],
       "components": [{"type": "Image", "colour": [0, 1, 0, 1]}]},
      {"name": "Title", "rect": [0, 300, 1280, 100], "components": [{"type": "Label", "text": "Tapes — ünïcode"}]},
      {"name": "Answer", "rect": [100, 600, 400, 60],
       "components": [{"type": "TextField", "placeholder": "yes or no"}]},
      {"name": "Go", "rect": [900, 600, 200, 60], "components": [{"type": "Button"}]}
    ])");
    auto& engine = world.start();
    // 640x480: the canvas is scaled by a half into 640x360, with 60-pixel bars above and below.
    const auto pixels = tapes::desktop::renderOffscreen(engine, 640, 480, {});
    ASSERT_EQ(pixels.size(), 640u * 480u);
    EXPECT_EQ(pixelAt(pixels, 640, 10, 10), 0x000000u) << "letterbox bar";
    EXPECT_EQ(pixelAt(pixels, 640, 10, 70), 0xFF0000u) << "the red image over the blue one";
    EXPECT_EQ(pixelAt(pixels, 640, 400, 70), 0x0000FFu) << "blue where nothing covers it";
    const std::uint32_t veiled = pixelAt(pixels, 640, 400, 300);
    EXPECT_NEAR(static_cast<int>(veiled & 0xFFu), 255, 2);
    EXPECT_NEAR(static_cast<int>((veiled >> 16) & 0xFFu), 128, 3) << "half-transparent white blended over blue";
}

TEST(SceneRenderer, DrawsObjectsKeptAcrossSceneLoadsOverTheScene) {
    tapes::testing::World world;
    world.addScene("first", R"([
      {"name": "Badge", "kept": true, "rect": [0, 0, 640, 360], "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}
    ])");
    world.addScene("second", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]}
    ])");
    auto& engine = world.start();
    engine.loadScene(1);
    engine.runFrame();
    const auto pixels = tapes::desktop::renderOffscreen(engine, 640, 360, {});
    EXPECT_EQ(pixelAt(pixels, 640, 10, 10), 0xFF0000u) << "the kept badge, over the second scene's backdrop";
    EXPECT_EQ(pixelAt(pixels, 640, 400, 300), 0x0000FFu) << "the second scene where the badge does not reach";
}

TEST(SceneRenderer, DrawsAFullScreenTestAdOverTheScene) {
    tapes::testing::World world;
    world.addScene("s", R"([{"name": "Red", "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}])");
    auto& engine = world.start();
    tapes::desktop::DrawState state;
    state.ads.fullScreenAd = "unit-1";
    state.ads.banners = {"banner-1"};
    const auto pixels = tapes::desktop::renderOffscreen(engine, 320, 180, state);
    EXPECT_NE(pixelAt(pixels, 320, 5, 5), 0xFF0000u) << "the ad hides the game";
}

struct OverlayCase {
    const char* name;
    bool banner;
    bool debugger;
    bool redAtTop;    // the game shows at the top of the screen
    bool redAtBottom; // and at the very bottom
};

TEST(SceneRenderer, BannersTakeAStripAtTheBottomAndTheDebuggerCoversTheGame) {
    tapes::testing::World world;
    world.addScene("s", R"([{"name": "Red", "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}])");
    auto& engine = world.start();
    const OverlayCase cases[] = {
        {"nothing over the game", false, false, true, true},
        {"a banner", true, false, true, false},
        {"the mediation debugger", false, true, false, false},
    };
    for (const auto& c : cases) {
        tapes::desktop::DrawState state;
        if (c.banner)
            state.ads.banners = {"494ff21a1ddab5e4"};
        state.ads.mediationDebuggerOpen = c.debugger;
        const auto pixels = tapes::desktop::renderOffscreen(engine, 320, 180, state);
        EXPECT_EQ(pixelAt(pixels, 320, 5, 5) == 0xFF0000u, c.redAtTop) << c.name;
        EXPECT_EQ(pixelAt(pixels, 320, 5, 178) == 0xFF0000u, c.redAtBottom) << c.name;
    }
}

} // namespace
