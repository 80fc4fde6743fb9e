// Whether a window manager looks after the player's window: without one (a bare X server, a kiosk), nobody
// honours a request to go full screen, and the window has to cover the display by itself.
#pragma once

struct SDL_Window;

namespace tapes::desktop {

/// True where the windowing system manages windows (Windows, macOS, Wayland, an X server with an EWMH window
/// manager); false on an X server that has none.
bool hasWindowManager(SDL_Window* window);

} // namespace tapes::desktop
