// Scene files that are not JSON: a format registered by its file name ending (a story file, ".tape") turns the
// file's text into the scene document a JSON scene file would give, and says where each part of it came from, so
// that an error found while the scene is built names the place in the text its author wrote.
#pragma once

#include "platform/engine/data_error.h"
#include "platform/engine/json_place.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tapes::engine {

class DataSource;

/// Where a part of a converted scene came from: a line and column of a text file, or a value of a JSON file (then
/// `position.line` is 0 and `pointer` is that value's JSON pointer; tokens of the scene's pointer below the part are
/// appended to it).
struct SourcePlace {
    std::string file; ///< as messages name it (DataSource::displayName)
    TextPosition position{0, 0};
    std::string pointer;
};

/// A scene document made from another kind of file.
struct ConvertedScene {
    /// As a scene file gives it: {"name": NAME, "objects": [...]}, and optionally "title".
    nlohmann::json document;
    /// Where parts of `document` came from, by their JSON pointer ("/objects/0/children/1"). An error at a pointer
    /// is named at the place of the longest of these that leads to it.
    std::vector<std::pair<std::string, SourcePlace>> places;
    /// The other data files the conversion read (a shared layout), relative to the data folder: a change of one of
    /// them changes the scene as much as a change of the file itself.
    std::vector<std::string> readFiles;
};

/// `error` (thrown while a converted document was built) at the place its JSON pointer came from, by `places` (see
/// ConvertedScene::places), and so each of its further faults; a fault with no pointer, or one whose pointer none of
/// `places` leads to, as it is.
[[nodiscard]] DataError placedError(const DataError& error,
                                    const std::vector<std::pair<std::string, SourcePlace>>& places);

/// A kind of scene file other than JSON, known by how its name ends.
struct SceneFormat {
    std::string ending; ///< ".tape"
    std::string what;   ///< what such a file is, for messages ("a story file")
    /// Reads the scene file `file` (a path in the data folder) whose text is `text`; other files of the data folder
    /// come from `source`. Throws DataError naming the file and the place, with every fault found (see
    /// DataError::further), and reads nothing half: the scene is the whole file or nothing.
    std::function<ConvertedScene(const std::string& file, std::string_view text, const DataSource& source)> convert;
};

} // namespace tapes::engine
