/*
 * Builds runs of the game and works out where a new one takes over from an old one. While a run
 * lasts, its PlaceTracker notes scene and shown objects from the trace; findResumption matches
 * that place against the new data, and makeRun starts there. Runs share one set of services, whose
 * sandboxes are replaced for each, so runs must follow one another and not overlap.
 */
#include "app/reload.h"

#include "app/author_tools.h"
#include "app/registration.h"
#include "app/start_at.h"
#include "game/game_types.h"
#include "platform/engine/data_set.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"

#include <algorithm>

namespace tapes::app {

PlaceTracker::PlaceTracker(engine::Trace& trace) : m_trace(trace) {
    m_listener = m_trace.events().add([this](const engine::TraceEvent& event) {
        if (event.kind == engine::TraceKind::SceneLoaded) {
            // "INDEX NAME"
            const auto space = event.text.find(' ');
            // Only the first space separates: "3 Night Shift" gives "Night Shift".
            m_scene = std::string(space == std::string_view::npos ? event.text : event.text.substr(space + 1));
            m_shown.clear();
        } else if (event.kind == engine::TraceKind::Shown) {
            // An object shown again moves to the end: a, b, a is kept as b, a, and place() gives
            // a, b.
            const auto same = std::find(m_shown.begin(), m_shown.end(), event.path);
            if (same != m_shown.end())
                m_shown.erase(same);
            if (m_shown.size() >= kKept)
                m_shown.erase(m_shown.begin());
            m_shown.emplace_back(event.path);
        }
    });
}

PlaceTracker::~PlaceTracker() {
    m_trace.events().remove(m_listener);
}

RunPlace PlaceTracker::place() const {
    RunPlace place;
    place.scene = m_scene;
    place.shown.assign(m_shown.rbegin(), m_shown.rend());
    return place;
}

// Clock and trace go last, as members: the engine was built on both, and the tracker's destructor
// still removes its listener from the trace.
Run::~Run() {
    engine.reset();
    data.reset();
    place.reset();
}

std::unique_ptr<Run> makeRun(const RunSetup& setup, std::shared_ptr<engine::DataSet> data, const RunStart& start) {
    auto run = std::make_unique<Run>();
    run->clock = std::make_unique<engine::GameClock>();
    run->trace = std::make_unique<engine::Trace>();
    // The tracker listens before the engine exists, so the first scene load reaches it too.
    run->place = std::make_unique<PlaceTracker>(*run->trace);
    run->data = std::move(data);
    restartSandboxes(*setup.services, *run->clock, *run->trace);
    run->engine = std::make_unique<engine::Engine>(run->data, *run->clock, *run->trace);
    engine::Engine& engine = *run->engine;
    engine.random().seed(setup.seed);
    engine.device().setNetworkReachable(!setup.offline);
    followDeviceNetwork(engine, *setup.services);
    if (setup.prepare)
        setup.prepare(engine);
    if (const auto* route = std::get_if<author::StartRoute>(&start))
        startAt(engine, *route);
    else
        engine.start(std::get<int>(start));
    if (setup.started)
        setup.started(engine);
    return run;
}

Resumption findResumption(const RunSetup& setup, const std::shared_ptr<engine::DataSet>& data, const RunPlace& place) {
    Resumption resumption;
    const int scene = place.scene.empty() ? -1 : data->findScene(place.scene);
    // A scene found under a name that is not exactly the old one counts as gone; start then keeps
    // its default, 0.
    if (scene < 0 || data->scene(static_cast<std::size_t>(scene)).name != place.scene) {
        resumption.described = place.scene.empty()
                                   ? "at the start"
                                   : "at the start (no scene is named " + engine::quotedValue(place.scene) + " now)";
        return resumption;
    }
    resumption.start = scene;
    resumption.described = "at the start of " + engine::shownValue(place.scene);
    if (place.shown.empty() || !data->sceneNamesTag(static_cast<std::size_t>(scene), game::kEpisodeTag))
        return resumption;
    std::optional<author::StartRoute> route;
    {
        // The block ends the fresh runs before this returns, as makeRun needs the services free of
        // earlier engines.
        FreshRuns runs(data, setup.services, setup.seed, setup.offline);
        route = author::findRouteBack(runs.fresh(), scene, place.shown);
    }
    if (route) {
        // Described first: the move below leaves the route unfit to read.
        resumption.described = describeStartAt(*route);
        resumption.start = std::move(*route);
    } else {
        resumption.described += " (no prompt it showed is one of that scene's now)";
    }
    return resumption;
}

} // namespace tapes::app
