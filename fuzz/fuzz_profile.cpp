// The sandbox ad profile parsers: the input as a profile by name and as a profile file, then the loads it
// decides for a few units.
#include "fuzz_support.h"

#include "platform/services/sandbox_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

void exercise(const tapes::services::ProfileResult& result) {
    if (!result.profile) {
        if (result.error.empty())
            std::abort(); // a refused profile always says why
        return;
    }
    for (const char* unit : {"maxInter3", "@secondary", "", "5e1f0c9a7b3d2e43"})
        for (std::size_t attempt = 0; attempt < 8; ++attempt)
            (void)tapes::services::decideLoad(*result.profile, unit, attempt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    exercise(tapes::services::parseProfile(text));

    const auto file = tapes::fuzz::scratchFolder() / "profile.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    exercise(tapes::services::loadProfileFile(file));
    return 0;
}
