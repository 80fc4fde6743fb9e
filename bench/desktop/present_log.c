/* Loaded with LD_PRELOAD into a player under measurement: writes the time of every SDL_RenderPresent
 * (CLOCK_MONOTONIC seconds, one a line) to the file named by $PRESENT_LOG. Works for any SDL2 program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*present_fn)(void*);

void SDL_RenderPresent(void* renderer) {
    static present_fn real = NULL;
    static FILE* log = NULL;
    static int opened = 0;
    if (!real)
        real = (present_fn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    if (!opened) {
        const char* path = getenv("PRESENT_LOG");
        log = path ? fopen(path, "w") : NULL;
        opened = 1;
    }
    if (log) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        fprintf(log, "%ld.%09ld\n", (long)now.tv_sec, now.tv_nsec);
        fflush(log);
    }
}
