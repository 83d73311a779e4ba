// The damage monitor on the skill windows' harness: hits as the agent view
// broadcasts them, entries aged by the render pass, hover through the
// frame system's mouse.
#include "gmskfixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "vx/ui/game/hud/gmdmgmonitor.h"
#include "vx/ui/uiicon.h"

namespace gmdmgmonitor_test {

using namespace gmskfix;

class GmDmgMonitorTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        UiIconInit();
        parent = Parent();
        a = SkillOf(1), b = SkillOf(a + 1), c = SkillOf(b + 1), d = SkillOf(c + 1);
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiIconShutdown();
        SkillTest::TearDown();
    }
    static uint32_t SkillOf(uint32_t from) {
        for (uint32_t skill = from; skill < CONST_SKILLS; ++skill)
            if (ConstSkillGet(skill)->type)
                return skill;
        return 0;
    }
    // A monitor `entries` entries high (and a half, so rounding never decides).
    FrameId Monitor(float entries) {
        monitor = Control(parent, GmDmgMonitorProc, 0, {600, 100}, {300, 100});
        entry = GmDmgMonitorEntryHeight(FrameGetLineHeight(monitor));
        FrameSetRect(monitor, {600, 100}, {300, entries * entry});
        return monitor;
    }
    static void Hit(uint32_t amount, uint32_t skill) {
        const UiMsgDamageTaken hit = {amount, skill};
        UiMsgBroadcast<UI_MSG_AGENT_DAMAGE_TAKEN>(&hit);
    }
    FrameId List() const { return FrameGetChild(monitor, GM_DMG_MONITOR_CHILD_LIST); }
    std::vector<FrameId> Entries() const {
        std::vector<FrameId> out;
        int32_t code = 0;
        for (FrameId item = CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out.push_back(item);
        return out;
    }
    // The entries as "skill:amount", in list order.
    std::string Held() const {
        std::string out;
        for (FrameId item : Entries()) {
            GmDmgHit hit = {9, 9};
            FrameSendMsg(item, GM_DMG_ENTRY_MSG_GET_HIT, nullptr, &hit);
            out += (out.empty() ? "" : " ") + std::to_string(hit.skill) + ":" + std::to_string(hit.amount);
        }
        return out;
    }
    static std::string Count(FrameId item) {
        const FrameId count = FrameGetChild(item, GM_DMG_ENTRY_CHILD_COUNT);
        if (!FrameIsShown(count))
            return "hidden";
        TArray<wchar_t> coded;
        FrameSendMsg(count, CTL_TEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return Tree(coded.Ptr());
    }
    static void Seconds(float seconds) {
        for (int ms = 0; ms < (int)(seconds * 1000); ms += 50)
            Pass(50);
    }
    std::string Sum(uint32_t skill, uint32_t amount) const { return std::to_string(skill) + ":" + std::to_string(amount); }

    FrameId  parent = 0, monitor = 0;
    float    entry = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;
};

// A hit before the first layout is dropped; one skill's hits sum in one
// entry with a counter; skill 0 is no hit; a full window gives the oldest
// entry to a new skill.
TEST_F(GmDmgMonitorTest, HitsSumBySkillAndANewSkillTakesTheOldestEntry) {
    Monitor(2.5f);
    Hit(10, a);
    EXPECT_EQ(Held(), "") << "no layout yet";
    Pass();
    Hit(10, a);
    Hit(5, a);
    Hit(99, 0);
    EXPECT_EQ(Held(), Sum(a, 15));
    EXPECT_EQ(Count(Entries()[0]), "55319(n1=2)");
    Seconds(1);
    Hit(7, b);
    EXPECT_EQ(Count(Entries()[1]), "hidden");
    Seconds(1);
    Hit(3, c);
    EXPECT_EQ(Held(), Sum(c, 3) + " " + Sum(b, 7));
    EXPECT_EQ(Count(Entries()[0]), "hidden") << "a taken entry counts afresh";
    EXPECT_TRUE(FrameGetChild(Entries()[0], GM_DMG_ENTRY_CHILD_ICON)) << "its icon bounces again";

    // Shrinking trims from the end.
    FrameSetRect(monitor, {600, 100}, {300, 1.5f * entry});
    Pass();
    EXPECT_EQ(Held(), Sum(c, 3));
    // A window lower than one entry has room for nothing.
    FrameSetRect(monitor, {600, 100}, {300, 0.5f * entry});
    Pass();
    Hit(4, d);
    EXPECT_EQ(Held(), "");
}

// After 4.75 s an entry fades out and is free for the next skill, unless
// the mouse rests on its icon.
TEST_F(GmDmgMonitorTest, HoverHoldsAnEntryTheOthersFadeAndFree) {
    Monitor(2.5f);
    Pass();
    Hit(10, a);
    Hit(20, b);
    Pass();
    const std::vector<FrameId> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    const FrameId icon = FrameGetChild(entries[0], GM_DMG_ENTRY_CHILD_ICON);
    Vec2 pos, size, parentSize;
    uint32_t anchors;
    FrameGetLayoutInfo(icon, &pos, &size, &parentSize, &anchors);
    EXPECT_EQ(size.x, 32.0f);
    MoveTo(FrameMapPoint(icon, {16, 16}, 0));
    Pass();
    ASSERT_EQ(FrameGetUnderMouse(), icon);
    Seconds(4.5f);
    EXPECT_EQ(FrameGetOpacity(entries[1]), 1.0f);
    Seconds(1);
    EXPECT_EQ(FrameGetOpacity(entries[0]), 1.0f) << "held under the mouse";
    EXPECT_LT(FrameGetOpacity(entries[1]), 0.05f);
    EXPECT_EQ(Held(), Sum(a, 10) + " " + Sum(0, 20));
    // A new skill takes the free entry and shows at once.
    Hit(6, c);
    EXPECT_EQ(Held(), Sum(a, 10) + " " + Sum(c, 6));
    EXPECT_EQ(FrameGetOpacity(entries[1]), 1.0f);
    // Away from the icon the held entry goes too.
    MoveTo({10, 700});
    Seconds(0.5f);
    EXPECT_EQ(Held(), Sum(0, 10) + " " + Sum(c, 6));
}

}  // namespace gmdmgmonitor_test
