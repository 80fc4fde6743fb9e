/*
 * Pins down what the service log writes and what it keeps. The text helpers mask secrets and quote
 * awkward values so that one call stays one trace line. The recorder traces each call and event,
 * but keeps records with the full arguments only once a test has asked for them.
 */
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
    // From 12 characters on the first four are shown, below that only the length. In the last case
    // 4 + 20 = 24 characters are counted, and the line break and control character among the first
    // four become '?'.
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
    // A plain word stays bare. An empty text, a space, a quote, a line break or a byte outside
    // ASCII brings quotes, with escapes where needed.
    const Case cases[] = {
        {"maxInter3", "maxInter3"},           {"", "\"\""},
        {"two words", "\"two words\""},       {"a\nb", "\"a\\nb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""}, {"\xc3\xa4", "\"\\xc3\\xa4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(traceToken(c.text), c.token);
    }
    // Each item is quoted by itself, so a space inside one cannot be taken for a separator.
    EXPECT_EQ(traceList({"a", "b c"}), "[a, \"b c\"]");
    EXPECT_EQ(traceList({}), "[]");
}

TEST(ServiceLog, KeepsRecordsOnlyAsFarAsATestAsksForThem) {
    testing::ClockDriver driver;
    ServiceRecorder none(driver.clock, driver.trace, "ads", "primary");
    ServiceRecorder bounded(driver.clock, driver.trace, "ads", "primary");
    ServiceRecorder whole(driver.clock, driver.trace, "ads", "primary");
    bounded.keepRecords(1000);
    whole.keepRecords();
    // More calls than the bound of 1000, so that the oldest records have to be dropped.
    const std::size_t calls = 1500;
    for (std::size_t i = 0; i < calls; ++i) {
        for (ServiceRecorder* recorder : {&none, &bounded, &whole})
            recorder->call("load", {std::to_string(i)}, {std::to_string(i)});
        if (i == 9)
            none.keepRecords(5); // asked for late: from then on
    }
    EXPECT_EQ(driver.traceLines().size(), 3 * calls) << "every call is still traced";
    ASSERT_EQ(bounded.records().size(), 1000u);
    // The newest 1000 of the calls 0 to 1499 remain, which are 500 to 1499.
    EXPECT_EQ(bounded.records().front().arguments, std::vector<std::string>{"500"});
    EXPECT_EQ(bounded.records().back().arguments, std::vector<std::string>{std::to_string(calls - 1)});
    EXPECT_EQ(whole.records().size(), calls);
    ASSERT_EQ(none.records().size(), 5u);
    // With a bound of 5 the calls 1495 to 1499 remain.
    EXPECT_EQ(none.records().front().arguments, std::vector<std::string>{std::to_string(calls - 5)});

    // Turned off again: what was kept goes, nothing more is kept.
    whole.keepRecords(0);
    whole.call("load", {"x"}, {"x"});
    EXPECT_TRUE(whole.records().empty());
}

TEST(ServiceLog, ARunKeepsNoRecordsUnlessATestAsks) {
    testing::ClockDriver driver;
    ServiceRecorder recorder(driver.clock, driver.trace, "ads", "primary");
    // The second argument is what a record would keep, the third what the trace shows; the caller
    // does the masking.
    recorder.call("sdk-key", {"the secret key"}, {maskSecret("the secret key")});
    recorder.event("initialized", {}, {});
    EXPECT_TRUE(recorder.records().empty()) << "nor the secret the call was given";
    EXPECT_EQ(driver.traceLines().size(), 2u);
}

} // namespace
} // namespace tapes::services
