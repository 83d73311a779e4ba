// The skill capture, place and tome dialogs, opened by the game view from
// the server's offers through the codec (capture lists 214/215 and 211, the
// place prompt 129, the tome 339) and answering through the real clients'
// sends: capture 89, decline 88, place 58, tome 107.
#include "gmitemfixture.h"

#include "engine/controls/ctlmarkupctl.h"
#include "vx/account/acctcliapi.h"
#include "vx/const/constskill.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/skilldlg/gmskdlg.h"

#include <string>
#include <vector>

namespace skilldlg_test {

using namespace game::charmsg;
using gmitemfix::SINGLE;
using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;

constexpr uint32_t DLG_CAPTURE = 43, DLG_PLACE = 44, DLG_TOME = 45;
constexpr uint32_t BOSS = HERO_AGENT;

// Skills of the table for the tests: common ones and a profession's.
uint32_t Skill(unsigned nth, uint32_t profession, bool elite) {
    unsigned seen = 0;
    return gmskfix::FindSkill([&](const SkillData& s) {
        return s.profession == profession && ((s.flags & SKILLFLAG_ELITE) != 0) == elite && seen++ == nth;
    });
}

class SkillDialogTest : public gmitemfix::ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        links = uih::GameMapViewLinks();
        swap = new TLinksSwap<GmViewLinks>(links);
        view = uih::GameViewCreate();
        ASSERT_TRUE(view);
        Pass();
        record.Take();
        Log();
    }
    void TearDown() override {
        if (FrameIsValid(view))
            FrameDestroy(view);
        delete swap;
        AccountCliReset();
        ItemFixture::TearDown();
    }
    FrameId Dialog(uint32_t index) const { return FrameGetChild(view, (int32_t)(index + GMVIEW_DLG_CODE)); }
    FrameId In(uint32_t index, int32_t code) const { return FrameGetChild(Dialog(index), code); }
    bool    Enabled(uint32_t index, int32_t code) const { return In(index, code) && FrameIsEnabled(In(index, code)); }
    void    Learn(const std::vector<uint32_t>& skills) {
        std::vector<uint32_t> words(CONST_SKILLS / 32 + 1, 0);
        for (uint32_t s : skills)
            words[s / 32] |= 1u << (s % 32);
        Send(LearnedBits(words));
    }
    void Offer(const std::vector<uint32_t>& bosses, const std::vector<uint32_t>& skills) {
        Send(WordArrayMsg(215, bosses));
        Send(WordArrayMsg(214, skills));
        Send(Words(211, {}));
        Pass();
    }
    static game::MsgBuilder WordArrayMsg(uint16_t id, const std::vector<uint32_t>& words) {
        return std::move(game::MsgBuilder(id).Array(words, id == 215 ? 4 : 8));
    }
    void Select(uint32_t index, int32_t listCode, uint32_t skill) {
        const FrameId list = In(index, listCode);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)skill, nullptr);
        FrameNotify(list, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, 0, 0);
        Pass();
    }
    void Click(uint32_t index, int32_t code) {
        FrameNotify(In(index, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    void ClickAt(FrameId f) {
        Pass();
        const FrameRectF r = Placed(f);
        const Vec2       at = FrameMapPoint(FrameGetParent(f), {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, 0);
        MoveTo(at);
        Pass();
        Press(at);
        Release(at);
        Pass();
    }
    std::string Status() const {
        TArray<wchar_t> coded;
        FrameSendMsg(In(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_STATUS), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? gmskfix::Tree(coded.Ptr()) : "";
    }

    GmViewLinks               links = {};
    TLinksSwap<GmViewLinks>*  swap = nullptr;
    FrameId                   view = 0;
};

// Only skills not yet learned can be captured; capture sends the chosen
// skill, and the dialog is gone.
TEST_F(SkillDialogTest, CaptureChoosesAnUnlearnedSkill) {
    const uint32_t learned = Skill(0, 1, false), fresh = Skill(1, 1, true);
    Learn({learned});
    Offer({BOSS}, {learned, fresh});
    ASSERT_TRUE(Dialog(DLG_CAPTURE));
    EXPECT_EQ(Status(), "865");
    EXPECT_FALSE(Enabled(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE));
    Select(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_SKILLS, learned);
    EXPECT_FALSE(Enabled(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE));
    Select(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_SKILLS, fresh);
    EXPECT_TRUE(Enabled(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE));
    record.Take();
    Click(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE);
    EXPECT_EQ(Sent(), "send 89 " + std::to_string(fresh));
    EXPECT_FALSE(Dialog(DLG_CAPTURE));
}

// Every offered skill learned: text 866 and a capture button that never
// enables, also when a skill is learned while the dialog shows.
TEST_F(SkillDialogTest, CaptureOfLearnedSkillsOnly) {
    const uint32_t a = Skill(0, 2, false), b = Skill(1, 2, false);
    Learn({a});
    Offer({BOSS}, {a, b});
    EXPECT_EQ(Status(), "865");
    Select(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_SKILLS, b);
    EXPECT_TRUE(Enabled(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE));
    Learn({a, b});
    Send(SkillAdd(b, 1));
    Pass();
    EXPECT_EQ(Status(), "866");
    EXPECT_FALSE(Enabled(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE));
    for (uint32_t s : {a, b}) {
        Select(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_SKILLS, s);
        EXPECT_FALSE(Enabled(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_CAPTURE));
    }
    Offer({BOSS}, {});
    EXPECT_EQ(Status(), "867");
}

// However the capture dialog ends, the server hears one outcome: decline,
// a close request, a newer offer replacing it (88 before the new one
// opens), and the server's own end, which needs no answer.
TEST_F(SkillDialogTest, CaptureAlwaysTellsTheServerOnce) {
    const uint32_t skill = Skill(0, 3, false);
    Offer({BOSS}, {skill});
    record.Take();
    Click(DLG_CAPTURE, GM_SKILL_CAPTURE_CHILD_DECLINE);
    EXPECT_EQ(Sent(), "send 88");
    EXPECT_FALSE(Dialog(DLG_CAPTURE));

    Offer({BOSS}, {skill});
    record.Take();
    FrameClose(Dialog(DLG_CAPTURE));
    Pass();
    EXPECT_EQ(Sent(), "send 88");
    EXPECT_FALSE(Dialog(DLG_CAPTURE));

    Offer({BOSS}, {skill});
    const FrameId first = Dialog(DLG_CAPTURE);
    record.Take();
    Offer({BOSS, BOSS + 1}, {skill});
    EXPECT_EQ(Sent(), "send 88");
    EXPECT_TRUE(Dialog(DLG_CAPTURE));
    EXPECT_NE(Dialog(DLG_CAPTURE), first);

    Send(Words(212, {}));
    Pass();
    EXPECT_FALSE(Dialog(DLG_CAPTURE));
    EXPECT_EQ(Sent(), "");
}

// Offers the server got wrong open nothing, log one line and assert nothing.
TEST_F(SkillDialogTest, BadOffersOpenNothing) {
    const uint32_t skill = Skill(0, 1, false);
    const struct {
        const char*           name;
        std::vector<uint32_t> bosses, skills;
    } captures[] = {{"no boss", {}, {skill}}, {"skill past the table", {BOSS}, {skill, 9999}}};
    for (const auto& c : captures) {
        Offer(c.bosses, c.skills);
        EXPECT_FALSE(Dialog(DLG_CAPTURE)) << c.name;
        EXPECT_NE(Log().find("Skill capture"), std::string::npos) << c.name;
    }
    Send(Words(339, {SINGLE, 200, 0}));
    Pass();
    EXPECT_FALSE(Dialog(DLG_TOME));
    EXPECT_NE(Log().find("Skill tome"), std::string::npos);
    // A tome the bags do not hold opens nothing either.
    Send(Words(339, {999, 1, 0}));
    Pass();
    EXPECT_FALSE(Dialog(DLG_TOME));
}

// Place: an icon click moves the marker above that icon and enables equip;
// equip sends the slot, cancel and a replacing prompt send -1; the form
// follows whether the skill is owned; any agent in the prompt is taken.
TEST_F(SkillDialogTest, PlacePutsTheSkillInAChosenSlot) {
    const uint32_t skill = Skill(0, 1, false);
    charLinks->unlockedSkills[skill] = 1;
    Send(Words(129, {CONTROLLED, skill}));
    Pass();
    ASSERT_TRUE(Dialog(DLG_PLACE));
    EXPECT_TRUE(In(DLG_PLACE, GM_SKILL_PLACE_CHILD_LATER));
    EXPECT_FALSE(Enabled(DLG_PLACE, GM_SKILL_PLACE_CHILD_EQUIP));
    const FrameId marker = In(DLG_PLACE, GM_SKILL_PLACE_CHILD_MARKER);
    EXPECT_FALSE(FrameIsShown(marker));
    for (uint32_t slot : {2u, 2u, 5u}) {
        ClickAt(In(DLG_PLACE, GM_SKILL_PLACE_CHILD_ICON + (int32_t)slot));
        Pass();
        const FrameRectF icon = Placed(In(DLG_PLACE, GM_SKILL_PLACE_CHILD_ICON + (int32_t)slot));
        const FrameRectF m = Placed(marker);
        EXPECT_TRUE(FrameIsShown(marker)) << slot;
        EXPECT_FLOAT_EQ(m.x0, icon.x0) << slot;
        EXPECT_FLOAT_EQ(m.y0, icon.y1 + 2) << slot;
        EXPECT_FLOAT_EQ(m.y1 - m.y0, icon.y1 - icon.y0) << slot;
    }
    EXPECT_TRUE(Enabled(DLG_PLACE, GM_SKILL_PLACE_CHILD_EQUIP));
    record.Take();
    Click(DLG_PLACE, GM_SKILL_PLACE_CHILD_EQUIP);
    EXPECT_EQ(Sent(), "send 58 5");
    EXPECT_FALSE(Dialog(DLG_PLACE));

    // Not owned: the other form, without the later text.
    charLinks->unlockedSkills.clear();
    for (uint32_t agent : {HERO_AGENT, 123456u}) {
        Send(Words(129, {agent, skill}));
        Pass();
        ASSERT_TRUE(Dialog(DLG_PLACE)) << agent;
        EXPECT_FALSE(In(DLG_PLACE, GM_SKILL_PLACE_CHILD_LATER));
    }
    EXPECT_EQ(Sent(), "send 58 4294967295");
    Click(DLG_PLACE, GM_SKILL_PLACE_CHILD_CANCEL);
    EXPECT_EQ(Sent(), "send 58 4294967295");
    EXPECT_FALSE(Dialog(DLG_PLACE));
}

// The tome lists the account's unlocked skills of its profession and kind;
// learned ones cannot be chosen; learn uses the tome; a change of
// professions away from the tome's, or the tome leaving the bags, closes it.
TEST_F(SkillDialogTest, TomeLearnsOneSkillOfItsProfession) {
    const uint32_t a = Skill(0, 3, false), b = Skill(1, 3, false);
    const uint32_t elite = Skill(0, 3, true), other = Skill(0, 4, false);
    AccountCliMsgRegister();
    for (uint32_t s : {a, b, elite, other})
        Send(Words(28, {s, 1}));
    Learn({a});
    Send(Professions(CONTROLLED, 1, 3));
    Send(Words(339, {SINGLE, 3, 0}));
    Pass();
    ASSERT_TRUE(Dialog(DLG_TOME));
    const FrameId list = In(DLG_TOME, GM_SKILL_TOME_CHILD_SKILLS);
    const std::pair<uint32_t, bool> listing[] = {{a, true}, {b, true}, {elite, false}, {other, false}};
    for (const auto& [skill, listed] : listing) {
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, (const void*)(uintptr_t)skill, &copies);
        EXPECT_EQ(copies != 0, listed) << skill;
    }
    Select(DLG_TOME, GM_SKILL_TOME_CHILD_SKILLS, a);
    EXPECT_FALSE(Enabled(DLG_TOME, GM_SKILL_TOME_CHILD_LEARN));
    Select(DLG_TOME, GM_SKILL_TOME_CHILD_SKILLS, b);
    EXPECT_TRUE(Enabled(DLG_TOME, GM_SKILL_TOME_CHILD_LEARN));
    // Learned elsewhere meanwhile: the list is filled again, the choice kept and refused.
    Learn({a, b});
    Pass();
    EXPECT_FALSE(Enabled(DLG_TOME, GM_SKILL_TOME_CHILD_LEARN));
    Learn({a});
    Pass();
    record.Take();
    Select(DLG_TOME, GM_SKILL_TOME_CHILD_SKILLS, b);
    Click(DLG_TOME, GM_SKILL_TOME_CHILD_LEARN);
    EXPECT_EQ(Sent(), "send 107 " + std::to_string(SINGLE) + " " + std::to_string(b));
    EXPECT_FALSE(Dialog(DLG_TOME));

    // The secondary profession's tome stays while 3 is either profession.
    Send(Words(339, {SINGLE, 3, 0}));
    Pass();
    Send(Professions(CONTROLLED, 3, 1));
    Pass();
    EXPECT_TRUE(Dialog(DLG_TOME));
    Send(Professions(CONTROLLED, 1, 2));
    Pass();
    EXPECT_FALSE(Dialog(DLG_TOME));

    Send(Professions(CONTROLLED, 1, 3));
    Send(Words(339, {SINGLE, 3, 0}));
    Pass();
    ASSERT_TRUE(Dialog(DLG_TOME));
    ItemCliSrvItemRemove(gmitemfix::INVENTORY, SINGLE);
    Pass();
    EXPECT_FALSE(Dialog(DLG_TOME));
    EXPECT_EQ(Sent(), "");
    AccountCliMsgUnregister();
}

}  // namespace skilldlg_test
