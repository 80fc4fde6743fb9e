// What the controllers build their story outline from (engine::StoryOutline): their references, each with the
// field that names it.
#pragma once

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"

#include <string>

namespace tapes::game {

/// The object of a clip reference (none when it is empty), named by `field`.
inline engine::StoryOutline::Named outlined(const engine::Ref<engine::ClipPlayer>& clip, std::string field) {
    return {clip ? clip->object() : nullptr, std::move(field)};
}

/// An object reference (none when it is empty), named by `field`.
inline engine::StoryOutline::Named outlined(const engine::ObjectRef& object, std::string field) {
    return {object.get(), std::move(field)};
}

} // namespace tapes::game
