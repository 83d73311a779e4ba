#include "framefixture.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"

#include <math.h>
#include <stdio.h>

namespace timer_test {

class FrameTimers : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameResetPassClock();
        spy.On(0, FRAME_MSG_TIMER, [this](const FrameMsgHdr* hdr, const void* payload, void*) {
            const FrameMsgTimer* t = (const FrameMsgTimer*)payload;
            char line[64];
            snprintf(line, sizeof(line), "%u:%u@%.1f", hdr->frameId, t->code, t->elapsed);
            fired += (fired.empty() ? "" : " ") + std::string(line);
        }, -1);
    }
    // One render pass whose latest clock event said `ms`.
    std::string Pass(uint32_t ms) {
        FrameUpdatePass(ms);
        FrameTimerPass();
        std::string all = fired;
        fired.clear();
        return all;
    }
    std::string fired;
};

TEST_F(FrameTimers, TimersFireOnceWhenTheirTimeHasPassedNewestFirst) {
    FrameId a = Lone(), b = Lone();
    FrameSetTimer(a, 1, 0.5f);
    FrameSetTimer(a, 2, 0.3f);
    FrameSetTimer(b, 3, 0);
    EXPECT_EQ(FrameTimerFrameCount(), 2u);
    // A 0-second timer fires on the next pass, even one of no time.
    EXPECT_EQ(Pass(0), "3:3@0.0");
    EXPECT_EQ(Pass(200), "");
    EXPECT_EQ(Pass(400), "2:2@0.6 2:1@0.6");
    EXPECT_EQ(Pass(400), "");
    EXPECT_EQ(FrameTimerFrameCount(), 0u);

    // Same code twice: both fire, and one kill takes both.
    FrameSetTimer(a, 7, 0.1f);
    FrameSetTimer(a, 7, 0.1f);
    EXPECT_EQ(Pass(100), "2:7@0.1 2:7@0.1");
    FrameSetTimer(a, 7, 0.1f);
    FrameSetTimer(a, 7, 0.1f);
    FrameSetTimer(a, 8, 0.1f);
    FrameKillTimer(a, 7);
    FrameKillTimer(a, 9);  // none: nothing changes
    EXPECT_EQ(Pass(100), "2:8@0.1");
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
}

TEST_F(FrameTimers, TimersSetDuringAPassWaitForTheNext) {
    FrameId a = Lone(), b = Lone();
    // a's handler sets itself a 0-second timer and gives b one.  b had a
    // timer due in this pass; moved to the head, it is not served now.
    spy.On(a, FRAME_MSG_TIMER, [a, b](const FrameMsgHdr*, const void* payload, void*) {
        if (((const FrameMsgTimer*)payload)->code == 1) {
            FrameSetTimer(a, 2, 0);
            FrameSetTimer(b, 5, 0.5f);
        }
    });
    FrameSetTimer(b, 4, 0.4f);
    FrameSetTimer(a, 1, 0.4f);  // a is served first: the newest frame leads
    EXPECT_EQ(Pass(400), "2:1@0.4");
    // Timers set in the pass start from 0; b's old timer was not advanced.
    EXPECT_EQ(Pass(400), "3:4@0.4 2:2@0.4");
    EXPECT_EQ(Pass(100), "3:5@0.5");
}

TEST_F(FrameTimers, DestroyingAFrameFromItsTimerStopsOnlyItsOwnWalk) {
    FrameId a = Lone(), b = Lone(), c = Lone();
    spy.On(b, FRAME_MSG_TIMER, [b, c](const FrameMsgHdr*, const void*, void*) {
        FrameDestroy(b);
        FrameKillTimer(c, 9);
    });
    FrameSetTimer(a, 1, 0);
    FrameSetTimer(c, 9, 0);
    FrameSetTimer(c, 8, 0);
    FrameSetTimer(b, 2, 0);
    FrameSetTimer(b, 3, 0);
    // b first: its handler destroys it (its second timer never fires) and
    // kills one of c's; c and a still run in the same pass.
    EXPECT_EQ(Pass(0), "3:3@0.0 4:8@0.0 2:1@0.0");
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
}

TEST(FrameTimersDeathTest, BadTimeoutsAreAssertions) {
    FrameSpy spy;
    FrameSpyStart();
    FrameId a = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    EXPECT_ASSERTION(FrameSetTimer(a, 1, -1), "seconds >= 0");
    EXPECT_ASSERTION(FrameSetTimer(a, 1, INFINITY), "seconds < (float)HUGE_VAL");
    EXPECT_ASSERTION(FrameSetTimer(0, 1, 1), "frameId");
    FrameSpyShutdown();
}

}  // namespace timer_test
