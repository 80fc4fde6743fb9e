#include "platform/engine/controls.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"

#include <cstdio>
#include <vector>

namespace tapes::engine {

void Binding::invoke(const std::string& text) const {
    auto receiver = component.lock();
    if (!receiver || receiver->isDestroyed() || !info)
        return;
    void* self = receiver->type().componentSelf(receiver.get());
    if (info->kind == OperationKind::Text)
        info->callText(self, text);
    else
        info->call(self);
}

/// {"target": PATH, "op": NAME, "component": TYPE?} or an array of those.
template <bool AllowText> struct Codec<BindingList<AllowText>, void> {
    static void read(const nlohmann::json& v, LoadContext& c, BindingList<AllowText>& out) {
        BindingList<AllowText> list;
        if (v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i) {
                LoadContext::Scope scope(c, std::to_string(i));
                list.calls.push_back(readOne(v[i], c));
            }
        } else {
            list.calls.push_back(readOne(v, c));
        }
        out = std::move(list);
    }

    static Binding readOne(const nlohmann::json& v, LoadContext& c) {
        if (!v.is_object() || !v.contains("target") || !v.contains("op"))
            detail::expected(c, v, "a bound call: {\"target\": OBJECT PATH, \"op\": OPERATION}");
        for (const auto& [key, value] : v.items())
            if (key != "target" && key != "op" && key != "component") {
                LoadContext::Scope scope(c, key);
                c.fail("unknown key " + quotedValue(key) + "; a bound call has target, op and component");
            }
        Binding binding;
        std::shared_ptr<SceneObject> object;
        {
            LoadContext::Scope scope(c, "target");
            object = detail::readObjectPath(v["target"], c);
            if (!object)
                c.fail("a bound call needs a target object");
            binding.target = v["target"].get<std::string>();
        }
        LoadContext::Scope scope(c, "op");
        Codec<std::string>::read(v["op"], c, binding.operation);
        std::string onlyType;
        if (v.contains("component"))
            Codec<std::string>::read(v["component"], c, onlyType);
        for (const auto& component : object->components()) {
            const TypeInfo& info = component->type();
            if (!onlyType.empty() && info.name != onlyType)
                continue;
            const OperationInfo* op = info.findOperation(binding.operation);
            if (!op)
                continue;
            if (op->kind == OperationKind::Text && !AllowText)
                c.fail("the operation " + quotedValue(binding.operation) + " of " + info.name +
                       " takes a text; a button click can only call an operation without arguments");
            binding.component = component;
            binding.info = op;
            return binding;
        }
        std::string available;
        for (const auto& component : object->components())
            available += (available.empty() ? "" : ", ") + component->type().name;
        c.fail("no component on " + quotedValue(binding.target) + " has an operation " +
               quotedValue(binding.operation) + " (components there: " + (available.empty() ? "none" : available) +
               ")");
    }
};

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
    if (!owner || !hasEngine())
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", colour.r, colour.g, colour.b, colour.a);
    engine().trace(TraceKind::Colour, owner->path(), text);
}

void Button::describe(TypeBuilder<Button>& b) {
    b.field("onClick", &Button::m_boundCalls);
    b.field("interactable", &Button::m_interactable);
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
