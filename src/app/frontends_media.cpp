/*
 * Fills a Frontends with the FFmpeg probe, the clip checks and the footage import, and leaves
 * `play` as the caller has it.
 */
#include "app/frontends_media.h"

#include "app/import_footage.h"
#include "platform/media/clip_check.h"
#include "platform/media/ffmpeg_media_probe.h"

#include <memory>
#include <utility>

namespace tapes::app {

void addMediaFrontends(Frontends& frontends) {
    // The folder is not used: this probe reads lengths from the clips themselves.
    frontends.makeProbe = [](const std::string&) { return std::make_unique<media::FfmpegMediaProbe>(); };
    frontends.checkClip = [](const std::string& file) -> std::optional<std::string> {
        media::FfmpegMediaProbe probe;
        std::string error;
        // Only whether a length could be read counts here; the length is dropped.
        if (probe.durationSeconds(file, error))
            return std::nullopt;
        return error;
    };
    frontends.findDamagedClip = [](const std::vector<std::string>& files) -> std::optional<DamagedClip> {
        auto damaged = media::findFirstDamaged(files, media::checkWorkers());
        if (!damaged)
            return std::nullopt;
        return DamagedClip{damaged->index, damaged->damage.seconds, std::move(damaged->damage.reason)};
    };
    frontends.importFootage = importFootage;
}

} // namespace tapes::app
