/*
 * Turns JSON scene data into typed C++ field values and runs the calls that such data binds to
 * controls. A record is read key by key through the codec of each field, and its required fields
 * are checked only afterwards, against the values now stored. Problems end in LoadContext::fail,
 * which does not return, so code after a failed test can rely on the tested condition. Scope
 * objects follow the descent into keys and indexes while a value is read. Bound calls are resolved
 * to a component and an operation at load time, and Binding::invoke later uses that result without
 * another lookup.
 */
#include "platform/engine/field_codec.h"

#include "platform/engine/component.h"
#include "platform/engine/data_set.h"
#include "platform/engine/shown_value.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace tapes::engine {

namespace {

/// A limit as data gives it: "1000000", "-1000000", "0".
std::string formatLimit(float limit) {
    char buffer[32];
    // With no decimals, -1000000.0f prints as "-1000000". The buffer holds 31 characters and a
    // terminator; snprintf cuts a longer number short instead of overrunning.
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(limit));
    return buffer;
}

} // namespace

namespace detail {

// The article is part of each name because expected() puts the result straight after "found ".
// Signed and unsigned integers share one wording, since the difference is only in how the parser
// stores them.
std::string jsonTypeName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "an integer";
    case nlohmann::json::value_t::number_float:
        return "a number";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    // Binary and discarded values end up here.
    default:
        return "a value";
    }
}

void expected(LoadContext& context, const nlohmann::json& value, const std::string& what) {
    context.fail("expected " + what + ", found " + jsonTypeName(value));
}

// Null is a legal answer here and gives an empty pointer, so each caller decides what it means: a
// reference field is cleared, while a bound call refuses it. A path that matches no object fails
// and is never returned as null.
std::shared_ptr<SceneObject> readObjectPath(const nlohmann::json& value, LoadContext& context) {
    if (value.is_null())
        return nullptr;
    if (!value.is_string())
        expected(context, value, "the path of an object (a string) or null");
    const std::string path = value.get<std::string>();
    auto object = context.findObject(path);
    if (!object)
        context.fail("no object at path " + quotedValue(path) + "; expected the path of an object in the same tree");
    return object;
}

void readRecordFields(const TypeInfo& info, void* self, const nlohmann::json& value, LoadContext& context) {
    if (!value.is_object())
        expected(context, value, "an object with the fields of " + info.name);
    // Fields are read in the iteration order of the JSON object, not in the order of their
    // declaration, so a codec must not count on a sibling field being set already. Fields absent
    // from the data keep the value they had in self.
    for (const auto& [key, item] : value.items()) {
        LoadContext::Scope scope(context, key);
        const FieldInfo* field = info.findField(key);
        if (!field)
            context.fail("unknown field " + quotedValue(key) + " of " +
                         (info.name.empty() ? "this record" : info.name));
        field->read(self, item, context);
    }
    // This has to follow the loop, because the check looks at the values stored in self as well as
    // at the keys.
    checkRequiredFields(info, self, value, context);
}

void checkRequiredFields(const TypeInfo& info, const void* self, const nlohmann::json& value, LoadContext& context) {
    const std::string typeName = info.name.empty() ? "this record" : info.name;
    for (const auto& field : info.fields) {
        if (!field.required)
            continue;
        LoadContext::Scope scope(context, field.name);
        // A missing key is tested apart from an unset value because a default already in self
        // could otherwise pass for data. Types without an empty state, such as numbers, are caught
        // only by this test.
        if (!value.contains(field.name)) {
            const std::string expected = field.expected(context.registry());
            context.fail("the field " + quotedValue(field.name) + " of " + typeName + " is missing" +
                         (expected.empty() ? "" : "; expected " + expected));
        }
        // The key is present, but its value may still count as not given: "" for a string, null
        // for a reference or [] for a list.
        const auto missing = field.checkValue(self, context.registry());
        if (!missing)
            continue;
        const std::string tail = missing->why + (missing->expected.empty() ? "" : "; expected " + missing->expected);
        if (!missing->entry)
            context.fail("the field " + quotedValue(field.name) + " of " + typeName + " " + tail);
        // For a list the entry index narrows the message: a required list of strings holding ["a",
        // ""] fails at entry 1.
        LoadContext::Scope entry(context, std::to_string(*missing->entry));
        context.fail("entry " + std::to_string(*missing->entry) + " of the field " + quotedValue(field.name) + " of " +
                     typeName + " " + tail);
    }
}

std::string withArticle(const std::string& noun) {
    // Only the first letter decides: "Image" gives "an Image" and "Button" gives "a Button". The
    // empty test comes first because front() on an empty string is undefined.
    const bool vowel = !noun.empty() && std::string_view("AEIOUaeiou").find(noun.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + noun;
}

} // namespace detail

void Codec<std::string>::read(const nlohmann::json& v, LoadContext& c, std::string& out) {
    if (!v.is_string())
        detail::expected(c, v, "a string");
    out = v.get<std::string>();
}

void Codec<std::int32_t>::read(const nlohmann::json& v, LoadContext& c, std::int32_t& out) {
    // This is true for signed and unsigned integers but not for 3.0, which is stored as a float
    // and is refused below as "a number".
    if (v.is_number_integer()) {
        // Unsigned values above the int64 range would wrap to negative numbers when read as int64.
        const bool fitsInt64 =
            !v.is_number_unsigned() ||
            v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // A value too big for int64 is replaced by the int64 maximum, which is sure to fail the
        // 32-bit test. So 18446744073709551615 is rejected instead of being read as -1, and the
        // message still shows the original digits through dump().
        const auto wide = fitsInt64 ? v.get<std::int64_t>() : std::numeric_limits<std::int64_t>::max();
        if (wide >= std::numeric_limits<std::int32_t>::min() && wide <= std::numeric_limits<std::int32_t>::max()) {
            out = static_cast<std::int32_t>(wide);
            return;
        }
        c.fail("the integer " + v.dump() + " does not fit in 32 bits");
    }
    detail::expected(c, v, "an integer");
}

void Codec<bool>::read(const nlohmann::json& v, LoadContext& c, bool& out) {
    if (!v.is_boolean())
        detail::expected(c, v, "true or false");
    out = v.get<bool>();
}

void Codec<double>::read(const nlohmann::json& v, LoadContext& c, double& out) {
    if (!v.is_number())
        detail::expected(c, v, "a number");
    // Integers are accepted too and converted. JSON has no literal for NaN or infinity, but a json
    // value built in code can hold one, hence the test that follows.
    out = v.get<double>();
    if (!std::isfinite(out))
        c.fail("expected a finite number");
}

void Codec<float>::read(const nlohmann::json& v, LoadContext& c, float& out) {
    // Reading at double width allows the range test before narrowing: 1e39 is finite as a double
    // but lies above the float maximum of about 3.4e38.
    double wide = 0.0;
    Codec<double>::read(v, c, wide);
    // Converting a double beyond the float range is undefined behaviour, not infinity.
    if (std::abs(wide) > static_cast<double>(std::numeric_limits<float>::max()))
        c.fail("the number " + v.dump() + " is out of range");
    out = static_cast<float>(wide);
}

void Codec<Colour>::read(const nlohmann::json& v, LoadContext& c, Colour& out) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        detail::expected(c, v, "a colour: [r, g, b] or [r, g, b, a], each from 0 to 1");
    // The fourth part starts at 1, so [1, 0, 0] becomes an opaque red, while a given fourth number
    // replaces it.
    float parts[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < v.size(); ++i) {
        LoadContext::Scope scope(c, std::to_string(i));
        Codec<float>::read(v[i], c, parts[i]);
        if (parts[i] < 0.0f || parts[i] > 1.0f)
            c.fail("a colour component must be from 0 to 1");
    }
    out = Colour{parts[0], parts[1], parts[2], parts[3]};
}

void Codec<Rect>::read(const nlohmann::json& v, LoadContext& c, Rect& out) {
    if (!v.is_array() || v.size() != 4)
        detail::expected(c, v, "a rectangle: [x, y, width, height] in the 1280x720 canvas");
    static const char* const kNames[4] = {"x", "y", "width", "height"};
    float parts[4];
    for (std::size_t i = 0; i < 4; ++i) {
        LoadContext::Scope scope(c, std::to_string(i));
        Codec<float>::read(v[i], c, parts[i]);
        // The first two numbers are a position and may be negative; the last two are sizes and may
        // not. [-10, 0, 100, -1] passes for x and fails at index 3 for the height, whereas a size
        // of 0 is accepted.
        const float lowest = i < 2 ? -kRectLimit : 0.0f;
        if (parts[i] < lowest || parts[i] > kRectLimit)
            c.fail(std::string("the ") + kNames[i] + " of a rectangle must be from " + formatLimit(lowest) + " to " +
                   formatLimit(kRectLimit) + ", not " + v[i].dump());
    }
    out = Rect{parts[0], parts[1], parts[2], parts[3]};
}

void Codec<MediaPath>::read(const nlohmann::json& v, LoadContext& c, MediaPath& out) {
    if (!v.is_string())
        detail::expected(c, v, "the path of a clip in the media folder (a string)");
    std::string reason;
    const std::string path = v.get<std::string>();
    // The path is stored only once it has passed this test, so a MediaPath filled by this codec
    // holds a contained path.
    if (!isContainedPath(path, &reason))
        c.fail("the clip path " + quotedValue(path) + " does not stay inside the media folder: " + reason);
    out.path = path;
}

void Codec<TemplateRef>::read(const nlohmann::json& v, LoadContext& c, TemplateRef& out) {
    if (v.is_null()) {
        out = nullptr;
        return;
    }
    if (!v.is_string())
        detail::expected(c, v, "the path of a template file (a string) or null");
    out = c.loadTemplate(v.get<std::string>());
}

// ---- Bound calls ------------------------------------------------------------------------------------------

void Binding::invoke(const std::string& text) const {
    // The locked pointer keeps the receiver alive until the call returns, even if the operation
    // drops the last other owner. A component already marked destroyed can still be held
    // elsewhere, so it is tested separately, and the call is then silently skipped.
    auto receiver = component.lock();
    if (!receiver || receiver->isDestroyed() || !info)
        return;
    void* self = receiver->type().componentSelf(receiver.get());
    switch (info->kind) {
    case OperationKind::NoArgument:
        info->call(self);
        break;
    case OperationKind::Text:
        // An argument written in the data takes precedence over the event's text: with "menu"
        // bound and "abc" typed, the operation gets "menu".
        info->callText(self, argument ? *argument : text);
        break;
    case OperationKind::ArgumentAndText:
        info->callArgumentAndText(self, argument.value_or(std::string()), text);
        break;
    }
}

std::string Binding::address() const {
    // An operation "open" with the argument "menu" gives "@open:menu", and without one "@open". An
    // argument that is present but empty still leaves the colon.
    return "@" + operation + (argument ? ":" + *argument : std::string());
}

namespace {

/// Fails unless the operation may be bound to an event with a text (a text field's) or without, with or
/// without a bound argument, saying what data should give instead. `c` is at the call's "op".
void checkCallShape(const OperationInfo& op, const std::string& typeName, bool eventHasText, bool hasArgument,
                    LoadContext& c) {
    const std::string named = "the operation " + quotedValue(op.name) + " of " + typeName;
    // The four tests reject a mismatch between operation, event and data at load time, because
    // invoke() does not check again. It would pass an empty string for an argument that is not
    // there.
    if (op.kind == OperationKind::ArgumentAndText && !eventHasText)
        c.fail(named + " takes the typed text after its argument; a button click can only call an operation "
                       "without the typed text");
    if (op.kind == OperationKind::Text && !op.boundArgument && !eventHasText)
        c.fail(named + " takes a text; a button click can only call an operation without arguments");
    if (op.boundArgument && !hasArgument)
        c.fail(named + " needs an \"argument\" in the bound call" +
               (op.argumentMeaning.empty() ? std::string() : ": " + op.argumentMeaning));
    if (!op.boundArgument && hasArgument)
        c.fail(named +
               (op.kind == OperationKind::Text ? " takes the typed text, not an argument written in the data"
                                               : " takes no argument") +
               "; leave out \"argument\"");
}

template <bool AllowText> Binding readBinding(const nlohmann::json& v, LoadContext& c) {
    if (!v.is_object() || !v.contains("target") || !v.contains("op"))
        detail::expected(c, v, "a bound call: {\"target\": OBJECT PATH, \"op\": OPERATION}");
    for (const auto& [key, value] : v.items())
        if (key != "target" && key != "op" && key != "argument" && key != "component") {
            LoadContext::Scope scope(c, key);
            c.fail("unknown key " + quotedValue(key) + "; a bound call has target, op, argument and component");
        }
    // The order of the steps matters: the target supplies the components to search, and the
    // argument must be known before the operation is matched, since checkCallShape asks whether
    // there is one.
    Binding binding;
    std::shared_ptr<SceneObject> object;
    {
        LoadContext::Scope scope(c, "target");
        object = detail::readObjectPath(v["target"], c);
        if (!object)
            c.fail("a bound call needs a target object");
        binding.target = v["target"].get<std::string>();
    }
    if (v.contains("argument")) {
        LoadContext::Scope scope(c, "argument");
        std::string argument;
        Codec<std::string>::read(v["argument"], c, argument);
        binding.argument = std::move(argument);
    }
    std::shared_ptr<Component> receiver;
    {
        LoadContext::Scope scope(c, "op");
        Codec<std::string>::read(v["op"], c, binding.operation);
        std::string onlyType;
        if (v.contains("component"))
            Codec<std::string>::read(v["component"], c, onlyType);
        // The first component that has the operation is taken, in the order of the object's list,
        // and "component" in the data picks a type when several have it. A wrong call shape fails
        // at once; later components are not tried.
        for (const auto& component : object->components()) {
            const TypeInfo& info = component->type();
            if (!onlyType.empty() && info.name != onlyType)
                continue;
            if (const OperationInfo* op = info.findOperation(binding.operation)) {
                checkCallShape(*op, info.name, AllowText, binding.argument.has_value(), c);
                receiver = component;
                // This is a plain pointer into the type's description, which therefore has to
                // outlive the binding.
                binding.info = op;
                break;
            }
        }
        if (!receiver) {
            std::string available;
            for (const auto& component : object->components())
                available += (available.empty() ? "" : ", ") + component->type().name;
            c.fail("no component on " + quotedValue(binding.target) + " has an operation " +
                   quotedValue(binding.operation) + " (components there: " + (available.empty() ? "none" : available) +
                   ")");
        }
    }
    binding.component = receiver;
    if (binding.argument && binding.info->checkArgument) {
        // The receiver's own fields may come later in the data: the check runs once the tree has them all.
        LoadContext::Scope scope(c, "argument");
        // The check runs after this function has returned, so it captures its own copy of the
        // argument and a shared pointer that keeps the receiver alive until then.
        c.checkLater([receiver, op = binding.info, argument = *binding.argument](LoadContext& later) {
            op->checkArgument(receiver->type().componentSelf(receiver.get()), argument, later);
        });
    }
    return binding;
}

} // namespace

template <bool AllowText>
void Codec<BindingList<AllowText>>::read(const nlohmann::json& v, LoadContext& c, BindingList<AllowText>& out) {
    BindingList<AllowText> list;
    // A lone object is shorthand for an array of one. Null also takes the second branch and is
    // refused by readBinding, while [] gives an empty list, which only a required field rejects.
    if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            LoadContext::Scope scope(c, std::to_string(i));
            list.calls.push_back(readBinding<AllowText>(v[i], c));
        }
    } else {
        list.calls.push_back(readBinding<AllowText>(v, c));
    }
    out = std::move(list);
}

// The template bodies are in this source file, so these instantiations provide the code that the
// extern template declarations in the header promise. Without them, users of either list would
// fail to link.
template struct Codec<BindingList<false>>;
template struct Codec<BindingList<true>>;

} // namespace tapes::engine
