// How messages show a value that came from outside (a path, key, label, name or line from data, a script or the
// command line): every byte printable, and a long value cut, so that a message stays one readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapes::engine {

/// The most bytes of one value a message shows; the rest is left out and the value's length given.
inline constexpr std::size_t kShownValueLimit = 200;
/// The same for a whole message or trace line, where its values were not cut one by one.
inline constexpr std::size_t kShownLineLimit = 4000;

/// `value` as a message shows it. Control bytes become escapes: "\n", "\r", "\t", and "\xHH" for the other
/// bytes below 0x20 and for DEL (NUL is "\x00"); the C1 controls U+0080..U+009F become "\u0080".."\u009f", and so
/// do the other characters that change how a line reads without being seen: the bidirectional controls (U+061C,
/// U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) and the line and paragraph separators (U+2028, U+2029);
/// every byte that is not part of well-formed UTF-8 becomes "\xHH". Everything else (backslashes and quotes
/// included) is kept, so escaping a shown value again changes nothing. A value of more than `limit` bytes is cut
/// after at most `limit` of its bytes (at a character boundary) and ends in "…(N bytes)", N its whole length.
[[nodiscard]] std::string shownValue(std::string_view value, std::size_t limit = kShownValueLimit);

/// shownValue(value) in double quotes: how messages name a value ("unknown command \"x\"").
[[nodiscard]] std::string quotedValue(std::string_view value);

} // namespace tapes::engine
