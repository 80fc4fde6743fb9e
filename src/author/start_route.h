// Where `--at PROMPT` starts a story: the quickest route the explorer finds from the story scene's load to the
// moment the prompt comes up, played on the run's own engine before any frontend draws or sounds anything, so that
// the player takes over at that prompt as if they had played there.
#pragma once

#include "author/explore.h"

#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class Engine;
} // namespace tapes::engine

namespace tapes::author {

struct StartRoute {
    int scene = 0;
    std::string sceneName;
    std::string prompt;             ///< the prompt's object path
    std::vector<ExploreMove> moves; ///< from the scene's load to the moment the prompt comes up
    double seconds = 0.0;           ///< game seconds from the scene's load to then, by that route
    std::string described;          ///< the moves as a person reads them: "wait, type \"yes\", wait"
};

/// The route to the prompt `at` of a story: the path of its object (`Episode/Prompts/Tape1Scene3Input`, as `state`
/// shows it) or its name, the path's last part (a story file's stage: `riddle`), in the scene `scene` or, without
/// one, in the one of `episodes` (build indexes) whose story has such a prompt. Explores each scene on runs of
/// `freshEngine` (which must play the scene as the run that follows will). Throws std::runtime_error saying what is
/// wrong: no such prompt (with the names close to it), one that two stories have, one no route reaches.
[[nodiscard]] StartRoute findStartRoute(const FreshEngine& freshEngine, const std::vector<int>& episodes,
                                        std::optional<int> scene, const std::string& at,
                                        const ExploreLimits& limits = {});

/// The route back to where a run was, on data loaded again (a watched play after a save): of the objects the run
/// showed in the scene `scene`, newest first (`shown`), the first that is one of the scene's prompts now, and a route
/// there: the quickest the explorer's first walk finds (not its walk that times routes: any route there will do,
/// and one walk is less work than two). Nothing when none of them is (the run had not reached a prompt, or each was
/// renamed or taken out). Explores the scene once on runs of `freshEngine`.
[[nodiscard]] std::optional<StartRoute> findRouteBack(const FreshEngine& freshEngine, int scene,
                                                      const std::vector<std::string>& shown,
                                                      const ExploreLimits& limits = {});

/// Starts `engine` at scene 0 and plays `route` on it as the explorer played it: the set-up time, the scene's load,
/// then each move; returns at the moment the prompt came up (the frame that showed it). Throws std::runtime_error
/// when the game does not play so (the prompt is not shown at the end of the route).
void playStartRoute(engine::Engine& engine, const StartRoute& route, const ExploreLimits& limits = {});

} // namespace tapes::author
