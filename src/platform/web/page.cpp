/*
 * Carries the player's input into the engine and the engine's state back to the page as JSON.
 * Taps, scrolls and typed answers are only queued; frame() runs them inside one engine frame and
 * returns describe(). That compares the frame view's counters with m_given, the record of the last
 * description, and writes just the differences, so each returned text must reach the page or its
 * changes are lost. Closing an ad and setting the network state bypass the queue.
 */
#include "platform/web/page.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_view.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen_role.h"
#include "platform/engine/scroll_list.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>

namespace tapes::web {

namespace {

nlohmann::json colourJson(const engine::Colour& colour) {
    return {colour.r, colour.g, colour.b, colour.a};
}

/// Whether a control can still take input: not destroyed, its object and every parent shown.
bool stillShown(const engine::Component& control) {
    return !control.isDestroyed() && control.object() && control.object()->isActive();
}

// The shared pointer keeps the component in memory while it waits in the input queue, even if the
// scene drops it meanwhile; stillShown then tells whether it may still be used. The static cast is
// valid because getComponent<T> has already found a T.
template <class T> std::shared_ptr<T> componentAt(engine::Engine& engine, const std::string& path) {
    engine::SceneObject* object = engine.find(path);
    if (!object)
        return nullptr;
    T* component = object->getComponent<T>();
    if (!component)
        return nullptr;
    return std::static_pointer_cast<T>(component->shared_from_this());
}

} // namespace

Page::Page(engine::Engine& engine, SandboxScreen screen) : m_engine(engine), m_screen(std::move(screen)) {}

std::string Page::frame(double dt) {
    if (m_screen.state && m_screen.state().coversGame())
        dt = 0.0;
    if (m_input.empty()) {
        m_engine.runFrame(dt);
    } else {
        // The queue is moved out before it runs: input added by one of its handlers lands in
        // m_input for the next frame instead of growing the vector being iterated.
        auto queued = std::move(m_input);
        m_input.clear();
        // `queued` is captured by reference and lives in this block, so dispatchInput has to run
        // the function before it returns.
        m_engine.dispatchInput(
            [&queued] {
                for (auto& work : queued)
                    work();
            },
            dt);
    }
    return describe();
}

// Has a side effect: it records a clip's words as given. Calling it for an object whose JSON is
// not sent would keep those words from the page.
nlohmann::json Page::objectJson(const engine::FrameView::Object& object) {
    const engine::Rect& rect = object.rect;
    nlohmann::json item{{"path", object.path}, {"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};
    // Where the object goes on a screen that is not the 16:9 canvas: its role and the object that gives it.
    if (object.role != engine::ScreenRole::None) {
        item["role"] = engine::screenRoleName(object.role);
        item["region"] = object.region;
    }
    if (object.image)
        item["image"] = colourJson(*object.image);
    if (const auto& clip = object.clip) {
        item["clip"] = {{"src", clip->source},
                        {"playing", clip->playing},
                        {"position", clip->position},
                        {"duration", clip->duration},
                        {"loop", clip->loop}};
        const std::string& subtitle = clip->player->subtitle();
        auto given = m_clipWordsGiven.find(object.path);
        // Words go out for a path not seen before, or when its source or subtitle differs from the
        // recorded pair. A second description of the same clip with the same subtitle carries its
        // playing state and position but no "subtitle" or "cues". Entries stay when an object
        // disappears, so one that returns unchanged does not get its words again.
        if (given == m_clipWordsGiven.end() || given->second.first != clip->source ||
            given->second.second != subtitle) {
            item["clip"]["subtitle"] = subtitle;
            nlohmann::json cues = nlohmann::json::array();
            for (const auto& cue : clip->player->captionCues())
                cues.push_back({{"start", cue.start}, {"end", cue.end}, {"text", cue.text}});
            item["clip"]["cues"] = std::move(cues);
            m_clipWordsGiven[object.path] = {clip->source, subtitle};
        }
    }
    if (object.button) {
        item["button"] = {{"label", object.button->label}, {"enabled", object.button->enabled}};
        if (object.button->back)
            item["button"]["back"] = true; // the one the back gesture presses
    }
    if (object.field)
        item["field"] = {{"text", object.field->text}, {"placeholder", object.field->placeholder}};
    if (object.label)
        item["label"] = {
            {"text", object.label->text}, {"size", object.label->size}, {"colour", colourJson(object.label->colour)}};
    return item;
}

std::string Page::describe() {
    const engine::FrameView& view = m_engine.frameView();
    const ShownAds ads = m_screen.state ? m_screen.state() : ShownAds{};
    const bool first = !m_given.any;
    // "due" is a delay, not a time: with now at 12.0, a due time of 12.5 gives 0.5, and one
    // already past gives 0 rather than a negative number.
    nlohmann::json page{{"version", view.version()}, {"time", m_engine.now()}, {"due", nullptr}};
    // Under a full-screen ad the clock stands still: nothing is due until the player closes it.
    if (const auto due = m_engine.nextDueTime(); due && !ads.coversGame())
        page["due"] = std::max(0.0, *due - m_engine.now());

    if (first || view.sceneVersion() > m_given.scene) {
        page["scene"] = view.sceneName();
        page["sceneClips"] = view.sceneClips();
    }
    const auto& objects = view.objects();
    // Draw order has its own counter, so a change of order alone sends paths and not whole
    // objects.
    if (first || view.orderVersion() > m_given.order) {
        nlohmann::json order = nlohmann::json::array();
        for (const auto& object : objects)
            order.push_back(object.path);
        page["order"] = std::move(order);
    }
    // Each object carries the version of its last change: if the last description was at version
    // 40, an object changed at 38 is skipped and one changed at 41 is sent. "objects" is left out
    // when none qualifies.
    if (first || view.version() > m_given.version) {
        nlohmann::json changed = nlohmann::json::array();
        for (const auto& object : objects)
            if (first || object.changed > m_given.version)
                changed.push_back(objectJson(object));
        if (!changed.empty())
            page["objects"] = std::move(changed);
    }
    // playing() holds indexes into `objects`, and the access below relies on each of those objects
    // having a clip. No counter guards this part, since positions move on while a clip plays.
    if (!view.playing().empty()) {
        nlohmann::json positions = nlohmann::json::array();
        for (const std::size_t i : view.playing())
            positions.push_back({objects[i].path, objects[i].clip->position});
        page["positions"] = std::move(positions);
    }
    if (first || view.captionsVersion() > m_given.captions)
        page["captions"] = view.captions();
    if (first || view.aheadVersion() > m_given.ahead) {
        // The clips an answer can start now: the page has their first pictures ready under the playing clip.
        nlohmann::json ahead = nlohmann::json::array();
        for (const auto& clip : view.ahead())
            ahead.push_back(
                {{"src", clip.source}, {"x", clip.rect.x}, {"y", clip.rect.y}, {"w", clip.rect.w}, {"h", clip.rect.h}});
        page["ahead"] = std::move(ahead);
    }
    if (first || view.version() > m_given.version) {
        // The set removes duplicates and sorts, so b, a, b becomes a, b. The comparison with the
        // last list then ignores draw order, and a mere reordering does not send "clips" again.
        std::set<std::string> sources;
        for (const auto& object : objects)
            if (object.clip && !object.clip->source.empty())
                sources.insert(object.clip->source);
        for (const auto& clip : view.ahead())
            sources.insert(clip.source);
        std::vector<std::string> clips(sources.begin(), sources.end());
        if (first || clips != m_given.clips) {
            page["clips"] = clips;
            m_given.clips = std::move(clips);
        }
    }
    // The ads have no counter and are compared by value. "fullScreen" is null when no such ad is
    // shown.
    if (first || !(ads == m_given.ads)) {
        page["ads"] = {{"fullScreen", ads.fullScreenAd ? nlohmann::json(*ads.fullScreenAd) : nlohmann::json()},
                       {"banners", ads.banners},
                       {"debugger", ads.mediationDebuggerOpen}};
        m_given.ads = ads;
    }
    // The counters are recorded after all the comparisons above; recorded sooner, they would make
    // the later parts look unchanged. `clips` and `ads` are stored where they are written.
    m_given.any = true;
    m_given.version = view.version();
    m_given.order = view.orderVersion();
    m_given.captions = view.captionsVersion();
    m_given.ahead = view.aheadVersion();
    m_given.scene = view.sceneVersion();
    return page.dump();
}

void Page::click(const std::string& path) {
    auto button = componentAt<engine::Button>(m_engine, path);
    if (!button)
        return;
    // The checks run with the queued work, not at the tap, because earlier input of the same frame
    // may have hidden or disabled the button.
    m_input.push_back([button] {
        if (stillShown(*button) && button->m_interactable)
            button->click();
    });
}

bool Page::scroll(const std::string& path, int rows) {
    if (!engine::listNear(m_engine, path))
        return false;
    // The list is looked up again when the work runs, as the scene may have changed since the
    // answer was given. The work holds `this`, so a Page must not be copied or moved while scrolls
    // are queued.
    m_input.push_back([this, path, rows] { engine::scrollNear(m_engine, path, rows); });
    return true;
}

void Page::submit(const std::string& path, const std::string& text) {
    auto field = componentAt<engine::TextField>(m_engine, path);
    if (!field)
        return;
    // Captures `text` by value, since the caller's string may be gone by the next frame.
    m_input.push_back([field, text] {
        // The prompt may have been hidden in the frame the text was submitted in: then it is not answered.
        if (!stillShown(*field))
            return;
        field->setText(text);
        field->submit();
    });
}

void Page::closeAd() {
    // One call closes one thing: with both open the full-screen ad goes first, and the debugger
    // takes another call. The callbacks are tested because calling an empty std::function throws.
    const ShownAds ads = m_screen.state ? m_screen.state() : ShownAds{};
    if (ads.fullScreenAd && m_screen.closeAd)
        m_screen.closeAd();
    else if (ads.mediationDebuggerOpen && m_screen.closeMediationDebugger)
        m_screen.closeMediationDebugger();
}

void Page::setNetworkReachable(bool reachable) {
    m_engine.device().setNetworkReachable(reachable);
}

} // namespace tapes::web
