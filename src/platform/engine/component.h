// The base of everything that sits on a scene object: lifecycle hooks, routines and delayed calls.
#pragma once

#include "platform/engine/routine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {

class ClipPlayer;
class Engine;
class LoadContext;
class SceneObject;
struct TypeInfo;

/// Shared by everything an engine created; cleared when the engine goes away, so that a component kept
/// alive past its engine (a static instance pointer) can tell instead of following a dangling pointer.
struct EngineLink {
    Engine* engine = nullptr;
};

/// Where a component stands in its lifecycle. The engine alone writes it (Component's one friend for it);
/// the component and everyone else read it through Component's queries.
struct Lifecycle {
    bool created = false;             ///< onCreate has run
    bool active = false;              ///< between onEnable and onDisable
    bool started = false;             ///< onStart has run
    bool startQueued = false;         ///< waiting in the engine's queue of start hooks
    bool destroyed = false;           ///< its object was destroyed: no hook, routine or delayed call runs again
    bool advancing = false;           ///< in the engine's list of components that advance with the clock
    std::uint64_t advancingSince = 0; ///< the frame in which it last started advancing; it advances from the next
};

/// A component on one scene object. Created by the engine from scene data or a template (never by hand in
/// game code); held by shared_ptr, so anything may keep one alive past its scene: it then reports
/// isDestroyed() and none of its routines or delayed calls runs again.
///
/// Hooks, in the order the engine calls them:
///   onCreate  once, when its object is created or instantiated (all references already filled);
///   onEnable  each time it becomes active and enabled;
///   onStart   once, before the first frame in which it is active and enabled;
///   onDisable each time it stops being active and enabled (hidden, disabled, destroyed while enabled);
///   onDestroy once, when its object is destroyed (scene change, Engine::destroy).
/// An exception escaping a hook is logged at error level and the engine goes on.
class Component : public std::enable_shared_from_this<Component> {
public:
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    /// The object it sits on; null once that object has been destroyed and freed.
    [[nodiscard]] SceneObject* object() const;
    /// The engine that created it. Throws std::logic_error if the engine no longer exists.
    [[nodiscard]] Engine& engine() const;
    [[nodiscard]] bool hasEngine() const { return m_link && m_link->engine; }
    /// The registered type (bound name and fields). Owned by the registry: valid while the engine exists.
    [[nodiscard]] const TypeInfo& type() const { return *m_type; }

    [[nodiscard]] bool isDestroyed() const { return m_lifecycle.destroyed; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    /// Enables or disables the component on its own (its object's shown flag is separate).
    void setEnabled(bool enabled);
    /// True between onEnable and onDisable.
    [[nodiscard]] bool isActiveAndEnabled() const { return m_lifecycle.active; }

    /// Runs `routine` now until its first wait; the rest runs on the main loop. Owned by this component:
    /// destroying the component destroys the routine unfinished. Dropped if the component is destroyed.
    void startRoutine(Routine routine);
    /// Number of routines still running.
    [[nodiscard]] std::size_t routineCount() const { return m_routines.size() - m_finishedRoutines; }

    /// Runs `call` once after `seconds` of game time (0: next frame). Dropped, never run, if this component
    /// is destroyed before then.
    void callAfter(double seconds, std::function<void()> call);
    /// The same for one of this component's own operations: `callAfter(2.0f, &AdsManger::RequestInterstitials)`.
    template <class Self> void callAfter(double seconds, void (Self::*operation)()) {
        Self* self = static_cast<Self*>(this);
        callAfter(seconds, [self, operation] { (self->*operation)(); });
    }
    /// Number of delayed calls still waiting to run.
    [[nodiscard]] std::size_t waitingCallCount() const { return m_waitingCalls; }

    /// Short description for messages: "Type on path/of/object" ("component" once the engine is gone).
    [[nodiscard]] std::string displayName() const;

    /// The clips that this component's current state can start next (a controller's answers): frontends get them
    /// ready ahead, so that the switch shows the next clip's first picture at once. Asked only while the
    /// component is active and enabled (see clipsAhead in clip_player.h); the default adds none.
    virtual void addClipsAhead(std::vector<std::shared_ptr<ClipPlayer>>& /*out*/) const {}

protected:
    Component() = default;

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    /// A child of its object was shown or hidden (a layout places the shown children again). Called whether or
    /// not this component is active.
    virtual void onChildShownChanged(SceneObject& /*child*/) {}

    /// Engine types that need more than their fields after loading (a clip's duration) check it here and
    /// report problems through `context`. Game components rarely need it.
    virtual void onDataLoaded(LoadContext& context);

    // ---- Components that advance with the clock (a clip's playback) ----

    /// Asks the engine to advance this component every frame from the next one on, while it is active and
    /// enabled and secondsUntilDue() has a value; the engine lets go of it once that is empty. Calling it
    /// again while it advances starts its count of frames again.
    void startAdvancing();
    /// Seconds of game time until it next needs a frame of its own (a clip's end: the headless runner jumps
    /// there), or empty once it no longer advances.
    [[nodiscard]] virtual std::optional<double> secondsUntilDue() const { return std::nullopt; }
    /// Moves on by `seconds` of game time (one frame's length). An exception escaping it is logged.
    virtual void advance(double seconds);

private:
    friend class Engine;
    friend class TreeBuilder;
    friend struct WaitForSeconds;

    struct RoutineSlot {
        std::uint64_t id;
        Routine::Handle handle; // null once finished; finished slots are compacted away in bulk
    };

    void resumeRoutine(std::uint64_t id);
    void dropRoutines();
    RoutineSlot* findRoutine(std::uint64_t id);

    std::weak_ptr<SceneObject> m_object;
    std::shared_ptr<EngineLink> m_link;
    const TypeInfo* m_type = nullptr;
    std::vector<RoutineSlot> m_routines; // ascending ids (start order), searched on every resume
    std::size_t m_finishedRoutines = 0;
    std::uint64_t m_lastRoutineId = 0;
    std::size_t m_waitingCalls = 0;
    bool m_enabled = true; // the component's own switch
    Lifecycle m_lifecycle;
};

} // namespace tapes::engine
