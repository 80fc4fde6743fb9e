/* Loaded with LD_PRELOAD into a player under measurement (tapes play, ffplay: any SDL2 program). Writes to the file
 * named by $PRESENT_LOG, one event a line, each with its CLOCK_MONOTONIC time in seconds:
 *
 *   present T                 every SDL_RenderPresent
 *   flash T                   a present whose picture is white in the middle of the window ($PRESENT_PROBE=1: the
 *                             window's middle pixel is read before each present)
 *   beep T                    the moment the sound device starts playing a stretch of sound that rises out of
 *                             silence ($PRESENT_PROBE=1: the player's audio callback is wrapped, and the time is
 *                             the callback's plus the samples before the rise; the device plays a buffer from the
 *                             moment it takes it)
 *   input T                   the player reads a left mouse button release or the Return key from its event queue
 *
 * The flashes and beeps of a clip made for it (white pictures with a tone at whole seconds) give its picture's and
 * its sound's timing against each other; an input and the present after it, how long an answer takes to show. */
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static FILE* g_log = NULL;
static int g_opened = 0;
static int g_probe = 0;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void note(const char* what, double when) {
    pthread_mutex_lock(&g_lock);
    if (!g_opened) {
        const char* path = getenv("PRESENT_LOG");
        g_log = path ? fopen(path, "w") : NULL;
        const char* probe = getenv("PRESENT_PROBE");
        g_probe = probe && *probe == '1';
        g_opened = 1;
    }
    if (g_log) {
        fprintf(g_log, "%s %.6f\n", what, when);
        fflush(g_log);
    }
    pthread_mutex_unlock(&g_lock);
}

static int probing(void) {
    if (!g_opened) {
        const char* probe = getenv("PRESENT_PROBE");
        return probe && *probe == '1';
    }
    return g_probe;
}

/* ---- pictures ---- */

typedef void (*present_fn)(SDL_Renderer*);
static int g_wasWhite = 0;

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static present_fn real = NULL;
    if (!real)
        real = (present_fn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (probing()) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        Uint32 pixel = 0;
        SDL_Rect middle = {w / 2, h / 2, 1, 1};
        SDL_RenderReadPixels(renderer, &middle, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        const int white = ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && (pixel & 0xFF) > 200;
        real(renderer);
        const double t = now();
        note("present", t);
        if (white && !g_wasWhite)
            note("flash", t);
        g_wasWhite = white;
        return;
    }
    real(renderer);
    note("present", now());
}

/* ---- sound ---- */

typedef SDL_AudioDeviceID (*open_device_fn)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
typedef int (*open_audio_fn)(SDL_AudioSpec*, SDL_AudioSpec*);

static SDL_AudioCallback g_callback = NULL;
static SDL_AudioSpec g_spec;
static int g_loud = 0; /* the sound is loud now (a tone), not silent */

static int g_quiet = 0; /* quiet frames in a row */

/* The first frame of `stream` at which the sound rises out of silence (10 ms of it), or -1. */
static int rise(const Uint8* stream, int length) {
    const int channels = g_spec.channels > 0 ? g_spec.channels : 2;
    const int bytes = (int)(SDL_AUDIO_BITSIZE(g_spec.format) / 8);
    const int frames = length / (channels * (bytes > 0 ? bytes : 2));
    int found = -1;
    for (int i = 0; i < frames; ++i) {
        double value = 0.0;
        if (g_spec.format == AUDIO_F32SYS)
            value = fabs(((const float*)stream)[i * channels]);
        else if (g_spec.format == AUDIO_S16SYS)
            value = fabs(((const Sint16*)stream)[i * channels] / 32768.0);
        else
            return -1;
        if (value > 0.05) {
            if (!g_loud && found < 0)
                found = i;
            g_loud = 1;
            g_quiet = 0;
        } else if (value < 0.01 && ++g_quiet > g_spec.freq / 100) {
            g_loud = 0;
        }
    }
    return found;
}

static void wrapped(void* userdata, Uint8* stream, int length) {
    const double t = now();
    g_callback(userdata, stream, length);
    const int at = rise(stream, length);
    if (at >= 0 && g_spec.freq > 0)
        note("beep", t + (double)at / g_spec.freq);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    static open_device_fn real = NULL;
    if (!real)
        real = (open_device_fn)dlsym(RTLD_NEXT, "SDL_OpenAudioDevice");
    if (!probing() || !desired || !desired->callback)
        return real(device, iscapture, desired, obtained, allowed_changes);
    SDL_AudioSpec mine = *desired;
    g_callback = desired->callback;
    mine.callback = wrapped;
    /* the format is held as asked, so that the samples read as the player writes them */
    SDL_AudioDeviceID id = real(device, iscapture, &mine, &g_spec, 0);
    if (obtained)
        *obtained = g_spec;
    return id;
}

int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
    static open_audio_fn real = NULL;
    if (!real)
        real = (open_audio_fn)dlsym(RTLD_NEXT, "SDL_OpenAudio");
    if (!probing() || !desired || !desired->callback)
        return real(desired, obtained);
    g_callback = desired->callback;
    SDL_AudioSpec mine = *desired;
    mine.callback = wrapped;
    const int result = real(&mine, &g_spec);
    if (obtained)
        *obtained = g_spec;
    return result;
}

/* ---- input ---- */

typedef int (*poll_fn)(SDL_Event*);
typedef int (*wait_fn)(SDL_Event*, int);

static void noteInput(const SDL_Event* event) {
    if (!event)
        return;
    if ((event->type == SDL_MOUSEBUTTONUP && event->button.button == SDL_BUTTON_LEFT) ||
        (event->type == SDL_KEYDOWN && (event->key.keysym.sym == SDLK_RETURN || event->key.keysym.sym == SDLK_KP_ENTER)))
        note("input", now());
}

int SDL_PollEvent(SDL_Event* event) {
    static poll_fn real = NULL;
    if (!real)
        real = (poll_fn)dlsym(RTLD_NEXT, "SDL_PollEvent");
    const int got = real(event);
    if (got)
        noteInput(event);
    return got;
}

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
    static wait_fn real = NULL;
    if (!real)
        real = (wait_fn)dlsym(RTLD_NEXT, "SDL_WaitEventTimeout");
    const int got = real(event, timeout);
    if (got)
        noteInput(event);
    return got;
}
