// The fixture of the frame tests: a fresh frame system (the root, id 1) and
// the spy; at the end every frame goes and every class instance must have
// been destroyed exactly once.
#pragma once

#include "vxtest.h"

#include "framespy.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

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
    // A lone child of the root laid out at {x0, y0, x1, y1} on the screen.
    static FrameId LoneAt(float x0, float y0, float x1, float y1) {
        FrameId id = Lone();
        FrameSetRect(id, {x0, y0}, {x1 - x0, y1 - y0});
        FrameLayoutPass();
        return id;
    }

    FrameSpy spy;
};

// The frame tests of placement and layout: a 1024 x 768 screen whose root is
// laid out; Pass runs the layout pass.  Trace keeps only the lines of the
// layout messages (RESIZED, LAYOUT).
class FrameLayoutTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameFontReset();
        FrameSetScreenSize(1024, 768);
        FrameAnchorSetLineHeight(0);
        FrameFormsReset();
        FrameLayoutPass();
    }
    void TearDown() override {
        FrameTest::TearDown();
        FrameFormsReset();
        FrameAnchorSetLineHeight(-1);
    }
    static void Pass() { FrameLayoutPass(); }
    std::string Trace() {
        std::string all = spy.Take(), kept;
        size_t at = 0;
        while (at <= all.size()) {
            size_t end = all.find(" | ", at);
            std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.find("RESIZED") != std::string::npos || line.find("LAYOUT") != std::string::npos)
                kept += (kept.empty() ? "" : " | ") + line;
            if (end == std::string::npos)
                break;
            at = end + 3;
        }
        return kept;
    }
    // The frame rectangle after the last pass: position relative to the
    // parent's client origin and size.
    static FrameRectF Placed(FrameId f) {
        Vec2 pos, size;
        FrameGetLayoutInfo(f, &pos, &size, nullptr, nullptr);
        return FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // The procedure of f answers MEASURE with `size` and GET_INSETS with `insets`.
    void Answer(FrameId f, Vec2 size, FrameInsets insets = FrameInsets{0, 0, 0, 0}) {
        spy.On(f, FRAME_MSG_MEASURE, [size](const FrameMsgHdr*, const void* p, void*) {
            *((const FrameMsgMeasure*)p)->result = size;
        }, -1);
        spy.On(f, FRAME_MSG_GET_INSETS, [insets](const FrameMsgHdr*, const void*, void* reply) {
            *(FrameInsets*)reply = insets;
        }, -1);
    }
};

inline bool operator==(const FrameRectF& a, const FrameRectF& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& os, const FrameRectF& r) {
    return os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}
