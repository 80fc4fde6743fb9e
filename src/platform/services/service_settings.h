// The service identifiers and sandbox defaults, read from data/services.json; the environment variables
// TAPES_AD_SERVICE_KEY, TAPES_PUSH_APP_ID and TAPES_BANNER_AD_UNIT_ID override the file's identifiers.
//
//     {"adServiceKey": "<8 letters/digits>-<77 letters/digits>",
//      "pushAppId": "<lowercase UUID 8-4-4-4-12>",
//      "bannerAdUnitId": "<16 lowercase hex digits>",
//      "sandbox": {"profile": "fill", "initLatency": 0.5, "loadLatency": 1.0, "autoClose": null,
//                  "rewardAfter": 0}}
//
// The key and the application id are secrets: no message about this file ever contains a value or a key of it.
// A profile file named in "sandbox" is a path inside the data folder.
#pragma once

#include "platform/engine/data_error.h"
#include "platform/services/sandbox_profile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tapes::services {

struct SandboxDefaults {
    std::string profile = "fill"; ///< a profile name or a profile file (see sandbox_profile.h)
    SandboxTiming timing;
};

struct ServiceSettings {
    std::string adServiceKey;   ///< the primary ad service's SDK key (secret)
    std::string pushAppId;      ///< the push service's application id (secret)
    std::string bannerAdUnitId; ///< the default banner unit of the ad manager
    SandboxDefaults sandbox;
};

/// Returns the value of an environment variable, nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The process environment, for EnvLookup.
[[nodiscard]] std::optional<std::string> processEnvironment(std::string_view name);

/// The settings file's name in the data folder.
inline constexpr const char* kServiceSettingsFile = "services.json";

/// Reads and checks the settings file of `dataFolder` (a regular file inside it once links are resolved, no
/// larger than any content file), then applies the environment. Throws engine::DataError, whose file is the
/// settings file or "environment variable NAME" and whose message never contains a secret value: no value of the
/// file, and no key of it (a bad key is named by its line and column).
[[nodiscard]] ServiceSettings loadServiceSettings(const std::filesystem::path& dataFolder, const EnvLookup& env);

/// The same for a file already read: `fileName` names it in messages.
[[nodiscard]] ServiceSettings parseServiceSettings(std::string_view text, const std::string& fileName,
                                                   const EnvLookup& env);

/// Why `value` is not of the form, or nothing when it is. The reasons name positions, never characters.
[[nodiscard]] std::optional<std::string> checkAdServiceKey(std::string_view value);
[[nodiscard]] std::optional<std::string> checkPushAppId(std::string_view value);
[[nodiscard]] std::optional<std::string> checkBannerAdUnitId(std::string_view value);

} // namespace tapes::services
