// The browser page's view of the engine: what the DOM shows each frame (objects in data order, captions, the
// sandbox ads), and the taps, typed answers and ad closes that come back from it. Knows no browser: the page's
// JavaScript module calls it through the bindings of the page executable, and native tests can drive it.
#pragma once

#include "platform/services/sandbox_screen.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class Engine;
} // namespace tapes::engine

namespace tapes::web {

using services::SandboxScreen;
using services::ShownAds;

class Page {
public:
    /// The engine and the screen must outlive the page.
    Page(engine::Engine& engine, SandboxScreen screen);

    /// Runs one engine frame of `dt` seconds of game time, with the input queued since the last frame, and
    /// returns what to show as JSON text (see describe()). A full-screen ad stops the clock: the frame then
    /// runs with no time passing.
    [[nodiscard]] std::string frame(double dt);
    /// What the page shows now, as JSON: {"scene", "time", "objects": [...], "clips": [...], "ahead": [...],
    /// "sceneClips": [...], "captions", "ads": {"fullScreen", "banners", "debugger"}}. Objects are the shown ones in
    /// data order, each with its path, rectangle in the 1280x720 canvas and what it has (image, clip, button, field,
    /// label). "ahead" are the clips an answer can start now (engine::clipsAhead), each {"src", "x", "y", "w", "h"};
    /// "clips" the sources the page keeps open: those of shown clip objects, of playing clips and the ones ahead;
    /// "sceneClips" every clip source of the scene (the service worker caches those first). A clip object's words,
    /// its "subtitle" and caption "cues", come only in the first description that shows that object with them (and
    /// again when they change): the page keeps them by path, and a clip's cues are not sent and parsed every frame.
    [[nodiscard]] std::string describe();

    /// A tap on the button at `path`; pressed in the next frame if it is still shown and interactable.
    void click(const std::string& path);
    /// A typed answer submitted from the text field at `path`, in the next frame, if it is still shown.
    void submit(const std::string& path, const std::string& text);
    /// The player closes the full-screen ad or the mediation debugger.
    void closeAd();
    /// The device's network (navigator.onLine).
    void setNetworkReachable(bool reachable);

private:
    engine::Engine& m_engine;
    SandboxScreen m_screen;
    std::vector<std::function<void()>> m_input;
    /// The source and subtitle last described for each clip object's path: its words are sent once.
    std::map<std::string, std::pair<std::string, std::string>> m_clipWordsGiven;
};

} // namespace tapes::web
