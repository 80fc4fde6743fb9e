#include "platform/engine/json_file.h"

#include "platform/engine/json_place.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tapes::engine {

namespace {

/// The JSON library's own document builder, keeping the first fault and its byte position instead of
/// throwing. Faults in the text (parse errors) and numbers beyond the double range (which the library
/// reports as out_of_range, not as a parse error) come through here alike.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    explicit DocumentBuilder(nlohmann::json& result) : json_sax_dom_parser(result, false) {}

    template <class Exception> bool parse_error(std::size_t position, const std::string&, const Exception& error) {
        m_position = position;
        m_what = error.what();
        return false;
    }

    /// The byte after the fault, counted from 1 (the library's count).
    [[nodiscard]] std::size_t position() const { return m_position; }
    [[nodiscard]] const std::string& what() const { return m_what; }

private:
    std::size_t m_position = 0;
    std::string m_what;
};

/// The library's account of a fault without its own prefix and place (the error gives the place).
std::string describeFault(std::string what) {
    if (const auto at = what.find("syntax error"); at != std::string::npos)
        return what.substr(at);
    if (const auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string::npos)
        return what.substr(end + 2);
    return what;
}

} // namespace

nlohmann::json parseJson(std::string_view text, const std::string& file, const JsonReadOptions& options) {
    nlohmann::json document;
    DocumentBuilder builder(document);
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder))
        return document;
    // The library counts the byte after the fault; the person goes to the fault itself.
    const TextPosition at = positionOf(text, builder.position() == 0 ? 0 : builder.position() - 1);
    // The library's account quotes the text it was reading, which in a file of secrets may be one: there the
    // place alone is given.
    throw DataError::inText(file, at.line, at.column,
                            options.holdsSecrets ? "malformed JSON"
                                                 : "malformed JSON: " + describeFault(builder.what()));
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
