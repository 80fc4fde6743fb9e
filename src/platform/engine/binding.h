// Calls bound in data: a control's event calls an operation of a component, found by name on a target object,
// with an optional text argument fixed in the data.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {

class Component;
struct OperationInfo;

/// One call bound in data: an operation of a component, found by name on the object at `target`.
struct Binding {
    std::string target;    // object path as written in data
    std::string operation; // bound operation name
    /// The text argument written in data ("argument"), for an operation that takes one (a stage's name, a
    /// scene's name); it comes before the text a text field hands over.
    std::optional<std::string> argument;
    std::weak_ptr<Component> component;
    const OperationInfo* info = nullptr;

    /// Calls the operation unless its component is gone or destroyed. `text` is the text of the event (a text
    /// field's text); an operation gets the bound argument first, then `text` if it takes one more.
    void invoke(const std::string& text) const;
    /// How a person addresses it: "@Operation", or "@Operation:argument" for a call with a bound argument.
    [[nodiscard]] std::string address() const;
};

/// Calls bound in data to an event of a control. Data form: {"target": PATH, "op": NAME} or an array of them;
/// "argument": TEXT gives the operation its bound argument; "component": TYPE picks one component on the
/// target when several have an operation of that name. `AllowText`: the event carries a text, so operations
/// that take the event's text may be bound too. Read by its codec in field_codec.h.
template <bool AllowText> struct BindingList {
    std::vector<Binding> calls;
    void invoke(const std::string& text = {}) const {
        for (const auto& call : calls)
            call.invoke(text);
    }
};

} // namespace tapes::engine
