// The device: which web links are opened, how an opened or refused link shows, reachability and random.
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/web_link_opener.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
using tapes::testing::World;
using Lines = std::vector<std::string>;

// Runs a table of links through the device's filter, then follows an accepted link to an opener
// and on to the trace, and a refused one to the error lines. The table feeds isWebLink alone; the
// tests after it go through openWebLink, where an opener installed with setWebLinkOpener still
// decides whether an accepted link counts as opened. The last two tests need no world: one uses a
// bare device with its default opener, the other two random generators with one seed.
struct LinkCase {
    const char* url;
    bool accepted;
    const char* reason; // when refused
};

// Rows are grouped by expected outcome, and some also fix which reason wins. The row with a
// leading space breaks the whitespace rule too, yet expects the scheme reason, so the scheme must
// be judged first. The last rows show that a port or a user name alone does not make a host.
const LinkCase kLinks[] = {
    {"https://play.google.com/store/apps/details?id=com.example.tapes", true, ""},
    {"http://example.com", true, ""},
    {"HTTPS://EXAMPLE.COM/Path", true, ""},
    {"hTtP://example.com:8080/a?b=c#d", true, ""},
    {"https://user@example.com/", true, ""},
    {"ftp://example.com/file", false, "only http and https links are opened"},
    {"javascript:alert(1)", false, "only http and https links are opened"},
    {"file:///etc/passwd", false, "only http and https links are opened"},
    {"mailto:someone@example.com", false, "only http and https links are opened"},
    {"httpx://example.com", false, "only http and https links are opened"},
    {"http:/example.com", false, "only http and https links are opened"},
    {" https://example.com", false, "only http and https links are opened"},
    {"", false, "only http and https links are opened"},
    {"https://example.com/a b", false, "the link contains whitespace or control characters"},
    {"https://example.com/\t", false, "the link contains whitespace or control characters"},
    {"https://example.com/\n--flag", false, "the link contains whitespace or control characters"},
    {"https://example.com/\x7f", false, "the link contains whitespace or control characters"},
    {"https://example.com/\x01", false, "the link contains whitespace or control characters"},
    {"https://", false, "the link has no host"},
    {"http:///path", false, "the link has no host"},
    {"https://?q=1", false, "the link has no host"},
    {"https://#top", false, "the link has no host"},
    {"https://:443/", false, "the link has no host"},
    {"https://user@/", false, "the link has no host"},
};

TEST(Device, OpensOnlyHttpAndHttpsLinksWithAHost) {
    for (const auto& link : kLinks) {
        SCOPED_TRACE(link.url);
        // Declared inside the loop so that the reason of one refused link cannot pass for the next
        // one's; an accepted link must leave it empty.
        std::string reason;
        EXPECT_EQ(engine::Device::isWebLink(link.url, &reason), link.accepted);
        EXPECT_EQ(reason, link.reason);
    }
}

TEST(Device, AnOpenedLinkIsRecordedAndTracedARefusedOneLogged) {
    World world;
    world.addScene("s", "[]");
    auto& eng = world.start();
    // The test keeps its own pointer to the opener so it can ask afterwards what reached it. The
    // refused link must be missing there, since the filter stops it before the opener is asked.
    auto opener = std::make_shared<engine::RecordingWebLinkOpener>();
    eng.device().setWebLinkOpener(opener);

    EXPECT_TRUE(eng.device().openWebLink("https://example.com/tapes"));
    EXPECT_FALSE(eng.device().openWebLink("javascript:alert(1)"));
    EXPECT_EQ(opener->opened(), (Lines{"https://example.com/tapes"}));
    EXPECT_EQ(world.trace.back(), "link: https://example.com/tapes");
    EXPECT_EQ(world.errorLines(),
              (Lines{"Refused to open the link \"javascript:alert(1)\": only http and https links are opened"}));
}

TEST(Device, ALinkNoProgramCouldOpenIsReported) {
    class Failing final : public engine::WebLinkOpener {
    public:
        // The link used here passes the filter, so the refusal comes from this false. The device
        // must return false as well and log the opener's failure in the same form as a filtered
        // link.
        bool open(const std::string&) override { return false; }
    };
    World world;
    world.addScene("s", "[]");
    auto& eng = world.start();
    eng.device().setWebLinkOpener(std::make_shared<Failing>());
    EXPECT_FALSE(eng.device().openWebLink("https://example.com"));
    EXPECT_EQ(world.errorLines(),
              (Lines{"Refused to open the link \"https://example.com\": no program could open it"}));
    EXPECT_EQ(world.trace, (Lines{"scene: 0 s"})) << "nothing traced as opened";
}

TEST(Device, TheDefaultOpenerTakesLinksHeadlessAndKeepsNone) {
    engine::Device device;
    std::vector<std::string> opened;
    device.onOpened = [&](const std::string& link) { opened.push_back(link); };
    EXPECT_TRUE(device.openWebLink("http://example.com"));
    EXPECT_NE(dynamic_cast<engine::HeadlessWebLinkOpener*>(&device.webLinkOpener()), nullptr)
        << "a long run must not keep every link it opened";
    EXPECT_EQ(opened, (Lines{"http://example.com"}));
    EXPECT_TRUE(device.isNetworkReachable());
    device.setNetworkReachable(false);
    EXPECT_FALSE(device.isNetworkReachable());
}

TEST(Random, IsUniformOverZeroToOneAndRepeatsForASeed) {
    engine::Random a(42);
    engine::Random b(42);
    double sum = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const float value = a.value();
        ASSERT_EQ(value, b.value());
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        sum += value;
    }
    // The mean of 10000 uniform draws has a standard error of about 0.289 / 100 = 0.003, so a
    // tolerance of 0.02 leaves ample room while still catching a skewed range.
    EXPECT_NEAR(sum / 10000.0, 0.5, 0.02);
}

} // namespace
