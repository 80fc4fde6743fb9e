/*
 * Checks that removeLastCodePoint takes one whole UTF-8 character off the end of a string, in
 * place, and reports whether it removed anything.
 */
#include "platform/desktop/text_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BackspaceCase {
    const char* name;
    std::string before;
    std::string after;
    bool removed;
};

TEST(TextEdit, BackspaceRemovesOneWholeCodePoint) {
    // One call removes at most four bytes, the longest UTF-8 sequence, so five stray continuation
    // bytes leave one behind.
    const BackspaceCase cases[] = {
        {"ascii", "yes", "ye", true},
        {"two-byte letter", "caf\xC3\xA9", "caf", true},
        {"three-byte sign", "5\xE2\x82\xAC", "5", true},
        {"four-byte emoji", "ok\xF0\x9F\x98\x80", "ok", true},
        {"only a multibyte letter", "\xC3\xA9", "", true},
        {"letter before a multibyte one stays", "\xC3\xA9\xC3\xA9", "\xC3\xA9", true},
        {"empty", "", "", false},
        {"stray continuation bytes go a few at a time", "a\x80\x80\x80\x80\x80", "a\x80", true},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(tapes::desktop::removeLastCodePoint(text), c.removed) << c.name;
        EXPECT_EQ(text, c.after) << c.name;
    }
}

} // namespace
