// Episode 1, "The House": three stages (a yes-or-no text prompt, a choice of doors, a riddle typed with a
// length gate), three hints chosen by stage, then the end clip and the return to the main menu.
#pragma once

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tapes::engine {
template <class T> class TypeBuilder;
} // namespace tapes::engine

namespace tapes::game {

/// The controller of scene 2. Every reference is set in the scene data; the controller creates and destroys
/// nothing. The scene data starts Tape1Scene1 (play on awake), shows only its object at start and hides
/// every other clip, every hint and Tape1Scene3Input. Lives as long as its scene: every load of the scene
/// starts the episode again from its first clip with hintStage at 1.
class Episode1Manager : public engine::Component, public engine::AnswerKey {
public:
    static void describe(engine::TypeBuilder<Episode1Manager>& b);

    // Bound by name from scene data: spelling is intentional (Tape1Scene3Falied1, adsOject,
    // Tape1Scene2WrangAnswer, openlink). Fields in their order of declaration.

    engine::ObjectRef inputText;        ///< prompt of stage 1: a text field (yes or no)
    engine::ObjectRef buttons;          ///< prompt of stage 2: a row of answer buttons
    engine::ObjectRef Tape1Scene3Input; ///< prompt of stage 3: a text field (the gated word)
    engine::ObjectRef adsOject;         ///< hidden at start when no network is reachable

    engine::Ref<engine::ClipPlayer> Tape1Scene1;        ///< main clip of stage 1, the first clip
    engine::Ref<engine::ClipPlayer> Tape1Scene2;        ///< main clip of stage 2
    engine::Ref<engine::ClipPlayer> Tape1Scene3;        ///< main clip of stage 3
    engine::Ref<engine::ClipPlayer> Tape1Scene2Failed2; ///< failed clip of stage 2
    engine::Ref<engine::ClipPlayer> Tape1Scene3Falied1; ///< failed clip of stage 3
    engine::Ref<engine::ClipPlayer> Tape1End;           ///< end clip

    engine::ObjectRef helpAds1; ///< hint of stage 1
    engine::ObjectRef helpAds2; ///< hint of stage 2
    engine::ObjectRef helpAds3; ///< hint of stage 3 (and of any other stage value)

    /// The stage the player is at or heading for (1..3); advanced by the right answers of stages 1 and 2.
    std::int32_t hintStage = 1;
    /// The last stage: a hintStage given in data is from 1 to this (the right answers never go past it).
    static constexpr std::int32_t kLastHintStage = 3;
    std::string storeLinkUrl; ///< store listing link opened by openlink

    /// Stage 1, text without a gate: "yes" or "no" in any case moves on to Tape1Scene2.
    void ReadStringInput(const std::string& text);
    /// Stage 2, the right button: on to Tape1Scene3 (a shown Tape1Scene2Failed2 stays shown).
    void Tape1Scene2RightAnswer();
    /// Stage 2, a wrong button: plays Tape1Scene2Failed2; the buttons stay shown.
    void Tape1Scene2WrangAnswer();
    /// Stage 3, text with a gate of 5 characters: "apple" starts Tape1End, another 5-character text plays
    /// Tape1Scene3Falied1, any other length does nothing.
    void ReadTape1Scene3Input(const std::string& text);
    /// Asks for a rewarded video, then shows this stage's hint for 4 seconds.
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

private:
    [[nodiscard]] engine::ObjectRef hintOfStage() const;
};

} // namespace tapes::game
