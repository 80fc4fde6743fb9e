// Command-line entry: argument parsing, locating data and media, wiring services, types and frontends.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tapes::app {

struct Frontends;

/// Runs the `tapes` command with its arguments (without the program name). Returns the exit status:
/// 0 success, 1 a failed script, 2 bad usage or bad data.
/// `frontends` says what the build has beyond the headless runner.
int runMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const Frontends& frontends);

} // namespace tapes::app
