// The steps that the main menu and the three episode controllers share: ad requests through the live ad
// manager, scene changes, the clip switch, judging typed answers, the timed hint, the offline hide, the store
// link, and the load-time checks of their settings. Each controller keeps its own fields and bound
// operations and calls these in the order its script gives.
#pragma once

#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tapes::engine {
class ClipPlayer;
class Component;
class Engine;
class LoadContext;
} // namespace tapes::engine

namespace tapes::game {

/// How long a hint stays shown, in seconds of game time.
inline constexpr double kHintSeconds = 4.0;

// ---- Ads and scene changes ---------------------------------------------------------------------------------

/// Asks the live ad manager (`AdsManger::Instance`) for an interstitial. Returns at once and reports nothing;
/// when no ad manager has been created yet, nothing is asked.
void requestInterstitial();
/// Asks the live ad manager for a rewarded video (or its fallback). Same rules as requestInterstitial.
void requestRewardedVideo();
/// A scene change: the interstitial request first, then the load of `sceneIndex`, which the engine carries
/// out at the end of the frame. The load never waits for, or depends on, an ad.
void changeScene(engine::Engine& engine, int sceneIndex);

// ---- Clips -------------------------------------------------------------------------------------------------

/// Hides the clip's object, which stops the clip.
void hideClip(const engine::Ref<engine::ClipPlayer>& clip);
/// Shows the clip's object, then starts the clip: always in this order (a hidden clip cannot start).
void showAndPlay(const engine::Ref<engine::ClipPlayer>& clip);
/// The step inside every answer: hide the object of `leaving`, show the object of `next`, start `next`.
void switchClip(const engine::Ref<engine::ClipPlayer>& leaving, const engine::Ref<engine::ClipPlayer>& next);
/// Subscribes `handler` to every end of `clip` (each pass, if the clip loops). The subscription is never
/// removed; the handler does nothing once `owner` has been destroyed.
void onClipEnd(engine::Component& owner, const engine::Ref<engine::ClipPlayer>& clip, std::function<void()> handler);

// ---- Typed answers -----------------------------------------------------------------------------------------

enum class TextVerdict {
    Ignored, ///< not accepted: nothing at all happens (another length at a gated prompt, invalid UTF-8, ...)
    Right,   ///< an accepted word: the story moves on
    Wrong,   ///< a gated prompt's other word of the same length: the failed clip plays
};

struct JudgedText {
    TextVerdict verdict = TextVerdict::Ignored;
    std::string lowered; ///< the lower-cased text (empty when the text is not valid UTF-8)
};

/// A prompt with a length gate: the text is lower-cased (nothing else is normalised; spaces count) and its
/// length in code points must equal that of `word`, else it is ignored. Equal to `word`: right; another text
/// of that length: wrong. `word` is lower case. Text that is not valid UTF-8 is ignored.
[[nodiscard]] JudgedText judgeGatedWord(std::string_view text, std::string_view word);
/// A prompt without a gate: the lower-cased text equal to one of `words` is right; any other text, and text
/// that is not valid UTF-8, is ignored. Such a prompt has no wrong answer.
[[nodiscard]] JudgedText judgeWords(std::string_view text, std::initializer_list<std::string_view> words);

// ---- Hints, device -----------------------------------------------------------------------------------------

/// The help routine's body: shows `hint`, waits kHintSeconds of game time, hides the hint it showed. An empty
/// `hint` shows nothing but still waits. Start it with Component::startRoutine; it dies with its component.
engine::Routine showHint(engine::ObjectRef hint);

/// Asks the device for the network reachability once and hides `object` when no network is reachable.
void hideWhenOffline(engine::Engine& engine, const engine::ObjectRef& object);
/// Asks the platform to open `url` (the engine refuses and logs anything that is not an http(s) link).
void openStoreLink(engine::Engine& engine, const std::string& url);

// ---- Load-time checks of scene data ------------------------------------------------------------------------

/// Fails the load (file, place, field) for each reference field in `fields` that the scene data left unset.
void requireReferences(engine::LoadContext& context, const std::string& typeName,
                       std::initializer_list<std::pair<const char*, bool>> fields);
/// Fails the load when `url` is not a web link (http or https with a host); an empty `url` passes only when
/// `mayBeEmpty`.
void requireWebLink(engine::LoadContext& context, const std::string& typeName, const char* field,
                    const std::string& url, bool mayBeEmpty);

} // namespace tapes::game
