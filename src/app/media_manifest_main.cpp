// tapes_media_manifest: writes the clip durations of a media folder, as the native media probe reads them, to
// `<MEDIA_DIR>/durations.json`, for builds that cannot probe media themselves (the browser page, the WebAssembly
// runner). Usage: tapes_media_manifest MEDIA_DIR
#include "platform/engine/media_manifest.h"
#include "platform/engine/output_file.h"
#include "platform/engine/shown_value.h"
#include "platform/media/ffmpeg_media_probe.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tapes_media_manifest MEDIA_DIR\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        tapes::media::FfmpegMediaProbe probe;
        const std::string text = tapes::engine::writeMediaManifest(folder.string(), probe);
        // Written as every output file is: whole or not at all, and only over a regular file.
        const std::filesystem::path target = folder / tapes::engine::kMediaManifestName;
        if (const auto refused = tapes::engine::writeOutputFile(target.string(), text))
            throw std::runtime_error("cannot write " + tapes::engine::quotedValue(target.string()) + ": " + *refused);
        std::cout << "tapes_media_manifest: " << tapes::engine::shownValue(target.string()) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "tapes_media_manifest: " << tapes::engine::shownValue(error.what(), tapes::engine::kShownLineLimit)
                  << '\n';
        return 1;
    }
    return 0;
}
