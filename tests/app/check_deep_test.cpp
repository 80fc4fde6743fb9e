// `tapes check --deep` through the command itself: a data folder naming two clips (one timed by the probe, one
// with its duration in data), whole or damaged in the test, and what the command prints and returns.
#include "app/app.h"
#include "app/frontends.h"
#include "app/frontends_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string instead of an error, because the iterators
// are then at the end at once. Binary mode keeps the clip's bytes exactly as they are on disk.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Read once, before main runs, and shared by the tests. They write copies of it into their own
// media folder, so the sample in the source tree is never touched.
const std::string kClip = readBytes(fs::path(TAPES_SOURCE_DIR) / "tests/data/media/one_second.mp4");

// Keeps the front of the file, where the header must lie for the plain check still to pass. The
// division rounds down, so 10 bytes would leave 3.
std::string cutToAThird(const std::string& bytes) {
    return bytes.substr(0, bytes.size() / 3);
}

/// Random bytes over the picture of the key frame, which comes first in the sample data after the encoder's notes.
std::string noiseInThePicture(const std::string& bytes) {
    std::string noisy = bytes;
    // The fixed seed gives the same noise on every run and platform, so the decoder meets the same
    // damage each time.
    std::mt19937 random(5);
    // The search finds the first letter of the four-letter tag, and adding 4 steps to the first
    // byte of the sample data. The input must hold this tag and at least 1000 bytes after it.
    const std::size_t data = bytes.find("mdat") + 4;
    // Overwrites 200 bytes, offsets 800 to 999 of the sample data. The file keeps its length and
    // its header, so only decoding can find the damage.
    for (std::size_t i = data + 800; i < data + 1000; ++i)
        noisy[i] = static_cast<char>(random() & 0xFF);
    return noisy;
}

// What one run of the command leaves behind: its exit code and all it wrote to each of its two
// streams.
struct Result {
    int code;
    std::string out;
    std::string err;
};

class CheckDeep : public ::testing::Test {
protected:
    // The folder is relative to the working directory and carries the test's name, so two tests of
    // this fixture never share one. The name can be asked for here because the fixture is built
    // while its test is already current.
    CheckDeep() : m_root(std::string("check_deep_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        // A run that was killed may have left its folder behind, and an old clip in it would make
        // a missing one look present.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data/scenes");
        // The media folder stands beside the data folder. The tests pass only `--data`, and the
        // expected messages name clips under this sibling folder.
        fs::create_directories(m_root / "media/ep");
        fs::copy_file(fs::path(TAPES_SOURCE_DIR) / "tests/data/fixture/services.json", m_root / "data/services.json");
        write("data/build.json", R"({"scenes": ["scenes/s.json"]})");
        // Only "Timed" gives a duration, so the two clips take different ways through the check.
        // Neither clip file is made here: each test writes those it wants present.
        write("data/scenes/s.json", R"({"name": "s", "objects": [
            {"name": "Probed", "components": [{"type": "ClipPlayer", "source": "ep/probed.mp4"}]},
            {"name": "Timed", "components": [{"type": "ClipPlayer", "source": "ep/timed.mp4", "duration": 1}]}]})");
        // Without this the frontends would be as empty as in CheckDeepWithoutMedia below, where
        // `--deep` is refused.
        addMediaFrontends(m_frontends);
    }
    ~CheckDeep() override { fs::remove_all(m_root); }

    void write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the command runs. It replaces an existing file but creates no folders, which is why the
        // constructor makes them.
        std::ofstream(m_root / name, std::ios::binary) << bytes;
    }

    // Runs the command in this process with string streams for the terminal. `extra` follows the
    // data folder on the command line, so an empty one is the plain check.
    Result check(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"check", "--data", (m_root / "data").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const int code = tapes::app::runMain(args, in, out, err, m_frontends);
        return {code, out.str(), err.str()};
    }

    [[nodiscard]] std::string media(const std::string& name) const { return (m_root / "media" / name).string(); }

    fs::path m_root;
    tapes::app::Frontends m_frontends;
};

TEST_F(CheckDeep, WholeClipsPass) {
    write("media/ep/probed.mp4", kClip);
    write("media/ep/timed.mp4", kClip);
    const Result result = check({"--deep"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "data in " + (m_root / "data").string() +
                              " is valid: 1 scenes; 2 clips decode in full (video and audio)\n");
}

TEST_F(CheckDeep, AClipCutToAThirdIsNamedWithTheTimeWhereItBreaks) {
    write("media/ep/probed.mp4", kClip);
    // Its duration is in data and its header whole: the plain check reads no further.
    write("media/ep/timed.mp4", cutToAThird(kClip));
    EXPECT_EQ(check({}).code, 0);
    const Result result = check({"--deep"});
    EXPECT_EQ(result.code, 2);
    // The decoder's own words follow in brackets.
    EXPECT_EQ(result.err.rfind("tapes: " + media("ep/timed.mp4") +
                                   ": damaged at 0.00 s: the video data is cut off or marked as corrupt",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(result.out, "");
}

TEST_F(CheckDeep, OfTwoDamagedClipsTheFirstByPathIsNamed) {
    // Either clip alone would fail the check. They are damaged in different ways, so both the path
    // and the reason show which one was reported.
    write("media/ep/probed.mp4", noiseInThePicture(kClip));
    write("media/ep/timed.mp4", cutToAThird(kClip));
    const Result result = check({"--deep"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(
        result.err.rfind("tapes: " + media("ep/probed.mp4") + ": damaged at 0.00 s: the video does not decode", 0), 0u)
        << result.err;
}

TEST_F(CheckDeep, AMissingClipWithItsDurationInDataIsNamed) {
    write("media/ep/probed.mp4", kClip);
    // Both forms of the check must give the same message, so a missing file is reported without
    // the need to decode anything.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--deep"}}) {
        const Result result = check(extra);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err, "tapes: " + media("ep/timed.mp4") + ": no such clip in the media folder\n");
        EXPECT_EQ(result.out, "");
    }
}

// A clip whose duration data gives is held to a clip's limits all the same: the plain check reads its header
// as the players will open it. (Probed clips are refused by the loader, with the place in the data.)
TEST_F(CheckDeep, AClipWithItsDurationInDataIsRefusedByItsHeader) {
    // `name` is both the file in the hostile folder and the label of a failure; `reason` is the
    // message between the clip's path and the final newline.
    struct Case {
        const char* name;
        std::string reason;
    };
    const Case cases[] = {
        {"playlist_self.mp4", "Invalid data found when processing input (a clip is an MP4 or MOV file)"},
        {"audio_only.mp4", "it holds no video stream; a clip is a video, with or without sound"},
        {"huge_sps.mp4", "its pictures are 16000x16000; a clip's pictures are at most 1920x1080"},
        {"picture_8192.mp4", "its pictures are 8192x8192; a clip's pictures are at most 1920x1080"},
        {"mvhd_forever.mp4", "it states a length of 4294967295.00 s; a clip lasts at most 3600 s"},
    };
    // The other clip stays whole, so a refusal can come only from the one under test.
    write("media/ep/probed.mp4", kClip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("media/ep/timed.mp4", readBytes(fs::path(TAPES_SOURCE_DIR) / "tests/data/media/hostile" / c.name));
        for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--deep"}}) {
            const Result result = check(extra);
            EXPECT_EQ(result.code, 2);
            EXPECT_EQ(result.err, "tapes: " + media("ep/timed.mp4") + ": " + c.reason + "\n");
        }
    }
}

// The deep check holds the length a clip decodes to to the length the game times it by.
TEST_F(CheckDeep, AClipThatLiesAboutItsLengthIsNamed) {
    // The faulty clip takes the place without a duration in data, so the game would time it by its
    // own header: 0.20 s stated against 1.00 s decoded.
    write("media/ep/probed.mp4", readBytes(fs::path(TAPES_SOURCE_DIR) / "tests/data/media/hostile/mdhd_short.mp4"));
    write("media/ep/timed.mp4", kClip);
    EXPECT_EQ(check({}).code, 0) << "its header is a clip's";
    const Result result = check({"--deep"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "tapes: " + media("ep/probed.mp4") +
                              ": damaged at 0.20 s: it decodes to 1.00 s, but the game would time it by the 0.20 s "
                              "it states\n");
}

// `tapes play` checks the clips as `tapes check` does, before its window opens: exit 2, the file named.
TEST_F(CheckDeep, PlayRefusesAMissingClipBeforeTheWindowOpens) {
    write("media/ep/probed.mp4", kClip);
    bool opened = false;
    // Stands in for the window and records that it was reached. It holds a reference to a local,
    // so it must not be called after this test's body ends.
    m_frontends.play = [&opened](const tapes::app::PlayRequest&, std::ostream&, std::ostream&) {
        opened = true;
        return 0;
    };
    const Result missing = check({});
    ASSERT_EQ(missing.code, 2);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tapes::app::runMain({"play", "--data", (m_root / "data").string()}, in, out, err, m_frontends), 2);
    EXPECT_FALSE(opened);
    // Compared before the second run, which writes to the same stream and would add to this text.
    EXPECT_EQ(err.str(), "tapes: " + media("ep/timed.mp4") + ": no such clip in the media folder\n");
    write("media/ep/timed.mp4", kClip);
    EXPECT_EQ(tapes::app::runMain({"play", "--data", (m_root / "data").string()}, in, out, err, m_frontends), 0);
    EXPECT_TRUE(opened);
}

TEST_F(CheckDeep, PlayShowsAClipPathFromDataEscaped) {
    // Replaces the fixture's scene. The raw string hands the backslashes on to the JSON parser,
    // which turns them into a real escape byte and a real newline in the path.
    write("data/scenes/s.json", R"({"name": "s", "objects": [
        {"name": "Tv", "components": [{"type": "ClipPlayer", "source": "ep/a\u001b[2J\n.mp4", "duration": 5}]}]})");
    // This frontend would return 0, so an exit code of 2 shows that the clip was refused before it
    // was called.
    m_frontends.play = [](const tapes::app::PlayRequest&, std::ostream&, std::ostream&) { return 0; };
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tapes::app::runMain({"play", "--data", (m_root / "data").string()}, in, out, err, m_frontends), 2);
    EXPECT_EQ(err.str(), "tapes: " + media("ep/a\\x1b[2J\\n.mp4") + ": no such clip in the media folder\n");
}

TEST_F(CheckDeep, IsAnOptionOfCheckOnly) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tapes::app::runMain({"run", "--headless", "--deep"}, in, out, err, m_frontends), 2);
    EXPECT_NE(err.str().find("unknown argument \"--deep\""), std::string::npos) << err.str();
}

// A suite name of its own, since GoogleTest does not allow TEST and TEST_F to share one. The
// fixture is not wanted here because it adds the media frontends.
TEST(CheckDeepWithoutMedia, SaysTheBuildCannotDecode) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tapes::app::Frontends none;
    EXPECT_EQ(tapes::app::runMain({"check", "--deep", "--data", std::string(TAPES_SOURCE_DIR) + "/tests/data/fixture"},
                                  in, out, err, none),
              2);
    EXPECT_EQ(err.str(), "tapes: this build has no media library (configured with TAPES_MEDIA=OFF); tapes check --deep "
                         "decodes the clips with one\n");
}

} // namespace
