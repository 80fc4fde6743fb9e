/*
 * Decides which files may be read as content and fetches their text, from a folder or from memory.
 * Paths are tested in two ways: isContainedPath() looks at the text alone, while
 * checkRegularFileInside() asks the file system where links really lead. DirectoryDataSource reads
 * through the second test; calling the first is up to the code that takes the path from data.
 */
#include "platform/engine/data_source.h"

#include "platform/engine/json_file.h"

#include <algorithm>
#include <filesystem>

namespace tapes::engine {

std::optional<std::string> checkRegularFileInside(const std::filesystem::path& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = folder / relative;
    // A path with nothing at it is not refused, so an empty result means "missing or acceptable".
    // symlink_status() does not follow a final link, so a dangling one counts as present and is
    // reported below.
    if (!fs::exists(fs::symlink_status(path, error)))
        return std::nullopt;
    const fs::path resolved = fs::canonical(path, error);
    if (error)
        return "is a link that leads nowhere (" + error.message() + ")";
    const fs::path inside = fs::canonical(folder, error);
    if (error)
        return "its folder cannot be resolved (" + error.message() + ")";
    // Compares whole path components, not characters: for the folder /srv/data, the file
    // /srv/data2/x differs at "data2", although its text begins with the folder's.
    const auto [end, unused] = std::mismatch(inside.begin(), inside.end(), resolved.begin(), resolved.end());
    (void)unused;
    if (end != inside.end())
        return "is a link to a file outside its folder";
    if (!fs::is_regular_file(fs::status(resolved, error)))
        return "is not a regular file (a folder, FIFO, socket or device)";
    return std::nullopt;
}

std::optional<std::string> readContentFileInside(const std::filesystem::path& folder, const std::string& relative,
                                                 const std::string& shown, const std::string& rule) {
    if (auto refused = checkRegularFileInside(folder, relative))
        throw DataError(shown, "", *refused + "; " + rule);
    return readContentFile(folder / relative, shown);
}

std::optional<std::string> DirectoryDataSource::read(const std::string& path) const {
    return readContentFileInside(m_directory, path, displayName(path),
                                 "a data file must be a regular file inside the data folder");
}

// Tidies the path as text without touching the disk, so it also works for a file that does not
// exist.
std::string DirectoryDataSource::displayName(const std::string& path) const {
    return (std::filesystem::path(m_directory) / path).lexically_normal().string();
}

std::optional<std::string> MemoryDataSource::read(const std::string& path) const {
    auto it = m_files.find(path);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

bool isContainedPath(std::string_view path, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (path.empty())
        return fail("the path is empty");
    if (path.front() == '/')
        return fail("the path is absolute");
    if (path.find('\\') != std::string_view::npos)
        return fail("the path contains a backslash");
    if (path.find(':') != std::string_view::npos)
        return fail("the path contains a colon");
    if (path.find('\0') != std::string_view::npos)
        return fail("the path contains a NUL byte");
    std::size_t start = 0;
    // Runs while start equals the size, so that a trailing slash is caught: "scenes/" has size 7,
    // and the round at 7 finds an empty segment.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty())
            return fail("the path has an empty segment");
        if (segment == "." || segment == "..")
            return fail("the path has a \".\" or \"..\" segment");
        start = end + 1;
    }
    return true;
}

} // namespace tapes::engine
