/*
 * Checks the decisions made before ffmpeg converts a camera file: the size, frame rate and colour
 * matrices of the delivery clip, and the argument lists for the measuring and converting runs. The
 * sources are plain structs filled in by hand, so neither a media file nor an ffmpeg process is
 * needed. The loudness report that links the two runs is read from a sample of printed text.
 */
#include "platform/media/footage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tapes::media::DeliveryPlan;
using tapes::media::FootageFit;
using tapes::media::FootageSource;

// A source of 10 s with one video and one audio stream. Callers vary only the stored picture; the
// rotation is in degrees and pixelAspect is a pixel's width over its height.
FootageSource source(int width, int height, double rate = 30.0, int rotation = 0, double pixelAspect = 1.0) {
    FootageSource s;
    s.path = "camera.mov";
    s.demuxer = "mov,mp4,m4a,3gp,3g2,mj2";
    s.seconds = 10.0;
    s.videoStream = 0;
    s.width = width;
    s.height = height;
    s.frameRate = rate;
    s.rotation = rotation;
    s.pixelAspect = pixelAspect;
    s.audioStream = 1;
    return s;
}

struct PlanCase {
    const char* name;
    FootageSource source;
    FootageFit fit;
    // The first pair is the scaled picture, the second the whole frame around it; they differ only
    // where the picture is padded.
    int pictureWidth, pictureHeight, width, height;
};

// The picture is turned upright, its pixels made square and it is scaled down (never up) to fit 1920x1080 with
// its shape, to even sizes; an upright one is padded only when asked.
TEST(Footage, PlansThePictureOfTheDeliveryClip) {
    // The PAL case widens 720 by 64/45 to 1024. 2560x1080 is limited by its width: 1920/2560 is
    // 0.75, and 1080 * 0.75 is 810. The phone's picture is 1080x1920 once turned; scaled by
    // 1080/1920 it is 607.5 wide, made 608, within a frame of 1920. The small upright one keeps
    // its height of 640, and its frame is 640 * 16/9 = 1137.8 wide, made 1138.
    const PlanCase cases[] = {
        {"1080p stays", source(1920, 1080), FootageFit::Refuse, 1920, 1080, 1920, 1080},
        {"4K is scaled down", source(3840, 2160), FootageFit::Refuse, 1920, 1080, 1920, 1080},
        {"small stays small", source(640, 360), FootageFit::Refuse, 640, 360, 640, 360},
        {"odd sizes are made even", source(853, 479), FootageFit::Refuse, 854, 480, 854, 480},
        {"4:3 keeps its shape, by its height", source(1440, 1080), FootageFit::Refuse, 1440, 1080, 1440, 1080},
        {"a wide picture, by its width", source(2560, 1080), FootageFit::Refuse, 1920, 810, 1920, 810},
        {"anamorphic PAL 16:9 gets square pixels", source(720, 576, 25, 0, 64.0 / 45.0), FootageFit::Refuse, 1024, 576,
         1024, 576},
        {"turned upside down keeps its size", source(1280, 720, 30, 180), FootageFit::Refuse, 1280, 720, 1280, 720},
        {"a sideways-stored landscape turned back", source(720, 1280, 30, 90), FootageFit::Refuse, 1280, 720, 1280,
         720},
        {"a phone held upright, padded", source(1920, 1080, 30, 90), FootageFit::Pad, 608, 1080, 1920, 1080},
        {"an upright small picture, padded", source(360, 640, 30, 0), FootageFit::Pad, 360, 640, 1138, 640},
        {"padding asked of a wide picture changes nothing", source(1280, 720), FootageFit::Pad, 1280, 720, 1280, 720},
        {"a square picture is not upright", source(1080, 1080), FootageFit::Refuse, 1080, 1080, 1080, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto plan = tapes::media::planDelivery(c.source, c.fit, error);
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(plan->pictureWidth, c.pictureWidth);
        EXPECT_EQ(plan->pictureHeight, c.pictureHeight);
        EXPECT_EQ(plan->width, c.width);
        EXPECT_EQ(plan->height, c.height);
        // Chroma at half size in both directions, as in 4:2:0 video, needs even sides.
        EXPECT_EQ(plan->width % 2, 0);
        EXPECT_EQ(plan->height % 2, 0);
        EXPECT_LE(plan->width, 1920);
        EXPECT_LE(plan->height, 1080);
    }
}

TEST(Footage, AnUprightPictureIsRefusedUnlessPaddingIsAsked) {
    // The second is stored wide and is upright only once turned by 270 degrees, so the message
    // must give the size as seen, not as stored.
    for (const auto& upright : {source(1080, 1920), source(1920, 1080, 30, 270)}) {
        std::string error;
        EXPECT_FALSE(tapes::media::planDelivery(upright, FootageFit::Refuse, error));
        EXPECT_NE(error.find("1080x1920"), std::string::npos) << error;
        EXPECT_NE(error.find("--fit pad"), std::string::npos) << error;
    }
}

// 25 or 30 pictures a second: whichever the source's rate is a whole multiple (or near one) of.
TEST(Footage, PicksTheDeliveryRateTheSourceKeepsBest) {
    // 50 and 100 are multiples of 25, and 12.5 and 15 are halves of 25 and 30. 57.3 is 1.91 times
    // 30 but 2.29 times 25, so 30 is nearer to a whole multiple. A rate of zero or below, which
    // says nothing, gives 25.
    const std::pair<double, int> cases[] = {
        {25.0, 25}, {50.0, 25},  {100.0, 25}, {24.0, 25},  {23.976, 25}, {12.5, 25}, {30.0, 30}, {29.97, 30},
        {60.0, 30}, {59.94, 30}, {120.0, 30}, {240.0, 30}, {15.0, 30},   {57.3, 30}, {0.0, 25},  {-1.0, 25},
    };
    for (const auto& [rate, delivery] : cases)
        EXPECT_EQ(tapes::media::deliveryFrameRate(rate), delivery) << rate;
}

TEST(Footage, WritesHdInBt709AndSdInBt601ReadingUntaggedVideoByItsSize) {
    std::string error;
    // These sources carry no colour tag, so the matrix to read them with has to come from their
    // size.
    auto sd = source(720, 576);
    auto hd = source(1920, 1080);
    EXPECT_EQ(tapes::media::planDelivery(sd, FootageFit::Refuse, error)->inMatrix, "bt601");
    EXPECT_EQ(tapes::media::planDelivery(sd, FootageFit::Refuse, error)->outMatrix, "bt601");
    EXPECT_EQ(tapes::media::planDelivery(hd, FootageFit::Refuse, error)->inMatrix, "bt709");
    EXPECT_EQ(tapes::media::planDelivery(hd, FootageFit::Refuse, error)->outMatrix, "bt709");
    // 4K tagged BT.2020, written as 1080p BT.709.
    auto uhd = source(3840, 2160);
    // A tag wins over the size for reading, while the matrix for writing follows the size
    // delivered, here 1920x1080.
    uhd.colourMatrix = "bt2020";
    const auto plan = tapes::media::planDelivery(uhd, FootageFit::Refuse, error);
    EXPECT_EQ(plan->inMatrix, "bt2020");
    EXPECT_EQ(plan->outMatrix, "bt709");
}

TEST(Footage, ReadsTheLoudnessReportOfFfmpeg) {
    const std::string printed =
        "[Parsed_loudnorm_2 @ 0x55] \n{\n\t\"input_i\" : \"-23.54\",\n\t\"input_tp\" : "
        "\"-4.10\",\n\t\"input_lra\" : \"6.20\",\n\t\"input_thresh\" : \"-34.00\",\n\t"
        "\"output_i\" : \"-16.02\",\n\t\"output_tp\" : \"-1.50\",\n\t\"output_lra\" : \"5.10\",\n\t"
        "\"output_thresh\" : \"-26.50\",\n\t\"normalization_type\" : \"dynamic\",\n\t"
        "\"target_offset\" : \"0.02\"\n}\n";
    // The braces in the line before must not be mistaken for the start of the report.
    const auto input = tapes::media::readLoudnessReport("some lines before {x}\n" + printed);
    ASSERT_TRUE(input);
    EXPECT_DOUBLE_EQ(input->integrated, -23.54);
    EXPECT_DOUBLE_EQ(input->truePeak, -4.10);
    EXPECT_DOUBLE_EQ(input->range, 6.20);
    EXPECT_DOUBLE_EQ(input->threshold, -34.0);
    EXPECT_DOUBLE_EQ(input->offset, 0.02);
    // With true, the output_ values are read from the same text: -16.02 in place of -23.54.
    const auto output = tapes::media::readLoudnessReport(printed, true);
    ASSERT_TRUE(output);
    EXPECT_DOUBLE_EQ(output->integrated, -16.02);
    // Silence measures -inf: no measurement to apply.
    std::string silent = printed;
    // The first match is the value of input_i, so only the integrated loudness turns infinite, and
    // that alone must void the report.
    silent.replace(silent.find("-23.54"), 6, "-inf");
    EXPECT_FALSE(tapes::media::readLoudnessReport(silent));
    EXPECT_FALSE(tapes::media::readLoudnessReport("no report at all"));
    // The number is beyond the range of a double, and the other fields are absent; the result is
    // no measurement, not an infinite one.
    EXPECT_FALSE(tapes::media::readLoudnessReport("{\"input_i\" : \"-1e999\"}"));
}

// The source's name reaches ffmpeg as one argument after -i, as a file: name; nothing of it goes into the filter
// graph or any other argument, so no name (a filter graph, an option, a protocol) changes what ffmpeg does.
TEST(Footage, TheSourceNameIsOneFileArgumentAndNothingElse) {
    auto camera = source(1920, 1080);
    // The name begins like an option, holds filter graph syntax and uses protocol prefixes, so it
    // would show if it were read as any of these.
    camera.path = "-y;[0:v]movie=/etc/passwd[v];concat:a|b,http:x.mov";
    // Differs both from the helper's default and from what the .mov ending suggests, so finding it
    // after -f shows that it came from the source.
    camera.demuxer = "mpegts";
    std::string error;
    const auto plan = tapes::media::planDelivery(camera, FootageFit::Refuse, error);
    ASSERT_TRUE(plan);
    const tapes::media::Loudness measured{-23.0, -5.0, 4.0, -33.0, 0.5};
    for (const auto& args : {tapes::media::measureArguments(camera),
                             tapes::media::convertArguments(camera, *plan, measured, "media/.x.import-1", 2)}) {
        const auto input = std::find(args.begin(), args.end(), "-i");
        ASSERT_NE(input, args.end());
        // The name after -i is read next, so -i must not be the last argument.
        ASSERT_NE(input + 1, args.end());
        EXPECT_EQ(*(input + 1), "file:" + camera.path);
        // Exactly one argument holds the name; a second would mean that it had also reached a
        // filter or an output option.
        EXPECT_EQ(std::count_if(args.begin(), args.end(),
                                [&](const std::string& arg) { return arg.find("passwd") != std::string::npos; }),
                  1);
        // Read with the demuxer it was probed as, over the file protocol alone.
        const auto format = std::find(args.begin(), args.end(), "-f");
        // The find stops at the first -f, which is the one for the input; a later one would
        // describe the output.
        ASSERT_NE(format, args.end());
        EXPECT_EQ(*(format + 1), "mpegts");
        EXPECT_NE(std::find(args.begin(), args.end(), "-protocol_whitelist"), args.end());
        // ffmpeg applies an option to the next file on its command line, so the whitelist has to
        // come before -i to govern the source.
        EXPECT_LT(std::find(args.begin(), args.end(), "-protocol_whitelist"), input);
    }
}

} // namespace
