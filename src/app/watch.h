// A play that follows the writer's saves (`tapes play --watch`): the files the run reads are looked at a few times a
// second; once a change has settled the data is read and checked again, and good data replaces the run, taken up
// where it was (reload.h). Data with faults leaves the run as it was and says what is wrong, each fault with its
// place. When what the clips say changed (a story file's narration, the shipped clips' tools/story.json), the media
// generator makes the clips again first, while the game plays on; it makes only the clips whose words changed.
#pragma once

#include "app/play_data.h"
#include "app/reload.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::app {

/// The files under some folders and some files by themselves, each by its size and time of change.
class FileWatch {
public:
    /// Files beyond this many (under all the folders together) are not looked at.
    static constexpr std::size_t kMostFiles = 10000;

    /// `folders`: every regular file inside each, at any depth (links are not followed into), but for the files
    /// editors keep beside those they edit and hidden ones (a name that starts with "." or "#", or ends with "~": a
    /// swap file written as the writer types must not reload the game); `files`: each of these.
    FileWatch(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> files);
    /// The files changed, added or gone since the last look, in the order of their paths. The first look takes stock
    /// and returns none.
    std::vector<std::string> look();

private:
    struct Stamp {
        std::int64_t changed = 0;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    [[nodiscard]] std::map<std::string, Stamp> stamps() const;

    std::vector<std::filesystem::path> m_folders;
    std::vector<std::filesystem::path> m_files;
    std::optional<std::map<std::string, Stamp>> m_seen;
};

/// What the media generator makes the clips from, for a data folder: the words of every story file of its build list
/// (`tapes story --json`, without the places of the clips in their files) and the text of `storyFile` (the shipped
/// clips' story) when given. Throws engine::DataError when a story file cannot be read.
[[nodiscard]] std::string clipWords(const engine::Registry& registry, const std::string& dataDir,
                                    const std::optional<std::string>& storyFile);

/// The media generator, run beside the game: its end, once it has ended.
struct JobEnd {
    int status = 0;     ///< 0: it made what it was to make
    std::string output; ///< what it printed (its end, when it printed much)
};
class Job {
public:
    virtual ~Job() = default;
    /// Nothing while it runs.
    virtual std::optional<JobEnd> poll() = 0;
};
/// Starts the media generator. Throws std::runtime_error when it cannot.
using StartJob = std::function<std::unique_ptr<Job>()>;

struct WatchSetup {
    DataPlace data;
    RunSetup run;
    std::optional<std::string> storyFile; ///< the shipped clips' story (tools/story.json), watched and read
    StartJob makeMedia;                   ///< empty: no media generator to run
};

/// What the frontend shows while the data on screen is not what was saved last.
struct WatchNotice {
    enum class Kind { None, Working, Faults };
    Kind kind = Kind::None;
    std::vector<std::string> lines;
};

class PlayWatch {
public:
    /// `first`: the run playing now, on data read from `setup.data`. `letGo` is called just before a run is replaced
    /// (the frontend lets go of its engine), `tookUp` with the new one once it has started.
    PlayWatch(WatchSetup setup, std::unique_ptr<Run> first, std::function<void()> letGo,
              std::function<void(Run&)> tookUp);
    ~PlayWatch();
    PlayWatch(const PlayWatch&) = delete;
    PlayWatch& operator=(const PlayWatch&) = delete;

    /// Looks at the files and the media generator; does what is due. Returns the lines to print (faults found, a
    /// reload and where it took the run up, the generator's end), each a line.
    std::vector<std::string> look();

    [[nodiscard]] Run& run() { return *m_run; }
    [[nodiscard]] const WatchNotice& notice() const { return m_notice; }

private:
    /// Reads the data and, when it reads and checks, replaces the run. `quiet`: data that does not read says nothing
    /// (the clips are being made, and it is read again once they are).
    void reload(std::vector<std::string>& said, bool quiet);
    void fault(std::vector<std::string> lines, std::vector<std::string>& said);

    WatchSetup m_setup;
    std::unique_ptr<Run> m_run;
    std::function<void()> m_letGo;
    std::function<void(Run&)> m_tookUp;
    FileWatch m_files;
    bool m_unsettled = false;            ///< files changed at the last look
    bool m_savedWhileMaking = false;     ///< a save settled while the generator ran
    std::optional<std::string> m_made;   ///< the clip words the media was made from
    std::optional<std::string> m_failed; ///< clip words the generator failed on (not tried again until they change)
    std::string m_making;                ///< the clip words the running generator makes
    std::unique_ptr<Job> m_job;
    WatchNotice m_notice;
};

} // namespace tapes::app
