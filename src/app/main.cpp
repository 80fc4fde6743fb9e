// The `tapes` command: `tapes run --headless [...]` runs the headless runner; `tapes play` the desktop player.
#include "app/app.h"
#include "app/frontends.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tapes::app::runMain(args, std::cin, std::cout, std::cerr, tapes::app::builtFrontends());
}
