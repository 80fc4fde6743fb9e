// The engine: owns the current scene, the game clock, timers, routines and the log; loads scenes by build
// index at the end of the frame; instantiates templates; dispatches input. Frontends drive it frame by frame.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/log.h"
#include "platform/engine/main_loop.h"
#include "platform/engine/scene_object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

namespace tapes::engine {

class ClipPlayer;
class DataSet;
class Template;

/// Game time advances only through runFrame/advance: nothing here reads the wall clock.
class Engine final : public MainLoop {
public:
    /// Headless frames are this long (seconds) unless a frontend passes its own frame time.
    static constexpr double kFrameStep = 1.0 / 60.0;

    explicit Engine(std::shared_ptr<DataSet> data);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Start and frames ----

    /// Runs the registry's start-up hooks, then loads scene `firstScene` at once and runs its start hooks.
    /// Throws DataError when that scene cannot be built.
    void start(int firstScene = 0);
    /// One frame of `dt` seconds: input queued for it, due timers and routines in due order, clip playback,
    /// then deferred destruction, a requested scene load and pending start hooks.
    void runFrame(double dt = kFrameStep);
    /// Advances the clock by `seconds`, running a frame at every moment something is due (and at least one
    /// frame step apart), so idle time costs nothing. `advance(0)` runs nothing.
    void advance(double seconds);
    /// The earliest game time at which something is due, if anything is scheduled or playing.
    [[nodiscard]] std::optional<double> nextDueTime() const;

    [[nodiscard]] double now() const override { return m_time; }
    [[nodiscard]] std::uint64_t frame() const { return m_frame; }

    // ---- Scenes ----

    /// Requests a scene load by build index; carried out at the end of the current frame. The last request
    /// of a frame wins. An index outside the build list is logged at error level and ignored.
    void loadScene(int buildIndex);
    [[nodiscard]] int sceneIndex() const { return m_sceneIndex; }
    [[nodiscard]] const std::string& sceneName() const { return m_sceneName; }
    /// The invisible root of the current scene; its children are the scene's top-level objects.
    [[nodiscard]] SceneObject& sceneRoot() { return *m_root; }
    /// The object at `path` in the current scene, or null.
    [[nodiscard]] SceneObject* find(std::string_view path) const;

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

    // ---- Timers ----

    /// MainLoop: runs `work` after `delaySeconds` (0: next frame). Not owned by any component.
    void post(double delaySeconds, std::function<void()> work) override;
    /// Runs `work` after `delaySeconds` unless `owner` is destroyed first.
    void postFor(const std::shared_ptr<Component>& owner, double delaySeconds, std::function<void()> work);
    /// Timers waiting now, and the most that ever waited at once (for soak runs that look for storms).
    [[nodiscard]] std::size_t timersQueued() const { return m_timers.size(); }
    [[nodiscard]] std::size_t mostTimersQueued() const { return m_mostTimersQueued; }

    // ---- Services for components ----

    Log& log() { return m_log; }
    Device& device() { return m_device; }
    Random& random() { return m_random; }
    DataSet& data() { return *m_data; }

    /// Trace lines (scene loads, objects shown and hidden, clips, links, service calls) for frontends.
    void trace(std::string_view line) override;
    Event<std::string_view>& traced() { return m_traced; }

    /// Logs an exception that escaped `what` ("onStart of Episode1Manager on Episode").
    void reportException(const std::string& what, std::exception_ptr error);

    /// Clips currently playing, in start order (for the runner's state and the desktop player).
    [[nodiscard]] std::vector<std::shared_ptr<ClipPlayer>> playingClips() const;

private:
    friend class Component;
    friend class SceneObject;
    friend class ClipPlayer;
    friend struct WaitForSeconds;

    struct Timer {
        double due;
        std::uint64_t sequence;
        std::uint64_t postedFrame;
        bool owned;
        std::weak_ptr<Component> owner;
        std::function<void()> work;
    };
    struct TimerLater {
        bool operator()(const Timer& a, const Timer& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    void schedule(double delaySeconds, bool owned, std::weak_ptr<Component> owner, std::function<void()> work);
    void runDueTimers();
    void advanceClips(double dt);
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
    void clipStarted(ClipPlayer& clip);

    template <class F> void guarded(const Component& component, const char* hook, F&& call);

    std::shared_ptr<DataSet> m_data;
    std::shared_ptr<EngineLink> m_link;
    Log m_log;
    Device m_device;
    Random m_random;
    Event<std::string_view> m_traced;

    std::shared_ptr<SceneObject> m_root;
    int m_sceneIndex = -1;
    std::string m_sceneName;
    std::optional<int> m_pendingLoad;

    double m_time = 0.0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_timerSequence = 0;
    std::priority_queue<Timer, std::vector<Timer>, TimerLater> m_timers;
    std::size_t m_mostTimersQueued = 0;
    std::vector<std::function<void()>> m_pendingInput;
    std::vector<std::weak_ptr<SceneObject>> m_pendingDestroy;
    std::vector<std::weak_ptr<Component>> m_pendingStarts;
    std::vector<std::weak_ptr<ClipPlayer>> m_playing;
    bool m_started = false;
};

} // namespace tapes::engine
