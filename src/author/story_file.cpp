/*
 * Turns the text of a story file into a Story, collecting faults with their line and column
 * instead of stopping at the first. The text is split into lines, and each line is routed by its
 * indent, its first word and the clip or stage currently open. Clips and stages gather as drafts,
 * which are assembled into the story only when no line or block was left out; whatever faults were
 * noted are thrown together at the end. Beside the reader stand lookups by name, the rule that
 * makes a scene name from a file name, and the wrapping of narration into screen lines.
 */
#include "author/story_file.h"

#include "author/story_reading.h"
#include "platform/engine/data_error.h"
#include "platform/engine/device.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace tapes::author {

namespace {

using engine::DataError;
using engine::quotedValue;
using namespace reading;

// Must be in lower case: what the writer gives is lower-cased before it is compared with these.
// Messages list and suggest them as they stand here.
const std::vector<std::string> kLooks{"main", "failed", "end"};

// Reads one text and is then spent, because `read` moves the story out. Its state between lines is
// `m_current`, the open clip or stage, and the drafts that it indexes.
class Reader {
public:
    // `file` is copied into `m_file` and only then moved into `m_faults`. That works because
    // `m_file` is declared before `m_faults`; swapping the two members would copy an emptied
    // string.
    Reader(std::string file, std::string scene) : m_file(file), m_faults(std::move(file)) {
        m_story.scene = std::move(scene);
    }

    // Faults in the text do not end the read, so a writer sees many of them at once. TooManyFaults
    // is the way out early; it is caught here without a message of its own, because what was noted
    // so far is thrown afterwards.
    Story read(std::string_view text) {
        m_story.file = m_file;
        try {
            checkScene();
            if (text.size() > kMaxStoryFileBytes) {
                // The size is tested before the text is split, so an oversized file costs no
                // parsing. The fault is about the file as a whole and therefore stands at its
                // first line and column.
                m_faults.add(TextPosition{1, 1}, "the file is " + std::to_string(text.size()) +
                                                     " bytes long; a story file holds at most " +
                                                     std::to_string(kMaxStoryFileBytes) +
                                                     " (a tape of 60 lines is about 3,000): is it the right file?");
                throw TooManyFaults{};
            }
            // Faults found while splitting do not keep the lines from being read, so their own
            // faults are reported in the same run.
            const std::vector<Line> lines = splitLines(text, m_faults);
            // Taken before the lines are read: it is false after a fault in the scene name or in
            // the splitting, and assembly is then skipped. Faults within single entries do not
            // change it, so assembly still runs and adds its own to theirs.
            const bool whole = m_faults.empty();
            for (const Line& line : lines)
                readLine(line);
            // readLine notices a refused block when the next line that is neither blank nor a note
            // arrives. The last block of the file has no such line, so it is looked at here.
            if (m_current && m_current->isRefused())
                m_blockRefused = true;
            // With a line, a clip or a stage left out, what the tape as a whole lacks may be there: its faults come
            // first.
            if (whole && !m_blockRefused)
                assembleStory(m_drafts, m_story, m_faults);
        } catch (const TooManyFaults&) {
        }
        // Comes after the catch, so it covers both the normal end and the early way out. The story
        // is moved out only once this has let it pass.
        m_faults.throwAny();
        return std::move(m_story);
    }

private:
    /// Where the next line stands: under the stage or after the clip being read.
    [[nodiscard]] Where where() const {
        // Goes by the kind of the open block even when that block was refused, so the lines after
        // a faulty stage are still read as a stage's lines.
        return Where{m_current && m_current->kind == BlockKind::Stage, m_current && m_current->kind == BlockKind::Clip};
    }

    // The fault lies in the file's name and not in its text, so it is placed at the first line and
    // column.
    void checkScene() {
        if (!isUsableName(m_story.scene))
            m_faults.add(TextPosition{1, 1}, "the file's name makes the scene name " + quotedValue(m_story.scene) +
                                                 ", which other files and commands write (--scene NAME); name the file "
                                                 "with letters, digits, \"_\" and \"-\" only, at most " +
                                                 std::to_string(kMaxStoryNameChars) + " of them, and \".tape\"");
    }

    void readLine(const Line& line) {
        const std::string& text = line.text;
        // Blank lines and notes leave `m_current` alone, so they may stand inside a clip or stage
        // without ending it. A line starting with "#" is a note inside a clip as well, never
        // narration.
        if (line.indent == text.size() || text[line.indent] == '#')
            return; // blank, or a note
        // Done before the line is acted on, because the line may replace or reset `m_current` and
        // the refusal would then be forgotten.
        if (m_current && m_current->isRefused())
            m_blockRefused = true;
        if (line.indent > 0) {
            if (m_current && m_current->isRefused())
                return; // the lines of a clip or stage whose first line was at fault: one fault is enough
            // Under a clip an indented line is narration whatever it says: it is stored without
            // being read as an entry, so words such as "answer:" are plain text there.
            if (m_current && m_current->kind == BlockKind::Clip) {
                ClipDraft& clip = m_drafts.clips[m_current->index];
                clip.narration.push_back(StoryLine{trimmed(text), line.at(line.indent)});
                return;
            }
            // Under a stage an indented line is an entry of that stage. When no head can be read
            // from it, the line is dropped and the stage stays open.
            if (m_current && m_current->kind == BlockKind::Stage) {
                if (auto head = readHead(line, line.indent, where(), m_faults))
                    readStageEntry(line, *head);
                return;
            }
            // Reached at the top of the file or after an entry of the tape, since these leave no
            // block open.
            m_faults.add(line.at(line.indent),
                         "this line is indented, so it goes on with the clip or stage above it, but "
                         "there is none above it; start it at the start of the line");
            return;
        }
        // A line at the margin. One without a readable head leaves the open block as it was, so
        // the lines after it still go to that block.
        auto head = readHead(line, 0, where(), m_faults);
        if (!head)
            return;
        const std::string& word = head->word;
        if (word == "clip") {
            readClip(line, *head);
        } else if (word == "stage") {
            readStage(line, *head);
        } else if (std::find(kTapeEntries.begin(), kTapeEntries.end(), word) != kTapeEntries.end()) {
            // The tape's entries may stand anywhere at the margin, also between stages; they close
            // the block above them.
            readTapeEntry(line, *head);
        } else if (std::find(kStageEntries.begin(), kStageEntries.end(), word) != kStageEntries.end()) {
            // The stage above was refused for its first line, so its entries are dropped without a
            // further fault, as the indented ones are.
            if (m_current && m_current->kind == BlockKind::Stage && m_current->isRefused())
                return;
            // A stage's entries are taken at the margin too, so forgetting to indent them does no
            // harm as long as their stage is the open block. After a clip or a tape entry the same
            // line is a fault.
            if (m_current && m_current->kind == BlockKind::Stage)
                readStageEntry(line, *head);
            else
                m_faults.add(line.at(0), quotedValue(word) +
                                             " belongs to a stage: write it under the line \"stage NAME: "
                                             "QUESTION\" of the stage it is part of");
        }
    }

    /// Notes a fault and returns false when `head` has a name or details that its entry does not take.
    bool refuseNameAndDetails(const Line& line, const Head& head, bool takesName) {
        // Callers stop reading the entry when this returns false, so a line gets one fault for its
        // form and none for the values that would have been misread from it.
        if (!takesName && head.hasName()) {
            m_faults.add(line.at(head.nameAt), quotedValue(head.word) + " takes no name: write \"" + head.word +
                                                   usage(head.word) + "\" (is a \":\" missing after " +
                                                   quotedValue(head.word) + "?)");
            return false;
        }
        if (head.hasDetails()) {
            // `detailsAt` is where the text inside the brackets starts, so one less puts the fault
            // on the bracket.
            m_faults.add(line.at(head.detailsAt - 1), quotedValue(head.word) +
                                                          " takes nothing in brackets; only a clip does: its media "
                                                          "path and its look");
            return false;
        }
        return true;
    }

    // Shared by the names of clips, stages, answers and hints and by the clips that answers and
    // gates lead to. `at` is the offset of the name in the line, and `what` completes the message.
    bool checkName(const Line& line, std::size_t at, const std::string& name, const std::string& what) {
        if (isUsableName(name))
            return true;
        // Picks the reason for the message: a name over the limit is called too long even if it
        // also has characters that are not allowed.
        std::string why = name.size() > kMaxStoryNameChars
                              ? "is longer than " + std::to_string(kMaxStoryNameChars) + " characters"
                              : "may hold letters, digits, \"_\" and \"-\" only";
        m_faults.add(line.at(at), "the name " + quotedValue(name) + " of " + what + " " + why +
                                      " (it is written in other entries and in commands)");
        return false;
    }

    // ---- The tape's own entries ----------------------------------------------------------------------------

    void readTapeEntry(const Line& line, const Head& head) {
        // From here on an indented line or a stage's entry is a fault until another clip or stage
        // starts. A refused block above has already been noted by readLine, so the reset loses
        // nothing.
        m_current.reset(); // what follows belongs to the tape, not to the clip or stage above
        if (!refuseNameAndDetails(line, head, false))
            return;
        // The last choice takes whatever is not one of the first three words. A new word in
        // kTapeEntries would land in the store link unless it gets a choice of its own here.
        StoryLine* target = head.word == "tape"    ? &m_story.title
                            : head.word == "date"  ? &m_story.date
                            : head.word == "clock" ? &m_story.clock
                                                   : &m_story.store;
        const TextPosition at = line.at(head.textAt);
        // The position of the first entry is kept so that the message can name its line. The first
        // one stands; the repeated one is dropped.
        if (auto it = m_drafts.given.find(head.word); it != m_drafts.given.end()) {
            m_faults.add(line.at(0), "the tape's " + entryWhat(head.word) + " is given already, on line " +
                                         std::to_string(it->second.line) + "; give it once");
            return;
        }
        // Noted before the text is looked at, so an entry that is given but faulty still counts as
        // given, and a second one is reported as a repeat.
        m_drafts.given[head.word] = line.at(0);
        if (head.text.empty()) {
            m_faults.add(at, "the tape's " + entryWhat(head.word) + " is empty; write \"" + head.word + ": " +
                                 entryExample(head.word) + "\"");
            return;
        }
        // Counted in characters, not bytes, since the limits are about what fits on the screen.
        // The checks from here on note their faults without returning, so the text is stored
        // either way and reading goes on.
        const std::size_t chars = charCount(head.text);
        if (head.word == "tape" && chars > kMaxStoryTitleChars)
            m_faults.add(at, "the title " + quotedValue(head.text) + " is " + std::to_string(chars) +
                                 " characters long; at most " + std::to_string(kMaxStoryTitleChars) +
                                 " fit the heading of the tape's first clip (\"TAPE 4 - TITLE\"): shorten it");
        if (head.word == "date" && chars > kMaxStoryDateChars)
            m_faults.add(at, "the date " + quotedValue(head.text) + " is " + std::to_string(chars) +
                                 " characters long; at most " + std::to_string(kMaxStoryDateChars) +
                                 " fit the VCR overlay (e.g. \"NOV.13 1994\")");
        if (head.word == "clock" && !isClock(head.text))
            m_faults.add(at, "the clock " + quotedValue(head.text) +
                                 " is not a time of day HH:MM:SS (the VCR overlay's clock at the tape's start), e.g. "
                                 "\"02:14:00\"");
        // Filled by isWebLink when it refuses the link, and put in brackets in the message.
        std::string reason;
        if (head.word == "store" && !engine::Device::isWebLink(head.text, &reason))
            m_faults.add(at, "the store link " + quotedValue(head.text) + " is not a web link (" + reason +
                                 "); write the https link of the tape's store listing");
        *target = StoryLine{head.text, at};
    }

    static bool isClock(const std::string& text) {
        // The exact length comes first, so the fixed positions used below all lie within the text.
        // It also rules out short forms such as "2:14:00".
        if (text.size() != 8 || text[2] != ':' || text[5] != ':')
            return false;
        for (const std::size_t i : {0, 1, 3, 4, 6, 7})
            if (text[i] < '0' || text[i] > '9')
                return false;
        // Hours need the number, as 24 to 29 pass a test of digits alone; for minutes and seconds
        // a first digit up to 5 is enough. "23:59:59" passes, "24:00:00" fails with hours 24, and
        // "10:60:00" fails at its '6'.
        const int hours = (text[0] - '0') * 10 + (text[1] - '0');
        return hours < 24 && text[3] <= '5' && text[6] <= '5';
    }

    // ---- Clips ---------------------------------------------------------------------------------------------

    void readClip(const Line& line, const Head& head) {
        // Each early return below leaves the clip refused. The lines under it are then skipped in
        // silence, and the story is not assembled.
        m_current = Block{BlockKind::Clip, Block::kRefused}; // until its first line is found good
        if (!head.hasName()) {
            m_faults.add(line.at(0),
                         "a clip needs a name: write \"clip NAME: NARRATION\" (the name is how answers call it)");
            return;
        }
        if (!checkName(line, head.nameAt, head.name, "a clip"))
            return;
        if (m_drafts.clips.size() >= kMaxStoryClips) {
            m_faults.add(line.at(0), "a tape has at most " + std::to_string(kMaxStoryClips) + " clips");
            return;
        }
        // `clipNames` leads to the index of the earlier draft, from which the line of its name is
        // taken. The comparison is exact, so "Rope" and "rope" are two clips.
        if (const auto it = m_drafts.clipNames.find(head.name); it != m_drafts.clipNames.end()) {
            m_faults.add(line.at(head.nameAt), "another clip is named " + quotedValue(head.name) + ", on line " +
                                                   std::to_string(m_drafts.clips[it->second].clip.at.line) +
                                                   "; each clip is written once (answers name it again)");
            return;
        }
        // readAnswer compares the target with "right" in lower case, so an answer could never lead
        // to a clip named "Right" or "RIGHT" either.
        if (lowerAscii(head.name) == "right") {
            m_faults.add(line.at(head.nameAt),
                         "a clip may not be named " + quotedValue(head.name) + ": \"-> right\" marks the right answer");
            return;
        }
        ClipDraft draft;
        draft.clip.name = head.name;
        draft.clip.at = line.at(head.nameAt);
        // Faulty details refuse the whole clip. The name has not been registered at this point, so
        // a later clip of the same name is not called a repeat.
        if (head.hasDetails() && !readClipDetails(line, head, draft))
            return;
        // Text on the clip's first line becomes the first line of its narration, and the indented
        // lines below are added after it. Without such text the narration starts with those lines.
        if (!head.text.empty())
            draft.narration.push_back(StoryLine{trimmed(line.text.substr(head.textAt)), line.at(head.textAt)});
        // The size before the push is the index the draft is about to get. It goes into both
        // `clipNames` and the block, so the push has to come last.
        m_drafts.clipNames[head.name] = m_drafts.clips.size();
        // `blocks` keeps clips and stages in one list in the order written, which the two separate
        // lists of drafts cannot show.
        m_drafts.blocks.push_back(Block{BlockKind::Clip, m_drafts.clips.size()});
        m_current = m_drafts.blocks.back();
        m_drafts.clips.push_back(std::move(draft));
    }

    /// "(ep1/scene1.mp4, failed)": a media path and a look, either or both.
    bool readClipDetails(const Line& line, const Head& head, ClipDraft& draft) {
        // Walks the items between commas. The loop also runs when `start` equals the length, so a
        // trailing comma or empty brackets yield an empty item, which is then refused as an
        // unknown detail.
        std::size_t start = 0;
        const std::string& details = head.details;
        while (start <= details.size()) {
            std::size_t end = details.find(',', start);
            if (end == std::string::npos)
                end = details.size();
            // Finds where the item's own text begins, for the position of a fault. In
            // "ep1/scene1.mp4, failed" the second item starts at 15, after the comma, and its text
            // at 16. A blank item is placed at its end.
            const std::size_t lead = details.find_first_not_of(' ', start);
            const std::size_t itemStart = lead == std::string::npos || lead > end ? end : lead;
            const std::string item = tidied(details.substr(start, end - start));
            const TextPosition at = line.at(head.detailsAt + itemStart);
            // Looks are tried first and in either case; "Failed" is stored as "failed".
            // `lookGiven` records that the writer chose the look.
            if (std::find(kLooks.begin(), kLooks.end(), lowerAscii(item)) != kLooks.end()) {
                draft.clip.look = lowerAscii(item);
                draft.lookGiven = true;
            } else if (item.find('/') != std::string::npos || item.ends_with(".mp4")) {
                // A slash or the ending .mp4 shows that a path was meant, so a badly written one
                // gets the message about paths and not the one about unknown details.
                if (!isMediaPath(item)) {
                    m_faults.add(at,
                                 "the media path " + quotedValue(item) +
                                     " is not a path in the media folder of lower-case names ending in .mp4 (letters, "
                                     "digits and \"_\"), e.g. \"ep4/rope.mp4\"");
                    return false;
                }
                draft.clip.media = item;
                draft.clip.mediaAt = at;
                draft.mediaGiven = true;
            } else {
                m_faults.add(at, "unknown detail " + quotedValue(item) + " of a clip" +
                                     engine::text::didYouMean(lowerAscii(item), kLooks) +
                                     "; in brackets a clip gives its media path (FOLDER/NAME.mp4) and its look (" +
                                     joined(kLooks, " or ") + ")");
                return false;
            }
            start = end + 1;
        }
        return true;
    }

    static bool isMediaPath(const std::string& path) {
        // Refuses a bare ".mp4", which has the ending but no name in front of it.
        if (!path.ends_with(".mp4") || path.size() <= 4)
            return false;
        const std::string stem = path.substr(0, path.size() - 4);
        std::size_t segment = 0;
        // Runs one step past the last character, so the last segment gets the same test for being
        // empty as those that end in a slash.
        for (std::size_t i = 0; i <= stem.size(); ++i) {
            if (i == stem.size() || stem[i] == '/') {
                // An empty segment: a slash at the start, at the end or twice in a row. For
                // "ep4/rope" the segments start at 0 and 4 and end at 3 and 8, so both have text.
                if (i == segment)
                    return false;
                segment = i + 1;
                continue;
            }
            // Dots are not among the allowed characters, so a path with "..", or with a second dot
            // before the ending, is refused here.
            const char c = stem[i];
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        }
        return true;
    }

    // ---- Stages --------------------------------------------------------------------------------------------

    void readStage(const Line& line, const Head& head) {
        // As with a clip, each early return leaves the stage refused and its entries unread, so
        // one bad first line does not set off a fault for each line below it.
        m_current = Block{BlockKind::Stage, Block::kRefused}; // until its first line is found good
        if (!head.hasName()) {
            m_faults.add(
                line.at(0),
                "a stage needs a name: write \"stage NAME: QUESTION\" (the name is its prompt's, as --at and the "
                "runner write it)");
            return;
        }
        if (!refuseNameAndDetails(line, head, true) || !checkName(line, head.nameAt, head.name, "a stage"))
            return;
        if (m_drafts.stages.size() >= kMaxStoryStages) {
            m_faults.add(line.at(0), "a tape has at most " + std::to_string(kMaxStoryStages) + " stages");
            return;
        }
        if (const auto it = m_stageNames.find(head.name); it != m_stageNames.end()) {
            m_faults.add(line.at(head.nameAt), "another stage is named " + quotedValue(head.name) + ", on line " +
                                                   std::to_string(m_drafts.stages[it->second].stage.at.line) +
                                                   "; give each stage a name of its own");
            return;
        }
        // Noted without returning: the stage has a usable name, so it is kept and the faults in
        // its entries show in the same run.
        if (head.text.empty())
            m_faults.add(line.at(head.textAt), "the stage " + quotedValue(head.name) +
                                                   " asks nothing: write its question after the \":\", \"stage " +
                                                   head.name + ": What do you do?\"");
        StageDraft draft;
        draft.stage.name = head.name;
        draft.stage.at = line.at(head.nameAt);
        draft.stage.question = head.text;
        draft.stage.questionAt = line.at(head.textAt);
        // As for clips, the index is the size before the draft is pushed, so the push stays at the
        // end.
        m_stageNames[head.name] = m_drafts.stages.size();
        m_drafts.blocks.push_back(Block{BlockKind::Stage, m_drafts.stages.size()});
        m_current = m_drafts.blocks.back();
        m_drafts.stages.push_back(std::move(draft));
    }

    void readStageEntry(const Line& line, const Head& head) {
        // Callers have made sure that a stage is open and not refused; a refused block's index
        // leads to no draft.
        StageDraft& draft = m_drafts.stages[m_current->index];
        StoryStage& stage = draft.stage;
        const std::string& word = head.word;
        // The word may be a known one that belongs at the margin, such as "date" indented under a
        // stage. The stage stays open for the lines that follow.
        if (std::find(kStageEntries.begin(), kStageEntries.end(), word) == kStageEntries.end()) {
            m_faults.add(line.at(head.wordAt),
                         quotedValue(word) +
                             " is an entry of the tape, not of a stage: write it at the start of a line");
            return;
        }
        const bool takesName = word == "answer" || word == "hint";
        if (!refuseNameAndDetails(line, head, takesName))
            return;
        // A stage may have several answers, so only the other entries are held to one each.
        if (word != "answer") {
            if (const auto it = draft.given.find(word); it != draft.given.end()) {
                m_faults.add(line.at(head.wordAt), "the stage " + quotedValue(stage.name) + " has its " + word +
                                                       " already, on line " + std::to_string(it->second.line) +
                                                       "; give it once");
                return;
            }
            // Marked before the entry is read, so a faulty "words" line still counts, and a second
            // one is reported as a repeat.
            draft.given[word] = line.at(head.wordAt);
        }
        // The last branch takes what is left of kStageEntries, so a new word in that list needs a
        // branch of its own before it.
        if (word == "answer")
            readAnswer(line, head, stage);
        else if (word == "words")
            readWords(line, head, stage);
        else if (word == "gate")
            readGate(line, head, stage);
        else if (word == "field")
            readField(line, head, stage);
        else
            readHint(line, head, draft);
    }

    /// `LABEL -> TARGET`, split at the last arrow; nothing (a fault noted) without one.
    std::optional<std::pair<std::string, std::string>> splitArrow(const Line& line, const Head& head,
                                                                  std::size_t& targetAt) {
        // Searching from the end lets a label contain an arrow: "Go -> back -> rope" gives the
        // label "Go -> back" and the target "rope". An arrow before the entry's text does not
        // count.
        const std::size_t arrow = line.text.rfind("->");
        if (arrow == std::string::npos || arrow < head.textAt) {
            m_faults.add(line.at(head.textAt),
                         "expected \"->\" and where it leads: \"" + head.word + usage(head.word) + "\"");
            return std::nullopt;
        }
        // The offset of the target itself, past the spaces after the arrow, so that callers can
        // place a fault on the target and not on the arrow.
        targetAt = skipSpaces(line.text, arrow + 2);
        return std::make_pair(tidied(line.text.substr(head.textAt, arrow - head.textAt)),
                              tidied(line.text.substr(arrow + 2)));
    }

    void readAnswer(const Line& line, const Head& head, StoryStage& stage) {
        std::size_t targetAt = 0;
        auto parts = splitArrow(line, head, targetAt);
        if (!parts)
            return;
        auto& [label, target] = *parts;
        StoryAnswer answer;
        answer.label = label;
        // The answer stands at its name if it has one and at its label otherwise; the message
        // about a repeated name uses this place.
        answer.at = line.at(head.hasName() ? head.nameAt : head.textAt);
        if (label.empty()) {
            m_faults.add(line.at(head.textAt), "the answer has no label: write the button's text before the \"->\"");
            return;
        }
        if (head.hasName()) {
            if (!checkName(line, head.nameAt, head.name, "an answer"))
                return;
            answer.name = head.name;
        } else {
            // Without a name of its own the answer is called after its label. A label with no
            // ASCII letters or digits gives an empty name, so the message asks for a name in place
            // of finding fault with one that was never written.
            answer.name = nameFromLabel(label);
            if (!isUsableName(answer.name)) {
                m_faults.add(line.at(head.textAt),
                             "the label " + quotedValue(label) +
                                 " makes no name for the answer (letters and digits); give it one: "
                                 "\"answer NAME: " +
                                 label + " -> ...\"");
                return;
            }
        }
        // Names need to differ within one stage only. Two labels may look different and still
        // clash: "Left door" and "Left door!" both become "left-door".
        for (const StoryAnswer& other : stage.answers)
            if (other.name == answer.name) {
                m_faults.add(answer.at, "another answer of the stage " + quotedValue(stage.name) + " is named " +
                                            quotedValue(answer.name) + " (line " + std::to_string(other.at.line) +
                                            "); give one a name of its own: \"answer NAME: " + label + " -> ...\"");
                return;
            }
        const TextPosition at = line.at(targetAt);
        if (target.empty()) {
            m_faults.add(
                at, "the answer " + quotedValue(label) +
                        " leads nowhere: write \"-> right\" for the right one, or \"-> CLIP\" with the clip a wrong "
                        "one plays");
            return;
        }
        // Accepted in either case. How many right answers a stage has is not looked at here, as
        // the stage is still being read.
        if (lowerAscii(target) == "right") {
            answer.right = true;
        } else {
            // Only the form of the clip's name is tested, not whether such a clip exists, because
            // the clip may be written further down in the file.
            if (!checkName(line, targetAt, target, "a clip"))
                return;
            answer.failedClip = target;
            answer.clipAt = at;
        }
        stage.answers.push_back(std::move(answer));
    }

    /// "Left door" -> "left-door": lower-case letters and digits, every other run of characters one "-".
    static std::string nameFromLabel(const std::string& label) {
        // A dash is put off until another letter or digit follows, so none stands at the start or
        // the end, and a run of other characters gives just one: " Go!! now." becomes "go-now".
        std::string name;
        bool dash = false;
        for (const char c : label) {
            // Works on bytes and lowers ASCII only. The bytes of an accented letter count as other
            // characters, so "Café 2" becomes "caf-2".
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
                if (dash && !name.empty())
                    name += '-';
                dash = false;
                name += lower;
            } else {
                dash = true;
            }
        }
        return name;
    }

    void readWords(const Line& line, const Head& head, StoryStage& stage) {
        if (head.text.empty()) {
            m_faults.add(line.at(head.textAt), "no words: write the words the text field takes, \"words: yes, no\"");
            return;
        }
        // Walks the line itself and not the head's text, so that offsets into it give the column
        // of each word directly.
        std::size_t start = head.textAt;
        const std::string& text = line.text;
        while (start <= text.size()) {
            std::size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            // Where the word's text starts. For a blank word the spaces may run past its end, so
            // its place is held to that end below.
            const std::size_t lead = skipSpaces(text, start);
            const std::string word = tidied(text.substr(start, end - start));
            const TextPosition at = line.at(std::min(lead, end));
            // Moved on before the checks, because several of them go on to the next word with
            // `continue`; advancing at the end of the loop would make those repeat the same word
            // forever.
            start = end + 1;
            if (word.empty()) {
                m_faults.add(at, "an empty word between commas; write each word once, \"words: yes, no\"");
                continue;
            }
            // Returns instead of going on, so a list that is far too long gives one fault and not
            // one for each word beyond the limit.
            if (stage.words.size() >= kMaxStoryWords) {
                m_faults.add(at, "a stage takes at most " + std::to_string(kMaxStoryWords) + " words");
                return;
            }
            // The comparison is made only when lowering gives a result. The message offers the
            // lowered form, ready to be written.
            const auto lowered = engine::text::toLower(word);
            if (lowered && *lowered != word) {
                m_faults.add(
                    at, "the word " + quotedValue(word) +
                            " is not in lower case: what the player types is lower-cased before it is compared, so "
                            "it could never match; write " +
                            quotedValue(*lowered));
                continue;
            }
            if (charCount(word) > kMaxStoryWordChars) {
                m_faults.add(at, "the word " + quotedValue(word) + " is longer than " +
                                     std::to_string(kMaxStoryWordChars) + " characters");
                continue;
            }
            // Only words already accepted are compared. A word refused above was never stored, so
            // writing it again brings its own fault again and not one about repetition.
            bool twice = false;
            for (const StoryWord& other : stage.words)
                twice = twice || other.word == word;
            if (twice) {
                m_faults.add(at, "the word " + quotedValue(word) + " is given twice; give it once");
                continue;
            }
            stage.words.push_back(StoryWord{word, at});
        }
    }

    void readGate(const Line& line, const Head& head, StoryStage& stage) {
        std::size_t targetAt = 0;
        auto parts = splitArrow(line, head, targetAt);
        if (!parts)
            return;
        auto& [length, clip] = *parts;
        const TextPosition at = line.at(head.textAt);
        // Stays 0 when the text is not a number; the test below refuses 0 in any case.
        std::size_t value = 0;
        // At most three digits are let through, so the conversion can neither throw nor overflow.
        // "005" is read as 5, while "0005" is refused for its length.
        const bool digits =
            !length.empty() && length.size() <= 3 && length.find_first_not_of("0123456789") == std::string::npos;
        if (digits)
            value = std::stoul(length);
        if (!digits || value < 1 || value > kMaxStoryWordChars) {
            m_faults.add(at, "the gate " + quotedValue(length) +
                                 " is not a length: write how many characters the words have, "
                                 "from 1 to " +
                                 std::to_string(kMaxStoryWordChars) + ", \"gate: 5 -> CLIP\"");
            return;
        }
        // The empty target is tested first, so that checkName is not asked about it and the writer
        // gets the message about the missing clip instead.
        if (clip.empty() || !checkName(line, targetAt, clip, "a clip")) {
            if (clip.empty())
                m_faults.add(line.at(targetAt), "the gate plays a clip for the other words of its length: write "
                                                "\"gate: " +
                                                    length + " -> CLIP\"");
            return;
        }
        // Stored only when both sides are good, so a stage has either a whole gate or none. "gate:
        // 5 -> static" sets the length 5 and the clip "static".
        stage.gate = value;
        stage.gateAt = at;
        stage.gateClip = clip;
        stage.gateClipAt = line.at(targetAt);
    }

    void readField(const Line& line, const Head& head, StoryStage& stage) {
        if (head.text.empty()) {
            m_faults.add(line.at(head.textAt),
                         "the field is empty: write what the empty text field shows, \"field: yes or "
                         "no\"");
            return;
        }
        // Taken as written, with no limit of length tested at this point.
        stage.field = head.text;
        stage.fieldAt = line.at(head.textAt);
    }

    void readHint(const Line& line, const Head& head, StageDraft& draft) {
        StoryStage& stage = draft.stage;
        if (head.hasName() && !checkName(line, head.nameAt, head.name, "a hint"))
            return;
        // A hint without a name takes the stage's. In the stage "door", "hint: Look up" creates
        // the hint "door", and a later stage shows it again with "hint door:".
        const std::string name = head.hasName() ? head.name : stage.name;
        const TextPosition at = line.at(head.hasName() ? head.nameAt : head.textAt);
        auto existing = std::find_if(m_story.hints.begin(), m_story.hints.end(),
                                     [&](const StoryHint& hint) { return hint.name == name; });
        // No text means showing a hint that exists already, which needs a name; text means giving
        // a new one, whose name must still be free.
        if (head.text.empty()) {
            if (!head.hasName()) {
                m_faults.add(line.at(head.textAt),
                             "the hint is empty: write its text, \"hint: TEXT\" (or \"hint NAME:\" "
                             "to show a hint given at an earlier stage)");
                return;
            }
            // Hints are added as the lines are read, so a hint can be shown again only after the
            // line that gives its text. The names so far are gathered for the suggestion in the
            // message.
            if (existing == m_story.hints.end()) {
                std::vector<std::string> names;
                for (const StoryHint& hint : m_story.hints)
                    names.push_back(hint.name);
                m_faults.add(at, "no hint named " + quotedValue(name) + " is given before" +
                                     engine::text::didYouMean(name, names) + "; write its text, \"hint " + name +
                                     ": TEXT\"");
                return;
            }
        } else {
            // Also met without a written name, when an earlier hint was given this stage's name.
            if (existing != m_story.hints.end()) {
                m_faults.add(at, "another hint is named " + quotedValue(name) + ", on line " +
                                     std::to_string(existing->at.line) + "; to show that one again write \"hint " +
                                     name + ":\" with no text");
                return;
            }
            m_story.hints.push_back(StoryHint{name, at, head.text});
        }
        // The stage refers to the hint by name, so several stages can share one text. A hint that
        // was at fault has returned by now and leaves the stage without one.
        stage.hint = name;
        stage.hintAt = at;
    }

    std::string m_file;
    // Title, date, clock, store link and hints go straight in here while reading; clips and stages
    // wait in `m_drafts` until assembly.
    Story m_story;
    Faults m_faults;
    Drafts m_drafts;
    // Holds an index into the drafts and not a pointer, so it stays good as more are added. Empty
    // before the first clip or stage and after each entry of the tape.
    std::optional<Block> m_current; ///< the clip or stage whose lines these are
    // Leads from a stage's name to its index in the drafts, to find repeats and the line of the
    // earlier one.
    std::map<std::string, std::size_t> m_stageNames;
    bool m_blockRefused = false; ///< a clip or stage was left out for a fault in its first line
};

} // namespace

// Looks through the clips in order and gives null when none has the name. The pointer leads into
// `clips`, so it is good only while the story lives and that list is not changed.
const StoryClip* Story::findClip(std::string_view name) const {
    for (const StoryClip& clip : clips)
        if (clip.name == name)
            return &clip;
    return nullptr;
}

// Works as findClip does, with the same limit on how long the pointer is good.
const StoryHint* Story::findHint(std::string_view name) const {
    for (const StoryHint& hint : hints)
        if (hint.name == name)
            return &hint;
    return nullptr;
}

// Makes a new Reader for each call, so nothing carries over from one file to the next.
Story readStory(std::string_view text, const std::string& file, const std::string& scene) {
    return Reader(file, scene).read(text);
}

// Gives the file's name without folders and without its last ending: "tapes/ep4.tape" becomes
// "ep4" and "a.b.tape" becomes "a.b". Whether the result is usable as a scene name is tested when
// the story is read.
std::string storySceneName(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A dot at the very start is part of the name and not an ending, so ".tape" stays as it is and
    // does not become empty.
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

// Fills each line with as many whole words as fit. If the limit were 10, "the door opens slowly"
// would give "the door" (8 characters), "opens" (5 + 1 + 6 is too long for both) and "slowly".
// Narration that is empty or all spaces gives no lines.
std::vector<std::string> storyScreenLines(std::string_view narration) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t lineChars = 0;
    std::size_t start = 0;
    while (start < narration.size()) {
        std::size_t end = narration.find(' ', start);
        if (end == std::string_view::npos)
            end = narration.size();
        const std::string_view word = narration.substr(start, end - start);
        start = end + 1;
        // An empty word comes from a space at the start or from several in a row, so such runs
        // shrink to a single space.
        if (word.empty())
            continue;
        const std::size_t wordChars = charCount(word);
        // The 1 stands for the space that would join the word to the line. The test for an empty
        // line lets a word longer than the limit stand whole on a line of its own, with no empty
        // line pushed before it.
        if (!line.empty() && lineChars + 1 + wordChars > kStoryLineChars) {
            lines.push_back(std::move(line));
            // A moved-from string has no promised content, so it is cleared before it is filled
            // again; its count goes back to 0 with it.
            line.clear();
            lineChars = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++lineChars;
        }
        line += word;
        lineChars += wordChars;
    }
    // The loop pushes a line only when the next word does not fit, so the last one is still
    // waiting here.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace tapes::author
