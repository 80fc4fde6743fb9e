// What each clip of a story file says and shows, as the media generator (tools/make_media.py) makes it: the
// narration it speaks, its on-screen lines, the closing cue that tells what to answer, the heading of the tape's
// first clip. `tapes story --json` prints them, so that the generator reads a story file through this program's own
// reader instead of a second one of its own that could drift from it.
#pragma once

#include "author/story_file.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace tapes::engine {
class DataSet;
} // namespace tapes::engine

namespace tapes::author {

/// The most characters of a cue (drawn after "> " in the clip's text band).
inline constexpr std::size_t kMaxCueChars = 38;

struct ClipWords {
    std::string media;
    std::string look;
    std::string narration;
    std::vector<std::string> lines;
    std::string cue;     ///< from the stage: what to answer ("CHOOSE: CLIMB, SHOUT OR WAIT"), or "END OF TAPE 4"
    std::string heading; ///< the tape's first clip only: "TAPE 4 - THE WELL"
    std::string where;   ///< "FILE:LINE:COLUMN" of the clip
};

/// The clips of `story`, tape `number` of the build list, in the order they are written.
[[nodiscard]] std::vector<ClipWords> storyClipWords(const Story& story, std::size_t number);

/// `tapes story --json`: every story file of `data`'s build list, each with its clips' words, and how many tapes
/// (episodes) the build list has, for the menu's title clip:
/// {"tapes": N, "stories": [{"file", "scene", "number", "title", "date", "clock", "clips": [{"media", "look",
/// "narration", "lines", "cue", "heading" (first clip only), "where"}, ...]}, ...]}.
/// `isEpisode(index)` says which scenes of the build list are episodes. Without `json`, one line a clip. Reads the
/// story files again (their clips' media need not exist). Throws DataError.
void printStories(const engine::DataSet& data, const std::vector<bool>& isEpisode, bool json, std::ostream& out);

} // namespace tapes::author
