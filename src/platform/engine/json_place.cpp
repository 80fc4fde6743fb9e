/*
 * Finds line and column by scanning from the start of the text, and escapes keys for JSON
 * pointers.
 */
#include "platform/engine/json_place.h"

namespace tapes::engine {

TextPosition positionOf(std::string_view text, std::size_t offset) {
    TextPosition position;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else {
            ++position.column;
        }
    }
    return position;
}

// One pass, so the '~' written for a '/' is not escaped again: "a/b~" becomes "a~1b~0".
std::string jsonPointerToken(std::string_view key) {
    std::string token;
    for (char c : key) {
        if (c == '~')
            token += "~0";
        else if (c == '/')
            token += "~1";
        else
            token += c;
    }
    return token;
}

} // namespace tapes::engine
