/*
 * Turns the dialogs in the scene into lines of text. It walks the scene's objects, picks out
 * components that are Modals, and adds the title and visible buttons for a GenericModal or the
 * type name for another kind. It only reads the dialogs, and quoting keeps each one on a single
 * line whatever its texts contain.
 */
#include "ui/modal/open_dialogs.h"

#include "ui/modal/generic_modal.h"
#include "ui/modal/modal.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"

#include <cstdio>

namespace tapes::modal {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // count as control characters. As it is, they pass through unchanged, so UTF-8 text
            // stays intact.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escape[8];
                // Byte 0x1b becomes the four characters \x1b, which fit the buffer with their
                // terminator.
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string describeGeneric(const GenericModal& dialog) {
    const engine::Label* title = dialog.m_Title.get();
    std::string line = "title " + quoted(title ? title->text() : std::string()) + ", buttons ";
    bool any = false;
    for (const auto& slot : dialog.m_Buttons) {
        const engine::Button* button = slot.get();
        // Slots that Show left hidden drop out here, as do references whose button or object is
        // gone.
        if (!button || !button->object() || !button->object()->isActive())
            continue;
        line += (any ? ", " : "") + quoted(button->labelText());
        any = true;
    }
    return any ? line : line + "none";
}

} // namespace

std::vector<std::string> describeOpenDialogs(engine::Engine& engine) {
    std::vector<std::string> lines;
    engine.forEachObject([&lines](engine::SceneObject& object) {
        if (object.isDestroyed())
            return;
        for (const auto& component : object.components()) {
            // Tested per component, so an object carrying two Modals yields two lines.
            const auto* dialog = dynamic_cast<const Modal*>(component.get());
            if (!dialog || dialog->isDestroyed())
                continue;
            std::string line = object.path() + ": ";
            if (const auto* generic = dynamic_cast<const GenericModal*>(dialog))
                line += describeGeneric(*generic);
            else
                line += dialog->type().name;
            if (!object.isActive())
                line += ", hidden";
            lines.push_back(std::move(line));
        }
    });
    return lines;
}

} // namespace tapes::modal
