// `tapes explore --scene N --route`: the shortest route to a story's end written as a script for the runner, from
// the launch scene through the buttons that open the story. Every line is played as it is written, on a fresh
// engine through the caller's script player (the runner's own commands), so the script plays the way it reads.
#include "author/explore.h"

#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_view.h"
#include "platform/engine/scroll_list.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>

namespace tapes::author {

namespace {

/// "2", "13", "11.52": a whole number as it is, else to the millisecond.
std::string secondsText(double seconds) {
    char buffer[48];
    if (seconds == std::floor(seconds)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    std::string text = buffer;
    while (text.back() == '0')
        text.pop_back();
    return text;
}

/// Whether `text` can stand in one line of a script as it is: nothing in it that a message would show escaped (a
/// control byte, an invisible mark such as a right-to-left override, which would turn the line round on the
/// screen, invalid UTF-8).
bool fitsOnALine(const std::string& text) {
    return engine::shownValue(text, text.size()) == text;
}

/// What a run of lines left: the state, the scene loads since the start and the scene.
struct Played {
    std::string key;
    std::uint64_t loads = 0;
    int scene = 0;
    bool operator==(const Played& other) const {
        return key == other.key && loads == other.loads && scene == other.scene;
    }
};

/// The most rows one `scroll` line of the runner takes, either way.
constexpr long kMostScrollRows = 1000;

/// One of the walk's bounds reached while writing the route: the route is not written.
struct BoundReached : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RouteWriter {
public:
    RouteWriter(const FreshEngine& freshEngine, const MakeScriptPlayer& makePlayer, const ExploreGraph& graph,
                const ExploreLimits& limits)
        : m_freshEngine(freshEngine), m_makePlayer(makePlayer), m_graph(graph), m_limits(limits) {}
    ~RouteWriter() { m_player.reset(); } // before the engine it plays on goes
    RouteWriter(const RouteWriter&) = delete;
    RouteWriter& operator=(const RouteWriter&) = delete;

    /// The script, written in one pass on one engine and then played once more as a whole to check it. Should
    /// that play differently (a wait that the engine took in two steps where the script takes one), it is written
    /// again playing every wait line anew from the launch scene.
    std::string write(const ExploreRoute& route) {
        std::string script = writeOnce(route);
        if (playsAsWritten())
            return script;
        m_replayEachWait = true;
        return writeOnce(route);
    }

private:
    std::string writeOnce(const ExploreRoute& route) {
        m_checks.clear();
        m_lines = linesToStory();
        replay(m_lines);
        for (const ExploreMove& move : route.moves) {
            if (move.kind == ExploreMove::Kind::Wait) {
                addWait();
                continue;
            }
            const bool typed = move.kind == ExploreMove::Kind::Type;
            engine::SceneObject* object = m_engine->find(move.path);
            if (!object || !object->isActive())
                throw std::runtime_error("the route's control " + engine::quotedValue(move.path) +
                                         " is not shown when the story is opened from the menu");
            std::string line = (typed ? "type " : "click ") + target(*object, typed);
            if (typed) {
                if (!fitsOnALine(move.text))
                    throw std::runtime_error("the route types " + engine::quotedValue(move.text) +
                                             ", which cannot be written on one line of a script");
                line += " " + move.text;
            }
            run(line);
        }
        if (m_engine->sceneIndex() == m_graph.scene)
            throw std::runtime_error("the route does not leave scene " + std::to_string(m_graph.scene) +
                                     " when it is played from the launch scene");
        m_lines.push_back("expect scene " + std::to_string(m_engine->sceneIndex()));

        std::string script = "# The shortest route through scene " + std::to_string(m_graph.scene) + " " +
                             engine::shownValue(m_graph.sceneName) +
                             " to its end, as `tapes explore --route` finds it: from the launch scene\n"
                             "# through the buttons that open it, then its answers; each wait lasts until the "
                             "next change, and a second.\n";
        for (const std::string& line : m_lines)
            script += line + "\n";
        return script;
    }

    /// Whether the script written plays again, line by line on a fresh engine, to the state each wait was written
    /// for.
    bool playsAsWritten() {
        try {
            replay({});
            std::size_t check = 0;
            for (std::size_t i = 0; i < m_lines.size(); ++i) {
                execute(m_lines[i]);
                if (check < m_checks.size() && m_checks[check].first == i) {
                    if (!(played() == m_checks[check].second))
                        return false;
                    ++check;
                }
            }
            return true;
        } catch (const BoundReached&) {
            throw;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    /// A fresh engine that has started at scene 0 and played `lines`.
    engine::Engine& replay(const std::vector<std::string>& lines) {
        m_player.reset();
        if (m_engine)
            m_steps += m_engine->frame();
        engine::Engine& e = m_freshEngine();
        m_engine = &e;
        m_loads = 0;
        e.traceEvents().events().add([this](const engine::TraceEvent& event) {
            if (event.kind == engine::TraceKind::SceneLoaded)
                ++m_loads;
        });
        m_player = m_makePlayer(e);
        e.start(0);
        m_loads = 0; // the launch scene's own load is where every run starts
        for (const std::string& line : lines)
            execute(line);
        return e;
    }

    void execute(const std::string& line) {
        try {
            m_player->play(line);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("the route's line " + engine::quotedValue(line) +
                                     " does not play: " + error.what());
        }
        checkBounds();
    }

    /// The walk's bounds hold for writing its route too: engine steps on all its runs, and wall seconds.
    void checkBounds() {
        const std::uint64_t steps = m_steps + (m_engine ? m_engine->frame() : 0);
        if (steps > m_limits.maxSteps)
            throw BoundReached("writing the route took more than " + std::to_string(m_limits.maxSteps) +
                               " engine steps");
        if (m_limits.maxSeconds > 0.0 && wallSeconds() - m_began > m_limits.maxSeconds) {
            char text[96];
            std::snprintf(text, sizeof text, "writing the route took more than %g seconds", m_limits.maxSeconds);
            throw BoundReached(text);
        }
    }

    double wallSeconds() const {
        if (m_limits.wallClock)
            return m_limits.wallClock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /// Plays `line` on the current engine and adds it to the script.
    void run(const std::string& line) {
        execute(line);
        m_lines.push_back(line);
    }

    Played played() const { return {exploreStateKey(*m_engine), m_loads, m_engine->sceneIndex()}; }

    /// How the script names the shown control `object`: its bound call (@Operation or @Operation:argument), else
    /// its label, else its path, the first that the runner finds as this very control.
    std::string target(engine::SceneObject& object, bool textField) {
        std::vector<std::string> candidates;
        if (textField) {
            if (const auto* field = object.getComponent<engine::TextField>())
                for (const auto* list : {&field->boundSubmitCalls(), &field->boundChangeCalls()})
                    for (const auto& call : list->calls)
                        if (call.info)
                            candidates.push_back(call.address());
        } else if (const auto* button = object.getComponent<engine::Button>()) {
            for (const auto& call : button->boundCalls().calls)
                if (call.info)
                    candidates.push_back(call.address());
            if (!button->labelText().empty())
                candidates.push_back("\"" + button->labelText() + "\"");
        }
        candidates.push_back(object.path());
        for (const std::string& candidate : candidates) {
            // `type` takes its target up to the first space.
            if (!fitsOnALine(candidate) || (textField && candidate.find(' ') != std::string::npos))
                continue;
            if (m_player->findControl(candidate, textField) == &object)
                return candidate;
        }
        throw std::runtime_error("the control " + engine::quotedValue(object.path()) +
                                 " cannot be named in a script line (its path has control characters or, for a text "
                                 "field, a space)");
    }

    /// The lines from the launch scene to the story's scene: the set-up wait, then buttons, breadth first: each
    /// shown button of each scene reached is pressed on a fresh run, until one loads the story's scene.
    std::vector<std::string> linesToStory() {
        if (m_graph.scene == 0)
            return {}; // a story at scene 0 starts at once
        std::deque<std::vector<std::string>> queue{{"wait " + secondsText(m_limits.setUpSeconds)}};
        std::set<int> reached{0};
        while (!queue.empty()) {
            const std::vector<std::string> lines = std::move(queue.front());
            queue.pop_front();
            // The scene as it comes up, then as a player scrolls each of its lists to bring a row below (or above)
            // the fold into view; a button is pressed in the first of these views that shows it.
            std::vector<std::vector<std::string>> views{lines};
            for (const std::string& scroll : scrollsToHiddenRows(replay(lines))) {
                views.push_back(lines);
                views.back().push_back(scroll);
            }
            std::set<std::string> pressed;
            for (const std::vector<std::string>& view : views) {
                std::vector<std::string> buttons; // as the frame's description lists what is shown
                for (const engine::FrameView::Object& shown : replay(view).frameViewWithoutAhead().objects())
                    if (shown.button && shown.button->enabled && pressed.insert(shown.path).second)
                        buttons.push_back(shown.path);
                for (const std::string& path : buttons) {
                    engine::Engine& e = replay(view);
                    engine::SceneObject* object = e.find(path);
                    if (!object)
                        throw std::runtime_error("the button " + engine::quotedValue(path) +
                                                 " is not there when the same lines are played again");
                    std::vector<std::string> next = view;
                    next.push_back("click " + target(*object, false));
                    const std::uint64_t before = m_loads;
                    execute(next.back());
                    if (m_loads == before)
                        continue;
                    const int scene = e.sceneIndex();
                    next.push_back("expect scene " + std::to_string(scene));
                    if (scene == m_graph.scene)
                        return next;
                    if (reached.insert(scene).second)
                        queue.push_back(std::move(next));
                }
            }
        }
        std::string scenes;
        for (int scene : reached)
            scenes += (scenes.empty() ? "" : ", ") + std::to_string(scene);
        throw std::runtime_error("no shown button of the scenes reached from the launch scene (" + scenes +
                                 ") loads scene " + std::to_string(m_graph.scene) + " " +
                                 engine::shownValue(m_graph.sceneName) +
                                 ": the menu needs a button bound to a call that loads it");
    }

    /// The runner's `scroll LIST ROWS` lines that bring each row outside a shown list's window into view, one a
    /// row, each from the list as the scene shows it: the fewest rows that bring that row to the window's edge (up to
    /// kMostScrollRows a line, what the runner takes). A list whose path cannot stand in the line (a space in it ends
    /// the target) is left as it shows.
    static std::vector<std::string> scrollsToHiddenRows(engine::Engine& e) {
        std::vector<std::string> scrolls;
        e.forEachObject([&](engine::SceneObject& object) {
            const auto* list = object.getComponent<engine::ScrollList>();
            if (!list || !object.isActive() || !fitsOnALine(object.path()) ||
                object.path().find_first_of(" \t") != std::string::npos)
                return;
            const std::size_t first = list->first();
            const std::size_t window = list->windowRows();
            std::set<long> amounts;
            for (std::size_t row = 0; row < list->rowCount(); ++row) {
                if (row < first)
                    amounts.insert(-static_cast<long>(first - row));
                else if (window > 0 && row >= first + window)
                    amounts.insert(static_cast<long>(row - (first + window - 1)));
            }
            // Nearest first, those below before those above: the route takes the first view that opens the story.
            std::vector<long> ordered(amounts.begin(), amounts.end());
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](long a, long b) { return (a < 0) != (b < 0) ? a > 0 : std::labs(a) < std::labs(b); });
            for (long rows : ordered)
                if (std::labs(rows) <= kMostScrollRows)
                    scrolls.push_back("scroll " + object.path() + " " + std::to_string(rows));
        });
        return scrolls;
    }

    /// A wait of the route: as long as the game takes to its next change, and a player's reaction, in whole
    /// seconds where that comes to the same state, else to the millisecond.
    void addWait() {
        const double from = m_engine->now();
        exploreWait(*m_engine, m_limits.restSeconds, m_loads);
        const double waited = m_engine->now() - from;
        if (!(waited > 0.0))
            return; // nothing was due: the route's wait changed nothing
        const Played expected = played();
        const double whole = std::ceil(waited + kRouteReactionSeconds - 1e-9);
        const double exact = std::ceil(waited * 1000.0 - 1e-6) / 1000.0;
        for (double seconds : {whole, exact}) {
            std::vector<std::string> lines = m_lines;
            lines.push_back("wait " + secondsText(seconds));
            if (m_replayEachWait || seconds != whole) {
                replay(lines);
            } else {
                // The engine is at the change: a wait of `whole` from where it began comes to where the engine
                // comes by waiting on to there (checked once more when the whole script is played).
                m_engine->advance(from + whole - m_engine->now());
            }
            if (played() == expected) {
                m_lines = std::move(lines);
                m_checks.emplace_back(m_lines.size() - 1, expected);
                return;
            }
        }
        throw std::runtime_error("the route's wait of " + secondsText(exact) + " s after game second " +
                                 secondsText(from) + " does not reach the same state when it is played again");
    }

    const FreshEngine& m_freshEngine;
    const MakeScriptPlayer& m_makePlayer;
    const ExploreGraph& m_graph;
    ExploreLimits m_limits;
    std::unique_ptr<ScriptPlayer> m_player;
    engine::Engine* m_engine = nullptr;
    std::uint64_t m_loads = 0;
    std::vector<std::string> m_lines;
    std::vector<std::pair<std::size_t, Played>> m_checks; // after which line, the state a wait was written for
    bool m_replayEachWait = false;
    std::uint64_t m_steps = 0; // engine frames of the runs before the one in hand
    double m_began = wallSeconds();
};

} // namespace

std::string exploreRouteScript(const FreshEngine& freshEngine, const MakeScriptPlayer& makePlayer,
                               const ExploreGraph& graph, const ExploreRoute& route, const ExploreLimits& limits) {
    return RouteWriter(freshEngine, makePlayer, graph, limits).write(route);
}

} // namespace tapes::author
