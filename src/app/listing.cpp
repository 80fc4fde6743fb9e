/*
 * Builds the scenes of a data set one after another and notes what each holds, then prints the
 * result as text or JSON. The overload of listDataFolder without a registry makes one and hands
 * over to the other, which loads the build list and calls listData; that runs listScene per build
 * index. The listing holds copies of strings, so it outlives the data set, the registry and the
 * services behind it.
 */
#include "app/listing.h"

#include "app/registration.h"
#include "game/game_types.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/data_set.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/media_probe.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <ostream>
#include <set>
#include <typeindex>
#include <typeinfo>

namespace tapes::app {

namespace {

/// Gives every clip a nominal length: a listing reads no media.
class NominalProbe final : public engine::MediaProbe {
public:
    std::optional<double> durationSeconds(const std::string&, std::string&) override { return 1.0; }
};

SceneListing listScene(engine::DataSet& data, std::size_t index) {
    const engine::DataSet::SceneEntry& entry = data.scene(index);
    SceneListing scene;
    scene.index = index;
    scene.name = entry.name;
    scene.file = entry.file;
    // A set, so a clip played by several objects of the scene is listed once, and the names come
    // out sorted.
    std::set<std::string> clips;
    const std::shared_ptr<engine::SceneObject> root = data.buildScene(index, nullptr);
    root->forEachInTree([&](engine::SceneObject& object) {
        for (const auto& held : object.components()) {
            const engine::Component& component = *held;
            if (auto* clip = dynamic_cast<const engine::ClipPlayer*>(&component))
                clips.insert(clip->source());
            // `component` is a reference, so typeid gives the object's own class, not the base. A
            // class the registry doesn't know gives null and is passed over. The first episode
            // component met in the walk is kept; later ones are ignored.
            const engine::TypeInfo* type = data.registry().find(std::type_index(typeid(component)));
            if (!scene.episode && type && game::isEpisodeType(*type))
                scene.episode = EpisodeListing{type->name, object.path()};
        }
    });
    scene.clips.assign(clips.begin(), clips.end());
    return scene;
}

} // namespace

// The pointers lead into `scenes`: they hold only while this listing lives and its vector isn't
// changed.
std::vector<const SceneListing*> DataListing::episodes() const {
    std::vector<const SceneListing*> out;
    for (const SceneListing& scene : scenes)
        if (scene.episode)
            out.push_back(&scene);
    return out;
}

DataListing listData(engine::DataSet& data) {
    DataListing listing;
    for (std::size_t i = 0; i < data.sceneCount(); ++i)
        listing.scenes.push_back(listScene(data, i));
    // Taken in the order data.clips() gives; nothing is sorted here.
    listing.clips.assign(data.clips().begin(), data.clips().end());
    return listing;
}

DataListing listDataFolder(const engine::Registry& registry, const std::string& dataDir, const std::string& mediaDir) {
    // Declared before `data`, which is given its address, so that it is destroyed after it.
    NominalProbe probe;
    engine::DataSet data(registry, std::make_shared<engine::DirectoryDataSource>(dataDir), mediaDir, &probe);
    data.loadBuildList();
    return listData(data);
}

DataListing listDataFolder(const std::string& dataDir, const std::string& mediaDir) {
    // The services are made on the clock and trace, so both are declared first and go last.
    engine::GameClock clock;
    engine::Trace trace;
    engine::Registry registry;
    const std::shared_ptr<Services> services = makeServices(dataDir, clock, trace);
    registerAllTypes(registry, services);
    return listDataFolder(registry, dataDir, mediaDir);
}

void printListing(const DataListing& listing, bool json, std::ostream& out) {
    if (json) {
        // Made arrays at once: with no scenes they print as [], where a default JSON value would
        // print null.
        nlohmann::ordered_json scenes = nlohmann::ordered_json::array();
        nlohmann::ordered_json episodes = nlohmann::ordered_json::array();
        for (const SceneListing& scene : listing.scenes) {
            nlohmann::ordered_json episode = nullptr;
            if (scene.episode) {
                episode = {{"type", scene.episode->type}, {"object", scene.episode->object}};
                episodes.push_back(scene.index);
            }
            scenes.push_back({{"index", scene.index},
                              {"name", scene.name},
                              {"file", scene.file},
                              {"clips", scene.clips},
                              {"episode", episode}});
        }
        const nlohmann::ordered_json document = {{"scenes", scenes}, {"episodes", episodes}, {"clips", listing.clips}};
        // Non-ASCII text is written as it is; invalid UTF-8 is replaced, where the default handler
        // would throw.
        out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return;
    }
    for (const SceneListing& scene : listing.scenes) {
        out << "scene " << scene.index << ' ' << engine::shownValue(scene.name) << " ("
            << engine::shownValue(scene.file) << ')';
        // The first detail follows ": " and the next ", ": six clips alone give ": 6 clips", after
        // an episode ", 6 clips". With neither, the line ends at the bracket.
        const char* separator = ": ";
        if (scene.episode) {
            out << separator << "episode " << engine::shownValue(scene.episode->type) << " on "
                << engine::shownValue(scene.episode->object);
            separator = ", ";
        }
        if (!scene.clips.empty())
            out << separator << scene.clips.size() << (scene.clips.size() == 1 ? " clip" : " clips");
        out << '\n';
    }
    for (const std::string& clip : listing.clips)
        out << "clip " << engine::shownValue(clip) << '\n';
}

} // namespace tapes::app
