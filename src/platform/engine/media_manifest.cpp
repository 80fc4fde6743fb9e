/*
 * Turns a folder of clips into a JSON table of durations, and answers duration queries from that
 * table without opening the clips. The writer probes the .mp4 files and keys them by path relative
 * to the folder; the manifest probe checks the table while it is constructed and later derives the
 * same relative keys for lookups. The factory hands out a wrapper that loads the manifest at the
 * first query and keeps either the probe or the failure text.
 */
#include "platform/engine/media_manifest.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/data_error.h"
#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tapes::engine {

namespace fs = std::filesystem;

namespace {

// "%g" keeps six significant digits, so 12.3456789 shows as 12.3457. Used for messages; the
// manifest's own numbers go through the JSON serializer.
std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

std::string writeMediaManifest(const std::string& mediaDirectory, MediaProbe& probe) {
    std::error_code failure;
    std::vector<fs::path> clips;
    // A failed open or step sets `failure` and ends the loop, so the check below throws instead of
    // a manifest of half the folder being written.
    for (fs::recursive_directory_iterator it(mediaDirectory, failure), end; !failure && it != end;
         it.increment(failure)) {
        // The extension match is case-sensitive, and file names starting with '.' are skipped.
        if (it->is_regular_file() && it->path().extension() == ".mp4" && it->path().filename().string()[0] != '.')
            clips.push_back(it->path());
    }
    if (failure)
        throw std::runtime_error("cannot read the media folder " + quotedValue(mediaDirectory) + ": " +
                                 failure.message());
    // Directory iteration has no specified order; sorting makes the order of probing repeatable.
    std::sort(clips.begin(), clips.end());

    nlohmann::json table = nlohmann::json::object();
    nlohmann::json unreadable = nlohmann::json::object();
    for (const fs::path& clip : clips) {
        std::string error;
        const std::optional<double> seconds = probe.durationSeconds(clip.string(), error);
        const std::string key = clip.lexically_relative(mediaDirectory).generic_string();
        // Written as a negated <= so that a NaN duration is listed as unreadable too.
        if (seconds && !(*seconds <= ClipPlayer::kMaxDuration))
            unreadable[key] = "the file says it lasts " + formatSeconds(*seconds) + " s; a clip lasts at most " +
                              formatSeconds(ClipPlayer::kMaxDuration) + " s";
        else if (seconds)
            table[key] = *seconds;
        else
            unreadable[key] = error;
    }
    nlohmann::json manifest{{"clips", table}};
    // Left out when no clip failed; the constructor below accepts a manifest without it.
    if (!unreadable.empty())
        manifest["unreadable"] = unreadable;
    // The serializer writes the shortest text that reads back to the same double.
    return manifest.dump(2) + "\n";
}

ManifestMediaProbe::ManifestMediaProbe(std::string mediaDirectory, const std::string& manifestText,
                                       const std::string& manifestName)
    : m_mediaDirectory(std::move(mediaDirectory)), m_manifestName(manifestName) {
    const nlohmann::json document = parseJson(manifestText, manifestName);
    // The order of these tests matters: operator[] on a const document requires the key to exist.
    if (!document.is_object() || !document.contains("clips") || !document["clips"].is_object())
        throw DataError(manifestName, "/clips", "expected an object of clip durations");
    for (const auto& [path, seconds] : document["clips"].items()) {
        // Within the clip length a clip may have: the durations time the game (the page's clock follows them).
        if (!seconds.is_number() || !(seconds.get<double>() > 0.0) ||
            !(seconds.get<double>() <= ClipPlayer::kMaxDuration)) {
            // The clip's path is a single pointer token, so its slashes are escaped: intro/a.mp4
            // is reported at /clips/intro~1a.mp4.
            throw DataError(manifestName, "/clips/" + jsonPointerToken(path),
                            "the clip " + quotedValue(path) + " has no duration a clip may have: expected seconds " +
                                "above 0 and at most " + formatSeconds(ClipPlayer::kMaxDuration) +
                                (seconds.is_number() ? ", not " + formatSeconds(seconds.get<double>()) : ""));
        }
        m_durations[path] = seconds.get<double>();
    }
    if (document.contains("unreadable")) {
        if (!document["unreadable"].is_object())
            throw DataError(manifestName, "/unreadable", "expected an object of probe errors");
        for (const auto& [path, reason] : document["unreadable"].items()) {
            if (!reason.is_string())
                throw DataError(manifestName, "/unreadable/" + jsonPointerToken(path),
                                "expected the probe's error text");
            m_unreadable[path] = reason.get<std::string>();
        }
    }
}

ManifestMediaProbe ManifestMediaProbe::fromDirectory(const std::string& mediaDirectory) {
    const std::string name = (fs::path(mediaDirectory) / kMediaManifestName).string();
    const std::optional<std::string> text = readContentFileInside(
        mediaDirectory, kMediaManifestName, name, "the media manifest must be a regular file in the media folder");
    if (!text)
        throw std::runtime_error("cannot read the media manifest " + quotedValue(name) +
                                 " (written by tapes_media_manifest from the media folder)");
    return ManifestMediaProbe(mediaDirectory, *text, name);
}

// The key is worked out from the two paths as text, without the disk: folder "media" and path
// "media/intro/a.mp4" give "intro/a.mp4". Both must be absolute or both relative, or the key comes
// out empty. `error` is set only when nothing is returned.
std::optional<double> ManifestMediaProbe::durationSeconds(const std::string& path, std::string& error) {
    const std::string key = fs::path(path).lexically_relative(m_mediaDirectory).generic_string();
    auto it = m_durations.find(key);
    if (it == m_durations.end()) {
        auto failed = m_unreadable.find(key);
        error = failed != m_unreadable.end() ? failed->second : "not listed in " + m_manifestName;
        return std::nullopt;
    }
    return it->second;
}

namespace {

// Tries the manifest once, at the first query. No probe and an empty m_loadError mean it has not
// been tried; after a failure the kept text answers later queries, so a manifest repaired
// meanwhile needs a new object.
class LazyManifestProbe final : public MediaProbe {
public:
    explicit LazyManifestProbe(std::string mediaDirectory) : m_mediaDirectory(std::move(mediaDirectory)) {}

    std::optional<double> durationSeconds(const std::string& path, std::string& error) override {
        if (!m_probe && m_loadError.empty()) {
            try {
                m_probe = std::make_unique<ManifestMediaProbe>(ManifestMediaProbe::fromDirectory(m_mediaDirectory));
            } catch (const std::exception& failure) {
                m_loadError = failure.what();
            }
        }
        if (!m_probe) {
            error = m_loadError;
            return std::nullopt;
        }
        return m_probe->durationSeconds(path, error);
    }

private:
    std::string m_mediaDirectory;
    std::unique_ptr<ManifestMediaProbe> m_probe;
    std::string m_loadError;
};

} // namespace

// Does not touch the disk: a missing or bad manifest shows up as the error text of a duration
// query, not as an exception here.
std::unique_ptr<MediaProbe> makeManifestProbe(std::string mediaDirectory) {
    return std::make_unique<LazyManifestProbe>(std::move(mediaDirectory));
}

} // namespace tapes::engine
