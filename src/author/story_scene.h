// A story file made a scene: its clips, prompts and hints put into the shared episode layout (data/layouts/tape.json,
// the shipped tapes' look), played by an EpisodePlayer. Registered as the scene format of ".tape" files, so that the
// data set reads a story file of the build list as it reads a scene file, for every command and frontend.
#pragma once

#include "author/story_file.h"
#include "platform/engine/scene_format.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tapes::engine {
class Registry;
} // namespace tapes::engine

namespace tapes::author {

/// The shared look of every tape written as a story file, in the data folder.
inline constexpr const char* kStoryLayoutFile = "layouts/tape.json";
/// How a story file's name ends.
inline constexpr const char* kStoryFileEnding = ".tape";

/// The layout, read from its JSON document and checked; `file` names it in messages.
struct StoryLayout {
    std::string file;
    nlohmann::json document;
};

/// Checks the layout's document: DataError at its JSON pointer when it lacks a part or a part lacks its place for
/// the story's texts.
[[nodiscard]] StoryLayout readStoryLayout(nlohmann::json document, const std::string& file);

/// The scene of `story` in `layout`, with the place in the story file (or the layout) of each part. Throws DataError
/// at the story's place when the story does not fit the layout (more answers than it has buttons for).
[[nodiscard]] engine::ConvertedScene storyScene(const Story& story, const StoryLayout& layout);

/// Reads a story file of the data folder as a scene: the story, then the layout from the same folder.
[[nodiscard]] engine::ConvertedScene readStoryScene(const std::string& file, std::string_view text,
                                                    const engine::DataSource& source);

/// Registers ".tape" files as scene files (see scene_format.h).
void registerStoryFormat(engine::Registry& registry);

} // namespace tapes::author
