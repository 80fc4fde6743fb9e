#include "author/explore_state.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_view.h"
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

/// One look at the frame's description, writing the key text (with the `shown` paths) or only a digest.
class StateLook::Walk {
public:
    Walk(StateLook& look, std::string* key, std::vector<std::string>* shown)
        : m_look(look), m_key(key), m_shown(shown) {}

    void run(const engine::FrameView& view) {
        const auto& objects = view.objects();
        const std::size_t n = objects.size();
        // Still pictures: an object that holds only clips, none of them playing, with nothing but still pictures
        // shown below it, is left out with what is below it. The description lists parents before children, so
        // each object's parent is the nearest object before it that is its object's parent; going from the last,
        // whether everything below an object is still is known when the object is reached.
        m_parent.assign(n, kNoParent);
        m_stack.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const engine::SceneObject* parent = objects[i].object->parent();
            while (!m_stack.empty() && objects[m_stack.back()].object != parent)
                m_stack.pop_back();
            if (!m_stack.empty())
                m_parent[i] = m_stack.back();
            m_stack.push_back(i);
        }
        m_stillBelow.assign(n, 1);
        m_left.assign(n, 0);
        for (std::size_t i = n; i-- > 0;) {
            m_left[i] = m_stillBelow[i] && onlyStillClips(*objects[i].object);
            if (!m_left[i] && m_parent[i] != kNoParent)
                m_stillBelow[m_parent[i]] = 0;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!m_left[i])
                write(objects[i]);
    }

    [[nodiscard]] std::uint64_t digest() const { return m_digest.value(); }

private:
    static constexpr std::size_t kNoParent = ~std::size_t{0};

    /// Holds clips only, and none of them plays. (Nothing in it can be pressed, read or waited for; the game's steps
    /// show a clip before they start it, so whether one was left up changes no move's clips, prompts or scenes.)
    bool onlyStillClips(const engine::SceneObject& object) {
        if (object.components().empty())
            return false;
        for (const auto& component : object.components())
            if (m_look.kindOf(*component) != Kind::Clip ||
                static_cast<const engine::ClipPlayer&>(*component).isPlaying())
                return false;
        return true;
    }

    /// An object's line: its path, what it shows that can change, and who of it has work waiting on the clock.
    void write(const engine::FrameView::Object& object) {
        if (m_key)
            *m_key += object.path;
        m_digest.add(object.path);
        if (object.image) {
            if (m_key)
                *m_key += "\timage " + formatColour(*object.image);
            for (float part : {object.image->r, object.image->g, object.image->b, object.image->a})
                m_digest.add(part);
        }
        if (object.label) {
            if (m_key)
                *m_key += "\tlabel " + object.label->text;
            m_digest.add(object.label->text);
        }
        if (object.button) {
            if (m_key)
                *m_key += object.button->enabled ? "\tbutton" : "\tbutton off";
            m_digest.add(std::uint64_t{object.button->enabled ? 1u : 2u});
        }
        // What no frontend draws, read of the object itself: who has work waiting, and whether more than one piece
        // (when the first of several ends, a hint asked for twice hides and the rest still waits).
        for (const auto& component : object.object->components())
            if (const std::size_t waiting = component->routineCount() + component->waitingCallCount()) {
                if (m_key)
                    *m_key += "\twaits " + component->type().name + (waiting > 1 ? " more" : "");
                m_digest.add(std::uint64_t{waiting > 1 ? 4u : 3u});
            }
        if (m_key)
            *m_key += '\n';
        if (m_shown)
            m_shown->push_back(object.path);
    }

    StateLook& m_look;
    std::string* m_key;
    std::vector<std::string>* m_shown;
    Digest m_digest;
    std::vector<std::size_t> m_parent, m_stack;
    std::vector<char> m_stillBelow, m_left;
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
    const Kind kind = dynamic_cast<const engine::ClipPlayer*>(&component) ? Kind::Clip : Kind::Other;
    m_last = m_kinds.size();
    m_kinds.emplace_back(type, kind);
    return kind;
}

std::string StateLook::key(engine::Engine& e, bool positions, std::vector<std::string>* shown,
                           std::vector<std::string>* playing) {
    return key(e.frameViewWithoutAhead(), positions, shown, playing);
}

std::string StateLook::key(const engine::FrameView& view, bool positions, std::vector<std::string>* shown,
                           std::vector<std::string>* playing) {
    std::string key;
    Walk walk(*this, &key, shown);
    walk.run(view);
    key += "playing";
    for (const std::size_t i : view.playing()) {
        const engine::FrameView::Object& clip = view.objects()[i];
        key += "\n" + clip.path;
        if (positions) {
            char at[48];
            std::snprintf(at, sizeof at, " at %.6f", clip.clip->position);
            key += at;
        }
        if (playing)
            playing->push_back(clip.path);
    }
    return key;
}

std::uint64_t StateLook::digest(engine::Engine& e) {
    const engine::FrameView& view = e.frameViewWithoutAhead();
    Walk walk(*this, nullptr, nullptr);
    walk.run(view);
    Digest digest;
    digest.add(walk.digest());
    for (const std::size_t i : view.playing())
        digest.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(view.objects()[i].clip->player)));
    return digest.value();
}

std::vector<std::pair<std::string, double>> StateLook::positions(engine::Engine& e) {
    return positions(e.frameViewWithoutAhead());
}

std::vector<std::pair<std::string, double>> StateLook::positions(const engine::FrameView& view) {
    std::vector<std::pair<std::string, double>> out;
    for (const std::size_t i : view.playing())
        out.emplace_back(view.objects()[i].path, view.objects()[i].clip->position);
    return out;
}

std::size_t StateLook::pending(engine::Engine& e) {
    return pending(e, e.frameViewWithoutAhead());
}

std::size_t StateLook::pending(engine::Engine& e, const engine::FrameView& view) {
    std::size_t count = view.playing().size();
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
