/*
 * Checks whether a path may be written, and writes content there through a temporary file renamed
 * into place. Both functions return a reason on failure and nothing on success. writeOutputFile
 * runs the check before it makes the temporary file and again before the rename. The first error
 * is kept and stops the rename, while closing and removing the temporary file still happen.
 */
#include "platform/engine/output_file.h"

#include "platform/engine/shown_value.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tapes::engine {

namespace {

constexpr const char* kRule = "; an output file is a regular file, which is replaced, or a new path";

/// The folder the file at `path` goes in ("." for a bare name).
std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

} // namespace

std::optional<std::string> refusedOutputPath(const std::string& path) {
    if (path.empty())
        return std::string("the path is empty");
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it and report its target as a
    // regular file.
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode))
            return std::nullopt;
        if (S_ISLNK(info.st_mode))
            return std::string("it is a symbolic link; name the file it leads to, or a new path") + kRule;
        if (S_ISDIR(info.st_mode))
            return std::string("it is a folder") + kRule;
        if (S_ISFIFO(info.st_mode))
            return std::string("it is a named pipe (FIFO)") + kRule;
        if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
            return std::string("it is a device") + kRule;
        if (S_ISSOCK(info.st_mode))
            return std::string("it is a socket") + kRule;
        return std::string("it is not a regular file") + kRule;
    }
    // ENOENT also comes back when the folder is missing, so the folder is checked next; other
    // errors, such as a denied search, are reported as they are.
    if (errno != ENOENT)
        return std::string(std::strerror(errno));
    const std::string folder = folderOf(path);
    struct stat folderInfo {};
    // stat follows links here, so a folder reached through a link is accepted.
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return "its folder " + quotedValue(folder) + " does not exist";
    return std::nullopt;
}

std::optional<std::string> writeOutputFile(const std::string& path, std::string_view content) {
    if (auto refused = refusedOutputPath(path))
        return refused;
    const std::filesystem::path target(path);
    // Made in the target's own folder because rename cannot cross file systems: "out/a.json" gives
    // "out/.a.json.XXXXXX", whose X's mkstemp overwrites with the real name.
    std::string temporary =
        (std::filesystem::path(folderOf(path)) / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return "cannot make a file in its folder: " + std::string(std::strerror(errno));
    std::optional<std::string> error;
    // write may take only part of the content, so the loop goes on from `written`; empty content
    // skips it and gives an empty file.
    for (std::size_t written = 0; !error && written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would loop forever, so it counts as a full disk.
        if (n <= 0)
            error = std::string(std::strerror(n < 0 ? errno : ENOSPC));
        else
            written += static_cast<std::size_t>(n);
    }
    // Readable like any file the user makes (mkstemp makes it private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022, 0666 & ~022 gives 0644.
    if (!error && ::fchmod(fd, 0666 & ~mask) != 0)
        error = std::string(std::strerror(errno));
    if (::close(fd) != 0 && !error)
        error = std::string(std::strerror(errno));
    // The path again, just before it is replaced: what came there meanwhile is not renamed over either.
    if (!error)
        error = refusedOutputPath(path);
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = std::string(std::strerror(errno));
    // An error here means the rename did not happen, so the temporary file is still there.
    if (error)
        std::remove(temporary.c_str());
    return error;
}

} // namespace tapes::engine
