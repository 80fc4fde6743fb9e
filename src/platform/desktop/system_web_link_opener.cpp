#include "platform/desktop/system_web_link_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace tapes::desktop {

namespace {

bool isAcceptableLink(const std::string& url) {
    return !url.empty() && url.front() != '-' && url.find('\0') == std::string::npos;
}

/// Spawns `program url` and returns its pid, or -1 when it could not be started.
pid_t spawnOpener(const std::string& program, const std::string& url) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // The opener neither reads our input nor writes into our output (the trace); its complaints still reach stderr.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A process group of its own, so that Ctrl+C in our terminal does not also close the browser it starts; and no
    // signal mask inherited from whichever thread calls us.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &noSignals);

    // posix_spawnp takes `char* const[]` for historical reasons; it does not write to the strings.
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

/// Collects the exit status of `pid` without making the caller wait for it. Only this child is reaped, so any
/// other waitpid user in the process is unaffected.
void reapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: reap it now if it is already done; otherwise init reaps it after we exit.
        int status = 0;
        waitpid(pid, &status, WNOHANG);
    }
}

} // namespace

SystemWebLinkOpener::SystemWebLinkOpener(std::string program) : m_program(std::move(program)) {}

bool SystemWebLinkOpener::open(const std::string& url) {
    if (!isAcceptableLink(url)) {
        return false;
    }
    const pid_t pid = spawnOpener(m_program, url);
    if (pid < 0) {
        return false;
    }
    reapInBackground(pid);
    return true;
}

} // namespace tapes::desktop
