// The effects monitor on the skill windows' harness: the character client
// fed by the server's buff, morale, counter and objective messages through
// the codec, the icons' requests through the program's own links.
#include "gmskfixture.h"

#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmskdesc.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/game/hud/gmeffect.h"
#include "vx/ui/game/hud/gmdmgmonitor.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/uigame.h"
#include "engine/controls/ctlframelist.h"
#include "vx/ui/uiicon.h"
#include "vx/agentview/avapi.h"
#include "vx/main/mainstart.h"

#include <cmath>

namespace gmeffect_test {

using namespace gmskfix;
using game::MsgBuilder;

constexpr uint32_t PREF_FLAG_NO_EFFECT_TIPS = 51;
constexpr Vec2     MONITOR_AT = {100, 100};
constexpr float    CELL = 52;

MsgBuilder TimedEffect(uint32_t agent, uint32_t skill, uint32_t level, uint32_t buff, float seconds) {
    return std::move(MsgBuilder(65).U32(agent).U32(skill).U32(level).U32(buff).F32(seconds));
}
MsgBuilder Extend(uint32_t agent, uint32_t level, uint32_t buff, float seconds) {
    return std::move(MsgBuilder(66).U32(agent).U32(level).U32(buff).F32(seconds));
}
MsgBuilder Effect(uint32_t agent, uint32_t source, uint32_t skill, uint32_t level, uint32_t buff) {
    return Words(64, {agent, source, skill, level, buff});
}
MsgBuilder EffectGone(uint32_t agent, uint32_t buff) { return Words(67, {agent, buff}); }
MsgBuilder Upkeep(uint32_t source, uint32_t target, uint32_t skill, uint32_t buff) {
    return Words(62, {target, source, skill, 1, buff});
}

// The icons' links: the program's row, with the announce key the test holds.
struct Announce {
    static inline bool held = false;
};
GmEffectLinks HeldKeyLinks() {
    GmEffectLinks links = LinksProgram<GmEffectLinks>();
    links.announceKeyIsDown = [] { return Announce::held; };
    return links;
}

class GmEffectTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        Announce::held = false;
        UiIconInit();
        m_links = HeldKeyLinks();
        m_swap = new TLinksSwap<GmEffectLinks>(m_links);
        parent = Parent();
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        delete m_swap;
        UiIconShutdown();
        SkillTest::TearDown();
    }
    // A monitor of `style` showing `agent`, one row of `cells` icons.
    FrameId Monitor(uint32_t style, AgentId agent, float cells = 6) {
        const FrameId m = Control(parent, GmEffectProc, style, MONITOR_AT, {cells * CELL, CELL}, 75);
        FrameSendMsg(m, GM_EFFECT_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        Pass();
        return m;
    }
    // The icons' codes in child order, as "1 3 2 ...".
    static std::string Codes(FrameId monitor) {
        std::string out;
        for (FrameId c = FrameGetRelation(monitor, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(monitor, FRAME_RELATION_CHILD_NEXT, c))
            out += (out.empty() ? "" : " ") + std::to_string(FrameGetChildCode(c));
        return out;
    }
    static std::string TextOf(FrameId icon, int32_t code) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(icon, code), CTL_TEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? Tree(coded.Ptr()) : "";
    }
    static int32_t ImageIndex(FrameId icon) {
        uint32_t index = 99;
        FrameSendMsg(FrameGetChild(icon, 1), CTL_IMGLIST_MSG_GET_INDEX, nullptr, &index);
        return (int32_t)index;
    }
    // Lets every floater end (0.5 s).
    void Settle() {
        for (int i = 0; i < 40; ++i)
            Pass(16);
    }
    // The skill tip's description shown when the mouse rests on the icon.
    std::string TipOver(FrameId icon) {
        Pass();
        Vec2 pos, size, parentSize;
        uint32_t anchors;
        FrameGetLayoutInfo(icon, &pos, &size, &parentSize, &anchors);
        const Vec2 at = FrameMapPoint(icon, {size.x / 2, size.y / 2}, 0);
        MoveTo({0, 700});
        Pass();
        MoveTo(at);
        Pass();
        const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
        if (!tip || !FrameHasClass(tip, GmTipSkillProc))
            return "no tip";
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), &coded);
        return Tree(coded.Ptr());
    }
    void Click(Vec2 at, bool doubleClick = false) {
        MoveTo(at);
        EventMouse e = {0, doubleClick ? 1u : 0u, at.x / 1024.0f, at.y / 768.0f, 1, 0};
        FrameMouseEvent(EVENT_MOUSE_DOWN, &e, sizeof(e));
        Release(at);
        Pass();
    }
    static Vec2 CellCentre(unsigned i) { return {MONITOR_AT.x + CELL * (float)i + CELL / 2, MONITOR_AT.y + CELL / 2}; }

    FrameId parent = 0;

private:
    GmEffectLinks                m_links = {};
    TLinksSwap<GmEffectLinks>*   m_swap = nullptr;
};

uint32_t SkillOfType(uint32_t type) {
    return gmskfix::FindSkill(
        [type](const SkillData& s) { return s.type == type && s.skillId != GM_EFFECT_OBJECTIVE_SKILL; });
}

// Server effects on the controlled character: the objective effect, morale
// and counter sort first, then skills by kind (types 8, 4, 22, 3 by their
// groups), one icon a skill.  The highest caster's level shows (less 100
// above 99) and removing it lowers it; re-adding to a shown icon flies
// nothing; a skill past the table is logged and dropped.
TEST_F(GmEffectTest, ServerEffectsMakeOneIconASkillInKindOrder) {
    const uint32_t t3 = SkillOfType(3), t4 = SkillOfType(4), t8 = SkillOfType(8), t22 = SkillOfType(22);
    ASSERT_TRUE(t3 && t4 && t8 && t22);
    const FrameId m = Monitor(GM_EFFECT_STYLE_FILL, CONTROLLED, 10);
    EXPECT_EQ(Codes(m), "");
    Send(Effect(CONTROLLED, CONTROLLED, t3, 5, 1));
    Send(Effect(CONTROLLED, CONTROLLED, t4, 5, 2));
    Send(Effect(CONTROLLED, CONTROLLED, GM_EFFECT_OBJECTIVE_SKILL, 1, 3));
    Send(Effect(CONTROLLED, CONTROLLED, t22, 5, 4));
    Send(Words(146, {CONTROLLED, 3}));
    Send(Effect(CONTROLLED, CONTROLLED, t8, 5, 5));
    Send(Words(155, {CONTROLLED, 105}));
    const auto code = [](uint32_t skill) { return std::to_string(GM_EFFECT_CHILD_SKILL_FIRST + skill); };
    EXPECT_EQ(Codes(m), "1 3 2 " + code(t8) + " " + code(t4) + " " + code(t22) + " " + code(t3));
    const FrameId t3Icon = FrameGetChild(m, GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)t3);
    EXPECT_TRUE(FrameGetChild(t3Icon, 1)) << "flying in";
    Settle();
    EXPECT_FALSE(FrameGetChild(t3Icon, 1));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(t3Icon, 0)));
    // Laid out in child order from the left.
    Vec2 pos, size, parentSize;
    uint32_t anchors;
    FrameGetLayoutInfo(t3Icon, &pos, &size, &parentSize, &anchors);
    EXPECT_EQ(pos.x, 6 * CELL);
    EXPECT_EQ(size.x, CELL);

    // A second caster at a higher level: one icon, the level above 99 less 100.
    Send(Effect(CONTROLLED, CONTROLLED, t3, 112, 6));
    Send(Effect(CONTROLLED, CONTROLLED, t3, 9, 7));
    EXPECT_FALSE(FrameGetChild(t3Icon, 1)) << "it did not move, so it does not fly";
    EXPECT_EQ(TipOver(t3Icon), Tree(GmSkillBuildDescription(t3, 12, 12, true)));
    Send(EffectGone(CONTROLLED, 6));
    EXPECT_EQ(TipOver(t3Icon), Tree(GmSkillBuildDescription(t3, 9, 9, true)));
    for (uint32_t buff : {1u, 7u})
        Send(EffectGone(CONTROLLED, buff));
    EXPECT_FALSE(FrameGetChild(m, GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)t3));
    // An extension re-levels a timed instance in place: the highest level
    // still shows, not the last of the list.
    Send(TimedEffect(CONTROLLED, t3, 5, 10, 30));
    Send(TimedEffect(CONTROLLED, t3, 9, 11, 30));
    Send(Extend(CONTROLLED, 2, 11, 30));
    EXPECT_EQ(TipOver(FrameGetChild(m, GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)t3)),
              Tree(GmSkillBuildDescription(t3, 5, 5, true)));
    for (uint32_t buff : {10u, 11u})
        Send(EffectGone(CONTROLLED, buff));

    // Another agent's effects and an unknown skill show nothing.
    Log();
    Send(Effect(HERO_AGENT, CONTROLLED, t3, 5, 8));
    Send(Effect(CONTROLLED, CONTROLLED, CONST_SKILLS + 7, 5, 9));
    EXPECT_NE(Log().find("is not a skill; dropped"), std::string::npos);
    EXPECT_EQ(Codes(m), "1 3 2 " + code(t8) + " " + code(t4) + " " + code(t22));

    // A new monitor of the same agent rebuilds the same icons from the client's lists.
    const FrameId again = Control(parent, GmEffectProc, GM_EFFECT_STYLE_FILL, {0, 400}, {10 * CELL, CELL}, 76);
    FrameSendMsg(again, GM_EFFECT_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
    EXPECT_EQ(Codes(again), Codes(m));
}

// The monitor's grid: one line of room runs on past the edge, more lines
// wrap; the measure of a monitor that does not fill takes at least one
// line even when its shorter side is below one cell.
TEST_F(GmEffectTest, IconsRunOnInOneLineAndWrapInMore) {
    for (uint32_t skill = 1, n = 0; n < 5; ++skill) {
        if (ConstSkillGet(skill)->type == 0 || skill == GM_EFFECT_OBJECTIVE_SKILL)
            continue;
        Send(Effect(CONTROLLED, CONTROLLED, skill, 1, 100 + n++));
    }
    const FrameId m = Monitor(0, CONTROLLED, 3);
    const auto xs = [&] {
        std::string out;
        for (FrameId c = FrameGetRelation(m, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(m, FRAME_RELATION_CHILD_NEXT, c)) {
            Vec2 pos, size, parentSize;
            uint32_t anchors;
            FrameGetLayoutInfo(c, &pos, &size, &parentSize, &anchors);
            out += (out.empty() ? "" : " ") + std::to_string((int)pos.x) + "," + std::to_string((int)pos.y);
        }
        return out;
    };
    Pass();
    EXPECT_EQ(xs(), "0,0 52,0 104,0 156,0 208,0");
    FrameSetRect(m, MONITOR_AT, {3 * CELL, 2 * CELL});
    Pass();
    // The centre lies in the lower half (y up): lines grow upwards.
    EXPECT_EQ(xs(), "0,0 52,0 104,0 0,52 52,52");
    EXPECT_EQ(FrameMeasure(m, {3 * CELL, 2 * CELL}).x, 3 * CELL);
    EXPECT_EQ(FrameMeasure(m, {3 * CELL, 2 * CELL}).y, 2 * CELL);
    const Vec2 thin = FrameMeasure(m, {300, 0.5f});
    EXPECT_TRUE(std::isfinite(thin.x) && std::isfinite(thin.y));
    EXPECT_EQ(thin.x, 5.0f);
    EXPECT_EQ(thin.y, 1.0f);
}

// A 10 s effect blinks from 8 s, quicker towards its end, and stays
// dimmed after it; a renewal shorter than the time left changes nothing, a
// longer one starts the clock again.
TEST_F(GmEffectTest, ATimedEffectBlinksQuickerTowardsItsEnd) {
    const uint32_t skill = SkillOfType(4);
    const FrameId m = Monitor(GM_EFFECT_STYLE_FILL, CONTROLLED);
    Send(TimedEffect(CONTROLLED, skill, 3, 20, 10));
    const FrameId image = FrameGetChild(FrameGetChild(m, GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)skill), 0);
    ASSERT_TRUE(image);
    std::vector<double> toggles;
    float last = FrameGetOpacity(image);
    EXPECT_EQ(last, 1.0f);
    for (int ms = 10; ms <= 11000; ms += 10) {
        Pass(10);
        if (ms == 1000)
            Send(Extend(CONTROLLED, 3, 20, 5));  // 9 s were left
        if (FrameGetOpacity(image) != last) {
            last = FrameGetOpacity(image);
            toggles.push_back(ms / 1000.0);
        }
    }
    ASSERT_GE(toggles.size(), 4u);
    EXPECT_NEAR(toggles[0], 8.0, 0.011);
    EXPECT_NEAR(toggles[1], 8.25, 0.011);
    EXPECT_NEAR(toggles[2], 8.46875, 0.011);
    EXPECT_LT(toggles.back(), 10.02);
    EXPECT_EQ(FrameGetOpacity(image), 0.25f) << "dimmed once over";

    Send(Extend(CONTROLLED, 3, 20, 6));
    EXPECT_EQ(FrameGetOpacity(image), 1.0f);
    for (int i = 0; i < 390; ++i)
        Pass(10);
    EXPECT_EQ(FrameGetOpacity(image), 1.0f) << "renewed for 6 s: blinks from 4 s";
    for (int i = 0; i < 15; ++i)
        Pass(10);
    EXPECT_EQ(FrameGetOpacity(image), 0.25f);
}

// Morale shows its change from 100 % with the bonus or penalty picture and
// goes at 100; the counter shows its value and goes at 0.  Preference flag
// 51 takes every icon's tip away and clearing it gives them back.
TEST_F(GmEffectTest, MoraleCounterAndTheTipPreference) {
    const FrameId m = Monitor(GM_EFFECT_STYLE_FILL, CONTROLLED);
    Send(Words(155, {CONTROLLED, 105}));
    Send(Words(146, {CONTROLLED, 3}));
    Send(Effect(CONTROLLED, CONTROLLED, SkillOfType(4), 1, 1));
    const FrameId morale = FrameGetChild(m, GM_EFFECT_CHILD_MORALE), counter = FrameGetChild(m, GM_EFFECT_CHILD_COUNTER);
    ASSERT_TRUE(morale && counter);
    EXPECT_EQ(TextOf(morale, 2), "8(s1='+5%')");
    EXPECT_EQ(ImageIndex(morale), 0);
    Send(Words(155, {CONTROLLED, 90}));
    EXPECT_EQ(TextOf(morale, 2), "8(s1='-10%')");
    EXPECT_EQ(ImageIndex(morale), 1);
    Send(Words(155, {CONTROLLED, 5000}));
    EXPECT_EQ(TextOf(morale, 2), "8(s1='+899%')") << "clamped";
    EXPECT_EQ(TextOf(counter, 2), "4(n1=3)");

    std::vector<FrameId> icons;
    for (FrameId c = FrameGetRelation(m, FRAME_RELATION_CHILD_FIRST, 0); c; c = FrameGetRelation(m, FRAME_RELATION_CHILD_NEXT, c))
        icons.push_back(c);
    ASSERT_EQ(icons.size(), 3u);
    for (FrameId icon : icons)
        EXPECT_TRUE(FrameHasTip(icon));
    PrefSetFlag(PREF_FLAG_NO_EFFECT_TIPS, 1);
    for (FrameId icon : icons)
        EXPECT_FALSE(FrameHasTip(icon));
    PrefSetFlag(PREF_FLAG_NO_EFFECT_TIPS, 0);
    for (FrameId icon : icons)
        EXPECT_TRUE(FrameHasTip(icon));

    Send(Words(155, {CONTROLLED, 100}));
    Send(Words(146, {CONTROLLED, 0}));
    Pass();
    EXPECT_FALSE(FrameGetChild(m, GM_EFFECT_CHILD_MORALE));
    EXPECT_FALSE(FrameGetChild(m, GM_EFFECT_CHILD_COUNTER));
    // An agent the server never gave a morale has none to show.
    EXPECT_EQ(Codes(Monitor(GM_EFFECT_STYLE_FILL, HERO_AGENT)), "");
}

// Clicks through the program's links: a press selects the caster (a double
// click acts as well), the announce key announces the effect; an upkeep's
// double click drops it and a click selects its target and announces it;
// the objective announces itself.
TEST_F(GmEffectTest, ClicksSelectAnnounceAndDrop) {
    struct ProgramLinks {
        ProgramLinks() { MainLinksInstall(); }
        ~ProgramLinks() { MainLinksRemove(); }
    } program;
    AvCreateChar(CONTROLLED, PLAYER + 5);
    const uint32_t skill = SkillOfType(4), kept = SkillOfType(8);
    const FrameId m = Monitor(GM_EFFECT_STYLE_FILL, CONTROLLED);
    Send(Effect(CONTROLLED, CONTROLLED, skill, 1, 1));
    Settle();
    record.Take();
    Click(CellCentre(0));
    Click(CellCentre(0), true);
    EXPECT_EQ(record.Take("ui Gmview"), (Strings{"ui GmviewAction 6 12", "ui GmviewAction 7 12"}));
    Announce::held = true;
    Click(CellCentre(0));
    EXPECT_EQ(record.Take("send "), Strings{"send 32 12 " + std::to_string(skill)});

    FrameDestroy(m);
    const FrameId upkeeps = Monitor(GM_EFFECT_STYLE_FILL | GM_EFFECT_STYLE_UPKEEP, CONTROLLED);
    Send(Upkeep(CONTROLLED, CONTROLLED, kept, 44));
    Send(Upkeep(HERO_AGENT, CONTROLLED, kept, 45));
    EXPECT_EQ(Codes(upkeeps), std::to_string(GM_EFFECT_CHILD_UPKEEP_FIRST + 44));
    Settle();
    record.Take();
    Click(CellCentre(0));
    // The target is selected (the selection reaches the server) and announced.
    EXPECT_EQ(record.Take("send "), (Strings{"send 191 12 0", "send 31 12 44"}));
    Click(CellCentre(0), true);
    EXPECT_EQ(record.Take("send "), Strings{"send 39 44"});
    Send(Words(63, {CONTROLLED, 44}));
    Pass();
    EXPECT_EQ(Codes(upkeeps), "");

    FrameDestroy(upkeeps);
    const FrameId objective = Monitor(GM_EFFECT_STYLE_FILL, CONTROLLED);
    Send(Effect(CONTROLLED, CONTROLLED, GM_EFFECT_OBJECTIVE_SKILL, 1, 2));
    Settle();
    record.Take();
    Click(CellCentre(0));
    EXPECT_EQ(record.Take("send "), Strings{"send 33 4 12"});
    EXPECT_TRUE(FrameGetChild(objective, GM_EFFECT_CHILD_OBJECTIVE));
}

// The objective counts what is done and left: the count shows while
// something is left, the bar holds done of the total.
TEST_F(GmEffectTest, TheObjectiveShowsItsCount) {
    const FrameId m = Monitor(GM_EFFECT_STYLE_FILL, CONTROLLED);
    Send(Effect(CONTROLLED, CONTROLLED, GM_EFFECT_OBJECTIVE_SKILL, 1, 2));
    Settle();
    const FrameId objective = FrameGetChild(m, GM_EFFECT_CHILD_OBJECTIVE);
    ASSERT_TRUE(objective);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(objective, 2))) << "no total yet";
    Send(Words(251, {2, 3}));
    EXPECT_EQ(TextOf(objective, 3), "4(n1=2)");
    EXPECT_TRUE(FrameIsShown(FrameGetChild(objective, 3)));
    uint32_t value = 0, maximum = 0;
    FrameSendMsg(FrameGetChild(objective, 2), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
    FrameSendMsg(FrameGetChild(objective, 2), CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(maximum, 5u);
    // All done: the count goes and the icon flies again.
    Send(Words(251, {5, 0}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(objective, 3)));
    EXPECT_TRUE(FrameGetChild(objective, 0));
}

}  // namespace gmeffect_test

namespace gmeffect_program_test {

using namespace gmskfix;
using game::MsgBuilder;

// The game view as the Game frame makes it from the program's tables, with
// the character client fed by the server: its effects (75), upkeeps (103)
// and damage (14) children are the real monitors of the controlled
// character, so a stand-in left in a row fails here.
class GmEffectProgramTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        MainLinksInstall();
        AvCreateChar(CONTROLLED, PLAYER + 5);
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        MainLinksRemove();
        SkillTest::TearDown();
    }
    FrameId view = 0;
};

TEST_F(GmEffectProgramTest, TheGameViewsMonitorsShowTheControlledCharacter) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) { return s.type == 4; });
    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProcsDefault()[UI_GAME_CHILD_VIEW], 0, nullptr);
    ASSERT_TRUE(view);
    FrameSetRect(view, {0, 0}, {1024, 768});
    Pass();
    const FrameId effects = FrameGetChild(view, GMVIEW_CHILD_EFFECTS), upkeeps = FrameGetChild(view, GMVIEW_CHILD_UPKEEPS),
                  damage = FrameGetChild(view, GMVIEW_CHILD_DAMAGE);
    ASSERT_TRUE(effects && upkeeps && damage);
    EXPECT_TRUE(FrameHasClass(effects, GmEffectProc));
    EXPECT_TRUE(FrameHasClass(upkeeps, GmEffectProc));
    EXPECT_TRUE(FrameHasClass(damage, GmDmgMonitorProc));

    // The skills met on the character and in its damage are the help
    // guide's recent skills.
    HelpGuideContextCreate();
    const auto recent = [] {
        uint32_t       list[HELP_GUIDE_RECENT_SKILLS];
        const unsigned n = HelpGuideRecentSkills(list, HELP_GUIDE_RECENT_SKILLS);
        return std::vector<uint32_t>(list, list + n);
    };
    Send(Words(64, {CONTROLLED, CONTROLLED, skill, 1, 7}));
    Send(Words(62, {CONTROLLED, CONTROLLED, skill, 1, 8}));
    Send(Words(64, {HERO_AGENT, CONTROLLED, skill, 1, 9}));
    EXPECT_TRUE(FrameGetChild(effects, GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)skill));
    EXPECT_TRUE(FrameGetChild(upkeeps, GM_EFFECT_CHILD_UPKEEP_FIRST + 8));
    EXPECT_FALSE(FrameGetChild(upkeeps, GM_EFFECT_CHILD_SKILL_FIRST + (int32_t)skill));
    EXPECT_EQ(recent(), std::vector<uint32_t>{skill});

    const uint32_t other = skill + 1;
    const UiMsgDamageTaken hit = {12, other};
    UiMsgBroadcast<UI_MSG_AGENT_DAMAGE_TAKEN>(&hit);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(damage, GM_DMG_MONITOR_CHILD_LIST), 0));
    EXPECT_EQ(recent(), (std::vector<uint32_t>{other, skill}));
    HelpGuideContextDestroy();
}

}  // namespace gmeffect_program_test
