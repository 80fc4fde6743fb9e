// Real footage made into the game's delivery clip (`tapes import`): a camera file read by the FFmpeg libraries,
// judged and planned here, converted by the `ffmpeg` program, and the result checked as every clip is.
//
// The delivery clip: H.264 (yuv420p) with even dimensions, at most 1920x1080, at a constant 25 or 30 pictures a
// second, a key frame at 0, the index before the media data; AAC 48 kHz stereo at -16 LUFS integrated with a true
// peak at most -1 dBTP (EBU R128, measured in a first pass, applied in the second).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tapes::media {

/// The formats a source may be read as (FFmpeg's demuxer names), each with what messages call it: MOV/MP4,
/// Matroska/WebM, MPEG program stream, MPEG transport stream, AVI. A file is probed for its format, and one that
/// reads as anything else (an HLS playlist, a concatenation script, an image sequence) is refused before it is
/// opened: those would open other files.
struct FootageFormat {
    const char* demuxer;
    const char* name;
};
[[nodiscard]] const std::vector<FootageFormat>& footageFormats();

/// What a source file holds, as far as the conversion needs to know.
struct FootageSource {
    std::string path;
    std::string demuxer;    ///< FFmpeg's name of the format it is read as (one of footageFormats())
    std::string formatName; ///< what messages call it ("MPEG program stream")
    double seconds = 0.0;   ///< its length (its pictures', where the file states that)
    int videoStream = -1;   ///< stream index
    std::string videoCodec;
    int width = 0; ///< the coded picture
    int height = 0;
    double pixelAspect = 1.0; ///< a pixel's width over its height (anamorphic video: not 1)
    int rotation = 0;         ///< the quarter turns clockwise its header asks for, in degrees: 0, 90, 180, 270
    double frameRate = 0.0;   ///< pictures a second, on average; 0 when the file gives none
    bool interlaced = false;
    std::string colourMatrix; ///< as the file tags it: "bt709", "bt601", "bt2020" or "" (untagged)
    int audioStream = -1;     ///< the sound taken (the default track, else the best), -1: none
    std::string audioCodec;
    int audioChannels = 0;
    int audioTracks = 0; ///< sound tracks in the file
};

/// Reads the file at `path` with the FFmpeg libraries: its format (probed from its content; refused when it is not
/// one of footageFormats()), its streams, its rotation, and the first picture and sound of the streams taken,
/// decoded. Nothing, with `error` set to one line, when it cannot be read, has no picture (a video stream), lasts
/// longer than a clip may (an hour) or does not say how long it lasts, or its picture or sound does not decode.
[[nodiscard]] std::optional<FootageSource> readFootage(const std::string& path, std::string& error);

/// How a picture that is taller than it is wide (a phone held upright) is made a clip, which is wider.
enum class FootageFit {
    Refuse, ///< it is refused
    Pad,    ///< it is put in the middle of a 16:9 picture, with black bars on both sides
};

/// What the delivery clip will be.
struct DeliveryPlan {
    int pictureWidth = 0; ///< the source's picture scaled to (turned upright, square pixels, even)
    int pictureHeight = 0;
    int width = 0; ///< the clip's pictures: the picture, or the 16:9 frame it is padded into
    int height = 0;
    int frameRate = 25;      ///< 25 or 30
    double seconds = 0.0;    ///< the clip's length
    bool silent = false;     ///< the source has no sound: the clip gets a silent track
    std::string inMatrix;    ///< the colour matrix the source is read with
    std::string outMatrix;   ///< and the clip is written with ("bt709" above 576 lines, else "bt601")
    int maxBitrateKbits = 0; ///< of the picture
};

/// 25 or 30: the delivery rate that a source of `rate` pictures a second keeps best (25 for 25, 50, 24 and 23.976;
/// 30 for 30, 29.97, 60 and 120; 25 when it gives none).
[[nodiscard]] int deliveryFrameRate(double rate);

/// The delivery clip for `source`: its picture turned by its rotation, its pixels made square, scaled down (never
/// up) to fit 1920x1080 with its shape kept, with even dimensions. Nothing, with `error` saying why and what to do,
/// when the picture is taller than it is wide and `fit` is FootageFit::Refuse.
[[nodiscard]] std::optional<DeliveryPlan> planDelivery(const FootageSource& source, FootageFit fit, std::string& error);

/// The loudness the delivery clip's sound is brought to, and the true peak it stays under.
inline constexpr double kTargetLoudness = -16.0; ///< LUFS, integrated
inline constexpr double kTruePeakCeiling = -1.0; ///< dBTP
/// The measured loudness of a sound (EBU R128), as FFmpeg's loudnorm filter reports it.
struct Loudness {
    double integrated = 0.0; ///< LUFS
    double truePeak = 0.0;   ///< dBTP
    double range = 0.0;      ///< LU
    double threshold = 0.0;  ///< LUFS: the relative gate
    double offset = 0.0;     ///< dB: what is left to the target after normalising
};
/// Reads the last loudness report of FFmpeg's loudnorm filter (print_format=json) out of what `ffmpeg` printed; the
/// "input_*" values by default, the "output_*" ones with `output`. Nothing when there is none or a value is not a
/// finite number (silence measures "-inf").
[[nodiscard]] std::optional<Loudness> readLoudnessReport(const std::string& printed, bool output = false);

/// The `ffmpeg` arguments of each pass, for a source of `source`, planned as `plan`, written to `target` (a file
/// name; "file:" is put before it). Pass one measures the sound; pass two, given the measurement (or nothing for
/// silence), writes the clip.
[[nodiscard]] std::vector<std::string> measureArguments(const FootageSource& source);
[[nodiscard]] std::vector<std::string> convertArguments(const FootageSource& source, const DeliveryPlan& plan,
                                                        const std::optional<Loudness>& measured,
                                                        const std::string& target, unsigned threads);

/// What a conversion did to the sound: its loudness before, and after as the normalisation reckons it (nothing for
/// silence, or sound left as it was).
struct SoundLevels {
    std::optional<Loudness> measured;
    std::optional<Loudness> applied;
};

/// Runs the two passes with the `ffmpeg` program found on PATH (no shell: the arguments go as they are), writing
/// the clip to `target`. Tells each step to `step` ("measuring the sound's loudness"). `stopRequested` is asked
/// every tenth of a second; when it says yes, ffmpeg is stopped. Nothing when the clip is written (and `levels`
/// filled in); else why not (ffmpeg missing, its last lines of error, "stopped").
[[nodiscard]] std::optional<std::string> convertFootage(const FootageSource& source, const DeliveryPlan& plan,
                                                        const std::string& target,
                                                        const std::function<void(const std::string&)>& step,
                                                        const std::function<bool()>& stopRequested,
                                                        SoundLevels& levels);

/// Why the file at `path` is not a delivery clip as tapes import writes them, or nothing: read as every clip is
/// (media::openMediaFile, ClipPlayer's limits), H.264 yuv420p with even dimensions at 25 or 30 fps, a key frame at
/// 0, its index (the MP4 movie box) before its media data, AAC 48 kHz stereo, and every frame decoding
/// (media::findDamage, what `tapes check --deep` asks).
[[nodiscard]] std::optional<std::string> checkDeliveryClip(const std::string& path);

} // namespace tapes::media
