// Naming places in JSON text for messages: line and column of a byte offset, JSON pointer tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapes::engine {

/// A place in a text, both counted from 1.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

/// The line and column of the byte at `offset` in `text` (an offset past the end counts to the end).
[[nodiscard]] TextPosition positionOf(std::string_view text, std::size_t offset);

/// A JSON pointer reference token: '~' written "~0" and '/' written "~1".
[[nodiscard]] std::string jsonPointerToken(std::string_view key);

} // namespace tapes::engine
