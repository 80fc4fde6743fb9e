/*
 * Turns a captions manifest into a map from clip path to cues, and finds the cue that covers a
 * playback position. The parser checks each cue before storing it and throws at the first fault,
 * so a caller gets a complete map or none. The order it enforces within a clip is what the
 * position lookup relies on for its binary search.
 */
#include "platform/engine/caption_cues.h"

#include "platform/engine/data_error.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tapes::engine {

CaptionCues parseCaptionCues(const std::string& manifestText, const std::string& manifestName) {
    const nlohmann::json document = parseJson(manifestText, manifestName);
    if (!document.is_object() || !document.contains("clips") || !document["clips"].is_object())
        throw DataError(manifestName, "/clips", "expected an object of the clips' caption cues");
    CaptionCues out;
    for (const auto& [clip, list] : document["clips"].items()) {
        const std::string clipPlace = "/clips/" + jsonPointerToken(clip);
        if (!list.is_array())
            throw DataError(manifestName, clipPlace, "expected an array of cues");
        std::vector<CaptionCue> cues;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string place = clipPlace + "/" + std::to_string(i);
            const nlohmann::json& item = list[i];
            if (!item.is_object())
                throw DataError(manifestName, place, "expected a cue: {\"start\": s, \"end\": s, \"text\": \"...\"}");
            // Unknown keys are refused, so a misspelt field is reported under its own name.
            for (const auto& [key, value] : item.items())
                if (key != "start" && key != "end" && key != "text")
                    throw DataError(manifestName, place + "/" + jsonPointerToken(key),
                                    "unknown key (a cue has start, end and text)");
            CaptionCue cue;
            for (const char* key : {"start", "end"}) {
                if (!item.contains(key) || !item[key].is_number() || !(item[key].get<double>() >= 0.0))
                    throw DataError(manifestName, place + "/" + key, "expected a number of seconds, 0 or more");
            }
            cue.start = item["start"].get<double>();
            cue.end = item["end"].get<double>();
            if (!item.contains("text") || !item["text"].is_string() || item["text"].get<std::string>().empty())
                throw DataError(manifestName, place + "/text", "expected the cue's text");
            cue.text = item["text"].get<std::string>();
            // An empty span is refused too: a cue from 1.2 to 1.2 could never show.
            if (!(cue.end > cue.start))
                throw DataError(manifestName, place + "/end", "a cue must end after it starts");
            // Touching cues pass: one ending at 1.2 may be followed by one starting at 1.2. With
            // every end after its start, the starts strictly increase.
            if (!cues.empty() && cue.start < cues.back().end)
                throw DataError(manifestName, place + "/start",
                                "a cue must not start before the one before it has ended");
            cues.push_back(std::move(cue));
        }
        out[clip] = std::move(cues);
    }
    return out;
}

const CaptionCue* cueAt(const std::vector<CaptionCue>& cues, double position) {
    // Cues are in order: the last one that has started is the only candidate.
    auto after = std::upper_bound(cues.begin(), cues.end(), position,
                                  [](double at, const CaptionCue& cue) { return at < cue.start; });
    if (after == cues.begin())
        return nullptr;
    const CaptionCue& cue = *std::prev(after);
    return position < cue.end ? &cue : nullptr;
}

} // namespace tapes::engine
