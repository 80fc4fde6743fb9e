/*
 * Turns the drafts read from a story file into the finished story, or into a list of faults. The
 * order of the blocks ties each stage to the clip above it and makes the last clip the end clip;
 * the stages' answers and gates then mark the clips they play as failed clips. Only after that
 * does each clip get its media path, look and screen lines, because these steps need its role.
 * Faults are gathered across the steps, so one pass can report several, and clips and stages move
 * into the story only when there are none.
 */
#include "author/story_reading.h"

#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <algorithm>

namespace tapes::author::reading {

namespace {

using engine::quotedValue;

// Works in one pass over drafts it changes in place and, on success, empties by moving, so an
// instance is meant to run once.
class Assembler {
public:
    Assembler(Drafts& drafts, Story& story, Faults& faults) : m_drafts(drafts), m_story(story), m_faults(faults) {}

    void run() {
        // Missing entries have no line of their own, so their faults point to the start of the
        // file. The checks go on afterwards, so the other faults are reported as well.
        for (const char* entry : {"tape", "date", "clock", "store"})
            if (!m_drafts.given.count(entry))
                m_faults.add(TextPosition{1, 1}, "the tape has no " + entryWhat(entry) + ": write \"" + entry + ": " +
                                                     entryExample(entry) + "\" at the top of the file");
        // Nothing below makes sense without a stage, and the block list read further down with
        // back() must not be empty.
        if (m_drafts.stages.empty()) {
            m_faults.add(TextPosition{1, 1},
                         "the tape has no stage: write \"stage NAME: QUESTION\" after the clip whose "
                         "end asks it");
            return;
        }
        // A stage asks its question when the clip written directly above it ends.
        for (std::size_t b = 0; b < m_drafts.blocks.size(); ++b) {
            if (m_drafts.blocks[b].kind != BlockKind::Stage)
                continue;
            StoryStage& stage = m_drafts.stages[m_drafts.blocks[b].index].stage;
            // Testing b == 0 first keeps b - 1 from wrapping round. For the blocks clip, stage,
            // stage, the second stage is faulted because a stage, not a clip, stands above it.
            if (b == 0 || m_drafts.blocks[b - 1].kind != BlockKind::Clip) {
                m_faults.add(stage.at,
                             "the stage " + quotedValue(stage.name) +
                                 " is asked when the clip written directly above it ends, but " +
                                 (b == 0 ? std::string("there is none")
                                         : "above it is the stage " +
                                               quotedValue(m_drafts.stages[m_drafts.blocks[b - 1].index].stage.name)) +
                                 ": write its clip above it");
                continue;
            }
            // A stage that failed the test above keeps an empty clip name, which the role table
            // below uses to pass over it.
            stage.clip = m_drafts.clips[m_drafts.blocks[b - 1].index].clip.name;
        }
        // The last block must be a clip because the right answer of the last stage has to lead
        // somewhere. It also makes the index below one into the clips.
        const Block& last = m_drafts.blocks.back();
        if (last.kind == BlockKind::Stage) {
            m_faults.add(m_drafts.stages[last.index].stage.at,
                         "after the last stage comes the end clip, and the tape has none: "
                         "write the clip its right answer plays last, \"clip end: ...\"");
            return;
        }
        m_story.endClip = m_drafts.clips[last.index].clip.name;

        // Clip name to role. Main and End are entered before any stage is checked, so that an
        // answer naming one of those clips can be refused; checkStage adds the Failed ones.
        std::map<std::string, ClipRole> roles;
        std::map<std::string, std::string> usedBy; // a main clip -> its stage
        for (const StageDraft& draft : m_drafts.stages)
            if (!draft.stage.clip.empty()) {
                roles[draft.stage.clip] = ClipRole::Main;
                usedBy[draft.stage.clip] = draft.stage.name;
            }
        roles[m_story.endClip] = ClipRole::End;
        // All stages come before the clip loop: a clip still without a role after this is one that
        // nothing plays.
        for (StageDraft& draft : m_drafts.stages)
            checkStage(draft, roles, usedBy);
        for (ClipDraft& draft : m_drafts.clips) {
            const auto role = roles.find(draft.clip.name);
            // If an answer says "wrnog" and "wrong" was offered for it, the clip "wrong" has no
            // role only because of the misspelling. Reporting it as never playing would be a
            // second fault for one mistake.
            if (role == roles.end() && m_suggested.count(draft.clip.name))
                continue; // offered for a misspelt name already
            if (role == roles.end()) {
                m_faults.add(draft.clip.at,
                             "the clip " + quotedValue(draft.clip.name) +
                                 " never plays: no stage is written directly below it, no answer or gate "
                                 "names it, and it is not the last clip (the end clip); name it where it "
                                 "plays, or take it out");
                continue;
            }
            // The role must be set before finishClip, which picks the default look from it.
            draft.clip.role = role->second;
            finishClip(draft);
        }
        // Faults already in the list when the run began count too. The end clip's name may have
        // been set by now, but the story's clips and stages are left as they were.
        if (!m_faults.empty())
            return;
        for (ClipDraft& draft : m_drafts.clips)
            m_story.clips.push_back(std::move(draft.clip));
        for (StageDraft& draft : m_drafts.stages)
            m_story.stages.push_back(std::move(draft.stage));
    }

    /// A clip that a wrong answer or a gate plays: written, and none of the story's own clips.
    void checkFailedClip(const std::string& name, TextPosition at, std::map<std::string, ClipRole>& roles,
                         const std::map<std::string, std::string>& usedBy) {
        // An unknown name gets no role. The close names are remembered so that the clip loop in
        // run stays quiet about them.
        if (!m_drafts.clipNames.count(name)) {
            std::vector<std::string> names;
            for (const ClipDraft& clip : m_drafts.clips)
                names.push_back(clip.clip.name);
            for (const std::string& close : engine::text::closeNames(name, names))
                m_suggested.insert(close);
            m_faults.add(at, "no clip is named " + quotedValue(name) + engine::text::didYouMean(name, names) +
                                 "; a wrong answer plays a clip written in the file, \"clip " + name +
                                 ": NARRATION\" (after the stage, say)");
            return;
        }
        const auto role = roles.find(name);
        // The name is certain to be in usedBy, since run fills both maps together for main clips,
        // so at() does not throw here.
        if (role != roles.end() && role->second == ClipRole::Main) {
            m_faults.add(at, "the clip " + quotedValue(name) + " is the clip of the stage " +
                                 quotedValue(usedBy.at(name)) +
                                 " (written directly above it); a wrong answer plays a clip of its own");
            return;
        }
        if (role != roles.end() && role->second == ClipRole::End) {
            m_faults.add(at, "the clip " + quotedValue(name) +
                                 " is the end clip (the last one written); a wrong answer plays a clip of its own");
            return;
        }
        // A clip that is Failed already passes the tests above and is set again, so several
        // answers and gates may share one.
        roles[name] = ClipRole::Failed;
    }

    // Checks how a stage is answered and gives the clips of its wrong answers or gate their role.
    // The two early returns leave exactly one of answers and words filled for the rest of the
    // method.
    void checkStage(StageDraft& draft, std::map<std::string, ClipRole>& roles,
                    const std::map<std::string, std::string>& usedBy) {
        StoryStage& stage = draft.stage;
        const std::string named = "the stage " + quotedValue(stage.name);
        if (stage.answers.empty() && stage.words.empty()) {
            m_faults.add(stage.at, named +
                                       " has no answer: give it buttons (\"answer: LABEL -> right\", ...) or the words "
                                       "its text field takes (\"words: yes, no\")");
            return;
        }
        if (!stage.answers.empty() && !stage.words.empty()) {
            m_faults.add(stage.words.front().at, named +
                                                     " has buttons and words; a stage is answered by buttons or by a "
                                                     "text field: take out one of them");
            return;
        }
        if (!stage.answers.empty()) {
            if (stage.gate > 0)
                m_faults.add(stage.gateAt, named + " is answered by buttons; only a stage with words has a gate");
            if (!stage.field.empty())
                m_faults.add(stage.fieldAt, named + " is answered by buttons; \"field\" is what a text field shows");
            bool anyRight = false;
            // The loop does not stop at the first right answer: each wrong one after it still
            // needs its clip checked and marked. Several right answers are accepted.
            for (const StoryAnswer& answer : stage.answers) {
                anyRight = anyRight || answer.right;
                if (!answer.right)
                    checkFailedClip(answer.failedClip, answer.clipAt, roles, usedBy);
            }
            if (!anyRight)
                m_faults.add(stage.at, named +
                                           " has no right answer, so the story stops there: mark the one that goes on "
                                           "with \"-> right\"");
            return;
        }
        // A gate of 0 means the stage has none. With a gate of 4, the word "maybe" is faulted for
        // its 5 characters, and the other words are still checked. The gate's clip follows the
        // same rules as a wrong answer's.
        if (stage.gate > 0) {
            for (const StoryWord& word : stage.words) {
                const std::size_t length = charCount(word.word);
                if (length != stage.gate)
                    m_faults.add(word.at, "the word " + quotedValue(word.word) + " has " + std::to_string(length) +
                                              " characters, but the gate is " + std::to_string(stage.gate) + " (line " +
                                              std::to_string(stage.gateAt.line) +
                                              "): every word of a gated stage has the gate's length");
            }
            checkFailedClip(stage.gateClip, stage.gateClipAt, roles, usedBy);
        }
    }

    /// The clip's media path, look and narration as it is shown.
    void finishClip(ClipDraft& draft) {
        StoryClip& clip = draft.clip;
        // For the scene "Tape-One" and the clip "Wrong-Door" the path becomes
        // "tape_one/wrong_door.mp4". No path was written, so a fault about it points to the clip
        // itself.
        if (!draft.mediaGiven) {
            clip.media = mediaName(m_story.scene) + "/" + mediaName(clip.name) + ".mp4";
            clip.mediaAt = clip.at;
        }
        // Two names can end in one path: "side-door" and "side_door" both give "side_door.mp4",
        // and one clip would overwrite the other's file. The map holds the clips finished so far,
        // so the fault falls on the later one.
        if (const auto it = m_media.find(clip.media); it != m_media.end())
            m_faults.add(clip.mediaAt, "the clip " + quotedValue(clip.name) + " would be made into " +
                                           quotedValue(clip.media) + ", which is the clip " + quotedValue(it->second) +
                                           "'s; give one of them its own media path, \"clip " + clip.name +
                                           " (FOLDER/NAME.mp4): ...\"");
        m_media[clip.media] = clip.name;
        if (!draft.lookGiven)
            clip.look = clip.role == ClipRole::Main ? "main" : clip.role == ClipRole::Failed ? "failed" : "end";
        if (draft.narration.empty()) {
            m_faults.add(clip.at,
                         "the clip " + quotedValue(clip.name) +
                             " says nothing: write its narration after the \":\" or on lines indented under it");
            return;
        }
        clip.narrationAt = draft.narration.front().at;
        // Sentences are checked on the text as written, before tidying, so that the reported
        // columns match the file.
        for (const StoryLine& line : draft.narration)
            checkSentences(line);
        // A narration on a single line is broken into screen lines here; one written over several
        // lines keeps the breaks it was given.
        if (draft.narration.size() == 1) {
            clip.narration = tidied(draft.narration.front().text);
            clip.lines = storyScreenLines(clip.narration);
            // A piece still too long after the breaking is a word that cannot be split. Only the
            // first is reported, and the line count is then not looked at.
            for (const std::string& shown : clip.lines)
                if (charCount(shown) > kStoryLineChars) {
                    m_faults.add(clip.narrationAt, "the word " + quotedValue(shown) +
                                                       " is longer than a line on screen (" +
                                                       std::to_string(kStoryLineChars) + " characters)");
                    return;
                }
            if (clip.lines.size() > kStoryLines)
                m_faults.add(clip.narrationAt, "the narration of " + quotedValue(clip.name) + " takes " +
                                                   std::to_string(clip.lines.size()) + " lines of " +
                                                   std::to_string(kStoryLineChars) + " characters on screen; at most " +
                                                   std::to_string(kStoryLines) + " fit the clip: shorten it");
            return;
        }
        // Written over several lines: each is a line on screen, as written.
        for (std::size_t i = 0; i < draft.narration.size(); ++i) {
            const StoryLine& line = draft.narration[i];
            const std::size_t chars = charCount(line.text);
            // The index counts from 0, so this is the first line too many: with a limit of 3 it
            // would be the fourth. One fault covers all that follow.
            if (i == kStoryLines) {
                m_faults.add(line.at, "the clip " + quotedValue(clip.name) + " shows at most " +
                                          std::to_string(kStoryLines) + " lines on screen, and this is the " +
                                          std::to_string(i + 1) + "th: shorten the narration");
                return;
            }
            // The position is that of the first character that does not fit. The loop goes on, so
            // each overlong line gets its own fault.
            if (chars > kStoryLineChars)
                m_faults.add(
                    TextPosition{line.at.line, line.at.column + kStoryLineChars},
                    "this line of the narration is " + std::to_string(chars) +
                        " characters long; a line on screen "
                        "holds " +
                        std::to_string(kStoryLineChars) +
                        ": break it in two (or write the whole narration on one line to have it broken for you)");
            // The narration joins the lines with single spaces, "Hello." and "Come in." giving
            // "Hello. Come in.", while the screen lines stay apart.
            clip.narration += (i == 0 ? "" : " ") + tidied(line.text);
            clip.lines.push_back(tidied(line.text));
        }
    }

    /// The captions show a narration sentence by sentence: each ends with ".", "?" or "!" and one space before the
    /// next.
    void checkSentences(const StoryLine& line) {
        const std::string& text = line.text;
        // Stops one short of the end, so a closing mark needs nothing after it and an empty line
        // is passed over.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const bool ends = text[i] == '.' || text[i] == '?' || text[i] == '!';
            const char next = text[i + 1];
            // A following mark is allowed, so "Wait..." and "What?!" pass, but "3.5" is reported
            // like a missing space.
            if (ends && next != ' ' && next != '.' && next != '?' && next != '!') {
                // The column is that of the character after the mark: in "Stop.Go" starting at
                // column 3, five characters come first, so the fault points to column 8, the "G".
                const std::size_t column = line.at.column + charCount(std::string_view(text).substr(0, i + 1));
                m_faults.add(TextPosition{line.at.line, column},
                             "after " + quotedValue(text.substr(i, 1)) + " comes " +
                                 quotedValue(text.substr(i + 1, 1)) +
                                 ": a sentence ends at \".\", \"?\" or \"!\" and one space comes before the next (the "
                                 "captions show the narration sentence by sentence)");
                return;
            }
        }
    }

    /// A name as a folder or file of the media folder: lower case, "_" for "-".
    static std::string mediaName(const std::string& name) {
        std::string out = lowerAscii(name);
        std::replace(out.begin(), out.end(), '-', '_');
        return out;
    }

    // These three belong to the caller and must outlive the run.
    Drafts& m_drafts;
    Story& m_story;
    Faults& m_faults;
    // Filled by finishClip as run goes through the clips.
    std::map<std::string, std::string> m_media; ///< media path -> clip
    // Filled while the stages are checked and read only afterwards, in the clip loop.
    std::set<std::string> m_suggested;          ///< clips offered for a misspelt name
};

} // namespace

// The caller learns the outcome from the fault list: the story is complete only if that is empty.
// Afterwards the drafts' clips and stages may have been moved from and should not be read.
void assembleStory(Drafts& drafts, Story& story, Faults& faults) {
    Assembler(drafts, story, faults).run();
}

} // namespace tapes::author::reading
