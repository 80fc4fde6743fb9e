// Clip sources: paths inside the media folder.
#pragma once

#include <string>

namespace tapes::engine {

/// A path relative to the media folder; the loader refuses paths that would leave it.
struct MediaPath {
    std::string path;
};

} // namespace tapes::engine
