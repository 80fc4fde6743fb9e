// Opens web links in a new browser tab, without giving the opened page a handle on this one (noopener).
#pragma once

#include "platform/engine/web_link_opener.h"

namespace tapes::web {

class BrowserLinkOpener final : public engine::WebLinkOpener {
public:
    /// window.open(url, "_blank", "noopener"). A browser gives no answer for a noopener tab (nor for a blocked
    /// popup), so this returns true once the link is handed over.
    bool open(const std::string& url) override;
};

} // namespace tapes::web
