// The menu's list of tapes: the rows the menu's data gives (the three shipped tapes), then one row for every further
// tape of the build list, in build order, so that a tape added to the build list is on the menu with no menu data.
#pragma once

#include "platform/engine/asset.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/ref.h"

#include <string>
#include <vector>

namespace tapes::engine {
class LoadContext;
template <class T> class TypeBuilder;
} // namespace tapes::engine

namespace tapes::game {

class MainMenu;

/// Sits on the menu's list (an object whose children are its rows, with a ScrollList that scrolls them). Every
/// episode of the build list that none of its rows opens (a row's button bound to LoadEpisode1..3, or to LoadScene
/// with the scene's name) gets a row after them: a copy of `row`, its label "Tape N: TITLE" (N the tape's place among
/// the episodes of the build list, TITLE its scene's title, or its name), its button opening it through `menu`
/// (LoadScene: an interstitial request, then the scene). `count`'s text, where it says "{tapes}", gets the number of
/// tapes in words ("THREE TAPES. ONE WAY OUT."). With no further tape it adds nothing and moves nothing.
class TapeList : public engine::Component {
public:
    static void describe(engine::TypeBuilder<TapeList>& b);

    // Bound by name from scene data.
    engine::TemplateRef row;          ///< the row of a further tape: a Button and a Label
    engine::Ref<MainMenu> menu;       ///< opens the tapes
    engine::Ref<engine::Label> count; ///< says how many tapes there are (may be none)

    /// The scenes the list opens, in its order (build indexes), once it has made its rows.
    [[nodiscard]] const std::vector<int>& tapes() const { return m_tapes; }

protected:
    void onCreate() override;

private:
    std::vector<int> m_tapes;
};

/// A number as the menu writes it: "THREE" (in capitals, up to twelve; digits after that).
[[nodiscard]] std::string countInWords(std::size_t count);

} // namespace tapes::game
