// The message, yes/no and error boxes: their texts and styles, their answers
// to the parent, the text's links, and a parent that destroys the box while
// it hears the answer.
#include "uiharness.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uiscreen.h"

#include <vector>

namespace {

// Each test makes a box under `owner`, runs a pass, presses a button by notifying from the box's
// first child, then reads what `OwnerProc` recorded. Comparing the whole of `s_answers` checks
// both which answers came and that no others did.
class UiBoxTest : public uih::UiWindowTest {
protected:
    // The statics outlive a single test, so they are reset here. `s_asks` is emptied last, which
    // also drops whatever creating the owner recorded.
    void SetUp() override {
        UiWindowTest::SetUp();
        s_answers.clear();
        s_destroyOnAnswer = false;
        owner = Control(Parent(), OwnerProc, 0, Vec2{0, 0}, Vec2{1024, 768});
        s_asks.clear();
    }
    // The inner dialog's button as the engine's dialog reports it.
    static void Click(FrameId box, uint32_t notifyId, uintptr_t data = 0) {
        FrameNotify(FrameGetChild(box, 0), notifyId, data, 0);
    }
    // Records the notify id itself as the answer, and only ids from FRAME_NOTIFY_EX up. The
    // payload is read only once the message is known to be a notify. With `s_destroyOnAnswer` set,
    // the sender is destroyed inside its own notify call, so the box's code resumes with its frame
    // already gone.
    static int32_t OwnerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (hdr->msgId == FRAME_MSG_NOTIFY && n && n->notifyId >= FRAME_NOTIFY_EX) {
            s_answers.push_back(n->notifyId);
            if (s_destroyOnAnswer)
                FrameDestroy(n->frameId);
        }
        return FrameDefProc(hdr, payload, reply);
    }
    // Static because `OwnerProc` is a plain callback with no fixture pointer.
    static inline std::vector<uint32_t> s_answers;
    static inline bool s_destroyOnAnswer = false;
    FrameId owner = 0;
};

TEST_F(UiBoxTest, ErrorBoxesShowTheTextAndTheCodeInThreeDigits) {
    FrameId box = UiErrorBoxCreateCode(owner, 3, 7);
    ASSERT_TRUE(box);
    Pass();
    const std::string asked = Asked();
    EXPECT_NE(asked.find("1240(c1=1257,s2='007')"), std::string::npos) << asked;
    EXPECT_NE(asked.find("23"), std::string::npos) << asked;
    EXPECT_FALSE(FrameTestStyles(box, UI_BOX_STYLE_OPTION));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, 0), UiDlgMsgProc));
    FrameDestroy(box);

    // Code 227 keeps the option style, and its dialog is the wide one.
    box = UiErrorBoxCreateCode(owner, 3, UI_ERROR_CODE_OPTION_BOX);
    Pass();
    // The code picks the inner text (1257 for 7, 1272 here), and three digits need no padding.
    EXPECT_NE(Asked().find("1240(c1=1272,s2='227')"), std::string::npos);
    EXPECT_TRUE(FrameTestStyles(box, UI_BOX_STYLE_OPTION));
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(box, 0), DLG_MSG_STYLE_WIDE));
    FrameDestroy(box);

    // A record's text with the code it reports.
    UiErrorRecord record = {};
    record.code = UI_ERROR_CODE_SERVICE;
    record.subCode = 1022;
    box = UiErrorBoxCreate(owner, 3, 55, &record);
    Pass();
    const std::string service = Asked();
    // The number is the record's, not the 55 passed beside it: the string ends in sub code 1022,
    // behind 175.
    EXPECT_NE(service.find("1240(c1=38529,s2='1751022')"), std::string::npos) << service;
    FrameDestroy(box);

    box = UiErrorBoxCreateType(owner, 3, 29, L"Orrin Vale");
    Pass();
    const std::string named = Asked();
    // The name goes into the inner text 1274, while type 29 is padded to '029' in the outer one.
    EXPECT_NE(named.find("1240(c1=1274(s1='Orrin Vale'),s2='029')"), std::string::npos) << named;
    FrameDestroy(box);
}

TEST_F(UiBoxTest, TheMessageBoxAnswersOnceAndGoesAway) {
    FrameId box = UiMessageBoxCreate(owner, 3, Coded(1260).c_str(), false, false);
    Pass();
    Click(box, DLG_MSG_NOTIFY_BTN_CANCEL);  // not one of its buttons
    EXPECT_TRUE(FrameIsValid(box));
    Click(box, DLG_MSG_NOTIFY_BTN_OK);
    // Exactly one entry, so the Cancel press above sent nothing to the owner either.
    EXPECT_EQ(s_answers, (std::vector<uint32_t>{UI_BOX_NOTIFY_DONE}));
    EXPECT_FALSE(FrameIsValid(box));
}

TEST_F(UiBoxTest, TheYesNoBoxAnswersSevenOrSix) {
    for (uint32_t button : {DLG_MSG_NOTIFY_BTN_OK, DLG_MSG_NOTIFY_BTN_CANCEL}) {
        s_answers.clear();
        FrameId box = UiErrorBoxCreateCode(owner, 3, UI_ERROR_CODE_YES_NO);
        Pass();
        const std::string asked = Asked();
        EXPECT_NE(asked.find("1246"), std::string::npos) << asked;  // the plain text
        EXPECT_EQ(asked.find("1240"), std::string::npos) << asked;
        Click(box, button);
        // The answer travels as the notify id: 7 for OK, 6 for Cancel.
        EXPECT_EQ(s_answers, (std::vector<uint32_t>{button == DLG_MSG_NOTIFY_BTN_OK ? 7u : 6u}));
        EXPECT_FALSE(FrameIsValid(box));
    }
}

TEST_F(UiBoxTest, InnerDialogStylesByBox) {
    const uint32_t kind = ~0xFFFu;  // the dialog's own bits, Cancel's 0x1000 the lowest
    const struct {
        bool     details, option, yesNo;
        // Against the plain box's 0x188000, details takes away 0x80000 and option adds 0x400000,
        // so both together give 0x508000. Only the yes/no row has 0x1000, and 0x8000 is in every
        // row.
        uint32_t inner;
    } cases[] = {
        {false, false, false, 0x188000}, {true, false, false, 0x108000},
        {false, true, false, 0x588000},  {true, true, false, 0x508000},
        {false, false, true, 0x49000},
    };
    for (const auto& c : cases) {
        FrameId box = c.yesNo ? UiErrorBoxCreateCode(owner, 3, UI_ERROR_CODE_YES_NO)
                              : UiMessageBoxCreate(owner, 3, Coded(1260).c_str(), c.details, c.option);
        const FrameId inner = FrameGetChild(box, 0);
        // FrameTestStyles gives back the masked bits rather than a plain yes or no, so the whole
        // pattern can be compared.
        EXPECT_EQ(FrameTestStyles(inner, kind), c.inner) << c.details << c.option << c.yesNo;
        EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgProc));
        // The skin's background art, or the box floats over the screen behind it.
        Pass();
        EXPECT_FALSE(uih::LayerItems(inner, 0).empty()) << c.details << c.option << c.yesNo;
        FrameDestroy(box);
    }
}

TEST_F(UiBoxTest, TheTextViewsBarsWearTheScrollBarSkin) {
    FrameId box = UiMessageBoxCreate(owner, 3, Coded(1260).c_str(), false, false);
    Pass();
    const FrameId view = FrameGetChild(FrameGetChild(box, 0), DLG_MSG_CHILD_TEXT);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameHasClass(view, UiCtlViewProc));
    // What the view asks itself when it places a bar.
    FrameProc barClass = nullptr;
    // The view writes its answer through the reply pointer; if it ignored the message, `barClass`
    // would stay null and the check below would fail.
    FrameSendMsg(view, CTL_VIEW_MSG_BAR_CLASS, nullptr, &barClass);
    EXPECT_EQ(barClass, UiCtlScrollSkinProc);
}

TEST_F(UiBoxTest, ANewBoxGivesItsDialogTheFocus) {
    // The focus starts on the owner, so the box has to take it away.
    FrameSetFocus(owner);
    FrameId box = UiMessageBoxCreate(owner, 3, Coded(1260).c_str(), false, false);
    Pass();
    auto dialogFocused = [&] {
        const FrameId focus = FrameGetFocus();
        // The focus may sit on a frame inside the dialog, so ancestry is tested rather than
        // equality.
        return focus && FrameIsAncestor(FrameGetChild(box, 0), focus);
    };
    EXPECT_TRUE(dialogFocused());
    // Brought to the front again after the focus went elsewhere.
    FrameSetFocus(0);
    FrameSendObj(FrameGetObject(box), FRAME_MSG_ACTIVATE, (const void*)1, nullptr);
    EXPECT_TRUE(dialogFocused());
}

TEST_F(UiBoxTest, LinksInTheTextOpenTheirPages) {
    FrameId box = UiMessageBoxCreate(owner, 3, Coded(1260).c_str(), true, false);
    Pass();
    // Drops what creating the box recorded, leaving only the clicks' lines.
    record.Take();
    for (uintptr_t kind = 0; kind <= 10; ++kind)
        Click(box, DLG_MSG_NOTIFY_LINK, kind);
    std::string urls;
    for (const std::string& line : record.Take())
        if (line.rfind("url ", 0) == 0)
            urls += (urls.empty() ? "" : ", ") + line;
    // Pages come in order of kind. Eleven kinds give nine pages, so two of them open nothing.
    EXPECT_EQ(urls, "url 17, url 8, url 37, url 13, url 14, url 16, url 18, url 11, url 12");
    EXPECT_TRUE(FrameIsValid(box));
    // A link is not an answer: the owner hears nothing and the box stays up.
    EXPECT_TRUE(s_answers.empty());
}

TEST_F(UiBoxTest, AnOwnerThatDestroysTheBoxWhileItHearsTheAnswer) {
    s_destroyOnAnswer = true;
    FrameId box = UiErrorBoxCreateCode(owner, 3, UI_ERROR_CODE_YES_NO);
    Pass();
    Click(box, DLG_MSG_NOTIFY_BTN_OK);
    // A single 7: being destroyed in the middle of the notify must not produce a second answer.
    EXPECT_EQ(s_answers, (std::vector<uint32_t>{7}));
    EXPECT_FALSE(FrameIsValid(box));
    // One more pass after the destruction, to show that later frame work copes with the box being
    // gone.
    Pass();
}

}  // namespace
