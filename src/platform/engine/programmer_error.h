// Mistakes of the program itself (a call out of order, a service left unwired), as opposed to bad content or a
// failing service, are handled one way everywhere:
//
//     if (m_started) {
//         programmerError(&m_log, "the engine has already started");
//         return;                        // the safe return: nothing is done
//     }
//
// A debug build stops at once (assert). A release build writes the line to the log as an error (to stderr when
// there is no log yet) and the caller returns without doing anything. Where no safe return exists (a function
// that must hand out a reference), a std::logic_error is thrown instead; the engine catches it where it calls
// into game code and logs it.
#pragma once

#include "platform/engine/log.h"

#include <cassert>
#include <cstdio>
#include <string_view>

namespace tapes::engine {

inline void programmerError(Log* log, std::string_view what) {
    if (log)
        log->error(what);
    else
        std::fprintf(stderr, "tapes: %.*s\n", static_cast<int>(what.size()), what.data()); // no iostreams here
    assert(false && "programmer error: see the error line above");
}

} // namespace tapes::engine
