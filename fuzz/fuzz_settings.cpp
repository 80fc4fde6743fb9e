// The service settings file with its environment overrides. Input: lines NAME=VALUE for the environment,
// then a line "--- services.json" and the file. No message may contain a secret: neither the key nor the
// application id, from the file or from the environment, nor a key of the file that has the form of one.
#include "fuzz_support.h"

#include "platform/engine/data_error.h"
#include "platform/services/service_settings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMark = "--- services.json\n";

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

/// A value that can be looked for in a message without matching by chance: long enough, and named only once
/// in the whole input (so that it cannot be a key or another value that a message may quote).
bool isTraceable(std::string_view secret, std::string_view input) {
    return secret.size() >= 8 && count(input, secret) == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t mark = input.find(kMark);
    const std::string_view envPart = mark == std::string_view::npos ? std::string_view() : input.substr(0, mark);
    const std::string_view file = mark == std::string_view::npos ? input : input.substr(mark + kMark.size());

    std::map<std::string, std::string, std::less<>> environment;
    for (std::size_t start = 0; start < envPart.size();) {
        std::size_t end = envPart.find('\n', start);
        if (end == std::string_view::npos)
            end = envPart.size();
        const std::string_view line = envPart.substr(start, end - start);
        if (const auto equals = line.find('='); equals != std::string_view::npos)
            environment[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        start = end + 1;
    }
    const auto messageFor = [](const std::map<std::string, std::string, std::less<>>& values,
                               std::string_view text) -> std::optional<std::string> {
        const tapes::services::EnvLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
            if (auto it = values.find(name); it != values.end())
                return it->second;
            return std::nullopt;
        };
        try {
            const auto settings = tapes::services::parseServiceSettings(text, "services.json", lookup);
            (void)tapes::services::checkBannerAdUnitId(settings.bannerAdUnitId);
        } catch (const tapes::engine::DataError& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    };
    const auto message = messageFor(environment, file);
    if (!message)
        return 0;

    // A secret leaks when the message changes with it: the same input with the secret replaced by a stand-in (see
    // tapes::fuzz::standIn) must not show the stand-in. Text of the message that only happens to match the secret (the
    // file's name, a key that the message quotes) shows in both messages alike, and is no leak. The secrets: the key
    // and the application id from the environment and from the file, and any key of the file (or of its sandbox
    // section) that has the form of one, as when a secret is pasted in the wrong place.
    enum class Where { Environment, FileValue, FileKey };
    struct Secret {
        std::string value;
        Where where;
        const char* field = nullptr; ///< FileValue: the field that gives it
    };
    std::vector<Secret> secrets;
    for (const char* name : {"TAPES_AD_SERVICE_KEY", "TAPES_PUSH_APP_ID"})
        if (auto it = environment.find(name); it != environment.end())
            secrets.push_back({it->second, Where::Environment});
    const auto document = nlohmann::json::parse(file.begin(), file.end(), nullptr, false);
    const auto looksSecret = [](const std::string& text) {
        return !tapes::services::checkAdServiceKey(text) || !tapes::services::checkPushAppId(text);
    };
    if (document.is_object()) {
        for (const char* field : {"adServiceKey", "pushAppId"})
            if (auto it = document.find(field); it != document.end() && it->is_string())
                secrets.push_back({it->get<std::string>(), Where::FileValue, field});
        for (const auto* section : {&document, document.contains("sandbox") ? &document["sandbox"] : nullptr})
            if (section && section->is_object())
                for (const auto& [key, value] : section->items())
                    if (looksSecret(key))
                        secrets.push_back({key, Where::FileKey});
    }
    // Whether `changed` (the file with the stand-in) gives the stand-in where the original gave the secret.
    const auto standsWhere = [](const nlohmann::json& changed, const Secret& secret, const std::string& other) {
        if (!changed.is_object())
            return false;
        if (secret.where == Where::FileValue)
            return changed.contains(secret.field) && changed[secret.field] == other;
        return changed.contains(other) ||
               (changed.contains("sandbox") && changed["sandbox"].is_object() && changed["sandbox"].contains(other));
    };
    for (const Secret& each : secrets) {
        const std::string& secret = each.value;
        if (!isTraceable(secret, input) || message->find(secret) == std::string::npos)
            continue;
        const std::string other = tapes::fuzz::standIn(secret, input, *message);
        if (other.empty())
            continue;
        auto values = environment;
        std::string text(file);
        if (each.where == Where::Environment) {
            for (auto& [name, value] : values)
                if (value == secret)
                    value = other;
        } else {
            // The one place the input spells the secret must be where the file gives it (not, say, a key that a
            // message quotes while the value is written in escapes): else the stand-in would stand for another text.
            const std::size_t at = text.find(secret);
            if (at == std::string::npos)
                continue;
            text.replace(at, secret.size(), other);
            if (!standsWhere(nlohmann::json::parse(text.begin(), text.end(), nullptr, false), each, other))
                continue;
        }
        const auto second = messageFor(values, text);
        if (second && second->find(other) != std::string::npos) {
            std::fprintf(stderr, "a secret appears in the message: %s\n", message->c_str());
            std::abort();
        }
    }
    return 0;
}
