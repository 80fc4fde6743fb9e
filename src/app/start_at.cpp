/*
 * Hands one StartRoute from step to step: findStartAt produces it, startAt plays it on the run's
 * engine, and describeStartAt words it for printing, with no state kept here between the calls.
 */
#include "app/start_at.h"

#include "app/author_tools.h"
#include "app/registration.h"
#include "game/game_types.h"
#include "platform/engine/data_set.h"
#include "platform/engine/shown_value.h"

#include <cstdio>
#include <vector>

namespace tapes::app {

author::StartRoute findStartAt(const StartAtRequest& request) {
    std::vector<int> episodes;
    for (std::size_t i = 0; i < request.data->sceneCount(); ++i)
        if (request.data->sceneNamesTag(i, game::kEpisodeTag))
            episodes.push_back(static_cast<int>(i));
    // Declared outside the block so that it outlives the fresh runs it is found on.
    author::StartRoute route;
    {
        FreshRuns runs(request.data, request.services, request.seed, request.offline);
        route = author::findStartRoute(runs.fresh(), episodes, request.scene, request.at);
    } // the last fresh engine goes before the run's services get their sandboxes back
    // The request's clock and trace default to null and are dereferenced here, so the caller must
    // set both.
    restartSandboxes(*request.services, *request.clock, *request.trace);
    return route;
}

void startAt(engine::Engine& engine, const author::StartRoute& route) {
    author::playStartRoute(engine, route);
}

std::string describeStartAt(const author::StartRoute& route) {
    char seconds[48];
    // Rounds to milliseconds, so 39.1568 prints as 39.157; snprintf cuts off whatever would
    // overrun the buffer.
    std::snprintf(seconds, sizeof seconds, "%.3f", route.seconds);
    // A route with an empty description ends at "s into it", without "after:".
    return "at " + engine::shownValue(route.prompt) + " of " + engine::shownValue(route.sceneName) + ", " + seconds +
           " s into it" + (route.described.empty() ? std::string() : " after: " + route.described);
}

} // namespace tapes::app
