// Command-line entry: argument parsing, locating data and media, wiring services, types and frontends.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::app {

struct Frontends;

/// The shared random generator's seed when none is given.
inline constexpr unsigned kDefaultSeed = 5489u;

/// The seed given as text, by the one rule of the command line's --seed and the page's ?seed=: digits only, 0 to
/// 4294967295. Nothing for any other text ("", "-1", "12abc", "4294967296"), rather than a number it might seem to
/// say.
[[nodiscard]] std::optional<unsigned> parseSeed(std::string_view text);

/// What parseSeed wants, for messages: "a whole number from 0 to 4294967295".
inline constexpr const char* kSeedRule = "a whole number from 0 to 4294967295";

/// Runs the `tapes` command with its arguments (without the program name). Returns the exit status:
/// 0 success, 1 a failed script or output that could not be written (`out` or `err` failed; a message goes to
/// `err` while it still takes one), 2 bad usage or bad data.
/// `frontends` says what the build has beyond the headless runner.
int runMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const Frontends& frontends);

} // namespace tapes::app
