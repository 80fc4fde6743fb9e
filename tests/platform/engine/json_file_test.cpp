#include "platform/engine/json_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace tapes::engine {
namespace {

TEST(JsonFile, MalformedTextIsNamedByFileLineAndColumn) {
    struct Case {
        const char* name;
        const char* text;
        bool holdsSecrets;
        std::size_t line;
        std::size_t column;
        const char* message;
    };
    const Case cases[] = {
        {"stray comma", "{\"a\": 1,\n \"b\": 2,,\n}", false, 2, 9,
         "malformed JSON: syntax error while parsing object key - unexpected ','; expected string literal"},
        {"cut short", "[1,\n2", false, 2, 2,
         "malformed JSON: syntax error while parsing array - unexpected end of input; expected ']'"},
        {"empty", "", false, 1, 1,
         "malformed JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal"},
        {"bare word, quoted", "{\"key\": sesame}", false, 1, 9,
         "malformed JSON: syntax error while parsing value - invalid literal; last read: '\"key\": s'"},
        {"number beyond the double range", "{\"a\":\n 1e400}", false, 2, 6,
         "malformed JSON: number overflow parsing '1e400'"},
        {"number beyond the double range in a file of secrets", "{\"a\": -1e400}", true, 1, 12, "malformed JSON"},
        {"bare word in a file of secrets", "{\"key\": sesame}", true, 1, 9, "malformed JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)parseJson(c.text, "dir/f.json", JsonReadOptions{.holdsSecrets = c.holdsSecrets});
            ADD_FAILURE() << "parsed";
        } catch (const DataError& error) {
            EXPECT_EQ(error.file(), "dir/f.json");
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(error.column(), c.column);
            EXPECT_EQ(error.pointer(), "");
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(std::string(error.what()), "dir/f.json: line " + std::to_string(c.line) + ", column " +
                                                     std::to_string(c.column) + ": " + c.message);
        }
    }
}

TEST(JsonFile, ASecretWrittenWithoutQuotesNeverAppearsInTheMessage) {
    try {
        (void)parseJson("{\"key\": Xk3aQ9-secretvalue}", "s.json", JsonReadOptions{.holdsSecrets = true});
        ADD_FAILURE() << "parsed";
    } catch (const DataError& error) {
        EXPECT_EQ(std::string(error.what()).find("Xk3"), std::string::npos) << error.what();
    }
}

TEST(JsonFile, ReadsAFileOnDiskOrNamesTheMissingOne) {
    const auto path = std::filesystem::path(testing::TempDir()) / "json_file_test.json";
    std::ofstream(path) << R"({"scenes": ["a.json"]})";
    EXPECT_EQ(readJsonFile(path)["scenes"][0], "a.json");
    std::filesystem::remove(path);
    try {
        (void)readJsonFile(path);
        ADD_FAILURE() << "read";
    } catch (const DataError& error) {
        EXPECT_EQ(std::string(error.what()), path.string() + ": file not found");
    }
}

TEST(DataError, NamesTheValueByPointerAndObject) {
    const DataError inObject("s.json", "/objects/0/name", "bad", "Menu/Play");
    EXPECT_EQ(std::string(inObject.what()), "s.json: /objects/0/name (object \"Menu/Play\"): bad");
    EXPECT_EQ(inObject.pointer(), "/objects/0/name");
    EXPECT_EQ(inObject.objectPath(), "Menu/Play");
    EXPECT_EQ(inObject.line(), 0u);
    EXPECT_EQ(std::string(DataError("s.json", "", "file not found").what()), "s.json: file not found");
}

} // namespace
} // namespace tapes::engine
