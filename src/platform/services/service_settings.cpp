/*
 * Turns the settings JSON and the environment into one checked ServiceSettings, or throws
 * DataError at the first problem found. loadServiceSettings reads the file and hands its text to
 * parseServiceSettings, which parses it together with the place of its keys and passes both to
 * settingsFrom. There unknown keys are refused first, then the identifiers are taken from file and
 * environment, and the sandbox section is read last. The check functions answer with a length or a
 * position, so that messages can be built from their reasons without quoting the input.
 */
#include "platform/services/service_settings.h"

#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace tapes::services {

namespace {

using engine::DataError;
using nlohmann::json;

/// The parsed file with the place of each of its keys: a message names a bad key by its place, since the key
/// may be a secret written in the wrong place.
struct SettingsText {
    json root;
    engine::KeyPlaces keys;
    std::string file;

    // The pointer contains the key itself, so it serves for the lookup alone and stays out of the
    // message. When no place was recorded for it, the error names just the file.
    [[noreturn]] void unknownKey(const std::string& pointer, const std::string& expected) const {
        const auto found = keys.find(pointer);
        const std::string message = "unknown field (expected " + expected + "); the field's name is not repeated here";
        if (found == keys.end())
            throw DataError(file, "", message);
        throw DataError::inText(file, found->second.line, found->second.column, message);
    }
};

// The parser fills `keys` through the pointer in its options while its result becomes `root`, so
// both describe the same text.
SettingsText parseSettings(std::string_view text, const std::string& file) {
    SettingsText settings;
    settings.file = file;
    // The key and the application id must not appear in a message, not even quoted by the parser.
    settings.root =
        engine::parseJson(text, file, engine::JsonReadOptions{.holdsSecrets = true, .keyPlaces = &settings.keys});
    return settings;
}

// Plain range comparisons do not depend on the C locale, and a negative char simply falls outside
// them, where std::isalnum would be undefined.
bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Sizes are counted in bytes: a two-byte UTF-8 letter adds 2 to `actual`.
std::string lengthReason(std::size_t actual, std::size_t expected) {
    return "the value has " + std::to_string(actual) + " characters, expected " + std::to_string(expected);
}

// `index` counts from 0 and the message from 1: index 8 is reported as "character 9".
std::string positionReason(std::size_t index, const char* expected) {
    return "character " + std::to_string(index + 1) + " of the value is not " + expected;
}

// Ties a JSON key to the variable that overrides it, the wording of its form, its check and the
// member it ends up in, so that one loop in settingsFrom can treat the identifiers alike.
struct Identifier {
    const char* field;
    const char* variable;
    const char* form;
    std::optional<std::string> (*check)(std::string_view);
    std::string ServiceSettings::*target;
};

// A new identifier needs a row here and its name in the expected-field text of settingsFrom, which
// is written out separately. The order of the rows decides which bad identifier is reported first.
const Identifier kIdentifiers[] = {
    {"adServiceKey", "TAPES_AD_SERVICE_KEY", "8 ASCII letters or digits, '-', then 77 ASCII letters or digits",
     &checkAdServiceKey, &ServiceSettings::adServiceKey},
    {"pushAppId", "TAPES_PUSH_APP_ID", "a lowercase UUID of 8-4-4-4-12 hexadecimal digits", &checkPushAppId,
     &ServiceSettings::pushAppId},
    {"bannerAdUnitId", "TAPES_BANNER_AD_UNIT_ID", "16 lowercase hexadecimal digits", &checkBannerAdUnitId,
     &ServiceSettings::bannerAdUnitId},
};

// Fields left out keep the defaults of SandboxDefaults, so an empty object is accepted as long as
// the default profile passes the check below.
SandboxDefaults readSandbox(const json& section, const SettingsText& text) {
    const std::string& file = text.file;
    if (!section.is_object())
        throw DataError(file, "/sandbox", "expected an object");
    SandboxDefaults defaults;
    for (const auto& [key, value] : section.items()) {
        const std::string place = "/sandbox/" + engine::jsonPointerToken(key);
        if (key == "profile") {
            if (!value.is_string())
                throw DataError(file, place, "expected a profile name or a profile file");
            defaults.profile = value.get<std::string>();
        } else if (!readTimingField(key, value, file, place, defaults.timing)) {
            text.unknownKey(place, "profile, " + std::string(kTimingFieldNames));
        }
    }
    // A profile file is read when it is chosen, from the data folder; a profile by name is checked here, and
    // named by its columns only (it might be a secret written in the wrong place).
    if (defaults.profile.ends_with(".json")) {
        std::string reason;
        if (!engine::isContainedPath(defaults.profile, &reason))
            throw DataError(file, "/sandbox/profile",
                            "the profile file is not a file inside the data folder: " + reason);
    } else {
        // This has to follow the loop because parseProfile takes the timing: nlohmann::json
        // iterates its keys in sorted order, so "profile" comes before "rewardAfter", which would
        // still have its default. The parsed result is dropped; the settings keep the text.
        const ProfileResult parsed = parseProfile(defaults.profile, defaults.timing, ProfileQuoting::ColumnsOnly);
        if (!parsed.profile)
            throw DataError(file, "/sandbox/profile", parsed.error);
    }
    return defaults;
}

} // namespace

std::optional<std::string> processEnvironment(std::string_view name) {
    // getenv needs a terminated string and a string_view need not be one, hence the temporary
    // std::string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    // A variable that is set but empty gives an empty string, not nothing: settingsFrom then
    // treats it as an override, and it fails the length check.
    return std::string(value);
}

std::optional<std::string> checkAdServiceKey(std::string_view value) {
    constexpr std::size_t kLength = 86;
    // Zero-based: 8 characters, the hyphen at index 8, then 77 more make 86.
    constexpr std::size_t kHyphen = 8;
    if (value.size() != kLength)
        return lengthReason(value.size(), kLength);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i == kHyphen) {
            if (value[i] != '-')
                return positionReason(i, "'-'");
        } else if (!isAsciiAlnum(value[i])) {
            return positionReason(i, "an ASCII letter or digit");
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkPushAppId(std::string_view value) {
    constexpr std::size_t kLength = 36;
    if (value.size() != kLength)
        return lengthReason(value.size(), kLength);
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The groups of 8, 4, 4, 4 and 12 digits plus four hyphens make 36 characters; each
        // hyphen's index is the previous one plus 5, starting from 8. Digits are checked for being
        // hexadecimal only, not for the UUID's version or variant.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen && value[i] != '-')
            return positionReason(i, "'-'");
        if (!hyphen && !isLowerHex(value[i]))
            return positionReason(i, "a lowercase hexadecimal digit");
    }
    return std::nullopt;
}

std::optional<std::string> checkBannerAdUnitId(std::string_view value) {
    constexpr std::size_t kLength = 16;
    // The length is tested before the characters, so an empty value is reported as having 0
    // characters, expected 16.
    if (value.size() != kLength)
        return lengthReason(value.size(), kLength);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!isLowerHex(value[i]))
            return positionReason(i, "a lowercase hexadecimal digit");
    }
    return std::nullopt;
}

namespace {

ServiceSettings settingsFrom(const SettingsText& text, const EnvLookup& env) {
    const json& root = text.root;
    const std::string& fileName = text.file;
    if (!root.is_object())
        throw DataError(fileName, "", "expected an object");

    ServiceSettings settings;
    // Keys are checked before the identifiers are read, so that a misspelt field is reported as
    // unknown instead of the right one as missing.
    for (const auto& [key, value] : root.items()) {
        bool known = key == "sandbox";
        for (const Identifier& id : kIdentifiers)
            known = known || key == id.field;
        if (!known)
            text.unknownKey("/" + engine::jsonPointerToken(key), "adServiceKey, pushAppId, bannerAdUnitId or sandbox");
    }

    // The file's value is checked even when the environment replaces it: a malformed value in the
    // file fails despite a good override. An identifier absent from the file is accepted if its
    // variable is set.
    for (const Identifier& id : kIdentifiers) {
        const std::string place = std::string("/") + id.field;
        std::optional<std::string> value;
        if (const auto found = root.find(id.field); found != root.end()) {
            if (!found->is_string())
                throw DataError(fileName, place, "expected a text");
            value = found->get<std::string>();
            if (const auto reason = id.check(*value))
                throw DataError(fileName, place, std::string("must be ") + id.form + "; " + *reason);
        }
        // An empty EnvLookup means no overrides; calling it would throw std::bad_function_call.
        if (auto overridden = env ? env(id.variable) : std::nullopt) {
            if (const auto reason = id.check(*overridden))
                throw DataError(std::string("environment variable ") + id.variable, "",
                                std::string("overrides ") + id.field + " of " + fileName + "; must be " + id.form +
                                    "; " + *reason);
            value = std::move(overridden);
        }
        if (!value)
            throw DataError(fileName, place, std::string("missing (set it here or in ") + id.variable + ")");
        settings.*id.target = std::move(*value);
    }

    if (const auto sandbox = root.find("sandbox"); sandbox != root.end())
        settings.sandbox = readSandbox(*sandbox, text);
    return settings;
}

} // namespace

ServiceSettings parseServiceSettings(std::string_view text, const std::string& fileName, const EnvLookup& env) {
    return settingsFrom(parseSettings(text, fileName), env);
}

ServiceSettings loadServiceSettings(const std::filesystem::path& dataFolder, const EnvLookup& env) {
    const std::string file = (dataFolder / kServiceSettingsFile).lexically_normal().string();
    const auto text = engine::readContentFileInside(
        dataFolder, kServiceSettingsFile, file, "the service settings must be a regular file inside the data folder");
    if (!text)
        throw DataError(file, "", "file not found");
    return parseServiceSettings(*text, file, env);
}

} // namespace tapes::services
