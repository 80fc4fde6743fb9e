// Text helpers for typed answers and for messages about names: UTF-8 validation and decoding, lower-casing, length
// in code points, names close to a misspelt one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine::text {

/// True when `utf8` is well-formed UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), no truncated
/// sequences, no bytes 0xC0, 0xC1 or above 0xF4, no code points above U+10FFFF. The empty text is valid.
[[nodiscard]] bool isValidUtf8(std::string_view utf8);

/// Lower-cases `utf8` by the simple, one-to-one Unicode case mapping of each code point ("ÄPPLE" -> "äpple",
/// 'İ' -> 'i', 'ß' unchanged). Nothing else is normalised: spaces and unmapped characters stay as they are.
/// Returns nothing for invalid UTF-8; the text is never repaired or guessed at.
[[nodiscard]] std::optional<std::string> toLower(std::string_view utf8);

/// Upper-cases `utf8` by the simple Unicode case mapping of each code point, as toLower does the other way
/// ("The Well" -> "THE WELL"); nothing for invalid UTF-8.
[[nodiscard]] std::optional<std::string> toUpper(std::string_view utf8);

/// Length of `utf8` in code points ("äpple" is 5); nothing for invalid UTF-8.
[[nodiscard]] std::optional<std::size_t> codePointCount(std::string_view utf8);

/// Decodes the code point that starts at byte `offset` of `utf8` into `codePoint`; returns its length in bytes, or 0
/// when the bytes there are not well-formed UTF-8 (see isValidUtf8) or `offset` is at the end.
[[nodiscard]] std::size_t decodeAt(std::string_view utf8, std::size_t offset, char32_t& codePoint);

/// The most edits (a character put in, left out or changed; a letter in the other case counts as none) by which a
/// name may differ from a misspelt one to be offered instead of it.
inline constexpr std::size_t kCloseNameEdits = 2;

/// The `candidates` that differ from `name` by at most kCloseNameEdits edits, the closest first (at most 3, in
/// their own order among equals); not `name` itself. Names longer than 100 bytes are compared with none.
[[nodiscard]] std::vector<std::string> closeNames(std::string_view name, const std::vector<std::string>& candidates);

/// What a message adds about a misspelt name: " (did you mean \"rope_snaps\"?)" (or "... \"a\" or \"b\"?)"), or
/// nothing when no candidate is close (closeNames). The names are shown as quotedValue shows them.
[[nodiscard]] std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates);

} // namespace tapes::engine::text
