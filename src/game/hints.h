// The timed hint of the help button.
#pragma once

#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace tapes::game {

/// How long a hint stays shown, in seconds of game time.
inline constexpr double kHintSeconds = 4.0;

/// The help routine's body: shows `hint`, waits kHintSeconds of game time, hides the hint it showed. An empty
/// `hint` shows nothing but still waits. Start it with Component::startRoutine; it dies with its component.
engine::Routine showHint(engine::ObjectRef hint);

} // namespace tapes::game
