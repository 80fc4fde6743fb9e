/*
 * Gives components their link to the engine, their enabled state, and coroutines and delayed calls
 * run by the game clock. A routine is stored under an id and run at once to its first wait; the
 * clock later resumes it by that id until it finishes or fails. Its frame belongs to the
 * component, which destroys it at the end or when the routines are dropped.
 */
#include "platform/engine/component.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"

#include <algorithm>
#include <stdexcept>

namespace tapes::engine {

Component::~Component() {
    dropRoutines();
}

// The lock ends with this call, so the returned pointer does not keep the object alive; it is null
// once the object is gone.
SceneObject* Component::object() const {
    return m_object.lock().get();
}

Engine& Component::engine() const {
    // Not m_type: the registry that owns it is only known to outlive the engine.
    if (!m_link || !m_link->engine)
        throw std::logic_error("a component outlived its engine");
    return *m_link->engine;
}

void Component::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (hasEngine())
        if (auto owner = m_object.lock())
            engine().refreshActivation(*owner);
}

std::string Component::displayName() const {
    // The type is read only while there is an engine, because the registry that owns it may be
    // gone afterwards.
    std::string text = m_type && hasEngine() ? m_type->name : std::string("component");
    if (auto owner = m_object.lock())
        text += " on " + owner->path();
    return text;
}

void Component::onDataLoaded(LoadContext&) {}

void Component::advance(double) {}

void Component::startAdvancing() {
    if (!m_lifecycle.destroyed && hasEngine())
        engine().startAdvancing(*this);
}

void Component::startRoutine(Routine routine) {
    Routine::Handle handle = routine.release();
    if (!handle)
        return;
    if (m_lifecycle.destroyed || !hasEngine()) {
        // release() has handed the frame over, so a refused routine must be destroyed here or it
        // would leak.
        handle.destroy();
        return;
    }
    // Ids only grow and slots are appended, which keeps m_routines sorted for findRoutine. Owner
    // and id must be set before the first resume, because a wait reads them from the promise.
    const std::uint64_t id = ++m_lastRoutineId;
    handle.promise().owner = this;
    handle.promise().id = id;
    m_routines.push_back(RoutineSlot{id, handle});
    resumeRoutine(id);
}

void Component::resumeRoutine(std::uint64_t id) {
    if (m_lifecycle.destroyed)
        return;
    RoutineSlot* slot = findRoutine(id);
    if (!slot)
        return;
    // Not const: libc++ 13's experimental coroutine_handle has non-const resume() and destroy().
    Routine::Handle handle = slot->handle;
    // Keep this component alive across the step, whatever the step releases.
    auto keepAlive = shared_from_this();
    handle.resume();
    if (!handle.done() && !handle.promise().error)
        return;
    // Copied out because destroying the frame below also destroys the promise that holds it.
    std::exception_ptr error = handle.promise().error;
    // Look again: the step may have started routines, moving the slots.
    RoutineSlot* finished = findRoutine(id);
    if (!finished)
        return;
    finished->handle = nullptr;
    ++m_finishedRoutines;
    // Finished slots are emptied first and erased in bulk once they are more than 16 and over
    // half: 17 of 33 triggers it, 17 of 34 does not.
    if (m_finishedRoutines > 16 && 2 * m_finishedRoutines > m_routines.size()) {
        std::erase_if(m_routines, [](const RoutineSlot& s) { return !s.handle; });
        m_finishedRoutines = 0;
    }
    handle.destroy();
    if (error && hasEngine())
        engine().reportException("a routine of " + displayName(), error);
}

void Component::dropRoutines() {
    // Frames are destroyed unfinished; their pending waits find no routine by id and do nothing.
    auto routines = std::move(m_routines);
    m_routines.clear();
    m_finishedRoutines = 0;
    for (auto& slot : routines)
        if (slot.handle)
            slot.handle.destroy();
}

// An emptied slot counts as not found. The pointer holds only until m_routines next changes.
Component::RoutineSlot* Component::findRoutine(std::uint64_t id) {
    auto it = std::lower_bound(m_routines.begin(), m_routines.end(), id,
                               [](const RoutineSlot& s, std::uint64_t wanted) { return s.id < wanted; });
    return it != m_routines.end() && it->id == id && it->handle ? &*it : nullptr;
}

void Component::callAfter(double seconds, std::function<void()> call) {
    if (m_lifecycle.destroyed || !hasEngine())
        return;
    ++m_waitingCalls;
    engine().clock().postAfter(weak_from_this(), seconds, [this, call = std::move(call)] {
        // Counted down before the call runs, so the call no longer counts itself as waiting and
        // may schedule another.
        --m_waitingCalls; // dropped unrun only with the component itself
        call();
    });
}

// The wait keeps the id, not the handle: the frame may be destroyed before the time is up, and
// resuming it then would touch freed memory.
void WaitForSeconds::await_suspend(Routine::Handle handle) const {
    Component* owner = handle.promise().owner;
    const std::uint64_t id = handle.promise().id;
    std::weak_ptr<Component> weakOwner = owner->weak_from_this();
    owner->engine().clock().postAfter(weakOwner, seconds, [weakOwner, id] {
        if (auto alive = weakOwner.lock())
            alive->resumeRoutine(id);
    });
}

} // namespace tapes::engine
