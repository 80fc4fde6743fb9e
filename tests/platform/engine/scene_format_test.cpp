// Scene files of a registered format: the data set reads them into scene documents, and an error found while such a
// scene is built is named at the place of the file the converter says the part came from.
#include "platform/engine/data_set.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_format.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

namespace engine = tapes::engine;
using tapes::testing::World;

/// A format that reads "RECT" as the one object's rect, and says the object came from line 3 of the file (or, with
/// `fromLayout`, from the value /base of a layout file).
engine::SceneFormat fakeFormat(bool fromLayout) {
    // The converter is a stand-alone callback that works from the file name and text it is given.
    // The rectangle text is pasted unparsed into a JSON document, so "[1, 2]" is valid JSON here
    // and is faulted only later, when the scene is built from it.
    engine::SceneFormat format;
    format.ending = ".fake";
    format.what = "a fake scene";
    format.convert = [fromLayout](const std::string& file, std::string_view text, const engine::DataSource& source) {
        if (text == "bad")
            throw engine::DataError::atLine(source.displayName(file), 1, 1, "not a fake scene");
        engine::ConvertedScene scene;
        scene.document = nlohmann::json::parse(R"({"name": "fake", "objects": [{"name": "Thing", "rect": )" +
                                               std::string(text) + "}]}");
        engine::SourcePlace place{source.displayName(file), {3, 5}, {}};
        if (fromLayout)
            place = engine::SourcePlace{"layout.json", {0, 0}, "/base"};
        // The key is the path of a part in the converted document, and the place also serves what
        // lies below that part. A fault at /objects/0/rect finds this entry; with the layout place
        // the remaining /rect is added to /base, giving /base/rect.
        scene.places.emplace_back("/objects/0", place);
        return scene;
    };
    return format;
}

// A component with no behaviour. Its tag differs from the type name used in scenes, so a lookup by
// "special" has to go through the registered type.
struct Tagged : engine::Component {
    static void describe(engine::TypeBuilder<Tagged>& b) { b.tag("special"); }
};

// Call this before world.start(), which is where the build list is read and the scene is
// converted. The build list names the scene by its file name, so the ending .fake is what selects
// the converter.
void useFake(World& world, const std::string& text, bool fromLayout = false) {
    world.registry.addSceneFormat(fakeFormat(fromLayout));
    world.addFile("s.fake", text);
    world.addFile("build.json", R"({"scenes": ["s.fake"]})");
}

TEST(SceneFormat, AFileOfARegisteredFormatIsAScene) {
    World world;
    useFake(world, "[1, 2, 3, 4]");
    world.start();
    EXPECT_EQ(world.data().scene(0).name, "fake");
    // The width is the third of the four numbers, which shows that the text went through the
    // converter and into the built object.
    EXPECT_EQ(world.object("Thing").rect().w, 3.0f);
}

TEST(SceneFormat, AnErrorWhileItIsBuiltIsNamedWhereThePartCameFrom) {
    struct Case {
        const char* name;
        bool fromLayout;
        const char* says;
    };
    // Both cases use a rectangle of two numbers. A place with a line is written as
    // file:line:column, while a place with a path is written as the file, the path and the
    // object's name.
    const Case cases[] = {
        {"a line of the file itself", false, "s.fake:3:5: expected a rectangle: [x, y, width, height]"},
        {"a value of another file", true, "layout.json: /base/rect (object \"Thing\"): expected a rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        useFake(world, "[1, 2]", c.fromLayout);
        try {
            world.start();
            // Reached only when start() does not throw, so a missing error fails the test rather
            // than passing unseen.
            ADD_FAILURE() << "built";
        } catch (const engine::DataError& error) {
            // Searching backwards from position 0 can match only at the start, so this compares a
            // prefix and leaves the rest of the message free.
            EXPECT_EQ(std::string(error.what()).rfind(c.says, 0), 0u) << error.what();
        }
    }
}

TEST(SceneFormat, AFileTheConverterRefusesLoadsNothing) {
    World world;
    useFake(world, "bad");
    try {
        world.start();
        ADD_FAILURE() << "loaded";
    } catch (const engine::DataError& error) {
        // The converter threw before it returned any places, so the message must arrive exactly as
        // it was thrown.
        EXPECT_STREQ(error.what(), "s.fake:1:1: not a fake scene");
    }
}

TEST(SceneFormat, AnEndingIsRegisteredOnce) {
    engine::Registry registry;
    registry.addSceneFormat(fakeFormat(false));
    // This second format differs in its converter but has the same ending, and the ending alone
    // makes it clash.
    EXPECT_THROW(registry.addSceneFormat(fakeFormat(true)), std::logic_error);
    engine::SceneFormat json = fakeFormat(false);
    json.ending = ".json";
    EXPECT_THROW(registry.addSceneFormat(json), std::logic_error) << "JSON scene files are the data set's own";
    EXPECT_NE(registry.findSceneFormat("scenes/a.fake"), nullptr);
    EXPECT_EQ(registry.findSceneFormat("scenes/a.json"), nullptr);
    EXPECT_EQ(registry.findSceneFormat(".fake"), nullptr) << "a name that is only the ending";
}

TEST(SceneFormat, FaultsOfOneReadingComeTogether) {
    const engine::DataError first = engine::DataError::atLine("a.tape", 2, 7, "one");
    const engine::DataError error =
        engine::DataError::several({first, engine::DataError::atLine("a.tape", 9, 1, "two")});
    EXPECT_EQ(error.lines(), (std::vector<std::string>{"a.tape:2:7: one", "a.tape:9:1: two"}));
    // A joined error still has one line number, that of its first fault: 2, not 9.
    EXPECT_EQ(error.line(), 2u);
    // Placed by a converter's places, each fault keeps its own place.
    const engine::DataError inScene = engine::DataError::several(
        {engine::DataError("s", "/objects/0/rect", "bad rect"), engine::DataError("s", "/objects/1", "bad object")});
    const engine::DataError placed =
        engine::placedError(inScene, {{"/objects/0", engine::SourcePlace{"a.tape", {4, 2}, {}}},
                                      {"/objects/1", engine::SourcePlace{"a.tape", {8, 1}, {}}},
                                      {"/objects/10", engine::SourcePlace{"a.tape", {99, 1}, {}}}});
    EXPECT_EQ(placed.lines(), (std::vector<std::string>{"a.tape:4:2: bad rect", "a.tape:8:1: bad object"}));
}

TEST(SceneFormat, TheDataSetTellsWhichScenesNameATaggedType) {
    World world;
    world.addScene("plain", R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "Label"}]}]}])");
    world.addScene("deep", R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "Tagged"}]}]}])");
    // The type has to be registered before start(). Scene indices follow the order of the addScene
    // calls, so 0 is "plain" and 1 is "deep"; the component sits on a child, which makes the
    // lookup go below the top objects.
    world.registry.add<Tagged>("Tagged");
    world.start();
    EXPECT_FALSE(world.data().sceneNamesTag(0, "special"));
    EXPECT_TRUE(world.data().sceneNamesTag(1, "special"));
    EXPECT_FALSE(world.data().sceneNamesTag(1, "other"));
}

} // namespace
