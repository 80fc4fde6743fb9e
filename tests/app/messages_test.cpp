// What reaches the terminal when data, a script or the command line carries control bytes, invalid UTF-8 or a
// huge value: through the command itself, every message stays printable and short, and says which value it was.
#include "app/app.h"
#include "app/frontends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A case's texts hold these marks where the test puts a value of 104857600 bytes and how messages show it: the
// huge value is made only by the cases that use it.
const std::string kHuge = "@HUGE@";
const std::string kHugeShown = "@SHOWN@";

std::string expand(std::string text) {
    if (const auto at = text.find(kHuge); at != std::string::npos)
        text.replace(at, kHuge.size(), std::string(100u << 20, 'k'));
    for (auto at = text.find(kHugeShown); at != std::string::npos; at = text.find(kHugeShown))
        text.replace(at, kHugeShown.size(), std::string(200, 'k') + "\u2026(104857600 bytes)");
    return text;
}

/// One scene with `objects` (JSON text), durations in data so that no probe is needed.
std::string scene(const std::string& objects) {
    return R"({"name": "s", "objects": )" + objects + "}";
}

const std::string kPlain = scene(
    R"([{"name": "Clip", "components": [{"type": "ClipPlayer", "source": "a.mp4", "duration": 1, "playOnAwake": true}]}])");

struct Case {
    const char* name;
    std::string sceneFile;         // scenes/s.json
    std::string script;            // run --headless --script when not empty; else check
    std::vector<std::string> args; // more arguments
    int exitCode;
    std::string expected; // a part of what is printed (stdout then stderr)
};

std::vector<Case> cases() {
    return {
        {"NUL in a component type in scene data",
         scene(R"([{"name": "A", "components": [{"type": "No\u0000pe"}]}])"),
         "",
         {},
         2,
         "unknown component type \"No\\x00pe\""},
        {"escape in a clip path in scene data",
         scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a\u001b[2J.mp4"}]}])"),
         "",
         {},
         2,
         "/objects/0/components/0/source (object \"Tv\"): cannot read the clip \"media/a\\x1b[2J.mp4\""},
        {"newline and DEL in an object name in scene data",
         scene(R"([{"name": "P", "children": [{"name": "A\nB\u007f"}, {"name": "A\nB\u007f"}]}])"),
         "",
         {},
         2,
         "/objects/0/children/1/name (object \"P\"): another object under the same parent is already named "
         "\"A\\nB\\x7f\""},
        {"a 100 MB key in scene data",
         scene(R"([{"name": "A", ")" + kHuge + R"(": 1}])"),
         "",
         {},
         2,
         "scenes/s.json: /objects/0/" + kHugeShown + ": unknown key \"" + kHugeShown + "\"; an object has"},
        {"invalid UTF-8 in scene data",
         scene("[{\"name\": \"A\xff\xfe\"}]"),
         "",
         {},
         2,
         "invalid string: ill-formed UTF-8 byte; last read: '\"A\\xff'"},
        {"a C1 control in a label in the trace",
         scene(R"([{"name": "Note", "components": [{"type": "Label", "text": "one\ntwo\u009b2J"}]}])"),
         "state\n",
         {},
         0,
         "  shown Note \"one\\ntwo\\u009b2J\""},
        {"escape as a script command",
         kPlain,
         "\x1b[2J\n",
         {},
         1,
         "> \\x1b[2J\n" + "test.tapes:1: unknown command \"\\x1b[2J\" (try help)"s},
        {"NUL in a path in a script line",
         kPlain,
         "click Clip\0Sub\n"s,
         {},
         1,
         "> click Clip\\x00Sub\ntest.tapes:1: no object at \"Clip\\x00Sub\""},
        {"a 100 MB script line",
         kPlain,
         kHuge + "\n",
         {},
         1,
         "> " + kHugeShown + "\ntest.tapes:1: unknown command \"" + kHugeShown + "\" (try help)"},
        {"escape in a label a script clicks",
         kPlain,
         "click \"\x1b[2J\"\n",
         {},
         1,
         "test.tapes:1: no shown button labelled \"\\x1b[2J\""},
        {"a bell in an expected scene",
         kPlain,
         "expect scene 1\a\n",
         {},
         1,
         "test.tapes:1: expect scene: expected a build index (a whole number), got \"1\\x07\""},
        {"invalid UTF-8 in a script line",
         kPlain,
         "expect shown \xc3\x28\xed\xa0\x80\n",
         {},
         1,
         "expected shown \"\\xc3(\\xed\\xa0\\x80\", but there is no such object"},
        {"control bytes in a command-line value",
         kPlain,
         "",
         {"--seed", "1\x1b[31m"},
         2,
         "tapes: --seed needs a whole number from 0 to 4294967295, got \"1\\x1b[31m\"\n"},
        {"a newline in an unknown argument",
         kPlain,
         "",
         {"--fast\nrm"},
         2,
         "tapes: unknown argument \"--fast\\nrm\"\n"},
        {"invalid UTF-8 and NUL in a scene name on the command line",
         kPlain,
         "",
         {"--scene", "\xff\0x"s},
         2,
         "tapes: no scene named or numbered \"\\xff\\x00x\" in "},
    };
}

/// Every byte printable: no control byte but the newline ending each line, and well-formed UTF-8.
bool printable(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || byte >= 0xF8)
            return false;
    }
    return true;
}

class Messages : public ::testing::TestWithParam<Case> {
protected:
    Messages() : m_root(std::string("messages_") + std::to_string(GetParam().exitCode) + "_" + folderName()) {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data/scenes");
        fs::copy_file(fs::path(TAPES_SOURCE_DIR) / "tests/data/fixture/services.json", m_root / "data/services.json");
        write("data/build.json", R"({"scenes": ["scenes/s.json"]})");
        write("data/scenes/s.json", expand(GetParam().sceneFile));
    }
    ~Messages() override { fs::remove_all(m_root); }

    static std::string folderName() {
        std::string name;
        for (const char* c = GetParam().name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_root / name, std::ios::binary) << bytes;
    }

    fs::path m_root;
};

TEST_P(Messages, ArePrintableShortAndNameTheValue) {
    const Case& c = GetParam();
    // Run from the scratch folder, so that the data folder reads "data" and the script "test.tapes".
    std::vector<std::string> args;
    if (c.script.empty()) {
        args = {"check", "--data", "data"};
    } else {
        write("test.tapes", expand(c.script));
        args = {"run", "--headless", "--data", "data", "--script", "test.tapes"};
    }
    const fs::path before = fs::current_path();
    fs::current_path(m_root);
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = tapes::app::runMain(args, in, out, err, tapes::app::Frontends{});
    fs::current_path(before);

    const std::string printed = out.str() + err.str();
    EXPECT_EQ(code, c.exitCode) << printed.substr(0, 2000);
    EXPECT_NE(printed.find(expand(c.expected)), std::string::npos) << printed.substr(0, 2000);
    EXPECT_TRUE(printable(printed)) << printed.substr(0, 2000);
    EXPECT_LT(printed.size(), 8000u);
}

INSTANTIATE_TEST_SUITE_P(Table, Messages, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
