// The scene loader: a table of bad documents with the exact error each must give, and checks that a bad
// scene never loads half-way.
#include "recorder.h"

#include "platform/engine/binding.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace engine = tapes::engine;
using tapes::testing::FakeMediaProbe;
using tapes::testing::Recorder;
using tapes::testing::World;
using Lines = std::vector<std::string>;

// Gives the data loader scenes, assets and templates from memory and checks either the exact error
// or the objects that come out. Small component and asset types state their fields and operations
// in describe(), and registry() lists them beside the engine's own types. Helpers such as scene(),
// knobs() and needs() put the JSON files together; a row of kBadData pairs such files with the
// full message, and LoaderErrors runs one test per row. The Loader tests cover good data, reuse of
// built trees and a scene load that fails in a running world. Where they use a DataSet for scenes,
// loadBuildList() comes before checkAll() or buildScene().
class Catalogue : public engine::Asset {
public:
    static void describe(engine::TypeBuilder<Catalogue>& b) { b.field("entries", &Catalogue::entries); }
    std::vector<std::string> entries;
};

// A second asset type, so that a valid file of a known but wrong type can be named where a
// Catalogue is expected.
class Palette : public engine::Asset {
public:
    static void describe(engine::TypeBuilder<Palette>& b) { b.field("colours", &Palette::colours); }
    std::vector<engine::Colour> colours;
};

/// A plain record with fields of its own.
struct Point {
    static void describe(engine::TypeBuilder<Point>& b) {
        // A record given as {"y": 2} is refused at corner/x, while one without y would keep the
        // default 0.
        TAPES_FIELD(b, x).required();
        TAPES_FIELD(b, y);
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// An asset that names a template: with Knobs' `shelf`, a chain of files that refer one to the next.
class Shelf : public engine::Asset {
public:
    static void describe(engine::TypeBuilder<Shelf>& b) { TAPES_FIELD(b, popup); }
    // Typed as a template, so naming an asset file here is an error, even when that asset is the
    // Shelf itself.
    engine::TemplateRef popup;
};

/// One field of every kind the loader reads, bound calls included, with its codecs from field_codec.h alone (any
/// component anywhere may have fields of every kind), and one operation of each kind.
class Knobs : public engine::Component {
public:
    // The JSON key of a field and the name of an operation are the member's own name, so renaming
    // a member changes the data format the tests write.
    static void describe(engine::TypeBuilder<Knobs>& b) {
        TAPES_FIELD(b, flag);
        TAPES_FIELD(b, count);
        TAPES_FIELD(b, ratio);
        TAPES_FIELD(b, amount);
        TAPES_FIELD(b, label);
        TAPES_FIELD(b, tint);
        TAPES_FIELD(b, area);
        TAPES_FIELD(b, clip);
        TAPES_FIELD(b, target);
        TAPES_FIELD(b, player);
        TAPES_FIELD(b, catalogue);
        TAPES_FIELD(b, popup);
        TAPES_FIELD(b, counts);
        TAPES_FIELD(b, maybe);
        TAPES_FIELD(b, corner);
        TAPES_FIELD(b, onPoke);
        TAPES_FIELD(b, onWords);
        TAPES_FIELD(b, choices);
        TAPES_FIELD(b, shelf);
        TAPES_OP(b, Go);
        TAPES_OP(b, Say);
        // The first parameter of Open and of Pick is not typed by the player but written as
        // "argument" in the bound call. The text given here ends up in the error for a call
        // without one ("needs an \"argument\" in the bound call: one of the choices"), and
        // checkChoice decides whether a given one is accepted.
        TAPES_OP(b, Open).boundArgument("one of the choices", &Knobs::checkChoice);
        TAPES_OP(b, Pick).boundArgument("one of the choices", &Knobs::checkChoice);
    }
    void Go() { calls.push_back("Go"); }
    void Say(const std::string& text) { calls.push_back("Say " + text); }
    void Open(const std::string& choice) { calls.push_back("Open " + choice); }
    // Takes both kinds of text: the argument from the data first, then the typed text. Such an
    // operation can be bound to a text field but not to a button click, which has no typed text to
    // give.
    void Pick(const std::string& choice, const std::string& text) { calls.push_back("Pick " + choice + " " + text); }

    // Looks the argument up in the receiver's own `choices`, so it gives a right answer only once
    // the receiver's fields are filled, even if the bound call stands earlier in the data. It
    // returns quietly on a match and otherwise reports through the context, which puts the place
    // of the argument in front.
    void checkChoice(const std::string& argument, engine::LoadContext& context) const {
        for (const auto& choice : choices)
            if (choice == argument)
                return;
        // With the choices x and y, the argument z gives 'no choice "z" in 2 choices'. A receiver
        // without choices refuses whatever it is given.
        context.fail("no choice \"" + argument + "\" in " + std::to_string(choices.size()) + " choices");
    }

    bool flag = false;
    std::int32_t count = 0;
    float ratio = 0.0f;
    double amount = 0.0;
    std::string label;
    engine::Colour tint;
    engine::Rect area;
    engine::MediaPath clip;
    engine::ObjectRef target;
    engine::Ref<engine::ClipPlayer> player;
    // Shared and not owned: components that name the same asset file get the same object.
    std::shared_ptr<Catalogue> catalogue;
    engine::TemplateRef popup;
    std::vector<std::int32_t> counts;
    std::optional<std::int32_t> maybe;
    Point corner;
    // The flag tells whether the calls get a typed text: onPoke is invoked without arguments,
    // onWords with one string.
    engine::BindingList<false> onPoke;
    engine::BindingList<true> onWords;
    std::vector<std::string> choices;
    std::shared_ptr<Shelf> shelf;

    Lines calls; ///< the operations called, with their texts
};

/// Counts the components of its type ever made, to tell how often a scene is built.
class Tally : public engine::Component {
public:
    static void describe(engine::TypeBuilder<Tally>&) {}
    // Counts constructions and not living objects: a tree that is destroyed does not lower the
    // number.
    Tally() { ++made; }
    // One counter for the whole process, so a test has to set it to 0 before the part it measures.
    static inline int made = 0;
};

/// Required fields of each kind: a number (given when data has it), a text, references, a list, an asset.
class Needs : public engine::Component {
public:
    // "Required" means something different for each kind: a number just has to be given, and 0
    // will do, a text must not be empty, a reference or an asset must not be null, and a list
    // needs at least one entry. `note` is left optional, so that leaving it out can be seen to
    // load.
    static void describe(engine::TypeBuilder<Needs>& b) {
        TAPES_FIELD(b, count).required();
        TAPES_FIELD(b, label).required();
        TAPES_FIELD(b, target).required();
        TAPES_FIELD(b, player).required();
        TAPES_FIELD(b, counts).required();
        TAPES_FIELD(b, catalogue).required();
        TAPES_FIELD(b, note);
    }
    std::int32_t count = 0;
    std::string label;
    engine::ObjectRef target;
    engine::Ref<engine::ClipPlayer> player;
    std::vector<std::int32_t> counts;
    std::shared_ptr<Catalogue> catalogue;
    std::string note;
};

class Roster : public engine::Asset {
public:
    // The rule for a required list of texts goes down to its entries: ["a", ""] is refused at
    // /names/1, not at the list.
    static void describe(engine::TypeBuilder<Roster>& b) { TAPES_FIELD(b, names).required(); }
    std::vector<std::string> names;
};

// Shared by the tests that make a DataSet themselves; tests with a World register their types in
// that world's own registry instead.
const engine::Registry& registry() {
    // The initialiser runs once, at the first call. The registry is made with new and kept until
    // the process ends, so it does not depend on the order in which static objects are destroyed.
    static const engine::Registry* instance = [] {
        auto* r = new engine::Registry;
        engine::registerEngineTypes(*r);
        TAPES_REGISTER(*r, Knobs);
        TAPES_REGISTER(*r, Catalogue);
        TAPES_REGISTER(*r, Palette);
        TAPES_REGISTER(*r, Needs);
        TAPES_REGISTER(*r, Roster);
        TAPES_REGISTER(*r, Shelf);
        TAPES_REGISTER(*r, Tally);
        return r;
    }();
    return *instance;
}

using Files = std::vector<std::pair<std::string, std::string>>;

/// The one scene "scenes/s.json" with `objects`, listed in build.json.
Files scene(const std::string& objects) {
    // `objects` is put in as it stands, so it has to be a complete JSON array. Malformed text is
    // passed on to the loader unchanged, which the rows about JSON errors rely on.
    return {{"build.json", R"({"scenes": ["scenes/s.json"]})"},
            {"scenes/s.json", R"({"name": "s", "objects": )" + objects + "}"}};
}

/// "Wide" with `count` children "Item0" ... and, when `last` is given, one more child of that name; the first child
/// refers to the last one.
std::string wideScene(int count, const std::string& last = "") {
    std::string children;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            children += ", ";
        // Child names are numbered from 0, so wideScene(3) has Item0, Item1 and Item2.
        children += R"({"name": "Item)" + std::to_string(i) + R"("})";
    }
    // The comma in front assumes at least one numbered child before it. With a count of 100000 and
    // "Item0" the extra child has index 100000 and repeats the name of the first.
    if (!last.empty())
        children += R"(, {"name": ")" + last + R"("})";
    // The reference sits on Wide itself and leads to the last child: for 10000 children without an
    // extra one the path is "Wide/Item9999".
    const std::string lastName = last.empty() ? "Item" + std::to_string(count - 1) : last;
    return R"([{"name": "Wide", "components": [{"type": "Knobs", "target": "Wide/)" + lastName +
           R"("}], "children": [)" + children + "]}]";
}

/// Objects `levels` deep, each the only child of the one before.
std::string nestedChildren(int levels) {
    // Two levels give [{"children": [{"children": []}]}]. The objects have no names, which the
    // loader would also refuse, so the depth has to be noticed while the text is still being
    // parsed.
    std::string text = "[";
    for (int i = 0; i < levels; ++i)
        text += R"({"children": [)";
    // Closes in a second loop and not by recursion, so 30000 levels cost no stack here. In scene()
    // the first object starts at column 27. A level is 14 characters and two steps of nesting, and
    // the scene object and its array are two more. After 31 levels the depth is 2 + 62 = 64, and
    // the next brace, at column 27 + 31 * 14 = 461, is the one refused.
    for (int i = 0; i < levels; ++i)
        text += "]}";
    return text + "]";
}

// Takes the list by value, so the caller's files stay as they were and calls can be nested to add
// several files.
Files plus(Files files, const std::string& path, const std::string& text) {
    files.emplace_back(path, text);
    return files;
}

struct BadData {
    // Also becomes the name of the test once characters other than letters and digits are
    // replaced. Two rows must still differ after that, because GoogleTest wants unique names.
    const char* name;
    Files files;
    std::string error; // DataError::what(), exactly
};

// Knobs on A, plus a clip on Tv for component references.
const std::string kTv = R"({"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4", "duration": 1}]})";
// `fields` follows a comma, so it must hold at least one field. A is the first object and Knobs
// its first component, which the prefix kWhere counts on; Tv comes second, as a target that has a
// ClipPlayer.
std::string knobs(const std::string& fields) {
    return R"([{"name": "A", "components": [{"type": "Knobs", )" + fields + "}]}, " + kTv + "]";
}
// The place of the first component on the first object. Rows add the field and the rest of the
// message, so this fits only scenes with the tested component in that position.
const std::string kWhere = "scenes/s.json: /objects/0/components/0/";

/// The scene's Knobs names the shelf asset c/1.json, which names the template c/2.json, whose root's Knobs names
/// c/3.json, and so on: `length` files, each naming the next (the last one names none).
Files referenceChain(int length) {
    // The scene itself is not counted as a file of the chain; c/1.json is the first.
    Files files = scene(knobs(R"("shelf": "c/1.json")"));
    for (int i = 1; i <= length; ++i) {
        // Either a quoted file name or the JSON word null, so it can be put in as a value. With
        // length 3, c/1.json names c/2.json, that one names c/3.json, and c/3.json has null.
        const std::string next = i < length ? "\"c/" + std::to_string(i + 1) + ".json\"" : "null";
        // Odd files are Shelf assets, even ones are templates with a Knobs, so the references
        // alternate between the two kinds and the limit has to count both together. The 17th file
        // is named by c/16.json, an even one, which is why the expected error lies in
        // /root/components/0/shelf.
        files.emplace_back("c/" + std::to_string(i) + ".json",
                           i % 2 == 1 ? R"({"type": "Shelf", "popup": )" + next + "}"
                                      : R"({"root": {"name": "P", "components": [{"type": "Knobs", "shelf": )" + next +
                                            "}]}}");
    }
    return files;
}

// Needs on A with every required field given, then `change` applied: a key and its new value, or a key and
// nothing to leave it out.
Files needs(const std::string& key, const char* value) {
    // Valid values for the six required fields. 0 is meant as a given number here, not as a
    // missing one.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"count", "0"},        {"label", R"("x")"}, {"target", R"("Tv")"},
        {"player", R"("Tv")"}, {"counts", "[1]"},   {"catalogue", R"("assets/cat.json")"}};
    std::string text;
    for (auto& [name, given] : fields) {
        // A null value drops the field altogether, which is a different error from the JSON text
        // "null". An empty key matches no field, so needs("", nullptr) leaves the good set as it
        // is.
        if (name == key && !value)
            continue;
        // A comma goes in front of each field, since "type" already stands before them in the
        // component.
        text += ", \"" + name + "\": " + (name == key ? value : given);
    }
    // The catalogue file is added even when the changed field no longer names it; an extra file in
    // the source does no harm.
    return plus(scene(R"([{"name": "A", "components": [{"type": "Needs")" + text + "}]}, " + kTv + "]"),
                "assets/cat.json", R"({"type": "Catalogue", "entries": []})");
}

// Messages are compared whole, so a change to the loader's wording or to its order of checks has
// to be followed here. The rows use kTv and kWhere through the helpers, and objects at namespace
// scope are initialised in the order they stand in a file, so the table must stay below both. The
// row with 3,000 files expects the same error as the one with 17, because loading stops at the
// first file past the limit.
const BadData kBadData[] = {
    // Files and JSON.
    {"malformed JSON gives line and column",
     {{"build.json", R"({"scenes": ["scenes/s.json"]})"},
      {"scenes/s.json", "{\"name\": \"s\",\n \"objects\": [\n   {\"name\": \"A\",, }\n ]}"}},
     "scenes/s.json: line 3, column 17: malformed JSON: syntax error while parsing object key - unexpected ','; "
     "expected string literal"},
    {"malformed build list",
     {{"build.json", "{\"scenes\": [\n\"a.json\"\n"}},
     "build.json: line 3, column 1: malformed JSON: syntax error while parsing array - unexpected end of input; "
     "expected ']'"},
    {"missing build list", {}, "build.json: file not found"},
    {"build list of the wrong shape",
     {{"build.json", R"(["scenes/s.json"])"}},
     "build.json: expected {\"scenes\": [SCENE FILE, ...]}"},
    {"empty build list",
     {{"build.json", R"({"scenes": []})"}},
     "build.json: /scenes: the build list is empty; expected at least scene 0"},
    {"missing scene file", {{"build.json", R"({"scenes": ["scenes/gone.json"]})"}}, "scenes/gone.json: file not found"},
    {"scene file outside the data folder",
     {{"build.json", R"({"scenes": ["../s.json"]})"}},
     "build.json: /scenes/0: not a file inside the data folder: the path has a \".\" or \"..\" segment"},
    {"scene without objects",
     {{"build.json", R"({"scenes": ["s.json"]})"}, {"s.json", R"({"name": "s"})"}},
     "s.json: /objects: a scene needs \"objects\": an array of objects"},
    {"unknown scene key",
     {{"build.json", R"({"scenes": ["s.json"]})"}, {"s.json", R"({"name": "s", "objs": []})"}},
     "s.json: /objs: unknown key \"objs\"; a scene has name, objects and (optionally) title"},

    // Objects.
    {"unknown object key", scene(R"([{"name": "A", "colour": [1, 0, 0]}])"),
     "scenes/s.json: /objects/0/colour: unknown key \"colour\"; an object has name, shown, rect, role, "
     "components and children (and, at the top of a scene, kept)"},
    {"unknown screen role", scene(R"([{"name": "A", "children": [{"name": "B", "role": "Prompt"}]}])"),
     "scenes/s.json: /objects/0/children/0/role (object \"A/B\"): \"Prompt\" is not a screen role; expected one of "
     "picture, backdrop, bar, hint, prompt, dialog"},
    {"screen role not a string", scene(R"([{"name": "A", "role": 3}])"),
     "scenes/s.json: /objects/0/role (object \"A\"): expected a string, found an integer"},
    {"kept child", scene(R"([{"name": "A", "children": [{"name": "B", "kept": true}]}])"),
     "scenes/s.json: /objects/0/children/0/kept (object \"A/B\"): only a scene's top-level objects can be kept "
     "across scene loads (a child is kept with its parent)"},
    {"kept not a flag", scene(R"([{"name": "A", "kept": "yes"}])"),
     "scenes/s.json: /objects/0/kept (object \"A\"): expected true or false, found a string"},
    {"top-level object named kept", scene(R"([{"name": "kept"}])"),
     "scenes/s.json: /objects/0/name: \"kept\" is the path prefix of the objects kept across scene loads; name "
     "the object otherwise"},
    {"object without a name", scene(R"([{"shown": true}])"), "scenes/s.json: /objects/0/name: an object needs a name"},
    {"duplicate sibling names", scene(R"([{"name": "P", "children": [{"name": "A"}, {"name": "A"}]}])"),
     "scenes/s.json: /objects/0/children/1/name (object \"P\"): another object under the same parent is already named "
     "\"A\""},
    {"duplicate top-level names", scene(R"([{"name": "A"}, {"name": "A"}])"),
     "scenes/s.json: /objects/1/name: another object under the same parent is already named \"A\""},
    {"shown as a string", scene(R"([{"name": "A", "shown": "no"}])"),
     "scenes/s.json: /objects/0/shown (object \"A\"): expected true or false, found a string"},
    {"rect with three numbers", scene(R"([{"name": "A", "rect": [0, 0, 10]}])"),
     "scenes/s.json: /objects/0/rect (object \"A\"): expected a rectangle: [x, y, width, height] in the 1280x720 "
     "canvas, found an array"},
    {"rect wider than the stated range", scene(R"([{"name": "A", "rect": [0, 0, 2147483647, 10]}])"),
     "scenes/s.json: /objects/0/rect/2 (object \"A\"): the width of a rectangle must be from 0 to 1000000, not "
     "2147483647"},
    {"rect far to the left", scene(R"([{"name": "A", "rect": [-1e30, 0, 10, 10]}])"),
     "scenes/s.json: /objects/0/rect/0 (object \"A\"): the x of a rectangle must be from -1000000 to 1000000, not "
     "-1e+30"},
    {"rect with a negative height", scene(R"([{"name": "A", "rect": [0, 0, 10, -1]}])"),
     "scenes/s.json: /objects/0/rect/3 (object \"A\"): the height of a rectangle must be from 0 to 1000000, not -1"},

    // Components and fields.
    {"unknown component type",
     scene(R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}])"),
     "scenes/s.json: /objects/0/children/0/components/0/type (object \"A/B\"): unknown component type \"Nope\""},
    {"an asset type used as a component", scene(R"([{"name": "A", "components": [{"type": "Catalogue"}]}])"),
     "scenes/s.json: /objects/0/components/0/type (object \"A\"): unknown component type \"Catalogue\""},
    {"unknown field", scene(knobs(R"("colour": 1)")),
     kWhere + "colour (object \"A\"): unknown field \"colour\" of Knobs"},
    {"a field name with a slash is escaped in the pointer", scene(knobs(R"("a/b~c": 1)")),
     kWhere + "a~1b~0c (object \"A\"): unknown field \"a/b~c\" of Knobs"},
    {"string for bool", scene(knobs(R"("flag": "true")")),
     kWhere + "flag (object \"A\"): expected true or false, found a string"},
    {"float for int", scene(knobs(R"("count": 1.5)")),
     kWhere + "count (object \"A\"): expected an integer, found a number"},
    {"int above int32", scene(knobs(R"("count": 2147483648)")),
     kWhere + "count (object \"A\"): the integer 2147483648 does not fit in 32 bits"},
    {"int below int32", scene(knobs(R"("count": -2147483649)")),
     kWhere + "count (object \"A\"): the integer -2147483649 does not fit in 32 bits"},
    {"int beyond int64", scene(knobs(R"("count": 18446744073709551615)")),
     kWhere + "count (object \"A\"): the integer 18446744073709551615 does not fit in 32 bits"},
    {"number too large for a float", scene(knobs(R"("ratio": 1e300)")),
     kWhere + "ratio (object \"A\"): the number 1e+300 is out of range"},
    {"int for string", scene(knobs(R"("label": 5)")),
     kWhere + "label (object \"A\"): expected a string, found an integer"},
    {"colour out of range", scene(knobs(R"("tint": [1, 2, 0])")),
     kWhere + "tint/1 (object \"A\"): a colour component must be from 0 to 1"},
    {"bad element in an array", scene(knobs(R"("counts": [1, 2, "3"])")),
     kWhere + "counts/2 (object \"A\"): expected an integer, found a string"},

    // References.
    {"reference to a missing object", scene(knobs(R"("target": "Nowhere/Else")")),
     kWhere + "target (object \"A\"): no object at path \"Nowhere/Else\"; expected the path of an object in the "
              "same tree"},
    {"empty reference in a scene", scene(knobs(R"("target": "")")),
     kWhere + "target (object \"A\"): no object at path \"\"; expected the path of an object in the same tree"},
    {"dot reference in a scene", scene(knobs(R"("target": ".")")),
     kWhere + "target (object \"A\"): no object at path \".\"; expected the path of an object in the same tree"},
    {"reference of the wrong type", scene(knobs(R"("target": 3)")),
     kWhere + "target (object \"A\"): expected the path of an object (a string) or null, found an integer"},
    {"component reference to an object without that component", scene(knobs(R"("player": "A")")),
     kWhere + "player (object \"A\"): the object \"A\" has no ClipPlayer; expected the path of an object that "
              "carries one"},

    // Bindings.
    {"unknown operation in a binding", scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Fly"}}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/op (object \"B\"): no component on \"A\" has an operation "
     "\"Fly\" (components there: Knobs)"},
    {"text operation bound to a button click", scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "Button", "onClick": [{"target": "A", "op": "Go"},
                                                                          {"target": "A", "op": "Say"}]}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/1/op (object \"B\"): the operation \"Say\" of Knobs takes a "
     "text; a button click can only call an operation without arguments"},
    {"binding to a missing object",
     scene(R"([{"name": "B", "components": [{"type": "TextField", "onSubmit": {"target": "Gone", "op": "Say"}}]}])"),
     "scenes/s.json: /objects/0/components/0/onSubmit/target (object \"B\"): no object at path \"Gone\"; expected "
     "the path of an object in the same tree"},
    {"an argument for an operation that takes none", scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Go", "argument": "x"}}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/op (object \"B\"): the operation \"Go\" of Knobs takes no "
     "argument; leave out \"argument\""},
    {"an argument for an operation that takes the typed text",
     scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "TextField", "onSubmit": {"target": "A", "op": "Say", "argument": "x"}}]}])"),
     "scenes/s.json: /objects/1/components/0/onSubmit/op (object \"B\"): the operation \"Say\" of Knobs takes the "
     "typed text, not an argument written in the data; leave out \"argument\""},
    {"no argument for an operation that needs one", scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Open"}}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/op (object \"B\"): the operation \"Open\" of Knobs needs an "
     "\"argument\" in the bound call: one of the choices"},
    {"an operation of an argument and the typed text bound to a button click",
     scene(R"([{"name": "A", "components": [{"type": "Knobs", "choices": ["x"]}]},
               {"name": "B", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Pick", "argument": "x"}}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/op (object \"B\"): the operation \"Pick\" of Knobs takes the "
     "typed text after its argument; a button click can only call an operation without the typed text"},
    {"an argument that is not a text", scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Open", "argument": 3}}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/argument (object \"B\"): expected a string, found an integer"},
    // The receiver comes after the button in the data: its check runs once the receiver has its fields.
    {"an argument its operation refuses",
     scene(
         R"([{"name": "B", "components": [{"type": "Button", "onClick": [{"target": "A", "op": "Open", "argument": "x"},
                                                                          {"target": "A", "op": "Open", "argument": "z"}]}]},
               {"name": "A", "components": [{"type": "Knobs", "choices": ["x", "y"]}]}])"),
     "scenes/s.json: /objects/0/components/0/onClick/1/argument (object \"B\"): no choice \"z\" in 2 choices"},
    {"an argument refused in a component's own bound calls",
     scene(R"([{"name": "A", "components": [{"type": "Knobs", "choices": ["x"],
                                             "onWords": {"target": "A", "op": "Pick", "argument": "w"}}]}])"),
     kWhere + "onWords/argument (object \"A\"): no choice \"w\" in 1 choices"},
    {"a record without its required field", scene(knobs(R"("corner": {"y": 2})")),
     kWhere + "corner/x (object \"A\"): the field \"x\" of this record is missing"},
    {"binding with an unknown key", scene(R"([{"name": "A", "components": [{"type": "Knobs"}]},
               {"name": "B", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Go", "arg": 1}}]}])"),
     "scenes/s.json: /objects/1/components/0/onClick/arg (object \"B\"): unknown key \"arg\"; a bound call has "
     "target, op, argument and component"},

    // Clips.
    {"clip path leaving the media folder",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "../x.mp4", "duration": 1}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): the clip path \"../x.mp4\" does not stay inside "
     "the media folder: the path has a \".\" or \"..\" segment"},
    {"absolute clip path",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "/abs.mp4", "duration": 1}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): the clip path \"/abs.mp4\" does not stay inside "
     "the media folder: the path is absolute"},
    {"clip path climbing out through a folder",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a/../../b.mp4", "duration": 1}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): the clip path \"a/../../b.mp4\" does not stay "
     "inside the media folder: the path has a \".\" or \"..\" segment"},
    {"clip path with a drive letter",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "C:x.mp4", "duration": 1}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): the clip path \"C:x.mp4\" does not stay inside "
     "the media folder: the path contains a colon"},
    {"missing media file without a duration",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "gone.mp4"}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): cannot read the clip \"media/gone.mp4\": No such "
     "file or directory"},
    {"clip without a source", scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "duration": 1}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): a clip player needs a source: the path of a clip "
     "in the media folder"},
    {"negative clip duration",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a.mp4", "duration": -1}]}])"),
     "scenes/s.json: /objects/0/components/0/duration (object \"Tv\"): a clip's duration must be from 0.05 to "
     "3600 s (or left out to read it from the media file), not -1"},
    // What the JSON library alone would crash on or take silently.
    {"children 30,000 levels deep", scene(nestedChildren(30000)),
     "scenes/s.json: line 1, column 461: the JSON nests deeper than 64 levels of arrays and objects"},
    {"number outside the range of a double", scene(R"([{"name": "A", "rect": [0, 0, 1e400, 10]}])"),
     "scenes/s.json: line 1, column 56: the number 1e400 is outside the range of a double (about -1.8e308 to "
     "1.8e308)"},
    {"a component's type twice, the first one invalid",
     scene(R"([{"name": "A", "components": [{"type": "Nothing", "type": "Label"}]}])"),
     "scenes/s.json: /objects/0/components/0/type: the key \"type\" appears twice in one object; give each key "
     "once"},
    {"looping clip too short to follow",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a.mp4", "duration": 1e-9,
                                              "loop": true}]}])"),
     "scenes/s.json: /objects/0/components/0/duration (object \"Tv\"): a clip's duration must be from 0.05 to "
     "3600 s (or left out to read it from the media file), not 1e-09"},
    {"media file too short to follow",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "blip.mp4", "loop": true}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): the clip \"blip.mp4\" lasts 0.001 s; a clip "
     "must last from 0.05 to 3600 s"},
    {"clip duration in data beyond an hour",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a.mp4", "duration": 4294967295}]}])"),
     "scenes/s.json: /objects/0/components/0/duration (object \"Tv\"): a clip's duration must be from 0.05 to "
     "3600 s (or left out to read it from the media file), not 4.29497e+09"},
    {"a probe's length beyond an hour (a manifest of durations saying 1e300)",
     scene(R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "forever.mp4"}]}])"),
     "scenes/s.json: /objects/0/components/0/source (object \"Tv\"): the clip \"forever.mp4\" lasts 1e+300 s; a "
     "clip must last from 0.05 to 3600 s"},

    // Required fields.
    {"required number left out", needs("count", nullptr),
     kWhere + "count (object \"A\"): the field \"count\" of Needs is missing"},
    {"required text empty", needs("label", R"("")"),
     kWhere + "label (object \"A\"): the field \"label\" of Needs is empty; expected a text that is not empty"},
    {"required object reference null", needs("target", "null"),
     kWhere + "target (object \"A\"): the field \"target\" of Needs is not set; expected the path of an object"},
    {"required component reference left out", needs("player", nullptr),
     kWhere + "player (object \"A\"): the field \"player\" of Needs is missing; expected the path of an object "
              "that carries a ClipPlayer"},
    {"required list empty", needs("counts", "[]"),
     kWhere + "counts (object \"A\"): the field \"counts\" of Needs is empty; expected at least one entry"},
    {"required asset null", needs("catalogue", "null"),
     kWhere + "catalogue (object \"A\"): the field \"catalogue\" of Needs is not set; expected the path of a "
              "Catalogue file"},
    {"required field of an asset left out",
     plus(needs("catalogue", R"("assets/roster.json")"), "assets/roster.json", R"({"type": "Roster"})"),
     "assets/roster.json: /names: the field \"names\" of Roster is missing; expected at least one entry: a text "
     "that is not empty"},
    {"required list with an empty entry",
     plus(needs("catalogue", R"("assets/roster.json")"), "assets/roster.json",
          R"({"type": "Roster", "names": ["a", ""]})"),
     "assets/roster.json: /names/1: entry 1 of the field \"names\" of Roster is empty; expected a text that is not "
     "empty"},

    // Assets and templates.
    {"asset of the wrong type",
     plus(scene(knobs(R"("catalogue": "assets/palette.json")")), "assets/palette.json",
          R"({"type": "Palette", "colours": [[1, 0, 0]]})"),
     kWhere + "catalogue (object \"A\"): the asset \"assets/palette.json\" is not a Catalogue"},
    {"asset with a bad field",
     plus(scene(knobs(R"("catalogue": "assets/cat.json")")), "assets/cat.json",
          R"({"type": "Catalogue", "entries": ["a", 2]})"),
     "assets/cat.json: /entries/1: expected a string, found an integer"},
    {"asset of an unknown type",
     plus(scene(knobs(R"("catalogue": "assets/cat.json")")), "assets/cat.json", R"({"type": "Knobs"})"),
     "assets/cat.json: /type: unknown asset type \"Knobs\""},
    {"missing asset file", scene(knobs(R"("catalogue": "assets/none.json")")), "assets/none.json: file not found"},
    {"asset path outside the data folder", scene(knobs(R"("catalogue": "../cat.json")")),
     kWhere + "catalogue (object \"A\"): \"../cat.json\" is not a file inside the data folder: the path has a \".\" "
              "or \"..\" segment"},
    {"template with a bad reference",
     plus(scene(knobs(R"("popup": "templates/p.json")")), "templates/p.json",
          R"({"root": {"name": "P", "components": [{"type": "Knobs", "target": "Missing"}]}})"),
     "templates/p.json: /root/components/0/target (object \"P\"): no object at path \"Missing\"; expected the path "
     "of an object in the same tree"},
    {"kept template root",
     plus(scene(knobs(R"("popup": "templates/p.json")")), "templates/p.json",
          R"({"root": {"name": "P", "kept": true}})"),
     "templates/p.json: /root/kept (object \"P\"): a template's objects cannot be kept across scene loads"},
    {"template of the wrong shape", plus(scene(knobs(R"("popup": "templates/p.json")")), "templates/p.json", "[]"),
     "templates/p.json: expected a template: {\"root\": OBJECT}"},
    {"template naming itself",
     plus(scene(knobs(R"("popup": "templates/p.json")")), "templates/p.json",
          R"({"root": {"name": "P", "children": [{"name": "Q", "components": [{"type": "Knobs",
                                                                           "popup": "templates/p.json"}]}]}})"),
     "templates/p.json: /root/children/0/components/0/popup (object \"P/Q\"): the template \"templates/p.json\" "
     "refers back to itself through its fields (it is being loaded already)"},
    {"asset naming itself as a template",
     plus(scene(knobs(R"("shelf": "assets/shelf.json")")), "assets/shelf.json",
          R"({"type": "Shelf", "popup": "assets/shelf.json"})"),
     "assets/shelf.json: /popup: the asset \"assets/shelf.json\" is named as a template in its own fields; a "
     "template is a file of its own: {\"root\": OBJECT}"},
    {"template named as an asset further down its own chain",
     plus(plus(scene(knobs(R"("popup": "templates/p.json")")), "templates/p.json",
               R"({"root": {"name": "P", "components": [{"type": "Knobs", "shelf": "assets/shelf.json"}]}})"),
          "assets/shelf.json", R"({"type": "Shelf", "popup": "templates/p.json"})"),
     "assets/shelf.json: /popup: the template \"templates/p.json\" refers back to itself through its fields (it is "
     "being loaded already)"},
    {"a chain of 3,000 templates and assets", referenceChain(3000),
     "c/16.json: /root/components/0/shelf (object \"P\"): the asset \"c/17.json\" would be the 17th file in one "
     "chain of template and asset references; a chain may be at most 16 files long"},
    {"a chain one file too long", referenceChain(static_cast<int>(engine::kMaxReferenceDepth) + 1),
     "c/16.json: /root/components/0/shelf (object \"P\"): the asset \"c/17.json\" would be the 17th file in one "
     "chain of template and asset references; a chain may be at most 16 files long"},
    {"the last of 100,000 siblings named like the first", scene(wideScene(100000, "Item0")),
     "scenes/s.json: /objects/0/children/100000/name (object \"Wide\"): another object under the same parent is "
     "already named \"Item0\""},
};

class LoaderErrors : public ::testing::TestWithParam<BadData> {};

// Runs the two stages a start would run, on files held in memory, and needs neither an engine nor
// a disk.
TEST_P(LoaderErrors, GiveTheFileThePlaceAndWhatWasExpected) {
    const BadData& bad = GetParam();
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] : bad.files)
        source->add(path, text);
    FakeMediaProbe probe;
    // Both lengths lie outside the accepted 0.05 to 3600 s, one below and one above. A clip that
    // is not listed here and has no duration in the data, such as gone.mp4, gives the error for an
    // unreadable file instead.
    probe.durations["media/blip.mp4"] = 0.001;
    probe.durations["media/forever.mp4"] = 1e300;
    engine::DataSet data(registry(), source, "media", &probe);
    try {
        // Both stages are inside the try because rows fail in either: malformed or missing files
        // while the build list loads, bad objects and fields in the check.
        data.loadBuildList();
        data.checkAll();
        // Data that loads without an error would otherwise pass the test in silence.
        FAIL() << "no error; expected: " << bad.error;
    } catch (const engine::DataError& error) {
        EXPECT_EQ(std::string(error.what()), bad.error);
    }
}

// GoogleTest finds this overload through the namespace of BadData, so it has to stay in the same
// one. Without it a failing row would be printed as raw bytes.
void PrintTo(const BadData& bad, std::ostream* out) {
    *out << bad.name;
}

// Makes one test per row, so a row that fails does not stop the others and can be run by its name.
INSTANTIATE_TEST_SUITE_P(Table, LoaderErrors, ::testing::ValuesIn(kBadData),
                         [](const ::testing::TestParamInfo<BadData>& param) {
                             std::string name;
                             // GoogleTest accepts letters, digits and underscores in these names:
                             // "int above int32" becomes "int_above_int32". The cast matters
                             // because isalnum is undefined for negative values, which a plain
                             // char may have.
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The counterpart of the rows about required fields: the base those rows change has to be valid,
// or they could fail for another reason than the one they name.
TEST(Loader, RequiredFieldsThatAreGivenLoad) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] : needs("", nullptr)) // every required field given; "note" left out
        source->add(path, text);
    // No probe is passed; the one clip in this scene has its duration in the data.
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList();
    EXPECT_NO_THROW(data.checkAll());
}

TEST(Loader, FillsEveryKindOfField) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] :
         plus(plus(scene(knobs(R"("flag": true, "count": -2147483648, "ratio": 0.5, "label": "hi",
                                  "tint": [0, 0.5, 1], "target": "Tv", "player": "Tv",
                                  "catalogue": "assets/cat.json", "popup": "templates/p.json", "counts": [3, 4])")),
                   "assets/cat.json", R"({"type": "Catalogue", "entries": ["x", "y"]})"),
              "templates/p.json", R"({"root": {"name": "P"}})"))
        source->add(path, text);
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList();
    // Works straight after loadBuildList(), without a check before it; the scene is then built at
    // this call.
    auto root = data.buildScene(0, nullptr);
    const Knobs* k = root->find("A")->getComponent<Knobs>();
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->flag);
    // The lowest value that fits; one less, -2147483649, is a row of the error table.
    EXPECT_EQ(k->count, INT32_MIN);
    // 0.5 has an exact binary form, so comparing with == holds for a float read from text.
    EXPECT_EQ(k->ratio, 0.5f);
    EXPECT_EQ(k->label, "hi");
    // The data gives three components, and the fourth is filled in as 1.
    EXPECT_EQ(k->tint, (engine::Colour{0.0f, 0.5f, 1.0f, 1.0f}));
    // Compares addresses: the reference must lead to the object in this very tree and not to one
    // that merely has the same name.
    EXPECT_EQ(k->target.get(), root->find("Tv"));
    EXPECT_EQ(k->player.get(), root->find("Tv")->getComponent<engine::ClipPlayer>());
    ASSERT_NE(k->catalogue, nullptr);
    EXPECT_EQ(k->catalogue->entries, (Lines{"x", "y"}));
    ASSERT_NE(k->popup, nullptr);
    EXPECT_EQ(k->popup->file(), "templates/p.json");
    EXPECT_EQ(k->counts, (std::vector<std::int32_t>{3, 4}));
    // Two shared pointers are equal when they point to the same object, so a second loading of the
    // file would fail here even with the same entries.
    EXPECT_EQ(data.loadAsset("assets/cat.json"), k->catalogue) << "an asset file is loaded once and shared";
}

// Takes the kinds the test before leaves out: a double, a rectangle, a clip path, an optional, a
// record and the bound calls.
TEST(Loader, FillsTheRestOfTheKindsOfFieldInAComponentOutsideTheEngine) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] :
         scene(R"([{"name": "A", "components": [{"type": "Knobs", "amount": 0.25, "area": [1, 2, 30, 40],
                    "clip": "ep1/a.mp4", "maybe": 7, "corner": {"x": 3, "y": 4}, "choices": ["x"],
                    "onPoke": [{"target": "A", "op": "Go"}, {"target": "A", "op": "Open", "argument": "x"}],
                    "onWords": {"target": "A", "op": "Pick", "argument": "x"}}]}])"))
        source->add(path, text);
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList();
    auto root = data.buildScene(0, nullptr);
    Knobs* k = root->find("A")->getComponent<Knobs>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->amount, 0.25);
    EXPECT_EQ(k->area.x, 1.0f);
    EXPECT_EQ(k->area.h, 40.0f);
    EXPECT_EQ(k->clip.path, "ep1/a.mp4");
    EXPECT_EQ(k->maybe, std::optional<std::int32_t>(7));
    EXPECT_EQ(k->corner.x, 3);
    EXPECT_EQ(k->corner.y, 4);
    // Fatal, because the next line reads the second entry.
    ASSERT_EQ(k->onPoke.calls.size(), 2u);
    // The address joins the operation and its argument; the operation's argument is kept with the
    // call and not looked up again.
    EXPECT_EQ(k->onPoke.calls[1].address(), "@Open:x");
    // Runs both calls in the order of the data: Go without a text, then Open with x.
    k->onPoke.invoke();
    // In the data onWords is a single call and not an array, and it works as a list of one. Pick
    // gets x from the data first and the invoked text second.
    k->onWords.invoke("typed");
    EXPECT_EQ(k->calls, (Lines{"Go", "Open x", "Pick x typed"}));
}

TEST(Loader, BoundArgumentsReachTheirOperationsFromButtonsAndTextFields) {
    World world;
    // The world has a registry of its own, so adding Knobs to the shared one would not help here.
    // It has to be done before start(), which reads the scenes.
    TAPES_REGISTER(world.registry, Knobs);
    // A stands after the objects that bind to it, so the references and the arguments can be
    // settled only once the whole tree has its fields.
    world.addScene("s", R"([
        {"name": "One", "components": [{"type": "Button", "onClick": {"target": "A", "op": "Open", "argument": "y"}}]},
        {"name": "Field", "components": [{"type": "TextField", "onSubmit": [
            {"target": "A", "op": "Pick", "argument": "x"}, {"target": "A", "op": "Open", "argument": "x"},
            {"target": "A", "op": "Say"}]}]},
        {"name": "A", "components": [{"type": "Knobs", "choices": ["x", "y"]}]}])");
    world.start();
    world.click("One");
    auto& field = world.component<engine::TextField>("Field");
    // Text and submit go through one input step, so the field is submitted with the text just set.
    world.engine().dispatchInput([&field] {
        field.setText("Hello there");
        field.submit();
    });
    // The click comes first with its own argument. Then the three calls of the field follow in the
    // order of the data: Pick gets argument and typed text, Open its argument alone and Say the
    // typed text alone.
    EXPECT_EQ(world.component<Knobs>("A").calls, (Lines{"Open y", "Pick x Hello there", "Open x", "Say Hello there"}));
}

// The other side of the limit from the table, where one file more is refused; together they fix
// the limit at exactly this length.
TEST(Loader, AChainAtTheDepthLimitLoads) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] : referenceChain(static_cast<int>(engine::kMaxReferenceDepth)))
        source->add(path, text);
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList();
    EXPECT_NO_THROW(data.checkAll());
}

TEST(Loader, FindsEachOfManySiblingsByPath) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] : scene(wideScene(10000)))
        source->add(path, text);
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList();
    auto root = data.buildScene(0, nullptr);
    const engine::SceneObject* wide = root->find("Wide");
    ASSERT_NE(wide, nullptr);
    // Fatal, so that back() below is not called on a list that came out empty.
    ASSERT_EQ(wide->children().size(), 10000u);
    // The target is the 10,000th child by address, so the lookup has to tell Item9999 from all the
    // names before it.
    EXPECT_EQ(wide->getComponent<Knobs>()->target.get(), wide->children().back().get());
}

TEST(Loader, ARunBuildsEachSceneOnceAndAgainOnlyWhenItIsLoadedAgain) {
    World world;
    TAPES_REGISTER(world.registry, Tally);
    world.addScene("first", R"([{"name": "A", "components": [{"type": "Tally"}]}])");
    world.addScene("second", R"([{"name": "B", "components": [{"type": "Tally"}, {"type": "Tally"}]}])");
    // Set to 0 as late as possible, just before the start, since the counter is shared by the
    // whole process.
    Tally::made = 0;
    auto& eng = world.start(); // checks both scenes, then loads the first
    // One Tally in the first scene and two in the second make 3, all built by the check. A
    // separate build for the load would have made it 4.
    EXPECT_EQ(Tally::made, 3) << "the first load of a scene plays the tree the check built";
    eng.loadScene(1);
    // The new scene is looked at only after a frame has run.
    eng.runFrame();
    EXPECT_EQ(Tally::made, 3);
    EXPECT_TRUE(world.component<Tally>("B").hasEngine()) << "the kept tree is linked to the engine that loads it";
    eng.loadScene(0);
    eng.runFrame();
    // Exactly one more, from the first scene. The tree kept by the check was used up by the first
    // load, so a scene played again does not start with the state the earlier run left in its
    // components.
    EXPECT_EQ(Tally::made, 4) << "a scene loaded again is built afresh";
}

TEST(Loader, ACheckThatKeepsNoTreesBuildsAgainAtTheLoad) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    for (const auto& [path, text] : scene(R"([{"name": "A", "components": [{"type": "Tally"}]}])"))
        source->add(path, text);
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList();
    Tally::made = 0;
    // With false the check still builds the scene to test it but keeps no tree from it.
    data.checkAll(false);
    (void)data.buildScene(0, nullptr);
    // One from the check and one from the build. With kept trees it would be 1, as the build would
    // take the tree the check had made.
    EXPECT_EQ(Tally::made, 2);
}

TEST(Loader, CheckAllReportsTheFirstBadScene) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    // A good scene comes first and two bad ones after it, so the test shows both that the check
    // goes on past a good scene and that it stops at the first bad one.
    source->add("build.json", R"({"scenes": ["good.json", "bad1.json", "bad2.json"]})");
    source->add("good.json", R"({"name": "good", "objects": []})");
    source->add("bad1.json", R"({"name": "bad1", "objects": [{"name": "A", "components": [{"type": "X"}]}]})");
    // Valid JSON with a number for a name. Its fault lies in the content, so it does not show
    // while the build list loads.
    source->add("bad2.json", R"({"name": "bad2", "objects": [{"name": 1}]})");
    engine::DataSet data(registry(), source, "media");
    data.loadBuildList(); // JSON only: every file parses
    EXPECT_EQ(data.sceneCount(), 3u);
    try {
        data.checkAll();
        FAIL() << "checkAll accepted a bad scene";
    } catch (const engine::DataError& error) {
        EXPECT_EQ(error.file(), "bad1.json");
        // The parts that what() joins with colons are looked at one by one: the file, the place
        // with its object, then the message.
        EXPECT_EQ(error.place(), "/objects/0/components/0/type (object \"A\")");
        EXPECT_EQ(error.message(), "unknown component type \"X\"");
    }
}

TEST(Loader, ABadAssetIsNotCachedAndFailsAgain) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    source->add("cat.json", R"({"type": "Catalogue", "entries": [1]})");
    engine::DataSet data(registry(), source, "media");
    EXPECT_THROW(data.loadAsset("cat.json"), engine::DataError);
    // A half-filled asset kept from the first call would be returned here without an error, so the
    // second throw shows that nothing was stored.
    EXPECT_THROW(data.loadAsset("cat.json"), engine::DataError);
}

TEST(Loader, ABadSceneRequestedAtRuntimeLeavesTheCurrentSceneRunning) {
    // Declared before the world and so destroyed after it, because the world's recorders write
    // into this list.
    Lines journal;
    World world;
    Recorder::registerWith(world.registry, journal);
    world.addScene("good", R"([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "tv.mp4",
                                                             "duration": 4, "playOnAwake": true},
                                                            {"type": "Recorder", "tag": "good"}]}])");
    // Good objects first, so that the builder has made components before it meets the bad field.
    world.addScene("bad", R"([{"name": "Fine", "components": [{"type": "Recorder", "tag": "bad scene"}]},
                              {"name": "Broken", "components": [{"type": "ClipPlayer", "source": "x.mp4",
                                                                "duration": 1, "speed": 2}]}])");
    // With the check on, start() would go through both scenes and fail on the bad one, and there
    // would be no running scene to test.
    world.checkData = false;
    auto& eng = world.start();
    // Drops what the recorder noted while the good scene started, so whatever is in the list later
    // comes from the failed load.
    journal.clear();

    eng.advance(1.0);
    eng.loadScene(1);
    // The failure shows up as a log line from this frame and not as an exception, so the caller of
    // loadScene() does not have to catch anything.
    eng.runFrame();
    EXPECT_EQ(eng.sceneIndex(), 0);
    EXPECT_EQ(eng.sceneName(), "good");
    EXPECT_EQ(world.errorLines(),
              (Lines{"Cannot load scene 1: scenes/bad.json: /objects/1/components/0/speed (object \"Broken\"): "
                     "unknown field \"speed\" of ClipPlayer"}));
    // An entry tagged "good" would mean the running scene was torn down, and one tagged "bad
    // scene" that the half-built tree had been brought to life.
    EXPECT_TRUE(journal.empty()) << "no hook ran, in either scene";
    EXPECT_TRUE(world.component<engine::ClipPlayer>("Tv").isPlaying());
    // No second "scene" line, and the clip started once: it was not restarted by the failed load.
    EXPECT_EQ(world.trace, (Lines{"scene: 0 good", "clip started: Tv"}));

    // The clip lasts 4 s and has played a little over 1 s by now, so this step takes it past its
    // end.
    eng.advance(10.0);
    EXPECT_EQ(world.trace.back(), "clip ended: Tv") << "the current scene runs on";
}

} // namespace
