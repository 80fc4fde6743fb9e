/*
 * Feeds small tapes to `readStory` and checks either the story that comes back or the faults it
 * throws. Most tests start from one well-formed tape, `kWell`, and spoil it with `edited`, so that
 * a single change separates a tape that reads from one that fails. `faultsOf` turns the thrown
 * error and the errors chained to it into a flat list, where an empty list means the text was
 * read. The table of mistakes holds lines and columns worked out from `kWell`, so a change to that
 * tape moves the expected places too. The last test calls `storyScreenLines` directly, without a
 * tape around the narration.
 */
#include "author/story_file.h"

#include "platform/engine/data_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapes::author {
namespace {

// A tape of the shape a writer asks for: three answer buttons with two wrong, a text stage with two accepted words
// and a gate, and a button stage whose wrong answer plays the failed clip of the first stage. Line numbers are in
// the mistakes table below.
const char* const kWell = "tape: The Well\n"                                                          // 1
                          "date: NOV.13 1994\n"                                                       // 2
                          "clock: 02:14:00\n"                                                         // 3
                          "store: https://play.google.com/store/apps/details?id=com.tapesgame.well\n" // 4
                          "\n"                                                                        // 5
                          "clip rope: You wake at the bottom of a well. A rope hangs down.\n"         // 6
                          "\n"                                                                        // 7
                          "stage rope: What do you do?\n"                                             // 8
                          "    answer: Climb -> rope_snaps\n"                                         // 9
                          "    answer: Shout -> nobody_comes\n"                                       // 10
                          "    answer: Wait -> right\n"                                               // 11
                          "    hint: The rope is rotten, and nobody can hear you. Wait.\n"            // 12
                          "\n"                                                                        // 13
                          "clip rope_snaps: The rope snaps. You fall back into the water.\n"          // 14
                          "clip nobody_comes: Your voice comes back to you. Nobody else does.\n"      // 15
                          "\n"                                                                        // 16
                          "clip echo: Something above repeats every word you say.\n"                  // 17
                          "\n"                                                                        // 18
                          "stage echo: What answers you?\n"                                           // 19
                          "    words: echo, name\n"                                                   // 20
                          "    gate: 4 -> echo_laughs\n"                                              // 21
                          "\n"                                                                        // 22
                          "clip echo_laughs: It laughs, with your laugh.\n"                           // 23
                          "clip light:\n"                                                             // 24
                          "    A light, far away.\n"                                                  // 25
                          "    Up, or back into the dark?\n"                                          // 26
                          "\n"                                                                        // 27
                          "stage light: Which way?\n"                                                 // 28
                          "    answer: Up -> right\n"                                                 // 29
                          "    answer: Down -> rope_snaps\n"                                          // 30
                          "\n"                                                                        // 31
                          "# The last clip is the end clip.\n"                                        // 32
                          "clip end: You climb towards the light. The tape ends.\n";                  // 33

// A plain copy of what a `DataError` carries, so that the thrown error and its further errors can
// sit in one vector and outlive the catch block.
struct Fault {
    // Counts from 1. A fault about something the file lacks has no line of its own: a missing
    // title or date is expected at 1:1.
    std::size_t line;
    // Counts from 1, in characters and not bytes. In "date: NOVÉ\xff" the bad byte is at column
    // 11, although É before it takes two bytes; a count of bytes would give 12.
    std::size_t column;
    // The whole of `what()`, which starts with the place, as in "well.tape:9:22: ". Tests
    // therefore search inside it or compare its start, and do not compare it whole.
    std::string message;
};

/// Every fault of reading `text` as the story file "well.tape" of the scene `scene`; none when it reads.
std::vector<Fault> faultsOf(const std::string& text, const std::string& scene = "well") {
    // Only the throw matters here, so the story is dropped. An exception of another type is not
    // caught and fails the calling test, where returning an empty list would look like a tape that
    // reads.
    try {
        (void)readStory(text, "well.tape", scene);
    } catch (const engine::DataError& error) {
        // The thrown error is itself the first fault and `further()` holds the others, so the size
        // of the list is one more than the number of further errors.
        std::vector<Fault> faults{{error.line(), error.column(), error.what()}};
        for (const engine::DataError& further : error.further())
            faults.push_back({further.line(), further.column(), further.what()});
        return faults;
    }
    // Reached only when `readStory` returned without throwing.
    return {};
}

/// kWell with the first `find` replaced by `replace`.
std::string edited(const std::string& find, const std::string& replace) {
    std::string text = kWell;
    const std::size_t at = text.find(find);
    // A `find` that has gone out of step with `kWell` must not pass unnoticed. `kMistakes` calls
    // this function while the program's static objects are set up, so a throw from there ends the
    // program before any test has run.
    if (at == std::string::npos)
        throw std::logic_error("the story has no " + find);
    return text.replace(at, find.size(), replace);
}

// Walks one good tape through the whole result: the heading, the clips in file order, then each
// stage with its answers, words, gate and hint, and last the screen lines. The indexes used below
// are positions in `kWell`, so clips[5] is "light" and stages[1] is "echo".
TEST(StoryFile, ReadsTheTapeAsItIsWritten) {
    // Stops the test here with a plain failure if the tape has a fault; the reading on the next
    // line would throw instead.
    ASSERT_TRUE(faultsOf(kWell).empty());
    const Story story = readStory(kWell, "well.tape", "well");
    EXPECT_EQ(story.title.text, "The Well");
    EXPECT_EQ(story.clock.text, "02:14:00");

    // Filled side by side, so one index means the same clip in all three lists.
    std::vector<std::string> clips, media, looks;
    for (const StoryClip& clip : story.clips) {
        clips.push_back(clip.name);
        media.push_back(clip.media);
        looks.push_back(clip.look);
    }
    EXPECT_EQ(clips,
              (std::vector<std::string>{"rope", "rope_snaps", "nobody_comes", "echo", "echo_laughs", "light", "end"}));
    EXPECT_EQ(media[1], "well/rope_snaps.mp4") << "derived from the scene and the clip's name";
    // The look follows from how the tape uses the clip, which its text never states. A clip with a
    // stage under it is "main"; one that a wrong answer or a gate leads to is "failed", as
    // "echo_laughs" is through the gate alone; the last clip is "end".
    EXPECT_EQ(looks, (std::vector<std::string>{"main", "failed", "failed", "main", "failed", "main", "end"}));
    EXPECT_EQ(story.endClip, "end");

    // An assertion, because the three stages are indexed below and a shorter list would be read
    // past its end.
    ASSERT_EQ(story.stages.size(), 3u);
    const StoryStage& rope = story.stages[0];
    EXPECT_EQ(rope.clip, "rope") << "a stage is asked when the clip directly above it ends";
    ASSERT_EQ(rope.answers.size(), 3u);
    EXPECT_EQ(rope.answers[0].name, "climb");
    EXPECT_EQ(rope.answers[0].failedClip, "rope_snaps");
    // "right" after the arrow marks the answer and names no clip, which is why the table below
    // expects a clip called "right" to be refused.
    EXPECT_TRUE(rope.answers[2].right);
    // The hint was written without a name, so it goes by the name of its stage. A later stage can
    // refer to it by that name, and the "misspelt hint" row relies on it when it expects "rope" to
    // be suggested.
    EXPECT_EQ(rope.hint, "rope");
    const StoryStage& echo = story.stages[1];
    EXPECT_TRUE(echo.isTextStage());
    // The gate is a length in characters, and both accepted words, "echo" and "name", have 4. A
    // word of another length is refused, as "names" with 5 is in the table.
    EXPECT_EQ(echo.gate, 4u);
    EXPECT_EQ(echo.gateClip, "echo_laughs");
    EXPECT_EQ(echo.hint, "") << "a stage without a hint";
    EXPECT_EQ(story.stages[2].answers[1].failedClip, "rope_snaps") << "a failed clip two stages share";

    // Written over several lines, each is a line on screen; on one line, it is broken for the screen.
    EXPECT_EQ(story.clips[5].narration, "A light, far away. Up, or back into the dark?");
    // The writer's own line break is kept here even though both sentences are short, while the
    // narration above joins the two lines with one space.
    EXPECT_EQ(story.clips[5].lines, (std::vector<std::string>{"A light, far away.", "Up, or back into the dark?"}));
    // "You wake at the bottom of a well. A rope" is exactly 40 characters, which just fits. Adding
    // " hangs" would make 46, so the break comes before that word.
    EXPECT_EQ(story.clips[0].lines,
              (std::vector<std::string>{"You wake at the bottom of a well. A rope", "hangs down."}));
}

// One row of the table: a whole tape with one thing wrong, and the place and wording expected for
// it. Two rows may share a text to check two parts of the same message, as the two upper-case rows
// do.
struct Mistake {
    const char* name;
    // The complete file after the edit, not just the changed part.
    std::string text;
    std::size_t line;
    // Indentation counts. In "    answer: Climb -> rope_snap" the clip's name begins at column 22.
    // For an overlong narration line the column is that of the first character that no longer
    // fits: four spaces and 40 characters fill columns 1 to 44, so 45 is expected.
    std::size_t column;
    const char* says; ///< a part of the fault's message
};

// Each mistake a writer makes, where the message puts it, and what it says. Columns count characters.
const std::vector<Mistake> kMistakes{
    {"misspelt clip", edited("Climb -> rope_snaps", "Climb -> rope_snap"), 9, 22,
     "no clip is named \"rope_snap\" (did you mean \"rope_snaps\"?)"},
    {"missing clip", edited("Down -> rope_snaps", "Down -> rope_breaks"), 30, 21, "no clip is named \"rope_breaks\""},
    {"misspelt hint", edited("    answer: Down -> rope_snaps\n", "    answer: Down -> rope_snaps\n    hint rop:\n"), 31,
     10, "no hint named \"rop\" is given before (did you mean \"rope\"?)"},
    {"duplicate stage", edited("stage light:", "stage rope:"), 28, 7, "another stage is named \"rope\", on line 8"},
    {"duplicate clip", edited("clip light:", "clip echo:"), 24, 6, "another clip is named \"echo\", on line 17"},
    {"upper-case word", edited("words: echo", "words: Echo"), 20, 12, "is not in lower case"},
    {"upper-case word, its fix", edited("words: echo", "words: Echo"), 20, 12, "write \"echo\""},
    {"gate mismatch", edited("echo, name", "echo, names"), 20, 18,
     "the word \"names\" has 5 characters, but the gate is 4"},
    {"unknown key in a stage", edited("    words: echo", "    questoin: what\n    words: echo"), 20, 5,
     "unknown entry \"questoin\"; a line indented under a stage begins with one of answer, words, gate, field or "
     "hint"},
    {"unknown key at the top", edited("date:", "dat:"), 2, 1,
     "unknown entry \"dat\" (did you mean \"date\"?); a line at the start begins with one of tape, date, clock, "
     "store, clip or stage"},
    {"narration not indented", edited("    A light, far away.", "A light, far away."), 25, 1,
     "a clip's narration goes on lines indented under it"},
    {"bad UTF-8", edited("date: NOV.13", "date: NOVÉ\xff"), 2, 11, "the byte \\xff is not UTF-8 text"},
    {"control character", edited("The rope snaps.", "The rope\a snaps."), 14, 26, "the control character U+0007"},
    {"tab inside the text", edited("answer: Up", "answer:\tUp"), 29, 12, "a tab inside the text"},
    {"no colon", edited("clip end: You", "clip end You"), 33, 10, "expected \":\" after \"clip end\", not \"Y\""},
    {"no arrow", edited("Wait -> right", "Wait"), 11, 13, "expected \"->\""},
    {"failed clip is a stage's clip", edited("clip echo: Something above repeats every word you say.\n\n", ""), 10, 22,
     "the clip \"nobody_comes\" is the clip of the stage \"echo\""},
    {"stage without its clip",
     edited("\nclip rope_snaps", "stage extra: Why?\n    answer: Why -> right\n\nclip rope_snaps"), 13, 7,
     "the stage \"extra\" is asked when the clip written directly above it ends, but above it is the stage "
     "\"rope\""},
    {"no end clip",
     edited("\n# The last clip is the end clip.\nclip end: You climb towards the light. The tape ends.\n", "\n"), 28, 7,
     "after the last stage comes the end clip"},
    {"clip that never plays", edited("clip end:", "clip spare: Nothing.\nclip end:"), 33, 6,
     "the clip \"spare\" never plays"},
    {"no right answer", edited("Up -> right", "Up -> echo_laughs"), 28, 7, "has no right answer"},
    {"sentence without its space", edited("light. The tape", "light.The tape"), 33, 39,
     "after \".\" comes \"T\": a sentence ends at"},
    {"narration line too long",
     edited("    A light, far away.", "    A light, far away, farther than anything you have seen."), 25, 45,
     "this line of the narration is 55 characters long; a line on screen holds 40"},
    {"narration too long for the screen",
     edited("clip echo: Something above repeats every word you say.",
            "clip echo: Something above repeats every word you say, every breath you take, every step you make, "
            "every bond you break, every smile you fake, every claim you stake, and every single night it will be "
            "watching you."),
     17, 12, "takes 6 lines of 40 characters on screen; at most 5 fit the clip: shorten it"},
    {"too many lines", edited("    Up, or back into the dark?", "    Up?\n    Down?\n    Left?\n    Right?\n    Back?"),
     30, 5, "shows at most 5 lines on screen"},
    {"store link", edited("store: https://", "store: ftp://"), 4, 8, "is not a web link"},
    {"clock", edited("clock: 02:14:00", "clock: 25:14:00"), 3, 8, "is not a time of day HH:MM:SS"},
    {"title too long", edited("tape: The Well", "tape: The Well at the End of the World"), 1, 7,
     "at most 20 fit the heading"},
    {"no title", edited("tape: The Well\n", "\n"), 1, 1, "the tape has no title: write \"tape: The Well\""},
    {"indented line before any clip", "  stray\n" + std::string(kWell), 1, 3,
     "this line is indented, so it goes on with the clip or stage above it, but there is none above it"},
    {"stage entry after a clip", edited("clip nobody_comes", "hint: Nope.\nclip nobody_comes"), 15, 1,
     "\"hint\" belongs to a stage"},
    {"buttons and words", edited("    hint: The rope", "    words: yes\n    hint: The rope"), 12, 12,
     "has buttons and words"},
    {"gate at a button stage", edited("    hint: The rope", "    gate: 3 -> echo_laughs\n    hint: The rope"), 12, 11,
     "only a stage with words has a gate"},
    {"media path", edited("clip end:", "clip end (Tape/End.mp4):"), 33, 11, "the media path \"Tape/End.mp4\""},
    {"unknown detail", edited("clip end:", "clip end (ned):"), 33, 11,
     "unknown detail \"ned\" of a clip (did you mean \"end\"?)"},
    {"two clips made into one file", edited("clip end:", "clip end (well/echo.mp4):"), 33, 11,
     "would be made into \"well/echo.mp4\", which is the clip \"echo\"'s"},
    {"a label that makes no name", edited("answer: Wait -> right", "answer: ??? -> right"), 11, 13,
     "makes no name for the answer"},
    {"two answers of one name", edited("answer: Shout", "answer: Climb"), 10, 13,
     "another answer of the stage \"rope\" is named \"climb\""},
    {"word given twice", edited("echo, name", "echo, echo"), 20, 18, "the word \"echo\" is given twice"},
    {"gate that is no number", edited("gate: 4", "gate: four"), 21, 11, "the gate \"four\" is not a length"},
    {"a clip named right", edited("clip end:", "clip right:"), 33, 6, "a clip may not be named \"right\""},
    {"a stage without a name", edited("stage light:", "stage:"), 28, 1, "a stage needs a name"},
    {"a clip that says nothing", edited("clip end: You climb towards the light. The tape ends.", "clip end:"), 33, 6,
     "the clip \"end\" says nothing"},
    {"an entry given twice", edited("clock: 02:14:00\n", "clock: 02:14:00\nclock: 03:00:00\n"), 4, 1,
     "the tape's clock is given already, on line 3"},
    {"a line too long", edited("tape: The Well\n", "tape: The Well\n# " + std::string(1100, 'x') + "\n"), 2, 1,
     "a line of a story file holds at most 1000"},
};

// One mistake may raise more than one fault, so each row looks for a fault whose message contains
// the expected words and checks the place of that one. Other faults in the list are allowed and do
// not fail the row.
TEST(StoryFile, NamesEachMistakeWhereItIsAndSaysHowToMendIt) {
    for (const Mistake& mistake : kMistakes) {
        SCOPED_TRACE(mistake.name);
        const std::vector<Fault> faults = faultsOf(mistake.text);
        // A failed assertion leaves the whole test, so the rows after it are not tried; the softer
        // checks further down let the loop go on.
        ASSERT_FALSE(faults.empty()) << "read without a fault";
        // Points into `faults`, which lives as long as this turn of the loop. The search does not
        // stop at a match, so if several messages contain the words, the last one is taken.
        const Fault* found = nullptr;
        for (const Fault& fault : faults)
            if (fault.message.find(mistake.says) != std::string::npos)
                found = &fault;
        // Gathered only for the failure message, so that a changed wording can be seen beside the
        // one expected.
        std::string all;
        for (const Fault& fault : faults)
            all += "\n  " + fault.message;
        // Must come before the checks below, which read through `found`.
        ASSERT_NE(found, nullptr) << "no fault says " << mistake.says << "; the faults:" << all;
        EXPECT_EQ(found->line, mistake.line) << found->message;
        EXPECT_EQ(found->column, mistake.column) << found->message;
        const std::string place =
            "well.tape:" + std::to_string(mistake.line) + ":" + std::to_string(mistake.column) + ": ";
        // `rfind` with position 0 can match only at the very start, so 0 means the message begins
        // with the place; anywhere else gives npos.
        EXPECT_EQ(found->message.rfind(place, 0), 0u) << "the message starts with FILE:LINE:COLUMN: " << found->message;
    }
}

// Three separate edits must all be reported by one reading, sorted by place. A missing date is
// certain only once the whole tape has been read, yet it comes first because its place is 1:1.
TEST(StoryFile, NamesEveryMistakeOfTheFileAtOnceInTheOrderOfTheirPlaces) {
    std::string text = edited("words: echo", "words: Echo");
    // 19 is the length of "Climb -> rope_snaps", and the 5 below that of "date:". None of the
    // edits touches a line break, so the lines keep their numbers.
    text.replace(text.find("Climb -> rope_snaps"), 19, "Climb -> rope_snap");
    text.replace(text.find("date:"), 5, "dat:");
    const std::vector<Fault> faults = faultsOf(text);
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const Fault& fault : faults)
        places.emplace_back(fault.line, fault.column);
    EXPECT_EQ(places, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {2, 1}, {9, 22}, {20, 12}}))
        << "the missing date (1:1), the unknown entry, the misspelt clip, the upper-case word";

    // The forty bad lines must yield at least `kMaxStoryFaults` faults for the equality to hold,
    // so raising that limit may call for more lines. The count includes the thrown error itself,
    // not only its further ones.
    std::string many = kWell;
    for (int i = 0; i < 40; ++i)
        many += "nonsense\n";
    EXPECT_EQ(faultsOf(many).size(), kMaxStoryFaults) << "a reading stops after as many faults as it reports";
}

// Each input here must give exactly one fault. The count is the point: had the reader gone on into
// the lines of such a text, more faults could follow from the same cause.
TEST(StoryFile, RefusesWhatIsNoStoryFileBeforeReadingIt) {
    // One byte over the limit, the smallest size that must be refused.
    const std::vector<Fault> huge = faultsOf(std::string(kMaxStoryFileBytes + 1, 'x'));
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_NE(huge[0].message.find("a story file holds at most"), std::string::npos) << huge[0].message;

    // The tape itself is good; the fault lies in the scene's name, which holds a space. That name
    // becomes the folder in media paths such as "well/rope_snaps.mp4".
    const std::vector<Fault> badName = faultsOf(kWell, "the well");
    ASSERT_EQ(badName.size(), 1u);
    EXPECT_NE(badName[0].message.find("name the file with letters, digits"), std::string::npos) << badName[0].message;

    std::string nul = kWell;
    // Built with a length because the literal "\0" would convert to an empty string and insert
    // nothing.
    nul.insert(nul.find("Wait"), std::string(1, '\0'));
    const std::vector<Fault> faults = faultsOf(nul);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].message.find("U+0000"), std::string::npos) << faults[0].message;
}

// The same tape as other editors might save it must read without a fault, and the last case marks
// the limit: a carriage return counts as part of a line break only in front of a line feed.
TEST(StoryFile, TakesTheLineBreaksAndMarksOfOtherEditors) {
    std::string crlf;
    // Both branches give a `std::string`, as the conditional operator needs one common type for
    // the two characters and the single one.
    for (const char c : std::string(kWell))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(faultsOf("\xEF\xBB\xBF" + crlf).empty()) << "a byte-order mark and CR LF line breaks";
    // A tab may stand in for the leading spaces only. The table expects one between "answer:" and
    // its label to be a fault.
    EXPECT_TRUE(faultsOf(edited("    answer: Climb", "\tanswer: Climb")).empty()) << "a tab that indents";
    EXPECT_TRUE(faultsOf(edited("stage rope:", "STAGE rope:")).empty()) << "an entry's word in capitals";
    // The carriage return takes the place of a space in the middle of a line, with no line feed
    // after it.
    const std::vector<Fault> carriage = faultsOf(edited("The rope snaps.", "The rope\rsnaps."));
    ASSERT_EQ(carriage.size(), 1u) << "a carriage return that ends no line";
    EXPECT_NE(carriage[0].message.find("U+000D"), std::string::npos) << carriage[0].message;
}

// Lines are filled word by word up to 40 characters, and a word that would pass the limit starts
// the next line.
TEST(StoryFile, BreaksANarrationIntoLinesForTheScreen) {
    struct Case {
        const char* narration;
        std::vector<std::string> lines;
    };
    // The second text is exactly 40 characters and stays whole. In the accented one, the first
    // line has 37 characters but 41 bytes, so a count of bytes would push "each," down; " not"
    // would make 41 characters, so the break comes there. The hyphenated word has 50 characters
    // and is kept unbroken on a line of its own, longer than the limit.
    const Case cases[] = {
        {"Short.", {"Short."}},
        {"exactly forty characters of text, right.", {"exactly forty characters of text, right."}},
        {"exactly forty characters of text, right. And more.",
         {"exactly forty characters of text, right.", "And more."}},
        {"Ünïcödé characters count as one each, not bytes.", {"Ünïcödé characters count as one each,", "not bytes."}},
        {"a-word-longer-than-any-line-can-hold-on-the-screen then more",
         {"a-word-longer-than-any-line-can-hold-on-the-screen", "then more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narration);
        EXPECT_EQ(storyScreenLines(c.narration), c.lines);
    }
}

} // namespace
} // namespace tapes::author
