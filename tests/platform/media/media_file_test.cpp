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
    for (const Case& c :
         {Case{"no_such_clip.mp4", "No such file or directory"},
          Case{"not_media.mp4", "Invalid data found when processing input (a clip is an MP4 or MOV file)"},
          Case{"still_image.png", "Invalid data found when processing input (a clip is an MP4 or MOV file)"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(tapes::media::openMediaFile(mediaFixture(c.name), error));
        EXPECT_EQ(error, c.reason);
    }
}

std::string hostile(const std::string& name) {
    return mediaFixture("hostile/" + name);
}

/// A media folder holding one file of tests/data/media/hostile under its own name, and beside the folder a real
/// clip at outside/x.mp4, which the playlists among them name as ../../outside/x.mp4 from media/menu/.
class HostileFolder : public ScratchFolder {
public:
    explicit HostileFolder(const std::string& name) : ScratchFolder("media_file_hostile_" + name) {
        fs::create_directories(path() / "media/menu");
        fs::create_directories(path() / "outside");
        fs::copy_file(mediaFixture("one_second.mp4"), path() / "outside/x.mp4");
        fs::copy_file(hostile(name), path() / "media/menu" / name);
        m_clip = (path() / "media/menu" / name).string();
    }
    [[nodiscard]] const std::string& clip() const { return m_clip; }

private:
    std::string m_clip;
};

// Each hostile clip of tests/data/media/hostile is refused, before anything is decoded, by the probe that
// `tapes check` and the loader ask, and (but for the size the video's own header gives) by every open.
TEST(MediaFile, RefusesFilesThatAreNoClipByName) {
    struct Case {
        const char* name;
        std::string error;
        bool headerOnly = false; ///< refused by the video's own header, which only the probe reads
    };
    const std::string notMp4 = "Invalid data found when processing input (a clip is an MP4 or MOV file)";
    const Case cases[] = {
        {"playlist_self.mp4", notMp4},
        {"playlist_outside.mp4", notMp4},
        {"playlist_live.mp4", notMp4},
        {"concat_outside.mp4", notMp4},
        {"audio_only.mp4", "it holds no video stream; a clip is a video, with or without sound"},
        {"huge_sps.mp4", "its pictures are 16000x16000; a clip's pictures are at most 1920x1080", true},
        {"picture_8192.mp4", "its pictures are 8192x8192; a clip's pictures are at most 1920x1080"},
        {"over_1922x1080.mp4", "its pictures are 1922x1080; a clip's pictures are at most 1920x1080"},
        {"fast_240fps.mp4", "its frame rate is 240 fps; a clip's frame rate is from 1 to 120 fps"},
        {"many_streams.mp4", "it holds 9 streams; a clip holds at most 8"},
        {"mvhd_forever.mp4", "it states a length of 4294967295.00 s; a clip lasts at most 3600 s"},
        {"unknown_codec.mp4", "its video's format (\"tape\") has no decoder here"},
    };
    tapes::media::FfmpegMediaProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostileFolder folder(c.name);
        std::string error;
        EXPECT_EQ(probe.durationSeconds(folder.clip(), error), std::nullopt);
        EXPECT_EQ(error, c.error);
        error.clear();
        const bool opened = tapes::media::openMediaFile(folder.clip(), error) != nullptr;
        EXPECT_EQ(opened, c.headerOnly) << error;
        if (!c.headerOnly) {
            EXPECT_EQ(error, c.error);
            EXPECT_THROW(tapes::media::VideoDecoder{folder.clip()}, std::runtime_error);
            EXPECT_THROW(tapes::media::AudioDecoder{folder.clip()}, std::runtime_error);
        }
    }
}

// The size the container states may not be the size the pictures are: the decoders are held to a clip's pixels
// whatever the data claims, so the first picture never comes (and none is allocated).
TEST(MediaFile, ADecoderMakesNoPictureLargerThanAClipsWhateverTheDataClaims) {
    tapes::media::VideoDecoder video(hostile("huge_sps.mp4"));
    EXPECT_EQ(video.frameAt(0.5), nullptr);
    tapes::media::VideoDecoder frames(hostile("huge_sps.mp4"), tapes::media::PixelLayout::Yuv420);
    tapes::media::VideoFrame frame;
    EXPECT_FALSE(frames.next(frame));
}

// The length the game times a clip by: the container's when it agrees with the streams', else the longest
// stream's (what the sample tables hold); the clips at the edges of the limits play.
TEST(MediaFile, TimesAClipByWhatItsStreamsHoldWhenTheContainerDisagrees) {
    struct Case {
        const char* name;
        double seconds;
    };
    const Case cases[] = {
        {"mvhd_short.mp4", 1.0}, // the movie header says 0.2 s: the tracks' 1 s is taken
        {"mdhd_short.mp4", 0.2}, // the tracks say 0.2 s (their data 1 s: the deep check names it)
        {"one_fps.mp4", 3.0},    // three pictures a second apart: the lowest frame rate
        {"variable_rate.mp4", 3.0}, {"edge_1920x1080.mp4", 0.1}, // the largest picture
    };
    tapes::media::FfmpegMediaProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto seconds = probe.durationSeconds(hostile(c.name), error);
        ASSERT_TRUE(seconds) << error;
        EXPECT_NEAR(*seconds, c.seconds, 1e-3);
    }
    tapes::media::VideoDecoder edge(hostile("edge_1920x1080.mp4"));
    const auto* picture = edge.frameAt(0.0);
    ASSERT_NE(picture, nullptr) << "a picture of the largest size decodes";
    EXPECT_EQ(picture->width, 1920);
    EXPECT_EQ(picture->height, 1080);
}

} // namespace
