// Naming places in JSON text for messages: line and column of a byte offset, JSON pointer tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapes::engine {

/// "line 3, column 7" for the byte at `offset` in `text` (both counted from 1; an offset past the end counts
/// to the end).
[[nodiscard]] std::string lineAndColumn(std::string_view text, std::size_t offset);

/// A JSON pointer reference token: '~' written "~0" and '/' written "~1".
[[nodiscard]] std::string jsonPointerToken(std::string_view key);

} // namespace tapes::engine
