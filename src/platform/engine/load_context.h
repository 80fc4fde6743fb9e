// What field readers see while a tree of objects is built from data: lookups, and errors with their place.
#pragma once

#include "platform/engine/caption_cues.h"
#include "platform/engine/data_error.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace tapes::engine {

class Asset;
class Component;
class Registry;
class SceneObject;
class Template;

class LoadContext {
public:
    virtual ~LoadContext() = default;

    /// Throws DataError for the current place: "FILE: /json/pointer (object PATH): message".
    [[noreturn]] void fail(const std::string& message) const { throw errorAt(message); }
    /// The error `fail` throws.
    [[nodiscard]] virtual DataError errorAt(const std::string& message) const = 0;

    /// The object at `path` in the tree being built (scene: from the top of the scene; template: from
    /// the template's root, "." for the root itself), or null.
    [[nodiscard]] virtual std::shared_ptr<SceneObject> findObject(std::string_view path) const = 0;

    /// Loads (once) and returns the asset or template file at a path relative to the data folder.
    /// Throws DataError naming that file when it is bad.
    [[nodiscard]] virtual std::shared_ptr<Asset> loadAsset(const std::string& path) = 0;
    [[nodiscard]] virtual std::shared_ptr<const Template> loadTemplate(const std::string& path) = 0;

    /// Duration in seconds of a clip in the media folder (probed once per file); fails when unreadable.
    [[nodiscard]] virtual double mediaDuration(const std::string& mediaPath) = 0;
    /// Counts a clip in the media folder among the clips the data plays (whether or not it is probed).
    virtual void noteClip(const std::string& mediaPath) = 0;
    /// The caption cues of a clip in the media folder (see caption_cues.h); empty when it has none. Throws
    /// DataError naming the captions manifest when that is bad.
    [[nodiscard]] virtual std::vector<CaptionCue> mediaCaptions(const std::string& mediaPath) = 0;

    [[nodiscard]] virtual const Registry& registry() const = 0;

    /// Build index of the scene of that name in the build list, or -1.
    [[nodiscard]] virtual int findScene(std::string_view name) const = 0;

    /// Runs `check` once every component of the tree being built has its fields and has run onDataLoaded (for an
    /// asset file: once its fields are read), at the place being read now: for what depends on another
    /// component's data, such as a bound call's argument. A check fails through the context it is given.
    virtual void checkLater(std::function<void(LoadContext&)> check) = 0;

    /// Enters a key or index of the JSON being read, for error places. Use through Scope.
    virtual void push(std::string key) = 0;
    virtual void pop() = 0;

    class Scope {
    public:
        Scope(LoadContext& context, std::string key) : m_context(context) { m_context.push(std::move(key)); }
        ~Scope() { m_context.pop(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LoadContext& m_context;
    };
};

} // namespace tapes::engine
