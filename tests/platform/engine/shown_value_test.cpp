// How messages show values from outside: control bytes and invalid UTF-8 escaped, long values cut with their
// length, everything else as it is.
#include "platform/engine/shown_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tapes::engine::shownValue;
using namespace std::string_literals;

TEST(ShownValue, EscapesControlBytesAndInvalidUtf8AndKeepsTheRest) {
    struct Case {
        std::string value;
        std::string shown;
    };
    for (const Case& c : {
             Case{"plain text, \"quotes\" and a back\\slash", "plain text, \"quotes\" and a back\\slash"},
             Case{"a\0b"s, "a\\x00b"}, Case{"line\r\nnext\tcolumn", "line\\r\\nnext\\tcolumn"},
             Case{"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
             Case{"äpple, İ, 日本, 🎞", "äpple, İ, 日本, 🎞"},
             Case{"\u0085\u009b\u00a0", "\\u0085\\u009b\u00a0"}, // C1 controls; NBSP is kept
             // Bidirectional controls (a right-to-left override turns "gnp.exe" round) and the line separators; the
             // characters next to them (U+2027, U+202F, U+2065, U+206A, Arabic and Hebrew letters) are kept.
             Case{"a\u202egnp.exe", "a\\u202egnp.exe"},
             Case{"\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069",
                  "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
             Case{"one\u2028two\u2029three", "one\\u2028two\\u2029three"},
             Case{"\u2027\u202f\u2065\u206a \u0627\u05d0", "\u2027\u202f\u2065\u206a \u0627\u05d0"},
             Case{"\xff\xfe", "\\xff\\xfe"},                              // never UTF-8
             Case{"\xc3(", "\\xc3("},                                     // a lead byte without its tail
             Case{"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"}, // overlong forms
             Case{"\xed\xa0\x80", "\\xed\\xa0\\x80"},                     // a surrogate
             Case{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},            // above U+10FFFF
             Case{"end\xe6\x97", "end\\xe6\\x97"},                        // cut short
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(shownValue(c.value), c.shown);
        EXPECT_EQ(shownValue(shownValue(c.value)), c.shown); // showing it again changes nothing
    }
}

TEST(ShownValue, CutsALongValueAtACharacterAndGivesItsLength) {
    EXPECT_EQ(shownValue(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(shownValue(std::string(201, 'x')), std::string(200, 'x') + "\u2026(201 bytes)");
    // 199 bytes, then a character of two: it does not fit, and is not split.
    EXPECT_EQ(shownValue(std::string(199, 'x') + "ää"), std::string(199, 'x') + "\u2026(203 bytes)");
    EXPECT_EQ(shownValue("abcdef", 3), "abc\u2026(6 bytes)");
    EXPECT_EQ(tapes::engine::quotedValue("a\nb"), "\"a\\nb\"");
}

} // namespace
