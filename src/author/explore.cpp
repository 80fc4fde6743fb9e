#include "author/explore.h"

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace tapes::author {

namespace {

constexpr double kTimeEpsilon = 1e-9;
/// A wait runs at most this many frames (a looping clip a twentieth of a second long, for ten minutes).
constexpr std::size_t kMaxWaitFrames = 20000;

std::string formatColour(const engine::Colour& c) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.3f %.3f %.3f %.3f", c.r, c.g, c.b, c.a);
    return buffer;
}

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

} // namespace

std::string exploreStateKey(engine::Engine& e, bool positions, std::vector<std::string>* shown,
                            std::vector<std::string>* playing) {
    std::string key;
    e.forEachObject([&](engine::SceneObject& object) {
        if (!object.isActive())
            return;
        std::string path = object.path();
        key += path;
        for (const auto& component : object.components()) {
            if (const auto* label = dynamic_cast<const engine::Label*>(component.get()))
                key += "\tlabel " + label->text();
            else if (const auto* image = dynamic_cast<const engine::Image*>(component.get()))
                key += "\timage " + formatColour(image->colour());
            else if (const auto* button = dynamic_cast<const engine::Button*>(component.get()))
                key += button->m_interactable ? "\tbutton" : "\tbutton off";
        }
        key += '\n';
        if (shown)
            shown->push_back(std::move(path));
    });
    key += "playing";
    for (const auto& clip : engine::playingClips(e)) {
        const std::string path = clip->object() ? clip->object()->path() : std::string("?");
        key += "\n" + path;
        if (positions) {
            char at[48];
            std::snprintf(at, sizeof at, " at %.6f", clip->position());
            key += at;
        }
        if (playing)
            playing->push_back(path);
    }
    return key;
}

void exploreWait(engine::Engine& e, double restSeconds, const std::uint64_t& sceneLoads) {
    const std::string before = exploreStateKey(e);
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
        if (sceneLoads != loads || exploreStateKey(e) != before)
            return;
    }
}

namespace {

class Explorer {
public:
    Explorer(const FreshEngine& freshEngine, int scene, const ExploreLimits& limits, const ExploreTiming* timing)
        : m_freshEngine(freshEngine), m_limits(limits), m_timing(timing) {
        m_graph.scene = scene;
    }

    ExploreGraph run() {
        engine::Engine& first = begin(&m_graph.start);
        m_graph.sceneName = first.sceneName();
        first.sceneRoot().forEachInTree([&](SceneObject& object) {
            if (const auto* clip = object.getComponent<engine::ClipPlayer>())
                m_graph.clips.push_back({object.path(), clip->duration(), clip->subtitle()});
            for (const auto& component : object.components())
                if (dynamic_cast<const engine::AnswerKey*>(component.get()))
                    m_graph.storyComponents.push_back(component->type().name + " on " + object.path());
        });
        addState(first, {}, 0.0);
        expandAll();
        return std::move(m_graph);
    }

private:
    using SceneObject = engine::SceneObject;

    /// A fresh engine at the moment the scene has loaded; what the load did goes to `effects`.
    engine::Engine& begin(ExploreEffects* effects) {
        engine::Engine& e = m_freshEngine();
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
        m_startTime = e.now();
        return e;
    }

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

    std::string stateKey(engine::Engine& e, std::vector<std::string>* shown, std::vector<std::string>* playing,
                         bool positions = false) {
        return exploreStateKey(e, positions, shown, playing);
    }

    std::size_t addState(engine::Engine& e, std::vector<std::size_t> route, double at) {
        ExploreState state;
        const std::string key = stateKey(e, &state.shown, &state.playing, m_timing != nullptr);
        state.reachedAt = at;
        state.route = std::move(route);
        const std::size_t id = m_graph.states.size();
        m_graph.states.push_back(std::move(state));
        m_byKey.emplace(key, id);
        m_expanded.push_back(false);
        m_queue.push({at, id});
        return id;
    }

    /// The moves from the state `e` is in, in data order; notes each control the first time it is seen.
    std::vector<ExploreMove> listMoves(engine::Engine& e) {
        std::vector<ExploreMove> moves;
        e.forEachObject([&](SceneObject& object) {
            if (!object.isActive())
                return;
            if (m_timing && m_timing->leftOut.count(object.path()))
                return;
            if (const auto* button = object.getComponent<engine::Button>(); button && button->m_interactable) {
                const std::string path = object.path();
                noteControl(object, false);
                moves.push_back({ExploreMove::Kind::Click, path, {}, {}});
            }
            if (const auto* field = object.getComponent<engine::TextField>()) {
                const std::string path = object.path();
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
        });
        moves.push_back({ExploreMove::Kind::Wait, {}, {}, {}});
        return moves;
    }

    ExploreControl& noteControl(SceneObject& object, bool textField) {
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
        for (SceneObject* node = &object; node && node->parent(); node = node->parent())
            if (const auto* label = node->findComponentInShown<engine::Label>(); label && !label->text().empty())
                m_graph.firstLabel.try_emplace(node->path(), label->text());
        return control;
    }

    /// Carries out `move` on `e`. Throws std::runtime_error when its control is not there to use.
    void apply(engine::Engine& e, const ExploreMove& move) {
        if (move.kind == ExploreMove::Kind::Wait) {
            wait(e);
            return;
        }
        SceneObject* object = e.find(move.path);
        if (!object || !object->isActive())
            throw std::runtime_error("replaying a route, the control " + engine::quotedValue(move.path) +
                                     " is not shown: the game did not play the same way twice");
        if (move.kind == ExploreMove::Kind::Click) {
            auto* button = object->getComponent<engine::Button>();
            if (!button)
                throw std::runtime_error("replaying a route, " + engine::quotedValue(move.path) + " has no button");
            e.dispatchInput([button] { button->click(); });
        } else {
            auto* field = object->getComponent<engine::TextField>();
            if (!field)
                throw std::runtime_error("replaying a route, " + engine::quotedValue(move.path) + " has no text field");
            e.dispatchInput([field, text = move.text] {
                field->setText(text);
                field->submit();
            });
        }
    }

    void wait(engine::Engine& e) { exploreWait(e, m_limits.restSeconds, m_sceneLoads); }

    engine::Engine& replay(std::size_t state) {
        engine::Engine& e = begin(nullptr);
        for (std::size_t edge : m_graph.states[state].route)
            apply(e, m_graph.edges[edge].move);
        return e;
    }

    void expandAll() {
        while (!m_queue.empty()) {
            const auto [at, id] = m_queue.top();
            m_queue.pop();
            if (m_expanded[id] || at != m_graph.states[id].reachedAt)
                continue;
            if (m_graph.states.size() > m_limits.maxStates) {
                m_graph.complete = false;
                return;
            }
            m_expanded[id] = true;
            expand(id);
        }
    }

    void expand(std::size_t id) {
        std::vector<ExploreMove> moves;
        for (std::size_t i = 0;; ++i) {
            engine::Engine& e = replay(id);
            if (i == 0)
                moves = listMoves(e);
            if (i >= moves.size())
                break;
            ExploreEdge edge;
            edge.from = id;
            edge.move = moves[i];
            const double before = e.now();
            const std::string looked = m_timing ? stateKey(e, nullptr, nullptr) : std::string();
            m_effects = &edge.effects;
            apply(e, edge.move);
            m_effects = nullptr;
            edge.effects.seconds = e.now() - before;
            // Timing routes, a move that changes nothing to be seen only lets a frame pass: no route needs it (it
            // would give a state for every frame).
            if (m_timing && !edge.effects.scene && stateKey(e, nullptr, nullptr) == looked)
                continue;
            const std::size_t edgeId = m_graph.edges.size();
            if (!edge.effects.scene) {
                const double at = e.now() - m_startTime;
                std::vector<std::size_t> route = m_graph.states[id].route;
                route.push_back(edgeId);
                const std::string key = stateKey(e, nullptr, nullptr, m_timing != nullptr);
                if (auto found = m_byKey.find(key); found != m_byKey.end()) {
                    ExploreState& known = m_graph.states[found->second];
                    if (!m_expanded[found->second] && at < known.reachedAt - kTimeEpsilon) {
                        known.reachedAt = at;
                        known.route = std::move(route);
                        m_queue.push({at, found->second});
                    }
                    edge.to = found->second;
                } else {
                    edge.to = addState(e, std::move(route), at);
                }
            }
            m_graph.states[id].moves.push_back(edgeId);
            m_graph.edges.push_back(std::move(edge));
        }
    }

    struct Queued {
        double at;
        std::size_t id;
        bool operator>(const Queued& other) const { return at != other.at ? at > other.at : id > other.id; }
    };

    const FreshEngine& m_freshEngine;
    ExploreLimits m_limits;
    const ExploreTiming* m_timing;
    ExploreGraph m_graph;
    ExploreEffects* m_effects = nullptr;
    double m_startTime = 0.0;
    std::uint64_t m_sceneLoads = 0; // counted on every run, replays included
    std::unordered_map<std::string, std::size_t> m_byKey;
    std::vector<bool> m_expanded;
    std::priority_queue<Queued, std::vector<Queued>, std::greater<>> m_queue;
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
