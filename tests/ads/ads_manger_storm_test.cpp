// A scene holding an ad manager, entered again and again (menu <-> scene), with a unit that never works: every
// entry makes one more ad manager on the same services. The ad traffic of one game second and the timers
// queued must stay what they are after the first few entries, however many came before.
#include "ads_test_world.h"

#include <algorithm>
#include <map>

namespace tapes::ads::test {
namespace {

struct StormCase {
    const char* name;
    bool keptManager;    ///< a kept ad manager in the launch scene as well (as the shipped data has)
    std::string profile; ///< the sandbox profile: which unit never works
};

void PrintTo(const StormCase& c, std::ostream* os) {
    *os << c.name;
}

/// `outcome` for the first `n` loads of `unit`: as good as for ever in a run of this length.
std::string always(const std::string& unit, const std::string& outcome, int n = 2000) {
    std::string script = unit + "=" + outcome;
    for (int i = 1; i < n; ++i)
        script += "," + outcome;
    return script;
}

/// The bounds the storm must stay under, for 1 or 200 entries alike. Ad lines: a few service calls and events
/// for each ad manager in play (the current scene's, the kept one, `Instance`), never one more per earlier
/// entry (before the mend, one second held two million). Timers: every load failure schedules one reload, and
/// the retry rule cancels none; a unit fails at most once per load latency (1 s here) and a reload waits at most
/// 64 s, so the kept manager, which lives through it all, can have up to 3 x 64 reloads queued; the scene's
/// managers go after 3 s (their reloads wait in the queue, never to run).
constexpr int kMostAdLinesPerSecond = 60;
constexpr std::size_t kMostTimersQueued = 3 * 64 + 32;
constexpr int kEntries = 200;

class AdStormTest : public AdsManagerTest, public ::testing::WithParamInterface<StormCase> {};

TEST_P(AdStormTest, EnteringASceneWithAnAdManager200TimesKeepsAdLinesAndTimersBounded) {
    makeServices(GetParam().profile);
    std::string kept = adsObject("KeptAds");
    kept.insert(1, R"("kept": true, )");
    world.addScene("launch", GetParam().keptManager ? "[" + kept + "]" : R"([{"name": "Launch"}])");
    world.addScene("menu", R"([{"name": "Menu"}])");
    world.addScene("ads scene", "[" + adsObject("SceneAds") + R"(, {"name": "Scene"}])");

    // Ad lines by whole game second; the entry each second belongs to.
    std::map<long, int> linesBySecond;
    world.tracing.events().add([this, &linesBySecond](const engine::TraceEvent& event) {
        if (event.kind == engine::TraceKind::Service && event.text.rfind("ads: ", 0) == 0)
            ++linesBySecond[static_cast<long>(world.clock.now())];
    });
    world.start();
    engine().advance(2);
    engine().loadScene(1);

    // As the menu does: an interstitial before every scene change. The player closes what comes up.
    const auto changeScene = [this](int index) {
        if (auto ads = AdsManger::Instance)
            ads->showInterstitial();
        engine().loadScene(index);
        engine().advance(1.5);
        sandboxes.closeShownAd();
        engine().advance(1.5);
    };
    std::vector<double> entryStarts;
    std::vector<std::size_t> timersAfter; // queued after each entry
    for (int entry = 0; entry < kEntries; ++entry) {
        entryStarts.push_back(engine().now());
        changeScene(2);
        changeScene(1);
        timersAfter.push_back(world.clock.waitingCount());
    }
    engine().advance(130); // the reloads of the last entries run out (at most 64 s apart)

    int most = 0;
    long busiest = 0;
    for (const auto& [second, lines] : linesBySecond) {
        if (lines > most) {
            most = lines;
            busiest = second;
        }
    }
    EXPECT_LE(most, kMostAdLinesPerSecond) << "at game second " << busiest;
    EXPECT_LE(world.clock.mostWaiting(), kMostTimersQueued);

    // Independent of the entries before: the last twenty entries ask no more of the services, and leave no more
    // timers, than twenty earlier ones did once the retry delays had reached their longest (64 s: about ten
    // entries; the 60th entry is well past it).
    const auto linesBetween = [&](int firstEntry, int endEntry) {
        const auto from = static_cast<long>(entryStarts[firstEntry]);
        const auto to = static_cast<long>(entryStarts[endEntry]);
        int n = 0;
        for (const auto& [second, lines] : linesBySecond)
            n += second >= from && second < to ? lines : 0;
        return n;
    };
    const auto mostTimersBetween = [&](int firstEntry, int endEntry) {
        return *std::max_element(timersAfter.begin() + firstEntry, timersAfter.begin() + endEntry);
    };
    const int middle = linesBetween(60, 80);
    const int late = linesBetween(kEntries - 21, kEntries - 1);
    EXPECT_LE(late, middle + middle / 5) << "entries 60 to 80: " << middle << " lines, the last twenty: " << late;
    EXPECT_GT(late, 0);
    EXPECT_LE(mostTimersBetween(kEntries - 20, kEntries), mostTimersBetween(60, 80) * 6 / 5 + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, AdStormTest,
    ::testing::Values(StormCase{"BrokenFirstUnit", false, "fill;" + always("inter-3", "broken")},
                      StormCase{"BrokenFirstUnitAndAKeptManager", true, "fill;" + always("inter-3", "broken")},
                      StormCase{"NoFillAnywhere", false, "nofill"},
                      StormCase{"NoFillAnywhereAndAKeptManager", true, "nofill"},
                      StormCase{"BrokenSecondaryAndFlakyUnits", true, "flaky:7:40;" + always("@secondary", "broken")}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tapes::ads::test
