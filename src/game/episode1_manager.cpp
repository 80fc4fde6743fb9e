/*
 * Runs a three-stage episode in which each stage plays a clip, shows a prompt when the clip ends
 * and waits for an answer. A right answer hides the prompt and switches to the next clip; a wrong
 * one plays a failed clip and leaves the prompt up. The end clip leads back to the main menu. A
 * stage counter, raised by the first two right answers, picks the hint. The stages are also
 * described for look-ahead and for the story outline, and those descriptions have to match what
 * the answers do.
 */
#include "game/episode1_manager.h"

#include "game/ad_requests.h"
#include "game/answer_judging.h"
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
constexpr const char* kTypeName = "Episode1Manager";
constexpr std::string_view kYes = "yes";
constexpr std::string_view kNo = "no";
// Must be lower case, since typed text is lower-cased before the comparison. Its 5 letters are
// also the prompt's length gate.
constexpr std::string_view kThirdStageWord = "apple";
} // namespace

void Episode1Manager::describe(engine::TypeBuilder<Episode1Manager>& b) {
    b.tag(kEpisodeTag);
    TAPES_FIELD(b, inputText).required();
    TAPES_FIELD(b, buttons).required();
    TAPES_FIELD(b, Tape1Scene3Input).required();
    TAPES_FIELD(b, adsOject).required();
    TAPES_FIELD(b, Tape1Scene1).required();
    TAPES_FIELD(b, Tape1Scene2).required();
    TAPES_FIELD(b, Tape1Scene3).required();
    TAPES_FIELD(b, Tape1Scene2Failed2).required();
    TAPES_FIELD(b, Tape1Scene3Falied1).required();
    TAPES_FIELD(b, Tape1End).required();
    TAPES_FIELD(b, helpAds1).required();
    TAPES_FIELD(b, helpAds2).required();
    TAPES_FIELD(b, helpAds3).required();
    // Neither of these two is marked required; onDataLoaded checks the values they end up with and
    // refuses an empty link.
    TAPES_FIELD(b, hintStage);
    TAPES_FIELD(b, storeLinkUrl);
    TAPES_OP(b, ReadStringInput);
    TAPES_OP(b, Tape1Scene2RightAnswer);
    TAPES_OP(b, Tape1Scene2WrangAnswer);
    TAPES_OP(b, ReadTape1Scene3Input);
    TAPES_OP(b, helpBtn);
    TAPES_OP(b, openlink);
}

void Episode1Manager::onDataLoaded(engine::LoadContext& context) {
    requireWebLink(context, kTypeName, "storeLinkUrl", storeLinkUrl, false);
    if (hintStage < 1 || hintStage > kLastHintStage) {
        engine::LoadContext::Scope scope(context, "hintStage");
        context.fail("the field \"hintStage\" of " + std::string(kTypeName) + " must be from 1 to " +
                     std::to_string(kLastHintStage) + ", not " + std::to_string(hintStage));
    }
}

void Episode1Manager::onStart() {
    hideWhenOffline(engine(), adsOject);
    inputText->hide();
    buttons->hide();
    // Each prompt appears once its clip has played to the end. Capturing this is possible because
    // onClipEnd skips the handler after the component is destroyed.
    onClipEnd(*this, Tape1Scene1, [this] { inputText->show(); });
    onClipEnd(*this, Tape1Scene2, [this] { buttons->show(); });
    onClipEnd(*this, Tape1Scene3, [this] { Tape1Scene3Input->show(); });
    onClipEnd(*this, Tape1End, [this] { changeScene(engine(), kMainMenuScene); });
}

void Episode1Manager::ReadStringInput(const std::string& text) {
    // Both words lead to the same next clip. Any other text, even "yes" with a space after it,
    // changes nothing.
    if (judgeWords(text, {kYes, kNo}).verdict != TextVerdict::Right)
        return;
    inputText->hide();
    switchClip(Tape1Scene1, Tape1Scene2);
    ++hintStage;
}

void Episode1Manager::Tape1Scene2RightAnswer() {
    buttons->hide();
    switchClip(Tape1Scene2, Tape1Scene3);
    ++hintStage;
}

void Episode1Manager::Tape1Scene2WrangAnswer() {
    // The buttons stay shown and hintStage keeps its value, so the player can choose again with
    // the same hint.
    switchClip(Tape1Scene2, Tape1Scene2Failed2);
}

void Episode1Manager::ReadTape1Scene3Input(const std::string& text) {
    const JudgedText judged = judgeGatedWord(text, kThirdStageWord);
    if (judged.verdict == TextVerdict::Right) {
        engine().log().info(judged.lowered);
        Tape1Scene3Input->hide();
        hideClip(Tape1Scene3);
        // Either clip may be showing, the stage's own on a first try or the failed one after a
        // wrong word, so both are hidden before the end clip starts.
        hideClip(Tape1Scene3Falied1);
        showAndPlay(Tape1End);
    } else if (judged.verdict == TextVerdict::Wrong) {
        switchClip(Tape1Scene3, Tape1Scene3Falied1);
    }
}

void Episode1Manager::addClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out) const {
    // Each list holds the clips that the stage's answers can start, right one first. An answer
    // that starts another clip needs a change here and in describeStory.
    addStageClipsAhead(out, Tape1Scene1, inputText, {&Tape1Scene2});
    addStageClipsAhead(out, Tape1Scene2, buttons, {&Tape1Scene3, &Tape1Scene2Failed2});
    addStageClipsAhead(out, Tape1Scene3, Tape1Scene3Input, {&Tape1End, &Tape1Scene3Falied1});
}

void Episode1Manager::helpBtn() {
    requestRewardedVideo();
    // The request reports nothing back, so the hint starts whether or not a video is shown. The
    // hint object is chosen now, and a later answer does not change it.
    startRoutine(showHint(hintOfStage()));
}

engine::ObjectRef Episode1Manager::hintOfStage() const {
    if (hintStage == 1)
        return helpAds1;
    if (hintStage == 2)
        return helpAds2;
    // Any value from 3 up ends here, so a counter raised past the last stage still names an
    // object.
    return helpAds3;
}

void Episode1Manager::openlink() {
    openStoreLink(engine(), storeLinkUrl);
}

std::optional<engine::TextAnswers> Episode1Manager::describeAnswers(std::string_view operation,
                                                                    std::string_view /*argument*/) const {
    // Matched against the operation names registered in describe, so a rename must reach both.
    // Using the constants of the judging code keeps the described answers equal to the accepted
    // ones.
    if (operation == "ReadStringInput")
        return wordsAnswers({kYes, kNo});
    if (operation == "ReadTape1Scene3Input")
        return gatedWordAnswers(kThirdStageWord);
    return std::nullopt;
}

engine::StoryOutline Episode1Manager::describeStory() const {
    engine::StoryOutline story;
    // Each entry gives the label, the stage's clip, its prompt, its hint and the clips its answers
    // lead to, in that order.
    story.stages = {
        {"stage 1",
         outlined(Tape1Scene1, "Tape1Scene1"),
         outlined(inputText, "inputText"),
         outlined(helpAds1, "helpAds1"),
         {outlined(Tape1Scene2, "Tape1Scene2")}},
        {"stage 2",
         outlined(Tape1Scene2, "Tape1Scene2"),
         outlined(buttons, "buttons"),
         outlined(helpAds2, "helpAds2"),
         {outlined(Tape1Scene3, "Tape1Scene3"), outlined(Tape1Scene2Failed2, "Tape1Scene2Failed2")}},
        {"stage 3",
         outlined(Tape1Scene3, "Tape1Scene3"),
         outlined(Tape1Scene3Input, "Tape1Scene3Input"),
         outlined(helpAds3, "helpAds3"),
         {outlined(Tape1End, "Tape1End"), outlined(Tape1Scene3Falied1, "Tape1Scene3Falied1")}},
    };
    story.endClip = outlined(Tape1End, "Tape1End");
    story.offlineHidden = outlined(adsOject, "adsOject");
    return story;
}

} // namespace tapes::game
