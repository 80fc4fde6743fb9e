/*
 * Breaks the text of a story file into checked lines, and an entry line into its word, name,
 * details and text. splitLines passes each line through checkLine and leaves out those refused;
 * readHead then works on one accepted line. Neither stops at a fault: both hand it to a shared
 * Faults and go on or return nothing, so that one run can report many. Faults throws by itself
 * only when its limit is reached; otherwise throwAny has to be called to raise what was gathered.
 * The remaining functions tidy text and word the messages.
 */
#include "author/story_reading.h"

#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <algorithm>
#include <cstdio>

namespace tapes::author::reading {

using engine::DataError;
using engine::quotedValue;

// Both lists are in lower case, because readHead lowers the written word before it looks it up.
// Their order is the order shown in messages.
const std::vector<std::string> kTapeEntries{"tape", "date", "clock", "store", "clip", "stage"};
const std::vector<std::string> kStageEntries{"answer", "words", "gate", "field", "hint"};

// Changes only A to Z, so bytes of UTF-8 characters pass through untouched and the locale plays no
// part.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

// Bytes and characters are the same count here, since a byte outside ASCII already fails
// isNameChar.
bool isUsableName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxStoryNameChars && std::all_of(name.begin(), name.end(), isNameChar);
}

// `last` stands before the final name only: a, b and c with " or " give "a, b or c". A single name
// gets no separator, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names, const char* last) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return out;
}

// Falls back to the number of bytes when codePointCount gives no count.
std::size_t charCount(std::string_view text) {
    return engine::text::codePointCount(text).value_or(text.size());
}

/// `text` without spaces at its ends and with each run of spaces inside made one.
std::string tidied(std::string_view text) {
    std::string out;
    // A space is held back until another character follows, which drops those at the end;
    // `!out.empty()` drops those at the start. "  a   b " becomes "a b".
    bool space = false;
    for (const char c : text) {
        if (c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

/// `text` without spaces at its ends.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of nothing but spaces has to leave here, as substr would throw on npos.
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

/// The character that starts at byte `offset` (the text is UTF-8 by then).
std::string firstCharacter(const std::string& text, std::size_t offset) {
    char32_t c = 0;
    const std::size_t length = engine::text::decodeAt(text, offset, c);
    // Where nothing can be decoded, one byte is taken, so the message still has something to show.
    return text.substr(offset, length > 0 ? length : 1);
}

std::size_t skipSpaces(const std::string& text, std::size_t i) {
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

void Faults::add(TextPosition at, const std::string& message) {
    // The fault is stored before the limit is tested, so the one that reaches the limit is kept
    // too. Callers must expect add() to throw TooManyFaults.
    m_faults.push_back(DataError::atLine(m_file, at.line, at.column, message));
    if (m_faults.size() >= kMaxStoryFaults)
        throw TooManyFaults{};
}

void Faults::throwAny() {
    if (m_faults.empty())
        return;
    // Puts the faults in reading order, whatever order they were found in; being stable, the sort
    // keeps those at the same position as they were added.
    std::stable_sort(m_faults.begin(), m_faults.end(), [](const DataError& a, const DataError& b) {
        return a.line() != b.line() ? a.line() < b.line() : a.column() < b.column();
    });
    throw DataError::several(std::move(m_faults));
}

namespace {

/// Whether the line may be read: not too long, UTF-8, no control characters, no tab after its indentation.
bool checkLine(Line& line, Faults& faults) {
    const std::string& text = line.text;
    if (text.size() > kMaxStoryLineBytes) {
        faults.add(TextPosition{line.number, 1}, "the line is " + std::to_string(text.size()) +
                                                     " bytes long; a line of a story file holds at most " +
                                                     std::to_string(kMaxStoryLineBytes) + ": break it");
        return false;
    }
    // Must be done before the loop below, which uses the indent to tell a tab that indents from
    // one inside the text.
    while (line.indent < text.size() && (text[line.indent] == ' ' || text[line.indent] == '\t'))
        ++line.indent;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = engine::text::decodeAt(text, i, c);
        if (length == 0) {
            char byte[8];
            // The cast stops a negative char from being widened with its sign: byte 0xE9 prints as
            // \xe9 and not as a run of f digits that would overflow the buffer's space.
            std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(text[i]));
            faults.add(line.at(i), std::string("the byte ") + byte +
                                       " is not UTF-8 text; save the file as UTF-8 (and look at what is there: "
                                       "a character pasted from elsewhere?)");
            return false;
        }
        if (c == '\t' && i >= line.indent) {
            faults.add(line.at(i), "a tab inside the text; write a space instead (tabs may only indent a line)");
            return false;
        }
        // Refuses the range below 0x20, DEL and 0x80 to 0x9F. A tab that gets this far is
        // indentation. A carriage return is refused unless it ended the line, as splitLines has
        // taken that one off.
        if ((c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            faults.add(line.at(i), std::string("the control character ") + code +
                                       " is not text; take it out (a story file holds printable text, spaces and "
                                       "line breaks)");
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

// The number counts refused lines as well, so positions match the file even though the result may
// have gaps.
std::vector<Line> splitLines(std::string_view text, Faults& faults) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // `<=` lets an empty text give one empty line, and a final line break give an empty last line:
    // "a\nb\n" yields "a", "b" and "".
    for (std::size_t number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        const bool last = end == text.size();
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1); // a line break written as CR LF
        if (number == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF")
            raw.remove_prefix(3); // the byte-order mark some editors put first
        Line line;
        line.number = number;
        line.text = std::string(raw);
        if (checkLine(line, faults))
            lines.push_back(std::move(line));
        if (last)
            break;
    }
    return lines;
}

// Reads WORD NAME (DETAILS): TEXT, where name and details may be missing. In "clip well (a.mp4):
// Deep   water" from 0, nameAt is 5, detailsAt 11 and textAt 19, and the text is "Deep water". On
// a fault it reports one and returns nothing.
std::optional<Head> readHead(const Line& line, std::size_t start, Where where, Faults& faults) {
    const std::string& text = line.text;
    Head head;
    head.wordAt = start;
    std::size_t i = start;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
        ++i;
    const std::string written = text.substr(start, i - start);
    head.word = lowerAscii(written);
    const bool inStage = where.inStage;
    const auto& known = inStage ? kStageEntries : kTapeEntries;
    // A word from either list passes, wherever the line stands; a stage entry outside a stage is
    // not reported here.
    const bool knownWord = std::find(kTapeEntries.begin(), kTapeEntries.end(), head.word) != kTapeEntries.end() ||
                           std::find(kStageEntries.begin(), kStageEntries.end(), head.word) != kStageEntries.end();
    if (!knownWord) {
        // The entries that may stand here: a line at the start of the line may also go on with a stage.
        std::vector<std::string> candidates = known;
        if (inStage && start == 0)
            candidates.insert(candidates.end(), kTapeEntries.begin(), kTapeEntries.end());
        // A line that begins with no letter has no word to quote, so its first character is shown.
        const std::string shownWord = written.empty() ? firstCharacter(text, start) : written;
        std::string message =
            "unknown entry " + quotedValue(shownWord) + engine::text::didYouMean(head.word, candidates) + "; a line " +
            (start == 0 ? "at the start" : "indented under a stage") + " begins with one of " + joined(known, " or ");
        if (start == 0 && where.afterClip)
            message += " (a clip's narration goes on lines indented under it)";
        if (inStage && start > 0)
            message += " (a stage's question goes on its first line, \"stage NAME: QUESTION\"; a new clip or "
                       "stage starts at the start of a line)";
        faults.add(line.at(start), message);
        return std::nullopt;
    }
    i = skipSpaces(text, i);
    if (i < text.size() && text[i] != ':' && text[i] != '(') {
        head.nameAt = i;
        while (i < text.size() && text[i] != ' ' && text[i] != ':' && text[i] != '(')
            ++i;
        head.name = text.substr(head.nameAt, i - head.nameAt);
        i = skipSpaces(text, i);
    }
    if (i < text.size() && text[i] == '(') {
        // The first ")" closes the details, so they cannot hold brackets of their own, but a ":"
        // in them is fine. They are kept as written, spaces included.
        const std::size_t close = text.find(')', i);
        if (close == std::string::npos) {
            faults.add(line.at(i), "the \"(\" has no \")\" to close it");
            return std::nullopt;
        }
        head.detailsAt = i + 1;
        head.details = text.substr(i + 1, close - i - 1);
        i = skipSpaces(text, close + 1);
    }
    // Also catches a name of two words: "clip well deep: x" stops at the d, with "clip well"
    // quoted as what came before. At the end of the line the fault points just past the last
    // character.
    if (i >= text.size() || text[i] != ':') {
        std::string before = tidied(text.substr(start, i - start));
        faults.add(line.at(i), "expected \":\" after " + quotedValue(before) +
                                   (i < text.size() ? ", not " + quotedValue(firstCharacter(text, i)) : std::string()) +
                                   ": an entry is written \"" + head.word + usage(head.word) + "\"");
        return std::nullopt;
    }
    // textAt is an offset in the line, while the text has its runs of spaces made one, so offsets
    // further into the text may differ from those in the line.
    head.textAt = skipSpaces(text, i + 1);
    head.text = tidied(text.substr(i + 1));
    return head;
}

// The result is set straight after the word, so it brings its own leading space or colon. Words
// without a case of their own take the last line.
std::string usage(const std::string& word) {
    if (word == "clip")
        return " NAME: NARRATION";
    if (word == "stage")
        return " NAME: QUESTION";
    if (word == "answer")
        return ": LABEL -> right (or -> the clip a wrong one plays)";
    if (word == "words")
        return ": WORD, WORD";
    if (word == "gate")
        return ": LENGTH -> CLIP";
    if (word == "hint")
        return ": TEXT";
    return ": TEXT";
}

std::string entryWhat(const std::string& word) {
    return word == "tape" ? "title" : word == "store" ? "store link" : word;
}

// Any word but tape, date and clock gets the store link example.
std::string entryExample(const std::string& word) {
    if (word == "tape")
        return "The Well";
    if (word == "date")
        return "NOV.13 1994";
    if (word == "clock")
        return "02:14:00";
    return "https://play.google.com/store/apps/details?id=...";
}

} // namespace tapes::author::reading
