// What the builds with FFmpeg add to the headless runner, whether or not they have the desktop player.
#pragma once

#include "app/frontends.h"

namespace tapes::app {

/// Sets the FFmpeg media probe, the header check of each clip and the whole-file clip check of `tapes check
/// --deep` (as many files at once as this process has processors, up to 8).
void addMediaFrontends(Frontends& frontends);

} // namespace tapes::app
