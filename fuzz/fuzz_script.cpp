// The headless runner's script parser on a live game: the shipped data started at its first scene, then the
// input run as a script.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static tapes::fuzz::FixedDurationProbe probe; // the shipped data, without its generated media
    const std::string_view script(reinterpret_cast<const char*>(bytes), size);
    (void)tapes::fuzz::runHeadless(std::string(TAPES_SOURCE_DIR) + "/data", tapes::fuzz::boundScript(script, 80, 120.0),
                                   probe);
    return 0;
}
