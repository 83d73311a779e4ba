// The message box: its buttons by style, closing on a click, the check box,
// keys, Tab and its measure.
#include "ctlfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"

namespace dlgmsg_test {

// The owner's class: names the box as its base and answers message 70.
DlgMsgClasses g_classes;
int32_t OwnerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = DlgMsgProc;
        return 0;
    }
    // The reply is a copy of g_classes as it stands when the box asks, so a test has to fill
    // g_classes before it calls Box.
    if (hdr->msgId == DLG_MSG_MSG_CLASSES && reply) {
        *(DlgMsgClasses*)reply = g_classes;
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}
// Passes every message on unchanged; it serves as a marker that FrameHasClass can find on a child.
int32_t ExtraClass(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

class DlgMsgTest : public CtlTest {
protected:
    void TearDown() override {
        // g_classes outlives the fixture, so without this reset the boxes of later tests would be
        // given ExtraClass too.
        g_classes = DlgMsgClasses{nullptr, nullptr};
        CtlTest::TearDown();
    }
    // The first call makes the owner and starts recording its notifications; later boxes in the
    // same test share it. Each box has child code 9, hence the leading 9 in the expected notes.
    FrameId Box(uint32_t style, const wchar_t* text = nullptr) {
        if (!owner) {
            owner = Parent();
            RecordNotifications(owner);
        }
        FrameId box = FrameCreate(owner, style, 9, OwnerProc, (uintptr_t)text, nullptr);
        FrameSetRect(box, {200, 200}, {0, 0});
        Pass();
        return box;
    }
    // Lists the children with codes 2 to 6 that exist as "code:styles", styles in hex without the
    // focusable bit, for example "2:222300 5:224300". The order is by code, not by Tab order.
    static std::string Buttons(FrameId box) {
        std::string out;
        for (int32_t code = 2; code <= 6; ++code)
            if (FrameId b = FrameGetChild(box, code)) {
                char line[32];
                snprintf(line, sizeof(line), "%s%d:%x", out.empty() ? "" : " ", code,
                         FrameTestStyles(b, 0xFFFFFFFF) & ~CTL_STYLE_FOCUSABLE);
                out += line;
            }
        return out;
    }
    // Maps the frame's own origin to the screen and adds half its size. The frame must still exist
    // and have been laid out.
    static Vec2 Centre(FrameId f) {
        Vec2 c = FrameMapPoint(f, Vec2{0, 0}, 0);
        Vec2 size;
        FrameGetLayoutInfo(f, nullptr, &size, nullptr, nullptr);
        return Vec2{c.x + size.x / 2, c.y + size.y / 2};
    }
    FrameId owner = 0;
};

// No style and YES alone both end up with button 2. A lone button carries both the 2000 and 4000
// bits; with two or three buttons the lowest code has 2000, the highest 4000, and one in between
// neither.
TEST_F(DlgMsgTest, TheStyleChoosesTheButtons) {
    struct Case {
        uint32_t    style;
        const char* buttons;
    } cases[] = {
        {0, "2:226300"},
        {DLG_MSG_STYLE_BTN_YES, "2:226300"},
        {DLG_MSG_STYLE_BTN_OK, "5:226300"},
        {DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL, "2:222300 5:224300"},
        {DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO, "4:222300 6:224300"},
        {DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_CANCEL, "2:222300 4:220300 6:224300"},
    };
    for (const Case& c : cases) {
        FrameId box = Box(c.style);
        EXPECT_EQ(Buttons(box), c.buttons) << std::hex << c.style;
        EXPECT_TRUE(FrameTestStyles(box, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP) ==
                    (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP));
        FrameDestroy(box);
    }
}

TEST_F(DlgMsgTest, AClickAnswersAndClosesUnlessAskedToStay) {
    // The temporary string lives until this statement ends, so the text pointer is good only while
    // Box runs.
    FrameId box = Box(0, Coded(3).c_str());
    Press(Centre(FrameGetChild(box, 2)));
    // The centre is looked up again here, which needs the button to outlive the press: the box
    // closes on the release.
    Release(Centre(FrameGetChild(box, 2)));
    EXPECT_EQ(TakeNotes(), "9:7:0");
    EXPECT_FALSE(FrameIsValid(box));

    // Each key closes its box, so each round needs a new one.
    for (uint32_t key : {CTL_KEY_ENTER, CTL_KEY_ESCAPE}) {
        box = Box(0);
        Key(key);
        EXPECT_EQ(TakeNotes(), "9:7:0") << key;
        EXPECT_FALSE(FrameIsValid(box)) << key;
    }

    box = Box(DLG_MSG_STYLE_STAY_OPEN | DLG_MSG_STYLE_BTN_CHECK);
    CtlBtnClick(FrameGetChild(box, 2));
    CtlBtnClick(FrameGetChild(box, 3));
    EXPECT_EQ(TakeNotes(), "9:7:0 9:8:1");
    EXPECT_TRUE(FrameIsValid(box));
    // Starts at 0 so that a message nobody answers fails the check.
    uint32_t checked = 0;
    FrameSendMsg(box, DLG_MSG_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
}

// The text is markup in a scrolling view: a link in it is a button whose
// click gives the owner notification 6 with the link's value and closes
// the box; the text without links keeps the box open.
TEST_F(DlgMsgTest, ALinkInTheMarkupTextNotifiesItsValueAndCloses) {
    FrameId box = Box(0, Coded(4).c_str());
    const FrameId view = FrameGetChild(box, DLG_MSG_CHILD_TEXT);
    ASSERT_TRUE(FrameHasClass(view, CtlViewProc));
    const FrameId page = CtlViewGetPage(view);
    ASSERT_TRUE(FrameHasClass(page, CtlTextMlProc));
    EXPECT_TRUE(Deliver(page, L"Read the <c=#FFD080>terms</c> at <a=42>the gate</a> first."));
    Pass();
    // Drops whatever the delivery and layout notified, leaving only the click's note to compare.
    TakeNotes();
    const FrameId link = FrameGetChild(page, CTL_TEXTML_CHILD_ANCHOR);
    ASSERT_TRUE(link);
    Press(Centre(link));
    Release(Centre(link));
    EXPECT_EQ(TakeNotes(), "9:6:42");
    EXPECT_FALSE(FrameIsValid(box));

    // Set later through the box, the text goes to the same page.
    box = Box(DLG_MSG_STYLE_STAY_OPEN);
    const std::wstring coded = Coded(5);
    FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, coded.c_str(), nullptr);
    // No text is delivered here: the page is asked for the coded string it holds, not a decoded
    // one.
    TArray<wchar_t> kept;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_TEXT)), &kept);
    EXPECT_EQ(std::wstring(kept.Ptr()), coded);
}

TEST_F(DlgMsgTest, TabCyclesThroughTheButtonsAndTheCheckBox) {
    FrameId box = Box(DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_CANCEL | DLG_MSG_STYLE_BTN_CHECK);
    // The box hands the focus to its first control when it gets it.
    FrameSetFocus(box);
    std::string order;
    // Focus is read before each Tab, so with four controls the fifth reading shows the wrap back
    // to 6.
    for (int i = 0; i < 5; ++i) {
        order += std::to_string(FrameGetChildCode(FrameGetFocus())) + " ";
        Key(CTL_KEY_TAB);
    }
    EXPECT_EQ(order, "6 4 2 3 6 ");
}

TEST_F(DlgMsgTest, AShortTextMeasuresAtLeastTheSmallestBox) {
    FrameId box = Box(0);
    // Offering no room at all makes the lower limits show.
    Vec2 size = FrameMeasure(box, Vec2{0, 0});
    EXPECT_GE(size.x, 330.0f);
    EXPECT_GE(size.y, 130.0f);
    FrameId wide = Box(DLG_MSG_STYLE_WIDE);
    EXPECT_GE(FrameMeasure(wide, Vec2{0, 0}).x, 330.0f);
}

TEST_F(DlgMsgTest, TheOwnersClassesGoWhereTheyAreGiven) {
    // The first class is left null and the second set, so the marker must turn up on the text
    // child and on neither button.
    g_classes = DlgMsgClasses{nullptr, ExtraClass};
    FrameId box = Box(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL);
    EXPECT_FALSE(FrameHasClass(FrameGetChild(box, 2), ExtraClass));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(box, 5), ExtraClass));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_CHILD_TEXT), ExtraClass));
}

}  // namespace dlgmsg_test
