// Text and live tool tips: their widths by tip style, opening on hover with
// a copy of what the window handed over, a live text that follows the UI
// messages its content names, and a content that goes with its tip.
#include "uiharness.h"

#include "base/os/win32/exe/errdump/errhook.h"
#include "base/rtl/log.h"
#include "engine/frame/frameint.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <string>
#include <vector>

namespace {

constexpr Vec2 OWNER_POS = {300, 300}, OWNER_SIZE = {100, 40};
constexpr Vec2 OVER_OWNER = {350, 320}, AWAY = {800, 700};

// A live text: "text n" (text id 3 with n) where n counts its rebuilds; it
// follows the quest updates of odd quest ids.
class QuestTip : public UiTipContent {
public:
    explicit QuestTip(uintptr_t param) : m_param(param) {}
    ~QuestTip() override { ++s_destroyed; }
    const wchar_t* Text() override { return TextEncodeParams(3, TEXT_PARAM_NUM1, (uint32_t)(m_param + m_builds++), 0); }
    bool OnMessage(FrameId tipFrame, uint32_t msgId, const void* payload) override {
        (void)tipFrame;
        return msgId == UI_MSG_QUEST_UPDATED && payload && (((const UiMsgQuest*)payload)->questId & 1);
    }
    void Subscriptions(TArray<uint32_t>* ids) override {
        if (s_subscribe)
            ids->Add(UI_MSG_QUEST_UPDATED);
    }
    static UiTipContent* Create(const UiTipFactory* record) { return new QuestTip(record->param); }
    static inline int  s_destroyed = 0;
    static inline bool s_subscribe = true;

private:
    uintptr_t m_param;
    uint32_t  m_builds = 0;
};

class UiTipContentTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        QuestTip::s_destroyed = 0;
        QuestTip::s_subscribe = true;
        owner = Control(Parent(), FrameDefProc, 0, OWNER_POS, OWNER_SIZE, 1);
        Pass();
    }
    static FrameId Tip() {
        return FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    }
    // Shows the owner's tip; its id.
    FrameId Hover() {
        MoveTo(OVER_OWNER);
        Pass();
        return Tip();
    }
    static void QuestUpdated(uint32_t questId) {
        UiMsgQuest quest = {};
        quest.questId = questId;
        UiMsgBroadcast<UI_MSG_QUEST_UPDATED>(&quest);
    }
    FrameId owner = 0;
};

TEST_F(UiTipContentTest, TheTipStyleLimitsTheTextsWidth) {
    const struct {
        uint32_t styles;
        float    offered, measured;
    } cases[] = {
        {UI_TIP_STYLE_NARROW, 500, 200},
        {UI_TIP_STYLE_NARROW, 150, 150},
        {UI_TIP_STYLE_NARROW | UI_TIP_STYLE_WIDE, 500, 200},
        {UI_TIP_STYLE_WIDE, 1000, 600},
        {0, 1000, 400},
        {0, 0, 400},  // how the frame system measures a tip as it opens
    };
    const std::wstring text = Coded(3);
    std::wstring words;
    for (int i = 0; i < 80; ++i)
        words += L"abcd ";
    for (const auto& c : cases) {
        const FrameId tip = FrameCreate(0, c.styles | FRAME_STYLE_POPUP, 7, UiTipTextProc, (uintptr_t)text.c_str(),
                                        nullptr);
        ASSERT_TRUE(tip);
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
        // A long decoded text wraps at the width the tip offers it.
        const FrameId textFrame = FrameGetChild(tip, UI_TIP_CHILD_TEXT);
        ASSERT_TRUE(Deliver(textFrame, words.c_str()));
        // The measure offers what is inside the tip's insets.
        const FrameInsets insets = FrameGetInsets(tip);
        const float sides = insets.left + insets.right;
        const Vec2 tipSize = FrameMeasure(tip, Vec2{c.offered ? c.offered + sides : 0, 300});
        const Vec2 textSize = FrameMeasure(textFrame, Vec2{c.measured, 300});
        EXPECT_EQ(tipSize.x, textSize.x + sides) << "styles " << c.styles << ", offered " << c.offered;
        EXPECT_GT(textSize.x, c.measured - 6 * CTL_CHAR);
        EXPECT_LE(textSize.x, c.measured);
        FrameDestroy(tip);
    }
}

TEST_F(UiTipContentTest, AHoveredTextTipShowsACopyOfItsText) {
    std::wstring text = TextEncodeParams(3, TEXT_PARAM_NUM1, 77u, 0);
    UiTipSetText(owner, UI_TIP_STYLE_NARROW, text.c_str());
    std::fill(text.begin(), text.end(), L'\x1');  // the window's own buffer changes
    Asked();
    const FrameId tip = Hover();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameHasClass(tip, UiTipTextProc));
    EXPECT_TRUE(FrameTestStyles(tip, UI_TIP_STYLE_NARROW));
    EXPECT_EQ(Asked(), "3(n1=77)");
    MoveTo(AWAY);
    Pass();
    EXPECT_FALSE(FrameIsValid(tip));
}

TEST_F(UiTipContentTest, ALiveTipFollowsTheMessagesItsContentNames) {
    static_assert(sizeof(UiTipFactory) == 2 * sizeof(void*), "the record FrameSetTip copies");
    {
        // The window's record is copied: it may go before the tip opens.
        const UiTipFactory factory = {QuestTip::Create, 10};
        UiTipSetFactory(owner, 0, factory);
    }
    Asked();
    const FrameId tip = Hover();
    ASSERT_TRUE(tip);
    EXPECT_EQ(Asked(), "3(n1=10)");
    QuestUpdated(4);  // its refresh test says no
    Pass();
    EXPECT_EQ(Asked(), "");
    QuestUpdated(5);
    Pass();
    EXPECT_EQ(Asked(), "3(n1=11)");

    // Closing the tip ends its content, once; the next opening makes a new one.
    MoveTo(AWAY);
    Pass();
    EXPECT_FALSE(FrameIsValid(tip));
    EXPECT_EQ(QuestTip::s_destroyed, 1);
    QuestUpdated(5);
    Pass();
    EXPECT_EQ(QuestTip::s_destroyed, 1);
    ASSERT_TRUE(Hover());
    EXPECT_EQ(Asked(), "3(n1=10)");
    FrameDestroy(owner);
    Pass();
    EXPECT_EQ(QuestTip::s_destroyed, 2);
}

TEST_F(UiTipContentTest, ALiveTipWithoutSubscriptionsStillShowsItsText) {
    QuestTip::s_subscribe = false;
    UiTipSetFactory(owner, 0, UiTipFactory{QuestTip::Create, 20});
    Asked();
    ASSERT_TRUE(Hover());
    EXPECT_EQ(Asked(), "3(n1=20)");
    QuestUpdated(5);
    Pass();
    EXPECT_EQ(Asked(), "");
}

// The shipped program logs the check and shows an empty tip; the factory is
// never called.
TEST_F(UiTipContentTest, ATipWithoutItsFactoryIsEmpty) {
    LogQueueReader* log = LogQueueOpen(0);
    ErrSetChecksFatal(false);
    UiTipSetFactory(owner, 0, UiTipFactory{nullptr, 30});
    const FrameId tip = Hover();
    ErrSetChecksFatal(true);
    ASSERT_TRUE(tip);
    EXPECT_FALSE(FrameGetChild(tip, UI_TIP_CHILD_TEXT));
    EXPECT_EQ(Asked(), "");
    EXPECT_NE(TestDrainLog(log).find("createParam.factory"), std::string::npos);
    LogQueueClose(log);
    MoveTo(AWAY);
    Pass();
}

}  // namespace
