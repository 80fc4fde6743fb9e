#include "platform/engine/shown_value.h"

#include <algorithm>

namespace tapes::engine {

namespace {

/// Length of the well-formed UTF-8 sequence at the start of `text` (2 to 4), or 0 when there is none: no
/// overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
            return 0; // overlong, or above U+10FFFF
        return 4;
    }
    return 0;
}

/// The code point of the well-formed sequence of `length` bytes at the start of `text`.
unsigned codePoint(std::string_view text, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])); };
    if (length == 2)
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    if (length == 3)
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

/// Characters that are not seen but change how the rest of a line shows: the C1 controls, the bidirectional
/// controls (marks, embeddings, overrides and isolates: a right-to-left override makes "txt.exe" read "exe.txt")
/// and the line and paragraph separators, which end a line.
bool isInvisibleControl(unsigned c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

} // namespace

std::string shownValue(std::string_view value, std::size_t limit) {
    std::string out;
    out.reserve(std::min(value.size(), limit) + 16);
    std::size_t i = 0;
    while (i < value.size()) {
        const auto byte = static_cast<unsigned char>(value[i]);
        const std::size_t length = byte < 0x80 ? 1 : sequenceLength(value.substr(i));
        const std::size_t taken = length == 0 ? 1 : length;
        if (i + taken > limit)
            break;
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || length == 0) {
            appendHex(out, "\\x", byte, 2);
        } else if (length > 1 && isInvisibleControl(codePoint(value.substr(i), length))) {
            appendHex(out, "\\u", codePoint(value.substr(i), length), 4);
        } else {
            out.append(value.substr(i, taken));
        }
        i += taken;
    }
    if (i < value.size())
        out += "\xE2\x80\xA6(" + std::to_string(value.size()) + " bytes)";
    return out;
}

std::string quotedValue(std::string_view value) {
    return "\"" + shownValue(value) + "\"";
}

} // namespace tapes::engine
