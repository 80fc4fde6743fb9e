// Opens a web link outside the program (the user's browser), or records it when there is no desktop.
#pragma once

#include <string>
#include <vector>

namespace tapes::engine {

/// Hands a link to whatever shows web pages. The engine checks the scheme (http/https only) before calling.
class WebLinkOpener {
public:
    virtual ~WebLinkOpener() = default;
    /// Returns false when the link could not be handed over (no opener installed, spawn failed).
    virtual bool open(const std::string& url) = 0;
};

/// Where no program shows web pages (headless): takes every link and keeps none. The engine's trace line for an
/// opened link ("link: URL") is its only record, so a run of any length holds nothing for its links.
class HeadlessWebLinkOpener final : public WebLinkOpener {
public:
    bool open(const std::string&) override { return true; }
};

/// Keeps every link it is asked to open (tests).
class RecordingWebLinkOpener final : public WebLinkOpener {
public:
    bool open(const std::string& url) override {
        m_opened.push_back(url);
        return true;
    }
    [[nodiscard]] const std::vector<std::string>& opened() const { return m_opened; }

private:
    std::vector<std::string> m_opened;
};

} // namespace tapes::engine
