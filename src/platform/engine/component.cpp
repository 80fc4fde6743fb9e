#include "platform/engine/component.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"

#include <stdexcept>

namespace tapes::engine {

Component::~Component() { dropRoutines(); }

SceneObject* Component::object() const { return m_object.lock().get(); }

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
    std::string text = m_type && hasEngine() ? m_type->name : std::string("component");
    if (auto owner = m_object.lock())
        text += " on " + owner->path();
    return text;
}

void Component::onDataLoaded(LoadContext&) {}

void Component::startRoutine(Routine routine) {
    Routine::Handle handle = routine.release();
    if (!handle)
        return;
    if (m_destroyed || !hasEngine()) {
        handle.destroy();
        return;
    }
    const std::uint64_t id = ++m_lastRoutineId;
    handle.promise().owner = this;
    handle.promise().id = id;
    m_routines.push_back(RoutineSlot{id, handle});
    resumeRoutine(id);
}

void Component::resumeRoutine(std::uint64_t id) {
    if (m_destroyed)
        return;
    Routine::Handle handle;
    for (const auto& slot : m_routines)
        if (slot.id == id)
            handle = slot.handle;
    if (!handle)
        return;
    // Keep this component alive across the step, whatever the step releases.
    auto keepAlive = shared_from_this();
    handle.resume();
    if (!handle.done() && !handle.promise().error)
        return;
    std::exception_ptr error = handle.promise().error;
    for (auto it = m_routines.begin(); it != m_routines.end(); ++it) {
        if (it->id == id) {
            m_routines.erase(it);
            break;
        }
    }
    handle.destroy();
    if (error && hasEngine())
        engine().reportException("a routine of " + displayName(), error);
}

void Component::dropRoutines() {
    // Frames are destroyed unfinished; their pending waits find no routine by id and do nothing.
    auto routines = std::move(m_routines);
    m_routines.clear();
    for (auto& slot : routines)
        slot.handle.destroy();
}

void Component::callAfter(double seconds, std::function<void()> call) {
    if (m_destroyed || !hasEngine())
        return;
    engine().postFor(shared_from_this(), seconds, std::move(call));
}

void WaitForSeconds::await_suspend(Routine::Handle handle) const {
    Component* owner = handle.promise().owner;
    const std::uint64_t id = handle.promise().id;
    std::weak_ptr<Component> weakOwner = owner->weak_from_this();
    owner->engine().schedule(seconds, true, weakOwner, [weakOwner, id] {
        if (auto alive = weakOwner.lock())
            alive->resumeRoutine(id);
    });
}

} // namespace tapes::engine
