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

PixelRect CanvasView::toWindow(const engine::Rect& rect) const {
    const auto edgeX = [this](float x) { return m_viewport.x + static_cast<int>(std::lround(x * m_scale)); };
    const auto edgeY = [this](float y) { return m_viewport.y + static_cast<int>(std::lround(y * m_scale)); };
    const int left = edgeX(rect.x);
    const int top = edgeY(rect.y);
    return {left, top, edgeX(rect.x + rect.w) - left, edgeY(rect.y + rect.h) - top};
}

CanvasPoint CanvasView::toCanvas(int windowX, int windowY) const {
    if (m_scale <= 0.0f)
        return {-1.0f, -1.0f};
    return {static_cast<float>(windowX - m_viewport.x) / m_scale, static_cast<float>(windowY - m_viewport.y) / m_scale};
}

} // namespace tapes::desktop
