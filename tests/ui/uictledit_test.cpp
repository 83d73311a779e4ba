// The UI edit field: the input-method indicator's icons and when they are
// drawn, the skins it hands the edit box, and the labelled edit field's
// routing of messages and notifications.
#include "ctleditfixture.h"
#include "uiharness.h"

#include "base/os/win32/osime.h"
#include "engine/controls/ctlimewnd.h"
#include "engine/event/event.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"

namespace {

using uih::UiWindowTest;

TEST(UiCtlEditIme, IndicatorIconOfLanguageAndModeWord) {
    struct Case {
        uint32_t language, mode;
        int32_t  index;
    };
    const Case cases[] = {
        {IME_LANG_NONE, 1, -1},          {5, 1, -1},                       // no indicator
        {IME_LANG_KOR, 0, 0},            {IME_LANG_KOR, 1, IME_LANG_KOR},  // closed, open
        {IME_LANG_JPN, 1, IME_LANG_JPN}, {IME_LANG_CHS, 1, IME_LANG_CHS},
        {IME_LANG_CHT, 1 + (1u << 16), 5},  {IME_LANG_CHT, 1 + (11u << 16), 15},
        {IME_LANG_CHS, 1 + (1u << 16), 16}, {IME_LANG_CHS, 1 + (8u << 16), 23},
        // Past the 24 icons, a submode of another language, a language word
        // out of range: nothing, and no assertion on the OS's word.
        {IME_LANG_CHS, 1 + (9u << 16), -1}, {IME_LANG_CHT, 0xFFFF0001u, -1},
        {IME_LANG_KOR, 1 + (1u << 16), -1}, {24, 1, -1}, {0xFFFFFFFFu, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlEditImeIndex(c.language, c.mode), c.index) << c.language << " " << c.mode;
}

// The edit box's OS calls answered by nothing: the input method stays in
// the test's hands.
wchar_t* NoClipboard(unsigned, TArray<wchar_t>*) { return nullptr; }
const CtlEditOs s_quietOs = {
    NoClipboard,
    [](const wchar_t*) {},
    [](const wchar_t*, unsigned) {},
    [](unsigned, unsigned, unsigned) {},
    [](int, int, int, int) {},
    [](uint32_t, uint32_t, uint32_t) { return true; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) { return 0; },
    [](bool) {},
};

class UiCtlEditTest : public UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        CtlEditTestInjectOs(&s_quietOs);
        parent = Parent();
        RecordNotifications(parent);
    }
    void TearDown() override {
        ImeTestSetState(IME_LANG_NONE, 0);
        CtlEditTestInjectOs(nullptr);
        UiWindowTest::TearDown();
    }
    // The OS layer's state as the edit box hears it and the getters answer.
    static void ImeState(uint32_t language, uint32_t mode) {
        ImeTestSetState(language, mode);
        const uint32_t w[3] = {0, mode, language};
        FrameKeyIme(EVENT_IME_STATE, w, sizeof(w));
        Pass();
    }
    // Every model but the blinking caret's.
    static size_t Models(FrameId f) {
        size_t n = 0;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            if (layer != FRAME_LAYER_CARET)
                n += Layer(f, layer).Count();
        return n;
    }
    FrameId parent = 0;
};

// The indicator is one more model while the focused field's input method is
// open with a known icon; none past the icons or for language 5, and none
// once the focus has gone.
TEST_F(UiCtlEditTest, IndicatorOnlyWithTheFocusAndAKnownIcon) {
    FrameId edit = Control(parent, UiCtlEditProc, CTL_EDIT_STYLE_ENABLE_IME, {100, 100}, {200, 24}, 3);
    FrameSetFocus(edit);
    ImeState(IME_LANG_KOR, 0);
    const size_t closed = Models(edit);
    ImeState(IME_LANG_KOR, 1);
    EXPECT_EQ(Models(edit), closed + 1);
    ImeState(IME_LANG_CHS, 1 + (8u << 16));
    EXPECT_EQ(Models(edit), closed + 1);
    ImeState(IME_LANG_CHS, 1 + (9u << 16));
    EXPECT_EQ(Models(edit), closed);
    ImeState(5, 1);
    EXPECT_EQ(Models(edit), closed);
    ImeState(IME_LANG_KOR, 1);
    EXPECT_EQ(Models(edit), closed + 1);
    FrameSetFocus(0);
    Pass();
    EXPECT_LT(Models(edit), closed + 1);
}

TEST_F(UiCtlEditTest, EditBoxClassGivesInsetsAndTheInputMethodSkins) {
    FrameId edit = Control(parent, UiCtlEditProc, 0, {100, 100}, {200, 24}, 3);
    Pass();
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    const FrameInsets insets = FrameGetInsets(edit);
    EXPECT_EQ(insets.left, 6);
    EXPECT_EQ(insets.bottom, 3);
    EXPECT_EQ(insets.right, 6);
    EXPECT_EQ(insets.top, 3);
    CtlEditProcs procs = {CtlImeCandProc, CtlImeReadingProc, nullptr};
    FrameSendMsg(edit, CTL_EDIT_MSG_PROCS_QUERY, nullptr, &procs);
    EXPECT_EQ(procs.candidateProc, UiCtlImeCandProc);
    EXPECT_EQ(procs.readingProc, UiCtlImeReadingProc);
    EXPECT_EQ(procs.scrollProc, UiCtlSpinProc);
    CtlEditWarning warning = {};
    FrameSendMsg(edit, CTL_EDIT_MSG_WARNING_QUERY, nullptr, &warning);
    EXPECT_EQ(warning.classProc, UiCtlTipProc);
    EXPECT_EQ(std::wstring((const wchar_t*)warning.createParam), Coded(42));
    // Still the engine's edit box underneath.
    CtlEditSetText(edit, L"Harbour");
    EXPECT_EQ(CtlEditGetLength(edit), 7u);
}

// The candidate window's children wear the interface's skins: page buttons
// with the check box's look (its insets; the shift while pushed is the check
// box's own), list entries and the UI spin control.
TEST_F(UiCtlEditTest, CandidateWindowsPageButtonsAndEntriesWearTheirSkins) {
    const FrameId cand = Control(parent, UiCtlImeCandProc, 0, {100, 100}, {300, 200}, 5);
    Pass();
    for (int32_t code : {CTL_IMECAND_CHILD_NEXT, CTL_IMECAND_CHILD_PREV}) {
        const FrameId page = FrameGetChild(cand, code);
        ASSERT_TRUE(page) << code;
        EXPECT_TRUE(FrameHasClass(page, UiCtlCheckBoxProc)) << code;
        const FrameInsets in = FrameGetInsets(page);
        EXPECT_EQ((std::vector<float>{in.left, in.bottom, in.right, in.top}), (std::vector<float>{4, 4, 4, 4}));
    }
    for (int32_t code = 2; code < 12; ++code) {
        const FrameId entry = FrameGetChild(cand, code);
        ASSERT_TRUE(entry) << code;
        EXPECT_TRUE(FrameHasClass(entry, UiCtlListEntryProc)) << code;
        EXPECT_EQ(FrameGetInsets(entry).top, 2) << code;
    }
    EXPECT_TRUE(FrameHasClass(FrameGetChild(cand, CTL_IMECAND_CHILD_SCROLL), UiCtlSpinProc));
    EXPECT_TRUE(FrameGetChild(cand, CTL_IMECAND_CHILD_LABEL));
}

// Typing into the field notifies the parent as the labelled field (code 4);
// the label's own notifications (its decoded text) stay inside.
TEST_F(UiCtlEditTest, LabelledFieldPassesOnlyTheEditFieldsNotifications) {
    const std::wstring label = Coded(3);
    const UiCtlLabelledEditParam param = {0, label.c_str()};
    FrameId field = Control(parent, UiCtlLabelledEditProc, 0x300, {100, 100}, {300, 24}, 4, (uintptr_t)&param);
    Pass();
    for (const CtlDecodeAsk& a : s_asks)
        Deliver(a.frameId, L"Name", a.key);
    s_asks.clear();
    Pass();
    EXPECT_EQ(TakeNotes(), "");

    const FrameId edit = FrameGetChild(field, UI_LABELLED_EDIT_CHILD_EDIT);
    ASSERT_TRUE(edit);
    FrameSetFocus(edit);
    ctledit_fixture::Type(L"a");
    Pass();
    const std::string notes = TakeNotes();
    EXPECT_NE(notes.find("4:6:"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("1:"), std::string::npos) << notes;

    // Control messages reach the edit field; 82 measures the label.
    EXPECT_EQ(FrameSendMsg(field, CTL_EDIT_MSG_SET_TEXT, L"Bay", nullptr), 0);
    EXPECT_EQ(CtlEditGetLength(edit), 3u);
    Vec2 size = {0, 0};
    FrameSendMsg(field, UI_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, &size);
    EXPECT_GT(size.x, 3 * 8);

    // The label sits left of the field, which takes the rest.
    EXPECT_GE(Placed(edit).x0, size.x);
}

}  // namespace
