// Frontends of a build without FFmpeg and SDL: the headless runner only; clips give their durations in data.
#include "app/frontends.h"

namespace tapes::app {

Frontends builtFrontends() {
    return {};
}

} // namespace tapes::app
