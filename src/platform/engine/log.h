// The engine's log: information and error lines, written as given (no prefix), to pluggable sinks.
#pragma once

#include "platform/engine/event.h"

#include <string>
#include <string_view>

namespace tapes::engine {

enum class LogLevel { Info, Error };

/// One line per message. Sinks receive the text exactly as logged; the line is transient, copy it to keep it.
class Log {
public:
    void info(std::string_view line) { write(LogLevel::Info, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }
    void write(LogLevel level, std::string_view line) { m_lines.invoke(level, line); }

    /// Subscribe a sink (the runner's trace, a test capture, stderr). Returns an id for `lines().remove`.
    Event<LogLevel, std::string_view>& lines() { return m_lines; }

private:
    Event<LogLevel, std::string_view> m_lines;
};

} // namespace tapes::engine
