/*
 * Checks the dialog catalogue in two ways: looking a template up by identifier, and loading
 * catalogues from JSON. The lookup cases fill a ModalDatabase by hand and call GetTemplate, so no
 * file is read. The loading tests share a fixture that adds JSON files to a world and loads them
 * through one DataSet, expecting either the entries or a DataError that names the file and place
 * at fault. The last test follows references from catalogue to template and back until the depth
 * limit stops them.
 */
#include "ui/modal/modal_database.h"

#include "ui/modal/modal_fixture.h"

#include "platform/engine/data_error.h"
#include "platform/engine/data_set.h"

#include <gtest/gtest.h>

namespace tapes::modal {
namespace {

using testing::Entry;

// An absent optional stands for a missing value, which differs from an empty string. In an entry
// it leaves the identifier or the template unset; in expected it means that GetTemplate returns
// null.
struct LookupCase {
    const char* name;
    std::vector<Entry> entries; // (identifier, template file)
    std::optional<std::string> identifier;
    std::optional<std::string> expected; // template file, or none
};

TEST(ModalDatabase, GetTemplateTakesTheFirstExactMatch) {
    const std::string a = "a.json", b = "b.json";
    // The search stops at the first equal identifier, even when that entry has no template: with
    // {Default, none} before {Default, b.json} the result is null, not b.json. Identifiers compare
    // like std::optional, so missing equals missing but not "".
    const LookupCase cases[] = {
        {"exact match", {{"Default", a}}, "Default", a},
        {"case differs", {{"default", a}}, "Default", std::nullopt},
        {"prefix only", {{"Default", a}}, "Defaul", std::nullopt},
        {"trailing space", {{"Default ", a}}, "Default", std::nullopt},
        {"later entry matches", {{"Other", a}, {"Default", b}}, "Default", b},
        {"first of two equal identifiers", {{"Default", a}, {"Default", b}}, "Default", a},
        {"first match without template hides a later one",
         {{"Default", std::nullopt}, {"Default", b}},
         "Default",
         std::nullopt},
        {"empty catalogue", {}, "Default", std::nullopt},
        {"two missing identifiers are equal", {{std::nullopt, a}}, std::nullopt, a},
        {"missing does not equal empty", {{"", a}}, std::nullopt, std::nullopt},
        {"empty does not equal missing", {{std::nullopt, a}, {"", b}}, "", b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDatabase database;
        for (const auto& [identifier, file] : c.entries) {
            ModalData entry;
            entry.identifier = identifier;
            // Without a file the entry's template pointer stays null. Otherwise an empty JSON
            // object is enough as content, because the checks below look at nothing but the
            // template's file name.
            if (file)
                entry.prefab = std::make_shared<const engine::Template>(*file, nlohmann::json::object());
            database.m_ModalData.push_back(entry);
        }
        engine::TemplateRef found = database.GetTemplate(c.identifier);
        if (c.expected) {
            // Fatal, since the next line dereferences the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->file(), *c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

class CatalogueData : public ::testing::Test {
protected:
    CatalogueData() {
        registerModalTypes(world.registry);
        // Catalogues in these tests refer to this template, so it has to be a file that loads; one
        // slot is enough.
        world.addFile("modal/generic.json", testing::genericTemplate(1));
    }
    // Creates the data set at the first call and returns the same one afterwards.
    // BadEntriesNameTheFileAndThePlace adds files between calls, so the set must also find files
    // added after it was built.
    engine::DataSet& data() {
        if (!m_data)
            m_data = std::make_unique<engine::DataSet>(world.registry, world.files, "media");
        return *m_data;
    }
    // Declared before m_data, so it is destroyed after the data set that was built from its
    // registry and files.
    testing::World world;

private:
    std::unique_ptr<engine::DataSet> m_data;
};

TEST_F(CatalogueData, LoadsEntriesInAuthoredOrderWithMissingParts) {
    // Entry 1 writes its nulls out, entry 2 leaves out the identifier and entry 3 leaves out both
    // fields. Null and absent must load alike.
    world.addFile("modal/db.json", R"({"type": "ModalDatabase", "m_ModalData": [
        {"identifier": "Default", "prefab": "modal/generic.json"},
        {"identifier": null, "prefab": null},
        {"prefab": "modal/generic.json"},
        {}]})");
    auto database = std::dynamic_pointer_cast<ModalDatabase>(data().loadAsset("modal/db.json"));
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->m_ModalData.size(), 4u);
    EXPECT_EQ(database->m_ModalData[0].identifier, "Default");
    ASSERT_NE(database->m_ModalData[0].prefab, nullptr);
    EXPECT_EQ(database->m_ModalData[0].prefab->file(), "modal/generic.json");
    EXPECT_FALSE(database->m_ModalData[1].identifier);
    EXPECT_EQ(database->m_ModalData[1].prefab, nullptr);
    EXPECT_FALSE(database->m_ModalData[2].identifier);
    EXPECT_EQ(database->m_ModalData[3].prefab, nullptr);
    // The entry without identifier and template comes first among the missing identifiers.
    EXPECT_EQ(database->GetTemplate(std::nullopt), nullptr);
}

TEST_F(CatalogueData, BadEntriesNameTheFileAndThePlace) {
    // name is also used to build the file name, and an empty place marks the case whose error
    // belongs to another file.
    struct BadCase {
        const char* name;
        const char* text;
        const char* place;
    };
    // The case "self" depends on its name: it is stored as modal/self.json, the very path its
    // second entry refers to. Renaming it would turn the loop into a reference to a file that does
    // not exist.
    const BadCase cases[] = {
        {"identifier not a string", R"({"type": "ModalDatabase", "m_ModalData": [{"identifier": 3}]})",
         "/m_ModalData/0/identifier"},
        {"unknown field", R"({"type": "ModalDatabase", "m_ModalData": [{"identifer": "Default"}]})",
         "/m_ModalData/0/identifer"},
        {"template file missing",
         R"({"type": "ModalDatabase", "m_ModalData": [{}, {"identifier": "A", "prefab": "modal/none.json"}]})", ""},
        {"template path leaves the data folder",
         R"({"type": "ModalDatabase", "m_ModalData": [{"identifier": "A", "prefab": "../x.json"}]})",
         "/m_ModalData/0/prefab"},
        {"self", // the catalogue lists itself as a template
         R"({"type": "ModalDatabase", "m_ModalData": [{"identifier": "A", "prefab": "modal/generic.json"},
                                                      {"identifier": "B", "prefab": "modal/self.json"}]})",
         "/m_ModalData/1/prefab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("modal/") + c.name + ".json";
        world.addFile(file, c.text);
        try {
            (void)data().loadAsset(file);
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& error) {
            if (std::string(c.place).empty()) {
                // A template that cannot be found is reported under its own path, not under the
                // catalogue that refers to it.
                EXPECT_EQ(error.file(), "modal/none.json");
            } else {
                EXPECT_EQ(error.file(), file);
                EXPECT_EQ(error.place(), c.place);
            }
        }
    }
}

TEST_F(CatalogueData, AChainOfCataloguesAndTemplatesStopsAtTheDepthLimit) {
    // c/1.json, a catalogue, names the template c/2.json, whose manager's catalogue is c/3.json, and so on.
    constexpr int kLength = 3000;
    // Odd numbers are catalogues and even numbers are templates. The last file refers to
    // c/3001.json, which is never added, so the limit has to be below kLength for the expected
    // error to appear.
    for (int i = 1; i <= kLength; ++i) {
        const std::string next = "c/" + std::to_string(i + 1) + ".json";
        world.addFile("c/" + std::to_string(i) + ".json",
                      i % 2 == 1 ? R"({"type": "ModalDatabase", "m_ModalData": [{"identifier": "A", "prefab": ")" +
                                       next + R"("}]})"
                                 : R"({"root": {"name": "M", "components": [{"type": "ModalManager",
                                                                             "m_ModalDatabase": ")" +
                                       next + R"("}]}})");
    }
    try {
        (void)data().loadAsset("c/1.json");
        FAIL() << "loaded";
    } catch (const engine::DataError& error) {
        // The error is placed in the last file still allowed, at its reference to the next. If the
        // limit were 10, c/10.json would be blamed for naming c/11.json as the 11th file. The
        // expected place lies in a ModalManager, which only even-numbered files have, so this text
        // fits an even limit only.
        EXPECT_EQ(std::string(error.what()),
                  "c/" + std::to_string(engine::kMaxReferenceDepth) +
                      ".json: /root/components/0/m_ModalDatabase (object \"M\"): the asset \"c/" +
                      std::to_string(engine::kMaxReferenceDepth + 1) + ".json\" would be the " +
                      std::to_string(engine::kMaxReferenceDepth + 1) +
                      "th file in one chain of template and asset references; a chain may be at most " +
                      std::to_string(engine::kMaxReferenceDepth) + " files long");
    }
}

} // namespace
} // namespace tapes::modal
