#include "platform/engine/clip_player.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"

namespace tapes::engine {

namespace {
constexpr double kTimeEpsilon = 1e-9;
}

void ClipPlayer::describe(TypeBuilder<ClipPlayer>& b) {
    b.field("source", &ClipPlayer::m_source);
    b.field("duration", &ClipPlayer::m_duration);
    b.field("loop", &ClipPlayer::m_loop);
    b.field("playOnAwake", &ClipPlayer::m_playOnAwake);
    b.field("subtitle", &ClipPlayer::m_subtitle);
    b.operation("Play", &ClipPlayer::Play);
}

void ClipPlayer::onDataLoaded(LoadContext& context) {
    if (m_source.path.empty()) {
        LoadContext::Scope scope(context, "source");
        context.fail("a clip player needs a source: the path of a clip in the media folder");
    }
    if (m_duration < 0.0) {
        LoadContext::Scope scope(context, "duration");
        context.fail("a clip's duration must be positive (or left out to read it from the media file)");
    }
    if (m_duration == 0.0) {
        LoadContext::Scope scope(context, "source");
        m_duration = context.mediaDuration(m_source.path);
    }
}

void ClipPlayer::Play() {
    if (m_playing)
        return;
    if (!isActiveAndEnabled()) {
        if (hasEngine())
            engine().log().error("Cannot play the clip on \"" + (object() ? object()->path() : std::string()) +
                                 "\": its object is hidden");
        return;
    }
    m_playing = true;
    m_position = 0.0;
    engine().clipStarted(*this);
}

void ClipPlayer::stop() {
    m_playing = false;
    m_position = 0.0;
}

void ClipPlayer::onEnable() {
    if (m_playOnAwake)
        Play();
}

void ClipPlayer::onDisable() { stop(); }

void ClipPlayer::advance(double dt) {
    if (!m_playing)
        return;
    m_position += dt;
    // One end event per pass. The headless runner stops at every end, so more than one pass per frame only
    // happens with very short clips in the desktop player.
    while (m_playing && m_position + kTimeEpsilon >= m_duration) {
        if (m_loop) {
            m_position -= m_duration;
            if (m_position < 0.0)
                m_position = 0.0;
        } else {
            m_position = m_duration;
            m_playing = false;
        }
        auto keepAlive = shared_from_this();
        engine().trace("clip ended: " + (object() ? object()->path() : std::string()));
        m_onEndReached.invoke(*this);
        if (!m_loop)
            break;
    }
}

} // namespace tapes::engine
