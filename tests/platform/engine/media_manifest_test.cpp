/*
 * These tests write a media manifest from a folder of clips and read it back. A fixture fills a
 * temporary folder with dummy files, and a table probe stands in for a real media reader, so
 * writeMediaManifest yields known text. ManifestMediaProbe then answers from that text, given
 * directly or loaded from the folder by fromDirectory. The last test needs no folder: it feeds
 * malformed manifests to the constructor and compares the start of each error.
 */
#include "platform/engine/media_manifest.h"

#include "platform/engine/data_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using tapes::engine::ManifestMediaProbe;

/// Answers from a table keyed by file name; files it does not know fail with a reason naming them.
class TableProbe final : public tapes::engine::MediaProbe {
public:
    explicit TableProbe(std::map<std::string, double> durations) : m_durations(std::move(durations)) {}
    std::optional<double> durationSeconds(const std::string& path, std::string& error) override {
        // Only the last part of the path counts, so clips of the same name in two folders would
        // get the same duration.
        auto it = m_durations.find(fs::path(path).filename().string());
        if (it == m_durations.end()) {
            error = "no duration in " + fs::path(path).filename().string();
            return std::nullopt;
        }
        return it->second;
    }

private:
    std::map<std::string, double> m_durations;
};

class MediaFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a folder named after itself, so tests run side by side do not share
        // files; clearing it first drops what an interrupted run left.
        m_folder = fs::temp_directory_path() /
                   ("tapes_manifest_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    void touch(const std::string& relative) {
        fs::create_directories((m_folder / relative).parent_path());
        // The content does not matter, because durations come from the table. The unnamed stream
        // closes at the end of the statement, so the file is complete when touch returns.
        std::ofstream(m_folder / relative) << "x";
    }
    fs::path m_folder;
};

TEST_F(MediaFolder, DurationsReadBackToTheSameDoubles) {
    // Durations whose shortest decimal forms are long or whose neighbours are one bit away.
    const std::map<std::string, double> durations = {
        {"a.mp4", 11.56}, {"b.mp4", 0.1 + 0.2}, {"c.mp4", 1.0 / 3.0}, {"d.mp4", 9.640000000000001}, {"e.mp4", 1e-3}};
    // The writer finds clips by looking in the folder, so the files must exist before it runs.
    for (const auto& [name, seconds] : durations)
        touch("ep1/" + name);
    TableProbe probe(durations);
    const std::string text = tapes::engine::writeMediaManifest(m_folder.string(), probe);
    ManifestMediaProbe read(m_folder.string(), text, "durations.json");
    for (const auto& [name, seconds] : durations) {
        SCOPED_TRACE(name);
        std::string error;
        const auto found = read.durationSeconds((m_folder / "ep1" / name).string(), error);
        ASSERT_TRUE(found) << error;
        // Near is not enough: 0.1 + 0.2 is 0.30000000000000004, and a writer that kept six digits
        // would bring back 0.3.
        EXPECT_EQ(*found, seconds); // bit for bit, not near
    }
}

TEST_F(MediaFolder, ListsClipsByRelativePathInOrderAndKeepsTheProbesReasons) {
    // Made out of order on purpose: menu comes first here but after ep1 in the expected text.
    touch("menu/title.mp4");
    touch("ep1/scene1.mp4");
    touch("ep1/broken.mp4");
    touch("ep1/endless.mp4");          // a container that says it lasts 136 years
    touch("ep1/.scene2.mp4.part.mp4"); // an unfinished render
    touch("ep1/notes.txt");
    // broken.mp4 is left out so that the probe fails on it. The part file and notes.txt are left
    // out too, so if either were taken for a clip it would show up under "unreadable".
    TableProbe probe({{"title.mp4", 5.0}, {"scene1.mp4", 7.5}, {"endless.mp4", 4294967295.0}});
    const std::string text = tapes::engine::writeMediaManifest(m_folder.string(), probe);
    EXPECT_EQ(text, "{\n"
                    "  \"clips\": {\n"
                    "    \"ep1/scene1.mp4\": 7.5,\n"
                    "    \"menu/title.mp4\": 5.0\n"
                    "  },\n"
                    "  \"unreadable\": {\n"
                    "    \"ep1/broken.mp4\": \"no duration in broken.mp4\",\n"
                    "    \"ep1/endless.mp4\": \"the file says it lasts 4.29497e+09 s; a clip lasts at most 3600 s\"\n"
                    "  }\n"
                    "}\n");

    // The same folder is passed again because lookups use full paths while the manifest's keys are
    // relative to it.
    ManifestMediaProbe read(m_folder.string(), text, "durations.json");
    std::string error;
    EXPECT_FALSE(read.durationSeconds((m_folder / "ep1/broken.mp4").string(), error));
    EXPECT_EQ(error, "no duration in broken.mp4");
    // A clip the manifest never mentions gets a different error from one listed as unreadable; it
    // names the manifest by the third constructor argument.
    EXPECT_FALSE(read.durationSeconds((m_folder / "ep9/missing.mp4").string(), error));
    EXPECT_EQ(error, "not listed in durations.json");
}

TEST_F(MediaFolder, ReadsTheManifestBesideTheClips) {
    touch("title.mp4");
    TableProbe probe({{"title.mp4", 6.25}});
    std::ofstream(m_folder / tapes::engine::kMediaManifestName)
        << tapes::engine::writeMediaManifest(m_folder.string(), probe);
    ManifestMediaProbe read = ManifestMediaProbe::fromDirectory(m_folder.string());
    std::string error;
    // The result is an optional, so a failed lookup compares unequal to 6.25 and fails here.
    EXPECT_EQ(read.durationSeconds((m_folder / "title.mp4").string(), error), 6.25);

    fs::remove(m_folder / tapes::engine::kMediaManifestName);
    try {
        (void)ManifestMediaProbe::fromDirectory(m_folder.string());
        FAIL() << "a missing manifest must be refused";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("cannot read the media manifest"), std::string::npos)
            << failure.what();
    }
}

TEST_F(MediaFolder, AManifestThatIsAFifoIsRefusedWithoutBlocking) {
    // Through the same checks as every content file.
    ASSERT_EQ(::mkfifo((m_folder / tapes::engine::kMediaManifestName).c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test instead of failing it.
    try {
        (void)ManifestMediaProbe::fromDirectory(m_folder.string());
        FAIL() << "a FIFO must be refused";
    } catch (const tapes::engine::DataError& failure) {
        EXPECT_NE(std::string(failure.what()).find("is not a regular file"), std::string::npos) << failure.what();
    }
}

TEST(ManifestMediaProbe, RefusesBadManifestsNamingThePlace) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "{\"clips\": {\n  \"a.mp4\": }", "m.json: line 2, column 12: malformed JSON"},
        {"no clips", "{}", "m.json: /clips: expected an object of clip durations"},
        {"clips not an object", "{\"clips\": []}", "m.json: /clips: expected an object of clip durations"},
        {"a text duration", "{\"clips\": {\"ep1/a.mp4\": \"5\"}}",
         "m.json: /clips/ep1~1a.mp4: the clip \"ep1/a.mp4\" has no duration a clip may have: expected seconds above 0 "
         "and at most 3600"},
        {"a zero duration", "{\"clips\": {\"a.mp4\": 0}}",
         "m.json: /clips/a.mp4: the clip \"a.mp4\" has no duration a clip may have: expected seconds above 0 and at "
         "most 3600, not 0"},
        // The page's game clock follows the manifest: such a clip would throw game time a lifetime ahead.
        {"a duration of 1e300", "{\"clips\": {\"menu/title.mp4\": 1e300}}",
         "m.json: /clips/menu~1title.mp4: the clip \"menu/title.mp4\" has no duration a clip may have: expected "
         "seconds above 0 and at most 3600, not 1e+300"},
        {"a duration just past the longest clip", "{\"clips\": {\"a.mp4\": 3600.001}}",
         "m.json: /clips/a.mp4: the clip \"a.mp4\" has no duration a clip may have: expected seconds above 0 and at "
         "most 3600, not 3600"},
        {"a reason that is not text", "{\"clips\": {}, \"unreadable\": {\"a.mp4\": 3}}",
         "m.json: /unreadable/a.mp4: expected the probe's error text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The constructor itself checks the whole manifest, so no duration has to be asked
            // for.
            ManifestMediaProbe probe("media", c.text, "m.json");
            // Unlike FAIL, this does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            // Parse errors go on with the parser's own words after the place.
            EXPECT_EQ(std::string(error.what()).substr(0, std::string(c.message).size()), c.message) << error.what();
        }
    }
}

} // namespace
