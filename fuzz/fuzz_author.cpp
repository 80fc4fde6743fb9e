// The author's tools on episodes made from a few bytes: a small episode written for EpisodePlayer (its stages,
// their answers, words and gate, hints, prompts and the object hidden offline, the texts of its labels), or the same
// stages written as a story file (a .tape in the shared layout), is checked as `tapes check` checks it (the load,
// then the story checks), then explored as `tapes explore` explores it, with small limits, and its report written as
// text, JSON and Graphviz DOT, and its shortest route as a script.
//
// Findings, besides a crash, a sanitizer's report or a run past the timeout:
// - a message, a line of the text report or of the route that is not printable (fuzz_support.h);
// - a JSON report that does not parse, or says another verdict than the text;
// - a DOT text with anything of the data outside its quoted strings;
// - on an episode the story checks pass: no route script though explore found a route to the end; and on any, a
//   route script that, played line by line by the headless runner from the launch scene, does not end in the scene
//   the end loads;
// - "explore: ok" on an episode that passes the story checks, while play from an explored state does not reach the
//   end: from each of a few explored states (replayed by their route) a few random moves are made, then the
//   explorer's own way on to the end is followed from where they led (time passing where a move of it changes
//   nothing, or play is somewhere the explorer did not see); it must end in the end, within twice as many moves
//   as there are states.
//
// The input, each byte read modulo what it chooses among (missing bytes read as 0):
//
//     byte 0        the number of stages, 1 to kMaxStages; bit 7: written as a story file (where the story has no
//                   place for a hint's object or the offline object, those bytes choose nothing)
//     byte 1        bit 0: the first clip does not play on awake; bits 1-3: the object hidden offline (the AD
//                   badge, or from 5 on the episode's object, the bar, a prompt); bits 4-7: where random play starts
//     bytes 2-5     stage 1: its kind and answers, its hint, its words and gate, its clips' lengths (Stage below)
//     bytes 6-9 ... the next stages
//     the rest      the texts of the labels and the random moves, cycled through
#include "fuzz_support.h"

#include "app/author_tools.h"
#include "app/registration.h"
#include "author/explore.h"
#include "author/explore_state.h"
#include "author/story_checks.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace author = tapes::author;
namespace engine = tapes::engine;
using nlohmann::json;
using tapes::fuzz::PackedFile;

/// The most stages an episode has, and the explorer's limit of states here, so that a run stays well under a second
/// under the sanitizers: six stages of three answers or gated words, each with a hint, explore in about 190 states
/// (0.4 s); a shape that reaches the limit is stopped there, as `tapes explore` stops at its own.
constexpr std::size_t kMaxStages = 6;
constexpr std::size_t kMaxStates = 1000;
/// Runs from scene 0 a walk may start: each builds the scenes anew, and hints that lock the player out with two
/// clips playing made the walk that times routes start one for most moves it tried (42,000 in all before it was
/// mended, 37 s under the sanitizers; the harness's timeout is 10 s).
constexpr std::size_t kMaxRuns = 300;
/// Random play: from this many explored states, this many random moves each (at most).
constexpr std::size_t kRandomStarts = 3;
constexpr std::size_t kRandomMoves = 6;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

class Bytes {
public:
    Bytes(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes, bytes + size) {}
    [[nodiscard]] std::uint8_t at(std::size_t i) const { return i < m_bytes.size() ? m_bytes[i] : 0; }
    /// The i-th byte after the stages' bytes, cycling (0 when there are none).
    [[nodiscard]] std::uint8_t rest(std::size_t stages, std::size_t i) const {
        const std::size_t from = 2 + 4 * stages;
        return m_bytes.size() > from ? m_bytes[from + i % (m_bytes.size() - from)] : 0;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

/// Texts of labels and accepted words, some of them what a graph, a report or a message must not take as its own
/// syntax (escapes of Graphviz, quotes, entities, a right-to-left override, a line break).
const std::vector<std::string>& labelTexts() {
    static const std::vector<std::string> texts = {
        "Wait",       "Climb",       "Shout",      "Left door",  "\\N \\G \\L",
        "say \"hi\"", "a&amp;b <i>", "\u202eevil", "two\nlines", "\xe6\x97\xa5\xe6\x9c\xac",
        "tab\there",  "end\\",
    };
    return texts;
}

/// Words a text stage accepts, grouped by length so that a gate can match them.
const std::vector<std::vector<std::string>>& wordGroups() {
    static const std::vector<std::vector<std::string>> groups = {
        {"no", "up"}, {"yes", "\"q\""}, {"echo", "meat", "a\\nb"}, {"apple", "\u00e9clat"}, {"x\u202ey"}, {"a b"},
    };
    return groups;
}

/// One stage as its four bytes say:
///     byte 0   bit 0: typed (else buttons); bits 1-2: 1 to 3 buttons (0: 1); bits 3-4: which is right (3: none);
///              bits 5-6: a wrong answer's failed clip (0, 1 its own; 2 stage 1's; 3 the stage's own clip)
///     byte 1   the hint: 0-3 its own (4: none); 5 the bar, 6 the episode's object, 7 its own prompt, 8 the next
///              stage's prompt, 9 a clip, 10 the help button, 11 every prompt (modulo 12)
///     byte 2   a typed stage's words (a group, modulo their number), bit 6: gated by their length, bit 7: one
///              more word of another length
///     byte 3   the clip's length (0.5 to 3 s), bit 7: the failed clip's 0.5 s
struct Stage {
    std::uint8_t kind, hint, words, length;
};

class Episode {
public:
    explicit Episode(const Bytes& bytes) : m_bytes(bytes), m_count(1 + (bytes.at(0) & 0x7f) % kMaxStages) {
        for (std::size_t i = 0; i < m_count; ++i)
            m_stages.push_back({bytes.at(2 + 4 * i), bytes.at(3 + 4 * i), bytes.at(4 + 4 * i), bytes.at(5 + 4 * i)});
    }

    [[nodiscard]] std::size_t count() const { return m_count; }
    [[nodiscard]] bool asStory() const { return m_bytes.at(0) & 0x80; }

    /// The same stages as a story file (docs/STORY_FORMAT.md), in the shared layout.
    [[nodiscard]] std::string story() const {
        std::string out = "# Made by fuzz_author from its bytes.\ntape: Fuzz\ndate: JAN.01 1990\nclock: 01:00:00\n"
                          "store: https://play.google.com/store/apps/details?id=com.example.fuzz\n";
        std::vector<std::string> failedClips;
        for (std::size_t i = 0; i < m_count; ++i) {
            const Stage& s = m_stages[i];
            const std::string n = std::to_string(i);
            out += "\nclip C" + n + " (f/c" + n + ".mp4): Clip " + n + " plays.\n";
            out += "\nstage s" + n + ": " + oneLine(text(i + 7)) + "\n";
            bool ownFailed = false;
            if (s.kind & 1) {
                const auto& group = wordGroups()[s.words % wordGroups().size()];
                std::string words;
                for (const auto& word : group)
                    words += (words.empty() ? "" : ", ") + word;
                if (s.words & 0x80)
                    words += ", zz";
                out += "    words: " + words + "\n";
                if (s.words & 0x40) {
                    const std::string failed = failedClip(i, s, ownFailed);
                    out += "    gate: " + std::to_string(codePoints(group.front())) + " -> " + clipName(failed) + "\n";
                }
            } else {
                const std::size_t buttons = std::max<std::size_t>(1, (s.kind >> 1) & 3);
                const std::size_t right = (s.kind >> 3) & 3;
                for (std::size_t b = 0; b < buttons; ++b)
                    out += "    answer a" + std::to_string(b) + ": " + oneLine(text(i * 3 + b)) + " -> " +
                           (b == right ? std::string("right") : clipName(failedClip(i, s, ownFailed))) + "\n";
            }
            if (m_stages[i].hint % 12 != 4)
                out += "    hint: " + oneLine(text(i)) + "\n";
            if (ownFailed)
                out += "\nclip F" + n + " (f/f" + n + ".mp4): Clip F" + n + " goes wrong.\n";
        }
        out += "\nclip End (f/end.mp4): The end.\n";
        return out;
    }

    /// The scene file of the episode.
    [[nodiscard]] std::string scene() {
        json stages = json::array();
        json clips = json::array();
        json prompts = json::array();
        json hints = json::array();
        for (std::size_t i = 0; i < m_count; ++i) {
            const Stage& s = m_stages[i];
            const std::string name = "s" + std::to_string(i);
            const double seconds = 0.5 + (s.length % 6) * 0.5;
            clips.push_back(clip("C" + std::to_string(i), seconds, i == 0 && !(m_bytes.at(1) & 1)));
            json stage = {{"name", name},
                          {"clip", "Episode/Clips/C" + std::to_string(i)},
                          {"prompt", "Episode/Prompts/P" + std::to_string(i)}};
            if (const auto hint = hintOf(i))
                stage["hint"] = *hint;
            hints.push_back({{"name", "H" + std::to_string(i)},
                             {"shown", false},
                             {"components", {{{"type", "Label"}, {"text", text(i)}}}}});
            json controls = json::array();
            controls.push_back({{"name", "Question"}, {"components", {{{"type", "Label"}, {"text", text(i + 7)}}}}});
            bool ownFailed = false;
            if (s.kind & 1) {
                const auto& group = wordGroups()[s.words % wordGroups().size()];
                json words = group;
                if (s.words & 0x80)
                    words.push_back("zz");
                stage["words"] = words;
                if (s.words & 0x40) {
                    stage["gate"] = static_cast<int>(codePoints(group.front()));
                    stage["failedClip"] = failedClip(i, s, ownFailed);
                }
                controls.push_back(
                    {{"name", "Field"},
                     {"components",
                      {{{"type", "TextField"},
                        {"onSubmit", {{"target", "Episode"}, {"op", "ReadInput"}, {"argument", name}}}}}}});
            } else {
                const std::size_t buttons = std::max<std::size_t>(1, (s.kind >> 1) & 3);
                const std::size_t right = (s.kind >> 3) & 3;
                json answers = json::array();
                for (std::size_t b = 0; b < buttons; ++b) {
                    const std::string answer = "a" + std::to_string(b);
                    json entry = {{"name", answer}};
                    if (b == right)
                        entry["right"] = true;
                    else
                        entry["failedClip"] = failedClip(i, s, ownFailed);
                    answers.push_back(entry);
                    controls.push_back(
                        {{"name", "B" + std::to_string(b)},
                         {"components",
                          {{{"type", "Button"},
                            {"onClick", {{"target", "Episode"}, {"op", "Answer"}, {"argument", name + "/" + answer}}}},
                           {{"type", "Label"}, {"text", text(i * 3 + b)}}}}});
                }
                stage["answers"] = answers;
            }
            if (ownFailed)
                clips.push_back(clip("F" + std::to_string(i), s.length & 0x80 ? 0.5 : 1.0, false));
            prompts.push_back({{"name", "P" + std::to_string(i)}, {"children", controls}});
            stages.push_back(stage);
        }
        clips.push_back(clip("End", 1.0, false));
        static const char* const kOffline[] = {"Episode/Hud/Ad", "Episode/Hud/Ad",    "Episode/Hud/Ad",
                                               "Episode/Hud/Ad", "Episode/Hud/Ad",    "Episode",
                                               "Episode/Hud",    "Episode/Prompts/P0"};
        json player = {{"type", "EpisodePlayer"},
                       {"stages", stages},
                       {"endClip", "Episode/Clips/End"},
                       {"adsObject", kOffline[(m_bytes.at(1) >> 1) & 7]},
                       {"storeLinkUrl", "https://play.google.com/store/apps/details?id=com.example.fuzz"}};
        json hud = json::array({
            {{"name", "Menu"},
             {"components",
              {{{"type", "MainMenu"}, {"adsObject", "Episode/Hud/Ad"}},
               {{"type", "Button"}, {"onClick", {{"target", "Episode/Hud/Menu"}, {"op", "openMenu"}}}},
               {{"type", "Label"}, {"text", "Menu"}}}}},
            {{"name", "Ad"}, {"components", {{{"type", "Label"}, {"text", "AD"}}}}},
            {{"name", "Help"},
             {"components",
              {{{"type", "Button"}, {"onClick", {{"target", "Episode"}, {"op", "helpBtn"}}}},
               {{"type", "Label"}, {"text", "Hint"}}}}},
            {{"name", "Store"},
             {"components",
              {{{"type", "Button"}, {"onClick", {{"target", "Episode"}, {"op", "openlink"}}}},
               {{"type", "Label"}, {"text", "Get the app"}}}}},
        });
        json episode = {{"name", "Episode"},
                        {"components", {player}},
                        {"children",
                         {{{"name", "Clips"}, {"children", clips}},
                          {{"name", "Prompts"}, {"children", prompts}},
                          {{"name", "Hints"}, {"children", hints}},
                          {{"name", "Hud"}, {"children", hud}}}}};
        return json{{"name", "tape4"}, {"objects", {episode}}}.dump(1);
    }

private:
    static json clip(const std::string& name, double seconds, bool first) {
        json components = {{"type", "ClipPlayer"},
                           {"source", "f/" + name + ".mp4"},
                           {"duration", seconds},
                           {"subtitle", "Clip " + name + " \\N."}};
        if (first)
            components["playOnAwake"] = true;
        return {{"name", name}, {"shown", first}, {"components", {components}}};
    }

    /// A wrong answer's failed clip, as the stage's byte 0 says; `own` is set when it is the stage's own one.
    std::string failedClip(std::size_t i, const Stage& s, bool& own) const {
        switch ((s.kind >> 5) & 3) {
        case 2:
            if (i > 0 && (m_stages[0].kind >> 5 & 3) < 2)
                return "Episode/Clips/F0"; // shared with stage 1's
            break;
        case 3:
            return "Episode/Clips/C" + std::to_string(i); // a main clip: refused at load
        default:
            break;
        }
        own = true;
        return "Episode/Clips/F" + std::to_string(i);
    }

    [[nodiscard]] std::optional<std::string> hintOf(std::size_t i) const {
        switch (m_stages[i].hint % 12) {
        case 4:
            return std::nullopt;
        case 5:
            return "Episode/Hud";
        case 6:
            return "Episode";
        case 7:
            return "Episode/Prompts/P" + std::to_string(i);
        case 8:
            return "Episode/Prompts/P" + std::to_string((i + 1) % m_count);
        case 9:
            return "Episode/Clips/C" + std::to_string(i);
        case 10:
            return "Episode/Hud/Help";
        case 11:
            return "Episode/Prompts";
        default:
            return "Episode/Hints/H" + std::to_string(i);
        }
    }

    /// What the story file names a clip of the scene by ("Episode/Clips/F0": "F0").
    static std::string clipName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    /// A text on one line of a story file (a line break in a label becomes a space).
    static std::string oneLine(std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }

    [[nodiscard]] std::string text(std::size_t i) const {
        return labelTexts()[m_bytes.rest(m_count, i) % labelTexts().size()];
    }

    static std::size_t codePoints(const std::string& word) {
        std::size_t n = 0;
        for (const char c : word)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    }

    const Bytes& m_bytes;
    std::size_t m_count;
    std::vector<Stage> m_stages;
};

std::string readSource(const std::string& path) {
    std::ifstream in(std::string(TAPES_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The launch and menu scenes and the settings of the data episode fixture, read once (its build list is the
/// episode's to give).
const std::vector<PackedFile>& fixtureFiles() {
    static const std::vector<PackedFile> files = {
        {"services.json", readSource("tests/data/data_episode_fixture/services.json")},
        {"scenes/launch.json", readSource("tests/data/data_episode_fixture/scenes/launch.json")},
        {"scenes/menu.json", readSource("tests/data/data_episode_fixture/scenes/menu.json")},
    };
    return files;
}

void checkLines(const std::string& text, const char* what) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        tapes::fuzz::checkPrintable(std::string_view(text).substr(start, end - start), what);
        start = end + 1;
    }
}

/// Nothing of the data outside DOT's quoted strings: what is left between them is the graph's own syntax.
void checkDot(const std::string& dot) {
    bool quoted = false;
    for (std::size_t i = 0; i < dot.size(); ++i) {
        const char c = dot[i];
        if (quoted) {
            if (c == '\\')
                ++i; // an escaped character, the quote included
            else if (c == '"')
                quoted = false;
            else if (c == '\n')
                finding("a line break inside a DOT string: " + dot.substr(i > 200 ? i - 200 : 0, 400));
            continue;
        }
        if (c == '"') {
            quoted = true;
            continue;
        }
        const bool syntax = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            std::string_view(" \n_.#-=,;[]{}>").find(c) != std::string_view::npos;
        if (!syntax)
            finding(std::string("data outside the DOT's quoted strings at '") + c +
                    "': " + dot.substr(i > 200 ? i - 200 : 0, 400));
    }
    if (quoted)
        finding("a DOT string that does not end");
}

/// The way on from each state of `graph` to the end by the fewest moves: the edge to take, by state (none where
/// the end cannot be reached).
std::map<std::size_t, std::size_t> waysToTheEnd(const author::ExploreGraph& graph) {
    std::map<std::size_t, std::size_t> way;
    std::multimap<std::size_t, std::size_t> into; // state -> edges into it
    std::deque<std::size_t> todo;
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        const author::ExploreEdge& edge = graph.edges[e];
        if (edge.to)
            into.emplace(*edge.to, e);
        else if (edge.move.kind == author::ExploreMove::Kind::Wait && edge.effects.scene && !way.count(edge.from)) {
            way[edge.from] = e; // the story's own end
            todo.push_back(edge.from);
        }
    }
    while (!todo.empty()) {
        const std::size_t state = todo.front();
        todo.pop_front();
        const auto [first, last] = into.equal_range(state);
        for (auto it = first; it != last; ++it) {
            const std::size_t from = graph.edges[it->second].from;
            if (way.emplace(from, it->second).second)
                todo.push_back(from);
        }
    }
    return way;
}

/// Plays one episode as the explorer does, for random play and the explorer's ways on.
class Player {
public:
    Player(tapes::app::FreshRuns& runs, int scene) : m_engine(runs.next()) {
        m_engine.traceEvents().events().add([this](const engine::TraceEvent& event) {
            if (event.kind == engine::TraceKind::SceneLoaded) {
                ++m_loads;
                m_loaded = std::atoi(std::string(event.text).c_str());
            }
        });
        m_engine.start(0);
        m_engine.advance(author::ExploreLimits{}.setUpSeconds);
        m_engine.loadScene(scene);
        m_engine.runFrame();
        m_loads = 0;
    }

    [[nodiscard]] bool left() const { return m_loads > 0; }
    [[nodiscard]] int loaded() const { return m_loaded; }
    engine::Engine& engine() { return m_engine; }

    /// Carries out `move`; false when its control is not there to use.
    bool apply(const author::ExploreMove& move) {
        if (move.kind == author::ExploreMove::Kind::Wait) {
            author::exploreWait(m_engine, author::ExploreLimits{}.restSeconds, m_loads);
            return true;
        }
        engine::SceneObject* object = m_engine.find(move.path);
        if (!object || !object->isActive())
            return false;
        if (move.kind == author::ExploreMove::Kind::Click) {
            auto* button = object->getComponent<engine::Button>();
            if (!button || !button->m_interactable)
                return false;
            m_engine.dispatchInput([button] { button->click(); });
        } else {
            auto* field = object->getComponent<engine::TextField>();
            if (!field)
                return false;
            m_engine.dispatchInput([field, text = move.text] {
                field->setText(text);
                field->submit();
            });
        }
        return true;
    }

    /// The explored state this moment is, by what is shown and playing; none when the explorer never saw it.
    std::optional<std::size_t> stateIn(const author::ExploreGraph& graph) {
        std::vector<std::string> shown;
        std::vector<std::string> playing;
        (void)author::exploreStateKey(m_engine, false, &shown, &playing);
        for (std::size_t s = 0; s < graph.states.size(); ++s)
            if (graph.states[s].shown == shown && graph.states[s].playing == playing)
                return s;
        return std::nullopt;
    }

private:
    engine::Engine& m_engine;
    std::uint64_t m_loads = 0;
    int m_loaded = -1;
};

std::string routeOf(const author::ExploreGraph& graph, const std::vector<author::ExploreMove>& moves) {
    std::string text;
    for (const auto& move : moves)
        text += (text.empty() ? "" : ", ") + author::describeMove(graph, move);
    return text.empty() ? "the start" : text;
}

/// "explore: ok" holds: from a few explored states, after a few random moves, the explorer's way on reaches the end.
void playAtRandom(tapes::app::FreshRuns& runs, const author::ExploreGraph& graph, int scene, int endScene,
                  const Bytes& bytes, std::size_t stages) {
    const auto way = waysToTheEnd(graph);
    for (std::size_t start = 0; start < kRandomStarts; ++start) {
        const std::size_t state =
            (bytes.at(1) >> 4) * 7 + start * 13 + bytes.rest(stages, 40 + start) % graph.states.size();
        Player player(runs, scene);
        std::vector<author::ExploreMove> played;
        const std::size_t target = state % graph.states.size();
        bool there = true;
        for (const std::size_t edge : author::exploreRoute(graph, target)) {
            played.push_back(graph.edges[edge].move);
            there = there && player.apply(played.back());
        }
        // A state is reached again by its route only where the moment it is reached at does not matter: two
        // moments of one state can differ in what the clock brings first (a hint's four seconds against a clip's
        // end), and its route may then lead elsewhere. Play starts only from a state it reached as the explorer did.
        if (!there || player.left() || player.stateIn(graph) != target)
            continue;
        // Random moves among those of the state each leads to (as the explorer lists them), while play is in a
        // state the explorer knows.
        for (std::size_t m = 0; m < kRandomMoves && !player.left(); ++m) {
            const auto at = player.stateIn(graph);
            if (!at)
                break;
            const auto& moves = graph.states[*at].moves;
            if (moves.empty())
                break;
            const std::uint8_t pick = bytes.rest(stages, 50 + start * kRandomMoves + m);
            if (pick % 4 == 3)
                break; // fewer moves this time
            played.push_back(graph.edges[moves[pick % moves.size()]].move);
            (void)player.apply(played.back());
        }
        if (player.left())
            continue; // the end itself, or the menu button: the player has left the story
        // On to the end: the explorer's way from each state it knows, and where that move does not change what is
        // shown and playing (the explorer tried it at another moment of the state: a clip ended as it was made),
        // or play is somewhere the explorer did not see, time passes instead.
        const std::size_t budget = 2 * graph.states.size() + 20;
        for (std::size_t steps = 0; !player.left(); ++steps) {
            if (steps > budget)
                finding("explore: ok, but play did not reach the end from where it went, by " + routeOf(graph, played));
            const auto at = player.stateIn(graph);
            const auto next = at ? way.find(*at) : way.end();
            if (at && next == way.end())
                finding("explore: ok, but it found no way to the end from where play went, by " +
                        routeOf(graph, played));
            if (next != way.end()) {
                played.push_back(graph.edges[next->second].move);
                if (player.apply(played.back()) && (player.left() || player.stateIn(graph) != at))
                    continue;
            }
            played.push_back(author::ExploreMove{});
            (void)player.apply(played.back());
        }
        if (player.loaded() != endScene)
            finding("explore: ok, but its way to the end loads scene " + std::to_string(player.loaded()) +
                    " instead of the end's scene " + std::to_string(endScene) + ", by " + routeOf(graph, played));
    }
}

/// The route script, played line by line by the runner from the launch scene, ends in the scene the end loads.
void replayRoute(tapes::app::FreshRuns& runs, const std::string& script, int endScene) {
    checkLines(script, "a line of the route script");
    engine::Engine& e = runs.next();
    const auto player = tapes::app::runnerScriptPlayers()(e);
    e.start(0);
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        try {
            player->play(line);
        } catch (const std::exception& error) {
            finding("the route script does not play again at \"" + line + "\": " + error.what() + "\n" + script);
        }
    }
    if (e.sceneIndex() != endScene)
        finding("the route script ends in scene " + std::to_string(e.sceneIndex()) + ", not the end's scene " +
                std::to_string(endScene) + "\n" + script);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    Episode episode(bytes);
    std::vector<PackedFile> files = fixtureFiles();
    if (episode.asStory()) {
        files.push_back(
            {"build.json", R"({"scenes": ["scenes/launch.json", "scenes/menu.json", "scenes/tape4.tape"]})"});
        files.push_back({"layouts/tape.json", readSource("data/layouts/tape.json")});
        files.push_back({"scenes/tape4.tape", episode.story()});
    } else {
        files.push_back({"build.json", readSource("tests/data/data_episode_fixture/build.json")});
        files.push_back({"scenes/tape4.json", episode.scene()});
    }
    const auto dataDir = tapes::fuzz::scratchFolder() / "data";
    tapes::fuzz::writeFolder(dataDir, files);
    // Replaying one input, TAPES_FUZZ_DATA=DIR keeps the data folder it made there (for `tapes explore --data DIR`).
    if (const char* keep = std::getenv("TAPES_FUZZ_DATA"); keep && *keep)
        tapes::fuzz::writeFolder(keep, files);

    // `tapes check`: the load, then the story checks.
    engine::GameClock clock;
    engine::Trace trace;
    std::shared_ptr<tapes::app::Services> services = tapes::app::makeServices(dataDir.string(), clock, trace);
    engine::Registry registry;
    tapes::app::registerAllTypes(registry, services);
    static tapes::fuzz::FixedDurationProbe probe;
    auto dataSet =
        std::make_shared<engine::DataSet>(registry, std::make_shared<engine::DirectoryDataSource>(dataDir.string()),
                                          (dataDir / "media").string(), &probe);
    try {
        dataSet->loadBuildList();
        dataSet->checkAll(true);
    } catch (const engine::DataError& error) {
        tapes::fuzz::checkPrintable(engine::shownValue(error.what(), engine::kShownLineLimit), "a data error");
        if (tapes::fuzz::showing())
            std::fprintf(stderr, "refused: %s\n", error.what());
        return 0;
    }
    const int scene = dataSet->findScene("tape4");
    std::vector<engine::DataError> softLocks;
    try {
        softLocks = author::checkStories(*dataSet);
    } catch (const engine::DataError& error) {
        finding(std::string("the story checks threw on data that loads: ") + error.what());
    }
    for (const engine::DataError& lock : softLocks) {
        tapes::fuzz::checkPrintable(engine::shownValue(lock.what(), engine::kShownLineLimit), "a story check");
        if (tapes::fuzz::showing())
            std::fprintf(stderr, "soft-lock: %s\n", lock.what());
    }

    // `tapes explore`, `--json`, `graph` and `--route`, with small limits.
    tapes::app::FreshRuns runs(dataSet, services, 5489u, false);
    author::ExploreLimits limits;
    limits.maxStates = kMaxStates;
    limits.maxRuns = kMaxRuns;
    author::ExploreGraph graph;
    author::ExploreReport report;
    try {
        graph = author::exploreScene(runs.fresh(), scene, limits);
        const author::ExploreTiming timing = author::timingOf(graph);
        const author::ExploreGraph timed = author::exploreTimes(runs.fresh(), scene, timing, limits);
        report = author::analyseExploration(graph, &timed);
    } catch (const std::exception& error) {
        finding(std::string("explore failed: ") + error.what());
    }
    std::ostringstream text;
    author::printExploreText(graph, report, text);
    checkLines(text.str(), "a line of the report");
    if (tapes::fuzz::showing())
        std::fprintf(stderr, "%s", text.str().c_str());
    const bool ok = report.ok(graph);
    if ((text.str().find("explore: ok\n") != std::string::npos) != ok)
        finding("the text report's verdict is not the report's");
    try {
        const json parsed = json::parse(author::exploreJson(graph, report));
        if (parsed.at("ok") != ok)
            finding("the JSON report's verdict is not the report's");
    } catch (const json::exception& error) {
        finding(std::string("the JSON report does not parse: ") + error.what());
    }
    checkDot(author::exploreDot({{&graph, &report}}));

    // The route, and play at random, hold the episode to what explore says of it once `tapes check` passes it: data
    // that the story checks refuse (a hint that hides the help button itself, ...) is only run through them.
    const int endScene = 1; // the episode's end returns to the menu
    if (report.shortest) {
        std::string script;
        try {
            script = author::exploreRouteScript(runs.fresh(), tapes::app::runnerScriptPlayers(), graph,
                                                *report.shortest, limits);
        } catch (const std::exception& error) {
            if (softLocks.empty())
                finding(std::string("no route script though the end is reached: ") + error.what());
        }
        if (!script.empty())
            replayRoute(runs, script, endScene);
    }
    if (ok && softLocks.empty())
        playAtRandom(runs, graph, scene, endScene, bytes, episode.count());
    return 0;
}
