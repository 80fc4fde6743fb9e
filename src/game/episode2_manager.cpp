/*
 * Plays a two-stage episode as a chain of clip ends and player answers. Start-up hides both
 * prompts, ties the end of each main clip to showing its prompt, and ties the end clip's end to
 * the main menu scene. An answer then comes in through a bound operation and either leads to the
 * next clip or plays a failed clip while the prompt stays up for another try. No stage is stored,
 * so progress is only what is on show. addClipsAhead and describeStory restate the links between
 * clips that the answer methods follow, and must change together with them.
 */
#include "game/episode2_manager.h"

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
#include "platform/engine/registry.h"

namespace tapes::game {

namespace {
constexpr const char* kTypeName = "Episode2Manager";
constexpr std::string_view kSecondStageWord = "meat";
} // namespace

// The references are required because start-up and the answer methods use them without a null
// test. The members are bound by name, so renaming one here breaks the scene data that uses it.
void Episode2Manager::describe(engine::TypeBuilder<Episode2Manager>& b) {
    b.tag(kEpisodeTag);
    TAPES_FIELD(b, Tape2Scene1Options).required();
    TAPES_FIELD(b, Tape2Scene2Input).required();
    TAPES_FIELD(b, adsOject).required();
    TAPES_FIELD(b, Tape2Scene1).required();
    TAPES_FIELD(b, Tape2Scene1Failed1).required();
    TAPES_FIELD(b, Tape2Scene2).required();
    TAPES_FIELD(b, Tape2Scene2Faile2).required();
    TAPES_FIELD(b, Tape2End).required();
    TAPES_FIELD(b, helpAds1).required();
    TAPES_FIELD(b, storeLinkUrl);
    TAPES_OP(b, Tape2Scene1RightAnswer);
    TAPES_OP(b, Tape2Scene1WrangAnswer);
    TAPES_OP(b, Tape2Scene2InputText);
    TAPES_OP(b, helpBtn);
    TAPES_OP(b, openlink);
}

void Episode2Manager::onDataLoaded(engine::LoadContext& context) {
    requireWebLink(context, kTypeName, "storeLinkUrl", storeLinkUrl, false);
}

void Episode2Manager::onStart() {
    hideWhenOffline(engine(), adsOject);
    Tape2Scene2Input->hide();
    Tape2Scene1Options->hide();
    // Only the main clips and the end clip get an end action. A failed clip needs none, since the
    // prompt is still shown while it plays.
    onClipEnd(*this, Tape2Scene1, [this] { Tape2Scene1Options->show(); });
    onClipEnd(*this, Tape2Scene2, [this] { Tape2Scene2Input->show(); });
    onClipEnd(*this, Tape2End, [this] { changeScene(engine(), kMainMenuScene); });
}

void Episode2Manager::Tape2Scene1RightAnswer() {
    Tape2Scene1Options->hide();
    switchClip(Tape2Scene1, Tape2Scene2);
}

// The prompt is not touched, so the player can answer again at once, even during the failed clip.
void Episode2Manager::Tape2Scene1WrangAnswer() {
    switchClip(Tape2Scene1, Tape2Scene1Failed1);
}

// The typed text is compared in lower case: "Meat" is right, "fish" has the right length and is
// wrong, and "ham" gets neither verdict, so it falls through both branches and nothing changes.
void Episode2Manager::Tape2Scene2InputText(const std::string& text) {
    const JudgedText judged = judgeGatedWord(text, kSecondStageWord);
    if (judged.verdict == TextVerdict::Right) {
        engine().log().info(judged.lowered);
        Tape2Scene2Input->hide();
        // The right word may come first or after a wrong one, so either the main clip or the
        // failed clip can be on show. Both are hidden before the end clip starts.
        hideClip(Tape2Scene2);
        hideClip(Tape2Scene2Faile2);
        showAndPlay(Tape2End);
    } else if (judged.verdict == TextVerdict::Wrong) {
        switchClip(Tape2Scene2, Tape2Scene2Faile2);
    }
}

// Each stage gives its right outcome first, then its failed clip. No stage is tested here; the
// stage's clip and prompt are handed over with the list.
void Episode2Manager::addClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out) const {
    addStageClipsAhead(out, Tape2Scene1, Tape2Scene1Options, {&Tape2Scene2, &Tape2Scene1Failed1});
    addStageClipsAhead(out, Tape2Scene2, Tape2Scene2Input, {&Tape2End, &Tape2Scene2Faile2});
}

// Nothing is read back from the video request, so the hint does not depend on how the request
// went.
void Episode2Manager::helpBtn() {
    requestRewardedVideo();
    startRoutine(showHint(helpAds1));
}

void Episode2Manager::openlink() {
    openStoreLink(engine(), storeLinkUrl);
}

std::optional<engine::TextAnswers> Episode2Manager::describeAnswers(std::string_view operation,
                                                                    std::string_view /*argument*/) const {
    // The one operation that takes typed text. It is described from the same constant that judges
    // the answer, so the two cannot drift apart.
    if (operation == "Tape2Scene2InputText")
        return gatedWordAnswers(kSecondStageWord);
    return std::nullopt;
}

engine::StoryOutline Episode2Manager::describeStory() const {
    // One hint for the whole episode.
    engine::StoryOutline story;
    story.stages = {
        {"stage 1",
         outlined(Tape2Scene1, "Tape2Scene1"),
         outlined(Tape2Scene1Options, "Tape2Scene1Options"),
         outlined(helpAds1, "helpAds1"),
         {outlined(Tape2Scene2, "Tape2Scene2"), outlined(Tape2Scene1Failed1, "Tape2Scene1Failed1")}},
        {"stage 2",
         outlined(Tape2Scene2, "Tape2Scene2"),
         outlined(Tape2Scene2Input, "Tape2Scene2Input"),
         outlined(helpAds1, "helpAds1"),
         {outlined(Tape2End, "Tape2End"), outlined(Tape2Scene2Faile2, "Tape2Scene2Faile2")}},
    };
    story.endClip = outlined(Tape2End, "Tape2End");
    story.offlineHidden = outlined(adsOject, "adsOject");
    return story;
}

} // namespace tapes::game
