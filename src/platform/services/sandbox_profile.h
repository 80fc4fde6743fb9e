// How the sandbox ad services behave: which loads fill, how long things take, when shown ads close.
//
// A profile by name:
//
//     profile := rule { ";" script }
//     rule    := "fill" | "nofill" | "flaky:" SEED [ ":" PERCENT ]
//     script  := UNIT "=" outcome { "," outcome }
//     outcome := "fill" | "fail" | "broken"
//
// `fill`: every load fills; `nofill`: every load fails; `flaky:SEED[:PERCENT]`: each load fills with
// PERCENT % probability (default 50), decided by SEED, the unit id and how many loads of that unit came
// before, so the same calls give the same outcomes in every run. A script gives the outcomes of a unit's first
// loads in order; after it the rule applies. `broken` fills, but showing that ad fails. The unit `@secondary`
// stands for the secondary service's interstitial. Spaces around tokens are ignored; unit ids with ';', ','
// or '=' can be scripted only in a profile file.
//
// A profile file (JSON); every field is optional, latencies default to the service settings:
//
//     {"rule": "flaky:7:30", "scripts": {"maxInter3": ["fail", "fill"], "@secondary": ["broken"]},
//      "initLatency": 0.5, "loadLatency": 1.0, "autoClose": 5.0, "rewardAfter": 0, "noFillCode": 204,
//      "showFailureLimit": 3}
#pragma once

#include "platform/services/sandbox_timing.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::services {

/// Script key of the secondary service's interstitial.
inline constexpr std::string_view kSecondaryScriptKey = "@secondary";

/// Error codes of the sandbox services' failure events (noFill is the profile's noFillCode).
inline constexpr int kSandboxNoFillCode = 204;          ///< default: the network had no ad to serve
inline constexpr int kSandboxNotReadyCode = 1001;       ///< show of a unit that is not loaded
inline constexpr int kSandboxScreenBusyCode = 1002;     ///< show while another ad of the service is on screen
inline constexpr int kSandboxDisplayFailedCode = 1003;  ///< show of a `broken` ad
inline constexpr int kSandboxNotInitialisedCode = 1004; ///< secondary show before the service is initialised
/// A load while the device has no network fails with the code a mobile network client reports for "not
/// connected to the internet" (NSURLErrorNotConnectedToInternet, also the mediation SDKs' no-network code).
inline constexpr int kSandboxNoNetworkCode = -1009;

enum class LoadOutcome {
    Fill,   ///< loaded; shows normally
    Fail,   ///< load failed with the profile's noFillCode
    Broken, ///< loaded, but its show fails with kSandboxDisplayFailedCode
};

struct FillRule {
    enum class Kind { Fill, NoFill, Flaky };
    Kind kind = Kind::Fill;
    std::uint64_t seed = 0; ///< Flaky only
    int fillPercent = 50;   ///< Flaky only, 0..100
};

struct SandboxProfile {
    std::string name; ///< as chosen: the profile text or the file path; for the trace
    FillRule rule;
    std::map<std::string, std::vector<LoadOutcome>, std::less<>> scripts; ///< by unit id or kSecondaryScriptKey
    SandboxTiming timing;
    int noFillCode = kSandboxNoFillCode;
    /// Failed shows of one unit (or of the secondary interstitial) since its last fill that raise a failure
    /// event; later failed shows are ignored. Bounds a handler that answers a failure by showing again.
    int showFailureLimit = 3;
};

/// A profile, or a message naming the profile text or file and the place in it.
struct ProfileResult {
    std::optional<SandboxProfile> profile;
    std::string error;
};

/// How an error about a profile by name shows its text: quoting the text and its tokens, or by columns only
/// (for a profile given in the service settings, a file of secrets).
enum class ProfileQuoting { Values, ColumnsOnly };

/// Parses a profile by name (see the file comment); the timing is taken from `timing`.
[[nodiscard]] ProfileResult parseProfile(std::string_view text, const SandboxTiming& timing = {},
                                         ProfileQuoting quoting = ProfileQuoting::Values);

/// Reads a profile file (a regular file of at most kMaxContentFileBytes, see json_file.h); fields it leaves out
/// come from `timing` and the defaults above.
[[nodiscard]] ProfileResult loadProfileFile(const std::filesystem::path& path, const SandboxTiming& timing = {});

/// The same for the profile file `relative` that the service settings name: a contained path inside the data
/// folder, a regular file inside it once links are resolved.
[[nodiscard]] ProfileResult loadProfileFileInside(const std::filesystem::path& dataFolder, const std::string& relative,
                                                  const SandboxTiming& timing = {});

/// A profile by name, or from a file when `nameOrFile` ends in ".json".
[[nodiscard]] ProfileResult loadProfile(std::string_view nameOrFile, const SandboxTiming& timing = {});

/// The outcome of load number `attempt` (0 for the first) of `unit` under `profile`.
[[nodiscard]] LoadOutcome decideLoad(const SandboxProfile& profile, std::string_view unit, std::size_t attempt);

} // namespace tapes::services
