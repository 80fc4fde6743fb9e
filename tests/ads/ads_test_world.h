// The ad manager's test bench: a World with the sandbox services behind an ad manager in an inline scene, the
// services' trace kept with the game time of every line, and helpers to read it.
#pragma once

#include "ads/ad_services.h"
#include "ads/ads_manger.h"
#include "platform/services/sandbox_profile.h"
#include "platform/services/sandbox_services.h"
#include "platform/services/service_recorder.h"
#include "platform/services/service_settings.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::ads::test {

/// The services' trace lines, each with the game time it was raised at.
class ServiceTrace {
public:
    struct Line {
        double time;
        std::string text;
    };

    explicit ServiceTrace(testing::World& world) {
        world.tracing.events().add([this, &world](const engine::TraceEvent& event) {
            if (event.kind == engine::TraceKind::Service)
                lines.push_back(Line{world.clock.now(), std::string(event.text)});
        });
    }

    std::vector<Line> lines;
};

/// A line without the service's closing note on what it did with the call ("(already loading)").
inline std::string withoutNote(const std::string& line) {
    if (!line.empty() && line.back() == ')') {
        const std::size_t open = line.rfind(" (");
        if (open != std::string::npos)
            return line.substr(0, open);
    }
    return line;
}

/// Made-up identifiers of the settings' forms: a key of 86 characters, a UUID, 16 hex digits.
inline std::string testKey() {
    return "Tk7Qw2Lp-" + std::string(77, 'q').replace(0, 12, "Zx9Vb4Nm3Rt6");
}
inline constexpr const char* kPushAppId = "0f3c9a2e-7b41-4d8e-a5c6-19e2b7d40f88";
inline constexpr const char* kBannerUnit = "3fa9c0d17e5b2a64";

class AdsManagerTest : public ::testing::Test {
protected:
    /// An AdsManger object; `extra` adds fields (", \"BanneradUnitId\": \"b\"").
    static std::string adsObject(const std::string& name = "Ads", const std::string& extra = "",
                                 const std::string& inter1 = "inter-1", const std::string& inter2 = "inter-2",
                                 const std::string& inter3 = "inter-3") {
        return R"({"name": ")" + name + R"(", "components": [{"type": "AdsManger", "maxInter1": ")" + inter1 +
               R"(", "maxInter2": ")" + inter2 + R"(", "maxInter3": ")" + inter3 +
               R"(", "RewardedadUnitId": "rewarded", "ironSourceId": "iron-app-key", "ironSourceInter1": "iron-1",
               "ironSourceInter2": "iron-2")" +
               extra + "}]}";
    }

    void TearDown() override { AdsManger::Instance.reset(); }

    /// Creates the sandbox services with `profileText` (a profile by name) and registers the ad types. Shows
    /// that fail are always answered by a failure event here: the sandbox's own bound is set out of reach, so
    /// that only the ad manager limits its repeats.
    void makeServices(const std::string& profileText) {
        services::SandboxTiming timing;
        timing.initLatency = 0.5;
        timing.loadLatency = 1.0;
        services::ProfileResult parsed = services::parseProfile(profileText, timing);
        ASSERT_TRUE(parsed.profile) << parsed.error;
        parsed.profile->showFailureLimit = 1000000;
        settings = services::parseServiceSettings(R"({"adServiceKey": ")" + testKey() + R"(", "pushAppId": ")" +
                                                      kPushAppId + R"(", "bannerAdUnitId": ")" + kBannerUnit + "\"}",
                                                  "services.json", [](std::string_view) { return std::nullopt; });
        sandboxes = services::makeSandboxServices(world.clock, world.tracing, *parsed.profile, timing.initLatency);
        sandboxes.keepRecords(); // the tests read the arguments the services were given
        sandboxes.followNetwork([this] { return !world.started() || engine().device().isNetworkReachable(); });
        bundle = makeAdServices(primary, secondary, push, settings);
        registerAdsTypes(world.registry, bundle);
    }

    /// One scene holding the ad manager, started; the ad manager has not touched a service yet.
    void startWith(const std::string& profileText, const std::string& adsExtra = "") {
        makeServices(profileText);
        world.addScene("launch", "[" + adsObject("Ads", adsExtra) + "]");
        world.start();
    }

    AdsManger& ads() { return *AdsManger::Instance; }
    engine::Engine& engine() { return world.engine(); }

    /// Where the trace stands now, for linesSince.
    [[nodiscard]] std::size_t mark() const { return serviceTrace.lines.size(); }
    /// The services' trace lines from `from` on, without their closing notes.
    [[nodiscard]] std::vector<std::string> linesSince(std::size_t from) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < serviceTrace.lines.size(); ++i)
            out.push_back(withoutNote(serviceTrace.lines[i].text));
        return out;
    }
    /// How many trace lines from `from` on read `text` (notes ignored).
    [[nodiscard]] int count(const std::string& text, std::size_t from = 0) const {
        int n = 0;
        for (const auto& line : linesSince(from))
            n += line == text ? 1 : 0;
        return n;
    }
    /// Game times of the trace lines that read exactly `text` (with any note: the call was not carried out).
    [[nodiscard]] std::vector<double> timesOf(const std::string& text) const {
        std::vector<double> out;
        for (const auto& line : serviceTrace.lines)
            if (line.text == text)
                out.push_back(line.time);
        return out;
    }
    /// Runs frames for `seconds` of game time, but stops with a failure once more than `limit` trace lines have
    /// come since `from`: an endless exchange of failures and repeats then fails the test instead of running
    /// away (it can grow threefold every frame).
    void advanceWatching(double seconds, std::size_t from, std::size_t limit = 200) {
        const double until = engine().now() + seconds;
        while (engine().now() < until) {
            engine().runFrame();
            if (serviceTrace.lines.size() - from > limit) {
                ADD_FAILURE() << "more than " << limit << " service calls and events: the repeats do not stop";
                return;
            }
        }
    }
    /// For each line `failure`, the seconds until the next line `retry` after it.
    [[nodiscard]] std::vector<double> delaysBetween(const std::string& failure, const std::string& retry) const {
        std::vector<double> out;
        for (std::size_t i = 0; i < serviceTrace.lines.size(); ++i) {
            if (serviceTrace.lines[i].text != failure)
                continue;
            for (std::size_t j = i + 1; j < serviceTrace.lines.size(); ++j) {
                if (serviceTrace.lines[j].text == retry) {
                    out.push_back(serviceTrace.lines[j].time - serviceTrace.lines[i].time);
                    break;
                }
            }
        }
        return out;
    }

    testing::World world;
    ServiceTrace serviceTrace{world};
    services::ServiceSettings settings;
    services::SandboxServices sandboxes;
    /// The three services of `sandboxes`, by name.
    std::shared_ptr<services::SandboxPrimaryAdService>& primary = sandboxes.primary;
    std::shared_ptr<services::SandboxSecondaryAdService>& secondary = sandboxes.secondary;
    std::shared_ptr<services::SandboxPushService>& push = sandboxes.push;
    std::shared_ptr<AdServices> bundle;
};

} // namespace tapes::ads::test
