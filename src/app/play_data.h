// The data of a run that plays (`tapes play`, the page, a watched play reloading after a save): the data folder read
// and checked before anything plays, every clip it plays a file the players can open.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class DataSet;
class MediaProbe;
class Registry;
} // namespace tapes::engine

namespace tapes::app {

/// Why the file of a clip is no clip the game may play (Frontends::checkClip), or nothing.
using CheckClip = std::function<std::optional<std::string>(const std::string& file)>;

/// Every clip `data` plays, in the order of their paths: each a regular file inside the media folder and, with
/// `checkClip`, one whose header passes a clip's limits. `refused`: the first that is not, named with why.
struct ClipFiles {
    std::vector<std::string> files;
    std::optional<std::string> refused; ///< "media/ep1/a.mp4: no such clip in the media folder"
};
[[nodiscard]] ClipFiles checkClipFiles(const engine::DataSet& data, const std::string& mediaDir,
                                       const CheckClip& checkClip);

/// Where a run's data comes from.
struct DataPlace {
    const engine::Registry* registry = nullptr; ///< outlives the data
    std::string dataDir;
    std::string mediaDir;
    engine::MediaProbe* probe = nullptr; ///< outlives the data; null: durations come from data
    CheckClip checkClip;                 ///< empty: only that each clip's file is there
};

/// The data folder read and checked as a run plays it: the build list, every scene built (the trees kept for their
/// first load), every template and asset, every clip's file. Throws engine::DataError (each fault with its place) or
/// std::runtime_error (a clip's file).
[[nodiscard]] std::shared_ptr<engine::DataSet> loadPlayData(const DataPlace& place);

} // namespace tapes::app
