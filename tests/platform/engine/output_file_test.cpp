// The one rule for the files commands write: a regular file is replaced whole, a new path is made, and anything
// else at the path (a link, a folder, a named pipe, a device, a socket) is refused with its kind and left as it is.
#include "platform/engine/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tapes::engine::refusedOutputPath;
using tapes::engine::writeOutputFile;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// The files in `folder`, so that a test can see that no temporary file was left.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("output_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "out");
        writeText(root / "precious.txt", "keep me");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(OutputFile, ARegularFileIsReplacedWholeAndANewPathIsMade) {
    writeText(root / "out/graph.svg", "old picture");
    EXPECT_EQ(writeOutputFile((root / "out/graph.svg").string(), "new picture"), std::nullopt);
    EXPECT_EQ(readAll(root / "out/graph.svg"), "new picture");
    EXPECT_EQ(writeOutputFile((root / "out/fresh.svg").string(), "a picture"), std::nullopt);
    EXPECT_EQ(readAll(root / "out/fresh.svg"), "a picture");
    EXPECT_EQ(namesIn(root / "out"), (std::vector<std::string>{"fresh.svg", "graph.svg"})); // nothing left beside
    struct stat info {};
    ASSERT_EQ(::stat((root / "out/fresh.svg").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask); // as any new file of the user's
}

TEST_F(OutputFile, ALinkAFolderAFifoASocketOrADeviceIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& root)> make; ///< makes the thing at the path, returns the path
        std::string reason;
    };
    const Case cases[] = {
        {"a link to a regular file",
         [](const fs::path& r) {
             fs::create_symlink(r / "precious.txt", r / "out/link.svg");
             return r / "out/link.svg";
         },
         "it is a symbolic link"},
        {"a link to nothing",
         [](const fs::path& r) {
             fs::create_symlink(r / "nowhere.svg", r / "out/dangling.svg");
             return r / "out/dangling.svg";
         },
         "it is a symbolic link"},
        {"a link to a folder",
         [](const fs::path& r) {
             fs::create_directory_symlink(r / "out", r / "out/folder-link");
             return r / "out/folder-link";
         },
         "it is a symbolic link"},
        {"a folder",
         [](const fs::path& r) {
             fs::create_directory(r / "out/folder.svg");
             return r / "out/folder.svg";
         },
         "it is a folder"},
        {"a named pipe",
         [](const fs::path& r) {
             EXPECT_EQ(::mkfifo((r / "out/pipe.svg").c_str(), 0600), 0);
             return r / "out/pipe.svg";
         },
         "it is a named pipe (FIFO)"},
        {"a socket",
         [](const fs::path& r) {
             const fs::path path = r / "out/socket.svg";
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             EXPECT_LT(path.string().size(), sizeof address.sun_path);
             path.string().copy(address.sun_path, sizeof address.sun_path - 1);
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
             return path;
         },
         "it is a socket"},
        // A device node of its own (a null device made in the test's folder: where the rule failed, a system's
        // device would be replaced). Making one needs the right to; without it the row is left out.
        {"a device",
         [](const fs::path& r) {
             const fs::path path = r / "out/device.svg";
             if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                 return fs::path();
             return path;
         },
         "it is a device"},
        {"a path in a folder that does not exist", [](const fs::path& r) { return r / "missing/graph.svg"; },
         "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make(root);
        if (path.empty()) {
            std::printf("left out: %s (no right to make one)\n", c.name);
            continue;
        }
        const auto before = fs::symlink_status(path).type();
        const bool exists = fs::exists(path.parent_path());
        const auto folderBefore = exists ? namesIn(path.parent_path()) : std::vector<std::string>{};
        const auto refused = refusedOutputPath(path.string());
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(refused->find(c.reason), std::string::npos) << *refused;
        const auto written = writeOutputFile(path.string(), "a picture");
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, *refused);
        EXPECT_EQ(fs::symlink_status(path).type(), before);
        if (exists) {
            EXPECT_EQ(namesIn(path.parent_path()), folderBefore); // no temporary file left
        }
        EXPECT_EQ(readAll(root / "precious.txt"), "keep me");
    }
}

} // namespace
