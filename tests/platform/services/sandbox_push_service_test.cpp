/*
 * Walks the push sandbox through one run on a hand-driven clock: an open before registration is
 * dropped, initialisation completes once its latency has passed, and an opened notification
 * reaches the handler on a later turn. The trace lines and the kept records are then compared with
 * what the run should have left.
 */
#include "platform/services/sandbox_push_service.h"

#include "support/clock_driver.h"

#include <gtest/gtest.h>

namespace tapes::services {
namespace {

TEST(PushSandbox, InitialisesAfterItsLatencyAndDeliversOpenedNotificationsLater) {
    testing::ClockDriver driver;
    SandboxPushService push(driver.clock, driver.trace, 0.5);
    push.keepRecords();
    std::vector<std::string> opened;
    const std::string appId = "0f8e2c1a-5b7d-4e3f-9a6b-1c2d3e4f5a6b";

    EXPECT_FALSE(push.openNotification({"n0", "", "", ""})); // nothing registered yet
    push.beginInit(appId, std::nullopt);
    push.handleNotificationOpened([&](const OpenedNotification& n) { opened.push_back(n.notificationId); });
    push.endInit();
    push.setInFocusDisplayMode(InFocusDisplayMode::Notification);
    // Two steps of 0.25 add up to the latency of 0.5, so the state is checked before its end and
    // exactly at it.
    driver.advance(0.25);
    EXPECT_FALSE(push.isInitialized());
    driver.advance(0.25);
    EXPECT_TRUE(push.isInitialized());
    EXPECT_EQ(push.inFocusDisplayMode(), InFocusDisplayMode::Notification);

    EXPECT_TRUE(push.openNotification({"n1", "Title", "Body", ""}));
    EXPECT_TRUE(opened.empty());
    // The handler runs from the clock's queue and not inside openNotification, so the list stays
    // empty until this turn.
    driver.runDue();
    EXPECT_EQ(opened, (std::vector<std::string>{"n1"}));

    EXPECT_EQ(driver.traceLines(), (std::vector<std::string>{
                                       "push: open-notification n0 (dropped: not initialized)",
                                       "push: init 0f8e\u2026(36 chars) sender=none",
                                       "push: handle-notification-opened",
                                       "push: end-init",
                                       "push: in-focus-display Notification",
                                       "push: initialized",
                                       "push: open-notification n1",
                                       "push: notification-opened n1",
                                   }));
    // Record 0 is the dropped n0, so beginInit is record 1; it holds the id whole where the trace
    // masks it.
    EXPECT_EQ(push.records()[1].arguments[0], appId);
}

} // namespace
} // namespace tapes::services
