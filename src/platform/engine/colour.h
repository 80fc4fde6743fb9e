// Plain value types shared by controls and the loader.
#pragma once

#include <string>

namespace tapes::engine {

/// Linear RGBA, each component in [0, 1].
struct Colour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    friend bool operator==(const Colour&, const Colour&) = default;
};

/// A rectangle in the 1280x720 reference canvas: x to the right, y downwards, in canvas pixels.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 1280.0f;
    float h = 720.0f;
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// A path relative to the media folder; the loader refuses paths that would leave it.
struct MediaPath {
    std::string path;
};

inline constexpr float kCanvasWidth = 1280.0f;
inline constexpr float kCanvasHeight = 720.0f;

} // namespace tapes::engine
