/*
 * Turns the JSON text of a pack into a map from relative path to file text, and writes such a map
 * out as a folder. Reading touches no disk and throws at the first fault, so a caller that reads
 * before it writes keeps the old folder when the pack is bad. Writing checks no path itself: it
 * relies on readDataPack having refused those that leave the folder.
 */
#include "app/data_pack.h"

#include "platform/engine/data_error.h"
#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>

namespace tapes::app {

std::map<std::string, std::string> readDataPack(const std::string& text, const std::string& name) {
    // Tested before the parse, so an oversized text is never parsed. The extra quarter leaves room
    // for paths, quotes and escapes: 64 MiB of files allow a text of 80 MiB.
    if (text.size() > kMaxPackBytes + kMaxPackBytes / 4)
        throw engine::DataError(name, "",
                                "the pack is " + std::to_string(text.size()) + " bytes; a pack holds at most " +
                                    std::to_string(kMaxPackBytes) + " bytes of files");
    const nlohmann::json pack = engine::parseJson(text, name);
    if (!pack.is_object() || pack.size() != 1 || !pack.contains("files") || !pack["files"].is_object())
        throw engine::DataError(name, "", "expected a data pack: {\"files\": {PATH: TEXT, ...}}");
    const nlohmann::json& files = pack["files"];
    if (files.size() > kMaxPackFiles)
        throw engine::DataError(name, "/files",
                                "the pack holds " + std::to_string(files.size()) + " files; a pack holds at most " +
                                    std::to_string(kMaxPackFiles));
    std::map<std::string, std::string> out;
    std::size_t bytes = 0;
    for (const auto& [path, file] : files.items()) {
        const std::string place = "/files/" + engine::jsonPointerToken(path);
        std::string reason;
        if (!engine::isContainedPath(path, &reason))
            throw engine::DataError(name, place, "not a file inside the data folder: " + reason);
        if (!file.is_string())
            throw engine::DataError(name, place, "expected the text of the file (a string)");
        const auto& content = file.get_ref<const std::string&>();
        if (content.size() > engine::kMaxContentFileBytes)
            throw engine::DataError(name, place,
                                    "the file is " + std::to_string(content.size()) +
                                        " bytes; a data file is at most " +
                                        std::to_string(engine::kMaxContentFileBytes));
        // Counts the decoded text: a line break escaped as two characters in the pack adds one
        // byte here.
        bytes += content.size();
        if (bytes > kMaxPackBytes)
            throw engine::DataError(name, place,
                                    "the pack's files come to more than " + std::to_string(kMaxPackBytes) + " bytes");
        out.emplace(path, content);
    }
    return out;
}

void writeDataFolder(const std::map<std::string, std::string>& files, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    for (const auto& [path, text] : files) {
        const std::filesystem::path file = folder / path;
        // A folder that cannot be made is not reported here: fopen then fails, and the exception
        // names the file.
        std::filesystem::create_directories(file.parent_path(), error);
        // C's stdio rather than a file stream: the page writes its pack through this and links no iostreams.
        std::FILE* out = std::fopen(file.c_str(), "wb");
        const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // `written` is tested last so that an open file is closed even after a short write; fclose
        // also reports buffered bytes that could not be flushed.
        if (!out || std::fclose(out) != 0 || !written)
            throw std::runtime_error("cannot write " + engine::quotedValue(file.string()));
    }
}

} // namespace tapes::app
