// A list that shows a window of its rows and scrolls by whole rows: the menu's tapes, however many there are.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/ref.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tapes::engine {

class Engine;
template <class T> class TypeBuilder;

/// Shows a window of its object's children (its rows, in their order), as many as fit its rectangle one under the
/// other `spacing` canvas pixels apart (or `rows` of them), laid out from its top; the rows above and below the
/// window are hidden. Scrolling moves the window by whole rows and lays them out again, so that every frontend shows
/// it as it shows any object, and a phone flows the shown rows. `upMark` and `downMark` (each may be none) are shown
/// while there are rows above or below the window: buttons bound to ScrollUp and ScrollDown, the way to scroll by a
/// tap or a click; the window's wheel and keys and the page's wheel, swipe and keys scroll it too (scrollNear). Its
/// rows are shown and hidden by it alone; a list whose rows all fit shows them all and moves none.
class ScrollList : public Component {
public:
    static void describe(TypeBuilder<ScrollList>& b);

    // Data fields.
    std::int32_t m_rows = 0; ///< rows shown at once; 0: as many as fit the rectangle
    float m_spacing = 0.0f;  ///< canvas pixels between rows
    ObjectRef m_upMark;      ///< shown while rows are above the window
    ObjectRef m_downMark;    ///< shown while rows are below it

    /// Scrolls one row up or down (nothing at the list's end).
    void ScrollUp();
    void ScrollDown();

    /// Moves the window by `rows` (negative: up), held to the list; lays the rows out again.
    void scrollBy(int rows);
    /// Shows the window's rows in their places and hides the others: call it after rows are added or taken out.
    void layout();

    /// The first row of the window, from 0.
    [[nodiscard]] std::size_t first() const { return m_first; }
    /// How many rows show at once, and how many there are.
    [[nodiscard]] std::size_t windowRows() const;
    [[nodiscard]] std::size_t rowCount() const;

protected:
    void onCreate() override { layout(); }

private:
    [[nodiscard]] std::vector<SceneObject*> rows() const;

    std::size_t m_first = 0;
};

/// The list that the object at `path` is in or is (the nearest shown ScrollList at it or above it), or, when there is
/// none there, the one list the screen shows; null when there is neither.
[[nodiscard]] ScrollList* listNear(Engine& engine, const std::string& path);

/// Scrolls by `rows` the list that the object at `path` is in or is (the nearest ScrollList at it or above it), or,
/// when there is none there, the one list the screen shows. Returns whether a list took it. What the frontends'
/// wheels, swipes and keys call.
bool scrollNear(Engine& engine, const std::string& path, int rows);

/// One line for each shown list whose rows do not all fit: "list PATH rows 2-5 of 6", for the runner's state.
[[nodiscard]] std::vector<std::string> describeScrollLists(Engine& engine);

} // namespace tapes::engine
