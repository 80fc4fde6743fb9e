/*
 * Drives an engine by text commands, one a line, and prints what happens meanwhile. run reads the
 * lines, execute looks up the first word in the command table, and a command acts on the engine or
 * throws, which ends a script but not a session. Two listeners print log lines and trace events
 * and also fill the buffers the expect commands read. Reading uses them up: each expect closes the
 * current window of log lines, and a matched `expect trace` drops the trace up to its match. The
 * listeners point at this object, and the destructor removes them, so the engine must outlive it.
 */
#include "app/runner.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scroll_list.h"
#include "platform/engine/shown_value.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <ostream>
#include <utility>

namespace tapes::app {

namespace {

// Pads to nine characters, so times up to 99999.999 line up: 12.5 gives "[   12.500]".
std::string formatTime(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%9.3f]", seconds);
    return buffer;
}

std::string formatNumber(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// Drops trailing zeros, for limits quoted in messages: 60.0 reads "60", where formatNumber gives
// "60.000".
std::string formatShort(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

/// Splits "word rest" at the first space: the rest is kept verbatim.
std::pair<std::string, std::string> splitFirst(const std::string& text) {
    // Further spaces belong to the rest: "a  b" gives "a" and " b". Without a space the rest is
    // empty.
    const auto space = text.find(' ');
    if (space == std::string::npos)
        return {text, ""};
    return {text.substr(0, space), text.substr(space + 1)};
}

/// What a person needs to read off a shown object headless: its text, and how to answer it.
std::string describeControls(const engine::SceneObject& object) {
    std::string text;
    if (const auto* label = object.getComponent<engine::Label>(); label && !label->text().empty())
        text += " " + engine::quotedValue(label->text());
    if (const auto* button = object.getComponent<engine::Button>()) {
        text += " [button";
        for (const auto& call : button->boundCalls().calls)
            text += " " + engine::shownValue(call.address());
        text += "]";
    }
    if (const auto* field = object.getComponent<engine::TextField>()) {
        text += " [text field";
        // Submit calls come before change calls; a call bound in both lists is printed twice.
        for (const auto* list : {&field->boundSubmitCalls(), &field->boundChangeCalls()})
            for (const auto& call : list->calls)
                text += " " + engine::shownValue(call.address());
        // Text already in the field wins over the placeholder, and only the former is marked with
        // the word text, so the two can be told apart.
        if (!field->text().empty())
            text += ", text " + engine::quotedValue(field->text());
        else if (!field->m_placeholder.empty())
            text += ", " + engine::quotedValue(field->m_placeholder);
        text += "]";
    }
    return text;
}

/// Whether `binding` answers to `wanted`, an address without its "@": "Operation" (with any argument) or
/// "Operation:argument" (with that argument only).
bool isBoundTo(const engine::Binding& binding, const std::string& wanted) {
    if (binding.info == nullptr)
        return false;
    // Only the first colon separates: "Open:a:b" wants operation Open with argument "a:b", and
    // "Open:" wants Open with an empty argument, not with any.
    const auto colon = wanted.find(':');
    if (colon == std::string::npos)
        return binding.operation == wanted;
    return binding.operation == wanted.substr(0, colon) && binding.argument == wanted.substr(colon + 1);
}

} // namespace

Runner::Runner(engine::Engine& engine, std::ostream& out) : m_engine(engine), m_out(out) {
    m_logListener = m_engine.log().lines().add([this](engine::LogLevel level, std::string_view line) {
        // Every line is counted, but its text is kept only while there is room, so the count can
        // exceed what `expect log` can find. The text is stored as logged, before printTrace makes
        // it printable.
        ++m_logLinesSinceExpect;
        if (m_logSinceExpect.size() < kKeptLogLines)
            m_logSinceExpect.emplace(line);
        printTrace((level == engine::LogLevel::Info ? "log: " : "error: ") + std::string(line));
    });
    m_traceListener = m_engine.traceEvents().events().add([this](const engine::TraceEvent& event) {
        std::string text = engine::traceLine(event);
        // A shown prompt or hint reads out its first text, so a player at the terminal sees what came up.
        if (event.kind == engine::TraceKind::SceneLoaded)
            ++m_sceneLoads;
        // The event carries only a path, so the object is looked up again; if it is not found, the
        // line is printed without a label.
        if (event.kind == engine::TraceKind::Shown)
            if (const engine::SceneObject* object = m_engine.find(event.path))
                if (const auto* label = object->findComponentInShown<engine::Label>(); label && !label->text().empty())
                    text += " " + engine::quotedValue(label->text());
        printTrace(text);
    });

    addCommand("wait", "wait SECONDS", [this](const std::string& args) {
        // stod stops at the first character it can't use, so the whole argument must have been
        // used: "2s" uses 1 of 2 characters and is refused. It also reads "inf" and "nan", which
        // isfinite turns away. A throw leaves used at 0, which fails the same test.
        std::size_t used = 0;
        double seconds = -1.0;
        try {
            seconds = std::stod(args, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (args.empty() || used != args.size() || !std::isfinite(seconds) || seconds < 0.0 ||
            seconds > kMaxWaitSeconds)
            throw ScriptError("wait: expected a number of seconds from 0 to " + formatShort(kMaxWaitSeconds) +
                              ", got " + engine::quotedValue(args));
        // m_wait, when set, passes the time in place of the engine's own advance. Otherwise a wait
        // of 0 still runs one frame, so a script can let the engine take a single step.
        if (m_wait)
            m_wait(seconds);
        else if (seconds == 0.0)
            m_engine.runFrame();
        else
            m_engine.advance(seconds);
    });
    addCommand("click", "click PATH | @Operation[:argument] | \"Label\"", [this](const std::string& args) {
        // findControl has made sure the component is there, so the pointer needs no null test. The
        // whole argument is the target, spaces included, which lets a label such as "Play again"
        // be named.
        auto* button = findControl(args, false).getComponent<engine::Button>();
        if (!button->m_interactable)
            throw ScriptError(engine::quotedValue(button->object()->path()) + " is not interactable");
        m_engine.dispatchInput([button] { button->click(); });
    });
    addCommand("type", "type PATH|@Operation[:argument] TEXT", [this](const std::string& args) {
        // The target ends at the first space and what follows is the text, inner spaces kept; with
        // nothing after the target the field is set to empty text and submitted.
        auto [target, text] = splitFirst(args);
        auto* field = findControl(target, true).getComponent<engine::TextField>();
        // Setting and submitting go into one dispatched input, so no other input comes between
        // them.
        m_engine.dispatchInput([field, text = text] {
            field->setText(text);
            field->submit();
        });
    });
    addCommand("scroll", "scroll PATH ROWS (the list PATH is in: ROWS down, or up when negative)",
               [this](const std::string& args) {
                   const auto [target, count] = splitFirst(args);
                   const std::string path = target; // a binding of its own: lambdas below take it
                   // Parsed like the seconds of wait: "2.5" is refused because stoi uses only 1 of
                   // its 3 characters. The limit of 1000 rows holds in both directions, and 0 is
                   // accepted.
                   int rows = 0;
                   std::size_t used = 0;
                   try {
                       rows = std::stoi(count, &used);
                   } catch (const std::exception&) {
                       used = 0;
                   }
                   if (count.empty() || used != count.size() || rows < -1000 || rows > 1000)
                       throw ScriptError("scroll: expected a number of rows from -1000 to 1000, got " +
                                         engine::quotedValue(count));
                   // Filled in by the lambda and read straight afterwards, which relies on
                   // dispatchInput running it before it returns. The error is thrown out here, not
                   // from inside the dispatch.
                   bool scrolled = false;
                   m_engine.dispatchInput([&] { scrolled = engine::scrollNear(m_engine, path, rows); });
                   if (!scrolled)
                       throw ScriptError("scroll: " + engine::quotedValue(path) +
                                         " is in no list that is shown (and the screen shows no one list)");
               });
    addCommand("network", "network on|off", [this](const std::string& args) {
        if (args != "on" && args != "off")
            throw ScriptError("network: expected on or off, got " + engine::quotedValue(args));
        m_engine.device().setNetworkReachable(args == "on");
        printTrace("network: " + args);
    });
    addCommand("state", "state", [this](const std::string&) { printState(); });
    // The usage of expect is built from the table of kinds, one line for each. Later lines are
    // indented by two spaces because help puts two before the first.
    std::string expectLines;
    for (const std::string& line : expectUsage())
        expectLines += (expectLines.empty() ? "" : "\n  ") + line;
    addCommand("expect", expectLines, [this](const std::string& args) { expect(args); });
    addCommand("echo", "echo TEXT (prints TEXT: marks a place in the output)",
               [this](const std::string& args) { m_out << engine::shownValue(args, engine::kShownLineLimit) << '\n'; });
    addCommand("stats", "stats (frames, scene loads, timers)", [this](const std::string&) {
        m_out << "stats: frame " << m_engine.frame() << ", scene loads " << m_sceneLoads << ", timers queued "
              << m_engine.clock().waitingCount() << ", most timers queued " << m_engine.clock().mostWaiting() << '\n';
    });
    addCommand("quit", "quit", [this](const std::string&) { m_quit = true; });
    addCommand("help", "help", [this](const std::string&) {
        for (const auto& [name, entry] : m_commands)
            m_out << "  " << entry.first << "\n";
    });
}

Runner::~Runner() {
    // Both listeners captured this, so they must be gone before the object is: a later log line or
    // event would otherwise call into freed memory.
    m_engine.log().lines().remove(m_logListener);
    m_engine.traceEvents().events().remove(m_traceListener);
}

void Runner::addCommand(const std::string& name, const std::string& usage, Command command) {
    // Adding a name again replaces the earlier command and its usage, built-in ones included.
    m_commands[name] = {usage, std::move(command)};
}

void Runner::addStateSection(std::function<std::vector<std::string>()> section) {
    m_stateSections.push_back(std::move(section));
}

void Runner::printTrace(const std::string& given) {
    // Log lines and labels may carry typed text or data as they came: the trace stays one printable line each.
    std::string text = engine::shownValue(given, engine::kShownLineLimit);
    m_out << formatTime(m_engine.now()) << ' ' << text << '\n';
    // Kept without the time, so `expect trace` matches on the text alone, in its printable form.
    // At the limit the oldest line goes and is only counted, which lets a failed expect say how
    // many there were.
    m_traceLines.push_back(std::move(text));
    if (m_traceLines.size() > kKeptTraceLines) {
        m_traceLines.pop_front();
        ++m_traceLinesDropped;
    }
}

void Runner::execute(const std::string& rawLine) {
    std::string line = rawLine;
    // getline leaves the carriage return of a CRLF line in place; it would otherwise end up in the
    // last argument.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
        return;
    // Only leading blanks are removed. Trailing ones stay in the argument, so "click A " looks for
    // "A " and `expect log` can ask for a line that ends in a space.
    line.erase(0, first);
    auto [name, args] = splitFirst(line);
    auto it = m_commands.find(name);
    if (it == m_commands.end())
        throw ScriptError("unknown command " + engine::quotedValue(name) + " (try help)");
    it->second.second(args);
}

// Returns 0 when the input ends or quit was given, and 1 when a script line fails or the output
// can no longer be written. A failed line in a session is reported and the next one read.
int Runner::run(std::istream& in, const std::string& sourceName, bool interactive) {
    std::string line;
    int lineNumber = 0;
    if (interactive)
        m_out << "Type commands (help lists them, quit ends).\n> " << std::flush;
    // m_quit is tested before reading, so nothing after a quit is taken from the input.
    while (!m_quit && std::getline(in, line)) {
        ++lineNumber;
        // Editors on some systems start a UTF-8 file with a byte-order mark: it is not part of the first command.
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        // A script's commands are echoed, so its output reads like a session, where the terminal
        // already shows what was typed. Blank lines and remarks are left out, but still count in
        // the line number of an error.
        if (!interactive) {
            const auto first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos && line[first] != '#')
                m_out << "> " << engine::shownValue(line) << '\n';
        }
        try {
            execute(line);
        } catch (const std::exception& error) {
            // ScriptError is the usual failure; anything else a command lets escape fails the line the same way.
            m_out << engine::shownValue(sourceName) << ':' << lineNumber << ": "
                  << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
            if (!interactive) {
                // Flushed before leaving, so the reason for the failure is out by the time the
                // caller sees the 1.
                m_out.flush();
                return 1;
            }
        }
        if (interactive && !m_quit)
            m_out << "> " << std::flush;
        if (!m_out)
            return 1; // nobody can read the trace any more: the run has no point
    }
    m_out << formatTime(m_engine.now()) << " end of " << (interactive ? "session" : "script") << '\n';
    m_out.flush();
    return m_out ? 0 : 1;
}

// Finds the control a command names: by operation ("@Open:2"), for buttons also by label, else by
// path. What it returns is shown and has the component asked for; anything else throws, so callers
// may use the component at once.
engine::SceneObject& Runner::findControl(const std::string& target, bool textField) {
    const char* kind = textField ? "text field" : "button";
    if (target.empty())
        throw ScriptError(std::string("expected the path of a ") + kind + ", @Operation or \"Label\"");

    engine::SceneObject* found = nullptr;
    // A leading quote means a label only for buttons; for a text field it is taken as part of a
    // path.
    if (target.front() == '@' || (target.front() == '"' && !textField)) {
        const bool byOperation = target.front() == '@';
        std::string wanted = target.substr(1);
        if (!byOperation) {
            // The opening quote is already off: "OK" in quotes arrives here as OK plus the closing
            // quote. A lone quote leaves nothing and is refused as well.
            if (wanted.empty() || wanted.back() != '"')
                throw ScriptError("a label must be in double quotes: click \"OK\"");
            wanted.pop_back();
        }
        m_engine.forEachObject([&](engine::SceneObject& object) { // the scene's first, then the kept ones
            // The walk goes on to its end, but once something is found each further object returns
            // here, so the first shown match wins. Hidden objects are passed over, so a hidden
            // button with the same operation does not get in the way.
            if (found || !object.isActive())
                return;
            if (textField) {
                auto* field = object.getComponent<engine::TextField>();
                if (!field)
                    return;
                // A field answers to an operation bound to its submit or to its change, whichever
                // of the two names it.
                for (const auto* list : {&field->boundSubmitCalls(), &field->boundChangeCalls()})
                    for (const auto& call : list->calls)
                        if (isBoundTo(call, wanted))
                            found = &object;
            } else {
                auto* button = object.getComponent<engine::Button>();
                if (!button)
                    return;
                if (!byOperation) {
                    if (button->labelText() == wanted)
                        found = &object;
                    return;
                }
                for (const auto& call : button->boundCalls().calls)
                    if (isBoundTo(call, wanted))
                        found = &object;
            }
        });
        if (!found)
            throw ScriptError(std::string("no shown ") + kind + (byOperation ? " bound to " : " labelled ") +
                              engine::shownValue(target));
        return *found;
    }

    found = m_engine.find(target);
    if (!found)
        throw ScriptError("no object at " + engine::quotedValue(target));
    // A path names one object exactly, so a hidden one is reported as hidden and not passed over
    // as in the search above.
    if (!found->isActive())
        throw ScriptError(engine::quotedValue(target) + " is hidden");
    if (textField ? found->getComponent<engine::TextField>() == nullptr
                  : found->getComponent<engine::Button>() == nullptr)
        throw ScriptError(engine::quotedValue(target) + " has no " + kind);
    return *found;
}

namespace {

/// A path to look for: any text but the empty one.
std::string parsePath(const std::string& argument) {
    if (argument.empty())
        throw ScriptError("expect: expected the path of an object");
    return argument;
}

/// A build index: digits only.
std::string parseSceneIndex(const std::string& argument) {
    // Nine digits at most keep stoi within an int of 32 bits: 999999999 fits, while ten digits
    // might not. A sign or a space is refused by the digit test.
    if (argument.empty() || argument.size() > 9 || argument.find_first_not_of("0123456789") != std::string::npos)
        throw ScriptError("expect scene: expected a build index (a whole number), got " +
                          engine::quotedValue(argument));
    // Converting there and back drops leading zeros, "007" becoming "7", because expectScene
    // compares the index as text.
    return std::to_string(std::stoi(argument));
}

/// A log line as it is: any text, the empty one too.
std::string parseAnyText(const std::string& argument) {
    return argument;
}

std::string parseTraceText(const std::string& argument) {
    // Empty text is contained in any line, so it would match whatever came next and check nothing.
    if (argument.empty())
        throw ScriptError("expect trace: expected the text to look for");
    return argument;
}

/// The column where `help` and the README start the summaries of the expect kinds (after "expect NAME ARG").
constexpr std::size_t kExpectSummaryColumn = 30;

} // namespace

const std::vector<Runner::ExpectKind>& Runner::expectKinds() {
    // One row makes a kind: expect dispatches by name, parse refuses a bad argument before check
    // runs, and the usage and the unknown-kind message list the rows in this order.
    static const std::vector<ExpectKind> kinds = {
        {"shown", "PATH", "the object and everything above it are shown", parsePath, &Runner::expectShown},
        {"hidden", "PATH", "the object, or something above it, is hidden", parsePath, &Runner::expectHidden},
        {"playing", "PATH", "the object's clip is playing", parsePath, &Runner::expectPlaying},
        {"absent", "PATH", "there is no object at PATH", parsePath, &Runner::expectAbsent},
        {"scene", "N", "scene N (its build index) is loaded", parseSceneIndex, &Runner::expectScene},
        {"log", "TEXT", "the line TEXT was logged since the previous expect of any kind", parseAnyText,
         &Runner::expectLog},
        {"trace", "TEXT", "a trace line containing TEXT came after the one the previous `expect trace` matched",
         parseTraceText, &Runner::expectTrace},
    };
    return kinds;
}

std::vector<std::string> Runner::expectUsage() {
    std::vector<std::string> lines;
    for (const ExpectKind& kind : expectKinds()) {
        std::string line = std::string("expect ") + kind.name + ' ' + kind.argument;
        // Pads to the summary column but keeps at least one space: "expect scene N" has 14
        // characters and grows to 30, while a line of 30 or more gets a single space.
        line.resize(std::max(line.size() + 1, kExpectSummaryColumn), ' ');
        lines.push_back(line + kind.summary);
    }
    return lines;
}

void Runner::expect(const std::string& args) {
    auto [what, rest] = splitFirst(args);
    // Every expect, of whatever kind, starts a new window of log lines; `expect log` looks at the one it ends.
    m_logWindow = std::exchange(m_logSinceExpect, {});
    // The count moves together with the lines. Both happen before the kind is looked up, so a
    // misspelt expect, or one with a bad argument, ends the window too; in a session, repeating it
    // looks at a new one.
    m_logLinesInWindow = std::exchange(m_logLinesSinceExpect, 0);
    for (const ExpectKind& kind : expectKinds()) {
        if (what != kind.name)
            continue;
        const std::string argument = kind.parse(rest);
        (this->*kind.check)(argument);
        return;
    }
    std::string names;
    for (const ExpectKind& kind : expectKinds())
        names += (names.empty() ? "" : ", ") + std::string(kind.name);
    throw ScriptError("expect: unknown expectation " + engine::quotedValue(what) + " (" + names + ")");
}

// A missing object fails here, so `expect hidden` does not pass for a mistyped path; `expect
// absent` is the check for an object that is gone.
engine::SceneObject& Runner::expectedObject(const std::string& what, const std::string& path) {
    engine::SceneObject* object = m_engine.find(path);
    if (!object)
        throw ScriptError("expected " + what + " " + engine::quotedValue(path) + ", but there is no such object");
    return *object;
}

void Runner::expectShown(const std::string& path) {
    if (!expectedObject("shown", path).isActive())
        throw ScriptError("expected " + engine::quotedValue(path) + " to be shown, but it is hidden");
}

void Runner::expectHidden(const std::string& path) {
    if (expectedObject("hidden", path).isActive())
        throw ScriptError("expected " + engine::quotedValue(path) + " to be hidden, but it is shown");
}

void Runner::expectPlaying(const std::string& path) {
    auto* clip = expectedObject("playing", path).getComponent<engine::ClipPlayer>();
    // An object without a clip player gets its own message, which tells a wrong path from a clip
    // that has stopped.
    if (!clip)
        throw ScriptError("expected " + engine::quotedValue(path) + " to be playing, but it has no clip player");
    if (!clip->isPlaying())
        throw ScriptError("expected " + engine::quotedValue(path) + " to be playing, but it is not");
}

void Runner::expectAbsent(const std::string& path) {
    // find returns hidden objects too, as expectHidden relies on, so being hidden is not enough to
    // count as absent.
    if (m_engine.find(path))
        throw ScriptError("expected no object at " + engine::quotedValue(path) + ", but there is one");
}

void Runner::expectScene(const std::string& index) {
    if (index != std::to_string(m_engine.sceneIndex()))
        throw ScriptError("expected scene " + index + ", but scene " + std::to_string(m_engine.sceneIndex()) + " (" +
                          engine::shownValue(m_engine.sceneName()) + ") is loaded");
}

void Runner::expectLog(const std::string& text) {
    // The whole line must be equal, where `expect trace` takes a part of one. The number in the
    // message counts repeats: one line logged three times counts as 3, though its text is kept
    // once.
    if (m_logWindow.count(text))
        return;
    throw ScriptError("expected the log line " + engine::quotedValue(text) + " since the last expect; " +
                      std::to_string(m_logLinesInWindow) + " lines were logged" +
                      (m_logWindow.size() == kKeptLogLines
                           ? " (only the first " + std::to_string(kKeptLogLines) + " different ones are kept)"
                           : std::string()));
}

// Searches from the oldest kept line, so successive calls check an order. With lines a, b, c,
// asking for b leaves only c, and asking for a then fails. A failed search drops nothing.
void Runner::expectTrace(const std::string& text) {
    for (std::size_t i = 0; i < m_traceLines.size(); ++i) {
        if (m_traceLines[i].find(text) != std::string::npos) {
            // The next expect trace looks after this line: the ones up to it are not needed again.
            m_traceLines.erase(m_traceLines.begin(), m_traceLines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            // The dropped lines were older than the match, so they no longer count towards the
            // lines printed since.
            m_traceLinesDropped = 0;
            return;
        }
    }
    // Lines dropped at the limit are added to those still kept, so the number covers everything
    // since the last match, even where the text can no longer be searched.
    throw ScriptError(
        "expected a trace line containing " + engine::quotedValue(text) +
        " after the one the previous expect trace matched; " +
        std::to_string(m_traceLines.size() + m_traceLinesDropped) + " lines were printed since" +
        (m_traceLinesDropped ? " (only the latest " + std::to_string(kKeptTraceLines) + " are kept)" : std::string()));
}

void Runner::printState() {
    // Object paths in full (a command may name one), but printable.
    const auto shown = [](const std::string& path) { return engine::shownValue(path, engine::kShownLineLimit); };
    m_out << "state: scene " << m_engine.sceneIndex() << ' ' << shown(m_engine.sceneName()) << " at "
          << formatNumber(m_engine.now()) << ", network " << (m_engine.device().isNetworkReachable() ? "on" : "off")
          << '\n';
    // Lists shown objects only, each with its label and the operations bound to it: the addresses
    // that click and type accept after an "@".
    m_engine.forEachObject([&](engine::SceneObject& object) {
        if (!object.isActive())
            return;
        m_out << "  shown " << shown(object.path()) << describeControls(object) << '\n';
    });
    for (const auto& clip : engine::playingClips(m_engine)) {
        // A clip may have no object; it is then listed with "?" in place of a path.
        m_out << "  playing " << shown(clip->object() ? clip->object()->path() : std::string("?")) << ' '
              << formatNumber(clip->position()) << '/' << formatNumber(clip->duration());
        // The sentence its captions show now, where the media folder times them.
        if (!clip->captionCues().empty() && !clip->caption().empty())
            m_out << " caption " << engine::quotedValue(clip->caption());
        m_out << '\n';
    }
    // A second walk over the objects, so the image colours stand together after the clips and not
    // among the shown objects.
    m_engine.forEachObject([&](engine::SceneObject& object) {
        if (auto* image = object.getComponent<engine::Image>(); image && object.isActive()) {
            const auto& c = image->colour();
            m_out << "  image " << shown(object.path()) << " colour " << formatNumber(c.r) << ' ' << formatNumber(c.g)
                  << ' ' << formatNumber(c.b) << ' ' << formatNumber(c.a) << '\n';
        }
    });
    for (const std::string& line : engine::describeScrollLists(m_engine))
        m_out << "  " << shown(line) << '\n';
    // Sections are called afresh for each state, in the order they were added; one with nothing to
    // tell returns no lines and leaves no trace in the output.
    for (const auto& section : m_stateSections)
        for (const auto& line : section())
            m_out << "  " << line << '\n';
}

} // namespace tapes::app
