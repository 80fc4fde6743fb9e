#include "author/start_route.h"

#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"
#include "platform/engine/trace.h"

#include <algorithm>
#include <set>
#include <stdexcept>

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

/// The route to `prompt` in `explored`: the quickest state that shows it on the walk that times routes (where each
/// playing clip is counts there, so a state's time is the time of its route, and the controls shown throughout, the
/// help button among them, are left out: no way a player takes there), the one of fewer moves among equals.
StartRoute routeTo(const Explored& explored, const std::string& prompt) {
    const ExploreGraph& graph = explored.timed;
    const std::set<std::string> side = sideControlPaths(explored.graph);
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
    StartRoute route;
    route.scene = explored.scene;
    route.sceneName = graph.sceneName;
    route.prompt = prompt;
    route.seconds = graph.states[*best].reachedAt;
    for (const std::size_t edge : bestRoute) {
        const ExploreMove& move = graph.edges.at(edge).move;
        route.moves.push_back(move);
        route.described += (route.described.empty() ? "" : ", ") + describeMove(graph, move);
    }
    return route;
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
        const ExploreReport report = analyseExploration(explored.graph);
        std::vector<std::string> matches;
        for (const std::string& prompt : report.promptPaths) {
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
    ExploreTiming timing;
    timing.leftOut = sideControlPaths(found.front().graph);
    found.front().timed = exploreTimes(freshEngine, found.front().scene, timing, limits);
    return routeTo(found.front(), foundPrompts.front());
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
