// The one reader of JSON content files (scene data, templates, assets, the build list, service settings,
// ads profiles): text in, a JSON document out, or a DataError with the file, line and column.
#pragma once

#include "platform/engine/data_error.h"
#include "platform/engine/json_place.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tapes::engine {

/// The largest content file (scene, template, asset, build list, service settings, sandbox profile, the media
/// folder's manifests): 16 MiB, a hundred times the shipped data and room for 100,000 objects in one scene.
/// A larger file is refused before it is read.
inline constexpr std::uintmax_t kMaxContentFileBytes = 16u << 20;

/// The deepest nesting of arrays and objects a content file may have (the shipped scenes use 12; each level
/// of an object's children takes two). Deeper text is refused before it is parsed.
inline constexpr std::size_t kMaxJsonDepth = 64;

/// Where each key of a document stands in its text (the line and column of its opening quote), by the JSON
/// pointer of the value it names: a file of secrets names a bad key by its place, never by the key itself.
using KeyPlaces = std::map<std::string, TextPosition>;

struct JsonReadOptions {
    /// The file may hold secrets (keys, identifiers): a message gives the place of a fault in the text, never
    /// the parser's account of it, nor a number or a key from the text.
    bool holdsSecrets = false;
    /// When set, filled with the place of every key (see KeyPlaces).
    KeyPlaces* keyPlaces = nullptr;
};

/// Parses `text`, the content of the file named `file` in messages. Throws DataError at the line and column
/// of the fault: "FILE: line L, column C: malformed JSON: ..."; also for nesting deeper than kMaxJsonDepth and
/// numbers outside the range of a double. The parser's account never quotes the text it read (scene data may
/// hold an identifier that is a secret). A key given twice in one object is refused at its JSON pointer, or in
/// a file of secrets at its line and column.
[[nodiscard]] nlohmann::json parseJson(std::string_view text, const std::string& file,
                                       const JsonReadOptions& options = {});

/// The whole text of a content file on disk, named `shown` in messages, or nothing when there is no such file.
/// Throws DataError when it is not a regular file once links are followed (looked at before it is opened: a
/// FIFO would block the reader), is larger than kMaxContentFileBytes, or cannot be read.
[[nodiscard]] std::optional<std::string> readContentFile(const std::filesystem::path& path, const std::string& shown);

/// Reads (as readContentFile) and parses a file on disk, named by its path in messages. Throws DataError
/// ("FILE: file not found" when there is no such file).
[[nodiscard]] nlohmann::json readJsonFile(const std::filesystem::path& path, const JsonReadOptions& options = {});

} // namespace tapes::engine
