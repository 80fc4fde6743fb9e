/*
 * Completes the menu's list as it is created: it reads which scenes the existing rows open, then
 * copies the template row for each tagged scene of the build list still without one. A row is
 * matched to its scene through its button's bound calls, so the label plays no part. The scenes
 * found and added are kept in row order, and their number goes into the count text.
 */
#include "game/tape_list.h"

#include "game/game_types.h"
#include "game/main_menu.h"
#include "game/scene_index.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/scroll_list.h"

#include <algorithm>

namespace tapes::game {

namespace {

/// The scene a row of the menu's data opens, or -1.
int sceneOpenedBy(const engine::SceneObject& row, const engine::DataSet& data) {
    const auto* button = row.getComponent<engine::Button>();
    if (!button)
        return -1;
    // The first call that names a scene decides; calls to other operations are passed over.
    for (const engine::Binding& call : button->boundCalls().calls) {
        if (call.operation == "LoadEpisode1")
            return kEpisode1Scene;
        if (call.operation == "LoadEpisode2")
            return kEpisode2Scene;
        if (call.operation == "LoadEpisode3")
            return kEpisode3Scene;
        if (call.operation == "LoadScene" && call.argument)
            return data.findScene(*call.argument);
    }
    return -1;
}

/// The row's label: the first Label on it or under it.
engine::Label* labelOf(engine::SceneObject& row) {
    engine::Label* found = nullptr;
    row.forEachInTree([&](engine::SceneObject& object) {
        if (!found)
            found = object.getComponent<engine::Label>();
    });
    return found;
}

} // namespace

std::string countInWords(std::size_t count) {
    // A word's index is its number: 12 gives TWELVE, and 13 is past the table and comes out as
    // digits.
    static const char* const kWords[] = {"NO",    "ONE",   "TWO",  "THREE", "FOUR",   "FIVE",  "SIX",
                                         "SEVEN", "EIGHT", "NINE", "TEN",   "ELEVEN", "TWELVE"};
    return count < std::size(kWords) ? kWords[count] : std::to_string(count);
}

void TapeList::describe(engine::TypeBuilder<TapeList>& b) {
    TAPES_FIELD(b, row).required();
    TAPES_FIELD(b, menu).required();
    TAPES_FIELD(b, count);
}

void TapeList::onCreate() {
    engine::SceneObject* list = object();
    if (!list)
        return;
    const engine::DataSet& data = engine().data();
    std::vector<int> episodes;
    for (std::size_t i = 0; i < data.sceneCount(); ++i)
        if (data.sceneNamesTag(i, kEpisodeTag))
            episodes.push_back(static_cast<int>(i));

    m_tapes.clear();
    // Runs before any row is added, so it sees just the rows from the data.
    for (const auto& given : list->children())
        if (const int scene = sceneOpenedBy(*given, data); scene >= 0)
            m_tapes.push_back(scene);
    const std::weak_ptr<MainMenu> opener = menu.lock();
    for (std::size_t i = 0; i < episodes.size(); ++i) {
        const int scene = episodes[i];
        if (std::find(m_tapes.begin(), m_tapes.end(), scene) != m_tapes.end())
            continue;
        m_tapes.push_back(scene);
        const engine::DataSet::SceneEntry& entry = data.scene(static_cast<std::size_t>(scene));
        const auto added = engine().instantiate(*row, *list);
        // Numbered by place among all episodes, not among the added rows: with episodes 2, 3, 4
        // and 5 and rows for the first three, scene 5 has i = 3 and becomes Tape 4.
        if (engine::Label* label = labelOf(*added))
            label->setText("Tape " + std::to_string(i + 1) + ": " + (entry.title.empty() ? entry.name : entry.title));
        // The handler holds the menu weakly, so a click once the menu is gone does nothing.
        if (auto* button = added->getComponent<engine::Button>())
            button->onClick().add([opener, name = entry.name] {
                if (const auto open = opener.lock(); open && !open->isDestroyed())
                    open->LoadScene(name);
            });
    }
    // Done after the loop, so that the layout covers the added rows.
    if (auto* scroll = list->getComponent<engine::ScrollList>())
        scroll->layout();
    if (engine::Label* counted = count.get()) {
        std::string text = counted->text();
        // 7 is the length of the placeholder; text without it stays as it was.
        if (const auto at = text.find("{tapes}"); at != std::string::npos)
            text.replace(at, 7, countInWords(m_tapes.size()));
        counted->setText(std::move(text));
    }
}

} // namespace tapes::game
