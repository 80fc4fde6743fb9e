// The `tapes` command: `tapes run --headless [...]` runs the headless runner; `tapes play` the desktop player.
#include "app/app.h"
#include "app/frontends.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// A standard stream that the caller closed (`>&-`) is held by /dev/null opened for reading only: writes to it
/// still fail, and are reported, and no file the command opens later can take its number and its output.
void holdClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tapes::app::runMain(args, std::cin, std::cout, std::cerr, tapes::app::builtFrontends());
}
