// What an exploration's graph says (clips reached, prompts and their answers, loose ends, routes), and the three
// ways it is written out: text, JSON and Graphviz.
#include "author/explore.h"

#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>

namespace tapes::author {

namespace {

constexpr double kNoRoute = -std::numeric_limits<double>::infinity();
/// Steps the longest-route search may take in all, and how long a route it follows: past either it goes no
/// further in, and the route found is marked "at least".
constexpr std::size_t kLongestSearchBudget = 2000000;
constexpr std::size_t kLongestSearchDepth = 1000;

std::string seconds(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

std::string shortSeconds(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f s", value);
    return buffer;
}

std::string lastSegment(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

/// The nearest of `path` and the objects above it that is in `set`, or empty.
std::string nearestIn(const std::set<std::string>& set, std::string path) {
    while (!path.empty()) {
        if (set.count(path))
            return path;
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            break;
        path.erase(slash);
    }
    return {};
}

/// Strongly connected parts of the states under `edges` (state -> reachable states), in the order Tarjan's
/// algorithm completes them: a part comes after every part it leads to.
std::vector<std::vector<std::size_t>> stronglyConnected(const std::vector<std::vector<std::size_t>>& next) {
    const std::size_t n = next.size();
    std::vector<std::size_t> index(n, SIZE_MAX), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::vector<std::size_t>> parts;
    std::size_t counter = 0;
    // Iterative, so that a long chain of states cannot overflow the call stack.
    struct Frame {
        std::size_t state;
        std::size_t child;
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] != SIZE_MAX)
            continue;
        std::vector<Frame> frames{{root, 0}};
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = true;
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const std::size_t v = frame.state;
            if (frame.child < next[v].size()) {
                const std::size_t w = next[v][frame.child++];
                if (index[w] == SIZE_MAX) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = true;
                    frames.push_back({w, 0});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            if (low[v] == index[v]) {
                std::vector<std::size_t> part;
                std::size_t w = SIZE_MAX;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    part.push_back(w);
                } while (w != v);
                std::sort(part.begin(), part.end());
                parts.push_back(std::move(part));
            }
            frames.pop_back();
            if (!frames.empty())
                low[frames.back().state] = std::min(low[frames.back().state], low[v]);
        }
    }
    return parts;
}

enum class EdgeRole { Wait, Answer, Side };
using Roles = std::vector<EdgeRole>;

bool isEnd(const ExploreEdge& edge) {
    return edge.effects.scene && edge.move.kind == ExploreMove::Kind::Wait;
}

ExploreRoute routeOf(const ExploreGraph& graph, const std::vector<std::size_t>& edges) {
    ExploreRoute route;
    for (std::size_t e : edges) {
        route.moves.push_back(graph.edges[e].move);
        route.moveSeconds.push_back(graph.edges[e].effects.seconds);
        route.seconds += graph.edges[e].effects.seconds;
    }
    return route;
}

/// The quickest route to the end: states are reached in the order of their game time, each by its quickest route.
std::optional<ExploreRoute> shortestRoute(const ExploreGraph& graph) {
    std::optional<std::size_t> best;
    double bestTotal = 0.0;
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        const ExploreEdge& edge = graph.edges[e];
        if (!isEnd(edge))
            continue;
        const double total = graph.states[edge.from].reachedAt + edge.effects.seconds;
        if (!best || total < bestTotal) {
            best = e;
            bestTotal = total;
        }
    }
    if (!best)
        return std::nullopt;
    std::vector<std::size_t> edges = exploreRoute(graph, graph.edges[*best].from);
    edges.push_back(*best);
    ExploreRoute route = routeOf(graph, edges);
    route.seconds = bestTotal;
    return route;
}

/// Which states reach the end by the moves `roles` allows (not the side controls unless `sideControlsToo`).
std::vector<bool> reachingTheEnd(const ExploreGraph& graph, const Roles& roles, bool sideControlsToo) {
    const std::size_t n = graph.states.size();
    std::vector<bool> reaches(n, false);
    std::vector<std::vector<std::size_t>> back(n);
    std::vector<std::size_t> work;
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        const ExploreEdge& edge = graph.edges[e];
        if (!sideControlsToo && roles[e] == EdgeRole::Side)
            continue;
        if (edge.to)
            back[*edge.to].push_back(edge.from);
        else if (isEnd(edge) && !reaches[edge.from]) {
            reaches[edge.from] = true;
            work.push_back(edge.from);
        }
    }
    while (!work.empty()) {
        const std::size_t s = work.back();
        work.pop_back();
        for (std::size_t from : back[s])
            if (!reaches[from]) {
                reaches[from] = true;
                work.push_back(from);
            }
    }
    return reaches;
}

/// The longest route from the start to the end that starts no clip twice (every wrong answer given once, its failed
/// clip watched to its end) and comes back to a state only after starting a clip since it was there (a failed clip
/// over, its prompt is the state it was before), by the moves `roles` allows (not the side controls unless
/// `sideControlsToo`): a search path by path, within kLongestSearchBudget steps.
std::optional<ExploreRoute> longestRoute(const ExploreGraph& graph, const Roles& roles, bool sideControlsToo) {
    const std::size_t n = graph.states.size();
    if (n == 0)
        return std::nullopt;
    // Only states from which the end can be reached are worth walking into.
    const std::vector<bool> leadsToEnd = reachingTheEnd(graph, roles, sideControlsToo);
    if (!leadsToEnd[0])
        return std::nullopt;

    double best = kNoRoute;
    std::vector<std::size_t> bestEdges, path;
    // For each state on the path, how many clips the path had started each time it was there.
    std::vector<std::vector<std::size_t>> onPath(n);
    auto isOnPath = [&](std::size_t state, std::size_t clips) {
        return std::find(onPath[state].begin(), onPath[state].end(), clips) != onPath[state].end();
    };
    // The clips each edge starts, by number, and how often the path has started each.
    std::map<std::string, std::size_t> clipNumber;
    std::vector<std::vector<std::size_t>> starts(graph.edges.size());
    for (std::size_t e = 0; e < graph.edges.size(); ++e)
        for (const auto& clip : graph.edges[e].effects.started)
            starts[e].push_back(clipNumber.try_emplace(clip, clipNumber.size()).first->second);
    std::vector<std::size_t> startedCount(clipNumber.size(), 0);
    std::size_t started = 0;
    std::size_t budget = kLongestSearchBudget;
    bool atLeast = false;
    std::function<void(std::size_t, double)> walk = [&](std::size_t s, double length) {
        onPath[s].push_back(started);
        for (std::size_t e : graph.states[s].moves) {
            const ExploreEdge& edge = graph.edges[e];
            if (!sideControlsToo && roles[e] == EdgeRole::Side)
                continue;
            if (std::any_of(starts[e].begin(), starts[e].end(), [&](std::size_t clip) { return startedCount[clip]; }))
                continue;
            const double total = length + edge.effects.seconds;
            if (isEnd(edge)) {
                if (total > best) {
                    best = total;
                    bestEdges = path;
                    bestEdges.push_back(e);
                }
                continue;
            }
            if (!edge.to || isOnPath(*edge.to, started + starts[e].size()) || !leadsToEnd[*edge.to])
                continue;
            if (budget == 0 || path.size() >= kLongestSearchDepth) {
                atLeast = true;
                continue;
            }
            --budget;
            path.push_back(e);
            for (std::size_t clip : starts[e])
                ++startedCount[clip];
            started += starts[e].size();
            walk(*edge.to, total);
            started -= starts[e].size();
            for (std::size_t clip : starts[e])
                --startedCount[clip];
            path.pop_back();
        }
        onPath[s].pop_back();
    };
    walk(0, 0.0);
    if (best == kNoRoute)
        return std::nullopt;
    ExploreRoute route = routeOf(graph, bestEdges);
    route.seconds = best;
    route.atLeast = atLeast;
    return route;
}

struct Analysis {
    const ExploreGraph& graph;
    ExploreReport report;
    std::set<std::string> toggled;               // objects the story shows or hides
    std::map<std::string, std::string> promptOf; // control -> prompt ("" for a control shown throughout)
    std::map<std::string, std::size_t> promptAt; // prompt -> its index in report.prompts
    Roles roles;

    explicit Analysis(const ExploreGraph& g) : graph(g) {}

    [[nodiscard]] bool shownIn(std::size_t state, const std::string& path) const {
        return contains(graph.states[state].shown, path);
    }

    /// What the rest needs: which objects the story toggles, the prompt of every control, each edge's role.
    void classify() {
        findToggled();
        classifyControls();
    }

    void run(const ExploreGraph* timed) {
        classify();
        clipsReached();
        positions();
        sideControls();
        prompts();
        looseEnds();
        routes(timed);
        for (std::size_t i = 0; i < graph.edges.size(); ++i)
            for (const auto& line : graph.edges[i].effects.errors)
                report.errors.emplace_back(i, line);
        for (const auto& line : graph.start.errors)
            report.errors.emplace_back(SIZE_MAX, line);
    }

    /// The objects that the story shows or hides itself (not those that come and go with one above them).
    void findToggled() {
        auto note = [&](const ExploreEffects& effects) {
            toggled.insert(effects.shown.begin(), effects.shown.end());
            toggled.insert(effects.hidden.begin(), effects.hidden.end());
        };
        note(graph.start);
        for (const auto& edge : graph.edges)
            note(edge.effects);
    }

    void classifyControls() {
        for (const auto& [path, control] : graph.controls) {
            promptOf[path] = nearestIn(toggled, path);
            if (!promptOf[path].empty())
                report.promptPaths.insert(promptOf[path]);
        }
        roles.reserve(graph.edges.size());
        for (const auto& edge : graph.edges) {
            if (edge.move.kind == ExploreMove::Kind::Wait)
                roles.push_back(EdgeRole::Wait);
            else
                roles.push_back(promptOf[edge.move.path].empty() ? EdgeRole::Side : EdgeRole::Answer);
        }
    }

    void clipsReached() {
        auto note = [&](const std::string& clip, double at) {
            auto [it, added] = report.firstStarted.try_emplace(clip, at);
            if (!added)
                it->second = std::min(it->second, at);
        };
        for (const auto& clip : graph.start.started)
            note(clip, 0.0);
        for (const auto& edge : graph.edges)
            for (const auto& clip : edge.effects.started)
                note(clip, graph.states[edge.from].reachedAt + edge.effects.seconds);
        for (const auto& clip : graph.clips)
            (report.firstStarted.count(clip.path) ? report.reached : report.unreached).push_back(clip.path);
    }

    /// Where the story is in each state: the prompt shown last on its route that is still shown, else the clip
    /// started last. Each state's route is its quickest route's parent's and one edge more, so the states are taken
    /// parents first and each keeps only the last clip and the prompts its last edge showed: time and memory stay
    /// linear in the graph, however long the routes.
    void positions() {
        const std::size_t n = graph.states.size();
        struct Shown {
            std::size_t prompt; // index into promptList
            std::size_t before; // the show before it on the route (kNoShow at the start)
        };
        constexpr std::size_t kNoShow = SIZE_MAX;
        std::vector<std::string> promptList(report.promptPaths.begin(), report.promptPaths.end());
        std::map<std::string, std::size_t> promptIndex;
        for (std::size_t i = 0; i < promptList.size(); ++i)
            promptIndex[promptList[i]] = i;
        std::vector<Shown> shows;
        auto addShows = [&](const ExploreEffects& effects, std::size_t last) {
            for (const auto& path : effects.shown)
                if (auto it = promptIndex.find(path); it != promptIndex.end()) {
                    shows.push_back({it->second, last});
                    last = shows.size() - 1;
                }
            return last;
        };
        std::vector<std::size_t> lastShow(n, kNoShow);
        std::vector<const std::string*> lastClip(n, nullptr);
        const std::string none;
        const std::size_t startShow = addShows(graph.start, kNoShow);
        const std::string* startClip = graph.start.started.empty() ? &none : &graph.start.started.back();
        // Parents before children along the quickest routes.
        std::vector<std::vector<std::size_t>> children(n);
        for (std::size_t s = 0; s < n; ++s)
            if (graph.states[s].via)
                children[graph.edges[*graph.states[s].via].from].push_back(s);
        std::vector<std::size_t> order{0};
        for (std::size_t i = 0; i < order.size(); ++i)
            for (std::size_t child : children[order[i]])
                order.push_back(child);
        std::vector<bool> placed(n, false);
        for (std::size_t s : order) {
            placed[s] = true;
            const ExploreState& state = graph.states[s];
            if (!state.via) {
                lastShow[s] = startShow;
                lastClip[s] = startClip;
            } else {
                const ExploreEdge& edge = graph.edges[*state.via];
                lastShow[s] = addShows(edge.effects, lastShow[edge.from]);
                lastClip[s] = edge.effects.started.empty() ? lastClip[edge.from] : &edge.effects.started.back();
            }
        }
        for (std::size_t s = 0; s < n; ++s) {
            if (!placed[s]) { // on no route from the start (a walk that stopped): from the start's own
                lastShow[s] = startShow;
                lastClip[s] = startClip;
            }
            const std::set<std::string> shown(graph.states[s].shown.begin(), graph.states[s].shown.end());
            std::string at = *lastClip[s];
            bool found = false;
            for (std::size_t show = lastShow[s]; show != kNoShow; show = shows[show].before)
                if (shown.count(promptList[shows[show].prompt])) {
                    at = promptList[shows[show].prompt];
                    found = true;
                    break;
                }
            // A prompt shown by the scene data itself, never by a move.
            if (!found)
                for (const auto& prompt : promptList)
                    if (shown.count(prompt)) {
                        at = prompt;
                        break;
                    }
            report.position[s] = at;
        }
    }

    /// Whether `effects` show or hide anything besides what the controls shown throughout show (hints).
    [[nodiscard]] bool showsOrHidesOwn(const ExploreEffects& effects) const {
        auto own = [&](const std::string& path) {
            return std::none_of(report.sideControls.begin(), report.sideControls.end(),
                                [&](const ExploreSideControl& c) { return c.shows.count(path) > 0; });
        };
        return std::any_of(effects.shown.begin(), effects.shown.end(), own) ||
               std::any_of(effects.hidden.begin(), effects.hidden.end(), own);
    }

    std::string answerText(const ExploreEdge& edge) const {
        if (edge.move.kind == ExploreMove::Kind::Type)
            return edge.move.text;
        const auto it = graph.controls.find(edge.move.path);
        if (it != graph.controls.end() && !it->second.label.empty())
            return it->second.label;
        return lastSegment(edge.move.path);
    }

    ExplorePrompt& promptEntry(const std::string& path) {
        if (auto it = promptAt.find(path); it != promptAt.end())
            return report.prompts[it->second];
        promptAt.emplace(path, report.prompts.size());
        ExplorePrompt prompt;
        prompt.path = path;
        if (auto it = graph.firstLabel.find(path); it != graph.firstLabel.end())
            prompt.text = it->second;
        report.prompts.push_back(std::move(prompt));
        return report.prompts.back();
    }

    void prompts() {
        // In the order the states were reached, so that the prompts come in story order.
        std::vector<std::size_t> order(graph.states.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return graph.states[a].reachedAt < graph.states[b].reachedAt;
        });
        for (std::size_t s : order) {
            for (std::size_t e : graph.states[s].moves) {
                const ExploreEdge& edge = graph.edges[e];
                if (roles[e] == EdgeRole::Wait) {
                    for (const auto& path : edge.effects.shown)
                        if (report.promptPaths.count(path))
                            promptEntry(path).after.insert(edge.effects.ended.empty() ? report.position[s]
                                                                                      : edge.effects.ended.back());
                    continue;
                }
                if (roles[e] != EdgeRole::Answer)
                    continue;
                const std::string& promptPath = promptOf[edge.move.path];
                ExploreAnswer answer;
                answer.control = edge.move.path;
                answer.answer = answerText(edge);
                answer.typed = edge.move.kind == ExploreMove::Kind::Type;
                answer.probe = edge.move.probe;
                if (edge.effects.scene) {
                    answer.result = ExploreAnswer::Result::Leaves;
                    answer.to.push_back(std::to_string(*edge.effects.scene) + " " + edge.effects.sceneName);
                } else if (edge.effects.started.empty() && !showsOrHidesOwn(edge.effects)) {
                    // Nothing it did but let a frame pass (in which a clip may have reached its end, or a hint that
                    // the help button showed its time).
                    answer.result = ExploreAnswer::Result::Ignored;
                } else {
                    const bool stays = shownIn(*edge.to, promptPath);
                    if (!edge.effects.started.empty()) {
                        answer.result = stays ? ExploreAnswer::Result::Fails : ExploreAnswer::Result::MovesOn;
                        answer.to = edge.effects.started;
                    } else {
                        answer.result = stays ? ExploreAnswer::Result::Other : ExploreAnswer::Result::MovesOn;
                        for (const auto& path : edge.effects.shown)
                            if (report.promptPaths.count(path) || toggled.count(path))
                                answer.to.push_back(path);
                    }
                }
                ExplorePrompt& prompt = promptEntry(promptPath);
                auto same = std::find_if(prompt.answers.begin(), prompt.answers.end(), [&](const ExploreAnswer& a) {
                    return a.control == answer.control && a.answer == answer.answer && a.typed == answer.typed &&
                           a.result == answer.result;
                });
                if (same == prompt.answers.end()) {
                    prompt.answers.push_back(std::move(answer));
                } else {
                    for (auto& to : answer.to)
                        if (!contains(same->to, to))
                            same->to.push_back(to);
                }
            }
        }
        // An answer that does something somewhere is not also listed as ignored (pressing a wrong button again
        // while its failed clip plays changes nothing).
        for (auto& prompt : report.prompts)
            prompt.answers.erase(std::remove_if(prompt.answers.begin(), prompt.answers.end(),
                                                [&](const ExploreAnswer& a) {
                                                    return a.result == ExploreAnswer::Result::Ignored &&
                                                           std::any_of(prompt.answers.begin(), prompt.answers.end(),
                                                                       [&](const ExploreAnswer& b) {
                                                                           return b.control == a.control &&
                                                                                  b.answer == a.answer &&
                                                                                  b.typed == a.typed &&
                                                                                  b.result !=
                                                                                      ExploreAnswer::Result::Ignored;
                                                                       });
                                                }),
                                 prompt.answers.end());
    }

    void sideControls() {
        for (std::size_t e = 0; e < graph.edges.size(); ++e) {
            if (roles[e] != EdgeRole::Side)
                continue;
            const ExploreEdge& edge = graph.edges[e];
            auto it = std::find_if(report.sideControls.begin(), report.sideControls.end(),
                                   [&](const ExploreSideControl& c) { return c.path == edge.move.path; });
            if (it == report.sideControls.end()) {
                ExploreSideControl control;
                control.path = edge.move.path;
                const auto known = graph.controls.find(edge.move.path);
                control.label = known != graph.controls.end() && !known->second.label.empty()
                                    ? known->second.label
                                    : lastSegment(edge.move.path);
                report.sideControls.push_back(std::move(control));
                it = std::prev(report.sideControls.end());
            }
            for (const auto& path : edge.effects.shown)
                it->shows.insert(path);
            for (const auto& path : edge.effects.started)
                it->starts.insert(path);
            if (edge.effects.scene)
                it->leavesTo.insert(std::to_string(*edge.effects.scene) + " " + edge.effects.sceneName);
        }
    }

    void looseEnds() {
        const std::size_t n = graph.states.size();
        for (const auto& edge : graph.edges)
            if (isEnd(edge))
                report.endScenes.insert(std::to_string(*edge.effects.scene) + " " + edge.effects.sceneName);
        // A way on is an answer or a wait: the controls shown throughout (help, store link, menu) do not move the
        // story on, so a place that only the help button's hint leaves (a prompt that its hint hid) is a loose end.
        // Unless the story cannot reach its end without them at all: then they are ways on too, as for routes.
        bool sideToo = false;
        std::vector<bool> canEnd = reachingTheEnd(graph, roles, false);
        if (n > 0 && !canEnd[0]) {
            sideToo = true;
            canEnd = reachingTheEnd(graph, roles, true);
        }
        std::vector<std::vector<std::size_t>> back(n);
        for (std::size_t e = 0; e < graph.edges.size(); ++e)
            if (graph.edges[e].to && (sideToo || roles[e] != EdgeRole::Side))
                back[*graph.edges[e].to].push_back(graph.edges[e].from);
        std::vector<std::size_t> work;
        // States whose moves were not all tried (a walk that stopped), and those that lead to one: what follows
        // them is not known, so none of them is a loose end.
        std::vector<bool> unknown(n, false);
        for (std::size_t s = 0; s < n; ++s)
            if (!graph.states[s].explored && !canEnd[s]) {
                unknown[s] = true;
                work.push_back(s);
                ++report.notExplored;
            } else if (!graph.states[s].explored) {
                ++report.notExplored;
            }
        while (!work.empty()) {
            const std::size_t s = work.back();
            work.pop_back();
            for (std::size_t from : back[s])
                if (!unknown[from] && !canEnd[from]) {
                    unknown[from] = true;
                    work.push_back(from);
                }
        }
        // Among the states that cannot reach the end, the parts that have no way out: the player is held there.
        std::vector<std::vector<std::size_t>> next(n);
        for (std::size_t e = 0; e < graph.edges.size(); ++e) {
            const ExploreEdge& edge = graph.edges[e];
            if (edge.to && !canEnd[edge.from] && !unknown[edge.from] && (sideToo || roles[e] != EdgeRole::Side))
                next[edge.from].push_back(*edge.to);
        }
        std::vector<std::size_t> partOf(n, SIZE_MAX);
        const auto parts = stronglyConnected(next);
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (std::size_t s : parts[p])
                partOf[s] = p;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const auto& part = parts[p];
            if (canEnd[part.front()] || unknown[part.front()])
                continue;
            bool wayOut = false;
            for (std::size_t s : part)
                for (std::size_t t : next[s])
                    wayOut = wayOut || partOf[t] != p;
            if (wayOut)
                continue;
            // The state shown for it: the first reached where no clip plays (the player waits in vain).
            std::size_t pick = part.front();
            auto better = [&](std::size_t a, std::size_t b) {
                const bool aStill = graph.states[a].playing.empty(), bStill = graph.states[b].playing.empty();
                if (aStill != bStill)
                    return aStill;
                return graph.states[a].reachedAt < graph.states[b].reachedAt;
            };
            for (std::size_t s : part)
                if (better(s, pick))
                    pick = s;
            ExploreLooseEnd loose;
            loose.state = pick;
            loose.stateCount = part.size();
            loose.at = report.position[pick];
            for (const auto& prompt : report.promptPaths)
                if (shownIn(pick, prompt))
                    loose.shownPrompts.push_back(prompt);
            // One loose end per place in the story: parts that differ only in what else is shown (a failed clip's
            // last picture left up) are one.
            auto same = std::find_if(report.looseEnds.begin(), report.looseEnds.end(), [&](const ExploreLooseEnd& l) {
                return l.at == loose.at && l.shownPrompts == loose.shownPrompts;
            });
            if (same == report.looseEnds.end()) {
                report.looseEnds.push_back(std::move(loose));
            } else {
                same->stateCount += loose.stateCount;
                if (better(loose.state, same->state))
                    same->state = loose.state;
            }
        }
        std::sort(report.looseEnds.begin(), report.looseEnds.end(), [&](const auto& a, const auto& b) {
            return graph.states[a.state].reachedAt < graph.states[b.state].reachedAt;
        });
    }

    void routes(const ExploreGraph* timed) {
        if (timed) {
            const Roles all(timed->edges.size(), EdgeRole::Answer);
            report.shortest = shortestRoute(*timed);
            if (report.shortest)
                report.longest = longestRoute(*timed, all, true);
        }
        if (!report.shortest) {
            report.shortest = shortestRoute(graph);
            // By answers and waits alone (the controls shown throughout do not move the story on), unless the end
            // needs them.
            if (report.shortest) {
                report.longest = longestRoute(graph, roles, false);
                if (!report.longest)
                    report.longest = longestRoute(graph, roles, true);
            }
        }
    }
};

std::string resultName(ExploreAnswer::Result result) {
    switch (result) {
    case ExploreAnswer::Result::MovesOn:
        return "moves on";
    case ExploreAnswer::Result::Fails:
        return "fails";
    case ExploreAnswer::Result::Ignored:
        return "ignored";
    case ExploreAnswer::Result::Leaves:
        return "leaves";
    case ExploreAnswer::Result::Other:
        return "changes";
    }
    return "changes";
}

/// The text fields of `prompt` whose bound components named no accepted texts: what they take was guessed at.
std::vector<std::string> unnamedFields(const ExploreGraph& graph, const ExplorePrompt& prompt) {
    std::vector<std::string> fields;
    for (const auto& answer : prompt.answers) {
        const auto it = graph.controls.find(answer.control);
        if (answer.typed && it != graph.controls.end() && !it->second.answersNamed && !contains(fields, answer.control))
            fields.push_back(answer.control);
    }
    return fields;
}

std::string routeText(const ExploreGraph& graph, const ExploreRoute& route) {
    std::string text;
    for (const auto& move : route.moves) {
        if (!text.empty())
            text += ", ";
        text += describeMove(graph, move);
    }
    return text;
}

nlohmann::json moveJson(const ExploreGraph& graph, const ExploreMove& move) {
    nlohmann::json json;
    switch (move.kind) {
    case ExploreMove::Kind::Wait:
        json["move"] = "wait";
        break;
    case ExploreMove::Kind::Click:
        json["move"] = "click";
        json["control"] = move.path;
        if (auto it = graph.controls.find(move.path); it != graph.controls.end() && !it->second.label.empty())
            json["label"] = it->second.label;
        break;
    case ExploreMove::Kind::Type:
        json["move"] = "type";
        json["control"] = move.path;
        json["text"] = move.text;
        break;
    }
    return json;
}

nlohmann::json routeJson(const ExploreGraph& graph, const ExploreRoute& route) {
    nlohmann::json moves = nlohmann::json::array();
    for (std::size_t i = 0; i < route.moves.size(); ++i) {
        nlohmann::json move = moveJson(graph, route.moves[i]);
        move["seconds"] = route.moveSeconds.at(i);
        moves.push_back(std::move(move));
    }
    return {{"seconds", route.seconds}, {"atLeast", route.atLeast}, {"moves", moves}};
}

// ---- Graphviz ----

// Data text reaches the graph as it is written: made printable first (shownValue), then escaped for what Graphviz
// does to each kind of string. A quote ends a DOT string, so it is written \". In a label Graphviz replaces the
// escapes \N, \G, \E, \H, \T, \L with the names of the graph's objects and \n, \l, \r with line breaks, and
// decodes HTML entities such as &lt;: a backslash is written \\ and an ampersand &amp;. A tooltip goes through
// the backslash escapes twice (Graphviz 2.43: once as the attribute is read, once as the SVG is written), so there
// a backslash is written four times. A node's name is not processed: only its quotes and backslashes are escaped.

/// Where a DOT string goes, which decides how Graphviz reads it.
enum class DotString { Name, Label, Tooltip };

/// Appends `value`, made printable and escaped for a DOT string of that kind.
void appendDotText(std::string& text, const std::string& value, DotString kind) {
    const char* backslash = kind == DotString::Tooltip ? "\\\\\\\\" : "\\\\";
    for (char c : engine::shownValue(value)) {
        if (c == '"')
            text += "\\\"";
        else if (c == '\\')
            text += backslash;
        else if (c == '&' && kind != DotString::Name)
            text += "&amp;";
        else
            text += c;
    }
}

/// A DOT string literal naming a node or a cluster.
std::string dotQuoted(const std::string& value) {
    std::string text = "\"";
    appendDotText(text, value, DotString::Name);
    return text + "\"";
}

/// A label text: lines joined by DOT's centred line break.
std::string dotLabel(const std::vector<std::string>& lines) {
    std::string text = "\"";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\\n";
        appendDotText(text, lines[i], DotString::Label);
    }
    return text + "\"";
}

/// A tooltip text.
std::string dotTooltip(const std::string& value) {
    std::string text = "\"";
    appendDotText(text, value, DotString::Tooltip);
    return text + "\"";
}

std::string cut(const std::string& text, std::size_t length) {
    if (text.size() <= length)
        return text;
    std::size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // not inside a UTF-8 sequence
    return text.substr(0, end) + "…";
}

/// `text` as a clip's text band breaks it: whole words in lines of up to 40 characters (a longer word cut), at most
/// `most` lines, the last ending in "…" when more follows.
std::vector<std::string> brokenLines(const std::string& text, std::size_t most) {
    constexpr std::size_t kLineChars = 40;
    std::vector<std::string> lines;
    std::string line;
    std::size_t chars = 0;
    bool more = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        const std::size_t wordChars = engine::text::codePointCount(word).value_or(word.size());
        if (!line.empty() && chars + 1 + wordChars > kLineChars) {
            if (lines.size() + 1 == most) {
                more = true;
                break;
            }
            lines.push_back(std::move(line));
            line.clear();
            chars = 0;
        }
        if (line.empty() && wordChars > kLineChars) {
            line = cut(word, kLineChars); // a word longer than a line fills it
            chars = kLineChars;
            continue;
        }
        line += (line.empty() ? "" : " ") + word;
        chars += (chars ? 1 : 0) + wordChars;
    }
    const std::string ellipsis = "…";
    const bool cutAlready =
        line.size() >= ellipsis.size() && line.compare(line.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    if (more && !cutAlready)
        line += " " + ellipsis;
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

/// The first line of what a clip says, as its text band breaks it.
std::string firstLine(const std::string& text) {
    const auto lines = brokenLines(text, 1);
    return lines.empty() ? std::string() : lines.front();
}

/// The lines of a stage's hint shown in its prompt's box: the whole of a hint of usual length.
constexpr std::size_t kHintLines = 3;

/// The colours of the loops of a failed clip that several prompts share, one a prompt (the first is the colour of
/// every other failed clip's).
const char* const kLoopColours[] = {"#b03030", "#2f5f9f", "#2f7f3f", "#9f6a10"};

void writeCluster(std::ostream& out, const ExploreGraph& graph, const ExploreReport& report) {
    const std::string prefix = "s" + std::to_string(graph.scene) + ":";
    auto id = [&](const std::string& name) { return dotQuoted(prefix + name); };
    const std::set<std::string> unreached(report.unreached.begin(), report.unreached.end());
    std::set<std::string> failed; // clips an answer starts while its prompt stays up

    struct StoryEdge {
        std::string from, to;
        std::vector<std::string> labels;
        std::string style;
        std::string failedClip; ///< of a wrong answer and the loop back: the failed clip's path
    };
    std::vector<StoryEdge> edges;
    std::map<std::string, std::vector<std::string>> failedFrom; // failed clip -> the prompts that play it
    auto addEdge = [&](const std::string& from, const std::string& to, const std::string& label,
                       const std::string& style) {
        for (auto& edge : edges)
            if (edge.from == from && edge.to == to && edge.style == style) {
                if (!label.empty() && !contains(edge.labels, label))
                    edge.labels.push_back(label);
                return;
            }
        edges.push_back(
            {from, to, label.empty() ? std::vector<std::string>{} : std::vector<std::string>{label}, style, {}});
    };

    for (const auto& prompt : report.prompts) {
        for (const auto& clip : prompt.after)
            addEdge(clip, prompt.path, "", "reveal");
        for (const auto& answer : prompt.answers) {
            std::string label = answer.typed ? "\"" + answer.answer + "\"" : answer.answer;
            if (answer.typed && answer.probe.rfind("a wrong word of ", 0) == 0)
                label = "other " + answer.probe.substr(std::string("a wrong word of ").size());
            else if (answer.typed && !answer.probe.empty())
                label = answer.probe;
            switch (answer.result) {
            case ExploreAnswer::Result::MovesOn:
            case ExploreAnswer::Result::Other:
                for (const auto& to : answer.to)
                    addEdge(prompt.path, to, label, "answer");
                break;
            case ExploreAnswer::Result::Fails:
                for (const auto& to : answer.to) {
                    failed.insert(to);
                    if (!contains(failedFrom[to], prompt.path))
                        failedFrom[to].push_back(prompt.path);
                    addEdge(prompt.path, to, label, "wrong");
                    addEdge(to, prompt.path, "", "back");
                }
                break;
            case ExploreAnswer::Result::Leaves:
                addEdge(prompt.path, "menu", label, "answer");
                break;
            case ExploreAnswer::Result::Ignored:
                break;
            }
        }
    }
    // Clips that follow one another by themselves, and the end.
    for (const auto& edge : graph.edges) {
        if (edge.move.kind != ExploreMove::Kind::Wait)
            continue;
        const std::string from = edge.effects.ended.empty() ? report.position.at(edge.from) : edge.effects.ended.back();
        if (edge.effects.scene) {
            addEdge(from, "end", "", "end");
            continue;
        }
        for (const auto& clip : edge.effects.started)
            addEdge(from, clip, "", "reveal");
    }
    // A failed clip that answers of several prompts play, and that nothing else leads to or from, is drawn once for
    // each of them, beside it, with its own loop back: each loop reads at its own prompt, and each copy names the
    // other prompts that play it. One that plays elsewhere too is drawn once, each loop back named and in a colour
    // of its own.
    std::set<std::string> drawnApart;
    for (const auto& [clip, prompts] : failedFrom) {
        bool onlyLoops = prompts.size() > 1 && !contains(graph.start.started, clip);
        for (const auto& edge : edges)
            onlyLoops =
                onlyLoops && ((edge.to != clip && edge.from != clip) || (edge.style == "wrong" && edge.to == clip) ||
                              (edge.style == "back" && edge.from == clip));
        for (const auto& loose : report.looseEnds)
            onlyLoops = onlyLoops && loose.at != clip;
        if (onlyLoops)
            drawnApart.insert(clip);
    }
    // The copy of `clip` beside `prompt`: "/./" is in no object's path.
    const auto copyOf = [](const std::string& clip, const std::string& prompt) { return clip + "/./" + prompt; };
    for (auto& edge : edges) {
        if (edge.style == "wrong") {
            edge.failedClip = edge.to;
            if (drawnApart.count(edge.to))
                edge.to = copyOf(edge.to, edge.from);
        } else if (edge.style == "back") {
            edge.failedClip = edge.from;
            if (drawnApart.count(edge.from))
                edge.from = copyOf(edge.from, edge.to);
        }
    }
    // A control shown throughout leaves from anywhere when every press of it loads a scene: one that loaded the menu
    // only when pressed in the frame where the last clip ended (whose end loads it) does not.
    const auto leavesWherePressed = [&](const std::string& path) {
        bool pressed = false;
        for (const auto& edge : graph.edges) {
            if (edge.move.kind != ExploreMove::Kind::Click || edge.move.path != path)
                continue;
            if (!edge.effects.scene)
                return false;
            pressed = true;
        }
        return pressed;
    };
    bool leftFromEverywhere = false;
    std::vector<std::string> leavers;
    for (const auto& control : report.sideControls)
        if (!control.leavesTo.empty() && leavesWherePressed(control.path)) {
            leftFromEverywhere = true;
            leavers.push_back(control.label);
        }
    bool menuUsed = leftFromEverywhere;
    for (const auto& edge : edges)
        menuUsed = menuUsed || edge.to == "menu";

    out << "  subgraph " << dotQuoted("cluster_" + std::to_string(graph.scene)) << " {\n";
    out << "    label=" << dotLabel({"scene " + std::to_string(graph.scene) + " " + graph.sceneName}) << ";\n";
    out << "    " << id("start") << " [shape=point, width=0.15];\n";
    for (const auto& clip : graph.clips) {
        std::vector<std::string> lines{lastSegment(clip.path)};
        if (!clip.subtitle.empty()) // what it says first: the story as it reads
            lines.push_back("\u201c" + firstLine(clip.subtitle) + "\u201d");
        lines.push_back(shortSeconds(clip.duration));
        std::string attributes = "shape=box, style=\"rounded,filled\", fillcolor=\"#e8eef7\"";
        if (failed.count(clip.path))
            attributes = "shape=box, style=\"rounded,filled\", fillcolor=\"#f7e3e3\"";
        if (unreached.count(clip.path)) {
            lines.emplace_back("never reached");
            attributes = "shape=box, style=\"rounded,filled,dashed\", fillcolor=\"#dddddd\", color=red, fontcolor=red";
        }
        const auto writeNode = [&](const std::string& name, const std::vector<std::string>& shown) {
            out << "    " << id(name) << " [label=" << dotLabel(shown) << ", " << attributes;
            if (!clip.subtitle.empty()) // what the clip says, shown when the pointer rests on it in the SVG
                out << ", tooltip=" << dotTooltip(cut(clip.subtitle, 300));
            out << "];\n";
        };
        if (!drawnApart.count(clip.path)) {
            writeNode(clip.path, lines);
            continue;
        }
        const auto& prompts = failedFrom[clip.path];
        for (const auto& prompt : prompts) {
            std::string others;
            for (const auto& other : prompts)
                if (other != prompt)
                    others += (others.empty() ? "" : ", ") + lastSegment(other);
            std::vector<std::string> shown = lines;
            shown.push_back("also plays after " + others);
            writeNode(copyOf(clip.path, prompt), shown);
        }
    }
    for (const auto& prompt : report.prompts) {
        std::vector<std::string> lines{lastSegment(prompt.path)};
        if (!prompt.text.empty())
            lines.push_back(cut(prompt.text, 40));
        if (const auto hint = graph.hints.find(prompt.path); hint != graph.hints.end()) {
            const auto said = brokenLines(hint->second, kHintLines);
            for (std::size_t i = 0; i < said.size(); ++i)
                lines.push_back((i ? "" : "hint: ") + said[i]);
        }
        out << "    " << id(prompt.path) << " [label=" << dotLabel(lines)
            << ", shape=hexagon, style=filled, fillcolor=\"#fff4d6\"];\n";
    }
    if (!report.endScenes.empty())
        out << "    " << id("end") << " [label=" << dotLabel({"end", "scene " + *report.endScenes.begin()})
            << ", shape=box, style=\"rounded,filled\", peripheries=2, fillcolor=\"#d9f2d9\"];\n";
    if (menuUsed) {
        std::vector<std::string> lines{"menu"};
        if (leftFromEverywhere) {
            std::string by;
            for (const auto& label : leavers)
                by += (by.empty() ? "" : ", ") + label;
            lines.push_back("left by " + by + " from anywhere");
        }
        out << "    " << id("menu") << " [label=" << dotLabel(lines)
            << ", shape=house, style=filled, fillcolor=\"#eeeeee\"];\n";
    }
    for (std::size_t i = 0; i < report.looseEnds.size(); ++i) {
        const auto& loose = report.looseEnds[i];
        std::vector<std::string> lines{"loose end", loose.shownPrompts.empty() ? "nothing to answer" : "no way on"};
        out << "    " << id("loose" + std::to_string(i)) << " [label=" << dotLabel(lines)
            << ", shape=octagon, style=filled, fillcolor=\"#ffcccc\", color=red, fontcolor=red];\n";
    }
    for (const auto& clip : graph.start.started)
        out << "    " << id("start") << " -> " << id(clip) << ";\n";
    for (const auto& edge : edges) {
        out << "    " << id(edge.from) << " -> " << id(edge.to);
        std::vector<std::string> attributes;
        if (!edge.labels.empty()) {
            std::string label;
            for (const auto& text : edge.labels)
                label += (label.empty() ? "" : " | ") + cut(text, 30);
            attributes.push_back("label=" + dotLabel({label}));
        }
        // The loop of a failed clip: where prompts share the clip drawn once, its prompt's colour among theirs.
        const auto loopOf = [&](const std::string& prompt) {
            const auto& prompts = failedFrom[edge.failedClip];
            const std::size_t at =
                drawnApart.count(edge.failedClip)
                    ? 0
                    : static_cast<std::size_t>(std::find(prompts.begin(), prompts.end(), prompt) - prompts.begin());
            return std::make_pair(std::string(kLoopColours[at % std::size(kLoopColours)]), prompts.size() > 1);
        };
        if (edge.style == "wrong") {
            const auto [colour, shared] = loopOf(edge.from);
            (void)shared;
            attributes.push_back("color=\"" + colour + "\", fontcolor=\"" + colour + "\"");
        } else if (edge.style == "back") {
            const auto [colour, shared] = loopOf(edge.to);
            if (shared) // which prompt each loop goes back to, where one clip has several
                attributes.push_back("label=" + dotLabel({"back to " + lastSegment(edge.to)}) + ", fontcolor=\"" +
                                     colour + "\"");
            attributes.push_back("style=dashed, color=\"" + colour + "\", arrowhead=empty, constraint=false");
        } else if (edge.style == "reveal")
            attributes.emplace_back("color=\"#555555\"");
        if (!attributes.empty()) {
            out << " [";
            for (std::size_t i = 0; i < attributes.size(); ++i)
                out << (i ? ", " : "") << attributes[i];
            out << "]";
        }
        out << ";\n";
    }
    for (std::size_t i = 0; i < report.looseEnds.size(); ++i)
        out << "    " << id(report.looseEnds[i].at) << " -> " << id("loose" + std::to_string(i))
            << " [color=red, style=bold];\n";
    out << "  }\n";
}

} // namespace

ExploreReport analyseExploration(const ExploreGraph& graph, const ExploreGraph* timed) {
    Analysis analysis(graph);
    analysis.run(timed);
    return std::move(analysis.report);
}

std::set<std::string> sideControlPaths(const ExploreGraph& graph) {
    // Only what tells the side controls: the routes (the longest searched path by path) are not needed here.
    Analysis analysis(graph);
    analysis.findToggled();
    analysis.classifyControls();
    analysis.sideControls();
    std::set<std::string> paths;
    for (const auto& control : analysis.report.sideControls)
        paths.insert(control.path);
    return paths;
}

ExploreTiming timingOf(const ExploreGraph& graph) {
    ExploreTiming timing;
    timing.leftOut = sideControlPaths(graph);
    std::map<std::string, bool> onlyLeaves; // by control: every press loaded a scene
    for (const ExploreEdge& edge : graph.edges)
        if (edge.move.kind != ExploreMove::Kind::Wait) {
            auto [it, added] = onlyLeaves.try_emplace(edge.move.path, true);
            it->second = it->second && edge.effects.scene.has_value();
        }
    for (const auto& [path, leaves] : onlyLeaves)
        if (leaves)
            timing.leftOut.insert(path);
    return timing;
}

std::set<std::string> explorePromptPaths(const ExploreGraph& graph) {
    Analysis analysis(graph);
    analysis.classify();
    return std::move(analysis.report.promptPaths);
}

std::string describeMove(const ExploreGraph& graph, const ExploreMove& move) {
    switch (move.kind) {
    case ExploreMove::Kind::Wait:
        return "wait";
    case ExploreMove::Kind::Click: {
        const auto it = graph.controls.find(move.path);
        if (it != graph.controls.end() && !it->second.label.empty())
            return "click " + engine::quotedValue(it->second.label);
        return "click " + engine::shownValue(move.path);
    }
    case ExploreMove::Kind::Type:
        return "type " + engine::quotedValue(move.text);
    }
    return "wait";
}

void printExploreText(const ExploreGraph& graph, const ExploreReport& report, std::ostream& out) {
    const auto shown = [](const std::string& value) { return engine::shownValue(value); };
    out << "scene " << graph.scene << ' ' << shown(graph.sceneName);
    if (!graph.storyComponents.empty()) {
        out << " (";
        for (std::size_t i = 0; i < graph.storyComponents.size(); ++i)
            out << (i ? ", " : "") << shown(graph.storyComponents[i]);
        out << ')';
    }
    out << ": " << graph.states.size() << " states, " << graph.edges.size() << " moves tried";
    if (!graph.complete)
        out << " (stopped: " << graph.stopped << "; not every route was explored)";
    out << '\n';

    out << "clips: " << report.reached.size() << " of " << graph.clips.size() << " reached\n";
    for (const auto& clip : graph.clips) {
        out << "  " << shown(clip.path) << ", " << seconds(clip.duration) << " s";
        if (auto it = report.firstStarted.find(clip.path); it != report.firstStarted.end())
            out << ", first started at " << seconds(it->second) << " s\n";
        else
            out << ", never reached\n";
    }

    out << "prompts: " << report.prompts.size() << '\n';
    for (const auto& prompt : report.prompts) {
        out << "  " << shown(prompt.path);
        if (!prompt.text.empty())
            out << ' ' << engine::quotedValue(prompt.text);
        if (!prompt.after.empty()) {
            out << ", after";
            for (const auto& clip : prompt.after)
                out << ' ' << shown(clip);
        }
        out << '\n';
        for (auto result : {ExploreAnswer::Result::MovesOn, ExploreAnswer::Result::Fails, ExploreAnswer::Result::Other,
                            ExploreAnswer::Result::Leaves, ExploreAnswer::Result::Ignored}) {
            std::string line;
            for (const auto& answer : prompt.answers) {
                if (answer.result != result)
                    continue;
                line += line.empty() ? "" : "; ";
                line += answer.typed ? "type " + engine::quotedValue(answer.answer)
                                     : "click " + engine::quotedValue(answer.answer);
                if (!answer.probe.empty())
                    line += " (" + answer.probe + ")";
                if (!answer.to.empty()) {
                    line += " ->";
                    for (const auto& to : answer.to)
                        line += " " + shown(to);
                }
            }
            if (!line.empty())
                out << "    " << resultName(result) << ": " << line << '\n';
        }
        for (const auto& field : unnamedFields(graph, prompt))
            out << "    " << shown(field) << ": no component bound to it names the texts it accepts (engine::AnswerKey)"
                << "; only guessed words and the empty text were tried\n";
    }

    if (!report.sideControls.empty()) {
        out << "shown throughout (not part of routes):\n";
        for (const auto& control : report.sideControls) {
            out << "  " << shown(control.path) << ' ' << engine::quotedValue(control.label);
            if (!control.leavesTo.empty()) {
                out << ": leaves to scene";
                for (const auto& scene : control.leavesTo)
                    out << ' ' << shown(scene);
            } else if (!control.shows.empty() || !control.starts.empty()) {
                if (!control.shows.empty()) {
                    out << ": shows";
                    for (const auto& path : control.shows)
                        out << ' ' << shown(path);
                }
                if (!control.starts.empty()) {
                    out << (control.shows.empty() ? ": starts" : "; starts");
                    for (const auto& path : control.starts)
                        out << ' ' << shown(path);
                }
            } else {
                out << ": changes nothing shown";
            }
            out << '\n';
        }
    }

    out << "loose ends: " << (report.looseEnds.empty() ? "none" : std::to_string(report.looseEnds.size()))
        << (report.notExplored ? " found" : "") << '\n';
    for (const auto& loose : report.looseEnds) {
        const ExploreState& state = graph.states[loose.state];
        out << "  at " << shown(loose.at) << ": ";
        if (loose.shownPrompts.empty())
            out << "nothing to answer";
        else
            out << "no answer leads on from " << shown(loose.shownPrompts.front());
        out << (state.playing.empty() ? ", no clip playing" : ", a clip playing without end") << ", reached at "
            << seconds(state.reachedAt) << " s by: ";
        const ExploreRoute route = routeOf(graph, exploreRoute(graph, loose.state));
        out << (route.moves.empty() ? std::string("the start") : routeText(graph, route));
        if (loose.stateCount > 1)
            out << " (" << loose.stateCount << " states like it, none leading on)";
        out << '\n';
    }

    if (report.notExplored)
        out << "not explored: " << report.notExplored << (report.notExplored == 1 ? " state" : " states")
            << " whose moves the walk did not try before it stopped; where they lead is not known\n";
    if (!report.unreached.empty()) {
        out << "never reached:";
        for (const auto& clip : report.unreached)
            out << ' ' << shown(clip);
        out << '\n';
    }
    for (const auto& [edge, line] : report.errors)
        out << "error logged"
            << (edge == SIZE_MAX ? std::string(" as the scene loaded")
                                 : " by " + describeMove(graph, graph.edges[edge].move))
            << ": " << engine::shownValue(line, engine::kShownLineLimit) << '\n';

    if (report.shortest) {
        out << "end: scene";
        for (const auto& scene : report.endScenes)
            out << ' ' << shown(scene);
        out << '\n';
        out << "  shortest route: " << seconds(report.shortest->seconds) << " s: " << routeText(graph, *report.shortest)
            << '\n';
        if (report.longest)
            out << "  longest route" << (report.longest->atLeast ? " (at least)" : "") << ": "
                << seconds(report.longest->seconds) << " s: " << routeText(graph, *report.longest) << '\n';
    } else {
        out << "end: never reached\n";
    }
    out << (report.ok(graph) ? "explore: ok\n" : "explore: not ok\n");
}

std::string exploreJson(const ExploreGraph& graph, const ExploreReport& report) {
    nlohmann::json clips = nlohmann::json::array();
    for (const auto& clip : graph.clips) {
        nlohmann::json entry{{"path", clip.path}, {"duration", clip.duration}};
        if (auto it = report.firstStarted.find(clip.path); it != report.firstStarted.end())
            entry["firstStarted"] = it->second;
        entry["reached"] = report.firstStarted.count(clip.path) > 0;
        clips.push_back(std::move(entry));
    }
    nlohmann::json prompts = nlohmann::json::array();
    for (const auto& prompt : report.prompts) {
        nlohmann::json answers = nlohmann::json::array();
        for (const auto& answer : prompt.answers)
            answers.push_back({{"control", answer.control},
                               {"answer", answer.answer},
                               {"typed", answer.typed},
                               {"probe", answer.probe},
                               {"result", resultName(answer.result)},
                               {"to", answer.to}});
        prompts.push_back({{"path", prompt.path},
                           {"text", prompt.text},
                           {"fieldsNamingNoAnswers", unnamedFields(graph, prompt)},
                           {"after", std::vector<std::string>(prompt.after.begin(), prompt.after.end())},
                           {"answers", answers}});
    }
    nlohmann::json side = nlohmann::json::array();
    for (const auto& control : report.sideControls)
        side.push_back({{"control", control.path},
                        {"label", control.label},
                        {"shows", std::vector<std::string>(control.shows.begin(), control.shows.end())},
                        {"starts", std::vector<std::string>(control.starts.begin(), control.starts.end())},
                        {"leavesTo", std::vector<std::string>(control.leavesTo.begin(), control.leavesTo.end())}});
    nlohmann::json loose = nlohmann::json::array();
    for (const auto& end : report.looseEnds) {
        ExploreRoute route = routeOf(graph, exploreRoute(graph, end.state));
        route.seconds = graph.states[end.state].reachedAt;
        loose.push_back({{"at", end.at},
                         {"shownPrompts", end.shownPrompts},
                         {"clipPlaying", !graph.states[end.state].playing.empty()},
                         {"states", end.stateCount},
                         {"route", routeJson(graph, route)}});
    }
    nlohmann::json errors = nlohmann::json::array();
    for (const auto& [edge, line] : report.errors)
        errors.push_back(line);
    nlohmann::json json{{"scene", graph.scene},
                        {"name", graph.sceneName},
                        {"storyComponents", graph.storyComponents},
                        {"states", graph.states.size()},
                        {"moves", graph.edges.size()},
                        {"complete", graph.complete},
                        {"stopped", graph.stopped},
                        {"notExplored", report.notExplored},
                        {"clips", clips},
                        {"unreachedClips", report.unreached},
                        {"prompts", prompts},
                        {"shownThroughout", side},
                        {"looseEnds", loose},
                        {"errors", errors},
                        {"ok", report.ok(graph)}};
    json["end"] = nullptr;
    if (report.shortest) {
        json["end"] = {{"scenes", std::vector<std::string>(report.endScenes.begin(), report.endScenes.end())},
                       {"shortest", routeJson(graph, *report.shortest)}};
        if (report.longest)
            json["end"]["longest"] = routeJson(graph, *report.longest);
    }
    // Values from data may be any bytes: invalid UTF-8 is replaced rather than refused.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string exploreDot(const std::vector<std::pair<const ExploreGraph*, const ExploreReport*>>& graphs) {
    std::ostringstream out;
    out << "digraph tapes {\n";
    out << "  graph [rankdir=TB, fontname=\"DejaVu Sans\", fontsize=14, nodesep=0.35, ranksep=0.45];\n";
    out << "  node [fontname=\"DejaVu Sans\", fontsize=11];\n";
    out << "  edge [fontname=\"DejaVu Sans\", fontsize=10];\n";
    for (const auto& [graph, report] : graphs)
        writeCluster(out, *graph, *report);
    out << "}\n";
    return out.str();
}

} // namespace tapes::author
