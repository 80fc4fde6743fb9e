#include "author/explore.h"

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_view.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace tapes::author {

namespace {

constexpr double kTimeEpsilon = 1e-9;
/// Two clip positions closer than this (seconds) are one: the key writes them to the microsecond.
constexpr double kPositionEpsilon = 1e-6;
/// A wait runs at most this many frames (a looping clip a twentieth of a second long, for ten minutes).
constexpr std::size_t kMaxWaitFrames = 20000;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
/// Navigations to a state that may go elsewhere before it is entered again from a fresh start: a miss costs the
/// walk nothing (it goes on from where the engine is), a fresh start costs a run from scene 0. Timing routes, a
/// miss loses the engine (a moment it does not know) and the next way is found from a fresh start, where the same
/// way plays the same again: the state is entered by its witness at the first miss.
constexpr int kMaxMisses = 20;
/// How many moves a way may take when a leg of it may play otherwise from the moment the engine is at (plan).
constexpr std::size_t kLooseReach = 4;
/// Waits an engine in a state the walk does not know makes to come to one it knows before it is given up.
constexpr int kWaitsToFindAState = 8;

/// Texts not in `taken`, `length` letters long: "qqqq", else "xxxx", ...
std::optional<std::string> wordNotIn(const std::set<std::string>& taken, std::size_t length) {
    for (char letter : std::string("qxzjkv")) {
        std::string word(length, letter);
        if (!taken.count(word))
            return word;
    }
    return std::nullopt;
}

std::string characters(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " character" : " characters");
}

/// The texts to try in a text field, each with what it stands for: each accepted one, a wrong word of each gate
/// length (of each accepted word's length when there is no gate), a word of another length, and the empty text.
std::vector<std::pair<std::string, std::string>> probeTexts(const std::vector<engine::TextAnswers>& answers) {
    std::vector<std::pair<std::string, std::string>> texts;
    std::set<std::string> accepted;
    std::set<std::size_t> lengths;
    for (const auto& named : answers) {
        for (const auto& word : named.accepted) {
            accepted.insert(word);
            texts.emplace_back(word, std::string());
            if (!named.length)
                if (auto length = engine::text::codePointCount(word))
                    lengths.insert(*length);
        }
        if (named.length)
            lengths.insert(*named.length);
    }
    if (lengths.empty())
        lengths.insert(4); // nothing named: a word, whatever it may be
    for (std::size_t length : lengths)
        if (length > 0)
            if (auto wrong = wordNotIn(accepted, length))
                texts.emplace_back(*wrong, (accepted.empty() ? "a word of " : "a wrong word of ") + characters(length));
    std::size_t other = *lengths.rbegin() + 1;
    while (lengths.count(other))
        ++other;
    if (auto wrong = wordNotIn(accepted, other))
        texts.emplace_back(*wrong, "a word of " + characters(other));
    texts.emplace_back(std::string(), "the empty text");
    std::vector<std::pair<std::string, std::string>> unique;
    for (auto& text : texts)
        if (std::none_of(unique.begin(), unique.end(), [&](const auto& u) { return u.first == text.first; }))
            unique.push_back(std::move(text));
    return unique;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void exploreWait(engine::Engine& e, double restSeconds, const std::uint64_t& sceneLoads, StateLook* look) {
    StateLook own;
    StateLook& looker = look ? *look : own;
    const std::uint64_t before = looker.digest(e);
    const std::uint64_t loads = sceneLoads;
    // A clip longer than the rest time plays to its end all the same.
    double horizon = e.now() + restSeconds;
    for (const auto& clip : engine::playingClips(e))
        horizon = std::max(horizon, e.now() + restSeconds + clip->duration() - clip->position());
    for (std::size_t frames = 0; frames < kMaxWaitFrames; ++frames) {
        const auto due = e.nextDueTime();
        if (!due || *due > horizon + kTimeEpsilon)
            return;
        e.advance(std::max(*due - e.now(), engine::Engine::kFrameStep));
        if (sceneLoads != loads || looker.digest(e) != before)
            return;
    }
}

std::vector<std::size_t> exploreRoute(const ExploreGraph& graph, std::size_t state) {
    std::vector<std::size_t> route;
    for (std::size_t s = state; graph.states.at(s).via;) {
        const std::size_t edge = *graph.states[s].via;
        route.push_back(edge);
        s = graph.edges[edge].from;
    }
    std::reverse(route.begin(), route.end());
    return route;
}

namespace {

/// What a hint object shows: the longest text of the labels under it (its text, not its heading).
std::string hintText(const engine::SceneObject& hint) {
    std::string text;
    if (const auto* label = hint.getComponent<engine::Label>())
        text = label->text();
    for (const auto& child : hint.children()) {
        std::string below = hintText(*child);
        if (below.size() > text.size())
            text = std::move(below);
    }
    return text;
}

/// Thrown inside the walk when one of its limits is reached.
struct Stop {
    std::string why;
};

class Explorer {
public:
    Explorer(const FreshEngine& freshEngine, int scene, const ExploreLimits& limits, const ExploreTiming* timing)
        : m_freshEngine(freshEngine), m_limits(limits), m_timing(timing) {
        m_graph.scene = scene;
        m_clock = m_limits.wallClock ? m_limits.wallClock : std::function<double()>(steadySeconds);
    }

    ExploreGraph run() {
        m_began = m_clock();
        m_nextProgress = m_began + m_limits.progressAfter;
        engine::Engine& first = freshStart(&m_graph.start);
        m_graph.sceneName = first.sceneName();
        first.sceneRoot().forEachInTree([&](engine::SceneObject& object) {
            if (const auto* clip = object.getComponent<engine::ClipPlayer>())
                m_graph.clips.push_back({object.path(), clip->duration(), clip->subtitle()});
            for (const auto& component : object.components())
                if (const auto* key = dynamic_cast<const engine::AnswerKey*>(component.get())) {
                    m_graph.storyComponents.push_back(component->type().name + " on " + object.path());
                    for (const auto& stage : key->describeStory().stages)
                        if (stage.prompt.object && stage.hint.object)
                            m_graph.hints.emplace(stage.prompt.object->path(), hintText(*stage.hint.object));
                }
        });
        m_at = addState(first, kNone);
        try {
            walk();
        } catch (const Stop& stop) {
            m_graph.complete = false;
            m_graph.stopped = stop.why;
        }
        retire();
        return finish();
    }

private:
    using SceneObject = engine::SceneObject;

    /// Later: timing routes, a control move not tried at a moment a wait reached while clips still play, because it
    /// could have been made, to the same end and sooner, before the wait (laterPresses).
    enum class Tried { No, Yes, Dropped, Later };

    struct Slot {
        ExploreMove move;
        Tried tried = Tried::No;
        std::size_t edge = kNone; // the edge it gave, if any
    };

    struct State {
        std::string key;
        std::string coarse; // timing routes: the key without positions (what "changes nothing to be seen" compares)
        std::vector<Slot> slots;
        std::size_t untried = 0;
        /// Where each playing clip was when the state was first reached.
        std::vector<std::pair<std::string, double>> positions;
        std::size_t witness = 0; // the history step at which it was first reached
        /// What the clock was to bring on its own when it was first reached (StateLook::pending): with nothing, the
        /// state is quiet, and every moment of it is like every other.
        std::size_t pending = 0;
        /// Where replaying the moves that first reached it begins (Step::from), and how many moves that is.
        std::size_t replayFrom = 0;
        std::size_t replayLength = 0;
        /// The key without its components' waiting routines, and whether it has any: a state whose routines end
        /// changing nothing else is the state without them (merged into it: `into`).
        std::string bare;
        bool waits = false;
        std::size_t into = kNone;
        std::vector<std::size_t> in; // the edges that lead to it
        ExploreState out;
    };

    /// One move carried out on an engine since its fresh start: replaying the chain from a root step reaches the
    /// same moment again.
    struct Step {
        std::size_t parent; // kNone for a fresh start
        std::size_t state;  // the state it was tried from; kNone for a fresh start, or a wait to come to a known state
        std::size_t slot;
        /// The last step of the chain, this one or one before, taken at a quiet moment (nothing playing, nothing
        /// waiting on the clock), or the fresh start: from any moment of that step's state, the chain's moves from
        /// there on play as they did.
        std::size_t from;
        std::size_t depth; // moves since the fresh start
    };

    /// One leg of a way through the known graph: a known edge, or the moves that first reached a state replayed.
    struct Hop {
        std::size_t edge = kNone;
        std::size_t replay = kNone; // the state they reach
    };

    /// Where the playing clips were when an edge's move was tried, and where they were when it arrived: with them
    /// the graph times each state's moves from the moment its quickest route reaches it.
    struct Timing {
        std::vector<std::pair<std::string, double>> before, after;
    };

    // ---- Engines ----

    /// A fresh engine at the moment the scene has loaded; what the load did goes to `effects`.
    engine::Engine& freshStart(ExploreEffects* effects) {
        retire();
        engine::Engine& e = m_freshEngine();
        m_engine = &e;
        ++m_graph.work.runs;
        m_effects = effects;
        e.traceEvents().events().add([this](const engine::TraceEvent& event) { record(event); });
        e.log().lines().add([this](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Error && m_effects)
                m_effects->errors.emplace_back(line);
        });
        if (m_graph.scene == 0) {
            e.start(0);
        } else {
            m_effects = nullptr; // the launch scene's own doings are not the story's
            e.start(0);
            e.advance(m_limits.setUpSeconds);
            m_effects = effects;
            e.loadScene(m_graph.scene);
            e.runFrame();
            if (e.sceneIndex() != m_graph.scene)
                throw std::runtime_error("the scene " + std::to_string(m_graph.scene) + " did not load");
        }
        if (effects)
            effects->scene.reset(); // loading the story scene is where routes start, not where one ends
        m_effects = nullptr;
        // From here on a load ends a route: noted, held, and the engine stays in the story's scene.
        e.setSceneLoadHold([this, &e](int index) {
            ++m_sceneLoads;
            if (m_effects) {
                m_effects->scene = index;
                m_effects->sceneName = e.data().scene(static_cast<std::size_t>(index)).name;
            }
            return true;
        });
        m_node = addStep(kNone, kNone, kNone);
        m_lost = false;
        m_fresh = true;
        m_at = m_states.empty() ? kNone : 0;
        m_lag = 0.0;
        return e;
    }

    /// Counts the work of the engine in hand and lets it go (the next fresh one replaces it).
    void retire() {
        if (m_engine)
            m_graph.work.steps += m_engine->frame();
        m_engine = nullptr;
        m_lost = true;
    }

    [[nodiscard]] std::uint64_t steps() const { return m_graph.work.steps + (m_engine ? m_engine->frame() : 0); }

    void record(const engine::TraceEvent& event) {
        if (event.kind == engine::TraceKind::SceneLoaded)
            ++m_sceneLoads;
        if (!m_effects)
            return;
        switch (event.kind) {
        case engine::TraceKind::ClipStarted:
            m_effects->started.emplace_back(event.path);
            break;
        case engine::TraceKind::ClipEnded:
            m_effects->ended.emplace_back(event.path);
            break;
        case engine::TraceKind::Shown:
            m_effects->shown.emplace_back(event.path);
            break;
        case engine::TraceKind::Hidden:
            m_effects->hidden.emplace_back(event.path);
            break;
        case engine::TraceKind::SceneLoaded: {
            const std::string text(event.text);
            const auto space = text.find(' ');
            m_effects->scene = std::stoi(text.substr(0, space));
            m_effects->sceneName = space == std::string::npos ? std::string() : text.substr(space + 1);
            break;
        }
        default:
            break;
        }
    }

    std::size_t addStep(std::size_t parent, std::size_t state, std::size_t slot) {
        const std::size_t id = m_steps.size();
        std::size_t from = id, depth = 0;
        if (parent != kNone) {
            depth = m_steps[parent].depth + 1;
            const bool quiet = state != kNone && !m_lost && m_at == state && StateLook::pending(*m_engine) == 0;
            from = quiet ? id : m_steps[parent].from;
        }
        m_steps.push_back({parent, state, slot, from, depth});
        return id;
    }

    // ---- States and moves ----

    [[nodiscard]] bool timing() const { return m_timing != nullptr; }

    std::string keyOf(engine::Engine& e, std::vector<std::string>* shown = nullptr,
                      std::vector<std::string>* playing = nullptr) {
        return m_look.key(e, timing(), shown, playing);
    }

    std::size_t addState(engine::Engine& e, std::size_t witness) {
        State state;
        const engine::FrameView& view = e.frameViewWithoutAhead(); // one look serves all below: nothing runs between
        state.key = m_look.key(view, timing(), &state.out.shown, &state.out.playing);
        if (timing())
            state.coarse = m_look.key(view);
        state.positions = StateLook::positions(view);
        state.bare = withoutWaits(state.key);
        state.waits = state.bare.size() != state.key.size();
        state.witness = witness == kNone ? m_node : witness;
        state.pending = StateLook::pending(e, view);
        state.replayFrom = m_steps[state.witness].from;
        const Step& from = m_steps[state.replayFrom];
        const bool fromStart = from.parent == kNone;
        state.replayLength = m_steps[state.witness].depth - from.depth + (fromStart ? 0 : 1);
        for (auto& move : listMoves(view))
            state.slots.push_back({std::move(move), Tried::No, kNone});
        state.untried = state.slots.size();
        m_untried += state.untried;
        const std::size_t id = m_states.size();
        m_byKey.emplace(state.key, id);
        m_ownState.emplace(state.key, id);
        m_missedInRun.push_back(0);
        if (fromStart)
            m_replayedFromStart.push_back(id);
        else
            m_replayedFrom[from.state].push_back(id);
        m_states.push_back(std::move(state));
        if (m_states.size() > m_limits.maxStates)
            throw Stop{"more than " + std::to_string(m_limits.maxStates) + " states"};
        return id;
    }

    /// `key` without the marks of waiting work ("\twaits TYPE").
    static std::string withoutWaits(const std::string& key) {
        static const std::string mark = "\twaits ";
        std::string out;
        std::size_t at = 0;
        for (std::size_t found; (found = key.find(mark, at)) != std::string::npos;) {
            out.append(key, at, found - at);
            at = key.find_first_of("\t\n", found + 1);
            if (at == std::string::npos)
                at = key.size();
        }
        out.append(key, at, std::string::npos);
        return out;
    }

    /// The moves from the state `e` is in, in data order; notes each control the first time it is seen.
    /// (The shown objects as the frame's description lists them: a button that can be pressed and a text field are
    /// controls, and the field's bound calls tell what it takes.)
    std::vector<ExploreMove> listMoves(const engine::FrameView& view) {
        std::vector<ExploreMove> moves;
        for (const engine::FrameView::Object& shown : view.objects()) {
            if (!(shown.button && shown.button->enabled) && !shown.field)
                continue;
            if (m_timing && m_timing->leftOut.count(shown.path))
                continue;
            const SceneObject& object = *shown.object;
            const std::string& path = shown.path;
            if (shown.button && shown.button->enabled) {
                noteControl(object, false);
                moves.push_back({ExploreMove::Kind::Click, path, {}, {}});
            }
            if (const auto* field = shown.field ? object.getComponent<engine::TextField>() : nullptr) {
                std::vector<engine::TextAnswers> answers;
                for (const auto* list : {&field->boundSubmitCalls(), &field->boundChangeCalls()})
                    for (const auto& call : list->calls)
                        if (auto component = call.component.lock())
                            if (const auto* key = dynamic_cast<const engine::AnswerKey*>(component.get()))
                                if (auto named = key->describeAnswers(call.operation, call.argument.value_or("")))
                                    answers.push_back(std::move(*named));
                ExploreControl& control = noteControl(object, true);
                control.answersNamed = control.answersNamed || !answers.empty();
                for (auto& [text, probe] : probeTexts(answers))
                    moves.push_back({ExploreMove::Kind::Type, path, std::move(text), std::move(probe)});
            }
        }
        moves.push_back({ExploreMove::Kind::Wait, {}, {}, {}});
        return moves;
    }

    ExploreControl& noteControl(const SceneObject& object, bool textField) {
        const std::string path = object.path();
        auto [it, added] = m_graph.controls.try_emplace(path);
        if (!added)
            return it->second;
        ExploreControl& control = it->second;
        control.textField = textField;
        if (const auto* button = object.getComponent<engine::Button>()) {
            control.label = button->labelText();
            for (const auto& call : button->boundCalls().calls)
                control.ways.push_back("@" + call.operation);
        }
        if (const auto* field = object.getComponent<engine::TextField>())
            for (const auto* list : {&field->boundSubmitCalls(), &field->boundChangeCalls()})
                for (const auto& call : list->calls)
                    control.ways.push_back("@" + call.operation);
        // The texts that tell what a prompt asks: the first shown label under each object up from the control.
        for (const SceneObject* node = &object; node && node->parent(); node = node->parent()) {
            const std::string nodePath = node->path();
            if (m_graph.firstLabel.count(nodePath))
                continue;
            if (const auto* label = node->findComponentInShown<engine::Label>(); label && !label->text().empty())
                m_graph.firstLabel.emplace(nodePath, label->text());
        }
        return control;
    }

    /// Carries out `move` on `e`. False when its control is not there to use (the engine is not where it was
    /// thought to be).
    bool apply(engine::Engine& e, const ExploreMove& move) {
        ++m_graph.work.movesApplied;
        if (move.kind == ExploreMove::Kind::Wait) {
            exploreWait(e, m_limits.restSeconds, m_sceneLoads, &m_look);
            return true;
        }
        SceneObject* object = e.find(move.path);
        if (!object || !object->isActive())
            return false;
        if (move.kind == ExploreMove::Kind::Click) {
            auto* button = object->getComponent<engine::Button>();
            if (!button)
                return false;
            e.dispatchInput([button] { button->click(); });
        } else {
            auto* field = object->getComponent<engine::TextField>();
            if (!field)
                return false;
            e.dispatchInput([field, text = move.text] {
                field->setText(text);
                field->submit();
            });
        }
        return true;
    }

    // ---- The walk ----

    void walk() {
        while (m_untried > 0) {
            checkLimits();
            if (m_lost)
                freshStart(nullptr);
            auto work = findWork();
            // Nothing near by ways that play as they say from this moment: on to what the clock brings.
            if (!work && !m_fresh && !timing() && StateLook::pending(*m_engine) > 0 && waitOn())
                continue;
            if (!work) {
                if (m_fresh)
                    throw std::runtime_error("the walk cannot reach the states it has left to explore");
                freshStart(nullptr);
                continue;
            }
            // Timing routes, a moment is reached again only from a fresh start: there the moves that first reached
            // the state play as they did, where a way of known edges may go elsewhere (a state's key leaves out when
            // its waiting work is due) and cost another run.
            if (timing() && m_fresh && !work->path.empty()) {
                replayWitness(work->state);
                tryMove(work->state, work->slot);
                continue;
            }
            if (!navigate(work->path)) {
                // A state merged from moments whose moves play differently (which of two clips ends first): the
                // engine went on elsewhere. Where it is known, the walk goes on from there, and leaves the state
                // missed until its next fresh start, which reaches it by ways that play alike; a state that cannot
                // be reached so is entered the way it was first reached.
                if (!timing())
                    m_missedInRun[work->state] = m_graph.work.runs;
                if (work->steady && ++m_missed[work->state] >= (timing() ? 1 : kMaxMisses))
                    replayWitness(work->state);
                continue;
            }
            tryMove(work->state, work->slot);
        }
    }

    /// Lets time pass on the engine to what comes next, and takes it to the state that brings; false when that
    /// changed nothing (a clip that loops for good).
    bool waitOn() {
        const std::string before = keyOf(*m_engine);
        m_node = addStep(m_node, kNone, kNone);
        m_fresh = false;
        const std::uint64_t loads = m_sceneLoads;
        exploreWait(*m_engine, m_limits.restSeconds, m_sceneLoads, &m_look);
        if (m_sceneLoads != loads) {
            m_lost = true; // the story's end: the load was held, the engine is at no state of the story
            return true;
        }
        if (keyOf(*m_engine) == before)
            return false;
        arriveWhereTheEngineIs();
        return true;
    }

    /// The engine is at a moment the walk has not placed: it arrives at the state of its key, or, where that is
    /// none the walk knows (a merged state's move led elsewhere from this moment), at the first known one that
    /// waiting brings it to; lost if waiting brings none.
    void arriveWhereTheEngineIs() {
        for (int i = 0;; ++i) {
            if (const auto found = m_ownState.find(keyOf(*m_engine)); found != m_ownState.end()) {
                arrive(found->second);
                return;
            }
            if (i == kWaitsToFindAState)
                break;
            m_node = addStep(m_node, kNone, kNone);
            const std::uint64_t loads = m_sceneLoads;
            exploreWait(*m_engine, m_limits.restSeconds, m_sceneLoads, &m_look);
            if (m_sceneLoads != loads)
                break;
        }
        m_lost = true;
    }

    void checkLimits() {
        if (steps() > m_limits.maxSteps)
            throw Stop{"more than " + std::to_string(m_limits.maxSteps) + " engine steps"};
        if (m_graph.work.runs > m_limits.maxRuns)
            throw Stop{"more than " + std::to_string(m_limits.maxRuns) + " runs from scene 0"};
        const double now = m_clock();
        if (m_limits.maxSeconds > 0.0 && now - m_began > m_limits.maxSeconds) {
            char text[64];
            std::snprintf(text, sizeof text, "more than %g seconds of work", m_limits.maxSeconds);
            throw Stop{text};
        }
        if (m_limits.progress && now >= m_nextProgress) {
            m_nextProgress = now + m_limits.progressEvery;
            ExploreProgress progress;
            progress.scene = m_graph.scene;
            progress.sceneName = m_graph.sceneName;
            progress.timing = timing();
            progress.states = m_states.size();
            for (const State& state : m_states)
                progress.unexplored += state.untried > 0 ? 1 : 0;
            progress.work = m_graph.work;
            progress.work.steps = steps();
            progress.work.seconds = now - m_began;
            m_limits.progress(progress);
        }
    }

    /// Whether slot `slot` of state `id` can be tried from the engine as it is (in that state, `lag` seconds of
    /// moves that changed nothing after it came there). Timing routes, only a wait may be tried from a later
    /// moment: anything else must start from the very moment the state is, or its result is shifted.
    [[nodiscard]] bool usable(std::size_t id, std::size_t slot, double lag) const {
        const Slot& s = m_states[id].slots[slot];
        if (s.tried != Tried::No)
            return false;
        return !timing() || lag == 0.0 || s.move.kind == ExploreMove::Kind::Wait;
    }

    /// The slot of state `id` to try next after `lag`: moves that left the state as it was when tried before come
    /// first (the engine stays, and the state's other moves are tried on it), then a wait where no clip plays, then
    /// moves after which the engine came back to their state, then the untried (wrong words before the accepted
    /// ones, which take the story on), then moves that led elsewhere, and last a wait while a clip plays (it takes
    /// the story on). Timing routes, the wait first: it comes back to where the state can be entered again.
    [[nodiscard]] std::size_t pickSlot(std::size_t id, double lag) const {
        std::size_t best = kNone;
        int bestRank = 0;
        const State& state = m_states[id];
        for (std::size_t i = 0; i < state.slots.size(); ++i) {
            if (!usable(id, i, lag))
                continue;
            const int rank = rankOf(state, state.slots[i].move);
            if (best == kNone || rank < bestRank) {
                best = i;
                bestRank = rank;
            }
        }
        return best;
    }

    [[nodiscard]] int rankOf(const State& state, const ExploreMove& move) const {
        if (move.kind == ExploreMove::Kind::Wait)
            return timing() || state.waits ? -1 : state.out.playing.empty() ? 1 : 7;
        if (auto it = m_outcomes.find(outcomeKey(move)); it != m_outcomes.end())
            return it->second == Outcome::Stays ? 0 : it->second == Outcome::Returns ? 2 : 6;
        if (move.kind == ExploreMove::Kind::Type)
            return move.probe.empty() ? 5 : 3;
        return 4;
    }

    struct Work {
        std::size_t state;
        std::size_t slot;
        std::vector<Hop> path; // from the engine's state
        bool steady = true;    // every leg of it plays as it says from where it starts
    };

    /// The nearest move left to try from where the engine is. Timing routes, by known edges (their states hold where
    /// the clips are); else by the ways that play as they say from the moment the engine is at (plan), then by
    /// short ways that may not.
    std::optional<Work> findWork() {
        if (m_lost || m_at == kNone)
            return std::nullopt;
        if (std::size_t slot = pickSlot(m_at, m_lag); slot != kNone)
            return Work{m_at, slot, {}};
        if (!timing()) {
            if (auto work = plan(true))
                return work;
            return plan(false);
        }
        // First by edges that play the same way from any moment of their state, then by any.
        if (auto work = search(true))
            return work;
        return search(false);
    }

    /// The nearest state with a move left to try (and not missed since the fresh start), nearest by moves. A state
    /// merges moments (which of a clip and a hint ends first is not in its key), so an edge tried from one moment
    /// may lead elsewhere from another. `steady`: only by legs that play as they say from the moment they start
    /// at: a known edge from a quiet state (nothing playing, nothing waiting on the clock: every moment of it is
    /// alike), a wait where one thing only is to come (a clip's end, or one piece of waiting work), and the moves
    /// that first reached a state replayed from the quiet state where they began (or the fresh start, while the
    /// engine is there). Else by any known edge too, within kLooseReach moves.
    std::optional<Work> plan(bool steady) {
        const std::size_t n = m_states.size();
        ++m_visit;
        if (m_seen.size() < n)
            m_seen.resize(n, 0);
        m_distance.resize(n, 0);
        m_cameBy.resize(n, Hop{});
        m_cameFrom.resize(n, kNone);
        using Queued = std::pair<std::size_t, std::size_t>; // moves, state
        std::priority_queue<Queued, std::vector<Queued>, std::greater<>> queue;
        const auto reach = [&](std::size_t to, std::size_t moves, std::size_t from, Hop hop) {
            if (m_seen[to] == m_visit && m_distance[to] <= moves)
                return;
            m_seen[to] = m_visit;
            m_distance[to] = moves;
            m_cameBy[to] = hop;
            m_cameFrom[to] = from;
            queue.push({moves, to});
        };
        m_seen[m_at] = m_visit;
        m_distance[m_at] = 0;
        queue.push({0, m_at});
        if (m_fresh)
            for (const std::size_t id : m_replayedFromStart)
                if (id != m_at)
                    reach(id, m_states[id].replayLength, m_at, Hop{kNone, id});
        while (!queue.empty()) {
            const auto [moves, s] = queue.top();
            queue.pop();
            if (m_distance[s] != moves)
                continue;
            if (!steady && moves > kLooseReach)
                break;
            if (s != m_at && m_states[s].untried > 0 && m_missedInRun[s] != m_graph.work.runs)
                if (const std::size_t slot = pickSlot(s, 0.0); slot != kNone) {
                    std::vector<Hop> path;
                    for (std::size_t at = s; at != m_at; at = m_cameFrom[at])
                        path.push_back(m_cameBy[at]);
                    std::reverse(path.begin(), path.end());
                    return Work{s, slot, std::move(path), steady};
                }
            // Where the engine is, what it has waiting now counts (a merged state's work, or a moment later).
            const std::size_t pending = s == m_at ? StateLook::pending(*m_engine) : m_states[s].pending;
            for (const Slot& slot : m_states[s].slots) {
                if (slot.edge == kNone || !m_edges[slot.edge].to)
                    continue;
                const bool wait = slot.move.kind == ExploreMove::Kind::Wait;
                if (!steady || pending == 0 || (wait && pending == 1))
                    reach(*m_edges[slot.edge].to, moves + 1, s, Hop{slot.edge, kNone});
            }
            if (pending == 0)
                if (const auto from = m_replayedFrom.find(s); from != m_replayedFrom.end())
                    for (const std::size_t id : from->second)
                        reach(id, moves + m_states[id].replayLength, s, Hop{kNone, id});
        }
        return std::nullopt;
    }

    /// Whether the wait of state `id` may end otherwise from another moment of it: its key does not say when its
    /// waiting work is due, nor (but timing routes) how far apart its playing clips are.
    [[nodiscard]] bool waitDependsOnTheMoment(std::size_t id) const {
        const State& state = m_states[id];
        return state.waits || (!timing() && state.out.playing.size() > 1);
    }

    /// Breadth first over the known edges from the engine's state to the nearest state with a move to try (the
    /// waits that may end otherwise left out when `steady`). From a later moment of a timed state only its wait may
    /// be followed.
    std::optional<Work> search(bool steady, std::size_t target = kNone) {
        ++m_visit;
        if (m_seen.size() < m_states.size())
            m_seen.resize(m_states.size(), 0);
        m_cameBy.resize(m_states.size(), Hop{});
        m_cameFrom.resize(m_states.size(), kNone);
        std::deque<std::size_t> queue{m_at};
        m_seen[m_at] = m_visit;
        while (!queue.empty()) {
            const std::size_t s = queue.front();
            queue.pop_front();
            const bool unsteadyWait = steady && waitDependsOnTheMoment(s);
            for (const Slot& slot : m_states[s].slots) {
                if (slot.edge == kNone)
                    continue;
                const ExploreEdge& edge = m_edges[slot.edge];
                if (!edge.to || m_seen[*edge.to] == m_visit)
                    continue;
                const bool isWait = edge.move.kind == ExploreMove::Kind::Wait;
                if ((s == m_at && timing() && m_lag != 0.0 && !isWait) || (isWait && unsteadyWait))
                    continue;
                const std::size_t t = *edge.to;
                m_seen[t] = m_visit;
                m_cameBy[t] = Hop{slot.edge, kNone};
                m_cameFrom[t] = s;
                if (target == kNone ? m_states[t].untried > 0 : t == target)
                    if (std::size_t found = target == kNone ? pickSlot(t, 0.0) : 0; found != kNone) {
                        std::vector<Hop> path;
                        for (std::size_t at = t; at != m_at; at = m_cameFrom[at])
                            path.push_back(m_cameBy[at]);
                        std::reverse(path.begin(), path.end());
                        return Work{t, found, std::move(path)};
                    }
                queue.push_back(t);
            }
        }
        return std::nullopt;
    }

    /// Follows a way; false when the engine does not arrive where it leads (a merged state whose moves play
    /// differently from here). The engine then goes on from the state it is in (timing routes: from a state it
    /// knows, else it is lost).
    bool navigate(const std::vector<Hop>& path) {
        for (const Hop& hop : path) {
            std::size_t to = hop.replay;
            if (hop.edge != kNone) {
                const ExploreEdge& edge = m_edges[hop.edge];
                m_node = addStep(m_node, edge.from, slotOfEdge(edge.from, hop.edge));
                m_fresh = false;
                if (!apply(*m_engine, edge.move) || !edge.to) {
                    m_lost = true;
                    return false;
                }
                to = *edge.to;
            } else if (!replayMoves(to)) {
                m_lost = true;
                return false;
            }
            const std::string key = keyOf(*m_engine);
            if (key != m_states[to].key) {
                if (!timing())
                    arriveWhereTheEngineIs();
                else if (const auto found = m_byKey.find(key); found != m_byKey.end())
                    arrive(resolve(found->second));
                else
                    m_lost = true;
                return false;
            }
            arrive(to);
        }
        return true;
    }

    /// Plays again, on the engine where it is (in the quiet state they began from, or at the fresh start), the moves
    /// that first reached state `id`. False when the control of one of them is not shown.
    bool replayMoves(std::size_t id) {
        std::vector<std::size_t> chain;
        const std::size_t from = m_states[id].replayFrom;
        for (std::size_t step = m_states[id].witness; m_steps[step].parent != kNone; step = m_steps[step].parent) {
            chain.push_back(step);
            if (step == from)
                break;
        }
        std::reverse(chain.begin(), chain.end());
        for (const std::size_t step : chain) {
            const Step s = m_steps[step];
            m_node = addStep(m_node, s.state, s.slot);
            m_fresh = false;
            if (!apply(*m_engine, moveOf(s)))
                return false;
        }
        return true;
    }

    /// The move a history step carried out: a wait where it has no state of its own.
    [[nodiscard]] ExploreMove moveOf(const Step& step) const {
        return step.state == kNone ? ExploreMove{} : m_states[step.state].slots[step.slot].move;
    }

    std::size_t slotOfEdge(std::size_t state, std::size_t edge) const {
        const auto& slots = m_states[state].slots;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].edge == edge)
                return i;
        return kNone;
    }

    /// A fresh engine (the one in hand while nothing has been done on it) that plays again the moves by which state
    /// `id` was first reached.
    void replayWitness(std::size_t id) {
        std::vector<std::size_t> chain;
        for (std::size_t step = m_states[id].witness; step != kNone && m_steps[step].parent != kNone;
             step = m_steps[step].parent)
            chain.push_back(step);
        std::reverse(chain.begin(), chain.end());
        engine::Engine& e = m_fresh && !m_lost ? *m_engine : freshStart(nullptr);
        for (std::size_t step : chain) {
            const Step s = m_steps[step];
            m_node = addStep(m_node, s.state, s.slot);
            if (!apply(e, moveOf(s)))
                throw std::runtime_error("replaying a route, the control " + engine::quotedValue(moveOf(s).path) +
                                         " is not shown: the game did not play the same way twice");
        }
        if (keyOf(e) != m_states[id].key)
            throw std::runtime_error("replaying the route to a state, the game did not come to it again: it did not "
                                     "play the same way twice");
        m_lost = false;
        m_fresh = false;
        arrive(id);
    }

    /// Tries slot `slotIndex` of state `id`, on the engine, which is in that state.
    void tryMove(std::size_t id, std::size_t slotIndex) {
        engine::Engine& e = *m_engine;
        const ExploreMove move = m_states[id].slots[slotIndex].move;
        const bool isWait = move.kind == ExploreMove::Kind::Wait;
        ExploreEdge edge;
        edge.from = id;
        edge.move = move;
        Timing clips;
        clips.before = StateLook::positions(e);
        const double before = e.now();
        const std::uint64_t loads = m_sceneLoads;
        m_effects = &edge.effects;
        m_node = addStep(m_node, id, slotIndex);
        m_fresh = false;
        const bool applied = apply(e, move);
        m_effects = nullptr;
        if (!applied)
            throw std::runtime_error("trying a move, the control " + engine::quotedValue(move.path) +
                                     " is not shown though the state shows it");
        const double elapsed = e.now() - before;
        edge.effects.seconds = elapsed;
        // A wait that ended on something but a clip (a hint's time) counts from when the engine came to the state:
        // the moves since then changed nothing and took `m_lag`. One that ended on a clip is counted from where
        // that clip is on the state's quickest route (finish).
        if (isWait && edge.effects.ended.empty())
            edge.effects.seconds += m_lag;
        m_states[id].slots[slotIndex].tried = Tried::Yes;
        --m_states[id].untried;
        --m_untried;

        const engine::FrameView& view = e.frameViewWithoutAhead(); // the looks below: nothing runs between them
        const std::string key = m_look.key(view, timing());
        const bool same = key == m_states[id].key;
        if (m_sceneLoads != loads || edge.effects.scene) {
            // The route leaves the scene here; the load was held. The engine is still in the state when nothing
            // else changed (the menu button), else it is at no state of the story.
            addEdge(std::move(edge), std::move(clips), id, slotIndex);
            noteOutcome(id, move, same ? Outcome::Stays : Outcome::Moves);
            if (same)
                m_lag += elapsed;
            else if (!timing() && !isWait)
                arriveWhereTheEngineIs(); // the menu pressed in the frame a hint ends: the engine stays at that
            else
                m_lost = true;
            return;
        }
        if (timing() && m_look.key(view) == m_states[id].coarse) {
            // Timing routes, a move that changes nothing to be seen only lets time pass: no route needs it (it would
            // give a state for every frame). The engine is still in the state, that much later (the same moment
            // when nothing plays).
            m_states[id].slots[slotIndex].tried = Tried::Dropped;
            noteOutcome(id, move, Outcome::Stays);
            m_lag = same ? 0.0 : m_lag + elapsed;
            return;
        }
        clips.after = StateLook::positions(view);
        const bool onlyRoutinesEnded = isWait && m_states[id].waits && edge.effects.shown.empty() &&
                                       edge.effects.hidden.empty() && edge.effects.started.empty() &&
                                       edge.effects.ended.empty() && edge.effects.errors.empty();
        if (const auto found = m_byKey.find(key); found != m_byKey.end()) {
            // (A state merged into one that was merged in turn leads to where that one went.)
            const std::size_t to = resolve(found->second);
            // The engine is at the state of its own key: a merged state's moment still has its waiting work to
            // wait out, and its twin's moves are not tried from it.
            const std::size_t at = timing() ? to : m_ownState.at(key);
            if (timing() && !pressesCanWait(e, id, to, move, edge.effects))
                revivePresses(to);
            edge.to = to;
            addEdge(std::move(edge), std::move(clips), id, slotIndex);
            noteOutcome(id, move, to == id ? Outcome::Stays : Outcome::Moves);
            if (at == id) {
                m_lag += elapsed;
                return;
            }
            arrive(at);
            if (onlyRoutinesEnded && id != 0 && m_states[to].bare == m_states[id].bare)
                merge(id, to);
            return;
        }
        const std::size_t to = addState(e, m_node);
        if (timing() && pressesCanWait(e, id, to, move, edge.effects))
            putOffPresses(to);
        edge.to = to;
        addEdge(std::move(edge), std::move(clips), id, slotIndex);
        noteOutcome(id, move, Outcome::Moves);
        arrive(to);
        if (onlyRoutinesEnded && id != 0 && m_states[to].bare == m_states[id].bare)
            merge(id, to);
    }

    /// State `from` has work waiting and nothing else to tell it from `to`, which its wait reached when some of that
    /// work ended having changed nothing (the help button at a stage without a hint waits four seconds and shows
    /// nothing; of a hint asked for twice, the second four seconds): the two have the same futures, so they are
    /// one. What led to `from` leads to `to`.
    void merge(std::size_t from, std::size_t to) {
        to = resolve(to);
        if (to == from)
            return;
        State& gone = m_states[from];
        gone.into = to;
        for (std::size_t e : gone.in) {
            m_edges[e].to = to;
            m_states[to].in.push_back(e);
        }
        gone.in.clear();
        for (Slot& slot : gone.slots)
            if (slot.tried == Tried::No)
                slot.tried = Tried::Dropped;
        m_untried -= gone.untried;
        gone.untried = 0;
        m_byKey[gone.key] = to;
    }

    /// Timing routes: whether state `to`, which a wait from state `from` with `effects` reached, is a moment at
    /// which its controls need not be pressed. So it is when the wait only let some of the playing clips end: clips
    /// that end still play (else the state is quiet, the moment every press is tried at), no clip started, and but for
    /// the clips that ended the two states are alike (the same controls, labels, pictures, waiting work). A press there
    /// does what it does at the moment the wait began, where it is tried, only later: no quickest route needs it, and
    /// a route that waits for every clip to end comes to the quiet state, where it is tried too (or to where only
    /// clips that loop play, where it is tried as well: `e` is the engine at `to`). Tried at every such
    /// moment, the presses while failed clips of different lengths overlap (a wrong answer pressed while another's
    /// failed clip plays) would give a state for nearly every frame of them, each reached only from a fresh start.
    [[nodiscard]] bool pressesCanWait(engine::Engine& e, std::size_t from, std::size_t to, const ExploreMove& move,
                                      const ExploreEffects& effects) const {
        const State& before = m_states[from];
        const State& after = m_states[to];
        if (move.kind != ExploreMove::Kind::Wait || !effects.started.empty() || !effects.errors.empty() ||
            effects.scene)
            return false;
        // Clips that loop never end: where only they play, the presses are tried.
        const auto clips = engine::playingClips(e);
        if (std::all_of(clips.begin(), clips.end(), [](const auto& clip) { return clip->m_loop; }))
            return false;
        for (const std::string& clip : after.out.playing)
            if (std::find(before.out.playing.begin(), before.out.playing.end(), clip) == before.out.playing.end())
                return false;
        return withoutClips(before.coarse, before.out.playing) == withoutClips(after.coarse, before.out.playing);
    }

    /// A coarse key (no positions) without its playing clips and without the lines of the objects in `clips`.
    static std::string withoutClips(const std::string& key, const std::vector<std::string>& clips) {
        std::string out;
        std::size_t at = 0;
        while (at < key.size()) {
            std::size_t end = key.find('\n', at);
            if (end == std::string::npos)
                end = key.size();
            const std::string_view line(key.data() + at, end - at);
            if (line == "playing")
                break;
            const std::string_view path = line.substr(0, line.find('\t'));
            if (std::find(clips.begin(), clips.end(), path) == clips.end()) {
                out.append(line);
                out += '\n';
            }
            at = end + 1;
        }
        return out;
    }

    /// Marks the control moves of the new state `id` as not to be tried (pressesCanWait).
    void putOffPresses(std::size_t id) {
        State& state = m_states[id];
        for (Slot& slot : state.slots)
            if (slot.tried == Tried::No && slot.move.kind != ExploreMove::Kind::Wait) {
                slot.tried = Tried::Later;
                --state.untried;
                --m_untried;
            }
    }

    /// State `id` is reached at a moment where its presses count after all (by a press, or a wait that changed
    /// more than clips' ends): those put off are to be tried.
    void revivePresses(std::size_t id) {
        State& state = m_states[id];
        if (state.into != kNone)
            return;
        for (Slot& slot : state.slots)
            if (slot.tried == Tried::Later) {
                slot.tried = Tried::No;
                ++state.untried;
                ++m_untried;
            }
    }

    enum class Outcome { Stays, Returns, Moves };

    /// What pressing a control (typing a text) did the last time, by which the next state tries its moves in an
    /// order that keeps the engine busy: those that leave the state as it is first, those after which the engine
    /// came back to the state next, then the rest.
    static std::string outcomeKey(const ExploreMove& move) {
        return move.kind == ExploreMove::Kind::Type ? move.path + '\t' + move.text : move.path;
    }

    void noteOutcome(std::size_t from, const ExploreMove& move, Outcome outcome) {
        if (move.kind == ExploreMove::Kind::Wait)
            return;
        const std::string key = outcomeKey(move);
        auto [it, added] = m_outcomes.try_emplace(key, outcome);
        if (!added && !(it->second == Outcome::Returns && outcome == Outcome::Moves))
            it->second = outcome;
        m_away = outcome == Outcome::Moves ? from : kNone;
        m_awayBy = outcome == Outcome::Moves ? key : std::string();
    }

    /// The engine has come to state `to` by a move that changed the state (timing routes: to its very moment).
    void arrive(std::size_t to) {
        if (m_away != kNone && to == m_away) {
            m_outcomes[m_awayBy] = Outcome::Returns;
            m_away = kNone;
        }
        m_at = to;
        m_lag = 0.0;
    }

    void addEdge(ExploreEdge edge, Timing timing, std::size_t state, std::size_t slot) {
        m_states[state].slots[slot].edge = m_edges.size();
        if (edge.to)
            m_states[*edge.to].in.push_back(m_edges.size());
        m_edges.push_back(std::move(edge));
        m_timings.push_back(std::move(timing));
    }

    // ---- The graph ----

    /// The graph in the order the states are first reached in game time: states are numbered as a walk that
    /// takes them in that order (each by its quickest route, its moves in data order) would find them, so that
    /// what the report lists does not depend on the order the engine happened to try them in. Each state's moves
    /// are timed from the moment its quickest route reaches it: a wait that ended on a clip's end lasts as long as
    /// that clip has left there (the engine may have tried it from a later moment of the same state).
    /// States that differ from another only by work waiting on the clock, and whose every move does what the
    /// other's does and leads where the other's leads (or to a state that is in turn one with where the other's
    /// leads), have the same futures: each is merged into the other. Taken as one until a move tells them apart.
    void mergeWaitingTwins() {
        std::unordered_map<std::size_t, std::size_t> twin; // state -> the state without its waiting work
        for (std::size_t s = 0; s < m_states.size(); ++s) {
            const State& state = m_states[s];
            if (s == 0 || !state.waits || state.into != kNone || state.untried > 0)
                continue;
            const auto found = m_byKey.find(state.bare);
            if (found == m_byKey.end() || found->second == s)
                continue;
            const std::size_t other = resolve(found->second);
            if (other != s && m_states[other].untried == 0 && m_states[other].slots.size() == state.slots.size())
                twin.emplace(s, other);
        }
        // Each state taken as the one without its waiting work, while that still holds.
        const auto root = [&](std::size_t id) {
            id = resolve(id);
            const auto it = twin.find(id);
            return it != twin.end() ? it->second : id;
        };
        const auto same = [&](std::optional<std::size_t> a, std::optional<std::size_t> b) {
            if (!a || !b)
                return !a && !b;
            return root(*a) == root(*b);
        };
        // What a move did beyond the state it led to: the clips it started, the scene it loaded, the errors logged,
        // and for a wait the clips that ended (an answer's frame that a clip's end falls in is the moment's, not the
        // answer's; objects shown and hidden show in the state reached, but for still pictures).
        const auto alike = [](const ExploreEdge& a, const ExploreEdge& b) {
            return a.effects.started == b.effects.started && a.effects.errors == b.effects.errors &&
                   a.effects.scene == b.effects.scene &&
                   (a.move.kind != ExploreMove::Kind::Wait || a.effects.ended == b.effects.ended);
        };
        for (bool changed = true; changed;) {
            changed = false;
            for (auto it = twin.begin(); it != twin.end();) {
                const auto& slots = m_states[it->first].slots;
                const auto& others = m_states[it->second].slots;
                bool holds = true;
                for (std::size_t i = 0; holds && i < slots.size(); ++i) {
                    const bool a = slots[i].edge != kNone, b = others[i].edge != kNone;
                    if (a != b || slots[i].move.kind != others[i].move.kind ||
                        slots[i].move.path != others[i].move.path || slots[i].move.text != others[i].move.text) {
                        holds = false;
                    } else if (a) {
                        const ExploreEdge& x = m_edges[slots[i].edge];
                        const ExploreEdge& y = m_edges[others[i].edge];
                        holds = alike(x, y) && same(x.to, y.to);
                    }
                }
                if (holds) {
                    ++it;
                } else {
                    it = twin.erase(it);
                    changed = true;
                }
            }
        }
        for (const auto& [from, to] : twin)
            merge(from, to);
    }

    /// The state `id` stands for now that some are merged into others.
    [[nodiscard]] std::size_t resolve(std::size_t id) const {
        while (m_states[id].into != kNone)
            id = m_states[id].into;
        return id;
    }

    ExploreGraph finish() {
        if (m_graph.complete)
            mergeWaitingTwins();
        using Positions = std::vector<std::pair<std::string, double>>;
        const auto find = [](const Positions& positions, const std::string& clip) -> const double* {
            for (const auto& [path, at] : positions)
                if (path == clip)
                    return &at;
            return nullptr;
        };
        const std::size_t n = m_states.size();
        std::vector<std::size_t> number(n, kNone);
        std::vector<double> at(n, 0.0);
        std::vector<std::size_t> via(n, kNone); // by the walk's own numbering of edges
        std::vector<Positions> positions(n);    // where the clips are on each state's quickest route
        std::vector<bool> expanded(n, false);
        struct Queued {
            double at;
            std::size_t id; // new number
            bool operator>(const Queued& other) const { return at != other.at ? at > other.at : id > other.id; }
        };
        std::priority_queue<Queued, std::vector<Queued>, std::greater<>> queue;
        std::vector<std::size_t> byNumber;
        auto give = [&](std::size_t s) {
            number[s] = byNumber.size();
            byNumber.push_back(s);
        };
        give(0);
        positions[0] = m_states[0].positions;
        queue.push({0.0, 0});
        std::vector<std::size_t> edgeOrder;
        while (!queue.empty()) {
            const Queued top = queue.top();
            queue.pop();
            const std::size_t s = byNumber[top.id];
            if (expanded[s] || top.at != at[s])
                continue;
            expanded[s] = true;
            for (const Slot& slot : m_states[s].slots) {
                if (slot.edge == kNone)
                    continue;
                edgeOrder.push_back(slot.edge);
                ExploreEdge& edge = m_edges[slot.edge];
                const Timing& clips = m_timings[slot.edge];
                double& seconds = edge.effects.seconds;
                if (edge.move.kind == ExploreMove::Kind::Wait && !edge.effects.ended.empty()) {
                    const double* here = find(positions[s], edge.effects.ended.front());
                    const double* tried = find(clips.before, edge.effects.ended.front());
                    if (here && tried && std::fabs(*here - *tried) > kPositionEpsilon)
                        seconds = std::max(0.0, seconds - (*here - *tried));
                }
                if (!edge.to)
                    continue;
                const std::size_t t = *edge.to;
                const double reached = at[s] + seconds;
                if (number[t] != kNone && (expanded[t] || reached >= at[t] - kTimeEpsilon))
                    continue;
                if (number[t] == kNone)
                    give(t);
                at[t] = reached;
                via[t] = slot.edge;
                // The clips that played on go on from where they were; those the move started are where it left them.
                Positions arrived;
                for (const auto& [clip, where] : clips.after) {
                    const double* was = find(positions[s], clip);
                    const bool restarted = std::find(edge.effects.started.begin(), edge.effects.started.end(), clip) !=
                                           edge.effects.started.end();
                    arrived.emplace_back(clip, was && !restarted ? *was + seconds : where);
                }
                positions[t] = std::move(arrived);
                queue.push({reached, number[t]});
            }
        }
        // Whatever no route from the start reaches (it cannot happen, every state is found by a move) goes last.
        for (std::size_t s = 0; s < n; ++s)
            if (number[s] == kNone && m_states[s].into == kNone) {
                give(s);
                for (const Slot& slot : m_states[s].slots)
                    if (slot.edge != kNone)
                        edgeOrder.push_back(slot.edge);
            }
        std::vector<std::size_t> edgeNumber(m_edges.size(), kNone);
        for (std::size_t i = 0; i < edgeOrder.size(); ++i)
            edgeNumber[edgeOrder[i]] = i;

        m_graph.states.resize(byNumber.size());
        for (std::size_t s = 0; s < n; ++s) {
            if (number[s] == kNone)
                continue; // merged into another
            ExploreState& out = m_graph.states[number[s]];
            out = std::move(m_states[s].out);
            out.reachedAt = at[s];
            out.via = via[s] == kNone ? std::nullopt : std::optional<std::size_t>(edgeNumber[via[s]]);
            out.explored = m_states[s].untried == 0;
            out.moves.clear();
            for (const Slot& slot : m_states[s].slots)
                if (slot.edge != kNone)
                    out.moves.push_back(edgeNumber[slot.edge]);
        }
        m_graph.edges.resize(edgeOrder.size());
        for (std::size_t i = 0; i < edgeOrder.size(); ++i) {
            ExploreEdge& edge = m_graph.edges[i];
            edge = std::move(m_edges[edgeOrder[i]]);
            edge.from = number[edge.from];
            if (edge.to)
                edge.to = number[*edge.to];
        }
        m_graph.work.seconds = m_clock() - m_began;
        return std::move(m_graph);
    }

    const FreshEngine& m_freshEngine;
    ExploreLimits m_limits;
    const ExploreTiming* m_timing;
    std::function<double()> m_clock;
    StateLook m_look;
    double m_began = 0.0;
    double m_nextProgress = 0.0;
    ExploreGraph m_graph;
    ExploreEffects* m_effects = nullptr;
    std::uint64_t m_sceneLoads = 0; // counted on every run, held loads included

    std::vector<State> m_states;
    std::vector<ExploreEdge> m_edges;
    std::vector<Timing> m_timings;                           // beside m_edges
    std::unordered_map<std::string, std::size_t> m_byKey;    // a merged state's key leads to the state it is one with
    std::unordered_map<std::string, std::size_t> m_ownState; // each key's own state, merged or not
    std::size_t m_untried = 0;
    std::unordered_map<std::string, Outcome> m_outcomes; // by control (and typed text): see noteOutcome
    std::size_t m_away = kNone;                          // the state the last move that changed it left...
    std::string m_awayBy;                                // ... and by what
    std::vector<Step> m_steps;
    std::unordered_map<std::size_t, int> m_missed; // by state: navigations to it that went elsewhere
    std::vector<std::size_t> m_missedInRun;        // by state: the run in which a way to it last missed (0: none)
    // Where replaying the moves that first reached a state begins: the states first reached from a fresh start with
    // no quiet moment on the way, and, by quiet state, the states first reached from it.
    std::vector<std::size_t> m_replayedFromStart;
    std::unordered_map<std::size_t, std::vector<std::size_t>> m_replayedFrom;

    // The engine in hand and where it is.
    engine::Engine* m_engine = nullptr;
    bool m_lost = true;
    bool m_fresh = false; // nothing done since the fresh start
    std::size_t m_at = kNone;
    double m_lag = 0.0; // seconds the moves since the engine came to m_at took, none of which changed it
    std::size_t m_node = kNone;

    // findWork's scratch.
    std::vector<std::uint32_t> m_seen;
    std::vector<Hop> m_cameBy;
    std::vector<std::size_t> m_cameFrom;
    std::vector<std::size_t> m_distance;
    std::uint32_t m_visit = 0;
};

} // namespace

ExploreGraph exploreScene(const FreshEngine& freshEngine, int scene, const ExploreLimits& limits) {
    return Explorer(freshEngine, scene, limits, nullptr).run();
}

ExploreGraph exploreTimes(const FreshEngine& freshEngine, int scene, const ExploreTiming& timing,
                          const ExploreLimits& limits) {
    return Explorer(freshEngine, scene, limits, &timing).run();
}

} // namespace tapes::author
