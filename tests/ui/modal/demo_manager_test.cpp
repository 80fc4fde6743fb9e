/*
 * Runs the demo scene from its real data files and checks what its two buttons do: one opens a
 * message with OK, the other asks with YES and NO whether to change the image's colour. Each
 * fixture test gets a fresh world, so dialogs, colours and random draws do not carry over. Open
 * dialogs are read as the children of ModalManager, and a test answers one by clicking a button in
 * it. The last tests take away the manager, its default template or a reference and check the
 * exact complaint.
 */
#include "ui/modal/demo_manager.h"

#include "ui/modal/modal_fixture.h"
#include "ui/modal/open_dialogs.h"

#include "platform/engine/device.h"

#include <gtest/gtest.h>

namespace tapes::modal {
namespace {

using testing::press;
using testing::World;

/// The demo scene, its catalogue and the generic template, read from data/, in a world of their own.
class DemoScreen : public ::testing::Test {
protected:
    DemoScreen() {
        registerModalTypes(world.registry);
        for (const char* file : {"scenes/demo.json", "modal/modal_database.json", "modal/generic_modal.json"})
            world.addFile(file, testing::sourceFile(std::string("data/") + file));
        // The scene was added as a plain file, not through addScene(), so the world would generate
        // an empty list; this one has to be in place before start().
        world.addFile("build.json", R"({"scenes": ["scenes/demo.json"]})");
        world.start();
    }

    // Gives shared pointers by value, so a test can hold on to a dialog and compare it by identity
    // after others have closed.
    std::vector<std::shared_ptr<engine::SceneObject>> dialogs() { return world.object("ModalManager").children(); }
    GenericModal& dialog(std::size_t index) { return *dialogs().at(index)->getComponent<GenericModal>(); }
    engine::Button& slot(std::size_t dialogIndex, std::size_t slotIndex) {
        return *dialog(dialogIndex).m_Buttons.at(slotIndex);
    }
    engine::Image& image() { return world.component<engine::Image>("image"); }

    World world;
};

TEST_F(DemoScreen, ListenersAreAttachedOnStartAndRemovedOnDestroy) {
    auto& button = world.component<engine::Button>("button");
    auto& button2 = world.component<engine::Button>("button2");
    EXPECT_EQ(button.onClick().listenerCount(), 1u);
    EXPECT_EQ(button2.onClick().listenerCount(), 1u);
    // The count goes from 1 to 2 here and must come back to 1, not 0: the manager may take away
    // only its own listener.
    button.onClick().add([] {}); // someone else's listener stays

    world.engine().destroy(world.object("DemoManager"));
    world.engine().runFrame();
    EXPECT_EQ(button.onClick().listenerCount(), 1u);
    EXPECT_EQ(button2.onClick().listenerCount(), 0u);
    world.click("button");
    // The click still reaches the listener added above, but nothing opens a dialog any more.
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(DemoScreen, TheMessageDialogClosesOnOk) {
    const engine::Colour before = image().colour();
    world.click("button");
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(describeOpenDialogs(world.engine()),
              std::vector<std::string>{"ModalManager/GenericModal: title \"Modal Title\", buttons \"OK\""});
    EXPECT_EQ(dialog(0).m_Body->text(), "Show your message here");

    world.click("ModalManager/GenericModal/Panel/Buttons/Button0");
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(image().colour(), before);
    EXPECT_TRUE(world.errorLines().empty());
}

TEST_F(DemoScreen, TwoClicksOpenTwoDialogsEachClosedByItsOwnOk) {
    world.click("button");
    world.click("button");
    ASSERT_EQ(dialogs().size(), 2u);
    auto first = dialogs()[0];
    // Closes the newer dialog first, so closing whichever is first in the list, instead of the one
    // clicked, would be noticed.
    press(world, slot(1, 0));
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0], first);
    press(world, slot(0, 0));
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(DemoScreen, YesGivesTheImageThreeRandomDrawsWithFullOpacity) {
    // Stays in step with the engine only if each YES takes exactly three draws, in the order red,
    // green, blue. One draw too many or too few would shift every later round, which is why there
    // are 20 rounds, or 60 draws.
    engine::Random reference; // the engine's generator with its default seed, drawn the same way
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // An opacity of 0.25 beforehand shows that YES sets it to 1 and does not just keep the old
        // one.
        image().setColour(engine::Colour{0.5f, 0.5f, 0.5f, 0.25f});
        world.click("button2");
        ASSERT_EQ(dialogs().size(), 1u);
        EXPECT_EQ(describeOpenDialogs(world.engine()),
                  std::vector<std::string>{
                      "ModalManager/GenericModal: title \"Change Background Color\", buttons \"YES\", \"NO\""});
        EXPECT_EQ(dialog(0).m_Body->text(), "Change background color to a random color");
        world.click("ModalManager/GenericModal/Panel/Buttons/Button0");

        const float red = reference.value();
        const float green = reference.value();
        const float blue = reference.value();
        EXPECT_EQ(image().colour(), (engine::Colour{red, green, blue, 1.0f}));
        EXPECT_TRUE(dialogs().empty());
    }
    EXPECT_TRUE(world.errorLines().empty());
}

TEST_F(DemoScreen, NoAndYesCloseOnlyTheirOwnDialog) {
    world.click("button2");
    world.click("button2");
    ASSERT_EQ(dialogs().size(), 2u);
    const engine::Colour before = image().colour();
    auto second = dialogs()[1];

    // Counts the colour events on the image, which shows how often it was set; comparing colours
    // alone would not reveal a second change.
    auto colourTraces = [&] {
        std::size_t count = 0;
        for (const auto& path : world.tracedPaths(engine::TraceKind::Colour))
            count += path == "image" ? 1 : 0;
        return count;
    };

    // Dialog 0, slot 1. Both dialogs are open, so an answer that reached both would also close the
    // second.
    press(world, slot(0, 1)); // NO on the first
    EXPECT_EQ(image().colour(), before);
    EXPECT_EQ(colourTraces(), 0u);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0], second);

    // With the first dialog gone the second has moved from index 1 to 0, and slot 0 is its YES.
    press(world, slot(0, 0)); // YES on the second: one change
    // A fresh generator matches because NO draws nothing: the first three values are still there
    // for this YES.
    engine::Random reference;
    const float red = reference.value(), green = reference.value(), blue = reference.value();
    EXPECT_EQ(image().colour(), (engine::Colour{red, green, blue, 1.0f}));
    EXPECT_EQ(colourTraces(), 1u);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(DemoScreen, WithoutAnActiveManagerAClickLogsTheErrorAndOpensNothing) {
    // A hidden manager does not count as active. The exception this causes in the click handler is
    // caught by the input dispatch and logged, so the test goes on.
    world.object("ModalManager").hide();
    world.click("button");
    world.click("button2");
    EXPECT_TRUE(dialogs().empty());
    // One error for each click. Reading them here also marks them as seen, without which the world
    // would fail the test at its end.
    ASSERT_EQ(world.errorLines().size(), 2u);
    // Only the start of the line is compared, so the message may go on after it.
    for (const auto& line : world.errorLines())
        EXPECT_EQ(line.rfind("Exception in input handling: No active ModalManager", 0), 0u) << line;
}

TEST_F(DemoScreen, WithoutADefaultEntryTheManagerLogsItsMessage) {
    world.component<ModalManager>("ModalManager").m_DefaultIdentifier = "Missing";
    world.click("button");
    EXPECT_TRUE(dialogs().empty());
    // The whole line is compared and has no "Exception in input handling" in front: here the
    // manager logs the message itself and does not throw.
    EXPECT_EQ(world.errorLines(), std::vector<std::string>{"Error! Failed to get a modal prefab with the identifier: "
                                                           "Missing. Ensure that the identifier matches the one in "
                                                           "the database"});
}

TEST(DemoScreenData, EachReferenceOfTheDemoManagerIsRequired) {
    struct Case {
        const char* fields;
        const char* error;
    };
    // The place in the file: first object, first component. The name of the field follows
    // directly, so each expected error begins with it.
    const std::string where = "scenes/bad.json: /objects/0/components/0/";
    // A field left out is reported as missing and one given as null as not set, so both forms are
    // covered.
    const Case cases[] = {
        {R"("button2": "B", "image": "I")", "button (object \"Demo\"): the field \"button\" of DemoManager is missing; "
                                            "expected the path of an object that "
                                            "carries a Button"},
        {R"("button": "B", "button2": null, "image": "I")",
         "button2 (object \"Demo\"): the field \"button2\" of DemoManager is not set; expected the path of an object "
         "that carries a Button"},
        {R"("button": "B", "button2": "B")",
         "image (object \"Demo\"): the field \"image\" of DemoManager is missing; expected the path of an object that "
         "carries an Image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        World world;
        registerModalTypes(world.registry);
        world.addScene("bad", std::string(R"([{"name": "Demo", "components": [{"type": "DemoManager", )") + c.fields +
                                  R"(}]}, {"name": "B", "components": [{"type": "Button"}]},
                                  {"name": "I", "components": [{"type": "Image"}]}])");
        try {
            // The error has to come out of start() itself; getting past it means the bad scene was
            // accepted.
            world.start();
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& error) {
            EXPECT_EQ(std::string(error.what()), where + c.error);
        }
    }
}

} // namespace
} // namespace tapes::modal
