#include "app/import_footage.h"

#include "platform/engine/caption_cues.h"
#include "platform/engine/data_error.h"
#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/output_file.h"
#include "platform/engine/shown_value.h"
#include "platform/media/caption_file.h"
#include "platform/media/ffmpeg_media_probe.h"
#include "platform/media/footage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tapes::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFootageAbout =
    "Clips of real footage in this folder, written by tapes import: per clip (its path in the media folder) the file "
    "it was made from, its length in seconds, picture size and rate, and its caption cues (which captions.json "
    "holds too). tools/make_media.py never makes these clips.";
// The same text as tools/make_media.py writes.
constexpr const char* kCaptionsAbout =
    "Caption cues of the clips, written by tools/make_media.py and tapes import: per clip (its path in the media "
    "folder) its sentences in order, each with the seconds from the clip's start at which it shows (start) and at "
    "which it goes (end).";

volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int) {
    g_stopRequested = 1;
}

/// Ctrl-C and SIGTERM stop the conversion (and remove what it wrote) while this lives.
class StopOnSignals {
public:
    StopOnSignals() {
        g_stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInterrupt);
        sigaction(SIGTERM, &action, &m_oldTerminate);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &m_oldInterrupt, nullptr);
        sigaction(SIGTERM, &m_oldTerminate, nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    struct sigaction m_oldInterrupt {};
    struct sigaction m_oldTerminate {};
};

/// A file written beside its target, removed unless it was moved into place.
class PartFile {
public:
    PartFile() = default;
    ~PartFile() {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    /// Makes a new, empty file ".NAME.import-XXXXXX" in the target's folder. False with `error` set on failure.
    bool create(const fs::path& target, std::string& error) {
        std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".import-XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error = "cannot make a file in " + engine::quotedValue(target.parent_path().string()) + ": " +
                    std::strerror(errno);
            return false;
        }
        // mkstemp makes it for its owner alone; the clip and the manifests are for everyone the folder's files are.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        m_path = pattern;
        return true;
    }
    bool write(const std::string& text, std::string& error) {
        std::ofstream file(m_path, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            error = "cannot write " + engine::quotedValue(m_path);
            return false;
        }
        return true;
    }
    /// Renames it over `target`, as every output file is (engine::refusedOutputPath: a regular file or a new path,
    /// asked again just before). False with `error` set on failure.
    bool moveTo(const fs::path& target, std::string& error) {
        if (auto refused = engine::refusedOutputPath(target.string())) {
            error = engine::quotedValue(target.string()) + ": " + *refused;
            return false;
        }
        if (std::rename(m_path.c_str(), target.c_str()) != 0) {
            error = "cannot move " + engine::quotedValue(m_path) + " to " + engine::quotedValue(target.string()) +
                    ": " + std::strerror(errno);
            return false;
        }
        m_path.clear();
        return true;
    }
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// Why `path` is no name a clip of the media folder may have, or nothing: a path inside the folder (no "..", no
/// absolute path) of names made of letters, digits, '_', '-' and '.', none starting with '.', ending in ".mp4".
std::optional<std::string> checkMediaPath(const std::string& path) {
    std::string reason;
    if (!engine::isContainedPath(path, &reason))
        return reason;
    if (path.size() < 5 || path.compare(path.size() - 4, 4, ".mp4") != 0)
        return std::string("a clip's name ends in .mp4");
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path[start] == '.')
            return std::string("a name in it starts with '.' (a hidden file)");
        for (std::size_t i = start; i < end; ++i) {
            const char c = path[i];
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                               c == '-' || c == '.';
            if (!plain)
                return std::string("a clip's path is made of letters, digits, '_', '-', '.' and '/' only");
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool isInside(const fs::path& folder, const fs::path& path) {
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)unused;
    return end == folder.end();
}

/// Makes the folders of `relative` inside the media folder `media` (resolved), each a folder inside it once links
/// are resolved. The target's folder, resolved, or nothing with `error` set.
std::optional<fs::path> prepareFolder(const fs::path& media, const std::string& relative, std::string& error) {
    std::error_code code;
    fs::path folder = media;
    const fs::path parent = fs::path(relative).parent_path();
    for (const fs::path& name : parent) {
        folder /= name;
        if (!fs::exists(fs::symlink_status(folder, code)))
            fs::create_directory(folder, code);
        const fs::path resolved = fs::canonical(folder, code);
        if (code) {
            error = engine::quotedValue(folder.string()) + " cannot be made or resolved: " + code.message();
            return std::nullopt;
        }
        if (!isInside(media, resolved)) {
            error = engine::quotedValue(folder.string()) + " is a link to a folder outside the media folder";
            return std::nullopt;
        }
        if (!fs::is_directory(resolved, code)) {
            error = engine::quotedValue(folder.string()) + " is not a folder";
            return std::nullopt;
        }
        folder = resolved;
    }
    return folder;
}

nlohmann::json cuesJson(const std::vector<engine::CaptionCue>& cues) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& cue : cues)
        list.push_back({{"start", std::round(cue.start * 1000.0) / 1000.0},
                        {"end", std::round(cue.end * 1000.0) / 1000.0},
                        {"text", cue.text}});
    return list;
}

/// A manifest of the media folder as it is (an object with "clips" an object), or a new one; throws DataError
/// naming the file and place when it is there and malformed.
nlohmann::json readManifest(const fs::path& media, const char* name, const char* about) {
    const std::string shown = (media / name).string();
    const std::optional<std::string> text =
        engine::readContentFileInside(media, name, shown, "a manifest must be a regular file inside the media folder");
    if (!text)
        return {{"about", about}, {"clips", nlohmann::json::object()}};
    nlohmann::json document = engine::parseJson(*text, shown);
    if (!document.is_object() || !document.contains("clips") || !document["clips"].is_object())
        throw engine::DataError(shown, "/clips", "expected an object of clips");
    return document;
}

std::string twoPlaces(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

int importFootage(const ImportRequest& request, std::ostream& out, std::ostream& err) {
    const std::string source = engine::shownValue(request.source);
    const auto refuse = [&](const std::string& what, const std::string& why, int status = 2) {
        err << "tapes: " << what << ": " << engine::shownValue(why, engine::kShownLineLimit) << "; nothing written\n";
        return status;
    };
    if (auto refused = checkMediaPath(request.mediaPath))
        return refuse("--as " + engine::quotedValue(request.mediaPath), *refused);

    // The media folder, made when it is not there yet, and the target's folder inside it.
    std::error_code code;
    if (!fs::exists(request.mediaDir, code))
        fs::create_directories(request.mediaDir, code);
    const fs::path media = fs::canonical(request.mediaDir, code);
    if (code || !fs::is_directory(media, code))
        return refuse("the media folder " + engine::quotedValue(request.mediaDir),
                      code ? code.message() : std::string("not a folder"));
    const fs::path shownTarget = fs::path(request.mediaDir) / request.mediaPath;
    // What is written is written as every output file is (engine/output_file.h): over a regular file or at a new
    // path, never through a link, into a folder, a FIFO or a device.
    for (const fs::path& written : {shownTarget, fs::path(request.mediaDir) / kFootageManifestName,
                                    fs::path(request.mediaDir) / engine::kCaptionsManifestName}) {
        if (!fs::exists(fs::symlink_status(written, code)))
            continue;
        if (auto refused = engine::refusedOutputPath(written.string()))
            return refuse(engine::shownValue(written.string()), *refused);
    }

    // The source, read and planned; its captions, held to its length.
    std::string error;
    const std::optional<media::FootageSource> footage = media::readFootage(request.source, error);
    if (!footage)
        return refuse(source, error);
    const std::optional<media::DeliveryPlan> plan =
        media::planDelivery(*footage, request.pad ? media::FootageFit::Pad : media::FootageFit::Refuse, error);
    if (!plan)
        return refuse(source, error);
    std::vector<engine::CaptionCue> cues;
    if (request.captions) {
        try {
            cues = media::readCaptionFile(*request.captions, plan->seconds);
        } catch (const media::CaptionFileError& fault) {
            err << "tapes: " << engine::shownValue(fault.what(), engine::kShownLineLimit) << "; nothing written\n";
            return 2;
        }
    }
    // The manifests as they are: a malformed one stops the import before anything is made.
    nlohmann::json footageManifest;
    nlohmann::json captionsManifest;
    try {
        footageManifest = readManifest(media, kFootageManifestName, kFootageAbout);
        captionsManifest = readManifest(media, engine::kCaptionsManifestName, kCaptionsAbout);
        // Held to what the game reads (cues in order, times, texts).
        (void)engine::parseCaptionCues(captionsManifest.dump(), (media / engine::kCaptionsManifestName).string());
    } catch (const engine::DataError& fault) {
        err << "tapes: " << engine::shownValue(fault.what(), engine::kShownLineLimit) << "; nothing written\n";
        return 2;
    }

    const std::optional<fs::path> folder = prepareFolder(media, request.mediaPath, error);
    if (!folder)
        return refuse(engine::shownValue(shownTarget.string()), error);
    const fs::path target = *folder / fs::path(request.mediaPath).filename();
    PartFile clip;
    if (!clip.create(target, error))
        return refuse(engine::shownValue(shownTarget.string()), error, 1);

    out << "tapes import: " << source << ": " << footage->formatName << ", " << footage->videoCodec << " "
        << footage->width << "x" << footage->height << " at " << twoPlaces(footage->frameRate) << " fps, "
        << twoPlaces(footage->seconds) << " s"
        << (footage->audioStream >= 0
                ? ", sound " + footage->audioCodec + " in " + std::to_string(footage->audioChannels) + " channel(s)"
                : std::string(", no sound"))
        << (footage->audioTracks > 1 ? " (the default of " + std::to_string(footage->audioTracks) + " tracks)" : "")
        << (footage->rotation
                ? ", turned as its header asks (" + std::to_string(footage->rotation) + " degrees clockwise)"
                : std::string())
        << '\n';
    out.flush();
    media::SoundLevels levels;
    {
        const StopOnSignals stopOnSignals;
        if (auto failed = media::convertFootage(
                *footage, *plan, clip.path(),
                [&out](const std::string& step) { out << "tapes import: " << step << '\n'
                                                      << std::flush; },
                [] { return g_stopRequested != 0; }, levels))
            return refuse(source, *failed, g_stopRequested ? 130 : 1);
    }
    out << "tapes import: checking the clip as tapes check --deep does\n" << std::flush;
    if (auto refused = media::checkDeliveryClip(clip.path()))
        return refuse(source, "the converted clip is not as it should be: " + *refused, 1);
    media::FfmpegMediaProbe probe;
    const double length = probe.durationSeconds(clip.path(), error).value_or(plan->seconds);
    // A cue that would outlast the clip by its last fraction of a frame ends with it.
    cues.erase(
        std::remove_if(cues.begin(), cues.end(), [&](const engine::CaptionCue& cue) { return cue.start >= length; }),
        cues.end());
    for (auto& cue : cues)
        cue.end = std::min(cue.end, length);

    // The record of the footage and the captions, written beside their files, then everything moved into place.
    nlohmann::json record = {{"source", fs::path(request.source).filename().string()},
                             {"seconds", std::round(length * 1000.0) / 1000.0},
                             {"width", plan->width},
                             {"height", plan->height},
                             {"frameRate", plan->frameRate},
                             {"cues", cuesJson(cues)}};
    footageManifest["about"] = kFootageAbout;
    footageManifest["clips"][request.mediaPath] = record;
    if (!captionsManifest.contains("about"))
        captionsManifest["about"] = kCaptionsAbout;
    if (cues.empty())
        captionsManifest["clips"].erase(request.mediaPath);
    else
        captionsManifest["clips"][request.mediaPath] = cuesJson(cues);
    PartFile footageFile;
    PartFile captionsFile;
    const fs::path footagePath = media / kFootageManifestName;
    const fs::path captionsPath = media / engine::kCaptionsManifestName;
    if (!footageFile.create(footagePath, error) || !footageFile.write(footageManifest.dump(2) + "\n", error) ||
        !captionsFile.create(captionsPath, error) || !captionsFile.write(captionsManifest.dump(2) + "\n", error))
        return refuse(engine::shownValue(request.mediaDir), error, 1);
    if (!clip.moveTo(target, error) || !footageFile.moveTo(footagePath, error) ||
        !captionsFile.moveTo(captionsPath, error)) {
        err << "tapes: " << engine::shownValue(error, engine::kShownLineLimit) << '\n';
        return 1;
    }
    out << "imported " << source << " as " << engine::shownValue(request.mediaPath) << ": " << plan->width << "x"
        << plan->height << " at " << plan->frameRate << " fps, " << twoPlaces(length) << " s, ";
    if (plan->silent)
        out << "a silent sound track";
    else if (levels.applied)
        out << "sound at " << twoPlaces(levels.applied->integrated) << " LUFS (true peak "
            << twoPlaces(levels.applied->truePeak) << " dBTP)";
    else
        out << "sound left as it was (silent)";
    out << ", " << cues.size() << " caption cue(s)\n";
    return 0;
}

} // namespace tapes::app
