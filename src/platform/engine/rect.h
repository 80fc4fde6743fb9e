// Where objects are: rectangles in the 1280x720 reference canvas that every frontend scales to its view.
#pragma once

namespace tapes::engine {

inline constexpr float kCanvasWidth = 1280.0f;
inline constexpr float kCanvasHeight = 720.0f;

/// How far a rectangle in data may reach: x, y, width and height each lie within -kRectLimit..kRectLimit, width
/// and height from 0. A thousand canvases across is room for anything drawn off-screen on purpose; beyond it a
/// value is a slip, and scaling it to window pixels would overflow.
inline constexpr float kRectLimit = 1.0e6f;

/// A rectangle in the reference canvas: x to the right, y downwards, in canvas pixels.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = kCanvasWidth;
    float h = kCanvasHeight;
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace tapes::engine
