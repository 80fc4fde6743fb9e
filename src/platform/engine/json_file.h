// The one reader of JSON content files (scene data, templates, assets, the build list, service settings,
// ads profiles): text in, a JSON document out, or a DataError with the file, line and column.
#pragma once

#include "platform/engine/data_error.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tapes::engine {

/// The deepest nesting of arrays and objects a content file may have (the shipped scenes use 12; each level
/// of an object's children takes two). Deeper text is refused before it is parsed.
inline constexpr std::size_t kMaxJsonDepth = 64;

struct JsonReadOptions {
    /// The file may hold secrets (keys, identifiers): a message gives the place of a fault in the text, never
    /// the parser's account of it (which quotes the text it read).
    bool holdsSecrets = false;
};

/// Parses `text`, the content of the file named `file` in messages. Throws DataError at the line and column
/// of the fault: "FILE: line L, column C: malformed JSON: ..."; also for nesting deeper than kMaxJsonDepth and
/// numbers outside the range of a double. A key given twice in one object is refused at its JSON pointer.
[[nodiscard]] nlohmann::json parseJson(std::string_view text, const std::string& file,
                                       const JsonReadOptions& options = {});

/// The whole content of a file on disk, or nothing when it cannot be opened.
[[nodiscard]] std::optional<std::string> readTextFile(const std::filesystem::path& path);

/// Reads and parses a file on disk, named by its path in messages. Throws DataError ("FILE: file not found"
/// when it cannot be opened).
[[nodiscard]] nlohmann::json readJsonFile(const std::filesystem::path& path, const JsonReadOptions& options = {});

} // namespace tapes::engine
