// The registry of bound names: a name or a C++ type registered twice is refused in every build.
#include "platform/engine/controls.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tapes::engine {
namespace {

/// `registerAgain` must throw std::logic_error whose message is `message`.
template <class F> void expectRefused(F&& registerAgain, const std::string& message) {
    try {
        registerAgain();
        FAIL() << "registered twice without an error";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(Registry, ANameRegisteredTwiceThrowsAndKeepsTheFirstType) {
    Registry registry;
    const TypeInfo& first = registry.add<Button>("Button");
    expectRefused([&] { registry.add<Label>("Button"); }, "the type name Button is registered twice");
    EXPECT_EQ(registry.find("Button"), &first);
    EXPECT_EQ(registry.find(typeid(Label)), nullptr) << "nothing of the refused registration stays";
}

TEST(Registry, ATypeRegisteredUnderASecondNameThrows) {
    Registry registry;
    registry.add<Button>("Button");
    expectRefused([&] { registry.add<Button>("Knob"); },
                  "the C++ type registered as Button is registered again as Knob");
    EXPECT_EQ(registry.find("Knob"), nullptr);
}

TEST(Registry, AFolderRegisteringItsTypesTwiceIsRefused) {
    Registry registry;
    registerEngineTypes(registry);
    EXPECT_THROW(registerEngineTypes(registry), std::logic_error);
}

} // namespace
} // namespace tapes::engine
