/*
 * Checks how ad profiles are read, from a one-line rule text or from a JSON file, and how a
 * profile then decides the outcome of each load. Decisions are tested as sequences: firstLoads
 * asks for a unit's load 0, 1, 2 and so on, and the result is compared with an expected row.
 * Parsing failures are tested through their messages, which must name the source, the place in it
 * and the reason. The file tests write their JSON to a temporary folder first and load it from
 * there.
 */
#include "platform/services/sandbox_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tapes::services {
namespace {

// The load's index is passed in and the profile is const, so a sequence can be asked for again
// from the start, as the flaky test does.
std::vector<LoadOutcome> firstLoads(const SandboxProfile& profile, std::string_view unit, std::size_t count) {
    std::vector<LoadOutcome> outcomes;
    for (std::size_t i = 0; i < count; ++i)
        outcomes.push_back(decideLoad(profile, unit, i));
    return outcomes;
}

constexpr auto F = LoadOutcome::Fill;
constexpr auto X = LoadOutcome::Fail;
constexpr auto B = LoadOutcome::Broken;

// A unit's script is used up first, one outcome per load, and then the general rule takes over:
// "nofill;u=fail,fail,fill" gives fail, fail, fill and then fails again. Units without a script
// follow the rule from the first load. Spaces around names and outcomes are ignored, and a flaky
// percentage of 0 or 100 leaves nothing to chance.
TEST(SandboxProfile, NamedProfilesDecideLoads) {
    struct Case {
        const char* text;
        const char* unit;
        std::vector<LoadOutcome> expected;
    };
    const Case cases[] = {
        {"fill", "u", {F, F, F}},
        {"nofill", "u", {X, X, X}},
        {"flaky:9:0", "u", {X, X, X}},
        {"flaky:9:100", "u", {F, F, F}},
        {"nofill;u=fail,fail,fill", "u", {X, X, F, X, X}},
        {"fill; u = broken , fail ; v=fail", "u", {B, X, F, F}},
        {"fill;u=fail", "other", {F, F}},
        {"nofill;@secondary=fill", "@secondary", {F, X}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProfileResult result = parseProfile(c.text);
        ASSERT_TRUE(result.profile) << result.error;
        EXPECT_EQ(firstLoads(*result.profile, c.unit, c.expected.size()), c.expected);
    }
}

// The same seed must give the same 64 outcomes, while another seed or another unit must give a
// different sequence.
TEST(SandboxProfile, FlakyIsReproducibleFromItsSeed) {
    const SandboxProfile a = *parseProfile("flaky:42").profile;
    const SandboxProfile b = *parseProfile("flaky:42").profile;
    const SandboxProfile c = *parseProfile("flaky:43").profile;
    const auto outcomesA = firstLoads(a, "maxInter3", 64);
    EXPECT_EQ(outcomesA, firstLoads(b, "maxInter3", 64));
    EXPECT_NE(outcomesA, firstLoads(c, "maxInter3", 64));
    EXPECT_NE(outcomesA, firstLoads(a, "maxInter2", 64)); // units draw independently
    // Without a percentage, about half of the loads should fill: 17 to 47 of 64 pass. The draw is
    // fixed by the seed, so the count is the same on every run.
    const auto fills = std::count(outcomesA.begin(), outcomesA.end(), LoadOutcome::Fill);
    EXPECT_GT(fills, 16);
    EXPECT_LT(fills, 48);
}

// Columns count from 1 over the whole text, not within a rule: in "fill;u=fill,fial" the wrong
// outcome starts at column 13.
TEST(SandboxProfile, ParseErrorsSayWhatAndWhere) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "column 1: unknown rule \"\""},
        {"always", "column 1: unknown rule \"always\""},
        {"fill:3", "column 6: \"fill\" takes no value"},
        {"flaky", "flaky takes a seed"},
        {"flaky:x", "column 7: the seed must be an unsigned decimal integer"},
        {"flaky:-1", "the seed must be"},
        {"flaky:1:101", "column 9: the percentage must be an integer 0..100"},
        {"fill;u", "column 6: expected UNIT=OUTCOME"},
        {"fill;=fill", "the unit id is empty"},
        {"fill;u=fill,fial", "column 13: unknown outcome \"fial\""},
        {"fill;u=fill;u=fail", "unit \"u\" is scripted twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProfileResult result = parseProfile(c.text);
        EXPECT_FALSE(result.profile);
        // Searching backwards from position 0 can match only at the start, so this demands the
        // quoted profile text as a prefix. The reason may stand anywhere after it, as some cases
        // give no column.
        EXPECT_EQ(result.error.rfind("ads profile \"" + std::string(c.text) + "\": ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
}

class ProfileFile : public ::testing::Test {
protected:
    // The file is named after the running test, so tests do not overwrite each other's, while a
    // second write within one test replaces the first. The stream is a temporary that closes at
    // the end of its statement, so the text is on disk before the path is returned.
    std::filesystem::path write(const std::string& text) {
        const auto path = std::filesystem::path(::testing::TempDir()) /
                          (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
        std::ofstream(path) << text;
        return path;
    }
};

// Fields in the file override the defaults passed in, and absent ones keep them: the load latency
// goes from 8 to 0.25 and the initial latency stays 7. The script for a/b covers two loads, so the
// third falls to the nofill rule.
TEST_F(ProfileFile, ReadsEveryFieldAndKeepsDefaultsForTheRest) {
    SandboxTiming defaults;
    defaults.initLatency = 7;
    defaults.loadLatency = 8;
    const auto path = write(R"({"rule": "nofill", "scripts": {"a/b": ["fill", "broken"]}, "loadLatency": 0.25,
                                "autoClose": 3, "noFillCode": -7, "showFailureLimit": 1})");
    const ProfileResult result = loadProfile(path.string(), defaults);
    ASSERT_TRUE(result.profile) << result.error;
    const SandboxProfile& profile = *result.profile;
    EXPECT_EQ(profile.name, path.string());
    EXPECT_EQ(firstLoads(profile, "a/b", 3), (std::vector<LoadOutcome>{F, B, X}));
    EXPECT_EQ(profile.timing.initLatency, 7);
    EXPECT_EQ(profile.timing.loadLatency, 0.25);
    EXPECT_EQ(profile.timing.autoCloseAfter, 3.0);
    EXPECT_EQ(profile.noFillCode, -7);
    EXPECT_EQ(profile.showFailureLimit, 1);
}

TEST_F(ProfileFile, ErrorsNameTheFileAndThePlace) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Malformed JSON is placed by line and column, a wrong value by its JSON Pointer, where a
    // slash inside a key is written ~1: the second outcome of "a/b" is /scripts/a~1b/1. The two
    // large codes lie outside 32 bits: 18446744073709551615 would turn into -1 if merely cut down,
    // and -2147483649 is one below the minimum.
    const Case cases[] = {
        {"{\"rule\": \"fill\",\n  \"loadLatency\": }",
         "line 2, column 18: malformed JSON: syntax error while parsing value"},
        {"[]", "expected an object"},
        {R"({"rule": "sometimes"})", "/rule: column 1: unknown rule \"sometimes\""},
        {R"({"scripts": {"a/b": ["fill", "fial"]}})", "/scripts/a~1b/1: expected fill, fail or broken"},
        {R"({"scripts": {"u": "fill"}})", "/scripts/u: expected an array of outcomes"},
        {R"({"loadLatency": -1})", "/loadLatency: must not be negative"},
        {R"({"autoClose": 0})", "/autoClose: must be greater than 0"},
        {R"({"initLatency": "1"})", "/initLatency: expected a number of seconds"},
        {R"({"showFailureLimit": 0})", "/showFailureLimit: must be at least 1"},
        {R"({"noFillCode": 1.5})", "/noFillCode: expected a 32-bit integer"},
        {R"({"noFillCode": 18446744073709551615})", "/noFillCode: expected a 32-bit integer"},
        {R"({"noFillCode": -2147483649})", "/noFillCode: expected a 32-bit integer"},
        {R"({"latency": 1})", "/latency: unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto path = write(c.text);
        const ProfileResult result = loadProfileFile(path);
        EXPECT_FALSE(result.profile);
        // Only the beginning is compared, which leaves room for the JSON parser's own details
        // after the message.
        EXPECT_TRUE(result.error.starts_with(path.string() + ": " + c.message)) << result.error;
    }
    // The argument is taken as a path here, so the error is about the file and not about an
    // unknown rule.
    const ProfileResult missing = loadProfile("/nonexistent/profile.json");
    EXPECT_EQ(missing.error, "/nonexistent/profile.json: file not found");
}

} // namespace
} // namespace tapes::services
