// How each C++ field type is read from scene data (its codec) and when a required field counts as given.
// Include it where a type describes itself (the definitions of describe()); the registry itself needs
// neither this nor the JSON parser. A describe() without it fails to link (TypeBuilder::field is defined here).
// Every kind of field has its codec here, the bound calls of controls included: a component anywhere may have
// fields of any of these kinds.
#pragma once

#include "platform/engine/asset.h"
#include "platform/engine/binding.h"
#include "platform/engine/colour.h"
#include "platform/engine/component.h"
#include "platform/engine/load_context.h"
#include "platform/engine/media_path.h"
#include "platform/engine/rect.h"
#include "platform/engine/ref.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tapes::engine {

// ---- Field codecs: how each C++ field type is read from JSON --------------------------------------------

namespace detail {
std::string jsonTypeName(const nlohmann::json& value);
[[noreturn]] void expected(LoadContext& context, const nlohmann::json& value, const std::string& what);
std::shared_ptr<SceneObject> readObjectPath(const nlohmann::json& value, LoadContext& context);
void readRecordFields(const TypeInfo& info, void* self, const nlohmann::json& value, LoadContext& context);
/// Fails at the first required field of `info` that `value` (the object's data) leaves out or leaves unset
/// in `self`; `value` is an object.
void checkRequiredFields(const TypeInfo& info, const void* self, const nlohmann::json& value, LoadContext& context);
/// "a Button", "an Image".
std::string withArticle(const std::string& noun);
} // namespace detail

template <class T, class Enable = void> struct Codec {
    static_assert(sizeof(T) == 0, "no data codec for this field type");
};

template <> struct Codec<std::string> { static void read(const nlohmann::json& v, LoadContext& c, std::string& out); };
template <> struct Codec<std::int32_t> {
    static void read(const nlohmann::json& v, LoadContext& c, std::int32_t& out);
};
template <> struct Codec<bool> { static void read(const nlohmann::json& v, LoadContext& c, bool& out); };
template <> struct Codec<float> { static void read(const nlohmann::json& v, LoadContext& c, float& out); };
template <> struct Codec<double> { static void read(const nlohmann::json& v, LoadContext& c, double& out); };
template <> struct Codec<Colour> { static void read(const nlohmann::json& v, LoadContext& c, Colour& out); };
template <> struct Codec<Rect> { static void read(const nlohmann::json& v, LoadContext& c, Rect& out); };
template <> struct Codec<MediaPath> { static void read(const nlohmann::json& v, LoadContext& c, MediaPath& out); };
template <> struct Codec<TemplateRef> { static void read(const nlohmann::json& v, LoadContext& c, TemplateRef& out); };
template <> struct Codec<ObjectRef> {
    static void read(const nlohmann::json& v, LoadContext& c, ObjectRef& out) {
        out = ObjectRef(detail::readObjectPath(v, c));
    }
};

/// Calls bound to a control's event: {"target": PATH, "op": NAME, "argument": TEXT?, "component": TYPE?} or an
/// array of those. The operation is found on the target when the field is read; a bound argument is checked by
/// the operation (OperationInfo::checkArgument) once the whole tree has its fields.
template <bool AllowText> struct Codec<BindingList<AllowText>> {
    static void read(const nlohmann::json& v, LoadContext& c, BindingList<AllowText>& out);
};
extern template struct Codec<BindingList<false>>;
extern template struct Codec<BindingList<true>>;

/// A reference to a component: the path of its object, which must carry a component of that type.
template <class C> struct Codec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static void read(const nlohmann::json& v, LoadContext& c, Ref<C>& out) {
        auto object = detail::readObjectPath(v, c);
        if (!object) {
            out = Ref<C>();
            return;
        }
        auto component = object->template getComponentShared<C>();
        if (!component)
            c.fail("the object " + quotedValue(object->path()) + " has no " + c.registry().nameOf(typeid(C)) +
                   "; expected the path of an object that carries one");
        out = Ref<C>(component);
    }
};

template <class E> struct Codec<std::vector<E>> {
    static void read(const nlohmann::json& v, LoadContext& c, std::vector<E>& out) {
        if (!v.is_array())
            detail::expected(c, v, "an array");
        std::vector<E> items(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            LoadContext::Scope scope(c, std::to_string(i));
            Codec<E>::read(v[i], c, items[i]);
        }
        out = std::move(items);
    }
};

/// An optional value: null in data leaves it empty.
template <class E> struct Codec<std::optional<E>> {
    static void read(const nlohmann::json& v, LoadContext& c, std::optional<E>& out) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        E value{};
        Codec<E>::read(v, c, value);
        out = std::move(value);
    }
};

/// A reference to an asset file (path relative to the data folder), loaded once and shared.
template <class A> struct Codec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static void read(const nlohmann::json& v, LoadContext& c, std::shared_ptr<A>& out) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        if (!v.is_string())
            detail::expected(c, v, "the path of an asset file (a string) or null");
        auto asset = c.loadAsset(v.template get<std::string>());
        auto typed = std::dynamic_pointer_cast<A>(asset);
        if (!typed)
            c.fail("the asset " + quotedValue(v.template get<std::string>()) + " is not a " +
                   c.registry().nameOf(typeid(A)));
        out = std::move(typed);
    }
};

/// Whether R describes itself: has `static void describe(TypeBuilder<R>&)`.
template <class R, class = void> struct HasDescribe : std::false_type {};
template <class R>
struct HasDescribe<R, std::void_t<decltype(R::describe(std::declval<TypeBuilder<R>&>()))>> : std::true_type {};

/// A plain record: a class with its own describe() that is neither a component nor an asset.
template <class R>
inline constexpr bool kIsDescribedRecord =
    std::is_class_v<R> && !std::is_base_of_v<Component, R> && !std::is_base_of_v<Asset, R> && HasDescribe<R>::value;

/// A plain record with its own describe(): a JSON object of its fields. Messages name it by its registered
/// name when it is registered (TAPES_REGISTER works for records too), else as "this record".
template <class R> struct Codec<R, std::enable_if_t<kIsDescribedRecord<R>>> {
    static void read(const nlohmann::json& v, LoadContext& c, R& out) {
        if (const TypeInfo* registered = c.registry().find(typeid(R))) {
            detail::readRecordFields(*registered, &out, v, c);
            return;
        }
        static const TypeInfo info = [] {
            TypeInfo built;
            built.kind = TypeKind::Record;
            built.type = typeid(R);
            TypeBuilder<R> builder(built);
            R::describe(builder);
            return built;
        }();
        detail::readRecordFields(info, &out, v, c);
    }
};

// ---- Field requirements: when a value read from data counts as given ---------------------------------------

/// Types without an empty state (numbers, flags, colours, records): given when data has the key.
template <class T, class Enable = void> struct FieldRequirement {
    static std::optional<MissingValue> check(const T&, const Registry&) { return std::nullopt; }
    static std::string expected(const Registry&) { return {}; }
};

/// A value that counts as given when it converts to true (references, asset and template pointers).
template <class T> struct NullableRequirement {
    static std::optional<MissingValue> check(const T& value, const Registry& registry) {
        if (value)
            return std::nullopt;
        return MissingValue{"is not set", std::nullopt, FieldRequirement<T>::expected(registry)};
    }
};

template <> struct FieldRequirement<std::string> {
    static std::optional<MissingValue> check(const std::string& value, const Registry& registry) {
        if (!value.empty())
            return std::nullopt;
        return MissingValue{"is empty", std::nullopt, expected(registry)};
    }
    static std::string expected(const Registry&) { return "a text that is not empty"; }
};

template <> struct FieldRequirement<ObjectRef> : NullableRequirement<ObjectRef> {
    static std::string expected(const Registry&) { return "the path of an object"; }
};

template <class C>
struct FieldRequirement<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> : NullableRequirement<Ref<C>> {
    static std::string expected(const Registry& registry) {
        return "the path of an object that carries " + detail::withArticle(registry.nameOf(typeid(C)));
    }
};

template <class A>
struct FieldRequirement<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>>
    : NullableRequirement<std::shared_ptr<A>> {
    static std::string expected(const Registry& registry) {
        return "the path of " + detail::withArticle(registry.nameOf(typeid(A))) + " file";
    }
};

template <> struct FieldRequirement<TemplateRef> : NullableRequirement<TemplateRef> {
    static std::string expected(const Registry&) { return "the path of a template file"; }
};

/// Bound calls: at least one.
template <bool AllowText> struct FieldRequirement<BindingList<AllowText>> {
    static std::optional<MissingValue> check(const BindingList<AllowText>& value, const Registry& registry) {
        if (!value.calls.empty())
            return std::nullopt;
        return MissingValue{"is empty", std::nullopt, expected(registry)};
    }
    static std::string expected(const Registry&) {
        return "a bound call: {\"target\": OBJECT PATH, \"op\": OPERATION}";
    }
};

template <class E> struct FieldRequirement<std::optional<E>> {
    static std::optional<MissingValue> check(const std::optional<E>& value, const Registry& registry) {
        if (!value)
            return MissingValue{"is not set", std::nullopt, expected(registry)};
        return FieldRequirement<E>::check(*value, registry);
    }
    static std::string expected(const Registry& registry) { return FieldRequirement<E>::expected(registry); }
};

/// A list: not empty, and each of its entries given.
template <class E> struct FieldRequirement<std::vector<E>> {
    static std::optional<MissingValue> check(const std::vector<E>& value, const Registry& registry) {
        if (value.empty())
            return MissingValue{"is empty", std::nullopt, expected(registry)};
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto missing = FieldRequirement<E>::check(value[i], registry)) {
                missing->entry = i;
                return missing;
            }
        }
        return std::nullopt;
    }
    static std::string expected(const Registry& registry) {
        const std::string entry = FieldRequirement<E>::expected(registry);
        return "at least one entry" + (entry.empty() ? "" : ": " + entry);
    }
};

template <class T> template <class M> FieldOptions TypeBuilder<T>::field(std::string name, M T::*member) {
    FieldInfo info;
    info.name = std::move(name);
    info.read = [member](void* self, const nlohmann::json& v, LoadContext& c) {
        Codec<M>::read(v, c, static_cast<T*>(self)->*member);
    };
    info.checkValue = [member](const void* self, const Registry& registry) {
        return FieldRequirement<M>::check(static_cast<const T*>(self)->*member, registry);
    };
    info.expected = [](const Registry& registry) { return FieldRequirement<M>::expected(registry); };
    m_info.fields.push_back(std::move(info));
    return FieldOptions(m_info.fields.back());
}

} // namespace tapes::engine
