// The vendor's service pages for skills, heroes, customising and the
// account name, fed through the codec: the trainer's prices and points,
// the unlock pages' costs against the reward points, hero offers from the
// server (hostile ids among them), the customize page, and the account
// name's list and confirmation; the game view opens each through the
// vendor window's table.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "net/login/gccharlist.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"
#include "gmmaplinks.h"

#include <string>
#include <vector>

namespace vnunlock_test {

using namespace gmitemfix;
using game::MsgBuilder;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t TRAINER = 44;

// The item fixture with the mission client on the game harness's sends and
// the player (5) on a map, so the pages find the player's name and map.
class ServiceTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        Send(MsgBuilder(408).U32(5).U32(MapWhere(false)).U32(MISSION_MAP_OUTPOST).U32(1).U32(0).U32(0));
        Pass();
        record.Take();
        Log();
    }
    void TearDown() override {
        GcFreeCharacterList();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        ItemFixture::TearDown();
    }
    static uint32_t MapWhere(bool pvp) {
        for (uint32_t map = 1; map < CONST_MAPS; ++map)
            if (const MissionClientData* d = ConstMissionGetClientData(map))
                if ((d->mapType == 4 || (d->flags & 0x40000)) == pvp)
                    return map;
        return 0;
    }
    // The stats the pages read, changed as the server changes them (237):
    // reward points, skill points, skills bought.
    void Stats(uint32_t reward, uint32_t points, uint32_t bought) {
        const uint32_t wanted[3][2] = {{11, reward}, {13, points}, {14, bought}};
        for (const auto& w : wanted)
            if (const uint32_t have = CharCliStatGet(w[0]); have != w[1])
                Send(Words(237, {w[0], w[1] - have}));
        Pass();
        for (const auto& w : wanted)
            ASSERT_EQ(CharCliStatGet(w[0]), w[1]);
    }
    // A vendor window with one service page; the page.
    FrameId Page(const UiMsgAccumHeader* service) {
        window = Control(Parent(), VnFrameProc, 0, {100, 50}, {420, 520}, 54);
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, service, nullptr);
        Pass();
        return CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 0);
    }
    FrameId Service(uint32_t kind, uint32_t value = 0) {
        const UiMsgAccumHeader header = {kind, TRAINER, value, 1};
        return Page(&header);
    }
    void Click(FrameId page, int32_t code) {
        FrameNotify(FrameGetChild(page, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    static bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)); }
    static std::string TextOf(FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? gmskfix::Tree(coded.Ptr()) : std::string();
    }
    Strings Sends() { return record.Take("send "); }
    // A filter button's value, and what checking it sends.
    Strings CheckFilter(FrameId button, uint32_t getMsg, uint32_t* value) {
        FrameSendMsg(button, getMsg, nullptr, value);
        record.Take();
        FrameNotify(button, CTL_BTN_NOTIFY_CHECKED, 0, 0);
        Pass();
        return Sends();
    }

    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
    FrameId                window = 0;
};

// ---- the skill trainer ----

class LearnTest : public ServiceTest {
protected:
    // The trainer's page for the offered skills ({id, top bit}).
    FrameId Trainer(const std::vector<uint32_t>& offered) {
        Send(MsgBuilder(131).Array(offered, 16));
        Send(Words(195, {TRAINER}));
        Send(Words(202, {CHAR_TRANSACTION_LEARN_SKILL}));
        Pass();
        return trainerPage = FrameGetChild(FrameGetChild(gameView, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE), VN_CHILD_PAGES);
    }
    void SetUp() override {
        ServiceTest::SetUp();
        links = uih::GameMapViewLinks();
        swap = new TLinksSwap<GmViewLinks>(links);
        gameView = uih::GameViewCreate();
        Pass();
    }
    void TearDown() override {
        FrameDestroy(gameView);
        Pass();
        delete swap;
        ServiceTest::TearDown();
    }
    FrameId TrainerPage(const std::vector<uint32_t>& offered) { return CtlPageGetPage(Trainer(offered), 0); }
    static FrameId List(FrameId page) { return FrameGetChild(page, VN_LEARN_CHILD_LIST); }
    static void Select(FrameId page, uint32_t skill) {
        FrameSendMsg(List(page), GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)skill, nullptr);
        Pass();
    }
    static GmCtlSkillListEntry Selection(FrameId page) {
        GmCtlSkillListEntry e = {};
        FrameSendMsg(List(page), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &e);
        return e;
    }

    GmViewLinks               links = {};
    TLinksSwap<GmViewLinks>*  swap = nullptr;
    FrameId                   gameView = 0, trainerPage = 0;
};

// The price by stat 14 - stat 13 as the server keeps them: 3 bought costs
// 80, the 21st on 1000, a larger 13 is index 0 (50).
TEST_F(LearnTest, PriceByStats) {
    const struct {
        uint32_t points, bought, price;
    } rows[] = {{1, 4, 80}, {0, 3, 80}, {2, 23, 1000}, {1, 500, 1000}, {13, 0, 50}, {1, 1, 50}};
    for (const auto& r : rows) {
        Stats(0, r.points, r.bought);
        EXPECT_EQ(VnLearnSkillPrice(), r.price) << r.points << " " << r.bought;
    }
}

// No skill points: Accept stays off and the point shows in the warning
// colour; with a point and the gold, Accept sends 57 (0x0A000000 | id),
// disables itself, and the learned skill turns owned with the trainer's
// sound.  A skill id past the table is skipped with a log line.
TEST_F(LearnTest, AcceptLearnsAndMarksOwned) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) {
        return s.skillId && !(s.flags & 0x400000) && !(s.flags & 0x10) && s.linkedSkill == CONST_SKILLS;
    });
    ASSERT_TRUE(skill);
    ItemCliSrvGoldAdd(INVENTORY, 100);
    Stats(0, 0, 0);
    const FrameId page = TrainerPage({skill, CONST_SKILLS, 0x80000000u | CONST_SKILLS});
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, VnLearnSkillProc));
    EXPECT_NE(Log().find("trainer offer of skill 3433 skipped"), std::string::npos);
    Select(page, skill);
    EXPECT_EQ(Selection(page).skill, skill);
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT)) << "no skill points";
    TArray<wchar_t> cost;
    CtlTextMlGetCodedText(FrameGetChild(page, VN_LEARN_CHILD_COST), &cost);
    const std::string tree = gmskfix::Tree(cost.Ptr());
    EXPECT_NE(tree.find("Warning"), std::string::npos) << tree;

    Stats(0, 1, 1);
    EXPECT_TRUE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
    ItemCliSrvGoldAdd(INVENTORY, (uint32_t)-60);
    Pass();
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT)) << "40 gold, 50 asked";
    ItemCliSrvGoldAdd(INVENTORY, 60);
    Pass();
    record.Take();
    Click(page, VN_LEARN_CHILD_ACCEPT);
    EXPECT_EQ(Sends(), Strings{"send 57 " + std::to_string(0x0A000000u | skill)});
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT)) << "pending";
    Send(Words(219, {skill, 1}));
    Pass();
    EXPECT_EQ(Sent(), "sound 144759");
    EXPECT_EQ(Selection(page).flags & GM_CTL_SKILL_ENTRY_FLAG_DESATURATED, GM_CTL_SKILL_ENTRY_FLAG_DESATURATED)
        << "owned";
    Select(page, skill);
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT)) << "owned skills are not sold again";
}

// A refusal shows its text once the request left; a profession change of
// the controlled character closes the vendor window.
TEST_F(LearnTest, RefusalAndProfessionChange) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) {
        return s.skillId && !(s.flags & 0x400000) && s.linkedSkill == CONST_SKILLS;
    });
    ItemCliSrvGoldAdd(INVENTORY, 1000);
    Stats(0, 5, 5);
    const FrameId page = TrainerPage({skill});
    ASSERT_TRUE(page);
    Send(Words(197, {CHAR_TRANSACTION_LEARN_SKILL, 3}));
    Pass();
    EXPECT_FALSE(FrameGetChild(page, VN_LEARN_CHILD_MESSAGE)) << "nothing asked yet";
    Select(page, skill);
    Click(page, VN_LEARN_CHILD_ACCEPT);
    Send(Words(197, {CHAR_TRANSACTION_LEARN_SKILL, 3}));
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_LEARN_CHILD_MESSAGE));
    EXPECT_TRUE(Enabled(page, VN_LEARN_CHILD_ACCEPT)) << "the refusal lets the player try again";
    UiMsgBroadcast<UI_MSG_AGENT_PROFESSIONS_CHANGED>({CONTROLLED, 2, 3});
    Pass();
    EXPECT_FALSE(FrameGetChild(gameView, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE) &&
                 !FrameIsDestroying(FrameGetChild(gameView, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE)));
}

// A trainer named by a bare service message (194) gets a record with no
// skills, not the bytes past the header: the page opens empty.
TEST_F(LearnTest, BareOfferOpensEmpty) {
    Send(Words(195, {TRAINER}));
    Send(Words(194, {CHAR_TRANSACTION_LEARN_SKILL, 7}));
    Pass();
    const FrameId page =
        CtlPageGetPage(FrameGetChild(FrameGetChild(gameView, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE), VN_CHILD_PAGES), 0);
    ASSERT_TRUE(page);
    uint32_t empty = 0;
    FrameSendMsg(List(page), GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(empty, 1u);
    EXPECT_FALSE(Enabled(page, VN_LEARN_CHILD_ACCEPT));
}

// ---- the reward points and the skill unlock page ----

// Points one below the cost disable Unlock and draw the cost short; equal
// enables it.  An elite skill costs 3000, another 1000; an unlocked one
// shows no cost.  A profession button sends 0x10000000 + (profession << 16);
// Unlock sends 0x10000000 + the skill and waits; done plays the sound.
TEST_F(ServiceTest, UnlockSkillCostsAndRequests) {
    const uint32_t elite = gmskfix::FindSkill([](const SkillData& s) {
        return s.skillId && (s.flags & 0x4) && !(s.flags & 0x400000) && s.linkedSkill == CONST_SKILLS;
    });
    const uint32_t plain = gmskfix::FindSkill([](const SkillData& s) {
        return s.skillId && !(s.flags & 0x4) && !(s.flags & 0x400000) && s.linkedSkill == CONST_SKILLS;
    });
    const uint32_t owned = gmskfix::FindSkill([&](const SkillData& s) {
        return s.skillId && s.skillId != plain && !(s.flags & 0x400000) && s.linkedSkill == CONST_SKILLS;
    });
    ASSERT_TRUE(elite && plain && owned);
    Stats(2999, 0, 0);
    const FrameId page = Service(CHAR_TRANSACTION_UNLOCK_SKILL);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_CHILD_UNLOCK)) << "an empty list";
    Send(MsgBuilder(131).Array({owned}, 16));
    Send(MsgBuilder(248).Array({elite, plain, CONST_SKILLS + 5}, 16));
    Send(Words(224, {CHAR_TRANSACTION_UNLOCK_SKILL}));
    Pass();
    EXPECT_NE(Log().find("unlock offer of skill 3438 skipped"), std::string::npos);
    const FrameId list = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_LIST);
    const FrameId cost = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_COST);
    const FrameId costText = FrameGetChild(cost, VN_POINTS_CHILD_TEXT);
    auto select = [&](uint32_t skill) {
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)skill, nullptr);
        Pass();
    };
    select(elite);
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_EQ(TextOf(costText), gmskfix::Tree(TextEncodeParams(1081, TEXT_PARAM_NUM1, 3000, 0)));
    EXPECT_EQ(CtlTextGetColor(costText), VN_COLOR_SHORT);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_CHILD_UNLOCK)) << "2999 of 3000";
    Send(Words(237, {11, 1}));
    Pass();
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_SKILL_CHILD_UNLOCK)) << "3000 of 3000";
    EXPECT_EQ(CtlTextGetColor(costText), VN_COLOR_HIGHLIGHT);
    EXPECT_EQ(TextOf(FrameGetChild(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_POINTS), VN_POINTS_CHILD_TEXT)),
              gmskfix::Tree(TextEncodeParams(1070, TEXT_PARAM_NUM1, 3000, 0)));
    select(plain);
    EXPECT_EQ(TextOf(costText), gmskfix::Tree(TextEncodeParams(1081, TEXT_PARAM_NUM1, 1000, 0)));
    select(owned);
    EXPECT_FALSE(FrameIsShown(cost)) << "already unlocked";
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));

    select(plain);
    record.Take();
    Click(page, VN_UNLOCK_SKILL_CHILD_UNLOCK);
    EXPECT_EQ(Sends(), Strings{"send 57 " + std::to_string(0x10000000u + plain)});
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_SKILL_CHILD_UNLOCK)) << "one request at a time";
    Send(Words(203, {CHAR_TRANSACTION_UNLOCK_SKILL}));
    Pass();
    EXPECT_EQ(Sent(), "sound 144759");
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    UiMsgBroadcast<UI_MSG_SKILL_UNLOCKED>({plain});
    Pass();
    GmCtlSkillListEntry selection = {};
    select(plain);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection.flags, 5u) << "listed as unlocked";

    // The profession buttons: 1 to 8, 10, 9 by code; choosing one asks for its list.
    uint32_t profession = 0;
    EXPECT_EQ(CheckFilter(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST + 8), VN_PROFESSION_MSG_GET,
                          &profession),
              Strings{"send 57 " + std::to_string(0x10000000u + (10u << 16))});
    EXPECT_EQ(profession, 10u);
}

// ---- the hero unlock page ----

// A hero offer message (119): value, count, then 32 records of five words.
MsgBuilder HeroOffer(const std::vector<std::vector<uint32_t>>& heroes) {
    MsgBuilder m(119);
    m.U32(CHAR_TRANSACTION_UNLOCK_HERO).U32((uint32_t)heroes.size());
    for (uint32_t i = 0; i < CHAR_HERO_OFFER_MAX; ++i)
        for (uint32_t w = 0; w < 5; ++w)
            m.U32(i < heroes.size() ? heroes[i][w] : 0);
    return m;
}

// Offers naming a hero past the table (0xFFFF as the wire carries a
// hostile 0xFFFFFFFF, and 38) are dropped with a log line; an offered
// unlocked hero is grey and cannot be bought; one point short disables
// Unlock and draws the price short, exactly enough enables it; Unlock sends
// 57 (0x0E000000 + id) and done marks the entry at once, without a sound.
TEST_F(ServiceTest, HeroOffersAndUnlock) {
    const uint32_t hero = 3, owned = 5;
    const uint32_t price = ConstHeroGetClientData(hero)->number;
    ASSERT_GT(price, 0u);
    Stats(price - 1, 0, 0);
    const FrameId page = Service(CHAR_TRANSACTION_UNLOCK_HERO);
    ASSERT_TRUE(page);
    Send(HeroOffer({{0xFFFFFFFF, 1, 0, 0, 0}, {CHAR_HEROES, 1, 0, 0, 0}, {hero, 2, 0x11, 0x22, 0}, {owned, 3, 0, 0, 1}}));
    Pass();
    const std::string log = Log();
    EXPECT_NE(log.find("offer of hero 38 dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("offer of hero 65535 dropped"), std::string::npos) << log;
    const FrameId heroList = FrameGetChild(page, VN_HERO_CHILD_LIST);
    FrameId       entries = 0;
    FrameSendMsg(FrameGetChild(heroList, VN_HERO_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &entries);
    ASSERT_TRUE(entries);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(entries, (int32_t)CHAR_HEROES));
    const FrameId ownedEntry = CtlFrameListGetItemFrameId(entries, (int32_t)owned);
    ASSERT_TRUE(ownedEntry);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(ownedEntry, VN_HERO_ENTRY_CHILD_STATUS)), 0xFFA0A0A0u);
    EXPECT_EQ(TextOf(FrameGetChild(ownedEntry, VN_HERO_ENTRY_CHILD_STATUS)), gmskfix::Tree(TextEncode(1076)));
    CtlFrameListSelectItem(entries, (int32_t)owned);
    Pass();
    EXPECT_FALSE(Enabled(page, VN_HERO_CHILD_UNLOCK)) << "already unlocked";

    CtlFrameListSelectItem(entries, (int32_t)hero);
    Pass();
    const FrameId entry = CtlFrameListGetItemFrameId(entries, (int32_t)hero);
    EXPECT_FALSE(Enabled(page, VN_HERO_CHILD_UNLOCK));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(page, VN_HERO_CHILD_COST)), VN_COLOR_SHORT);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, VN_HERO_ENTRY_CHILD_STATUS)), VN_COLOR_SHORT);
    Send(Words(237, {11, 1}));
    Pass();
    EXPECT_TRUE(Enabled(page, VN_HERO_CHILD_UNLOCK));
    record.Take();
    Click(page, VN_HERO_CHILD_UNLOCK);
    EXPECT_EQ(Sends(), Strings{"send 57 " + std::to_string(0x0E000000u + hero)});
    EXPECT_FALSE(Enabled(page, VN_HERO_CHILD_UNLOCK));
    Send(Words(203, {CHAR_TRANSACTION_UNLOCK_HERO}));
    Pass();
    EXPECT_EQ(Sent(), "") << "no sound for a hero";
    EXPECT_EQ(TextOf(FrameGetChild(entry, VN_HERO_ENTRY_CHILD_STATUS)), gmskfix::Tree(TextEncode(1076)));
    EXPECT_FALSE(Enabled(page, VN_HERO_CHILD_UNLOCK));
    Send(Words(203, {CHAR_TRANSACTION_UNLOCK_HERO}));
    Pass();
    EXPECT_TRUE(FrameIsValid(page)) << "a second done finds nothing pending";
}

// ---- the customize page ----

constexpr uint32_t BINDABLE = 86, BOUND = 87;

// Only customisable items are listed; a bound one shows greyed with text
// 979; the price is the service's value; Customize sends 72 for service 4
// with the price and the item, and completion plays 144762.
TEST_F(ServiceTest, CustomizeBindsForThePrice) {
    Item(BINDABLE, TYPE_SWORD, 1, BACKPACK, 5, ITEM_FLAG_CUSTOMIZABLE);
    Item(BOUND, TYPE_SWORD, 1, BACKPACK, 6, ITEM_FLAG_CUSTOMIZABLE);
    Send(MsgBuilder(313).U32(BOUND).Text(L"Ilsa", 32));
    ItemCliSrvGoldAdd(INVENTORY, 250);
    Pass();
    ASSERT_TRUE(ItemCliIsCustomized(BOUND));
    const struct {
        uint32_t item;
        bool     hidden;
    } filter[] = {{BINDABLE, false}, {BOUND, false}, {SINGLE, true}, {COAT, true}};
    for (const auto& f : filter)
        EXPECT_EQ(VnCustomizeFilter(f.item, 0), f.hidden) << f.item;
    EXPECT_FALSE(ItemCliCanCustomize(BOUND));

    const FrameId page = Service(CHAR_TRANSACTION_CUSTOMIZE, 200);
    ASSERT_TRUE(page);
    const FrameId pane = FrameGetChild(page, VN_CUSTOMIZE_CHILD_PANE);
    FrameId       sections = 0;
    FrameSendMsg(FrameGetChild(pane, VN_PANE_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &sections);
    const FrameId backpack = CtlFrameListGetItemFrameId(sections, (int32_t)VnPaneSectionCode(0));
    const FrameId boundEntry = CtlFrameListGetItemFrameId(backpack, (int32_t)BOUND);
    ASSERT_TRUE(boundEntry);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(boundEntry, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)));
    EXPECT_FALSE(CtlFrameListIsItemShown(backpack, (int32_t)SINGLE));

    FrameNotify(boundEntry, VN_ITEM_NOTIFY_CLICKED, BOUND, 0);
    Pass();
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)) << "bound already";
    FrameNotify(CtlFrameListGetItemFrameId(backpack, (int32_t)BINDABLE), VN_ITEM_NOTIFY_CLICKED, BINDABLE, 0);
    Pass();
    ASSERT_TRUE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    ItemCliSrvGoldAdd(INVENTORY, (uint32_t)-100);
    Pass();
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)) << "150 gold, 200 asked";
    ItemCliSrvGoldAdd(INVENTORY, 100);
    Pass();
    record.Take();
    Click(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE);
    const Strings sent = Sends();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 72 4 200 1 " + std::to_string(BINDABLE) + " ", 0), 0u) << sent[0];
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE));
    Send(Words(203, {CHAR_TRANSACTION_CUSTOMIZE}));
    Pass();
    EXPECT_EQ(Sent(), "sound 144762");
}

// ---- the account name page ----

void Character(const wchar_t* name, bool deleted = false) {
    GcWorldMsgRecvCharacter msg;
    MemZero(&msg, sizeof(msg));
    msg.id = 7;
    StrCopy(msg.name, name, GC_WORLD_NAME_CHARS);
    GcCharacterOnLogin(&msg);
    if (deleted)
        GcCharacterOnDeleted(name);
}

class NameTest : public ServiceTest {
protected:
    static FrameId Names(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, VN_NAME_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    static std::vector<std::string> Listed(FrameId page) {
        std::vector<std::string> out;
        const FrameId            list = Names(page);
        int32_t                  code = 0;
        for (FrameId e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
             e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            wchar_t name[VN_NAME_CHARS + 1] = {};
            FrameSendMsg(e, VN_NAME_ENTRY_MSG_GET, name, nullptr);
            out.push_back(game::Narrow(name) + (FrameGetChild(e, VN_NAME_ENTRY_CHILD_TAG) ? "*" : ""));
        }
        return out;
    }
    static void Choose(FrameId page, const wchar_t* name) {
        const FrameId list = Names(page);
        int32_t       code = 0;
        for (FrameId e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
             e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            wchar_t n[VN_NAME_CHARS + 1] = {};
            FrameSendMsg(e, VN_NAME_ENTRY_MSG_GET, n, nullptr);
            if (wcscmp(n, name) == 0)
                CtlFrameListSelectItem(list, code);
        }
        Pass();
    }
    static void Type(FrameId dialog, const wchar_t* text) {
        const FrameId edit = FrameGetChild(dialog, VN_NAME_CONFIRM_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        Pass();
    }
};

// Without a display name every name enables OK; the list holds the names of
// status 0 sorted in full ("Ann" before "Anna" whichever came first), and
// the own name, which the login list lacks.
TEST_F(NameTest, ListWithoutDisplayName) {
    Character(L"Anna");
    Character(L"Gone", true);
    Character(L"Ann");
    Character(L"Bren");
    const FrameId page = Service(CHAR_TRANSACTION_ACCOUNT_NAME);
    ASSERT_TRUE(page);
    EXPECT_EQ(Listed(page), (std::vector<std::string>{"Ann", "Anna", "Bren", "Ilsa"}));
    for (const wchar_t* name : {L"Ann", L"Anna", L"Bren", L"Ilsa"}) {
        Choose(page, name);
        EXPECT_TRUE(Enabled(page, VN_NAME_CHILD_OK)) << game::Narrow(name);
    }
    EXPECT_LT(VnNameCompare(L"Ann", L"Anna"), 0);
    EXPECT_GT(VnNameCompare(L"Anna", L"Ann"), 0);
}

// The display name is tagged and cannot be chosen again; the confirmation
// enables Yes only for the name typed exactly; Yes sends 76 and waits; a
// refusal shows its box; done prints 58769 with the name and closes.
TEST_F(NameTest, ConfirmAndSend) {
    Character(L"Bren");
    Send(MsgBuilder(48).Text(L"Ilsa", 32).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0));
    Pass();
    const FrameId page = Service(CHAR_TRANSACTION_ACCOUNT_NAME);
    ASSERT_TRUE(page);
    EXPECT_EQ(Listed(page), (std::vector<std::string>{"Bren", "Ilsa*"}));
    Choose(page, L"Ilsa");
    EXPECT_FALSE(Enabled(page, VN_NAME_CHILD_OK)) << "the name shown now";
    Choose(page, L"Bren");
    ASSERT_TRUE(Enabled(page, VN_NAME_CHILD_OK));
    Click(page, VN_NAME_CHILD_OK);
    const FrameId dialog = FrameGetChild(page, VN_NAME_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(Enabled(page, VN_NAME_CHILD_OK)) << "confirming";
    Type(dialog, L"bren");
    EXPECT_FALSE(Enabled(dialog, VN_NAME_CONFIRM_CHILD_YES)) << "another case";
    Type(dialog, L"Bren");
    EXPECT_TRUE(Enabled(dialog, VN_NAME_CONFIRM_CHILD_YES));
    record.Take();
    Click(dialog, VN_NAME_CONFIRM_CHILD_YES);
    const Strings sent = Sends();
    ASSERT_EQ(sent.size(), 1u);
    // The name travels as UTF-16 units two to a word.
    const std::string bren = std::to_string('B' | 'r' << 16) + " " + std::to_string('e' | 'n' << 16) + " 0 ";
    EXPECT_EQ(sent[0].rfind("send 76 0 " + bren, 0), 0u) << sent[0];
    EXPECT_FALSE(Enabled(page, VN_NAME_CHILD_OK)) << "issued";
    Send(Words(197, {CHAR_TRANSACTION_ACCOUNT_NAME, 2}));
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_NAME_CHILD_MESSAGE));
    EXPECT_TRUE(Enabled(page, VN_NAME_CHILD_OK));

    Click(page, VN_NAME_CHILD_OK);
    Type(FrameGetChild(page, VN_NAME_CHILD_CONFIRM), L"Bren");
    Click(FrameGetChild(page, VN_NAME_CHILD_CONFIRM), VN_NAME_CONFIRM_CHILD_YES);
    record.Take();
    Send(Words(203, {CHAR_TRANSACTION_ACCOUNT_NAME}));
    Pass();
    const Strings printed = record.Take("comm print ");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("58769"), std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find("Bren"), std::string::npos) << printed[0];
    EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window)) << "the vendor window closed";
}

// ---- through the game view ----

// The server's services (194) open one window whose tabs are these pages.
TEST_F(ServiceTest, CodecOpensServicePages) {
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    Send(Words(195, {TRAINER}));
    for (uint32_t kind : {CHAR_TRANSACTION_ACCOUNT_NAME, CHAR_TRANSACTION_CUSTOMIZE, CHAR_TRANSACTION_UNLOCK_HERO,
                          CHAR_TRANSACTION_UNLOCK_ITEM, CHAR_TRANSACTION_UNLOCK_SKILL})
        Send(Words(194, {kind, 100}));
    Pass();
    const FrameId pages = FrameGetChild(FrameGetChild(view, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE), VN_CHILD_PAGES);
    ASSERT_TRUE(pages);
    const FrameProc procs[] = {VnAccountNameProc, VnCustomizeProc, VnUnlockHeroProc, VnUnlockItemProc,
                               VnUnlockSkillProc};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(FrameHasClass(CtlPageGetPage(pages, i), procs[i])) << i;
    FrameDestroy(view);
    Pass();
}

}  // namespace vnunlock_test

namespace vnunlock_test {

// ---- the item unlock page ----

constexpr uint32_t TARGETED = 120, UNTARGETED = 121, PLAIN = 122, RELOCKED = 123, STRANGER = 999;
constexpr uint32_t MOD_TARGET = 603u << 20, MOD_UNLOCK = 614u << 20;

class UnlockItemTest : public ServiceTest {
protected:
    // An item the client knows without holding it.
    static void Known(uint32_t id, uint32_t type, std::vector<uint32_t> modifiers) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(id, 500 + id, 1, L"Rune", (uint32_t)modifiers.size(), modifiers.data());
    }
    static FrameId Groups(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    static FrameId Entry(FrameId page, uint32_t group, uint32_t item) {
        const FrameId g = CtlFrameListGetItemFrameId(Groups(page), (int32_t)group);
        return g ? CtlFrameListGetItemFrameId(FrameGetChild(g, VN_UNLOCK_GROUP_CHILD_LIST), (int32_t)item) : 0;
    }
    static uint32_t Detail(FrameId page) {
        uint32_t item = 0;
        FrameSendMsg(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_DETAIL), VN_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }
};

// The type table of the page's buttons, an unknown type drawing none; the
// cost kinds by target type.
TEST(VendorUnlockTables, TypeImagesAndKinds) {
    const uint32_t images[][2] = {{0, 0},   {27, 2},  {2, 4},   {15, 6},  {5, 8},   {26, 10}, {32, 12},
                                  {35, 14}, {36, 16}, {40, 18}, {12, 20}, {22, 22}, {8, 24},  {45, 24}};
    for (const auto& r : images)
        EXPECT_EQ(VnUnlockTypeImage(r[0]), r[1]) << r[0];
}

// Offers through the codec (131, 132): a component for a target type goes
// to the headerless group 0, one for any item to its profession's group,
// an item that is no component or unknown is skipped with a log line.
// Choosing an entry shows its cost (kind 1: 1075) short by one point, then
// enough; Unlock sends 72 for service 15 asking for the item; the server's
// replacement (205) puts the unlocked item in its place, selected, with no
// price; a type button asks for its type's list.
TEST_F(UnlockItemTest, OffersGroupsCostAndReplacement) {
    Known(TARGETED, ITEM_TYPE_COMPONENT, {MOD_TARGET | 2u << 8, MOD_UNLOCK | 1000});
    Known(UNTARGETED, ITEM_TYPE_COMPONENT, {MOD_TARGET | 0u << 8, MOD_UNLOCK | 500});
    Send(Words(345, {UNTARGETED, 3}));
    Known(PLAIN, TYPE_PLAIN, {MOD_UNLOCK | 10});
    Known(RELOCKED, ITEM_TYPE_COMPONENT, {MOD_TARGET | 2u << 8});
    Stats(999, 0, 0);
    const FrameId page = Service(CHAR_TRANSACTION_UNLOCK_ITEM);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    Send(MsgBuilder(131).Array({TARGETED, PLAIN, STRANGER, UNTARGETED}, 16));
    Send(Words(132, {CHAR_TRANSACTION_UNLOCK_ITEM}));
    Pass();
    const std::string log = Log();
    EXPECT_NE(log.find("item 122 (not a known component) skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("item 999 (not a known component) skipped"), std::string::npos) << log;
    const FrameId groups = Groups(page);
    ASSERT_TRUE(Entry(page, 0, TARGETED));
    ASSERT_TRUE(Entry(page, 3, UNTARGETED));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(groups, 0), VN_UNLOCK_GROUP_CHILD_HEADER));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(groups, 3), VN_UNLOCK_GROUP_CHILD_HEADER));

    FrameNotify(Entry(page, 0, TARGETED), VN_ITEM_NOTIFY_CLICKED, TARGETED, 0);
    Pass();
    EXPECT_EQ(Detail(page), TARGETED);
    const FrameId cost = FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_COST);
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_EQ(TextOf(FrameGetChild(cost, VN_POINTS_CHILD_TEXT)),
              gmskfix::Tree(TextEncodeParams(1075, TEXT_PARAM_NUM1, 1000, 0)));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(cost, VN_POINTS_CHILD_TEXT)), VN_COLOR_SHORT);
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_CHILD_UNLOCK)) << "999 of 1000";
    Stats(1000, 0, 0);
    EXPECT_TRUE(Enabled(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    EXPECT_EQ(VnUnlockItemKind(TARGETED), 1u);
    EXPECT_EQ(VnUnlockItemKind(UNTARGETED), 0u);
    EXPECT_EQ(VnUnlockItemKind(PLAIN), VN_UNLOCK_KIND_NONE);

    // A second group's choice takes the selection from the first.
    FrameNotify(Entry(page, 3, UNTARGETED), VN_ITEM_NOTIFY_CLICKED, UNTARGETED, 0);
    Pass();
    EXPECT_EQ(Detail(page), UNTARGETED);
    uint32_t held = 1;
    FrameSendMsg(CtlFrameListGetItemFrameId(groups, 0), VN_UNLOCK_GROUP_MSG_SELECTED, nullptr, &held);
    EXPECT_EQ(held, 0u);
    FrameNotify(Entry(page, 0, TARGETED), VN_ITEM_NOTIFY_CLICKED, TARGETED, 0);
    Pass();

    record.Take();
    Click(page, VN_UNLOCK_ITEM_CHILD_UNLOCK);
    const Strings sent = Sends();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 72 15 0 0 ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" 1 " + std::to_string(TARGETED)), std::string::npos) << sent[0];
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    Send(Words(203, {CHAR_TRANSACTION_UNLOCK_ITEM}));
    Send(Words(205, {TARGETED, RELOCKED}));
    Pass();
    EXPECT_EQ(Sent(), "sound 144759");
    EXPECT_FALSE(Entry(page, 0, TARGETED) && !FrameIsDestroying(Entry(page, 0, TARGETED)));
    ASSERT_TRUE(Entry(page, 0, RELOCKED));
    uint32_t selected = 0;
    FrameSendMsg(CtlFrameListGetItemFrameId(groups, 0), VN_UNLOCK_GROUP_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, RELOCKED) << "the selection follows the replacement";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(page, 0, RELOCKED), VN_UNLOCK_ENTRY_CHILD_TAG))) << "unlocked";
    EXPECT_FALSE(Enabled(page, VN_UNLOCK_ITEM_CHILD_UNLOCK)) << "nothing left to pay";

    uint32_t type = 0;
    EXPECT_EQ(CheckFilter(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + 1), VN_UNLOCK_TYPE_MSG_GET, &type),
              Strings{"send 57 " + std::to_string(0x0F000000u + 27)});
    EXPECT_EQ(type, 27u);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(groups, 0) && !FrameIsDestroying(CtlFrameListGetItemFrameId(groups, 0)))
        << "the list waits for the new type's offer";
}

// The type buttons' pictures: the type's background (the next image while
// pushed), the check image once chosen, the highlight while the pointer is
// over it.
TEST_F(UnlockItemTest, TypeButtonsShowPushedCheckedAndHovered) {
    const FrameId page = Service(CHAR_TRANSACTION_UNLOCK_ITEM);
    ASSERT_TRUE(page);
    Pass();
    const FrameId button = FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + 1);  // type 27: image 2
    ASSERT_TRUE(button);
    ASSERT_FALSE(CtlBtnIsChecked(button));
    auto column = [&] {
        const std::vector<uih::LayerItem> items = uih::LayerItems(button, VN_UNLOCK_TYPE_LAYER_IMAGE);
        return items.size() == 1 ? (int)(items[0].uv.x0 * 8 + 0.5f) : -1;  // 8 images a row
    };
    EXPECT_EQ(column(), 2);
    EXPECT_EQ(uih::LayerArt(button, VN_UNLOCK_TYPE_LAYER_CHECK), "");
    EXPECT_EQ(uih::LayerArt(button, VN_UNLOCK_TYPE_LAYER_HIGHLIGHT), "");

    Vec2 pos = {}, size = {};
    FrameGetLayoutInfo(button, &pos, &size, nullptr, nullptr);
    const Vec2 at = FrameMapPoint(FrameGetParent(button), {pos.x + size.x / 2, pos.y + size.y / 2}, 0);
    MoveTo(at);
    Pass();
    EXPECT_EQ(uih::LayerArt(button, VN_UNLOCK_TYPE_LAYER_HIGHLIGHT), "152636");
    Press(at);
    Pass();
    EXPECT_EQ(column(), 3) << "pushed";
    Release(at);
    Pass();
    EXPECT_EQ(column(), 2);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_EQ(uih::LayerArt(button, VN_UNLOCK_TYPE_LAYER_CHECK), "152641");
    MoveTo({at.x + 400, at.y + 300});
    Pass();
    EXPECT_EQ(uih::LayerArt(button, VN_UNLOCK_TYPE_LAYER_HIGHLIGHT), "");
    EXPECT_EQ(uih::LayerArt(button, VN_UNLOCK_TYPE_LAYER_CHECK), "152641") << "still chosen";
}

// The detail gives way below 60 units of list.
TEST_F(UnlockItemTest, DetailHidesWhenTheListIsShort) {
    Known(TARGETED, ITEM_TYPE_COMPONENT, {MOD_TARGET | 2u << 8, MOD_UNLOCK | 1000});
    const FrameId page = Service(CHAR_TRANSACTION_UNLOCK_ITEM);
    ASSERT_TRUE(page);
    Send(MsgBuilder(131).Array({TARGETED}, 16));
    Send(Words(132, {CHAR_TRANSACTION_UNLOCK_ITEM}));
    Pass();
    FrameNotify(Entry(page, 0, TARGETED), VN_ITEM_NOTIFY_CLICKED, TARGETED, 0);
    Pass();
    const FrameId detail = FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_DETAIL);
    EXPECT_TRUE(FrameIsShown(detail));
    FrameSetRect(window, {100, 50}, {420, 260});
    Pass();
    EXPECT_FALSE(FrameIsShown(detail));
}

}  // namespace vnunlock_test
