#include "platform/desktop/scene_renderer.h"

#include "platform/desktop/video_stream.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen_role.h"
#include "platform/engine/shown_value.h"
#include "platform/media/clip_decoder.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace tapes::desktop {

namespace {

Uint8 channel(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

SDL_Rect sdlRect(const PixelRect& rect) {
    return {rect.x, rect.y, rect.w, rect.h};
}

} // namespace

engine::Rect fitted(const engine::Rect& box, int width, int height) {
    if (width <= 0 || height <= 0 || box.w <= 0.0f || box.h <= 0.0f)
        return box;
    const float scale = std::min(box.w / static_cast<float>(width), box.h / static_cast<float>(height));
    const float w = static_cast<float>(width) * scale;
    const float h = static_cast<float>(height) * scale;
    return {box.x + (box.w - w) / 2.0f, box.y + (box.h - h) / 2.0f, w, h};
}

namespace {

const engine::Colour kButtonFill{0.20f, 0.24f, 0.32f, 0.92f};
const engine::Colour kButtonHover{1.0f, 1.0f, 1.0f, 0.18f};
const engine::Colour kButtonBorder{0.75f, 0.80f, 0.90f, 1.0f};
const engine::Colour kDisabledShade{0.0f, 0.0f, 0.0f, 0.45f};
const engine::Colour kFieldFill{0.06f, 0.06f, 0.08f, 0.95f};
const engine::Colour kFieldBorder{0.70f, 0.70f, 0.75f, 1.0f};
const engine::Colour kFieldFocusBorder{1.0f, 0.85f, 0.35f, 1.0f};
/// How far each dialog under the top one is drawn up and to the left, in canvas pixels (the page uses the same).
constexpr float kDialogStep = 24.0f;
const engine::Colour kText{0.95f, 0.95f, 0.95f, 1.0f};
const engine::Colour kPlaceholder{0.55f, 0.55f, 0.60f, 1.0f};
const engine::Colour kCaptionBack{0.0f, 0.0f, 0.0f, 0.65f};
const engine::Colour kBannerBack{0.95f, 0.80f, 0.20f, 1.0f};
const engine::Colour kFaultBack{0.40f, 0.04f, 0.04f, 0.94f};
const engine::Colour kWorkingBack{0.08f, 0.10f, 0.16f, 0.90f};
/// A notice's rows: at most this many, each at most kNoticeBytes long (about as many characters as a row of the
/// canvas holds; the terminal has the lines whole).
constexpr std::size_t kNoticeLines = 14;
constexpr std::size_t kNoticeBytes = 118;
constexpr float kNoticeLine = 26.0f;
const engine::Colour kBannerText{0.10f, 0.10f, 0.10f, 1.0f};
const engine::Colour kAdBack{0.08f, 0.10f, 0.22f, 1.0f};
const engine::Colour kDebuggerBack{0.12f, 0.12f, 0.12f, 1.0f};

constexpr float kFieldPadding = 12.0f;
/// A caption is one sentence: two lines at most, in the band below the answer prompts.
constexpr float kCaptionHeight = 64.0f;
constexpr std::size_t kTextCacheLimit = 256;
/// Panels of distinct sizes and colours kept as textures (a screen has a few dozen).
constexpr std::size_t kPanelCacheLimit = 128;
/// The most memory the texts' and the panels' textures keep, each: a screen's worth and more (a caption's sentence
/// is a texture of about 200 KB, and every one of a whole game's would otherwise stay until the cache is full), the
/// least lately drawn let go first, never one the frame being drawn uses.
constexpr std::size_t kTextCacheBytes = 3u << 20;
constexpr std::size_t kPanelCacheBytes = 3u << 20;

/// Lets go of the least lately used entries of `cache` (a map of entries with `texture`, `usedFrame` and `bytes`)
/// until `bytes` more fit in `budget`, and of every entry unused for two frames once it holds `limit` entries;
/// `held` is kept at the bytes the cache holds.
template <class Cache>
void makeRoom(Cache& cache, std::size_t& held, std::size_t bytes, std::size_t budget, std::size_t limit,
              std::uint64_t frame) {
    if (cache.size() >= limit) {
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.usedFrame + 2 < frame) {
                held -= it->second.bytes;
                SDL_DestroyTexture(it->second.texture);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }
    while (held + bytes > budget) {
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second.usedFrame < frame &&
                (oldest == cache.end() || it->second.usedFrame < oldest->second.usedFrame))
                oldest = it;
        if (oldest == cache.end())
            return;
        held -= oldest->second.bytes;
        SDL_DestroyTexture(oldest->second.texture);
        cache.erase(oldest);
    }
}

} // namespace

namespace {

/// The byte order of a 32-bit RGB texture format the picture converter writes, if it is one.
std::optional<media::PictureConverter::ByteOrder> byteOrderOf(Uint32 format) {
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    switch (format) {
    case SDL_PIXELFORMAT_RGB888: // 0x00RRGGBB
        return little ? std::optional(media::PictureConverter::ByteOrder::Bgrx) : std::nullopt;
    case SDL_PIXELFORMAT_ARGB8888:
        return little ? std::optional(media::PictureConverter::ByteOrder::Bgra) : std::nullopt;
    case SDL_PIXELFORMAT_BGR888: // 0x00BBGGRR
        return little ? std::optional(media::PictureConverter::ByteOrder::Rgbx) : std::nullopt;
    case SDL_PIXELFORMAT_ABGR8888:
        return little ? std::optional(media::PictureConverter::ByteOrder::Rgba) : std::nullopt;
    default:
        return std::nullopt;
    }
}

/// See SceneRenderer::m_videoFormat.
Uint32 videoFormatFor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string_view(info.name) != "software")
        return SDL_PIXELFORMAT_IYUV;
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const Uint32 target = window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_ARGB8888};
    return byteOrderOf(target) ? target : Uint32{SDL_PIXELFORMAT_IYUV};
}

} // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, std::string fontPath, SDL_Surface* surface)
    : m_renderer(renderer), m_videoFormat(videoFormatFor(renderer)), m_fontPath(std::move(fontPath)) {
    SDL_RendererInfo info{};
    m_softwareRenderer =
        SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::string_view(info.name) == "software";
    m_surface = m_softwareRenderer ? surface : nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        m_fontMissing = true;
        report(std::string("cannot start the font renderer: ") + TTF_GetError());
    }
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
}

SceneRenderer::~SceneRenderer() {
    for (auto& [key, text] : m_texts)
        SDL_DestroyTexture(text.texture);
    for (auto& [key, panel] : m_panels)
        SDL_DestroyTexture(panel.texture);
    for (auto& [source, video] : m_videos)
        if (video.texture)
            SDL_DestroyTexture(video.texture);
    for (auto& [size, font] : m_fonts)
        TTF_CloseFont(font);
}

void SceneRenderer::report(const std::string& error) {
    m_errors.push_back(error);
}

std::vector<std::string> SceneRenderer::takeErrors() {
    std::vector<std::string> errors;
    errors.swap(m_errors);
    return errors;
}

TTF_Font* SceneRenderer::font(int pixelSize) {
    if (m_fontMissing)
        return nullptr;
    pixelSize = std::clamp(pixelSize, 6, 400);
    if (auto found = m_fonts.find(pixelSize); found != m_fonts.end())
        return found->second;
    TTF_Font* opened = TTF_OpenFont(m_fontPath.c_str(), pixelSize);
    if (!opened) {
        m_fontMissing = true;
        report("cannot open the font " + engine::quotedValue(m_fontPath) + ": " + TTF_GetError() +
               "; texts are not drawn");
        return nullptr;
    }
    TTF_SetFontWrappedAlign(opened, TTF_WRAPPED_ALIGN_CENTER);
    m_fonts.emplace(pixelSize, opened);
    return opened;
}

bool SceneRenderer::fillFromCache(const PixelRect& shown, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t a) {
    const SDL_Rect target = sdlRect(shown);
    if (target.w <= 0 || target.h <= 0)
        return true;
    const std::uint64_t key = (static_cast<std::uint64_t>(target.w) << 48) ^
                              (static_cast<std::uint64_t>(target.h) << 32) ^ (static_cast<std::uint64_t>(r) << 16) ^
                              (static_cast<std::uint64_t>(g) << 8) ^ b;
    auto found = m_panels.find(key);
    if (found == m_panels.end()) {
        const std::size_t bytes = static_cast<std::size_t>(target.w) * static_cast<std::size_t>(target.h) * 4u;
        makeRoom(m_panels, m_panelBytes, bytes, kPanelCacheBytes, kPanelCacheLimit, m_frame);
        // The window's own pixel format, so that the copy needs no conversion, only the blend.
        SDL_Window* window = SDL_RenderGetWindow(m_renderer);
        const Uint32 windowFormat = window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_RGB888};
        const Uint32 format = byteOrderOf(windowFormat) ? windowFormat : Uint32{SDL_PIXELFORMAT_RGB888};
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, target.w, target.h, 32, format);
        if (!surface)
            return false;
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, r, g, b, 255));
        SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, surface);
        SDL_FreeSurface(surface);
        if (!texture)
            return false;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        found = m_panels.emplace(key, CachedPanel{texture, m_frame, bytes}).first;
        m_panelBytes += bytes;
    }
    found->second.usedFrame = m_frame;
    SDL_SetTextureAlphaMod(found->second.texture, a);
    return SDL_RenderCopy(m_renderer, found->second.texture, nullptr, &target) == 0;
}

void SceneRenderer::fillRect(const CanvasView& view, const engine::Rect& rect, const engine::Colour& colour) {
    if (colour.a <= 0.0f)
        return;
    const PixelRect shown = view.toWindow(rect);
    if (m_softwareRenderer && colour.a < 1.0f &&
        fillFromCache(shown, channel(colour.r), channel(colour.g), channel(colour.b), channel(colour.a)))
        return;
    const SDL_Rect target = sdlRect(shown);
    // An opaque fill replaces what is below: no blending (most of a frame's cost on a software renderer).
    SDL_SetRenderDrawBlendMode(m_renderer, colour.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m_renderer, channel(colour.r), channel(colour.g), channel(colour.b), channel(colour.a));
    SDL_RenderFillRect(m_renderer, &target);
}

void SceneRenderer::outlineRect(const CanvasView& view, const engine::Rect& rect, const engine::Colour& colour) {
    const SDL_Rect target = sdlRect(view.toWindow(rect));
    SDL_SetRenderDrawBlendMode(m_renderer, colour.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m_renderer, channel(colour.r), channel(colour.g), channel(colour.b), channel(colour.a));
    SDL_RenderDrawRect(m_renderer, &target);
}

namespace {

/// Where a text of UTF-8 may be cut at or before `at` without splitting a character.
std::size_t characterBoundary(const std::string& text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

/// The code point that ends at `end` in `text` (well-formed or not), and where it starts.
std::pair<Uint32, std::size_t> codePointBefore(const std::string& text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    const std::size_t length = end - start;
    Uint32 point = lead;
    if (length == 2 && (lead & 0xE0) == 0xC0)
        point = lead & 0x1Fu;
    else if (length == 3 && (lead & 0xF0) == 0xE0)
        point = lead & 0x0Fu;
    else if (length == 4 && (lead & 0xF8) == 0xF0)
        point = lead & 0x07u;
    else if (length > 1)
        return {0xFFFDu, end - 1}; // a stray byte: one replacement character
    for (std::size_t i = start + 1; i < end; ++i)
        point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    return {point, start};
}

/// As much of the end of `text` as a line `width` pixels wide shows (a little more: kerning is not counted),
/// found glyph by glyph from the end, so that the cost is that of what is shown, however long the text.
std::string tailThatFits(TTF_Font* face, const std::string& text, int width) {
    std::size_t start = text.size();
    long long used = 0;
    while (start > 0 && used <= width) {
        const auto [point, from] = codePointBefore(text, start);
        int advance = 0;
        if (TTF_GlyphMetrics32(face, point, nullptr, nullptr, nullptr, nullptr, &advance) != 0)
            advance = TTF_FontHeight(face) / 2;
        used += std::max(advance, 1);
        start = from;
    }
    return text.substr(start);
}

} // namespace

std::string SceneRenderer::drawnText(const std::string& text) {
    if (text.size() <= kLongestText)
        return text;
    // Reported once for each such text (by its digest, a bounded number of them), not once a frame.
    const std::uint64_t digest = std::hash<std::string>{}(text);
    if (m_cutTexts.size() < kTextCacheLimit && m_cutTexts.insert(digest).second)
        report("a text of " + std::to_string(text.size()) +
               " bytes is longer than the window draws; it shows the first " + std::to_string(kLongestText) + ": " +
               engine::quotedValue(text));
    return text.substr(0, characterBoundary(text, kLongestText)) + "\u2026";
}

void SceneRenderer::drawText(const CanvasView& view, const engine::Rect& rect, const std::string& wholeText,
                             float canvasSize, const engine::Colour& colour, bool centred) {
    if (wholeText.empty() || view.scale() <= 0.0f)
        return;
    const int pixelSize = static_cast<int>(std::lround(canvasSize * view.scale()));
    TTF_Font* face = font(pixelSize);
    if (!face)
        return;
    const PixelRect box = view.toWindow(rect);
    const int wrap = std::max(1, box.w);
    // What is drawn of a text: a wrapped one up to kLongestText bytes (the font renderer's wrapping takes time
    // that grows faster than the text); a line, the end it shows, where the typing is.
    const std::string text = centred ? drawnText(wholeText) : tailThatFits(face, wholeText, box.w);
    std::string key = std::to_string(pixelSize) + '/' + std::to_string(wrap) + '/' + std::to_string(channel(colour.r)) +
                      ',' + std::to_string(channel(colour.g)) + ',' + std::to_string(channel(colour.b)) +
                      (centred ? "/c/" : "/l/") + text;
    auto found = m_texts.find(key);
    if (found == m_texts.end()) {
        const SDL_Color ink{channel(colour.r), channel(colour.g), channel(colour.b), 255};
        // Centred texts wrap at the rectangle's width; left-aligned ones (text fields) stay on one line.
        SDL_Surface* surface = centred
                                   ? TTF_RenderUTF8_Blended_Wrapped(face, text.c_str(), ink, static_cast<Uint32>(wrap))
                                   : TTF_RenderUTF8_Blended(face, text.c_str(), ink);
        // A centred text that wraps out of its box is set smaller, down to 70 %, to the largest size that fits
        // (found by halving the range: a few renderings, not one for each size), rather than spill over what lies
        // below it; when none fits, at 70 %.
        const bool wrapsOut = centred && surface && surface->h > box.h && surface->h > TTF_FontLineSkip(face) + 1;
        if (wrapsOut) {
            int fits = pixelSize * 7 / 10 - 1; // the largest size known to fit; below the range: none yet
            int tooLarge = pixelSize;          // the smallest size known not to
            SDL_Surface* fitting = nullptr;
            SDL_Surface* smallest = nullptr; // at the range's bottom, if rendered and too large
            while (tooLarge - fits > 1) {
                const int size = fits + (tooLarge - fits + 1) / 2;
                TTF_Font* reduced = font(size);
                SDL_Surface* refit =
                    reduced ? TTF_RenderUTF8_Blended_Wrapped(reduced, text.c_str(), ink, static_cast<Uint32>(wrap))
                            : nullptr;
                if (!refit)
                    break;
                if (refit->h <= box.h) {
                    SDL_FreeSurface(fitting);
                    fitting = refit;
                    fits = size;
                } else {
                    tooLarge = size;
                    if (size == pixelSize * 7 / 10) {
                        SDL_FreeSurface(smallest);
                        smallest = refit;
                    } else {
                        SDL_FreeSurface(refit);
                    }
                }
            }
            if (fitting || smallest) {
                SDL_FreeSurface(surface);
                surface = fitting ? fitting : smallest;
                if (fitting)
                    SDL_FreeSurface(smallest);
            }
        }
        if (!surface)
            return;
        CachedText cached;
        cached.bytes = static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h) * 4u;
        makeRoom(m_texts, m_textBytes, cached.bytes, kTextCacheBytes, kTextCacheLimit, m_frame);
        cached.texture = SDL_CreateTextureFromSurface(m_renderer, surface);
        cached.width = surface->w;
        cached.height = surface->h;
        SDL_FreeSurface(surface);
        if (!cached.texture)
            return;
        m_textBytes += cached.bytes;
        found = m_texts.emplace(std::move(key), cached).first;
    }
    CachedText& cached = found->second;
    cached.usedFrame = m_frame;
    SDL_SetTextureAlphaMod(cached.texture, channel(colour.a));
    SDL_Rect target{centred ? box.x + (box.w - cached.width) / 2 : box.x, box.y + (box.h - cached.height) / 2,
                    cached.width, cached.height};
    if (!centred && cached.width > box.w) {
        // A line longer than its box shows its end, where the typing is.
        const SDL_Rect source{cached.width - box.w, 0, box.w, cached.height};
        target.w = box.w;
        SDL_RenderCopy(m_renderer, cached.texture, &source, &target);
        return;
    }
    SDL_RenderCopy(m_renderer, cached.texture, nullptr, &target);
}

std::unique_ptr<VideoStream> SceneRenderer::openStream(engine::Engine& engine, const std::string& source,
                                                       VideoStream::Start start) {
    try {
        return std::make_unique<VideoStream>(engine.data().mediaFile(source), media::PixelLayout::Yuv420, start);
    } catch (const std::exception& error) {
        m_failedSources.insert(source);
        report(error.what());
        return nullptr;
    }
}

namespace {

/// How often the window looks for a clip's last picture that it was not there to see played (5 ms apart).
constexpr int kLastPictureTries = 60;
/// Where the window starts decoding such a clip again: this many seconds before its end.
constexpr double kBeforeTheEnd = 0.5;

} // namespace

SceneRenderer::Video* SceneRenderer::videoFor(engine::Engine& engine, const std::string& source,
                                              VideoStream::Start start) {
    if (source.empty() || m_failedSources.count(source))
        return nullptr;
    auto found = m_videos.find(source);
    if (found != m_videos.end())
        return &found->second;
    Video video;
    video.stream = openStream(engine, source, start);
    if (!video.stream)
        return nullptr;
    return &m_videos.emplace(source, std::move(video)).first->second;
}

bool SceneRenderer::startOver(Video& video) {
    if (video.stream->atStart())
        return false;
    video.uploaded = 0;
    if (video.restart) {
        // The stream made for this has its first picture ready; the other one goes back to the start for the
        // next time.
        std::swap(video.stream, video.restart);
        video.restart->rewind();
        return false;
    }
    video.stream->rewind();
    return true;
}

bool SceneRenderer::trackClips(engine::Engine& engine, const HeardPosition& heard) {
    // A clip whose object went away or was hidden is forgotten: shown again, it draws nothing until it plays.
    for (auto it = m_clips.begin(); it != m_clips.end();) {
        const auto clip = it->second.clip.lock();
        const bool gone = !clip || clip->isDestroyed() || !clip->object() || !clip->object()->isActive();
        // A clip that played to its end runs its picture on to the end at the game's pace (the picture may have
        // been following a sound a little behind the game), then holds its last picture.
        if (!gone && !clip->isPlaying() && clip->position() >= clip->duration())
            it->second.position =
                std::min(clip->position(), it->second.position + std::max(0.0, engine.now() - it->second.seenAt));
        it->second.seenAt = engine.now();
        it = gone ? m_clips.erase(it) : std::next(it);
    }
    if (m_sceneChanged) {
        m_sceneChanged = false;
        releaseVideos(engine, true);
    }
    if (m_firstTrack) {
        m_firstTrack = false;
        for (const auto& object : engine.frameView().objects()) {
            if (!object.clip || !object.clip->player || object.clip->playing)
                continue;
            const engine::ClipPlayer& player = *object.clip->player;
            if (player.position() < player.duration() || m_clips.count(&player))
                continue;
            ClipView& view = m_clips[&player];
            view.clip = std::const_pointer_cast<engine::ClipPlayer>(
                std::static_pointer_cast<const engine::ClipPlayer>(player.shared_from_this()));
            view.position = player.position();
            view.seenAt = engine.now();
            // Its decoder starts at the first picture; asked for one just before the end, it decodes again from there
            // (from the end itself there is nothing to decode). The last picture is waited for here, once (a few
            // milliseconds): later frames ask only for clips that play.
            if (Video* video = videoFor(engine, player.source())) {
                video->stream->frameAt(0.0);
                const media::VideoFrame* shown = video->stream->frameAt(std::max(0.0, view.position - kBeforeTheEnd));
                for (int tries = 0; tries < kLastPictureTries && shown && shown->time < view.position - kBeforeTheEnd;
                     ++tries) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    shown = video->stream->frameAt(view.position);
                }
            }
        }
    }
    const std::size_t opened = m_videos.size();
    bool waited = false;
    bool started = false;
    for (const auto& clip : engine::playingClips(engine)) {
        auto& view = m_clips[clip.get()];
        // A clip that starts (again) from its beginning: seen for the first time, or back before where it was.
        const bool starting =
            view.clip.lock() != clip || view.clipPosition < 0.0 || clip->position() + 1e-6 < view.clipPosition;
        if (view.clip.lock() != clip) {
            view.clip = clip;
            view.clock.reset();
        } else if (starting) {
            view.clock.reset();
        }
        view.clipPosition = clip->position();
        view.seenAt = engine.now();
        view.position = view.clock.update(clip->position(), heard ? heard(*clip) : std::nullopt);
        // A decoder opened just now has its first picture to make: wait for it (a decoder made ahead of time
        // has its first pictures ready). A clip that starts over shows its first picture, not its last.
        const bool opening = !m_videos.count(clip->source());
        Video* video = videoFor(engine, clip->source());
        if (!video)
            continue;
        started = started || starting;
        const bool rewound = starting && !opening && startOver(*video);
        if (opening || starting) {
            video->stream->frameAt(view.position);
            waited = waited || opening || rewound;
        }
    }
    // A clip that starts now is shown in this frame: the clips ahead of the new state wait for a later frame (a
    // stream made ahead opens its file here, and a decoder let go stops its thread: together up to 11 ms on a
    // loaded machine, which the switch to the new clip would wait for).
    if (m_videos.size() == opened && !started)
        prepareSceneClips(engine);
    return waited;
}

std::vector<std::string> SceneRenderer::releaseVideos(engine::Engine& engine, bool all) {
    // Decoders are kept for the clips on screen (playing, or holding their last picture) and for the clips the
    // scene's state can start next (engine::clipsAhead: the current answers' clips). Any other decoder is let go:
    // all of them after a scene load (before the new scene's open, so that the two scenes' decoders are never held
    // at once), else one a frame (a decoder's thread takes a moment to stop).
    const engine::FrameView& frame = engine.frameView();
    std::set<std::string> keep;
    for (const auto& object : frame.objects()) // kept objects' clips too; the playing ones are among them
        if (object.clip && !object.clip->source.empty())
            keep.insert(object.clip->source);
    std::vector<std::string> ahead;
    for (const auto& clip : frame.ahead()) {
        ahead.push_back(clip.source);
        keep.insert(clip.source);
    }
    for (auto it = m_videos.begin(); it != m_videos.end();) {
        if (keep.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.texture)
            SDL_DestroyTexture(it->second.texture);
        it = m_videos.erase(it);
        if (!all)
            break;
    }
    // A restart stream is kept only while its clip is ahead.
    for (auto& [source, video] : m_videos)
        if (video.restart && std::find(ahead.begin(), ahead.end(), source) == ahead.end())
            video.restart.reset();
    return ahead;
}

void SceneRenderer::prepareSceneClips(engine::Engine& engine) {
    // The clips ahead get their streams made ahead of time, one a frame, each keeping its first picture decoded
    // (and no decoder open), so that a switch shows its first frame at once.
    for (const auto& source : releaseVideos(engine, false)) {
        if (m_failedSources.count(source))
            continue;
        auto found = m_videos.find(source);
        if (found == m_videos.end()) {
            videoFor(engine, source, VideoStream::Start::Ahead); // its worker decodes the first picture
            break;
        }
        // Played before (holding its last picture, or gone on past its first): an answer would start it over, so
        // a second stream waits at its first picture.
        Video& video = found->second;
        if (!video.restart && !video.stream->atStart()) {
            video.restart = openStream(engine, source, VideoStream::Start::Ahead);
            break;
        }
    }
}

void SceneRenderer::settleDecoders() {
    for (auto& [source, video] : m_videos) {
        video.stream->settle();
        if (video.restart)
            video.restart->settle();
    }
}

std::vector<std::string> SceneRenderer::openClips() const {
    std::vector<std::string> sources;
    for (const auto& [source, video] : m_videos)
        sources.push_back(source);
    return sources;
}

std::optional<double> SceneRenderer::untilNextPicture(engine::Engine& engine) {
    std::optional<double> soonest;
    for (const auto& clip : engine::playingClips(engine)) {
        if (!m_clips.count(clip.get()))
            continue;
        auto found = m_videos.find(clip->source());
        if (found == m_videos.end())
            continue;
        if (const auto next = found->second.stream->nextFrameTime()) {
            const double until = std::max(0.0, *next - m_clips[clip.get()].position);
            soonest = soonest ? std::min(*soonest, until) : until;
        }
    }
    return soonest;
}

const media::VideoFrame* SceneRenderer::currentFrame(engine::Engine& engine, const engine::ClipPlayer& clip,
                                                     Video*& video) {
    // A clip shows a picture once it has been played: while it plays, the frame at its position; stopped, the
    // last frame it showed (until its object is hidden: then it is not drawn at all).
    video = nullptr;
    auto tracked = m_clips.find(&clip);
    if (tracked == m_clips.end())
        return nullptr;
    video = videoFor(engine, clip.source());
    if (!video)
        return nullptr;
    const media::VideoFrame* frame = video->stream->frameAt(tracked->second.position);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    return frame;
}

SDL_Surface* SceneRenderer::directTarget(const PixelRect& target) {
    if (!m_softwareRenderer || SDL_GetRenderTarget(m_renderer))
        return nullptr;
    SDL_Surface* surface = m_surface;
    SDL_Window* window = m_surface ? nullptr : SDL_RenderGetWindow(m_renderer);
    if (!surface && !window)
        return nullptr;
    // Carried out first: the renderer may hold its commands back, and takes up a window's new surface (after a
    // resize) as it does.
    SDL_RenderFlush(m_renderer);
    if (window)
        surface = SDL_GetWindowSurface(window);
    int width = 0;
    int height = 0;
    if (!surface || SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0 || surface->w != width ||
        surface->h != height || !surface->format || !byteOrderOf(surface->format->format) || SDL_MUSTLOCK(surface))
        return nullptr;
    const PixelRect bounds{0, 0, surface->w, surface->h};
    const auto inside = [&target](const PixelRect& outer) {
        return outer.x <= target.x && outer.y <= target.y && target.x + target.w <= outer.x + outer.w &&
               target.y + target.h <= outer.y + outer.h;
    };
    return inside(bounds) && inside(m_clipRect) ? surface : nullptr;
}

void SceneRenderer::drawClip(engine::Engine& engine, const engine::ClipPlayer& clip, const CanvasView& view) {
    Video* video = nullptr;
    const media::VideoFrame* frame = currentFrame(engine, clip, video);
    if (!frame)
        return;
    const PixelRect shown = view.toWindow(fitted(clip.object()->rect(), frame->width, frame->height));
    if (shown.w <= 0 || shown.h <= 0)
        return;
    const SDL_Rect target = sdlRect(shown);
    const bool yuv = frame->layout == media::PixelLayout::Yuv420;
    // On a software renderer the picture is converted and scaled straight into the pixels drawn to the screen,
    // where it is shown: no texture to hold it, nor a copy of it each frame (a whole window's pixels).
    if (SDL_Surface* surface = yuv ? directTarget(shown) : nullptr) {
        if (!video->converter)
            video->converter = std::make_unique<media::PictureConverter>();
        auto* pixels = static_cast<std::uint8_t*>(surface->pixels) +
                       static_cast<std::ptrdiff_t>(shown.y) * surface->pitch + static_cast<std::ptrdiff_t>(shown.x) * 4;
        if (video->converter->convert(*frame, *byteOrderOf(surface->format->format), pixels, surface->pitch, shown.w,
                                      shown.h)) {
            if (video->texture) {
                SDL_DestroyTexture(video->texture);
                video->texture = nullptr;
                video->width = video->height = 0;
            }
            return;
        }
    }
    // Converted into window pixels, a picture is converted at the size it is shown at: the texture is that size,
    // and drawing it is a plain copy. Planar YUV (for a renderer that converts and scales by itself, a GPU) keeps
    // the picture's own size.
    const auto order = yuv ? byteOrderOf(m_videoFormat) : std::nullopt;
    const int width = order ? shown.w : frame->width;
    const int height = order ? shown.h : frame->height;
    if (!video->texture || video->width != width || video->height != height) {
        if (video->texture)
            SDL_DestroyTexture(video->texture);
        video->texture = SDL_CreateTexture(m_renderer, yuv ? m_videoFormat : Uint32{SDL_PIXELFORMAT_ABGR8888},
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
        video->width = width;
        video->height = height;
        video->uploaded = 0;
        if (!video->texture)
            return;
        SDL_SetTextureBlendMode(video->texture, SDL_BLENDMODE_NONE); // video is opaque
    }
    if (video->uploaded != video->stream->serial()) {
        void* pixels = nullptr;
        int pitch = 0;
        if (order && SDL_LockTexture(video->texture, nullptr, &pixels, &pitch) == 0) {
            if (!video->converter)
                video->converter = std::make_unique<media::PictureConverter>();
            video->converter->convert(*frame, *order, static_cast<std::uint8_t*>(pixels), pitch, width, height);
            SDL_UnlockTexture(video->texture);
        } else if (yuv)
            SDL_UpdateYUVTexture(video->texture, nullptr, frame->plane(0), frame->pitch(0), frame->plane(1),
                                 frame->pitch(1), frame->plane(2), frame->pitch(2));
        else
            SDL_UpdateTexture(video->texture, nullptr, frame->plane(0), frame->pitch(0));
        video->uploaded = video->stream->serial();
    }
    SDL_RenderCopy(m_renderer, video->texture, nullptr, &target);
}

void SceneRenderer::drawObject(engine::Engine& engine, const engine::FrameView::Object& object, const CanvasView& view,
                               const DrawState& state, float shift) {
    const engine::Rect rect{object.rect.x - shift, object.rect.y - shift, object.rect.w, object.rect.h};
    const auto is = [&object](const engine::Component* component) {
        return component && component->object() == object.object;
    };
    if (object.image)
        fillRect(view, rect, *object.image);
    if (object.clip)
        drawClip(engine, *object.clip->player, view);
    if (const auto& button = object.button) {
        if (!object.image)
            fillRect(view, rect, kButtonFill);
        if (is(state.hovered) && button->enabled)
            fillRect(view, rect, kButtonHover);
        outlineRect(view, rect, kButtonBorder);
        if (!button->enabled)
            fillRect(view, rect, kDisabledShade);
        if (is(state.focusedButton)) // the keyboard's focus: a ring three pixels wide
            for (float inset = 1.0f; inset <= 3.0f; inset += 1.0f)
                outlineRect(view, {rect.x + inset, rect.y + inset, rect.w - 2 * inset, rect.h - 2 * inset},
                            kFieldFocusBorder);
    }
    if (const auto& field = object.field) {
        const bool focused = is(state.focused);
        if (!object.image)
            fillRect(view, rect, kFieldFill);
        outlineRect(view, rect, focused ? kFieldFocusBorder : kFieldBorder);
        const std::string& text = focused ? state.editText : field->text;
        const float size = std::clamp(rect.h * 0.5f, 12.0f, 40.0f);
        engine::Rect inner{rect.x + kFieldPadding, rect.y, std::max(1.0f, rect.w - 2 * kFieldPadding), rect.h};
        if (text.empty())
            drawText(view, inner, field->placeholder, size, kPlaceholder, false);
        else
            drawText(view, inner, text, size, kText, false);
        if (focused && !m_fontMissing) {
            int textWidth = 0;
            const int pixelSize = static_cast<int>(std::lround(size * view.scale()));
            // Measured over what the line shows of the text's end (past the box, the caret is at its edge).
            if (TTF_Font* face = font(pixelSize); face && !text.empty())
                TTF_SizeUTF8(face, tailThatFits(face, text, view.toWindow(inner).w).c_str(), &textWidth, nullptr);
            const float caretX =
                inner.x + std::min(inner.w, view.scale() > 0 ? static_cast<float>(textWidth) / view.scale() : 0.0f);
            fillRect(view,
                     {std::min(caretX + 2.0f, rect.x + rect.w - 4.0f), rect.y + rect.h * 0.2f, 2.0f, rect.h * 0.6f},
                     kFieldFocusBorder);
        }
    }
    if (const auto& label = object.label)
        drawText(view, rect, label->text, label->size, label->colour, true);
}

namespace {

bool overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

} // namespace

float captionTop(const engine::FrameView& frame, const engine::Rect& box) {
    // What a caption must not cover: each shown control, and the panel it sits on (its parent, unless that
    // is a whole-screen group or the invisible root above the top-level objects).
    std::vector<engine::Rect> keepClear;
    for (const auto& object : frame.objects()) {
        if (!object.button && !object.field)
            continue;
        keepClear.push_back(object.rect);
        const engine::SceneObject* parent = object.object->parent();
        if (parent && parent->parent() &&
            parent->rect().w * parent->rect().h < 0.5f * engine::kCanvasWidth * engine::kCanvasHeight)
            keepClear.push_back(parent->rect());
    }
    engine::Rect moved = box;
    // Up above whatever it would cover, until it covers nothing (or reaches the top).
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& rect : keepClear) {
            if (overlaps(moved, rect) && moved.y > 0.0f) {
                moved.y = std::max(0.0f, rect.y - moved.h - 12.0f);
                changed = true;
            }
        }
    }
    return moved.y;
}

void SceneRenderer::drawOverlays(const engine::FrameView& frame, const CanvasView& view, const DrawState& state) {
    float bottom = engine::kCanvasHeight;
    if (!state.ads.banners.empty()) {
        bottom -= kBannerHeight;
        const engine::Rect strip{0.0f, bottom, engine::kCanvasWidth, kBannerHeight};
        fillRect(view, strip, kBannerBack);
        std::string text = "TEST BANNER";
        for (const auto& unit : state.ads.banners)
            text += (text == "TEST BANNER" ? " — " : ", ") + unit;
        drawText(view, strip, text, 22.0f, kBannerText, true);
    }
    if (state.captions) {
        const std::string& caption = frame.captions();
        if (!caption.empty()) {
            engine::Rect box{90.0f, bottom - kCaptionHeight - 8.0f, engine::kCanvasWidth - 180.0f, kCaptionHeight};
            box.y = captionTop(frame, box);
            fillRect(view, box, kCaptionBack);
            drawText(view, {box.x + 16.0f, box.y, box.w - 32.0f, box.h}, caption, 24.0f, kText, true);
        }
    }
    const engine::Rect close{kCloseButtonRect[0], kCloseButtonRect[1], kCloseButtonRect[2], kCloseButtonRect[3]};
    const auto drawClose = [&] {
        fillRect(view, close, kButtonFill);
        if (state.closeHovered)
            fillRect(view, close, kButtonHover);
        outlineRect(view, close, kButtonBorder);
        drawText(view, close, "Close", 28.0f, kText, true);
    };
    const engine::Rect screen{0.0f, 0.0f, engine::kCanvasWidth, engine::kCanvasHeight};
    if (state.ads.fullScreenAd) {
        fillRect(view, screen, kAdBack);
        drawText(view, {0.0f, 260.0f, engine::kCanvasWidth, 120.0f}, "TEST AD — " + *state.ads.fullScreenAd, 56.0f,
                 kText, true);
        drawText(view, {0.0f, 400.0f, engine::kCanvasWidth, 60.0f}, "sandbox ad network", 24.0f, kPlaceholder, true);
        drawClose();
    } else if (state.ads.mediationDebuggerOpen) {
        fillRect(view, screen, kDebuggerBack);
        drawText(view, {0.0f, 120.0f, engine::kCanvasWidth, 80.0f}, "Mediation debugger", 48.0f, kText, true);
        drawText(view, {0.0f, 240.0f, engine::kCanvasWidth, 60.0f}, "sandbox ad network: test mode", 26.0f,
                 kPlaceholder, true);
        drawClose();
    }
    drawNotice(view, state);
}

void SceneRenderer::drawNotice(const CanvasView& view, const DrawState& state) {
    if (state.notice.empty())
        return;
    // Each line wrapped at a space to the canvas's width (what goes on a row of its own is set in a little).
    std::vector<std::string> lines;
    for (const std::string& line : state.notice) {
        std::string rest = line;
        bool first = true;
        while (!rest.empty()) {
            const std::size_t room = first ? kNoticeBytes : kNoticeBytes - 4;
            std::string row;
            if (rest.size() <= room) {
                row = std::move(rest);
                rest.clear();
            } else {
                std::size_t cut = rest.rfind(' ', room);
                if (cut == std::string::npos || cut < room / 2)
                    cut = characterBoundary(rest, room);
                row = rest.substr(0, cut);
                rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
            }
            lines.push_back(first ? row : "    " + row);
            first = false;
        }
    }
    if (lines.size() > kNoticeLines) {
        lines.resize(kNoticeLines);
        lines.back() = "…";
    }
    const float height = kNoticeLine * static_cast<float>(lines.size()) + 16.0f;
    fillRect(view, {0.0f, 0.0f, engine::kCanvasWidth, height}, state.noticeIsFault ? kFaultBack : kWorkingBack);
    for (std::size_t i = 0; i < lines.size(); ++i)
        drawText(view, {20.0f, 8.0f + kNoticeLine * static_cast<float>(i), engine::kCanvasWidth - 40.0f, kNoticeLine},
                 lines[i], 19.0f, kText, false);
}

namespace {

/// FNV-1a, fed field by field.
class Digest {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            m_value = (m_value ^ bytes[i]) * 1099511628211ull;
    }
    template <class T> void add(const T& value) { add(&value, sizeof value); }
    void add(const std::string& text) {
        add(text.size());
        add(text.data(), text.size());
    }
    [[nodiscard]] std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 14695981039346656037ull;
};

} // namespace

std::uint64_t SceneRenderer::signature(engine::Engine& engine, const CanvasView& view, const DrawState& state) {
    Digest digest;
    digest.add(view.viewport().x);
    digest.add(view.viewport().y);
    digest.add(view.viewport().w);
    digest.add(view.viewport().h);
    digest.add(state.hovered);
    digest.add(state.focused);
    digest.add(state.focusedButton);
    digest.add(state.editText);
    digest.add(state.captions);
    digest.add(state.closeHovered);
    digest.add(state.ads.fullScreenAd.value_or(std::string("\n")));
    for (const auto& banner : state.ads.banners)
        digest.add(banner);
    digest.add(state.ads.mediationDebuggerOpen);
    digest.add(state.noticeIsFault);
    digest.add(state.notice.size());
    for (const auto& line : state.notice)
        digest.add(line);
    // What is shown, where, with what texts, colours and captions: the frame description's counter moves with any
    // of it. The clips' pictures move on their own, with their decoders.
    const engine::FrameView& frame = engine.frameView();
    digest.add(&frame);
    digest.add(frame.version());
    for (const auto& object : frame.objects()) {
        if (!object.clip)
            continue;
        Video* video = nullptr;
        const media::VideoFrame* picture = currentFrame(engine, *object.clip->player, video);
        digest.add(picture);
        if (picture)
            digest.add(video->stream->serial());
    }
    return digest.value();
}

namespace {

bool covers(const PixelRect& outer, const PixelRect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
           outer.y + outer.h >= inner.y + inner.h;
}

} // namespace

void SceneRenderer::draw(engine::Engine& engine, const CanvasView& view, const DrawState& state) {
    ++m_frame;
    // The scene's objects, then those kept across scene loads, over them.
    const engine::FrameView& frame = engine.frameView();
    const auto& shown = frame.objects();
    // What lies wholly under an opaque image or clip picture that fills the canvas is not drawn (nor the window
    // cleared, when that covers the bars too): on a software renderer each fill of the window costs about as
    // much as showing a video frame.
    int output[2] = {0, 0};
    SDL_GetRendererOutputSize(m_renderer, &output[0], &output[1]);
    const PixelRect window{0, 0, output[0], output[1]};
    std::size_t first = 0;
    std::optional<PixelRect> cover; ///< the last opaque picture or image that covers the canvas
    for (std::size_t i = shown.size(); i-- > 0;) {
        const engine::FrameView::Object& object = shown[i];
        std::optional<PixelRect> opaque;
        if (object.image && object.image->a >= 1.0f)
            opaque = view.toWindow(object.rect);
        if (!opaque && object.clip) {
            Video* video = nullptr;
            if (const media::VideoFrame* picture = currentFrame(engine, *object.clip->player, video))
                opaque = view.toWindow(fitted(object.rect, picture->width, picture->height));
        }
        if (opaque && covers(*opaque, view.viewport())) {
            first = i;
            cover = opaque;
            break;
        }
    }
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    if (!cover) {
        SDL_RenderClear(m_renderer);
    } else if (!covers(*cover, window)) {
        // Only the bars beside what covers the canvas are cleared (a window of another shape than the canvas).
        const int left = std::clamp(cover->x, 0, window.w);
        const int top = std::clamp(cover->y, 0, window.h);
        const int right = std::clamp(cover->x + cover->w, left, window.w);
        const int bottom = std::clamp(cover->y + cover->h, top, window.h);
        const SDL_Rect bars[4] = {{0, 0, window.w, top},
                                  {0, bottom, window.w, window.h - bottom},
                                  {0, top, left, bottom - top},
                                  {right, top, window.w - right, bottom - top}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0)
                SDL_RenderFillRect(m_renderer, &bar);
    }
    const SDL_Rect clip = sdlRect(view.viewport());
    SDL_RenderSetClipRect(m_renderer, &clip);
    m_clipRect = view.viewport();
    // A dialog under the top one is drawn up and to the left of its place (its parts that fill the canvas, the
    // dimming backdrop, stay): a second dialog over a first is seen to be a second one. Only the top one takes
    // input, so where the others are drawn is not where clicks are looked for.
    const auto& dialogs = frame.dialogs();
    const auto shiftOf = [&](const engine::FrameView::Object& object) {
        const engine::Rect& r = object.rect;
        if (dialogs.size() < 2 ||
            (r.x <= 0 && r.y <= 0 && r.x + r.w >= engine::kCanvasWidth && r.y + r.h >= engine::kCanvasHeight))
            return 0.0f;
        for (std::size_t d = 0; d + 1 < dialogs.size(); ++d)
            if (engine::isWithin(*object.object, *shown[dialogs[d]].object))
                return kDialogStep * static_cast<float>(dialogs.size() - 1 - d);
        return 0.0f;
    };
    for (std::size_t i = first; i < shown.size(); ++i)
        drawObject(engine, shown[i], view, state, shiftOf(shown[i]));
    drawOverlays(frame, view, state);
    SDL_RenderSetClipRect(m_renderer, nullptr);
}

} // namespace tapes::desktop
