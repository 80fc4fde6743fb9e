// What reaches the terminal when data, a script or the command line carries control bytes, invalid UTF-8 or a
// huge value: through the command itself, every message stays printable and short, and says which value it was.
#include "app/app.h"
#include "app/frontends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A case's texts hold these marks where the test puts a value of 104857600 bytes (or of 10485760 bytes, for scene
// data, whose files hold at most 16 MiB) and how messages show it: the values are made only by the cases that use
// them.
const std::string kHuge = "@HUGE@";
const std::string kHugeShown = "@SHOWN@";
const std::string kBig = "@BIG@";
const std::string kBigShown = "@BIGSHOWN@";

std::string expand(std::string text) {
    if (const auto at = text.find(kHuge); at != std::string::npos)
        text.replace(at, kHuge.size(), std::string(100u << 20, 'k'));
    for (auto at = text.find(kHugeShown); at != std::string::npos; at = text.find(kHugeShown))
        text.replace(at, kHugeShown.size(), std::string(200, 'k') + "\u2026(104857600 bytes)");
    if (const auto at = text.find(kBig); at != std::string::npos)
        text.replace(at, kBig.size(), std::string(10u << 20, 'k'));
    for (auto at = text.find(kBigShown); at != std::string::npos; at = text.find(kBigShown))
        text.replace(at, kBigShown.size(), std::string(200, 'k') + "\u2026(10485760 bytes)");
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
    /// Prepares the data folder further, after the scene and the fixture's service settings are in.
    std::function<void(const fs::path& data)> prepare = {};
};

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Replaces the data folder's services.json with what `make` makes there.
std::function<void(const fs::path&)> servicesAs(std::function<void(const fs::path& file)> make) {
    return [make](const fs::path& data) {
        fs::remove(data / "services.json");
        make(data / "services.json");
    };
}

/// The fixture's settings with their sandbox profile set to `profile`, plus `more` files made in the data folder.
std::function<void(const fs::path&)> profileAs(const std::string& profile,
                                               std::function<void(const fs::path& data)> more = {}) {
    return [profile, more](const fs::path& data) {
        std::ifstream in(data / "services.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string from = R"("profile": "fill")";
        text.replace(text.find(from), from.size(), R"("profile": ")" + profile + "\"");
        writeFile(data / "services.json", text);
        if (more)
            more(data);
    };
}

const std::string kSettingsRule = "; the service settings must be a regular file inside the data folder";
const std::string kProfileRule = "; a sandbox profile must be a regular file inside the data folder";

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
        {"escape and newline in a clip path with its duration in data",
         scene(
             R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a\u001b[2J\n.mp4", "duration": 5}]}])"),
         "",
         {},
         2,
         "tapes: media/a\\x1b[2J\\n.mp4: no such clip in the media folder\n"},
        {"newline and DEL in an object name in scene data",
         scene(R"([{"name": "P", "children": [{"name": "A\nB\u007f"}, {"name": "A\nB\u007f"}]}])"),
         "",
         {},
         2,
         "/objects/0/children/1/name (object \"P\"): another object under the same parent is already named "
         "\"A\\nB\\x7f\""},
        {"a 10 MB key in scene data",
         scene(R"([{"name": "A", ")" + kBig + R"(": 1}])"),
         "",
         {},
         2,
         "scenes/s.json: /objects/0/" + kBigShown + ": unknown key \"" + kBigShown + "\"; an object has"},
        {"a scene file of 100 MB",
         scene(R"([{"name": "A", ")" + kHuge + R"(": 1}])"),
         "",
         {},
         2,
         "data/scenes/s.json: is " + std::to_string((100u << 20) + scene(R"([{"name": "A", "": 1}])").size()) +
             " bytes long; a content file may hold at most 16777216 bytes (16 MiB)"},
        {"invalid UTF-8 in scene data",
         scene("[{\"name\": \"A\xff\xfe\"}]"),
         "",
         {},
         2,
         "data/scenes/s.json: line 1, column 38: malformed JSON: syntax error while parsing value - invalid string: "
         "ill-formed UTF-8 byte\n"},
        // The service settings and the profile file they name: checked as every content file is.
        {"the service settings as a FIFO",
         kPlain,
         "",
         {},
         2,
         "tapes: data/services.json: is not a regular file (a folder, FIFO, socket or device)" + kSettingsRule,
         servicesAs([](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); })},
        {"the service settings as a folder",
         kPlain,
         "",
         {},
         2,
         "tapes: data/services.json: is not a regular file (a folder, FIFO, socket or device)" + kSettingsRule,
         servicesAs([](const fs::path& file) { fs::create_directory(file); })},
        {"the service settings linked to /dev/zero",
         kPlain,
         "",
         {},
         2,
         "tapes: data/services.json: is a link to a file outside its folder" + kSettingsRule,
         servicesAs([](const fs::path& file) { fs::create_symlink("/dev/zero", file); })},
        {"the service settings linked out of the data folder",
         kPlain,
         "",
         {},
         2,
         "tapes: data/services.json: is a link to a file outside its folder" + kSettingsRule,
         servicesAs([](const fs::path& file) {
             fs::copy_file(fs::path(TAPES_SOURCE_DIR) / "tests/data/fixture/services.json",
                           file.parent_path().parent_path() / "outside.json");
             fs::create_symlink("../outside.json", file);
         })},
        {"a profile file by an absolute path",
         kPlain,
         "",
         {},
         2,
         "tapes: data/services.json: /sandbox/profile: the profile file is not a file inside the data folder: the "
         "path is absolute",
         profileAs(TAPES_SOURCE_DIR "/tests/data/profile_fixture/profiles/flaky.json")},
        {"a profile file above the data folder",
         kPlain,
         "",
         {},
         2,
         "tapes: data/services.json: /sandbox/profile: the profile file is not a file inside the data folder: the "
         "path has a \".\" or \"..\" segment",
         profileAs(
             "../profile.json",
             [](const fs::path& data) { writeFile(data.parent_path() / "profile.json", R"({"rule": "fill"})"); })},
        {"a profile file linked out of the data folder",
         kPlain,
         "",
         {},
         2,
         "tapes: data/profile.json: is a link to a file outside its folder" + kProfileRule,
         profileAs("profile.json",
                   [](const fs::path& data) {
                       writeFile(data.parent_path() / "outside.json", R"({"rule": "fill"})");
                       fs::create_symlink("../outside.json", data / "profile.json");
                   })},
        {"a profile file as a FIFO",
         kPlain,
         "",
         {},
         2,
         "tapes: data/profile.json: is not a regular file (a folder, FIFO, socket or device)" + kProfileRule,
         profileAs("profile.json",
                   [](const fs::path& data) { ASSERT_EQ(::mkfifo((data / "profile.json").c_str(), 0600), 0); })},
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
        if (GetParam().prepare)
            GetParam().prepare(m_root / "data");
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

// ---- Output that cannot be written ---------------------------------------------------------------------------

TEST(Output, ThatCannotBeWrittenEndsTheCommandWithOneAndSaysSo) {
    // What `check` prints goes nowhere: the run fails, and the error stream says why.
    std::istringstream in;
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(tapes::app::runMain({"--version"}, in, out, err, tapes::app::Frontends{}), 1);
    EXPECT_EQ(err.str(), "tapes: the output could not be written (the standard output is closed or its device is "
                         "full); the run stopped\n");

    // Nothing can be said when the error stream fails too; the exit status still tells.
    std::ostringstream lost;
    lost.setstate(std::ios::badbit);
    EXPECT_EQ(tapes::app::runMain({"--version"}, in, out, lost, tapes::app::Frontends{}), 1);
    // An error stream that fails while the output is fine: an error that could not be told is still a failure.
    std::ostringstream fine;
    EXPECT_EQ(tapes::app::runMain({"nonsense"}, in, fine, lost, tapes::app::Frontends{}), 1);
}

// ---- Secrets ----------------------------------------------------------------------------------------------------

/// A secret of each kind, in its own form: the primary ad service's key and the push service's application id (the
/// service settings) and the secondary service's app key (scene data, `ironSourceId`).
const std::string kSecretKey = "Qx7Rb2Lm-pUmCj78z6Bd219qpwrcaxfMsEkL0fD8wiqiqUdD94VlJv5QikeyYrZgMbDjcdDcdfjIkJZhJQGpwO";
const std::string kSecretAppId = "3c9e41d2-7a5f-4b80-9e13-6d2fa0c8b457";
const std::string kSecretAppKey = "a8f3c1e97b5d";

/// What a check sees: the data folder's settings and scene, and the environment it runs in.
struct Planted {
    std::string services;
    std::string scene;
    std::vector<std::pair<std::string, std::string>> environment;
};

std::string settingsWith(const std::string& key, const std::string& appId, const std::string& more = "",
                         const std::string& sandbox = R"("profile": "fill")") {
    return "{\n  \"adServiceKey\": \"" + key + "\",\n  \"pushAppId\": \"" + appId +
           "\",\n  \"bannerAdUnitId\": \"0000000000000000\"" + more + ",\n  \"sandbox\": {" + sandbox + "}\n}\n";
}

/// The launch scene's ad manager with `fields` (JSON text after the type).
std::string adsScene(const std::string& fields) {
    return scene(R"([{"name": "Ads", "components": [{"type": "AdsManger", )" + fields + "}]}]");
}

/// Every place a secret `x` can be put in what a check reads, each one making the check fail.
std::vector<std::pair<std::string, Planted>> placesFor(const std::string& x) {
    const std::string good = settingsWith(kSecretKey, kSecretAppId);
    const std::string goodScene = adsScene(R"("ironSourceId": "1c9e4f7a5")");
    const auto inSettings = [&](std::string text) { return Planted{std::move(text), goodScene, {}}; };
    const auto inScene = [&](const std::string& fields) { return Planted{good, adsScene(fields), {}}; };
    std::string settingsCut = settingsWith(x, kSecretAppId);
    settingsCut.replace(settingsCut.find(x) + x.size(), 1, "\n");
    return {
        // The service settings: as a value, cut short, unquoted, badly escaped, followed by a stray word.
        {"the key's value cut by a newline", inSettings(settingsCut)},
        {"unquoted", inSettings("{\"adServiceKey\": " + x + ", \"pushAppId\": \"" + kSecretAppId + "\"}")},
        {"with a bad escape", inSettings(settingsWith(kSecretKey, x + "\\q"))},
        {"followed by a stray word", inSettings("{\"pushAppId\": \"" + x + "\" oops}")},
        {"never closed", inSettings("{\"pushAppId\": \"" + x)},
        {"in the wrong form", inSettings(settingsWith(x + "!", kSecretAppId))},
        {"as the banner unit",
         inSettings(settingsWith(kSecretKey, kSecretAppId).replace(good.find("0000000000000000"), 16, x))},
        {"as the value of an unknown field",
         inSettings(settingsWith(kSecretKey, kSecretAppId, ",\n  \"x\": \"" + x + "\""))},
        {"as a latency", inSettings(settingsWith(kSecretKey, kSecretAppId, "", "\"initLatency\": \"" + x + "\""))},
        // As a key, once or twice, at the top or in the sandbox section.
        {"as a key", inSettings(settingsWith(kSecretKey, kSecretAppId, ",\n  \"" + x + "\": 1"))},
        {"as a key of the sandbox", inSettings(settingsWith(kSecretKey, kSecretAppId, "", "\"" + x + "\": 1"))},
        {"as a key given twice", inSettings("{\"" + x + "\": 1, \"" + x + "\": 2}")},
        {"as a key given twice in the sandbox",
         inSettings(settingsWith(kSecretKey, kSecretAppId, "", "\"" + x + "\": 1, \"" + x + "\": 1"))},
        {"as a key of an unknown field's object",
         inSettings(settingsWith(kSecretKey, kSecretAppId, ",\n  \"x\": {\"" + x + "\": 1, \"" + x + "\": 2}"))},
        // As the sandbox profile, by name.
        {"as the profile", inSettings(settingsWith(kSecretKey, kSecretAppId, "", "\"profile\": \"" + x + "\""))},
        {"as a unit of the profile",
         inSettings(settingsWith(kSecretKey, kSecretAppId, "", "\"profile\": \"fill;" + x + "=" + x + "\""))},
        {"twice as a unit of the profile",
         inSettings(settingsWith(kSecretKey, kSecretAppId, "", "\"profile\": \"fill;" + x + "=fill;" + x + "=fill\""))},
        // The environment's overrides.
        {"as the key's override", Planted{good, goodScene, {{"TAPES_AD_SERVICE_KEY", x + "-"}}}},
        {"as the application id's override", Planted{good, goodScene, {{"TAPES_PUSH_APP_ID", x + "x"}}}},
        // Scene data: the secondary service's app key, with a syntax error right after it.
        {"the app key cut by a newline", inScene("\"ironSourceId\": \"" + x + "\n\"")},
        {"the app key unquoted", inScene("\"ironSourceId\": " + x)},
        {"the app key with a bad escape", inScene("\"ironSourceId\": \"" + x + "\\q\"")},
        {"the app key with a bad unicode escape", inScene("\"ironSourceId\": \"" + x + "\\u00g\"")},
        {"the app key followed by a stray word", inScene("\"ironSourceId\": \"" + x + "\" oops")},
        {"the app key never closed", Planted{good,
                                             R"({"name": "s", "objects": [{"name": "Ads", "components": [)"
                                             R"({"type": "AdsManger", "ironSourceId": ")" +
                                                 x,
                                             {}}},
        {"the app key as a number", inScene("\"ironSourceId\": 1" + x)},
    };
}

/// Sets environment variables for as long as it lives.
class Environment {
public:
    explicit Environment(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values) {
            ::setenv(name.c_str(), value.c_str(), 1);
            m_names.push_back(name);
        }
    }
    ~Environment() {
        for (const auto& name : m_names)
            ::unsetenv(name.c_str());
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<std::string> m_names;
};

TEST(Secrets, NoMessageShowsOneWhereverItIsPlanted) {
    const fs::path root = fs::path("messages_secrets");
    for (const std::string& secret : {kSecretKey, kSecretAppId, kSecretAppKey}) {
        for (const auto& [place, planted] : placesFor(secret)) {
            SCOPED_TRACE(secret.substr(0, 8) + " " + place);
            fs::remove_all(root);
            fs::create_directories(root / "data/scenes");
            writeFile(root / "data/build.json", R"({"scenes": ["scenes/s.json"]})");
            writeFile(root / "data/services.json", planted.services);
            writeFile(root / "data/scenes/s.json", planted.scene);
            const Environment environment(planted.environment);
            std::istringstream in;
            std::ostringstream out;
            std::ostringstream err;
            const int code = tapes::app::runMain({"check", "--data", (root / "data").string()}, in, out, err,
                                                 tapes::app::Frontends{});
            const std::string printed = out.str() + err.str();
            EXPECT_EQ(code, 2) << printed;
            // Not the secret, nor any eight characters of it in a row.
            for (std::size_t at = 0; at + 8 <= secret.size(); ++at)
                ASSERT_EQ(printed.find(secret.substr(at, 8)), std::string::npos) << printed;
        }
    }
    fs::remove_all(root);
}

} // namespace
