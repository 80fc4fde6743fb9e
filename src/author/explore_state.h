// What the explorer keys its states on: one look at the engine, as the text two moments share when they are one
// state, or as a digest that tells cheaply whether anything of it changed.
//
// A state is what decides the story's future: what the player can see and do, and what the clock will bring. It is read
// from the engine's description of the frame (Engine::frameViewWithoutAhead: the one every frontend draws from, less
// the clips ahead), so that the explorer sees what a player sees: for every object the description lists (shown, it and
// everything above it) in its order, its path and what it shows that can change (a label's text, an image's colour,
// whether a button can be pressed), then the playing clips. Of the listed objects themselves it reads what no frontend
// draws and the description therefore does not hold: whether one of its components has work waiting on the clock, a
// routine or a delayed call (a hint's four seconds), and whether more than one piece (the hint asked for twice); and
// whether it holds anything but clips (the still pictures below). Left out:
//   - a clip that has played to its end and stays shown, when nothing below it but such clips is shown either (a
//     still picture: a failed clip's last frame left up under the next stage). Nothing in it can be pressed, read
//     or waited for, and the game's steps show a clip before they start it (game::showAndPlay), so whether it was
//     left up changes no move's clips, prompts or scenes. Kept in, every failed clip left up would double every
//     later state;
//   - where a clip is and when waiting work is due, unless asked (`positions`: the walk that times routes), and
//     what is typed in a field: otherwise every frame would be a state of its own;
//   - what a component keeps to itself (an episode's stage counter): its effects show in the objects.
// A look costs what the description's update costs, which reads the listed objects only while nothing was shown,
// hidden, added or taken out, and then the listed objects once: not the whole tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tapes::engine {
class Component;
class Engine;
class FrameView;
struct TypeInfo;
} // namespace tapes::engine

namespace tapes::author {

/// Looks at engines as the explorer keys its states. It keeps what it learns of each registered component type
/// (a clip or something else), so that a look costs next to nothing per object; one looker serves one registry's
/// types.
class StateLook {
public:
    /// The state `e` is in as one text: two moments with the same text are one state. With `positions`, where each
    /// playing clip is counts too. The shown objects that count and the playing clips go to `shown` and `playing`
    /// (paths) when given.
    [[nodiscard]] std::string key(engine::Engine& e, bool positions = false, std::vector<std::string>* shown = nullptr,
                                  std::vector<std::string>* playing = nullptr);
    /// The same of a description taken of it (Engine::frameViewWithoutAhead), for several looks at one moment.
    [[nodiscard]] std::string key(const engine::FrameView& view, bool positions = false,
                                  std::vector<std::string>* shown = nullptr,
                                  std::vector<std::string>* playing = nullptr);
    /// A digest of what key(e) holds, without positions, made without writing the text: a wait asks for it after
    /// every step to see whether anything changed.
    [[nodiscard]] std::uint64_t digest(engine::Engine& e);
    /// The playing clips and where each is (seconds into its pass), in the order key() lists them.
    [[nodiscard]] static std::vector<std::pair<std::string, double>> positions(engine::Engine& e);
    [[nodiscard]] static std::vector<std::pair<std::string, double>> positions(const engine::FrameView& view);
    /// How many things the clock will bring on its own, as far as the story goes: the playing clips (each ends) and
    /// the pieces of work that components have waiting on the clock (a routine's wait, a delayed call; the
    /// services' own work is not counted, it is waited through). With none, every moment of a state is like every
    /// other (a prompt and nothing playing): what a move does there does not depend on when. With one, a wait ends
    /// on it, whenever it is tried.
    [[nodiscard]] static std::size_t pending(engine::Engine& e);
    /// The same with the description taken of `e` at this moment.
    [[nodiscard]] static std::size_t pending(engine::Engine& e, const engine::FrameView& view);

private:
    enum class Kind { Clip, Other };
    class Walk;
    Kind kindOf(const engine::Component& component);

    std::vector<std::pair<const engine::TypeInfo*, Kind>> m_kinds;
    std::size_t m_last = 0;
};

/// StateLook::key with a looker of its own.
[[nodiscard]] std::string exploreStateKey(engine::Engine& e, bool positions = false,
                                          std::vector<std::string>* shown = nullptr,
                                          std::vector<std::string>* playing = nullptr);
/// StateLook::digest with a looker of its own.
[[nodiscard]] std::uint64_t exploreStateDigest(engine::Engine& e);

} // namespace tapes::author
