/*
 * Replays routes on engines that all start alike: each one gets its own clock and trace, the same
 * seed, the same network state and one ads profile. The command function picks the scenes, then
 * gives author::runExploreCommand two factories, one making engines through FreshRuns and one
 * wrapping an engine in a script player. The services are shared by all runs and renewed for each,
 * so a new engine is made only after the last one is gone.
 */
#include "app/author_tools.h"

#include "app/listing.h"
#include "app/registration.h"
#include "app/runner.h"
#include "author/explore_command.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"

#include <ostream>

namespace tapes::app {

namespace {

/// The ads profile of every run (see FreshRuns).
constexpr const char* kExploreAdsProfile = "fill";

class RunnerScriptPlayer final : public author::ScriptPlayer {
public:
    explicit RunnerScriptPlayer(engine::Engine& engine) : m_runner(engine, m_discarded) {}

    void play(const std::string& line) override { m_runner.execute(line); } // ScriptError is a runtime_error

    // A target the runner cannot resolve becomes a null pointer, so the explorer can probe for a
    // control without handling ScriptError. Other exceptions pass through.
    engine::SceneObject* findControl(const std::string& target, bool textField) override {
        try {
            return &m_runner.findControl(target, textField);
        } catch (const ScriptError&) {
            return nullptr;
        }
    }

private:
    // A stream without a buffer drops whatever is written to it. It must stay declared above
    // m_runner, whose constructor takes it, because members are built in declaration order.
    std::ostream m_discarded{nullptr}; // the runner's trace of the runs is not needed
    Runner m_runner;
};

} // namespace

FreshRuns::FreshRuns(std::shared_ptr<engine::DataSet> data, std::shared_ptr<Services> services, unsigned seed,
                     bool offline)
    : m_data(std::move(data)), m_services(std::move(services)), m_seed(seed), m_offline(offline) {}

FreshRuns::~FreshRuns() {
    m_engine.reset();
}

engine::Engine& FreshRuns::next() {
    m_engine.reset();
    // Kept in locals at first: the members still own the last run's clock and trace, which the old
    // sandboxes need until they are replaced.
    auto clock = std::make_unique<engine::GameClock>();
    auto trace = std::make_unique<engine::Trace>();
    // The sandboxes of the last run go here, before the clock and trace they used.
    renewSandboxes(*m_services, *clock, *trace, kExploreAdsProfile);
    m_trace = std::move(trace);
    m_clock = std::move(clock);
    m_engine = std::make_unique<engine::Engine>(m_data, *m_clock, *m_trace);
    // Seeding every engine alike restarts the same random sequence, so a replayed route meets the
    // same draws.
    m_engine->random().seed(m_seed);
    m_engine->device().setNetworkReachable(!m_offline);
    followDeviceNetwork(*m_engine, *m_services);
    return *m_engine;
}

author::FreshEngine FreshRuns::fresh() {
    return [this]() -> engine::Engine& { return next(); };
}

author::MakeScriptPlayer runnerScriptPlayers() {
    return [](engine::Engine& engine) -> std::unique_ptr<author::ScriptPlayer> {
        return std::make_unique<RunnerScriptPlayer>(engine);
    };
}

int runExploreCommand(const ExploreRequest& request, std::ostream& out, std::ostream& err) {
    author::ExploreCommand command;
    try {
        if (request.scene) {
            command.scenes.push_back(*request.scene);
        } else {
            // The episodes as the listing finds them (tapes list): the scenes holding a component whose type the
            // registry tags as playing an episode.
            for (const SceneListing* scene : listData(*request.data).episodes())
                command.scenes.push_back(static_cast<int>(scene->index));
            // Only the search for episodes can come up empty; a scene named in the request skips
            // this check.
            if (command.scenes.empty()) {
                err << "tapes: no episode in " << engine::shownValue(request.dataDir)
                    << ": no scene holds an episode controller (tapes list shows which scenes are episodes); "
                       "--scene N explores any scene\n";
                return 2;
            }
        }
    } catch (const std::exception& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }
    // Must stay alive until the command returns, since the freshEngine function calls back into
    // this object.
    FreshRuns runs(request.data, request.services, request.seed, request.offline);
    command.freshEngine = runs.fresh();
    command.scriptPlayer = runnerScriptPlayers();
    command.json = request.json;
    command.route = request.route;
    command.graph = request.graph;
    command.svg = request.svg;
    return author::runExploreCommand(command, out, err);
}

} // namespace tapes::app
