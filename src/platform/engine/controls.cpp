/*
 * Binds the controls' fields to their keys in scene data and carries out what the controls do at
 * run time. Clicks, text changes and submits run the calls bound in data first and the runtime
 * listeners after them. A row layout moves the shown children of its object, and a colour change
 * is also written to the engine's trace.
 */
#include "platform/engine/controls.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"

#include <cstdio>
#include <vector>

namespace tapes::engine {

void Label::describe(TypeBuilder<Label>& b) {
    b.field("text", &Label::m_text);
    b.field("colour", &Label::m_colour);
    b.field("fontSize", &Label::m_fontSize);
}

void RowLayout::describe(TypeBuilder<RowLayout>& b) {
    b.field("spacing", &RowLayout::m_spacing);
}

void RowLayout::layout() {
    SceneObject* row = object();
    if (!row)
        return;
    std::vector<SceneObject*> shown;
    float width = 0.0f;
    for (const auto& child : row->children()) {
        if (!child->isShown() || child->isDestroyed())
            continue;
        width += (shown.empty() ? 0.0f : m_spacing) + child->rect().w;
        shown.push_back(child.get());
    }
    // Centres the shown children as one block. A row at x 100, 600 wide, with two children 200
    // wide and spacing 20 has width 420, so the first child goes to 190 and the second to 410.
    float x = row->rect().x + (row->rect().w - width) / 2.0f;
    for (SceneObject* child : shown) {
        child->moveBy(x - child->rect().x, 0.0f);
        x += child->rect().w + m_spacing;
    }
}

void Image::describe(TypeBuilder<Image>& b) {
    b.field("colour", &Image::m_colour);
}

void Image::setColour(const Colour& colour) {
    m_colour = colour;
    SceneObject* owner = object();
    // The colour is stored before this check, so an image without an object or engine still
    // changes, only without a trace entry.
    if (!owner || !hasEngine())
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", colour.r, colour.g, colour.b, colour.a);
    engine().trace(TraceKind::Colour, owner->path(), text);
}

void Button::describe(TypeBuilder<Button>& b) {
    b.field("onClick", &Button::m_boundCalls);
    b.field("interactable", &Button::m_interactable);
    b.field("back", &Button::m_back);
}

void Button::click() {
    m_boundCalls.invoke();
    m_onClick.invoke();
}

std::string Button::labelText() const {
    const SceneObject* owner = object();
    if (!owner)
        return {};
    const Label* label = owner->findComponentInShown<Label>();
    return label ? label->text() : std::string();
}

void TextField::describe(TypeBuilder<TextField>& b) {
    b.field("text", &TextField::m_text);
    b.field("placeholder", &TextField::m_placeholder);
    b.field("onChange", &TextField::m_boundChange);
    b.field("onSubmit", &TextField::m_boundSubmit);
}

void TextField::setText(std::string text) {
    // Also ends the recursion when a listener sets the field to the text it was just given.
    if (text == m_text)
        return;
    m_text = std::move(text);
    const std::string current = m_text; // listeners may change the field
    m_boundChange.invoke(current);
    m_onChange.invoke(current);
}

void TextField::submit() {
    const std::string current = m_text;
    m_boundSubmit.invoke(current);
    m_onSubmit.invoke(current);
}

} // namespace tapes::engine
