// References from one component to scene objects and components, filled from scene data.
// They never own and never dangle: a reference to something destroyed reads as empty.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace tapes::engine {

class SceneObject;

/// Thrown when code goes through an empty reference (never set in data, or its target destroyed).
/// The engine logs it at the dispatch point like any other escaping exception.
class MissingReference : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(const std::shared_ptr<T>& target) : m_target(target) {} // NOLINT: implicit on purpose

    /// The target, or null when it was never set or has been destroyed (even if something still holds it).
    [[nodiscard]] T* get() const {
        auto target = m_target.lock();
        return target && !target->isDestroyed() ? target.get() : nullptr;
    }
    /// The target, destroyed or not, while anything holds it.
    [[nodiscard]] std::shared_ptr<T> lock() const { return m_target.lock(); }
    explicit operator bool() const { return get() != nullptr; }

    /// Throws MissingReference when empty.
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }

    void reset() { m_target.reset(); }

private:
    T& deref() const {
        T* target = get();
        if (!target)
            throw MissingReference("reference is not set or its target was destroyed");
        return *target;
    }
    std::weak_ptr<T> m_target;
};

/// A reference to a scene object.
using ObjectRef = Ref<SceneObject>;

} // namespace tapes::engine
