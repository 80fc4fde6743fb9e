#include "platform/services/service_recorder.h"

#include "support/clock_driver.h"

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

TEST(ServiceLog, KeepsTheLatestRecordsUnlessATestAsksForAll) {
    testing::ClockDriver driver;
    ServiceRecorder bounded(driver.clock, driver.trace, "ads", "primary");
    ServiceRecorder whole(driver.clock, driver.trace, "ads", "primary");
    whole.keepAllRecords();
    const std::size_t calls = ServiceRecorder::kDefaultRecordLimit + 500;
    for (std::size_t i = 0; i < calls; ++i) {
        bounded.call("load", {std::to_string(i)}, {std::to_string(i)});
        whole.call("load", {std::to_string(i)}, {std::to_string(i)});
    }
    ASSERT_EQ(bounded.records().size(), ServiceRecorder::kDefaultRecordLimit);
    EXPECT_EQ(bounded.records().front().arguments, std::vector<std::string>{"500"});
    EXPECT_EQ(bounded.records().back().arguments, std::vector<std::string>{std::to_string(calls - 1)});
    EXPECT_EQ(whole.records().size(), calls);
    EXPECT_EQ(driver.traceLines().size(), 2 * calls) << "every call is still traced";
}

} // namespace
} // namespace tapes::services
