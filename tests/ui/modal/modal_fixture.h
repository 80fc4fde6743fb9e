// Shared helpers for the dialog tests: generated templates, catalogues and scenes, and clicks on one button.
#pragma once

#include "support/world.h"

#include "ui/modal/generic_modal.h"
#include "ui/modal/modal_manager.h"
#include "ui/modal/modal_types.h"

#include "platform/engine/controls.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tapes::modal::testing {

using tapes::testing::World;

/// A GenericModal template whose root is `rootName`: Title, Body and Slots/Slot0.. each with a "Text" label
/// child reading "slot i".
inline std::string genericTemplate(int slots, const std::string& rootName = "Dialog") {
    using nlohmann::json;
    auto label = [](const char* name, const std::string& text) {
        return json{{"name", name}, {"components", json::array({json{{"type", "Label"}, {"text", text}}})}};
    };
    json refs = json::array();
    json objects = json::array();
    for (int i = 0; i < slots; ++i) {
        const std::string name = "Slot" + std::to_string(i);
        refs.push_back("Slots/" + name);
        objects.push_back(json{{"name", name},
                               {"components", json::array({json{{"type", "Button"}}})},
                               {"children", json::array({label("Text", "slot " + std::to_string(i))})}});
    }
    json dialog = {{"type", "GenericModal"}, {"m_Title", "Title"}, {"m_Body", "Body"}, {"m_Buttons", refs}};
    json root = {{"name", rootName},
                 {"components", json::array({dialog})},
                 {"children", json::array({label("Title", "Title"), label("Body", "Body"),
                                           json{{"name", "Slots"}, {"children", objects}}})}};
    return json{{"root", root}}.dump();
}

/// A catalogue asset; each entry is (identifier or null, template file or null).
using Entry = std::pair<std::optional<std::string>, std::optional<std::string>>;
inline std::string catalogue(const std::vector<Entry>& entries) {
    auto value = [](const std::optional<std::string>& text) {
        return text ? "\"" + *text + "\"" : std::string("null");
    };
    std::string list;
    for (std::size_t i = 0; i < entries.size(); ++i)
        list += std::string(i ? ", " : "") + "{\"identifier\": " + value(entries[i].first) +
                ", \"prefab\": " + value(entries[i].second) + "}";
    return R"({"type": "ModalDatabase", "m_ModalData": [)" + list + "]}";
}

/// One scene object "Dialogs" with a ModalManager on the catalogue "modal/db.json".
inline const char* kManagerScene =
    R"([{"name": "Dialogs", "components": [{"type": "ModalManager", "m_ModalDatabase": "modal/db.json"}]}])";

/// A world with the dialog types, a 3-slot generic template listed as "Default", and `sceneObjects`.
inline void setUpDialogs(World& world, const std::string& sceneObjects = kManagerScene) {
    registerModalTypes(world.registry);
    world.addFile("modal/generic.json", genericTemplate(3));
    world.addFile("modal/db.json", catalogue({{"Default", "modal/generic.json"}}));
    world.addScene("dialogs", sceneObjects);
}

/// Presses `button` as one input frame, the way a player's click arrives.
inline void press(World& world, engine::Button& button) {
    world.engine().dispatchInput([&button] { button.click(); });
}

/// The slot buttons of a generic dialog, held so that they can be inspected after the dialog is gone.
inline std::vector<std::shared_ptr<engine::Button>> slotsOf(const Modal& modal) {
    const auto& generic = dynamic_cast<const GenericModal&>(modal);
    std::vector<std::shared_ptr<engine::Button>> out;
    for (const auto& slot : generic.m_Buttons)
        out.push_back(slot.lock());
    return out;
}

/// Text of a file of this repository (TAPES_SOURCE_DIR/relative).
inline std::string sourceFile(const std::string& relative) {
    std::ifstream in(std::string(TAPES_SOURCE_DIR) + "/" + relative, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tapes::modal::testing
