#include "platform/engine/json_file.h"

#include "platform/engine/json_place.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>
#include <vector>

namespace tapes::engine {

namespace {

using json = nlohmann::json;

/// The parser's account of a syntax error without its own prefix and place (the error gives the place).
std::string describeSyntaxError(const std::string& parserText) {
    if (const auto at = parserText.find("syntax error"); at != std::string::npos)
        return parserText.substr(at);
    return parserText;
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
    explicit CheckedBuilder(json& root) : m_dom(root, false) {}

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
        if (!frame.keys.insert(name).second) {
            m_duplicate = name;
            m_duplicatePointer = pointer();
            return false;
        }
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
    CheckedBuilder builder(root);
    if (json::sax_parse(text.begin(), text.end(), &builder))
        return root;
    if (builder.m_duplicate)
        throw DataError(file, builder.m_duplicatePointer,
                        "the key " + quotedValue(*builder.m_duplicate) +
                            " appears twice in one object; give each key once");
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
                            options.holdsSecrets ? "malformed JSON"
                                                 : "malformed JSON: " + describeSyntaxError(builder.m_errorText));
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

nlohmann::json readJsonFile(const std::filesystem::path& path, const JsonReadOptions& options) {
    const std::string file = path.string();
    const auto text = readTextFile(path);
    if (!text)
        throw DataError(file, "", "file not found");
    return parseJson(*text, file, options);
}

} // namespace tapes::engine
