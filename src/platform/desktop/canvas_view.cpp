#include "platform/desktop/canvas_view.h"

#include <algorithm>
#include <cmath>

namespace tapes::desktop {

CanvasView::CanvasView(int windowWidth, int windowHeight) {
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    m_scale = std::min(static_cast<float>(windowWidth) / engine::kCanvasWidth,
                       static_cast<float>(windowHeight) / engine::kCanvasHeight);
    m_viewport.w = static_cast<int>(std::lround(engine::kCanvasWidth * m_scale));
    m_viewport.h = static_cast<int>(std::lround(engine::kCanvasHeight * m_scale));
    m_viewport.w = std::min(m_viewport.w, windowWidth);
    m_viewport.h = std::min(m_viewport.h, windowHeight);
    m_viewport.x = (windowWidth - m_viewport.w) / 2;
    m_viewport.y = (windowHeight - m_viewport.h) / 2;
}

namespace {

/// Window edges are kept within this many pixels of the window's origin: far past any screen, and far enough
/// from the int range that a width or height (one edge minus another) never overflows, however large the
/// rectangle in data.
constexpr double kEdgeLimit = 1 << 24;

int windowEdge(int origin, double canvas, float scale) {
    const double edge = origin + canvas * static_cast<double>(scale);
    if (std::isnan(edge))
        return origin;
    return static_cast<int>(std::lround(std::clamp(edge, -kEdgeLimit, kEdgeLimit)));
}

} // namespace

PixelRect CanvasView::toWindow(const engine::Rect& rect) const {
    const double x = rect.x;
    const double y = rect.y;
    const int left = windowEdge(m_viewport.x, x, m_scale);
    const int top = windowEdge(m_viewport.y, y, m_scale);
    return {left, top, windowEdge(m_viewport.x, x + rect.w, m_scale) - left,
            windowEdge(m_viewport.y, y + rect.h, m_scale) - top};
}

CanvasPoint CanvasView::toCanvas(int windowX, int windowY) const {
    if (m_scale <= 0.0f)
        return {-1.0f, -1.0f};
    return {static_cast<float>(windowX - m_viewport.x) / m_scale, static_cast<float>(windowY - m_viewport.y) / m_scale};
}

} // namespace tapes::desktop
