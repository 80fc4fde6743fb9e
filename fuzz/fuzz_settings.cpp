// The service settings file with its environment overrides. Input: lines NAME=VALUE for the environment,
// then a line "--- services.json" and the file. No message may contain a secret: neither the key nor the
// application id, from the file or from the environment.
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

/// The same text with every letter and digit moved on by one (z to a, 9 to 0).
std::string shifted(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = c == 'z' ? 'a' : static_cast<char>(c + 1);
        else if (c >= 'A' && c <= 'Z')
            c = c == 'Z' ? 'A' : static_cast<char>(c + 1);
        else if (c >= '0' && c <= '9')
            c = c == '9' ? '0' : static_cast<char>(c + 1);
    }
    return out;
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

    // A secret leaks when the message changes with it: the same input with the secret's letters and digits
    // shifted (same length, same kinds of characters, so the same checks fail) must not show the shifted one
    // where the first showed the original. Text that only happens to match words of the message is no leak.
    std::vector<std::pair<std::string, bool>> secrets; // value, from the environment
    for (const char* name : {"TAPES_AD_SERVICE_KEY", "TAPES_PUSH_APP_ID"})
        if (auto it = environment.find(name); it != environment.end())
            secrets.emplace_back(it->second, true);
    const auto document = nlohmann::json::parse(file.begin(), file.end(), nullptr, false);
    if (document.is_object())
        for (const char* key : {"adServiceKey", "pushAppId"})
            if (auto it = document.find(key); it != document.end() && it->is_string())
                secrets.emplace_back(it->get<std::string>(), false);
    for (const auto& [secret, fromEnvironment] : secrets) {
        if (!isTraceable(secret, input) || message->find(secret) == std::string::npos)
            continue;
        const std::string other = shifted(secret);
        if (other == secret)
            continue;
        auto values = environment;
        std::string text(file);
        if (fromEnvironment) {
            for (auto& [name, value] : values)
                if (value == secret)
                    value = other;
        } else {
            text.replace(text.find(secret), secret.size(), other);
        }
        const auto second = messageFor(values, text);
        if (second && second->find(other) != std::string::npos) {
            std::fprintf(stderr, "a secret appears in the message: %s\n", message->c_str());
            std::abort();
        }
    }
    return 0;
}
