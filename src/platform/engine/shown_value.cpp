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
        } else if (byte == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0) {
            appendHex(out, "\\u", static_cast<unsigned char>(value[i + 1]), 4); // a C1 control, U+0080..U+009F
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
