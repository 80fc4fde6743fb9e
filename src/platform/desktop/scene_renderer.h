// Draws the current scene of the engine with an SDL renderer: images, clips, buttons, text fields and labels
// in data order, then captions, banners and the sandbox's full-screen ads on top.
#pragma once

#include "platform/desktop/ad_screen.h"
#include "platform/desktop/canvas_view.h"
#include "platform/desktop/picture_clock.h"
#include "platform/desktop/video_stream.h"
#include "platform/engine/frame_view.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace tapes::engine {
class Button;
class ClipPlayer;
class Engine;
class SceneObject;
class TextField;
struct Colour;
struct Rect;
} // namespace tapes::engine

namespace tapes::media {
class PictureConverter;
struct VideoFrame;
} // namespace tapes::media

namespace tapes::desktop {

/// A picture of `width` x `height` fitted inside `box`, keeping its shape: centred, with bars on the two
/// sides left over (a clip that is not 16:9 is letterboxed in its rectangle, not stretched).
engine::Rect fitted(const engine::Rect& box, int width, int height);

/// Where a caption box, placed at `box`, goes so that it covers no shown button or text field nor the panel
/// it sits on: its top edge, moved up above them when it would.
float captionTop(const engine::FrameView& frame, const engine::Rect& box);

/// Frontend state the scene does not hold.
struct DrawState {
    const engine::Button* hovered = nullptr;
    const engine::TextField* focused = nullptr;
    std::string editText;                          ///< what is being typed in the focused field
    const engine::Button* focusedButton = nullptr; ///< the top dialog's button with the keyboard's focus
    bool captions = true;
    bool closeHovered = false;
    ShownAds ads;
    /// A note from the player over everything, at the top (a watched play: the faults of the last save, or that
    /// its clips are being made); `noticeIsFault`: drawn as an error.
    std::vector<std::string> notice;
    bool noticeIsFault = false;
};

class SceneRenderer {
public:
    /// The most bytes of a text the window wraps and draws (a label's, a button's, a caption): more than the
    /// whole canvas holds at any size worth reading. A longer text is drawn up to there, ending in "…", and
    /// reported once. (The font renderer's wrapping takes time that grows faster than the text: 40,000 bytes took
    /// seconds a frame.) A text field draws the end of its text that its box shows, however long it is.
    static constexpr std::size_t kLongestText = 4000;

    /// `fontPath`: a TrueType font; when it cannot be opened texts are left out and lastErrors() says why.
    /// `surface`: the memory a software renderer made for a surface draws into (SDL_CreateSoftwareRenderer); a
    /// window's software renderer's is found from its window. Clip pictures are converted straight into it.
    SceneRenderer(SDL_Renderer* renderer, std::string fontPath, SDL_Surface* surface = nullptr);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Where in a clip the sound being heard is, while its sound plays (ClipSound::heardPosition).
    using HeardPosition = std::function<std::optional<double>(const engine::ClipPlayer&)>;

    /// Opens decoders for clips that started playing and remembers where each played clip is: the position
    /// its picture is shown at, which follows its sound while that is heard (`heard`), else the clip's own
    /// position. A clip that starts playing has its first picture waited for (briefly) here. Call once a frame,
    /// after the engine's frame and before the sound is fed, so that a clip's sound starts with its picture.
    /// True when it waited for a first picture: that time is not the game's (the clip starts once it shows).
    bool trackClips(engine::Engine& engine, const HeardPosition& heard = {});
    /// The engine loaded another scene (its scene-loaded event): at the next trackClips the decoders of clips
    /// the new scene does not show or have ahead are all let go at once.
    void sceneChanged() { m_sceneChanged = true; }
    /// Draws everything the engine's frame description lists into the renderer's current target, fitted by `view`
    /// (does not present).
    void draw(engine::Engine& engine, const CanvasView& view, const DrawState& state);

    /// A digest of everything draw() would put on screen: the frame description's counter (what is shown, where,
    /// its texts and colours), the pictures of its clips, the overlays and the window's size. When it has not
    /// changed since the last frame drawn, neither has the picture, and the frame need not be drawn or presented.
    /// Decodes the clips' current pictures.
    std::uint64_t signature(engine::Engine& engine, const CanvasView& view, const DrawState& state);

    /// The sources that have a decoder now, in order: the clips on screen and the ones ahead (tests).
    [[nodiscard]] std::vector<std::string> openClips() const;
    /// Waits until every decoder has decoded what it keeps ready (VideoStream::settle; tests).
    void settleDecoders();

    /// Seconds of game time until a playing clip's next picture is due, when one is decoded and waiting.
    std::optional<double> untilNextPicture(engine::Engine& engine);

    /// Problems met since the last call (a clip that cannot be decoded, a missing font), each reported once.
    std::vector<std::string> takeErrors();

private:
    struct ClipView {
        std::weak_ptr<engine::ClipPlayer> clip;
        double position = 0.0;      ///< of the picture shown
        double seenAt = 0.0;        ///< the game time it was last tracked at
        double clipPosition = -1.0; ///< the clip's own position when last tracked (-1: not yet)
        PictureClock clock;
    };
    struct Video {
        std::unique_ptr<VideoStream> stream;
        /// For a clip that has shown more than its first picture and can be started again (it is ahead): a second
        /// stream with its first picture ready, which takes the first one's place when the clip starts over.
        std::unique_ptr<VideoStream> restart;
        std::unique_ptr<media::PictureConverter> converter; ///< for RGB textures
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t uploaded = 0;
    };
    struct CachedText {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t usedFrame = 0;
        std::size_t bytes = 0;
    };
    /// A translucent panel's colour at its size in window pixels, drawn as a texture copy with the colour's alpha:
    /// on SDL's software renderer a blended fill blends pixel by pixel in plain C (the prompt panels, the HUD's
    /// buttons and the caption box, every frame a clip plays under them), a surface-alpha copy in SIMD, about three
    /// times as fast.
    struct CachedPanel {
        SDL_Texture* texture = nullptr;
        std::uint64_t usedFrame = 0;
        std::size_t bytes = 0;
    };

    /// The picture of a clip now, or null when it shows none.
    const media::VideoFrame* currentFrame(engine::Engine& engine, const engine::ClipPlayer& clip, Video*& video);
    /// `shift`: canvas pixels up and to the left the object is drawn (a dialog under the top one).
    void drawObject(engine::Engine& engine, const engine::FrameView::Object& object, const CanvasView& view,
                    const DrawState& state, float shift = 0.0f);
    void drawClip(engine::Engine& engine, const engine::ClipPlayer& clip, const CanvasView& view);
    /// Where a software renderer's pixels are, when a picture converted into them at `target` (window pixels) lands
    /// wholly inside its clip rectangle: what was drawn before is carried out first, so that what comes after is
    /// drawn over the picture. Null otherwise (another renderer, a render target, a picture partly outside).
    SDL_Surface* directTarget(const PixelRect& target);
    void drawOverlays(const engine::FrameView& frame, const CanvasView& view, const DrawState& state);
    void drawNotice(const CanvasView& view, const DrawState& state);
    void fillRect(const CanvasView& view, const engine::Rect& rect, const engine::Colour& colour);
    /// A translucent fill of `target` from the panel cache; false when it cannot be (no texture).
    bool fillFromCache(const PixelRect& target, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    void outlineRect(const CanvasView& view, const engine::Rect& rect, const engine::Colour& colour);
    /// Text wrapped to the rectangle's width. `centred`: in the middle of it, else left and vertically centred.
    void drawText(const CanvasView& view, const engine::Rect& rect, const std::string& text, float canvasSize,
                  const engine::Colour& colour, bool centred);
    /// The decoder of `source`, opened when there is none yet (`start`: for a clip that plays now, or ahead of it).
    Video* videoFor(engine::Engine& engine, const std::string& source,
                    VideoStream::Start start = VideoStream::Start::Now);
    /// The clip of `video` starts over from its beginning: its picture is its first one at once (from the stream
    /// made for that) or once decoded again (true: the next frameAt waits for it), never the last one it showed.
    bool startOver(Video& video);
    std::unique_ptr<VideoStream> openStream(engine::Engine& engine, const std::string& source,
                                            VideoStream::Start start);
    /// Lets go of the decoders of clips neither shown nor ahead (all of them, or the first one); the clips ahead.
    std::vector<std::string> releaseVideos(engine::Engine& engine, bool all);
    void prepareSceneClips(engine::Engine& engine);
    TTF_Font* font(int pixelSize);
    /// `text` cut to kLongestText bytes (at a character), reported the first time.
    std::string drawnText(const std::string& text);
    void report(const std::string& error);

    SDL_Renderer* m_renderer;
    /// The pixel format of clip textures: planar YUV where the renderer converts it itself (a GPU), else the
    /// format of the renderer's target, converted into by the decoding side (SDL's software renderer would
    /// convert, copy and then mask each pixel again on its way to the screen).
    std::uint32_t m_videoFormat = 0;
    std::string m_fontPath;
    bool m_fontMissing = false;
    std::map<int, TTF_Font*> m_fonts;
    std::map<std::string, CachedText> m_texts;
    std::size_t m_textBytes = 0; ///< of m_texts' textures
    bool m_softwareRenderer = false;
    SDL_Surface* m_surface = nullptr;              ///< given for a software renderer made for a surface
    PixelRect m_clipRect;                          ///< the clip rectangle draw() set, in window pixels
    std::map<std::uint64_t, CachedPanel> m_panels; ///< by size and colour
    std::size_t m_panelBytes = 0;
    std::map<std::string, Video> m_videos;
    std::set<std::string> m_failedSources;
    std::set<std::uint64_t> m_cutTexts; ///< digests of the texts reported as cut
    std::map<const engine::ClipPlayer*, ClipView> m_clips;
    bool m_sceneChanged = true; ///< a scene was loaded since the clips were last prepared
    /// Until the first clips are tracked: a clip the game has played to its end before the window saw anything (a
    /// run that took over at a prompt, --at) holds its last picture as if the window had shown it playing.
    bool m_firstTrack = true;
    std::vector<std::string> m_errors;
    std::uint64_t m_frame = 0;
};

} // namespace tapes::desktop
