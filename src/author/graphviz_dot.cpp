// Graphviz's dot run as a program of its own.
#include "author/graphviz.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Writes the graph to a temporary file, starts dot with its standard output on a pipe, reads the
// picture from that pipe until it ends, then collects the exit status. A failed step sets the
// error text and returns nothing.
extern char** environ;

namespace tapes::author {

// No shell is involved: the graph goes through a file of our own, the picture comes back on a pipe.
std::optional<std::string> drawWithDot(const std::string& dotText, std::string& error) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string input = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/tapes-graph-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so input holds the real file name that the cleanup and
    // dot's arguments use below.
    const int inputFd = mkstemp(input.data());
    if (inputFd < 0) {
        error = std::string("cannot make a temporary file for the graph: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Deletes the file on each return from here on; on the successful path dot has already been
    // waited for by then.
    struct Remove {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } removeInput{input};
    // One write may take only part of the text, so the loop goes on from the count already
    // written.
    for (std::size_t written = 0; written < dotText.size();) {
        const ssize_t n = ::write(inputFd, dotText.data() + written, dotText.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::string("cannot write the graph to a temporary file: ") + std::strerror(errno);
            ::close(inputFd);
            return std::nullopt;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(inputFd);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order: the pipe's write end must become standard output
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::string program = "dot", format = "-Tsvg";
    char* argv[] = {program.data(), format.data(), input.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "dot", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        error = std::string("cannot run Graphviz's dot (") + std::strerror(spawned) +
                "); on Debian: apt-get install graphviz";
        return std::nullopt;
    }
    std::string svg;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        svg.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // Waiting comes after reading to the end, since dot would block on a full pipe while we waited
    // for it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // 127 is the status a spawned child exits with when the program could not be executed
        // after the spawn itself succeeded.
        error = WIFEXITED(status) && WEXITSTATUS(status) == 127
                    ? std::string("cannot run Graphviz's dot; on Debian: apt-get install graphviz")
                    : std::string("Graphviz's dot failed on the graph");
        return std::nullopt;
    }
    return svg;
}

} // namespace tapes::author
