/*
 * Accepts only http and https links that name a host, and hands the accepted ones to the current
 * opener. openWebLink checks a link with isWebLink first, then reports the outcome through
 * onOpened or onRefused, whichever applies and is set.
 */
#include "platform/engine/device.h"

#include <cctype>

namespace tapes::engine {

Device::Device() : m_opener(std::make_shared<HeadlessWebLinkOpener>()) {}

bool Device::isWebLink(std::string_view url, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    std::string_view rest;
    auto startsWithNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size())
            return false;
        // Only the link is lowered, so the prefix must be given in lower case. The cast matters
        // because tolower is undefined for negative char values.
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        rest = url.substr(prefix.size());
        return true;
    };
    if (!startsWithNoCase("https://") && !startsWithNoCase("http://"))
        return fail("only http and https links are opened");
    // The host sits after any "user@" and before any ":port", path, query or fragment.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' counts: an authority of "a@b@c:80" leaves "c:80".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty() || authority[0] == ':')
        return fail("the link has no host");
    // Bytes above 0x7f pass; as signed chars they would be negative and refused here.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f)
            return fail("the link contains whitespace or control characters");
    return true;
}

bool Device::openWebLink(std::string_view url) {
    std::string reason;
    const std::string link(url);
    if (!isWebLink(url, &reason)) {
        if (onRefused)
            onRefused(link, reason);
        return false;
    }
    if (!m_opener->open(link)) {
        if (onRefused)
            onRefused(link, "no program could open it");
        return false;
    }
    if (onOpened)
        onOpened(link);
    return true;
}

} // namespace tapes::engine
