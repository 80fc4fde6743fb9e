/*
 * Runs the game in frames on a shared clock and takes objects and their components through
 * creation, enabling, start, disabling and destruction. runFrame handles queued input, timed calls
 * and advancing components, then the end-of-frame work; advance repeats it up to a target time.
 * Destruction, scene loads and start hooks are queued when requested and carried out at set
 * points, so a running hook does not have the tree torn down under it. Lifecycle flags change
 * before the matching hook is called, which keeps nested calls from running it twice. An exception
 * from a hook is logged and the remaining work goes on.
 */
#include "platform/engine/engine.h"

#include "platform/engine/data_set.h"
#include "platform/engine/frame_view.h"
#include "platform/engine/programmer_error.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"

#include <algorithm>
#include <stdexcept>

namespace tapes::engine {

namespace {
constexpr double kTimeEpsilon = GameClock::kTimeEpsilon;
/// The kept root's name: the first segment of every kept object's path.
constexpr std::string_view kKeptRootName = "kept";

// Collects the components before any hook runs. The loops over this list stay valid when a hook
// adds or removes objects, and the shared pointers keep each component alive until the loop is
// done.
std::vector<std::shared_ptr<Component>> componentsInTree(SceneObject& root) {
    std::vector<std::shared_ptr<Component>> out;
    root.forEachInTree([&](SceneObject& object) {
        for (const auto& component : object.components())
            out.push_back(component);
    });
    return out;
}
} // namespace

Engine::Engine(std::shared_ptr<DataSet> data, GameClock& clock, Trace& trace)
    : m_data(std::move(data)), m_link(std::make_shared<EngineLink>(EngineLink{this})), m_clock(clock), m_trace(trace) {
    // The clock gets these two callbacks through runDue: a failed timed call is logged, and
    // objects that timed calls asked to destroy are removed.
    m_runHooks.failed = [this](std::exception_ptr error) { reportException("a timed call", error); };
    m_runHooks.after = [this] { flushDestroyed(); };
    m_root = std::make_shared<SceneObject>("");
    m_root->m_isSceneRoot = true;
    m_root->m_link = m_link;
    m_keptRoot = std::make_shared<SceneObject>(std::string(kKeptRootName));
    m_keptRoot->m_isSceneRoot = true;
    m_keptRoot->m_isKeptRoot = true;
    m_keptRoot->m_link = m_link;
    m_device.onOpened = [this](const std::string& url) { this->trace(TraceKind::Link, {}, url); };
    m_device.onRefused = [this](const std::string& url, const std::string& reason) {
        m_log.error("Refused to open the link " + quotedValue(url) + ": " + reason);
    };
}

// The hooks run first, while the link still leads to the engine. The clock outlives the engine, so
// work left on it, including work those hooks post, is cleared before the link is cut.
Engine::~Engine() {
    teardown(*m_root);
    teardown(*m_keptRoot);
    m_clock.clear();
    m_pendingInput.clear();
    m_link->engine = nullptr;
}

template <class F> void Engine::guarded(const Component& component, const char* hook, F&& call) {
    try {
        call();
    } catch (...) {
        reportException(std::string(hook) + " of " + component.displayName(), std::current_exception());
    }
}

// Rethrows the stored exception to find its type: a standard exception gives its message, and
// anything else is logged as unknown.
void Engine::reportException(const std::string& what, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        m_log.error("Exception in " + what + ": " + e.what());
    } catch (...) {
        m_log.error("Exception in " + what + ": unknown exception");
    }
}

// ---- Start, frames, time ----------------------------------------------------------------------------

void Engine::start(int firstScene) {
    if (m_started) {
        programmerError(&m_log, "the engine has already started");
        return;
    }
    // Set before the hooks and the load, so a start-up hook that calls start is refused, and so is
    // a second attempt after a failed load.
    m_started = true;
    for (const auto& [name, hook] : m_data->registry().startupHooks()) {
        try {
            hook();
        } catch (...) {
            reportException("the start-up hook " + name, std::current_exception());
        }
    }
    // Checked after the start-up hooks have run. Unlike loadScene, which logs a bad index, this
    // throws, because there is no current scene to stay in.
    if (firstScene < 0 || static_cast<std::size_t>(firstScene) >= m_data->sceneCount())
        throw std::out_of_range("scene " + std::to_string(firstScene) + " is not in the build list");
    carryOutSceneLoad(firstScene);
    runPendingStarts();
    flushDestroyed();
}

void Engine::runFrame(double dt) {
    if (dt < 0.0)
        dt = 0.0;
    m_clock.beginFrame(dt);

    // Takes the whole queue first: input queued by a handler waits for the next frame instead of
    // growing the list under this loop.
    auto inputs = std::move(m_pendingInput);
    m_pendingInput.clear();
    for (auto& input : inputs) {
        try {
            input();
        } catch (...) {
            reportException("input handling", std::current_exception());
        }
        // Objects destroyed by one input are gone before the next input runs.
        flushDestroyed();
    }
    m_clock.runDue(m_runHooks);
    advanceComponents(dt);
    endOfFrame();
}

const FrameView& Engine::frameView() {
    return describeFrame(true);
}

const FrameView& Engine::frameViewWithoutAhead() {
    return describeFrame(false);
}

const FrameView& Engine::describeFrame(bool ahead) {
    if (!m_frameView)
        m_frameView = std::make_unique<FrameView>();
    try {
        m_frameView->update(*this, ahead);
    } catch (...) {
        // A component's addClipsAhead that throws: the description keeps what it had, the frontend goes on.
        reportException("describing the frame", std::current_exception());
    }
    return *m_frameView;
}

void Engine::advance(double seconds) {
    // The negated test also turns away NaN, which a plain "seconds <= 0" would let through.
    if (!(seconds > 0.0))
        return;
    const double target = now() + seconds;
    // From time 10, advance(1) has target 11. Work due at 10.3 gives a frame ending at 10.3; work
    // due at 10.005 is held to one frame step, about 10.0167; with nothing due, a single frame
    // goes straight to 11. The due time is asked again on each pass, so work scheduled by one
    // frame shapes the next.
    while (now() < target - kTimeEpsilon) {
        double next = target;
        if (auto due = nextDueTime())
            next = std::min(next, std::max(*due, now() + kFrameStep));
        runFrame(next - now());
        m_clock.settleOn(next); // keep the clock on the due time exactly, however the sum rounded
    }
}

std::optional<double> Engine::nextDueTime() const {
    std::optional<double> best;
    auto consider = [&](double t) {
        if (!best || t < *best)
            best = t;
    };
    // Queued work counts as due now. Without this, advance could jump straight to the next timer
    // and handle the queue only in that long frame.
    if (!m_pendingInput.empty() || m_pendingLoad || !m_pendingStarts.empty() || !m_pendingDestroy.empty())
        consider(now());
    if (auto due = m_clock.nextDue())
        consider(*due);
    // A disabled or hidden component stays in the list but gives no due time, so it does not cause
    // frames while it is paused.
    for (const auto& weak : m_advancing)
        if (auto component = weak.lock(); component && component->isActiveAndEnabled())
            if (auto seconds = component->secondsUntilDue())
                consider(now() + *seconds);
    return best;
}

void Engine::advanceComponents(double dt) {
    // Works on a copy, because advance may start further components and so grow m_advancing.
    std::vector<std::shared_ptr<Component>> components;
    for (const auto& weak : m_advancing)
        if (auto component = weak.lock())
            components.push_back(std::move(component));
    for (auto& component : components) {
        // A component started in frame 7 is first advanced in frame 8, so it is not charged for
        // time before its start. The active state is asked at each component's turn, since an
        // earlier one may have disabled or destroyed it.
        if (component->m_lifecycle.advancingSince >= frame() || !component->isActiveAndEnabled() ||
            !component->secondsUntilDue())
            continue;
        try {
            component->advance(dt);
        } catch (...) {
            reportException("advancing " + component->displayName(), std::current_exception());
        }
        flushDestroyed();
    }
    // Drops components that are gone or have nothing left to wait for. Clearing the flag lets
    // startAdvancing add them again; a paused component that still has time to run keeps its
    // place.
    std::erase_if(m_advancing, [](const std::weak_ptr<Component>& weak) {
        auto component = weak.lock();
        if (component && component->secondsUntilDue())
            return false;
        if (component)
            component->m_lifecycle.advancing = false;
        return true;
    });
}

// Starting again while already advancing only renews the start frame. A second entry in the list
// would advance the component twice in a frame.
void Engine::startAdvancing(Component& component) {
    component.m_lifecycle.advancingSince = frame();
    if (component.m_lifecycle.advancing)
        return;
    component.m_lifecycle.advancing = true;
    m_advancing.push_back(component.weak_from_this());
}

std::vector<std::shared_ptr<Component>> Engine::advancingComponents() const {
    std::vector<std::shared_ptr<Component>> out;
    for (const auto& weak : m_advancing)
        if (auto component = weak.lock(); component && component->secondsUntilDue())
            out.push_back(std::move(component));
    return out;
}

void Engine::dispatchInput(std::function<void()> input, double dt) {
    m_pendingInput.push_back(std::move(input));
    runFrame(dt);
}

// Destruction comes first, so objects already given up are removed before a load. Start hooks
// follow the load, so the new scene's run in the same frame, and the last flush removes what they
// destroyed.
void Engine::endOfFrame() {
    flushDestroyed();
    if (m_pendingLoad) {
        const int index = *m_pendingLoad;
        // Cleared before loading, so a load requested by one of the new scene's hooks is kept for
        // the next frame.
        m_pendingLoad.reset();
        // A hold that returns true drops the request. Only DataError is caught below; other
        // exceptions from the load leave runFrame.
        if (!m_loadHold || !m_loadHold(index)) {
            try {
                carryOutSceneLoad(index);
            } catch (const DataError& error) {
                m_log.error(std::string("Cannot load scene ") + std::to_string(index) + ": " + error.what());
            }
        }
    }
    runPendingStarts();
    flushDestroyed();
}

// ---- Scenes ---------------------------------------------------------------------------------------

void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= m_data->sceneCount()) {
        m_log.error("Cannot load scene " + std::to_string(buildIndex) + ": the build list has " +
                    std::to_string(m_data->sceneCount()) + " scenes");
        return;
    }
    m_pendingLoad = buildIndex;
}

SceneObject* Engine::find(std::string_view path) const {
    if (path.empty())
        return nullptr;
    if (path == kKeptRootName)
        return m_keptRoot.get();
    // "kept/Ads" looks for "Ads" under the kept root, while "keptBox" has no slash after the name
    // and is looked up in the scene.
    if (path.size() > kKeptRootName.size() && path.starts_with(kKeptRootName) && path[kKeptRootName.size()] == '/')
        return m_keptRoot->find(path.substr(kKeptRootName.size() + 1));
    return m_root->find(path);
}

void Engine::carryOutSceneLoad(int buildIndex) {
    // Build first: if the data is bad, the current scene stays as it is.
    auto next = m_data->buildScene(static_cast<std::size_t>(buildIndex), m_link);
    // The old scene's disable and destroy hooks run here, while m_root, the scene index and the
    // scene name still describe that scene.
    teardown(*m_root);
    // Components of kept objects advance on; the scene's are gone with it.
    std::erase_if(m_advancing, [](const std::weak_ptr<Component>& weak) {
        auto component = weak.lock();
        return !component || component->isDestroyed();
    });
    m_root = std::move(next);
    ++m_treeVersion;
    ++m_shownVersion;
    m_sceneIndex = buildIndex;
    m_sceneName = m_data->scene(static_cast<std::size_t>(buildIndex)).name;
    trace(TraceKind::SceneLoaded, {}, std::to_string(buildIndex) + " " + m_sceneName);
    // The hooks run in data order, kept objects among the others, once they are in their place.
    const std::vector<std::shared_ptr<SceneObject>> topLevel = m_root->m_children;
    // This takes kept objects out of the root's children, which is why the list was copied first.
    // With A, B and C at the top and B kept, the hooks still run for A, B, C.
    keepMarkedObjects(*m_root);
    for (const auto& object : topLevel)
        createHooks(*object);
    try {
        m_sceneLoaded.invoke(buildIndex);
    } catch (...) {
        reportException("a scene-loaded listener", std::current_exception());
    }
}

void Engine::keepMarkedObjects(SceneObject& scene) {
    auto& children = scene.m_children;
    for (auto it = children.begin(); it != children.end();) {
        // A pointer of its own keeps the object alive between its removal from the scene and its
        // addition to the kept root.
        std::shared_ptr<SceneObject> object = *it;
        if (!object->m_keepAcrossLoads) {
            ++it;
            continue;
        }
        it = children.erase(it);
        // A scene loaded again keeps a second copy beside the first: "AdsManger#2".
        if (m_keptRoot->findChild(object->m_name)) {
            const std::string base = object->m_name;
            // Counts up from 2 until a name is free, so a third copy becomes "#3" on the same base
            // name.
            for (int n = 2; m_keptRoot->findChild(object->m_name); ++n)
                object->m_name = base + "#" + std::to_string(n);
        }
        m_keptRoot->addChild(object);
        ++m_treeVersion;
        ++m_shownVersion;
        trace(TraceKind::Kept, object->path());
    }
}

std::shared_ptr<SceneObject> Engine::instantiate(const Template& tmpl, SceneObject& parent) {
    auto root = m_data->buildTemplate(tmpl, m_link);
    // Every copy keeps a path of its own: the second copy of "Dialog" under one parent is "Dialog#2", the
    // next "Dialog#3" and so on. The numbers count on per parent and name (a closed copy's number is not
    // handed out again), so naming a copy does not search through the numbers already taken.
    if (parent.findChild(root->m_name)) {
        const std::string base = root->m_name;
        std::uint64_t& last = parent.m_lastCopyNumber[base];
        do {
            // A new entry is 0, so the first number is max(0, 1) + 1 = 2; the stored 2 then gives
            // 3.
            last = std::max<std::uint64_t>(last, 1) + 1;
            root->m_name = base + "#" + std::to_string(last);
        } while (parent.findChild(root->m_name)); // only when data names an object "Dialog#N" itself
    }
    parent.addChild(root);
    ++m_treeVersion;
    ++m_shownVersion;
    trace(TraceKind::Created, root->path());
    // Runs once the copy is in the tree under its final name, so its hooks can use its path. Their
    // exceptions are logged, and the copy is returned all the same.
    createHooks(*root);
    return root;
}

void Engine::destroy(SceneObject& object) {
    if (object.m_isSceneRoot) {
        m_log.error("A scene's root cannot be destroyed; load another scene instead");
        return;
    }
    // Only queues a weak reference, so asking twice does no harm: the flush skips objects that are
    // gone or already destroyed.
    m_pendingDestroy.push_back(object.weak_from_this());
}

void Engine::flushDestroyed() {
    // Destroy hooks may ask for more destruction, so this repeats until a pass leaves the queue
    // empty.
    while (!m_pendingDestroy.empty()) {
        auto batch = std::move(m_pendingDestroy);
        m_pendingDestroy.clear();
        for (auto& weak : batch) {
            auto object = weak.lock();
            if (!object || object->m_destroyed)
                continue;
            // The path is read while the object still hangs under its parent. Teardown marks the
            // whole subtree, so a child queued in the same batch is skipped afterwards and gets no
            // trace event of its own.
            trace(TraceKind::Destroyed, object->path());
            teardown(*object);
            ++m_treeVersion;
            ++m_shownVersion;
            if (SceneObject* parent = object->m_parent) {
                auto& siblings = parent->m_children;
                siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
                object->m_parent = nullptr;
            }
        }
    }
}

// ---- Lifecycle ------------------------------------------------------------------------------------

void Engine::createHooks(SceneObject& root) {
    // Each component gets onCreate and, if active, onEnable before the next one's onCreate. A hook
    // therefore cannot count on later components in the tree being created yet.
    for (auto& component : componentsInTree(root)) {
        if (component->m_lifecycle.destroyed || component->m_lifecycle.created)
            continue;
        component->m_lifecycle.created = true;
        guarded(*component, "onCreate", [&] { component->onCreate(); });
        // Checked again because onCreate may have led to this component being destroyed, or
        // already enabled through refreshActivation; enabling it here would then run onEnable
        // twice.
        if (component->m_lifecycle.destroyed || component->m_lifecycle.active)
            continue;
        SceneObject* object = component->object();
        if (component->m_enabled && object && object->isActive()) {
            enable(component);
        }
    }
}

void Engine::enable(const std::shared_ptr<Component>& component) {
    component->m_lifecycle.active = true;
    ++m_shownVersion;
    guarded(*component, "onEnable", [&] { component->onEnable(); });
    // A component switched off and on again before its start hook has run is already queued and is
    // not added twice.
    if (!component->m_lifecycle.started && !component->m_lifecycle.startQueued) {
        component->m_lifecycle.startQueued = true;
        m_pendingStarts.push_back(component);
    }
}

void Engine::refreshActivation(SceneObject& root) {
    for (auto& component : componentsInTree(root)) {
        // Components whose onCreate has not run are left to createHooks, so onEnable does not come
        // before onCreate.
        if (!component->m_lifecycle.created)
            continue;
        SceneObject* object = component->object();
        // Worked out at each component's turn, so changes made by the hooks of earlier components
        // count.
        const bool should = !component->m_lifecycle.destroyed && component->m_enabled && object && object->isActive();
        if (should && !component->m_lifecycle.active) {
            enable(component);
        } else if (!should && component->m_lifecycle.active) {
            component->m_lifecycle.active = false;
            ++m_shownVersion;
            guarded(*component, "onDisable", [&] { component->onDisable(); });
        }
    }
}

void Engine::onShownChanged(SceneObject& object) {
    ++m_shownVersion;
    bool live = false;
    // Climbs to the top of the tree. An object that does not hang under either live root, such as
    // a copy still being built, changes without a trace event.
    for (const SceneObject* node = &object; node; node = node->m_parent)
        if (node == m_root.get() || node == m_keptRoot.get())
            live = true;
    if (live)
        trace(object.m_shown ? TraceKind::Shown : TraceKind::Hidden, object.path());
    // The object's own components are enabled or disabled first; only then do the parent's
    // components hear of the change.
    refreshActivation(object);
    if (SceneObject* parent = object.m_parent; parent && !parent->m_destroyed) {
        const auto components = parent->m_components; // a hook may not change the list under the loop
        for (const auto& component : components)
            if (!component->m_lifecycle.destroyed)
                guarded(*component, "onChildShownChanged", [&] { component->onChildShownChanged(object); });
    }
}

void Engine::runPendingStarts() {
    // A start hook may create or enable more components. Their start hooks run in this same call,
    // in a further pass.
    while (!m_pendingStarts.empty()) {
        auto batch = std::move(m_pendingStarts);
        m_pendingStarts.clear();
        for (auto& weak : batch) {
            auto component = weak.lock();
            if (!component)
                continue;
            // Cleared even when the start is skipped below; otherwise enable would take the
            // component for queued and it would not start later.
            component->m_lifecycle.startQueued = false;
            if (component->m_lifecycle.destroyed || component->m_lifecycle.started || !component->m_lifecycle.active)
                continue; // queued again when it is next enabled
            component->m_lifecycle.started = true;
            guarded(*component, "onStart", [&] { component->onStart(); });
        }
    }
}

void Engine::teardown(SceneObject& root) {
    auto components = componentsInTree(root);
    // The whole subtree is marked before the first hook, so a hook that looks at a neighbouring
    // object already finds it destroyed.
    root.forEachInTree([](SceneObject& object) { object.m_destroyed = true; });
    if (root.m_isSceneRoot)
        root.m_destroyed = false; // the root object itself is replaced, not reused
    // Two passes: components that were active get onDisable before the first onDestroy in the
    // tree, so one can still let go of another that has not had its destroy hook.
    for (auto& component : components) {
        if (component->m_lifecycle.active) {
            component->m_lifecycle.active = false;
            guarded(*component, "onDisable", [&] { component->onDisable(); });
        }
    }
    for (auto& component : components) {
        if (component->m_lifecycle.destroyed)
            continue;
        component->m_lifecycle.destroyed = true;
        // A component that was not created gets no onDestroy. Its routines are dropped either way,
        // and after the hook, so routines started in onDestroy go too.
        if (component->m_lifecycle.created)
            guarded(*component, "onDestroy", [&] { component->onDestroy(); });
        component->dropRoutines();
    }
}

} // namespace tapes::engine
