/*
 * Plays an episode described wholly by data: a list of stages, each with a clip, a prompt and
 * either answer buttons or accepted words. Loading comes first and refuses data that the play
 * methods could not handle, which is why those methods use clips and prompts without testing them.
 * Start-up then hides prompts and ties each clip's end to its prompt. Answer and ReadInput find
 * their stage by name, judge the answer and go on to the clip of the next stage in list order, or
 * to the end clip after the last. hintStage follows that progress and selects the hint.
 */
#include "game/episode_player.h"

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
#include "platform/engine/programmer_error.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <set>

namespace tapes::game {

namespace {

constexpr const char* kTypeName = "EpisodePlayer";

using engine::LoadContext;
using engine::quotedValue;

/// Names of stages and answers go into bound arguments and runner addresses ("@Answer:doors/right"): letters,
/// digits, '_' and '-' only.
bool isUsableName(const std::string& name) {
    if (name.empty())
        return false;
    // The ranges are compared by hand, so the result does not depend on the locale. "door-1"
    // passes, while "door 1" and "a/b" do not; refusing "/" keeps the split of "STAGE/ANSWER"
    // unambiguous.
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

void requireUsableName(LoadContext& context, const std::string& what, const std::string& name) {
    if (isUsableName(name))
        return;
    LoadContext::Scope scope(context, "name");
    context.fail(quotedValue(name) + " is not a usable name for " + what +
                 "; expected letters, digits, \"_\" and \"-\" only (it is written in bound calls)");
}

// The separator goes before each name except the first: "left" and "right" give "left, right", and
// an empty list gives an empty text.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

std::string stageNamed(const std::string& name) {
    return "the stage " + quotedValue(name);
}

/// The component behind a clip reference, to tell two references to one clip apart from two clips.
const void* clipIdentity(const engine::Ref<engine::ClipPlayer>& clip) {
    return clip.get();
}

} // namespace

// Only the name is required at this level. Whether failedClip must be given or left out depends on
// right, and onDataLoaded checks the pair.
void EpisodeAnswer::describe(engine::TypeBuilder<EpisodeAnswer>& b) {
    TAPES_FIELD(b, name).required();
    TAPES_FIELD(b, right);
    TAPES_FIELD(b, failedClip);
}

// answers and words are both optional here because a stage has one or the other; gate and
// failedClip depend on that choice in turn. onDataLoaded enforces these combinations.
void EpisodeStage::describe(engine::TypeBuilder<EpisodeStage>& b) {
    TAPES_FIELD(b, name).required();
    TAPES_FIELD(b, clip).required();
    TAPES_FIELD(b, prompt).required();
    TAPES_FIELD(b, hint);
    TAPES_FIELD(b, answers);
    TAPES_FIELD(b, words);
    TAPES_FIELD(b, gate);
    TAPES_FIELD(b, failedClip);
}

void EpisodePlayer::describe(engine::TypeBuilder<EpisodePlayer>& b) {
    b.tag(kEpisodeTag);
    TAPES_FIELD(b, stages).required();
    TAPES_FIELD(b, endClip).required();
    TAPES_FIELD(b, adsObject).required();
    TAPES_FIELD(b, hiddenAtStart);
    TAPES_FIELD(b, storeLinkUrl).required();
    // The check runs on the argument written in a bound call while the data loads, so a misspelt
    // stage or answer is reported then and not when the button is pressed.
    TAPES_OP(b, Answer).boundArgument("the stage and the answer, \"STAGE/ANSWER\"",
                                      &EpisodePlayer::checkAnswerArgument);
    // Only the stage's name is bound in the data. The typed text is the second parameter of
    // ReadInput and is known only when the player submits it.
    TAPES_OP(b, ReadInput)
        .boundArgument("the name of a stage answered in a text field", &EpisodePlayer::checkStageArgument);
    TAPES_OP(b, helpBtn);
    TAPES_OP(b, openlink);
}

// ---- Load-time checks ----------------------------------------------------------------------------------------

void EpisodePlayer::onDataLoaded(LoadContext& context) {
    requireWebLink(context, kTypeName, "storeLinkUrl", storeLinkUrl, false);

    std::set<std::string> stageNames;
    // The set starts with the end clip, so a stage that reuses it is caught by the same test as
    // two stages that share a clip.
    std::set<const void*> mainClips{clipIdentity(endClip)};
    // Filled by the loop below and used again at the end, where each object in hiddenAtStart must
    // be one of these prompts.
    std::set<const engine::SceneObject*> prompts;
    {
        LoadContext::Scope stagesScope(context, "stages");
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const EpisodeStage& stage = stages[i];
            LoadContext::Scope stageScope(context, std::to_string(i));
            requireUsableName(context, "a stage", stage.name);
            // insert reports false in second when the name is already there. Names must be unique
            // because findStage returns the first match, and a later stage of the same name could
            // never be answered.
            if (!stageNames.insert(stage.name).second) {
                LoadContext::Scope scope(context, "name");
                context.fail("another stage is already named " + quotedValue(stage.name));
            }
            // Start-up sets one end action for each stage's clip. If two stages shared a clip, its
            // end would show both prompts; if a stage used the end clip, its end would also leave
            // the scene.
            if (!mainClips.insert(clipIdentity(stage.clip)).second) {
                LoadContext::Scope scope(context, "clip");
                context.fail("the clip of " + stageNamed(stage.name) +
                             " is already the clip of another stage or the end clip; each stage plays a clip of its "
                             "own");
            }
            if (!prompts.insert(stage.prompt.get()).second) {
                LoadContext::Scope scope(context, "prompt");
                context.fail("the prompt of " + stageNamed(stage.name) +
                             " is already the prompt of another stage; each stage has a prompt of its own");
            }

            // This test and the next leave exactly one of the two lists filled, so each stage is
            // answered in one way only.
            if (stage.answers.empty() && stage.words.empty())
                context.fail(stageNamed(stage.name) +
                             " needs \"answers\" (a row of buttons) or \"words\" (the words a text field accepts)");
            if (!stage.answers.empty() && !stage.words.empty()) {
                LoadContext::Scope scope(context, "words");
                context.fail(stageNamed(stage.name) +
                             " has both \"answers\" and \"words\"; a stage is answered by buttons or by a text field");
            }

            // Button stages are checked in full inside this branch, which ends with continue; what
            // follows it in the loop concerns text stages only.
            if (!stage.isTextStage()) {
                if (stage.gate != 0) {
                    LoadContext::Scope scope(context, "gate");
                    context.fail(stageNamed(stage.name) + " is answered by buttons; only a text stage has a gate");
                }
                if (stage.failedClip) {
                    LoadContext::Scope scope(context, "failedClip");
                    context.fail(stageNamed(stage.name) +
                                 " is answered by buttons: each wrong answer gives its own \"failedClip\"");
                }
                LoadContext::Scope answersScope(context, "answers");
                // A new set for each stage: two stages may both have an answer named "left", since
                // a bound call gives the stage as well.
                std::set<std::string> answerNames;
                bool anyRight = false;
                for (std::size_t j = 0; j < stage.answers.size(); ++j) {
                    const EpisodeAnswer& answer = stage.answers[j];
                    LoadContext::Scope answerScope(context, std::to_string(j));
                    requireUsableName(context, "an answer", answer.name);
                    if (!answerNames.insert(answer.name).second) {
                        LoadContext::Scope scope(context, "name");
                        context.fail("another answer of " + stageNamed(stage.name) + " is already named " +
                                     quotedValue(answer.name));
                    }
                    // Gathered over the whole list, so the right answer may stand anywhere in it.
                    // Several right answers are accepted, and they lead to the same next clip.
                    anyRight = anyRight || answer.right;
                    if (answer.right && answer.failedClip) {
                        LoadContext::Scope scope(context, "failedClip");
                        context.fail("the answer " + quotedValue(answer.name) +
                                     " is right: it moves the story on and has no failed clip");
                    }
                    // Answer passes the failed clip of a wrong answer straight to switchClip, so
                    // it has to exist by then.
                    if (!answer.right && !answer.failedClip)
                        context.fail("the answer " + quotedValue(answer.name) + " of " + stageNamed(stage.name) +
                                     " is wrong and needs a \"failedClip\" (or \"right\": true)");
                }
                if (!anyRight)
                    context.fail(stageNamed(stage.name) +
                                 " has no right answer; expected one with \"right\": true, or the story stops here");
                continue;
            }

            if (stage.gate < 0) {
                LoadContext::Scope scope(context, "gate");
                context.fail("the gate of " + stageNamed(stage.name) +
                             " must be a number of characters from 1 (or 0 "
                             "for none), not " +
                             std::to_string(stage.gate));
            }
            {
                LoadContext::Scope wordsScope(context, "words");
                for (std::size_t j = 0; j < stage.words.size(); ++j) {
                    const std::string& word = stage.words[j];
                    LoadContext::Scope wordScope(context, std::to_string(j));
                    // The result is empty when the word cannot be lower-cased as UTF-8. It is
                    // dereferenced after the next test, which relies on fail not returning.
                    const auto lowered = engine::text::toLower(word);
                    if (word.empty() || !lowered)
                        context.fail("an accepted word must be a non-empty text in UTF-8");
                    // "Apple" becomes "apple", which differs from what was written, so the word is
                    // refused and the message gives the form to use.
                    if (*lowered != word)
                        context.fail("the accepted word " + quotedValue(word) +
                                     " is not in lower case: typed answers are lower-cased before they are compared, "
                                     "so it could never match; write " +
                                     quotedValue(*lowered));
                    // A text field takes one line of what is seen: a line break, a tab or another control, or an
                    // invisible mark such as a right-to-left override, cannot be typed (nor written in a script).
                    if (engine::shownValue(word, word.size()) != word)
                        context.fail("the accepted word " + quotedValue(word) +
                                     " holds a character that cannot be seen or typed in a text field (shown "
                                     "escaped here); write the word as a player types it");
                    // Counts characters and not bytes: "café" is five bytes in UTF-8 when written
                    // with a single é, but four characters, and so fits a gate of 4. The count can
                    // be dereferenced because text that is not UTF-8 was refused above.
                    const std::size_t length = *engine::text::codePointCount(word);
                    // A gate of 0 means no gate, and then words of different lengths may stand
                    // side by side. With a gate, an accepted word of another length could never be
                    // typed successfully.
                    if (stage.gate > 0 && length != static_cast<std::size_t>(stage.gate))
                        context.fail("the accepted word " + quotedValue(word) + " has " + std::to_string(length) +
                                     " characters, but the gate of " + stageNamed(stage.name) + " is " +
                                     std::to_string(stage.gate));
                }
            }
            // ReadInput plays this clip for a wrong word without testing it, so a gated stage
            // cannot do without one.
            if (stage.gate > 0 && !stage.failedClip)
                context.fail(stageNamed(stage.name) + " has a gate of " + std::to_string(stage.gate) +
                             " and needs a \"failedClip\", played for the other words of that length");
            if (stage.gate == 0 && stage.failedClip) {
                LoadContext::Scope scope(context, "failedClip");
                context.fail(stageNamed(stage.name) +
                             " has no gate, so no wrong answer and no failed clip; give a \"gate\" or leave out "
                             "\"failedClip\"");
            }
        }
    }

    // Failed clips are none of the main clips: a wrong answer would otherwise restart the story's own clip.
    {
        // A second pass is needed because mainClips is complete only after the first: a failed
        // clip of stage 0 may turn out to be the main clip of stage 2.
        LoadContext::Scope stagesScope(context, "stages");
        for (std::size_t i = 0; i < stages.size(); ++i) {
            LoadContext::Scope stageScope(context, std::to_string(i));
            const auto refuse = [&](const engine::Ref<engine::ClipPlayer>& failed) {
                // An empty reference is passed over, since right answers and stages without a gate
                // have no failed clip. Failed clips are not compared with each other, so several
                // wrong answers may share one.
                if (failed && mainClips.count(clipIdentity(failed)))
                    context.fail("a failed clip of " + stageNamed(stages[i].name) +
                                 " is also a stage's clip or the end clip; a failed clip is a clip of its own");
            };
            {
                LoadContext::Scope scope(context, "failedClip");
                refuse(stages[i].failedClip);
            }
            LoadContext::Scope answersScope(context, "answers");
            for (std::size_t j = 0; j < stages[i].answers.size(); ++j) {
                LoadContext::Scope answerScope(context, std::to_string(j));
                LoadContext::Scope scope(context, "failedClip");
                refuse(stages[i].answers[j].failedClip);
            }
        }
    }

    // This scope stays open to the end of the method, so the last check about unhidden prompts is
    // reported under hiddenAtStart too.
    LoadContext::Scope hiddenScope(context, "hiddenAtStart");
    std::set<const engine::SceneObject*> listed;
    for (std::size_t i = 0; i < hiddenAtStart.size(); ++i) {
        LoadContext::Scope scope(context, std::to_string(i));
        const engine::SceneObject* prompt = hiddenAtStart[i].get();
        // Must come before the tests below, which call path() on the object for their messages;
        // start-up also hides each entry without a null test.
        if (!prompt)
            context.fail("expected the path of a stage's prompt, not null");
        if (!prompts.count(prompt))
            context.fail("the object " + quotedValue(prompt->path()) +
                         " is no stage's prompt; the start-up hides prompts only");
        if (!listed.insert(prompt).second)
            context.fail("the prompt " + quotedValue(prompt->path()) + " is listed twice");
    }
    // An empty list needs no check, because start-up then hides the prompt of every stage. A list
    // with entries replaces that default, so a prompt left out of it must already be hidden in the
    // data.
    if (!hiddenAtStart.empty())
        for (const EpisodeStage& stage : stages)
            if (!listed.count(stage.prompt.get()) && stage.prompt->isShown())
                context.fail("the prompt of " + stageNamed(stage.name) + " (" + quotedValue(stage.prompt->path()) +
                             ") is neither hidden by the start-up nor hidden in the data: it would be shown before "
                             "its clip ends");
}

// Splits at the first "/": "doors/right" gives the stage "doors" and the answer "right". A second
// slash would stay in the answer's name, which then matches nothing, as names cannot hold one. The
// steps build on each other and rely on fail not returning: stage is used right after the null
// test.
void EpisodePlayer::checkAnswerArgument(const std::string& answer, LoadContext& context) const {
    const auto slash = answer.find('/');
    if (slash == std::string::npos)
        context.fail("the answer " + quotedValue(answer) +
                     " is not \"STAGE/ANSWER\" (the stage's name, a \"/\", the "
                     "answer's name)");
    const std::string stageName = answer.substr(0, slash);
    const std::string answerName = answer.substr(slash + 1);
    const EpisodeStage* stage = findStage(stageName);
    if (!stage) {
        std::vector<std::string> names;
        for (const EpisodeStage& each : stages)
            names.push_back(each.name);
        context.fail("the answer " + quotedValue(answer) + " names no stage of " + kTypeName +
                     " (its stages: " + joined(names) + ")");
    }
    if (stage->isTextStage())
        context.fail(stageNamed(stageName) +
                     " is answered in a text field: bind the field's onSubmit to ReadInput "
                     "with the argument " +
                     quotedValue(stageName));
    // The names are gathered during the search, so when no answer matches the list is complete and
    // the message can show what was possible.
    std::vector<std::string> names;
    for (const EpisodeAnswer& each : stage->answers) {
        if (each.name == answerName)
            return;
        names.push_back(each.name);
    }
    context.fail("the answer " + quotedValue(answer) + " names no answer of " + stageNamed(stageName) +
                 " (its answers: " + joined(names) + ")");
}

// An unknown name is answered with the text stages only, as a button stage would be no valid
// argument here. A button stage that does exist gets its own message, which points to Answer.
void EpisodePlayer::checkStageArgument(const std::string& stageName, LoadContext& context) const {
    const EpisodeStage* stage = findStage(stageName);
    if (!stage) {
        std::vector<std::string> names;
        for (const EpisodeStage& each : stages)
            if (each.isTextStage())
                names.push_back(each.name);
        context.fail(quotedValue(stageName) + " names no text stage of " + kTypeName +
                     " (its text stages: " + (names.empty() ? std::string("none") : joined(names)) + ")");
    }
    if (!stage->isTextStage())
        context.fail(stageNamed(stageName) + " is answered by buttons: bind each to Answer with the argument \"" +
                     stageName + "/ANSWER\"");
}

// ---- Play ----------------------------------------------------------------------------------------------------

void EpisodePlayer::onStart() {
    hideWhenOffline(engine(), adsObject);
    // Without a list the prompt of each stage is hidden. With one, only the listed prompts are,
    // and the load-time check has made sure that the others start hidden.
    if (hiddenAtStart.empty()) {
        for (const EpisodeStage& stage : stages)
            stage.prompt->hide();
    } else {
        for (const engine::ObjectRef& prompt : hiddenAtStart)
            prompt->hide();
    }
    // The action keeps the index and looks the stage up when the clip ends, so the list must not
    // be reordered or shortened after start-up.
    for (std::size_t i = 0; i < stages.size(); ++i)
        onClipEnd(*this, stages[i].clip, [this, i] { stages[i].prompt->show(); });
    onClipEnd(*this, endClip, [this] { changeScene(engine(), kMainMenuScene); });
}

void EpisodePlayer::addClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out) const {
    for (const EpisodeStage& stage : stages) {
        // The list holds addresses of references inside this component. That works because
        // nextClip returns a reference to a member; if it returned a copy, the address would not
        // outlive this statement.
        std::vector<const engine::Ref<engine::ClipPlayer>*> leadsTo{&nextClip(stage)};
        for (const EpisodeAnswer& answer : stage.answers)
            if (!answer.right)
                leadsTo.push_back(&answer.failedClip);
        // Only a gated stage can judge a text wrong, so without a gate there is no failed clip to
        // get ready.
        if (stage.gate != 0)
            leadsTo.push_back(&stage.failedClip);
        addStageClipsAhead(out, stage.clip, stage.prompt, leadsTo);
    }
}

void EpisodePlayer::Answer(const std::string& answer) {
    const auto slash = answer.find('/');
    // Without a slash the stage stays null and the loop below is skipped, so slash + 1 is never
    // used on npos.
    const EpisodeStage* stage = slash == std::string::npos ? nullptr : findStage(answer.substr(0, slash));
    const EpisodeAnswer* chosen = nullptr;
    if (stage)
        for (const EpisodeAnswer& each : stage->answers)
            if (each.name == answer.substr(slash + 1))
                chosen = &each;
    if (!chosen) {
        // Bound calls are checked when the data loads: only code can get here.
        engine::programmerError(&engine().log(), "EpisodePlayer has no answer " + quotedValue(answer));
        return;
    }
    // A wrong answer leaves the prompt and hintStage as they are, and the player can choose again.
    if (!chosen->right) {
        switchClip(stage->clip, chosen->failedClip);
        return;
    }
    // Only the stage's main clip is handed to switchClip here; a failed clip shown by an earlier
    // wrong answer is not hidden by this path.
    stage->prompt->hide();
    switchClip(stage->clip, nextClip(*stage));
    advanceFrom(*stage);
}

// stageName comes from the bound call and text from the player. An unknown stage or one with
// buttons is a mistake in code, since bound arguments are checked at load; it is reported and
// nothing changes.
void EpisodePlayer::ReadInput(const std::string& stageName, const std::string& text) {
    const EpisodeStage* stage = findStage(stageName);
    if (!stage || !stage->isTextStage()) {
        engine::programmerError(&engine().log(), "EpisodePlayer has no text stage " + quotedValue(stageName));
        return;
    }
    // Without a gate there is no wrong answer: a text that is not an accepted word is ignored,
    // with no clip played and the prompt still up.
    if (stage->gate == 0) {
        if (judgeWords(text, stage->words).verdict != TextVerdict::Right)
            return;
        stage->prompt->hide();
        switchClip(stage->clip, nextClip(*stage));
        advanceFrom(*stage);
        return;
    }
    // With the word "apple" and a gate of 5, "APPLE" is right, "grape" is wrong and plays the
    // failed clip, and "fig" gets neither verdict and changes nothing. The gate is not passed on;
    // the load-time check has ensured that each accepted word has that length.
    const JudgedText judged = judgeGatedWords(text, stage->words);
    if (judged.verdict == TextVerdict::Right) {
        engine().log().info(judged.lowered);
        stage->prompt->hide();
        // An earlier wrong word may have put the failed clip on show in place of the main one, so
        // both are hidden before the next clip starts.
        hideClip(stage->clip);
        hideClip(stage->failedClip);
        showAndPlay(nextClip(*stage));
        advanceFrom(*stage);
    } else if (judged.verdict == TextVerdict::Wrong) {
        switchClip(stage->clip, stage->failedClip);
    }
}

// The request's outcome is not read, so the hint routine starts in either case, with the hint of
// the stage reached at this moment.
void EpisodePlayer::helpBtn() {
    requestRewardedVideo();
    startRoutine(showHint(hintOfStage()));
}

void EpisodePlayer::openlink() {
    openStoreLink(engine(), storeLinkUrl);
}

// The argument is the stage name bound to ReadInput, so each text stage is described by its own
// words. Other operations, unknown names and button stages give no description.
std::optional<engine::TextAnswers> EpisodePlayer::describeAnswers(std::string_view operation,
                                                                  std::string_view argument) const {
    if (operation != "ReadInput")
        return std::nullopt;
    const EpisodeStage* stage = findStage(std::string(argument));
    if (!stage || !stage->isTextStage())
        return std::nullopt;
    engine::TextAnswers answers;
    answers.accepted = stage->words;
    // The length is left unset when the stage has no gate, because then no single length decides
    // whether a text is judged.
    if (stage->gate > 0)
        answers.length = static_cast<std::size_t>(stage->gate);
    return answers;
}

// Returns a pointer into stages, or null when no name matches. The pointer holds only as long as
// the list is not changed.
const EpisodeStage* EpisodePlayer::findStage(const std::string& name) const {
    for (const EpisodeStage& stage : stages)
        if (stage.name == name)
            return &stage;
    return nullptr;
}

// The index is the distance from the first element, so the argument must be an element of stages
// itself. A copy of a stage would give a meaningless result.
std::size_t EpisodePlayer::indexOf(const EpisodeStage& stage) const {
    return static_cast<std::size_t>(&stage - stages.data());
}

// The order of the list is the order of the story. With three stages, index 0 leads to
// stages[1].clip, while index 2 gives next = 3, which is past the end and selects endClip.
const engine::Ref<engine::ClipPlayer>& EpisodePlayer::nextClip(const EpisodeStage& stage) const {
    const std::size_t next = indexOf(stage) + 1;
    return next < stages.size() ? stages[next].clip : endClip;
}

// The last stage does not count up, so hintStage stays within the list: with three stages it goes
// 1, 2, 3 and remains 3 through the end clip.
void EpisodePlayer::advanceFrom(const EpisodeStage& stage) {
    if (indexOf(stage) + 1 < stages.size())
        ++hintStage;
}

engine::ObjectRef EpisodePlayer::hintOfStage() const {
    // hintStage counts from 1, the list from 0: stage 2 reads stages[1]. Values below 1 are turned
    // away before the cast, which would make a negative number huge. The empty reference is also
    // what a stage without a hint gives.
    if (hintStage < 1 || static_cast<std::size_t>(hintStage) > stages.size())
        return {};
    return stages[static_cast<std::size_t>(hintStage) - 1].hint;
}

// Lists for each stage the clips its answers can start, following the same rules as Answer and
// ReadInput, and names each reference by its place in the data, such as "stages/1/clip".
engine::StoryOutline EpisodePlayer::describeStory() const {
    engine::StoryOutline story;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const EpisodeStage& stage = stages[i];
        const std::string field = "stages/" + std::to_string(i);
        engine::StoryOutline::Stage outline{stageNamed(stage.name),
                                            outlined(stage.clip, field + "/clip"),
                                            outlined(stage.prompt, field + "/prompt"),
                                            outlined(stage.hint, field + "/hint"),
                                            {}};
        // The right outcome comes first and matches nextClip, but the choice is written out again
        // because the path of the clip is needed along with it.
        outline.starts.push_back(i + 1 < stages.size()
                                     ? outlined(stages[i + 1].clip, "stages/" + std::to_string(i + 1) + "/clip")
                                     : outlined(endClip, "endClip"));
        // Right answers have no failed clip and are passed over. On a text stage the answer list
        // is empty, and its one failed clip is added after this loop.
        for (std::size_t j = 0; j < stage.answers.size(); ++j)
            if (stage.answers[j].failedClip)
                outline.starts.push_back(
                    outlined(stage.answers[j].failedClip, field + "/answers/" + std::to_string(j) + "/failedClip"));
        if (stage.failedClip)
            outline.starts.push_back(outlined(stage.failedClip, field + "/failedClip"));
        story.stages.push_back(std::move(outline));
    }
    story.endClip = outlined(endClip, "endClip");
    story.offlineHidden = outlined(adsObject, "adsObject");
    return story;
}

} // namespace tapes::game
