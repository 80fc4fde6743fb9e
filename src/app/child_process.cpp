/*
 * Runs a helper program in the background and collects its output without blocking the caller.
 * startProcess spawns the child in a process group of its own with a pipe for its output, and
 * returns a Job whose poll is called until it yields the end. mediaGenerator only prepares such a
 * start, for the script that toolsFolder looks for. Under Emscripten startProcess just throws.
 */
#include "app/child_process.h"

#include <stdexcept>

#ifndef __EMSCRIPTEN__
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tapes::app {

#ifndef __EMSCRIPTEN__

namespace {

class Process final : public Job {
public:
    Process(pid_t pid, int output) : m_pid(pid), m_output(output) {}
    // Dropping an unfinished job sends SIGTERM to the whole group (the negative pid), so programs
    // started by the script get it too, then blocks until the child is reaped. After poll has
    // reaped it, the pid may belong to another process and is left alone.
    ~Process() override {
        if (!m_ended) {
            kill(-m_pid, SIGTERM);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        close(m_output);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Yields the end once; nothing means either still running or already reported.
    std::optional<JobEnd> poll() override {
        if (m_ended)
            return std::nullopt;
        // Drained on each poll, because a child facing a full pipe would block in its write and
        // never exit.
        read();
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR))
            return std::nullopt;
        m_ended = true;
        read(); // what it wrote last
        JobEnd end;
        end.output = std::move(m_text);
        // Follows the shell's convention: exit(3) gives 3, death by SIGTERM (15) gives 143, and a
        // failed waitpid gives 127.
        end.status = done < 0 ? 127 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return end;
    }

private:
    void read() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_text.append(buffer, static_cast<std::size_t>(got));
            // Keeps the tail, where a failing program's last messages are: a text 100 bytes over
            // the limit loses its first 100.
            if (m_text.size() > kKeptOutput)
                m_text.erase(0, m_text.size() - kKeptOutput);
        }
    }

    pid_t m_pid;
    int m_output;
    bool m_ended = false;
    std::string m_text;
};

} // namespace

std::unique_ptr<Job> startProcess(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw std::runtime_error("no program to start");
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these in the order added: the pipe's write end has to be copied onto
    // stdout and stderr before the original descriptors are closed.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group whose id is its pid, which the destructor's
    // kill(-m_pid) relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With a write end still open here, the pipe would never report end of file.
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
    }
    // Non-blocking, so that Process::read stops when the pipe is empty instead of stalling poll.
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    return std::make_unique<Process>(pid, pipeEnds[0]);
}

#else

std::unique_ptr<Job> startProcess(const std::vector<std::string>& argv) {
    throw std::runtime_error("cannot start " + (argv.empty() ? std::string("a program") : argv[0]) +
                             ": this build runs no other programs");
}

#endif

std::optional<std::filesystem::path> toolsFolder() {
    std::error_code error;
    const std::filesystem::path tools = std::filesystem::path(TAPES_SOURCE_DIR) / "tools";
    if (std::filesystem::is_regular_file(tools / "make_media.sh", error))
        return tools;
    return std::nullopt;
}

StartJob mediaGenerator(const std::filesystem::path& tools, const std::string& dataDir, const std::string& mediaDir,
                        const std::optional<std::string>& storyFile) {
    std::vector<std::string> argv{"sh", (tools / "make_media.sh").string(), "--data", dataDir};
    std::error_code error;
    // Where this link cannot be read, the script is run without --tapes.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        argv.insert(argv.end(), {"--tapes", self.string()});
    if (storyFile)
        argv.insert(argv.end(), {"--story", *storyFile});
    argv.push_back(mediaDir);
    // The arguments are copied into the function, so it can be called later and more than once;
    // nothing starts until then.
    return [argv] { return startProcess(argv); };
}

} // namespace tapes::app
