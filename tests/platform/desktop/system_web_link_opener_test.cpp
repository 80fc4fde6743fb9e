/*
 * Runs the link opener against a real child process and checks which arguments reach it. The
 * fixture makes a script that writes its arguments into a FIFO, and a test calls open and then
 * receivedArguments. That order matters: the script waits on the FIFO until a reader comes, so
 * open must return without waiting for the program to end.
 */
#include "platform/desktop/system_web_link_opener.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A temporary folder with a stand-in opener script that writes each argument it gets, NUL-terminated, into a FIFO.
/// Reading the FIFO to its end waits exactly until the script has written everything: no sleeping, no polling.
class SystemWebLinkOpenerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters in place, so it needs a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "tapes_opener_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_fifo = m_dir / "arguments";
        ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
        m_script = m_dir / "tapes-test-opener";
        std::ofstream script(m_script);
        // An argument cannot contain a NUL, so it separates them clearly even when a link has a
        // line break. The redirection is on the whole loop: opening the FIFO for each printf could
        // show the reader an early end.
        script << "#!/bin/sh\n"
               << "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > '" << m_fifo.string() << "'\n";
        script.close();
        fs::permissions(m_script, fs::perms::owner_all);
    }

    void TearDown() override { fs::remove_all(m_dir); }

    /// The arguments the script received, in order; blocks until the script has closed the FIFO.
    std::vector<std::string> receivedArguments() const {
        // Opening blocks until the script opens its end, so call this only after a successful
        // open.
        const int fd = ::open(m_fifo.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        std::string bytes;
        char buffer[512];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        std::vector<std::string> arguments;
        // Each NUL closes one argument, so "a\0b\0" gives "a" and "b", and an empty argument is
        // kept as an empty string.
        for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
            arguments.push_back(bytes.substr(start, end - start));
        }
        return arguments;
    }

    fs::path m_dir;
    fs::path m_fifo;
    fs::path m_script;
};

TEST_F(SystemWebLinkOpenerTest, PassesTheLinkAsOneUnchangedArgumentWithoutAShell) {
    const std::string marker = (m_dir / "shell_ran").string();
    const std::string links[] = {
        "https://play.example.com/store/apps/details?id=com.example.tapes",
        "https://example.com/a b?q=\"double\" and 'single' \\ back",
        "https://example.com/?x=1;touch " + marker + ";y=$(touch " + marker + ")&z=`touch " + marker + "`",
        "https://example.com/*?home=~&var=$HOME&pipe=|tee " + marker + "&out=>" + marker + "&bg=&",
        "https://example.com/line\nbreak\ttab",
    };
    tapes::desktop::SystemWebLinkOpener opener(m_script.string());
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        // ASSERT leaves the test on failure; going on would block in receivedArguments with no
        // writer.
        ASSERT_TRUE(opener.open(link));
        EXPECT_EQ(receivedArguments(), std::vector<std::string>{link});
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SystemWebLinkOpenerTest, FindsTheProgramOnPath) {
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (m_dir.string() + ":" + savedPath).c_str(), 1);
    tapes::desktop::SystemWebLinkOpener opener("tapes-test-opener");
    const bool opened = opener.open("https://example.com/");
    // PATH belongs to the whole process, so it is restored before the ASSERT, which may leave the
    // test early.
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(receivedArguments(), std::vector<std::string>{"https://example.com/"});
}

TEST_F(SystemWebLinkOpenerTest, RefusesLinksThatCannotBePassedSafely) {
    // /bin/true would accept anything: only the refusal itself can make these false. A NUL byte would cut the link.
    tapes::desktop::SystemWebLinkOpener opener("/bin/true");
    // The length 25 is 20 characters, the NUL and "tail"; without it the string would stop at the
    // NUL and be an ordinary link.
    const std::string refused[] = {"-", "--help", "-https://example.com/", "", {"https://example.com/\0tail", 25}};
    for (const std::string& link : refused) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(opener.open(link));
    }
    EXPECT_TRUE(opener.open("https://example.com/-dash-inside"));
}

TEST_F(SystemWebLinkOpenerTest, ReportsAProgramThatCannotBeStarted) {
    const fs::path notExecutable = m_dir / "not-executable";
    // The temporary stream closes the file at the end of this statement.
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    const std::string programs[] = {"tapes-no-such-opener", (m_dir / "missing").string(), notExecutable.string(),
                                    m_dir.string()};
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        tapes::desktop::SystemWebLinkOpener opener(program);
        EXPECT_FALSE(opener.open("https://example.com/"));
    }
}

} // namespace
