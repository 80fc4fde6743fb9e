#include "platform/engine/json_file.h"

#include "platform/engine/json_place.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

namespace tapes::engine {

namespace {

using json = nlohmann::json;

/// The parser's account of a syntax error without its own prefix and place (the error gives the place), and
/// without the text it was reading ("; last read: '...'"), which may be a secret.
std::string describeSyntaxError(const std::string& parserText, const std::string& lastToken) {
    std::string text = parserText;
    if (const auto at = text.find("syntax error"); at != std::string::npos)
        text = text.substr(at);
    const std::string context = "; last read: '" + lastToken + "'";
    if (const auto at = text.find(context); at != std::string::npos)
        text.erase(at, context.size());
    return text;
}

/// The offsets of the first `wanted` keys of a JSON text, in order: the opening quote of each string that is
/// followed, after white space, by ':'. Only called on text that parsed at least up to the last key wanted.
std::vector<std::size_t> keyOffsets(std::string_view text, std::size_t wanted) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size() && offsets.size() < wanted; ++i) {
        if (text[i] != '"')
            continue;
        const std::size_t start = i;
        for (++i; i < text.size() && text[i] != '"'; ++i)
            if (text[i] == '\\')
                ++i;
        std::size_t next = i + 1;
        while (next < text.size() &&
               (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
            ++next;
        if (next < text.size() && text[next] == ':')
            offsets.push_back(start);
    }
    return offsets;
}

/// The lines and columns of increasing offsets in one pass over the text.
std::vector<TextPosition> positionsOf(std::string_view text, const std::vector<std::size_t>& offsets) {
    std::vector<TextPosition> positions;
    TextPosition position;
    std::size_t at = 0;
    for (const std::size_t offset : offsets) {
        for (; at < offset && at < text.size(); ++at) {
            if (text[at] == '\n') {
                ++position.line;
                position.column = 1;
            } else {
                ++position.column;
            }
        }
        positions.push_back(position);
    }
    return positions;
}

/// The offset of the first '[' or '{' that opens level kMaxJsonDepth + 1 (brackets inside strings do not
/// count), or nothing. Run before parsing, so that no part of the reader ever holds a deeper document.
std::optional<std::size_t> tooDeepAt(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

/// Builds the document as nlohmann's own builder does, and refuses a key that an object already has (the
/// library would let the last one win silently) and numbers outside the range of a double.
class CheckedBuilder {
public:
    CheckedBuilder(json& root, bool recordKeys) : m_dom(root, false), m_recordKeys(recordKeys) {}

    bool null() { return scalar() && m_dom.null(); }
    bool boolean(bool value) { return scalar() && m_dom.boolean(value); }
    bool number_integer(json::number_integer_t value) { return scalar() && m_dom.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar() && m_dom.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return scalar() && m_dom.number_float(value, text);
    }
    bool string(json::string_t& value) { return scalar() && m_dom.string(value); }
    bool binary(json::binary_t& value) { return scalar() && m_dom.binary(value); }

    bool start_object(std::size_t size) {
        m_frames.push_back(Frame{true, 0, {}, {}});
        return m_dom.start_object(size);
    }
    bool key(json::string_t& name) {
        Frame& frame = m_frames.back();
        frame.key = name;
        ++m_keyCount;
        if (!frame.keys.insert(name).second) {
            m_duplicate = name;
            m_duplicatePointer = pointer();
            return false;
        }
        if (m_recordKeys)
            m_keyPointers.push_back(pointer());
        return m_dom.key(name);
    }
    bool end_object() {
        m_frames.pop_back();
        return scalar() && m_dom.end_object();
    }
    bool start_array(std::size_t size) {
        m_frames.push_back(Frame{false, 0, {}, {}});
        return m_dom.start_array(size);
    }
    bool end_array() {
        m_frames.pop_back();
        return scalar() && m_dom.end_array();
    }

    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error) {
        m_errorPosition = position;
        m_errorToken = lastToken;
        m_errorId = error.id;
        m_errorText = error.what();
        return false;
    }

    /// Set when parsing stopped at a key given twice: the key, and the JSON pointer of its second use.
    std::optional<std::string> m_duplicate;
    std::string m_duplicatePointer;
    /// Keys read so far, the duplicate included: it is the last of them.
    std::size_t m_keyCount = 0;
    /// With recordKeys: the pointer each key names, in the order of the text.
    std::vector<std::string> m_keyPointers;
    /// Set when parsing stopped at a syntax error or a number out of range.
    std::optional<std::size_t> m_errorPosition;
    std::string m_errorToken;
    int m_errorId = 0;
    std::string m_errorText;

private:
    struct Frame {
        bool isObject;
        std::size_t index; // arrays: the element being read
        std::string key;   // objects: the key being read
        std::unordered_set<std::string> keys;
    };

    /// A value ended (a scalar, or a container's end after its frame is gone): the next one in an array
    /// has the next index.
    bool scalar() {
        if (!m_frames.empty() && !m_frames.back().isObject)
            ++m_frames.back().index;
        return true;
    }

    std::string pointer() const {
        std::string out;
        for (const Frame& frame : m_frames)
            out += "/" + (frame.isObject ? jsonPointerToken(frame.key) : std::to_string(frame.index));
        return out;
    }

    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    bool m_recordKeys;
    std::vector<Frame> m_frames;
};

} // namespace

nlohmann::json parseJson(std::string_view text, const std::string& file, const JsonReadOptions& options) {
    if (const auto deep = tooDeepAt(text)) {
        const TextPosition at = positionOf(text, *deep);
        throw DataError::inText(file, at.line, at.column,
                                "the JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                                    " levels of arrays and objects");
    }
    json root;
    CheckedBuilder builder(root, options.keyPlaces != nullptr);
    if (json::sax_parse(text.begin(), text.end(), &builder)) {
        if (options.keyPlaces) {
            const auto places = positionsOf(text, keyOffsets(text, builder.m_keyPointers.size()));
            options.keyPlaces->clear();
            for (std::size_t i = 0; i < places.size() && i < builder.m_keyPointers.size(); ++i)
                (*options.keyPlaces)[builder.m_keyPointers[i]] = places[i];
        }
        return root;
    }
    if (builder.m_duplicate) {
        if (options.holdsSecrets) {
            // The key, and every key on its pointer, may be a secret: the place in the text instead.
            const auto offsets = keyOffsets(text, builder.m_keyCount);
            const TextPosition at = positionOf(text, offsets.size() == builder.m_keyCount ? offsets.back() : 0);
            throw DataError::inText(file, at.line, at.column, "a key appears twice in one object; give each key once");
        }
        throw DataError(file, builder.m_duplicatePointer,
                        "the key " + quotedValue(*builder.m_duplicate) +
                            " appears twice in one object; give each key once");
    }
    const std::size_t position = builder.m_errorPosition.value_or(0);
    if (builder.m_errorId == 406) { // a number the parser read but a double cannot hold
        const std::size_t start = position >= builder.m_errorToken.size() ? position - builder.m_errorToken.size() : 0;
        const TextPosition at = positionOf(text, start);
        throw DataError::inText(
            file, at.line, at.column,
            (options.holdsSecrets ? std::string("a number") : "the number " + builder.m_errorToken) +
                " is outside the range of a double (about -1.8e308 to 1.8e308)");
    }
    // The parser counts the byte after the fault; the person goes to the fault itself.
    const TextPosition at = positionOf(text, position == 0 ? 0 : position - 1);
    // The library's account quotes the text it was reading, which in a file of secrets may be one: there the
    // place alone is given.
    throw DataError::inText(file, at.line, at.column,
                            options.holdsSecrets
                                ? "malformed JSON"
                                : "malformed JSON: " + describeSyntaxError(builder.m_errorText, builder.m_errorToken));
}

std::optional<std::string> readContentFile(const std::filesystem::path& path, const std::string& shown) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        return std::nullopt;
    if (!fs::is_regular_file(status))
        throw DataError(shown, "", "is not a regular file (a folder, FIFO, socket or device)");
    const std::string limit = "a content file may hold at most " + std::to_string(kMaxContentFileBytes) + " bytes (" +
                              std::to_string(kMaxContentFileBytes >> 20) + " MiB)";
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        throw DataError(shown, "", "cannot be read (" + error.message() + ")");
    if (size > kMaxContentFileBytes)
        throw DataError(shown, "", "is " + std::to_string(size) + " bytes long; " + limit);
    // C's stdio rather than a file stream: the browser page reads its data through this and links no iostreams.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in)
        throw DataError(shown, "", "cannot be opened for reading");
    // Read to the end, but never past the limit: the file may have grown since its size was looked at.
    std::string text;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        text.append(buffer, got);
        if (text.size() > kMaxContentFileBytes)
            throw DataError(shown, "", "grew past the limit while it was read; " + limit);
    }
    if (std::ferror(in.get()))
        throw DataError(shown, "", "cannot be read to its end");
    return text;
}

nlohmann::json readJsonFile(const std::filesystem::path& path, const JsonReadOptions& options) {
    const std::string file = path.string();
    const auto text = readContentFile(path, file);
    if (!text)
        throw DataError(file, "", "file not found");
    return parseJson(*text, file, options);
}

} // namespace tapes::engine
