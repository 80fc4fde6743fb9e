// The page's frames: each carries only what changed, and what the page builds from them is what the engine shows.
#include "platform/web/page.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "support/world.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using tapes::testing::World;

/// What the page keeps, built from the frames as page/tapes.js builds it: the objects by path in the last order
/// given, clip words kept by path, positions applied, the other parts replaced when given.
struct PageModel {
    std::vector<std::string> order;
    std::map<std::string, nlohmann::json> objects;
    std::map<std::string, nlohmann::json> words; // path -> {"subtitle", "cues"}
    nlohmann::json parts = nlohmann::json::object();

    /// Applies one frame; returns the frame as parsed.
    nlohmann::json apply(const std::string& text) {
        nlohmann::json frame = nlohmann::json::parse(text);
        // The order names the whole set of objects: a kept object it leaves out is dropped. A new
        // path has no entry until the objects below bring it. Only `objects` is pruned, so the
        // words of a path stay when its object goes.
        if (frame.contains("order")) {
            order = frame["order"].get<std::vector<std::string>>();
            std::map<std::string, nlohmann::json> kept;
            for (const auto& path : order)
                if (auto found = objects.find(path); found != objects.end())
                    kept[path] = found->second;
            objects = std::move(kept);
        }
        for (const auto& object : frame.value("objects", nlohmann::json::array())) {
            const std::string path = object["path"];
            // An object comes whole and replaces the kept one, so a field it no longer has is gone
            // too. Its words live in `words` instead, because a later copy of the object may come
            // without them.
            objects[path] = object;
            if (object.contains("clip") && object["clip"].contains("subtitle"))
                words[path] = {{"subtitle", object["clip"]["subtitle"]}, {"cues", object["clip"]["cues"]}};
        }
        // Each position is a pair of path and seconds. It is applied after the objects, so it
        // lands on this frame's version of the object; a path the page was never given makes at()
        // throw and fails the test.
        for (const auto& position : frame.value("positions", nlohmann::json::array()))
            objects.at(position[0].get<std::string>())["clip"]["position"] = position[1];
        // A part is replaced whole, never merged. A null counts as given: "due": null has to
        // overwrite an earlier number, which a test of the value instead of the key would miss.
        for (const char* part : {"scene", "sceneClips", "captions", "ahead", "clips", "ads", "time", "due"})
            if (frame.contains(part))
                parts[part] = frame[part];
        return frame;
    }
    /// The objects in order, without clip words (a whole description gives them again).
    nlohmann::json shown() const {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& path : order) {
            // A copy, so that taking out the words leaves the model as it was. at() throws when
            // the order names a path no frame has described.
            nlohmann::json object = objects.at(path);
            if (object.contains("clip")) {
                object["clip"].erase("subtitle");
                object["clip"].erase("cues");
            }
            out.push_back(std::move(object));
        }
        return out;
    }
};

/// Everything the engine shows now, as a page that has given nothing yet describes it.
PageModel whole(tapes::engine::Engine& engine) {
    PageModel model;
    // A new Page has given nothing, so its description leaves nothing out. Passing it through
    // apply() puts it in the same form as the model built from changes, and the two can be
    // compared directly.
    tapes::web::Page fresh(engine, {});
    model.apply(fresh.describe());
    return model;
}

// In told.mp4 nothing is said before 0.5 s, the sentence changes at 1.5 s and the last one ends at
// 3 s, before any clip below ends. The tests choose their frame lengths around these times.
constexpr const char* kCaptions = R"({"clips": {"told.mp4": [{"start": 0.5, "end": 1.5, "text": "Tape one."},
                                                             {"start": 1.5, "end": 3.0, "text": "The house is dark."}],
                                               "other.mp4": [{"start": 0, "end": 1, "text": "Another tape."}]}})";

TEST(PageFrames, WhatThePageBuildsFromTheChangesIsWhatTheEngineShowsFrameAfterFrame) {
    World world;
    // Has to be set before start(), which hands the captions to the data set.
    world.captionsManifest = kCaptions;
    // The prompt starts hidden, so its objects first reach the page in a later step. Keeper is
    // marked kept: it is found under kept/ and must outlast the change of scene.
    world.addScene("first", R"([
      {"name": "Told", "role": "picture", "components": [{"type": "ClipPlayer", "source": "told.mp4", "duration": 4,
                                                          "playOnAwake": true}]},
      {"name": "Prompt", "role": "prompt", "shown": false, "children": [
        {"name": "Question", "components": [{"type": "Label", "text": "Which door?"}]},
        {"name": "Left", "components": [{"type": "Button"}], "children": [
          {"name": "Text", "components": [{"type": "Label", "text": "Left"}]}]},
        {"name": "Field", "components": [{"type": "TextField", "placeholder": "a word"}]}]},
      {"name": "Backdrop", "components": [{"type": "Image", "colour": [0, 0, 0, 1]}]},
      {"name": "Keeper", "kept": true, "components": [{"type": "Label", "text": "kept"}]}
    ])");
    // Uses the path Told again for another clip, so anything the page still holds for that path
    // from the first scene would show as a difference.
    world.addScene("second", R"([{"name": "Told", "components": [{"type": "ClipPlayer", "source": "other.mp4",
                                                                   "duration": 2, "playOnAwake": true}]}])");
    auto& engine = world.start();
    tapes::web::Page page(engine, {});
    // One model takes all the frames, so a change left out of one frame still shows as a
    // difference in the steps after it.
    PageModel model;

    // A run of every kind of change, frame by frame; after each the page's model must be the whole description.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"the first frame", [] {}},
        {"0.6 s: its first sentence", [] {}},
        {"0.9 s: the same sentence", [] {}},
        {"the prompt shown", [&] { world.object("Prompt").show(); }},
        {"a label's text", [&] { world.component<tapes::engine::Label>("Prompt/Left/Text").setText("West"); }},
        {"a colour",
         [&] {
             world.component<tapes::engine::Image>("Backdrop").setColour({0.5f, 0, 0, 1});
         }},
        {"typed text", [&] { world.component<tapes::engine::TextField>("Prompt/Field").setText("yes"); }},
        {"a button off", [&] { world.component<tapes::engine::Button>("Prompt/Left").m_interactable = false; }},
        {"the prompt hidden", [&] { world.object("Prompt").hide(); }},
        {"the clip stopped", [&] { world.component<tapes::engine::ClipPlayer>("Told").stop(); }},
        {"a kept object's text",
         [&] { world.engine().find("kept/Keeper")->getComponent<tapes::engine::Label>()->setText("k"); }},
        {"another scene, the same path", [&] { engine.loadScene(1); }},
        {"a frame in it", [] {}},
    };
    for (const auto& [what, change] : steps) {
        SCOPED_TRACE(what);
        // The change comes first and the frame then moves time on by 0.3 s, so the frame must
        // report both. The first three frames end at 0.3, 0.6 and 0.9 s: before the first
        // sentence, then twice within it. The clip is stopped after 2.7 s, short of its 4 s.
        change();
        model.apply(page.frame(0.3));
        // Taken after the frame and with no time passing in between, so both sides describe the
        // same moment, the clock included.
        const PageModel all = whole(engine);
        EXPECT_EQ(model.shown(), all.shown());
        // `all` is const, and reading a const json by key needs the key to be there, so a whole
        // description has to give each of these parts.
        for (const char* part : {"scene", "sceneClips", "captions", "ahead", "clips", "ads", "time", "due"})
            EXPECT_EQ(model.parts[part], all.parts[part]) << part;
        // shown() strips the words, so they are compared here. The count is asserted first because
        // operator[] on the map would add an empty entry for a missing path. Words left from
        // objects no longer shown are not looked at.
        for (const auto& [path, object] : all.objects)
            if (object.contains("clip")) {
                ASSERT_TRUE(model.words.count(path)) << path;
                EXPECT_EQ(model.words[path]["subtitle"], object["clip"]["subtitle"]) << path;
                EXPECT_EQ(model.words[path]["cues"], object["clip"]["cues"]) << path;
            }
    }
    // Makes sure the run really reached the second scene, where the words under Told were replaced
    // and not kept from the first clip.
    EXPECT_EQ(model.parts["scene"], "second");
    EXPECT_EQ(model.words["Told"]["subtitle"], "Another tape.");
}

TEST(PageFrames, AFrameInWhichNothingChangedCarriesOnlyTheClockAndThePlayingPositions) {
    World world;
    world.captionsManifest = kCaptions;
    world.addScene("first", R"([
      {"name": "Told", "components": [{"type": "ClipPlayer", "source": "told.mp4", "duration": 4, "playOnAwake": true}]},
      {"name": "Prompt", "children": [{"name": "Question", "components": [{"type": "Label", "text": "Which?"}]}]}
    ])");
    tapes::web::Page page(world.start(), {});
    const nlohmann::json first = nlohmann::json::parse(page.frame(0.1));
    ASSERT_EQ(first["objects"].size(), 3u) << "the first frame has everything";
    EXPECT_EQ(first["order"], (nlohmann::json{"Told", "Prompt", "Prompt/Question"}));

    // The two frames end at 0.1 and 0.2 s, both before the first sentence at 0.5 s, so no caption
    // changes between them and only the playing position moves.
    const nlohmann::json playing = nlohmann::json::parse(page.frame(0.1));
    // Time, due and position are copied from the frame itself, so this comparison is about which
    // keys are present, and that the version is still the first one. The numbers follow with a
    // tolerance, since they are sums of floating-point steps.
    EXPECT_EQ(playing,
              (nlohmann::json{{"version", first["version"]},
                              {"time", playing["time"]},
                              {"due", playing["due"]},
                              {"positions",
                               nlohmann::json::array({nlohmann::json::array({"Told", playing["positions"][0][1]})})}}));
    EXPECT_NEAR(playing["positions"][0][1].get<double>(), 0.2, 1e-9);
    // 4 s of clip less the 0.2 s played leaves 3.8: the value counts from this frame. The sentence
    // due to start in 0.3 s does not shorten it.
    EXPECT_NEAR(playing["due"].get<double>(), 3.8, 1e-9) << "the clip's end";

    world.engine().advance(5.0); // past the end: nothing plays, nothing is due
    // The first frame after the end may still carry the change to a stopped clip, so it is thrown
    // away and the next one is checked.
    nlohmann::json still = nlohmann::json::parse(page.frame(0.1));
    still = nlohmann::json::parse(page.frame(0.1));
    // No positions key at all once nothing plays, while due stays in the frame as null, which
    // tells the page to drop the number it had.
    EXPECT_EQ(still, (nlohmann::json{{"version", still["version"]}, {"time", still["time"]}, {"due", nullptr}}));
}

TEST(PageFrames, AClipsWordsComeWithTheFirstFrameThatShowsItAndAgainOnlyWhenTheyChange) {
    // A clip's cues can be many: the page keeps them by object, and later frames carry only what moves.
    World world;
    world.captionsManifest = kCaptions;
    world.addScene("first", R"([{"name": "Told", "components": [{"type": "ClipPlayer", "source": "told.mp4",
                                                                 "duration": 5, "playOnAwake": true}]},
                                {"name": "Later", "shown": false,
                                 "components": [{"type": "ClipPlayer", "source": "told.mp4", "duration": 5}]}])");
    // The only sentence of other.mp4 ends at 1 s of a 5 s clip, so a caption can end below while
    // the clip goes on.
    world.addScene("second", R"([{"name": "Told", "components": [{"type": "ClipPlayer", "source": "other.mp4",
                                                                  "duration": 5, "playOnAwake": true}]}])");
    tapes::web::Page page(world.start(), {});
    PageModel model;
    // Collects the clips of the objects this one frame carries, not of all those the page knows. A
    // count of 0 therefore means the object was not sent.
    auto given = [](const nlohmann::json& frame) {
        std::map<std::string, nlohmann::json> clips;
        for (const auto& object : frame.value("objects", nlohmann::json::array()))
            if (object.contains("clip"))
                clips[object["path"].get<std::string>()] = object["clip"];
        return clips;
    };

    auto clips = given(model.apply(page.frame(0.1)));
    ASSERT_EQ(clips.count("Told"), 1u);
    // The subtitle is the text of all cues joined by a space, whatever is being said at the
    // moment; at 0.1 s nothing is.
    EXPECT_EQ(clips["Told"]["subtitle"], "Tape one. The house is dark.");
    ASSERT_EQ(clips["Told"]["cues"].size(), 2u);
    EXPECT_EQ(clips["Told"]["cues"][1]["text"], "The house is dark.");
    EXPECT_EQ(clips.count("Later"), 0u) << "a hidden clip is not described";

    // Its caption changes at 0.5 s: the object comes again, without its words.
    for (int i = 0; i < 5; ++i)
        for (const auto& [path, clip] : given(model.apply(page.frame(0.1)))) {
            // These frames end at 0.2 to 0.6 s. One that does not carry the object gives an empty
            // map and has nothing to check.
            EXPECT_FALSE(clip.contains("subtitle")) << path << " frame " << i;
            EXPECT_FALSE(clip.contains("cues")) << path << " frame " << i;
        }

    // Shown for the first time: its words come with it, though another object plays the same clip.
    world.object("Later").show();
    // At 0.7 s Told is still within its first sentence, so only its position moves and the object
    // itself stays out of the frame.
    clips = given(model.apply(page.frame(0.1)));
    EXPECT_EQ(clips["Later"]["subtitle"], "Tape one. The house is dark.");
    EXPECT_EQ(clips.count("Told"), 0u) << "unchanged: not given";

    // The same path in another scene, with other words: they are sent again.
    world.engine().loadScene(1);
    // Words are kept by path, so without sending them again the page would show those of told.mp4
    // under the new clip.
    clips = given(model.apply(page.frame(0.1)));
    ASSERT_EQ(clips.count("Told"), 1u);
    EXPECT_EQ(clips["Told"]["src"], "other.mp4");
    EXPECT_EQ(clips["Told"]["subtitle"], "Another tape.");
    EXPECT_EQ(clips["Told"]["cues"].size(), 1u);
    world.engine().advance(1.5); // its sentence over: the object changes, its words stay given
    clips = given(model.apply(page.frame(0.1)));
    ASSERT_EQ(clips.count("Told"), 1u);
    EXPECT_FALSE(clips["Told"].contains("cues"));
}

TEST(PageFrames, TheButtonTheBackGesturePressesIsMarkedAndNoOther) {
    World world;
    // The two buttons differ only in the back field, so nothing else can account for a difference
    // in what the page is given.
    world.addScene("first", R"([
      {"name": "Menu", "role": "bar", "components": [{"type": "Button", "back": true}]},
      {"name": "Hint", "role": "bar", "components": [{"type": "Button"}]}
    ])");
    auto& engine = world.start();
    tapes::web::Page page(engine, {});
    PageModel model;
    model.apply(page.frame(0.1));
    // value() reads a missing key as false, so this fails both when the mark is absent and when it
    // is false. On the other button the key itself must be absent.
    EXPECT_EQ(model.objects.at("Menu")["button"].value("back", false), true);
    EXPECT_FALSE(model.objects.at("Hint")["button"].contains("back"));
}

} // namespace

namespace {

TEST(PageInput, AScrollGoesToTheListNearTheObjectInTheNextFrameAndSaysWhetherOneTookIt) {
    World world;
    // Three rows of 80 in a list 160 high: two fit, so A and B show at first and C does not.
    world.addScene("s", R"([{"name": "List", "rect": [0, 0, 400, 160], "components": [{"type": "ScrollList"}],
        "children": [{"name": "A", "rect": [0, 0, 400, 80]}, {"name": "B", "rect": [0, 80, 400, 80]},
                     {"name": "C", "rect": [0, 160, 400, 80]}]}])");
    auto& engine = world.start();
    tapes::web::Page page(engine, {});
    // The path is that of a row, not of the list. The call only answers whether a list took the
    // scroll; the rows move in the next frame, which is why C is still hidden right after it.
    EXPECT_TRUE(page.scroll("List/A", 1));
    EXPECT_FALSE(world.object("List/C").isShown());
    const nlohmann::json frame = nlohmann::json::parse(page.frame(0.016));
    // One step moves the list by one row: B and C now fill the 160, and A is out.
    EXPECT_TRUE(world.object("List/C").isShown());
    EXPECT_FALSE(world.object("List/A").isShown());
    EXPECT_TRUE(frame.contains("order")) << "the rows shown and hidden are in the frame";
    world.object("List").hide();
    EXPECT_FALSE(page.scroll("List/B", 1)) << "no list shown: the page leaves the gesture to the browser";
}

} // namespace
