// The explorer behind `tapes explore` and `tapes graph`: it plays a story scene through the engine along every
// route there is, and tells what it found.
//
// A state is what decides the story's future (explore_state.h: what the player can see and do, and what the clock
// will bring; a still picture left up is not part of it). Two moments with the same state are one, so a chain of
// independent stages adds states instead of multiplying them.
//
// The moves from a state: press each shown button that can be pressed; type into each shown text field each text
// its bound component names as accepted (engine::AnswerKey), a wrong word of the gate length, a word of another
// length and the empty text; and wait: let game time pass, clip ends, hint ends and service events alike, jumping
// from one due moment to the next (Engine::nextDueTime), until the state changes, a scene loads, or nothing has
// changed for ExploreLimits::restSeconds.
//
// Each move from each state is tried once. The engine cannot be copied (its routines are coroutines), so one engine
// walks the story: after a move it is in the state the move led to, and goes on from there; when that state has
// nothing left to try it is taken to the nearest state that has, and only when none can be reached so does a fresh
// engine start from scene 0 (every run is the game as it plays). A state's key leaves out when its waiting work is
// due (else every frame would be a state of its own), so one state stands for moments where a hint's end or a
// clip's end comes first, and a move found from one of them may lead elsewhere from another. The walk goes by ways
// that play as they say from where they start: a known move from a quiet state (nothing playing, nothing waiting
// on the clock: all its moments are alike), a wait where only one thing is to come, or the moves that first
// reached a state played again from the quiet moment before them (or from the fresh start); a short way of other
// moves only when there is none, and when it leads elsewhere the walk goes on from there. A move that loads another
// scene ends its route: by waiting (the story's own end, when its last clip ends) it reaches the end; by a control
// (the menu button) the player leaves. The engine holds the load (Engine::setSceneLoadHold), notes where the route
// left, and goes on in the scene from the state it is in. Each state's moves are timed from the moment its quickest
// route reaches it, however much later in its clips the engine tried them.
//
// Routes are timed on a second walk (exploreTimes) whose states also hold where each playing clip is, so that
// their game seconds are exact; there a move is tried only from the very moment its state was reached (or, for a
// wait, any moment after it at which nothing changed), and moves that change nothing to be seen are left out, as
// are presses at a moment that a wait reached by only letting some of the playing clips end (the same press before
// the wait does the same, sooner; after the last clip's end, but for clips that loop, it is tried again).
#pragma once

#include "author/explore_state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tapes::engine {
class DataSet;
class Engine;
class SceneObject;
} // namespace tapes::engine

namespace tapes::author {

struct ExploreMove {
    enum class Kind { Wait, Click, Type };
    Kind kind = Kind::Wait;
    std::string path; ///< the control's object path (Click, Type)
    std::string text; ///< what is typed (Type)
    /// What a typed text stands for when it is not one the field's component named as accepted: "a wrong word of
    /// 5 characters", "a word of 6 characters", "the empty text"; empty for an accepted one.
    std::string probe;
};

/// What a move did, from the trace of its run.
struct ExploreEffects {
    double seconds = 0.0;             ///< game time the move took
    std::vector<std::string> started; ///< clips started, by object path, in order
    std::vector<std::string> ended;   ///< clips that reached their end
    std::vector<std::string> shown;   ///< objects shown
    std::vector<std::string> hidden;  ///< objects hidden
    std::vector<std::string> errors;  ///< error lines logged
    std::optional<int> scene;         ///< the scene the move loaded, if it loaded one (the route ends there)
    std::string sceneName;
};

struct ExploreEdge {
    std::size_t from = 0;
    std::optional<std::size_t> to; ///< the state reached; none when the move loaded another scene
    ExploreMove move;
    ExploreEffects effects;
};

struct ExploreState {
    std::vector<std::string> shown;   ///< shown objects that count (explore_state.h), by path, in data order
    std::vector<std::string> playing; ///< playing clips, by path
    double reachedAt = 0.0;           ///< game seconds after the scene loaded, by the quickest route found
    /// The last edge of that route (none for the start): exploreRoute(graph, state) gives the whole of it.
    std::optional<std::size_t> via;
    std::vector<std::size_t> moves; ///< the edges out of this state, in the order of its moves
    bool explored = true;           ///< every move from it was tried (false only when the walk stopped first)
};

/// A shown control the explorer used.
struct ExploreControl {
    bool textField = false;
    std::string label;             ///< a button's label text, or empty
    bool answersNamed = false;     ///< a text field whose bound component named the texts it accepts
    std::vector<std::string> ways; ///< "@Operation" of each bound call
};

struct ExploreClip {
    std::string path;
    double duration = 0.0;
    std::string subtitle;
};

/// The work a walk did.
struct ExploreWork {
    std::uint64_t steps = 0;      ///< engine frames run, on every engine of the walk
    std::size_t runs = 0;         ///< engines started from scene 0
    std::size_t movesApplied = 0; ///< moves carried out, those tried and those that took the engine somewhere
    double seconds = 0.0;         ///< wall seconds
};

/// Everything one exploration found.
struct ExploreGraph {
    int scene = 0;
    std::string sceneName;
    std::vector<std::string> storyComponents; ///< "Episode1Manager on Episode"
    std::vector<ExploreClip> clips;           ///< every clip player of the scene, in data order
    ExploreEffects start;                     ///< what loading the scene did
    std::vector<ExploreState> states;         ///< states[0] is the start
    std::vector<ExploreEdge> edges;
    std::map<std::string, ExploreControl> controls;
    std::map<std::string, std::string> firstLabel; ///< the first shown label text under an object, by path
    /// What the help button shows at each stage, by the path of the stage's prompt: the text of its hint (the
    /// longest label under the hint object), from the story's outline (AnswerKey::describeStory).
    std::map<std::string, std::string> hints;
    bool complete = true; ///< false when the walk stopped at one of its limits (ExploreLimits)
    std::string stopped;  ///< which limit stopped it, as a person reads it ("more than 20000 states")
    ExploreWork work;
};

/// How far a walk has got, for a person waiting on a long one.
struct ExploreProgress {
    int scene = 0;
    std::string sceneName;
    bool timing = false;        ///< the second walk, which times routes
    std::size_t states = 0;     ///< states found so far
    std::size_t unexplored = 0; ///< of those, states with moves not yet tried
    ExploreWork work;
};

struct ExploreLimits {
    /// Game time the launch scene runs before the story scene is loaded (the ad manager starts its services, as
    /// a player looks at the title card before opening an episode).
    double setUpSeconds = 2.0;
    /// A wait that changes nothing for this long (game seconds) leaves the state as it is: it is at rest.
    double restSeconds = 600.0;
    /// Each of these bounds stops a walk, whatever the story's shape: past this many states,
    std::size_t maxStates = 20000;
    /// this many engine frames on all its engines (a chain of 1,000 stages takes about 70,000),
    std::uint64_t maxSteps = 2000000;
    /// this many engines started from scene 0 (each builds the scenes anew, the dearest work of a walk, in few frames:
    /// the shipped episodes take at most 13 a walk, a chain of 1,000 stages 6, the soft-locked hints of
    /// tests/data/soft_lock_hints_fixture some thousands on the walk that times routes),
    std::size_t maxRuns = 20000;
    /// or this many wall seconds (0: no bound). The graph then says it is not complete and why.
    double maxSeconds = 0.0;
    /// Called once the walk has worked `progressAfter` wall seconds, and every `progressEvery` seconds after that.
    std::function<void(const ExploreProgress&)> progress;
    double progressAfter = 2.0;
    double progressEvery = 2.0;
    /// The wall clock the bounds and the progress read, in seconds; empty: the system's steady clock. (Game time
    /// never comes from it.)
    std::function<double()> wallClock;
};

/// A fresh engine for each run, not started; the one handed out before must be gone by then (the services are
/// renewed for each, see app::FreshRuns).
using FreshEngine = std::function<engine::Engine&()>;

/// Explores the scene with build index `scene`. Each run starts the engine at scene 0, lets it run
/// `setUpSeconds` and loads `scene` (a story at scene 0 starts at once). Throws std::runtime_error when a route
/// cannot be replayed the same way (the game is not deterministic), engine::DataError for bad data.
[[nodiscard]] ExploreGraph exploreScene(const FreshEngine& freshEngine, int scene, const ExploreLimits& limits = {});

/// What the second walk, the one that times routes, leaves out.
struct ExploreTiming {
    /// Controls not pressed: those shown in every state (ExploreReport::sideControls), and those that did nothing but
    /// load another scene wherever the first walk pressed them (timingOf).
    std::set<std::string> leftOut;
};

/// The same walk with a finer state: where each playing clip is counts too, so that every route's game seconds
/// are exact (two routes that meet in one state otherwise share what comes after, timed from the first), and
/// without the controls in `timing.leftOut` (the help button's hints would give a state for every frame).
[[nodiscard]] ExploreGraph exploreTimes(const FreshEngine& freshEngine, int scene, const ExploreTiming& timing,
                                        const ExploreLimits& limits = {});

/// The edges of the quickest route found from the start to `state`.
[[nodiscard]] std::vector<std::size_t> exploreRoute(const ExploreGraph& graph, std::size_t state);

/// The explorer's wait: lets game time pass, from one due moment to the next, until the state changes
/// (StateLook::digest, with `look` when given), a scene loads (the caller's count of scene loads, `sceneLoads`, grows
/// while it runs) or nothing has changed for `restSeconds`.
void exploreWait(engine::Engine& e, double restSeconds, const std::uint64_t& sceneLoads, StateLook* look = nullptr);

// ---- What the graph says ----

/// A route's moves and game seconds.
struct ExploreRoute {
    double seconds = 0.0;
    std::vector<ExploreMove> moves;
    std::vector<double> moveSeconds; ///< of each move
    bool atLeast = false;            ///< the longest-route search stopped at its budget: there may be a longer one
};

struct ExploreAnswer {
    std::string control; ///< the control's path
    std::string answer;  ///< a button's label (or object name), or the typed text
    bool typed = false;  ///< typed into a text field
    std::string probe;   ///< what the typed text stands for (ExploreMove::probe)
    enum class Result { MovesOn, Fails, Ignored, Leaves, Other } result = Result::Other;
    std::vector<std::string> to; ///< clips it starts, or the prompt it shows, or the scene it loads
};

struct ExplorePrompt {
    std::string path;
    std::string text;                   ///< its first label text
    std::set<std::string> after;        ///< the clips whose end shows it
    std::vector<ExploreAnswer> answers; ///< one per distinct control and answer, in the order first tried
};

struct ExploreLooseEnd {
    std::size_t state = 0;      ///< a state of the part of the graph the player cannot leave (but by the menu)
    std::size_t stateCount = 0; ///< how many states that part has
    std::string at;             ///< the clip or prompt the story is at there
    std::vector<std::string> shownPrompts;
};

/// A control shown in every state: the help button, the store link, the menu. Not part of routes.
struct ExploreSideControl {
    std::string path;
    std::string label;
    std::set<std::string> shows;    ///< objects its presses showed
    std::set<std::string> starts;   ///< clips its presses started
    std::set<std::string> leavesTo; ///< scenes it loaded ("1 menu")
};

struct ExploreReport {
    std::vector<std::string> reached;           ///< clips that started on some route, in data order
    std::vector<std::string> unreached;         ///< clips that never started
    std::map<std::string, double> firstStarted; ///< game seconds by the quickest route, by clip
    std::vector<ExplorePrompt> prompts;
    std::vector<ExploreSideControl> sideControls;
    std::vector<ExploreLooseEnd> looseEnds;
    std::optional<ExploreRoute> shortest;                    ///< to the end; none when no route reaches it
    std::optional<ExploreRoute> longest;                     ///< to the end, no state entered and no clip started twice
    std::set<std::string> endScenes;                         ///< what the end loads ("1 menu")
    std::vector<std::pair<std::size_t, std::string>> errors; ///< error lines logged, with the edge that logged them
    std::set<std::string> promptPaths;
    std::map<std::size_t, std::string> position; ///< the clip or prompt each state is at
    /// States the walk found but stopped before trying all their moves (never loose ends: where they lead is not
    /// known, nor is it for the states that lead only to them).
    std::size_t notExplored = 0;

    /// No loose end, no clip that cannot be reached, no error logged, explored in full.
    [[nodiscard]] bool ok(const ExploreGraph& graph) const {
        return graph.complete && looseEnds.empty() && unreached.empty() && errors.empty() && shortest.has_value();
    }
};

/// What `graph` says; the routes to the end come from `timed` (exploreTimes) where it reaches the end, else from
/// `graph`.
[[nodiscard]] ExploreReport analyseExploration(const ExploreGraph& graph, const ExploreGraph* timed = nullptr);
/// The controls shown in every state of `graph`, which do not move the story on (ExploreReport::sideControls).
[[nodiscard]] std::set<std::string> sideControlPaths(const ExploreGraph& graph);
/// What the walk that times the routes of `graph`'s scene leaves out: the side controls (sideControlPaths), and the
/// controls every press of which on `graph` loaded another scene (the menu button where a hint hides it, so that it
/// is not shown throughout). A route ends where a control loads a scene, and no route to the end or to a prompt
/// goes through one; pressed at every moment of every playing clip, each would lose the engine (that moment is
/// gone) and cost a run from scene 0.
[[nodiscard]] ExploreTiming timingOf(const ExploreGraph& graph);
/// The prompts of `graph` (ExploreReport::promptPaths): what analyseExploration finds, without the rest of it.
[[nodiscard]] std::set<std::string> explorePromptPaths(const ExploreGraph& graph);

/// "wait", "click \"Right door\"", "type \"apple\"" (as a person reads a route).
[[nodiscard]] std::string describeMove(const ExploreGraph& graph, const ExploreMove& move);

/// The report as text, for a person.
void printExploreText(const ExploreGraph& graph, const ExploreReport& report, std::ostream& out);
/// The report as one JSON object.
[[nodiscard]] std::string exploreJson(const ExploreGraph& graph, const ExploreReport& report);
/// The story as a Graphviz digraph: clips as boxes with their first line, prompts as hexagons with their question and
/// hint, answers as labelled edges, failed clips looping back to their prompt (one that several prompts share drawn
/// beside each), the end and the menu as sinks, unreachable clips and loose ends marked. Several explorations go in
/// one digraph, a cluster each.
[[nodiscard]] std::string exploreDot(const std::vector<std::pair<const ExploreGraph*, const ExploreReport*>>& graphs);

// ---- The shortest route as a script ----

/// How long past a change of state a route's script waits before its next move, as a player reacts (`wait` lines
/// give whole seconds where that reaches the same state).
constexpr double kRouteReactionSeconds = 1.0;

/// Plays the lines of a runner script on one engine as `tapes run --headless` plays them. The route writer plays
/// every line it writes through one, so that a route script plays the way it reads; the app gives it the headless
/// runner (the author's tools know no runner of their own).
class ScriptPlayer {
public:
    virtual ~ScriptPlayer() = default;
    /// Plays one line. Throws std::runtime_error saying why when it cannot be carried out or does not hold.
    virtual void play(const std::string& line) = 0;
    /// The shown control that `click TARGET` (a text field: `type TARGET ...`) would use, or null for none.
    [[nodiscard]] virtual engine::SceneObject* findControl(const std::string& target, bool textField) = 0;
};

/// A script player on a fresh engine that has not started yet (the route writer starts it at scene 0 once it has
/// its player, so that the player sees the launch). What it prints is not needed.
using MakeScriptPlayer = std::function<std::unique_ptr<ScriptPlayer>(engine::Engine& engine)>;

/// `route` (the shortest route to the end of `graph`'s scene, analyseExploration) as a script of the runner's
/// commands, what `tapes explore --scene N --route` prints: from the launch scene the set-up wait, then the shown
/// buttons that load one scene after another up to the story's (found by pressing each: the menu's button of the
/// episode; a button in a list below its fold is first brought into view by the runner's `scroll LIST ROWS`, as a
/// player scrolls the menu by wheel), `expect scene N` after each load, then the route's answers, each wait as long as
/// the game takes to its next change plus kRouteReactionSeconds, and `expect scene N` for the scene the end loads. Each
/// line is played on a fresh engine as it is written, through `makePlayer`'s players, so the script plays as it reads.
/// Throws std::runtime_error when no button shown (or scrolled into view) leads from the launch scene to the story's
/// scene, the route does not play again so, or writing it takes more engine steps or wall seconds than `limits` allow.
[[nodiscard]] std::string exploreRouteScript(const FreshEngine& freshEngine, const MakeScriptPlayer& makePlayer,
                                             const ExploreGraph& graph, const ExploreRoute& route,
                                             const ExploreLimits& limits = {});

} // namespace tapes::author
