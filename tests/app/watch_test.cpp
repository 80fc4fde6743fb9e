// A watched play (tapes play --watch): a save of a story file reloads the run at the prompt it was at; a save with a
// fault leaves the run as it was and names the fault at its line; a narration changed makes the clips first, and
// the run is reloaded only once they are made; a save written in pieces is read once it has settled.
#include "app/child_process.h"
#include "app/play_data.h"
#include "app/registration.h"
#include "app/reload.h"
#include "app/watch.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_view.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/trace.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tapes::app {
namespace {

namespace fs = std::filesystem;

const std::string kSource = TAPES_SOURCE_DIR;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Writes `text` to `file` and moves its time of change on by `ahead` seconds, so that two saves within the file
/// system's clock tick are still two.
/// (stat and utimensat: std::filesystem's clock does not hold a file's time under WebAssembly.)
void save(const fs::path& file, const std::string& text, int ahead = 1) {
    struct stat st {};
    timespec before{};
    if (::stat(file.c_str(), &st) == 0)
        before = st.st_mtim;
    else
        ::clock_gettime(CLOCK_REALTIME, &before);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const timespec times[2] = {before, {before.tv_sec + ahead, before.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

/// `text` with its first `from` replaced by `to` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(FileWatch, NamesWhatChangedWasAddedOrWentSinceTheLastLook) {
    const fs::path root = fs::temp_directory_path() / ("tapes-file-watch-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data" / "scenes");
    save(root / "data" / "build.json", "{}");
    save(root / "data" / "scenes" / "a.tape", "tape: A\n");
    FileWatch watch({root / "data"}, {root / "story.json"});
    EXPECT_TRUE(watch.look().empty()) << "the first look takes stock";
    EXPECT_TRUE(watch.look().empty()) << "nothing changed";

    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<fs::path> changed;
    };
    const std::vector<Case> cases = {
        {"the same size, saved again",
         [&] { save(root / "data" / "scenes" / "a.tape", "tape: B\n"); },
         {root / "data" / "scenes" / "a.tape"}},
        {"a file added",
         [&] { save(root / "data" / "scenes" / "b.tape", "x"); },
         {root / "data" / "scenes" / "b.tape"}},
        {"a file in a new folder",
         [&] {
             fs::create_directories(root / "data" / "layouts");
             save(root / "data" / "layouts" / "tape.json", "{}");
         },
         {root / "data" / "layouts" / "tape.json"}},
        {"a file gone",
         [&] { fs::remove(root / "data" / "scenes" / "b.tape"); },
         {root / "data" / "scenes" / "b.tape"}},
        {"an editor's own files are none of them",
         [&] {
             save(root / "data" / "scenes" / ".a.tape.swp", "x");
             save(root / "data" / "scenes" / "a.tape~", "x");
             save(root / "data" / "scenes" / "#a.tape#", "x");
             fs::create_directories(root / "data" / ".git");
             save(root / "data" / ".git" / "index", "x");
         },
         {}},
        {"a watched file that comes", [&] { save(root / "story.json", "{}"); }, {root / "story.json"}},
        {"two at once",
         [&] {
             save(root / "data" / "build.json", "{ }");
             save(root / "story.json", "{ }");
         },
         {root / "data" / "build.json", root / "story.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        std::vector<std::string> expected;
        for (const fs::path& file : c.changed)
            expected.push_back(file.string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(watch.look(), expected);
        EXPECT_TRUE(watch.look().empty()) << "seen once";
    }
    fs::remove_all(root);
}

/// A job that ends after `polls` polls with `end`.
class FakeJob final : public Job {
public:
    FakeJob(int polls, JobEnd end, std::function<void()> onEnd)
        : m_polls(polls), m_end(std::move(end)), m_onEnd(std::move(onEnd)) {}
    std::optional<JobEnd> poll() override {
        if (--m_polls > 0)
            return std::nullopt;
        if (m_onEnd)
            m_onEnd();
        return m_end;
    }

private:
    int m_polls;
    JobEnd m_end;
    std::function<void()> m_onEnd;
};

/// A data folder with the tape "well" (tests/data/story_tapes) added, its clips empty files 10 s long, and a watched
/// play of it at the prompt "echo".
class WatchedWell : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name too: under node every process has the same id, and the tests run side by side.
        root = fs::temp_directory_path() / ("tapes-watch-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(kSource + "/data", root / "data", fs::copy_options::recursive);
        tape = root / "data" / "scenes" / "well.tape";
        fs::copy_file(kSource + "/tests/data/story_tapes/well.tape", tape);
        std::string build = readText(root / "data" / "build.json");
        build = replaced(build, "\"scenes/demo.json\"", "\"scenes/demo.json\", \"scenes/well.tape\"");
        save(root / "data" / "build.json", build);
        probe.otherDurations = 10.0;
        services = makeServices((root / "data").string(), clock, trace);
        registerAllTypes(registry, services);
        place.registry = &registry;
        place.dataDir = (root / "data").string();
        place.mediaDir = (root / "media").string();
        place.probe = &probe;
        std::shared_ptr<engine::DataSet> listed = std::make_shared<engine::DataSet>(
            registry, std::make_shared<engine::DirectoryDataSource>(place.dataDir), place.mediaDir, &probe);
        listed->loadBuildList();
        listed->checkAll();
        for (const std::string& clip : listed->clips()) {
            fs::create_directories((root / "media" / clip).parent_path());
            std::ofstream(root / "media" / clip) << "";
        }
        writeCaptions("Wrong. It laughs, and it is your own laugh. Four letters. Type again.");
        data = loadPlayData(place);
    }

    /// The media folder's captions manifest as the generator writes it, with the cue of the clip "echo_laughs".
    void writeCaptions(const std::string& echoLaughs) {
        save(root / "media" / "captions.json",
             R"({"clips": {"well/echo_laughs.mp4": [{"start": 0.5, "end": 6.0, "text": ")" + echoLaughs + R"("}]}})");
    }
    void TearDown() override {
        watch.reset();
        fs::remove_all(root);
    }

    /// The watched play, at the prompt "echo" of "well".
    void startAtEcho(StartJob makeMedia = {}) {
        RunSetup setup;
        setup.services = services;
        const Resumption resumption = findResumption(setup, data, {"well", {"Episode/Prompts/echo"}});
        ASSERT_EQ(resumption.described.rfind("at Episode/Prompts/echo of well", 0), 0u) << resumption.described;
        WatchSetup watchSetup;
        watchSetup.data = place;
        watchSetup.run = setup;
        watchSetup.makeMedia = std::move(makeMedia);
        watchSetup.storyFile = (root / "story.json").string();
        save(*watchSetup.storyFile, "{\"clips\": []}\n");
        watch = std::make_unique<PlayWatch>(
            watchSetup, makeRun(setup, data, resumption.start), [this] { ++lettingGo; },
            [this](app::Run& run) {
                ++takenUp;
                tookUp = &run;
            });
    }

    /// The text the run shows under the prompt "echo" now (its question).
    std::string question() {
        for (const auto& object : watch->run().engine->frameView().objects())
            if (object.path.rfind("Episode/Prompts/echo", 0) == 0 && object.label)
                return object.label->text;
        return "(the prompt is not shown)";
    }

    /// Looks until a look says something (a change is acted on once it has settled), at most `looks` times.
    std::vector<std::string> lookUntilSaid(int looks = 4) {
        for (int i = 0; i < looks; ++i)
            if (auto said = watch->look(); !said.empty())
                return said;
        return {};
    }

    fs::path root;
    fs::path tape;
    engine::GameClock clock;
    engine::Trace trace;
    engine::Registry registry;
    testing::FakeMediaProbe probe;
    std::shared_ptr<Services> services;
    DataPlace place;
    std::shared_ptr<engine::DataSet> data;
    std::unique_ptr<PlayWatch> watch;
    int lettingGo = 0;
    int takenUp = 0;
    const app::Run* tookUp = nullptr; // the run last taken up
};

TEST_F(WatchedWell, ASavedQuestionIsOnScreenAtThePromptTheRunWasAt) {
    startAtEcho();
    EXPECT_EQ(question(), "What answers you?");
    save(tape, replaced(readText(tape), "stage echo: What answers you?", "stage echo: Who answers you?"));
    EXPECT_TRUE(watch->look().empty()) << "a change is read once it has settled";
    const std::vector<std::string> said = watch->look();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("reloaded the data"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("at Episode/Prompts/echo of well"), std::string::npos) << said[0];
    EXPECT_EQ(lettingGo, 1);
    EXPECT_EQ(takenUp, 1);
    // The run taken up plays (a new one: takenUp; its address may well be the old one's, freed just before).
    EXPECT_EQ(&watch->run(), tookUp);
    EXPECT_EQ(question(), "Who answers you?");
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::None);
}

TEST_F(WatchedWell, ASaveInPiecesIsReadOnceItHasSettled) {
    startAtEcho();
    const std::string text = readText(tape);
    save(tape, text.substr(0, text.size() / 2)); // half written: a fault if it were read
    EXPECT_TRUE(watch->look().empty());
    save(tape, replaced(text, "stage echo: What answers you?", "stage echo: Who answers you?"));
    EXPECT_TRUE(watch->look().empty()) << "still changing";
    const std::vector<std::string> said = watch->look();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("reloaded the data"), std::string::npos) << said[0];
    EXPECT_EQ(question(), "Who answers you?");
}

TEST_F(WatchedWell, AFaultIsNamedAtItsLineAndTheRunGoesOnAsItWas) {
    startAtEcho();
    const std::string good = readText(tape);
    const app::Run* before = &watch->run();
    struct Case {
        const char* what;
        std::string text;
        std::string fault; ///< what a line of the notice says
    };
    const std::vector<Case> cases = {
        {"a misspelt clip",
         replaced(replaced(good, "stage echo: What answers you?", "stage echo: Who answers you?"),
                  "Into the dark -> drowned", "Into the dark -> drownd"),
         "well.tape:47:30: no clip is named \"drownd\" (did you mean \"drowned\"?)"},
        {"an unknown key", replaced(good, "    hint: Light comes from above.", "    hnt: Light comes from above."),
         "well.tape:48:5:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        save(tape, c.text);
        const std::vector<std::string> said = lookUntilSaid();
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said[0].find(c.fault), std::string::npos) << said[0];
        const WatchNotice& notice = watch->notice();
        EXPECT_EQ(notice.kind, WatchNotice::Kind::Faults);
        ASSERT_GE(notice.lines.size(), 2u);
        EXPECT_NE(notice.lines[1].find(c.fault), std::string::npos) << notice.lines[1];
        EXPECT_EQ(&watch->run(), before) << "the run that was";
        EXPECT_EQ(lettingGo, 0);
        EXPECT_EQ(question(), "What answers you?") << "nothing of the faulty save is played";
    }
    save(tape, replaced(good, "stage echo: What answers you?", "stage echo: Who answers you?"));
    const std::vector<std::string> said = lookUntilSaid();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("reloaded the data"), std::string::npos) << said[0];
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::None) << "mended: the notice goes";
    EXPECT_EQ(question(), "Who answers you?");
}

TEST_F(WatchedWell, WhereThePromptIsGoneTheRunGoesBackAsFarAsItMust) {
    startAtEcho();
    // The clip and its stage renamed (the clip's file is there under its new name): the newest prompt the run showed
    // that is still there is the one before.
    std::ofstream(root / "media" / "well" / "shout.mp4") << "";
    save(tape, replaced(replaced(readText(tape), "clip echo:", "clip shout:"), "stage echo:", "stage shout:"));
    std::vector<std::string> said = lookUntilSaid();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("at Episode/Prompts/rope of well, 10.000 s into it after: wait"), std::string::npos)
        << said[0];
    EXPECT_EQ(watch->run().engine->sceneIndex(), watch->run().data->findScene("well"));

    // The tape under another name (its clips' files under it too): no scene is the one the run was in.
    fs::copy(root / "media" / "well", root / "media" / "deep", fs::copy_options::recursive);
    fs::rename(tape, root / "data" / "scenes" / "deep.tape");
    save(root / "data" / "build.json",
         replaced(readText(root / "data" / "build.json"), "scenes/well.tape", "scenes/deep.tape"));
    said = lookUntilSaid();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("at the start (no scene is named \"well\" now)"), std::string::npos) << said[0];
    EXPECT_EQ(watch->run().engine->sceneIndex(), 0);
}

TEST_F(WatchedWell, AChangedNarrationMakesTheClipsFirst) {
    int started = 0;
    int pollsToEnd = 3;
    JobEnd end;
    end.output = "made well/echo_laughs.mp4 (6.7 s)\n1 clip(s) made, 23 up to date in media\n";
    std::string madeSaying; // what the clip "echo_laughs" says once the job has made it
    startAtEcho([&]() -> std::unique_ptr<Job> {
        ++started;
        return std::make_unique<FakeJob>(pollsToEnd, end, [&] {
            if (end.status == 0 && !madeSaying.empty())
                writeCaptions(madeSaying);
        });
    });
    const std::string good = readText(tape);

    // A question is no clip's words: reloaded without the generator.
    save(tape, replaced(good, "stage echo: What answers you?", "stage echo: Who answers you?"));
    lookUntilSaid();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(takenUp, 1);

    // An answer's label is in the cue the clip before its stage draws: on screen at once, then the clip is made and
    // the run reloaded again.
    const std::string labelled =
        replaced(replaced(good, "stage echo: What answers you?", "stage echo: Who answers you?"),
                 "answer: Up the ladder -> right", "answer: Up the rope -> right");
    save(tape, labelled);
    std::vector<std::string> said = lookUntilSaid();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[0].find("making those clips again"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("reloaded the data"), std::string::npos) << said[1];
    EXPECT_EQ(started, 1);
    EXPECT_EQ(takenUp, 2) << "the label is on screen while the clip is made";
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::Working);
    said = lookUntilSaid();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "made the clips again: 1 clip(s) made, 23 up to date in media");
    EXPECT_EQ(takenUp, 3);
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::None);

    // A narration: the data does not read until its clip is made (its cues are another narration's), so the run
    // goes on as it was meanwhile, then the reload.
    const std::string narrated = replaced(labelled, "It laughs, and it is your own", "It giggles, and it is your own");
    madeSaying = "Wrong. It giggles, and it is your own laugh. Four letters. Type again.";
    save(tape, narrated);
    said = lookUntilSaid();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("making those clips again"), std::string::npos) << said[0];
    EXPECT_EQ(started, 2);
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::Working);
    EXPECT_EQ(takenUp, 3) << "not reloaded while the clip is made";
    said = lookUntilSaid();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[1].find("reloaded the data"), std::string::npos) << said[1];
    EXPECT_EQ(takenUp, 4);
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::None);

    // The shipped clips' story is the generator's too.
    save(root / "story.json", "{\"clips\": [ ]}\n");
    said = lookUntilSaid();
    EXPECT_EQ(started, 3);
    lookUntilSaid();
    EXPECT_EQ(takenUp, 6);

    // The generator fails: its words are the fault, the run goes on, and they are not made again until they change.
    end.status = 1;
    end.output = "make_media: well.tape:40:5: the narration of echo_laughs lasts 14.2 s; a clip lasts at most 12 s\n"
                 "make_media: no clip made\n";
    save(tape, replaced(narrated, "It giggles", "It cackles"));
    lookUntilSaid();
    EXPECT_EQ(started, 4);
    said = lookUntilSaid();
    ASSERT_GE(said.size(), 3u);
    EXPECT_NE(said[0].find("exit status 1"), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "make_media: well.tape:40:5: the narration of echo_laughs lasts 14.2 s; a clip lasts at most "
                       "12 s");
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::Faults);
    EXPECT_EQ(takenUp, 6);
    save(tape, replaced(replaced(narrated, "It giggles", "It cackles"), "stage light: Which way?",
                        "stage light: Which now?"));
    lookUntilSaid();
    EXPECT_EQ(started, 4) << "the same words are not tried again";
    EXPECT_EQ(takenUp, 6);
    EXPECT_EQ(watch->notice().kind, WatchNotice::Kind::Faults);
}

TEST(ChildProcess, RunsBesideTheCallerAndSaysHowItEnded) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a WebAssembly build runs no other programs";
#endif
    std::unique_ptr<Job> job = startProcess({"sh", "-c", "echo made; echo broken >&2; exit 3"});
    std::optional<JobEnd> end;
    for (int i = 0; i < 500 && !end; ++i) {
        end = job->poll();
        if (!end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 3);
    EXPECT_EQ(end->output, "made\nbroken\n");

    EXPECT_THROW((void)startProcess({"tapes-no-such-program"}), std::runtime_error);

    // Let go of while it runs: stopped, not waited out.
    const auto began = std::chrono::steady_clock::now();
    job = startProcess({"sh", "-c", "sleep 30"});
    EXPECT_FALSE(job->poll());
    job.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

} // namespace
} // namespace tapes::app
