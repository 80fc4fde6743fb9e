/*
 * Checks the text that describeOpenDialogs builds from the engine's scene: path, quoted title,
 * labels of the shown buttons, and a mark for hidden dialogs.
 */
#include "ui/modal/open_dialogs.h"

#include "ui/modal/modal_fixture.h"

#include <gtest/gtest.h>

namespace tapes::modal {
namespace {

using testing::World;

TEST(OpenDialogs, OneLinePerDialogWithTitleAndShownButtons) {
    World world;
    testing::setUpDialogs(world);
    world.addFile("modal/plain.json", R"({"root": {"name": "Plain", "components": [{"type": "GenericModal",
        "m_Title": "T", "m_Body": "T", "m_Buttons": ["B"]}], "children": [
        {"name": "T", "components": [{"type": "Label"}]},
        {"name": "B", "components": [{"type": "Button"}, {"type": "Label", "text": "x"}]}]}})");
    world.start();
    EXPECT_TRUE(describeOpenDialogs(world.engine()).empty());

    // The quotes and the newline in this title must come out escaped, keeping the description on
    // one line.
    ModalManager::Show("Say \"hi\"\n", "", makeModalButtons({{"Yes"}, {"No"}}));
    ModalManager::Show("Empty", "", makeModalButtons({}));
    world.object("Dialogs").children()[1]->children()[2]->children()[0]->hide(); // slot 0 of the second
    // Siblings sharing a name are told apart by position: the first keeps the plain path, the
    // second gets "#2".
    EXPECT_EQ(describeOpenDialogs(world.engine()),
              (std::vector<std::string>{"Dialogs/Dialog: title \"Say \\\"hi\\\"\\n\", buttons \"Yes\", \"No\"",
                                        "Dialogs/Dialog#2: title \"Empty\", buttons none"}));

    // Hiding the parent keeps both dialogs listed with their titles, but "Yes" and "No" no longer
    // count as shown.
    world.object("Dialogs").hide();
    EXPECT_EQ(describeOpenDialogs(world.engine()),
              (std::vector<std::string>{"Dialogs/Dialog: title \"Say \\\"hi\\\"\\n\", buttons none, hidden",
                                        "Dialogs/Dialog#2: title \"Empty\", buttons none, hidden"}));
}

} // namespace
} // namespace tapes::modal
