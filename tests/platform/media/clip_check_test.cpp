// The whole-file check of clips: damaged copies of a small clip, made here, each found with the time where it
// breaks; whole clips pass; of several files, the first damaged one in their order is named.
#include "platform/media/clip_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tapes::media::findDamage;
using tapes::media::findFirstDamaged;

const std::string kClip = std::string(TAPES_SOURCE_DIR) + "/tests/data/media/one_second.mp4";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The clip's bytes, to be damaged and written to a scratch folder.
class Damaged : public ::testing::Test {
protected:
    // A folder of each test's own: CTest runs the tests of this file side by side.
    Damaged()
        : m_folder(std::string("clip_check_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          bytes(readBytes(kClip)) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    ~Damaged() override { fs::remove_all(m_folder); }

    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    /// Where the clip's sample data starts: after the header of its "mdat" box.
    [[nodiscard]] std::size_t mediaData() const {
        const std::size_t box = bytes.find("mdat");
        EXPECT_NE(box, std::string::npos);
        return box + 4;
    }

    fs::path m_folder;
    std::string bytes;
};

TEST_F(Damaged, AWholeClipDecodesInFull) {
    const auto damage = findDamage(kClip);
    EXPECT_FALSE(damage) << damage->reason;
}

TEST_F(Damaged, AClipCutToAThirdIsFoundWhereItsDataStops) {
    const auto damage = findDamage(write("third.mp4", bytes.substr(0, bytes.size() / 3)));
    ASSERT_TRUE(damage);
    EXPECT_LT(damage->seconds, 0.5);
    EXPECT_NE(damage->reason.find("video"), std::string::npos) << damage->reason;
}

TEST_F(Damaged, ACutAnywhereInTheSampleDataIsFound) {
    for (std::size_t end = mediaData() + 1; end < bytes.size(); end += 61) {
        SCOPED_TRACE(end);
        const auto damage = findDamage(write("cut.mp4", bytes.substr(0, end)));
        ASSERT_TRUE(damage);
        EXPECT_GE(damage->seconds, 0.0);
        EXPECT_LE(damage->seconds, 1.0);
    }
}

TEST_F(Damaged, RandomBytesInThePictureOfTheKeyFrameAreFoundAtItsTime) {
    // The key frame comes first in the sample data: its first few hundred bytes are the encoder's notes, then
    // the picture itself.
    std::mt19937 random(11);
    std::string noisy = bytes;
    for (std::size_t i = mediaData() + 800; i < mediaData() + 1000; ++i)
        noisy[i] = static_cast<char>(random() & 0xFF);
    const auto damage = findDamage(write("noise.mp4", noisy));
    ASSERT_TRUE(damage);
    EXPECT_DOUBLE_EQ(damage->seconds, 0.0);
    EXPECT_EQ(damage->reason.rfind("the video does not decode: Invalid data found when processing input (", 0), 0u)
        << damage->reason;
}

TEST_F(Damaged, AFileThatIsNotMediaDoesNotOpen) {
    const auto damage = findDamage(write("text.mp4", "just some text, not a clip\n"));
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->reason,
              "it does not open: Invalid data found when processing input (a clip is an MP4 or MOV file)");
}

// The hostile clips of tests/data/media/hostile the whole-file check names, and where; and those that play.
TEST(ClipCheck, ComparesTheLengthItDecodesToWithTheLengthsTheClipStates) {
    struct Case {
        const char* name;
        std::optional<double> at; ///< nothing: it decodes in full
        std::string reason;
    };
    const Case cases[] = {
        // The game times it by its tracks' 1 s and plays it in full, but its container (what a browser may go
        // by) says 0.2 s.
        {"mvhd_short.mp4", 0.2, "its container states 0.20 s, but it decodes to 1.00 s"},
        // Its tracks say 0.2 s: the game would cut it there.
        {"mdhd_short.mp4", 0.2, "it decodes to 1.00 s, but the game would time it by the 0.20 s it states"},
        {"mvhd_forever.mp4", 0.0,
         "it does not open: it states a length of 4294967295.00 s; a clip lasts at most 3600 s"},
        {"audio_only.mp4", 0.0, "it does not open: it holds no video stream; a clip is a video, with or without sound"},
        // Refused by its video's own header, before any decoder sets up for 16000x16000.
        {"huge_sps.mp4", 0.0, "its pictures are 16000x16000; a clip's pictures are at most 1920x1080"},
        {"picture_8192.mp4", 0.0,
         "it does not open: its pictures are 8192x8192; a clip's pictures are at most 1920x1080"},
        {"one_fps.mp4", std::nullopt, ""},
        {"variable_rate.mp4", std::nullopt, ""},
        {"edge_1920x1080.mp4", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto damage = findDamage(std::string(TAPES_SOURCE_DIR) + "/tests/data/media/hostile/" + c.name);
        ASSERT_EQ(damage.has_value(), c.at.has_value()) << (damage ? damage->reason : "");
        if (!damage)
            continue;
        EXPECT_NEAR(damage->seconds, *c.at, 1e-6);
        EXPECT_EQ(damage->reason, c.reason);
    }
}

TEST_F(Damaged, OfSeveralFilesTheFirstDamagedInTheirOrderIsNamed) {
    const std::string third = write("third.mp4", bytes.substr(0, bytes.size() / 3));
    const std::string text = write("text.mp4", "not a clip");
    for (unsigned workers : {1u, 2u, 4u, 64u}) {
        SCOPED_TRACE(workers);
        EXPECT_FALSE(findFirstDamaged({kClip, kClip, kClip}, workers));
        EXPECT_FALSE(findFirstDamaged({}, workers));
        const auto first = findFirstDamaged({kClip, kClip, text, kClip, third, kClip}, workers);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->index, 2u);
        EXPECT_EQ(first->damage.reason,
                  "it does not open: Invalid data found when processing input (a clip is an MP4 or MOV file)");
    }
}

} // namespace
