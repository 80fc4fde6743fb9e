/*
 * Runs an engine on test data and records what it logs and traces. Files and scenes are gathered
 * first; start() then makes the build list, the data set and the engine, and only after it can
 * objects be looked up or clicked. Trace events are recorded from construction on, both as lines
 * and as timed records. Reading the error lines marks them as seen, and the destructor fails the
 * test when more have come since.
 */
#include "support/world.h"

#include "platform/engine/controls.h"
#include "platform/engine/engine_types.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tapes::testing {

std::optional<double> FakeMediaProbe::durationSeconds(const std::string& path, std::string& error) {
    auto it = durations.find(path);
    if (it == durations.end()) {
        if (otherDurations)
            return otherDurations;
        error = "No such file or directory";
        return std::nullopt;
    }
    return it->second;
}

World::World() {
    engine::registerEngineTypes(registry);
    tracing.events().add([this](const engine::TraceEvent& event) {
        trace.push_back(engine::traceLine(event));
        traceEvents.push_back(Traced{clock.now(), event.kind, std::string(event.path), std::string(event.text)});
    });
}

std::vector<std::string> World::tracedPaths(engine::TraceKind kind) const {
    std::vector<std::string> out;
    for (const auto& event : traceEvents)
        if (event.kind == kind)
            out.push_back(event.path);
    return out;
}

World::~World() {
    // The engine goes first, while the log still exists, so that anything it logs on its way out
    // is counted below.
    m_engine.reset();
    m_data.reset();
    // An error nobody expected is a fault, even when the test's own checks pass.
    std::vector<std::string> errors;
    for (const auto& line : log)
        if (line.rfind("error: ", 0) == 0)
            errors.push_back(line.substr(7));
    // With two errors logged and one seen, the counts differ and errors[1], the first unseen one,
    // is shown.
    EXPECT_EQ(errors.size(), m_errorsSeen)
        << "unexpected error line: " << (errors.size() > m_errorsSeen ? errors[m_errorsSeen] : "");
}

void World::addScene(const std::string& name, const std::string& objectsJson) {
    const std::string file = "scenes/" + name + ".json";
    addFile(file, "{\"name\": \"" + name + "\", \"objects\": " + objectsJson + "}");
    m_sceneFiles.push_back(file);
}

engine::Engine& World::start(int first) {
    std::string build = "{\"scenes\": [";
    // Scenes "first" and "second" give ["scenes/first.json", "scenes/second.json"], so the order
    // of the addScene calls is the scene index.
    for (std::size_t i = 0; i < m_sceneFiles.size(); ++i)
        build += (i ? ", \"" : "\"") + m_sceneFiles[i] + "\"";
    build += "]}";
    // A build.json the test added itself wins over the generated one, and a separate data source
    // brings its own.
    if (!dataSource && !files->read("build.json"))
        addFile("build.json", build);
    m_data = std::make_shared<engine::DataSet>(registry, dataSource ? dataSource : files, mediaFolder, &probe);
    m_data->setCaptionCues(captionsManifest.empty() ? std::string(R"({"clips": {}})") : captionsManifest,
                           mediaFolder + "/captions.json");
    m_data->loadBuildList();
    if (checkData)
        m_data->checkAll();
    m_engine = std::make_unique<engine::Engine>(m_data, clock, tracing);
    // Attached before start(), so that lines logged while the first scene starts are kept.
    m_engine->log().lines().add([this](engine::LogLevel level, std::string_view line) {
        log.push_back((level == engine::LogLevel::Info ? "info: " : "error: ") + std::string(line));
    });
    m_engine->start(first);
    return *m_engine;
}

std::vector<std::string> World::infoLines() const {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.rfind("info: ", 0) == 0)
            out.push_back(line.substr(6));
    return out;
}

std::vector<std::string> World::errorLines() const {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.rfind("error: ", 0) == 0)
            out.push_back(line.substr(7));
    m_errorsSeen = out.size();
    return out;
}

engine::SceneObject& World::object(const std::string& path) {
    engine::SceneObject* found = m_engine->find(path);
    if (!found)
        throw std::runtime_error("no object at " + path);
    return *found;
}

void World::click(const std::string& path) {
    // Looked up outside the dispatch, so a wrong path throws into the test, while an exception
    // from the click handler becomes an error line.
    auto& button = component<engine::Button>(path);
    m_engine->dispatchInput([&button] { button.click(); });
}

} // namespace tapes::testing
