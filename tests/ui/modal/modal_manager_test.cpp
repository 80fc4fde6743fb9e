/*
 * Checks which manager, template and content type ModalManager::Show ends up using, and what it
 * leaves in the scene when one of them fails. The tests build their own World, let
 * testing::setUpDialogs supply scene, catalogue and template, replace files where needed, and only
 * then call start(). The active manager is held in the static ModalManager::s_Instance, which
 * outlives a single World. Failures come in two kinds: an identifier without a template logs and
 * returns null, while the other failures throw.
 */
#include "ui/modal/modal_manager.h"

#include "ui/modal/generic_modal.h"
#include "ui/modal/modal_errors.h"
#include "ui/modal/modal_fixture.h"

#include <gtest/gtest.h>

namespace tapes::modal {
namespace {

using testing::World;

// Counts direct children only, so an open dialog counts once however deeply its template nests.
std::size_t childCount(World& world, const std::string& path) {
    return world.object(path).children().size();
}

TEST(ModalManager, ShowOpensTheDefaultDialogUnderTheManagersObject) {
    World world;
    testing::setUpDialogs(world);
    world.start();
    ASSERT_EQ(ModalManager::s_Instance.get(), &world.component<ModalManager>("Dialogs"));

    auto modal = ModalManager::Show("Hello", "World", makeModalButtons({{"OK"}}));

    ASSERT_NE(modal, nullptr);
    // Has to be an ASSERT: the next line indexes children()[0], which must not run on an empty
    // list.
    ASSERT_EQ(childCount(world, "Dialogs"), 1u);
    EXPECT_EQ(modal->object(), world.object("Dialogs").children()[0].get());
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Title").text(), "Hello");
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Body").text(), "World");
    EXPECT_TRUE(world.errorLines().empty());
}

TEST(ModalManager, MissingTemplatesAreLoggedAndCreateNothing) {
    struct MissCase {
        const char* name;
        std::vector<testing::Entry> entries;
        std::optional<std::string> defaultIdentifier;
        std::string identifierInMessage;
    };
    // Four ways for a lookup to miss. "default" does not match "Default", so case counts. In the
    // second case the search stops at the first "Default", which has no template, and never falls
    // through to the usable one. In the last, an unset identifier is not treated as equal to the
    // entry named "", and the log line shows nothing after "identifier: ".
    const MissCase cases[] = {
        {"identifiers compare exactly", {{"default", "modal/generic.json"}}, "Default", "Default"},
        {"first match without template",
         {{"Default", std::nullopt}, {"Default", "modal/generic.json"}},
         "Default",
         "Default"},
        {"empty catalogue", {}, "Default", "Default"},
        {"missing default identifier", {{"", "modal/generic.json"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        testing::setUpDialogs(world);
        // Takes the place of the catalogue set up one line earlier, so it must come after
        // setUpDialogs and before start(). The default identifier is set on the component itself,
        // which can be fetched only once the scene is running.
        world.addFile("modal/db.json", testing::catalogue(c.entries));
        world.start();
        world.component<ModalManager>("Dialogs").m_DefaultIdentifier = c.defaultIdentifier;

        EXPECT_EQ(ModalManager::Show("T", "B", makeModalButtons({})), nullptr);
        EXPECT_EQ(
            ModalManager::Show(c.defaultIdentifier, std::make_shared<GenericModalContent>(), makeModalButtons({})),
            nullptr);

        const std::string message =
            "Error! Failed to get a modal prefab with the identifier: " + c.identifierInMessage +
            ". Ensure that the identifier matches the one in the database";
        // Both overloads report the same line, hence the message twice: one from the title and
        // body form, one from the form with an explicit identifier.
        EXPECT_EQ(world.errorLines(), (std::vector<std::string>{message, message}));
        EXPECT_EQ(childCount(world, "Dialogs"), 0u);
    }
}

TEST(ModalManager, TheManagerEnabledLastIsActiveAndAnyDisableClearsIt) {
    World world;
    testing::setUpDialogs(world, R"([
        {"name": "First", "components": [{"type": "ModalManager", "m_ModalDatabase": "modal/db.json"}]},
        {"name": "Second", "components": [{"type": "ModalManager", "m_ModalDatabase": "modal/db.json"}]}])");
    world.start();
    // Objects enable in scene order, so Second registers after First and replaces it.
    EXPECT_EQ(ModalManager::s_Instance.get(), &world.component<ModalManager>("Second"));

    ASSERT_NE(ModalManager::Show("T", "B", makeModalButtons({})), nullptr);
    EXPECT_EQ(childCount(world, "First"), 0u);
    EXPECT_EQ(childCount(world, "Second"), 1u);

    world.object("First").hide(); // the first manager's disable clears the reference, though Second is active
    EXPECT_EQ(ModalManager::s_Instance, nullptr);
    EXPECT_THROW(ModalManager::Show("T", "B", makeModalButtons({})), NoActiveModalManagerError);
    EXPECT_EQ(childCount(world, "First"), 0u);
    // Losing the active reference does not close what is already open: Second keeps the dialog
    // from the earlier Show, and the throwing call adds none.
    EXPECT_EQ(childCount(world, "Second"), 1u);

    world.object("First").show(); // enabling again makes First the active one
    EXPECT_EQ(ModalManager::s_Instance.get(), &world.component<ModalManager>("First"));
}

// An object that starts hidden never enables its manager, so nothing registers. This case throws
// and logs nothing, unlike an unknown identifier.
TEST(ModalManager, BothShowsThrowWithoutAnActiveManager) {
    World world;
    testing::setUpDialogs(world, R"([{"name": "Dialogs", "shown": false, "components": [
        {"type": "ModalManager", "m_ModalDatabase": "modal/db.json"}]}])");
    world.start();
    EXPECT_THROW(ModalManager::Show("T", "B", makeModalButtons({})), NoActiveModalManagerError);
    EXPECT_THROW(ModalManager::Show("Default", std::make_shared<GenericModalContent>(), makeModalButtons({})),
                 NoActiveModalManagerError);
    EXPECT_EQ(childCount(world, "Dialogs"), 0u);
    EXPECT_TRUE(world.errorLines().empty());
}

TEST(ModalManager, DomainResetClearsTheActiveManagerBeforeTheFirstScene) {
    World before;
    testing::setUpDialogs(before);
    before.start();
    ASSERT_NE(ModalManager::s_Instance, nullptr);

    // The first World is still alive and its manager still registered. With no manager in this
    // scene to overwrite the static, only the startup hook can clear it.
    World next; // a run whose scene has no manager
    registerModalTypes(next.registry);
    next.addScene("empty", "[]");
    // Guards the back() call below, which is undefined on an empty container.
    ASSERT_FALSE(next.registry.startupHooks().empty());
    EXPECT_EQ(next.registry.startupHooks().back().first, "ModalManager.DomainReset");
    next.start();
    EXPECT_EQ(ModalManager::s_Instance, nullptr);
}

// The manager does become active here, so Show gets past the active-manager check and fails on the
// absent catalogue instead.
TEST(ModalManager, AManagerWithoutCatalogueThrowsBeforeCreatingAnything) {
    World world;
    testing::setUpDialogs(world, R"([{"name": "Dialogs", "components": [{"type": "ModalManager"}]}])");
    world.start();
    EXPECT_THROW(ModalManager::Show("T", "B", makeModalButtons({})), MissingModalDatabaseError);
    EXPECT_EQ(childCount(world, "Dialogs"), 0u);
}

TEST(ModalManager, ATemplateRootWithoutModalLeavesItsCopyAndThrows) {
    World world;
    testing::setUpDialogs(world);
    world.addFile("modal/plain.json", R"({"root": {"name": "Plain", "components": [{"type": "Image"}]}})");
    world.addFile("modal/db.json", testing::catalogue({{"Default", "modal/plain.json"}}));
    world.start();
    EXPECT_THROW(ModalManager::Show("T", "B", makeModalButtons({})), MissingModalComponentError);
    // Destruction takes effect when a frame runs, so checking after one shows that the copy really
    // stays and is not merely awaiting removal.
    world.engine().runFrame();
    EXPECT_NE(world.engine().find("Dialogs/Plain"), nullptr);
}

TEST(ModalManager, ContentOfTheWrongKindThrowsAndTheCopyStaysUnfilled) {
    class OtherContent : public ModalContent {};
    World world;
    testing::setUpDialogs(world);
    world.start();
    EXPECT_THROW(ModalManager::Show("Default", std::make_shared<OtherContent>(), makeModalButtons({{"A"}})),
                 InvalidContentCastError);
    world.engine().runFrame();
    ASSERT_EQ(childCount(world, "Dialogs"), 1u);
    // "Title" is the template's own text; its survival shows that the cast fails before the title
    // label is written.
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Title").text(), "Title");
}

TEST(ModalManager, ContentIsPassedOnUnchangedToTheDialog) {
    // A subclass of GenericModalContent is accepted, so the dialog's cast does not demand the
    // exact type.
    struct TaggedContent : GenericModalContent {};
    World world;
    testing::setUpDialogs(world);
    world.start();
    auto content = std::make_shared<TaggedContent>();
    content->Title = "Tagged"; // Body left unset: shown as empty
    ASSERT_NE(ModalManager::Show("Default", content, makeModalButtons({})), nullptr);
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Title").text(), "Tagged");
    EXPECT_EQ(world.component<engine::Label>("Dialogs/Dialog/Body").text(), "");
}

TEST(ModalManager, EachShowOpensAnIndependentDialog) {
    World world;
    testing::setUpDialogs(world);
    world.start();
    auto first = ModalManager::Show("One", "", makeModalButtons({{"OK"}}));
    auto second = ModalManager::Show("Two", "", makeModalButtons({{"OK"}}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(childCount(world, "Dialogs"), 2u);
    EXPECT_EQ(first->object()->parent(), second->object()->parent());

    first->Close();
    first->Close(); // twice in one event: one destruction
    world.engine().runFrame();
    // The handle stays usable after the dialog is gone, which lets an opener ask whether it was
    // closed.
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_FALSE(second->isDestroyed());
    ASSERT_EQ(childCount(world, "Dialogs"), 1u);
    EXPECT_EQ(world.object("Dialogs").children()[0].get(), second->object());
    // Casting to a reference makes a dialog of another type throw std::bad_cast instead of
    // yielding a null pointer to dereference.
    EXPECT_EQ(dynamic_cast<GenericModal&>(*second).m_Title->text(), "Two");
    first->Close(); // a closed dialog held by its opener: nothing left to do
    world.engine().runFrame();
    EXPECT_EQ(childCount(world, "Dialogs"), 1u);
    EXPECT_TRUE(world.errorLines().empty());
}

TEST(ModalManager, TheDefaultIdentifierIsReadAtEachShow) {
    World world;
    testing::setUpDialogs(world);
    world.addFile("modal/other.json", testing::genericTemplate(1, "Other"));
    world.addFile("modal/db.json",
                  testing::catalogue({{"Default", "modal/generic.json"}, {"Alternative", "modal/other.json"}}));
    world.start();
    ASSERT_NE(ModalManager::Show("T", "B", makeModalButtons({})), nullptr);
    // Changed between two calls with no restart: the first dialog comes from generic.json, the
    // second from other.json, whose root is named "Other".
    world.component<ModalManager>("Dialogs").m_DefaultIdentifier = "Alternative";
    ASSERT_NE(ModalManager::Show("T", "B", makeModalButtons({})), nullptr);
    const auto& dialogs = world.object("Dialogs").children();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0]->name(), "Dialog");
    EXPECT_EQ(dialogs[1]->name(), "Other");
}

TEST(ModalManager, DialogsGoWithTheManagersObject) {
    World world;
    testing::setUpDialogs(world);
    world.start();
    auto modal = ModalManager::Show("T", "B", makeModalButtons({{"OK"}}));
    ASSERT_NE(modal, nullptr);
    // Takes the manager and its child dialog together; the handle then reports destroyed, and the
    // static is cleared as on a disable.
    world.engine().destroy(world.object("Dialogs"));
    world.engine().runFrame();
    EXPECT_TRUE(modal->isDestroyed());
    EXPECT_EQ(ModalManager::s_Instance, nullptr);
}

} // namespace
} // namespace tapes::modal
