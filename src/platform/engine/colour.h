// The colour of images and dialogs, as scene data gives it.
#pragma once

namespace tapes::engine {

/// Linear RGBA, each component in [0, 1].
struct Colour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    friend bool operator==(const Colour&, const Colour&) = default;
};

} // namespace tapes::engine
