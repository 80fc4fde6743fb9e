// How long the sandbox services take, and the one reader of those timing fields in settings and profile files.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tapes::services {

/// Seconds of game time.
struct SandboxTiming {
    double initLatency = 0.5;             ///< initialisation call to its initialised event
    double loadLatency = 1.0;             ///< load call to its loaded / load-failed event
    std::optional<double> autoCloseAfter; ///< a shown ad closes by itself after this; nothing: closeShownAd only
    double rewardAfter = 0.0;             ///< a rewarded ad on screen at least this long grants its reward
};

/// The timing fields as files name them, for "unknown field" messages.
inline constexpr std::string_view kTimingFieldNames = "initLatency, loadLatency, autoClose, rewardAfter";

/// Reads `value` into the field of `timing` that `key` names in a file: initLatency, loadLatency and
/// rewardAfter (seconds, not negative), autoClose (seconds above 0, or null for never). Returns false, and
/// leaves `timing` as it is, when `key` names none of them. Throws engine::DataError at `file` and `pointer`
/// for a value that does not fit.
bool readTimingField(std::string_view key, const nlohmann::json& value, const std::string& file,
                     const std::string& pointer, SandboxTiming& timing);

} // namespace tapes::services
