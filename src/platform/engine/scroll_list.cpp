/*
 * Keeps a window of rows visible in a list and moves it by whole rows. The state is m_first:
 * scrollBy changes it, then layout holds it to the list, places the rows and sets the marks. The
 * free functions find the list meant by an object path, or the only one shown, and pass scrolling
 * on to it.
 */
#include "platform/engine/scroll_list.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"

#include <algorithm>
#include <cmath>

namespace tapes::engine {

void ScrollList::describe(TypeBuilder<ScrollList>& b) {
    b.field("rows", &ScrollList::m_rows);
    b.field("spacing", &ScrollList::m_spacing);
    b.field("upMark", &ScrollList::m_upMark);
    b.field("downMark", &ScrollList::m_downMark);
    b.operation("ScrollUp", &ScrollList::ScrollUp);
    b.operation("ScrollDown", &ScrollList::ScrollDown);
}

// Destroyed children are left out, so they take up no place in the window or the count. The
// pointers do not own the rows.
std::vector<SceneObject*> ScrollList::rows() const {
    std::vector<SceneObject*> out;
    if (SceneObject* list = object())
        for (const auto& child : list->children())
            if (!child->isDestroyed())
                out.push_back(child.get());
    return out;
}

std::size_t ScrollList::rowCount() const {
    return rows().size();
}

std::size_t ScrollList::windowRows() const {
    if (m_rows > 0)
        return static_cast<std::size_t>(m_rows);
    const std::vector<SceneObject*> all = rows();
    const SceneObject* list = object();
    if (all.empty() || !list)
        return 0;
    // The first row's height stands for that of all rows when working out how many fit.
    const float pitch = all.front()->rect().h + m_spacing;
    // Written as a negation so that a NaN pitch is caught here along with zero and negative ones,
    // before the division.
    if (!(pitch > 0.0f))
        return all.size();
    // The last row needs no gap after it, hence the added spacing: rows 100 high, 10 apart, in a
    // list 320 high give 330 / 110 = 3.
    const float fit = std::floor((list->rect().h + m_spacing) / pitch);
    // At least one row shows even when the rectangle is lower than a row.
    return static_cast<std::size_t>(std::max(1.0f, std::min(fit, static_cast<float>(all.size()))));
}

void ScrollList::layout() {
    SceneObject* list = object();
    if (!list)
        return;
    const std::vector<SceneObject*> all = rows();
    const std::size_t window = windowRows();
    // With 6 rows and a window of 4 the first row is at most 2. scrollBy relies on this for the
    // lower end, and it pulls the window back after rows are taken out.
    m_first = std::min(m_first, all.size() > window ? all.size() - window : 0);
    float y = list->rect().y;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SceneObject& row = *all[i];
        const bool inWindow = i >= m_first && i < m_first + window;
        if (inWindow) {
            // Moving by the difference carries the row's whole subtree along and makes a repeated
            // layout move nothing.
            row.moveBy(0.0f, y - row.rect().y);
            y += row.rect().h + m_spacing;
        }
        if (row.isShown() != inWindow)
            row.setShown(inWindow);
    }
    if (m_upMark && m_upMark->isShown() != (m_first > 0))
        m_upMark->setShown(m_first > 0);
    const bool below = m_first + window < all.size();
    if (m_downMark && m_downMark->isShown() != below)
        m_downMark->setShown(below);
}

void ScrollList::scrollBy(int rows) {
    // Signed, so that one step up from row 0 gives -1 and is held at 0; an unsigned subtraction
    // would wrap to a huge index.
    const long target = static_cast<long>(m_first) + rows;
    m_first = static_cast<std::size_t>(std::max(0L, target));
    layout();
}

void ScrollList::ScrollUp() {
    scrollBy(-1);
}

void ScrollList::ScrollDown() {
    scrollBy(1);
}

namespace {

/// The lists the screen shows, in draw order.
std::vector<ScrollList*> shownLists(Engine& engine) {
    std::vector<ScrollList*> lists;
    engine.forEachObject([&](SceneObject& object) {
        if (!object.isActive())
            return;
        if (auto* list = object.getComponent<ScrollList>())
            lists.push_back(list);
    });
    return lists;
}

} // namespace

ScrollList* listNear(Engine& engine, const std::string& path) {
    // An empty path goes straight to the fallback. A list that is not active is passed over and
    // the search continues above it.
    for (SceneObject* object = path.empty() ? nullptr : engine.find(path); object; object = object->parent())
        if (auto* list = object->getComponent<ScrollList>(); list && object->isActive())
            return list;
    const std::vector<ScrollList*> lists = shownLists(engine);
    // With two or more lists shown there is no telling which is meant, so none is chosen.
    return lists.size() == 1 ? lists.front() : nullptr;
}

bool scrollNear(Engine& engine, const std::string& path, int rows) {
    ScrollList* list = listNear(engine, path);
    if (list)
        list->scrollBy(rows);
    return list != nullptr;
}

std::vector<std::string> describeScrollLists(Engine& engine) {
    std::vector<std::string> lines;
    for (ScrollList* list : shownLists(engine)) {
        const std::size_t count = list->rowCount();
        const std::size_t window = list->windowRows();
        if (count <= window)
            continue;
        // Rows are counted from 1 here: first() 1 with a window of 4 out of 6 reads "rows 2-5 of
        // 6".
        lines.push_back("list " + list->object()->path() + " rows " + std::to_string(list->first() + 1) + "-" +
                        std::to_string(list->first() + window) + " of " + std::to_string(count));
    }
    return lines;
}

} // namespace tapes::engine
