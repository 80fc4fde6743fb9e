/*
 * Reads SubRip and WebVTT subtitle files into caption cues sorted by start, without overlaps and
 * cut to the clip's length. Parser's constructor splits the text into lines and checks their
 * characters; parse then goes through the blocks between blank lines, turns each into a cue and
 * hands the list to finish, which sorts and checks it. The first problem found ends the reading
 * with a CaptionFileError giving file, line and column. Lines are views into the caller's text, so
 * that text must live until parse returns.
 */
#include "platform/media/caption_file.h"

#include "platform/engine/data_error.h"
#include "platform/engine/json_file.h"
#include "platform/engine/shown_value.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tapes::media {

namespace {

std::string where(const std::string& file, std::size_t line, std::size_t column) {
    if (line == 0)
        return engine::shownValue(file);
    return engine::shownValue(file) + ":" + std::to_string(line) + ":" + std::to_string(column);
}

/// A time as messages give it: "00:01:02.500".
std::string clockTime(double seconds) {
    // Adding 0.5 before the cut rounds to the nearest millisecond: 62.4996 s becomes 62500 ms and
    // reads "00:01:02.500". Plain truncation could show a time one millisecond below the one in
    // the file, since most decimal fractions have no exact double.
    const long long millis = static_cast<long long>(seconds * 1000.0 + 0.5);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", millis / 3600000, millis / 60000 % 60,
                  millis / 1000 % 60, millis % 1000);
    return text;
}

// One line without its line break. `text` points into the text given to the Parser and owns
// nothing.
struct Line {
    std::string_view text;
    std::size_t number = 0; ///< counted from 1
};

/// The characters before byte `offset` of `text`, plus one: the column of the byte there.
std::size_t columnAt(std::string_view text, std::size_t offset) {
    std::size_t column = 1;
    // Bytes of the form 10xxxxxx continue a character and are not counted. In "é-" the dash is at
    // byte 2 and the result is column 2, as an editor shows it.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return column;
}

class Parser {
public:
    Parser(std::string_view text, const std::string& file, double clipSeconds)
        : m_file(file), m_clipSeconds(clipSeconds) {
        // Splitting also checks every line, so the constructor itself can throw, and the later
        // steps can take well-formed UTF-8 for granted.
        splitLines(text);
    }

    std::vector<engine::CaptionCue> parse() {
        std::size_t at = 0;
        // The first line alone decides the format. It settles whether NOTE, STYLE and REGION
        // blocks are skipped and how strictly times are read. Without the header the file is read
        // as SubRip.
        const bool vtt = !m_lines.empty() && isWebVttHeader(m_lines[0].text);
        if (vtt) {
            // The header line and whatever follows it up to the first blank line.
            while (at < m_lines.size() && !isBlank(m_lines[at].text))
                ++at;
        }
        while (at < m_lines.size()) {
            if (isBlank(m_lines[at].text)) {
                ++at;
                continue;
            }
            // The current line is not blank, so the block has at least one line and `at` moves
            // forward on each turn.
            const std::size_t blockEnd = endOfBlock(at);
            if (vtt && isSkippedVttBlock(m_lines[at].text)) {
                at = blockEnd;
                continue;
            }
            readCue(at, blockEnd, vtt);
            at = blockEnd;
        }
        return finish();
    }

private:
    // Keeps the timing line's number beside the cue, because finish reports overlaps after
    // sorting, when the order no longer tells where a cue came from.
    struct Timed {
        engine::CaptionCue cue;
        std::size_t line = 0; ///< of its timing line
    };

    // Marked noreturn so that callers which must return a value, such as the lambda `bad` in
    // readTime, can end with this call.
    [[noreturn]] void fail(std::size_t line, std::size_t column, const std::string& message) const {
        throw CaptionFileError(m_file, line, column, message);
    }

    void splitLines(std::string_view text) {
        // A byte order mark is no part of the text.
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        std::size_t number = 1;
        std::size_t start = 0;
        // Runs one step past the last byte, so that text after the last line break, or a file
        // without any, still becomes a line. An empty file gives one blank line and so no cues.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\n' && text[i] != '\r')
                continue;
            Line line{text.substr(start, i - start), number++};
            checkCharacters(line);
            m_lines.push_back(line);
            // "\r\n" counts as one break; a lone "\r" or "\n" is a break too. In "a\r\nb" the
            // second line is "b" with number 2. Without the skip, an empty line between them would
            // end the block early.
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        // A last line ending in a line break leaves an empty line after it: blank, as it reads.
    }

    /// Well-formed UTF-8 with no control character but the tab.
    void checkCharacters(const Line& line) const {
        const std::string_view text = line.text;
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) {
                if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
                    fail(line.number, columnAt(text, i),
                         "the control character " + engine::shownValue(text.substr(i, 1)) +
                             " is not allowed in a subtitle file");
                ++i;
                continue;
            }
            // The lead byte gives the sequence's length and the top bits of the code; each
            // following byte adds six more. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
            // A lead byte that fits none of the three forms leaves the length at 0, which makes it
            // invalid.
            std::size_t length = 0;
            std::uint32_t code = 0;
            if ((byte & 0xE0) == 0xC0) {
                length = 2;
                code = byte & 0x1F;
            } else if ((byte & 0xF0) == 0xE0) {
                length = 3;
                code = byte & 0x0F;
            } else if ((byte & 0xF8) == 0xF0) {
                length = 4;
                code = byte & 0x07;
            }
            bool valid = length > 0 && i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
            static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (valid && (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
                valid = false;
            if (!valid)
                fail(line.number, columnAt(text, i),
                     "the text is not UTF-8 (the byte " + engine::shownValue(text.substr(i, 1)) +
                         "); save the file as UTF-8");
            // These control characters take two bytes in UTF-8, so the test for single bytes above
            // cannot see them.
            if (code >= 0x80 && code <= 0x9F)
                fail(line.number, columnAt(text, i),
                     "the control character " + engine::shownValue(text.substr(i, length)) +
                         " is not allowed in a subtitle file");
            i += length;
        }
    }

    static bool isBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

    // The word must be followed by a space, a tab or the end of the line: "NOTE" and "NOTE draft"
    // match, while "NOTES" does not and is read as part of a cue.
    static bool startsWord(std::string_view text, std::string_view word) {
        return text.substr(0, word.size()) == word &&
               (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t');
    }

    static bool isWebVttHeader(std::string_view text) { return startsWord(text, "WEBVTT"); }

    static bool isSkippedVttBlock(std::string_view text) {
        return startsWord(text, "NOTE") || startsWord(text, "STYLE") || startsWord(text, "REGION");
    }

    std::size_t endOfBlock(std::size_t at) const {
        while (at < m_lines.size() && !isBlank(m_lines[at].text))
            ++at;
        return at;
    }

    /// One cue: an identifier line (SubRip's number, or any WebVTT identifier) or none, the timing line, its text.
    void readCue(std::size_t first, std::size_t end, bool vtt) {
        // Only the first two lines of the block may hold the times. A first line without "-->" is
        // taken for the identifier, and the second must then have it.
        std::size_t timing = first;
        if (m_lines[first].text.find("-->") == std::string_view::npos) {
            timing = first + 1;
            if (timing >= end || m_lines[timing].text.find("-->") == std::string_view::npos) {
                // A first line that reads as a time is a timing line gone wrong; otherwise the times are missing
                // after the cue's number or name.
                const std::string_view opening = m_lines[first].text;
                const bool looksTimed = !opening.empty() && opening[0] >= '0' && opening[0] <= '9' &&
                                        opening.find(':') != std::string_view::npos;
                // Picks the line to blame. After "12" and "Hello" it is the second line, where the
                // times should be; for "12" alone, or a first line such as "00:00:01", it is the
                // first.
                const Line& line = m_lines[timing < end && !looksTimed ? timing : first];
                fail(line.number, 1,
                     std::string("expected a cue's times, such as ") +
                         (vtt ? "\"00:00:01.000 --> 00:00:03.500\"" : "\"00:00:01,000 --> 00:00:03,500\"") +
                         (timing < end && !looksTimed ? " after its number or name" : ""));
            }
        }
        Timed timed;
        timed.line = m_lines[timing].number;
        // The times are read before the text, so a malformed timing line is an error even when the
        // cue turns out to have nothing to show.
        readTiming(m_lines[timing], vtt, timed.cue);
        std::string text;
        for (std::size_t i = timing + 1; i < end; ++i) {
            const std::string shown = plainText(m_lines[i]);
            // A line that holds nothing but markup or spaces is left out before joining, so it
            // does not add a second space. The remaining lines become one, with a space between
            // each two.
            if (shown.empty())
                continue;
            if (!text.empty())
                text += ' ';
            text += shown;
        }
        // A cue without text is dropped here and so takes no part in finish's checks for overlap
        // and clip length.
        if (text.empty())
            return; // nothing to show
        timed.cue.text = std::move(text);
        m_cues.push_back(std::move(timed));
    }

    /// "START --> END[ settings]".
    void readTiming(const Line& line, bool vtt, engine::CaptionCue& cue) const {
        const std::string_view text = line.text;
        // Finds something in every case: the caller passes a line that contains "-->".
        std::size_t at = text.find_first_not_of(" \t");
        cue.start = readTime(line, at, vtt);
        at = text.find_first_not_of(" \t", at);
        if (at == std::string_view::npos || text.substr(at, 3) != "-->")
            fail(line.number, columnAt(text, at == std::string_view::npos ? text.size() : at),
                 "expected \"-->\" between the cue's start and end");
        at = text.find_first_not_of(" \t", at + 3);
        if (at == std::string_view::npos)
            fail(line.number, columnAt(text, text.size()), "expected the cue's end after \"-->\"");
        // Taken before readTime moves `at` past the end time, so that the error below points at
        // the start of that time.
        const std::size_t endColumn = columnAt(text, at);
        cue.end = readTime(line, at, vtt);
        // What follows is WebVTT's cue settings (position, alignment) or SubRip's box: not shown by the game.
        if (at < text.size() && text[at] != ' ' && text[at] != '\t')
            fail(line.number, columnAt(text, at), "expected a space or the end of the line after the cue's end");
        // Equal times are refused as well, so every cue kept lasts longer than zero seconds.
        if (!(cue.end > cue.start))
            fail(line.number, endColumn,
                 "the cue ends (" + clockTime(cue.end) + ") at or before it starts (" + clockTime(cue.start) + ")");
    }

    /// [HH:]MM:SS.mmm (WebVTT) or HH:MM:SS,mmm (SubRip; '.' taken too, and one to three digits of milliseconds),
    /// read from `at`, which it moves past the time.
    double readTime(const Line& line, std::size_t& at, bool vtt) const {
        const std::string_view text = line.text;
        // A malformed time is reported at its first character, however far the reading got. `at`
        // itself is changed on success alone; the work is done on `i`.
        const std::size_t start = at;
        const auto bad = [&]() -> double {
            fail(line.number, columnAt(text, start),
                 std::string("expected a time such as ") + (vtt ? "\"00:01:02.500\"" : "\"00:01:02,500\""));
        };
        const auto digits = [&](std::size_t& i) {
            const std::size_t from = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            return i - from;
        };
        const auto number = [&](std::size_t from, std::size_t count) {
            long long value = 0;
            for (std::size_t k = 0; k < count; ++k)
                value = value * 10 + (text[from + k] - '0');
            return value;
        };
        if (at == std::string_view::npos || at >= text.size())
            return bad();
        std::size_t i = at;
        std::vector<std::pair<std::size_t, std::size_t>> fields; // [from, count] of each run of digits
        for (;;) {
            const std::size_t from = i;
            const std::size_t count = digits(i);
            // Nine digits at most keeps the arithmetic within long long: 999999999 hours is about
            // 3.6 million million seconds.
            if (count == 0 || count > 9)
                return bad();
            fields.emplace_back(from, count);
            // Stops at three runs of digits. A fourth, as in "1:02:03:04.500", leaves a ":" where
            // the fraction's separator must be, and the next test refuses it.
            if (fields.size() < 3 && i < text.size() && text[i] == ':') {
                ++i;
                continue;
            }
            break;
        }
        if (i >= text.size() || (text[i] != '.' && text[i] != ','))
            return bad();
        if (vtt && text[i] == ',')
            return bad();
        ++i;
        const std::size_t fractionFrom = i;
        const std::size_t fraction = digits(i);
        // WebVTT needs exactly three digits here, while SubRip files may have one or two.
        if (fraction == 0 || fraction > 3 || (vtt && fraction != 3))
            return bad();
        // WebVTT may leave the hours out; SubRip gives them.
        if (fields.size() < 2 || (!vtt && fields.size() != 3))
            return bad();
        const bool hours = fields.size() == 3;
        // Without hours the minutes are the first run of digits, with hours the second:
        // "01:02.500" takes indexes 0 and 1, "00:01:02.500" takes 1 and 2.
        const auto [minutesFrom, minutesCount] = fields[hours ? 1 : 0];
        const auto [secondsFrom, secondsCount] = fields[hours ? 2 : 1];
        // Minutes and seconds have exactly two digits in both formats. Hours need at least two in
        // WebVTT, but one is enough in SubRip, so "1:02:03,500" is accepted there.
        if (minutesCount != 2 || secondsCount != 2 || (hours && vtt && fields[0].second < 2))
            return bad();
        const long long minutes = number(minutesFrom, minutesCount);
        const long long seconds = number(secondsFrom, secondsCount);
        if (minutes > 59 || seconds > 59)
            return bad();
        long long millis = number(fractionFrom, fraction);
        // Fewer digits are a decimal fraction and not a count of milliseconds: ",5" is 500 ms and
        // ",05" is 50 ms. So "00:01:02,5" comes to 62 + 0.5 = 62.5 seconds.
        for (std::size_t k = fraction; k < 3; ++k)
            millis *= 10;
        const long long h = hours ? number(fields[0].first, fields[0].second) : 0;
        at = i;
        return static_cast<double>(h * 3600 + minutes * 60 + seconds) + static_cast<double>(millis) / 1000.0;
    }

    /// A line of a cue's text as the game shows it: markup left out, references decoded, spaces collapsed.
    static std::string plainText(const Line& line) {
        const std::string_view text = line.text;
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (c == '<') {
                const std::size_t close = text.find('>', i);
                // A "<" with no ">" after it on the same line is no tag and stays as text, as in
                // "1 < 2".
                if (close != std::string_view::npos) {
                    i = close + 1;
                    continue;
                }
            }
            // Override codes in the style of "{\an8}" are left out, so "{\an8}Hello" gives
            // "Hello". The backslash is required: "{laughs}" is ordinary text and stays.
            if (c == '{' && i + 1 < text.size() && text[i + 1] == '\\') {
                const std::size_t close = text.find('}', i);
                if (close != std::string_view::npos) {
                    i = close + 1;
                    continue;
                }
            }
            if (c == '&') {
                static constexpr std::pair<std::string_view, std::string_view> kReferences[] = {
                    {"&amp;", "&"},  {"&lt;", "<"},   {"&gt;", ">"}, {"&quot;", "\""},
                    {"&apos;", "'"}, {"&nbsp;", " "}, {"&lrm;", ""}, {"&rlm;", ""},
                };
                bool decoded = false;
                for (const auto& [reference, character] : kReferences) {
                    if (text.substr(i, reference.size()) == reference) {
                        out += character;
                        // Moving past the reference means its result is not read again: "&amp;lt;"
                        // becomes "&lt;" and not "<", and "&lt;b&gt;" is shown as "<b>" and not
                        // dropped as a tag. References not in the table stay as written.
                        i += reference.size();
                        decoded = true;
                        break;
                    }
                }
                if (decoded)
                    continue;
            }
            out += c == '\t' ? ' ' : c;
            ++i;
        }
        // One space between words, none at the ends.
        std::string collapsed;
        // Collapsing comes after decoding and removal, because both can leave spaces side by side:
        // "a <i> b" first gives two spaces, and "&nbsp;" turns into a plain one.
        for (const char c : out) {
            if (c == ' ' && (collapsed.empty() || collapsed.back() == ' '))
                continue;
            collapsed += c;
        }
        while (!collapsed.empty() && collapsed.back() == ' ')
            collapsed.pop_back();
        return collapsed;
    }

    std::vector<engine::CaptionCue> finish() {
        // Files may list cues out of order. The sort is stable, so of two cues with the same start
        // the later one in the file comes second and is the one reported as overlapping.
        std::stable_sort(m_cues.begin(), m_cues.end(),
                         [](const Timed& a, const Timed& b) { return a.cue.start < b.cue.start; });
        std::vector<engine::CaptionCue> cues;
        cues.reserve(m_cues.size());
        for (std::size_t i = 0; i < m_cues.size(); ++i) {
            // After sorting, comparing neighbours is enough, as any earlier overlap has already
            // failed. A cue may start at the very moment the one before it ends.
            if (i > 0 && m_cues[i].cue.start < m_cues[i - 1].cue.end)
                fail(m_cues[i].line, 1,
                     "the cue starts (" + clockTime(m_cues[i].cue.start) + ") before the cue at line " +
                         std::to_string(m_cues[i - 1].line) + " ends (" + clockTime(m_cues[i - 1].cue.end) +
                         "); the game shows one caption at a time: end that one first");
            // A start equal to the clip's length is refused too, so the cut below leaves every cue
            // longer than zero.
            if (m_cues[i].cue.start >= m_clipSeconds)
                fail(m_cues[i].line, 1,
                     "the cue starts (" + clockTime(m_cues[i].cue.start) + ") once the clip is over (it lasts " +
                         clockTime(m_clipSeconds) + "): it would never show");
            cues.push_back(std::move(m_cues[i].cue));
            // Cuts the copy in the result, not the entry in m_cues, so the next turn compares with
            // the end given in the file. In a 10 s clip, a cue from 8 to 12 is returned as 8 to
            // 10, and one starting at 11 is reported as an overlap.
            cues.back().end = std::min(cues.back().end, m_clipSeconds);
        }
        return cues;
    }

    // A reference to the caller's string, which must outlive the parser; in parseCaptionFile the
    // parser is a temporary, gone before the call returns.
    const std::string& m_file;
    double m_clipSeconds;
    std::vector<Line> m_lines;
    std::vector<Timed> m_cues;
};

} // namespace

// what() gives the place and the message together; m_message keeps the bare message, next to the
// line and column, for callers that word the place themselves.
CaptionFileError::CaptionFileError(const std::string& file, std::size_t line, std::size_t column,
                                   const std::string& message)
    : std::runtime_error(where(file, line, column) + ": " + message), m_line(line), m_column(column),
      m_message(message) {}

std::vector<engine::CaptionCue> parseCaptionFile(std::string_view text, const std::string& file, double clipSeconds) {
    return Parser(text, file, clipSeconds).parse();
}

std::vector<engine::CaptionCue> readCaptionFile(const std::string& path, double clipSeconds) {
    std::optional<std::string> text;
    try {
        text = engine::readContentFile(path, path);
    } catch (const engine::DataError& error) {
        // Callers get one type of error for whatever goes wrong with a subtitle file. The place is
        // 0, 0 because the failure belongs to no line.
        throw CaptionFileError(path, 0, 0, error.message());
    }
    if (!text)
        throw CaptionFileError(path, 0, 0, "no such file");
    // `text` stays alive in this function for the whole call, as the parser's views into it need.
    return parseCaptionFile(*text, path, clipSeconds);
}

} // namespace tapes::media
