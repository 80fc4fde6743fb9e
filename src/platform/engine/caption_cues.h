// Captions timed per sentence: the cues of each clip, read from the manifest that the media generator writes
// beside the clips (`<media>/captions.json`), so that a player shows the sentence being spoken.
//
// captions.json: {"clips": {"ep1/scene1.mp4": [{"start": 0.5, "end": 1.2, "text": "Tape one."}, ...], ...}}
// (clip paths relative to the media folder; seconds from the clip's start; in order, not overlapping).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tapes::engine {

/// The manifest's file name inside a media folder.
inline constexpr const char* kCaptionsManifestName = "captions.json";

/// One sentence of a clip's narration and when it shows: from `start` up to (not including) `end`, in seconds.
struct CaptionCue {
    double start = 0.0;
    double end = 0.0;
    std::string text;
};

using CaptionCues = std::map<std::string, std::vector<CaptionCue>>;

/// Parses a captions manifest, named `manifestName` in messages. Throws DataError at the place of a fault: a
/// cue without text, a time that is not a number of seconds at or above 0, an end not after its start, a cue
/// that starts before the one before it has ended.
[[nodiscard]] CaptionCues parseCaptionCues(const std::string& manifestText, const std::string& manifestName);

/// The cue showing at `position` seconds, or null between cues and outside them.
[[nodiscard]] const CaptionCue* cueAt(const std::vector<CaptionCue>& cues, double position);

} // namespace tapes::engine
