// Frontends of a build without the desktop player: the FFmpeg media probe only.
#include "app/frontends.h"

#include "platform/media/ffmpeg_media_probe.h"

namespace tapes::app {

Frontends builtFrontends() {
    Frontends frontends;
    frontends.makeProbe = [](const std::string&) { return std::make_unique<media::FfmpegMediaProbe>(); };
    return frontends;
}

} // namespace tapes::app
