#include "platform/engine/data_source.h"

#include "platform/engine/json_file.h"

#include <filesystem>

namespace tapes::engine {

std::optional<std::string> DirectoryDataSource::read(const std::string& path) const {
    return readTextFile(std::filesystem::path(m_directory) / path);
}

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
