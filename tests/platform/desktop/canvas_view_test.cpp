/*
 * Checks how CanvasView fits a 1280 by 720 canvas into a window and converts between the two. The
 * first test fixes the scale and the centred viewport for several window sizes; the others rely on
 * that fit when they take canvas rectangles to window pixels and window points back to the canvas.
 * No state is shared between the tests: each builds its views from a width and a height.
 */
#include "platform/desktop/canvas_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

using tapes::desktop::CanvasView;
using tapes::desktop::PixelRect;

struct FitCase {
    const char* name;
    int width;
    int height;
    float scale;
    PixelRect viewport;
};

TEST(CanvasView, FitsTheCanvasWithBarsOnTheSidesLeftOver) {
    const FitCase cases[] = {
        {"reference size", 1280, 720, 1.0f, {0, 0, 1280, 720}},
        {"same shape, larger", 1920, 1080, 1.5f, {0, 0, 1920, 1080}},
        {"too tall: bars above and below", 1280, 1000, 1.0f, {0, 140, 1280, 720}},
        {"too wide: bars left and right", 2000, 720, 1.0f, {360, 0, 1280, 720}},
        {"small and tall", 640, 720, 0.5f, {0, 180, 640, 360}},
        {"empty window", 0, 0, 0.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The smaller of width / 1280 and height / 720 gives the scale, and the space left over is
        // halved: 1280 by 1000 has scale 1 and (1000 - 720) / 2 = 140 px above the picture.
        const CanvasView view(c.width, c.height);
        EXPECT_FLOAT_EQ(view.scale(), c.scale) << c.name;
        EXPECT_EQ(view.viewport(), c.viewport) << c.name;
    }
}

TEST(CanvasView, MapsRectanglesIntoTheViewportAndPointsBack) {
    const CanvasView view(2000, 720); // pillarboxed, 360 px bars
    EXPECT_EQ(view.toWindow({100.0f, 50.0f, 200.0f, 100.0f}), (PixelRect{460, 50, 200, 100}));
    const auto inside = view.toCanvas(460, 50);
    EXPECT_FLOAT_EQ(inside.x, 100.0f);
    EXPECT_FLOAT_EQ(inside.y, 50.0f);
    EXPECT_LT(view.toCanvas(10, 300).x, 0.0f) << "a point in the left bar is outside the canvas";

    const CanvasView scaled(1920, 1080);
    EXPECT_EQ(scaled.toWindow({0.0f, 620.0f, 1280.0f, 100.0f}), (PixelRect{0, 930, 1920, 150}));
    const auto point = scaled.toCanvas(960, 540);
    EXPECT_FLOAT_EQ(point.x, 640.0f);
    EXPECT_FLOAT_EQ(point.y, 360.0f);
}

TEST(CanvasView, NeighbouringRectanglesMeetWithoutGapsAtOddScales) {
    const CanvasView view(1000, 563);
    const auto left = view.toWindow({0.0f, 0.0f, 333.3f, 10.0f});
    const auto right = view.toWindow({333.3f, 0.0f, 333.4f, 10.0f});
    // Both sides come from canvas x 333.3, about 260.4 px at scale 0.78125. They have to round to
    // the same pixel, or a seam or an overlap would show between neighbours.
    EXPECT_EQ(left.x + left.w, right.x);
}

TEST(CanvasView, HugeRectanglesStayWithinTheIntRange) {
    const CanvasView view(3840, 2160); // scale 3
    const struct {
        const char* name;
        tapes::engine::Rect rect;
    } cases[] = {
        {"past the int range", {2147483647.0f, -2147483648.0f, 1e30f, 1e30f}},
        {"infinitely wide", {0.0f, 0.0f, std::numeric_limits<float>::infinity(), 10.0f}},
        {"far to the left", {-1e38f, -1e38f, 1e38f, 1e38f}},
    };
    for (const auto& c : cases) {
        const PixelRect mapped = view.toWindow(c.rect);
        EXPECT_GE(mapped.w, 0) << c.name;
        EXPECT_GE(mapped.h, 0) << c.name;
        // The cast comes before abs because the magnitude of the lowest int does not fit an int;
        // it also makes the sum a long long. The bound is 2 to the power of 25, 33554432.
        EXPECT_LE(std::abs(static_cast<long long>(mapped.x)) + mapped.w, 2LL << 24) << c.name;
    }
}

} // namespace
