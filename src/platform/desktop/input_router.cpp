/*
 * Turns mouse, wheel and key events into work queued in m_input, which runFrame hands to the
 * engine's dispatchInput, so a control is changed or clicked there and not when its event arrives.
 * Typed text waits in m_editText until the field is left or Enter is pressed. The focused field,
 * the focused button and the pressed button are weak pointers, which keep no control alive and
 * must be locked before use. describe fills the draw state, and through followDialogs it also
 * refreshes the list of dialog buttons that key walks.
 */
#include "platform/desktop/input_router.h"

#include "platform/engine/scroll_list.h"

#include "platform/desktop/hit_test.h"
#include "platform/desktop/scene_renderer.h"
#include "platform/desktop/text_edit.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen_role.h"

#include <algorithm>

namespace tapes::desktop {

namespace {

/// Whether a control can still take input when its queued work runs: an earlier input or the frame may have
/// hidden or destroyed it since the event came in.
bool stillShown(const engine::Component& control) {
    return !control.isDestroyed() && control.object() && control.object()->isActive();
}

} // namespace

InputRouter::InputRouter(std::function<void(bool)> textInput) : m_textInput(std::move(textInput)) {}

// The callback is optional; calling an empty std::function would throw std::bad_function_call.
void InputRouter::setTextInput(bool on) {
    if (m_textInput)
        m_textInput(on);
}

// Null also for a field that still exists but is hidden or destroyed. m_focused stays set in that
// case, which lets describe tell a focus that was lost from no focus at all.
engine::TextField* InputRouter::focusedField() const {
    auto component = m_focused.lock();
    if (!component || !stillShown(*component))
        return nullptr;
    return dynamic_cast<engine::TextField*>(component.get());
}

engine::Button* InputRouter::focusedButton() const {
    auto component = m_focusedButton.lock();
    if (!component || !stillShown(*component))
        return nullptr;
    return dynamic_cast<engine::Button*>(component.get());
}

void InputRouter::leaveField() {
    // What was typed stays in the field.
    if (auto field = std::dynamic_pointer_cast<engine::TextField>(m_focused.lock())) {
        // Unchanged text is not queued, so an untouched field gets no setText. The lambda holds
        // its own copy because m_editText is cleared below, before the queue runs, and checks
        // isDestroyed again since earlier work may have destroyed the field. A field that is
        // merely hidden still gets its text.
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

void InputRouter::scroll(engine::Engine& engine, CanvasPoint point, int rows, const ShownAds& ads) {
    if (rows == 0 || ads.coversGame())
        return;
    const HitTarget hit = hitTest(engine, point);
    const auto dialogs = engine::shownDialogs(engine);
    if (!dialogs.empty() && (!hit.object || !engine::isWithin(*hit.object, *dialogs.back())))
        return; // what the top dialog covers takes no input
    // The object's path is captured instead of a pointer, so nothing dangles if the object goes
    // before the queue runs; an empty path means the wheel turned over no object. The engine is
    // held by reference and must outlive the queued work.
    m_input.push_back([&engine, path = hit.object ? hit.object->path() : std::string(), rows] {
        engine::scrollNear(engine, path, rows);
    });
}

// Begins a click that release completes: it notes the button or close box under the pointer and
// queues no click itself. Focus, in contrast, moves at once on the press.
void InputRouter::press(engine::Engine& engine, CanvasPoint point, const ShownAds& ads) {
    m_mouse = point;
    m_pressed.reset();
    m_closePressed = false;
    if (ads.coversGame()) {
        m_closePressed = insideClose(point);
        return;
    }
    // A point on the banner counts as hitting nothing: controls beneath it do not react, yet the
    // press still takes the focus from a field being edited.
    HitTarget hit = onBanner(point, ads) ? HitTarget{} : hitTest(engine, point);
    const auto dialogs = engine::shownDialogs(engine);
    if (!dialogs.empty() && hit.object && !engine::isWithin(*hit.object, *dialogs.back()))
        hit = {}; // what the top dialog covers takes no input
    if (hit.textField) {
        // A press in the field already being edited must not reload m_editText, or the typing not
        // yet sent to the field would be lost. When the focus does move, leaveField has to run
        // first, as it saves to the field m_focused still names.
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
    if (hit.button && hit.button->m_interactable) {
        m_pressed = hit.button->shared_from_this();
        if (!dialogs.empty())
            m_focusedButton = m_pressed; // the focus follows a click inside a dialog
    }
}

void InputRouter::release(engine::Engine& engine, CanvasPoint point, const ShownAds& ads,
                          const SandboxScreen& sandbox) {
    m_mouse = point;
    if (ads.coversGame()) {
        // Both the press and the release must fall on the close box. A full-screen ad takes
        // precedence; the mediation debugger is closed only when no such ad is up.
        if (m_closePressed && insideClose(point)) {
            if (ads.fullScreenAd && sandbox.closeAd)
                m_input.push_back(sandbox.closeAd);
            else if (!ads.fullScreenAd && sandbox.closeMediationDebugger)
                m_input.push_back(sandbox.closeMediationDebugger);
        }
        m_closePressed = false;
        // A button pressed before the ad came up is forgotten, so neither this release nor a later
        // one clicks it.
        m_pressed.reset();
        return;
    }
    m_closePressed = false;
    auto down = m_pressed.lock();
    m_pressed.reset();
    if (!down)
        return;
    HitTarget hit = onBanner(point, ads) ? HitTarget{} : hitTest(engine, point);
    const auto dialogs = engine::shownDialogs(engine);
    if (!dialogs.empty() && hit.object && !engine::isWithin(*hit.object, *dialogs.back()))
        hit = {};
    // The click counts only on the button where it began; dragging off before letting go cancels
    // it.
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

// Returns whether the key was used here. With no field focused, the keys go to the dialog buttons
// last gathered by followDialogs, checked again because some may have been hidden since. Enter
// then counts as used even if none of them has the focus.
bool InputRouter::key(EditKey key) {
    engine::TextField* field = focusedField();
    if (!field) {
        // The top dialog's buttons.
        std::vector<std::shared_ptr<engine::Component>> buttons;
        for (const auto& weak : m_dialogButtons)
            if (auto button = weak.lock(); button && stillShown(*button))
                buttons.push_back(std::move(button));
        if (buttons.empty())
            return false;
        auto current = std::find(buttons.begin(), buttons.end(), m_focusedButton.lock());
        switch (key) {
        case EditKey::Tab:
        case EditKey::BackTab: {
            const auto count = static_cast<std::ptrdiff_t>(buttons.size());
            std::ptrdiff_t at = current == buttons.end() ? -1 : current - buttons.begin();
            // With three buttons, Tab goes 0, 1, 2, 0 and BackTab from 0 goes to 2. Without a
            // current button at is -1, so Tab lands on 0 and BackTab on 2.
            at = key == EditKey::Tab ? (at + 1) % count : (at <= 0 ? count - 1 : at - 1);
            m_focusedButton = buttons[static_cast<std::size_t>(at)];
            return true;
        }
        case EditKey::Enter:
            if (current != buttons.end()) {
                auto button = std::static_pointer_cast<engine::Button>(*current);
                m_input.push_back([button] {
                    if (stillShown(*button) && button->m_interactable)
                        button->click();
                });
            }
            return true;
        case EditKey::Backspace:
        case EditKey::Escape:
            return false;
        }
        return false;
    }
    switch (key) {
    case EditKey::Backspace:
        removeLastCodePoint(m_editText);
        break;
    case EditKey::Enter: {
        // The field keeps its text and the focus: a right answer hides the prompt (and the focus goes with it),
        // a wrong one leaves the word to be mended or typed over, as on the page.
        auto shared = std::static_pointer_cast<engine::TextField>(field->shared_from_this());
        m_input.push_back([shared, text = m_editText] {
            // The prompt may have been hidden in the frame the text was submitted in: then it is not answered.
            if (!stillShown(*shared))
                return;
            shared->setText(text);
            shared->submit();
        });
        break;
    }
    case EditKey::Escape:
        // Escape ends the editing but undoes nothing: leaveField still queues the typed text.
        leaveField();
        break;
    case EditKey::Tab:
    case EditKey::BackTab:
        break; // a prompt has one field: Tab stays in it
    }
    return true;
}

// Keeps the keyboard focus in step with the open dialogs. The current focus is stored under its
// dialog before a new one is chosen, so when an upper dialog closes, the one below can get its
// button back.
void InputRouter::followDialogs(engine::Engine& engine) {
    const auto dialogs = engine::shownDialogs(engine);
    // Remember the focused button of the dialog it belongs to; forget dialogs that went.
    if (auto focused = m_focusedButton.lock()) {
        for (auto& [dialog, button] : m_dialogFocus)
            if (auto shown = dialog.lock(); shown && focused->object() && engine::isWithin(*focused->object(), *shown))
                button = focused;
    }
    m_dialogFocus.erase(std::remove_if(m_dialogFocus.begin(), m_dialogFocus.end(),
                                       [&](const auto& entry) {
                                           auto dialog = entry.first.lock();
                                           return !dialog || std::find(dialogs.begin(), dialogs.end(), dialog.get()) ==
                                                                 dialogs.end();
                                       }),
                        m_dialogFocus.end());
    m_dialogButtons.clear();
    if (dialogs.empty()) {
        m_focusedButton.reset();
        return;
    }
    engine::SceneObject& top = *dialogs.back();
    top.forEachInTree([&](engine::SceneObject& object) {
        if (!object.isActive() || object.isDestroyed())
            return;
        if (auto* button = object.getComponent<engine::Button>(); button && button->m_interactable)
            m_dialogButtons.push_back(button->shared_from_this());
    });
    // A field the dialog covers takes no more typing.
    if (engine::TextField* field = focusedField(); field && !engine::isWithin(*field->object(), top))
        leaveField();
    const auto focused = m_focusedButton.lock();
    // The test of focused matters: expired weak pointers lock to null, and two nulls would compare
    // equal.
    const bool inTop = std::any_of(m_dialogButtons.begin(), m_dialogButtons.end(),
                                   [&](const auto& b) { return focused && b.lock() == focused; });
    if (inTop)
        return;
    // The dialog on top now: the button it had the focus on, or its first.
    auto entry = std::find_if(m_dialogFocus.begin(), m_dialogFocus.end(),
                              [&](const auto& e) { return e.first.lock().get() == &top; });
    if (entry == m_dialogFocus.end())
        entry = m_dialogFocus.insert(m_dialogFocus.end(), {top.shared_from_this(), {}});
    // The remembered button counts only while it is in the list just built. One hidden or disabled
    // meanwhile gives way to the first button, and a dialog with no usable button leaves the focus
    // empty.
    auto remembered = entry->second.lock();
    const bool usable = remembered && std::any_of(m_dialogButtons.begin(), m_dialogButtons.end(),
                                                  [&](const auto& b) { return b.lock() == remembered; });
    m_focusedButton = usable ? entry->second
                             : (m_dialogButtons.empty() ? std::weak_ptr<engine::Component>{} : m_dialogButtons.front());
}

void InputRouter::runFrame(engine::Engine& engine, double dt) {
    if (m_input.empty()) {
        engine.runFrame(dt);
        return;
    }
    // The queue is moved out before it runs, so input pushed by the work itself lands in m_input
    // for the next frame and does not grow the vector being looped over. The lambda borrows queued
    // by reference, so it must run before dispatchInput returns.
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
    // Comes first so that the focus reported below belongs to the dialog now on top.
    followDialogs(engine);
    state.focusedButton = focusedButton();
    if (!ads.coversGame()) {
        const HitTarget hover = onBanner(m_mouse, ads) ? HitTarget{} : hitTest(engine, m_mouse);
        const auto dialogs = engine::shownDialogs(engine);
        const bool covered = !dialogs.empty() && hover.object && !engine::isWithin(*hover.object, *dialogs.back());
        state.hovered = covered ? nullptr : hover.button;
    } else {
        state.closeHovered = insideClose(m_mouse);
    }
    if (engine::TextField* field = focusedField()) {
        state.focused = field;
        state.editText = m_editText;
    } else if (!m_focused.expired()) {
        // The field still exists but is no longer shown. Its unsent text is dropped here, unlike
        // in leaveField, which queues it.
        m_focused.reset();
        m_editText.clear();
        setTextInput(false);
    }
}

} // namespace tapes::desktop
