// The game's own data folder (data/ of the source tree) as the program reads it (app/listing.h): tests take the
// scenes, the episodes and the clips of the shipped game from here, never from a list of their own, so that a
// scene or an episode added to the data is tested like the others.
#pragma once

#include "app/listing.h"

#include <string>

namespace tapes::testing {

/// data/ of the source tree.
std::string shippedDataFolder();
/// Its listing, read once per test program (an ADD_FAILURE and an empty listing when the data is bad).
const app::DataListing& shippedData();

} // namespace tapes::testing
