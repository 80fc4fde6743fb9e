#include "platform/engine/trace.h"

namespace tapes::engine {

std::string traceLine(const TraceEvent& event) {
    const auto withPath = [&](const char* prefix) { return prefix + std::string(event.path); };
    const auto withText = [&](const char* prefix) { return prefix + std::string(event.text); };
    switch (event.kind) {
    case TraceKind::SceneLoaded:
        return withText("scene: ");
    case TraceKind::Created:
        return withPath("created: ");
    case TraceKind::Kept:
        return withPath("kept: ");
    case TraceKind::Destroyed:
        return withPath("destroyed: ");
    case TraceKind::Shown:
        return withPath("shown: ");
    case TraceKind::Hidden:
        return withPath("hidden: ");
    case TraceKind::ClipStarted:
        return withPath("clip started: ");
    case TraceKind::ClipEnded:
        return withPath("clip ended: ");
    case TraceKind::Subtitle:
        return withText("subtitle: ");
    case TraceKind::Colour:
        return withPath("colour: ") + " " + std::string(event.text);
    case TraceKind::Link:
        return withText("link: ");
    case TraceKind::Service:
        return std::string(event.text);
    }
    return std::string(event.text);
}

} // namespace tapes::engine
