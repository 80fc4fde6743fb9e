// The browser page's view of the engine: what the DOM shows each frame (objects in data order, captions, the
// sandbox ads), and the taps, typed answers and ad closes that come back from it. Knows no browser: the page's
// JavaScript module calls it through the bindings of the page executable, and native tests can drive it.
#pragma once

#include "platform/engine/frame_view.h"
#include "platform/services/sandbox_screen.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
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
    /// returns what changed as JSON text (see describe()). A full-screen ad stops the clock: the frame then
    /// runs with no time passing.
    [[nodiscard]] std::string frame(double dt);
    /// What changed on the page since the last description, as JSON, read from the engine's frame description
    /// (engine::FrameView); the first description has everything. Always there: "version" (the frame's counter),
    /// "time" (game seconds), "due" (game seconds from now until the engine has something to do, a clip's end
    /// included; null when nothing is scheduled: the page need not run a frame until input comes).
    /// Only when they changed:
    /// - "order": the paths of the shown objects in draw order (an object not in it is gone);
    /// - "objects": the objects that are new or changed, each with its path, rectangle in the 1280x720 canvas,
    ///   "role" and "region" where it has a screen role, and what it has ("image", "clip", "button", "field",
    ///   "label"; a button the back gesture presses has "back": true). A clip object's words, its "subtitle" and
    ///   caption "cues", come only in the first description that gives that object with them (and again when they
    ///   change): the page keeps them by path;
    /// - "positions": [[path, seconds], ...] of the playing clips, in every description while any plays;
    /// - "captions" (the playing clips' captions, a line each), "ahead" (the clips an answer can start now, each
    ///   {"src", "x", "y", "w", "h"}), "clips" (the sources the page keeps open: shown clip objects, playing clips
    ///   and the ones ahead), "scene" and "sceneClips" (every clip source of the scene: the service worker caches
    ///   those first), "ads" ({"fullScreen", "banners", "debugger"}).
    [[nodiscard]] std::string describe();

    /// A tap on the button at `path`; pressed in the next frame if it is still shown and interactable.
    void click(const std::string& path);
    /// The wheel, a swipe or a key asks to scroll `rows` rows (negative: up) over the object at `path` (may be empty):
    /// the list it is in, or the one list shown (engine::listNear), scrolls in the next frame. Whether there is one.
    bool scroll(const std::string& path, int rows);
    /// A typed answer submitted from the text field at `path`, in the next frame, if it is still shown.
    void submit(const std::string& path, const std::string& text);
    /// The player closes the full-screen ad or the mediation debugger.
    void closeAd();
    /// The device's network (navigator.onLine).
    void setNetworkReachable(bool reachable);

private:
    nlohmann::json objectJson(const engine::FrameView::Object& object);

    engine::Engine& m_engine;
    SandboxScreen m_screen;
    std::vector<std::function<void()>> m_input;
    /// The source and subtitle last described for each clip object's path: its words are sent once.
    std::map<std::string, std::pair<std::string, std::string>> m_clipWordsGiven;
    /// What the last description gave: the frame view's counters then, and the lists the page keeps.
    struct Given {
        bool any = false;
        std::uint64_t version = 0;
        std::uint64_t order = 0;
        std::uint64_t captions = 0;
        std::uint64_t ahead = 0;
        std::uint64_t scene = 0;
        std::vector<std::string> clips;
        ShownAds ads;
    } m_given;
};

} // namespace tapes::web
