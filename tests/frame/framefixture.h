// The fixture of the frame tests: a fresh frame system (the root, id 1) and
// the spy; at the end every frame goes and every class instance must have
// been destroyed exactly once.
#pragma once

#include "vxtest.h"

#include "framespy.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { FrameSpyStart(); }
    void TearDown() override {
        spy.ClearReactions();
        FrameSpyShutdown();
        EXPECT_EQ(spy.failure, "");
        EXPECT_EQ(spy.liveInstances, 0);
        EXPECT_EQ(FrameGetLiveCount(), 0u);
    }

    // A frame of the lone procedure under parent (0: the root).
    static FrameId Lone(FrameId parent = 0, uint32_t style = 0, int32_t code = 0) {
        return FrameCreate(parent, style, code, FrameSpyLone, 0, nullptr);
    }

    FrameSpy spy;
};
