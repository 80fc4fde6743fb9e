// What `tapes list` reports: every scene in build order with the clips it plays, the episode scenes (found by the
// registry's episode tag, whatever the type is called), and every clip the data plays.
#include "app/listing.h"

#include "game/game_types.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
using Strings = std::vector<std::string>;

/// A component that plays an episode without being one of the game's controllers: the listing knows it by its tag.
class TaggedPlayer : public engine::Component {
public:
    // The tag is all that marks this type as an episode; `isEpisodeType` and the listing go by it.
    static void describe(engine::TypeBuilder<TaggedPlayer>& b) { b.tag(tapes::game::kEpisodeTag); }
};

/// Tagged with something else.
class Decoration : public engine::Component {
public:
    static void describe(engine::TypeBuilder<Decoration>& b) { b.tag("decoration"); }
};

// JSON text of one object with a single ClipPlayer. The duration is given so that no media file
// has to be probed. Both arguments go in unescaped, so they must hold no quotes or backslashes.
std::string clip(const std::string& name, const std::string& source) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "ClipPlayer", "source": ")" + source +
           R"(", "duration": 2}]})";
}

class Listing : public ::testing::Test {
protected:
    // The types are registered before any scene is read, since an unknown component type is
    // refused. The game's own types are left out, so nothing but the tag can make "tape" an
    // episode.
    Listing() {
        engine::registerEngineTypes(registry);
        registry.add<TaggedPlayer>("TaggedPlayer");
        registry.add<Decoration>("Decoration");
        files->add("build.json", R"({"scenes": ["scenes/start.json", "scenes/tape.json", "scenes/plain.json"]})");
        files->add("scenes/start.json", R"({"name": "start", "objects": [{"name": "Card"}]})");
        // The clips stand out of order and one source is used twice (b, a, a), so a listing that
        // neither sorts nor drops duplicates would show. The player is a child and its second
        // component, so the search must go below the root and past the first component.
        files->add("scenes/tape.json", R"({"name": "tape", "objects": [{"name": "Tape", "children": [
            {"name": "Player", "components": [{"type": "Decoration"}, {"type": "TaggedPlayer"}]},
            {"name": "Clips", "children": [)" +
                                           clip("B", "t/b.mp4") + ", " + clip("A", "t/a.mp4") + ", " +
                                           clip("A2", "t/a.mp4") + R"(]}]}]})");
        files->add("scenes/plain.json", R"({"name": "plain", "objects": [{"name": "Decor", "components": [
            {"type": "Decoration"}]}]})");
    }

    engine::Registry registry;
    // Shared with the DataSet that a test builds on it. Adding a path again replaces its text,
    // which is how the tests change a scene before they load it.
    std::shared_ptr<engine::MemoryDataSource> files = std::make_shared<engine::MemoryDataSource>();
};

TEST(ListingTypes, TheEpisodePlayingTypesAreEpisodesAndTheMenuIsNot) {
    engine::Registry registry;
    tapes::game::registerGameTypes(registry);
    for (const char* name : {"Episode1Manager", "Episode2Manager", "Episode3Manager"})
        EXPECT_TRUE(tapes::game::isEpisodeType(*registry.find(name))) << name;
    EXPECT_FALSE(tapes::game::isEpisodeType(*registry.find("MainMenu")));
    // The component that plays an episode written in data alone is one too, once the game registers it.
    if (const engine::TypeInfo* player = registry.find("EpisodePlayer")) {
        EXPECT_TRUE(tapes::game::isEpisodeType(*player)) << "EpisodePlayer needs b.tag(game::kEpisodeTag)";
    }
}

TEST_F(Listing, ScenesInBuildOrderWithTheirClipsAndTheEpisodeByItsTag) {
    // Gives the last scene a clip but still no episode tag, to show that the two are reported
    // independently.
    files->add("scenes/plain.json", R"({"name": "plain", "objects": [{"name": "Decor", "components": [
        {"type": "Decoration"}]}, )" + clip("Tv", "menu/tv.mp4") +
                                        "]}");
    engine::DataSet data(registry, files, "media");
    // Reads which scenes there are and in what order. It has to come before `listData`, which goes
    // through them.
    data.loadBuildList();
    const tapes::app::DataListing listing = tapes::app::listData(data);

    ASSERT_EQ(listing.scenes.size(), 3u);
    EXPECT_EQ(listing.scenes[0].name, "start");
    EXPECT_EQ(listing.scenes[0].file, "scenes/start.json");
    EXPECT_TRUE(listing.scenes[0].clips.empty());
    EXPECT_FALSE(listing.scenes[0].episode);
    EXPECT_EQ(listing.scenes[1].clips, (Strings{"t/a.mp4", "t/b.mp4"}));
    ASSERT_TRUE(listing.scenes[1].episode);
    EXPECT_EQ(listing.scenes[1].episode->type, "TaggedPlayer");
    // The object is named by its path from the scene's root, with the names joined by slashes.
    EXPECT_EQ(listing.scenes[1].episode->object, "Tape/Player");
    EXPECT_FALSE(listing.scenes[2].episode) << "another tag makes no episode";
    ASSERT_EQ(listing.episodes().size(), 1u);
    // The index is the scene's place in the build order, not its place among the episodes: the
    // only episode has index 1.
    EXPECT_EQ(listing.episodes()[0]->index, 1u);
    // Sorted over all scenes together, so "menu/tv.mp4" comes first although its scene is the
    // last. The clip that two objects play appears once.
    EXPECT_EQ(listing.clips, (Strings{"menu/tv.mp4", "t/a.mp4", "t/b.mp4"}));

    std::ostringstream text;
    tapes::app::printListing(listing, false, text);
    // The parts that do not apply are left out: "start" has neither episode nor clips, so its line
    // ends after the file. A single clip is counted in the singular.
    EXPECT_EQ(text.str(), "scene 0 start (scenes/start.json)\n"
                          "scene 1 tape (scenes/tape.json): episode TaggedPlayer on Tape/Player, 2 clips\n"
                          "scene 2 plain (scenes/plain.json): 1 clip\n"
                          "clip menu/tv.mp4\nclip t/a.mp4\nclip t/b.mp4\n");

    std::ostringstream json;
    tapes::app::printListing(listing, true, json);
    const nlohmann::json document = nlohmann::json::parse(json.str());
    // Episodes are given as build indexes into "scenes", not as copies of the scenes.
    EXPECT_EQ(document["episodes"], nlohmann::json::array({1}));
    EXPECT_EQ(document["clips"], nlohmann::json(listing.clips));
    EXPECT_EQ(document["scenes"][1]["episode"], (nlohmann::json{{"type", "TaggedPlayer"}, {"object", "Tape/Player"}}));
    // A scene without an episode keeps the key with a null value, so a reader of the JSON finds
    // the same keys in each scene.
    EXPECT_TRUE(document["scenes"][0]["episode"].is_null());
    EXPECT_EQ(document["scenes"][2]["index"], 2);
    EXPECT_EQ(document["scenes"][2]["file"], "scenes/plain.json");
}

TEST_F(Listing, BadDataIsRefusedWithItsPlace) {
    files->add("scenes/start.json",
               R"({"name": "start", "objects": [{"name": "Card", "components": [{"type": "Nope"}]}]})");
    engine::DataSet data(registry, files, "media");
    // Stands outside the try block because the build list itself is sound: the refusal has to come
    // from `listData`, when it reads the scene.
    data.loadBuildList();
    try {
        (void)tapes::app::listData(data);
        ADD_FAILURE() << "listed";
    } catch (const engine::DataError& error) {
        EXPECT_EQ(error.file(), "scenes/start.json");
        // Counted from zero: the first object, its first component, and the field that holds the
        // unknown type.
        EXPECT_EQ(error.pointer(), "/objects/0/components/0/type");
    }
}

TEST(ListingFolder, TheShippedDataNeedsNoMediaToBeListed) {
    // A media folder that does not exist: the clips are listed all the same.
    const tapes::app::DataListing listing =
        tapes::app::listDataFolder(std::string(TAPES_SOURCE_DIR) + "/data", "no-such-media-folder");
    // Checked first, because the loop below would pass without testing anything if there were no
    // episodes.
    EXPECT_FALSE(listing.clips.empty());
    EXPECT_FALSE(listing.episodes().empty());
    for (const tapes::app::SceneListing* episode : listing.episodes())
        EXPECT_FALSE(episode->clips.empty()) << episode->name;
}

} // namespace
