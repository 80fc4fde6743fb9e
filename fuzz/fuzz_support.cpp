#include "fuzz_support.h"

#include "app/registration.h"
#include "app/runner.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tapes::fuzz {

namespace {

constexpr std::string_view kFileMark = "--- ";

bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.size() > 100 || path.front() == '/' || path.front() == '.')
        return false;
    for (const char c : path)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/'))
            return false;
    return path.find("..") == std::string_view::npos && path.find("//") == std::string_view::npos && path.back() != '/';
}

/// Whether `text` (one line, or one message) is as messages must be: no control byte (a C0 byte, DEL or a C1
/// control), well-formed UTF-8, and of bounded length. Aborts, as a finding, when it is not.
void checkPrintable(std::string_view text, const char* what) {
    constexpr std::size_t kLongest = 16000;
    bool fine = text.size() <= kLongest && engine::text::isValidUtf8(text);
    for (std::size_t i = 0; fine && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        fine = byte >= 0x20 && byte != 0x7F &&
               !(byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    }
    if (!fine) {
        std::fprintf(stderr, "%s is not printable or too long (%zu bytes): %.300s\n", what, text.size(),
                     std::string(text).c_str());
        std::abort();
    }
}

/// Drops everything written to it, after checking that each line is printable (checkPrintable).
class PrintableLines final : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return c;
        if (c == '\n') {
            checkPrintable(m_line, "a line of the output");
            m_line.clear();
        } else if (m_line.size() <= 16000) {
            m_line += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i)
            overflow(static_cast<unsigned char>(text[i]));
        return n;
    }

private:
    std::string m_line;
};

} // namespace

std::optional<double> FixedDurationProbe::durationSeconds(const std::string&, std::string&) {
    return 3.0;
}

PackedInput unpack(std::string_view input) {
    PackedInput out;
    std::string* current = nullptr;
    bool dropping = true;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = input.size();
        const std::string_view line = input.substr(start, end - start);
        if (line.rfind(kFileMark, 0) == 0) {
            const std::string_view name = line.substr(kFileMark.size());
            current = nullptr;
            dropping = true;
            if (name == "script") {
                current = &out.script;
                dropping = false;
            } else if (isPlainRelativePath(name)) {
                out.files.push_back(PackedFile{std::string(name), {}});
                current = &out.files.back().text;
                dropping = false;
            }
        } else if (!dropping && current) {
            current->append(line);
            if (!last)
                current->push_back('\n');
        }
        start = end + 1;
    }
    return out;
}

std::string pack(const PackedInput& input) {
    std::string out;
    for (const auto& file : input.files) {
        out += std::string(kFileMark) + file.path + "\n" + file.text;
        if (!file.text.empty() && file.text.back() != '\n')
            out += '\n';
    }
    out += std::string(kFileMark) + "script\n" + input.script;
    return out;
}

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (std::filesystem::is_directory("/dev/shm"))
            base = "/dev/shm"; // memory: the data harness writes a folder for every input
        auto path = base / ("tapes-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        static const std::string removeAtExit = path.string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return path;
    }();
    return folder;
}

void writeFolder(const std::filesystem::path& folder, const std::vector<PackedFile>& files) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    for (const auto& file : files) {
        const auto path = folder / file.path;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (std::filesystem::is_directory(path, ignored))
            continue;
        std::ofstream out(path, std::ios::binary);
        out << file.text;
    }
}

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

int runHeadless(const std::filesystem::path& dataDir, std::string_view script) {
    PrintableLines lines;
    std::ostream out(&lines);
    engine::GameClock clock;
    engine::Trace trace;
    std::shared_ptr<app::Services> services;
    try {
        services = app::makeServices(dataDir.string(), clock, trace);
    } catch (const std::exception&) {
        return 2;
    }
    engine::Registry registry;
    app::registerAllTypes(registry, services);
    FixedDurationProbe probe;
    auto data =
        std::make_shared<engine::DataSet>(registry, std::make_shared<engine::DirectoryDataSource>(dataDir.string()),
                                          (dataDir / "media").string(), &probe);
    try {
        data->loadBuildList();
        data->checkAll();
    } catch (const engine::DataError& error) {
        checkPrintable(error.what(), "a data error");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bad data refused without saying where: %s\n", error.what());
        std::abort();
    }
    int first = 0;
    constexpr std::string_view kSceneLine = "# scene ";
    if (script.rfind(kSceneLine, 0) == 0) {
        const std::string_view name = script.substr(kSceneLine.size(), script.find('\n') - kSceneLine.size());
        first = std::max(0, data->findScene(name));
    }
    if (data->sceneCount() == 0)
        return 2;
    engine::Engine engine(data, clock, trace);
    app::Runner runner(engine, out);
    app::attachServices(engine, runner, services);
    try {
        engine.start(first);
    } catch (const engine::DataError& error) {
        checkPrintable(error.what(), "a data error");
        return 2;
    }
    std::istringstream in{std::string(script)};
    return runner.run(in, "fuzz", false);
}

} // namespace tapes::fuzz
