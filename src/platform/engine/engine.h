// The engine: owns the current scene and the lifecycle of its objects and components, and the log; loads
// scenes by build index at the end of the frame; instantiates templates; dispatches input. It runs frames on a
// game clock made before it (shared with the services). Frontends drive it frame by frame.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/trace.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {

class DataSet;
class FrameView;
class Template;

/// Game time advances only through runFrame/advance: nothing here reads the wall clock.
class Engine final {
public:
    /// Headless frames are this long (seconds) unless a frontend passes its own frame time.
    static constexpr double kFrameStep = 1.0 / 60.0;

    /// `clock` and `trace` are the run's, made first and handed to the services too; both must outlive the
    /// engine. Work still waiting on the clock when the engine goes is dropped with it.
    Engine(std::shared_ptr<DataSet> data, GameClock& clock, Trace& trace);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Start and frames ----

    /// Runs the registry's start-up hooks, then loads scene `firstScene` at once and runs its start hooks.
    /// Throws DataError when that scene cannot be built.
    void start(int firstScene = 0);
    /// One frame of `dt` seconds: input queued for it, due timers and routines in due order, components that
    /// advance with the clock (clip playback), then deferred destruction, a requested scene load and pending
    /// start hooks.
    void runFrame(double dt = kFrameStep);
    /// Advances the clock by `seconds`, running a frame at every moment something is due (and at least one
    /// frame step apart), so idle time costs nothing. `advance(0)` runs nothing.
    void advance(double seconds);
    /// The earliest game time at which something is due, if anything is scheduled or playing.
    [[nodiscard]] std::optional<double> nextDueTime() const;

    [[nodiscard]] double now() const { return m_clock.now(); }
    [[nodiscard]] std::uint64_t frame() const { return m_clock.frame(); }
    /// The run's game clock: post work to it (Component::callAfter for work that dies with its component).
    GameClock& clock() { return m_clock; }

    /// What the frame shows (frame_view.h): the shown objects in draw order, their change counters, the clips
    /// playing and ahead, brought up to date by this call (a frontend calls it once a frame, after the engine's
    /// frame; a run that never asks pays nothing). Frontends read this instead of walking the tree.
    const FrameView& frameView();
    /// The same, but the clips ahead are not asked for (the controllers' answers, which a controller may work out at
    /// some cost): ahead() and aheadVersion() stay as the last frameView() left them. For a reader that never reads
    /// them and looks at every step (the explorer).
    const FrameView& frameViewWithoutAhead();
    /// Counts the changes to what the live trees hold and show: it moves whenever an object is shown or hidden, a
    /// copy instantiated, an object destroyed or kept, a scene loaded, or a component enabled or disabled. Nothing
    /// else changes which objects are shown, in what order, or which components are active, so whoever keeps a
    /// list of those (the frame's description; a component whose answer follows from what is shown) makes it
    /// again only when this moved.
    [[nodiscard]] std::uint64_t shownVersion() const { return m_shownVersion; }
    /// The same for the objects the live trees hold, shown or not: it moves whenever one is added or taken out (a
    /// copy instantiated, an object destroyed or kept, a scene loaded).
    [[nodiscard]] std::uint64_t treeVersion() const { return m_treeVersion; }

    // ---- Scenes ----

    /// Requests a scene load by build index; carried out at the end of the current frame. The last request
    /// of a frame wins. An index outside the build list is logged at error level and ignored.
    void loadScene(int buildIndex);
    /// Lets a tool that plays one scene along many routes keep the engine in it: from now on `hold` is asked at
    /// the end of each frame that requested a load (the build index), and a load it holds is dropped, the current
    /// scene staying as it is and nothing raised. `tapes explore` notes where a route leaves and goes on trying the
    /// others on the same engine; the game never sets one. An empty function carries out every load again.
    void setSceneLoadHold(std::function<bool(int buildIndex)> hold) { m_loadHold = std::move(hold); }
    [[nodiscard]] int sceneIndex() const { return m_sceneIndex; }
    [[nodiscard]] const std::string& sceneName() const { return m_sceneName; }
    /// The invisible root of the current scene; its children are the scene's top-level objects.
    [[nodiscard]] SceneObject& sceneRoot() { return *m_root; }
    /// The invisible root of the objects kept across scene loads (path "kept"). A top-level object that the
    /// scene data marks `"kept": true` moves here when its scene loads and stays for the rest of the run: a
    /// scene load destroys nothing under it, so its components keep their routines, delayed calls and
    /// subscriptions and are not started again. Kept objects are live like the scene's own: they are shown,
    /// drawn (after the scene's objects, so over them) and take input.
    [[nodiscard]] SceneObject& keptRoot() { return *m_keptRoot; }
    /// Both roots in draw order: the current scene's, then the kept objects'.
    [[nodiscard]] std::array<SceneObject*, 2> roots() const { return {m_root.get(), m_keptRoot.get()}; }
    /// Calls `visit` for every object of the current scene, then for every kept object, parents before
    /// children, in data (and draw) order. The two invisible roots are left out.
    template <class F> void forEachObject(F&& visit) {
        for (SceneObject* root : roots())
            for (std::size_t i = 0; i < root->children().size(); ++i)
                root->children()[i]->forEachInTree(visit);
    }
    /// The object at `path` in the current scene, or among the kept objects for a path "kept/...", or null.
    [[nodiscard]] SceneObject* find(std::string_view path) const;
    /// Raised with the build index once a scene has been built and its creation and enable hooks have run
    /// (its start hooks have not): a frontend lets go of what belonged to the scene before.
    Event<int>& sceneLoaded() { return m_sceneLoaded; }

    /// Copies a template under `parent`: creation and enable hooks run during the call, start hooks before
    /// the next frame. Returns the copy's root. Throws DataError if the template cannot be built.
    std::shared_ptr<SceneObject> instantiate(const Template& tmpl, SceneObject& parent);
    /// The same, returning the root's first component of type T (null if it has none; the copy stays).
    template <class T> std::shared_ptr<T> instantiate(const Template& tmpl, SceneObject& parent) {
        return instantiate(tmpl, parent)->template getComponentShared<T>();
    }

    /// Destroys `object` and everything under it once the current event has been handled.
    void destroy(SceneObject& object);

    // ---- Input (frontends) ----

    /// Runs `input` at the start of the next frame, then runs that frame (`dt`). Exceptions escaping the
    /// input handler are logged.
    void dispatchInput(std::function<void()> input, double dt = kFrameStep);

    // ---- Services for components ----

    Log& log() { return m_log; }
    Device& device() { return m_device; }
    Random& random() { return m_random; }
    DataSet& data() { return *m_data; }

    /// Raises a trace event (scene loads, objects shown and hidden, clips, links) on the run's trace.
    void trace(TraceKind kind, std::string_view path, std::string_view text = {}) { m_trace.raise(kind, path, text); }
    /// The run's trace, where the services raise their events too.
    Trace& traceEvents() { return m_trace; }

    /// Logs an exception that escaped `what` ("onStart of Episode1Manager on Episode").
    void reportException(const std::string& what, std::exception_ptr error);

    /// Components advancing with the clock now (Component::startAdvancing), in the order they started.
    [[nodiscard]] std::vector<std::shared_ptr<Component>> advancingComponents() const;

private:
    /// Engine::frameView and frameViewWithoutAhead: the description updated, a component's exception reported.
    const FrameView& describeFrame(bool ahead);
    friend class Component;
    friend class SceneObject;

    void advanceComponents(double dt);
    void endOfFrame();
    void flushDestroyed();
    void runPendingStarts();

    /// Brings every component under `object` in line with its active state (onEnable / onDisable).
    void refreshActivation(SceneObject& object);
    /// onEnable, and the start hook queued if it has not run yet.
    void enable(const std::shared_ptr<Component>& component);
    void onShownChanged(SceneObject& object);
    void createHooks(SceneObject& root);
    void teardown(SceneObject& root);
    void carryOutSceneLoad(int buildIndex);
    /// Moves the top-level objects of `scene` that its data marks as kept under the kept root.
    void keepMarkedObjects(SceneObject& scene);
    void startAdvancing(Component& component);

    template <class F> void guarded(const Component& component, const char* hook, F&& call);

    std::shared_ptr<DataSet> m_data;
    std::shared_ptr<EngineLink> m_link;
    Log m_log;
    Device m_device;
    Random m_random;
    GameClock& m_clock;
    Trace& m_trace;
    GameClock::RunHooks m_runHooks;
    Event<int> m_sceneLoaded;

    std::shared_ptr<SceneObject> m_root;
    std::shared_ptr<SceneObject> m_keptRoot; // lives as long as the engine
    int m_sceneIndex = -1;
    std::string m_sceneName;
    std::optional<int> m_pendingLoad;
    std::function<bool(int)> m_loadHold; // see setSceneLoadHold

    std::vector<std::function<void()>> m_pendingInput;
    std::vector<std::weak_ptr<SceneObject>> m_pendingDestroy;
    std::vector<std::weak_ptr<Component>> m_pendingStarts;
    std::vector<std::weak_ptr<Component>> m_advancing; // in the order they started advancing
    std::unique_ptr<FrameView> m_frameView;            // made when a frontend first asks for it
    std::uint64_t m_shownVersion = 0;                  // see shownVersion
    std::uint64_t m_treeVersion = 0;                   // see treeVersion
    bool m_started = false;
};

} // namespace tapes::engine
