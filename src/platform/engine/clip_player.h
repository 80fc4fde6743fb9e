// Plays one video clip on its scene object, against the game clock.
#pragma once

#include "platform/engine/caption_cues.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/media_path.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {

template <class T> class TypeBuilder;

/// Position advances with the game clock while the object is active and the clip plays. Reaching the end
/// raises onEndReached every time (each pass when looping); a clip that does not loop then stops at its end.
/// Hiding the object (or disabling the player) stops playback and rewinds.
class ClipPlayer : public Component {
public:
    static void describe(TypeBuilder<ClipPlayer>& b);

    /// Starts from the beginning; a clip that is already playing goes on. Refused (logged) when the
    /// object is not active: show the clip's object first.
    void Play();
    void stop();

    [[nodiscard]] bool isPlaying() const { return m_playing; }
    /// Seconds from the start of the current pass.
    [[nodiscard]] double position() const { return m_position; }
    /// Seconds; from data, or probed from the media file.
    [[nodiscard]] double duration() const { return m_duration; }
    [[nodiscard]] const std::string& source() const { return m_source.path; }
    /// Whether it starts by itself when its object first becomes active (`playOnAwake` in data).
    [[nodiscard]] bool playsOnAwake() const { return m_playOnAwake; }

    /// Raised with this player each time playback reaches the end.
    Event<ClipPlayer&>& onEndReached() { return m_onEndReached; }

    /// What the clip says, in words: printed by the headless runner when the clip starts. The sentences of its
    /// caption cues, joined by spaces, where the media folder times them (the media generator writes them from
    /// the narration it speaks); otherwise the data's `subtitle` (a clip made elsewhere), or empty.
    [[nodiscard]] const std::string& subtitle() const { return m_cues.empty() ? m_subtitle : m_spoken; }
    /// The caption to show now: the sentence being spoken at the current position, from the media folder's
    /// caption cues (empty between sentences); the data's whole subtitle for a clip that has no cues.
    [[nodiscard]] const std::string& caption() const;
    /// The clip's caption cues (see caption_cues.h), read with the scene data; empty when it has none.
    [[nodiscard]] const std::vector<CaptionCue>& captionCues() const { return m_cues; }

    /// The shortest clip (seconds), given in data or read from the file: a looping clip ends once a pass, so a
    /// shorter one would raise its end events faster than frames can follow.
    static constexpr double kMinDuration = 0.05;
    /// The longest clip (seconds), given in data, read from the file or from a manifest of durations: an hour is
    /// far beyond any scene of the story (its clips last 5 to 12 s), and a length past it is a file or a
    /// manifest that lies, with a prompt that would never come.
    static constexpr double kMaxDuration = 3600.0;

    // What a clip file may be, checked whenever one is opened (the probe, the decoders, the whole-file check),
    // before anything is decoded: a picture larger than this is refused by name, and no decoder is let allocate
    // one. The story's clips are 854x480 at 25 fps; a game shipping Full HD clips for large screens still fits.
    /// The widest and tallest picture (pixels): Full HD, landscape as the canvas is.
    static constexpr int kMaxPictureWidth = 1920;
    static constexpr int kMaxPictureHeight = 1080;
    /// The range of a clip's frame rate (pictures a second, its average over the clip): a slide show at one
    /// picture a second up to a high-rate screen's 120.
    static constexpr double kMinFrameRate = 1.0;
    static constexpr double kMaxFrameRate = 120.0;
    /// The most streams (video, sound, subtitles, data) in one file: a clip plays one picture and one sound track;
    /// a camera's file adds a few metadata tracks.
    static constexpr unsigned kMaxStreams = 8;

    // Data fields.
    MediaPath m_source;
    std::string m_subtitle; // only for a clip without caption cues: the cues are the one source of its words
    /// What the clip was made to say (a story file's narration, from which the media generator made it): with
    /// caption cues in the media folder they must say it, word for word, or the clip is older than its story and
    /// refused at load; without cues it is the clip's subtitle.
    std::string m_narration;
    double m_duration = 0.0; // 0: read from the media file; otherwise from kMinDuration to kMaxDuration
    bool m_loop = false;
    bool m_playOnAwake = false;

protected:
    void onEnable() override;
    void onDisable() override;
    void onDataLoaded(LoadContext& context) override;
    /// While playing: the time left to the end of the pass.
    [[nodiscard]] std::optional<double> secondsUntilDue() const override;
    /// Each frame while playing: raises the end events due within `seconds`.
    void advance(double seconds) override;

private:
    Event<ClipPlayer&> m_onEndReached;
    std::vector<CaptionCue> m_cues;
    std::string m_spoken; // the cues' sentences, joined by spaces
    double m_position = 0.0;
    bool m_playing = false;
};

/// The clips playing in `engine`'s scene, in the order they started (the runner's state, the desktop player).
[[nodiscard]] std::vector<std::shared_ptr<ClipPlayer>> playingClips(const Engine& engine);
/// The clips that the scene's current state can start next, as its active components say (addClipsAhead: a
/// controller's answers), each once and never one that is destroyed or playing already: the page and the
/// window get exactly these ready ahead of the answer. Knows no game type.
[[nodiscard]] std::vector<std::shared_ptr<ClipPlayer>> clipsAhead(Engine& engine);
/// The same, asked of these objects: the active ones, in draw order, as the frame's description lists them (it
/// need not walk the whole tree to find them).
[[nodiscard]] std::vector<std::shared_ptr<ClipPlayer>> clipsAhead(const std::vector<const SceneObject*>& active);
/// What the frontends caption now: the caption of each playing clip that has one, in that order, a line each
/// (empty when none has one).
[[nodiscard]] std::string playingCaptions(const Engine& engine);

} // namespace tapes::engine
