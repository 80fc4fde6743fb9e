/*
 * Turns a command line into one of the program's commands and an exit code. The arguments are
 * parsed first, then the data and media folders are located, and the clock, trace, registry and
 * services are made before the data set that depends on them. Commands leave this shared path as
 * early as they can: those that print names, listings or documents go before the full data check,
 * explore and graph after it, check after the clips, while play and the headless run reach the
 * end. Refusals go to the error stream as "tapes: ..." lines with code 2. The outermost function
 * flushes both streams and turns lost output into code 1.
 */
#include "app/app.h"

#include "app/author_tools.h"
#include "app/child_process.h"
#include "app/frontends.h"
#include "app/listing.h"
#include "app/play_data.h"
#include "app/registration.h"
#include "app/runner.h"
#include "app/start_at.h"
#include "author/story_checks.h"
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/media_probe.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"

#include "author/story_words.h"
#include "game/game_types.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace tapes::app {

namespace {

// Goes to the output with code 0 when help is asked for, and to the error stream after an unknown
// command or argument, a missing value or an empty command line. Refusals that already say what to
// do, such as a bad --seed, print their own line without it.
const char* kUsage = "usage:\n"
                     "  tapes run --headless [--script FILE] [--data DIR] [--media DIR] [--scene NAME|INDEX]\n"
                     "                       [--at PROMPT] [--seed N] [--offline]\n"
                     "  tapes play [--script FILE] [--data DIR] [--media DIR] [--scene NAME|INDEX] [--fullscreen]\n"
                     "                       [--at PROMPT] [--seed N] [--offline] [--watch]   play in a window;\n"
                     "                       a script drives it with the commands of run plus screenshot FILE.png\n"
                     "                       --at PROMPT: start where the prompt comes up (its path as state\n"
                     "                       shows it, or its name: a story file's stage), by the shortest\n"
                     "                       route explore finds, played unseen; --scene names its story\n"
                     "                       --watch: a save of the data (or of tools/story.json) reloads it\n"
                     "                       and goes on at the prompt the game was at; faults are shown in\n"
                     "                       the window; clips whose words changed are made again first\n"
                     "  tapes check [--deep] [--data DIR] [--media DIR]\n"
                     "                       check all scene data and media, then exit; --deep also decodes\n"
                     "                       every frame of every clip (video and audio) and names the first\n"
                     "                       damaged one with the time where it breaks\n"
                     "  tapes explore [--scene NAME|INDEX] [--json] [--data DIR] [--media DIR] [--offline]\n"
                     "                       play every route of an episode (without --scene: of every scene\n"
                     "                       that holds an episode controller) and report the clips reached and\n"
                     "                       never reached, every prompt's answers, loose ends (where the player\n"
                     "                       is stuck), the shortest and longest route to the end; exit code 1\n"
                     "                       when a clip cannot be reached or there is a loose end\n"
                     "  tapes explore --scene NAME|INDEX --route [--data DIR] [--media DIR] [--offline]\n"
                     "                       print the shortest route to the episode's end as a script for\n"
                     "                       run --headless: from the launch scene through the buttons that\n"
                     "                       open it, its answers and waits; exit code 1 when there is none\n"
                     "  tapes graph [--scene NAME|INDEX] [--svg FILE] [--data DIR] [--media DIR] [--offline]\n"
                     "                       the explored story as a Graphviz graph on stdout, or drawn as SVG\n"
                     "                       into FILE (needs Graphviz's dot)\n"
                     "  tapes import SOURCE --as MEDIA_PATH [--captions FILE] [--fit pad] [--data DIR] [--media DIR]\n"
                     "                       make a camera file (MOV, MP4, MKV, WebM, MPEG program or transport\n"
                     "                       stream, AVI) a clip of the media folder at MEDIA_PATH (ep1/scene2.mp4):\n"
                     "                       H.264 at most 1920x1080, 25 or 30 fps, AAC stereo at -16 LUFS; its\n"
                     "                       captions from an SRT or WebVTT file; --fit pad puts an upright\n"
                     "                       picture between black bars\n"
                     "  tapes names [--data DIR]                   list the bound names: types, fields, operations\n"
                     "  tapes list [--json] [--data DIR] [--media DIR]\n"
                     "                       list the scenes (which are episodes, the clips each plays) and\n"
                     "                       every clip the data plays; reads no media\n"
                     "  tapes story [--json] [--data DIR]\n"
                     "                       the clips of every story file (.tape) of the build list: what each\n"
                     "                       says and shows (what tools/make_media.sh makes them from); reads no\n"
                     "                       media\n"
                     "  tapes scene NAME|INDEX [--data DIR]\n"
                     "                       the scene's document as the program reads it (a story file's as\n"
                     "                       its layout makes it), JSON on stdout\n"
                     "  tapes help | --help                        this text\n"
                     "  tapes --version                            the version\n"
                     "data: --data DIR, else $TAPES_DATA, else ./data, else share/tapes/data beside the installed\n"
                     "command; media: --media DIR, else $TAPES_MEDIA, else media beside the data folder\n";

// Filled by parse for most commands; runImport reads its own arguments and uses just the two
// folder fields, so that locateData and locateMedia serve both.
struct Options {
    std::string mode;
    bool headless = false;
    std::optional<std::string> script;
    std::optional<std::string> dataDir;
    std::optional<std::string> mediaDir;
    std::string scene = "0";
    // Kept apart from scene because the default "0" looks the same as a typed 0. Explore, graph
    // and --at pass a scene on only when this is set; a plain run or play starts at the default.
    bool sceneGiven = false;
    std::optional<std::string> svg;
    std::optional<std::string> at; ///< --at PROMPT
    unsigned seed = kDefaultSeed;
    bool offline = false;
    bool fullscreen = false;
    bool watch = false;
    bool deep = false;
    bool json = false;
    bool route = false;
};

// A variable that is set but empty counts as not set, so an empty TAPES_DATA falls through to the
// next place instead of naming an empty path.
std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

/// The data folder of an installed copy: <prefix>/share/tapes/data for <prefix>/bin/tapes, found from the running
/// executable itself so that the copy works from any folder and after being moved with its prefix.
std::optional<std::string> installedData() {
    // The error_code overload keeps a failed lookup, for example where /proc is not mounted, from
    // throwing: there is then simply no installed copy and locateData goes on to its next place.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    // lexically_normal folds the ".." steps in the text of the path without touching the disk: a
    // step of ../share/tapes from /opt/bin gives /opt/share/tapes/data rather than
    // /opt/bin/../share/tapes/data, which is also how the folder reads in messages.
    const std::filesystem::path data = (executable.parent_path() / TAPES_SHARE_FROM_BIN / "data").lexically_normal();
    if (!std::filesystem::exists(data / "build.json", error))
        return std::nullopt;
    return data.string();
}

/// --data, then $TAPES_DATA, then ./data, then the installed data beside the executable, then the data folder of
/// the source tree this was built from.
std::string locateData(const Options& options) {
    // A folder named by option or variable is returned without a look for build.json, so a
    // mistyped one is never silently replaced by a later place in the list. The places found by
    // search, ./data and the installed copy, must hold build.json to be chosen.
    if (options.dataDir)
        return *options.dataDir;
    if (auto env = envValue("TAPES_DATA"))
        return *env;
    if (std::filesystem::exists("data/build.json"))
        return "data";
    if (auto installed = installedData())
        return *installed;
    return std::string(TAPES_SOURCE_DIR) + "/data";
}

/// --media, then $TAPES_MEDIA, then "media" beside the data folder.
std::string locateMedia(const Options& options, const std::string& dataDir) {
    if (options.mediaDir)
        return *options.mediaDir;
    if (auto env = envValue("TAPES_MEDIA"))
        return *env;
    // "data/" and "data" name the same folder: drop trailing separators before taking the parent.
    std::string folder = dataDir;
    // The size test keeps "/" itself from being emptied.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // "/srv/tapes/data/" has become "/srv/tapes/data" by now and gives "/srv/tapes/media". Without
    // the trimming its parent would be "/srv/tapes/data", and the media would be sought inside the
    // data folder. A bare "data" has an empty parent and gives "media" in the working directory.
    return (std::filesystem::path(folder).parent_path() / "media").string();
}

/// `tapes import SOURCE --as MEDIA_PATH [--captions FILE] [--fit pad] [--data DIR] [--media DIR]`.
int runImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Frontends& frontends) {
    Options options;
    ImportRequest request;
    std::optional<std::string> source;
    std::optional<std::string> mediaPath;
    // Starts at 1 because args[0] is the word import, which runCommand has checked before calling.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue =
            arg == "--as" || arg == "--captions" || arg == "--fit" || arg == "--data" || arg == "--media";
        // Tested once for all five options that take a value, so the ++i in the branches below
        // stays inside args. A new option with a value has to join takesValue as well.
        if (takesValue && i + 1 >= args.size()) {
            err << "tapes: " << engine::shownValue(arg) << " needs a value\n" << kUsage;
            return 2;
        }
        if (arg == "--as") {
            mediaPath = args[++i];
        } else if (arg == "--captions") {
            request.captions = args[++i];
        } else if (arg == "--fit") {
            // The ++i moves on to the value, so args[i] in the message below is the refused value
            // and no longer the option.
            if (args[++i] != "pad") {
                err << "tapes: --fit takes pad (an upright picture between black bars), not "
                    << engine::quotedValue(args[i]) << '\n';
                return 2;
            }
            request.pad = true;
        } else if (arg == "--data") {
            options.dataDir = args[++i];
        } else if (arg == "--media") {
            options.mediaDir = args[++i];
        } else if (!source && (arg.empty() || arg[0] != '-')) {
            // The first argument that does not begin with a dash is the camera file; a second one
            // falls through to the unknown argument refusal. A file whose name begins with a dash
            // has to be given with a folder in front, as ./-clip.mov.
            source = arg;
        } else {
            err << "tapes: unknown argument " << engine::quotedValue(arg) << '\n' << kUsage;
            return 2;
        }
    }
    if (!source || !mediaPath) {
        err << "tapes: tapes import needs the camera file and, with --as, where it goes in the media folder (tapes "
               "import camera.mov --as ep1/scene2.mp4)\n";
        return 2;
    }
    // The entry is empty in a build without the media library. The arguments are checked before
    // this, so a wrong command line is reported as such in either build.
    if (!frontends.importFootage) {
        err << "tapes: this build has no media library (configured with TAPES_MEDIA=OFF); tapes import converts "
               "footage with one\n";
        return 2;
    }
    request.source = *source;
    request.mediaPath = *mediaPath;
    request.mediaDir = locateMedia(options, locateData(options));
    return frontends.importFootage(request, out, err);
}

// Fills options, or writes the reason to err and returns false, which runCommand turns into code
// 2. The mode is taken unchecked from the first argument and tested only after the loop, so an
// option that does not fit is reported first: "tapes foo --json" complains about --json, not about
// foo. When an option is repeated, the last value wins.
bool parse(const std::vector<std::string>& args, Options& options, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return false;
    }
    options.mode = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the option and moves the loop past it through the captured i.
        // The reference arg stays bound to the option itself, which lets the code after a call
        // still compare arg with "--script" and the rest. The value is taken whatever it looks
        // like: in "--scene --json" the scene is "--json".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                err << "tapes: " << engine::shownValue(arg) << " needs a value\n" << kUsage;
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fullscreen" && options.mode == "play") {
            // An option tied to a mode is matched together with that mode, so in any other mode it
            // runs down to the last branch and is refused as unknown instead of being ignored.
            options.fullscreen = true;
        } else if (arg == "--watch" && options.mode == "play") {
            options.watch = true;
        } else if (arg == "--deep" && options.mode == "check") {
            options.deep = true;
        } else if (options.mode == "scene" && !options.sceneGiven && !arg.starts_with("--")) {
            // Only the first bare word is the scene. In "tapes scene a b" the b is refused, since
            // sceneGiven is already set, while a later --scene still replaces the a.
            options.scene = arg;
            options.sceneGiven = true;
        } else if (arg == "--json" &&
                   (options.mode == "list" || options.mode == "explore" || options.mode == "story")) {
            options.json = true;
        } else if (arg == "--route" && options.mode == "explore") {
            options.route = true;
        } else if (arg == "--at" && (options.mode == "run" || options.mode == "play")) {
            auto v = value();
            if (!v)
                return false;
            options.at = *v;
        } else if (arg == "--svg" && options.mode == "graph") {
            auto v = value();
            if (!v)
                return false;
            options.svg = *v;
        } else if (arg == "--offline") {
            options.offline = true;
        } else if (arg == "--script" || arg == "--data" || arg == "--media" || arg == "--scene" || arg == "--seed") {
            auto v = value();
            if (!v)
                return false;
            if (arg == "--script")
                options.script = *v;
            else if (arg == "--data")
                options.dataDir = *v;
            else if (arg == "--media")
                options.mediaDir = *v;
            else if (arg == "--scene") {
                options.scene = *v;
                options.sceneGiven = true;
            } else if (auto seed = parseSeed(*v)) {
                // The outer condition admits five options and four are handled above, so only
                // --seed gets here. An option added to that condition needs a branch before this
                // one, or its value would be read as a seed.
                options.seed = *seed;
            } else {
                err << "tapes: --seed needs " << kSeedRule << ", got " << engine::quotedValue(*v) << '\n';
                return false;
            }
        } else {
            err << "tapes: unknown argument " << engine::quotedValue(arg) << '\n' << kUsage;
            return false;
        }
    }
    // help, --version and import are missing from this list because runCommand deals with them
    // before it calls parse. A new command that goes through parse has to be added here.
    if (options.mode != "run" && options.mode != "check" && options.mode != "play" && options.mode != "names" &&
        options.mode != "list" && options.mode != "explore" && options.mode != "graph" && options.mode != "story" &&
        options.mode != "scene") {
        err << "tapes: unknown command " << engine::quotedValue(options.mode) << '\n' << kUsage;
        return false;
    }
    // The tests of combinations stand after the loop so that the order of the arguments does not
    // matter: --script before --watch is refused just like --watch before --script.
    if ((options.mode == "explore" || options.mode == "graph") && options.script) {
        err << "tapes: tapes " << options.mode << " plays every route by itself and takes no --script\n";
        return false;
    }
    if (options.watch && options.script) {
        err << "tapes: tapes play --watch reloads the run on a save and takes no --script (a script plays one run)\n";
        return false;
    }
    if (options.route && !options.sceneGiven) {
        err << "tapes: tapes explore --route writes the route of one episode: give it --scene NAME|INDEX\n";
        return false;
    }
    if (options.route && options.json) {
        err << "tapes: tapes explore --route prints a script for the runner and takes no --json\n";
        return false;
    }
    if (options.mode == "scene" && !options.sceneGiven) {
        err << "tapes: tapes scene prints one scene: give its name or build index, tapes scene episode1\n";
        return false;
    }
    if (options.mode == "run" && !options.headless) {
        err << "tapes: tapes run needs --headless; the desktop player is tapes play\n";
        return false;
    }
    return true;
}

/// An error on its own line, "tapes: ..."; bad data with each of its faults on a line of its own.
void printError(const std::exception& error, std::ostream& err) {
    // Callers catch std::exception, so the cast is what recovers the list of faults in bad data.
    // Every fault gets its own "tapes: " prefix, which keeps the error output readable line by
    // line.
    if (const auto* data = dynamic_cast<const engine::DataError*>(&error)) {
        for (const std::string& line : data->lines())
            err << "tapes: " << engine::shownValue(line, engine::kShownLineLimit) << '\n';
        return;
    }
    err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
}

// The switch has no default label, so a compiler can warn when a kind is added without a case. The
// return after it covers a value outside the three.
const char* kindName(engine::TypeKind kind) {
    switch (kind) {
    case engine::TypeKind::Component:
        return "component";
    case engine::TypeKind::Asset:
        return "asset";
    case engine::TypeKind::Record:
        return "record";
    }
    return "record";
}

/// `tapes names`: every registered type by its bound name, with its fields and operations in the order they are
/// described ("field NAME required" for a field that data must give, "op NAME text" for an operation that
/// takes the typed text, "op NAME argument" for one whose bound call gives it an argument written in the data).
void printBoundNames(const engine::Registry& registry, std::ostream& out) {
    for (const std::string& name : registry.names()) {
        // The result is used without a null test: the name was just listed by the same registry,
        // and the loop relies on names and find agreeing.
        const engine::TypeInfo* info = registry.find(name);
        out << kindName(info->kind) << ' ' << name << '\n';
        for (const auto& field : info->fields)
            out << "  field " << field.name << (field.required ? " required" : "") << '\n';
        // An operation of kind Text prints "text" only when it has no bound argument; with one it
        // prints "argument" alone, since the data then supplies the value. ArgumentAndText prints
        // "text" either way, so with a bound argument its line reads "op NAME argument text".
        for (const auto& op : info->operations)
            out << "  op " << op.name << (op.boundArgument ? " argument" : "")
                << (op.kind == engine::OperationKind::ArgumentAndText ||
                            (op.kind == engine::OperationKind::Text && !op.boundArgument)
                        ? " text"
                        : "")
                << '\n';
    }
}

/// Before anything plays (`tapes check`, `tapes play`): every clip the data plays (play_data.h). Their files in the
/// order of their paths, or nothing with the first refused one named on `err`.
std::optional<std::vector<std::string>> checkClipFiles(const engine::DataSet& data, const std::string& mediaDir,
                                                       const Frontends& frontends, std::ostream& err) {
    // The app:: qualifier reaches the three-argument function of the same name in the enclosing
    // namespace. An unqualified call would find this four-argument one in the unnamed namespace
    // first.
    ClipFiles clips = app::checkClipFiles(data, mediaDir, frontends.checkClip);
    if (clips.refused) {
        err << "tapes: " << *clips.refused << '\n';
        return std::nullopt;
    }
    // The return type is an optional and the files are a member of a local, so nothing is moved
    // implicitly; without std::move the whole list would be copied.
    return std::move(clips.files);
}

/// `tapes check --deep`, after the data and the clips' headers have passed: every clip the data plays decoded in
/// full, several at once; the first damaged one in the order of their paths is named with the time where it
/// breaks.
int checkClipsInFull(const engine::DataSet& data, const std::vector<std::string>& files, const Frontends& frontends,
                     std::ostream& out, std::ostream& err, const std::string& dataDir) {
    if (!frontends.findDamagedClip) {
        err << "tapes: this build has no media library (configured with TAPES_MEDIA=OFF); tapes check --deep "
               "decodes the clips with one\n";
        return 2;
    }
    // The index in the result refers to the list passed in, so files must be the same vector in
    // the same order when the name is looked up. Time is shown to two decimals: 12.346 seconds is
    // printed as 12.35.
    if (auto damaged = frontends.findDamagedClip(files)) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", damaged->seconds);
        err << "tapes: " << engine::shownValue(files.at(damaged->index)) << ": damaged at " << seconds
            << " s: " << engine::shownValue(damaged->reason, engine::kShownLineLimit) << '\n';
        return 2;
    }
    out << "data in " << engine::shownValue(dataDir) << " is valid: " << data.sceneCount() << " scenes; "
        << files.size() << " clips decode in full (video and audio)\n";
    return 0;
}

/// --scene NAME names no scene: exit code 2, with the names close to it.
int refuseScene(const engine::DataSet& data, const std::string& scene, const std::string& dataDir, std::ostream& err) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < data.sceneCount(); ++i)
        names.push_back(data.scene(i).name);
    err << "tapes: no scene named or numbered " << engine::quotedValue(scene) << engine::text::didYouMean(scene, names)
        << " in " << engine::shownValue(dataDir + "/build.json") << '\n';
    return 2;
}

/// `tapes story` and `tapes scene`: what the program reads from the data folder, built into nothing (no media is
/// read).
int printData(engine::DataSet& data, const Options& options, const std::string& dataDir, std::ostream& out,
              std::ostream& err) {
    try {
        // Only the build list is loaded here, without the checkAll that playing and checking go
        // through, so faults that only checkAll reports do not stop these two commands.
        data.loadBuildList();
        if (options.mode == "story") {
            // One entry per scene in build order, so that the position in this list is the scene's
            // build index.
            std::vector<bool> isEpisode;
            for (std::size_t i = 0; i < data.sceneCount(); ++i)
                isEpisode.push_back(data.sceneNamesTag(i, game::kEpisodeTag));
            author::printStories(data, isEpisode, options.json, out);
            return 0;
        }
        const int index = data.findScene(options.scene);
        if (index < 0)
            return refuseScene(data, options.scene, dataDir, err);
        // The negative index has been turned away above, so the cast cannot wrap round to a huge
        // number. The dump indents by two, leaves non-ASCII letters as they are, and replaces
        // invalid UTF-8 with the replacement character; the library's default handler would throw
        // on it instead.
        out << data.scene(static_cast<std::size_t>(index))
                   .document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << '\n';
        return 0;
    } catch (const std::exception& error) {
        printError(error, err);
        return 2;
    }
}

} // namespace

// Defined outside the unnamed namespace so that other source files can call it too. Leading zeros
// are accepted within ten characters: "0000000007" is 7, but eleven digits are refused whatever
// their value.
std::optional<unsigned> parseSeed(std::string_view text) {
    // Digits only, 0 to 2^32 - 1: "-1" and "12abc" are refused rather than read as 4294967295 and 12.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Ten digits make at most 9999999999, which fits this type with room to spare, so the loop
    // cannot overflow. The range is then tested on the true value: 4294967295 passes and
    // 4294967296 is refused.
    unsigned long long value = 0;
    for (const char digit : text)
        value = value * 10 + static_cast<unsigned>(digit - '0');
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

namespace {

// Returns the exit code: 0 for success, 2 for refused arguments or bad data, or whatever the
// import, explore, play or runner step gives back. The order of the locals matters, because later
// ones hold references and raw pointers to earlier ones and must be destroyed before them.
int runCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Frontends& frontends) {
    // Handled before parse, which would refuse these words as unknown commands. Only the first
    // argument counts: "tapes run --help" is an unknown argument with code 2, though the usage
    // text is still printed on the error stream.
    if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        out << "tapes " << TAPES_VERSION << '\n';
        return 0;
    }
    if (!args.empty() && args[0] == "import")
        return runImport(args, out, err, frontends);
    Options options;
    if (!parse(args, options, err))
        return 2;
    if (options.mode == "play" && !frontends.play) {
        err << "tapes: this build has no desktop player (configured with TAPES_DESKTOP=OFF); "
               "tapes run --headless plays without a window\n";
        return 2;
    }

    const std::string dataDir = locateData(options);
    const std::string mediaDir = locateMedia(options, dataDir);

    // The run's clock and trace come first: the services post and trace on them, then the engine runs them.
    engine::GameClock clock;
    engine::Trace trace;
    engine::Registry registry;
    // Null when the build supplies no probe. The data set, and the watch setup further down, get
    // only a raw pointer, so the probe has to be declared before them and stay alive until the
    // command ends.
    const std::unique_ptr<engine::MediaProbe> probe = frontends.makeProbe ? frontends.makeProbe(mediaDir) : nullptr;
    std::shared_ptr<Services> services;
    try {
        services = options.mode == "play" ? makeInteractiveServices(dataDir, clock, trace)
                                          : makeServices(dataDir, clock, trace);
    } catch (const std::exception& error) {
        printError(error, err);
        return 2;
    }
    // The registry has to be filled before the data set reads scenes through it. The names command
    // needs nothing more than the registry and therefore returns before any data set is made.
    registerAllTypes(registry, services);
    if (options.mode == "names") {
        printBoundNames(registry, out);
        return 0;
    }
    if (options.mode == "list") {
        try {
            printListing(listDataFolder(registry, dataDir, mediaDir), options.json, out);
            return 0;
        } catch (const std::exception& error) {
            printError(error, err);
            return 2;
        }
    }

    auto data = std::make_shared<engine::DataSet>(registry, std::make_shared<engine::DirectoryDataSource>(dataDir),
                                                  mediaDir, probe.get());
    if (options.mode == "story" || options.mode == "scene")
        return printData(*data, options, dataDir, out, err);
    int firstScene = 0;
    try {
        // The build list comes first because the later steps work on the scenes it names.
        data->loadBuildList();
        // A run plays the trees the check built (each scene's first load); a check reads them for the story checks.
        data->checkAll(true);
        // Looked up after the full check, so faults that make checkAll throw are reported ahead of
        // a wrong scene name.
        firstScene = data->findScene(options.scene);
        if (firstScene < 0)
            return refuseScene(*data, options.scene, dataDir, err);
    } catch (const std::exception& error) {
        printError(error, err);
        return 2;
    }
    if (options.mode == "explore" || options.mode == "graph") {
        ExploreRequest request;
        request.data = data;
        request.dataDir = dataDir;
        request.services = services;
        // Without --scene the request's scene is left alone. Passing firstScene here would narrow
        // the exploration to the default scene, where the command is meant to cover every episode.
        if (options.sceneGiven)
            request.scene = firstScene;
        request.seed = options.seed;
        request.offline = options.offline;
        request.json = options.json;
        request.route = options.route;
        request.graph = options.mode == "graph";
        request.svg = options.svg;
        return runExploreCommand(request, out, err);
    }
    if (options.mode == "check") {
        // What the data shows of a story without playing it: the soft-locks (a hint that hides the prompt, a clip
        // nothing plays, ...), every one named.
        std::vector<engine::DataError> findings;
        try {
            findings = author::checkStories(*data);
        } catch (const std::exception& error) {
            err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
            return 2;
        }
        // All findings are printed before the command gives up, so one check shows the whole list.
        // The clips are not looked at until the stories have none left.
        for (const engine::DataError& finding : findings)
            err << "tapes: " << engine::shownValue(finding.what(), engine::kShownLineLimit) << '\n';
        if (!findings.empty())
            return 2;
    }
    // The headless run skips this step and starts without looking at the clip files. The list is
    // used again by check --deep, which decodes exactly the files that passed here.
    if (options.mode == "check" || options.mode == "play") {
        const auto files = checkClipFiles(*data, mediaDir, frontends, err);
        if (!files)
            return 2;
        if (options.mode == "check" && options.deep)
            return checkClipsInFull(*data, *files, frontends, out, err, dataDir);
    }
    if (options.mode == "check") {
        out << "data in " << engine::shownValue(dataDir) << " is valid: " << data->sceneCount() << " scenes\n";
        return 0;
    }
    // --at: the route to the prompt, found before the run's engine is made (see start_at.h).
    std::optional<author::StartRoute> startRoute;
    // The search gets the same clock, trace and services as the run that follows, and no engine
    // may exist yet. An unknown prompt or any other failure raised by the search ends the command
    // with code 2 before anything has played.
    if (options.at) {
        try {
            StartAtRequest request;
            request.data = data;
            request.services = services;
            request.clock = &clock;
            request.trace = &trace;
            request.seed = options.seed;
            request.offline = options.offline;
            if (options.sceneGiven)
                request.scene = firstScene;
            request.at = *options.at;
            startRoute = findStartAt(request);
        } catch (const std::exception& error) {
            printError(error, err);
            return 2;
        }
    }
    // Declared at this level and not inside the branch below, because source may point to it until
    // the player or the runner has returned.
    std::ifstream scriptFile;
    std::istream* source = &in;
    std::string sourceName = "stdin";
    if (options.script) {
        std::error_code ignored;
        // On Linux a folder can be opened for reading and fails only when read, so without this
        // test it would pass for an empty script. An error from the test itself is ignored: the
        // open below then fails and reports the path.
        if (std::filesystem::is_directory(*options.script, ignored)) {
            err << "tapes: the script " << engine::quotedValue(*options.script)
                << " is a folder; --script names a file of commands\n";
            return 2;
        }
        scriptFile.open(*options.script);
        if (!scriptFile) {
            err << "tapes: cannot read the script " << engine::quotedValue(*options.script) << '\n';
            return 2;
        }
        source = &scriptFile;
        sourceName = *options.script;
    }
    if (options.mode == "play") {
        PlayRequest request;
        request.data = data;
        request.clock = &clock;
        request.trace = &trace;
        request.services = services;
        request.firstScene = firstScene;
        request.startAt = startRoute;
        request.seed = options.seed;
        request.offline = options.offline;
        request.fullscreen = options.fullscreen;
        if (options.watch) {
            WatchSetup watch;
            // Registry and probe are handed over as plain pointers to locals of this function,
            // which is sound because frontends.play is called, and returns, while they still
            // exist.
            watch.data.registry = &registry;
            watch.data.dataDir = dataDir;
            watch.data.mediaDir = mediaDir;
            watch.data.probe = probe.get();
            watch.data.checkClip = frontends.checkClip;
            watch.run.services = services;
            watch.run.seed = options.seed;
            watch.run.offline = options.offline;
            // Without a tools folder, watching still covers the data, but there is no story file
            // to follow and no generator to remake clips. The story file is set before the
            // generator is made because the generator receives it.
            if (const auto tools = toolsFolder()) {
                std::error_code ignored;
                if (std::filesystem::is_regular_file(*tools / "story.json", ignored))
                    watch.storyFile = (*tools / "story.json").string();
                watch.makeMedia = mediaGenerator(*tools, dataDir, mediaDir, watch.storyFile);
            }
            request.watch = std::move(watch);
        }
        // The stream is handed to the player only for an explicit --script. Otherwise source still
        // points to the standard input, which a window session must not read as commands.
        if (options.script) {
            request.script = source;
            request.scriptName = sourceName;
        }
        return frontends.play(request, out, err);
    }

    // isatty asks about the process's own input, not about the stream passed in. The comparison
    // with std::cin therefore keeps a caller that supplies another stream from being treated as a
    // person at a terminal.
    const bool interactive = !options.script && isatty(STDIN_FILENO) && &in == &std::cin;

    engine::Engine engine(data, clock, trace);
    // Seed and network state are set before startAt or engine.start, so that everything that
    // plays, including the route to a prompt, runs under them and repeats with the same seed.
    engine.random().seed(options.seed);
    engine.device().setNetworkReachable(!options.offline);
    followDeviceNetwork(engine, *services);
    if (startRoute) {
        // The way there is played before the runner looks: the run begins at the prompt, as a player takes it over.
        try {
            startAt(engine, *startRoute);
        } catch (const std::exception& error) {
            printError(error, err);
            return 2;
        }
        out << describeStartAt(*startRoute) << '\n';
    }
    Runner runner(engine, out);
    attachServices(engine, runner, services);
    // On the ordinary path the first scene starts only now, after the runner exists and the
    // services are attached to it. With a route, startAt has already brought the engine to the
    // prompt, and starting a scene here would throw that position away.
    if (!startRoute) {
        try {
            engine.start(firstScene);
        } catch (const std::exception& error) {
            printError(error, err);
            return 2;
        }
    }
    return runner.run(*source, sourceName, interactive);
}

} // namespace

int runMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const Frontends& frontends) {
    const int code = runCommand(args, in, out, err, frontends);
    // What was printed has to have been written: a closed or full output is a failed run, and said so on the
    // error stream while that one still takes it.
    out.flush();
    // Tested after the flush, because buffered text may fail only when it is really written. Code
    // 1 replaces even a successful 0, so a script that pipes the output does not take a cut-off
    // listing for a whole one.
    if (!out) {
        err << "tapes: the output could not be written (the standard output is closed or its device is full); "
               "the run stopped\n";
        err.flush();
        return 1;
    }
    err.flush();
    // A broken error stream also overrides the code: a check that found faults and would return 2
    // gives 1 when its messages could not be written.
    return err ? code : 1;
}

} // namespace tapes::app
