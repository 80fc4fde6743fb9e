// Editing a UTF-8 line of text as typed in a text field.
#pragma once

#include <string>

namespace tapes::desktop {

/// Removes the last code point (all its bytes). Returns false when the text is empty.
bool removeLastCodePoint(std::string& text);

} // namespace tapes::desktop
