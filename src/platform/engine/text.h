// Text helpers for typed answers: UTF-8 validation, lower-casing and length in code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tapes::engine::text {

/// True when `utf8` is well-formed UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), no truncated
/// sequences, no bytes 0xC0, 0xC1 or above 0xF4, no code points above U+10FFFF. The empty text is valid.
[[nodiscard]] bool isValidUtf8(std::string_view utf8);

/// Lower-cases `utf8` by the simple, one-to-one Unicode case mapping of each code point ("ÄPPLE" -> "äpple",
/// 'İ' -> 'i', 'ß' unchanged). Nothing else is normalised: spaces and unmapped characters stay as they are.
/// Returns nothing for invalid UTF-8; the text is never repaired or guessed at.
[[nodiscard]] std::optional<std::string> toLower(std::string_view utf8);

/// Length of `utf8` in code points ("äpple" is 5); nothing for invalid UTF-8.
[[nodiscard]] std::optional<std::size_t> codePointCount(std::string_view utf8);

} // namespace tapes::engine::text
