// Reading a story file, in pieces: its lines and the heads of its entries as text, the faults found, the clips and
// stages as they are read, and the tape put together from them. Used by story_file.cpp's reader only.
#pragma once

#include "author/story_file.h"
#include "platform/engine/data_error.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::author::reading {

/// The entries a story file's lines begin with, by where they may stand.
extern const std::vector<std::string> kTapeEntries;
extern const std::vector<std::string> kStageEntries;

[[nodiscard]] std::string lowerAscii(std::string_view text);
/// Letters, digits, '_' and '-', at most kMaxStoryNameChars of them.
[[nodiscard]] bool isUsableName(std::string_view name);
/// "a, b and c" (or `last` before the last).
[[nodiscard]] std::string joined(const std::vector<std::string>& names, const char* last = " and ");
/// Characters (code points) of UTF-8 text.
[[nodiscard]] std::size_t charCount(std::string_view text);
/// `text` without spaces at its ends and with each run of spaces inside made one.
[[nodiscard]] std::string tidied(std::string_view text);
/// `text` without spaces at its ends.
[[nodiscard]] std::string trimmed(std::string_view text);
/// The character that starts at byte `offset` (the text is UTF-8 by then).
[[nodiscard]] std::string firstCharacter(const std::string& text, std::size_t offset);
[[nodiscard]] std::size_t skipSpaces(const std::string& text, std::size_t i);

/// One line of the file, checked to be UTF-8 without control characters (a tab only in its indentation).
struct Line {
    std::size_t number = 0;
    std::string text;       ///< without the line break (and a leading byte-order mark on the first line)
    std::size_t indent = 0; ///< bytes of spaces and tabs it starts with

    /// The place of the byte at `offset` of `text`: columns count characters.
    [[nodiscard]] TextPosition at(std::size_t offset) const {
        return TextPosition{number, charCount(std::string_view(text).substr(0, std::min(offset, text.size()))) + 1};
    }
};

/// An entry's first part, `WORD [NAME] [(DETAILS)]:`, and the text after the colon; offsets are bytes of the line.
struct Head {
    std::string word; ///< lower-cased
    std::size_t wordAt = 0;
    std::string name;
    std::size_t nameAt = std::string::npos;
    std::string details;
    std::size_t detailsAt = std::string::npos;
    std::string text; ///< trimmed, runs of spaces made one
    std::size_t textAt = 0;

    [[nodiscard]] bool hasName() const { return nameAt != std::string::npos; }
    [[nodiscard]] bool hasDetails() const { return detailsAt != std::string::npos; }
};

/// Stops a reading once it has found as many faults as it reports.
struct TooManyFaults {};

/// The faults of one reading, each at its line and column of the file.
class Faults {
public:
    explicit Faults(std::string file) : m_file(std::move(file)) {}
    /// Notes a fault; throws TooManyFaults at the kMaxStoryFaults-th.
    void add(TextPosition at, const std::string& message);
    [[nodiscard]] bool empty() const { return m_faults.empty(); }
    /// Throws them all as one DataError, in the order of their places, when there are any.
    void throwAny();

private:
    std::string m_file;
    std::vector<engine::DataError> m_faults;
};

/// The file's lines, each checked for what a story file may not hold (too long, not UTF-8, a control character, a
/// tab inside the text); a line at fault is left out, its fault noted.
[[nodiscard]] std::vector<Line> splitLines(std::string_view text, Faults& faults);

/// Where an entry's line stands, for what may be written there.
struct Where {
    bool inStage = false;   ///< under a stage (an indented line, or one at the start that goes on with it)
    bool afterClip = false; ///< right after a clip's lines
};

/// The head of the entry that starts at byte `start` of `line`, or nothing (a fault is noted) when the line is no
/// entry.
[[nodiscard]] std::optional<Head> readHead(const Line& line, std::size_t start, Where where, Faults& faults);
/// How the entry `word` is written after its word (" NAME: QUESTION"), for messages.
[[nodiscard]] std::string usage(const std::string& word);

enum class BlockKind { Clip, Stage };

struct Block {
    BlockKind kind;
    std::size_t index; ///< into clips or stages; kRefused for one whose first line was at fault

    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);
    [[nodiscard]] bool isRefused() const { return index == kRefused; }
};

/// A clip as it is read, before its narration is put together.
struct ClipDraft {
    StoryClip clip;
    bool mediaGiven = false;
    bool lookGiven = false;
    std::vector<StoryLine> narration;
};

/// A stage as it is read.
struct StageDraft {
    StoryStage stage;
    std::map<std::string, TextPosition> given; ///< the stage's entries given once (words, gate, field, hint)
};

/// What a reading holds once every line is read.
struct Drafts {
    std::vector<ClipDraft> clips;
    std::vector<StageDraft> stages;
    std::vector<Block> blocks; ///< the clips and stages in the order they are written
    std::map<std::string, std::size_t> clipNames;
    std::map<std::string, TextPosition> given; ///< the tape's own entries (tape, date, clock, store)
};

/// Puts the tape together: each stage's clip (written directly above it), the end clip, each clip's role, media
/// path, look and narration on screen, and checks what the tape as a whole must be. Moves the clips and stages into
/// `story` when nothing is at fault.
void assembleStory(Drafts& drafts, Story& story, Faults& faults);

/// What the tape's entry `word` gives ("title" for tape), and an example of it, for messages.
[[nodiscard]] std::string entryWhat(const std::string& word);
[[nodiscard]] std::string entryExample(const std::string& word);

} // namespace tapes::author::reading
