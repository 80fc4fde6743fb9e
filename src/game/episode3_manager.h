// Episode 3, "Room 13": two stages, each a row of answer buttons, two hints chosen by stage, then the end
// clip and the return to the main menu.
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

/// The controller of scene 4. The scene data starts Tape3Scene1 (play on awake) and shows only its object
/// among the clips; every other clip and both hints start hidden. Every load of the scene starts the episode
/// again from its first clip with hintStage at 1.
class Episode3Manager : public engine::Component, public engine::AnswerKey {
public:
    static void describe(engine::TypeBuilder<Episode3Manager>& b);

    // Bound by name from scene data: spelling is intentional (adsOject, Tape3Scene1WrangAnswer, openlink).
    // Fields in their order of declaration.

    engine::ObjectRef Tape3Scene1Options; ///< prompt of stage 1: a row of answer buttons
    engine::ObjectRef Tape3Scene2Options; ///< prompt of stage 2: a row of answer buttons
    engine::ObjectRef adsOject;           ///< hidden at start when no network is reachable

    engine::Ref<engine::ClipPlayer> Tape3Scene1;        ///< main clip of stage 1, the first clip
    engine::Ref<engine::ClipPlayer> Tape3Scene1Failure; ///< failed clip of stage 1
    engine::Ref<engine::ClipPlayer> Tape3Scene2;        ///< main clip of stage 2
    engine::Ref<engine::ClipPlayer> Tape3Scene2Failure; ///< failed clip of stage 2
    engine::Ref<engine::ClipPlayer> Tape3End;           ///< end clip

    engine::ObjectRef helpAds1; ///< hint of stage 1
    engine::ObjectRef helpAds2; ///< hint of stage 2

    /// The stage the player is at or heading for (1 or 2); advanced by the right answer of stage 1.
    std::int32_t hintStage = 1;
    /// The last stage: a hintStage given in data is from 1 to this (the right answers never go past it).
    static constexpr std::int32_t kLastHintStage = 2;
    std::string storeLinkUrl; ///< store listing link opened by openlink

    /// Stage 1, the right button: on to Tape3Scene2 (a shown Tape3Scene1Failure stays shown).
    void Tape3Scene1RightAnswer();
    /// Stage 1, a wrong button: plays Tape3Scene1Failure; the buttons stay shown.
    void Tape3Scene1WrangAnswer();
    /// Stage 2, the right button: on to Tape3End (a shown Tape3Scene2Failure stays shown).
    void Tape3Scene2RightAnswer();
    /// Stage 2, a wrong button: plays Tape3Scene2Failure; the buttons stay shown.
    void Tape3Scene2WrangAnswer();
    /// Asks for a rewarded video, then shows this stage's hint for 4 seconds (none at another stage value,
    /// but the routine still runs its 4 seconds).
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
    /// helpAds1 at stage 1, helpAds2 at stage 2, an empty reference at any other stage.
    [[nodiscard]] engine::ObjectRef hintOfStage() const;
};

} // namespace tapes::game
