/*
 * Runs subtitle text through parseCaptionFile and compares the cues it returns, or the
 * CaptionFileError it throws, with tables of expected values. Two tests pass an endless clip
 * length so that parsing alone is tested, and a third passes 5 s to see late cues cut or refused.
 * The last goes through readCaptionFile with paths on disk that cannot be read.
 */
#include "platform/media/caption_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using tapes::engine::CaptionCue;
using tapes::media::CaptionFileError;
using tapes::media::parseCaptionFile;

// No cue starts after infinity or needs cutting to it, so the clip's length plays no part in cases
// that use it.
constexpr double kLong = std::numeric_limits<double>::infinity();

struct Expected {
    double start;
    double end;
    std::string text;
};

struct ReadCase {
    const char* name;
    std::string text;
    // In order of start time, which need not be their order in the text.
    std::vector<Expected> cues;
};

// What a film-maker's subtitle editor writes, and what the game shows of it.
TEST(CaptionFile, ReadsSubRipAndWebVttIntoCuesOfPlainText) {
    // Times become seconds: 00:01:02,050 is 62 + 0.050 = 62.05, and a short ",5" is half a second,
    // not 5 ms. The byte order mark is a literal of its own because the hex escape \xBF would
    // otherwise take in the digits after it.
    const ReadCase cases[] = {
        {"SubRip, its numbers and times",
         "1\n00:00:01,000 --> 00:00:02,500\nOne.\n\n2\n00:00:03,000 --> 00:01:02,050\nTwo.\n",
         {{1.0, 2.5, "One."}, {3.0, 62.05, "Two."}}},
        {"SubRip with CRLF, a byte order mark, no number and no last line break",
         "\xEF\xBB\xBF"
         "00:00:00,5 --> 00:00:01,25\r\nShort fractions.",
         {{0.5, 1.25, "Short fractions."}}},
        {"SubRip's markup and lines joined",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>Who's</i>   there?\n{\\an8}<font color=\"#fff\">Me.</font>\n",
         {{1.0, 2.0, "Who's there? Me."}}},
        {"SubRip with a dot before the milliseconds and a box after the end",
         "7\n01:00:00.000 --> 01:00:01.000 X1:10 X2:20 Y1:1 Y2:2\nLate.\n",
         {{3600.0, 3601.0, "Late."}}},
        {"WebVTT with a header, a note, a style block, an identifier and settings",
         "WEBVTT - a title\nKind: captions\n\nNOTE this is\nnot shown\n\nSTYLE\n::cue { color: red }\n\n"
         "first\n00:01.000 --> 00:02.000 align:start position:10%\n<v Anna>Hello.</v>\n\n"
         "01:00:03.000 --> 01:00:04.000\n<c.loud>Hour.</c>\n",
         {{1.0, 2.0, "Hello."}, {3603.0, 3604.0, "Hour."}}},
        {"WebVTT's references and timestamp tags",
         "WEBVTT\n\n00:00.000 --> 00:01.000\nQ&amp;A &lt;b&gt; &quot;x&quot; &apos;y&apos; a&nbsp;b&lrm;c "
         "<00:00.500>late\n",
         {{0.0, 1.0, "Q&A <b> \"x\" 'y' a bc late"}}},
        {"a cue left empty by its markup is dropped",
         "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n\n2\n00:00:03,000 --> 00:00:04,000\nKept.\n",
         {{3.0, 4.0, "Kept."}}},
        {"cues out of order come in order",
         "2\n00:00:05,000 --> 00:00:06,000\nSecond.\n\n1\n00:00:01,000 --> 00:00:02,000\nFirst.\n",
         {{1.0, 2.0, "First."}, {5.0, 6.0, "Second."}}},
        {"one cue may end where the next starts",
         "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:02,000 --> 00:00:03,000\nB\n",
         {{1.0, 2.0, "A"}, {2.0, 3.0, "B"}}},
        {"right-to-left text keeps its marks",
         "00:00:01,000 --> 00:00:02,000\n\u202Bשלום\u202C\n",
         {{1.0, 2.0, "\u202Bשלום\u202C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CaptionCue> cues;
        try {
            // The WebVTT cases go in under an .srt name too, so the format has to be told from the
            // text and not from the extension.
            cues = parseCaptionFile(c.text, "cues.srt", kLong);
        } catch (const CaptionFileError& error) {
            FAIL() << error.what();
        }
        // Both lists are indexed below, so a wrong count has to stop the test here.
        ASSERT_EQ(cues.size(), c.cues.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_DOUBLE_EQ(cues[i].start, c.cues[i].start) << i;
            EXPECT_DOUBLE_EQ(cues[i].end, c.cues[i].end) << i;
            EXPECT_EQ(cues[i].text, c.cues[i].text) << i;
        }
    }
}

struct FaultCase {
    const char* name;
    // A std::string rather than a C string because one case holds a NUL byte, which would
    // otherwise end the text early.
    std::string text;
    std::size_t line;
    std::size_t column;
    std::string message; ///< a part of it
};

// Every fault names its line and column (in characters) and says what is wrong; nothing is read past it.
TEST(CaptionFile, RefusesFaultsAtTheirLineAndColumn) {
    const FaultCase cases[] = {
        {"not UTF-8 (Latin-1)", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n", 3, 4, "not UTF-8 (the byte \\xe9)"},
        {"an overlong encoding", "00:00:01,000 --> 00:00:02,000\nx\xC0\xAF\n", 2, 2, "not UTF-8"},
        {"a control character", "00:00:01,000 --> 00:00:02,000\nbell\x07\n", 2, 5, "control character \\x07"},
        {"a C1 control character", "00:00:01,000 --> 00:00:02,000\n\u00e9\u0085\n", 2, 2, "control character \\u0085"},
        {"NUL in a time", std::string("00:00:01,0") + '\0' + "00 --> 00:00:02,000\nx\n", 1, 11,
         "control character \\x00"},
        {"no times after the number", "1\nHello\n", 2, 1, "expected a cue's times"},
        {"a text block alone", "Hello there\n", 1, 1, "expected a cue's times"},
        {"minutes past 59", "00:61:00,000 --> 01:00:00,000\nx\n", 1, 1, "expected a time such as \"00:01:02,500\""},
        {"no arrow", "00:00:01,000 -> 00:00:02,000\nx\n", 1, 1, "expected a cue's times"},
        {"no end", "00:00:01,000 -->\nx\n", 1, 17, "expected the cue's end"},
        {"garbage after the end", "00:00:01,000 --> 00:00:02,000x\nx\n", 1, 30, "expected a space"},
        {"WebVTT with a comma", "WEBVTT\n\n00:00:01,000 --> 00:00:02,000\nx\n", 3, 1, "\"00:01:02.500\""},
        {"WebVTT with two digits of milliseconds", "WEBVTT\n\n00:01.00 --> 00:02.000\nx\n", 3, 1, "expected a time"},
        {"an end before the start", "00:00:05,000 --> 00:00:04,000\nx\n", 1, 18,
         "the cue ends (00:00:04.000) at or before it starts (00:00:05.000)"},
        {"an end at the start", "00:00:05,000 --> 00:00:05,000\nx\n", 1, 18, "at or before it starts"},
        {"overlapping cues", "1\n00:00:01,000 --> 00:00:03,000\nA\n\n2\n00:00:02,000 --> 00:00:04,000\nB\n", 6, 1,
         "the cue starts (00:00:02.000) before the cue at line 2 ends (00:00:03.000); the game shows one caption at a "
         "time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)parseCaptionFile(c.text, "cues.srt", kLong);
            // Reached only if nothing was thrown. The failure is non-fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const CaptionFileError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
            EXPECT_EQ(error.column(), c.column) << error.what();
            EXPECT_NE(error.message().find(c.message), std::string::npos) << error.what();
            const std::string place = "cues.srt:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
            // rfind with position 0 can match only at the very start, so this tests a prefix such
            // as "cues.srt:3:4: ".
            EXPECT_EQ(std::string(error.what()).rfind(place, 0), 0u) << error.what();
        }
    }
}

// The clip the cues are for: one that would show only after its end is a mistake; one that runs past it ends
// with it.
TEST(CaptionFile, HoldsTheCuesToTheClipsLength) {
    const std::string text = "00:00:01,000 --> 00:00:09,000\nRuns on.\n";
    // The cue runs from 1 to 9 s in a clip of 5 s: it is kept, with its end moved to 5.
    const auto cues = parseCaptionFile(text, "cues.srt", 5.0);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_DOUBLE_EQ(cues[0].end, 5.0);
    try {
        (void)parseCaptionFile(
            "1\n00:00:01,000 --> 00:00:02,000\nIn time.\n\n2\n00:00:05,000 --> 00:00:06,000\nToo late.\n", "cues.srt",
            5.0);
        ADD_FAILURE() << "accepted";
    } catch (const CaptionFileError& error) {
        EXPECT_EQ(error.line(), 6u);
        EXPECT_NE(error.message().find("once the clip is over"), std::string::npos) << error.what();
    }
}

TEST(CaptionFile, AFileThatCannotBeReadIsNamed) {
    const std::string folder = "caption_file_test_folder";
    std::filesystem::create_directories(folder);
    // One path does not exist; the other does but is a folder, so a check for existence alone
    // would let it through.
    for (const std::string& path : {std::string("no_such_file.srt"), folder}) {
        SCOPED_TRACE(path);
        try {
            (void)tapes::media::readCaptionFile(path, kLong);
            ADD_FAILURE() << "read";
        } catch (const CaptionFileError& error) {
            // There is no place in a text to point at, so the line is 0 and what() goes straight
            // from the path to the reason, without line and column.
            EXPECT_EQ(error.line(), 0u);
            EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
        }
    }
    // The checks in the loop are non-fatal, so a failed one still gets here and leaves no folder
    // behind.
    std::filesystem::remove_all(folder);
}

} // namespace
