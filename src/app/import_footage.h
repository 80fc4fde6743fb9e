// `tapes import`: a camera file made a clip of the media folder, with its captions, and recorded there as footage.
#pragma once

#include "app/frontends.h"

#include <iosfwd>

namespace tapes::app {

/// The media folder's record of its footage: the clips `tapes import` wrote, which the media generator never
/// makes (tools/make_media.py), each with its caption cues (which it keeps in captions.json).
///
/// footage.json: {"about": "...", "clips": {"ep1/scene2.mp4": {"source": "camera.mts", "seconds": 12.4,
///                "width": 1920, "height": 1080, "frameRate": 30, "cues": [{"start", "end", "text"}, ...]}}}
inline constexpr const char* kFootageManifestName = "footage.json";

/// Runs one import (see Frontends::importFootage): the media path checked, the subtitle file read, the source
/// read and converted into a temporary file beside the target, the result checked as `tapes check --deep` checks
/// clips, and only then the clip, footage.json and captions.json moved into place.
int importFootage(const ImportRequest& request, std::ostream& out, std::ostream& err);

} // namespace tapes::app
