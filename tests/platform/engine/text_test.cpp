/*
 * Checks the UTF-8 text helpers: validation, case mapping, code point counts and suggestions for
 * misspelt names. Two tables drive the first tests, one of valid texts and one of invalid byte
 * sequences, and each row goes through validation, lower-casing and counting so that the three
 * must agree on what is valid. Invalid input gives an empty optional, never a partial result. The
 * later tests cover the choice of close names, the phrase built from them, and upper-casing.
 */
#include "platform/engine/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;
namespace text = tapes::engine::text;

struct LowerCase {
    std::string_view name;
    std::string_view input;
    std::string_view lower;
    // Counted in code points, not bytes, and expected of both the input and its lower-case form.
    // The kelvin sign shrinks from three bytes to one and U+023A grows from two to three, yet both
    // count as 1 before and after.
    std::size_t codePoints;
};

// Non-ASCII text is written as UTF-8 in this file; the comment names the code points where it matters.
const LowerCase kLowerCases[] = {
    {"ascii mixed case", "ApPlE", "apple", 5},
    {"ascii digits and punctuation stay", "No. 42!", "no. 42!", 7},
    {"two-byte capitals", "ÄPPLE", "äpple", 5},
    {"greek capitals, sigma maps simply", "ΑΒΓΔ ΣΩ", "αβγδ σω", 7},
    {"cyrillic capitals", "ПРИВЕТ", "привет", 6},
    {"dotted capital I (U+0130) maps to i (U+0069)", "İ", "i", 1},
    {"kelvin sign (U+212A, 3 bytes) maps to k", "\u212A", "k", 1},
    {"U+023A (2 bytes) maps to U+2C65 (3 bytes)", "\u023A", "\u2C65", 1},
    {"deseret capital (U+10400) maps to U+10428", "\U00010400", "\U00010428", 1},
    {"sharp s stays", "STRAßE", "straße", 6},
    {"leading and trailing spaces stay", "  Apple ", "  apple ", 8},
    {"empty text", "", "", 0},
    {"embedded NUL is a code point", "A\0B"sv, "a\0b"sv, 3},
    {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},
    {"lowest three-byte form U+0800", "\xE0\xA0\x80", "\xE0\xA0\x80", 1},
    {"lowest four-byte form U+10000", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", 1},
};

TEST(Text, LowerCasesEachCodePointAndCountsThem) {
    for (const LowerCase& c : kLowerCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(text::isValidUtf8(c.input));
        const auto lower = text::toLower(c.input);
        // Stops the test here when there is no value, since the lines below dereference the
        // optional.
        ASSERT_TRUE(lower.has_value());
        EXPECT_EQ(*lower, c.lower);
        EXPECT_EQ(text::codePointCount(c.input), c.codePoints);
        EXPECT_EQ(text::codePointCount(*lower), c.codePoints);
    }
}

struct InvalidCase {
    std::string_view name;
    std::string_view input;
};

// Several rows sit right beside a limit whose valid side is in the table above: E0 9F BF is
// refused where E0 A0 80 passes, F0 8F BF BF where F0 90 80 80 passes, and F4 90 80 80 where F4 8F
// BF BF passes.
const InvalidCase kInvalidCases[] = {
    {"overlong two-byte '/' (C0 AF)", "\xC0\xAF"},
    {"overlong two-byte (C1 BF)", "\xC1\xBF"},
    {"overlong three-byte '/' (E0 80 AF)", "\xE0\x80\xAF"},
    {"overlong three-byte U+07FF (E0 9F BF)", "\xE0\x9F\xBF"},
    {"overlong four-byte '/' (F0 80 80 AF)", "\xF0\x80\x80\xAF"},
    {"overlong four-byte U+FFFF (F0 8F BF BF)", "\xF0\x8F\xBF\xBF"},
    {"high surrogate U+D800", "\xED\xA0\x80"},
    {"low surrogate U+DFFF", "\xED\xBF\xBF"},
    {"surrogate pair encoded as two code points", "\xED\xA0\xBD\xED\xB8\x80"},
    {"truncated two-byte at end", "App\xC3"},
    {"truncated three-byte at end", "A\xE2\x82"},
    {"truncated four-byte at end", "\xF0\x9F\x98"},
    {"truncated sequence followed by ASCII (C3 41)", "\xC3\x41"},
    {"lone continuation byte", "\x80"},
    {"continuation byte after a complete character", "\xC3\xA4\xA4"},
    {"byte F5", "\xF5\x80\x80\x80"},
    {"byte FE", "\xFE"},
    {"byte FF", "\xFF"},
    {"code point U+110000 (F4 90 80 80)", "\xF4\x90\x80\x80"},
    {"five-byte form", "\xF8\x88\x80\x80\x80"},
    {"valid text then a bad byte", "ÄPPLE\xFF"},
};

TEST(Text, ReportsInvalidUtf8InsteadOfGuessing) {
    for (const InvalidCase& c : kInvalidCases) {
        SCOPED_TRACE(c.name);
        // One bad byte is enough to refuse the whole text, as in the last row, where five valid
        // characters come before it.
        EXPECT_FALSE(text::isValidUtf8(c.input));
        EXPECT_EQ(text::toLower(c.input), std::nullopt);
        EXPECT_EQ(text::codePointCount(c.input), std::nullopt);
    }
}

} // namespace

namespace {

TEST(Text, OffersTheNamesCloseToAMisspeltOne) {
    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::vector<std::string> close;
    };
    // The results fit a limit of two single-character edits: "dat" is one from "date", two from
    // "gate" and three from "tape". An exact match is not offered, so "echo" gives only "echoes",
    // and a difference in case alone is. At most three names come back, as the row for "x" shows.
    const Case cases[] = {
        {"rope_snap", {"rope", "rope_snaps", "echo"}, {"rope_snaps"}},
        {"rpoe", {"rope", "ripe", "echo"}, {"rope", "ripe"}},
        {"Rope_Snaps", {"rope_snaps"}, {"rope_snaps"}},
        {"dat", {"tape", "date", "gate", "clock"}, {"date", "gate"}},
        {"echo", {"echo", "echoes"}, {"echoes"}},
        {"abcdef", {"ghijkl"}, {}},
        {"", {"a", "ab", "abc"}, {"a", "ab"}},
        {"x", {"a", "b", "c", "d"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::closeNames(c.name, c.candidates), c.close);
    }
    // The phrase starts with a space so that it can be appended straight to a message; with no
    // close name it is empty and adds nothing.
    EXPECT_EQ(text::didYouMean("rope_snap", {"rope_snaps"}), " (did you mean \"rope_snaps\"?)");
    EXPECT_EQ(text::didYouMean("dat", {"date", "gate"}), " (did you mean \"date\" or \"gate\"?)");
    EXPECT_EQ(text::didYouMean("zzz", {"date"}), "");
    EXPECT_TRUE(text::closeNames(std::string(200, 'a'), {std::string(200, 'a') + "b"}).empty())
        << "long names are compared with none";
}

TEST(Text, UpperCasesAsItLowerCases) {
    EXPECT_EQ(text::toUpper("The Well, äpple"), "THE WELL, ÄPPLE");
    // Upper-casing also answers invalid UTF-8 with no value.
    EXPECT_FALSE(text::toUpper("\xff").has_value());
}

} // namespace
