// Episode 2, "The Butcher": two stages (a choice of hiding places, a riddle typed with a length gate), one
// hint for every stage, then the end clip and the return to the main menu.
#pragma once

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/ref.h"

#include <memory>
#include <string>
#include <vector>

namespace tapes::engine {
template <class T> class TypeBuilder;
} // namespace tapes::engine

namespace tapes::game {

/// The controller of scene 3. Keeps no stage: with a single hint there is nothing to choose. The scene data
/// starts Tape2Scene1 (play on awake) and shows only its object among the clips; every other clip and the hint
/// start hidden. Every load of the scene starts the episode again from its first clip.
class Episode2Manager : public engine::Component, public engine::AnswerKey {
public:
    static void describe(engine::TypeBuilder<Episode2Manager>& b);

    // Bound by name from scene data: spelling is intentional (Tape2Scene2Faile2, adsOject,
    // Tape2Scene1WrangAnswer, openlink). Fields in their order of declaration.

    engine::ObjectRef Tape2Scene1Options; ///< prompt of stage 1: a row of answer buttons
    engine::ObjectRef Tape2Scene2Input;   ///< prompt of stage 2: a text field (the gated word)
    engine::ObjectRef adsOject;           ///< hidden at start when no network is reachable

    engine::Ref<engine::ClipPlayer> Tape2Scene1;        ///< main clip of stage 1, the first clip
    engine::Ref<engine::ClipPlayer> Tape2Scene1Failed1; ///< failed clip of stage 1
    engine::Ref<engine::ClipPlayer> Tape2Scene2;        ///< main clip of stage 2
    engine::Ref<engine::ClipPlayer> Tape2Scene2Faile2;  ///< failed clip of stage 2
    engine::Ref<engine::ClipPlayer> Tape2End;           ///< end clip

    engine::ObjectRef helpAds1; ///< the one hint, shown at every stage

    std::string storeLinkUrl; ///< store listing link opened by openlink

    /// Stage 1, the right button: on to Tape2Scene2 (a shown Tape2Scene1Failed1 stays shown).
    void Tape2Scene1RightAnswer();
    /// Stage 1, a wrong button: plays Tape2Scene1Failed1; the buttons stay shown.
    void Tape2Scene1WrangAnswer();
    /// Stage 2, text with a gate of 4 characters: "meat" starts Tape2End, another 4-character text plays
    /// Tape2Scene2Faile2, any other length does nothing.
    void Tape2Scene2InputText(const std::string& text);
    /// Asks for a rewarded video, then shows helpAds1 for 4 seconds.
    void helpBtn();
    /// Opens storeLinkUrl.
    void openlink();

    /// What its text operations take, for the explorer.
    [[nodiscard]] std::optional<engine::TextAnswers> describeAnswers(std::string_view operation,
                                                                     std::string_view argument) const override;
    /// Its stages, hints, end clip and offline-hidden object, for the static checks.
    [[nodiscard]] engine::StoryOutline describeStory() const override;
    /// The clips this stage's answers can start (right and wrong), for the frontends to get ready ahead.
    void addClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out) const override;

protected:
    void onStart() override;
    void onDataLoaded(engine::LoadContext& context) override;
};

} // namespace tapes::game
