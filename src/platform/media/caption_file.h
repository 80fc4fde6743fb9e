// Subtitle files as film-makers bring them (SubRip .srt, WebVTT .vtt) read into a clip's caption cues: the times
// as the file gives them, the text without its markup, one line of it per cue.
#pragma once

#include "platform/engine/caption_cues.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::media {

/// A fault in a subtitle file: what() is "FILE:LINE:COLUMN: MESSAGE" (line and column counted from 1, the column in
/// characters), every value in it shown as engine::shownValue shows it.
class CaptionFileError : public std::runtime_error {
public:
    CaptionFileError(const std::string& file, std::size_t line, std::size_t column, const std::string& message);
    [[nodiscard]] std::size_t line() const { return m_line; }
    [[nodiscard]] std::size_t column() const { return m_column; }
    [[nodiscard]] const std::string& message() const { return m_message; }

private:
    std::size_t m_line;
    std::size_t m_column;
    std::string m_message;
};

/// Reads the text of a subtitle file, named `file` in messages: WebVTT when it starts with "WEBVTT" (after a byte
/// order mark, if any), SubRip otherwise. Each cue keeps its times; its text loses its markup (tags such as <i>,
/// <font ...>, <v Name>, <c.red>, WebVTT's <00:00:01.000>, SubRip's {\an8}), has WebVTT's character references
/// decoded (&amp; &lt; &gt; &quot; &apos; &nbsp;; the direction marks &lrm; &rlm; dropped) and its lines joined
/// by one space. A cue whose text is left empty is dropped; WebVTT's NOTE, STYLE and REGION blocks are skipped.
/// The cues come in order of their start. Throws CaptionFileError at the place of a fault: text that is not UTF-8,
/// a control character (C0 but tab and the line ends, DEL, C1), a malformed time or timing line, a cue that ends
/// at or before it starts, one that starts before the one before it has ended (a clip shows one caption at a
/// time), a block with no timing line, and a cue that starts at or after `clipSeconds` (the length of the clip it
/// is for: it would never show). A cue that ends after the clip is cut at its end.
[[nodiscard]] std::vector<engine::CaptionCue> parseCaptionFile(std::string_view text, const std::string& file,
                                                               double clipSeconds);

/// Reads and parses (as parseCaptionFile) the subtitle file at `path`, a regular file of at most
/// engine::kMaxContentFileBytes. Throws CaptionFileError, with line and column 0 for a file that cannot be read.
[[nodiscard]] std::vector<engine::CaptionCue> readCaptionFile(const std::string& path, double clipSeconds);

} // namespace tapes::media
