// --at: every prompt of every episode, of the three controllers, of an episode written in scene data and of tapes
// written as story files, is reached by the route the explorer finds, and the run takes over at the very moment it
// comes up; a prompt named by its path or by its name; a misspelt or unknown one refused with what to write.
#include "app/app.h"
#include "app/author_tools.h"
#include "app/listing.h"
#include "app/registration.h"
#include "app/start_at.h"
#include "author/explore.h"
#include "author/start_route.h"
#include "game/game_types.h"
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/trace.h"
#include "support/world.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tapes::app {
namespace {

const std::string kSource = TAPES_SOURCE_DIR;

/// A data folder as a run loads it: its services on the run's clock and trace, every clip 10 s long (no media).
struct DataRun {
    explicit DataRun(const std::string& dataDir) {
        services = makeServices(dataDir, clock, trace);
        registerAllTypes(registry, services);
        probe.otherDurations = 10.0;
        data = std::make_shared<engine::DataSet>(registry, std::make_shared<engine::DirectoryDataSource>(dataDir),
                                                 dataDir + "/no-media", &probe);
        data->setCaptionCues(R"({"clips": {}})", "captions.json");
        data->loadBuildList();
        data->checkAll();
    }

    std::vector<int> episodes() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < data->sceneCount(); ++i)
            if (data->sceneNamesTag(i, game::kEpisodeTag))
                out.push_back(static_cast<int>(i));
        return out;
    }

    /// The prompts of a scene's story, as the explorer finds them.
    std::vector<std::string> prompts(int scene) {
        FreshRuns runs(data, services, kDefaultSeed, false);
        const author::ExploreGraph graph = author::exploreScene(runs.fresh(), scene);
        const auto paths = author::analyseExploration(graph).promptPaths;
        restartSandboxes(*services, clock, trace);
        return {paths.begin(), paths.end()};
    }

    author::StartRoute find(std::optional<int> scene, const std::string& at) {
        StartAtRequest request;
        request.data = data;
        request.services = services;
        request.clock = &clock;
        request.trace = &trace;
        request.scene = scene;
        request.at = at;
        return findStartAt(request);
    }

    engine::GameClock clock;
    engine::Trace trace;
    engine::Registry registry;
    testing::FakeMediaProbe probe;
    std::shared_ptr<Services> services;
    std::shared_ptr<engine::DataSet> data;
};

/// The data folder with the story files of tests/data/story_tapes added to its build list.
std::string dataWithStoryTapes() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tapes-start-at-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(kSource + "/data", folder, fs::copy_options::recursive);
    // After the shipped build list, however many tapes it holds.
    std::ifstream shipped(kSource + "/data/build.json");
    nlohmann::json build = nlohmann::json::parse(shipped);
    for (const char* tape : {"well", "attic", "cellar"}) {
        fs::copy_file(kSource + "/tests/data/story_tapes/" + tape + ".tape",
                      folder / "scenes" / (std::string(tape) + ".tape"));
        build["scenes"].push_back(std::string("scenes/") + tape + ".tape");
    }
    std::ofstream(folder / "build.json") << build.dump(2) << "\n";
    return folder.string();
}

/// Plays every prompt of every episode of `dataDir` with --at, by its path and by its name.
void walkEveryPrompt(const std::string& dataDir, std::size_t& walked) {
    DataRun run(dataDir);
    for (const int scene : run.episodes()) {
        for (const std::string& prompt : run.prompts(scene)) {
            SCOPED_TRACE(dataDir + ": scene " + std::to_string(scene) + ", " + prompt);
            const author::StartRoute route = run.find(scene, prompt);
            EXPECT_EQ(route.scene, scene);
            EXPECT_EQ(route.prompt, prompt);
            const std::string name = prompt.substr(prompt.rfind('/') + 1);
            const author::StartRoute byName = run.find(std::nullopt, name);
            EXPECT_EQ(byName.prompt, prompt) << "its name, in the one episode that has it";
            EXPECT_EQ(byName.described, route.described);

            // The run's own engine: the way there, then the hand-over at the frame that showed the prompt.
            engine::Engine engine(run.data, run.clock, run.trace);
            followDeviceNetwork(engine, *run.services);
            double loadedAt = -1.0;
            double shownAt = -1.0;
            const auto listener = run.trace.events().add([&](const engine::TraceEvent& event) {
                if (event.kind == engine::TraceKind::SceneLoaded &&
                    event.text.substr(0, event.text.find(' ')) == std::to_string(scene))
                    loadedAt = run.clock.now();
                if (event.kind == engine::TraceKind::Shown && event.path == prompt)
                    shownAt = run.clock.now();
            });
            startAt(engine, route);
            run.trace.events().remove(listener);
            const engine::SceneObject* shown = engine.find(prompt);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isActive());
            EXPECT_EQ(engine.sceneIndex(), scene);
            EXPECT_DOUBLE_EQ(shownAt, engine.now()) << "handed over at the moment it came up";
            EXPECT_NEAR(engine.now() - loadedAt, route.seconds, 1e-9) << "as quickly as the explorer reached it";
            ++walked;
            // The next run's services start again from nothing, as a new run's do.
            restartSandboxes(*run.services, run.clock, run.trace);
        }
    }
}

TEST(StartAt, ReachesEveryPromptOfEveryEpisodeAtTheMomentItComesUp) {
    std::size_t shipped = 0;
    walkEveryPrompt(kSource + "/data", shipped);
    EXPECT_GE(shipped, 7u) << "the prompts of the three shipped episodes";
    std::size_t inData = 0;
    walkEveryPrompt(kSource + "/tests/data/data_episode_fixture", inData);
    EXPECT_GE(inData, 3u) << "an episode written in scene data";
    std::size_t stories = 0;
    const std::string withStories = dataWithStoryTapes();
    walkEveryPrompt(withStories, stories);
    std::filesystem::remove_all(withStories);
    EXPECT_GE(stories, shipped + 5u) << "and the tapes written as story files";
}

TEST(StartAt, SaysWhatIsWrongWithAPromptItCannotFind) {
    DataRun run(kSource + "/data");
    struct Case {
        std::optional<int> scene;
        const char* at;
        const char* says;
    };
    const Case cases[] = {
        {std::nullopt, "Tape1Scene3Inpt",
         "no prompt \"Tape1Scene3Inpt\" in any episode (did you mean "
         "\"Tape1Scene3Input\"?)"},
        {3, "Tape1Scene3Input", "no prompt \"Tape1Scene3Input\" in that scene"},
        {std::nullopt, "", "--at needs a prompt"},
        {std::nullopt, "Episode/Prompts/nothing", "no prompt \"Episode/Prompts/nothing\" in any episode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        try {
            (void)run.find(c.scene, c.at);
            ADD_FAILURE() << "found";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace tapes::app
