// The one way this program opens a media file with FFmpeg: the media probe and both clip decoders go through it.
#pragma once

#include <memory>
#include <string>

struct AVFormatContext;

namespace tapes::media {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
/// An open demuxer; closing it frees it.
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

/// Opens the local file at `path` and reads its stream information (from the container's header when that
/// states it all, else by reading the first packets). The path is only ever a file name (a name
/// such as "http:x" or "pipe:0" is a file of that name), and the file may open no other protocol (a playlist
/// that names a URL fails). Null on failure, with `error` set to FFmpeg's one-line reason ("No such file or
/// directory", "Invalid data found when processing input").
FormatContextPtr openMediaFile(const std::string& path, std::string& error);

/// FFmpeg's text for one of its error codes.
std::string ffmpegErrorText(int errorCode);

} // namespace tapes::media
