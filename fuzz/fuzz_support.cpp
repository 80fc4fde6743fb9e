/*
 * Turns a fuzz input into something the app can run, and judges what comes of it. unpack splits
 * the input into files and a script, writeFolder puts the files on disk, and runHeadless, runPage
 * or checkDeep drives the app over that folder. Data that loading refuses with a DataError is an
 * ordinary result; a broken expectation is printed to stderr and aborts, which the fuzzer records
 * as a finding. The app's output passes through PrintableLines into checkPrintable, which also
 * notes the watched texts it meets. Those notes are process-wide, so watchFor comes before a run
 * and watchedSeen after it.
 */
#include "fuzz_support.h"

#include "app/app.h"
#include "app/frontends.h"
#include "app/frontends_media.h"
#include "app/registration.h"
#include "app/runner.h"
#include "platform/engine/caption_cues.h"
#include "platform/engine/data_set.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/media_manifest.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/text.h"
#include "platform/media/ffmpeg_media_probe.h"
#include "platform/services/sandbox_screen.h"
#include "platform/web/page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tapes::fuzz {

namespace {

constexpr std::string_view kFileMark = "--- ";
// With the newline in front, "--- " in the middle of a line is file text and not a mark.
constexpr std::string_view kMarkAfterNewline = "\n--- ";

// Keeps what writeFolder creates below its folder: "media/a.mp4" passes, while "/a", "../a",
// "a//b" and "a/" are refused. The test for ".." is a plain text search, so a harmless name such
// as "a..b" is refused too.
bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.size() > 100 || path.front() == '/' || path.front() == '.')
        return false;
    // The cast matters because std::isalnum is undefined for a negative char, which bytes from
    // 0x80 up may be.
    for (const char c : path)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/'))
            return false;
    return path.find("..") == std::string_view::npos && path.find("//") == std::string_view::npos && path.back() != '/';
}

// The texts to look for. Entry i belongs to flag i of seen(), so the two lists must keep the same
// length; only watchFor changes it.
std::vector<std::string>& watched() {
    static std::vector<std::string> texts;
    return texts;
}

std::vector<bool>& seen() {
    static std::vector<bool> flags;
    return flags;
}

} // namespace

// Aborts on text that shownValue would have to escape or that is over the limit; otherwise marks
// the watched texts it contains. PrintableLines hands over one line at a time, so a watched text
// that spans a line break is not noticed.
void checkPrintable(std::string_view text, const char* what) {
    constexpr std::size_t kLongest = 16000;
    // Printable is what shownValue leaves as it is: it escapes exactly the bytes and characters above.
    const bool fine = text.size() <= kLongest && engine::shownValue(text, text.size()) == text;
    if (!fine) {
        std::fprintf(stderr, "%s is not printable or too long (%zu bytes): %.300s\n", what, text.size(),
                     std::string(text).c_str());
        std::abort();
    }
    // Flags are only set here and never cleared, so they add up over the lines of a run until the
    // next watchFor.
    for (std::size_t i = 0; i < watched().size(); ++i)
        if (text.find(watched()[i]) != std::string_view::npos)
            seen()[i] = true;
}

// The environment is read once, at the first call; setting the variable later in the process
// changes nothing.
bool showing() {
    static const bool show = std::getenv("TAPES_FUZZ_SHOW") != nullptr;
    return show;
}

namespace {

/// Drops everything written to it, after checking that each line is printable (checkPrintable).
class PrintableLines final : public std::streambuf {
protected:
    // The buffer has no put area, so single characters arrive here one by one. A line is checked
    // when its newline comes, and the newline itself is left out, since it would not count as
    // printable.
    int overflow(int c) override {
        if (c == traits_type::eof())
            return c;
        if (c == '\n') {
            checkPrintable(m_line, "a line of the output");
            if (showing())
                std::fprintf(stderr, "| %s\n", m_line.c_str());
            m_line.clear();
        } else if (m_line.size() <= 16000) {
            // The line grows to 16,001 bytes at most, one more than checkPrintable allows. An
            // endless line therefore still fails the check at its newline, without using ever more
            // memory.
            m_line += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        // Without the cast, a byte 0xFF in a signed char would become -1, which overflow takes for
        // the end of file and drops.
        for (std::streamsize i = 0; i < n; ++i)
            overflow(static_cast<unsigned char>(text[i]));
        return n;
    }

private:
    std::string m_line;
};

/// One character moved on by `by` places within its kind (see standIn); anything else stays.
char shiftedChar(char c, unsigned by) {
    // The digits and a to f form one kind, so a lower-case hexadecimal secret stays hexadecimal
    // and keeps its form for the parsers. Shifts wrap within a kind: by 1, '9' becomes 'a', 'f'
    // becomes '0' and 'z' becomes 'g'.
    constexpr std::string_view kinds[] = {"0123456789abcdef", "ghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    for (const std::string_view kind : kinds)
        if (const auto at = kind.find(c); at != std::string_view::npos)
            return kind[(at + by) % kind.size()];
    return c;
}

} // namespace

// Gives a text of the same length and form as the secret that occurs neither in the input nor in
// the shown text, so finding it later can only come from the replacement. The result is empty when
// no shift works, as for a secret of punctuation alone; callers must then skip the secret.
std::string standIn(std::string_view secret, std::string_view input, std::string_view shown) {
    // A shift by 16 would bring digits and a to f back to themselves, so 15 is the last one worth
    // trying.
    for (unsigned by = 1; by < 16; ++by) {
        std::string other(secret);
        for (char& c : other)
            c = shiftedChar(c, by);
        if (other != secret && input.find(other) == std::string_view::npos &&
            shown.find(other) == std::string_view::npos)
            return other;
    }
    return {};
}

void watchFor(std::vector<std::string> texts) {
    // The flags are sized first, because texts is empty for practical purposes once it has been
    // moved from.
    seen().assign(texts.size(), false);
    watched() = std::move(texts);
}

// Gives the watched texts met since watchFor, in the order they were given there.
std::vector<std::string> watchedSeen() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < watched().size(); ++i)
        if (seen()[i])
            out.push_back(watched()[i]);
    return out;
}

std::optional<double> FixedDurationProbe::durationSeconds(const std::string&, std::string&) {
    return 3.0;
}

// For example "--- a.json\n{}\n--- script\nwait 1" gives the file a.json with "{}" and the script
// "wait 1". Text before the first mark and files with a refused name are dropped silently. A
// second script replaces the first, while files of the same name are both kept, and writeFolder
// lets the later one win.
PackedInput unpack(std::string_view input) {
    PackedInput out;
    // Where the next mark line starts at or after `from`: at the very beginning, or just after a newline.
    const auto nextMark = [&](std::size_t from) -> std::size_t {
        if (from == 0 && input.rfind(kFileMark, 0) == 0)
            return 0;
        // The search starts one byte back, at the newline that ends the name line, so that a mark
        // right after it is found. In "--- a\n--- b" the text of a would start at 6; searching
        // from 5 finds the newline there and gives 6, which makes a an empty file.
        const std::size_t at = input.find(kMarkAfterNewline, from == 0 ? 0 : from - 1);
        return at == std::string_view::npos ? input.size() : at + 1;
    };
    for (std::size_t mark = nextMark(0); mark < input.size();) {
        std::size_t nameEnd = input.find('\n', mark);
        if (nameEnd == std::string_view::npos)
            nameEnd = input.size();
        // The length cannot go below zero: the mark holds no newline, so nameEnd is at least mark
        // plus the mark's four bytes.
        const std::string_view name = input.substr(mark + kFileMark.size(), nameEnd - mark - kFileMark.size());
        const std::size_t start = std::min(nameEnd + 1, input.size());
        const std::size_t next = nextMark(start);
        // The newline before the next mark is the mark's own.
        const std::size_t end = next < input.size() ? next - 1 : next;
        // For an empty file followed by a mark, end is start - 1, and the plain subtraction would
        // wrap round to a huge length.
        const std::string_view text = input.substr(start, end > start ? end - start : 0);
        if (name == "script")
            out.script = std::string(text);
        else if (isPlainRelativePath(name))
            out.files.push_back(PackedFile{std::string(name), std::string(text)});
        mark = next;
    }
    return out;
}

// One folder for each process, made at the first call and removed at exit. The process id in its
// name keeps fuzzers that run side by side out of each other's files.
const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (std::filesystem::is_directory("/dev/shm"))
            base = "/dev/shm"; // memory: the data harness writes a folder for every input
        auto path = base / ("tapes-fuzz-" + std::to_string(::getpid()));
        // A process that crashed may have left a folder under the same id, since exit handlers do
        // not run on abort.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        // Static because the exit handler must be a lambda without captures. It is built before
        // the handler is registered, so it is destroyed only after the handler has run.
        static const std::string removeAtExit = path.string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return path;
    }();
    return folder;
}

// Replaces the folder's whole content, so that no file of the previous input can influence this
// one.
void writeFolder(const std::filesystem::path& folder, const std::vector<PackedFile>& files) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    for (const auto& file : files) {
        const auto path = folder / file.path;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Two names can clash, as "a" and "a/b" do. With "a/b" first, "a" is already a folder and
        // is skipped here; with "a" first, the folder for "a/b" cannot be made and the stream
        // fails to open. Either way the first one stays and the run goes on.
        if (std::filesystem::is_directory(path, ignored))
            continue;
        std::ofstream out(path, std::ios::binary);
        out << file.text;
    }
}

// Limits what a script may cost. A wait that would take the total past maxWait is left out, but
// later, shorter ones may still fit: with 120, the waits 100, 30 and 20 become 100 and 20.
// Left-out lines do not count towards maxLines.
std::string boundScript(std::string_view script, std::size_t maxLines, double maxWait) {
    std::string out;
    std::size_t lines = 0;
    double waited = 0.0;
    std::size_t start = 0;
    while (start < script.size() && lines < maxLines) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos)
            end = script.size();
        const std::string line(script.substr(start, end - start));
        start = end + 1;
        if (line.rfind("wait ", 0) == 0) {
            char* stop = nullptr;
            const double seconds = std::strtod(line.c_str() + 5, &stop);
            // Waits outside this range, NaN included, are passed on without being counted, so that
            // the runner's own handling of them is exercised too.
            if (seconds > 0.0 && seconds <= app::Runner::kMaxWaitSeconds) {
                if (waited + seconds > maxWait)
                    continue; // accepted, but longer than a harness run should take
                waited += seconds;
            }
        }
        out += line;
        out += '\n';
        ++lines;
    }
    return out;
}

// Reads only the unbroken run of lines starting with '#' at the top of the script; the first other
// line, even an empty one, ends it. If several lines name a scene, the last one counts.
ScriptOptions scriptOptions(std::string_view script) {
    ScriptOptions options;
    constexpr std::string_view kScene = "# scene ";
    constexpr std::string_view kDeep = "# deep";
    for (std::size_t start = 0; start < script.size() && script[start] == '#';) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos)
            end = script.size();
        const std::string_view line = script.substr(start, end - start);
        if (line.rfind(kScene, 0) == 0)
            options.scene = std::string(line.substr(kScene.size()));
        else if (line == kDeep)
            options.deep = true;
        start = end + 1;
    }
    return options;
}

namespace {

/// A data error's message, checked; any other exception out of loading is a finding.
template <class Load> bool loads(Load&& load) {
    try {
        load();
        return true;
    } catch (const engine::DataError& error) {
        checkPrintable(error.what(), "a data error");
        if (showing())
            std::fprintf(stderr, "refused: %s\n", error.what());
        return false;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bad data refused without saying where: %s\n", error.what());
        std::abort();
    }
}

/// The scene a run starts at: the one the script names, else scene 0.
int firstScene(const engine::DataSet& data, std::string_view script) {
    const std::string scene = scriptOptions(script).scene;
    // A name that findScene answers with a negative index falls back to scene 0, so a misspelt
    // scene still gives a run.
    return scene.empty() ? 0 : std::max(0, data.findScene(scene));
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int runScript(app::Runner& runner, std::string_view script) {
    std::istringstream in{std::string(script)};
    return runner.run(in, "fuzz", false);
}

// Hands the status straight back, so that a return statement can report it on the way out.
int ended(const char* what, int status) {
    if (showing())
        std::fprintf(stderr, "%s: exit status %d\n", what, status);
    return status;
}

} // namespace

engine::MediaProbe& ffmpegProbe() {
    static media::FfmpegMediaProbe probe;
    return probe;
}

// Returns 2 when the settings, the data or the first scene are refused, otherwise the runner's
// status. The services come first because registering the types needs them, and the types must be
// registered before the data set reads files that use them.
int runHeadless(const std::filesystem::path& dataDir, std::string_view script, engine::MediaProbe& probe) {
    PrintableLines lines;
    std::ostream out(&lines);
    engine::GameClock clock;
    engine::Trace trace;
    std::shared_ptr<app::Services> services;
    try {
        services = app::makeServices(dataDir.string(), clock, trace);
    } catch (const std::exception& error) {
        checkPrintable(error.what(), "a settings error");
        if (showing())
            std::fprintf(stderr, "settings refused: %s\n", error.what());
        return ended("load", 2);
    }
    engine::Registry registry;
    app::registerAllTypes(registry, services);
    auto data =
        std::make_shared<engine::DataSet>(registry, std::make_shared<engine::DirectoryDataSource>(dataDir.string()),
                                          (dataDir / "media").string(), &probe);
    if (!loads([&] {
            data->loadBuildList();
            data->checkAll();
        }))
        return ended("load", 2);
    // Without a scene there is no index 0 for firstScene to fall back on.
    if (data->sceneCount() == 0)
        return ended("load", 2);
    engine::Engine engine(data, clock, trace);
    engine.device().setNetworkReachable(true);
    app::followDeviceNetwork(engine, *services);
    app::Runner runner(engine, out);
    app::attachServices(engine, runner, services);
    if (!loads([&] { engine.start(firstScene(*data, script)); }))
        return ended("load", 2);
    // The script runs outside loads, so an exception thrown while it runs is not mistaken for
    // refused data but leaves this function.
    return ended("run --headless", runScript(runner, script));
}

// Like runHeadless, but clip lengths come from the manifest's text instead of a probe of the
// files, and a script's waits become page frames whose JSON is checked.
int runPage(const std::filesystem::path& dataDir, std::string_view script) {
    const std::filesystem::path mediaDir = dataDir / "media";
    PrintableLines lines;
    std::ostream out(&lines);
    engine::GameClock clock;
    engine::Trace trace;
    std::shared_ptr<app::Services> services;
    try {
        services = app::makeInteractiveServices(dataDir.string(), clock, trace);
    } catch (const std::exception& error) {
        checkPrintable(error.what(), "a settings error");
        if (showing())
            std::fprintf(stderr, "settings refused: %s\n", error.what());
        return ended("load", 2);
    }
    engine::Registry registry;
    app::registerAllTypes(registry, services);
    // As the page hands them over: the manifest's text, and the caption file's or an empty text.
    const std::string durations = readWhole(mediaDir / engine::kMediaManifestName).value_or("");
    const std::string captions = readWhole(mediaDir / engine::kCaptionsManifestName).value_or("");
    // Declared before the data set, which gets only a raw pointer to it, so that it is destroyed
    // later. Both are filled inside loads, so that a DataError from a bad manifest counts as
    // refused data.
    std::unique_ptr<engine::ManifestMediaProbe> probe;
    std::shared_ptr<engine::DataSet> data;
    if (!loads([&] {
            probe = std::make_unique<engine::ManifestMediaProbe>(mediaDir.string(), durations, "media/durations.json");
            data = std::make_shared<engine::DataSet>(registry,
                                                     std::make_shared<engine::DirectoryDataSource>(dataDir.string()),
                                                     mediaDir.string(), probe.get());
            data->setCaptionCues(captions.empty() ? std::string("{\"clips\": {}}") : captions, "media/captions.json");
            data->loadBuildList();
            data->checkAll();
        }))
        return ended("load", 2);
    if (data->sceneCount() == 0)
        return ended("load", 2);
    engine::Engine engine(data, clock, trace);
    engine.device().setNetworkReachable(true);
    web::Page page(engine, app::sandboxScreen(services));
    app::Runner runner(engine, out);
    app::attachServices(engine, runner, services);
    // The page's clock: frames of at most 0.25 s (no time passes while an ad covers the game), each answered with
    // JSON that shows the time the frames gave and a length for every clip among the objects it gives (a frame gives
    // only those that changed, and none when nothing did).
    const auto frame = [&](double dt) {
        // The time and the ad's state are taken before the frame, since the frame itself may
        // change them.
        const double before = engine.now();
        const bool covered = app::sandboxScreen(services).state().coversGame();
        const nlohmann::json shown = nlohmann::json::parse(page.frame(dt), nullptr, false);
        // A frame carries only what changed: "objects" (the new or changed ones) may be left out, never malformed.
        const auto objects = shown.is_object() ? shown.find("objects") : shown.end();
        if (shown.is_discarded() || !shown.is_object() || !shown.contains("time") || !shown["time"].is_number() ||
            (objects != shown.end() && !objects->is_array())) {
            std::fprintf(stderr, "a frame of the page is not the page's JSON\n");
            std::abort();
        }
        const double time = shown.at("time").get<double>();
        // From 10 s, a frame of 0.25 s must show 10.25 s, or still 10 s if an ad covered the game.
        // The tolerance grows with the time: 1e-6 s up to one second, 0.001 s at 1,000 s.
        const double expected = before + (covered ? 0.0 : dt);
        if (!std::isfinite(time) || std::abs(time - expected) > 1e-6 * std::max(1.0, expected)) {
            std::fprintf(stderr, "the page's game time is %.17g s after a frame of %.17g s from %.17g s\n", time, dt,
                         before);
            std::abort();
        }
        if (objects == shown.end())
            return;
        for (const auto& object : *objects) {
            const auto clip = object.find("clip");
            if (clip == object.end() || !clip->contains("src") || (*clip)["src"] == "")
                continue;
            // Writing the test as !(length > 0) also catches NaN, for which every ordering
            // comparison is false.
            const auto duration = clip->find("duration");
            if (duration == clip->end() || !duration->is_number() || !(duration->get<double>() > 0.0) ||
                !std::isfinite(duration->get<double>())) {
                std::fprintf(stderr, "the page shows a clip without a length: %.300s\n", clip->dump().c_str());
                std::abort();
            }
        }
    };
    runner.setWait([&](double seconds) {
        constexpr double kLongestFrame = 0.25;
        if (seconds <= 0.0)
            frame(0.0);
        // A wait of 0.6 s becomes frames of 0.25, 0.25 and 0.1 s. A wait of zero or less gives a
        // single frame without time, and skips this loop.
        for (double left = seconds; left > 0.0; left -= kLongestFrame)
            frame(std::min(left, kLongestFrame));
    });
    if (!loads([&] { engine.start(firstScene(*data, script)); }))
        return ended("load", 2);
    // Checks the first scene as it stands, even if the script is empty or never waits.
    frame(0.0);
    return ended("the page", runScript(runner, script));
}

// Goes through runMain with command-line arguments, so that argument handling and both output
// streams are covered as well. The front ends are built once and shared by later inputs.
int checkDeep(const std::filesystem::path& dataDir) {
    static const app::Frontends frontends = [] {
        app::Frontends made;
        app::addMediaFrontends(made);
        return made;
    }();
    PrintableLines outLines;
    PrintableLines errLines;
    std::ostream out(&outLines);
    std::ostream err(&errLines);
    std::istringstream in;
    const int status =
        app::runMain({"check", "--deep", "--data", dataDir.string(), "--media", (dataDir / "media").string()}, in, out,
                     err, frontends);
    out.flush();
    err.flush();
    return ended("check --deep", status);
}

// Writes a manifest for the media folder, reads it back and requires it to answer as the probe
// does for the .mp4 files in it. Without a media folder there is nothing to compare. Here a
// failure to write or read is a finding, not a refusal, since the manifest is the program's own
// output.
void checkManifestRoundTrip(const std::filesystem::path& dataDir) {
    const std::string mediaDir = (dataDir / "media").string();
    std::error_code missing;
    if (!std::filesystem::is_directory(mediaDir, missing))
        return;
    std::string text;
    try {
        text = engine::writeMediaManifest(mediaDir, ffmpegProbe());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the media manifest cannot be written: %s\n", error.what());
        std::abort();
    }
    // Optional, so that the reader can be built inside the try block and still be used after it.
    std::optional<engine::ManifestMediaProbe> read;
    try {
        read.emplace(mediaDir, text, "durations.json");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the media manifest written does not read back: %s\n%.2000s\n", error.what(),
                     text.c_str());
        std::abort();
    }
    for (std::filesystem::recursive_directory_iterator it(mediaDir, missing), end; !missing && it != end;
         it.increment(missing)) {
        const std::string file = it->path().string();
        if (!it->is_regular_file() || it->path().extension() != ".mp4" || it->path().filename().string()[0] == '.')
            continue;
        std::string probed;
        std::string listed;
        const auto fromProbe = ffmpegProbe().durationSeconds(file, probed);
        const auto fromManifest = read->durationSeconds(file, listed);
        // Lengths must match exactly, so the manifest's text may not round them. The reasons are
        // compared only when neither side has a length.
        if (fromProbe != fromManifest || (!fromProbe && probed != listed)) {
            std::fprintf(stderr, "the media manifest says %.17g (%s) for %s, the probe %.17g (%s)\n",
                         fromManifest.value_or(-1.0), listed.c_str(), file.c_str(), fromProbe.value_or(-1.0),
                         probed.c_str());
            std::abort();
        }
    }
}

} // namespace tapes::fuzz
