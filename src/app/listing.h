// What the data holds, as the program reads it: every scene of the build list with the clips it plays, which
// scenes are episodes (a scene holding a component whose type plays an episode, game::isEpisodeType) and every
// clip the data plays. `tapes list [--json]` prints it for the tools and the test scripts, and the C++ tests read
// it through tests/support/shipped_data.h, so that none of them keeps its own list of scenes, episodes or clips.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class DataSet;
class Registry;
} // namespace tapes::engine

namespace tapes::app {

/// The component that plays an episode scene.
struct EpisodeListing {
    std::string type;   ///< its type's bound name ("Episode1Manager")
    std::string object; ///< the path of the object it sits on ("Episode")
};

struct SceneListing {
    std::size_t index = 0; ///< build index
    std::string name;
    std::string file;               ///< the scene file, relative to the data folder
    std::vector<std::string> clips; ///< the clips its objects play (paths in the media folder), sorted
    std::optional<EpisodeListing> episode;
};

struct DataListing {
    std::vector<SceneListing> scenes; ///< in build order
    std::vector<std::string> clips;   ///< every clip the data plays (scenes and the templates they use), sorted

    /// The episode scenes, in build order.
    [[nodiscard]] std::vector<const SceneListing*> episodes() const;
};

/// Lists `data`, whose build list is loaded: builds every scene once (as `tapes check` does). Throws DataError.
[[nodiscard]] DataListing listData(engine::DataSet& data);

/// Lists the data folder `dataDir` with the types of `registry`. The clips need not exist: their durations are
/// not read (a clip that does exist must still be a regular file inside `mediaDir`). Throws DataError.
[[nodiscard]] DataListing listDataFolder(const engine::Registry& registry, const std::string& dataDir,
                                         const std::string& mediaDir);
/// The same with every type the app registers. The clips need not exist: their durations
/// are not read (a clip that does exist must still be a regular file inside `mediaDir`). Throws DataError for bad
/// data, std::runtime_error for bad service settings.
[[nodiscard]] DataListing listDataFolder(const std::string& dataDir, const std::string& mediaDir);

/// `tapes list`: one line per scene ("scene 2 episode1 (scenes/episode1.json): episode Episode1Manager on Episode,
/// 6 clips"), then one per clip ("clip ep1/end.mp4"); with `json`, one JSON document:
/// {"scenes": [{"index", "name", "file", "clips", "episode": {"type", "object"} or null}, ...],
///  "episodes": [scene index, ...], "clips": [path, ...]}.
void printListing(const DataListing& listing, bool json, std::ostream& out);

} // namespace tapes::app
