// Where data files come from: a folder on disk, or memory for tests; and the rule that keeps data paths
// inside their folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tapes::engine {

/// Where data files come from: a folder, or memory for tests.
class DataSource {
public:
    virtual ~DataSource() = default;
    /// The file's text, or nothing when it does not exist.
    [[nodiscard]] virtual std::optional<std::string> read(const std::string& path) const = 0;
    /// How to name the file in messages ("data/scenes/menu.json").
    [[nodiscard]] virtual std::string displayName(const std::string& path) const = 0;
};

class DirectoryDataSource final : public DataSource {
public:
    explicit DirectoryDataSource(std::string directory) : m_directory(std::move(directory)) {}
    [[nodiscard]] std::optional<std::string> read(const std::string& path) const override;
    [[nodiscard]] std::string displayName(const std::string& path) const override;

private:
    std::string m_directory;
};

class MemoryDataSource final : public DataSource {
public:
    void add(std::string path, std::string text) { m_files[std::move(path)] = std::move(text); }
    [[nodiscard]] std::optional<std::string> read(const std::string& path) const override;
    [[nodiscard]] std::string displayName(const std::string& path) const override { return path; }

private:
    std::map<std::string, std::string> m_files;
};

/// True when `path` is relative and stays inside its folder (no "..", no absolute or drive paths,
/// no empty or "." segments, no backslashes). `reason` says why not.
bool isContainedPath(std::string_view path, std::string* reason = nullptr);

/// Why the file `relative` (a contained path) inside `folder` cannot be read as content, or nothing when it can:
/// it must be a regular file once every link is resolved, and stay inside the folder (itself resolved). A file
/// that does not exist is not refused here (the reader says it is missing). Never blocks: a FIFO is refused
/// before it is opened.
[[nodiscard]] std::optional<std::string> checkRegularFileInside(const std::filesystem::path& folder,
                                                                const std::string& relative);

/// The text of the content file `relative` (a contained path) inside `folder`, named `shown` in messages, or
/// nothing when there is no such file. Throws DataError when checkRegularFileInside refuses it (the reason, then
/// `rule`: "a data file must be a regular file inside the data folder"), or readContentFile does (too large).
[[nodiscard]] std::optional<std::string> readContentFileInside(const std::filesystem::path& folder,
                                                               const std::string& relative, const std::string& shown,
                                                               const std::string& rule);

} // namespace tapes::engine
