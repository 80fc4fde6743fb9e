// An episode written in scene data alone: the stages in order, each a main clip and the prompt its end
// reveals, answered by buttons or by a typed word; the end clip, the hints, the store link and the
// offline-hidden object. It plays them exactly as the three episode controllers play theirs, with the same steps.
//
//     {"type": "EpisodePlayer",
//      "stages": [
//        {"name": "porch", "clip": "Episode/Clips/Porch", "prompt": "Episode/Prompts/Porch",
//         "hint": "Episode/Hints/Porch", "words": ["yes", "no"]},
//        {"name": "doors", "clip": "Episode/Clips/Doors", "prompt": "Episode/Prompts/Doors",
//         "answers": [{"name": "left", "failedClip": "Episode/Clips/LeftDoor"}, {"name": "right", "right": true}]},
//        {"name": "riddle", "clip": "Episode/Clips/Riddle", "prompt": "Episode/Prompts/Riddle",
//         "words": ["apple"], "gate": 5, "failedClip": "Episode/Clips/RiddleWrong"}],
//      "endClip": "Episode/Clips/End", "adsObject": "Episode/Hud/Ad",
//      "storeLinkUrl": "https://play.google.com/store/apps/details?id=..."}
//
// Controls call it by name with the stage in the bound call's argument:
//     a button:     {"target": "Episode", "op": "Answer", "argument": "doors/right"}
//     a text field: {"target": "Episode", "op": "ReadInput", "argument": "riddle"}   (then the typed text)
//     the HUD:      {"target": "Episode", "op": "helpBtn"}, {"target": "Episode", "op": "openlink"}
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
class LoadContext;
template <class T> class TypeBuilder;
} // namespace tapes::engine

namespace tapes::game {

/// One answer button of a stage: the right one moves the story on, a wrong one plays its failed clip.
struct EpisodeAnswer {
    static void describe(engine::TypeBuilder<EpisodeAnswer>& b);

    std::string name;                           ///< the answer's part of the bound argument "STAGE/ANSWER"
    bool right = false;                         ///< the answer that moves on to the next stage (or the end clip)
    engine::Ref<engine::ClipPlayer> failedClip; ///< a wrong answer's failed clip; a right answer has none
};

/// A main clip and the prompt that its end reveals. A button stage lists its answers; a text stage lists the
/// words it accepts, with a length gate (`gate`, and a failed clip for the other words of that length) or without
/// one (any other text does nothing).
struct EpisodeStage {
    static void describe(engine::TypeBuilder<EpisodeStage>& b);

    std::string name;                     ///< names the stage in bound arguments
    engine::Ref<engine::ClipPlayer> clip; ///< the stage's main clip
    engine::ObjectRef prompt;             ///< shown when `clip` ends, hidden when answered right
    engine::ObjectRef hint;               ///< shown by the help button while the player is at this stage (may be none)
    std::vector<EpisodeAnswer> answers;   ///< a button stage's answers
    std::vector<std::string> words;       ///< a text stage's accepted words, lower case
    std::int32_t gate = 0;                ///< a text stage's length gate in characters; 0: no gate
    engine::Ref<engine::ClipPlayer> failedClip; ///< a gated text stage's failed clip

    [[nodiscard]] bool isTextStage() const { return !words.empty(); }
};

/// The controller of an episode described in data. Like the three episode controllers, it expects the scene
/// data to play the first stage's clip by itself, to show only that clip's object at start and to hide every
/// other clip, every hint and each prompt that `hiddenAtStart` leaves out. Lives as long as its scene: every
/// load starts the episode again from its first clip with hintStage at 1.
class EpisodePlayer : public engine::Component, public engine::AnswerKey {
public:
    static void describe(engine::TypeBuilder<EpisodePlayer>& b);

    // Bound by name from scene data. Fields in their order of declaration.

    std::vector<EpisodeStage> stages;        ///< in story order; at least one
    engine::Ref<engine::ClipPlayer> endClip; ///< the episode's last clip: its end returns to the main menu
    engine::ObjectRef adsObject;             ///< hidden at start when no network is reachable
    /// The prompts the start-up hides, in this order; left out, every stage's prompt in stage order. A prompt
    /// that is not listed must be hidden in the scene data.
    std::vector<engine::ObjectRef> hiddenAtStart;
    std::string storeLinkUrl; ///< store listing link opened by openlink

    /// The stage the player is at or heading for, from 1: it selects the hint, and each right answer that leads
    /// to another stage advances it. 1 at creation (not set from data).
    std::int32_t hintStage = 1;

    /// A button answer; `answer` is "STAGE/ANSWER". Right: the stage's prompt is hidden and the next stage's
    /// clip (or the end clip) plays; wrong: the answer's failed clip plays and the prompt stays.
    void Answer(const std::string& answer);
    /// A typed answer at the text stage named `stage`: lower-cased, then judged against the stage's words (see
    /// answer_judging.h).
    void ReadInput(const std::string& stage, const std::string& text);
    /// Asks for a rewarded video, then shows the hint of the stage at hintStage for 4 seconds (none when that
    /// stage has no hint: the routine still runs its 4 seconds).
    void helpBtn();
    /// Opens storeLinkUrl.
    void openlink();

    /// What ReadInput takes at the text stage named `argument`: its words, gated by `gate` when it has one.
    [[nodiscard]] std::optional<engine::TextAnswers> describeAnswers(std::string_view operation,
                                                                     std::string_view argument) const override;
    /// Its stages, hints, end clip and offline-hidden object, for the static checks.
    [[nodiscard]] engine::StoryOutline describeStory() const override;
    /// The clips the current stage's answers can start (its next clip, its failed clips), for the frontends.
    void addClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out) const override;

protected:
    void onStart() override;
    void onDataLoaded(engine::LoadContext& context) override;

private:
    /// Load-time checks of a bound call's argument (the place of the argument is the context's).
    void checkAnswerArgument(const std::string& answer, engine::LoadContext& context) const;
    void checkStageArgument(const std::string& stage, engine::LoadContext& context) const;

    /// The stage of that name, or null.
    [[nodiscard]] const EpisodeStage* findStage(const std::string& name) const;
    /// The index of `stage` in `stages`.
    [[nodiscard]] std::size_t indexOf(const EpisodeStage& stage) const;
    /// The clip that a right answer at `stage` plays: the next stage's clip, or the end clip after the last.
    [[nodiscard]] const engine::Ref<engine::ClipPlayer>& nextClip(const EpisodeStage& stage) const;
    /// Advances hintStage when another stage follows `stage`.
    void advanceFrom(const EpisodeStage& stage);
    [[nodiscard]] engine::ObjectRef hintOfStage() const;
};

} // namespace tapes::game
