// A whole data folder as the loader reads it (build list, scenes, templates, assets, service settings),
// then a short scripted play of it. Input: a packed folder (see fuzz_support.h).
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto input = tapes::fuzz::unpack(std::string_view(reinterpret_cast<const char*>(bytes), size));
    const auto& folder = tapes::fuzz::scratchFolder();
    tapes::fuzz::writeFolder(folder / "data", input.files);
    (void)tapes::fuzz::runHeadless(folder / "data", tapes::fuzz::boundScript(input.script, 40, 60.0));
    return 0;
}
