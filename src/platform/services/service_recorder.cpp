/*
 * Turns each call or event into a line of trace text and, while a limit is set, into a stored
 * record too. The raw arguments go only into the record and the printed ones only into the line,
 * so callers must mask and quote what they pass as printed. Delayed work is tied to the recorder's
 * lifetime through m_alive.
 */
#include "platform/services/service_recorder.h"

#include <utility>

namespace tapes::services {

namespace {

// The range starts above the space (0x20), so text with a space counts as not bare and gets
// quoted. Bytes of 0x80 and up fail whether char is signed or not.
bool isPrintableAscii(char c) {
    return c >= 0x21 && c <= 0x7e;
}

} // namespace

std::string maskSecret(std::string_view secret) {
    if (secret.empty())
        return "(empty)";
    constexpr std::size_t kShown = 4;
    constexpr std::size_t kShortest = 12; // below this, four characters would give away too much
    std::string masked;
    if (secret.size() >= kShortest) {
        for (std::size_t i = 0; i < kShown; ++i)
            masked += isPrintableAscii(secret[i]) ? secret[i] : '?';
    }
    // The length counts bytes, so a character that takes two bytes in UTF-8 counts as 2.
    masked += "\u2026(" + std::to_string(secret.size()) + " chars)";
    return masked;
}

std::string traceToken(std::string_view text) {
    // Empty text is never bare; it comes out as a pair of quotes and stays visible in the line.
    bool bare = !text.empty();
    for (char c : text) {
        if (!isPrintableAscii(c) || c == '"' || c == '\\') {
            bare = false;
            break;
        }
    }
    if (bare)
        return std::string(text);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        // The shift below needs an unsigned value: a negative char would index outside kHex. For
        // the byte 0xe9 the two halves are 14 and 9, which gives \xe9.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            // Unlike isPrintableAscii this range includes the space, which needs no escape inside
            // quotes.
            if (byte >= 0x20 && byte <= 0x7e) {
                quoted += c;
            } else {
                quoted += "\\x";
                quoted += kHex[byte >> 4];
                quoted += kHex[byte & 0xf];
            }
        }
    }
    return quoted + "\"";
}

std::string traceList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0)
            list += ", ";
        list += traceToken(texts[i]);
    }
    return list + "]";
}

ServiceRecorder::ServiceRecorder(engine::GameClock& clock, engine::Trace& trace, std::string tracePrefix,
                                 std::string service)
    : m_clock(clock), m_trace(trace), m_tracePrefix(std::move(tracePrefix)), m_service(std::move(service)) {}

void ServiceRecorder::call(std::string operation, std::vector<std::string> arguments,
                           const std::vector<std::string>& printed) {
    add(CallRecord::Kind::Call, std::move(operation), std::move(arguments), printed);
}

void ServiceRecorder::event(std::string operation, std::vector<std::string> arguments,
                            const std::vector<std::string>& printed) {
    add(CallRecord::Kind::Event, std::move(operation), std::move(arguments), printed);
}

void ServiceRecorder::add(CallRecord::Kind kind, std::string operation, std::vector<std::string> arguments,
                          const std::vector<std::string>& printed) {
    // The push service has a single name in its lines ("push: init ..."); the ad services carry theirs.
    std::string line = m_tracePrefix + ": ";
    if (m_service != m_tracePrefix)
        line += m_service + ".";
    line += operation;
    for (const auto& text : printed)
        line += " " + text;
    // Raised before the limit is looked at, so tracing does not depend on records being kept. It
    // must also precede the push below, which moves the line away.
    m_trace.raise(engine::TraceKind::Service, {}, line);
    if (m_recordLimit == 0)
        return;
    m_records.push_back(CallRecord{kind, m_service, std::move(operation), std::move(arguments), std::move(line)});
    while (m_records.size() > m_recordLimit)
        m_records.pop_front();
}

void ServiceRecorder::keepRecords(std::size_t limit) {
    m_recordLimit = limit;
    // Lowering the limit trims the oldest records at once, and 0 empties the list.
    while (m_records.size() > m_recordLimit)
        m_records.pop_front();
}

void ServiceRecorder::post(double delaySeconds, std::function<void()> work) {
    // A weak pointer, because a shared one held by the queued work would keep m_alive from ever
    // expiring. The services post work that captures their own address, and their recorder is
    // destroyed with them, so the expiry test keeps that work from touching a destroyed service.
    std::weak_ptr<int> alive = m_alive;
    m_clock.postAfter(delaySeconds, [alive = std::move(alive), work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

} // namespace tapes::services
