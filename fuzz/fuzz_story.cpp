// Story files: the input as a tape's story file (.tape) of a build list, read as the data set reads it (the story,
// then its scene in the shipped layout, built with every clip of a nominal length), and its clips' words as `tapes
// story` prints them for the media generator. A finding besides a crash or a sanitizer report: a fault that is not
// one printable line of at most 4,000 bytes at FILE:LINE:COLUMN (or the layout's place), a story read that breaks
// its own rules (a line on screen past its width, a clip without narration), or any other exception than DataError.
#include "fuzz_support.h"

#include "author/story_file.h"
#include "author/story_scene.h"
#include "author/story_words.h"
#include "game/game_types.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/json_file.h"
#include "platform/engine/registry.h"
#include "platform/engine/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace tapes;

const engine::Registry& registry() {
    static const std::unique_ptr<engine::Registry> types = [] {
        auto made = std::make_unique<engine::Registry>();
        engine::registerEngineTypes(*made);
        game::registerGameTypes(*made);
        author::registerStoryFormat(*made);
        return made;
    }();
    return *types;
}

const std::string& shippedLayout() {
    static const std::string text = *engine::readContentFile(
        std::string(TAPES_SOURCE_DIR) + "/data/" + author::kStoryLayoutFile, author::kStoryLayoutFile);
    return text;
}

/// A message a writer reads: one line of printable UTF-8, not past the line limit.
bool isPrintableLine(std::string_view line) {
    if (line.empty() || line.size() > 4000 || !engine::text::isValidUtf8(line))
        return false;
    for (std::size_t i = 0; i < line.size();) {
        char32_t c = 0;
        const std::size_t length = engine::text::decodeAt(line, i, c);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            return false;
        i += length;
    }
    return true;
}

void checkFault(const engine::DataError& error) {
    for (const std::string& line : error.lines())
        if (!isPrintableLine(line))
            std::abort();
    const bool placed = error.line() > 0 || !error.pointer().empty() || error.file().find("layouts/") == 0;
    if (!placed || error.further().size() >= author::kMaxStoryFaults)
        std::abort(); // every fault of a story file has its place; a reading reports at most kMaxStoryFaults
}

void checkWords(const author::Story& story) {
    for (const author::ClipWords& words : author::storyClipWords(story, 4)) {
        if (words.narration.empty() || words.lines.empty() || words.lines.size() > author::kStoryLines ||
            words.cue.empty() || *engine::text::codePointCount(words.cue) > 38)
            std::abort();
        for (const std::string& line : words.lines)
            if (*engine::text::codePointCount(line) > author::kStoryLineChars)
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    auto source = std::make_shared<engine::MemoryDataSource>();
    source->add("build.json", R"({"scenes": ["scenes/launch.json", "scenes/menu.json", "scenes/tape.tape"]})");
    source->add("scenes/launch.json", R"({"name": "launch", "objects": [{"name": "Title"}]})");
    source->add("scenes/menu.json", R"({"name": "menu", "objects": [{"name": "Menu"}]})");
    source->add("scenes/tape.tape", text);
    source->add(author::kStoryLayoutFile, shippedLayout());
    fuzz::FixedDurationProbe probe;
    engine::DataSet data(registry(), source, "media", &probe);
    data.setCaptionCues(R"({"clips": {}})", "media/captions.json"); // no media folder is read
    try {
        const author::Story story = author::readStory(text, "scenes/tape.tape", "tape");
        checkWords(story);
        data.loadBuildList();
        data.checkAll(false);
        std::ostringstream told;
        author::printStories(data, {false, false, true}, true, told);
    } catch (const engine::DataError& error) {
        checkFault(error);
    }
    return 0;
}
