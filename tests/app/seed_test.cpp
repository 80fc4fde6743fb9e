// The seed's one rule, shared by the command line's --seed and the browser page's ?seed= (which hands the game
// the text as typed).
#include "app/app.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Seed, DigitsOnlyFromZeroTo4294967295) {
    const struct {
        const char* text;
        std::optional<unsigned> seed;
    } cases[] = {
        {"0", 0u},
        {"5489", 5489u},
        {"0000000042", 42u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"9999999999", std::nullopt}, // the page once started with it silently
        {"18446744073709551617", std::nullopt},
        {"00000000001", std::nullopt}, // eleven digits
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"12abc", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tapes::app::parseSeed(c.text), c.seed);
    }
}

} // namespace
