// The whole-file check of clips (`tapes check --deep`): every packet of every video and audio stream decoded,
// so that a clip cut short or with garbage in it is found before anyone plays it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tapes::media {

/// Where a clip breaks: the time, in seconds from its start, of the first packet that does not decode (or
/// where the data ends early), and why.
struct ClipDamage {
    double seconds = 0.0;
    std::string reason;
};

/// Opens the file at `path` as every clip is opened (media::openMediaFile: refused when it is no clip by
/// ClipPlayer's limits, its video's own header included), decodes every frame of every video and audio stream,
/// with the decoders told to treat any bitstream error as a failure (no concealment) and no picture let be
/// larger than a clip's, and checks that the length it decodes to is the length the game times it by and the
/// length its container states, within media::kLengthTolerance. Nothing when the whole file decodes.
[[nodiscard]] std::optional<ClipDamage> findDamage(const std::string& path);

/// One of several files that is damaged: its index among them, and where and why.
struct DamagedFile {
    std::size_t index = 0;
    ClipDamage damage;
};

/// The first damaged file of `paths` in their order, checking up to `workers` files at once; files after a
/// damaged one may be left unchecked. Nothing when every file decodes.
[[nodiscard]] std::optional<DamagedFile> findFirstDamaged(const std::vector<std::string>& paths, unsigned workers);

/// How many files to check at once on this machine: the processors this process may run on (std::thread's
/// hardware_concurrency, or fewer when the process is pinned to fewer), from 1 to 8.
[[nodiscard]] unsigned checkWorkers();

} // namespace tapes::media
