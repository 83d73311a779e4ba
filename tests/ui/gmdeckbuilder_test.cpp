// The deck builder through the game view's own row, against the real
// character, account and mission clients fed by the server's messages:
// what it lists for the character and its heroes, the profession list,
// its agent announcements, and bar skills dropped on it.
#include "gmskfixture.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/account/acctcliapi.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constsealeddeck.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmdeckbuilder.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmskbar.h"
#include "vx/ui/uilinks.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gmdeckbuilder_test {

using namespace game::charmsg;
using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;
using gmskfix::Strings;
using Skills = std::vector<uint32_t>;

uint32_t Skill(unsigned nth, uint32_t profession, bool elite) {
    unsigned seen = 0;
    return gmskfix::FindSkill([&](const SkillData& s) {
        return s.profession == profession && ((s.flags & SKILLFLAG_ELITE) != 0) == elite && s.title == 48 &&
               !(s.flags & 0x2080000) && seen++ == nth;
    });
}

class DeckBuilderTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        AccountCliMsgRegister();
        EnterMap(MISSION_MAP_OUTPOST);
        links = uih::GameMapViewLinks();
        links.missionGetMap = [] { return (uint32_t)MISSION_MAP_OUTPOST; };
        swap = new TLinksSwap<GmViewLinks>(links);
        view = uih::GameViewCreate();
        ASSERT_TRUE(view);
        Pass();
        record.Take();
    }
    void TearDown() override {
        if (FrameIsValid(view))
            FrameDestroy(view);
        delete swap;
        AccountCliMsgUnregister();
        AccountCliReset();
        MissionSkillTest::TearDown();
    }
    FrameId Dialog() const { return FrameGetChild(view, (int32_t)(GMVIEW_DLG_DECK_BUILDER + GMVIEW_DLG_CODE)); }
    FrameId Toggle(AgentId agent) {
        UiMsgBroadcast<UI_MSG_DECK_BUILDER_TOGGLE>({agent});
        Pass();
        return Dialog();
    }
    void Learn(const Skills& skills) {
        std::vector<uint32_t> words(CONST_SKILLS / 32 + 1, 0);
        for (uint32_t s : skills)
            words[s / 32] |= 1u << (s % 32);
        Send(LearnedBits(words));
    }
    static Skills Sorted(Skills s) {
        std::sort(s.begin(), s.end());
        return s;
    }
    static Skills Listed(AgentId agent, const GmDeckSealed& sealed = {}) {
        Skills out;
        GmDeckBuilderListSkills(agent, sealed, &out);
        return Sorted(out);
    }
    uint32_t Copies(uint32_t skill) {
        const FrameId list = FrameGetChild(FrameGetChild(Dialog(), GM_DECK_CHILD_SKILLS), GM_DECK_SKILLS_CHILD_LIST);
        uint32_t      copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, (const void*)(uintptr_t)skill, &copies);
        return copies;
    }

    GmViewLinks              links = {};
    TLinksSwap<GmViewLinks>* swap = nullptr;
    FrameId                  view = 0;
};

// The game view opens it on the bars' request; it announces its agent (the
// bars darken their deck-builder buttons), answers the query, and says 0
// when it closes.
TEST_F(DeckBuilderTest, TheGameViewTogglesItAndItAnnouncesItsAgent) {
    ASSERT_TRUE(Toggle(CONTROLLED));
    EXPECT_TRUE(FrameGetChild(Dialog(), GM_DECK_CHILD_SKILLS));  // not the empty stand-in
    EXPECT_EQ(record.Take("ui DeckBuilderAgent"), (Strings{"ui DeckBuilderAgent 12"}));
    uint32_t shown = 0;
    UiMsgBroadcast<UI_MSG_QUERY_DECK_BUILDER_AGENT>((const UiMsgNone*)nullptr, &shown);
    EXPECT_EQ(shown, CONTROLLED);
    EXPECT_FALSE(Toggle(CONTROLLED));
    EXPECT_EQ(record.Take("ui DeckBuilderAgent"), (Strings{"ui DeckBuilderAgent 0"}));
}

// The controlled character: its learned skills once per copy, kept up as
// copies come and go.  A hero: the account's unlocked skills of its two
// professions (and common ones) without titles or the flags heroes never
// take.  Any other agent: nothing.
TEST_F(DeckBuilderTest, WhatTheCharacterAndAHeroMayUse) {
    Send(Professions(CONTROLLED, 1, 3));
    const uint32_t common = Skill(0, 0, false), own = Skill(0, 1, false), second = Skill(0, 3, false);
    const uint32_t other = Skill(0, 4, false);
    Learn({common, own, second});
    Send(SkillSetCount(own, 2));
    EXPECT_EQ(Listed(CONTROLLED), Sorted({common, own, own, second}));

    for (uint32_t s : {common, own, other, Skill(1, 5, false)})
        Send(Words(28, {s, 1}));
    Send(Professions(HERO_AGENT, 3, 5));
    EXPECT_EQ(Listed(HERO_AGENT), Sorted({common, Skill(1, 5, false)}));
    EXPECT_EQ(Listed(999), Skills{});

    ASSERT_TRUE(Toggle(CONTROLLED));
    EXPECT_EQ(Copies(own), 2u);
    EXPECT_EQ(Copies(other), 0u);
    Send(SkillAdd(other, 0));
    Learn({common, own, second, other});
    Pass();
    EXPECT_EQ(Copies(other), 1u);
}

// Switching the sort method regroups the dialog's list with the same entry
// frames: every copy is still there, under the new grouping.
TEST_F(DeckBuilderTest, ASortSwitchRegroupsTheSameEntries) {
    Send(Professions(CONTROLLED, 1, 3));
    const uint32_t common = Skill(0, 0, false), own = Skill(0, 1, false), second = Skill(0, 3, false);
    Learn({common, own, second});
    Send(SkillSetCount(own, 2));
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_ATTRIBUTE);
    ASSERT_TRUE(Toggle(CONTROLLED));
    const FrameId list = FrameGetChild(FrameGetChild(Dialog(), GM_DECK_CHILD_SKILLS), GM_DECK_SKILLS_CHILD_LIST);
    const auto entries = [list] {
        std::vector<FrameId> out;
        const FrameId groups = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS));
        for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); g;
             g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(g), nullptr)) {
            const FrameId items = FrameGetChild(g, GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
            for (FrameId e = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); e;
                 e = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(e), nullptr))
                out.push_back(e);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    Pass();
    const std::vector<FrameId> before = entries();
    ASSERT_EQ(before.size(), 4u);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_PROFESSION);
    Pass();
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(Copies(own), 2u);
    const FrameId groups = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS));
    EXPECT_TRUE(FrameGetChild(groups, 1) && FrameGetChild(groups, 3) && FrameGetChild(groups, 0)) << "by profession";
}

// A sealed deck lists its common, primary and non-elite secondary skills,
// and with the all-professions flag every skill of a deck under 1,001; a
// larger deck is still filtered.
TEST_F(DeckBuilderTest, SealedDecksAreFilteredByProfession) {
    Send(Professions(CONTROLLED, 1, 3));
    const uint32_t seed = 0x5EED;
    TArray<uint32_t> deck;
    ConstSealedDeckDeal(&deck, seed, 40, CHAR_PROFESSION_ALL, false);
    Skills mine, every;
    for (unsigned i = 0; i < deck.Count(); ++i) {
        if (!deck[i])
            continue;  // the deal's empty places
        const SkillData* row = ConstSkillGet(deck[i]);
        every.push_back(deck[i]);
        if (row->profession == 0 || row->profession == 1 || (row->profession == 3 && !(row->flags & SKILLFLAG_ELITE)))
            mine.push_back(deck[i]);
    }
    ASSERT_LT(mine.size(), every.size());
    EXPECT_EQ(Listed(CONTROLLED, {seed, 40, {1, 1, 1, 1, 1}, 0}), Sorted(mine));
    EXPECT_EQ(Listed(CONTROLLED, {seed, 40, {1, 1, 1, 1, 1}, 1}), Sorted(every));
    deck.Clear();
    ConstSealedDeckDeal(&deck, seed, 1200, CHAR_PROFESSION_ALL, false);
    ASSERT_GE(deck.Count(), 1001u);
    const Skills big = Listed(CONTROLLED, {seed, 1200, {1, 1, 1, 1, 1}, 1});
    EXPECT_LT(big.size(), deck.Count());
    for (uint32_t s : big)
        EXPECT_NE(ConstSkillGet(s)->profession, 2u) << s;
}

// The professions offered: a hero every one but its primary; the
// character those of its profession bits and its current secondary; no
// secondary (11) is the entry 0, the primary's name alone.  Outside an
// outpost the list is off.
TEST_F(DeckBuilderTest, TheProfessionList) {
    std::vector<uint32_t> offered;
    Send(Professions(HERO_AGENT, 3, 5));
    GmDeckBuilderListProfessions(HERO_AGENT, &offered);
    EXPECT_EQ(offered, (std::vector<uint32_t>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
    Send(Professions(CONTROLLED, 1, 11));
    Send(Words(181, {CONTROLLED, (1u << 1) | (1u << 2) | (1u << 6)}));
    GmDeckBuilderListProfessions(CONTROLLED, &offered);
    EXPECT_EQ(offered, (std::vector<uint32_t>{0, 2, 6}));

    ASSERT_TRUE(Toggle(CONTROLLED));
    const FrameId list = FrameGetChild(Dialog(), GM_DECK_CHILD_PROFESSIONS);
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), 0u);
    EXPECT_TRUE(FrameIsEnabled(list));
    record.Take();
    CtlDropListSetSelection(list, 2);
    FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    Pass();
    EXPECT_EQ(record.Take("send "), (Strings{"send 63 12 6"}));
    Toggle(CONTROLLED);

    EnterMap(MISSION_MAP_GAME);
    ASSERT_TRUE(Toggle(CONTROLLED));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Dialog(), GM_DECK_CHILD_PROFESSIONS)));
    EXPECT_TRUE(FrameGetChild(FrameGetChild(Dialog(), GM_DECK_CHILD_SKILLS), GM_DECK_SKILLS_CHILD_MAP));
}

// A skill dragged from a bar slot and dropped on the dialog comes off the
// bar (answer 5) in an outpost only; a skill from a list is no bar skill.
TEST_F(DeckBuilderTest, BarSkillsDroppedOnItComeOff) {
    ASSERT_TRUE(Toggle(CONTROLLED));
    auto answer = [&](uint32_t hotKey) {
        const SkillDragData data = {Skill(0, 0, false), CONTROLLED, hotKey};
        int32_t             accept = 0;
        FrameMsgDragTarget  drag = {0, 0, MOUSE_OP_DRAG_SKILL, &data, &accept, 0, 0};
        FrameSendObj(FrameGetObject(Dialog()), FRAME_MSG_DRAG_TARGET_OVER, &drag, nullptr);
        return accept;
    };
    EXPECT_EQ(answer(2), GM_SKILL_DROP_TAKEN_OFF);
    EXPECT_EQ(answer(GM_SKILL_DRAG_FROM_OUTSIDE), 0);
    EnterMap(MISSION_MAP_GAME);
    EXPECT_EQ(answer(2), 0);
}

// On a map whose rules replace skills (flag 0x40000 or map type 4) a skill
// with a replacement is listed as it, unless it keeps itself (0x400000).
TEST_F(DeckBuilderTest, ReplacementMapsListTheReplacement) {
    uint32_t map = 0;
    for (uint32_t m = 1; m < 877 && !map; ++m)
        if (const MissionClientData* row = ConstMissionGetClientData(m))
            if (row->mapType == 4 || (row->flags & 0x40000))
                map = m;
    const uint32_t replaced = gmskfix::FindSkill([](const SkillData& s) {
        return s.linkedSkill && s.linkedSkill < CONST_SKILLS && !(s.flags & 0x400000);
    });
    if (!map || !replaced)
        GTEST_SKIP() << "the tables hold no replacing map or no replaced skill";
    const uint32_t plain = Skill(0, 0, false);
    Learn({replaced, plain});
    EXPECT_EQ(Listed(CONTROLLED), Sorted({replaced, plain}));
    Send(game::MsgBuilder(408).U32(5).U32(map).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(0));
    ASSERT_EQ(MissionCliGetMapId(), map);
    EXPECT_EQ(Listed(CONTROLLED), Sorted({ConstSkillGet(replaced)->linkedSkill, plain}));
}

}  // namespace gmdeckbuilder_test
