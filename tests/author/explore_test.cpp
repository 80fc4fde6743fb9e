// The explorer over a tiny story in JSON: what it reaches, how it judges prompts and answers, the loose ends it
// finds when the story is broken in one place, the routes it times, the graph it draws, and the script of the
// shortest route from a launch scene through a menu.
#include "author/explore.h"

#include "app/author_tools.h"
#include "app/runner.h"

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
using namespace tapes::author;
using tapes::app::Runner;

/// Two prompts: a row of buttons (Right moves on, Wrong plays a failed clip and keeps the row), then a riddle typed
/// with a length gate ("key"), then the end clip, whose end loads scene 1. A help button shows a hint for 4 s. The
/// flags break it in one place each.
class TinyStory : public engine::Component, public engine::AnswerKey {
public:
    static void describe(engine::TypeBuilder<TinyStory>& b) {
        TAPES_FIELD(b, intro);
        TAPES_FIELD(b, choice);
        TAPES_FIELD(b, failed);
        TAPES_FIELD(b, next);
        TAPES_FIELD(b, riddle);
        TAPES_FIELD(b, failedWord);
        TAPES_FIELD(b, ending);
        TAPES_FIELD(b, hint);
        TAPES_FIELD(b, wrongHidesPrompt);
        TAPES_FIELD(b, namesItsWord);
        TAPES_FIELD(b, revealsChoice);
        TAPES_OP(b, Right);
        TAPES_OP(b, Wrong);
        TAPES_OP(b, Riddle);
        TAPES_OP(b, Help);
    }

    engine::Ref<engine::ClipPlayer> intro, failed, next, failedWord, ending;
    engine::ObjectRef choice, riddle, hint;
    bool wrongHidesPrompt = false;
    bool namesItsWord = true;
    bool revealsChoice = true;

    void Right() {
        choice->hide();
        switchTo(intro, next);
    }
    void Wrong() {
        if (wrongHidesPrompt)
            choice->hide();
        switchTo(intro, failed);
    }
    void Riddle(const std::string& text) {
        if (text.size() != 3)
            return;
        if (text == "key") {
            riddle->hide();
            next->object()->hide();
            failedWord->object()->hide();
            ending->object()->show();
            ending->Play();
        } else {
            switchTo(next, failedWord);
        }
    }
    void Help() {
        hint->show();
        callAfter(4.0, [this] { hint->hide(); });
    }

    std::optional<engine::TextAnswers> describeAnswers(std::string_view operation,
                                                       std::string_view /*argument*/) const override {
        if (operation != "Riddle" || !namesItsWord)
            return std::nullopt;
        return engine::TextAnswers{{"key"}, 3};
    }
    /// The explorer reads no outline: it plays the scene.
    engine::StoryOutline describeStory() const override { return {}; }

protected:
    void onStart() override {
        choice->hide();
        riddle->hide();
        if (revealsChoice)
            intro->onEndReached().add([this](engine::ClipPlayer&) { choice->show(); });
        next->onEndReached().add([this](engine::ClipPlayer&) { riddle->show(); });
        ending->onEndReached().add([this](engine::ClipPlayer&) { engine().loadScene(1); });
    }

private:
    static void switchTo(const engine::Ref<engine::ClipPlayer>& from, const engine::Ref<engine::ClipPlayer>& to) {
        from->object()->hide();
        to->object()->show();
        to->Play();
    }
};

/// A chain of stages, each a clip whose end shows its prompt, answered by Right (the next stage's clip) or Wrong
/// (a failed clip of its own, whose last picture stays up for good). Help leaves a call waiting four seconds that
/// does nothing, as the help button does at a stage without a hint; with `hints`, it shows the stage's hint for
/// those four seconds, as the episodes' help button does.
class ChainStory : public engine::Component {
public:
    static void describe(engine::TypeBuilder<ChainStory>& b) {
        TAPES_FIELD(b, clips);
        TAPES_FIELD(b, prompts);
        TAPES_FIELD(b, failed);
        TAPES_FIELD(b, ending);
        TAPES_FIELD(b, hints);
        TAPES_OP(b, Right);
        TAPES_OP(b, Wrong);
        TAPES_OP(b, Help);
    }

    std::vector<engine::Ref<engine::ClipPlayer>> clips, failed;
    std::vector<engine::ObjectRef> prompts, hints;
    engine::Ref<engine::ClipPlayer> ending;

    void Right() {
        prompts[m_stage]->hide();
        clips[m_stage]->object()->hide();
        const auto& next = m_stage + 1 < clips.size() ? clips[m_stage + 1] : ending;
        next->object()->show();
        next->Play();
        ++m_stage;
    }
    void Wrong() {
        clips[m_stage]->object()->hide();
        failed[m_stage]->object()->show();
        failed[m_stage]->Play();
    }
    void Help() {
        if (m_stage >= hints.size()) {
            callAfter(4.0, [] {});
            return;
        }
        engine::SceneObject* hint = hints[m_stage].get();
        hint->show();
        callAfter(4.0, [hint] { hint->hide(); });
    }

protected:
    void onStart() override {
        for (std::size_t i = 0; i < clips.size(); ++i) {
            prompts[i]->hide();
            clips[i]->onEndReached().add([this, i](engine::ClipPlayer&) { prompts[i]->show(); });
        }
        ending->onEndReached().add([this](engine::ClipPlayer&) { engine().loadScene(1); });
    }

private:
    std::size_t m_stage = 0;
};

/// A ChainStory scene of `stages` stages (clips of 3 s, failed clips of 1 s), with a help button or not, a wrong
/// answer at each stage or not, and a hint for each stage or not.
std::string chainScene(int stages, bool help = false, double clipSeconds = 3.0, bool wrong = true, bool hints = false) {
    std::string clips, failed, prompts, clipObjects, promptObjects, hintRefs, hintObjects;
    for (int i = 0; i < stages; ++i) {
        const std::string n = std::to_string(i), comma = i ? ", " : "";
        clips += comma + "\"Clips/C" + n + "\"";
        failed += comma + "\"Clips/F" + n + "\"";
        prompts += comma + "\"P" + n + "\"";
        hintRefs += comma + "\"Hints/H" + n + "\"";
        hintObjects += comma + R"({"name": "H)" + n + R"(", "shown": false,
            "components": [{"type": "Label", "text": "Hint )" +
                       n + R"("}]})";
        clipObjects += R"(, {"name": "C)" + n + R"(", "shown": )" + (i ? "false" : "true") +
                       R"(, "components": [{"type": "ClipPlayer", "source": "c.mp4", "duration": )" +
                       std::to_string(clipSeconds) + (i ? "" : R"(, "playOnAwake": true)") + R"(}]},
            {"name": "F)" +
                       n + R"(", "shown": false,
             "components": [{"type": "ClipPlayer", "source": "f.mp4", "duration": 1}]})";
        promptObjects += R"(,
    {"name": "P)" + n + R"(", "children": [
        {"name": "Right", "components": [{"type": "Button", "onClick": {"target": "Story", "op": "Right"}},
                                         {"type": "Label", "text": "Right"}]})" +
                         (wrong ? R"(,
        {"name": "Wrong", "components": [{"type": "Button", "onClick": {"target": "Story", "op": "Wrong"}},
                                         {"type": "Label", "text": "Wrong"}]})"
                                : "") +
                         "]}";
    }
    return R"({"name": "chain", "objects": [
    {"name": "Story", "components": [{"type": "ChainStory", "clips": [)" +
           clips + "], \"failed\": [" + failed + "], \"prompts\": [" + prompts + "], \"hints\": [" +
           (hints ? hintRefs : "") + R"(], "ending": "Clips/End"}]},
    {"name": "Clips", "children": [{"name": "End", "shown": false,
        "components": [{"type": "ClipPlayer", "source": "e.mp4", "duration": 1}]})" +
           clipObjects + "]}" + promptObjects + ",\n    {\"name\": \"Hints\", \"children\": [" +
           (hints ? hintObjects : "") + "]}" +
           (help ? R"(,
    {"name": "HelpButton", "components": [{"type": "Button", "onClick": {"target": "Story", "op": "Help"}},
                                          {"type": "Label", "text": "Help"}]})"
                 : "") +
           "\n]}";
}

/// One prompt shown from the end of the intro on, whose two wrong answers each play a failed clip of their own
/// (of other lengths) and keep the prompt up, so that either can be pressed while the other's clip plays: both then
/// play on together. The right one plays the end clip, whose end loads scene 1.
class OverlapStory : public engine::Component {
public:
    static void describe(engine::TypeBuilder<OverlapStory>& b) {
        TAPES_FIELD(b, intro);
        TAPES_FIELD(b, choice);
        TAPES_FIELD(b, oars);
        TAPES_FIELD(b, splash);
        TAPES_FIELD(b, ending);
        TAPES_OP(b, Row);
        TAPES_OP(b, Jump);
        TAPES_OP(b, Still);
    }

    engine::Ref<engine::ClipPlayer> intro, oars, splash, ending;
    engine::ObjectRef choice;

    void Row() { play(oars); }
    void Jump() { play(splash); }
    void Still() {
        choice->hide();
        for (const auto* clip : {&intro, &oars, &splash})
            (*clip)->object()->hide();
        play(ending);
    }

protected:
    void onStart() override {
        choice->hide();
        intro->onEndReached().add([this](engine::ClipPlayer&) { choice->show(); });
        ending->onEndReached().add([this](engine::ClipPlayer&) { engine().loadScene(1); });
    }

private:
    static void play(const engine::Ref<engine::ClipPlayer>& clip) {
        clip->object()->show();
        clip->Play();
    }
};

/// An OverlapStory scene: clips of a film's lengths, the failed ones 6.68 s and 5.96 s.
std::string overlapScene() {
    const auto clip = [](const char* name, const char* seconds, bool first = false) {
        return std::string(R"({"name": ")") + name + R"(", "shown": )" + (first ? "true" : "false") +
               R"(, "components": [{"type": "ClipPlayer", "source": "c.mp4", "duration": )" + seconds +
               (first ? R"(, "playOnAwake": true)" : "") + "}]}";
    };
    const auto button = [](const char* name, const char* op) {
        return std::string(R"({"name": ")") + name +
               R"(", "components": [{"type": "Button", "onClick": {"target": "Story", "op": ")" + op +
               R"("}}, {"type": "Label", "text": ")" + name + R"("}]})";
    };
    return R"({"name": "boat", "objects": [
    {"name": "Story", "components": [{"type": "OverlapStory", "intro": "Clips/Intro", "choice": "Choice",
        "oars": "Clips/Oars", "splash": "Clips/Splash", "ending": "Clips/End"}]},
    {"name": "Clips", "children": [)" +
           clip("Intro", "8.6", true) + ", " + clip("Oars", "6.68") + ", " + clip("Splash", "5.96") + ", " +
           clip("End", "6.72") + R"(]},
    {"name": "Choice", "children": [)" +
           button("Row", "Row") + ", " + button("Jump", "Jump") + ", " + button("Still", "Still") + "]}\n]}";
}

/// Opens scenes from buttons, as a launch scene and a menu do: scene 1 (the menu), scene 2 (the story), or none.
class Doorway : public engine::Component {
public:
    static void describe(engine::TypeBuilder<Doorway>& b) {
        TAPES_OP(b, ToMenu);
        TAPES_OP(b, ToStory);
        TAPES_OP(b, Stay);
    }
    void ToMenu() { engine().loadScene(1); }
    void ToStory() { engine().loadScene(2); }
    void Stay() {}
};

std::string storyScene(const std::string& storyFlags, const std::string& rightButton,
                       const std::string& introFlags = "", const std::string& introDuration = "2",
                       const std::string& moreObjects = "", const std::string& hint = "Hint") {
    return R"({"name": "story", "objects": [
    {"name": "Story", "components": [{"type": "TinyStory", "intro": "Clips/Intro", "choice": "Choice",
        "failed": "Clips/Failed", "next": "Clips/Next", "riddle": "Riddle", "failedWord": "Clips/FailedWord",
        "ending": "Clips/Ending", "hint": ")" +
           hint + "\"" + storyFlags + R"(}]},
    {"name": "Clips", "children": [
        {"name": "Intro", "components": [{"type": "ClipPlayer", "source": "intro.mp4", "duration": )" +
           introDuration + R"(, "playOnAwake": true)" + introFlags + R"(}]},
        {"name": "Failed", "shown": false, "components": [{"type": "ClipPlayer", "source": "f.mp4", "duration": 1.5}]},
        {"name": "Next", "shown": false, "components": [{"type": "ClipPlayer", "source": "n.mp4", "duration": 3}]},
        {"name": "FailedWord", "shown": false,
         "components": [{"type": "ClipPlayer", "source": "fw.mp4", "duration": 1.25}]},
        {"name": "Ending", "shown": false, "components": [{"type": "ClipPlayer", "source": "e.mp4", "duration": 1}]}]},
    {"name": "Choice", "children": [
        {"name": "Question", "components": [{"type": "Label", "text": "Which way?"}]},
        {"name": "Right", "components": [)" +
           rightButton + R"(, {"type": "Label", "text": "Right"}]},
        {"name": "Wrong", "components": [{"type": "Button", "onClick": {"target": "Story", "op": "Wrong"}},
                                         {"type": "Label", "text": "Wrong"}]}]},
    {"name": "Riddle", "children": [
        {"name": "Field", "components": [{"type": "TextField", "onSubmit": {"target": "Story", "op": "Riddle"}}]}]},
    {"name": "Hint", "shown": false, "components": [{"type": "Label", "text": "Try the right way"}]},
    {"name": "HelpButton", "components": [{"type": "Button", "onClick": {"target": "Story", "op": "Help"}},
                                          {"type": "Label", "text": "Help"}]})" +
           moreObjects + R"(
]})";
}

const std::string kRightButton = R"({"type": "Button", "onClick": {"target": "Story", "op": "Right"}})";

/// One data set, and a fresh engine on it for every run the explorer asks for.
class Runs {
public:
    /// The story at scene 0, an empty menu at scene 1.
    explicit Runs(const std::string& story)
        : Runs(std::vector<std::pair<std::string, std::string>>{{"story.json", story},
                                                                {"menu.json", R"({"name": "menu", "objects": []})"}}) {}
    /// These scene files, in build order.
    explicit Runs(const std::vector<std::pair<std::string, std::string>>& scenes) {
        engine::registerEngineTypes(registry);
        registry.add<TinyStory>("TinyStory");
        registry.add<ChainStory>("ChainStory");
        registry.add<Doorway>("Doorway");
        registry.add<OverlapStory>("OverlapStory");
        std::string build;
        for (const auto& [file, scene] : scenes) {
            build += (build.empty() ? "\"" : ", \"") + file + "\"";
            files->add(file, scene);
        }
        files->add("build.json", R"({"scenes": [)" + build + "]}");
        data = std::make_shared<engine::DataSet>(registry, files, "media");
        data->loadBuildList();
        data->checkAll();
    }

    engine::Engine& next() {
        ++runs;
        m_engine.reset();
        m_clock = std::make_unique<engine::GameClock>();
        m_trace = std::make_unique<engine::Trace>();
        m_engine = std::make_unique<engine::Engine>(data, *m_clock, *m_trace);
        return *m_engine;
    }

    FreshEngine fresh() {
        return [this]() -> engine::Engine& { return next(); };
    }

    engine::Registry registry;
    std::shared_ptr<engine::MemoryDataSource> files = std::make_shared<engine::MemoryDataSource>();
    std::shared_ptr<engine::DataSet> data;
    int runs = 0;

private:
    std::unique_ptr<engine::GameClock> m_clock;
    std::unique_ptr<engine::Trace> m_trace;
    std::unique_ptr<engine::Engine> m_engine;
};

struct Explored {
    ExploreGraph graph;
    ExploreReport report;
};

/// The graph of scene 0 of `runs`, and its report with the routes timed.
Explored exploreRuns(Runs& runs, const ExploreLimits& limits = {}) {
    Explored explored;
    explored.graph = exploreScene(runs.fresh(), 0, limits);
    ExploreTiming timing;
    timing.leftOut = sideControlPaths(explored.graph);
    const ExploreGraph timed = exploreTimes(runs.fresh(), 0, timing, limits);
    explored.report = analyseExploration(explored.graph, &timed);
    return explored;
}

Explored explore(const std::string& flags = "", const std::string& rightButton = kRightButton,
                 const ExploreLimits& limits = {}, const std::string& introFlags = "") {
    Runs runs(storyScene(flags, rightButton, introFlags));
    return exploreRuns(runs, limits);
}

const ExplorePrompt* prompt(const ExploreReport& report, const std::string& path) {
    for (const auto& p : report.prompts)
        if (p.path == path)
            return &p;
    return nullptr;
}

std::vector<std::string> answers(const ExploreReport& report, const std::string& path, ExploreAnswer::Result result) {
    std::vector<std::string> out;
    if (const auto* p = prompt(report, path))
        for (const auto& a : p->answers)
            if (a.result == result)
                out.push_back(a.answer);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> moveTexts(const ExploreGraph& graph, const ExploreRoute& route) {
    std::vector<std::string> out;
    for (const auto& move : route.moves)
        out.push_back(describeMove(graph, move));
    return out;
}

constexpr double kFrame = engine::Engine::kFrameStep;

TEST(Explore, AWholeStoryReachesEveryClipAndItsEnd) {
    const auto [graph, report] = explore();
    EXPECT_TRUE(graph.complete);
    EXPECT_EQ(graph.storyComponents, std::vector<std::string>{"TinyStory on Story"});
    EXPECT_EQ(report.reached, (std::vector<std::string>{"Clips/Intro", "Clips/Failed", "Clips/Next", "Clips/FailedWord",
                                                        "Clips/Ending"}));
    EXPECT_TRUE(report.unreached.empty());
    EXPECT_TRUE(report.looseEnds.empty());
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.endScenes, std::set<std::string>{"1 menu"});
    EXPECT_TRUE(report.ok(graph));
    // The quickest route: the intro, the next clip and the end clip each to their end, an answer a frame each.
    ASSERT_TRUE(report.shortest);
    EXPECT_NEAR(report.shortest->seconds, 2 + 3 + 1 + 2 * kFrame, 1e-6);
    EXPECT_EQ(moveTexts(graph, *report.shortest),
              (std::vector<std::string>{"wait", "click \"Right\"", "wait", "type \"key\"", "wait"}));
    // The longest: each failed clip played to its end too; the help button is no part of it.
    ASSERT_TRUE(report.longest);
    EXPECT_NEAR(report.longest->seconds, 2 + 1.5 + 3 + 1.25 + 1 + 4 * kFrame, 1e-6);
    EXPECT_EQ(moveTexts(graph, *report.longest),
              (std::vector<std::string>{"wait", "click \"Wrong\"", "wait", "click \"Right\"", "wait", "type \"qqq\"",
                                        "wait", "type \"key\"", "wait"}));
    ASSERT_EQ(report.sideControls.size(), 1u);
    EXPECT_EQ(report.sideControls[0].path, "HelpButton");
    EXPECT_EQ(report.sideControls[0].shows, std::set<std::string>{"Hint"});
}

TEST(Explore, ThePromptsAndSideControlsFoundAloneAreThoseOfTheWholeReport) {
    // --at finds its prompt and times its route with these two alone; they must say what the report says.
    for (const std::string flags : {"", R"(, "wrongHidesPrompt": true)", R"(, "namesItsWord": false)"}) {
        const auto [graph, report] = explore(flags);
        EXPECT_FALSE(report.promptPaths.empty()) << flags;
        EXPECT_EQ(explorePromptPaths(graph), report.promptPaths) << flags;
        std::set<std::string> side;
        for (const auto& control : report.sideControls)
            side.insert(control.path);
        EXPECT_EQ(side, std::set<std::string>{"HelpButton"}) << flags;
        EXPECT_EQ(sideControlPaths(graph), side) << flags;
    }
}

TEST(Explore, PromptsAndTheirAnswersAsTheStoryJudgesThem) {
    const auto [graph, report] = explore();
    ASSERT_EQ(report.prompts.size(), 2u);
    EXPECT_EQ(report.prompts[0].path, "Choice"); // in story order
    EXPECT_EQ(report.prompts[0].text, "Which way?");
    EXPECT_EQ(report.prompts[0].after, std::set<std::string>{"Clips/Intro"});
    EXPECT_EQ(answers(report, "Choice", ExploreAnswer::Result::MovesOn), std::vector<std::string>{"Right"});
    EXPECT_EQ(answers(report, "Choice", ExploreAnswer::Result::Fails), std::vector<std::string>{"Wrong"});
    // Pressing Wrong again while its clip plays does nothing, but it is a wrong answer, not an ignored one.
    EXPECT_TRUE(answers(report, "Choice", ExploreAnswer::Result::Ignored).empty());
    EXPECT_EQ(report.prompts[1].after, std::set<std::string>{"Clips/Next"});
    // The named word, a wrong word of the gate's length, a word of another length, the empty text.
    EXPECT_EQ(answers(report, "Riddle", ExploreAnswer::Result::MovesOn), std::vector<std::string>{"key"});
    EXPECT_EQ(answers(report, "Riddle", ExploreAnswer::Result::Fails), std::vector<std::string>{"qqq"});
    EXPECT_EQ(answers(report, "Riddle", ExploreAnswer::Result::Ignored), (std::vector<std::string>{"", "qqqq"}));
    EXPECT_TRUE(graph.controls.at("Riddle/Field").answersNamed);
}

struct Broken {
    const char* what;
    std::string flags;
    std::string rightButton;
    std::vector<std::string> unreached;
    std::string looseEndAt;
    std::vector<std::string> shownPrompts;
    bool clipPlaying;
    std::string introFlags = {};
};

TEST(Explore, AStoryBrokenInOnePlaceShowsItsLooseEndAndWhatCannotBeReached) {
    const std::vector<Broken> cases = {
        {"the right button bound to nothing",
         "",
         R"({"type": "Button"})",
         {"Clips/Next", "Clips/FailedWord", "Clips/Ending"},
         "Choice",
         {"Choice"},
         false},
        {"a wrong answer that hides its prompt",
         R"(, "wrongHidesPrompt": true)",
         kRightButton,
         {},
         "Clips/Failed",
         {},
         false},
        {"a text field whose story names no word",
         R"(, "namesItsWord": false)",
         kRightButton,
         {"Clips/FailedWord", "Clips/Ending"},
         "Riddle",
         {"Riddle"},
         false},
        {"a first clip whose end shows nothing",
         R"(, "revealsChoice": false)",
         kRightButton,
         {"Clips/Failed", "Clips/Next", "Clips/FailedWord", "Clips/Ending"},
         "Clips/Intro",
         {},
         false},
        {"a looping first clip whose end shows nothing",
         R"(, "revealsChoice": false)",
         kRightButton,
         {"Clips/Failed", "Clips/Next", "Clips/FailedWord", "Clips/Ending"},
         "Clips/Intro",
         {},
         true,
         R"(, "loop": true)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [graph, report] = explore(c.flags, c.rightButton, {}, c.introFlags);
        EXPECT_TRUE(graph.complete);
        EXPECT_EQ(report.unreached, c.unreached);
        ASSERT_EQ(report.looseEnds.size(), 1u);
        const auto& loose = report.looseEnds[0];
        EXPECT_EQ(loose.at, c.looseEndAt);
        EXPECT_EQ(loose.shownPrompts, c.shownPrompts);
        EXPECT_EQ(!graph.states[loose.state].playing.empty(), c.clipPlaying);
        EXPECT_FALSE(report.ok(graph));
        // Its route is a real one: every move on it was made from the state before.
        std::size_t at = 0;
        for (std::size_t edge : exploreRoute(graph, loose.state)) {
            EXPECT_EQ(graph.edges[edge].from, at);
            at = graph.edges[edge].to.value_or(SIZE_MAX);
        }
        EXPECT_EQ(at, loose.state);
    }
}

TEST(Explore, ATextFieldNobodyNamesWordsForIsProbedWithAWordAndTheEmptyText) {
    const auto [graph, report] = explore(R"(, "namesItsWord": false)");
    EXPECT_FALSE(graph.controls.at("Riddle/Field").answersNamed);
    std::set<std::string> typed;
    for (const auto& edge : graph.edges)
        if (edge.move.kind == ExploreMove::Kind::Type)
            typed.insert(edge.move.text);
    EXPECT_EQ(typed, (std::set<std::string>{"", "qqqq", "qqqqq"}));
}

TEST(Explore, EveryRunOfTheSameStoryFindsTheSameGraph) {
    const auto first = explore();
    const auto second = explore();
    ASSERT_EQ(first.graph.states.size(), second.graph.states.size());
    ASSERT_EQ(first.graph.edges.size(), second.graph.edges.size());
    for (std::size_t i = 0; i < first.graph.edges.size(); ++i) {
        EXPECT_EQ(first.graph.edges[i].to, second.graph.edges[i].to);
        EXPECT_EQ(first.graph.edges[i].effects.seconds, second.graph.edges[i].effects.seconds);
    }
}

TEST(Explore, IndependentStagesAddStatesInsteadOfMultiplyingThem) {
    // Each stage's failed clip stays up, a still picture, under every later stage: were it part of the state, every
    // stage would double the states of the ones after it.
    std::vector<std::size_t> states, runs;
    for (int stages : {2, 4, 6, 8}) {
        SCOPED_TRACE(stages);
        Runs chain(chainScene(stages));
        const auto [graph, report] = exploreRuns(chain);
        EXPECT_TRUE(report.ok(graph));
        EXPECT_EQ(report.reached.size(), static_cast<std::size_t>(2 * stages + 1));
        ASSERT_TRUE(report.longest);
        EXPECT_EQ(report.longest->moves.size(), static_cast<std::size_t>(4 * stages + 1))
            << "each stage failed and its failed clip watched, then answered right";
        states.push_back(graph.states.size());
        runs.push_back(chain.runs);
    }
    EXPECT_EQ(states[1] - states[0], states[2] - states[1]);
    EXPECT_EQ(states[2] - states[1], states[3] - states[2]);
    // One engine walks the story: a few runs from scene 0 in all, however many stages (not one per move).
    EXPECT_EQ(runs.front(), runs.back());
}

TEST(Explore, FailedClipsOfOtherLengthsPlayingTogetherAreTimedInAFewStates) {
    // Either wrong answer can be pressed while the other's failed clip plays, and both play on. When the shorter
    // ends first the longer plays on alone, further along than any moment a press reaches, and a press there starts
    // the other again: tried at every such moment, the walk that times routes found a state for nearly every frame
    // of the failed clips (the lengths differ by 0.72 s, and each round shifts them by it), each reached only from a
    // fresh start. A press at a moment a wait reached by letting clips end does what it does before the wait, later:
    // no route needs it.
    Runs runs(overlapScene());
    const ExploreGraph graph = exploreScene(runs.fresh(), 0);
    ExploreTiming timing;
    timing.leftOut = sideControlPaths(graph);
    const ExploreGraph timed = exploreTimes(runs.fresh(), 0, timing);
    ASSERT_TRUE(timed.complete) << timed.stopped;
    EXPECT_LT(timed.states.size(), 20u);
    EXPECT_LT(timed.work.runs, 15u);
    const ExploreReport report = analyseExploration(graph, &timed);
    EXPECT_TRUE(report.ok(graph));
    EXPECT_EQ(report.reached.size(), 4u);
    // The routes' times are exact all the same: the shortest answers at once, the longest watches each failed clip
    // to its end (one frame for each press).
    ASSERT_TRUE(report.shortest && report.longest);
    EXPECT_NEAR(report.shortest->seconds, 8.6 + 6.72 + kFrame, 1e-6);
    EXPECT_EQ(moveTexts(graph, *report.shortest), (std::vector<std::string>{"wait", "click \"Still\"", "wait"}));
    EXPECT_NEAR(report.longest->seconds, 8.6 + 6.68 + 5.96 + 6.72 + 3 * kFrame, 1e-6);
    EXPECT_EQ(moveTexts(graph, *report.longest).size(), 7u);
    // A press while a failed clip plays is still tried at the moment the failed clip starts: the quickest way to
    // both failed clips at once.
    bool together = false;
    for (const ExploreState& state : timed.states)
        together = together || state.playing.size() == 2;
    EXPECT_TRUE(together);
}

/// Every state of `graph` tried every move it offers: one wait, and for each control it shows as many moves as any
/// other state showing that control does (a press, or each text a field is tried with).
void expectEveryStateTriedEveryMove(const ExploreGraph& graph) {
    std::map<std::string, std::size_t> perControl;
    for (std::size_t s = 0; s < graph.states.size(); ++s) {
        SCOPED_TRACE("state " + std::to_string(s));
        const ExploreState& state = graph.states[s];
        EXPECT_TRUE(state.explored);
        std::map<std::string, std::size_t> moves;
        std::size_t waits = 0;
        for (const std::size_t e : state.moves) {
            const ExploreMove& move = graph.edges[e].move;
            if (move.kind == ExploreMove::Kind::Wait)
                ++waits;
            else
                ++moves[move.path];
        }
        EXPECT_EQ(waits, 1u);
        for (const auto& path : state.shown)
            if (graph.controls.count(path)) {
                const auto [known, added] = perControl.try_emplace(path, moves[path]);
                EXPECT_GT(moves[path], 0u) << path;
                EXPECT_EQ(moves[path], known->second) << path;
            }
    }
}

TEST(Explore, HintsRacingTheClipsKeepTheWalkToAFewRuns) {
    // Help shows the stage's hint for four seconds. Pressed while a clip plays, the hint's end and the clip's end
    // race: one state stands for moments where either comes first, and a way through it found from one moment may
    // lead elsewhere from another. Were each such miss paid for with a run from scene 0, the runs, each as long as
    // the story, would grow with it.
    std::vector<std::size_t> runs, states;
    for (int stages : {2, 4, 8, 16}) {
        SCOPED_TRACE(stages);
        Runs chain(chainScene(stages, true, 3.0, true, true));
        const auto [graph, report] = exploreRuns(chain);
        EXPECT_TRUE(report.ok(graph));
        EXPECT_EQ(report.reached.size(), static_cast<std::size_t>(2 * stages + 1));
        ASSERT_EQ(report.sideControls.size(), 1u);
        EXPECT_EQ(report.sideControls[0].shows.size(), static_cast<std::size_t>(stages)) << "each stage's hint";
        expectEveryStateTriedEveryMove(graph);
        runs.push_back(graph.work.runs);
        states.push_back(graph.states.size());
    }
    // A few runs for each way the clock can have it at a stage, swept through all stages in one (from 2 stages to 16
    // the old walk took 217 to 481 runs, one for nearly each state it missed).
    EXPECT_LE(runs.back(), runs[runs.size() - 2] + 4) << "runs do not grow with the story";
    // The stages add states.
    EXPECT_LT(states.back(), 2 * states[states.size() - 2] + 10);
}

TEST(Explore, WaitingWorkThatEndsChangingNothingIsNoStateOfItsOwn) {
    // The help button leaves a call waiting four seconds and shows nothing: the state it leaves has the same
    // futures as the one before, so they are one, and the button only lets a frame pass. (Without failed clips
    // playing on under the next stage, whose ends a press could fall on.)
    Runs without(chainScene(3, false, 3.0, false));
    Runs with(chainScene(3, true, 3.0, false));
    const auto plain = exploreRuns(without);
    const auto helped = exploreRuns(with);
    EXPECT_EQ(helped.graph.states.size(), plain.graph.states.size());
    // (Pressed twice it leaves two calls waiting: that state is one with the state of one call, and that one with
    // the state of none. No state of the graph is one merged into another, left with the moves it had tried.)
    expectEveryStateTriedEveryMove(helped.graph);
    ASSERT_EQ(helped.report.sideControls.size(), 1u);
    EXPECT_TRUE(helped.report.sideControls[0].shows.empty());
    EXPECT_TRUE(helped.report.looseEnds.empty());
    ASSERT_TRUE(helped.report.shortest && plain.report.shortest);
    EXPECT_EQ(helped.report.shortest->seconds, plain.report.shortest->seconds);
}

TEST(Explore, AWaitJumpsToTheNextDueMomentInsteadOfSteppingFrames) {
    // Ten minutes of clips would be 108,000 frames of the headless step.
    Runs chain(chainScene(3, false, 200.0));
    const auto [graph, report] = exploreRuns(chain);
    EXPECT_TRUE(report.ok(graph));
    ASSERT_TRUE(report.shortest);
    EXPECT_NEAR(report.shortest->seconds, 3 * 200.0 + 1.0 + 3 * kFrame, 1e-6);
    EXPECT_LT(graph.work.steps, 2000u);
}

TEST(Explore, TheHelpButtonsHintIsFollowedToWhatItsEndHides) {
    struct Case {
        const char* what;
        std::string hint;
        std::size_t looseEnds;
    };
    const std::vector<Case> cases = {
        {"a hint of its own", "Hint", 0},
        // Shown early while the intro plays, then hidden for good four seconds later, after the intro's end showed
        // it: only the help button brings it back, and that is no way on.
        {"the prompt the intro's end shows", "Choice", 1},
        // Every clip gone: nothing plays and nothing is left to answer.
        {"every clip", "Clips", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Runs runs(storyScene("", kRightButton, "", "2", "", c.hint));
        const auto [graph, report] = exploreRuns(runs);
        EXPECT_EQ(report.looseEnds.size(), c.looseEnds);
        EXPECT_EQ(report.ok(graph), c.looseEnds == 0);
        for (const auto& loose : report.looseEnds) {
            EXPECT_TRUE(loose.shownPrompts.empty()) << "nothing left to answer";
            EXPECT_TRUE(graph.states[loose.state].playing.empty());
            const auto route = exploreRoute(graph, loose.state);
            ASSERT_FALSE(route.empty());
            EXPECT_EQ(describeMove(graph, graph.edges[route.front()].move), "click \"Help\"")
                << "the loose end comes of pressing the help button";
        }
    }
}

TEST(Explore, AWalkStoppedAtABoundSaysWhichAndCallsNoStateItDidNotExploreALooseEnd) {
    double clock = 0.0;
    struct Case {
        const char* what;
        std::function<void(ExploreLimits&)> bound;
        std::string stopped;
    };
    const std::vector<Case> cases = {
        {"states", [](ExploreLimits& l) { l.maxStates = 3; }, "more than 3 states"},
        {"engine steps", [](ExploreLimits& l) { l.maxSteps = 10; }, "more than 10 engine steps"},
        {"runs", [](ExploreLimits& l) { l.maxRuns = 1; }, "more than 1 runs from scene 0"},
        {"wall seconds",
         [&clock](ExploreLimits& l) {
             l.maxSeconds = 1.0;
             l.wallClock = [&clock] { return clock += 0.1; }; // a tenth of a second each time it is read
         },
         "more than 1 seconds of work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock = 0.0;
        ExploreLimits limits;
        c.bound(limits);
        // Broken: the right button is bound to nothing, a loose end the walk does not get to.
        const auto [graph, report] = explore("", R"({"type": "Button"})", limits);
        EXPECT_FALSE(graph.complete);
        EXPECT_EQ(graph.stopped, c.stopped);
        EXPECT_TRUE(report.looseEnds.empty());
        EXPECT_GT(report.notExplored, 0u);
        EXPECT_FALSE(report.ok(graph));
        std::ostringstream text;
        printExploreText(graph, report, text);
        EXPECT_NE(text.str().find("(stopped: " + c.stopped + "; not every route was explored)"), std::string::npos)
            << text.str();
        EXPECT_NE(text.str().find("not explored: "), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("explore: not ok"), std::string::npos);
        const auto json = nlohmann::json::parse(exploreJson(graph, report));
        EXPECT_EQ(json["stopped"], c.stopped);
        EXPECT_EQ(json["notExplored"], report.notExplored);
    }
}

TEST(Explore, ALongWalkSaysHowFarItHasGotOnTheClockItIsGiven) {
    double clock = 0.0;
    ExploreLimits limits;
    limits.wallClock = [&clock] { return clock += 0.25; };
    std::vector<ExploreProgress> said;
    limits.progress = [&said](const ExploreProgress& progress) { said.push_back(progress); };
    Runs chain(chainScene(4));
    const ExploreGraph graph = exploreScene(chain.fresh(), 0, limits);
    EXPECT_TRUE(graph.complete);
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.front().sceneName, "chain");
    EXPECT_GE(said.front().work.seconds, limits.progressAfter);
    EXPECT_GE(said[1].work.seconds - said[0].work.seconds, limits.progressEvery);
    EXPECT_LE(said.front().states, said.back().states);
    EXPECT_GT(said.back().work.steps, said.front().work.steps);
}

bool hasEdge(const std::string& dot, const std::string& from, const std::string& to, const std::string& label = "") {
    const std::string start = "\"s0:" + from + "\" -> \"s0:" + to + "\"";
    for (std::size_t at = dot.find(start); at != std::string::npos; at = dot.find(start, at + 1)) {
        const std::string line = dot.substr(at, dot.find('\n', at) - at);
        if (label.empty() || line.find("label=\"" + label + "\"") != std::string::npos)
            return true;
    }
    return false;
}

TEST(Explore, TheGraphDrawsClipsPromptsAnswersAndSinks) {
    const auto explored = explore();
    const std::string dot = exploreDot({{&explored.graph, &explored.report}});
    EXPECT_EQ(dot.rfind("digraph tapes {", 0), 0u);
    EXPECT_TRUE(hasEdge(dot, "start", "Clips/Intro"));
    EXPECT_TRUE(hasEdge(dot, "Clips/Intro", "Choice"));
    EXPECT_TRUE(hasEdge(dot, "Choice", "Clips/Next", "Right"));
    EXPECT_TRUE(hasEdge(dot, "Choice", "Clips/Failed", "Wrong"));
    EXPECT_TRUE(hasEdge(dot, "Clips/Failed", "Choice")); // the failed clip loops back to its prompt
    EXPECT_TRUE(hasEdge(dot, "Riddle", "Clips/Ending", "\\\"key\\\""));
    EXPECT_TRUE(hasEdge(dot, "Riddle", "Clips/FailedWord", "other 3 characters"));
    EXPECT_TRUE(hasEdge(dot, "Clips/Ending", "end"));
    EXPECT_FALSE(hasEdge(dot, "Riddle", "Riddle")); // ignored texts draw nothing
    EXPECT_EQ(dot.find("loose end"), std::string::npos);
    EXPECT_EQ(dot.find("never reached"), std::string::npos);

    const auto broken = explore("", R"({"type": "Button"})");
    const std::string brokenDot = exploreDot({{&broken.graph, &broken.report}});
    EXPECT_TRUE(hasEdge(brokenDot, "Choice", "loose0"));
    EXPECT_NE(brokenDot.find("\"s0:Clips/Ending\" [label=\"Ending\\n1.0 s\\nnever reached\""), std::string::npos);
}

/// The lines of `dot` that draw an edge from `from` to `to` (node names without the scene's prefix).
std::vector<std::string> edgeLines(const std::string& dot, const std::string& from, const std::string& to) {
    std::vector<std::string> lines;
    const std::string start = "\"s0:" + from + "\" -> \"s0:" + to + "\"";
    for (std::size_t at = dot.find(start); at != std::string::npos; at = dot.find(start, at + 1))
        lines.push_back(dot.substr(at, dot.find('\n', at) - at));
    return lines;
}

/// The line of `dot` that declares node `name`, or empty.
std::string nodeLine(const std::string& dot, const std::string& name) {
    const std::string start = "    \"s0:" + name + "\" [";
    const std::size_t at = dot.find(start);
    return at == std::string::npos ? std::string() : dot.substr(at, dot.find('\n', at) - at);
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("no \"" + from + "\" in the scene");
    return text.replace(at, from.size(), to);
}

TEST(Explore, AFailedClipThatPromptsShareLoopsBackToEachOnesOwnPrompt) {
    // Three stages; the failed clips each stage's Wrong plays (`failed`), the loops drawn for each (failed clip as
    // drawn, the prompt it returns to, the label of the loop: empty for none).
    struct Loop {
        std::string clip, prompt, label;
    };
    struct Case {
        const char* name;
        const char* failed;
        bool failedPlaysAtStart; ///< F0 also plays when the scene starts: it is not only a failed clip
        std::vector<Loop> loops;
        std::vector<std::string> nodes;   ///< drawn
        std::vector<std::string> noNodes; ///< not drawn
    };
    const Case cases[] = {
        {"a failed clip of its own at each stage: one box each, its loop unnamed",
         R"("Clips/F0", "Clips/F1", "Clips/F2")",
         false,
         {{"Clips/F0", "P0", ""}, {"Clips/F1", "P1", ""}, {"Clips/F2", "P2", ""}},
         {"Clips/F0", "Clips/F1", "Clips/F2"},
         {}},
        {"the first two stages share one: drawn beside each, each loop back to its own prompt",
         R"("Clips/F0", "Clips/F0", "Clips/F2")",
         false,
         {{"Clips/F0/./P0", "P0", "back to P0"}, {"Clips/F0/./P1", "P1", "back to P1"}, {"Clips/F2", "P2", ""}},
         {"Clips/F0/./P0", "Clips/F0/./P1", "Clips/F2"},
         {"Clips/F0"}},
        {"all three share one",
         R"("Clips/F1", "Clips/F1", "Clips/F1")",
         false,
         {{"Clips/F1/./P0", "P0", "back to P0"},
          {"Clips/F1/./P1", "P1", "back to P1"},
          {"Clips/F1/./P2", "P2", "back to P2"}},
         {"Clips/F1/./P0", "Clips/F1/./P1", "Clips/F1/./P2"},
         {"Clips/F1"}},
        {"a shared one that also plays at the start: drawn once, each loop named and in its prompt's colour",
         R"("Clips/F0", "Clips/F0", "Clips/F2")",
         true,
         {{"Clips/F0", "P0", "back to P0"}, {"Clips/F0", "P1", "back to P1"}, {"Clips/F2", "P2", ""}},
         {"Clips/F0", "Clips/F2"},
         {"Clips/F0/./P0", "Clips/F0/./P1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scene = replacedOnce(chainScene(3), R"("Clips/F0", "Clips/F1", "Clips/F2")", c.failed);
        if (c.failedPlaysAtStart)
            scene = replacedOnce(scene, R"("name": "F0", "shown": false,
             "components": [{"type": "ClipPlayer", "source": "f.mp4", "duration": 1})",
                                 R"("name": "F0", "components": [{"type": "ClipPlayer", "source": "f.mp4",
                                 "duration": 1, "playOnAwake": true})");
        Runs runs(scene);
        const Explored explored = exploreRuns(runs);
        ASSERT_TRUE(explored.graph.complete && explored.report.looseEnds.empty()); // a clip left out: unreached
        const std::string dot = exploreDot({{&explored.graph, &explored.report}});
        for (const auto& node : c.nodes)
            EXPECT_NE(nodeLine(dot, node), "") << node << " is drawn:\n" << dot;
        for (const auto& node : c.noNodes)
            EXPECT_EQ(nodeLine(dot, node), "") << node << " is not drawn:\n" << dot;
        std::set<std::string> colours;
        for (const auto& loop : c.loops) {
            SCOPED_TRACE(loop.clip + " -> " + loop.prompt);
            const auto wrong = edgeLines(dot, loop.prompt, loop.clip);
            ASSERT_EQ(wrong.size(), 1u) << "the wrong answer plays it:\n" << dot;
            EXPECT_NE(wrong[0].find("label=\"Wrong\""), std::string::npos) << wrong[0];
            const auto back = edgeLines(dot, loop.clip, loop.prompt);
            ASSERT_EQ(back.size(), 1u) << "and it loops back to this prompt:\n" << dot;
            EXPECT_NE(back[0].find("style=dashed"), std::string::npos) << back[0];
            EXPECT_EQ(back[0].find("label=") != std::string::npos, !loop.label.empty()) << back[0];
            if (!loop.label.empty()) {
                EXPECT_NE(back[0].find("label=\"" + loop.label + "\""), std::string::npos) << back[0];
            }
            if (loop.clip == "Clips/F0" && !loop.label.empty()) // drawn once: a colour for each prompt's loop
                colours.insert(back[0].substr(back[0].find("color=\"#")));
            for (const char* other : {"P0", "P1", "P2"}) {
                const bool listed = std::any_of(std::begin(c.loops), std::end(c.loops), [&](const Loop& l) {
                    return l.clip == loop.clip && l.prompt == other;
                });
                EXPECT_EQ(edgeLines(dot, loop.clip, other).size(), listed ? 1u : 0u)
                    << "the loops to " << other << ":\n"
                    << dot;
            }
        }
        EXPECT_EQ(colours.size(), c.failedPlaysAtStart ? 2u : 0u) << dot;
    }
    // A copy names the other prompts that play it.
    Runs shared(
        replacedOnce(chainScene(3), R"("Clips/F0", "Clips/F1", "Clips/F2")", R"("Clips/F1", "Clips/F1", "Clips/F1")"));
    const Explored explored = exploreRuns(shared);
    const std::string dot = exploreDot({{&explored.graph, &explored.report}});
    EXPECT_NE(nodeLine(dot, "Clips/F1/./P1").find("\\nalso plays after P0, P2\""), std::string::npos) << dot;
}

TEST(Explore, TheJsonReportSaysWhatTheTextSays) {
    const auto broken = explore(R"(, "wrongHidesPrompt": true)");
    const auto json = nlohmann::json::parse(exploreJson(broken.graph, broken.report));
    EXPECT_EQ(json["ok"], false);
    ASSERT_EQ(json["looseEnds"].size(), 1u);
    EXPECT_EQ(json["looseEnds"][0]["at"], "Clips/Failed");
    EXPECT_EQ(json["looseEnds"][0]["route"]["moves"].size(), 3u); // wait, click Wrong, wait
    EXPECT_EQ(json["unreachedClips"].size(), 0u);
    EXPECT_EQ(json["end"]["shortest"]["moves"].size(), 5u);
}

// ---- The shortest route as a script ----

/// A scene of buttons bound to a Doorway: {name, operation, label}.
std::string doorwayScene(const std::string& name, const std::vector<std::vector<std::string>>& buttons) {
    std::string children;
    for (const auto& b : buttons)
        children += (children.empty() ? "" : ",") + std::string(R"({"name": ")") + b[0] +
                    R"(", "components": [{"type": "Button", "onClick": {"target": "Doors", "op": ")" + b[1] +
                    R"("}}, {"type": "Label", "text": ")" + b[2] + R"("}]})";
    return R"({"name": ")" + name + R"(", "objects": [{"name": "Doors", "components": [{"type": "Doorway"}],
        "children": [)" +
           children + "]}]}";
}

/// A launch scene whose Play button opens the menu; the menu's buttons (`menuButtons`); the story at scene 2.
Runs launchMenuAndStory(const std::vector<std::vector<std::string>>& menuButtons, const std::string& story) {
    return Runs({{"launch.json", doorwayScene("launch", {{"Play", "ToMenu", "Play"}})},
                 {"menu.json", doorwayScene("menu", menuButtons)},
                 {"story.json", story}});
}

/// The script of the shortest route through scene `scene` of `runs`.
std::string routeOf(Runs& runs, int scene) {
    const ExploreGraph graph = exploreScene(runs.fresh(), scene);
    ExploreTiming timing;
    timing.leftOut = sideControlPaths(graph);
    const ExploreGraph timed = exploreTimes(runs.fresh(), scene, timing);
    const ExploreReport report = analyseExploration(graph, &timed);
    if (!report.shortest)
        throw std::runtime_error("no route to the end");
    return exploreRouteScript(runs.fresh(), tapes::app::runnerScriptPlayers(), graph, *report.shortest);
}

/// The script's commands, without its comments.
std::vector<std::string> commands(const std::string& script) {
    std::vector<std::string> lines;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

/// Plays `script` through the runner from scene 0, as `tapes run --headless --script` does; its trace goes to
/// `trace`. Returns the runner's exit code.
int play(Runs& runs, const std::string& script, std::string& trace) {
    engine::Engine& e = runs.next();
    std::ostringstream out;
    int code = 0;
    {
        Runner runner(e, out);
        e.start(0);
        std::istringstream in(script);
        code = runner.run(in, "route.tapes", false);
    }
    trace = out.str();
    return code;
}

TEST(ExploreRoute, OpensTheStoryByTheMenuButtonThatLoadsItAndWaitsForEachChangeAndASecond) {
    const std::vector<std::vector<std::string>> menu = {
        {"Stay", "Stay", "Stay here"}, {"Again", "ToMenu", "Menu again"}, {"Open", "ToStory", "Open the story"}};
    Runs runs = launchMenuAndStory(menu, storyScene("", kRightButton));
    const std::string script = routeOf(runs, 2);
    // Each button of the menu tried in turn: the one that stays, the one that loads the menu again, then the one
    // that opens the story. Each wait is the clip's length and a second, in whole seconds.
    EXPECT_EQ(commands(script), (std::vector<std::string>{"wait 2", "click @ToMenu", "expect scene 1", "click @ToStory",
                                                          "expect scene 2", "wait 3", "click @Right", "wait 4",
                                                          "type @Riddle key", "wait 2", "expect scene 1"}));
    EXPECT_EQ(script.rfind("# The shortest route through scene 2 story to its end", 0), 0u);
    std::string trace;
    EXPECT_EQ(play(runs, script, trace), 0) << trace;
    EXPECT_NE(trace.find("clip ended: Clips/Ending\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("end of script"), std::string::npos) << trace;

    // A story at scene 0 starts at once: no set-up wait, no buttons to open it.
    Runs atLaunch(storyScene("", kRightButton));
    EXPECT_EQ(
        commands(routeOf(atLaunch, 0)),
        (std::vector<std::string>{"wait 3", "click @Right", "wait 4", "type @Riddle key", "wait 2", "expect scene 1"}));
}

TEST(ExploreRoute, AWaitThatASecondMoreWouldCarryPastAChangeIsWrittenToTheMillisecond) {
    // A clip of 2.5 s beside the intro of 2.25 s: a second after the intro's end it has ended too, so the wait for
    // the prompt cannot be rounded up.
    const std::string decor = R"(,
    {"name": "Decor", "components": [{"type": "ClipPlayer", "source": "d.mp4", "duration": 2.5, "playOnAwake": true}]})";
    Runs runs = launchMenuAndStory({{"Open", "ToStory", "Open"}}, storyScene("", kRightButton, "", "2.25", decor));
    const std::string script = routeOf(runs, 2);
    const std::vector<std::string> lines = commands(script);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[5], "wait 2.25");
    EXPECT_EQ(lines[6], "click @Right");
    std::string trace;
    EXPECT_EQ(play(runs, script, trace), 0) << trace;
    EXPECT_NE(trace.find("clip ended: Clips/Ending\n"), std::string::npos) << trace;
}

TEST(ExploreRoute, IsWrittenWithinTheBoundsItIsGiven) {
    Runs runs = launchMenuAndStory({{"Open", "ToStory", "Open"}}, chainScene(6));
    const ExploreGraph graph = exploreScene(runs.fresh(), 2);
    ExploreTiming timing;
    timing.leftOut = sideControlPaths(graph);
    const ExploreGraph timed = exploreTimes(runs.fresh(), 2, timing);
    const ExploreReport report = analyseExploration(graph, &timed);
    ASSERT_TRUE(report.shortest);
    ExploreLimits limits;
    limits.maxSteps = 20;
    try {
        (void)exploreRouteScript(runs.fresh(), tapes::app::runnerScriptPlayers(), graph, *report.shortest, limits);
        ADD_FAILURE() << "a route was written past its bound";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("writing the route took more than 20 engine steps"), std::string::npos)
            << error.what();
    }
    // Unbounded, the same route plays from the launch scene to the story's end and back to the menu.
    std::string trace;
    const std::string script =
        exploreRouteScript(runs.fresh(), tapes::app::runnerScriptPlayers(), graph, *report.shortest);
    EXPECT_EQ(play(runs, script, trace), 0) << trace;
    EXPECT_NE(trace.find("clip ended: Clips/End\n"), std::string::npos) << trace;
}

TEST(ExploreRoute, WithoutAShownButtonThatOpensTheStoryThereIsNoRoute) {
    const std::vector<std::vector<std::vector<std::string>>> menus = {
        {{"Stay", "Stay", "Stay here"}, {"Again", "ToMenu", "Menu again"}}, // no button for the story
        {},                                                                 // no button at all
    };
    for (const auto& menu : menus) {
        Runs runs = launchMenuAndStory(menu, storyScene("", kRightButton));
        try {
            (void)routeOf(runs, 2);
            ADD_FAILURE() << "a route was written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what())
                          .find("no shown button of the scenes reached from the launch scene "
                                "(0, 1) loads scene 2 story"),
                      std::string::npos)
                << error.what();
        }
    }
}

} // namespace
