/*
 * Plays a clip as a position moved along by the engine's time steps, without decoding pictures.
 * Loading settles the clip's words and its duration, which playback then takes as given. Starting
 * rewinds the position and registers the player for advancing; each step adds time and raises an
 * end event when a pass is over, while disabling rewinds without one. The free functions at the
 * end read the scene for frontends: what plays, what may play next and which captions to show.
 */
#include "platform/engine/clip_player.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"

#include <algorithm>
#include <cstdio>

namespace tapes::engine {

namespace {
constexpr double kTimeEpsilon = GameClock::kTimeEpsilon;

std::string formatSeconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}
} // namespace

void ClipPlayer::describe(TypeBuilder<ClipPlayer>& b) {
    b.field("source", &ClipPlayer::m_source);
    b.field("duration", &ClipPlayer::m_duration);
    b.field("loop", &ClipPlayer::m_loop);
    b.field("playOnAwake", &ClipPlayer::m_playOnAwake);
    b.field("subtitle", &ClipPlayer::m_subtitle);
    b.field("narration", &ClipPlayer::m_narration);
    b.operation("Play", &ClipPlayer::Play);
}

void ClipPlayer::onDataLoaded(LoadContext& context) {
    if (m_source.path.empty()) {
        LoadContext::Scope scope(context, "source");
        context.fail("a clip player needs a source: the path of a clip in the media folder");
    }
    context.noteClip(m_source.path);
    // Zero means the data gave no duration, and the probe below fills it in. Negating the range
    // test makes it refuse NaN as well.
    if (m_duration != 0.0 && !(m_duration >= kMinDuration && m_duration <= kMaxDuration)) {
        LoadContext::Scope scope(context, "duration");
        context.fail("a clip's duration must be from " + formatSeconds(kMinDuration) + " to " +
                     formatSeconds(kMaxDuration) + " s (or left out to read it from the media file), not " +
                     formatSeconds(m_duration));
    }
    if (!m_source.path.empty())
        m_cues = context.mediaCaptions(m_source.path);
    // Joined with single spaces, cues "Tape one." and "Press play." become "Tape one. Press
    // play.", the form the narration is compared with below.
    m_spoken.clear();
    for (const CaptionCue& cue : m_cues)
        m_spoken += (m_spoken.empty() ? "" : " ") + cue.text;
    if (!m_cues.empty() && !m_subtitle.empty()) {
        // Two copies of what a clip says drift apart: the media folder's cues, made from what is spoken, win.
        LoadContext::Scope scope(context, "subtitle");
        context.fail("the clip " + quotedValue(m_source.path) + " has caption cues in the media folder's " +
                     kCaptionsManifestName + ", which say what it says; leave its subtitle out");
    }
    if (!m_narration.empty()) {
        LoadContext::Scope scope(context, "narration");
        if (!m_subtitle.empty())
            context.fail("a clip gives its narration (what it was made to say) or its subtitle, not both");
        if (!m_cues.empty() && m_spoken != m_narration)
            context.fail("the clip " + quotedValue(m_source.path) + " was made from another narration: it says " +
                         quotedValue(m_spoken) + " (its caption cues in the media folder's " + kCaptionsManifestName +
                         "); make it again from its story with tools/make_media.sh");
        // From here on the narration serves as an ordinary subtitle, so subtitle() and caption()
        // need no case for it.
        if (m_cues.empty())
            m_subtitle = m_narration;
    }
    if (m_duration == 0.0) {
        LoadContext::Scope scope(context, "source");
        // Whichever probe answers (a media file, a manifest of durations), its length is held to the same range.
        m_duration = context.mediaDuration(m_source.path);
        if (!(m_duration >= kMinDuration && m_duration <= kMaxDuration))
            context.fail("the clip " + quotedValue(m_source.path) + " lasts " + formatSeconds(m_duration) +
                         " s; a clip must last from " + formatSeconds(kMinDuration) + " to " +
                         formatSeconds(kMaxDuration) + " s");
    }
}

const std::string& ClipPlayer::caption() const {
    if (m_cues.empty())
        return m_subtitle;
    // The function returns a reference, so the empty text between cues needs storage that outlives
    // the call.
    static const std::string none;
    const CaptionCue* cue = cueAt(m_cues, m_position);
    return cue ? cue->text : none;
}

void ClipPlayer::Play() {
    if (m_playing)
        return;
    if (!isActiveAndEnabled()) {
        if (hasEngine())
            engine().log().error("Cannot play the clip on " + quotedValue(object() ? object()->path() : std::string()) +
                                 ": its object is hidden");
        return;
    }
    m_playing = true;
    // A clip that ran to its end is left at its duration, so a replay must rewind here or it would
    // end again at once.
    m_position = 0.0;
    startAdvancing();
    const std::string path = object() ? object()->path() : std::string();
    engine().trace(TraceKind::ClipStarted, path);
    // The whole text is traced once at the start; caption() would give only the cue at position 0,
    // often none.
    if (!subtitle().empty())
        engine().trace(TraceKind::Subtitle, path, subtitle());
}

void ClipPlayer::stop() {
    m_playing = false;
    m_position = 0.0;
}

// No flag records an earlier start, so each enabling plays the clip again from 0.
void ClipPlayer::onEnable() {
    if (m_playOnAwake)
        Play();
}

// Hiding a playing clip raises no end event, so whatever waits for onEndReached is not called.
void ClipPlayer::onDisable() {
    stop();
}

// A stopped clip reports nothing due. The result is never negative, even when the position has
// passed the duration.
std::optional<double> ClipPlayer::secondsUntilDue() const {
    if (!m_playing)
        return std::nullopt;
    return std::max(0.0, m_duration - m_position);
}

// A looping clip carries its overshoot into the next pass: with a duration of 2.0, a position of
// 1.9 and a step of 0.3, one end event is raised and the position becomes 0.2. A clip that does
// not loop drops the overshoot and rests at 2.0.
void ClipPlayer::advance(double seconds) {
    if (!m_playing)
        return;
    m_position += seconds;
    // One end event per pass. The headless runner stops at every end, so more than one pass per frame only
    // happens with very short clips in the desktop player.
    while (m_playing && m_position + kTimeEpsilon >= m_duration) {
        if (m_loop) {
            m_position -= m_duration;
            // The tolerance can end a pass slightly early, which leaves a tiny negative remainder.
            if (m_position < 0.0)
                m_position = 0.0;
        } else {
            m_position = m_duration;
            // Cleared before the event, so that a handler may call Play() on this same clip;
            // otherwise Play() would return as already playing.
            m_playing = false;
        }
        // A handler may release the last other reference to this player, and the loop still reads
        // its members afterwards. A handler that hides the object clears m_playing, which ends the
        // loop.
        auto keepAlive = shared_from_this();
        engine().trace(TraceKind::ClipEnded, object() ? object()->path() : std::string());
        m_onEndReached.invoke(*this);
        if (!m_loop)
            break;
    }
}

// The order is that of the engine's advancing list; components of other types are skipped by the
// cast.
std::vector<std::shared_ptr<ClipPlayer>> playingClips(const Engine& engine) {
    std::vector<std::shared_ptr<ClipPlayer>> out;
    for (auto& component : engine.advancingComponents())
        if (auto clip = std::dynamic_pointer_cast<ClipPlayer>(component))
            out.push_back(std::move(clip));
    return out;
}

std::vector<std::shared_ptr<ClipPlayer>> clipsAhead(Engine& engine) {
    std::vector<const SceneObject*> active;
    engine.forEachObject([&active](SceneObject& object) {
        if (object.isActive() && !object.isDestroyed())
            active.push_back(&object);
    });
    return clipsAhead(active);
}

// Components append their clips to one shared list, which may hold nulls and repeats; the second
// loop filters them. The first mention keeps its place, so A, B, A yields A, B.
std::vector<std::shared_ptr<ClipPlayer>> clipsAhead(const std::vector<const SceneObject*>& active) {
    std::vector<std::shared_ptr<ClipPlayer>> asked;
    for (const SceneObject* object : active)
        for (const auto& component : object->components())
            if (component->isActiveAndEnabled())
                component->addClipsAhead(asked);
    std::vector<std::shared_ptr<ClipPlayer>> out;
    for (auto& clip : asked) {
        if (!clip || clip->isDestroyed() || clip->isPlaying() || std::find(out.begin(), out.end(), clip) != out.end())
            continue;
        out.push_back(std::move(clip));
    }
    return out;
}

// The line break goes in only before a later caption, so a silent clip between two others leaves
// no blank line.
std::string playingCaptions(const Engine& engine) {
    std::string captions;
    for (const auto& clip : playingClips(engine)) {
        if (clip->caption().empty())
            continue;
        if (!captions.empty())
            captions += '\n';
        captions += clip->caption();
    }
    return captions;
}

} // namespace tapes::engine
