#include "platform/desktop/text_edit.h"

namespace tapes::desktop {

bool removeLastCodePoint(std::string& text) {
    if (text.empty())
        return false;
    std::size_t end = text.size() - 1;
    // Continuation bytes are 10xxxxxx; stop at the lead byte (or after at most three continuations, so bad
    // input still loses only a few bytes).
    int continuations = 0;
    while (end > 0 && continuations < 3 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) {
        --end;
        ++continuations;
    }
    text.erase(end);
    return true;
}

} // namespace tapes::desktop
