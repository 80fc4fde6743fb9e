// Frontends of a build without FFmpeg and SDL (the WebAssembly runner among them): the headless runner only;
// clip durations come from the media folder's manifest, written by tapes_media_manifest of a native build.
#include "app/frontends.h"

#include "platform/engine/media_manifest.h"

namespace tapes::app {

Frontends builtFrontends() {
    Frontends frontends;
    frontends.makeProbe = [](const std::string& mediaDirectory) { return engine::makeManifestProbe(mediaDirectory); };
    return frontends;
}

} // namespace tapes::app
