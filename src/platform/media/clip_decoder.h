// Decoding clip media with FFmpeg for the desktop player: video frames (RGBA or planar YUV 4:2:0) at a given
// position or one after another, and the sound track as interleaved 16-bit stereo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SwsContext;

namespace tapes::media {

/// How a decoded picture's pixels are laid out.
enum class PixelLayout {
    Rgba,   ///< 4 bytes a pixel, rows `width * 4` bytes apart
    Yuv420, ///< planes Y (width x height), U and V (half width x half height, rounded up), one after another
};

/// One decoded picture. Moved, never copied: its plane pointers point into its own buffer.
struct VideoFrame {
    VideoFrame() = default;
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;
    VideoFrame(VideoFrame&&) noexcept = default;
    VideoFrame& operator=(VideoFrame&&) noexcept = default;

    int width = 0;
    int height = 0;
    double time = 0.0; ///< seconds from the start of the clip
    PixelLayout layout = PixelLayout::Rgba;
    /// The pixels when converted; a YUV picture the decoder gave as such is not copied but shared (`shared`).
    std::vector<std::uint8_t> pixels;
    std::shared_ptr<const void> shared;
    const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int pitches[3] = {0, 0, 0};

    /// Plane `index` (0 for RGBA; 0, 1, 2 = Y, U, V for YUV) and the bytes between its rows.
    [[nodiscard]] const std::uint8_t* plane(int index) const { return planes[index < 0 || index > 2 ? 0 : index]; }
    [[nodiscard]] int pitch(int index) const { return pitches[index < 0 || index > 2 ? 0 : index]; }
};

/// Reads the first video stream of a file. Going forward decodes on; going back (or far ahead) seeks.
class VideoDecoder {
public:
    /// Throws std::runtime_error naming the file when it cannot be opened or has no decodable video.
    explicit VideoDecoder(const std::string& path, PixelLayout layout = PixelLayout::Rgba);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// Seconds between frames (from the stream's frame rate; 1/25 when it gives none).
    [[nodiscard]] double frameStep() const;

    // One frame after another (for a reader that decodes ahead). Do not mix with frameAt.

    /// Goes to `seconds`: the next frames start at the one on screen then.
    void seek(double seconds);
    /// Decodes the next frame into `out` (its buffer is reused), passing over frames that are over before
    /// `notBefore`. False at the end of the stream.
    bool next(VideoFrame& out, double notBefore = 0.0);

    /// The frame on screen at `seconds`: the last one starting at or before it (the first frame before the
    /// first timestamp, the last frame past the end). Null only if the file yields no frame at all.
    const VideoFrame* frameAt(double seconds);
    /// Bumped each time frameAt hands out a different picture (to know when to upload it again).
    [[nodiscard]] std::uint64_t serial() const { return m_serial; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    VideoFrame m_frame;
    bool m_haveFrame = false;
    std::uint64_t m_serial = 0;
};

/// Reads the first audio stream of a file, converted to interleaved signed 16-bit stereo at kSampleRate.
class AudioDecoder {
public:
    static constexpr int kSampleRate = 48000;

    /// Throws std::runtime_error naming the file when it cannot be opened or has no decodable audio.
    explicit AudioDecoder(const std::string& path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    /// Goes to `seconds`; the next decode starts there (samples before it are dropped).
    void seek(double seconds);
    /// Appends the next stretch of sound to `out` (two samples a frame). False at the end of the stream.
    bool decode(std::vector<std::int16_t>& out);
    /// Clip time of the next sample decode() will give.
    [[nodiscard]] double position() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// Turns planar YUV 4:2:0 pictures into 32-bit RGB pixels at the size they are shown at, written straight where
/// they are wanted (a texture's memory): one step from the decoder's picture to the pixels on screen, so that a
/// renderer neither converts, nor copies, nor stretches them again. Colours as the desktop renderer's own
/// conversion gives them: BT.601 up to 576 lines of the picture, BT.709 above, limited range.
class PictureConverter {
public:
    /// The order of a pixel's four bytes in memory.
    enum class ByteOrder {
        Bgrx, ///< blue, green, red, unused (32-bit 0xXXRRGGBB on a little-endian machine)
        Bgra,
        Rgbx,
        Rgba,
    };

    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    /// Writes `frame` (Yuv420) as `width` x `height` pixels in `order` to `out`, rows `pitch` bytes apart, scaled
    /// (bilinear) when that is not the frame's own size; 0 for either keeps the frame's. False when the frame is not
    /// YUV or cannot be converted.
    bool convert(const VideoFrame& frame, ByteOrder order, std::uint8_t* out, int pitch, int width = 0, int height = 0);

private:
    // FFmpeg's scaler has fast (SIMD) code for scaling planar YUV and for converting YUV to RGB at one size, not
    // for both at once: a scaled picture is scaled as YUV into `m_scaled`, then converted (about 0.5 ms for a
    // 854x480 picture shown at 1280x720, against 0.85 ms in one call, on one core of the machine it was written on).
    SwsContext* m_scaler = nullptr;    ///< YUV to YUV at the shown size
    SwsContext* m_converter = nullptr; ///< YUV to RGB at the shown size
    std::vector<std::uint8_t> m_scaled;
    int m_matrix = -1; ///< the colour matrix m_converter was set to
};

/// Whether the file has an audio stream (without opening a decoder).
bool hasAudioStream(const std::string& path);

} // namespace tapes::media
