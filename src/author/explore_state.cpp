#include "author/explore_state.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"

#include <cstdio>
#include <cstring>

namespace tapes::author {

namespace {

std::string formatColour(const engine::Colour& c) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.3f %.3f %.3f %.3f", c.r, c.g, c.b, c.a);
    return buffer;
}

/// 64-bit FNV-1a, with a mark between the parts of a look so that "ab" + "c" and "a" + "bc" differ.
class Digest {
public:
    void add(std::string_view text) {
        for (unsigned char c : text)
            step(c);
        step(0xff);
    }
    void add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            step(static_cast<unsigned char>(value >> (8 * i)));
        step(0xfe);
    }
    void add(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        add(static_cast<std::uint64_t>(bits));
    }
    [[nodiscard]] std::uint64_t value() const { return m_value; }

private:
    void step(unsigned char c) {
        m_value ^= c;
        m_value *= 0x100000001b3ull;
    }
    std::uint64_t m_value = 0xcbf29ce484222325ull;
};

} // namespace

/// One walk over the shown objects, writing the key text (with the `shown` paths) or only a digest.
class StateLook::Walk {
public:
    Walk(StateLook& look, std::string* key, std::vector<std::string>* shown)
        : m_look(look), m_key(key), m_shown(shown) {}

    void run(engine::Engine& e) {
        for (engine::SceneObject* root : e.roots()) {
            const std::string prefix = root == &e.keptRoot() ? root->name() + "/" : std::string();
            for (const auto& child : root->children())
                if (child->isShown())
                    visit(*child, prefix);
        }
    }

    [[nodiscard]] std::uint64_t digest() const { return m_digest.value(); }

private:
    /// Writes `object` and what is shown below it; true (and nothing written) when it is a still picture.
    bool visit(engine::SceneObject& object, const std::string& parentPath) {
        bool clip = false, still = !object.components().empty();
        for (const auto& component : object.components()) {
            const Kind kind = m_look.kindOf(*component);
            if (kind == Kind::Clip) {
                clip = true;
                still = still && !static_cast<const engine::ClipPlayer&>(*component).isPlaying();
            } else {
                still = false;
            }
        }
        bool shownChildren = false;
        for (const auto& child : object.children())
            if (child->isShown()) {
                shownChildren = true;
                break;
            }
        if (clip && still && !shownChildren)
            return true; // a still picture, told at a glance (the common case: a failed clip's last frame)

        const std::size_t keyMark = m_key ? m_key->size() : 0;
        const std::size_t shownMark = m_shown ? m_shown->size() : 0;
        const Digest digestMark = m_digest;
        std::string path = parentPath + object.name();
        if (m_key)
            *m_key += path;
        m_digest.add(path);
        for (const auto& component : object.components()) {
            switch (m_look.kindOf(*component)) {
            case Kind::Label: {
                const std::string& text = static_cast<const engine::Label&>(*component).text();
                if (m_key)
                    *m_key += "\tlabel " + text;
                m_digest.add(text);
                break;
            }
            case Kind::Image: {
                const engine::Colour& c = static_cast<const engine::Image&>(*component).colour();
                if (m_key)
                    *m_key += "\timage " + formatColour(c);
                for (float part : {c.r, c.g, c.b, c.a})
                    m_digest.add(part);
                break;
            }
            case Kind::Button: {
                const bool on = static_cast<const engine::Button&>(*component).m_interactable;
                if (m_key)
                    *m_key += on ? "\tbutton" : "\tbutton off";
                m_digest.add(std::uint64_t{on ? 1u : 2u});
                break;
            }
            default:
                break;
            }
            // Who has work waiting, and whether more than one piece: when the first of several ends (a hint asked
            // for twice hides when the first four seconds are over) the rest still waits.
            if (const std::size_t waiting = component->routineCount() + component->waitingCallCount()) {
                if (m_key)
                    *m_key += "\twaits " + component->type().name + (waiting > 1 ? " more" : "");
                m_digest.add(std::uint64_t{waiting > 1 ? 4u : 3u});
            }
        }
        if (m_key)
            *m_key += '\n';
        if (m_shown)
            m_shown->push_back(path);

        if (shownChildren) {
            path += '/';
            for (const auto& child : object.children())
                if (child->isShown())
                    still = visit(*child, path) && still;
        }
        if (!(clip && still))
            return false;
        // A still picture with still pictures below it: as if it were not shown.
        if (m_key)
            m_key->resize(keyMark);
        if (m_shown)
            m_shown->resize(shownMark);
        m_digest = digestMark;
        return true;
    }

    StateLook& m_look;
    std::string* m_key;
    std::vector<std::string>* m_shown;
    Digest m_digest;
};

StateLook::Kind StateLook::kindOf(const engine::Component& component) {
    const engine::TypeInfo* type = &component.type();
    // A scene has a handful of types: a short list, searched from the type met last, beats a hash.
    if (m_last < m_kinds.size() && m_kinds[m_last].first == type)
        return m_kinds[m_last].second;
    for (std::size_t i = 0; i < m_kinds.size(); ++i)
        if (m_kinds[i].first == type) {
            m_last = i;
            return m_kinds[i].second;
        }
    // Every component of one registered type is of one C++ type: what one is, all are.
    Kind kind = Kind::Other;
    if (dynamic_cast<const engine::ClipPlayer*>(&component))
        kind = Kind::Clip;
    else if (dynamic_cast<const engine::Label*>(&component))
        kind = Kind::Label;
    else if (dynamic_cast<const engine::Image*>(&component))
        kind = Kind::Image;
    else if (dynamic_cast<const engine::Button*>(&component))
        kind = Kind::Button;
    m_last = m_kinds.size();
    m_kinds.emplace_back(type, kind);
    return kind;
}

std::string StateLook::key(engine::Engine& e, bool positions, std::vector<std::string>* shown,
                           std::vector<std::string>* playing) {
    std::string key;
    Walk walk(*this, &key, shown);
    walk.run(e);
    key += "playing";
    for (const auto& clip : engine::playingClips(e)) {
        const std::string path = clip->object() ? clip->object()->path() : std::string("?");
        key += "\n" + path;
        if (positions) {
            char at[48];
            std::snprintf(at, sizeof at, " at %.6f", clip->position());
            key += at;
        }
        if (playing)
            playing->push_back(path);
    }
    return key;
}

std::uint64_t StateLook::digest(engine::Engine& e) {
    Walk walk(*this, nullptr, nullptr);
    walk.run(e);
    Digest digest;
    digest.add(walk.digest());
    for (const auto& clip : engine::playingClips(e))
        digest.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(clip.get())));
    return digest.value();
}

std::vector<std::pair<std::string, double>> StateLook::positions(engine::Engine& e) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& clip : engine::playingClips(e))
        out.emplace_back(clip->object() ? clip->object()->path() : std::string("?"), clip->position());
    return out;
}

std::size_t StateLook::pending(engine::Engine& e) {
    std::size_t count = engine::playingClips(e).size();
    e.clock().forEachWaiting([&count](double, const engine::Component* owner) {
        if (owner)
            ++count;
    });
    return count;
}

std::string exploreStateKey(engine::Engine& e, bool positions, std::vector<std::string>* shown,
                            std::vector<std::string>* playing) {
    StateLook look;
    return look.key(e, positions, shown, playing);
}

std::uint64_t exploreStateDigest(engine::Engine& e) {
    StateLook look;
    return look.digest(e);
}

} // namespace tapes::author
