/*
 * Plays a two-stage episode answered by buttons alone. Each main clip shows its row of buttons
 * when it ends; a right answer hides the row and starts the next clip, and a wrong one plays that
 * stage's failed clip with the row still up. hintStage is the only progress kept: the first right
 * answer advances it, and the help button reads it to choose a hint. The end of the end clip
 * changes to the main menu scene.
 */
#include "game/episode3_manager.h"

#include "game/ad_requests.h"
#include "game/clip_steps.h"
#include "game/data_checks.h"
#include "game/device_steps.h"
#include "game/game_types.h"
#include "game/hints.h"
#include "game/outline.h"
#include "game/scene_index.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/load_context.h"
#include "platform/engine/registry.h"

namespace tapes::game {

namespace {
constexpr const char* kTypeName = "Episode3Manager";
} // namespace

void Episode3Manager::describe(engine::TypeBuilder<Episode3Manager>& b) {
    b.tag(kEpisodeTag);
    TAPES_FIELD(b, Tape3Scene1Options).required();
    TAPES_FIELD(b, Tape3Scene2Options).required();
    TAPES_FIELD(b, adsOject).required();
    TAPES_FIELD(b, Tape3Scene1).required();
    TAPES_FIELD(b, Tape3Scene1Failure).required();
    TAPES_FIELD(b, Tape3Scene2).required();
    TAPES_FIELD(b, Tape3Scene2Failure).required();
    TAPES_FIELD(b, Tape3End).required();
    TAPES_FIELD(b, helpAds1).required();
    TAPES_FIELD(b, helpAds2).required();
    // Not required, as the member has a starting value of 1; a value given in data is checked in
    // onDataLoaded.
    TAPES_FIELD(b, hintStage);
    TAPES_FIELD(b, storeLinkUrl);
    TAPES_OP(b, Tape3Scene1RightAnswer);
    TAPES_OP(b, Tape3Scene1WrangAnswer);
    TAPES_OP(b, Tape3Scene2RightAnswer);
    TAPES_OP(b, Tape3Scene2WrangAnswer);
    TAPES_OP(b, helpBtn);
    TAPES_OP(b, openlink);
}

void Episode3Manager::onDataLoaded(engine::LoadContext& context) {
    requireWebLink(context, kTypeName, "storeLinkUrl", storeLinkUrl, false);
    // Checked at load because hintOfStage has a hint for 1 and 2 only: a 0 or a 3 in the data is
    // reported here instead of leaving the help button with nothing to show.
    if (hintStage < 1 || hintStage > kLastHintStage) {
        engine::LoadContext::Scope scope(context, "hintStage");
        context.fail("the field \"hintStage\" of " + std::string(kTypeName) + " must be from 1 to " +
                     std::to_string(kLastHintStage) + ", not " + std::to_string(hintStage));
    }
}

// The rows are hidden before the player sees the first clip through, and come back only from the
// end actions set here. The failed clips have no end action, because their row is never hidden by
// a wrong answer.
void Episode3Manager::onStart() {
    hideWhenOffline(engine(), adsOject);
    Tape3Scene1Options->hide();
    Tape3Scene2Options->hide();
    onClipEnd(*this, Tape3Scene1, [this] { Tape3Scene1Options->show(); });
    onClipEnd(*this, Tape3Scene2, [this] { Tape3Scene2Options->show(); });
    onClipEnd(*this, Tape3End, [this] { changeScene(engine(), kMainMenuScene); });
}

void Episode3Manager::Tape3Scene1RightAnswer() {
    Tape3Scene1Options->hide();
    switchClip(Tape3Scene1, Tape3Scene2);
    // The stage moves on with the answer, not with the end of the next clip: from 1 to 2 while
    // Tape3Scene2 is still to be watched, so help asked for during that clip already gives
    // helpAds2.
    ++hintStage;
}

void Episode3Manager::Tape3Scene1WrangAnswer() {
    switchClip(Tape3Scene1, Tape3Scene1Failure);
}

// hintStage is left alone, since no stage follows; one more step would take it past kLastHintStage
// and leave no hint.
void Episode3Manager::Tape3Scene2RightAnswer() {
    Tape3Scene2Options->hide();
    switchClip(Tape3Scene2, Tape3End);
}

// Neither the row nor hintStage changes, so the player can choose again and the hint stays that of
// stage 2.
void Episode3Manager::Tape3Scene2WrangAnswer() {
    switchClip(Tape3Scene2, Tape3Scene2Failure);
}

// These lists mirror the clips that the four answer methods start, the right outcome first. A new
// outcome in one of those methods belongs here and in describeStory as well.
void Episode3Manager::addClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out) const {
    addStageClipsAhead(out, Tape3Scene1, Tape3Scene1Options, {&Tape3Scene2, &Tape3Scene1Failure});
    addStageClipsAhead(out, Tape3Scene2, Tape3Scene2Options, {&Tape3End, &Tape3Scene2Failure});
}

void Episode3Manager::helpBtn() {
    requestRewardedVideo();
    // The hint is chosen when the button is pressed, so a later right answer does not change which
    // one this routine was given.
    startRoutine(showHint(hintOfStage()));
}

engine::ObjectRef Episode3Manager::hintOfStage() const {
    if (hintStage == 1)
        return helpAds1;
    if (hintStage == 2)
        return helpAds2;
    return {};
}

void Episode3Manager::openlink() {
    openStoreLink(engine(), storeLinkUrl);
}

std::optional<engine::TextAnswers> Episode3Manager::describeAnswers(std::string_view /*operation*/,
                                                                    std::string_view /*argument*/) const {
    return std::nullopt; // both prompts are buttons: their bound calls are their answers
}

engine::StoryOutline Episode3Manager::describeStory() const {
    engine::StoryOutline story;
    // The entries are filled by position: title, main clip, prompt, hint, then the clips that the
    // answers can start. Each string repeats the member's name and has to follow a renaming by
    // hand.
    story.stages = {
        {"stage 1",
         outlined(Tape3Scene1, "Tape3Scene1"),
         outlined(Tape3Scene1Options, "Tape3Scene1Options"),
         outlined(helpAds1, "helpAds1"),
         {outlined(Tape3Scene2, "Tape3Scene2"), outlined(Tape3Scene1Failure, "Tape3Scene1Failure")}},
        {"stage 2",
         outlined(Tape3Scene2, "Tape3Scene2"),
         outlined(Tape3Scene2Options, "Tape3Scene2Options"),
         outlined(helpAds2, "helpAds2"),
         {outlined(Tape3End, "Tape3End"), outlined(Tape3Scene2Failure, "Tape3Scene2Failure")}},
    };
    story.endClip = outlined(Tape3End, "Tape3End");
    story.offlineHidden = outlined(adsOject, "adsOject");
    return story;
}

} // namespace tapes::game
