// UI controls as engine state: buttons, text fields, labels and images. The desktop player draws them at
// their object's rectangle in the 1280x720 canvas; the headless runner drives them by object path.
#pragma once

#include "platform/engine/binding.h"
#include "platform/engine/colour.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"

#include <memory>
#include <string>
#include <vector>

namespace tapes::engine {

template <class T> class TypeBuilder;

/// A text label.
class Label : public Component {
public:
    static void describe(TypeBuilder<Label>& b);

    [[nodiscard]] const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }

    std::string m_text;
    Colour m_colour{0.9f, 0.9f, 0.9f, 1.0f};
    float m_fontSize = 28.0f; // canvas pixels
};

/// A coloured rectangle (optionally with a picture in the desktop player).
class Image : public Component {
public:
    static void describe(TypeBuilder<Image>& b);

    [[nodiscard]] const Colour& colour() const { return m_colour; }
    /// Sets the colour; the change shows in the trace ("colour: PATH r g b a").
    void setColour(const Colour& colour);

    Colour m_colour;
};

/// A button. Its label is the first Label on its object or a shown descendant.
class Button : public Component {
public:
    static void describe(TypeBuilder<Button>& b);

    /// Runtime listeners. removeAll() clears these only; calls bound in data stay.
    Event<>& onClick() { return m_onClick; }
    /// The calls bound in data (run before the runtime listeners on every click).
    [[nodiscard]] const BindingList<false>& boundCalls() const { return m_boundCalls; }

    /// Presses the button: the bound calls, then the listeners. Exceptions propagate to the caller
    /// (the engine's input dispatch logs them).
    void click();
    /// Text of the button's label, or empty.
    [[nodiscard]] std::string labelText() const;

    bool m_interactable = true;
    /// The control a phone's back gesture (the browser's Back) presses while it is shown and can be pressed: an
    /// episode's Menu button. A screen without one is left by the gesture.
    bool m_back = false;

private:
    BindingList<false> m_boundCalls;
    Event<> m_onClick;
};

/// Places the shown children of its object side by side, `spacing` canvas pixels apart, the row centred in the
/// object's rectangle; each child keeps its size and its height on the screen, and what lies under it moves with
/// it. It lays them out when it is created and whenever one of them is shown or hidden: a dialog that shows two
/// of its three button slots has those two centred.
class RowLayout : public Component {
public:
    static void describe(TypeBuilder<RowLayout>& b);

    /// Places the shown children now.
    void layout();

    float m_spacing = 0.0f; // canvas pixels between neighbours

protected:
    void onCreate() override { layout(); }
    void onChildShownChanged(SceneObject& /*child*/) override { layout(); }
};

/// A single-line text field.
class TextField : public Component {
public:
    static void describe(TypeBuilder<TextField>& b);

    [[nodiscard]] const std::string& text() const { return m_text; }
    /// Sets the text and raises onChange (when it differs).
    void setText(std::string text);
    /// Ends editing: raises onSubmit with the current text.
    void submit();

    Event<const std::string&>& onChange() { return m_onChange; }
    Event<const std::string&>& onSubmit() { return m_onSubmit; }
    [[nodiscard]] const BindingList<true>& boundChangeCalls() const { return m_boundChange; }
    [[nodiscard]] const BindingList<true>& boundSubmitCalls() const { return m_boundSubmit; }

    std::string m_text;
    std::string m_placeholder;

private:
    BindingList<true> m_boundChange;
    BindingList<true> m_boundSubmit;
    Event<const std::string&> m_onChange;
    Event<const std::string&> m_onSubmit;
};

} // namespace tapes::engine
