// The trace lines of every call a sandbox service receives and every event it raises, and, for a test that asks,
// the records of them.
//
// Trace format (one line per call or event, raised as an engine::TraceKind::Service event):
//
//     ads: primary.<operation> [argument ...]              calls and events of the primary ad service
//     ads: primary.rewarded.<operation> [argument ...]     its rewarded unit kind
//     ads: primary.banner.<operation> <unit>               its banners
//     ads: secondary.<operation> [argument ...]            the secondary ad service
//     push: <operation> [argument ...]                     the push service
//
// Calls use the verb of the call (`load`, `show`, `init`), events the past form (`loaded`, `load-failed`,
// `displayed`, `hidden`). Queries print their answer last (`ads: primary.ready maxInter3 no`). A call that the
// service ignores says why in parentheses at the end (`ads: primary.load maxInter3 (already loading)`).
//
// Arguments are separated by one space. A unit id, placement or other text is printed bare when it is
// non-empty printable ASCII without spaces or quotes; otherwise it is quoted with C-style escapes (`""`,
// `"two words"`, `"a\nb"`), so that one line is always one record. Lists are `[a, b]`. Secrets (SDK keys, app
// keys, push application ids) are never printed in full: see maskSecret.
#pragma once

#include "platform/engine/game_clock.h"
#include "platform/engine/trace.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::services {

/// "3Fq9…(86 chars)": the first 4 characters of a secret, then its length. Secrets shorter than 12 characters
/// show no character at all ("…(5 chars)"); the empty one is "(empty)". Characters outside printable ASCII
/// in the shown prefix are replaced by '?'.
[[nodiscard]] std::string maskSecret(std::string_view secret);

/// A text as it appears in a trace line: bare, or quoted and escaped (see the file comment).
[[nodiscard]] std::string traceToken(std::string_view text);

/// "[a, b]" with each entry a traceToken.
[[nodiscard]] std::string traceList(const std::vector<std::string>& texts);

/// One call received or one event raised by a sandbox service.
struct CallRecord {
    enum class Kind { Call, Event };

    Kind kind = Kind::Call;
    std::string service;                ///< "primary", "secondary" or "push"
    std::string operation;              ///< as in the trace: "load", "rewarded.show", "loaded", "init" ...
    std::vector<std::string> arguments; ///< the values exactly as passed, secrets included: never print these
    std::string line;                   ///< the trace line, with secrets masked: the only form to print
};

/// Shared by the sandbox services: traces calls and events, keeps their records for a test that asks, and posts
/// work to the game clock that is dropped when the service is gone (the clock may outlive it).
///
/// Records are kept only as far as a test asks for them (keepRecords): a run of the program keeps none, however
/// long it goes on (a broken unit asked again and again), and holds no secret in them.
class ServiceRecorder {
public:
    /// `tracePrefix` is "ads" or "push"; `service` is the service's name in records and lines.
    ServiceRecorder(engine::GameClock& clock, engine::Trace& trace, std::string tracePrefix, std::string service);

    /// Traces a call, and records it if records are kept. `printed` are the arguments as they appear in the line
    /// (masked, quoted).
    void call(std::string operation, std::vector<std::string> arguments, const std::vector<std::string>& printed);
    /// Traces (and records, if they are kept) an event at the moment it is delivered.
    void event(std::string operation, std::vector<std::string> arguments, const std::vector<std::string>& printed);

    /// Runs `work` on the game clock after `delaySeconds`, unless this recorder has been destroyed by then.
    void post(double delaySeconds, std::function<void()> work);

    /// keepRecords without a limit: every record from then on.
    static constexpr std::size_t kAllRecords = static_cast<std::size_t>(-1);

    [[nodiscard]] engine::GameClock& clock() const { return m_clock; }
    /// The calls and events since keepRecords, oldest first; at most its limit (the latest ones). Empty unless a
    /// test asked.
    [[nodiscard]] const std::deque<CallRecord>& records() const { return m_records; }
    /// Keeps the records of the calls and events from now on: the latest `limit` of them (tests). A limit of 0
    /// keeps none again.
    void keepRecords(std::size_t limit = kAllRecords);

private:
    void add(CallRecord::Kind kind, std::string operation, std::vector<std::string> arguments,
             const std::vector<std::string>& printed);

    engine::GameClock& m_clock;
    engine::Trace& m_trace;
    std::string m_tracePrefix;
    std::string m_service;
    std::deque<CallRecord> m_records;
    std::size_t m_recordLimit = 0;                           // none unless a test asks
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // posted work holds a weak_ptr to this
};

} // namespace tapes::services
