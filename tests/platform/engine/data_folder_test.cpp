// Files of the data and media folders on disk: links are followed before the folder check, and only regular
// files are read (a FIFO would block the reader for ever).
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/json_file.h"
#include "platform/engine/registry.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace engine = tapes::engine;
namespace fs = std::filesystem;

// Builds a data and a media folder on disk for each test and checks how links, FIFOs, devices,
// folders and oversized files are treated when content is read from them. SetUp() also puts files
// outside both folders, as targets for links that lead out, and TearDown() removes the whole tree.
// Some tests call the file checks directly; others run a DataSet over the folders, where
// loadBuildList() comes before checkAll(). CaptionsFolder adds a registry and a scene with one
// clip, and its load() goes from the build list to that clip's cues.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name too: the WebAssembly build's processes all have one pid.
        root = fs::path(::testing::TempDir()) / ("tapes_data_folder_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that broke off before TearDown() may have left; making a link or a
        // FIFO fails when the name is already taken.
        fs::remove_all(root);
        fs::create_directories(root / "data/scenes");
        fs::create_directories(root / "media");
        write(root / "outside.json", R"({"scenes": []})");
        write(root / "outside.mp4", "not a clip");
        // Holds the same text as outside.json, so the link cases differ in where the target lies
        // and not in what it contains.
        write(root / "data/inside.json", R"({"scenes": []})");
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the next call reads it. An existing file is overwritten, which lets tests change a
    // file between loads.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path root;
};

TEST_F(DataFolder, OnlyRegularFilesInsideTheFolderAfterResolvingLinks) {
    fs::create_symlink(root / "outside.json", root / "data/escape.json");
    // A relative target counts from the folder the link is in: from data/, "../outside.json" is
    // the file in root.
    fs::create_symlink("../outside.json", root / "data/relative_escape.json");
    fs::create_symlink(root / "data/inside.json", root / "data/link_inside.json");
    // A link can be made without its target existing, which gives the dangling case.
    fs::create_symlink(root / "nowhere.json", root / "data/dangling.json");
    fs::create_directories(root / "data/folder.json");
    // Fatal if it fails: without the FIFO the table below would test a missing file instead.
    ASSERT_EQ(::mkfifo((root / "data/fifo.json").c_str(), 0600), 0);

    const struct {
        const char* file;
        // No value means the check has no objection, which also holds for a file that does not
        // exist.
        std::optional<std::string> refused;
    } cases[] = {
        {"inside.json", std::nullopt},
        {"link_inside.json", std::nullopt},
        {"missing.json", std::nullopt}, // the reader says it is missing
        {"escape.json", "is a link to a file outside its folder"},
        {"relative_escape.json", "is a link to a file outside its folder"},
        {"fifo.json", "is not a regular file (a folder, FIFO, socket or device)"},
        {"folder.json", "is not a regular file (a folder, FIFO, socket or device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(engine::checkRegularFileInside(root / "data", c.file), c.refused);
    }
    const auto dangling = engine::checkRegularFileInside(root / "data", "dangling.json");
    ASSERT_TRUE(dangling);
    // rfind with position 0 asks whether the text begins with the phrase; what follows it is left
    // open here.
    EXPECT_EQ(dangling->rfind("is a link that leads nowhere", 0), 0u) << *dangling;
}

TEST_F(DataFolder, ABuildListLinkedOutsideOrAFifoIsRefusedWithoutReadingIt) {
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    const std::string data = (root / "data").string();
    for (const char* kind : {"link", "fifo"}) {
        SCOPED_TRACE(kind);
        // Takes away the first round's link, since mkfifo does not replace an existing name.
        // Removing a link leaves its target alone, and in the first round there is nothing to
        // remove, which is no error.
        fs::remove(root / "data/build.json");
        if (std::string(kind) == "link")
            fs::create_symlink(root / "outside.json", root / "data/build.json");
        else
            ASSERT_EQ(::mkfifo((root / "data/build.json").c_str(), 0600), 0);
        engine::DataSet set(registry, std::make_shared<engine::DirectoryDataSource>(data), (root / "media").string());
        try {
            set.loadBuildList();
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& error) {
            const std::string what = error.what();
            EXPECT_EQ(what.rfind(data + "/build.json: ", 0), 0u) << what;
            EXPECT_NE(what.find("a data file must be a regular file inside the data folder"), std::string::npos)
                << what;
        }
    }
}

/// The message readContentFile gives for `file` shown as "shown.json", or "" when it reads the file (checking that
/// it read all of it: `size` bytes).
std::string contentFileError(const fs::path& file, std::uintmax_t size = 0) {
    try {
        // An empty optional stands for a missing file and a DataError for one that is refused, so
        // the helper can tell the two apart.
        const auto text = engine::readContentFile(file, "shown.json");
        if (!text)
            return "(no such file)";
        EXPECT_EQ(text->size(), size);
    } catch (const engine::DataError& error) {
        return error.what();
    }
    return "";
}

TEST_F(DataFolder, ADeviceOrFifoIsNoContentFile) {
    ASSERT_EQ(::mkfifo((root / "data/fifo.json").c_str(), 0600), 0);
    // /dev/zero gives bytes without end, so a reader that opened it would not come to the end of
    // the file. Through the link, the check has to look at the type of the target.
    fs::create_symlink("/dev/zero", root / "zero.json");
    for (const char* file : {"data/fifo.json", "zero.json"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(contentFileError(root / file),
                  "shown.json: is not a regular file (a folder, FIFO, socket or device)");
    }
}

TEST_F(DataFolder, AContentFileIsARegularFileNoLargerThanTheLimitAndIsNeverReadPastIt) {
    // One byte past the limit, made sparse so that the test writes nothing of it.
    { std::ofstream(root / "data/huge.json") << "["; }
    // Extends the one-byte file to 16777216 + 1 = 16777217 bytes, the size quoted in the expected
    // messages.
    fs::resize_file(root / "data/huge.json", engine::kMaxContentFileBytes + 1);
    // One bracket, the limit less two spaces and one bracket make exactly the limit, and the text
    // is still valid JSON.
    write(root / "data/limit.json", "[" + std::string(engine::kMaxContentFileBytes - 2, ' ') + "]");
    fs::create_directories(root / "data/folder.json");
    EXPECT_EQ(contentFileError(root / "data/limit.json", engine::kMaxContentFileBytes), "");
    EXPECT_EQ(contentFileError(root / "data/huge.json"),
              "shown.json: is 16777217 bytes long; a content file may hold at most 16777216 bytes (16 MiB)");
    EXPECT_EQ(contentFileError(root / "data/folder.json"),
              "shown.json: is not a regular file (a folder, FIFO, socket or device)");
    EXPECT_EQ(contentFileError(root / "data/none.json"), "(no such file)");

    // A scene past the limit is refused by name, like any other bad data file.
    write(root / "data/build.json", R"({"scenes": ["huge.json"]})");
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    engine::DataSet set(registry, std::make_shared<engine::DirectoryDataSource>((root / "data").string()),
                        (root / "media").string());
    try {
        // Already fails here, without checkAll(): loading the build list reads the listed scene
        // files too. The error names the scene file and not the build list.
        set.loadBuildList();
        ADD_FAILURE() << "loaded";
    } catch (const engine::DataError& error) {
        EXPECT_EQ(std::string(error.what()), (root / "data/huge.json").string() +
                                                 ": is 16777217 bytes long; a content file may hold at most "
                                                 "16777216 bytes (16 MiB)");
    }
}

TEST_F(DataFolder, AClipLinkedOutsideTheMediaFolderOrAFifoIsNotProbed) {
    fs::create_symlink(root / "outside.mp4", root / "media/escape.mp4");
    ASSERT_EQ(::mkfifo((root / "media/fifo.mp4").c_str(), 0600), 0);
    write(root / "data/build.json", R"({"scenes": ["scenes/s.json"]})");
    tapes::testing::FakeMediaProbe probe; // would give both files a length
    // The keys are full paths, because the data set below is given the media folder with its full
    // path.
    for (const char* clip : {"escape.mp4", "fifo.mp4"})
        probe.durations[(root / "media" / clip).string()] = 2.0;
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    for (const char* clip : {"escape.mp4", "fifo.mp4"}) {
        SCOPED_TRACE(clip);
        // The clip is given no duration, so its length would have to come from the media file. The
        // second round overwrites the scene of the first.
        write(root / "data/scenes/s.json", std::string(R"({"name": "s", "objects": [{"name": "Tv", "components": [)") +
                                               R"({"type": "ClipPlayer", "source": ")" + clip + "\"}]}]}");
        engine::DataSet set(registry, std::make_shared<engine::DirectoryDataSource>((root / "data").string()),
                            (root / "media").string(), &probe);
        try {
            set.loadBuildList();
            set.checkAll();
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& error) {
            EXPECT_NE(std::string(error.what()).find("a clip must be a regular file inside the media folder"),
                      std::string::npos)
                << error.what();
        }
    }
}

class CaptionsFolder : public DataFolder {
protected:
    void SetUp() override {
        // Has to come first: it makes the folders the two files below are written into.
        DataFolder::SetUp();
        registry.emplace();
        engine::registerEngineTypes(*registry);
        write(root / "data/build.json", R"({"scenes": ["scenes/s.json"]})");
        write(root / "data/scenes/s.json", R"({"name": "s", "objects": [{"name": "Tv", "components": [
            {"type": "ClipPlayer", "source": "tv.mp4", "duration": 4}]}]})");
    }
    /// The cues the data set reads for the scene's clip from the media folder on disk.
    std::vector<engine::CaptionCue> load() {
        // A new data set for each call, so a manifest changed on disk between two calls is read
        // afresh.
        engine::DataSet set(*registry, std::make_shared<engine::DirectoryDataSource>((root / "data").string()),
                            (root / "media").string());
        set.loadBuildList();
        set.checkAll();
        return set.mediaCaptions("tv.mp4");
    }
    // Filled in SetUp() and shared by the data sets a test makes, which refer to it.
    std::optional<engine::Registry> registry;
};

TEST_F(CaptionsFolder, TheCuesComeFromTheMediaFoldersManifestAndABadOneNamesItsFileAndPlace) {
    EXPECT_TRUE(load().empty()) << "no manifest: no cues";

    write(root / "media/captions.json", R"({"clips": {"tv.mp4": [{"start": 0.5, "end": 2, "text": "Hello."}]}})");
    const std::vector<engine::CaptionCue> cues = load();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "Hello.");
    EXPECT_EQ(cues[0].start, 0.5);

    // The same cue without its text: the pointer in the error has to name the missing key.
    write(root / "media/captions.json", R"({"clips": {"tv.mp4": [{"start": 0.5, "end": 2}]}})");
    try {
        (void)load();
        ADD_FAILURE() << "loaded";
    } catch (const engine::DataError& error) {
        EXPECT_EQ(error.file(), (root / "media/captions.json").string());
        EXPECT_EQ(error.pointer(), "/clips/tv.mp4/0/text");
    }
}

TEST_F(CaptionsFolder, AManifestLinkedOutsideOrAFifoIsRefusedWithoutReadingIt) {
    // Replaces the build list text with a valid manifest, so the content gives no reason to refuse
    // the link.
    write(root / "outside.json", R"({"clips": {}})");
    fs::create_symlink(root / "outside.json", root / "media/captions.json");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "link" : "fifo");
        try {
            (void)load();
            ADD_FAILURE() << "read";
        } catch (const engine::DataError& error) {
            EXPECT_NE(std::string(error.what()).find("must be a regular file"), std::string::npos) << error.what();
        }
        // Swaps the link for a FIFO at the end of the first round, ready for the second. The
        // second round does the same once more, and TearDown() removes the result.
        fs::remove(root / "media/captions.json");
        ASSERT_EQ(::mkfifo((root / "media/captions.json").c_str(), 0600), 0);
    }
}

} // namespace
