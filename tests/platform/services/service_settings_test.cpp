/*
 * Tests how the service settings are read: identifiers from JSON text, overrides from an
 * environment lookup, and sandbox defaults. Bad input must raise a DataError that names the place
 * and the rule without repeating the value, since a value may be a secret in the wrong field. The
 * fixture at the end works with real files, links and FIFOs, to check that settings and profile
 * files are accepted only as regular files inside the data folder. Tests pass their own map as the
 * environment, so variables set on the machine have no effect.
 */
#include "platform/services/service_settings.h"

#include "platform/engine/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tapes::services {
namespace {

// Has the form the parser asks for: 8 letters or digits, a hyphen, then 77 more. Several cases
// below cut or change it at fixed positions, so a new value must keep this form.
const std::string kKey = "Qx7Rb2Lm-"
                         "pUmCj78z6Bd219qpwrcaxfMsEkL0fD8wiqiqUdD94VlJv5QikeyYrZgMbDjcdDcdfjIkJZhJQGpwO";
const std::string kAppId = "3c9e41d2-7a5f-4b80-9e13-6d2fa0c8b457";
const std::string kBanner = "5e0b9a3c7d214f86";

using Env = std::map<std::string, std::string, std::less<>>;

// The returned function keeps a reference to the map, so the map must outlive it; that is why
// tests name even an empty Env. An absent name gives nullopt, while a name set to "" gives an
// empty text, which counts as an override.
EnvLookup lookupIn(const Env& env) {
    return [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(name);
        return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// The texts go in without escaping, so they must not hold quotes or backslashes. extra lands
// before the closing brace and has to bring its own leading comma. Error columns expected below
// depend on this exact layout.
std::string settingsJson(const std::string& key, const std::string& appId, const std::string& banner,
                         const std::string& extra = "") {
    return "{\"adServiceKey\": \"" + key + "\", \"pushAppId\": \"" + appId + "\", \"bannerAdUnitId\": \"" + banner +
           "\"" + extra + "}";
}

// The cases derived from the key rely on this length, so a wrong fixture shows up here by name
// instead of as odd messages elsewhere.
TEST(ServiceSettings, TheKeyFixtureHasTheRightForm) {
    ASSERT_EQ(kKey.size(), 86u);
}

TEST(ServiceSettings, ReadsIdentifiersAndSandboxDefaults) {
    const Env env;
    const ServiceSettings settings = parseServiceSettings(
        settingsJson(kKey, kAppId, kBanner,
                     R"(, "sandbox": {"profile": "flaky:3", "initLatency": 0, "loadLatency": 2, "autoClose": 4})"),
        "services.json", lookupIn(env));
    EXPECT_EQ(settings.adServiceKey, kKey);
    EXPECT_EQ(settings.pushAppId, kAppId);
    EXPECT_EQ(settings.bannerAdUnitId, kBanner);
    EXPECT_EQ(settings.sandbox.profile, "flaky:3");
    // Zero is a valid latency; only negative ones are refused.
    EXPECT_EQ(settings.sandbox.timing.initLatency, 0);
    EXPECT_EQ(settings.sandbox.timing.loadLatency, 2);
    EXPECT_EQ(settings.sandbox.timing.autoCloseAfter, 4.0);
}

TEST(ServiceSettings, TheEnvironmentOverridesTheFile) {
    // 9 characters and 77 more give the 86 that an override must have too, as it passes the same
    // check as the file's value.
    const std::string otherKey = "Zz9Yy8Xx-" + std::string(77, 'w');
    const Env env{{"TAPES_AD_SERVICE_KEY", otherKey}, {"TAPES_BANNER_AD_UNIT_ID", "0123456789abcdef"}};
    const ServiceSettings settings =
        parseServiceSettings(R"({"pushAppId": ")" + kAppId + R"("})", "services.json", lookupIn(env));
    EXPECT_EQ(settings.adServiceKey, otherKey); // the file may leave an overridden identifier out
    EXPECT_EQ(settings.bannerAdUnitId, "0123456789abcdef");
    EXPECT_EQ(settings.pushAppId, kAppId);
}

TEST(ServiceSettings, BadValuesAreReportedWithoutTheValue) {
    struct Case {
        const char* name;
        std::string json;
        Env env;
        // A part of the message is enough; it is searched for and not compared whole.
        const char* error;
        std::string secret; ///< must not appear in the message
    };
    // The digit 3 is valid in either case, so the first character to be refused is the C,
    // character 2.
    const std::string upperAppId = "3C9E41D2-7A5F-4B80-9E13-6D2FA0C8B457";
    // One character short, so the length rule answers before any character is looked at.
    const std::string shortKey = kKey.substr(0, 85);
    // The ninth character is replaced and not removed, so the length stays 86 and the check
    // reaches the place of the hyphen.
    const std::string noHyphenKey = "Qx7Rb2Lm9" + kKey.substr(9);
    // Replaces index 40, which messages call character 41 because they count from 1.
    const std::string twoHyphenKey = kKey.substr(0, 40) + "-" + kKey.substr(41);
    // Columns count from 1 and point at the opening quote of a field's name. For the sandbox
    // cases, the three identifiers and their punctuation take 196 characters and ', "sandbox": {'
    // takes 14 more, so the first name inside starts at column 211. For the key written twice, the
    // brace, the quoted key of 88 characters and ': 1, ' take 94, so the second one starts at 95.
    // Within the profile text, 5 + 86 + 6 = 97 characters come before the bad outcome at column
    // 98.
    const Case cases[] = {
        {"key too short",
         settingsJson(shortKey, kAppId, kBanner),
         {},
         "f.json: /adServiceKey: must be 8 ASCII letters or digits, '-', then 77 ASCII letters or digits; the value "
         "has 85 characters, expected 86",
         shortKey},
        {"key without hyphen",
         settingsJson(noHyphenKey, kAppId, kBanner),
         {},
         "f.json: /adServiceKey: must be 8 ASCII letters or digits, '-', then 77 ASCII letters or digits; "
         "character 9 of the value is not '-'",
         noHyphenKey},
        {"key with a second hyphen",
         settingsJson(twoHyphenKey, kAppId, kBanner),
         {},
         "character 41 of the value is not an ASCII letter or digit",
         twoHyphenKey},
        {"uppercase uuid",
         settingsJson(kKey, upperAppId, kBanner),
         {},
         "f.json: /pushAppId: must be a lowercase UUID of 8-4-4-4-12 hexadecimal digits; character 2 of the "
         "value is not a lowercase hexadecimal digit",
         upperAppId},
        {"uuid without hyphens",
         settingsJson(kKey, "3c9e41d27a5f4b809e136d2fa0c8b4570000", kBanner),
         {},
         "/pushAppId: must be a lowercase UUID of 8-4-4-4-12 hexadecimal digits; character 9 of the value is not '-'",
         "3c9e41d27a5f"},
        {"banner too long",
         settingsJson(kKey, kAppId, kBanner + "0"),
         {},
         "f.json: /bannerAdUnitId: must be 16 lowercase hexadecimal digits; the value has 17 characters, expected 16",
         ""},
        {"banner not hex",
         settingsJson(kKey, kAppId, "5e0b9a3c7d214g86"),
         {},
         "character 14 of the value is not a lowercase",
         ""},
        {"bad override",
         settingsJson(kKey, kAppId, kBanner),
         {{"TAPES_AD_SERVICE_KEY", shortKey}},
         "environment variable TAPES_AD_SERVICE_KEY: overrides adServiceKey of f.json; must be 8 ASCII letters or "
         "digits, '-', then 77 ASCII letters or digits; the value has 85 characters, expected 86",
         shortKey},
        {"empty override",
         settingsJson(kKey, kAppId, kBanner),
         {{"TAPES_PUSH_APP_ID", ""}},
         "environment variable TAPES_PUSH_APP_ID: overrides pushAppId of f.json; must be a lowercase UUID of "
         "8-4-4-4-12 hexadecimal digits; the value has 0 characters, expected 36",
         ""},
        {"missing",
         R"({"adServiceKey": ")" + kKey + R"(", "bannerAdUnitId": ")" + kBanner + R"("})",
         {},
         "f.json: /pushAppId: missing (set it here or in TAPES_PUSH_APP_ID)",
         kKey},
        {"unknown field",
         settingsJson(kKey, kAppId, kBanner).replace(1, 0, "\"x\": 1, "),
         {},
         "f.json: line 1, column 2: unknown field (expected adServiceKey, pushAppId, bannerAdUnitId or sandbox); the "
         "field's name is not repeated here",
         kKey},
        // A secret written as a key, or twice as one, is named by its place.
        {"the key written as a key",
         settingsJson(kKey, kAppId, kBanner).replace(1, 0, "\n  \"" + kKey + "\": true, "),
         {},
         "f.json: line 2, column 3: unknown field (expected adServiceKey, pushAppId, bannerAdUnitId or sandbox)",
         kKey},
        {"the app id written as a key in the sandbox section",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {")" + kAppId + R"(": 1})"),
         {},
         "f.json: line 1, column 211: unknown field (expected profile, initLatency, loadLatency, autoClose, "
         "rewardAfter)",
         kAppId},
        {"the key written twice as a key",
         "{\"" + kKey + "\": 1, \"" + kKey + "\": 2}",
         {},
         "f.json: line 1, column 95: a key appears twice in one object; give each key once",
         kKey},
        {"number", R"({"adServiceKey": 5})", {}, "f.json: /adServiceKey: expected a text", ""},
        {"syntax", "{\n  \"adServiceKey\": " + kKey + "\n}", {}, "f.json: line 2, column 19: malformed JSON", kKey},
        {"bad latency",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"loadLatency": -1})"),
         {},
         "f.json: /sandbox/loadLatency: must not be negative",
         kKey},
        // The profile's text is not quoted: it could be a secret pasted into the wrong field.
        {"bad profile",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"profile": "often"})"),
         {},
         "f.json: /sandbox/profile: ads profile: column 1: unknown rule (expected fill, nofill or "
         "flaky:SEED[:PERCENT])",
         "often"},
        {"the key as the profile",
         settingsJson(kKey, kAppId, kBanner,
                      R"(, "sandbox": {"profile": "fill;)" + kKey + R"(=fill,)" + kKey + R"("})"),
         {},
         "f.json: /sandbox/profile: ads profile: column 98: unknown outcome (expected fill, fail or broken)",
         kKey},
        {"sandbox typo",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"autoclose": 3})"),
         {},
         "f.json: line 1, column 211: unknown field (expected profile, initLatency, loadLatency, autoClose, "
         "rewardAfter); the field's name is not repeated here",
         kKey},
        {"a profile file outside the data folder",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"profile": "/etc/tapes/profile.json"})"),
         {},
         "f.json: /sandbox/profile: the profile file is not a file inside the data folder: the path is absolute",
         kKey},
        {"a profile file above the data folder",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"profile": "../profile.json"})"),
         {},
         "f.json: /sandbox/profile: the profile file is not a file inside the data folder: the path has a \".\" or "
         "\"..\" segment",
         kKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only DataError is caught; an exception of another type would end the test as a failure.
        try {
            (void)parseServiceSettings(c.json, "f.json", lookupIn(c.env));
            ADD_FAILURE() << "accepted";
        } catch (const engine::DataError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            // An empty text is found in any message, so cases without a secret have to skip this
            // check.
            if (!c.secret.empty()) {
                // Looks for the first 12 characters only, so a message that quotes just the start
                // of the value fails too. A shorter secret is searched for whole.
                EXPECT_EQ(message.find(c.secret.substr(0, 12)), std::string::npos) << message;
            }
        }
    }
}

// Reads the real data folder of the source tree with an empty environment, so each identifier has
// to come from the file itself and no override can hide a bad one.
TEST(ServiceSettings, TheShippedFileIsValid) {
    const Env env;
    const ServiceSettings settings =
        loadServiceSettings(std::filesystem::path(TAPES_SOURCE_DIR) / "data", lookupIn(env));
    // The check returns an error when the key is wrong, so an empty result means that it is valid.
    EXPECT_FALSE(checkAdServiceKey(settings.adServiceKey));
    EXPECT_TRUE(parseProfile(settings.sandbox.profile).profile);
}

TEST(ServiceSettings, AMissingFileIsNamed) {
    const Env env;
    // EXPECT_THROW checks only the type, so the inner catch compares the message first.
    EXPECT_THROW(
        {
            try {
                (void)loadServiceSettings("/nonexistent", lookupIn(env));
            } catch (const engine::DataError& error) {
                EXPECT_STREQ(error.what(), "/nonexistent/services.json: file not found");
                // Passes the exception on; without this EXPECT_THROW would see none and fail.
                throw;
            }
        },
        engine::DataError);
}

/// Settings and profile files on disk go through the checks of every content file.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name too: the WebAssembly build's processes all have one pid.
        root = std::filesystem::path(::testing::TempDir()) /
               ("tapes_settings_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an interrupted earlier run with the same pid may have left, so that the
        // test starts from an empty folder.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        // Holds valid settings, so a link to it can be refused only for where it leads. The
        // temporary stream closes at the end of the statement, which puts the text on disk before
        // anything reads it.
        std::ofstream(root / "outside.json") << settingsJson(kKey, kAppId, kBanner);
    }
    // remove_all deletes links themselves and does not follow them, so their targets are left
    // alone.
    void TearDown() override { std::filesystem::remove_all(root); }

    /// The message of loading the settings of the data folder, or "" when they load.
    std::string settingsError() const {
        // The empty environment makes the file the only source, so the outcome depends on what a
        // test has put in the folder.
        const Env env;
        try {
            (void)loadServiceSettings(root / "data", lookupIn(env));
        } catch (const engine::DataError& error) {
            return error.what();
        }
        return "";
    }

    std::filesystem::path root;
};

// Puts one kind of entry after another at the same path and compares the whole message, which is
// empty for the regular file.
TEST_F(SettingsFolder, TheSettingsFileIsARegularFileInsideTheDataFolder) {
    namespace fs = std::filesystem;
    const fs::path file = root / "data/services.json";
    const std::string shown = file.string() + ": ";
    // Ends the messages about the kind or place of the file; those about its size or absence do
    // not carry it.
    const std::string rule = "; the service settings must be a regular file inside the data folder";
    const struct {
        const char* name;
        // Runs in the loop and not while the table is built, because all cases share one path and
        // only one entry can exist there at a time.
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {"regular", [&] { std::ofstream(file) << settingsJson(kKey, kAppId, kBanner); }, ""},
        {"folder", [&] { fs::create_directories(file); },
         shown + "is not a regular file (a folder, FIFO, socket or device)" + rule},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         shown + "is a link to a file outside its folder" + rule},
        {"link out of the data folder", [&] { fs::create_symlink("../outside.json", file); },
         shown + "is a link to a file outside its folder" + rule},
        {"larger than any content file",
         [&] {
             // The file starts with valid settings, so that its size is the only thing wrong with
             // it.
             std::ofstream(file) << settingsJson(kKey, kAppId, kBanner);
             // One byte above the limit: 16 * 1024 * 1024 = 16777216, plus 1. The smallest excess
             // must already be refused.
             fs::resize_file(file, engine::kMaxContentFileBytes + 1);
         },
         shown + "is 16777217 bytes long; a content file may hold at most 16777216 bytes (16 MiB)"},
        {"missing", [] {}, shown + "file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the entry of the previous case, whether file, folder or link. The "missing" case
        // relies on this and creates nothing.
        fs::remove_all(file);
        c.make();
        EXPECT_EQ(settingsError(), c.error);
    }
}

// A plain open of a FIFO for reading waits until a writer comes, and none does here. The kind of
// the file therefore has to be found out without such an open, or this test would hang instead of
// failing.
TEST_F(SettingsFolder, SettingsOrAProfileThatIsAFifoAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo((root / "data/services.json").c_str(), 0600), 0);
    EXPECT_EQ(settingsError(), (root / "data/services.json").string() +
                                   ": is not a regular file (a folder, FIFO, socket or device); the service settings "
                                   "must be a regular file inside the data folder");
    ASSERT_EQ(::mkfifo((root / "data/profile.json").c_str(), 0600), 0);
    // Profile loading returns its error in the result, where settings loading throws; the message
    // has the same form but names the profile.
    EXPECT_EQ(loadProfileFileInside(root / "data", "profile.json").error,
              (root / "data/profile.json").string() +
                  ": is not a regular file (a folder, FIFO, socket or device); a sandbox profile must be a regular "
                  "file inside the data folder");
}

TEST_F(SettingsFolder, TheProfileFileIsARegularFileInsideTheDataFolder) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "data/profiles");
    // The good file and the one outside the data folder have the same content, so only their place
    // can make the results differ.
    std::ofstream(root / "data/profiles/good.json") << R"({"rule": "nofill"})";
    std::ofstream(root / "profile.json") << R"({"rule": "nofill"})";
    // A relative link target is resolved from the folder that holds the link, so two steps up from
    // data/profiles lead to profile.json in root.
    fs::create_symlink("../../profile.json", root / "data/profiles/escape.json");
    // Reading /dev/zero never reaches an end, so the link has to be refused before its target is
    // read.
    fs::create_symlink("/dev/zero", root / "data/profiles/zero.json");
    const std::string rule = "; a sandbox profile must be a regular file inside the data folder";
    // The path with ".." is refused for its segments, not as a link, and its message shows the
    // path with ".." already resolved. It names an existing, valid file, so "file not found"
    // cannot be the reason.
    const struct {
        const char* relative;
        std::string error; // empty: loads
    } cases[] = {
        {"profiles/good.json", ""},
        {"profiles/escape.json",
         (root / "data/profiles/escape.json").string() + ": is a link to a file outside its folder" + rule},
        {"profiles/zero.json",
         (root / "data/profiles/zero.json").string() + ": is a link to a file outside its folder" + rule},
        {"../profile.json", (root / "profile.json").string() +
                                ": not a file inside the data folder: the path has a \".\" or \"..\" segment"},
        {"profiles/none.json", (root / "data/profiles/none.json").string() + ": file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const ProfileResult result = loadProfileFileInside(root / "data", c.relative);
        EXPECT_EQ(result.error, c.error);
        // A result holds either a profile or an error, not both and not neither.
        EXPECT_EQ(result.profile.has_value(), c.error.empty());
    }
    // Shows that the rule came from the file's content; the loop above only checked that some
    // profile was loaded.
    EXPECT_EQ(loadProfileFileInside(root / "data", "profiles/good.json").profile->rule.kind, FillRule::Kind::NoFill);
}

} // namespace
} // namespace tapes::services
