/*
 * Finds the shipped game's data and media folders in the source tree and lists them on first use,
 * turning an exception into a test failure.
 */
#include "support/shipped_data.h"

#include <gtest/gtest.h>

#include <exception>

namespace tapes::testing {

std::string shippedDataFolder() {
    return std::string(TAPES_SOURCE_DIR) + "/data";
}

const app::DataListing& shippedData() {
    // The failure falls on the test that asks first; later ones get the stored empty listing.
    static const app::DataListing listing = [] {
        try {
            return app::listDataFolder(shippedDataFolder(), std::string(TAPES_SOURCE_DIR) + "/media");
        } catch (const std::exception& error) {
            ADD_FAILURE() << "cannot list the shipped data: " << error.what();
            return app::DataListing{};
        }
    }();
    return listing;
}

} // namespace tapes::testing
