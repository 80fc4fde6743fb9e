// Data folders of shapes that mutating a few shipped files never reaches: wide (a hundred thousand siblings, ten
// thousand scenes, catalogues and objects of as many entries), long (chains of templates through dialog catalogues,
// strings of megabytes) and deep (nesting at the limit, on either side of it). The input is a handful of bytes that
// a generator reads as the parameters of one shape; the folder it writes is loaded and played as `tapes run
// --headless` does (fuzz_support.h), so a load that is slower than linear shows as a timeout and one that
// recurses without a bound as a stack overflow.
//
//     byte 0      the shape (Shape, modulo their number)
//     bytes 1-2   its size, a 16-bit number on a logarithmic scale from 1 to the shape's bound (every size
//                 up to a few thousand can be given exactly; Nesting reads it, modulo 9, as the distance to the
//                 limit from -4 to 4)
//     byte 3      the variant (what each shape says it reads from it); its top bit adds `state` to the script
//                 (up to kLongestState objects)
//     bytes 4-    choices the shapes cycle through (component kinds, where a name repeats)
//
// The bounds keep one run well within libFuzzer's timeout on a busy machine: about 1 s under the sanitizers at the
// largest on a core of its own, so about 3 s on a core shared three ways, against the 10 s tools/fuzz.sh allows (at
// 100,000 siblings a run took 2.3 s, and the seed timed out on a loaded core: the run reported a finding and never
// fuzzed). Larger shapes are bench/data_scale.py's. fuzz/make_seeds.py writes inputs for each shape by these bounds
// (its SHAPES).
#include "fuzz_support.h"

#include "platform/engine/data_set.h"
#include "platform/engine/json_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tapes::fuzz::PackedFile;

enum class Shape : std::uint8_t {
    Siblings,      ///< one parent (or the scene itself) with N children
    Tree,          ///< a full tree of N objects, 2 to 9 children each
    Nesting,       ///< JSON nested right at the nesting limit (plus or minus four), in one of several files
    TemplateChain, ///< N templates, each holding a dialog manager whose catalogue names the next one (or right at
                   ///< the limit of such a chain)
    Scenes,        ///< a build list of N scenes
    Catalogue,     ///< a dialog catalogue of N entries, opened by the demo screen
    Components,    ///< one object with N components
    LongText,      ///< one string of N bytes, in one of several places (or a file right at the size limit)
    Clips,         ///< N objects, each playing a clip of its own
    Count
};

/// The most objects for which the top bit of the variant adds `state` to the script.
constexpr std::size_t kLongestState = 20000;

/// How large each shape may grow.
std::size_t boundOf(Shape shape) {
    // Each bound takes at most about 1 s under the sanitizers on a core of its own (a tree's objects cost more than
    // siblings: their paths are longer; a scene of its own file costs a file; clips that loop cost every frame).
    switch (shape) {
    case Shape::Siblings:
        return 40000;
    case Shape::Catalogue:
    case Shape::Components:
        return 80000;
    case Shape::Tree:
        return 20000;
    case Shape::TemplateChain:
        return 5000;
    case Shape::Scenes:
        return 6000;
    case Shape::Clips:
        return 5000;
    case Shape::LongText:
        return std::size_t{1} << 22;
    case Shape::Nesting:
    case Shape::Count:
        break;
    }
    return 1;
}

/// The generator's reading of the input: missing bytes read as 0.
class Parameters {
public:
    Parameters(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes, bytes + size) {}

    [[nodiscard]] std::uint8_t at(std::size_t index) const { return index < m_bytes.size() ? m_bytes[index] : 0; }
    [[nodiscard]] Shape shape() const { return static_cast<Shape>(at(0) % static_cast<unsigned>(Shape::Count)); }
    [[nodiscard]] unsigned raw() const { return static_cast<unsigned>(at(1)) | (static_cast<unsigned>(at(2)) << 8); }
    /// 1 to `bound`, on a logarithmic scale.
    [[nodiscard]] std::size_t size(std::size_t bound) const {
        const double scaled = std::exp(std::log(static_cast<double>(bound)) * raw() / 65535.0);
        return std::clamp<std::size_t>(static_cast<std::size_t>(std::llround(scaled)), 1, bound);
    }
    [[nodiscard]] std::uint8_t variant() const { return at(3); }
    /// The i-th choice, cycling through bytes 4 onwards (0 when there are none).
    [[nodiscard]] std::uint8_t choice(std::size_t i) const {
        return m_bytes.size() > 4 ? m_bytes[4 + i % (m_bytes.size() - 4)] : 0;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::string jsonString(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

/// A small component of a kind chosen by `choice`.
std::string component(std::uint8_t choice) {
    switch (choice % 4) {
    case 0:
        return R"({"type": "Label", "text": "x"})";
    case 1:
        return R"({"type": "Image", "colour": [0.5, 0.5, 0.5, 1]})";
    case 2:
        return R"({"type": "Button"})";
    default:
        return R"({"type": "RowLayout", "spacing": 4})";
    }
}

/// An object named `name` with one component (or none when the choice says so).
std::string leaf(const std::string& name, std::uint8_t choice) {
    std::string out = R"({"name": )" + jsonString(name);
    if (choice % 5 != 4)
        out += R"(, "components": [)" + component(choice) + "]";
    return out + "}";
}

std::string scene(const std::string& name, const std::string& objects) {
    return R"({"name": )" + jsonString(name) + R"(, "objects": [)" + objects + "]}";
}

const std::string& shippedServices() {
    static const std::string text = [] {
        std::ifstream in(std::string(TAPES_SOURCE_DIR) + "/data/services.json", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
}

struct Folder {
    std::vector<PackedFile> files;
    std::string script = "wait 1\n";

    void add(std::string path, std::string text) { files.push_back(PackedFile{std::move(path), std::move(text)}); }
    /// A build list of one scene file.
    void oneScene(const std::string& objects) {
        add("build.json", R"({"scenes": ["scenes/s.json"]})");
        add("scenes/s.json", scene("s", objects));
    }
};

void siblings(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::Siblings));
    const bool underParent = p.variant() & 1;
    // Variant bit 1: every name the same from the middle on, so the load must notice the repeat there.
    const bool repeat = p.variant() & 2;
    std::string children;
    children.reserve(n * 64);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            children += ", ";
        children += leaf("o" + std::to_string(repeat && i >= n / 2 ? n / 2 : i), p.choice(i));
    }
    folder.oneScene(underParent ? R"({"name": "Parent", "children": [)" + children + "]}" : children);
}

void tree(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::Tree));
    const std::size_t fan = 2 + p.variant() % 8;
    // Breadth first: object i's children are fan * i + 1 .. fan * i + fan, as long as they are below n.
    std::vector<std::string> text(n);
    for (std::size_t i = n; i-- > 0;) {
        std::string children;
        for (std::size_t c = fan * i + 1; c <= fan * i + fan && c < n; ++c) {
            if (!children.empty())
                children += ", ";
            children += std::move(text[c]);
            text[c].clear();
        }
        std::string object = R"({"name": )" + jsonString("o" + std::to_string(i)) + R"(, "components": [)" +
                             component(p.choice(i)) + "]";
        if (!children.empty())
            object += R"(, "children": [)" + children + "]";
        text[i] = object + "}";
    }
    folder.oneScene(text[0]);
}

/// `depth` levels of JSON (objects or arrays) as the value of a field, `inner` at the bottom.
std::string nestedValue(std::size_t depth, bool arrays, const std::string& inner) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i)
        out += arrays ? "[" : R"({"a": )";
    out += inner;
    for (std::size_t i = 0; i < depth; ++i)
        out += arrays ? "]" : "}";
    return out;
}

void nesting(const Parameters& p, Folder& folder) {
    // The JSON depth of the file: the limit, give or take four.
    const long delta = static_cast<long>(p.raw() % 9) - 4;
    const std::size_t depth = static_cast<std::size_t>(static_cast<long>(tapes::engine::kMaxJsonDepth) + delta);
    // Variant: where (its low three bits, modulo 6), and bit 3: nesting arrays rather than objects in a value.
    const bool arrays = p.variant() & 8;
    switch ((p.variant() & 7) % 6) {
    case 0: { // objects as children of children
        // Object k lies at depth 3 + 2k (the scene, its objects, then an object and its children per level); the
        // deepest one ends one level lower with a label, or two with an image's colour.
        const bool even = depth % 2 == 0;
        const std::size_t below = even ? 6 : 5;
        const std::size_t last = depth > below ? (depth - below) / 2 : 0;
        std::string text = R"({"name": "o", "components": [)" +
                           std::string(even ? R"({"type": "Image", "colour": [1, 1, 1, 1]})" : R"({"type": "Label"})") +
                           "]}";
        for (std::size_t i = last; i-- > 0;)
            text = R"({"name": "o", "children": [)" + text + "]}";
        folder.oneScene(text);
        break;
    }
    case 1: // a component field (scene, objects, object, components, component: 5 levels above the value)
        folder.oneScene(R"({"name": "o", "components": [{"type": "Label", "text": )" +
                        nestedValue(depth > 5 ? depth - 5 : 0, arrays, "1") + "}]}");
        break;
    case 2: // an unknown key of the scene itself
        folder.add("build.json", R"({"scenes": ["scenes/s.json"]})");
        folder.add("scenes/s.json",
                   R"({"name": "s", "objects": [], "x": )" + nestedValue(depth > 1 ? depth - 1 : 0, arrays, "1") + "}");
        break;
    case 3: // the build list
        folder.add("build.json", R"({"scenes": ["scenes/s.json"], "x": )" +
                                     nestedValue(depth > 1 ? depth - 1 : 0, arrays, "1") + "}");
        folder.add("scenes/s.json", scene("s", leaf("o", p.choice(0))));
        break;
    case 4: // a template the scene's dialog catalogue names
        folder.oneScene(R"({"name": "M", "components": [{"type": "ModalManager", "m_ModalDatabase": "c.json", )"
                        R"("m_DefaultIdentifier": "D"}]})");
        folder.add("c.json", R"({"type": "ModalDatabase", "m_ModalData": [{"identifier": "D", "prefab": "t.json"}]})");
        folder.add("t.json", R"({"root": {"name": "T", "components": [{"type": "Label", "text": )" +
                                 nestedValue(depth > 4 ? depth - 4 : 0, arrays, "1") + "}]}}");
        break;
    default: // the service settings
        folder.oneScene(leaf("o", p.choice(0)));
        {
            std::string services = shippedServices();
            const auto brace = services.find('{');
            if (brace != std::string::npos)
                services.insert(brace + 1, R"("x": )" + nestedValue(depth > 1 ? depth - 1 : 0, arrays, "1") + ", ");
            folder.add("services.json", services);
        }
        break;
    }
}

void templateChain(const Parameters& p, Folder& folder) {
    // Variant: how the chain ends (bits 0-1: 0 a plain object, 1 back to its first template, 2 a catalogue that
    // names itself as a template), how many entries each catalogue has for the next template (bits 2-3: 1 to 4),
    // and bit 4: a length right at the limit of a chain of references (each template and catalogue is one file of
    // it), the size then read as the distance to it.
    const bool nearLimit = p.variant() & 0x10;
    const std::size_t n =
        nearLimit ? tapes::engine::kMaxReferenceDepth / 2 - 2 + p.raw() % 5 : p.size(boundOf(Shape::TemplateChain));
    const unsigned ending = (p.variant() & 3) % 3;
    const std::size_t entries = 1 + ((p.variant() >> 2) & 3);
    const auto manager = [](std::size_t i) {
        return R"({"type": "ModalManager", "m_ModalDatabase": "c/)" + std::to_string(i) +
               R"(.json", "m_DefaultIdentifier": "D0"})";
    };
    folder.oneScene(R"({"name": "M", "components": [)" + manager(0) + "]}");
    for (std::size_t i = 0; i < n; ++i) {
        std::string next = "t/" + std::to_string(i) + ".json";
        std::string catalogue = R"({"type": "ModalDatabase", "m_ModalData": [)";
        for (std::size_t e = 0; e < entries; ++e)
            catalogue += (e ? ", " : "") + std::string(R"({"identifier": "D)") + std::to_string(e) +
                         R"(", "prefab": )" + jsonString(next) + "}";
        folder.add("c/" + std::to_string(i) + ".json", catalogue + "]}");
        const bool last = i + 1 == n;
        std::string components = R"([{"type": "Label", "text": "x"})";
        if (!last)
            components += ", " + manager(i + 1);
        else if (ending == 1)
            components += ", " + manager(0);
        else if (ending == 2)
            components += R"(, {"type": "ModalManager", "m_ModalDatabase": "c/self.json"})";
        folder.add(next, R"({"root": {"name": "T", "components": )" + components + "]}}");
    }
    folder.add("c/self.json",
               R"({"type": "ModalDatabase", "m_ModalData": [{"identifier": "D", "prefab": "c/self.json"}]})");
}

void scenes(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::Scenes));
    // Variant bit 0: every entry names its own file; else all name the same one.
    const bool ownFiles = p.variant() & 1;
    std::string list = R"({"scenes": [)";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string file = ownFiles ? "scenes/" + std::to_string(i) + ".json" : "scenes/s.json";
        list += (i ? ", " : "") + jsonString(file);
        if (ownFiles || i == 0)
            folder.add(file, scene("s" + std::to_string(i), leaf("o", p.choice(i))));
    }
    folder.add("build.json", list + "]}");
    folder.script = "# scene " + std::to_string(n - 1) + "\nwait 1\n";
}

void catalogue(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::Catalogue));
    // Variant bit 0: one identifier repeats; bit 1: the default is the last entry (else the first).
    const bool repeat = p.variant() & 1;
    std::string entries;
    entries.reserve(n * 64);
    for (std::size_t i = 0; i < n; ++i)
        entries += (i ? ", " : "") + std::string(R"({"identifier": "D)") +
                   std::to_string(repeat && i == n - 1 ? 0 : i) + R"(", "prefab": "modal/generic_modal.json"})";
    folder.add("modal/catalogue.json", R"({"type": "ModalDatabase", "m_ModalData": [)" + entries + "]}");
    std::ifstream modal(std::string(TAPES_SOURCE_DIR) + "/data/modal/generic_modal.json", std::ios::binary);
    std::ostringstream modalText;
    modalText << modal.rdbuf();
    folder.add("modal/generic_modal.json", modalText.str());
    const std::string defaultId = "D" + std::to_string(p.variant() & 2 ? n - 1 : 0);
    // The demo screen: its first button opens the default dialog of the catalogue.
    folder.oneScene(R"({"name": "image", "components": [{"type": "Image"}]},
                       {"name": "button", "components": [{"type": "Button"}]},
                       {"name": "button2", "components": [{"type": "Button"}]},
                       {"name": "DemoManager", "components": [{"type": "DemoManager", "button": "button",
                                                               "button2": "button2", "image": "image"}]},
                       {"name": "ModalManager", "components": [{"type": "ModalManager",
                                                                "m_ModalDatabase": "modal/catalogue.json",
                                                                "m_DefaultIdentifier": )" +
                    jsonString(defaultId) + "}]}");
    folder.script = "wait 1\nclick button\nwait 1\n";
}

void components(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::Components));
    std::string list;
    list.reserve(n * 40);
    for (std::size_t i = 0; i < n; ++i)
        list += (i ? ", " : "") + component(p.choice(i));
    folder.oneScene(R"({"name": "o", "components": [)" + list + "]}");
}

void longText(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::LongText));
    // The choices fill the text with letters (a multi-byte letter where a choice is above 250).
    std::string text;
    text.reserve(n + 4);
    for (std::size_t i = 0; text.size() < n; ++i)
        text += p.choice(i) > 250 ? "\u00e9" : std::string(1, static_cast<char>('a' + p.choice(i) % 26));
    switch ((p.variant() & 0x7f) % 7) {
    case 0: // a label's text
        folder.oneScene(R"({"name": "o", "components": [{"type": "Label", "text": )" + jsonString(text) + "}]}");
        break;
    case 1: // an object's name
        folder.oneScene(leaf(text, p.choice(0)));
        break;
    case 2: // a clip's path
        folder.oneScene(R"({"name": "Tv", "components": [{"type": "ClipPlayer", "source": )" +
                        jsonString(text + ".mp4") + R"(, "duration": 2, "playOnAwake": true}]})");
        break;
    case 3: // a key
        folder.oneScene(R"({"name": "o", )" + jsonString(text) + ": 1}");
        break;
    case 4: // a scene's name, given on the script's first line
        folder.add("build.json", R"({"scenes": ["scenes/s.json"]})");
        folder.add("scenes/s.json", scene(text, leaf("o", p.choice(0))));
        folder.script = "# scene " + text + "\nwait 1\n";
        break;
    case 6: { // a label that makes the scene file as long as a content file may be, give or take two bytes
        const std::string before =
            R"({"name": "s", "objects": [{"name": "o", "components": [{"type": "Label", "text": ")";
        const std::string after = R"("}]}]})";
        const std::size_t length = tapes::engine::kMaxContentFileBytes - 2 + p.raw() % 5;
        text.assign(length - before.size() - after.size(), 'x');
        folder.add("build.json", R"({"scenes": ["scenes/s.json"]})");
        folder.add("scenes/s.json", before + text + after);
        break;
    }
    default: // a clip's subtitle
        folder.oneScene(R"({"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a.mp4", "duration": 2, )"
                        R"("playOnAwake": true, "subtitle": )" +
                        jsonString(text) + "}]}");
        break;
    }
}

void clips(const Parameters& p, Folder& folder) {
    const std::size_t n = p.size(boundOf(Shape::Clips));
    // Variant bit 0: they all play from the start; bit 1: they loop.
    const bool play = p.variant() & 1;
    const bool loop = p.variant() & 2;
    std::string objects;
    objects.reserve(n * 128);
    for (std::size_t i = 0; i < n; ++i)
        objects += (i ? ", " : "") + std::string(R"({"name": "c)") + std::to_string(i) +
                   R"(", "components": [{"type": "ClipPlayer", "source": "c/)" + std::to_string(i) +
                   R"(.mp4", "duration": )" + std::to_string(0.05 + (p.choice(i) % 40) * 0.1) + R"(, "playOnAwake": )" +
                   (play ? "true" : "false") + R"(, "loop": )" + (loop ? "true" : "false") + "}]}";
    folder.oneScene(objects);
    folder.script = "wait 3\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Parameters p(bytes, size);
    Folder folder;
    switch (p.shape()) {
    case Shape::Siblings:
        siblings(p, folder);
        break;
    case Shape::Tree:
        tree(p, folder);
        break;
    case Shape::Nesting:
        nesting(p, folder);
        break;
    case Shape::TemplateChain:
        templateChain(p, folder);
        break;
    case Shape::Scenes:
        scenes(p, folder);
        break;
    case Shape::Catalogue:
        catalogue(p, folder);
        break;
    case Shape::Components:
        components(p, folder);
        break;
    case Shape::LongText:
        longText(p, folder);
        break;
    case Shape::Clips:
    case Shape::Count:
        clips(p, folder);
        break;
    }
    if (std::none_of(folder.files.begin(), folder.files.end(),
                     [](const PackedFile& file) { return file.path == "services.json"; }))
        folder.add("services.json", shippedServices());
    // A state of the whole tree, where it stays short enough to print in a run's time (the size of a long text, a
    // template chain or a nesting is not a number of objects).
    const bool fewObjects = p.shape() == Shape::LongText || p.shape() == Shape::TemplateChain ||
                            p.shape() == Shape::Nesting || p.size(boundOf(p.shape())) <= kLongestState;
    if (p.variant() & 0x80 && fewObjects)
        folder.script += "state\n";
    const auto data = tapes::fuzz::scratchFolder() / "data";
    tapes::fuzz::writeFolder(data, folder.files);
    static tapes::fuzz::FixedDurationProbe probe;
    (void)tapes::fuzz::runHeadless(data, folder.script, probe);
    return 0;
}
