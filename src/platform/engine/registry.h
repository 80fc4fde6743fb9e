// Registry of bound names: component, asset and record types with their fields and operations, by the
// names that data uses. Each type describes itself once:
//
//     static void describe(engine::TypeBuilder<Episode1Manager>& b) {
//         TAPES_FIELD(b, inputText).required();   // the loader refuses data that leaves it out or null
//         TAPES_FIELD(b, hintStage);
//         TAPES_OP(b, ReadStringInput);
//     }
//     registry.add<Episode1Manager>("Episode1Manager");   // or TAPES_REGISTER(registry, Episode1Manager)
#pragma once

#include "platform/engine/asset.h"
#include "platform/engine/component.h"
#include "platform/engine/load_context.h"
#include "platform/engine/scene_format.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace tapes::engine {

/// What an operation takes. Its texts come from the bound call (see binding.h): a bound argument written in the
/// data, then the text of the event (a text field's text).
enum class OperationKind {
    NoArgument,      ///< op()
    Text,            ///< op(text): the event's text, or the bound argument when OperationInfo::boundArgument
    ArgumentAndText, ///< op(argument, text): the bound argument, then the text field's text
};

/// Why a required field's value does not count as given.
struct MissingValue {
    std::string why;                  ///< "is not set", "is empty"
    std::optional<std::size_t> entry; ///< the entry of a list that is not given, if it is one entry
    std::string expected;             ///< what data should give there, or empty
};

struct FieldInfo {
    std::string name;
    /// Reads `value` into the field of `self` (a pointer to the registered type).
    std::function<void(void* self, const nlohmann::json& value, LoadContext& context)> read;
    /// Data must give the field, and give it a value: the loader refuses an object, component or asset
    /// without it (see FieldRequirement).
    bool required = false;
    /// Why the value of the field in `self` does not count as given, or nothing when it does.
    std::function<std::optional<MissingValue>(const void* self, const Registry& registry)> checkValue;
    /// What data should give, for messages ("the path of an object that carries a Button"); may be empty.
    std::function<std::string(const Registry& registry)> expected;
};

struct OperationInfo {
    std::string name;
    OperationKind kind = OperationKind::NoArgument;
    /// The operation's first text is written in the data with each bound call ("argument"), never typed: data
    /// must give it. Always so for ArgumentAndText.
    bool boundArgument = false;
    /// What the bound argument names, for messages ("the name of a scene in the build list").
    std::string argumentMeaning;
    std::function<void(void* self)> call;                              // NoArgument
    std::function<void(void* self, const std::string& text)> callText; // Text
    std::function<void(void* self, const std::string& argument, const std::string& text)>
        callArgumentAndText; // ArgumentAndText
    /// Checks a bound argument against the component that will receive it (`self`), once every field of the
    /// tree being built is read; fails through `context`, whose place is the argument. May be empty.
    std::function<void(const void* self, const std::string& argument, LoadContext& context)> checkArgument;
};

enum class TypeKind { Component, Asset, Record };

struct TypeInfo {
    std::string name;
    TypeKind kind = TypeKind::Record;
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Component>()> createComponent; // Component kinds
    std::function<std::shared_ptr<Asset>()> createAsset;         // Asset kinds
    std::function<void*(Component*)> componentSelf;              // Component* -> pointer to the registered type
    std::function<void*(Asset*)> assetSelf;
    std::vector<FieldInfo> fields; // base type's first, then in declaration order
    std::vector<OperationInfo> operations;
    /// What the type is, for whoever looks for a kind of component without knowing the types (a game layer's
    /// "episode": the scenes holding one are its episodes). Not bound names: data never names them.
    std::vector<std::string> tags;

    [[nodiscard]] bool hasTag(std::string_view tag) const;

    [[nodiscard]] const FieldInfo* findField(std::string_view fieldName) const;
    [[nodiscard]] const OperationInfo* findOperation(std::string_view operationName) const;
};

/// Options of one described field: `TAPES_FIELD(b, button).required();`.
class FieldOptions {
public:
    explicit FieldOptions(FieldInfo& field) : m_field(field) {}
    /// Scene data must give this field a value (a reference that is not null, a list that is not empty, a
    /// text that is not empty; any value for numbers and flags): checked by the loader, with the file, the
    /// place and the field in its message.
    FieldOptions& required() {
        m_field.required = true;
        return *this;
    }

private:
    FieldInfo& m_field;
};

/// Options of one described operation: `TAPES_OP(b, LoadScene).boundArgument("...", &MainMenu::checkScene);`.
template <class T> class OperationOptions {
public:
    explicit OperationOptions(OperationInfo& operation) : m_operation(operation) {}
    /// The operation's (first) text is the argument written in the data with each bound call, `meaning` says
    /// what it names, and `check` (may be null) refuses a bad one at load time through the context it is given.
    OperationOptions& boundArgument(std::string meaning,
                                    void (T::*check)(const std::string& argument, LoadContext& context) const) {
        m_operation.boundArgument = true;
        m_operation.argumentMeaning = std::move(meaning);
        if (check)
            m_operation.checkArgument = [check](const void* self, const std::string& argument, LoadContext& context) {
                (static_cast<const T*>(self)->*check)(argument, context);
            };
        return *this;
    }

private:
    OperationInfo& m_operation;
};

template <class T> class TypeBuilder {
public:
    using Self = T;
    explicit TypeBuilder(TypeInfo& info) : m_info(info) {}

    /// Inherits the fields and operations of a base type that describes itself too. Call it first.
    template <class Base> void base() {
        static_assert(std::is_base_of_v<Base, T>);
        TypeInfo baseInfo;
        TypeBuilder<Base> builder(baseInfo);
        Base::describe(builder);
        for (auto& field : baseInfo.fields) {
            FieldInfo wrapped = field;
            wrapped.read = [read = field.read](void* self, const nlohmann::json& v, LoadContext& c) {
                read(static_cast<Base*>(static_cast<T*>(self)), v, c);
            };
            wrapped.checkValue = [check = field.checkValue](const void* self, const Registry& registry) {
                return check(static_cast<const Base*>(static_cast<const T*>(self)), registry);
            };
            m_info.fields.push_back(std::move(wrapped));
        }
        for (auto& op : baseInfo.operations) {
            OperationInfo wrapped;
            wrapped.name = op.name;
            wrapped.kind = op.kind;
            wrapped.boundArgument = op.boundArgument;
            wrapped.argumentMeaning = op.argumentMeaning;
            if (op.call)
                wrapped.call = [call = op.call](void* self) { call(static_cast<Base*>(static_cast<T*>(self))); };
            if (op.callText)
                wrapped.callText = [call = op.callText](void* self, const std::string& text) {
                    call(static_cast<Base*>(static_cast<T*>(self)), text);
                };
            if (op.callArgumentAndText)
                wrapped.callArgumentAndText = [call = op.callArgumentAndText](void* self, const std::string& argument,
                                                                              const std::string& text) {
                    call(static_cast<Base*>(static_cast<T*>(self)), argument, text);
                };
            if (op.checkArgument)
                wrapped.checkArgument = [check = op.checkArgument](const void* self, const std::string& argument,
                                                                   LoadContext& context) {
                    check(static_cast<const Base*>(static_cast<const T*>(self)), argument, context);
                };
            m_info.operations.push_back(std::move(wrapped));
        }
    }

    /// Describes a field by its bound name; the returned options live until the next field is described.
    template <class M> FieldOptions field(std::string name, M T::*member);

    /// Tags the type (see TypeInfo::tags).
    void tag(std::string name) { m_info.tags.push_back(std::move(name)); }

    /// Describes an operation by its bound name; the returned options live until the next one is described.
    OperationOptions<T> operation(std::string name, void (T::*fn)()) {
        OperationInfo& op = addOperation(std::move(name), OperationKind::NoArgument);
        op.call = [fn](void* self) { (static_cast<T*>(self)->*fn)(); };
        return OperationOptions<T>(op);
    }
    OperationOptions<T> operation(std::string name, void (T::*fn)(const std::string&)) {
        OperationInfo& op = addOperation(std::move(name), OperationKind::Text);
        op.callText = [fn](void* self, const std::string& text) { (static_cast<T*>(self)->*fn)(text); };
        return OperationOptions<T>(op);
    }
    OperationOptions<T> operation(std::string name, void (T::*fn)(std::string)) {
        OperationInfo& op = addOperation(std::move(name), OperationKind::Text);
        op.callText = [fn](void* self, const std::string& text) { (static_cast<T*>(self)->*fn)(text); };
        return OperationOptions<T>(op);
    }
    /// An operation of a bound argument and the typed text: only a text field can call it, and data must give
    /// the argument.
    OperationOptions<T> operation(std::string name, void (T::*fn)(const std::string&, const std::string&)) {
        OperationInfo& op = addOperation(std::move(name), OperationKind::ArgumentAndText);
        op.boundArgument = true;
        op.callArgumentAndText = [fn](void* self, const std::string& argument, const std::string& text) {
            (static_cast<T*>(self)->*fn)(argument, text);
        };
        return OperationOptions<T>(op);
    }

private:
    OperationInfo& addOperation(std::string name, OperationKind kind) {
        OperationInfo op;
        op.name = std::move(name);
        op.kind = kind;
        m_info.operations.push_back(std::move(op));
        return m_info.operations.back();
    }

    TypeInfo& m_info;
};

/// Stringizes the member so that the bound name and the code cannot drift apart.
#define TAPES_FIELD(builder, member) (builder).field(#member, &std::remove_reference_t<decltype(builder)>::Self::member)
#define TAPES_OP(builder, member)                                                                                      \
    (builder).operation(#member, &std::remove_reference_t<decltype(builder)>::Self::member)
#define TAPES_REGISTER(registry, Type) (registry).add<Type>(#Type)

class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// Registers T (a Component, an Asset or a plain record with `static void describe(TypeBuilder<T>&)`).
    /// Components and assets are default-constructed unless a factory is given (to pass services in).
    /// A name or a C++ type registered twice throws std::logic_error in every build, before anything else is
    /// registered under it: two types answering to one bound name would let data reach the wrong code.
    template <class T> TypeInfo& add(std::string name, std::function<std::shared_ptr<T>()> factory = nullptr);

    [[nodiscard]] const TypeInfo* find(std::string_view name) const;
    [[nodiscard]] const TypeInfo* find(std::type_index type) const;
    /// Bound name of a registered C++ type, or its C++ name when it is not registered.
    [[nodiscard]] std::string nameOf(std::type_index type) const;
    [[nodiscard]] std::vector<std::string> names() const;

    /// Registers a kind of scene file that is not JSON (see scene_format.h): a scene file of the build list whose name
    /// ends in `format.ending` is read by it. An ending registered twice throws std::logic_error.
    void addSceneFormat(SceneFormat format);
    /// The format of a scene file named `file`, or null for a JSON scene file.
    [[nodiscard]] const SceneFormat* findSceneFormat(std::string_view file) const;

    /// Static start-up hooks run once by Engine::start, before scene 0 loads, in registration order.
    void addStartupHook(std::string name, std::function<void()> hook);
    [[nodiscard]] const std::vector<std::pair<std::string, std::function<void()>>>& startupHooks() const {
        return m_startupHooks;
    }

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> m_byName;
    std::map<std::type_index, const TypeInfo*> m_byType;
    std::vector<std::pair<std::string, std::function<void()>>> m_startupHooks;
    std::vector<SceneFormat> m_sceneFormats;
};

template <class T> TypeInfo& Registry::add(std::string name, std::function<std::shared_ptr<T>()> factory) {
    if (m_byName.count(name))
        throw std::logic_error("the type name " + name + " is registered twice");
    if (auto it = m_byType.find(typeid(T)); it != m_byType.end())
        throw std::logic_error("the C++ type registered as " + it->second->name + " is registered again as " + name);
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = typeid(T);
    if constexpr (std::is_base_of_v<Component, T>) {
        info->kind = TypeKind::Component;
        if (factory)
            info->createComponent = [factory] { return std::static_pointer_cast<Component>(factory()); };
        else if constexpr (std::is_default_constructible_v<T>)
            info->createComponent = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
        info->componentSelf = [](Component* c) -> void* { return static_cast<T*>(c); };
    } else if constexpr (std::is_base_of_v<Asset, T>) {
        info->kind = TypeKind::Asset;
        if (factory)
            info->createAsset = [factory] { return std::static_pointer_cast<Asset>(factory()); };
        else
            info->createAsset = [] { return std::static_pointer_cast<Asset>(std::make_shared<T>()); };
        info->assetSelf = [](Asset* a) -> void* { return static_cast<T*>(a); };
    } else {
        info->kind = TypeKind::Record;
    }
    TypeBuilder<T> builder(*info);
    T::describe(builder);
    TypeInfo& ref = *info;
    m_byType[typeid(T)] = info.get();
    m_byName[name] = std::move(info);
    return ref;
}

} // namespace tapes::engine
