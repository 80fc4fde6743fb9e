#include "platform/web/page.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen_role.h"

#include <nlohmann/json.hpp>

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
        auto queued = std::move(m_input);
        m_input.clear();
        m_engine.dispatchInput(
            [&queued] {
                for (auto& work : queued)
                    work();
            },
            dt);
    }
    return describe();
}

std::string Page::describe() {
    nlohmann::json objects = nlohmann::json::array();
    std::set<std::string> sources;
    std::set<std::string> sceneClips;
    engine::SceneObject& root = m_engine.sceneRoot();
    root.forEachInTree([&](engine::SceneObject& object) {
        const auto* clipOf = object.getComponent<engine::ClipPlayer>();
        if (clipOf && !clipOf->source().empty())
            sceneClips.insert(clipOf->source());
        if (&object == &root || !object.isActive() || object.isDestroyed())
            return;
        if (clipOf && !clipOf->source().empty())
            sources.insert(clipOf->source());
        const engine::Rect& rect = object.rect();
        nlohmann::json item{{"path", object.path()}, {"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};
        // Where the object goes on a screen that is not the 16:9 canvas: its role and the object that gives it.
        if (const engine::SceneObject* holder = engine::roleHolder(object)) {
            item["role"] = engine::screenRoleName(holder->role());
            item["region"] = holder->path();
        }
        if (const auto* image = object.getComponent<engine::Image>())
            item["image"] = colourJson(image->colour());
        if (const auto* clip = object.getComponent<engine::ClipPlayer>()) {
            item["clip"] = {{"src", clip->source()},
                            {"playing", clip->isPlaying()},
                            {"position", clip->position()},
                            {"duration", clip->duration()},
                            {"loop", clip->m_loop}};
            auto given = m_clipWordsGiven.find(object.path());
            if (given == m_clipWordsGiven.end() || given->second.first != clip->source() ||
                given->second.second != clip->subtitle()) {
                item["clip"]["subtitle"] = clip->subtitle();
                nlohmann::json cues = nlohmann::json::array();
                for (const auto& cue : clip->captionCues())
                    cues.push_back({{"start", cue.start}, {"end", cue.end}, {"text", cue.text}});
                item["clip"]["cues"] = std::move(cues);
                m_clipWordsGiven[object.path()] = {clip->source(), clip->subtitle()};
            }
        }
        if (const auto* button = object.getComponent<engine::Button>())
            item["button"] = {{"label", button->labelText()}, {"enabled", button->m_interactable}};
        if (const auto* field = object.getComponent<engine::TextField>())
            item["field"] = {{"text", field->text()}, {"placeholder", field->m_placeholder}};
        if (const auto* label = object.getComponent<engine::Label>())
            item["label"] = {
                {"text", label->text()}, {"size", label->m_fontSize}, {"colour", colourJson(label->m_colour)}};
        objects.push_back(std::move(item));
    });
    for (const auto& clip : engine::playingClips(m_engine))
        sources.insert(clip->source());
    // The clips an answer can start now: the page has their first pictures ready under the playing clip.
    nlohmann::json ahead = nlohmann::json::array();
    for (const auto& clip : engine::clipsAhead(m_engine)) {
        const engine::SceneObject* object = clip->object();
        if (clip->source().empty() || !object)
            continue;
        const engine::Rect& rect = object->rect();
        ahead.push_back({{"src", clip->source()}, {"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}});
        sources.insert(clip->source());
    }

    const std::string captions = engine::playingCaptions(m_engine);
    const ShownAds ads = m_screen.state ? m_screen.state() : ShownAds{};
    nlohmann::json page{{"scene", m_engine.sceneName()},
                        {"time", m_engine.now()},
                        {"objects", std::move(objects)},
                        {"clips", sources},
                        {"ahead", std::move(ahead)},
                        {"sceneClips", sceneClips},
                        {"captions", captions},
                        {"ads",
                         {{"fullScreen", ads.fullScreenAd ? nlohmann::json(*ads.fullScreenAd) : nlohmann::json()},
                          {"banners", ads.banners},
                          {"debugger", ads.mediationDebuggerOpen}}}};
    return page.dump();
}

void Page::click(const std::string& path) {
    auto button = componentAt<engine::Button>(m_engine, path);
    if (!button)
        return;
    m_input.push_back([button] {
        if (stillShown(*button) && button->m_interactable)
            button->click();
    });
}

void Page::submit(const std::string& path, const std::string& text) {
    auto field = componentAt<engine::TextField>(m_engine, path);
    if (!field)
        return;
    m_input.push_back([field, text] {
        // The prompt may have been hidden in the frame the text was submitted in: then it is not answered.
        if (!stillShown(*field))
            return;
        field->setText(text);
        field->submit();
    });
}

void Page::closeAd() {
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
