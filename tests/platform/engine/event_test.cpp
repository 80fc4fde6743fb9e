// Event: subscription order, and listeners that change the listener list while the event is invoked.
#include "platform/engine/event.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tapes::engine::Event;
using tapes::engine::ListenerId;
using Lines = std::vector<std::string>;

// Pins down what an event does when its listener list changes, above all while it is being
// invoked. In these tests the listeners append to a list named seen, and the order and number of
// its entries show who ran. Changes made from inside a listener take effect by one rule: a removed
// listener that has not had its turn is skipped, and an added one waits for the next invocation.
// The later tests apply this to self-removal, exceptions and nested invocations.
TEST(Event, ListenersRunInSubscriptionOrderWithTheArguments) {
    Event<int, const std::string&> event;
    Lines seen;
    event.add([&](int n, const std::string& s) { seen.push_back("first " + std::to_string(n) + s); });
    event.add([&](int n, const std::string& s) { seen.push_back("second " + std::to_string(n) + s); });
    event.add([&](int n, const std::string& s) { seen.push_back("third " + std::to_string(n) + s); });
    event.invoke(7, "x");
    EXPECT_EQ(seen, (Lines{"first 7x", "second 7x", "third 7x"}));
    EXPECT_EQ(event.listenerCount(), 3u);
}

TEST(Event, RemoveTakesOutOneListenerAndIgnoresUnknownIds) {
    Event<> event;
    Lines seen;
    event.add([&] { seen.push_back("a"); });
    const ListenerId b = event.add([&] { seen.push_back("b"); });
    event.add([&] { seen.push_back("c"); });
    // An id is good for one removal: the second call with b finds nothing and returns false, as do
    // ids that match no listener. None of these calls may disturb a and c.
    EXPECT_TRUE(event.remove(b));
    EXPECT_FALSE(event.remove(b));
    EXPECT_FALSE(event.remove(0));
    EXPECT_FALSE(event.remove(999));
    event.invoke();
    EXPECT_EQ(seen, (Lines{"a", "c"}));
    event.removeAll();
    EXPECT_TRUE(event.empty());
    event.invoke();
    EXPECT_EQ(seen, (Lines{"a", "c"}));
}

TEST(Event, AListenerAddedDuringAnInvocationRunsFromTheNextOne) {
    Event<> event;
    Lines seen;
    event.add([&] {
        seen.push_back("adder");
        event.add([&] { seen.push_back("added"); });
    });
    event.add([&] { seen.push_back("after adder"); });
    event.invoke();
    EXPECT_EQ(seen, (Lines{"adder", "after adder"}));
    seen.clear();
    event.invoke();
    // The adder ran again in this second invocation and added another listener, which has to wait
    // in turn. That is why a single "added" appears although two such listeners now exist.
    EXPECT_EQ(seen, (Lines{"adder", "after adder", "added"}));
}

TEST(Event, AListenerRemovedBeforeItsTurnDoesNotRun) {
    Event<> event;
    Lines seen;
    // Declared before the listeners because the first one captures it by reference. It gets its
    // real value when the third listener is added, before invoke reads it.
    ListenerId later = 0;
    event.add([&] {
        seen.push_back("remover");
        event.remove(later);
    });
    event.add([&] { seen.push_back("middle"); });
    later = event.add([&] { seen.push_back("later"); });
    event.invoke();
    EXPECT_EQ(seen, (Lines{"remover", "middle"}));
    EXPECT_EQ(event.listenerCount(), 2u);
}

TEST(Event, AListenerMayRemoveItselfWhileRunning) {
    Event<> event;
    Lines seen;
    ListenerId self = 0;
    // The captured state lives in the listener; it must survive its own removal until it returns.
    std::string name = "once";
    // The id is captured by reference because add returns it after the lambda is built, while name
    // is captured by value. Reading name after the removal touches the listener's own storage,
    // which must therefore still exist.
    self = event.add([&, name] {
        event.remove(self);
        seen.push_back(name);
    });
    event.add([&] { seen.push_back("stays"); });
    event.invoke();
    event.invoke();
    EXPECT_EQ(seen, (Lines{"once", "stays", "stays"}));
}

TEST(Event, RemoveAllDuringAnInvocationStopsTheRest) {
    Event<> event;
    Lines seen;
    event.add([&] { seen.push_back("first"); });
    event.add([&] {
        seen.push_back("clearer");
        event.removeAll();
        // Added after the clearing but during the same invocation, so it survives as the one
        // remaining listener and first runs in the next invocation.
        event.add([&] { seen.push_back("fresh"); });
    });
    event.add([&] { seen.push_back("never"); });
    event.invoke();
    EXPECT_EQ(seen, (Lines{"first", "clearer"}));
    EXPECT_EQ(event.listenerCount(), 1u);
    seen.clear();
    event.invoke();
    EXPECT_EQ(seen, (Lines{"fresh"}));
}

TEST(Event, AThrowingListenerPropagatesAndTheEventStaysUsable) {
    Event<int> event;
    Lines seen;
    event.add([&](int n) { seen.push_back("before " + std::to_string(n)); });
    const ListenerId thrower = event.add([](int) { throw std::runtime_error("listener failed"); });
    event.add([&](int n) { seen.push_back("after " + std::to_string(n)); });

    // The inner catch checks the message and rethrows, so that the outer macro can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                event.invoke(1);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "listener failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(seen, (Lines{"before 1"}));

    // Still usable, and removals made after the throw compact normally.
    EXPECT_TRUE(event.remove(thrower));
    event.invoke(2);
    EXPECT_EQ(seen, (Lines{"before 1", "before 2", "after 2"}));
    EXPECT_EQ(event.listenerCount(), 2u);
}

TEST(Event, ANestedInvocationSeesTheSameRules) {
    Event<int> event;
    Lines seen;
    ListenerId second = 0;
    event.add([&](int depth) {
        seen.push_back("outer first " + std::to_string(depth));
        // Stops the recursion after one level. With depth 0 the listener invokes the event again
        // with 1, both listeners run there, and the outer pass then finds the second one removed.
        if (depth == 0) {
            event.invoke(1);
            event.remove(second); // already ran in the nested invocation; must not run again in this one
        }
    });
    second = event.add([&](int depth) { seen.push_back("second " + std::to_string(depth)); });
    event.invoke(0);
    EXPECT_EQ(seen, (Lines{"outer first 0", "outer first 1", "second 1"}));
    EXPECT_EQ(event.listenerCount(), 1u);
}

} // namespace
