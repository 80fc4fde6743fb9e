// Mouse and keyboard input of the desktop player, routed to the scene's controls and the ad screen's close
// button. It knows no window system: the frame loop feeds it points in canvas pixels, typed text and keys,
// and runs the work it queues inside the engine's next frame. While a dialog (an object with the dialog screen
// role) is shown, only the top one takes input: its buttons take the keyboard's focus (Tab, Shift+Tab) and Enter
// answers the focused one, as the page's dialogs do.
#pragma once

#include "platform/desktop/ad_screen.h"
#include "platform/desktop/canvas_view.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {
class Button;
class Component;
class Engine;
class SceneObject;
class TextField;
} // namespace tapes::engine

namespace tapes::desktop {

struct DrawState;

/// The keys a focused text field, or the top dialog's focused button, answers to.
enum class EditKey { Enter, Backspace, Escape, Tab, BackTab };

class InputRouter {
public:
    /// `textInput(true/false)`: asks the window system to start or stop sending typed text.
    explicit InputRouter(std::function<void(bool)> textInput = {});

    /// The mouse moved (hover follows it).
    void move(CanvasPoint point) { m_mouse = point; }
    [[nodiscard]] CanvasPoint mouse() const { return m_mouse; }
    /// The left button went down (over what the engine draws: its scene and its kept objects): a button under it is
    /// pressed, a text field under it takes the focus, a click anywhere else leaves the focused field. While an ad
    /// covers the game only its close button answers.
    void press(engine::Engine& engine, CanvasPoint point, const ShownAds& ads);
    /// The left button came up: a click when it comes up on the button it went down on.
    void release(engine::Engine& engine, CanvasPoint point, const ShownAds& ads, const SandboxScreen& sandbox);
    /// The wheel turned over `point` (`rows` rows down; negative: up), or a key asked to scroll (a finger drag is
    /// turned into rows by the frame loop): the list under the point scrolls (engine::scrollNear), or the one list
    /// the screen shows. Nothing while an ad covers the game, or over what the top dialog covers.
    void scroll(engine::Engine& engine, CanvasPoint point, int rows, const ShownAds& ads);
    /// Typed text (UTF-8), for the focused field.
    void type(std::string_view text);
    /// A key for the focused field (Enter submits it, and the field keeps its text and the focus: a wrong word is
    /// mended or typed over), or else for the top dialog's buttons (Tab and Shift+Tab move the focus among them,
    /// Enter clicks the focused one). False when neither takes it (the key is the player's to use).
    bool key(EditKey key);

    /// Whether work is queued for the next frame.
    [[nodiscard]] bool hasInput() const { return !m_input.empty(); }
    /// Runs one engine frame of `dt` seconds, with the queued work as its input when there is any.
    void runFrame(engine::Engine& engine, double dt);

    /// The focused text field, if it is still shown.
    [[nodiscard]] engine::TextField* focusedField() const;
    /// The top dialog's button that has the keyboard's focus, if a dialog is shown.
    [[nodiscard]] engine::Button* focusedButton() const;
    [[nodiscard]] const std::string& editText() const { return m_editText; }
    /// Fills in what the frontend shows of the input (hovered button, focused field and its text, the dialog
    /// button with the focus); drops the focus of a field that was hidden or destroyed, or that a dialog now
    /// covers; gives a dialog that came up (or is on top again) the focus.
    void describe(engine::Engine& engine, const ShownAds& ads, DrawState& state);

private:
    void leaveField();
    void setTextInput(bool on);
    void followDialogs(engine::Engine& engine);

    std::function<void(bool)> m_textInput;
    CanvasPoint m_mouse{-1.0f, -1.0f};
    std::weak_ptr<engine::Component> m_pressed; ///< the button the mouse went down on
    bool m_closePressed = false;
    std::weak_ptr<engine::Component> m_focused; ///< a TextField
    std::string m_editText;
    /// The top dialog's shown, interactable buttons in data order, and the one with the focus.
    std::vector<std::weak_ptr<engine::Component>> m_dialogButtons;
    std::weak_ptr<engine::Component> m_focusedButton;
    /// Each shown dialog and the button that had the focus in it, so that it gets it back when it is on top again.
    std::vector<std::pair<std::weak_ptr<engine::SceneObject>, std::weak_ptr<engine::Component>>> m_dialogFocus;
    std::vector<std::function<void()>> m_input; ///< runs in the next frame
};

} // namespace tapes::desktop
