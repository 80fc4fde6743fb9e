/*
 * Drives generic dialogs through their whole life: created hidden, filled from an array of button
 * descriptions, clicked, closed, or refused. The fixture starts a world whose catalogue lists a
 * three-slot template as "Default"; a test opens a dialog with ModalManager::Show, clicks through
 * press, then reads labels, listener counts and logged errors. A click goes in a fixed order: the
 * description's action, the optional close, then removal of the slot's listeners. The last two
 * tests need no dialog and load template files directly, to check which slot and label references
 * loading accepts.
 */
#include "ui/modal/generic_modal.h"

#include "ui/modal/modal_errors.h"
#include "ui/modal/modal_fixture.h"

#include "platform/engine/data_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tapes::modal {
namespace {

using testing::press;
using testing::World;

class GenericModalTest : public ::testing::Test {
protected:
    // setUpDialogs registers the component types and adds the template, catalogue and scene, so it
    // has to come before start().
    GenericModalTest() {
        testing::setUpDialogs(world);
        world.start();
    }

    /// Opens the 3-slot dialog with `buttons`; fails the test when nothing opened.
    std::shared_ptr<Modal> open(SharedModalButtons buttons) {
        // This overload names no template, and the tests find the result under Dialogs/Dialog, the
        // root name that genericTemplate gives by default.
        auto modal = ModalManager::Show("Title text", "Body text", std::move(buttons));
        // Throws instead of using ASSERT_NE, because GoogleTest's fatal assertions return without
        // a value and so only compile in functions returning void.
        if (!modal)
            throw std::runtime_error("no dialog opened");
        return modal;
    }

    World world;
};

TEST_F(GenericModalTest, CreationHidesEverySlotThenShowsTheFirst) {
    // Remembers where the trace stands now, so that the loop below skips whatever was recorded
    // while the world started.
    const std::size_t from = world.traceEvents.size();
    open(makeModalButtons({}));
    std::vector<std::string> visibility;
    for (std::size_t i = from; i < world.traceEvents.size(); ++i) {
        const auto& event = world.traceEvents[i];
        if (event.kind == engine::TraceKind::Shown || event.kind == engine::TraceKind::Hidden)
            visibility.push_back((event.kind == engine::TraceKind::Shown ? "shown " : "hidden ") + event.path);
    }
    // Order matters here: Slot0 is hidden with the rest and then shown again. The button array is
    // empty, so the final "shown" comes from creation and not from filling a slot.
    EXPECT_EQ(visibility,
              (std::vector<std::string>{"hidden Dialogs/Dialog/Slots/Slot0", "hidden Dialogs/Dialog/Slots/Slot1",
                                        "hidden Dialogs/Dialog/Slots/Slot2", "shown Dialogs/Dialog/Slots/Slot0"}));
}

TEST_F(GenericModalTest, ShowFillsOneSlotPerDescriptionUpToTheSlotCount) {
    // The three slot vectors are indexed by slot and hold three entries whatever the number of
    // descriptions.
    struct FillCase {
        std::size_t descriptions;
        std::vector<bool> shown;
        std::vector<std::string> labels;
        std::vector<std::size_t> listeners;
        std::vector<std::string> errors;
    };
    // With 0 descriptions Slot0 is still visible, but keeps the template's text "slot 0" and has
    // no listener. With 5, slots 0 to 2 take A to C, while D and E are dropped with a single
    // logged error rather than an exception.
    const FillCase cases[] = {
        {0, {true, false, false}, {"slot 0", "slot 1", "slot 2"}, {0, 0, 0}, {}},
        {1, {true, false, false}, {"A", "slot 1", "slot 2"}, {1, 0, 0}, {}},
        {3, {true, true, true}, {"A", "B", "C"}, {1, 1, 1}, {}},
        {5,
         {true, true, true},
         {"A", "B", "C"},
         {1, 1, 1},
         {"Maximum number of buttons of this modal is 3. But 5 ModalButton was given. To display all buttons "
          "increase the size of the button array to at least 5"}},
    };
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.descriptions) + " descriptions");
        // The log outlives a case, so it is emptied here to let errorLines() be compared with this
        // case's errors alone.
        world.log.clear();
        ModalButtonArray descriptions;
        for (std::size_t i = 0; i < c.descriptions; ++i)
            descriptions.emplace_back(names[i]);
        auto modal = open(makeModalButtons(descriptions));

        EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Title").text(), "Title text");
        EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Body").text(), "Body text");
        auto slots = testing::slotsOf(*modal);
        // Fatal, because the loop below indexes three slots.
        ASSERT_EQ(slots.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("slot " + std::to_string(i));
            EXPECT_EQ(slots[i]->object()->isShown(), c.shown[i]);
            EXPECT_EQ(slots[i]->object()->getComponent<engine::Button>(), slots[i].get());
            EXPECT_EQ(slots[i]->object()->children()[0]->getComponent<engine::Label>()->text(), c.labels[i]);
            EXPECT_EQ(slots[i]->onClick().listenerCount(), c.listeners[i]);
        }
        EXPECT_EQ(world.errorLines(), c.errors);
        // The cases share the path Dialogs/Dialog, so the old dialog is closed and a frame is run
        // before the next case looks its labels up there.
        modal->Close();
        world.engine().runFrame();
    }
}

TEST_F(GenericModalTest, AClickRunsTheActionThenClosesThenClearsTheSlot) {
    int actionRuns = 0;
    // CloseOnClick is left out, and the checks below rely on its default being to close.
    auto modal = open(makeModalButtons({{"A", [&] { ++actionRuns; }}}));
    // slotsOf returns shared pointers, which keep the button alive so that its listeners can be
    // counted after the dialog is destroyed.
    auto slot = testing::slotsOf(*modal)[0];
    bool otherRan = false;
    slot->onClick().add([&] { otherRan = true; }); // added after the dialog's handler

    press(world, *slot);

    EXPECT_EQ(actionRuns, 1);
    EXPECT_TRUE(modal->isDestroyed());
    EXPECT_EQ(world.engine().find("Dialogs/Dialog"), nullptr);
    // Remove-all reached the slot although the dialog had closed, and took the other listener before its turn.
    EXPECT_EQ(slot->onClick().listenerCount(), 0u);
    EXPECT_FALSE(otherRan);
    EXPECT_TRUE(world.errorLines().empty());
}

// The exception leaves the click handler before it reaches the close and the removal of listeners.
// That is why the same button can be pressed again with the same result.
TEST_F(GenericModalTest, AThrowingActionLeavesTheDialogOpenWithItsListeners) {
    int runs = 0;
    auto modal = open(makeModalButtons({{"A", [&] {
                                             ++runs;
                                             throw std::runtime_error("boom");
                                         }}}));
    auto slot = testing::slotsOf(*modal)[0];

    press(world, *slot);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(modal->isDestroyed());
    EXPECT_EQ(slot->onClick().listenerCount(), 1u);
    // The exception does not reach the test: input dispatch catches it and logs its text behind a
    // fixed prefix.
    EXPECT_EQ(world.errorLines(), std::vector<std::string>{"Exception in input handling: boom"});

    press(world, *slot); // still reacts
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(modal->isDestroyed());
    // The log is not cleared between the presses, so the second failure adds a line to the first.
    EXPECT_EQ(world.errorLines().size(), 2u);
}

TEST_F(GenericModalTest, ASlotReactsOnceWhileTheOthersStillWork) {
    std::vector<std::string> runs;
    // The third value is CloseOnClick. With false the dialog survives the click, which makes a
    // second press on the same slot possible.
    auto modal = open(
        makeModalButtons({{"A", [&] { runs.push_back("A"); }, false}, {"B", [&] { runs.push_back("B"); }, false}}));
    auto slots = testing::slotsOf(*modal);

    press(world, *slots[0]);
    press(world, *slots[0]);
    // The first press removed the slot's listeners, so the second finds nothing to run and "A"
    // appears once. The slot stays visible all the same.
    EXPECT_EQ(runs, std::vector<std::string>{"A"});
    EXPECT_FALSE(modal->isDestroyed());
    EXPECT_TRUE(slots[0]->object()->isShown());

    press(world, *slots[1]); // the second slot runs the second description's action only
    press(world, *slots[1]);
    EXPECT_EQ(runs, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(modal->isDestroyed()); // open with no working button left
}

TEST_F(GenericModalTest, AnActionThatClosesTheDialogStillHasTheSlotCleared) {
    // Declared before the dialog is opened because the action captures it by reference. It is
    // still null while open() runs and is set by the time a click reads it.
    std::shared_ptr<Modal> modal;
    // CloseOnClick is false, so the close seen below can only come from the action itself.
    // Clearing the slot must then still work on a dialog that its own action has already closed.
    modal = open(makeModalButtons({{"A", [&] { modal->Close(); }, false}}));
    auto slot = testing::slotsOf(*modal)[0];
    press(world, *slot);
    EXPECT_TRUE(modal->isDestroyed());
    EXPECT_EQ(slot->onClick().listenerCount(), 0u);
    EXPECT_TRUE(world.errorLines().empty());
}

// Both the action and CloseOnClick keep their defaults: an empty action is skipped without an
// error, and the dialog still closes.
TEST_F(GenericModalTest, ADescriptionWithoutActionOnlyCloses) {
    auto modal = open(makeModalButtons({{"A"}}));
    press(world, *testing::slotsOf(*modal)[0]);
    EXPECT_TRUE(modal->isDestroyed());
    EXPECT_TRUE(world.errorLines().empty());
}

TEST_F(GenericModalTest, ActionAndCloseOnClickAreReadAtTheClickFromTheCallersArray) {
    bool firstRan = false, replacementRan = false;
    auto buttons = makeModalButtons({{"A", [&] { firstRan = true; }}});
    // Passing the shared pointer by copy leaves the test and the dialog with the same array, so
    // the edits below are visible to the click handler.
    auto modal = open(buttons);
    auto slot = testing::slotsOf(*modal)[0];

    (*buttons)[0].Label = "changed";
    (*buttons)[0].Action = [&] { replacementRan = true; };
    (*buttons)[0].CloseOnClick = false;
    // Of the three edits, the new action and CloseOnClick = false take effect at this click, while
    // the new label does not.
    press(world, *slot);

    EXPECT_FALSE(firstRan);
    EXPECT_TRUE(replacementRan);
    EXPECT_FALSE(modal->isDestroyed());
    EXPECT_EQ(slot->labelText(), "A"); // the label was read when shown
}

TEST_F(GenericModalTest, TheDialogKeepsTheCallersArrayAlive) {
    bool ran = false;
    std::weak_ptr<ModalButtonArray> watch;
    std::shared_ptr<Modal> modal;
    {
        auto buttons = makeModalButtons({{"A", [&] { ran = true; }}});
        watch = buttons;
        // open() receives a copy of the pointer. When this scope ends the test's own reference
        // goes, and the array lives on only if the dialog holds one.
        modal = open(buttons);
    }
    ASSERT_FALSE(watch.expired());
    press(world, *testing::slotsOf(*modal)[0]);
    EXPECT_TRUE(ran);
}

TEST_F(GenericModalTest, AnArrayShrunkAfterShowMakesTheClickFail) {
    auto buttons = makeModalButtons({{"A"}, {"B"}});
    auto modal = open(buttons);
    // The array now has size 1, but the second slot still has its listener with index 1. Its click
    // finds 1 outside the range 0 to 0 and throws, which input dispatch logs; the close is never
    // reached.
    buttons->pop_back();
    press(world, *testing::slotsOf(*modal)[1]);
    EXPECT_EQ(world.errorLines(), std::vector<std::string>{"Exception in input handling: button 1 of a GenericModal "
                                                           "was clicked, but the caller's array now has only 1 "
                                                           "descriptions"});
    EXPECT_FALSE(modal->isDestroyed());
}

TEST_F(GenericModalTest, BadContentIsRejectedBeforeAnyLabelChanges) {
    struct NotGeneric : ModalContent {};
    // "Title" and "Body" are the texts written in the template, so finding them shows that the
    // content was refused before either label was set.
    auto expectUntouched = [&] {
        EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Title").text(), "Title");
        EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Body").text(), "Body");
    };
    // The typed null pointer keeps the call on the overload that takes content. Here the first
    // argument is the catalogue identifier, not a title.
    EXPECT_THROW(ModalManager::Show("Default", std::shared_ptr<const ModalContent>(), makeModalButtons({{"A"}})),
                 MissingContentError);
    expectUntouched();
    // Show threw, so there is no returned dialog to close, yet its object is already in the scene.
    // It is removed by path; otherwise the next check could read the labels of this older dialog.
    world.engine().destroy(*world.engine().find("Dialogs/Dialog"));
    world.engine().runFrame();

    EXPECT_THROW(ModalManager::Show("Default", std::make_shared<ModalContent>(), makeModalButtons({{"A"}})),
                 InvalidContentCastError);
    expectUntouched();
    world.engine().destroy(*world.engine().find("Dialogs/Dialog"));
    world.engine().runFrame();

    EXPECT_THROW(ModalManager::Show("Default", std::make_shared<NotGeneric>(), makeModalButtons({{"A"}})),
                 InvalidContentCastError);
    expectUntouched();
}

// Unlike bad content, a null button array is noticed late: the title and body are already replaced
// when the exception is thrown. Slot0 is visible because creation shows it, not because it was
// filled.
TEST_F(GenericModalTest, NoButtonArrayThrowsAfterTitleAndBody) {
    EXPECT_THROW(ModalManager::Show("T", "B", nullptr), MissingButtonsError);
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Title").text(), "T");
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Body").text(), "B");
    EXPECT_TRUE(world.object("Dialogs/Dialog/Slots/Slot0").isShown());
    EXPECT_FALSE(world.object("Dialogs/Dialog/Slots/Slot1").isShown());
}

TEST(GenericModalTemplate, BrokenTemplatesAreRefusedWhenLoaded) {
    // The text in root becomes the value of "root" in the file, which is why the JSON pointers in
    // place begin with /root.
    struct BadCase {
        const char* name;
        const char* root;
        const char* place;
        const char* message; // a part of it
    };
    // Positions count from 0, so the null in ["S", null] is reported at m_Buttons/1. In the last
    // case a Label does exist at S/Hidden/Text, but the search does not go below Hidden, because
    // that object is not shown.
    const BadCase cases[] = {
        {"no title",
         R"({"name": "D", "components": [{"type": "GenericModal", "m_Body": "L", "m_Buttons": ["S"]}],
             "children": [{"name": "L", "components": [{"type": "Label"}]},
                          {"name": "S", "components": [{"type": "Button", "onClick": []}, {"type": "Label"}]}]})",
         "/root/components/0/m_Title",
         "the field \"m_Title\" of GenericModal is missing; expected the path of an object that carries a Label"},
        {"null body",
         R"({"name": "D", "components": [{"type": "GenericModal", "m_Title": "L", "m_Body": null, "m_Buttons": ["S"]}],
             "children": [{"name": "L", "components": [{"type": "Label"}]},
                          {"name": "S", "components": [{"type": "Button"}, {"type": "Label"}]}]})",
         "/root/components/0/m_Body", "the field \"m_Body\" of GenericModal is not set"},
        {"no slots",
         R"({"name": "D", "components": [{"type": "GenericModal", "m_Title": "L", "m_Body": "L", "m_Buttons": []}],
             "children": [{"name": "L", "components": [{"type": "Label"}]}]})",
         "/root/components/0/m_Buttons",
         "the field \"m_Buttons\" of GenericModal is empty; expected at least one entry: the path of an object that "
         "carries a Button"},
        {"null slot",
         R"({"name": "D", "components": [{"type": "GenericModal", "m_Title": "L", "m_Body": "L",
             "m_Buttons": ["S", null]}],
             "children": [{"name": "L", "components": [{"type": "Label"}]},
                          {"name": "S", "components": [{"type": "Button"}, {"type": "Label"}]}]})",
         "/root/components/0/m_Buttons/1",
         "entry 1 of the field \"m_Buttons\" of GenericModal is not set; expected the path of an object that carries "
         "a Button"},
        {"slot without label",
         R"({"name": "D", "components": [{"type": "GenericModal", "m_Title": "L", "m_Body": "L", "m_Buttons": ["S"]}],
             "children": [{"name": "L", "components": [{"type": "Label"}]},
                          {"name": "S", "components": [{"type": "Button"}]}]})",
         "/root/components/0/m_Buttons/0", "has no Label on itself or on a shown descendant"},
        {"slot label only under a hidden object",
         R"({"name": "D", "components": [{"type": "GenericModal", "m_Title": "L", "m_Body": "L", "m_Buttons": ["S"]}],
             "children": [{"name": "L", "components": [{"type": "Label"}]},
                          {"name": "S", "components": [{"type": "Button"}], "children": [
                              {"name": "Hidden", "shown": false, "children": [
                                  {"name": "Text", "components": [{"type": "Label"}]}]}]}]})",
         "/root/components/0/m_Buttons/0", "has no Label on itself or on a shown descendant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        registerModalTypes(world.registry);
        world.addFile("bad.json", std::string(R"({"root": )") + c.root + "}");
        engine::DataSet data(world.registry, world.files, "media");
        try {
            (void)data.loadTemplate("bad.json");
            // Non-fatal, so the remaining cases still run when one template loads by mistake.
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& error) {
            EXPECT_EQ(error.file(), "bad.json");
            EXPECT_EQ(error.pointer(), c.place) << error.what();
            EXPECT_NE(error.message().find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(GenericModalTemplate, ASlotMayCarryItsOwnLabel) {
    World world;
    registerModalTypes(world.registry);
    // The slot starts with "shown": false and is accepted even so: the visibility rule applies to
    // descendants of the slot, not to the slot itself. Title and body may also name the same
    // label.
    world.addFile("ok.json", R"({"root": {"name": "D",
        "components": [{"type": "GenericModal", "m_Title": "L", "m_Body": "L", "m_Buttons": ["S"]}],
        "children": [{"name": "L", "components": [{"type": "Label"}]},
                     {"name": "S", "shown": false, "components": [{"type": "Button"}, {"type": "Label"}]}]}})");
    engine::DataSet data(world.registry, world.files, "media");
    EXPECT_NO_THROW((void)data.loadTemplate("ok.json"));
}

} // namespace
} // namespace tapes::modal
