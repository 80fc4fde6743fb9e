#include "platform/services/service_settings.h"

#include "platform/engine/json_place.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tapes::services {

namespace {

using nlohmann::json;

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string lengthReason(std::size_t actual, std::size_t expected) {
    return "the value has " + std::to_string(actual) + " characters, expected " + std::to_string(expected);
}

std::string positionReason(std::size_t index, const char* expected) {
    return "character " + std::to_string(index + 1) + " of the value is not " + expected;
}

struct Identifier {
    const char* field;
    const char* variable;
    const char* form;
    std::optional<std::string> (*check)(std::string_view);
    std::string ServiceSettings::*target;
};

const Identifier kIdentifiers[] = {
    {"adServiceKey", "TAPES_AD_SERVICE_KEY", "8 ASCII letters or digits, '-', then 77 ASCII letters or digits",
     &checkAdServiceKey, &ServiceSettings::adServiceKey},
    {"pushAppId", "TAPES_PUSH_APP_ID", "a lowercase UUID of 8-4-4-4-12 hexadecimal digits", &checkPushAppId,
     &ServiceSettings::pushAppId},
    {"bannerAdUnitId", "TAPES_BANNER_AD_UNIT_ID", "16 lowercase hexadecimal digits", &checkBannerAdUnitId,
     &ServiceSettings::bannerAdUnitId},
};

double readSeconds(const json& value, const std::string& file, const std::string& place, bool positive) {
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw ServiceSettingsError(file, place, "expected a number of seconds");
    const double seconds = value.get<double>();
    if (positive ? seconds <= 0 : seconds < 0)
        throw ServiceSettingsError(file, place, positive ? "must be greater than 0" : "must not be negative");
    return seconds;
}

SandboxDefaults readSandbox(const json& section, const std::string& file) {
    if (!section.is_object())
        throw ServiceSettingsError(file, "/sandbox", "expected an object");
    SandboxDefaults defaults;
    for (const auto& [key, value] : section.items()) {
        const std::string place = "/sandbox/" + key;
        if (key == "profile") {
            if (!value.is_string())
                throw ServiceSettingsError(file, place, "expected a profile name or a profile file");
            defaults.profile = value.get<std::string>();
        } else if (key == "initLatency") {
            defaults.timing.initLatency = readSeconds(value, file, place, false);
        } else if (key == "loadLatency") {
            defaults.timing.loadLatency = readSeconds(value, file, place, false);
        } else if (key == "autoClose") {
            defaults.timing.autoCloseAfter =
                value.is_null() ? std::nullopt : std::optional<double>(readSeconds(value, file, place, true));
        } else if (key == "rewardAfter") {
            defaults.timing.rewardAfter = readSeconds(value, file, place, false);
        } else {
            throw ServiceSettingsError(file, place,
                                       "unknown field (expected profile, initLatency, loadLatency, autoClose or "
                                       "rewardAfter)");
        }
    }
    // A profile file is read when it is chosen; a profile by name is checked here.
    if (!defaults.profile.ends_with(".json")) {
        const ProfileResult parsed = parseProfile(defaults.profile, defaults.timing);
        if (!parsed.profile)
            throw ServiceSettingsError(file, "/sandbox/profile", parsed.error);
    }
    return defaults;
}

} // namespace

ServiceSettingsError::ServiceSettingsError(std::string source, std::string place, std::string message)
    : std::runtime_error(source + ": " + (place.empty() ? "" : place + ": ") + message), m_source(std::move(source)),
      m_place(std::move(place)) {}

std::optional<std::string> processEnvironment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> checkAdServiceKey(std::string_view value) {
    constexpr std::size_t kLength = 86;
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
    if (value.size() != kLength)
        return lengthReason(value.size(), kLength);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!isLowerHex(value[i]))
            return positionReason(i, "a lowercase hexadecimal digit");
    }
    return std::nullopt;
}

ServiceSettings parseServiceSettings(std::string_view text, const std::string& fileName, const EnvLookup& env) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& error) {
        // The parser's own message quotes the text it read, which may be a key: give only the place.
        const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
        throw ServiceSettingsError(fileName, "", "invalid JSON at " + engine::lineAndColumn(text, offset));
    }
    if (!root.is_object())
        throw ServiceSettingsError(fileName, "", "expected an object");

    ServiceSettings settings;
    for (const auto& [key, value] : root.items()) {
        bool known = key == "sandbox";
        for (const Identifier& id : kIdentifiers)
            known = known || key == id.field;
        if (!known)
            throw ServiceSettingsError(fileName, "/" + key,
                                       "unknown field (expected adServiceKey, pushAppId, bannerAdUnitId or sandbox)");
    }

    for (const Identifier& id : kIdentifiers) {
        const std::string place = std::string("/") + id.field;
        std::optional<std::string> value;
        if (const auto found = root.find(id.field); found != root.end()) {
            if (!found->is_string())
                throw ServiceSettingsError(fileName, place, "expected a text");
            value = found->get<std::string>();
            if (const auto reason = id.check(*value))
                throw ServiceSettingsError(fileName, place, std::string("must be ") + id.form + "; " + *reason);
        }
        if (auto overridden = env ? env(id.variable) : std::nullopt) {
            if (const auto reason = id.check(*overridden))
                throw ServiceSettingsError(std::string("environment variable ") + id.variable, "",
                                           std::string("overrides ") + id.field + " of " + fileName + "; must be " +
                                               id.form + "; " + *reason);
            value = std::move(overridden);
        }
        if (!value)
            throw ServiceSettingsError(fileName, place, std::string("missing (set it here or in ") + id.variable + ")");
        settings.*id.target = std::move(*value);
    }

    if (const auto sandbox = root.find("sandbox"); sandbox != root.end())
        settings.sandbox = readSandbox(*sandbox, fileName);
    return settings;
}

ServiceSettings loadServiceSettings(const std::filesystem::path& path, const EnvLookup& env) {
    const std::string fileName = path.string();
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw ServiceSettingsError(fileName, "", "cannot be read");
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    return parseServiceSettings(buffer.str(), fileName, env);
}

} // namespace tapes::services
