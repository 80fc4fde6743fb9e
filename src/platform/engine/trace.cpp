/*
 * Turns a trace event into its one line of text. traceLineAsGiven picks a prefix by the event's
 * kind and joins it to the path or the text, copying the borrowed views into a string of its own.
 * traceLine then passes the whole line through shownValue, so the result of the first step is not
 * yet fit to be written out.
 */
#include "platform/engine/trace.h"

#include "platform/engine/shown_value.h"

namespace tapes::engine {

namespace {
std::string traceLineAsGiven(const TraceEvent& event) {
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
        // The one kind here that joins both strings: path "Menu/Title" and text "1.000 0.500 0.000
        // 1.000" give "colour: Menu/Title 1.000 0.500 0.000 1.000".
        return withPath("colour: ") + " " + std::string(event.text);
    case TraceKind::Link:
        return withText("link: ");
    case TraceKind::Service:
        return std::string(event.text);
    }
    // Reached when `kind` holds none of the values listed above; the text then stands without a
    // prefix.
    return std::string(event.text);
}
} // namespace

std::string traceLine(const TraceEvent& event) {
    // Paths, labels and captions come from data: a control byte in one must not break the line or reach a terminal.
    return shownValue(traceLineAsGiven(event), kShownLineLimit);
}

} // namespace tapes::engine
