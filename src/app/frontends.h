// What one build of the `tapes` command has beyond the headless runner: a media probe, a desktop player.
// The build picks one frontends_*.cpp file (src/app/CMakeLists.txt); everything else asks this struct.
#pragma once

#include "app/watch.h"
#include "author/start_route.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class DataSet;
class GameClock;
class MediaProbe;
class Trace;
} // namespace tapes::engine

namespace tapes::app {

struct Services;

/// One `tapes play`: the checked data, the run's clock and trace, the services (made for a person at the
/// screen, on that clock and trace) and the options.
struct PlayRequest {
    std::shared_ptr<engine::DataSet> data;
    engine::GameClock* clock = nullptr; ///< outlives the play
    engine::Trace* trace = nullptr;     ///< outlives the play
    std::shared_ptr<Services> services;
    int firstScene = 0;
    /// --at: the run starts at scene 0 and plays this route to its prompt before the window draws (start_at.h).
    std::optional<author::StartRoute> startAt;
    unsigned seed = 5489u;
    bool offline = false;
    bool fullscreen = false;
    /// --watch: the data is looked at a few times a second and reloaded on a save (watch.h); `data`, `startAt` and
    /// `firstScene` make the first run.
    std::optional<WatchSetup> watch;
    /// A script of runner commands that drives the window (null: a person plays).
    std::istream* script = nullptr;
    std::string scriptName;
};

/// Where the whole-file check of clips finds one broken: which of the files it was given, the time in seconds
/// from the clip's start, and why ("the video does not decode: ...").
struct DamagedClip {
    std::size_t index = 0;
    double seconds = 0.0;
    std::string reason;
};

/// One `tapes import`: a camera file made into a delivery clip of the media folder.
struct ImportRequest {
    std::string source;                  ///< the file given
    std::string mediaPath;               ///< --as: where it goes, relative to the media folder ("ep1/scene2.mp4")
    std::string mediaDir;                ///< the media folder
    std::optional<std::string> captions; ///< --captions: an SRT or WebVTT file
    bool pad = false;                    ///< --fit pad: an upright picture goes between black bars
};

struct Frontends {
    /// Reads clip durations of the media in `mediaDirectory`: from the files with a media library, otherwise
    /// from the folder's manifest of durations (written by tapes_media_manifest). Empty: clips must give their
    /// duration in data.
    std::function<std::unique_ptr<engine::MediaProbe>(const std::string& mediaDirectory)> makeProbe;
    /// Runs `tapes play` and returns the exit status. Empty when the build has no desktop player.
    std::function<int(const PlayRequest& request, std::ostream& out, std::ostream& err)> play;
    /// `tapes check` and `tapes play`, for each clip the data plays, its duration in data or not: why the file at
    /// `file` is no clip the game may play (its header, read as the players open it, held to ClipPlayer's
    /// limits), or nothing. Empty when the build has no media library: then only that the file is there is
    /// checked.
    std::function<std::optional<std::string>(const std::string& file)> checkClip;
    /// `tapes check --deep`: decodes every frame (video and audio) of each file, several files at once, and
    /// returns the first damaged one in the order given, or nothing. Empty when the build has no media library.
    std::function<std::optional<DamagedClip>(const std::vector<std::string>& files)> findDamagedClip;
    /// `tapes import`: returns the exit status (0 written; 1 the conversion failed; 2 bad usage, or a source, a
    /// subtitle file or a media folder refused). Nothing is written unless all of it is. Empty when the build has no
    /// media library.
    std::function<int(const ImportRequest& request, std::ostream& out, std::ostream& err)> importFootage;
};

/// The frontends this executable was built with.
Frontends builtFrontends();

} // namespace tapes::app
