// The real data files under data/ load and run: the catalogue, the generic template and the demo scene.
#include "ui/modal/modal_database.h"

#include "ui/modal/generic_modal.h"
#include "ui/modal/modal_fixture.h"
#include "ui/modal/open_dialogs.h"

#include "platform/engine/data_set.h"
#include "platform/engine/engine_types.h"

#include <gtest/gtest.h>

namespace tapes::modal {
namespace {

// Each object's rect is held against the canvas as it stands, without adding its parents' offsets.
// Touching the right or bottom edge still counts as inside.
void expectInsideCanvas(engine::SceneObject& root) {
    root.forEachInTree([](engine::SceneObject& object) {
        if (object.name().empty())
            return; // a scene root
        const engine::Rect& r = object.rect();
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= engine::kCanvasWidth && r.y + r.h <= engine::kCanvasHeight)
            << object.path();
    });
}

TEST(DataFiles, TheDialogDataAndTheDemoSceneLoadFromTheDataFolder) {
    engine::Registry registry;
    // Both sets of types have to be registered before anything is loaded, as the data names its
    // components by type.
    engine::registerEngineTypes(registry);
    registerModalTypes(registry);
    auto data = std::make_shared<engine::DataSet>(
        registry, std::make_shared<engine::DirectoryDataSource>(std::string(TAPES_SOURCE_DIR) + "/data"), "media");

    auto database = std::dynamic_pointer_cast<ModalDatabase>(data->loadAsset("modal/modal_database.json"));
    // The cast gives null when the file holds another kind of asset, so this checks the type as
    // well as the loading.
    ASSERT_NE(database, nullptr);
    engine::TemplateRef generic = database->GetTemplate("Default");
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->file(), "modal/generic_modal.json");

    auto dialog = data->buildTemplate(*generic, nullptr);
    auto* modal = dialog->getComponent<GenericModal>();
    ASSERT_NE(modal, nullptr);
    EXPECT_GE(modal->m_Buttons.size(), 3u);
    expectInsideCanvas(*dialog);

    // The build list is not loaded here, so the demo scene is the only one and gets index 0, not
    // the 5 it has in build.json.
    data->addScene("scenes/demo.json");
    data->checkAll();
    EXPECT_EQ(data->findScene("demo"), 0);

    engine::GameClock clock;
    engine::Trace trace;
    engine::Engine engine(data, clock, trace);
    std::vector<std::string> errors;
    // Keeps lines of every level, so the check at the end also fails on an info line.
    engine.log().lines().add([&](engine::LogLevel, std::string_view line) { errors.emplace_back(line); });
    engine.start(0);
    expectInsideCanvas(engine.sceneRoot());
    engine.dispatchInput([&] { engine.find("button")->getComponent<engine::Button>()->click(); });
    // The template has at least three button slots, but only the one in use is described.
    EXPECT_EQ(describeOpenDialogs(engine),
              std::vector<std::string>{"ModalManager/GenericModal: title \"Modal Title\", buttons \"OK\""});
    EXPECT_TRUE(errors.empty());
}

TEST(DataFiles, TheBuildListReachesTheDemoSceneAtIndexFive) {
    auto build = nlohmann::json::parse(testing::sourceFile("data/build.json"));
    // Index 5 needs at least six entries; the assertion stops the test before a shorter list is
    // indexed.
    ASSERT_GT(build.at("scenes").size(), 5u);
    EXPECT_EQ(build["scenes"][5], "scenes/demo.json");
}

} // namespace
} // namespace tapes::modal
