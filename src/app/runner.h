// The headless runner: reads commands (a script or a person at a terminal), drives the engine by the game
// clock, and prints a trace of everything that happens with its game time.
//
// Commands, one per line ('#' comments and blank lines are skipped):
//   wait SECONDS            advance the clock, running everything due in order (0: one frame); at most
//                           Runner::kMaxWaitSeconds (one day) in one command
//   click TARGET            press a shown button; TARGET is an object path, @Operation (the first shown
//                           control bound to it), @Operation:argument (bound to it with that argument) or
//                           "Label" (the first shown button with that label)
//   type TARGET TEXT        TEXT is everything after the one space that follows TARGET, verbatim: set the
//                           text field's text (raising change), then submit
//   network on|off          device reachability
//   state                   scene, shown objects, playing clips, images, and sections added by the app
//   expect KIND ARGUMENT    an expectation; its kinds are one table (Runner::expectKinds(): shown, hidden,
//                           playing, absent PATH; scene N; log TEXT; trace TEXT), which `help`, the unknown-kind
//                           message and the README's list come from
//   echo TEXT               print TEXT (a mark in the output for a program driving the runner)
//   stats                   frames run, scene loads, timers queued now and the most queued at once
//   help, quit
//
// A session of any length holds a bounded amount: the trace lines since the last match of `expect trace` (at
// most kKeptTraceLines) and the distinct log lines since the last expect (at most kKeptLogLines).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tapes::engine {
class Engine;
class SceneObject;
} // namespace tapes::engine

namespace tapes::app {

/// A command that cannot be carried out or an expectation that does not hold.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Runner {
public:
    /// The longest `wait` (seconds): game time stays exact to well under a frame for years of such waits.
    static constexpr double kMaxWaitSeconds = 86400.0;
    /// The trace lines an `expect trace` can look back over: the latest since the previous match (the longest
    /// shipped script prints about 3,000 lines in all).
    static constexpr std::size_t kKeptTraceLines = 10000;
    /// The distinct log lines an `expect log` can find since the previous expect.
    static constexpr std::size_t kKeptLogLines = 10000;

    /// `args` is the rest of the line after the command word and one space, verbatim.
    using Command = std::function<void(const std::string& args)>;

    /// One kind of `expect`: `expect NAME ARGUMENT`. `parse` checks the argument text and gives it as the check
    /// takes it (throws ScriptError for a bad one); `check` throws ScriptError when the expectation does not hold.
    struct ExpectKind {
        const char* name;
        const char* argument; ///< how the argument is written in usage: "PATH", "N", "TEXT"
        const char* summary;  ///< what holds when the expectation passes, for `help` and the README
        std::string (*parse)(const std::string& argument);
        void (Runner::*check)(const std::string& argument);
    };
    /// Every kind of `expect`, in the order `help` lists them.
    [[nodiscard]] static const std::vector<ExpectKind>& expectKinds();
    /// The lines `help` prints for `expect`, one per kind ("expect shown PATH   the object ... is shown").
    [[nodiscard]] static std::vector<std::string> expectUsage();

    Runner(engine::Engine& engine, std::ostream& out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    /// Adds a command (the app adds `ads` and `close-ad`). Throw ScriptError to fail the script.
    void addCommand(const std::string& name, const std::string& usage, Command command);
    /// How `wait` lets game time pass. By default the engine advances at once by the game clock; the desktop
    /// player plays the time in its window instead. `seconds` is checked already; 0 asks for one frame.
    void setWait(std::function<void(double seconds)> wait) { m_wait = std::move(wait); }
    /// Whether a `quit` ended the last run().
    [[nodiscard]] bool quitRequested() const { return m_quit; }
    /// Adds lines to `state` (open dialogs, ads on screen). Each string is printed as one line.
    void addStateSection(std::function<std::vector<std::string>()> section);

    /// Runs one line. Throws ScriptError.
    void execute(const std::string& line);

    /// Runs every line of `in`. As a script: the first failure prints "FILE:LINE: message" and returns 1.
    /// Interactive (a person at a terminal): failures are printed and the session goes on. Returns 0 at the
    /// end of input or on `quit`. Output that cannot be written (the stream failed: closed, disk full) stops the
    /// run after the command that met it, with 1, in either mode; the caller says so where it still can.
    int run(std::istream& in, const std::string& sourceName, bool interactive);

    /// Prints a trace line with the current game time.
    void printTrace(const std::string& given);

    /// The shown button (or text field) that `click TARGET` (`type TARGET ...`) uses: TARGET is an object path,
    /// @Operation, @Operation:argument or, for a button, "Label". Throws ScriptError when there is none.
    engine::SceneObject& findControl(const std::string& target, bool textField);

private:
    void expect(const std::string& args);
    void expectShown(const std::string& path);
    void expectHidden(const std::string& path);
    void expectPlaying(const std::string& path);
    void expectAbsent(const std::string& path);
    void expectScene(const std::string& index);
    void expectLog(const std::string& text);
    void expectTrace(const std::string& text);
    /// The object at `path` for `expect WHAT PATH`, or a ScriptError saying there is none.
    engine::SceneObject& expectedObject(const std::string& what, const std::string& path);
    void printState();

    engine::Engine& m_engine;
    std::ostream& m_out;
    std::map<std::string, std::pair<std::string, Command>> m_commands;
    std::vector<std::function<std::vector<std::string>()>> m_stateSections;
    std::set<std::string> m_logSinceExpect; // distinct log lines since the last expect, at most kKeptLogLines
    std::size_t m_logLinesSinceExpect = 0;  // all of them
    std::set<std::string> m_logWindow;      // the ones before the expect being checked
    std::size_t m_logLinesInWindow = 0;
    std::deque<std::string> m_traceLines; // printed since the last `expect trace` match, without their time
    std::size_t m_traceLinesDropped = 0;  // of those, no longer kept (the oldest)
    std::uint64_t m_logListener = 0;
    std::uint64_t m_traceListener = 0;
    std::uint64_t m_sceneLoads = 0;
    std::function<void(double)> m_wait;
    bool m_quit = false;
};

} // namespace tapes::app
