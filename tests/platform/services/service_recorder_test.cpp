#include "platform/services/service_recorder.h"

#include <gtest/gtest.h>

namespace tapes::services {
namespace {

TEST(ServiceLog, MasksSecretsByLength) {
    struct Case {
        std::string secret;
        const char* masked;
    };
    const Case cases[] = {
        {"", "(empty)"},
        {"abc", "\u2026(3 chars)"},
        {"abcdefghijk", "\u2026(11 chars)"},
        {"abcdefghijkl", "abcd\u2026(12 chars)"},
        {"a\nb\x01" + std::string(20, 'x'), "a?b?\u2026(24 chars)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masked);
        EXPECT_EQ(maskSecret(c.secret), c.masked);
    }
}

TEST(ServiceLog, QuotesTextsThatWouldBreakALine) {
    struct Case {
        std::string text;
        const char* token;
    };
    const Case cases[] = {
        {"maxInter3", "maxInter3"},           {"", "\"\""},
        {"two words", "\"two words\""},       {"a\nb", "\"a\\nb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""}, {"\xc3\xa4", "\"\\xc3\\xa4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(traceToken(c.text), c.token);
    }
    EXPECT_EQ(traceList({"a", "b c"}), "[a, \"b c\"]");
    EXPECT_EQ(traceList({}), "[]");
}

} // namespace
} // namespace tapes::services
