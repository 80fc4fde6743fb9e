/*
 * Asks the probe for the length of a real clip and of paths it has to refuse, comparing the exact
 * reason it gives for each. A last test captures stderr to see that reasons come back through the
 * error string alone.
 */
#include "platform/media/ffmpeg_media_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string mediaFixture(const std::string& name) {
    return std::string(TAPES_SOURCE_DIR) + "/tests/data/media/" + name;
}

TEST(FfmpegMediaProbe, ReadsTheDurationOfAClip) {
    tapes::media::FfmpegMediaProbe probe;
    std::string error;
    const auto duration = probe.durationSeconds(mediaFixture("one_second.mp4"), error);
    ASSERT_TRUE(duration.has_value()) << error;
    EXPECT_NEAR(*duration, 1.0, 0.05);
}

struct FailureCase {
    const char* name;
    std::string path;
    std::string error;
};

TEST(FfmpegMediaProbe, ExplainsFilesItCannotTime) {
    // An empty name leaves the path of the media folder itself. The device is one that never ends
    // if read, so it has to be refused by its kind; "pipe:0" would mean standard input if it were
    // taken as a protocol.
    const FailureCase cases[] = {
        {"missing file", mediaFixture("no_such_clip.mp4"), "No such file or directory"},
        {"text with a media name", mediaFixture("not_media.mp4"),
         "Invalid data found when processing input (a clip is an MP4 or MOV file)"},
        {"a still image is no MP4 file", mediaFixture("still_image.png"),
         "Invalid data found when processing input (a clip is an MP4 or MOV file)"},
        {"a directory", mediaFixture(""), "Is a directory"},
        {"a device", "/dev/zero", "not a regular file (a FIFO, socket or device)"},
        {"a protocol name is read as a file name", "pipe:0", "No such file or directory"},
    };
    tapes::media::FfmpegMediaProbe probe;
    // One probe serves all cases, so a failure must not spoil the next call.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(probe.durationSeconds(c.path, error), std::nullopt);
        EXPECT_EQ(error, c.error);
    }
}

TEST(FfmpegMediaProbe, KeepsFfmpegsOwnMessagesOffTheConsole) {
    tapes::media::FfmpegMediaProbe probe;
    std::string error;
    // Starts before both calls, so a file that fails and one that opens must each leave stderr
    // empty.
    testing::internal::CaptureStderr();
    (void)probe.durationSeconds(mediaFixture("not_media.mp4"), error);
    (void)probe.durationSeconds(mediaFixture("one_second.mp4"), error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
