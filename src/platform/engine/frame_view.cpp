#include "platform/engine/frame_view.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>

namespace tapes::engine {

namespace {

/// FNV-1a, fed field by field.
class Digest {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            m_value = (m_value ^ bytes[i]) * 1099511628211ull;
    }
    void add(const std::string& text) {
        add(text.size());
        add(text.data(), text.size());
    }
    void add(const Colour& colour) {
        add(colour.r);
        add(colour.g);
        add(colour.b);
        add(colour.a);
    }
    void add(const Rect& rect) {
        add(rect.x);
        add(rect.y);
        add(rect.w);
        add(rect.h);
    }
    template <class T> void add(const T& value) {
        static_assert(std::is_arithmetic_v<T>);
        add(&value, sizeof value);
    }
    [[nodiscard]] std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 14695981039346656037ull;
};

std::uint64_t digestOf(const FrameView::Object& entry, std::uint64_t pathDigest) {
    Digest d;
    d.add(pathDigest);
    d.add(entry.rect);
    // Each part is marked present or absent, so that no two different objects read the same.
    d.add(static_cast<unsigned char>(entry.image ? 1 : 0));
    if (entry.image)
        d.add(*entry.image);
    d.add(static_cast<unsigned char>(entry.label ? 1 : 0));
    if (entry.label) {
        d.add(entry.label->text);
        d.add(entry.label->size);
        d.add(entry.label->colour);
    }
    d.add(static_cast<unsigned char>(entry.button ? 1 : 0));
    if (entry.button) {
        d.add(entry.button->label);
        d.add(static_cast<unsigned char>(entry.button->enabled));
    }
    d.add(static_cast<unsigned char>(entry.field ? 1 : 0));
    if (entry.field)
        d.add(entry.field->placeholder);
    d.add(static_cast<unsigned char>(entry.clip ? 1 : 0));
    if (entry.clip) {
        d.add(entry.clip->source);
        d.add(static_cast<unsigned char>(entry.clip->playing));
        d.add(static_cast<unsigned char>(entry.clip->loop));
        d.add(entry.clip->duration);
    }
    return d.value();
}

/// Copies `from` into `to` when they differ; true when they did.
template <class T> bool assignChanged(T& to, const T& from) {
    if (to == from)
        return false;
    to = from;
    return true;
}

/// Floats and doubles compared by their bytes: NaN from data (it cannot be, but a component may set one) is then
/// equal to itself, and a change of sign of zero counts.
template <class T> bool assignChangedBits(T& to, const T& from) {
    if (std::memcmp(&to, &from, sizeof(T)) == 0)
        return false;
    to = from;
    return true;
}

bool assignChangedColour(Colour& to, const Colour& from) {
    bool changed = assignChangedBits(to.r, from.r);
    changed = assignChangedBits(to.g, from.g) || changed;
    changed = assignChangedBits(to.b, from.b) || changed;
    return assignChangedBits(to.a, from.a) || changed;
}

bool assignChangedRect(Rect& to, const Rect& from) {
    bool changed = assignChangedBits(to.x, from.x);
    changed = assignChangedBits(to.y, from.y) || changed;
    changed = assignChangedBits(to.w, from.w) || changed;
    return assignChangedBits(to.h, from.h) || changed;
}

const std::string kNoText;

const std::string& buttonLabel(const Button& button) {
    const SceneObject* owner = button.object();
    const Label* label = owner ? owner->findComponentInShown<Label>() : nullptr;
    return label ? label->text() : kNoText;
}

/// A dialog of its own: an object with the dialog role, inside no other.
bool isOwnDialog(const SceneObject& object) {
    if (object.role() != ScreenRole::Dialog)
        return false;
    for (const SceneObject* above = object.parent(); above; above = above->parent())
        if (above->role() == ScreenRole::Dialog)
            return false;
    return true;
}

void collectFrom(const SceneObject& object, std::vector<const SceneObject*>& out) {
    if (!object.isShown() || object.isDestroyed())
        return;
    out.push_back(&object);
    for (const auto& child : object.children())
        collectFrom(*child, out);
}

} // namespace

FrameView::FrameView() = default;
FrameView::~FrameView() = default;

void FrameView::collectShown(Engine& engine) {
    m_shown.clear();
    for (const SceneObject* root : engine.roots())
        for (const auto& child : root->children())
            collectFrom(*child, m_shown);
}

void FrameView::track(const SceneObject& object, Object& entry, Tracked& tracked, std::uint64_t next) {
    tracked = Tracked{};
    tracked.object = object.weak_from_this();
    tracked.raw = &object;
    tracked.parent = object.parent();
    tracked.image = object.getComponent<Image>();
    tracked.clip = object.getComponent<ClipPlayer>();
    tracked.button = object.getComponent<Button>();
    tracked.field = object.getComponent<TextField>();
    tracked.label = object.getComponent<Label>();
    entry = Object{};
    entry.path = object.path();
    Digest path;
    path.add(entry.path);
    tracked.pathDigest = path.value();
    if (const SceneObject* holder = roleHolder(object)) {
        entry.role = holder->role();
        entry.region = holder->path();
    }
    entry.object = &object;
    // Each made from a value: clang does not count a nested struct with member initialisers as default-constructible
    // where std::optional asks (inside the enclosing class).
    if (tracked.image)
        entry.image = Colour{};
    if (tracked.clip)
        entry.clip = ClipPart{};
    if (tracked.button)
        entry.button = ButtonPart{};
    if (tracked.field)
        entry.field = FieldPart{};
    if (tracked.label)
        entry.label = LabelPart{};
    refresh(entry, tracked, next);
    entry.changed = next;
    entry.digest = digestOf(entry, tracked.pathDigest);
}

bool FrameView::refresh(Object& entry, Tracked& tracked, std::uint64_t next) {
    const SceneObject& object = *tracked.raw;
    bool changed = false;
    if (tracked.parent != object.parent()) {
        // Moved under another parent (the engine keeps an object across loads by moving it): a path of its own.
        tracked.parent = object.parent();
        entry.path = object.path();
        Digest path;
        path.add(entry.path);
        tracked.pathDigest = path.value();
        const SceneObject* holder = roleHolder(object);
        entry.role = holder ? holder->role() : ScreenRole::None;
        entry.region = holder ? holder->path() : std::string();
        m_byPathStale = true;
        changed = true;
    }
    changed = assignChangedRect(entry.rect, object.rect()) || changed;
    if (tracked.image)
        changed = assignChangedColour(*entry.image, tracked.image->colour()) || changed;
    if (tracked.clip) {
        ClipPart& clip = *entry.clip;
        const ClipPlayer& player = *tracked.clip;
        clip.player = &player;
        const bool wasPlaying = clip.playing;
        const double was = clip.position;
        changed = assignChanged(clip.source, player.source()) || changed;
        changed = assignChanged(clip.playing, player.isPlaying()) || changed;
        changed = assignChanged(clip.loop, player.m_loop) || changed;
        changed = assignChangedBits(clip.duration, player.duration()) || changed;
        changed = assignChanged(clip.caption, player.caption()) || changed;
        clip.position = player.position();
        // Moving on while it plays is what a playing clip does; any other change of place is drawn anew.
        if (clip.position != was && !(wasPlaying && clip.playing && clip.position > was))
            changed = true;
    }
    if (tracked.button) {
        changed = assignChanged(entry.button->label, buttonLabel(*tracked.button)) || changed;
        changed = assignChanged(entry.button->enabled, tracked.button->m_interactable) || changed;
        changed = assignChanged(entry.button->back, tracked.button->m_back) || changed;
    }
    if (tracked.field) {
        changed = assignChanged(entry.field->text, tracked.field->text()) || changed;
        changed = assignChanged(entry.field->placeholder, tracked.field->m_placeholder) || changed;
    }
    if (tracked.label) {
        LabelPart& label = *entry.label;
        changed = assignChanged(label.text, tracked.label->text()) || changed;
        changed = assignChangedBits(label.size, tracked.label->m_fontSize) || changed;
        changed = assignChangedColour(label.colour, tracked.label->m_colour) || changed;
    }
    if (changed) {
        entry.changed = next;
        entry.digest = digestOf(entry, tracked.pathDigest);
    }
    return changed;
}

void FrameView::rebuildOrder(std::uint64_t next) {
    // Both lists are the shown objects in tree order, and the tree changes by objects added at the end of their
    // parent's children or taken out: an object listed before is mostly where the walk over the old list has come
    // to, once the ones no longer shown are passed over. Only one found elsewhere (moved under the kept root) or
    // not listed before is looked up, in the old list sorted by object (made once, when first needed).
    const std::size_t old = m_tracked.size();
    m_taken.assign(old, 0);
    m_sortedOld.clear();
    m_objectsScratch.clear();
    m_trackedScratch.clear();
    m_objectsScratch.reserve(m_shown.size());
    m_trackedScratch.reserve(m_shown.size());
    const auto gone = [this](std::size_t j) {
        return m_taken[j] || m_tracked[j].object.expired() || !m_tracked[j].raw->isActive();
    };
    std::size_t j = 0;
    for (const SceneObject* shown : m_shown) {
        while (j < old && gone(j))
            ++j;
        std::size_t found = old;
        if (j < old && m_tracked[j].raw == shown) {
            found = j++;
        } else {
            if (m_sortedOld.empty() && old > 0) {
                for (std::size_t k = 0; k < old; ++k)
                    if (!m_tracked[k].object.expired())
                        m_sortedOld.emplace_back(m_tracked[k].raw, k);
                std::sort(m_sortedOld.begin(), m_sortedOld.end());
            }
            const auto at = std::lower_bound(m_sortedOld.begin(), m_sortedOld.end(),
                                             std::pair<const SceneObject*, std::size_t>(shown, 0));
            if (at != m_sortedOld.end() && at->first == shown && !m_taken[at->second])
                found = at->second;
        }
        m_objectsScratch.emplace_back();
        m_trackedScratch.emplace_back();
        if (found == old) {
            track(*shown, m_objectsScratch.back(), m_trackedScratch.back(), next);
            continue;
        }
        m_taken[found] = 1; // an object is listed once
        m_objectsScratch.back() = std::move(m_objects[found]);
        m_trackedScratch.back() = std::move(m_tracked[found]);
        refresh(m_objectsScratch.back(), m_trackedScratch.back(), next);
    }
    m_objects.swap(m_objectsScratch);
    m_tracked.swap(m_trackedScratch);
    m_byPathStale = true;
}

bool FrameView::updatePlaying(Engine& engine) {
    m_playingScratch.clear();
    for (const auto& clip : playingClips(engine))
        for (std::size_t i = 0; i < m_tracked.size(); ++i)
            if (m_tracked[i].clip == clip.get()) {
                m_playingScratch.push_back(i);
                break;
            }
    const bool changed = m_playingScratch != m_playing;
    m_playing.swap(m_playingScratch);
    m_captionsScratch.clear();
    for (const std::size_t i : m_playing) {
        const std::string& caption = m_objects[i].clip->caption;
        if (caption.empty())
            continue;
        if (!m_captionsScratch.empty())
            m_captionsScratch += '\n';
        m_captionsScratch += caption;
    }
    return changed;
}

void FrameView::updateDialogs() {
    m_dialogs.clear();
    for (std::size_t i = 0; i < m_tracked.size(); ++i)
        if (isOwnDialog(*m_tracked[i].raw))
            m_dialogs.push_back(i);
}

void FrameView::update(Engine& engine, bool ahead) {
    const std::uint64_t next = m_version + 1;
    bool changed = false;

    // Which objects are shown, and in what order, changes only with what the engine counts in shownVersion: the
    // list is taken again only then (the tree is walked; else only the listed objects are read).
    bool sameOrder = engine.shownVersion() == m_shownSeen;
    if (!sameOrder) {
        m_shownSeen = engine.shownVersion();
        collectShown(engine);
        sameOrder = m_shown.size() == m_tracked.size();
        for (std::size_t i = 0; sameOrder && i < m_shown.size(); ++i)
            sameOrder = m_tracked[i].raw == m_shown[i] && !m_tracked[i].object.expired();
    }
    if (sameOrder) {
        for (std::size_t i = 0; i < m_objects.size(); ++i)
            changed = refresh(m_objects[i], m_tracked[i], next) || changed;
    } else {
        rebuildOrder(next);
        updateDialogs();
        m_orderVersion = next;
        changed = true;
    }

    changed = updatePlaying(engine) || changed;
    if (m_captionsScratch != m_captions) {
        m_captions.swap(m_captionsScratch);
        m_captionsVersion = next;
        changed = true;
    }

    // The clips ahead, asked of the listed objects (the active ones, which are those clipsAhead asks).
    if (ahead) {
        m_active.clear();
        for (const Tracked& tracked : m_tracked)
            if (!tracked.object.expired())
                m_active.push_back(tracked.raw);
        m_aheadScratch.clear();
        for (const auto& clip : clipsAhead(m_active)) {
            const SceneObject* object = clip->object();
            if (clip->source().empty() || !object)
                continue;
            m_aheadScratch.push_back({clip.get(), clip->source(), object->rect()});
        }
        if (m_aheadScratch != m_ahead) {
            m_ahead.swap(m_aheadScratch);
            m_aheadVersion = next;
            changed = true;
        }
    }

    // The scene's facts: taken again when another scene loaded, and its clips when objects were added or taken out
    // (a template copied in may bring clips of its own).
    SceneObject& root = engine.sceneRoot();
    const bool newScene = m_sceneRoot.lock().get() != &root;
    if (newScene || engine.treeVersion() != m_treeSeen) {
        m_treeSeen = engine.treeVersion();
        std::set<std::string> sources;
        root.forEachInTree([&sources](SceneObject& object) {
            if (const auto* clip = object.getComponent<ClipPlayer>(); clip && !clip->source().empty())
                sources.insert(clip->source());
        });
        std::vector<std::string> clips(sources.begin(), sources.end());
        if (newScene || clips != m_sceneClips) {
            m_sceneRoot = root.weak_from_this();
            m_sceneIndex = engine.sceneIndex();
            m_sceneName = engine.sceneName();
            m_sceneClips = std::move(clips);
            m_sceneVersion = next;
            changed = true;
        }
    }

    if (!changed)
        return;
    m_version = next;
    Digest frame;
    for (const Object& object : m_objects)
        frame.add(object.digest);
    m_digest = frame.value();
}

std::optional<std::size_t> FrameView::indexOf(const std::string& path) const {
    if (m_byPathStale) {
        m_byPath.clear();
        for (std::size_t i = 0; i < m_objects.size(); ++i)
            m_byPath.emplace(m_objects[i].path, i);
        m_byPathStale = false;
    }
    auto found = m_byPath.find(path);
    if (found == m_byPath.end())
        return std::nullopt;
    return found->second;
}

} // namespace tapes::engine
