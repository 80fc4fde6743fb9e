// One description of the frame, made by the engine once a frame for the frontends: every shown object in draw order
// with what a frontend draws of it (place, colour, texts, clip), a change counter per object and one for the whole
// frame, the clips playing and the clips ahead. The window, the page and the explorer read it instead of walking the
// tree.
#pragma once

#include "platform/engine/colour.h"
#include "platform/engine/rect.h"
#include "platform/engine/screen_role.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tapes::engine {

class Button;
class ClipPlayer;
class Engine;
class Image;
class Label;
class SceneObject;
class TextField;

/// Brought up to date whenever it is read through Engine::frameView (a frontend reads it once a frame, after the
/// engine's frame): it describes the engine as it is then.
///
/// Change counters are versions of the view: `version()` moves by one at each update that finds anything changed,
/// and each object's `changed` is the version at which what is drawn of it last changed (or at which it was first
/// shown). A reader keeps the version it last read and takes the objects whose `changed` is above it; an object it
/// read that is no longer listed was hidden or destroyed (`orderVersion()` moves whenever that happens). Nothing
/// moves when nothing changed, and the update formats no text: it compares each shown object with what it last
/// saw and copies only what changed.
///
/// The pointers in it (objects, clip players) are valid until the engine's next frame; keep paths, not pointers.
class FrameView {
public:
    struct ClipPart {
        const ClipPlayer* player = nullptr;
        std::string source; ///< relative to the media folder
        bool playing = false;
        bool loop = false;
        double duration = 0.0; ///< seconds
        /// Seconds into the current pass. While the clip plays it moves every frame without moving `changed` (a
        /// reader that shows the clip's picture follows it); starting again from an earlier place does move it.
        double position = 0.0;
        std::string caption; ///< the sentence being spoken now (ClipPlayer::caption); empty between sentences
    };
    struct ButtonPart {
        std::string label; ///< Button::labelText
        bool enabled = true;
        bool back = false; ///< Button::m_back: the back gesture presses it
    };
    struct FieldPart {
        std::string text;
        std::string placeholder;
    };
    struct LabelPart {
        std::string text;
        float size = 0.0f; ///< canvas pixels
        Colour colour;
    };

    /// A shown object (it and every ancestor shown) and what it has.
    struct Object {
        std::string path;
        Rect rect; ///< in the 1280x720 canvas
        /// The screen role it has through its holder (ScreenRole::None without one) and the holder's path (empty).
        ScreenRole role = ScreenRole::None;
        std::string region;
        std::optional<Colour> image;
        std::optional<ClipPart> clip;
        std::optional<ButtonPart> button;
        std::optional<FieldPart> field;
        std::optional<LabelPart> label;
        /// The view's version at which what is drawn of it last changed, or at which it was first shown.
        std::uint64_t changed = 0;
        /// A digest of what the game shows of it, settled: its path, place, image, label, button, field placeholder
        /// and clip (source, playing, loop, duration). Not the text typed into a field, a clip's position or its
        /// caption, which move while the player types or the clip plays.
        std::uint64_t digest = 0;
        const SceneObject* object = nullptr;
    };

    /// A clip that the current state can start next (engine::clipsAhead), with the place of its object.
    struct Ahead {
        const ClipPlayer* player = nullptr;
        std::string source;
        Rect rect;
        friend bool operator==(const Ahead&, const Ahead&) = default;
    };

    FrameView();
    ~FrameView();
    FrameView(const FrameView&) = delete;
    FrameView& operator=(const FrameView&) = delete;

    /// Compares the engine's shown objects with the description and brings it up to date (Engine::frameView calls
    /// it); without `ahead`, all but the clips ahead (Engine::frameViewWithoutAhead).
    void update(Engine& engine, bool ahead = true);

    /// Moves by one at each update that found anything in the view changed; 0 before the first update.
    [[nodiscard]] std::uint64_t version() const { return m_version; }
    /// The version at which the list of shown objects (which objects, in what order) last changed.
    [[nodiscard]] std::uint64_t orderVersion() const { return m_orderVersion; }
    /// A digest of what the game shows: the objects' digests in draw order (so also which clips play). Two frames
    /// with the same digest show the same thing, whatever a player has typed and wherever the clips are.
    [[nodiscard]] std::uint64_t digest() const { return m_digest; }

    /// The shown objects in draw order: the current scene's, then the kept objects', parents before children.
    [[nodiscard]] const std::vector<Object>& objects() const { return m_objects; }
    /// The index in objects() of the object at `path`, if it is shown.
    [[nodiscard]] std::optional<std::size_t> indexOf(const std::string& path) const;

    /// The objects (indices into objects()) whose clips play, in the order they started.
    [[nodiscard]] const std::vector<std::size_t>& playing() const { return m_playing; }
    /// The captions of the playing clips that have one now, in that order, a line each (empty when none has one).
    [[nodiscard]] const std::string& captions() const { return m_captions; }
    /// The version at which captions() last changed.
    [[nodiscard]] std::uint64_t captionsVersion() const { return m_captionsVersion; }
    /// The clips an answer can start now; their objects are usually hidden, so not in objects().
    [[nodiscard]] const std::vector<Ahead>& ahead() const { return m_ahead; }
    /// The version at which ahead() last changed.
    [[nodiscard]] std::uint64_t aheadVersion() const { return m_aheadVersion; }
    /// The shown dialogs (indices into objects(): objects with the dialog role, not inside another dialog) in draw
    /// order; the last one is on top and the only one that takes input.
    [[nodiscard]] const std::vector<std::size_t>& dialogs() const { return m_dialogs; }

    /// The current scene: its build index and name, and every clip source its tree holds (shown or not, sorted).
    [[nodiscard]] int sceneIndex() const { return m_sceneIndex; }
    [[nodiscard]] const std::string& sceneName() const { return m_sceneName; }
    [[nodiscard]] const std::vector<std::string>& sceneClips() const { return m_sceneClips; }
    /// The version at which the scene (and with it sceneClips()) last changed.
    [[nodiscard]] std::uint64_t sceneVersion() const { return m_sceneVersion; }

private:
    /// What the update keeps of each listed object to tell whether it is still the same one and what it has.
    struct Tracked {
        std::weak_ptr<const SceneObject> object;
        const SceneObject* raw = nullptr;
        const SceneObject* parent = nullptr;
        const Image* image = nullptr;
        const ClipPlayer* clip = nullptr;
        const Button* button = nullptr;
        const TextField* field = nullptr;
        const Label* label = nullptr;
        std::uint64_t pathDigest = 0;
    };

    void collectShown(Engine& engine);
    /// A new entry for `object`, first shown at version `next`.
    void track(const SceneObject& object, Object& entry, Tracked& tracked, std::uint64_t next);
    /// Compares an entry with its object; copies and stamps what changed. True when something did.
    bool refresh(Object& entry, Tracked& tracked, std::uint64_t next);
    void rebuildOrder(std::uint64_t next);
    /// The playing clips and their captions (into the scratch string); true when the playing list changed.
    bool updatePlaying(Engine& engine);
    void updateDialogs();

    std::vector<Object> m_objects;
    std::vector<Tracked> m_tracked;          // beside m_objects, index for index
    std::vector<const SceneObject*> m_shown; // this update's walk, reused
    // rebuildOrder's: the lists it makes (swapped with the above), which old entries it took, the old list by object.
    std::vector<Object> m_objectsScratch;
    std::vector<Tracked> m_trackedScratch;
    std::vector<char> m_taken;
    std::vector<std::pair<const SceneObject*, std::size_t>> m_sortedOld;
    std::vector<std::size_t> m_playing;
    std::vector<std::size_t> m_playingScratch;
    std::vector<std::size_t> m_dialogs;
    std::vector<Ahead> m_ahead;
    std::vector<Ahead> m_aheadScratch;
    std::vector<const SceneObject*> m_active; // the listed objects still there, for clipsAhead, reused
    std::string m_captions;
    std::string m_captionsScratch;
    std::vector<std::string> m_sceneClips;
    std::string m_sceneName;
    std::weak_ptr<const SceneObject> m_sceneRoot; // the root the scene's facts were taken from
    // The engine's counters (Engine::shownVersion, treeVersion) when the list of shown objects and the scene's clips
    // were last taken: nothing is shown, hidden, added or taken out while they stay.
    std::uint64_t m_shownSeen = ~std::uint64_t{0};
    std::uint64_t m_treeSeen = ~std::uint64_t{0};
    mutable std::unordered_map<std::string, std::size_t> m_byPath;
    mutable bool m_byPathStale = true;
    int m_sceneIndex = -1;
    std::uint64_t m_version = 0;
    std::uint64_t m_orderVersion = 0;
    std::uint64_t m_captionsVersion = 0;
    std::uint64_t m_aheadVersion = 0;
    std::uint64_t m_sceneVersion = 0;
    std::uint64_t m_digest = 0;
};

} // namespace tapes::engine
