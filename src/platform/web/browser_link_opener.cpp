/*
 * Opens a link by calling the page's window.open through Emscripten's val, without awaiting an
 * answer.
 */
#include "platform/web/browser_link_opener.h"

#include <emscripten/val.h>

namespace tapes::web {

bool BrowserLinkOpener::open(const std::string& url) {
    emscripten::val::global("window").call<void>("open", url, std::string("_blank"), std::string("noopener"));
    return true;
}

} // namespace tapes::web
