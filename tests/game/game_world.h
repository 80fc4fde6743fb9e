// The game's test bench: a World with the game types, small in-memory scenes built like data/scenes (scene 0
// launch, 1 menu, 2..4 the episodes, clip durations given in the data), optionally a real ad manager over the
// sandbox services, and one merged record of the trace and the log to check the order of steps.
#pragma once

#include "ads/ad_services.h"
#include "ads/ads_manger.h"
#include "author/story_scene.h"
#include "game/game_types.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/services/sandbox_profile.h"
#include "platform/services/sandbox_services.h"
#include "platform/services/service_settings.h"
#include "support/world.h"
#include "ui/modal/modal_types.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::game::test {

// ---- Scenes ------------------------------------------------------------------------------------------------

/// Unit ids of the test ad manager: an interstitial request starts by asking for kInter3, a rewarded request
/// by asking for kRewarded.
inline constexpr const char* kInter1 = "inter-1";
inline constexpr const char* kInter2 = "inter-2";
inline constexpr const char* kInter3 = "inter-3";
inline constexpr const char* kRewarded = "rewarded-1";

/// Trace lines with which the sandbox records the first query of each kind of ad request.
inline std::string interstitialQuery() {
    return std::string("ads: primary.ready ") + kInter3;
}
inline std::string rewardedQuery() {
    return std::string("ads: primary.rewarded.ready ") + kRewarded;
}

inline std::string clipJson(const std::string& name, const std::string& source, double seconds, bool first) {
    return R"({"name": ")" + name + R"(", "shown": )" + (first ? "true" : "false") +
           R"(, "components": [{"type": "ClipPlayer", "source": ")" + source + R"(", "duration": )" +
           std::to_string(seconds) + (first ? R"(, "playOnAwake": true)" : "") + "}]}";
}

/// A text prompt "Episode/Prompts/NAME" whose field "Field" submits to `op`.
inline std::string textPromptJson(const std::string& name, const std::string& op, bool shown) {
    return R"({"name": ")" + name + R"(", "shown": )" + (shown ? "true" : "false") +
           R"(, "children": [{"name": "Field", "components": [{"type": "TextField", "onSubmit": {"target": "Episode", "op": ")" +
           op + R"("}}]}]})";
}

inline std::string buttonJson(const std::string& name, const std::string& target, const std::string& op) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "Button", "onClick": {"target": ")" + target +
           R"(", "op": ")" + op + R"("}}, {"type": "Label", "text": ")" + name + R"("}]})";
}

/// A button prompt "Episode/Prompts/NAME" with buttons "Right" and two wrong ones, "Wrong" and "Wrong2".
inline std::string buttonPromptJson(const std::string& name, const std::string& rightOp, const std::string& wrongOp,
                                    bool shown) {
    return R"({"name": ")" + name + R"(", "shown": )" + (shown ? "true" : "false") + R"(, "children": [)" +
           buttonJson("Wrong", "Episode", wrongOp) + ", " + buttonJson("Right", "Episode", rightOp) + ", " +
           buttonJson("Wrong2", "Episode", wrongOp) + "]}";
}

inline std::string hintJson(const std::string& name) {
    return R"({"name": ")" + name + R"(", "shown": false, "components": [{"type": "Label", "text": "hint"}]})";
}

/// The help button, the offline-hidden object, the store link and a menu button (a MainMenu of its own).
inline std::string hudJson() {
    return R"({"name": "Hud", "children": [{"name": "adsOject", "components": [{"type": "Label", "text": "AD"}]}, )" +
           buttonJson("Help", "Episode", "helpBtn") + ", " + buttonJson("StoreLink", "Episode", "openlink") +
           R"(, {"name": "Menu", "components": [{"type": "MainMenu", "adsObject": "Episode/Hud/adsOject"}, )"
           R"({"type": "Button", "onClick": {"target": "Episode/Hud/Menu", "op": "openMenu"}}]}]})";
}

inline std::string episodeLink(int episode) {
    return "https://play.google.com/store/apps/details?id=com.example.tapes" + std::to_string(episode);
}

/// Episode 1 with durations: Tape1Scene1 5, Tape1Scene2 6, Tape1Scene2Failed2 3, Tape1Scene3 7,
/// Tape1Scene3Falied1 4, Tape1End 8 seconds. inputText and buttons are shown in the data, so that the
/// start-up's hides show in the trace.
inline std::string episode1Json() {
    return R"([{"name": "Episode", "components": [{"type": "Episode1Manager",
        "inputText": "Episode/Prompts/inputText", "buttons": "Episode/Prompts/buttons",
        "Tape1Scene3Input": "Episode/Prompts/Tape1Scene3Input", "adsOject": "Episode/Hud/adsOject",
        "Tape1Scene1": "Episode/Clips/Tape1Scene1", "Tape1Scene2": "Episode/Clips/Tape1Scene2",
        "Tape1Scene3": "Episode/Clips/Tape1Scene3", "Tape1Scene2Failed2": "Episode/Clips/Tape1Scene2Failed2",
        "Tape1Scene3Falied1": "Episode/Clips/Tape1Scene3Falied1", "Tape1End": "Episode/Clips/Tape1End",
        "helpAds1": "Episode/Hints/helpAds1", "helpAds2": "Episode/Hints/helpAds2",
        "helpAds3": "Episode/Hints/helpAds3", "storeLinkUrl": ")" +
           episodeLink(1) + R"("}], "children": [
        {"name": "Clips", "children": [)" +
           clipJson("Tape1Scene1", "ep1/scene1.mp4", 5, true) + ", " +
           clipJson("Tape1Scene2", "ep1/scene2.mp4", 6, false) + ", " +
           clipJson("Tape1Scene2Failed2", "ep1/scene2_failed.mp4", 3, false) + ", " +
           clipJson("Tape1Scene3", "ep1/scene3.mp4", 7, false) + ", " +
           clipJson("Tape1Scene3Falied1", "ep1/scene3_failed.mp4", 4, false) + ", " +
           clipJson("Tape1End", "ep1/end.mp4", 8, false) + R"(]},
        {"name": "Prompts", "children": [)" +
           textPromptJson("inputText", "ReadStringInput", true) + ", " +
           buttonPromptJson("buttons", "Tape1Scene2RightAnswer", "Tape1Scene2WrangAnswer", true) + ", " +
           textPromptJson("Tape1Scene3Input", "ReadTape1Scene3Input", false) + R"(]},
        {"name": "Hints", "children": [)" +
           hintJson("helpAds1") + ", " + hintJson("helpAds2") + ", " + hintJson("helpAds3") + "]}, " + hudJson() +
           "]}]";
}

/// Episode 2 with durations: Tape2Scene1 5, Tape2Scene1Failed1 3, Tape2Scene2 6, Tape2Scene2Faile2 4,
/// Tape2End 7 seconds. Both prompts are shown in the data.
inline std::string episode2Json() {
    return R"([{"name": "Episode", "components": [{"type": "Episode2Manager",
        "Tape2Scene1Options": "Episode/Prompts/Tape2Scene1Options", "Tape2Scene2Input": "Episode/Prompts/Tape2Scene2Input",
        "adsOject": "Episode/Hud/adsOject", "Tape2Scene1": "Episode/Clips/Tape2Scene1",
        "Tape2Scene1Failed1": "Episode/Clips/Tape2Scene1Failed1", "Tape2Scene2": "Episode/Clips/Tape2Scene2",
        "Tape2Scene2Faile2": "Episode/Clips/Tape2Scene2Faile2", "Tape2End": "Episode/Clips/Tape2End",
        "helpAds1": "Episode/Hints/helpAds1", "storeLinkUrl": ")" +
           episodeLink(2) + R"("}], "children": [
        {"name": "Clips", "children": [)" +
           clipJson("Tape2Scene1", "ep2/scene1.mp4", 5, true) + ", " +
           clipJson("Tape2Scene1Failed1", "ep2/scene1_failed.mp4", 3, false) + ", " +
           clipJson("Tape2Scene2", "ep2/scene2.mp4", 6, false) + ", " +
           clipJson("Tape2Scene2Faile2", "ep2/scene2_failed.mp4", 4, false) + ", " +
           clipJson("Tape2End", "ep2/end.mp4", 7, false) + R"(]},
        {"name": "Prompts", "children": [)" +
           buttonPromptJson("Tape2Scene1Options", "Tape2Scene1RightAnswer", "Tape2Scene1WrangAnswer", true) + ", " +
           textPromptJson("Tape2Scene2Input", "Tape2Scene2InputText", true) + R"(]},
        {"name": "Hints", "children": [)" +
           hintJson("helpAds1") + "]}, " + hudJson() + "]}]";
}

/// Episode 3 with durations: Tape3Scene1 5, Tape3Scene1Failure 3, Tape3Scene2 6, Tape3Scene2Failure 4,
/// Tape3End 7 seconds. Both prompts are shown in the data.
inline std::string episode3Json() {
    return R"([{"name": "Episode", "components": [{"type": "Episode3Manager",
        "Tape3Scene1Options": "Episode/Prompts/Tape3Scene1Options", "Tape3Scene2Options": "Episode/Prompts/Tape3Scene2Options",
        "adsOject": "Episode/Hud/adsOject", "Tape3Scene1": "Episode/Clips/Tape3Scene1",
        "Tape3Scene1Failure": "Episode/Clips/Tape3Scene1Failure", "Tape3Scene2": "Episode/Clips/Tape3Scene2",
        "Tape3Scene2Failure": "Episode/Clips/Tape3Scene2Failure", "Tape3End": "Episode/Clips/Tape3End",
        "helpAds1": "Episode/Hints/helpAds1", "helpAds2": "Episode/Hints/helpAds2", "storeLinkUrl": ")" +
           episodeLink(3) + R"("}], "children": [
        {"name": "Clips", "children": [)" +
           clipJson("Tape3Scene1", "ep3/scene1.mp4", 5, true) + ", " +
           clipJson("Tape3Scene1Failure", "ep3/scene1_failed.mp4", 3, false) + ", " +
           clipJson("Tape3Scene2", "ep3/scene2.mp4", 6, false) + ", " +
           clipJson("Tape3Scene2Failure", "ep3/scene2_failed.mp4", 4, false) + ", " +
           clipJson("Tape3End", "ep3/end.mp4", 7, false) + R"(]},
        {"name": "Prompts", "children": [)" +
           buttonPromptJson("Tape3Scene1Options", "Tape3Scene1RightAnswer", "Tape3Scene1WrangAnswer", true) + ", " +
           buttonPromptJson("Tape3Scene2Options", "Tape3Scene2RightAnswer", "Tape3Scene2WrangAnswer", true) + R"(]},
        {"name": "Hints", "children": [)" +
           hintJson("helpAds1") + ", " + hintJson("helpAds2") + "]}, " + hudJson() + "]}]";
}

inline constexpr const char* kMenuLink = "https://play.google.com/store/apps/details?id=com.example.menu";
inline constexpr const char* kPlaystoreLink = "https://play.google.com/store/apps/details?id=com.example.more";

inline std::string menuJson() {
    return R"([{"name": "Menu", "components": [{"type": "MainMenu", "adsObject": "Menu/adsObject", "linkUrl": ")" +
           std::string(kMenuLink) + R"(", "playstoreLinkUrl": ")" + kPlaystoreLink + R"("}], "children": [)" +
           buttonJson("Episode1", "Menu", "LoadEpisode1") + ", " + buttonJson("Episode2", "Menu", "LoadEpisode2") +
           ", " + buttonJson("Episode3", "Menu", "LoadEpisode3") + ", " + buttonJson("Again", "Menu", "openMenu") +
           ", " + buttonJson("Link", "Menu", "openLink") + ", " + buttonJson("Playstore", "Menu", "openLinkPlaystore") +
           R"(, {"name": "adsObject", "components": [{"type": "Label", "text": "ads"}]}]}])";
}

inline std::string launchJson(bool withAdManager) {
    std::string objects = "[";
    if (withAdManager)
        objects += std::string(R"({"name": "AdsManger", "components": [{"type": "AdsManger", "maxInter1": ")") +
                   kInter1 + R"(", "maxInter2": ")" + kInter2 + R"(", "maxInter3": ")" + kInter3 +
                   R"(", "RewardedadUnitId": ")" + kRewarded +
                   R"(", "ironSourceId": "iron-key", "ironSourceInter1": "iron-1", "ironSourceInter2": "iron-2"}]}, )";
    objects += R"({"name": "Launch", "components": [{"type": "MainMenu", "adsObject": "Launch/adsObject"}], )"
               R"("children": [)" +
               buttonJson("Start", "Launch", "openMenu") +
               R"(, {"name": "adsObject", "components": [{"type": "Label", "text": "ads"}]}]}])";
    return objects;
}

// ---- The world ---------------------------------------------------------------------------------------------

/// The game in a World. Starts at scene 0, then (network set as asked) loads the scene a test wants, the way a
/// frontend would: so the offline check of that scene's start-up sees the network switched off.
class GameWorld {
public:
    struct Options {
        bool adManager = true;    ///< scene 0 holds an ad manager over the sandbox services ("fill")
        bool online = true;       ///< network reachability before the first scene is loaded
        int scene = 0;            ///< the scene to load after the launch scene
        double settleSeconds = 3; ///< game time to let pass in the launch scene (services start, ads load)
        bool realScenes = false;  ///< the game's own data folder instead of the small scenes above
        /// Objects JSON of small scenes to use instead of those above, by build index (an episode written for
        /// another controller).
        std::map<int, std::string> replacedScenes{};
    };

    /// Seconds every clip lasts when the game's own scenes are loaded (their media are not read).
    static constexpr double kRealClipSeconds = 10;

    explicit GameWorld(Options options) {
        ads::AdsManger::Instance.reset();
        registerGameTypes(world.registry);
        if (options.adManager)
            makeServices();
        if (options.realScenes) {
            addRealScenes();
        } else {
            const auto scene = [&options](int index, std::string json) {
                const auto replaced = options.replacedScenes.find(index);
                return replaced == options.replacedScenes.end() ? json : replaced->second;
            };
            world.addScene("launch", scene(0, launchJson(options.adManager)));
            world.addScene("menu", scene(1, menuJson()));
            world.addScene("episode1", scene(2, episode1Json()));
            world.addScene("episode2", scene(3, episode2Json()));
            world.addScene("episode3", scene(4, episode3Json()));
        }
        world.start(0);
        world.tracing.events().add(
            [this](const engine::TraceEvent& event) { events.push_back(engine::traceLine(event)); });
        engine().log().lines().add([this](engine::LogLevel level, std::string_view line) {
            events.push_back((level == engine::LogLevel::Info ? "log: " : "error: ") + std::string(line));
        });
        engine().device().setNetworkReachable(options.online);
        engine().advance(options.settleSeconds);
        if (options.scene != 0) {
            engine().loadScene(options.scene);
            engine().runFrame();
        }
        events.clear();
    }
    explicit GameWorld(int scene) : GameWorld(Options{.scene = scene}) {}

    ~GameWorld() {
        EXPECT_TRUE(world.errorLines().empty()) << "first error: " << world.errorLines().front();
        ads::AdsManger::Instance.reset();
    }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    engine::Engine& engine() { return world.engine(); }

    void wait(double seconds) { engine().advance(seconds); }
    void click(const std::string& path) { world.click(path); }
    /// Types `text` into the field at `path` and submits it, as one input frame.
    void type(const std::string& path, const std::string& text) {
        auto& field = world.component<engine::TextField>(path);
        engine().dispatchInput([&field, text] {
            field.setText(text);
            field.submit();
        });
    }

    bool shown(const std::string& path) { return world.object(path).isActive(); }
    bool playing(const std::string& path) { return world.component<engine::ClipPlayer>(path).isPlaying(); }
    template <class T> T& controller() { return world.component<T>("Episode"); }

    /// A position in `events`, for since().
    [[nodiscard]] std::size_t mark() const { return events.size(); }
    [[nodiscard]] std::vector<std::string> since(std::size_t from) const {
        return {events.begin() + static_cast<std::ptrdiff_t>(from), events.end()};
    }
    /// The events from `from` on that are not ad or push service lines.
    [[nodiscard]] std::vector<std::string> gameSince(std::size_t from) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].rfind("ads: ", 0) != 0 && events[i].rfind("push: ", 0) != 0)
                out.push_back(events[i]);
        return out;
    }
    /// How many events from `from` on begin with `prefix`.
    [[nodiscard]] int count(const std::string& prefix, std::size_t from = 0) const {
        int n = 0;
        for (std::size_t i = from; i < events.size(); ++i)
            n += events[i].rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    /// Index of the first event from `from` on that begins with `prefix`, or events.size().
    [[nodiscard]] std::size_t find(const std::string& prefix, std::size_t from = 0) const {
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].rfind(prefix, 0) == 0)
                return i;
        return events.size();
    }

    testing::World world;
    /// Trace and log lines of everything after the launch scene's start, in order ("log: apple").
    std::vector<std::string> events;

private:
    /// The game's own data folder as it ships (every scene of data/build.json), every clip kRealClipSeconds long.
    void addRealScenes() {
        modal::registerModalTypes(world.registry);   // the dialog demo's scene is in the build list too
        author::registerStoryFormat(world.registry); // and a tape added as its story file is read as the program does
        world.dataSource = std::make_shared<engine::DirectoryDataSource>(std::string(TAPES_SOURCE_DIR) + "/data");
        world.probe.otherDurations = kRealClipSeconds;
    }

    void makeServices() {
        services::SandboxTiming timing;
        timing.autoCloseAfter = 3.0;
        auto profile = services::parseProfile("fill", timing);
        ASSERT_TRUE(profile.profile) << profile.error;
        services::ServiceSettings settings;
        settings.adServiceKey = "Tk7Qw2Lp-" + std::string(77, 'q');
        settings.pushAppId = "0f3c9a2e-7b41-4d8e-a5c6-19e2b7d40f88";
        settings.bannerAdUnitId = "3fa9c0d17e5b2a64";
        m_sandboxes = services::makeSandboxServices(world.clock, world.tracing, *profile.profile, timing.initLatency);
        m_sandboxes.followNetwork([this] { return !world.started() || world.engine().device().isNetworkReachable(); });
        ads::registerAdsTypes(world.registry, ads::makeAdServices(m_sandboxes.primary, m_sandboxes.secondary,
                                                                  m_sandboxes.push, settings));
    }

    services::SandboxServices m_sandboxes;
};

// ---- Getting somewhere -------------------------------------------------------------------------------------

/// The scene index of episode 1..3 of the scenes above.
inline int sceneOf(int episode) {
    return episode + 1;
}

/// How to answer the episodes of the scenes above right: the one place that knows their answers. Each stage has
/// its main clip and what answers it right (the button to click, or the field to type the word into); the tests
/// that go through every episode take them from here (and EpisodeScenes.TheRoutesCoverEveryEpisodeOfTheScenes
/// checks that this names every episode scene the data above holds).
struct Answer {
    const char* path;  ///< a button to click, or a text field
    const char* typed; ///< the word typed into the field; null for a button
};
struct FixtureStage {
    const char* clip; ///< the main clip whose end shows the prompt
    Answer right;
};
struct FixtureEpisode {
    int episode;
    int scene;
    std::vector<FixtureStage> stages;
    const char* endClip;
};

inline const std::vector<FixtureEpisode>& fixtureEpisodes() {
    static const std::vector<FixtureEpisode> kEpisodes = {
        {1,
         sceneOf(1),
         {{"Episode/Clips/Tape1Scene1", {"Episode/Prompts/inputText/Field", "yes"}},
          {"Episode/Clips/Tape1Scene2", {"Episode/Prompts/buttons/Right", nullptr}},
          {"Episode/Clips/Tape1Scene3", {"Episode/Prompts/Tape1Scene3Input/Field", "apple"}}},
         "Episode/Clips/Tape1End"},
        {2,
         sceneOf(2),
         {{"Episode/Clips/Tape2Scene1", {"Episode/Prompts/Tape2Scene1Options/Right", nullptr}},
          {"Episode/Clips/Tape2Scene2", {"Episode/Prompts/Tape2Scene2Input/Field", "meat"}}},
         "Episode/Clips/Tape2End"},
        {3,
         sceneOf(3),
         {{"Episode/Clips/Tape3Scene1", {"Episode/Prompts/Tape3Scene1Options/Right", nullptr}},
          {"Episode/Clips/Tape3Scene2", {"Episode/Prompts/Tape3Scene2Options/Right", nullptr}}},
         "Episode/Clips/Tape3End"},
    };
    return kEpisodes;
}

inline const FixtureEpisode& fixtureEpisode(int episode) {
    for (const FixtureEpisode& e : fixtureEpisodes())
        if (e.episode == episode)
            return e;
    throw std::out_of_range("no episode " + std::to_string(episode) + " in the test scenes");
}

inline void answerRight(GameWorld& game, const Answer& right) {
    if (right.typed)
        game.type(right.path, right.typed);
    else
        game.click(right.path);
}

/// Seconds the clip at `path` lasts.
inline double secondsOf(GameWorld& game, const std::string& path) {
    return game.world.component<engine::ClipPlayer>(path).duration();
}

/// From the start of `episode`'s scene, answers right until prompt `stage` is shown (stage 1 is reached by
/// letting the first clip end); one past the last stage starts the end clip.
inline void reachStage(GameWorld& game, int episode, int stage) {
    const FixtureEpisode& route = fixtureEpisode(episode);
    const int stages = static_cast<int>(route.stages.size());
    game.wait(secondsOf(game, route.stages.front().clip));
    for (int k = 1; k < stage && k <= stages; ++k) {
        answerRight(game, route.stages[static_cast<std::size_t>(k - 1)].right);
        if (k < stages)
            game.wait(secondsOf(game, route.stages[static_cast<std::size_t>(k)].clip));
    }
}

} // namespace tapes::game::test
