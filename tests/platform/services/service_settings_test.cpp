#include "platform/services/service_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace tapes::services {
namespace {

const std::string kKey = "Qx7Rb2Lm-"
                         "pUmCj78z6Bd219qpwrcaxfMsEkL0fD8wiqiqUdD94VlJv5QikeyYrZgMbDjcdDcdfjIkJZhJQGpwO";
const std::string kAppId = "3c9e41d2-7a5f-4b80-9e13-6d2fa0c8b457";
const std::string kBanner = "5e0b9a3c7d214f86";

using Env = std::map<std::string, std::string, std::less<>>;

EnvLookup lookupIn(const Env& env) {
    return [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(name);
        return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

std::string settingsJson(const std::string& key, const std::string& appId, const std::string& banner,
                         const std::string& extra = "") {
    return "{\"adServiceKey\": \"" + key + "\", \"pushAppId\": \"" + appId + "\", \"bannerAdUnitId\": \"" + banner +
           "\"" + extra + "}";
}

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
    EXPECT_EQ(settings.sandbox.timing.initLatency, 0);
    EXPECT_EQ(settings.sandbox.timing.loadLatency, 2);
    EXPECT_EQ(settings.sandbox.timing.autoCloseAfter, 4.0);
}

TEST(ServiceSettings, TheEnvironmentOverridesTheFile) {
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
        const char* error;
        std::string secret; ///< must not appear in the message
    };
    const std::string upperAppId = "3C9E41D2-7A5F-4B80-9E13-6D2FA0C8B457";
    const std::string shortKey = kKey.substr(0, 85);
    const std::string noHyphenKey = "Qx7Rb2Lm9" + kKey.substr(9);
    const std::string twoHyphenKey = kKey.substr(0, 40) + "-" + kKey.substr(41);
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
         "f.json: /x: unknown field",
         kKey},
        {"number", R"({"adServiceKey": 5})", {}, "f.json: /adServiceKey: expected a text", ""},
        {"syntax", "{\n  \"adServiceKey\": " + kKey + "\n}", {}, "f.json: line 2, column 19: malformed JSON", kKey},
        {"bad latency",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"loadLatency": -1})"),
         {},
         "f.json: /sandbox/loadLatency: must not be negative",
         kKey},
        {"bad profile",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"profile": "often"})"),
         {},
         "f.json: /sandbox/profile: ads profile \"often\": column 1: unknown rule \"often\"",
         kKey},
        {"sandbox typo",
         settingsJson(kKey, kAppId, kBanner, R"(, "sandbox": {"autoclose": 3})"),
         {},
         "f.json: /sandbox/autoclose: unknown field",
         kKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)parseServiceSettings(c.json, "f.json", lookupIn(c.env));
            ADD_FAILURE() << "accepted";
        } catch (const engine::DataError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            if (!c.secret.empty()) {
                EXPECT_EQ(message.find(c.secret.substr(0, 12)), std::string::npos) << message;
            }
        }
    }
}

TEST(ServiceSettings, TheShippedFileIsValid) {
    const Env env;
    const ServiceSettings settings =
        loadServiceSettings(std::filesystem::path(TAPES_SOURCE_DIR) / "data" / "services.json", lookupIn(env));
    EXPECT_FALSE(checkAdServiceKey(settings.adServiceKey));
    EXPECT_TRUE(parseProfile(settings.sandbox.profile).profile);
}

TEST(ServiceSettings, AMissingFileIsNamed) {
    const Env env;
    EXPECT_THROW(
        {
            try {
                (void)loadServiceSettings("/nonexistent/services.json", lookupIn(env));
            } catch (const engine::DataError& error) {
                EXPECT_STREQ(error.what(), "/nonexistent/services.json: file not found");
                throw;
            }
        },
        engine::DataError);
}

} // namespace
} // namespace tapes::services
