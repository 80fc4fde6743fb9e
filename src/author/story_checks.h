// The checks of a story that read its data without playing it (`tapes check`): the soft-locks that the data shows
// by itself. Each scene that holds a story component (one that derives from engine::AnswerKey: the episode
// controllers, an episode written in data, a story file once loaded) is read through that component's outline of
// its story (engine::StoryOutline), so that every kind of episode is checked the same way:
//
// - a hint, or the object hidden when offline, that is or holds the episode's own object, a stage's prompt, a clip
//   of the story, or a control shown throughout (the menu, help and store buttons of the bar): the help button shows
//   a hint for four seconds and then hides it, and an offline device hides its object at start, so what it holds is
//   gone (a hint that is a prompt also lets that prompt's answers be pressed before its stage);
// - a clip object of the scene that nothing plays: no stage starts it, no answer, not the end, and it does not play
//   by itself when the scene starts (static reachability over the outline);
// - two story components in one scene.
//
// Every finding names the file and the JSON place of the field at fault (the component's own place for a scene's
// second story component, the clip player's for a clip nothing plays), or for a scene made from a story file the
// line and column it came from, and says what to change.
#pragma once

#include "platform/engine/data_error.h"

#include <cstddef>
#include <vector>

namespace tapes::engine {
class DataSet;
class SceneObject;
} // namespace tapes::engine

namespace tapes::author {

/// The findings in the scene at build index `index`, whose tree as built from the data (before anything runs) is
/// `root`; none for a scene without a story component.
[[nodiscard]] std::vector<engine::DataError> checkStoryScene(const engine::DataSet& data, std::size_t index,
                                                             engine::SceneObject& root);

/// The findings in every scene of `data`, whose build list is loaded and checked (DataSet::checkAll), in build
/// order. Takes each scene's tree (DataSet::buildScene). Throws DataError for data that does not load.
[[nodiscard]] std::vector<engine::DataError> checkStories(engine::DataSet& data);

} // namespace tapes::author
