// A whole data folder as the loader reads it (build list, scenes, templates, assets, service settings, clips),
// then a short scripted play of it. Input: a packed folder (see fuzz_support.h); clips packed under media/ go
// through the real FFmpeg probe as `tapes run --headless` reads them, and with "# deep" as the script's first line
// through `tapes check --deep` and the duration manifest's writer and reader as well. A folder whose media/ holds the
// page's duration manifest (media/durations.json) is played as the browser page plays it instead: durations from that
// manifest, caption cues from media/captions.json, the page's frames.
//
// Nothing a run prints may show a secret: the service key and the push application id of services.json, or an
// `ironSourceId` written in scene data. A secret found in the output is confirmed by running the folder again with
// a stand-in in its place (tapes::fuzz::standIn): only a stand-in that shows too is a finding.
#include "fuzz_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tapes::fuzz::PackedFile;

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

/// The secrets the input gives that can be traced: 8 characters or more, spelt once in the whole input (so that
/// they are not also a key or another value that a message may quote).
std::vector<std::string> secretsOf(const std::vector<PackedFile>& files, std::string_view input) {
    std::vector<std::string> found;
    for (const auto& file : files) {
        if (file.path == "services.json") {
            const auto document = nlohmann::json::parse(file.text, nullptr, false);
            if (document.is_object())
                for (const char* key : {"adServiceKey", "pushAppId"})
                    if (auto it = document.find(key); it != document.end() && it->is_string())
                        found.push_back(it->get<std::string>());
        } else if (file.path.ends_with(".json") && file.text.find("ironSourceId") != std::string::npos) {
            // As written, parsed or not (a file that does not parse may still quote it in its error): up to the end
            // of its string, or the first escape or control byte.
            static const std::regex field(R"re("ironSourceId"\s*:\s*"([^"\\\x00-\x1f]*))re");
            for (std::sregex_iterator it(file.text.begin(), file.text.end(), field), end; it != end; ++it)
                found.push_back((*it)[1].str());
        }
    }
    std::erase_if(found, [&](const std::string& secret) { return secret.size() < 8 || count(input, secret) != 1; });
    return found;
}

/// The folder's runs, as the script and the folder ask.
void runAll(const std::vector<PackedFile>& files, const std::string& script) {
    const auto data = tapes::fuzz::scratchFolder() / "data";
    tapes::fuzz::writeFolder(data, files);
    if (tapes::fuzz::scriptOptions(script).deep) {
        (void)tapes::fuzz::checkDeep(data);
        tapes::fuzz::checkManifestRoundTrip(data);
    }
    const bool page = std::any_of(files.begin(), files.end(),
                                  [](const PackedFile& file) { return file.path == "media/durations.json"; });
    if (page)
        (void)tapes::fuzz::runPage(data, script);
    else
        (void)tapes::fuzz::runHeadless(data, script, tapes::fuzz::ffmpegProbe());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes), size);
    const auto input = tapes::fuzz::unpack(raw);
    const std::string script = tapes::fuzz::boundScript(input.script, 40, 60.0);
    tapes::fuzz::watchFor(secretsOf(input.files, raw));
    runAll(input.files, script);
    for (const std::string& secret : tapes::fuzz::watchedSeen()) {
        const std::string other = tapes::fuzz::standIn(secret, raw);
        auto files = input.files;
        const auto holder = std::find_if(files.begin(), files.end(), [&](const PackedFile& file) {
            return file.text.find(secret) != std::string::npos;
        });
        if (other.empty() || holder == files.end())
            continue;
        holder->text.replace(holder->text.find(secret), secret.size(), other);
        tapes::fuzz::watchFor({other});
        runAll(files, script);
        if (!tapes::fuzz::watchedSeen().empty()) {
            std::fprintf(stderr, "a secret appears in what a run prints: %s (from %s)\n", secret.c_str(),
                         holder->path.c_str());
            std::abort();
        }
    }
    tapes::fuzz::watchFor({});
    return 0;
}
