// The headless runner driven by scripts over a small fixture scene: its trace, its commands, and how it fails.
#include "app/runner.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/ref.h"
#include "platform/engine/registry.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
using tapes::app::Runner;
using tapes::testing::World;

/// A clip ends, a prompt comes up, an answer switches to the next clip; typed answers are logged.
class Flow : public engine::Component {
public:
    // The names registered here are the ones the fixture scene uses: the fields are its "intro",
    // "prompt" and "next" keys, and the operations are what its buttons and text field name as
    // "op". Renaming a member means changing the fixture and the scripts' @Switch, @ReadAnswer and
    // @Choose as well.
    static void describe(engine::TypeBuilder<Flow>& b) {
        TAPES_FIELD(b, intro);
        TAPES_FIELD(b, prompt);
        TAPES_FIELD(b, next);
        TAPES_OP(b, Switch);
        TAPES_OP(b, ReadAnswer);
        TAPES_OP(b, Choose).boundArgument("a choice", nullptr);
    }

    // The order of these calls is part of what the tests pin down. Each one leaves a trace line,
    // so the first test expects hidden Prompt, hidden Intro, shown Next and clip started Next in
    // exactly this sequence.
    void Switch() {
        prompt->hide();
        intro->object()->hide();
        next->object()->show();
        next->Play();
    }
    // The brackets show where the text begins and ends, so tests can tell leading and trailing
    // spaces from none, and an empty answer still logs as "answer []".
    void ReadAnswer(const std::string& text) { engine().log().info("answer [" + text + "]"); }
    // The choice is the "argument" given beside the operation in the fixture's onClick, so Left
    // logs "choice [left]" and Right logs "choice [right]" through the same method.
    void Choose(const std::string& choice) { engine().log().info("choice [" + choice + "]"); }

    // The fixture sets all three fields by object name. This one and next resolve to the
    // ClipPlayer on the named object, which is why Switch goes through object() to hide or show
    // them, while prompt is the object itself.
    engine::Ref<engine::ClipPlayer> intro;
    engine::ObjectRef prompt;
    engine::Ref<engine::ClipPlayer> next;

protected:
    // The prompt comes up only through this handler. Intro lasts 2 seconds and plays from the
    // start, so scripts that need a shown control begin with "wait 2".
    void onStart() override {
        intro->onEndReached().add([this](engine::ClipPlayer&) { prompt->show(); });
    }
};

// Tests rely on several details here. Prompt and Next start hidden, Intro plays at once, and only
// Yes has a label, which is the text the trace prints after "shown: Prompt". Left comes before
// Right, so a click on @Choose with no argument reaches Left.
const char* kFixture = R"([
    {"name": "Intro", "components": [{"type": "ClipPlayer", "source": "intro.mp4", "duration": 2,
                                      "playOnAwake": true}]},
    {"name": "Prompt", "shown": false, "children": [
        {"name": "Yes", "components": [{"type": "Button", "onClick": {"target": "Flow", "op": "Switch"}}],
         "children": [{"name": "Text", "components": [{"type": "Label", "text": "Yes"}]}]},
        {"name": "Answer", "components": [{"type": "TextField",
                                           "onSubmit": {"target": "Flow", "op": "ReadAnswer"}}]},
        {"name": "Left", "components": [{"type": "Button",
                                         "onClick": {"target": "Flow", "op": "Choose", "argument": "left"}}]},
        {"name": "Right", "components": [{"type": "Button",
                                          "onClick": {"target": "Flow", "op": "Choose", "argument": "right"}}]}]},
    {"name": "Next", "shown": false,
     "components": [{"type": "ClipPlayer", "source": "next.mp4", "duration": 3}]},
    {"name": "Flow", "components": [{"type": "Flow", "intro": "Intro", "prompt": "Prompt", "next": "Next"}]}
])";

// The output holds everything the runner printed: echoed commands, trace lines, log lines and the
// final message of a failed run.
struct ScriptResult {
    int exitCode;
    std::string output;
};

class RunnerScripts : public ::testing::Test {
protected:
    // Flow is registered before the world starts because the fixture scene names it as a component
    // type. The scenes are numbered in the order they are added, so "fixture" is scene 0, the one
    // the scripts find loaded.
    RunnerScripts() {
        world.registry.add<Flow>("Flow");
        world.addScene("fixture", kFixture);
        world.addScene("other", "[]");
        world.start();
    }

    // Each call makes a new Runner, so line numbers start again at 1, but the world carries over.
    // A second run in the same test begins at the time, and with the objects shown, that the first
    // one left.
    ScriptResult run(const std::string& script) {
        std::ostringstream out;
        Runner runner(world.engine(), out);
        std::istringstream in(script);
        const int code = runner.run(in, "test.tapes", false);
        return {code, out.str()};
    }

    /// The last line of the output.
    static std::string lastLine(const std::string& output) {
        // One trailing newline is dropped first, or the result would be empty for any output that
        // ends its last line. For "a\nb\n" the text becomes "a\nb" and the result is "b". With no
        // newline left, rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
        std::string text = output;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }

    // GoogleTest builds a new fixture object for every test, so each starts with its own world at
    // time 0 with Intro playing.
    World world;
};

// The whole output is compared, so a change to any trace format or to the order of events shows up
// here. The comment and the blank line are not echoed. The click moves the clock by about a
// sixtieth of a second, from 2.000 to 2.017. Next starts then and lasts 3 seconds, so it ends at
// 5.017, and the wait of 10 ends at 12.017.
TEST_F(RunnerScripts, AScriptedRunThroughTheFixturePrintsTheTraceAndSucceeds) {
    const ScriptResult result = run(R"(# a clip that ends, a prompt shown, a click that switches clips
expect playing Intro
expect hidden Prompt

wait 2
expect shown Prompt
click "Yes"
expect hidden Prompt
expect playing Next
state
wait 10
)");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, R"(> expect playing Intro
> expect hidden Prompt
> wait 2
[    2.000] clip ended: Intro
[    2.000] shown: Prompt "Yes"
> expect shown Prompt
> click "Yes"
[    2.017] hidden: Prompt
[    2.017] hidden: Intro
[    2.017] shown: Next
[    2.017] clip started: Next
> expect hidden Prompt
> expect playing Next
> state
state: scene 0 fixture at 2.017, network on
  shown Next
  shown Flow
  playing Next 0.000/3.000
> wait 10
[    5.017] clip ended: Next
[   12.017] end of script
)");
}

TEST_F(RunnerScripts, HelpAndTheReadmeListTheKindsOfExpectFromTheRunnersTable) {
    // The table is the reference for both comparisons below. The size check makes sure that every
    // kind has exactly one usage line, so a new kind needs its line in the table, and then in
    // README.md too.
    const std::vector<std::string> usage = Runner::expectUsage();
    ASSERT_EQ(usage.size(), Runner::expectKinds().size());

    std::vector<std::string> inHelp;
    // Help indents its commands by two spaces. rfind with position 0 matches only at the start of
    // a line, and substr(2) removes the indent so that the rest can be compared with the table
    // word for word.
    std::istringstream help(run("help\n").output);
    for (std::string line; std::getline(help, line);)
        if (line.rfind("  expect ", 0) == 0)
            inHelp.push_back(line.substr(2));
    EXPECT_EQ(inHelp, usage);

    // The README indents the same lines by four spaces, so four characters are removed here. The
    // path is built from the source directory so that the test does not depend on where it is run.
    std::ifstream readme(std::string(TAPES_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme) << "cannot read README.md";
    std::vector<std::string> inReadme;
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("    expect ", 0) == 0)
            inReadme.push_back(line.substr(4));
    EXPECT_EQ(inReadme, usage) << "README.md's list of the runner's commands must list these expect lines as they are";
}

TEST_F(RunnerScripts, TypeKeepsTheTextVerbatim) {
    // Only the single space after the path separates it from the text. The second space belongs to
    // the answer, as does the one before the newline. A type command with no text at all still
    // submits, giving an empty answer.
    const ScriptResult result = run("wait 2\n"
                                    "type Prompt/Answer  two  spaces and a trailing one \n"
                                    "expect log answer [ two  spaces and a trailing one ]\n"
                                    "type @ReadAnswer Apple\n"
                                    "expect log answer [Apple]\n"
                                    "type Prompt/Answer\n"
                                    "expect log answer []\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The world's own record holds the bare log text, while the runner's output puts "log: "
    // before it, so both are checked.
    EXPECT_EQ(world.infoLines(),
              (std::vector<std::string>{"answer [ two  spaces and a trailing one ]", "answer [Apple]", "answer []"}));
    EXPECT_NE(result.output.find("log: answer [ two  spaces and a trailing one ]\n"), std::string::npos);
}

TEST_F(RunnerScripts, ClickFindsButtonsByOperationAndByLabel) {
    EXPECT_EQ(run("wait 2\nclick @Switch\nexpect playing Next\n").exitCode, 0);
    EXPECT_EQ(world.trace.back(), "clip started: Next");
}

TEST_F(RunnerScripts, ClickFindsAButtonByItsBoundArgumentAndStateShowsIt) {
    // With an argument the click goes to the button bound to exactly that value. Without one, any
    // argument will do and the first shown button wins, which is Left.
    const ScriptResult result = run("wait 2\n"
                                    "click @Choose:right\n"
                                    "expect log choice [right]\n"
                                    "click @Choose\n"
                                    "expect log choice [left]\n"
                                    "state\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("  shown Prompt/Right [button @Choose:right]\n"), std::string::npos) << result.output;
    // This run continues in the same world, where the prompt is still up, so it needs no wait. The
    // click fails because no button has the argument "middle", not because the buttons are hidden.
    EXPECT_EQ(lastLine(run("click @Choose:middle\n").output), "test.tapes:1: no shown button bound to @Choose:middle");
}

TEST_F(RunnerScripts, ExpectLogMatchesOnlyLinesSinceTheLastExpect) {
    const ScriptResult result = run("wait 2\n"
                                    "type Prompt/Answer first\n"
                                    "expect shown Prompt\n"
                                    "expect log answer [first]\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.output),
              "test.tapes:4: expected the log line \"answer [first]\" since the last expect; 0 lines were logged");
}

TEST_F(RunnerScripts, ExpectTraceFindsLinesInTheirOrderWhateverCameBetween) {
    // Unlike expect log, expect trace keeps its own place, which moves only when it finds a match.
    // All the events happen before the first expect, and each match must lie after the previous
    // one: clip ended, then the log line, then the network, then the started clip.
    const ScriptResult result = run("wait 2\n"
                                    "type @ReadAnswer x\n"
                                    "network off\n"
                                    "click @Switch\n"
                                    "expect trace clip ended: Intro\n" // part of a line is enough
                                    "expect shown Next\n"              // other expects leave the place alone
                                    "expect trace log: answer [x]\n"
                                    "expect trace network: off\n"
                                    "expect trace started: Next\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A session of any length holds a bounded trace: an expect trace looks back over the latest kKeptTraceLines lines
// since its previous match, and says so when the line it looks for may have been older.
TEST_F(RunnerScripts, ExpectTraceLooksBackOverTheLatestLinesOfALongSession) {
    // The network lines alternate, and together they come to six more than the trace keeps. Both
    // searches must still succeed among the lines that remain: the first finds an "on", and the
    // second finds an "off" after it.
    std::string script = "network off\n";
    for (std::size_t i = 0; i < Runner::kKeptTraceLines + 5; ++i)
        script += i % 2 ? "network off\n" : "network on\n";
    const ScriptResult found = run(script + "expect trace network: on\nexpect trace network: off\n");
    EXPECT_EQ(found.exitCode, 0) << lastLine(found.output);

    // The run above had no wait, so Intro still has to end here. Its "clip ended" line is the
    // first one printed, and the repeats that follow push it out of the kept lines.
    std::string longer = "wait 2\n";
    for (std::size_t i = 0; i < Runner::kKeptTraceLines + 5; ++i)
        longer += "network on\n";
    const ScriptResult lost = run(longer + "expect trace clip ended: Intro\n");
    EXPECT_EQ(lost.exitCode, 1);
    // Both totals are kKeptTraceLines + 7, for different reasons. The script has one wait,
    // kKeptTraceLines + 5 network commands and then the expect. The trace has two lines from the
    // wait (clip ended, shown) and one from each network command; echoed commands are not counted.
    EXPECT_EQ(lastLine(lost.output),
              "test.tapes:" + std::to_string(Runner::kKeptTraceLines + 7) +
                  ": expected a trace line containing \"clip ended: Intro\" after the one the previous expect trace "
                  "matched; " +
                  std::to_string(Runner::kKeptTraceLines + 7) + " lines were printed since (only the latest " +
                  std::to_string(Runner::kKeptTraceLines) + " are kept)");
}

TEST_F(RunnerScripts, ExpectLogFindsALineAmongManyRepeatsAndCountsThemAll) {
    std::string script = "wait 2\n";
    for (int i = 0; i < 50; ++i)
        script += "type @ReadAnswer same\n";
    const ScriptResult result = run(script + "type @ReadAnswer last\nexpect log answer [same]\nexpect log x\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.output),
              "test.tapes:54: expected the log line \"x\" since the last expect; 0 lines were logged");
    // With no expect in between, the window still holds everything logged in this run, so
    // identical lines count separately and the total is 50.
    const ScriptResult counted = run(script + "expect log y\n");
    EXPECT_EQ(lastLine(counted.output),
              "test.tapes:52: expected the log line \"y\" since the last expect; 50 lines were logged");
}

struct Failing {
    // This also becomes the test's name once the other characters are replaced by underscores. Two
    // rows must therefore still differ after that, since GoogleTest refuses duplicate names.
    const char* name;
    const char* script;
    const char* lastLine; // "NAME:LINE: message"
};

// Every row runs in a new world, so without "wait 2" Prompt and its controls are hidden and Intro
// is playing. In the row about the previous match, the wait prints "clip ended: Intro" and then
// "shown: Prompt". Matching the second leaves 0 lines after it, so the first can no longer be
// found.
const Failing kFailing[] = {
    {"failed expect shown", "expect shown Prompt\n", "test.tapes:1: expected \"Prompt\" to be shown, but it is hidden"},
    {"failed expect hidden", "expect hidden Intro\n", "test.tapes:1: expected \"Intro\" to be hidden, but it is shown"},
    {"failed expect playing", "expect playing Next\n", "test.tapes:1: expected \"Next\" to be playing, but it is not"},
    {"expect playing on an object without a clip", "expect playing Prompt\n",
     "test.tapes:1: expected \"Prompt\" to be playing, but it has no clip player"},
    {"expect on a missing object", "expect shown Nowhere\n",
     "test.tapes:1: expected shown \"Nowhere\", but there is no such object"},
    {"failed expect scene", "expect scene 1\n", "test.tapes:1: expected scene 1, but scene 0 (fixture) is loaded"},
    {"unknown expectation", "expect visible Intro\n",
     "test.tapes:1: expect: unknown expectation \"visible\" (shown, hidden, playing, absent, scene, log, trace)"},
    {"expect trace of a line that came before the previous match",
     "wait 2\nexpect trace shown: Prompt\nexpect trace clip ended: Intro\n",
     "test.tapes:3: expected a trace line containing \"clip ended: Intro\" after the one the previous expect trace "
     "matched; 0 lines were printed since"},
    {"expect trace of a line never printed", "wait 2\nexpect trace clip ended: Next\n",
     "test.tapes:2: expected a trace line containing \"clip ended: Next\" after the one the previous expect trace "
     "matched; 2 lines were printed since"},
    {"expect trace without a text", "expect trace\n", "test.tapes:1: expect trace: expected the text to look for"},
    {"expect scene without a number", "expect scene menu\n",
     "test.tapes:1: expect scene: expected a build index (a whole number), got \"menu\""},
    {"expect shown without a path", "expect shown\n", "test.tapes:1: expect: expected the path of an object"},
    {"line numbers count comments and blank lines", "# comment\n\nwait 1\n  # indented comment\nexpect shown Prompt\n",
     "test.tapes:5: expected \"Prompt\" to be shown, but it is hidden"},
    {"click on a hidden control", "click Prompt/Yes\n", "test.tapes:1: \"Prompt/Yes\" is hidden"},
    {"click on a missing control", "click Prompt/No\n", "test.tapes:1: no object at \"Prompt/No\""},
    {"click on an object without a button", "click Intro\n", "test.tapes:1: \"Intro\" has no button"},
    {"click by a hidden label", "click \"Yes\"\n", "test.tapes:1: no shown button labelled \"Yes\""},
    {"click by an unbound operation", "wait 2\nclick @ReadAnswer\n",
     "test.tapes:2: no shown button bound to @ReadAnswer"},
    {"click with an unclosed label", "click \"Yes\n", "test.tapes:1: a label must be in double quotes: click \"OK\""},
    {"type into a hidden field", "type Prompt/Answer x\n", "test.tapes:1: \"Prompt/Answer\" is hidden"},
    {"type into a button", "wait 2\ntype Prompt/Yes x\n", "test.tapes:2: \"Prompt/Yes\" has no text field"},
    {"unknown command", "wait 1\njump 3\n", "test.tapes:2: unknown command \"jump\" (try help)"},
    {"wait without seconds", "wait\n", "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"\""},
    {"wait with a word", "wait soon\n",
     "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"soon\""},
    {"wait with a unit", "wait 2s\n", "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"2s\""},
    {"negative wait", "wait -1\n", "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"-1\""},
    {"endless wait", "wait inf\n", "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"inf\""},
    {"wait of not a number", "wait nan\n",
     "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"nan\""},
    {"wait so long the clock would stop", "wait 1e15\n",
     "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"1e15\""},
    {"wait past the clock's precision", "wait 1e18\n",
     "test.tapes:1: wait: expected a number of seconds from 0 to 86400, got \"1e18\""},
    {"network neither on nor off", "network maybe\n", "test.tapes:1: network: expected on or off, got \"maybe\""},
};

// RunnerScripts already brings in the GoogleTest base class, so only the parameter interface is
// added here.
class RunnerFailures : public RunnerScripts, public ::testing::WithParamInterface<Failing> {};

TEST_P(RunnerFailures, PrintTheScriptLineAndExitWithOne) {
    const ScriptResult result = run(GetParam().script);
    EXPECT_EQ(result.exitCode, 1);
    // Comparing the last line exactly also proves that nothing, such as "end of script", is
    // printed after the failure message. The full output is shown when the comparison fails.
    EXPECT_EQ(lastLine(result.output), GetParam().lastLine) << result.output;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Failing. Without it, a failing row would be printed as raw bytes.
void PrintTo(const Failing& failing, std::ostream* out) {
    *out << failing.name;
}

INSTANTIATE_TEST_SUITE_P(Table, RunnerFailures, ::testing::ValuesIn(kFailing),
                         [](const ::testing::TestParamInfo<Failing>& param) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "wait with a word" becomes "wait_with_a_word". The cast is needed
                             // because std::isalnum is undefined for a negative char.
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(RunnerScripts, AFailureStopsTheScript) {
    // Scene 0 is loaded, so the first line fails. The clock staying at 0 shows both that the wait
    // was not run and that a failed expect takes no time itself.
    const ScriptResult result = run("expect scene 3\nwait 2\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(world.engine().now(), 0.0) << "the line after the failure never ran";
}

/// An output that takes the first `room` bytes and then fails, as a full disk or a closed descriptor does.
class FailingOutput : public std::streambuf {
public:
    explicit FailingOutput(std::size_t room) : m_room(room) {}
    std::string written;

protected:
    // The class sets up no buffer, so every character written to the stream arrives here and the
    // limit is exact to the byte. Returning eof makes the ostream set its badbit, which is how the
    // runner can notice the failure.
    int_type overflow(int_type c) override {
        // An eof argument means there is no character to store, and not_eof reports success
        // without using up any room.
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        if (written.size() >= m_room)
            return traits_type::eof();
        written += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t m_room;
};

TEST_F(RunnerScripts, OutputThatCannotBeWrittenStopsTheRunWithOne) {
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "script");
        // In script mode the echo "> expect playing Intro" takes 23 bytes with its newline. The
        // next echo, "> wait 1", needs 9 more, which makes 32, so a room of 30 runs out inside it.
        FailingOutput buffer(interactive ? 47 : 30); // the first command's echo or prompt gets through, no more
        std::ostream out(&buffer);
        Runner runner(world.engine(), out);
        std::istringstream in("expect playing Intro\nwait 1\nwait 1\nwait 1\n");
        // Both passes of the loop share one world, so the time is measured from the start of each
        // pass. Had all three waits run, the clock would have moved by 3 seconds.
        const double start = world.engine().now();
        EXPECT_EQ(runner.run(in, "test.tapes", interactive), 1);
        EXPECT_LT(world.engine().now() - start, 3.0) << "the run stopped at the command that met the failure";
    }
}

TEST_F(RunnerScripts, NetworkAndSceneCommands) {
    const ScriptResult result = run("network off\nexpect scene 0\n");
    EXPECT_EQ(result.exitCode, 0);
    // The device is asked as well as the trace, so the command must really change the network
    // state and not just print a line.
    EXPECT_FALSE(world.engine().device().isNetworkReachable());
    EXPECT_NE(result.output.find("[    0.000] network: off\n"), std::string::npos);
}

TEST_F(RunnerScripts, StatsCountFramesSceneLoadsAndTimersAndEchoMarksTheOutput) {
    // These timers are due after the wait of 1 second ends, so both are still queued when stats
    // runs, and the current count and the highest count are both 2.
    world.clock.postAfter(5.0, [] {});
    world.clock.postAfter(6.0, [] {});
    const ScriptResult result = run("wait 1\nstats\necho -- mark --\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The frame number is read after the run has finished, so the match also requires that stats,
    // echo and the end of the script run no further frames.
    EXPECT_NE(result.output.find("\nstats: frame " + std::to_string(world.engine().frame()) +
                                 ", scene loads 0, timers queued 2, most timers queued 2\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\n-- mark --\n"), std::string::npos) << result.output;
}

TEST_F(RunnerScripts, AByteOrderMarkBeforeTheFirstCommandIsSkipped) {
    // The literal is split on purpose. A hex escape takes in every hex digit that follows, so the
    // "e" of "expect" would otherwise become part of \xBF.
    const ScriptResult result = run("\xEF\xBB\xBF"
                                    "expect playing Intro\nwait 1\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(RunnerScripts, TheLongestWaitKeepsTheClockExact) {
    // 86400 is the largest wait accepted, so this also checks that the upper limit is inclusive.
    // The expected 172800.5 can be held exactly in a double, so rounding errors that built up over
    // the many frames would show.
    const ScriptResult result = run("wait 86400\nwait 86400\nwait 0.5\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_DOUBLE_EQ(world.engine().now(), 2 * 86400.0 + 0.5) << result.output;
}

TEST_F(RunnerScripts, WaitZeroRunsOneFrame) {
    // The count is compared with its value before the run, because the world has already been
    // started and may not be at frame 0.
    const auto before = world.engine().frame();
    EXPECT_EQ(run("wait 0\n").exitCode, 0);
    EXPECT_EQ(world.engine().frame(), before + 1);
}

TEST_F(RunnerScripts, InteractiveSessionsGoOnAfterAFailure) {
    std::ostringstream out;
    Runner runner(world.engine(), out);
    // The unknown command is reported but wait 1 still runs, and quit ends the session before wait
    // 5, so the clock stops at 1.0. The exit code is 0 despite the failure, where a script would
    // stop at once and return 1.
    std::istringstream in("bogus\nwait 1\nquit\nwait 5\n");
    EXPECT_EQ(runner.run(in, "stdin", true), 0);
    EXPECT_NE(out.str().find("stdin:1: unknown command \"bogus\" (try help)"), std::string::npos);
    EXPECT_EQ(world.engine().now(), 1.0) << "ran up to quit and no further";
}

} // namespace
