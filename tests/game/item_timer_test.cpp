// Item timers on the server world's clock: order of entries, cancelling,
// and a timer that destroys itself while it fires.
#include "gameharness.h"

#include "vx/item/itemtimer.h"

#include <string>
#include <vector>

namespace item_timer_test {

using game::GameTest;

// Writes its callbacks and its own deletion into the fixture's list, so a test can compare their
// exact order. It keeps only a pointer, so the list must outlive the timer.
class RecordingTimer : public CItemTimer {
public:
    explicit RecordingTimer(std::vector<std::string>* record) : m_record(record) {}
    ~RecordingTimer() override { m_record->push_back("deleted"); }
    void OnExpire(uint32_t event, uint32_t value) override {
        m_record->push_back("expire " + std::to_string(event) + " " + std::to_string(value) + " at " +
                            std::to_string(AgentGetSyncTime() - s_start));
        if (destroyOnExpire)
            ItemTimerDestroy(this);  // nothing of this timer is touched after this
    }
    void OnCancel(uint32_t event, uint32_t value) override {
        m_record->push_back("cancel " + std::to_string(event) + " " + std::to_string(value));
    }
    bool destroyOnExpire = false;
    // Set in SetUp before a timer exists; recorded times count from it, whatever the clock's
    // starting value.
    static uint32_t s_start;

private:
    std::vector<std::string>* m_record;
};
uint32_t RecordingTimer::s_start;

class ItemTimerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        RecordingTimer::s_start = AgentGetSyncTime();
    }
    // Empties the list as it returns it, so an expectation covers just the calls since the
    // previous Take. The swap leaves calls itself in place, and the timers' pointers to it stay
    // valid.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

TEST_F(ItemTimerTest, EntriesFireInDueOrderNewestFirstAmongEquals) {
    RecordingTimer* timer = new RecordingTimer(&calls);
    ItemTimerSchedule(timer, 1, 300, 10);
    ItemTimerSchedule(timer, 2, 100, 20);
    // Due at 300 like event 1 but scheduled later, so it fires before it.
    ItemTimerSchedule(timer, 3, 300, 30);
    ItemTimerSchedule(timer, 4, 0, 40);  // at once
    EXPECT_EQ(Take(), (std::vector<std::string>{"expire 4 40 at 0"}));
    EXPECT_EQ(timer->GetTargetMs() - RecordingTimer::s_start, 100u);
    server->Advance(99);
    EXPECT_TRUE(Take().empty());
    // The clock goes from 99 to 349 in one step, yet each callback reads its own due time, 100 or
    // 300.
    server->Advance(250);
    EXPECT_EQ(Take(), (std::vector<std::string>{"expire 2 20 at 100", "expire 3 30 at 300", "expire 1 10 at 300"}));
    EXPECT_FALSE(timer->IsLinked());
    ItemTimerDestroy(timer);
    EXPECT_EQ(Take(), (std::vector<std::string>{"deleted"}));
}

TEST_F(ItemTimerTest, CancellingTheFirstEntryMovesTheWakeUp) {
    RecordingTimer* timer = new RecordingTimer(&calls);
    ItemTimerSchedule(timer, 1, 100, 10);
    ItemTimerSchedule(timer, 2, 500, 20);
    // A second entry for event 1: the cancel below takes only the earlier one, so the target moves
    // from 100 to 500.
    ItemTimerSchedule(timer, 1, 700, 11);
    ItemTimerCancel(timer, 1);
    ItemTimerCancel(timer, 9);  // none
    EXPECT_EQ(Take(), (std::vector<std::string>{"cancel 1 10"}));
    EXPECT_EQ(timer->GetTargetMs() - RecordingTimer::s_start, 500u);
    // Stops short of 700, which leaves the second event 1 entry for the destroy to cancel before
    // deletion.
    server->Advance(600);
    EXPECT_EQ(Take(), (std::vector<std::string>{"expire 2 20 at 500"}));
    ItemTimerDestroy(timer);
    EXPECT_EQ(Take(), (std::vector<std::string>{"cancel 1 11", "deleted"}));
}

// The expiry destroys the timer from inside its own fire call: the entries
// left are cancelled, and neither the timer nor the clock touches it again.
TEST_F(ItemTimerTest, ATimerMayDestroyItselfWhileItFires) {
    RecordingTimer* timer = new RecordingTimer(&calls);
    timer->destroyOnExpire = true;
    ItemTimerSchedule(timer, 1, 100, 10);
    // Fires ahead of event 1 at the same millisecond, so event 1 is still pending when the timer
    // goes and is cancelled instead of fired.
    ItemTimerSchedule(timer, 2, 100, 20);
    ItemTimerSchedule(timer, 3, 200, 30);
    RecordingTimer* other = new RecordingTimer(&calls);
    // Due after the first timer is gone, to show that the clock still serves other timers within
    // the same Advance.
    ItemTimerSchedule(other, 7, 150, 70);
    server->Advance(1000);
    EXPECT_EQ(Take(), (std::vector<std::string>{"expire 2 20 at 100", "cancel 1 10", "cancel 3 30", "deleted",
                                                "expire 7 70 at 150"}));
    // Its only entry has fired, so this records just the first "deleted" of the last expectation.
    ItemTimerDestroy(other);
    // A delay of 0 expires and destroys within the call.
    RecordingTimer* once = new RecordingTimer(&calls);
    once->destroyOnExpire = true;
    // The pointer dangles once this returns.
    ItemTimerSchedule(once, 5, 0, 50);
    EXPECT_EQ(Take(), (std::vector<std::string>{"deleted", "expire 5 50 at 1000", "deleted"}));
}

}  // namespace item_timer_test
