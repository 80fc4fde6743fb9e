/*
 * Reads one named timing value from JSON into a SandboxTiming. readTimingField picks the field and
 * its bound from the key, and readSeconds checks the value before anything is assigned, so a value
 * that throws leaves the timing unchanged.
 */
#include "platform/services/sandbox_timing.h"

#include "platform/engine/data_error.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tapes::services {

namespace {

enum class Bound { NotNegative, Positive };

double readSeconds(const nlohmann::json& value, const std::string& file, const std::string& pointer, Bound bound) {
    // The type test must come first, as get<double> throws the JSON library's own error for a
    // string. The finite test also stops NaN, which would pass both comparisons below.
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw engine::DataError(file, pointer, "expected a number of seconds");
    const double seconds = value.get<double>();
    if (bound == Bound::Positive && seconds <= 0)
        throw engine::DataError(file, pointer, "must be greater than 0");
    if (bound == Bound::NotNegative && seconds < 0)
        throw engine::DataError(file, pointer, "must not be negative");
    return seconds;
}

} // namespace

bool readTimingField(std::string_view key, const nlohmann::json& value, const std::string& file,
                     const std::string& pointer, SandboxTiming& timing) {
    // Only autoClose accepts null; for the other fields null is not a number and throws.
    if (key == "initLatency")
        timing.initLatency = readSeconds(value, file, pointer, Bound::NotNegative);
    else if (key == "loadLatency")
        timing.loadLatency = readSeconds(value, file, pointer, Bound::NotNegative);
    else if (key == "rewardAfter")
        timing.rewardAfter = readSeconds(value, file, pointer, Bound::NotNegative);
    else if (key == "autoClose")
        timing.autoCloseAfter =
            value.is_null() ? std::nullopt : std::optional<double>(readSeconds(value, file, pointer, Bound::Positive));
    else
        return false;
    return true;
}

} // namespace tapes::services
