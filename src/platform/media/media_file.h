// The one way this program opens a media file with FFmpeg: the media probe, both clip decoders and the whole-file
// check go through it, so that each refuses the same files for the same reasons before anything is decoded.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct AVCodecContext;
struct AVFormatContext;

namespace tapes::media {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
/// An open demuxer; closing it frees it.
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

/// The one demuxer a clip is read with: FFmpeg's MP4 and QuickTime demuxer, whose name is this whole list. A
/// clip is never probed for its kind, so no other demuxer (a playlist, a concatenation, an image sequence) ever
/// reads one.
inline constexpr const char* kClipDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";

/// How far the lengths a clip states (its container's, its streams') and the length its data decodes to may
/// differ, in seconds: a container's length is rounded to its time scale, the sound track ends a little before
/// or after the pictures, and the last packet's length is not always stated.
inline constexpr double kLengthTolerance = 0.1;

/// Opens the local file at `path` as an MP4 or MOV clip and reads its stream information (from the container's
/// header when that states it all, else by decoding the first packets, with no decoder let make a picture larger
/// than a clip's). The path is only ever a file name (a name such as "http:x" or "pipe:0" is a file of that name),
/// and the file may open no other file, protocol or demuxer. Null on failure, with `error` set to one line:
/// FFmpeg's reason when the file cannot be read ("No such file or directory"), or why it is no clip the game may
/// play, by ClipPlayer's limits ("its pictures are 8192x8192; a clip's pictures are at most 1920x1080").
FormatContextPtr openMediaFile(const std::string& path, std::string& error);

/// Reads the first packet of the clip's video and that video's own header in it (an H.264 picture's sequence
/// header, say), which may give another picture size than the container does: why that size may not be played,
/// or nothing (also when the codec has no header to read). Moves the demuxer on: for a file opened to be checked.
std::optional<std::string> checkCodedPictureSize(AVFormatContext& context);

/// The length, in seconds, the game times a clip by (see clipLength in media_file.cpp for the rule), or nothing
/// when neither the container nor any video or audio stream states one.
std::optional<double> clipLength(const AVFormatContext& context);
/// The container's own statement of its length, in seconds, if it makes one.
std::optional<double> containerLength(const AVFormatContext& context);

/// Why a picture of `width` x `height` may not be shown in a clip, or nothing.
std::optional<std::string> checkPictureSize(int width, int height);
/// Sets up a decoder as every decoder of clips is: it refuses to make a picture of more pixels than a clip's
/// largest (whatever size the data claims), and decodes on the calling thread only.
void limitDecoder(AVCodecContext& codec);

/// FFmpeg's text for one of its error codes.
std::string ffmpegErrorText(int errorCode);

} // namespace tapes::media
