// The group header, worked by clicks on its name and by its messages, the
// shy text over the sibling it watches, with synthetic mouse moves, and the
// small controls destroyed by their owners while they report.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlurl.h"
#include "vx/ui/controls/uictlweblink.h"

#include <functional>

namespace uigrouptest {

class UiGroupHeaderTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
        RecordNotifications(panel);
    }
    FrameId Header(uint32_t style) {
        const std::wstring name = TextEncode(3);
        const UiGroupHeaderCreate create = {name.c_str()};
        const FrameId header = Control(panel, UiCtlGroupHeaderProc, style, {100, 100}, {300, 20}, 4, (uintptr_t)&create);
        Pass();
        return header;
    }
    static uint32_t IsOpen(FrameId header) {
        uint32_t open = 7;
        FrameSendMsg(header, UI_GROUP_HEADER_MSG_IS_OPEN, &open, nullptr);
        return open;
    }
    void ClickName() {
        Press({200, 110});
        Release({200, 110});
        Pass();
    }
    FrameId panel = 0;
};

// Clicks on the name open and close the group, each reported; the open
// flag set by message 72 is reported by message 70 but not to the parent.
TEST_F(UiGroupHeaderTest, ClicksOnTheNameToggleTheGroup) {
    const FrameId header = Header(0);
    EXPECT_EQ(Asked(), "3");
    const FrameId open = FrameGetChild(header, UI_GROUP_HEADER_CHILD_OPEN);
    const FrameId name = FrameGetChild(header, UI_GROUP_HEADER_CHILD_NAME);
    ASSERT_TRUE(open && name);
    EXPECT_TRUE(FrameHasClass(open, UiCtlBtnExpandProc));
    // Placed by the form.
    EXPECT_EQ(Placed(name), (FrameRectF{20, 0, 300, 20}));
    EXPECT_EQ(IsOpen(header), 0u);

    ClickName();
    EXPECT_EQ(IsOpen(header), 1u);
    ClickName();
    EXPECT_EQ(IsOpen(header), 0u);
    EXPECT_EQ(TakeNotes(), "4:6:1 4:6:0");
    // Another button's press on the name does nothing.
    Press({200, 110}, 1);
    Release({200, 110}, 1);
    Pass();
    EXPECT_EQ(IsOpen(header), 0u);

    FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)1, nullptr);
    EXPECT_EQ(IsOpen(header), 1u);
    ClickName();
    EXPECT_EQ(IsOpen(header), 0u);
    EXPECT_EQ(TakeNotes(), "4:6:0");

    // The name: a new coded text, its decoded form, and the report of it.
    FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, TextEncode(4), nullptr);
    EXPECT_EQ(Asked(), "4");
    EXPECT_TRUE(Deliver(name, L"Heroes"));
    TArray<wchar_t> decoded;
    FrameSendMsg(header, UI_GROUP_HEADER_MSG_GET_NAME, &decoded, nullptr);
    EXPECT_EQ(std::wstring(decoded.Ptr()), L"Heroes");
    EXPECT_EQ(TakeNotes(), "4:7:0");
}

// Locked: no expand button, and clicks on the disabled name change nothing;
// a name the mouse passes through leaves the header's button working.
TEST_F(UiGroupHeaderTest, ALockedHeaderIgnoresClicks) {
    const FrameId locked = Header(UI_GROUP_HEADER_STYLE_LOCKED);
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(locked, UI_GROUP_HEADER_CHILD_OPEN)));
    ClickName();
    ClickName();
    EXPECT_EQ(IsOpen(locked), 0u);
    EXPECT_EQ(TakeNotes(), "");
    FrameDestroy(locked);

    const FrameId through = Header(UI_GROUP_HEADER_STYLE_NAME_NO_MOUSE);
    ClickName();
    EXPECT_EQ(IsOpen(through), 0u);
    Press({108, 110});
    Release({108, 110});
    Pass();
    EXPECT_EQ(IsOpen(through), 1u);
    EXPECT_EQ(TakeNotes(), "4:6:1");
}

// The shy text fades to 0.2 over 0.2 s while the mouse is over its watched
// sibling or inside it, and back to 1 over 0.6 s when it leaves; a new
// watched sibling away from the mouse brings it back at once.
TEST_F(UiGroupHeaderTest, TheShyTextGivesWayToItsWatchedSibling) {
    const FrameId shy = Control(panel, UiCtlTextShyProc, 0, {100, 100}, {200, 20}, 1);
    const FrameId watched = Control(panel, FrameDefProc, 0, {100, 100}, {200, 100}, 2);
    const FrameId inner = Control(watched, FrameDefProc, 0, {50, 50}, {50, 30}, 0);
    const FrameId other = Control(panel, FrameDefProc, 0, {500, 500}, {100, 100}, 3);
    (void)inner, (void)other;
    FrameSetMouseFlags(shy, 0, ~0u);
    Pass();
    auto settle = [&](unsigned ms) {
        for (unsigned t = 0; t < ms; t += 50)
            Pass(50);
        return FrameGetOpacity(shy);
    };

    MoveTo({120, 180});  // over the sibling before it is watched
    EXPECT_FLOAT_EQ(settle(700), 1.0f);
    FrameSendMsg(shy, UI_SHY_TEXT_MSG_SET_WATCHED, (const void*)2, nullptr);
    Pass(100);
    EXPECT_LT(FrameGetOpacity(shy), 1.0f);
    EXPECT_FLOAT_EQ(settle(200), UI_SHY_TEXT_FAINT);

    MoveTo({170, 165});  // into its child: still over it
    EXPECT_FLOAT_EQ(settle(700), UI_SHY_TEXT_FAINT);

    MoveTo({800, 100});  // away: back over 0.6 s
    Pass(300);
    const float halfway = FrameGetOpacity(shy);
    EXPECT_GT(halfway, UI_SHY_TEXT_FAINT);
    EXPECT_LT(halfway, 1.0f);
    EXPECT_FLOAT_EQ(settle(400), 1.0f);

    MoveTo({120, 180});
    EXPECT_FLOAT_EQ(settle(300), UI_SHY_TEXT_FAINT);
    // Watching a sibling the mouse is not over: the text comes back.
    FrameSendMsg(shy, UI_SHY_TEXT_MSG_SET_WATCHED, (const void*)3, nullptr);
    EXPECT_FLOAT_EQ(settle(700), 1.0f);
    MoveTo({550, 550});
    EXPECT_FLOAT_EQ(settle(300), UI_SHY_TEXT_FAINT);
}

}  // namespace uigrouptest

namespace uigrouptest {

// An owner may destroy each of these controls on any notification of it: a
// web link telling of its page, or of its label's new size before the label
// tells of its text; a header opening or telling of its name; a URL button
// clicked.
TEST_F(UiGroupHeaderTest, AnOwnerMayDestroyAControlWhileHearingIt) {
    FrameId heard = 0;
    spy.On(panel, FRAME_MSG_NOTIFY, [&heard](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->frameId == heard)
            FrameDestroy(n->frameId);
    }, -1);
    struct Case {
        const char* what;
        FrameProc   proc;
        std::function<void(FrameId)> act;
    };
    const std::wstring name = TextEncode(3);
    const UiGroupHeaderCreate create = {name.c_str()};
    const Case cases[] = {
        {"link label", UiCtlWebLinkProc,
         [](FrameId f) { Deliver(FrameGetChild(f, UI_WEBLINK_CHILD_LABEL), L"Site"); }},
        {"link refused", UiCtlWebLinkProc,
         [](FrameId f) { FrameSendMsg(f, UI_WEBLINK_MSG_SET_GUILD, L"", nullptr); }},
        {"header opened", UiCtlGroupHeaderProc, [this](FrameId) { ClickName(); }},
        {"header name", UiCtlGroupHeaderProc,
         [](FrameId f) { Deliver(FrameGetChild(f, UI_GROUP_HEADER_CHILD_NAME), L"Heroes"); }},
        {"url clicked", UiCtlUrlProc, [this](FrameId) { ClickName(); }},
    };
    for (const Case& c : cases) {
        const uintptr_t param = c.proc == UiCtlGroupHeaderProc ? (uintptr_t)&create : 0;
        heard = 0;  // ids come back once retired
        const FrameId control = Control(panel, c.proc, 0, {100, 100}, {300, 20}, 4, param);
        Pass();
        heard = control;
        c.act(heard);
        EXPECT_FALSE(FrameIsValid(heard)) << c.what;
        Pass();
    }
}

}  // namespace uigrouptest
