// The controller of the dialog demo screen: one button opens a message dialog, the other a dialog whose YES
// gives the image a random opaque colour. Needs an active ModalManager whose default dialog is a GenericModal.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/event.h"
#include "platform/engine/ref.h"

namespace tapes::modal {

class DemoManager : public engine::Component {
public:
    static void describe(engine::TypeBuilder<DemoManager>& b);

    // Bound names: spelling is intentional.

    /// Click handler of `button`: opens "Modal Title" / "Show your message here" with one OK button.
    void ShowMessageModal();
    /// Click handler of `button2`: opens "Change Background Color" with YES (RandomizeImageColor) and NO.
    void ShowChangeColorModal();
    /// Gives `image` a colour of three draws from the engine's shared random generator (red, green, blue, in
    /// that order) with alpha 1.
    void RandomizeImageColor();

    // Bound by name from scene data: spelling is intentional.
    engine::Ref<engine::Button> button;
    engine::Ref<engine::Button> button2;
    engine::Ref<engine::Image> image;

protected:
    /// Adds the two click handlers (on the first frame, not at creation).
    void onStart() override;
    /// Removes exactly those two handlers; other listeners of the buttons stay.
    void onDestroy() override;

private:
    engine::ListenerId m_messageListener = 0;
    engine::ListenerId m_colourListener = 0;
};

} // namespace tapes::modal
