// The small test world: the run's game clock and trace, a registry with the engine's types, in-memory data, a
// captured log and trace, and an engine driven by the game clock only.
#pragma once

#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/media_probe.h"
#include "platform/engine/registry.h"
#include "platform/engine/trace.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tapes::testing {

/// A media probe that answers from a table (path relative to the media folder -> seconds).
class FakeMediaProbe final : public engine::MediaProbe {
public:
    std::map<std::string, double> durations; // keyed by the full path the data set asks for
    /// The length of every clip the table does not list; none: such a clip cannot be read.
    std::optional<double> otherDurations;
    std::optional<double> durationSeconds(const std::string& path, std::string& error) override;
};

class World {
public:
    World();
    ~World();

    /// Made first, as a run makes them: services a test creates take these before the engine exists.
    engine::GameClock clock;
    engine::Trace tracing;
    engine::Registry registry;
    std::shared_ptr<engine::MemoryDataSource> files = std::make_shared<engine::MemoryDataSource>();
    /// Where the data comes from when set (a folder on disk, with its own build.json) instead of `files`.
    std::shared_ptr<engine::DataSource> dataSource;
    FakeMediaProbe probe;
    /// The folder clip sources are found in.
    std::string mediaFolder = "media";
    /// The media folder's captions manifest (captions.json) as text; empty: the clips have no cues.
    std::string captionsManifest;

    /// Adds a file to the in-memory data folder.
    void addFile(const std::string& path, const std::string& text) { files->add(path, text); }
    /// Adds a scene file and lists it in build order (index = number of scenes added before).
    void addScene(const std::string& name, const std::string& objectsJson);

    /// Creates the data set and the engine (after all files and types are in) and starts scene `first`.
    engine::Engine& start(int first = 0);
    /// Whether start() builds every scene once first (DataSet::checkAll). Turn it off to let a bad scene
    /// reach the engine at runtime.
    bool checkData = true;
    engine::Engine& engine() { return *m_engine; }
    engine::DataSet& data() { return *m_data; }
    bool started() const { return m_engine != nullptr; }

    /// Everything logged, "info: TEXT" / "error: TEXT", in order.
    std::vector<std::string> log;
    /// Every trace event, engine's and services' alike, as its line, in order.
    std::vector<std::string> trace;
    /// The same events as records, with the game time each was raised at.
    struct Traced {
        double time;
        engine::TraceKind kind;
        std::string path;
        std::string text;
    };
    std::vector<Traced> traceEvents;
    /// The paths of the trace events of `kind`, in order.
    std::vector<std::string> tracedPaths(engine::TraceKind kind) const;
    /// Log lines without the level, info only.
    std::vector<std::string> infoLines() const;
    /// Log lines without the level, errors only. A test that logs an error must look at it here: the world
    /// fails the test at its end when an error line was logged after the last call.
    std::vector<std::string> errorLines() const;

    engine::SceneObject& object(const std::string& path);
    template <class T> T& component(const std::string& path) {
        T* found = object(path).getComponent<T>();
        if (!found)
            throw std::runtime_error("no such component on " + path);
        return *found;
    }
    /// Runs one input frame: `click` on the Button at `path`.
    void click(const std::string& path);

private:
    std::vector<std::string> m_sceneFiles;
    mutable std::size_t m_errorsSeen = 0; // error lines returned by errorLines() so far
    std::shared_ptr<engine::DataSet> m_data;
    std::unique_ptr<engine::Engine> m_engine;
};

} // namespace tapes::testing
