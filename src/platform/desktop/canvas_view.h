// Where the 1280x720 reference canvas lies in a window of any size: scaled uniformly to fit, centred, with
// bars on the two sides that are left over (letterboxing).
#pragma once

#include "platform/engine/rect.h"

namespace tapes::desktop {

/// A rectangle in window pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// A point in canvas pixels.
struct CanvasPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class CanvasView {
public:
    /// The canvas fitted into a window of `windowWidth` x `windowHeight` pixels (a zero size gives scale 0).
    CanvasView(int windowWidth, int windowHeight);

    [[nodiscard]] float scale() const { return m_scale; }
    /// The canvas area inside the window.
    [[nodiscard]] const PixelRect& viewport() const { return m_viewport; }

    /// A canvas rectangle in window pixels (edges rounded, so neighbouring rectangles meet without gaps).
    [[nodiscard]] PixelRect toWindow(const engine::Rect& rect) const;
    /// A window point in canvas pixels; points in the bars fall outside [0, 1280) x [0, 720).
    [[nodiscard]] CanvasPoint toCanvas(int windowX, int windowY) const;

private:
    float m_scale = 0.0f;
    PixelRect m_viewport;
};

} // namespace tapes::desktop
