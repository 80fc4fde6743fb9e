/*
 * Provides UTF-8 decoding, counting and case mapping on top of utf8proc, and suggests close names
 * for a mistyped one. Decoding goes through decodeCodePoint, whose length of 0 makes the counting
 * and case functions give up on the whole text. For suggestions, closeNames ranks candidates by
 * editDistance and didYouMean words the result for a message.
 */
#include "platform/engine/text.h"

#include "platform/engine/shown_value.h"

#include <utf8proc.h>

#include <algorithm>

namespace tapes::engine::text {

namespace {

/// Decodes the code point at `offset` into `codePoint` and returns its length in bytes, or 0 when the bytes
/// there are not well-formed UTF-8. utf8proc_iterate rejects overlong forms, surrogates, truncated sequences
/// and lead bytes outside 0xC2..0xF4 (which also rules out code points above U+10FFFF).
std::size_t decodeCodePoint(std::string_view utf8, std::size_t offset, utf8proc_int32_t& codePoint) {
    if (offset >= utf8.size())
        return 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()) + offset;
    const auto remaining = static_cast<utf8proc_ssize_t>(utf8.size() - offset);
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &codePoint);
    // utf8proc reports errors as negative lengths; they all become 0 here.
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Bytes of multi-byte characters pass through unchanged, whatever the locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The edits between `a` and `b` (Levenshtein over bytes, ASCII case ignored), or more than `limit` when it is more.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
    // The difference in length is the fewest edits possible, so such a pair needs no table. Taking
    // the smaller size from the larger avoids unsigned wrap-around.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit)
        return limit + 1;
    // Two rows of the table are enough: previous[j] is the distance from the first i - 1 bytes of
    // a to the first j bytes of b.
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        std::size_t rowLeast = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = previous[j - 1] + (lowerAscii(a[i - 1]) == lowerAscii(b[j - 1]) ? 0 : 1);
            // The three ways are dropping a byte of a, inserting one of b, or changing one into
            // the other. Swapped neighbours cost two edits: "tpae" to "tape" is 2.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, change});
            rowLeast = std::min(rowLeast, current[j]);
        }
        // A later row's least value is never below this one's, so the result can no longer come
        // within the limit.
        if (rowLeast > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    // After the last swap the finished row is in previous; for an empty a it still holds the
    // starting row, which is b's length here.
    return previous[b.size()];
}

} // namespace

std::size_t decodeAt(std::string_view utf8, std::size_t offset, char32_t& codePoint) {
    utf8proc_int32_t decoded = 0;
    const std::size_t length = decodeCodePoint(utf8, offset, decoded);
    // A zero code point alone does not mean failure, since a NUL byte decodes to 0 with length 1.
    // The returned length tells them apart, but it is 0 both at the end of the text and at
    // malformed bytes.
    codePoint = length > 0 ? static_cast<char32_t>(decoded) : 0;
    return length;
}

std::vector<std::string> closeNames(std::string_view name, const std::vector<std::string>& candidates) {
    constexpr std::size_t kLongestCompared = 100;
    constexpr std::size_t kMostOffered = 3;
    std::vector<std::pair<std::size_t, const std::string*>> close;
    // The comparison costs the product of both lengths, so names over 100 bytes are not compared.
    if (name.size() > kLongestCompared)
        return {};
    for (const std::string& candidate : candidates) {
        // Only the identical name is skipped; one differing just in ASCII case has distance 0 and
        // ranks first.
        if (candidate == name || candidate.size() > kLongestCompared)
            continue;
        const std::size_t distance = editDistance(name, candidate, kCloseNameEdits);
        // Repeated candidates are offered once. The stored pointers refer into candidates, which
        // stays unchanged until the names are copied out.
        if (distance <= kCloseNameEdits &&
            std::none_of(close.begin(), close.end(), [&](const auto& each) { return *each.second == candidate; }))
            close.emplace_back(distance, &candidate);
    }
    // Stable, so names at the same distance keep the order of the candidates.
    std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < close.size() && i < kMostOffered; ++i)
        out.push_back(*close[i].second);
    return out;
}

std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    const std::vector<std::string> close = closeNames(name, candidates);
    if (close.empty())
        return {};
    std::string out = " (did you mean ";
    // Three names a, b and c come out as "a", "b" or "c", and two as "a" or "b".
    for (std::size_t i = 0; i < close.size(); ++i)
        out += (i == 0 ? "" : i + 1 == close.size() ? " or " : ", ") + quotedValue(close[i]);
    return out + "?)";
}

bool isValidUtf8(std::string_view utf8) {
    return codePointCount(utf8).has_value();
}

namespace {

// Maps one code point to one code point, so a case change that needs several characters is not
// expanded. The byte length may still change, which makes the reserved size only an estimate.
std::optional<std::string> mapCase(std::string_view utf8, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
    std::string mapped;
    mapped.reserve(utf8.size());
    for (std::size_t offset = 0; offset < utf8.size();) {
        utf8proc_int32_t codePoint = 0;
        const std::size_t length = decodeCodePoint(utf8, offset, codePoint);
        if (length == 0) {
            return std::nullopt;
        }
        // Four bytes hold the longest UTF-8 encoding of a code point.
        utf8proc_uint8_t encoded[4];
        const utf8proc_ssize_t encodedLength = utf8proc_encode_char(map(codePoint), encoded);
        mapped.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encodedLength));
        offset += length;
    }
    return mapped;
}

} // namespace

std::optional<std::string> toLower(std::string_view utf8) {
    return mapCase(utf8, &utf8proc_tolower);
}

std::optional<std::string> toUpper(std::string_view utf8) {
    return mapCase(utf8, &utf8proc_toupper);
}

std::optional<std::size_t> codePointCount(std::string_view utf8) {
    std::size_t count = 0;
    // The count rises only after a whole code point was decoded; empty text gives 0, which
    // isValidUtf8 takes as valid because a value is present.
    for (std::size_t offset = 0; offset < utf8.size(); ++count) {
        utf8proc_int32_t codePoint = 0;
        const std::size_t length = decodeCodePoint(utf8, offset, codePoint);
        if (length == 0) {
            return std::nullopt;
        }
        offset += length;
    }
    return count;
}

} // namespace tapes::engine::text
