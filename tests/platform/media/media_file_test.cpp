#include "platform/media/clip_decoder.h"
#include "platform/media/ffmpeg_media_probe.h"
#include "platform/media/media_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string mediaFixture(const std::string& name) {
    return std::string(TAPES_SOURCE_DIR) + "/tests/data/media/" + name;
}

/// A folder under the test's working directory, removed afterwards; paths into it are relative, as media paths
/// under a relative --media folder are.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) : m_path(name) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The probe and both decoders open a file through the one path: a name that reads like an FFmpeg protocol
// ("http:", "pipe:", "subfile,,0,10,:") is a file of that name for all of them.
TEST(MediaFile, ANameThatLooksLikeAProtocolIsAFileForTheProbeAndBothDecoders) {
    for (const std::string folder : {"http:clips", "pipe:clips", "subfile,,0,10,:clips"}) {
        SCOPED_TRACE(folder);
        ScratchFolder scratch(folder);
        const std::string clip = (scratch.path() / "one_second.mp4").string();
        fs::copy_file(mediaFixture("one_second.mp4"), clip);

        std::string error;
        EXPECT_TRUE(tapes::media::openMediaFile(clip, error)) << error;
        tapes::media::FfmpegMediaProbe probe;
        const auto duration = probe.durationSeconds(clip, error);
        ASSERT_TRUE(duration) << error;
        EXPECT_NEAR(*duration, 1.0, 0.05);
        tapes::media::VideoDecoder video(clip);
        EXPECT_NE(video.frameAt(0.5), nullptr);
        EXPECT_TRUE(tapes::media::hasAudioStream(clip));
        tapes::media::AudioDecoder audio(clip);
        std::vector<std::int16_t> samples;
        EXPECT_TRUE(audio.decode(samples));
    }
}

TEST(MediaFile, APlaylistThatNamesAnotherProtocolDoesNotOpen) {
    ScratchFolder scratch("media_file_playlist");
    const std::string playlist = (scratch.path() / "remote.m3u8").string();
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
                               "http://127.0.0.1:9/segment.ts\n#EXT-X-ENDLIST\n";
    std::string error;
    EXPECT_FALSE(tapes::media::openMediaFile(playlist, error));
    EXPECT_FALSE(error.empty());
    EXPECT_THROW(tapes::media::VideoDecoder{playlist}, std::runtime_error);
    EXPECT_FALSE(tapes::media::hasAudioStream(playlist));
}

TEST(MediaFile, SaysWhyAFileDoesNotOpen) {
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"no_such_clip.mp4", "No such file or directory"},
                          Case{"not_media.mp4", "Invalid data found when processing input"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(tapes::media::openMediaFile(mediaFixture(c.name), error));
        EXPECT_EQ(error, c.reason);
    }
}

} // namespace
