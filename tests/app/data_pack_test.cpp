// The page's data pack: read whole or refused at the place of its fault, and written as the whole of the data folder.
#include "app/data_pack.h"

#include "platform/engine/data_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tapes::app {
namespace {

TEST(DataPack, IsReadWholeOrRefusedAtThePlaceOfItsFault) {
    const auto files =
        readDataPack(R"({"files": {"build.json": "{}", "scenes/well.tape": "tape: The Well\n"}})", "tapes_page.data");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("scenes/well.tape"), "tape: The Well\n");

    struct Case {
        const char* what;
        std::string text;
        std::string message; ///< what() holds this
    };
    // 17 << 20 is 17 * 1048576 = 17825792, the byte count that the last case expects in its
    // message.
    const std::string big(17u << 20, 'x');
    // In the first text, column 17 is the closing brace standing where the value of "a" should be.
    // The places are JSON pointers, in which a slash inside a key is written ~1, so "../secret"
    // appears as "..~1secret".
    const Case cases[] = {
        {"not JSON", "{\"files\": {\"a\": }", "tapes_page.data: line 1, column 17"},
        {"no files", R"({"scenes": []})", "tapes_page.data: expected a data pack: {\"files\": {PATH: TEXT, ...}}"},
        {"more than files", R"({"files": {}, "extra": 1})", "expected a data pack"},
        {"a path out of the folder", R"({"files": {"../secret": "x"}})",
         "tapes_page.data: /files/..~1secret: not a file inside the data folder"},
        {"an absolute path", R"({"files": {"/etc/passwd": "x"}})", "/files/~1etc~1passwd: not a file inside"},
        {"a file that is not text", R"({"files": {"build.json": 3}})",
         "/files/build.json: expected the text of the file (a string)"},
        {"a file too large", "{\"files\": {\"big.json\": \"" + big + "\"}}",
         "/files/big.json: the file is 17825792 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)readDataPack(c.text, "tapes_page.data");
            // Reached only when the pack was accepted. An exception of another type is not caught
            // below, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "read";
        } catch (const engine::DataError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(DataPack, IsWrittenAsTheWholeOfTheFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tapes-data-pack-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // The first write leaves a file that the second set does not name, so the second must clear
    // the folder and not merely add to it. It also needs a subfolder that does not exist yet.
    writeDataFolder({{"build.json", "{}"}, {"scenes/old.tape", "old"}}, folder);
    writeDataFolder({{"build.json", "{\"scenes\": []}"}, {"scenes/new/well.tape", "new"}}, folder);
    EXPECT_FALSE(fs::exists(folder / "scenes" / "old.tape")) << "what was there goes";
    std::ifstream in(folder / "scenes" / "new" / "well.tape");
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "new");
    fs::remove_all(folder);
}

} // namespace
} // namespace tapes::app
