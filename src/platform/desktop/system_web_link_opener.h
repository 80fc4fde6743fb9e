// Opens web links in the user's browser through the desktop's opener program (xdg-open).
#pragma once

#include "platform/engine/web_link_opener.h"

#include <string>

namespace tapes::desktop {

/// Starts the opener program directly, never through a shell, with the link as its one argument. Does not wait
/// for the opener or the browser: a detached thread reaps the opener when it exits, so no zombie is left behind.
class SystemWebLinkOpener final : public tapes::engine::WebLinkOpener {
public:
    /// `program` is looked up on PATH, or used as a path when it contains a '/'.
    explicit SystemWebLinkOpener(std::string program = "xdg-open");

    /// False, and nothing started, for a link that is empty, begins with '-' (the opener could take it for an
    /// option) or holds a NUL byte; false when the program cannot be started (not found, not executable).
    bool open(const std::string& url) override;

private:
    std::string m_program;
};

} // namespace tapes::desktop
