#include "game/episode1_manager.h"

#include "game/ad_requests.h"
#include "game/answer_judging.h"
#include "game/clip_steps.h"
#include "game/data_checks.h"
#include "game/device_steps.h"
#include "game/hints.h"
#include "game/scene_index.h"
#include "platform/engine/engine.h"
#include "platform/engine/load_context.h"
#include "platform/engine/registry.h"

namespace tapes::game {

namespace {
constexpr const char* kTypeName = "Episode1Manager";
constexpr std::string_view kThirdStageWord = "apple";
} // namespace

void Episode1Manager::describe(engine::TypeBuilder<Episode1Manager>& b) {
    TAPES_FIELD(b, inputText);
    TAPES_FIELD(b, buttons);
    TAPES_FIELD(b, Tape1Scene3Input);
    TAPES_FIELD(b, adsOject);
    TAPES_FIELD(b, Tape1Scene1);
    TAPES_FIELD(b, Tape1Scene2);
    TAPES_FIELD(b, Tape1Scene3);
    TAPES_FIELD(b, Tape1Scene2Failed2);
    TAPES_FIELD(b, Tape1Scene3Falied1);
    TAPES_FIELD(b, Tape1End);
    TAPES_FIELD(b, helpAds1);
    TAPES_FIELD(b, helpAds2);
    TAPES_FIELD(b, helpAds3);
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
    requireReferences(context, kTypeName,
                      {{"inputText", static_cast<bool>(inputText)},
                       {"buttons", static_cast<bool>(buttons)},
                       {"Tape1Scene3Input", static_cast<bool>(Tape1Scene3Input)},
                       {"adsOject", static_cast<bool>(adsOject)},
                       {"Tape1Scene1", static_cast<bool>(Tape1Scene1)},
                       {"Tape1Scene2", static_cast<bool>(Tape1Scene2)},
                       {"Tape1Scene3", static_cast<bool>(Tape1Scene3)},
                       {"Tape1Scene2Failed2", static_cast<bool>(Tape1Scene2Failed2)},
                       {"Tape1Scene3Falied1", static_cast<bool>(Tape1Scene3Falied1)},
                       {"Tape1End", static_cast<bool>(Tape1End)},
                       {"helpAds1", static_cast<bool>(helpAds1)},
                       {"helpAds2", static_cast<bool>(helpAds2)},
                       {"helpAds3", static_cast<bool>(helpAds3)}});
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
    onClipEnd(*this, Tape1Scene1, [this] { inputText->show(); });
    onClipEnd(*this, Tape1Scene2, [this] { buttons->show(); });
    onClipEnd(*this, Tape1Scene3, [this] { Tape1Scene3Input->show(); });
    onClipEnd(*this, Tape1End, [this] { changeScene(engine(), kMainMenuScene); });
}

void Episode1Manager::ReadStringInput(const std::string& text) {
    if (judgeWords(text, {"yes", "no"}).verdict != TextVerdict::Right)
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
    switchClip(Tape1Scene2, Tape1Scene2Failed2);
}

void Episode1Manager::ReadTape1Scene3Input(const std::string& text) {
    const JudgedText judged = judgeGatedWord(text, kThirdStageWord);
    if (judged.verdict == TextVerdict::Right) {
        engine().log().info(judged.lowered);
        Tape1Scene3Input->hide();
        hideClip(Tape1Scene3);
        hideClip(Tape1Scene3Falied1);
        showAndPlay(Tape1End);
    } else if (judged.verdict == TextVerdict::Wrong) {
        switchClip(Tape1Scene3, Tape1Scene3Falied1);
    }
}

void Episode1Manager::helpBtn() {
    requestRewardedVideo();
    startRoutine(showHint(hintOfStage()));
}

engine::ObjectRef Episode1Manager::hintOfStage() const {
    if (hintStage == 1)
        return helpAds1;
    if (hintStage == 2)
        return helpAds2;
    return helpAds3;
}

void Episode1Manager::openlink() {
    openStoreLink(engine(), storeLinkUrl);
}

} // namespace tapes::game
