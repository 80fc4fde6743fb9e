// Trace events: what happened in a run, as records (scene loads, objects shown and hidden, clips, links,
// service calls), raised by the engine and the services and written out by a frontend.
#pragma once

#include "platform/engine/event.h"

#include <string>
#include <string_view>

namespace tapes::engine {

enum class TraceKind {
    SceneLoaded, ///< text: "INDEX NAME"
    Created,     ///< path: the root of a template copy
    Kept,        ///< path: a top-level object moved under the kept root ("kept/AdsManger") as its scene loads
    Destroyed,   ///< path: the object destroyed with its subtree
    Shown,       ///< path
    Hidden,      ///< path
    ClipStarted, ///< path: the clip player's object
    ClipEnded,   ///< path
    Subtitle,    ///< path: the clip's object; text: what the clip says
    Colour,      ///< path: the image's object; text: "R G B A", three decimals each
    Link,        ///< text: the address opened
    Service,     ///< text: the service's line, "ads: primary.load maxInter3" (secrets already masked)
};

/// One event. The strings are transient: copy what you keep.
struct TraceEvent {
    TraceKind kind;
    std::string_view path; ///< the object's path from the top of its scene, where the kind names an object
    std::string_view text;
};

/// The line a trace event reads as: "shown: Episode/Prompts/inputText", "scene: 1 menu".
[[nodiscard]] std::string traceLine(const TraceEvent& event);

/// Where trace events go: made before the services and the engine, which both raise events on it.
class Trace {
public:
    void raise(TraceKind kind, std::string_view path, std::string_view text = {}) {
        m_events.invoke(TraceEvent{kind, path, text});
    }
    /// Subscribe a writer (the runner's output, a test capture).
    Event<const TraceEvent&>& events() { return m_events; }

private:
    Event<const TraceEvent&> m_events;
};

} // namespace tapes::engine
