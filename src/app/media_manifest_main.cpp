// tapes_media_manifest: writes the clip durations of a media folder, as the native media probe reads them, to
// `<MEDIA_DIR>/durations.json`, for builds that cannot probe media themselves (the browser page, the WebAssembly
// runner). Usage: tapes_media_manifest MEDIA_DIR
#include "platform/engine/media_manifest.h"
#include "platform/media/ffmpeg_media_probe.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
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
        // Written beside and renamed into place, so that a reader never sees half a manifest.
        const std::filesystem::path target = folder / tapes::engine::kMediaManifestName;
        const std::filesystem::path part = folder / (std::string(".") + tapes::engine::kMediaManifestName + ".part");
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush())
                throw std::runtime_error("cannot write \"" + part.string() + "\"");
        }
        std::filesystem::rename(part, target);
        std::cout << "tapes_media_manifest: " << target.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "tapes_media_manifest: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
