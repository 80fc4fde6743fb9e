#include "platform/engine/json_file.h"

#include "platform/engine/json_place.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tapes::engine {

namespace {

/// The parser's account of a syntax error without its own prefix and place (the error gives the place).
std::string describeSyntaxError(const nlohmann::json::parse_error& error, bool holdsSecrets) {
    std::string what = error.what();
    if (const auto at = what.find("syntax error"); at != std::string::npos)
        what = what.substr(at);
    // The parser quotes the token it was reading ("last read: '...'"), which in a file of secrets may be one.
    if (holdsSecrets) {
        if (const auto quote = what.find("; last read:"); quote != std::string::npos)
            what.erase(quote);
    }
    return what;
}

} // namespace

nlohmann::json parseJson(std::string_view text, const std::string& file, const JsonReadOptions& options) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        // The parser counts the byte after the fault; the person goes to the fault itself.
        const TextPosition at = positionOf(text, error.byte == 0 ? 0 : error.byte - 1);
        throw DataError::inText(file, at.line, at.column,
                                "malformed JSON: " + describeSyntaxError(error, options.holdsSecrets));
    }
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
