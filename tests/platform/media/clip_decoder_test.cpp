/*
 * Decodes a one-second clip of ten frames a second and checks the pictures, times and sound that
 * come out. Video is read in two ways: frameAt gives the frame on screen at a position, while seek
 * followed by repeated next calls walks the frames until the end. The converter tests then turn
 * planar YUV pictures into RGB rows and compare them with an RGBA decode or with known colours,
 * using rows set further apart than their pixels need.
 */
#include "platform/media/clip_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <stdexcept>
#include <string>

namespace {

using tapes::media::AudioDecoder;
using tapes::media::VideoDecoder;

// The name is not checked here, so a test can also build the path of a file that does not exist.
std::string mediaFixture(const std::string& name) {
    return std::string(TAPES_SOURCE_DIR) + "/tests/data/media/" + name;
}

TEST(VideoDecoder, GivesTheFrameOnScreenAtAPositionForwardAndBack) {
    VideoDecoder decoder(mediaFixture("one_second.mp4")); // 64x36, 10 frames a second
    const auto* frame = decoder.frameAt(0.55);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 36);
    EXPECT_EQ(frame->pixels.size(), 64u * 36u * 4u);
    EXPECT_GT(frame->time, 0.4);
    // The allowance of 0.03 s covers a frame shown up to a quarter of its 0.1 s early, which is
    // 0.025 s.
    EXPECT_LE(frame->time, 0.55 + 0.03);
    EXPECT_EQ(frame->pixels[3], 255) << "opaque";

    const auto serial = decoder.serial();
    EXPECT_NEAR(decoder.frameAt(0.56)->time, frame->time, 1e-9) << "the same frame is still on screen";
    // The serial changes with the picture, so an equal one means no new frame was taken.
    EXPECT_EQ(decoder.serial(), serial);

    const auto* earlier = decoder.frameAt(0.1);
    ASSERT_NE(earlier, nullptr);
    EXPECT_LE(earlier->time, 0.1 + 0.03);
    // Going back gives a new picture, and the serial still goes up; it does not return to the
    // value it had for an earlier frame.
    EXPECT_GT(decoder.serial(), serial);

    // The clip lasts 1 s and its last frame is at 0.9 s; a position beyond the end gives that
    // frame, not null.
    const auto* past = decoder.frameAt(5.0);
    ASSERT_NE(past, nullptr);
    EXPECT_GT(past->time, 0.8) << "past the end the last frame stays";
}

TEST(VideoDecoder, APictureTakenAQuarterFrameEarlyIsNotGoingBack) {
    VideoDecoder decoder(mediaFixture("one_second.mp4"));
    // With a quarter of a frame added, 0.48 becomes 0.505, so the frame of 0.5 s is already due.
    ASSERT_NE(decoder.frameAt(0.48), nullptr);
    EXPECT_NEAR(decoder.frameAt(0.48)->time, 0.5, 1e-6) << "the frame of 0.5 s is due a little early";
    const auto serial = decoder.serial();
    // The frame held is now later than the position asked for. Comparing the two times alone would
    // take this for a step back and decode again from the key frame.
    EXPECT_NEAR(decoder.frameAt(0.49)->time, 0.5, 1e-6);
    EXPECT_EQ(decoder.serial(), serial) << "the same picture, not decoded again from the key frame";
}

TEST(VideoDecoder, ReadsFrameAfterFrameFromASeekAsPlanarYuv) {
    VideoDecoder decoder(mediaFixture("one_second.mp4"), tapes::media::PixelLayout::Yuv420);
    tapes::media::VideoFrame frame;
    decoder.seek(0.55);
    // Given the position, next passes over the frames before the one on screen then, so the first
    // one returned is that of 0.5 s.
    ASSERT_TRUE(decoder.next(frame, 0.55));
    EXPECT_NEAR(frame.time, 0.5, 1e-6) << "the frame on screen at 0.55 s comes first";
    EXPECT_EQ(frame.layout, tapes::media::PixelLayout::Yuv420);
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_NE(frame.plane(plane), nullptr);
        // The two chroma planes are half as wide as the picture, 32 for 64. A pitch may be larger
        // than that, as rows can be padded.
        EXPECT_GE(frame.pitch(plane), plane == 0 ? 64 : 32) << "rows of at least the plane's width";
    }
    // The frame already read counts as the first; the loop adds 0.6, 0.7, 0.8 and 0.9, which makes
    // five.
    std::vector<double> times{frame.time};
    while (decoder.next(frame))
        times.push_back(frame.time);
    ASSERT_EQ(times.size(), 5u) << "0.5 to 0.9 s, then the end";
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.1, 1e-6);
    // The decoder has been read to its end here, and a seek has to make it give frames again.
    decoder.seek(0.0);
    ASSERT_TRUE(decoder.next(frame));
    EXPECT_NEAR(frame.time, 0.0, 1e-6) << "back to the start";
}

TEST(VideoDecoder, NamesTheFileItCannotOpen) {
    // The first file is missing; the second exists but is no media, so it fails later, when its
    // content is read.
    for (const char* name : {"no_such_clip.mp4", "not_media.mp4"}) {
        try {
            VideoDecoder decoder(mediaFixture(name));
            ADD_FAILURE() << name << " opened";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

TEST(AudioDecoder, DecodesStereoFromASeekPositionToTheEnd) {
    ASSERT_TRUE(tapes::media::hasAudioStream(mediaFixture("one_second.mp4")));
    EXPECT_FALSE(tapes::media::hasAudioStream(mediaFixture("still_image.png")));
    AudioDecoder decoder(mediaFixture("one_second.mp4"));
    decoder.seek(0.5);
    std::vector<std::int16_t> samples;
    // Each call adds to samples, so an empty body is enough to collect everything from the seek to
    // the end.
    while (decoder.decode(samples)) {
    }
    // Left and right samples alternate, hence the division by 2 before the one by the rate.
    const double seconds = static_cast<double>(samples.size()) / 2.0 / AudioDecoder::kSampleRate;
    EXPECT_NEAR(seconds, 0.5, 0.1);
    // The position is a time in the clip, not the time since the seek: 0.5 + 0.5 is 1.
    EXPECT_NEAR(decoder.position(), 1.0, 0.1);
}

} // namespace

namespace {

TEST(PictureConverter, WritesAYuvPictureAsRgbInTheByteOrderAsked) {
    VideoDecoder rgba(mediaFixture("one_second.mp4"));
    const auto* reference = rgba.frameAt(0.3);
    ASSERT_NE(reference, nullptr);
    VideoDecoder yuv(mediaFixture("one_second.mp4"), tapes::media::PixelLayout::Yuv420);
    tapes::media::VideoFrame frame;
    yuv.seek(0.3);
    ASSERT_TRUE(yuv.next(frame, 0.3));
    // Both decoders must be at the same frame, or the comparison of colours below would mean
    // nothing.
    ASSERT_NEAR(frame.time, reference->time, 1e-6);

    using Order = tapes::media::PictureConverter::ByteOrder;
    struct Case {
        Order order;
        int red, green, blue; // byte offsets in a pixel
    };
    const Case cases[] = {
        {Order::Bgrx, 2, 1, 0}, {Order::Bgra, 2, 1, 0}, {Order::Rgbx, 0, 1, 2}, {Order::Rgba, 0, 1, 2}};
    tapes::media::PictureConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        // For 64 pixels this is 272 bytes, 16 more than the row holds, so a converter that ignored
        // the pitch would put every row after the first in the wrong place.
        const int pitch = frame.width * 4 + 16; // rows apart by more than a row's pixels
        std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(frame.height));
        ASSERT_TRUE(converter.convert(frame, c.order, out.data(), pitch));
        int worst = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t* got = out.data() + y * pitch + x * 4;
                const std::uint8_t* want = reference->pixels.data() + (y * frame.width + x) * 4;
                // The reference is in RGBA order, so its offsets are fixed; those of the output
                // come from the case. One worst value for the whole picture gives a single failure
                // instead of thousands.
                worst = std::max({worst, std::abs(got[c.red] - want[0]), std::abs(got[c.green] - want[1]),
                                  std::abs(got[c.blue] - want[2])});
            }
        }
        EXPECT_LE(worst, 6) << "the same colours as the RGBA decode";
    }
    tapes::media::VideoFrame rgbaFrame;
    rgbaFrame.layout = tapes::media::PixelLayout::Rgba;
    rgbaFrame.width = 2;
    rgbaFrame.height = 2;
    // 2x2 pixels of 4 bytes fit exactly, so the refusal is not for want of room.
    std::vector<std::uint8_t> small(16);
    EXPECT_FALSE(converter.convert(rgbaFrame, Order::Bgrx, small.data(), 8)) << "only YUV pictures";
}

} // namespace

namespace {

// The window converts a picture at the size it is shown at, in one call: the colours stay where they are in the
// picture, every pixel of the rectangle asked for is written, and nothing beyond its rows' width.
TEST(PictureConverter, ScalesToTheSizeItIsShownAt) {
    // 64x36, its left half red and its right half green (BT.601, limited range).
    constexpr int kWidth = 64;
    constexpr int kHeight = 36;
    // The three planes lie one after another: 64 * 36 = 2304 bytes of Y, then 32 * 18 = 576 each
    // of U and V.
    std::vector<std::uint8_t> planes(kWidth * kHeight + 2 * (kWidth / 2) * (kHeight / 2));
    tapes::media::VideoFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.layout = tapes::media::PixelLayout::Yuv420;
    // The frame only points into the vector, which must therefore keep its size until the last
    // conversion.
    frame.planes[0] = planes.data();
    frame.planes[1] = planes.data() + kWidth * kHeight;
    frame.planes[2] = frame.planes[1] + (kWidth / 2) * (kHeight / 2);
    frame.pitches[0] = kWidth;
    frame.pitches[1] = frame.pitches[2] = kWidth / 2;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            planes[y * kWidth + x] = x < kWidth / 2 ? 81 : 145;
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            // Chroma has half the columns, so the border at column 32 of the picture is at column
            // 16 here.
            const bool left = x < kWidth / 4;
            planes[kWidth * kHeight + y * (kWidth / 2) + x] = left ? 90 : 54;                                 // U
            planes[kWidth * kHeight + (kWidth / 2) * (kHeight / 2) + y * (kWidth / 2) + x] = left ? 240 : 34; // V
        }
    }
    struct Size {
        int width, height;
    };
    // The same size, larger, smaller and odd ones; 0x0 asks for the picture's own size.
    const Size sizes[] = {{64, 36}, {96, 54}, {1280, 720}, {32, 18}, {97, 55}, {0, 0}};
    tapes::media::PictureConverter converter;
    using Order = tapes::media::PictureConverter::ByteOrder;
    for (const auto& size : sizes) {
        const int width = size.width ? size.width : kWidth;
        const int height = size.height ? size.height : kHeight;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const int pitch = width * 4 + 32;
        // The fill makes stray writes visible in the padding, and a row left unwritten too: 0x5A
        // is 90, which fails the check for more than 200.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * height, 0x5A);
        ASSERT_TRUE(converter.convert(frame, Order::Bgrx, out.data(), pitch, size.width, size.height));
        const auto pixel = [&](int x, int y) { return out.data() + y * pitch + x * 4; };
        for (int y = 0; y < height; ++y) {
            // An eighth of the width in from each side, columns 8 and 55 of 64, keeps clear of the
            // middle, where scaling blends the two colours.
            const std::uint8_t* red = pixel(width / 8, y);
            const std::uint8_t* green = pixel(width - 1 - width / 8, y);
            EXPECT_GT(red[2], 200);
            EXPECT_LT(red[1], 60);
            EXPECT_GT(green[1], 200);
            EXPECT_LT(green[2], 60);
            for (int x = width * 4; x < pitch; ++x)
                ASSERT_EQ(out[static_cast<std::size_t>(y) * pitch + x], 0x5A) << "written past the row at " << y;
        }
    }
}

} // namespace
