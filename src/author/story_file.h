// A tape written as a story file (.tape): plain text read as the story it tells, a passage per clip and per stage
// (docs/STORY_FORMAT.md gives the format with a whole tape). This reads and checks one; story_scene.h makes it a
// scene in the shared episode layout.
//
//     tape: The Well
//     date: NOV.13 1994
//     clock: 02:14:00
//     store: https://play.google.com/store/apps/details?id=com.tapesgame.well
//
//     clip rope: You wake at the bottom of a well. A rope hangs down. Climb, shout, or wait?
//
//     stage rope: What do you do?
//         answer: Climb -> rope_snaps
//         answer: Wait -> right
//         hint: The rope is rotten, and nobody can hear you. Wait.
//
//     clip rope_snaps: The rope snaps. You fall back into the water.
//     clip end: You climb towards the light. The tape ends.
#pragma once

#include "platform/engine/json_place.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::author {

using engine::TextPosition;

/// The largest story file: a tape of 60 lines is about 3 KB.
inline constexpr std::size_t kMaxStoryFileBytes = 256 * 1024;
/// The longest line of a story file, in bytes.
inline constexpr std::size_t kMaxStoryLineBytes = 1000;
/// The most faults one reading reports; past them it stops.
inline constexpr std::size_t kMaxStoryFaults = 20;
/// Names of clips, stages, answers and hints: letters, digits, '_' and '-', at most this many.
inline constexpr std::size_t kMaxStoryNameChars = 40;
inline constexpr std::size_t kMaxStoryClips = 100;
inline constexpr std::size_t kMaxStoryStages = 50;
inline constexpr std::size_t kMaxStoryWords = 20;
/// The title goes into the first clip's heading, "TAPE 12 - TITLE", which holds 30 characters.
inline constexpr std::size_t kMaxStoryTitleChars = 20;
inline constexpr std::size_t kMaxStoryDateChars = 16;
/// What a clip shows on screen: its narration in lines of at most kStoryLineChars characters, at most
/// kStoryLines of them (the clip's text band).
inline constexpr std::size_t kStoryLineChars = 40;
inline constexpr std::size_t kStoryLines = 5;
/// The longest accepted word and the largest gate, in characters.
inline constexpr std::size_t kMaxStoryWordChars = 40;

/// How a clip plays in its tape.
enum class ClipRole {
    Main,   ///< a stage's clip: its end asks the stage's question
    Failed, ///< played by a wrong answer while the question stays
    End,    ///< the tape's last clip: its end returns to the menu
};

struct StoryClip {
    std::string name;  ///< its object's name
    TextPosition at;   ///< where its name is written
    std::string media; ///< its path in the media folder: given, or FOLDER/NAME.mp4 from the scene and its name
    TextPosition mediaAt;
    std::string look; ///< main, failed or end: given, or its role's
    ClipRole role = ClipRole::Main;
    std::string narration;          ///< what it says: its sentences joined by one space
    TextPosition narrationAt;       ///< where the narration starts
    std::vector<std::string> lines; ///< the narration as it is shown on screen, line by line
};

struct StoryAnswer {
    std::string name; ///< given, or made from the label ("Left door" -> "left-door"): the button's object, the
                      ///< "STAGE/ANSWER" of its bound call
    TextPosition at;
    std::string label;
    bool right = false;
    std::string failedClip; ///< a wrong answer's clip
    TextPosition clipAt;
};

struct StoryWord {
    std::string word;
    TextPosition at;
};

struct StoryStage {
    std::string name; ///< its prompt's object and its name in bound calls (`@ReadInput:NAME`, `--at NAME`)
    TextPosition at;
    std::string question;
    TextPosition questionAt;
    std::string clip; ///< the clip written directly above it, whose end asks the question
    std::vector<StoryAnswer> answers;
    std::vector<StoryWord> words;
    std::size_t gate = 0; ///< the words' length; 0: none
    TextPosition gateAt;
    std::string gateClip; ///< played for another word of the gate's length
    TextPosition gateClipAt;
    std::string field; ///< what the empty text field shows; empty: the layout's default
    TextPosition fieldAt;
    std::string hint; ///< the name of its hint (see Story::hints); empty: none
    TextPosition hintAt;

    [[nodiscard]] bool isTextStage() const { return !words.empty(); }
};

struct StoryHint {
    std::string name; ///< its object's name: given, or its first stage's
    TextPosition at;
    std::string text;
};

struct StoryLine {
    std::string text;
    TextPosition at;
};

/// A story file read in full and checked: every name it uses is defined, every clip plays.
struct Story {
    std::string file;  ///< as messages name it
    std::string scene; ///< the scene's name: the file's name without ".tape"
    StoryLine title, date, clock, store;
    std::vector<StoryClip> clips; ///< in the order they are written (the order they play in)
    std::vector<StoryStage> stages;
    std::vector<StoryHint> hints; ///< in the order of their first stage
    std::string endClip;

    [[nodiscard]] const StoryClip* findClip(std::string_view name) const;
    [[nodiscard]] const StoryHint* findHint(std::string_view name) const;
};

/// Reads the story file whose text is `text`, named `file` in messages, as the scene `scene` (the file's name
/// without its ending: letters, digits, '_' and '-'). Throws engine::DataError at "FILE:LINE:COLUMN" with every fault
/// found (DataError::further), at most kMaxStoryFaults of them; each quotes what is at fault and says how to mend it.
[[nodiscard]] Story readStory(std::string_view text, const std::string& file, const std::string& scene);

/// The scene name of a story file in the data folder: "scenes/well.tape" -> "well".
[[nodiscard]] std::string storySceneName(std::string_view file);

/// `narration` as a clip shows it when it is written on one line: in lines of at most kStoryLineChars characters,
/// broken between words. A word longer than a line makes a line of its own.
[[nodiscard]] std::vector<std::string> storyScreenLines(std::string_view narration);

} // namespace tapes::author
