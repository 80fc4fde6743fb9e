/*
 * Turns a parsed story into the words and cues of its clips and prints them for a whole build
 * list, as JSON or plain lines. Each story scene is read and parsed again, storyClipWords builds
 * one entry per clip, and the printer writes those entries out. Clips and stages are tied together
 * by clip name, and the tape number comes from counting episodes along the list, so scene order
 * matters.
 */
#include "author/story_words.h"

#include "author/story_scene.h"
#include "platform/engine/data_set.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tapes::author {

namespace {

std::string upper(const std::string& text) {
    return engine::text::toUpper(text).value_or(text);
}

std::size_t chars(const std::string& text) {
    // Without a code point count the byte count stands in; it is at least as large, so a cue gives
    // way too early rather than too late.
    return engine::text::codePointCount(text).value_or(text.size());
}

std::string where(const Story& story, TextPosition at) {
    return story.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

/// What to answer at `stage`, closing its clip.
std::string stageCue(const StoryStage& stage) {
    if (!stage.isTextStage()) {
        std::string labels;
        for (std::size_t i = 0; i < stage.answers.size(); ++i)
            labels += (i == 0 ? "" : i + 1 == stage.answers.size() ? " OR " : ", ") + upper(stage.answers[i].label);
        const std::string cue = "CHOOSE: " + labels;
        // The prefix takes 8 characters, which leaves 30 of the 38 for labels and separators; a
        // longer list is replaced, not cut.
        return chars(cue) <= kMaxCueChars ? cue : "CHOOSE AN ANSWER";
    }
    if (stage.gate > 0)
        return "TYPE THE WORD (" + std::to_string(stage.gate) + " LETTERS)";
    const std::string cue = "TYPE: " + upper(stage.field);
    return !stage.field.empty() && chars(cue) <= kMaxCueChars ? cue : "TYPE YOUR ANSWER";
}

/// What to do after a wrong answer: the stages that play `clip` ask again.
std::string failedCue(const Story& story, const std::string& clip) {
    bool buttons = false;
    std::size_t gate = 0;
    bool mixed = false;
    for (const StoryStage& stage : story.stages) {
        bool plays = stage.gateClip == clip;
        for (const StoryAnswer& answer : stage.answers)
            plays = plays || answer.failedClip == clip;
        if (!plays)
            continue;
        if (stage.isTextStage()) {
            // One clip can serve several stages but has a single cue: gates of 5 and 4, or buttons
            // beside a gated word, share no instruction. The other branch catches the same mix in
            // reverse order.
            mixed = mixed || buttons || (gate != 0 && gate != stage.gate);
            gate = stage.gate;
        } else {
            mixed = mixed || gate != 0;
            buttons = true;
        }
    }
    if (mixed)
        return "TRY AGAIN";
    return buttons ? "CHOOSE AGAIN" : "TYPE AGAIN (" + std::to_string(gate) + " LETTERS)";
}

} // namespace

std::vector<ClipWords> storyClipWords(const Story& story, std::size_t number) {
    std::vector<ClipWords> out;
    for (const StoryClip& clip : story.clips) {
        ClipWords words;
        words.media = clip.media;
        words.look = clip.look;
        words.narration = clip.narration;
        words.lines = clip.lines;
        words.where = where(story, clip.at);
        if (clip.role == ClipRole::End) {
            words.cue = "END OF TAPE " + std::to_string(number);
        } else if (clip.role == ClipRole::Failed) {
            words.cue = failedCue(story, clip.name);
        } else {
            // If several stages name the clip, the last one sets the cue; if none does, the cue
            // stays empty.
            for (const StoryStage& stage : story.stages)
                if (stage.clip == clip.name)
                    words.cue = stageCue(stage);
        }
        // The heading follows the first stage, not the clip written first. The empty test must
        // stay in front, because front() on an empty vector is undefined.
        if (!story.stages.empty() && clip.name == story.stages.front().clip)
            words.heading = "TAPE " + std::to_string(number) + " - " + upper(story.title.text);
        out.push_back(std::move(words));
    }
    return out;
}

void printStories(const engine::DataSet& data, const std::vector<bool>& isEpisode, bool json, std::ostream& out) {
    nlohmann::ordered_json stories = nlohmann::ordered_json::array();
    std::size_t number = 0;
    for (std::size_t i = 0; i < data.sceneCount(); ++i) {
        // Counted before other formats are skipped, so an episode that is not a story file still
        // takes a number. Flags {true, false, true} number the scenes 1, 1, 2; scenes past the end
        // of the flags are no episodes.
        if (i < isEpisode.size() && isEpisode[i])
            ++number;
        const engine::DataSet::SceneEntry& entry = data.scene(i);
        const engine::SceneFormat* format = data.registry().findSceneFormat(entry.file);
        if (!format || format->ending != kStoryFileEnding)
            continue;
        const auto text = data.source().read(entry.file);
        if (!text)
            throw engine::DataError(data.source().displayName(entry.file), "", "file not found");
        const Story story = readStory(*text, data.source().displayName(entry.file), storySceneName(entry.file));
        nlohmann::ordered_json clips = nlohmann::ordered_json::array();
        for (const ClipWords& words : storyClipWords(story, number)) {
            nlohmann::ordered_json clip = {{"media", words.media},
                                           {"look", words.look},
                                           {"narration", words.narration},
                                           {"lines", words.lines},
                                           {"cue", words.cue}};
            if (!words.heading.empty())
                clip["heading"] = words.heading;
            clip["where"] = words.where;
            clips.push_back(std::move(clip));
            if (!json)
                out << engine::shownValue(words.where) << ": " << engine::shownValue(words.media) << " (" << words.look
                    << "): " << engine::shownValue(words.narration) << '\n';
        }
        stories.push_back({{"file", story.file},
                           {"scene", story.scene},
                           {"number", number},
                           {"title", story.title.text},
                           {"date", story.date.text},
                           {"clock", story.clock.text},
                           {"clips", clips}});
    }
    // JSON is written only after the loop has finished, so an exception there leaves no partial
    // document; plain lines may already be out.
    if (json) {
        const nlohmann::ordered_json document = {{"tapes", number}, {"stories", stories}};
        // Invalid UTF-8 becomes the replacement character, where the default handler would throw;
        // other non-ASCII text is written unescaped.
        out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
}

} // namespace tapes::author
