/*
 * Stops a scene load when a link setting is unusable, with a message that names the field, its
 * type, the value and the reason.
 */
#include "game/data_checks.h"

#include "platform/engine/device.h"
#include "platform/engine/load_context.h"
#include "platform/engine/shown_value.h"

namespace tapes::game {

void requireWebLink(engine::LoadContext& context, const std::string& typeName, const char* field,
                    const std::string& url, bool mayBeEmpty) {
    if (url.empty() && mayBeEmpty)
        return;
    std::string reason;
    // An empty link gets its reason here; for other text isWebLink supplies the reason when it
    // refuses.
    if (url.empty())
        reason = "it is empty";
    else if (engine::Device::isWebLink(url, &reason))
        return;
    engine::LoadContext::Scope scope(context, field);
    context.fail("the field " + engine::quotedValue(field) + " of " + typeName +
                 " needs a store listing link (an https link with a host), but " + engine::quotedValue(url) +
                 " is refused: " + reason);
}

} // namespace tapes::game
