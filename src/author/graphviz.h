// Drawing a Graphviz graph: src/author/CMakeLists.txt compiles graphviz_dot.cpp (runs Graphviz's dot) where the
// build can start programs, graphviz_none.cpp where it cannot (the WebAssembly runner).
#pragma once

#include <optional>
#include <string>

namespace tapes::author {

/// `dot -Tsvg` on `dotText`: the SVG, or nothing with `error` set (dot not installed, dot failed, no programs).
[[nodiscard]] std::optional<std::string> drawWithDot(const std::string& dotText, std::string& error);

} // namespace tapes::author
