/*
 * Feeds parseJson and readJsonFile good and bad input and pins down the exact wording of the
 * DataError they throw. A syntax error is placed by line and column, a repeated key by its JSON
 * pointer, and with holdsSecrets set the text of the file stays out of the message. Most tests
 * share one shape: the call sits in a try block, ADD_FAILURE marks a call that returned normally,
 * and the catch block compares the error. The accepted documents mark where the refusals end.
 */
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
        // Switches the reader to messages that quote nothing from the text; the same bare word is
        // listed with both settings to show the difference.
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
        // The parser's "last read" context is never quoted: scene data holds identifiers that are secrets.
        {"bare word", "{\"key\": sesame}", false, 1, 9,
         "malformed JSON: syntax error while parsing value - invalid literal"},
        {"a string cut by a newline", "{\"ironSourceId\": \"1c9e4f7a5\n\"}", false, 1, 28,
         "malformed JSON: syntax error while parsing value - invalid string: control character U+000A (LF) must be "
         "escaped to \\u000A or \\n"},
        {"a bad escape", "{\"ironSourceId\": \"1c9e4f7a5\\q\"}", false, 1, 29,
         "malformed JSON: syntax error while parsing value - invalid string: forbidden character after backslash"},
        {"a string never closed", "{\"ironSourceId\": \"1c9e4f7a5", false, 1, 28,
         "malformed JSON: syntax error while parsing value - invalid string: missing closing quote"},
        {"number beyond the double range", "{\"a\":\n 1e400}", false, 2, 2,
         "the number 1e400 is outside the range of a double (about -1.8e308 to 1.8e308)"},
        {"number beyond the double range in a file of secrets", "{\"a\": -1e400}", true, 1, 7,
         "a number is outside the range of a double (about -1.8e308 to 1.8e308)"},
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
            // A syntax error has no JSON pointer, since its place is given by line and column
            // instead.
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
        // The search is for the first three characters, so a message that quoted just the
        // beginning of the value would fail too.
        EXPECT_EQ(std::string(error.what()).find("Xk3"), std::string::npos) << error.what();
    }
}

TEST(JsonFile, RefusesWhatTheLibraryWouldTakeSilentlyOrCrashOn) {
    struct Case {
        const char* name;
        std::string text;
        const char* what;
    };
    // One repetition is 14 characters long and opens two levels, an object and an array. The 64
    // allowed levels therefore take 32 repetitions, or 448 characters, and the brace at column 449
    // is the first one too deep. The text is never closed, so the depth error has to come before
    // any complaint about its end.
    std::string deep;
    for (int i = 0; i < 30000; ++i)
        deep += "{\"children\": [";
    // The library by itself keeps one value for a repeated key, which would hide the "Nothing"
    // type behind "Label". The pointer in the message leads to the repeated key itself, through
    // array indexes where needed.
    const Case cases[] = {
        {"a number past the range of a double", "{\"rect\": [0, 0,\n  1e400, 10]}",
         "f.json: line 2, column 3: the number 1e400 is outside the range of a double (about -1.8e308 to 1.8e308)"},
        {"a negative one", "[-2e308]",
         "f.json: line 1, column 2: the number -2e308 is outside the range of a double (about -1.8e308 to 1.8e308)"},
        {"a key given twice, the first one bad",
         R"({"objects": [{"name": "A", "components": [{"type": "Nothing", "type": "Label"}]}]})",
         "f.json: /objects/0/components/0/type: the key \"type\" appears twice in one object; give each key once"},
        {"a key given twice at the top", R"({"a": 1, "b": [], "a": 2})",
         "f.json: /a: the key \"a\" appears twice in one object; give each key once"},
        {"30,000 levels deep", deep,
         "f.json: line 1, column 449: the JSON nests deeper than 64 levels of arrays and objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)parseJson(c.text, "f.json");
            ADD_FAILURE() << "parsed";
        } catch (const DataError& error) {
            EXPECT_EQ(std::string(error.what()), c.what);
        }
    }
    // The same keys in different objects, brackets inside strings, and the deepest document allowed.
    EXPECT_EQ(parseJson(R"([{"a": 1}, {"a": 2, "b": {"a": 3}}])", "f.json")[1]["b"]["a"], 3);
    EXPECT_EQ(parseJson(R"({"text": "[[[[{{{{"})", "f.json")["text"], "[[[[{{{{");
    // The limit is inclusive: exactly kMaxJsonDepth arrays inside one another still parse.
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_NO_THROW((void)parseJson(deepest, "f.json"));
}

// A key can itself be a secret, and a pointer would spell it out, so the message falls back to the
// line and column of the second occurrence.
TEST(JsonFile, AKeyGivenTwiceInAFileOfSecretsIsNamedByItsPlace) {
    try {
        (void)parseJson("{\"sandbox\": {\"Xk3aQ9-secret\": 1,\n  \"Xk3aQ9-secret\": 2}}", "s.json",
                        JsonReadOptions{.holdsSecrets = true});
        ADD_FAILURE() << "parsed";
    } catch (const DataError& error) {
        EXPECT_EQ(std::string(error.what()), "s.json: line 2, column 3: a key appears twice in one object; give each "
                                             "key once");
    }
}

TEST(JsonFile, GivesThePlaceOfEveryKey) {
    // The text holds traps for a scan for keys: a space before a colon, and a string value with an
    // escaped quote and a colon in it that looks like a key.
    KeyPlaces places;
    (void)parseJson("{\"a\": 1,\n \"b\": {\"c\" :\n \"x\\\": y\", \"d/e\": [{\"f\": 2}]}}", "f.json",
                    JsonReadOptions{.keyPlaces = &places});
    // A place is that of the key's opening quote. The pointers follow JSON Pointer escaping, so
    // the slash in "d/e" becomes ~1, and array elements add their index.
    const KeyPlaces expected = {
        {"/a", {1, 2}}, {"/b", {2, 2}}, {"/b/c", {2, 8}}, {"/b/d~1e", {3, 12}}, {"/b/d~1e/0/f", {3, 21}}};
    // Comparing the sizes first catches places recorded for something that is not a key, which the
    // loop below would miss.
    ASSERT_EQ(places.size(), expected.size());
    for (const auto& [pointer, at] : expected) {
        SCOPED_TRACE(pointer);
        // Asserted rather than expected, because at() throws for a pointer that is not there.
        ASSERT_TRUE(places.count(pointer));
        EXPECT_EQ(places.at(pointer).line, at.line);
        EXPECT_EQ(places.at(pointer).column, at.column);
    }
}

TEST(JsonFile, ANumberOutOfRangeInAFileOfSecretsIsNotQuoted) {
    try {
        (void)parseJson("{\"initLatency\": 1e999}", "s.json", JsonReadOptions{.holdsSecrets = true});
        ADD_FAILURE() << "parsed";
    } catch (const DataError& error) {
        EXPECT_EQ(std::string(error.what()), "s.json: line 1, column 17: a number is outside the range of a double "
                                             "(about -1.8e308 to 1.8e308)");
    }
}

TEST(JsonFile, ReadsAFileOnDiskOrNamesTheMissingOne) {
    const auto path = std::filesystem::path(testing::TempDir()) / "json_file_test.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream(path) << R"({"scenes": ["a.json"]})";
    EXPECT_EQ(readJsonFile(path)["scenes"][0], "a.json");
    // Cleans up and also sets up the second half, which reads the same path once the file is gone.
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
    // With an empty pointer and no object, those parts are left out of the text altogether.
    EXPECT_EQ(std::string(DataError("s.json", "", "file not found").what()), "s.json: file not found");
}

} // namespace
} // namespace tapes::engine
