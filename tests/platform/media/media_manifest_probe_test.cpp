#include "platform/engine/media_manifest.h"
#include "platform/media/ffmpeg_media_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The manifest is how the browser build learns what FFmpeg reads: it must hand back FFmpeg's own numbers and
// reasons, bit for bit.
TEST(MediaManifest, GivesBackWhatTheFfmpegProbeReads) {
    const std::string folder = std::string(TAPES_SOURCE_DIR) + "/tests/data/media";
    tapes::media::FfmpegMediaProbe ffmpeg;
    tapes::engine::ManifestMediaProbe manifest(folder, tapes::engine::writeMediaManifest(folder, ffmpeg),
                                               "durations.json");
    // Every clip of the folder, the hostile ones among them: each length, and each refusal word for word.
    std::size_t readable = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".mp4")
            continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::string probed;
        std::string read;
        const auto fromFile = ffmpeg.durationSeconds(path, probed);
        const auto fromManifest = manifest.durationSeconds(path, read);
        EXPECT_EQ(fromFile, fromManifest);
        EXPECT_EQ(probed, read);
        readable += fromFile ? 1 : 0;
    }
    EXPECT_GE(readable, 2u);
    EXPECT_EQ(manifest.durations().size(), readable);
}

} // namespace
