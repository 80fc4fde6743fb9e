// Builds that cannot start programs (the WebAssembly runner): no drawing, and why.
#include "author/graphviz.h"

namespace tapes::author {

std::optional<std::string> drawWithDot(const std::string& /*dotText*/, std::string& error) {
    error = "this build cannot run Graphviz's dot (it runs no other program); tapes graph without --svg prints "
            "the graph for dot to draw";
    return std::nullopt;
}

} // namespace tapes::author
