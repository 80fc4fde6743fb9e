// Frontends of a build without the desktop player: the FFmpeg media probe and the whole-file clip check.
#include "app/frontends.h"
#include "app/frontends_media.h"

namespace tapes::app {

Frontends builtFrontends() {
    Frontends frontends;
    addMediaFrontends(frontends);
    return frontends;
}

} // namespace tapes::app
