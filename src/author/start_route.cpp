#include "author/start_route.h"

#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"
#include "platform/engine/trace.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <set>
#include <stdexcept>
#include <tuple>

namespace tapes::author {

namespace {

std::string lastSegment(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// One explored scene: the walk that finds its prompts, and the one that times its routes.
struct Explored {
    int scene = 0;
    ExploreGraph graph;
    ExploreGraph timed;
};

/// The route of `edges` (of `graph`, a walk of the scene `scene`) to `prompt`, `seconds` long.
StartRoute routeOf(const ExploreGraph& graph, int scene, const std::string& prompt,
                   const std::vector<std::size_t>& edges, double seconds) {
    StartRoute route;
    route.scene = scene;
    route.sceneName = graph.sceneName;
    route.prompt = prompt;
    route.seconds = seconds;
    for (const std::size_t edge : edges) {
        const ExploreMove& move = graph.edges.at(edge).move;
        route.moves.push_back(move);
        route.described += (route.described.empty() ? "" : ", ") + describeMove(graph, move);
    }
    return route;
}

/// The route to `prompt` in `graph` (a walk of the scene `scene`): the quickest state that shows it, the one of fewer
/// moves among equals, on no route through the controls shown throughout (`side`, the help button among them: no
/// way a player takes there).
StartRoute routeTo(const ExploreGraph& graph, int scene, const std::set<std::string>& side, const std::string& prompt) {
    std::optional<std::size_t> best;
    std::vector<std::size_t> bestRoute;
    for (std::size_t i = 0; i < graph.states.size(); ++i) {
        const ExploreState& state = graph.states[i];
        if (std::find(state.shown.begin(), state.shown.end(), prompt) == state.shown.end())
            continue;
        std::vector<std::size_t> edges = exploreRoute(graph, i);
        const bool bySide = std::any_of(edges.begin(), edges.end(), [&](std::size_t edge) {
            const ExploreMove& move = graph.edges[edge].move;
            return move.kind != ExploreMove::Kind::Wait && side.count(move.path);
        });
        if (bySide)
            continue;
        const bool better = !best || state.reachedAt < graph.states[*best].reachedAt ||
                            (state.reachedAt == graph.states[*best].reachedAt && edges.size() < bestRoute.size());
        if (better) {
            best = i;
            bestRoute = std::move(edges);
        }
    }
    if (!best)
        throw std::runtime_error("no route of the scene " + engine::quotedValue(graph.sceneName) +
                                 " shows the prompt " + engine::quotedValue(prompt));
    return routeOf(graph, scene, prompt, bestRoute, graph.states[*best].reachedAt);
}

/// The quickest route over `graph`'s moves (fewer moves among equals) from the scene's load to a state that shows
/// `prompt`, by no move of the controls `side`; nothing when there is none.
std::optional<StartRoute> routeAvoiding(const ExploreGraph& graph, int scene, const std::set<std::string>& side,
                                        const std::string& prompt) {
    if (graph.states.empty())
        return std::nullopt;
    struct Best {
        double seconds = std::numeric_limits<double>::infinity();
        std::size_t moves = 0;
        std::optional<std::size_t> via;
        bool done = false;
    };
    std::vector<Best> best(graph.states.size());
    best[0].seconds = 0.0;
    using Queued = std::tuple<double, std::size_t, std::size_t>; // seconds, moves, state
    std::priority_queue<Queued, std::vector<Queued>, std::greater<>> queue;
    queue.emplace(0.0, 0, 0);
    while (!queue.empty()) {
        const auto [seconds, moves, state] = queue.top();
        queue.pop();
        if (best[state].done)
            continue;
        best[state].done = true;
        const ExploreState& here = graph.states[state];
        if (std::find(here.shown.begin(), here.shown.end(), prompt) != here.shown.end()) {
            std::vector<std::size_t> edges;
            for (std::size_t s = state; best[s].via; s = graph.edges[*best[s].via].from)
                edges.push_back(*best[s].via);
            std::reverse(edges.begin(), edges.end());
            return routeOf(graph, scene, prompt, edges, seconds);
        }
        for (const std::size_t e : here.moves) {
            const ExploreEdge& edge = graph.edges.at(e);
            if (!edge.to || (edge.move.kind != ExploreMove::Kind::Wait && side.count(edge.move.path)))
                continue;
            const double reached = seconds + edge.effects.seconds;
            Best& there = best.at(*edge.to);
            if (there.done || reached > there.seconds || (reached == there.seconds && moves + 1 >= there.moves))
                continue;
            there.seconds = reached;
            there.moves = moves + 1;
            there.via = e;
            queue.emplace(reached, moves + 1, *edge.to);
        }
    }
    return std::nullopt;
}

} // namespace

StartRoute findStartRoute(const FreshEngine& freshEngine, const std::vector<int>& episodes, std::optional<int> scene,
                          const std::string& at, const ExploreLimits& limits) {
    if (at.empty())
        throw std::runtime_error("--at needs a prompt: its path as state shows it, or its name (a story's stage)");
    const std::vector<int> scenes = scene ? std::vector<int>{*scene} : episodes;
    std::vector<Explored> found; // the scenes with such a prompt, each with the one it has
    std::vector<std::string> foundPrompts;
    std::vector<std::string> names; // every prompt's name and path, for a misspelt one
    for (const int each : scenes) {
        Explored explored;
        explored.scene = each;
        explored.graph = exploreScene(freshEngine, each, limits);
        std::vector<std::string> matches;
        for (const std::string& prompt : explorePromptPaths(explored.graph)) {
            names.push_back(prompt);
            names.push_back(lastSegment(prompt));
            if (prompt == at || (at.find('/') == std::string::npos && lastSegment(prompt) == at))
                matches.push_back(prompt);
        }
        if (matches.size() > 1)
            throw std::runtime_error("the scene " + engine::quotedValue(explored.graph.sceneName) +
                                     " has several prompts named " + engine::quotedValue(at) + " (" +
                                     engine::quotedValue(matches[0]) + ", " + engine::quotedValue(matches[1]) +
                                     "): give its path");
        if (matches.size() == 1) {
            foundPrompts.push_back(matches.front());
            found.push_back(std::move(explored));
        }
    }
    if (found.empty())
        throw std::runtime_error("no prompt " + engine::quotedValue(at) +
                                 (scene ? " in that scene" : " in any episode") + engine::text::didYouMean(at, names) +
                                 "; --at names a prompt by its path as state shows it (Episode/Prompts/NAME) or "
                                 "by its name (a story file's stage)");
    if (found.size() > 1)
        throw std::runtime_error("the prompt " + engine::quotedValue(at) + " is in the scenes " +
                                 engine::quotedValue(found[0].graph.sceneName) + " and " +
                                 engine::quotedValue(found[1].graph.sceneName) + ": give the one with --scene");
    // The quickest route is found on the walk that times routes (where each playing clip is counts there, so a
    // state's time is the time of its route), with the controls shown throughout left out.
    const ExploreTiming timing = timingOf(found.front().graph);
    found.front().timed = exploreTimes(freshEngine, found.front().scene, timing, limits);
    return routeTo(found.front().timed, found.front().scene, timing.leftOut, foundPrompts.front());
}

std::optional<StartRoute> findRouteBack(const FreshEngine& freshEngine, int scene,
                                        const std::vector<std::string>& shown, const ExploreLimits& limits) {
    const ExploreGraph graph = exploreScene(freshEngine, scene, limits);
    const std::set<std::string> prompts = explorePromptPaths(graph);
    const auto prompt =
        std::find_if(shown.begin(), shown.end(), [&](const std::string& path) { return prompts.count(path) > 0; });
    if (prompt == shown.end())
        return std::nullopt;
    // Any route there will do, and one walk is less work than two: the route is found over the first walk's moves
    // (whose times are those of the moves as first tried).
    return routeAvoiding(graph, scene, sideControlPaths(graph), *prompt);
}

void playStartRoute(engine::Engine& engine, const StartRoute& route, const ExploreLimits& limits) {
    std::uint64_t sceneLoads = 0;
    const auto listener = engine.traceEvents().events().add([&sceneLoads](const engine::TraceEvent& event) {
        if (event.kind == engine::TraceKind::SceneLoaded)
            ++sceneLoads;
    });
    const auto stopListening = [&] { engine.traceEvents().events().remove(listener); };
    try {
        // As the explorer plays a run (explore.h): the launch scene for the set-up time, then the story's scene.
        engine.start(0);
        if (route.scene != 0) {
            engine.advance(limits.setUpSeconds);
            engine.loadScene(route.scene);
            engine.runFrame();
        }
        if (engine.sceneIndex() != route.scene)
            throw std::runtime_error("the scene " + engine::quotedValue(route.sceneName) + " did not load");
        for (const ExploreMove& move : route.moves) {
            if (move.kind == ExploreMove::Kind::Wait) {
                exploreWait(engine, limits.restSeconds, sceneLoads);
                continue;
            }
            engine::SceneObject* object = engine.find(move.path);
            auto* button = object && object->isActive() ? object->getComponent<engine::Button>() : nullptr;
            auto* field = object && object->isActive() ? object->getComponent<engine::TextField>() : nullptr;
            if (move.kind == ExploreMove::Kind::Click && button)
                engine.dispatchInput([button] { button->click(); });
            else if (move.kind == ExploreMove::Kind::Type && field)
                engine.dispatchInput([field, text = move.text] {
                    field->setText(text);
                    field->submit();
                });
            else
                throw std::runtime_error("on the way to " + engine::quotedValue(route.prompt) + ", the control " +
                                         engine::quotedValue(move.path) + " is not shown");
        }
        const engine::SceneObject* prompt = engine.find(route.prompt);
        if (!prompt || !prompt->isActive())
            throw std::runtime_error("the route to " + engine::quotedValue(route.prompt) +
                                     " does not show it: the game did not play the way it was explored");
    } catch (...) {
        stopListening();
        throw;
    }
    stopListening();
}

} // namespace tapes::author
