#include "platform/engine/media_manifest.h"
#include "platform/media/ffmpeg_media_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The manifest is how the browser build learns what FFmpeg reads: it must hand back FFmpeg's own numbers and
// reasons, bit for bit.
TEST(MediaManifest, GivesBackWhatTheFfmpegProbeReads) {
    const std::string folder = std::string(TAPES_SOURCE_DIR) + "/tests/data/media";
    tapes::media::FfmpegMediaProbe ffmpeg;
    tapes::engine::ManifestMediaProbe manifest(folder, tapes::engine::writeMediaManifest(folder, ffmpeg),
                                               "durations.json");
    for (const char* name : {"one_second.mp4", "not_media.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        std::string probed;
        std::string read;
        const auto fromFile = ffmpeg.durationSeconds(path, probed);
        const auto fromManifest = manifest.durationSeconds(path, read);
        EXPECT_EQ(fromFile, fromManifest);
        EXPECT_EQ(probed, read);
    }
    EXPECT_EQ(manifest.durations().size(), 1u);
}

} // namespace
