#include "platform/desktop/input_router.h"

#include "platform/desktop/hit_test.h"
#include "platform/desktop/scene_renderer.h"
#include "platform/desktop/text_edit.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

namespace tapes::desktop {

namespace {

/// Whether a control can still take input when its queued work runs: an earlier input or the frame may have
/// hidden or destroyed it since the event came in.
bool stillShown(const engine::Component& control) {
    return !control.isDestroyed() && control.object() && control.object()->isActive();
}

} // namespace

InputRouter::InputRouter(std::function<void(bool)> textInput) : m_textInput(std::move(textInput)) {}

void InputRouter::setTextInput(bool on) {
    if (m_textInput)
        m_textInput(on);
}

engine::TextField* InputRouter::focusedField() const {
    auto component = m_focused.lock();
    if (!component || !stillShown(*component))
        return nullptr;
    return dynamic_cast<engine::TextField*>(component.get());
}

void InputRouter::leaveField() {
    // What was typed stays in the field.
    if (auto field = std::dynamic_pointer_cast<engine::TextField>(m_focused.lock())) {
        if (!field->isDestroyed() && field->text() != m_editText)
            m_input.push_back([field, text = m_editText] {
                if (!field->isDestroyed())
                    field->setText(text);
            });
    }
    m_focused.reset();
    m_editText.clear();
    setTextInput(false);
}

void InputRouter::press(engine::Engine& engine, CanvasPoint point, const ShownAds& ads) {
    m_mouse = point;
    m_pressed.reset();
    m_closePressed = false;
    if (ads.coversGame()) {
        m_closePressed = insideClose(point);
        return;
    }
    const HitTarget hit = onBanner(point, ads) ? HitTarget{} : hitTest(engine, point);
    if (hit.textField) {
        if (hit.textField != focusedField()) {
            if (!m_focused.expired())
                leaveField();
            m_focused = hit.textField->shared_from_this();
            m_editText = hit.textField->text();
            setTextInput(true);
        }
        return;
    }
    if (!m_focused.expired())
        leaveField();
    if (hit.button && hit.button->m_interactable)
        m_pressed = hit.button->shared_from_this();
}

void InputRouter::release(engine::Engine& engine, CanvasPoint point, const ShownAds& ads,
                          const SandboxScreen& sandbox) {
    m_mouse = point;
    if (ads.coversGame()) {
        if (m_closePressed && insideClose(point)) {
            if (ads.fullScreenAd && sandbox.closeAd)
                m_input.push_back(sandbox.closeAd);
            else if (!ads.fullScreenAd && sandbox.closeMediationDebugger)
                m_input.push_back(sandbox.closeMediationDebugger);
        }
        m_closePressed = false;
        m_pressed.reset();
        return;
    }
    m_closePressed = false;
    auto down = m_pressed.lock();
    m_pressed.reset();
    if (!down)
        return;
    const HitTarget hit = onBanner(point, ads) ? HitTarget{} : hitTest(engine, point);
    if (hit.button != down.get())
        return;
    auto button = std::static_pointer_cast<engine::Button>(down);
    m_input.push_back([button] {
        if (stillShown(*button) && button->m_interactable)
            button->click();
    });
}

void InputRouter::type(std::string_view text) {
    if (focusedField())
        m_editText += text;
}

bool InputRouter::key(EditKey key) {
    engine::TextField* field = focusedField();
    if (!field)
        return false;
    switch (key) {
    case EditKey::Backspace:
        removeLastCodePoint(m_editText);
        break;
    case EditKey::Enter: {
        auto shared = std::static_pointer_cast<engine::TextField>(field->shared_from_this());
        m_input.push_back([shared, text = m_editText] {
            // The prompt may have been hidden in the frame the text was submitted in: then it is not answered.
            if (!stillShown(*shared))
                return;
            shared->setText(text);
            shared->submit();
        });
        m_focused.reset();
        m_editText.clear();
        setTextInput(false);
        break;
    }
    case EditKey::Escape:
        leaveField();
        break;
    }
    return true;
}

void InputRouter::runFrame(engine::Engine& engine, double dt) {
    if (m_input.empty()) {
        engine.runFrame(dt);
        return;
    }
    auto queued = std::move(m_input);
    m_input.clear();
    engine.dispatchInput(
        [&queued] {
            for (auto& work : queued)
                work();
        },
        dt);
}

void InputRouter::describe(engine::Engine& engine, const ShownAds& ads, DrawState& state) {
    if (!ads.coversGame()) {
        const HitTarget hover = onBanner(m_mouse, ads) ? HitTarget{} : hitTest(engine, m_mouse);
        state.hovered = hover.button;
    } else {
        state.closeHovered = insideClose(m_mouse);
    }
    if (engine::TextField* field = focusedField()) {
        state.focused = field;
        state.editText = m_editText;
    } else if (!m_focused.expired()) {
        m_focused.reset();
        m_editText.clear();
        setTextInput(false);
    }
}

} // namespace tapes::desktop
