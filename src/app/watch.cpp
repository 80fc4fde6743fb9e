#include "app/watch.h"

#include "author/story_words.h"
#include "game/game_types.h"
#include "platform/engine/data_error.h"
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace tapes::app {

namespace {

/// The most lines of the media generator's output a fault shows (its end).
constexpr std::size_t kGeneratorLines = 12;

std::vector<std::string> lastLines(const std::string& text, std::size_t most) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(engine::shownValue(line, engine::kShownLineLimit));
    if (lines.size() > most)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
    return lines;
}

/// An editor's file beside the one being edited (a swap file, a backup, a lock), or a hidden one.
bool editorsOwn(const std::string& name) {
    return name.empty() || name.front() == '.' || name.front() == '#' || name.back() == '~';
}

} // namespace

FileWatch::FileWatch(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> files)
    : m_folders(std::move(folders)), m_files(std::move(files)) {}

std::map<std::string, FileWatch::Stamp> FileWatch::stamps() const {
    std::map<std::string, Stamp> found;
    const auto add = [&found](const std::filesystem::path& file, const std::filesystem::file_status& status) {
        if (!std::filesystem::is_regular_file(status))
            return;
        // stat itself: std::filesystem::last_write_time throws where the time does not fit its clock (WebAssembly).
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return; // gone between the listing and now: missing
        Stamp stamp;
        stamp.size = static_cast<std::uintmax_t>(st.st_size);
        stamp.changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        found[file.string()] = stamp;
    };
    std::size_t files = 0;
    for (const auto& folder : m_folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (++files > kMostFiles)
                break;
            if (editorsOwn(it->path().filename().string())) {
                if (it->is_directory(error))
                    it.disable_recursion_pending();
                continue;
            }
            add(it->path(), it->symlink_status(error));
        }
    }
    for (const auto& file : m_files) {
        std::error_code error;
        add(file, std::filesystem::symlink_status(file, error));
    }
    return found;
}

std::vector<std::string> FileWatch::look() {
    std::map<std::string, Stamp> now = stamps();
    std::vector<std::string> changed;
    if (m_seen) {
        auto before = m_seen->begin();
        auto after = now.begin();
        // Both in the order of their paths: walked side by side.
        while (before != m_seen->end() || after != now.end()) {
            if (after == now.end() || (before != m_seen->end() && before->first < after->first)) {
                changed.push_back(before->first); // gone
                ++before;
            } else if (before == m_seen->end() || after->first < before->first) {
                changed.push_back(after->first); // added
                ++after;
            } else {
                if (!(before->second == after->second))
                    changed.push_back(after->first);
                ++before;
                ++after;
            }
        }
    }
    m_seen = std::move(now);
    return changed;
}

std::string clipWords(const engine::Registry& registry, const std::string& dataDir,
                      const std::optional<std::string>& storyFile) {
    engine::DataSet data(registry, std::make_shared<engine::DirectoryDataSource>(dataDir), "", nullptr);
    data.loadBuildList();
    std::vector<bool> isEpisode;
    for (std::size_t i = 0; i < data.sceneCount(); ++i)
        isEpisode.push_back(data.sceneNamesTag(i, game::kEpisodeTag));
    std::ostringstream printed;
    author::printStories(data, isEpisode, true, printed);
    // Where a clip is in its file is no part of what it says: a line written above it moves it.
    nlohmann::json stories = nlohmann::json::parse(printed.str());
    for (auto& story : stories["stories"])
        for (auto& clip : story["clips"])
            clip.erase("where");
    std::string words = stories.dump();
    if (storyFile) {
        std::ifstream in(*storyFile, std::ios::binary);
        words += '\n';
        words.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return words;
}

PlayWatch::PlayWatch(WatchSetup setup, std::unique_ptr<Run> first, std::function<void()> letGo,
                     std::function<void(Run&)> tookUp)
    : m_setup(std::move(setup)), m_run(std::move(first)), m_letGo(std::move(letGo)), m_tookUp(std::move(tookUp)),
      m_files({m_setup.data.dataDir}, [&] {
          std::vector<std::filesystem::path> files{std::filesystem::path(m_setup.data.mediaDir) / "captions.json"};
          if (m_setup.storyFile)
              files.emplace_back(*m_setup.storyFile);
          return files;
      }()) {
    m_files.look();
    try {
        m_made = clipWords(*m_setup.data.registry, m_setup.data.dataDir, m_setup.storyFile);
    } catch (const std::exception&) {
        // Saved since the run read it: the first look makes the clips of what is there now.
    }
}

PlayWatch::~PlayWatch() {
    m_job.reset(); // the generator is stopped before the run goes
}

void PlayWatch::fault(std::vector<std::string> lines, std::vector<std::string>& said) {
    m_notice.kind = WatchNotice::Kind::Faults;
    m_notice.lines = {"Not reloaded: the game plays on as it was. What the last save has wrong:"};
    for (auto& line : lines) {
        said.push_back(line);
        m_notice.lines.push_back(std::move(line));
    }
}

std::vector<std::string> PlayWatch::look() {
    std::vector<std::string> said;
    if (m_job) {
        std::optional<JobEnd> end = m_job->poll();
        if (!end) {
            // Saves meanwhile are read as they settle: what reads with the clips as they are is on screen at once.
            // Whether their clips' words need the generator again is seen once it has ended.
            if (!m_files.look().empty()) {
                m_unsettled = true;
                return said;
            }
            if (m_unsettled) {
                m_unsettled = false;
                m_savedWhileMaking = true;
                reload(said, true);
                m_notice.kind = WatchNotice::Kind::Working;
                m_notice.lines = {"Making the clips whose words changed (tools/make_media.sh)..."};
            }
            return said;
        }
        m_job.reset();
        // What the generator wrote (the captions manifest) is read in full below, with whatever else was saved.
        m_files.look();
        const bool savedMeanwhile = m_unsettled || m_savedWhileMaking;
        m_unsettled = false;
        m_savedWhileMaking = false;
        if (end->status != 0) {
            m_failed = m_making;
            std::vector<std::string> lines{"the clips could not be made again (tools/make_media.sh, exit status " +
                                           std::to_string(end->status) + "):"};
            for (auto& line : lastLines(end->output, kGeneratorLines))
                lines.push_back(std::move(line));
            fault(std::move(lines), said);
            if (!savedMeanwhile)
                return said; // else the words saved since are tried below
        } else {
            m_made = m_making;
            const std::vector<std::string> last = lastLines(end->output, 1);
            said.push_back("made the clips again" + (last.empty() ? std::string() : ": " + last.back()));
        }
    } else {
        if (!m_files.look().empty()) {
            m_unsettled = true; // acted on once a look finds nothing more changing (a save written in pieces)
            return said;
        }
        if (!m_unsettled)
            return said;
        m_unsettled = false;
    }
    std::string words;
    try {
        words = clipWords(*m_setup.data.registry, m_setup.data.dataDir, m_setup.storyFile);
    } catch (const engine::DataError& error) {
        fault(error.lines(), said);
        return said;
    } catch (const std::exception& error) {
        fault({engine::shownValue(error.what(), engine::kShownLineLimit)}, said);
        return said;
    }
    if (words == m_failed) {
        if (m_notice.kind != WatchNotice::Kind::Faults)
            said.push_back("the clips' words are still those the generator could not make");
        return said; // its fault stays on screen until they change
    }
    if (words != m_made && m_setup.makeMedia) {
        try {
            m_job = m_setup.makeMedia();
        } catch (const std::exception& error) {
            fault({std::string("the clips cannot be made again: ") + error.what()}, said);
            return said;
        }
        m_making = std::move(words);
        said.push_back("the clips' words changed: making those clips again");
        // What the data says besides (an answer's label, a question) is on screen at once where the data reads as
        // it is, the clips as they were (a changed narration does not: its clip is made first); the clips follow.
        reload(said, true);
        m_notice.kind = WatchNotice::Kind::Working;
        m_notice.lines = {"Making the clips whose words changed (tools/make_media.sh)..."};
        return said;
    }
    m_failed.reset();
    reload(said, false);
    if (m_notice.kind == WatchNotice::Kind::None && !m_setup.makeMedia)
        m_made = std::move(words);
    return said;
}

void PlayWatch::reload(std::vector<std::string>& said, bool quiet) {
    const auto began = std::chrono::steady_clock::now();
    std::shared_ptr<engine::DataSet> data;
    try {
        data = loadPlayData(m_setup.data);
    } catch (const engine::DataError& error) {
        if (!quiet)
            fault(error.lines(), said);
        return;
    } catch (const std::exception& error) {
        if (!quiet)
            fault({engine::shownValue(error.what(), engine::kShownLineLimit)}, said);
        return;
    }
    const RunPlace place = m_run->place->place();
    m_letGo();
    m_run.reset();
    Resumption resumption;
    try {
        resumption = findResumption(m_setup.run, data, place);
    } catch (const std::exception& error) {
        // Exploring the scene failed (its limits): the scene from its start.
        const int scene = data->findScene(place.scene);
        resumption.start = scene < 0 ? 0 : scene;
        resumption.described = "at the start of " + engine::shownValue(place.scene) + " (" +
                               engine::shownValue(error.what(), engine::kShownLineLimit) + ")";
    }
    try {
        m_run = makeRun(m_setup.run, data, resumption.start);
    } catch (const std::exception& error) {
        if (std::holds_alternative<int>(resumption.start))
            throw;
        // The route did not play as explored: the scene from its start.
        const int scene = std::get<author::StartRoute>(resumption.start).scene;
        resumption.described = "at the start of " + engine::shownValue(place.scene) + " (" +
                               engine::shownValue(error.what(), engine::kShownLineLimit) + ")";
        m_run = makeRun(m_setup.run, data, scene);
    }
    m_tookUp(*m_run);
    m_notice = {};
    char took[32];
    std::snprintf(took, sizeof took, "%.2f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    said.push_back(std::string("reloaded the data (") + took + " s): " + resumption.described);
}

} // namespace tapes::app
