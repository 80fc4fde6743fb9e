#include "platform/engine/text.h"

#include <utf8proc.h>

namespace tapes::engine::text {

namespace {

/// Decodes the code point at `offset` into `codePoint` and returns its length in bytes, or 0 when the bytes
/// there are not well-formed UTF-8. utf8proc_iterate rejects overlong forms, surrogates, truncated sequences
/// and lead bytes outside 0xC2..0xF4 (which also rules out code points above U+10FFFF).
std::size_t decodeAt(std::string_view utf8, std::size_t offset, utf8proc_int32_t& codePoint) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()) + offset;
    const auto remaining = static_cast<utf8proc_ssize_t>(utf8.size() - offset);
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &codePoint);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

} // namespace

bool isValidUtf8(std::string_view utf8) {
    return codePointCount(utf8).has_value();
}

std::optional<std::string> toLower(std::string_view utf8) {
    std::string lower;
    lower.reserve(utf8.size());
    for (std::size_t offset = 0; offset < utf8.size();) {
        utf8proc_int32_t codePoint = 0;
        const std::size_t length = decodeAt(utf8, offset, codePoint);
        if (length == 0) {
            return std::nullopt;
        }
        utf8proc_uint8_t encoded[4];
        const utf8proc_ssize_t encodedLength = utf8proc_encode_char(utf8proc_tolower(codePoint), encoded);
        lower.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encodedLength));
        offset += length;
    }
    return lower;
}

std::optional<std::size_t> codePointCount(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < utf8.size(); ++count) {
        utf8proc_int32_t codePoint = 0;
        const std::size_t length = decodeAt(utf8, offset, codePoint);
        if (length == 0) {
            return std::nullopt;
        }
        offset += length;
    }
    return count;
}

} // namespace tapes::engine::text
