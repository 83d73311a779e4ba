// Skill and equipment templates against the real character, mission and
// item clients fed by the server's messages: the apply rules and their
// explanations, applying through the decoded requests, and a template made
// from the character's build.
#include "gmskfixture.h"

#include "vx/account/acctcliapi.h"
#include "vx/const/constattrib.h"
#include "vx/item/cli/itcliapi.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "vx/const/programmer/constsealeddeck.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/templates/templcode.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/game/templates/templlist.h"
#include "vx/ui/game/templates/templload.h"
#include "vx/ui/game/templates/templmanage.h"
#include "engine/controls/ctlpage.h"
#include "vx/ui/game/templates/templsave.h"
#include "vx/ui/game/templates/templsummary.h"

#include <algorithm>
#include <string>
#include <vector>

namespace templ_test {

using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;
using Strings = std::vector<std::string>;
using namespace game::charmsg;

// Skill templates of profession 1 (attributes 17 to 21) with 2 (22 to 25) as secondary.
AccountTemplateDataSkill SkillTemplate(int32_t primary, int32_t secondary) {
    AccountTemplateDataSkill d = {};
    d.profPrimary = primary;
    d.profSecondary = secondary;
    d.attribCount = 2;
    d.attrib[0] = 18;
    d.attribValue[0] = 9;
    d.attrib[1] = 22;  // the secondary's: the secondary is used
    d.attribValue[1] = 4;
    return d;
}

// A player-versus-player item whose attribute belongs to the profession
// (0: none in the table).
uint32_t PvpItemOf(uint32_t profession) {
    for (uint32_t index = 1; index < ITEM_PVP_ITEM_COUNT; ++index) {
        uint32_t attribute = 0, value = 0;
        if (ItemCliPvpItemGetAttribute(index, &attribute, &value) && attribute < CONST_ATTRIBUTES &&
            ConstAttribGetProfession(attribute) == profession)
            return index;
    }
    return 0;
}

class TemplatesTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        Send(Professions(CONTROLLED, 1, 2));
        Send(ProfessionBits(CONTROLLED, (1u << 1) | (1u << 2) | (1u << 5)));
        Send(Professions(HERO_AGENT, 3, 0));
        Send(SkillbarSync(CONTROLLED, std::vector<uint32_t>(8, 0), std::vector<uint32_t>(8, 0), true));
        EnterMap(MISSION_MAP_OUTPOST);
        record.Take();
        Log();
    }
    // The map for the mission client and the character client's links alike.
    void EnterMap(uint32_t kind, uint32_t observer = 0) {
        charLinks->mapKind = kind;
        MissionSkillTest::EnterMap(kind, observer);
    }
    Strings Sent() { return record.Take("send "); }
    static std::string Tree(const wchar_t* coded) { return coded ? gmskfix::Tree(coded) : "none"; }
    void ClickAt(FrameId f) {
        Pass();
        const FrameRectF r = Placed(f);
        const Vec2 at = FrameMapPoint(f, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Press(at);
        Release(at);
        Pass();
    }
    // The item client on the program's links, sending through the character
    // client's sender, with the player's (empty) inventory.
    void ItemClientStart(uint32_t inventory) {
        itemLinks = LinksProgram<ItemCliLinks>();
        itemLinks.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousItem = LinksSet<ItemCliLinks>(&itemLinks);
        ItemCliMsgRegister();
        ItemCliSrvInventoryCreate(inventory, 0);
        record.Take();
    }
    void ItemClientStop() {
        ItemCliMsgUnregister();
        ItemCliReset();
        LinksSet<ItemCliLinks>(previousItem);
    }

    ItemCliLinks        itemLinks = {};
    const ItemCliLinks* previousItem = nullptr;
};

TEST_F(TemplatesTest, SkillRulesAndTheirExplanations) {
    struct Case {
        const char* name;
        uint32_t    map, observer;
        AgentId     agent;
        int32_t     primary, secondary;
        bool        ok;
        uint32_t    flags;
    } cases[] = {
        {"the character's own build", MISSION_MAP_OUTPOST, 0, CONTROLLED, 1, 2, true, 0},
        {"a secondary in the mask", MISSION_MAP_OUTPOST, 0, CONTROLLED, 1, 5, true, 0},
        {"observer", MISSION_MAP_OUTPOST, 1, CONTROLLED, 1, 2, false, 0x1},
        {"explorable area", MISSION_MAP_GAME, 0, CONTROLLED, 1, 2, false, 0x1},
        {"another primary", MISSION_MAP_OUTPOST, 0, CONTROLLED, 4, 2, false, 0x10},
        {"a secondary outside the mask", MISSION_MAP_OUTPOST, 0, CONTROLLED, 1, 7, false, 0x2},
        {"explorable, another primary and secondary", MISSION_MAP_GAME, 0, CONTROLLED, 4, 7, false, 0x13},
        {"a hero's secondary is not checked", MISSION_MAP_OUTPOST, 0, HERO_AGENT, 3, 7, true, 0},
    };
    for (const Case& c : cases) {
        EnterMap(c.map, c.observer);
        AccountTemplateDataSkill d = SkillTemplate(c.primary, c.secondary);
        // The used secondary attribute follows the case's secondary.
        unsigned cursor = 0;
        d.attrib[1] = (int32_t)ConstAttribEnumProfession((unsigned)c.secondary, &cursor);
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(TemplatesSkillsCanApply(c.agent, d, &flags), c.ok) << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
    }
    // The explanations: the primary first, then the secondary; the map none.
    EXPECT_EQ(Tree(TemplatesGetErrorText(CONTROLLED, 0x13, 4, 7)),
              Tree(TemplatesGetErrorText(CONTROLLED, 0x10, 4, 0)));
    EXPECT_NE(Tree(TemplatesGetErrorText(CONTROLLED, 0x10, 4, 0)).find("47356"), std::string::npos);
    EXPECT_NE(Tree(TemplatesGetErrorText(CONTROLLED, 0x2, 1, 7)).find("47352"), std::string::npos);
    EXPECT_EQ(Tree(TemplatesGetErrorText(CONTROLLED, 0x1, 1, 2)), "none");
    // Professions of "none" and past the table under the map's flag alone.
    EXPECT_EQ(Tree(TemplatesGetErrorText(CONTROLLED, 0x1, 11, 11)), "none");
    EXPECT_EQ(Tree(TemplatesGetErrorText(HERO_AGENT, 0x2, 3, 7)), "none");
    EXPECT_NE(Tree(TemplatesGetErrorText(CONTROLLED, 0x10, 200, 0)).find("47356"), std::string::npos);
}

TEST_F(TemplatesTest, EquipmentRulesServePvpCharactersAndHeroes) {
    // An item's profession is its attribute requirement's; upgrades name none.
    const uint32_t own = PvpItemOf(3), other = PvpItemOf(4), neutral = 1;
    auto equip = [](std::initializer_list<std::pair<int32_t, uint32_t>> rows) {
        AccountTemplateDataEquip d = {};
        for (const auto& r : rows)
            d.item[d.itemCount++] = AccountTemplateItem{r.first, (int32_t)r.second, 0, {0, 0, 0}, 0};
        return d;
    };
    struct Case {
        const char*              name;
        uint32_t                 map;
        AgentId                  agent;
        AccountTemplateDataEquip data;
        bool                     ok;
        uint32_t                 flags, profession;
    } cases[] = {
        {"a normal character's own", MISSION_MAP_OUTPOST, CONTROLLED, equip({{2, own}}), false, 0, 11},
        {"a hero's of its profession", MISSION_MAP_OUTPOST, HERO_AGENT, equip({{2, own}}), true, 0, 3},
        {"a hero's of another", MISSION_MAP_OUTPOST, HERO_AGENT, equip({{3, own}, {4, other}}), false, 0x10, 4},
        {"a weapon's profession does not count", MISSION_MAP_OUTPOST, HERO_AGENT, equip({{0, other}}), true, 0, 11},
        {"explorable area, profession none", MISSION_MAP_GAME, HERO_AGENT, equip({{0, other}}), false, 0x1, 11},
    };
    for (const Case& c : cases) {
        // The item table may hold no item of a profession: those cases need one.
        if ((c.profession != 11 || c.flags == 0x10) && (!own || !other))
            continue;
        EnterMap(c.map);
        uint32_t flags = 0xDEAD, profession = 0xDEAD;
        EXPECT_EQ(TemplatesEquipmentCanApply(c.agent, c.data, &flags, &profession), c.ok) << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(profession, c.profession) << c.name;
        // Whatever the flags, the explanation never asserts.
        TemplatesGetErrorText(c.agent, flags, profession, 0);
    }
    // Upgrades alone name no profession: applicable to any hero.
    AccountTemplateDataEquip upgrades = equip({{2, 0}});
    upgrades.item[0].unlockCount = 2;
    upgrades.item[0].unlockId[0] = (int32_t)neutral;
    uint32_t flags = 0xDEAD, profession = 0xDEAD;
    EnterMap(MISSION_MAP_OUTPOST);
    EXPECT_TRUE(TemplatesEquipmentCanApply(HERO_AGENT, upgrades, &flags, &profession));
    EXPECT_EQ(profession, 11u);
    // Slots and counts from a file are not trusted.
    AccountTemplateDataEquip odd = equip({{-3, 5}, {40, 5}});
    odd.itemCount = 900;
    EXPECT_TRUE(TemplatesEquipmentCanApply(HERO_AGENT, odd, &flags, &profession));
}

// Applying sends the secondary (63), the attributes (14) and the bar (91);
// the rules are checked again at the click.
TEST_F(TemplatesTest, ApplySendsTheBuildAndRechecksTheRules) {
    AccountTemplateDataSkill d = SkillTemplate(1, 5);
    unsigned cursor = 0;
    d.attrib[1] = (int32_t)ConstAttribEnumProfession(5, &cursor);
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& r) { return r.profession == 1; });
    d.skill[0] = (int32_t)skill;
    TemplatesSkillsApply(CONTROLLED, d);
    const Strings sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "send 63 12 5");
    // The attribute set-all: count 2, ids 18 and the secondary's, values 9 and 4.
    EXPECT_EQ(sent[1].substr(0, 15), "send 14 12 2 18");
    EXPECT_NE(sent[1].find(" 2 9 4 "), std::string::npos) << sent[1];
    EXPECT_EQ(sent[2].substr(0, 13 + std::to_string(skill).size()), "send 91 12 8 " + std::to_string(skill));

    // Without a used secondary no profession request; in an explorable
    // area nothing at all.
    AccountTemplateDataSkill plain = SkillTemplate(1, 0);
    plain.attribCount = 1;
    TemplatesSkillsApply(CONTROLLED, plain);
    const Strings plainSent = Sent();
    ASSERT_EQ(plainSent.size(), 2u);
    EXPECT_EQ(plainSent[0].substr(0, 15), "send 14 12 1 18");
    EXPECT_EQ(plainSent[1].substr(0, 12), "send 91 12 8");
    EnterMap(MISSION_MAP_GAME);
    TemplatesSkillsApply(CONTROLLED, d);
    EXPECT_EQ(Sent(), Strings{});
}

// The character's build as a template: raised attributes only, at most 11,
// the bar's skills as stored (3068 as 411), an unused secondary dropped.
TEST_F(TemplatesTest, TemplateFromTheCharactersBuild) {
    Send(AttribSet(CONTROLLED, 18, 12, 12));
    Send(AttribSet(CONTROLLED, 17, 0, 2));  // a bonus alone is not bought
    Send(AttribSet(CONTROLLED, 19, 3, 3));
    Send(SkillAdd(3068, 1));
    Send(SkillbarSync(CONTROLLED, {0, 3068, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, true));
    AccountTemplateDataSkill d;
    TemplatesSkillsFromAgent(CONTROLLED, &d);
    EXPECT_EQ(d.profPrimary, 1);
    EXPECT_EQ(d.profSecondary, 0);  // profession 2 has no attribute or skill here
    ASSERT_EQ(d.attribCount, 2);
    EXPECT_EQ(d.skill[1], 411);
    TArray<wchar_t> code;
    AccountCliTemplateSkillToCode(d, &code);  // the writer takes what was built
    EXPECT_NE(game::Narrow(code.Ptr()), "");

    // Twelve raised attributes: the twelfth is left out, with a line.
    Send(Professions(CONTROLLED, 1, 0));
    uint32_t raised = 0;
    for (uint32_t a = 0; a < CHAR_ATTRIBS && raised < 12; ++a)
        Send(AttribSet(CONTROLLED, a, 1, 1)), ++raised;
    unsigned visible = 0, cursor = 0;
    while (const CharAttrib* a = CharCliAttribEnum(CONTROLLED, &cursor))
        visible += a->baseValue >= 1;
    TemplatesSkillsFromAgent(CONTROLLED, &d);
    EXPECT_EQ(d.attribCount, (int32_t)std::min(visible, 11u));
    if (visible > 11) {
        EXPECT_NE(Log().find("left out"), std::string::npos);
    }
    AccountCliTemplateSkillToCode(d, &code);  // the writer takes it
}

// ---- The summary ----------------------------------------------------------------

class TemplatesSummaryTest : public TemplatesTest {
protected:
    void SetUp() override {
        TestRemoveTree(TestDataDir() + L"Templates");
        TemplatesTest::SetUp();
    }
    void TearDown() override {
        if (summary)
            FrameDestroy(summary);
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        TemplatesTest::TearDown();
        TestRemoveTree(TestDataDir() + L"Templates");
    }
    FrameId Create(uint32_t style) {
        summary = FrameCreate(Parent(), style, 3, TemplatesSummaryProc, 0, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
        return summary;
    }
    std::string ChildText(std::initializer_list<int32_t> path) {
        FrameId f = summary;
        for (int32_t code : path)
            f = f ? FrameGetChild(f, code) : 0;
        if (!f)
            return "gone";
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(f, &coded);
        return coded.Count() ? gmskfix::Tree(coded.Ptr()) : "";
    }
    // Where each attribute's name stands in the attribute text (npos: absent).
    std::vector<size_t> Positions(const std::string& text, std::initializer_list<uint32_t> attributes) {
        std::vector<size_t> at;
        for (uint32_t a : attributes)
            at.push_back(text.find(std::to_string(ConstAttribGetName(a)) + ")"));
        return at;
    }

    FrameId summary = 0;
};

// Attributes list by value, smallest first, equal values in reverse template
// order; the code button comes and goes with the type.
TEST_F(TemplatesSummaryTest, SkillDataShowsSortedAttributesAndACodeButton) {
    Create(TEMPLATES_SUMMARY_STYLE_CODE_BUTTON);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    AccountTemplateDataSkill d = SkillTemplate(1, 0);
    d.attribCount = 3;
    const int32_t values[] = {12, 3, 8};
    for (int32_t i = 0; i < 3; ++i) {
        d.attrib[i] = 17 + i;
        d.attribValue[i] = values[i];
    }
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILLS, &d, nullptr);
    Pass();
    ASSERT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    std::vector<size_t> at = Positions(ChildText({TEMPLATES_SUMMARY_CHILD_SKILLS, TEMPLATES_SKILLS_CHILD_ATTRIBUTES}),
                                       {18, 19, 17});
    ASSERT_NE(at[0], std::string::npos);
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);

    d.attribValue[0] = 3;  // 17 and 18 equal: 18 (later) first
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILLS, &d, nullptr);
    at = Positions(ChildText({TEMPLATES_SUMMARY_CHILD_SKILLS, TEMPLATES_SKILLS_CHILD_ATTRIBUTES}), {18, 17, 19});
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);

    // The code button asks for the code dialog with the data's code.
    ClickAt(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    TArray<wchar_t> code;
    AccountCliTemplateSkillToCode(d, &code);
    EXPECT_EQ(record.Take("ui TemplateRequest"),
              Strings{"ui TemplateRequest 0 0 " + game::Narrow(code.Ptr()) + " "});

    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (const void*)0, nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
}

// A stored template by id: its name as the title; a file that does not
// read shows the read error and no type.
TEST_F(TemplatesSummaryTest, StoredTemplatesAndReadErrors) {
    uint32_t error = 7;
    AccountTemplateDataSkill d = SkillTemplate(1, 0);
    d.attribCount = 1;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, L"\\Storm<c=#f00>", d, &error));
    const std::wstring folder = [] {
        wchar_t path[MAX_PATH];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, path, MAX_PATH);
        return std::wstring(path);
    }();
    ASSERT_TRUE(TestWriteFile(folder + L"\\Broken.txt", "!!", 2));
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    uint32_t id = 0, storm = 0, broken = 0;
    while (AccountCliTemplateGetNext(ACCOUNT_TEMPLATE_TYPE_SKILL, L"\\", &id))
        (game::Narrow(AccountCliTemplateGetName(id)) == "Broken" ? broken : storm) = id;
    ASSERT_TRUE(storm && broken);

    Create(0);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (const void*)(uintptr_t)storm, nullptr);
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    TArray<wchar_t> title;
    CtlTextGetCodedText(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE), &title);
    // The name is a literal: its markup shows as typed.
    EXPECT_NE(gmskfix::Tree(title.Ptr()).find("8("), std::string::npos) << gmskfix::Tree(title.Ptr());

    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (const void*)(uintptr_t)broken, nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_NE(ChildText({TEMPLATES_SUMMARY_CHILD_ERROR}).find("4734"), std::string::npos);
}

// Slot skills as the summary shows them: 411 as 3068 on a sealed-deck map only.
TEST_F(TemplatesSummaryTest, SealedDeckMapsShowTheStoredSkillAsItself) {
    uint32_t sealed = 0;
    for (uint32_t map = 1; map < 2000 && !sealed; ++map)
        if (ConstSealedDeckIsMap(map))
            sealed = map;
    ASSERT_NE(sealed, 0u);
    EXPECT_EQ(TemplatesSkillShown(411), 411u);
    EXPECT_EQ(TemplatesSkillShown(9999), 0u);
    Send(game::MsgBuilder(408).U32(5).U32(sealed).U32(MISSION_MAP_OUTPOST).U32(1).U32(0).U32(0));
    EXPECT_EQ(TemplatesSkillShown(411), 3068u);
}

// ---- The code dialog ------------------------------------------------------------------

constexpr uint32_t INVENTORY = 9;

class TemplatesCodeTest : public TemplatesTest {
protected:
    void SetUp() override {
        TemplatesTest::SetUp();
        ItemClientStart(INVENTORY);
    }
    void TearDown() override {
        if (dialog)
            FrameDestroy(dialog);
        ItemClientStop();
        TemplatesTest::TearDown();
    }
    FrameId Open(AgentId agent, uint32_t type, const wchar_t* code, const wchar_t* name) {
        const UiMsgTemplateRequest request = {agent, type, code, name};
        dialog = FrameCreate(Parent(), 0, 4, TemplatesCodeProc, (uintptr_t)&request, nullptr);
        FrameSetRect(dialog, {0, 0}, {600, 500});
        Pass();
        return dialog;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    bool Enabled(int32_t code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    std::string Buttons() const {
        std::string out;
        for (int32_t code : {TEMPLATES_CODE_CHILD_APPLY, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LINK})
            out += Enabled(code) ? "1" : "0";
        return out;
    }
    std::wstring EditText(int32_t code) const {
        wchar_t text[300] = {};
        CtlEditGetText(Child(code), 300, text);
        return text;
    }
    // The player's typing: the edit's text replaced (empty: erased) or its
    // last character taken back.
    void Replace(int32_t code, const std::wstring& text) {
        const FrameId edit = Child(code);
        FrameSetFocus(edit);
        CtlEditSetSelection(edit, 0, CtlEditGetLength(edit));
        if (text.empty())
            Key(CTL_KEY_BACKSPACE);
        for (wchar_t c : text) {
            FrameKeyDown(60, 0, 0);
            FrameKeyChar(c, 0, 0);
            FrameKeyUp(60, 0, 0);
        }
        Pass();
    }
    void EraseFirst(int32_t code) {
        const FrameId edit = Child(code);
        FrameSetFocus(edit);
        CtlEditSetSelection(edit, 1, 1);
        Key(CTL_KEY_BACKSPACE);
        Pass();
    }
    bool SummaryShows(int32_t part) const {
        return FrameGetChild(Child(TEMPLATES_CODE_CHILD_SUMMARY), part) != 0;
    }
    static std::wstring SkillCode(const AccountTemplateDataSkill& d) {
        TArray<wchar_t> code;
        AccountCliTemplateSkillToCode(d, &code);
        return code.Ptr();
    }

    FrameId dialog = 0;
};

// A pasted code fills the summary at once; one character less reads as no
// template: apply, save and link go off and the summary empties.
TEST_F(TemplatesCodeTest, PastedCodeIsReadAtEveryChange) {
    AccountTemplateDataSkill d = SkillTemplate(1, 0);
    d.attribCount = 1;
    const std::wstring code = SkillCode(d);
    Open(0, ACCOUNT_TEMPLATE_TYPE_SKILL, L"", L"Storm");
    EXPECT_EQ(Buttons(), "000");
    EXPECT_FALSE(SummaryShows(TEMPLATES_SUMMARY_CHILD_SKILLS));
    Replace(TEMPLATES_CODE_CHILD_CODE, code);
    EXPECT_EQ(Buttons(), "111");
    EXPECT_TRUE(SummaryShows(TEMPLATES_SUMMARY_CHILD_SKILLS));
    EraseFirst(TEMPLATES_CODE_CHILD_CODE);
    EXPECT_EQ(Buttons(), "000");
    EXPECT_FALSE(SummaryShows(TEMPLATES_SUMMARY_CHILD_SKILLS));
    // Apply follows the rules for the controlled character: not in an explorable area.
    Replace(TEMPLATES_CODE_CHILD_CODE, code);
    EnterMap(MISSION_MAP_GAME);
    Replace(TEMPLATES_CODE_CHILD_NAME, L"Storm 2");
    EXPECT_EQ(Buttons(), "011");
    // The code of the other type does not read as this one.
    Replace(TEMPLATES_CODE_CHILD_CODE, L"PkJA");
    EXPECT_EQ(Buttons(), "000");
}

// The link "[name;code]" goes to the chat line only while it is shorter
// than the line's 121 characters, and never for a name that would break it.
TEST_F(TemplatesCodeTest, ChatLinkIsOfferedOnlyWhenItFits) {
    AccountTemplateDataSkill d = SkillTemplate(1, 0);
    d.attribCount = 1;
    const std::wstring code = SkillCode(d);
    Open(0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), L"Storm<c=#f00>");
    ASSERT_TRUE(Enabled(TEMPLATES_CODE_CHILD_LINK));
    ClickAt(Child(TEMPLATES_CODE_CHILD_LINK));
    EXPECT_EQ(record.Take("ui ChatInsertLink"),
              Strings{"ui ChatInsertLink [Storm<c=#f00>;" + game::Narrow(code.c_str()) + "]"});
    // The summary's title shows the name as a literal text.
    TArray<wchar_t> title;
    CtlTextGetCodedText(FrameGetChild(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_CHILD_TITLE), &title);
    EXPECT_NE(gmskfix::Tree(title.Ptr()).find("8("), std::string::npos);

    const size_t room = TEMPLATES_LINK_CHARS - 1 - 3 - code.size();  // the longest name that fits
    struct Case {
        std::wstring name;
        bool         offered;
    } cases[] = {
        {std::wstring(room, L'n'), true}, {std::wstring(room + 1, L'n'), false}, {L"", false},
        {L"Half]Moon", false},            {L"a;b", false},
    };
    for (const Case& c : cases) {
        Replace(TEMPLATES_CODE_CHILD_NAME, c.name);
        EXPECT_EQ(Enabled(TEMPLATES_CODE_CHILD_LINK), c.offered) << c.name.size();
        wchar_t link[TEMPLATES_LINK_CHARS];
        EXPECT_EQ(TemplatesFormatLink(c.name.c_str(), code.c_str(), link, TEMPLATES_LINK_CHARS), c.offered);
        if (c.offered) {
            EXPECT_EQ(wcslen(link), TEMPLATES_LINK_CHARS - 1);
        }
    }
}

// With an agent: the character's own build as code (3068 as 411), its name
// from text 44160; save opens the save dialog with the data.
TEST_F(TemplatesCodeTest, TheCharactersBuildAsCode) {
    Send(SkillAdd(3068, 1));
    Send(SkillbarSync(CONTROLLED, {3068, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, true));
    Open(CONTROLLED, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr, nullptr);
    AccountTemplateDataSkill built;
    TemplatesSkillsFromAgent(CONTROLLED, &built);
    EXPECT_EQ(built.skill[0], 411);
    EXPECT_EQ(EditText(TEMPLATES_CODE_CHILD_CODE), SkillCode(built));
    EXPECT_NE(Asked().find("44160(c1="), std::string::npos) << "the name edit's text";
    ClickAt(Child(TEMPLATES_CODE_CHILD_SAVE));
    EXPECT_EQ(record.Take("ui TemplateSaveOpen"), Strings{"ui TemplateSaveOpen 0 0 skills"});
    ClickAt(Child(TEMPLATES_CODE_CHILD_CLOSE));
    EXPECT_EQ(record.Take("ui TemplateClose"), Strings{"ui TemplateClose 1"});
}

// Equipment: the loadout the server sends fills the dialog; one no
// template can hold leaves it empty, without an assertion.
TEST_F(TemplatesCodeTest, EquipmentWaitsForTheLoadout) {
    Open(CONTROLLED, ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr, nullptr);
    EXPECT_EQ(Sent(), Strings{"send 131 9"});
    EXPECT_EQ(Buttons(), "000");
    ItemEquipLoadout bad = {};
    bad.entryCount = 1;
    bad.entries[0] = {2, 17, 1, {9999, 0, 0}, 3};
    ItemCliSrvEquipLoadoutReceived(INVENTORY, bad);
    EXPECT_EQ(Buttons(), "000");
    EXPECT_EQ(EditText(TEMPLATES_CODE_CHILD_CODE), L"");
    ItemEquipLoadout good = {};
    good.entryCount = 2;
    good.entries[0] = {2, 17, 2, {5, 6, 0}, 3};
    good.entries[1] = {7, 30, 0, {0, 0, 0}, 0};  // a costume: left out
    ItemCliSrvEquipLoadoutReceived(INVENTORY, good);
    EXPECT_EQ(Buttons().substr(1, 1), "1");
    AccountTemplateDataEquip read;
    ASSERT_TRUE(AccountCliTemplateEquipFromCode(EditText(TEMPLATES_CODE_CHILD_CODE).c_str(), &read, nullptr));
    EXPECT_EQ(read.itemCount, 1);
    EXPECT_EQ(read.item[0].pvpItemIndex, 17);
    EXPECT_EQ(read.item[0].unlockId[1], 6);
    EXPECT_TRUE(SummaryShows(TEMPLATES_SUMMARY_CHILD_EQUIP));
}

// Through the game view: a chat link's request opens the code dialog of
// its type, filled from the link.
TEST_F(TemplatesCodeTest, TheGameViewOpensItForALink) {
    AccountTemplateDataSkill d = SkillTemplate(1, 0);
    d.attribCount = 1;
    const std::wstring code = SkillCode(d);
    GmViewLinks             links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId           view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const UiMsgTemplateRequest request = {0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), L"Storm"};
    UiMsgBroadcast<UI_MSG_TEMPLATE_REQUEST>(&request);
    dialog = FrameGetChild(view, (int32_t)(GmViewTemplateDialog(TEMPLATES_DIALOG_CODE_SKILL) + GMVIEW_DLG_CODE));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, TemplatesCodeProc));
    Pass();
    EXPECT_EQ(EditText(TEMPLATES_CODE_CHILD_NAME), L"Storm");
    EXPECT_EQ(Buttons(), "111");
    ClickAt(Child(TEMPLATES_CODE_CHILD_CLOSE));
    EXPECT_FALSE(FrameGetChild(view, (int32_t)(GmViewTemplateDialog(TEMPLATES_DIALOG_CODE_SKILL) + GMVIEW_DLG_CODE)));
    dialog = 0;
    FrameDestroy(view);
}

// ---- The list and the storage menu ---------------------------------------------------

// The fixture tree: b2, b10 and a broken file at the root, Set1 holding
// Alpha and the folder Deep.
class TemplatesListTest : public TemplatesSummaryTest {
protected:
    void SetUp() override {
        TemplatesSummaryTest::SetUp();
        AccountTemplateDataSkill d = SkillTemplate(1, 0);
        d.attribCount = 1;
        uint32_t error = 7;
        for (const wchar_t* name : {L"\\b10", L"\\b2", L"\\Set1\\Alpha", L"\\Set1\\Deep\\Gamma"})
            ASSERT_TRUE(AccountCliTemplateSaveSkill(0, name, d, &error));
        wchar_t folder[MAX_PATH];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder, MAX_PATH);
        ASSERT_TRUE(TestWriteFile(std::wstring(folder) + L"\\Broken.txt", "!!", 2));
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        record.Take();
    }
    void TearDown() override {
        if (list)
            FrameDestroy(list);
        TemplatesSummaryTest::TearDown();
    }
    FrameId CreateList(AgentId agent) {
        list = Control(Parent(), TemplatesListProc, 0, {100, 100}, {300, 400});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, (const void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        Pass();
        return list;
    }
    // The entries' names in order ("dir:" before folders).
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        const FrameId items = TemplatesListGetItems(list);
        int32_t code = 0;
        for (FrameId f = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, &code); f;
             f = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            const wchar_t* name = nullptr;
            FrameSendMsg(f, TEMPLATES_ENTRY_MSG_GET_NAME, nullptr, &name);
            out.push_back(std::string(code & 1 ? "" : "dir:") + game::Narrow(name));
        }
        return out;
    }
    uint32_t IdOf(const std::string& entry) {
        const FrameId items = TemplatesListGetItems(list);
        int32_t code = 0;
        for (FrameId f = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, &code); f;
             f = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            const wchar_t* name = nullptr;
            FrameSendMsg(f, TEMPLATES_ENTRY_MSG_GET_NAME, nullptr, &name);
            if (std::string(code & 1 ? "" : "dir:") + game::Narrow(name) == entry)
                return (uint32_t)code / 2;
        }
        return 0;
    }

    FrameId list = 0;
};

TEST_F(TemplatesListTest, FoldersThenTemplatesInNaturalOrderErrorsLast) {
    CreateList(CONTROLLED);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:Set1", "b2", "b10", "Broken"}));
    wchar_t path[TEMPLATES_PATH_CHARS] = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    EXPECT_EQ(std::wstring(path), L"\\");

    // Into Set1: ".." first; a saved template shows without a refresh.
    const TemplatesListSelection set1 = {IdOf("dir:Set1"), 0};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &set1, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:..", "dir:Deep", "Alpha"}));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    EXPECT_EQ(std::wstring(path), L"\\Set1\\");
    AccountTemplateDataSkill d = SkillTemplate(1, 0);
    d.attribCount = 1;
    uint32_t error = 7;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, L"\\Set1\\Aardvark", d, &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, L"\\Elsewhere", d, &error));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:..", "dir:Deep", "Aardvark", "Alpha"}));

    // ".." goes back up; id 0 selects ".." only below the root.
    const TemplatesListSelection up = {0, 0};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &up, nullptr);
    TemplatesListSelection selected = {7, 7};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &selected);
    EXPECT_EQ(selected.id, 0u);
    EXPECT_EQ(selected.isTemplate, 0u);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:Set1", "b2", "b10", "Elsewhere", "Broken"}));
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &up, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &selected);
    EXPECT_EQ(selected.isTemplate, 1u) << "nothing selected at the root";

    // Without an agent nothing is applied: the broken file sorts by name.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, (const void*)0, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:Set1", "b2", "b10", "Broken", "Elsewhere"}));
}

TEST_F(TemplatesListTest, NaturalNameOrder) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int            order;
    } cases[] = {
        {L"b2", L"b10", -1}, {L"B2", L"b2", 0},     {L"b02", L"b2", 0}, {L"a", L"ab", -1},
        {L"x9y", L"x10", -1}, {L"10", L"9", 1},     {L"", L"a", -1},   {L"b2c", L"b2b", 1},
    };
    for (const Case& c : cases) {
        const int order = TemplatesNameCompare(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << game::Narrow(c.a) << " " << game::Narrow(c.b);
    }
}

// The storage menu's entries by agent and type; load is off in explorable
// areas and while its dialog shows; choosing asks the game view.
TEST_F(TemplatesListTest, StorageMenuEntries) {
    const FrameId f = Control(Parent(), TemplatesStorageMenuProc, 0, {100, 600}, {23, 23});
    const FrameId menu = FrameGetChild(f, TEMPLATES_STORAGE_CHILD_MENU);
    ASSERT_TRUE(menu);
    Pass();
    // "kind" or "-kind" for a disabled entry, in order.
    const auto open = [&] {
        Press({111, 611});
        Release({111, 611});
        Pass();
        std::string out;
        const FrameId items = FrameGetChild(menu, UI_DROPMENU_CHILD_LIST);
        int32_t code = 0;
        for (FrameId e = items ? CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; e;
             e = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out += std::string(out.empty() ? "" : " ") + (FrameIsEnabled(e) ? "" : "-") +
                   std::to_string(FrameGetUserData(e));
        Press({111, 611});
        Release({111, 611});
        Pass();
        return out;
    };
    EXPECT_EQ(open(), "2") << "no type: manage only";
    FrameSendMsg(f, TEMPLATES_STORAGE_MSG_SET_TYPE, (const void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
    EXPECT_EQ(open(), "2 0") << "no agent: manage and code";
    FrameSendMsg(f, TEMPLATES_STORAGE_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
    EXPECT_EQ(open(), "1 3 2 0");
    EnterMap(MISSION_MAP_GAME);
    EXPECT_EQ(open(), "-1 3 2 0");

    record.Take();
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, TEMPLATES_STORAGE_CODE, 0);
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, TEMPLATES_STORAGE_SAVE, 0);
    EXPECT_EQ(record.Take("ui Template"),
              (Strings{"ui TemplateRequest 12 0 - -", "ui TemplateSaveOpen 0 12"}));
    FrameDestroy(f);
}

// ---- The load dialog --------------------------------------------------------------------

class TemplatesLoadTest : public TemplatesListTest {
protected:
    void SetUp() override {
        TemplatesListTest::SetUp();
        links = uih::GameMapViewLinks();
        links.missionGetMap = [] { return (uint32_t)MISSION_MAP_OUTPOST; };
        swap = new TLinksSwap<GmViewLinks>(links);
        view = uih::GameViewCreate();
        ASSERT_TRUE(view);
        Pass();
        record.Take();
    }
    void TearDown() override {
        list = 0;
        if (FrameIsValid(view))
            FrameDestroy(view);
        delete swap;
        TemplatesListTest::TearDown();
    }
    FrameId Open(AgentId agent) {
        UiMsgBroadcast<UI_MSG_TEMPLATE_LOAD_OPEN>({ACCOUNT_TEMPLATE_TYPE_SKILL, agent});
        Pass();
        dialog = FrameGetChild(view, (int32_t)(GmViewTemplateDialog(TEMPLATES_DIALOG_LOAD_SKILL) + GMVIEW_DLG_CODE));
        list = dialog ? FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST) : 0;
        return dialog;
    }
    void Select(const std::string& entry) {
        const TemplatesListSelection s = {IdOf(entry), entry.rfind("dir:", 0) == 0 ? 0u : 1u};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &s, nullptr);
        Pass();
    }
    // Load and open-folder as the player sees them: "-" hidden, "0"/"1" enabled.
    std::string Buttons() const {
        std::string out;
        for (int32_t code : {TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_LOAD_CHILD_OPEN_DIR}) {
            const FrameId b = FrameGetChild(dialog, code);
            out += !FrameIsShown(b) ? "-" : FrameIsEnabled(b) ? "1" : "0";
        }
        return out;
    }

    GmViewLinks              links = {};
    TLinksSwap<GmViewLinks>* swap = nullptr;
    FrameId                  view = 0, dialog = 0;
};

// The folder rule, the apply rules, and a load through the decoded requests
// reported in channel 10; the dialog closes after it.
TEST_F(TemplatesLoadTest, LoadAppliesTheSelectedTemplate) {
    ASSERT_TRUE(Open(CONTROLLED));
    EXPECT_EQ(Buttons(), "-0");
    Select("dir:Set1");
    EXPECT_EQ(Buttons(), "-1");
    Select("Broken");
    EXPECT_EQ(Buttons(), "0-");
    Select("b2");
    EXPECT_EQ(Buttons(), "1-");
    record.Take();
    FrameNotify(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    const Strings all = record.Take();
    Strings       sent, printed;
    for (const std::string& line : all)
        if (line.rfind("send ", 0) == 0)
            sent.push_back(line);
        else if (line.rfind("comm print 10 ", 0) == 0)
            printed.push_back(line);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].substr(0, 15), "send 14 12 1 18");
    EXPECT_EQ(sent[1].substr(0, 12), "send 91 12 8");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("comm print 10 50524(", 0), 0u) << printed[0];
    EXPECT_NE(printed[0].find("b2"), std::string::npos) << printed[0];
    EXPECT_FALSE(FrameIsValid(dialog));
}

// A hero leaving keeps the dialog, shows the notice and turns loading off;
// a party whose membership is locked may not load skills either.
TEST_F(TemplatesLoadTest, LoadingStopsWhenTheAgentGoes) {
    ASSERT_TRUE(Open(HERO_AGENT));
    Select("b2");
    const std::string before = Buttons();
    const CharHeroActive gone = {4, HERO_AGENT, 0, 0, {}, 0};
    UiMsgBroadcast<UI_MSG_HERO_DATA_CHANGED>(&gone);
    Pass();
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_NOTICE));
    EXPECT_EQ(Buttons()[0], '0') << before;
    record.Take();
    FrameNotify(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), Strings{});
    EXPECT_EQ(record.Take("comm print"), Strings{});
}

// ---- The save dialog --------------------------------------------------------------------

class TemplatesSaveTest : public TemplatesLoadTest {
protected:
    void SetUp() override {
        TemplatesLoadTest::SetUp();
        ItemClientStart(INVENTORY);
    }
    void TearDown() override {
        if (FrameIsValid(view))
            FrameDestroy(view);
        ItemClientStop();
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        TemplatesLoadTest::TearDown();
    }
    FrameId OpenSave(uint32_t type, AgentId agent) {
        UiMsgBroadcast<UI_MSG_TEMPLATE_SAVE_OPEN>({type, agent});
        Pass();
        const uint32_t kind =
            type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP;
        dialog = FrameGetChild(view, (int32_t)(GmViewTemplateDialog(kind) + GMVIEW_DLG_CODE));
        list = dialog ? FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_LIST) : 0;
        return dialog;
    }
    // Save and open-folder: "-" hidden, "0"/"1" enabled.
    std::string SaveButtons() const {
        std::string out;
        for (int32_t code : {TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_OPEN_DIR}) {
            const FrameId b = FrameGetChild(dialog, code);
            out += !FrameIsShown(b) ? "-" : FrameIsEnabled(b) ? "1" : "0";
        }
        return out;
    }
    void Type(const std::wstring& text, bool enter) {
        const FrameId edit = FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_NAME);
        CtlEditSetText(edit, text.c_str());
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        if (enter)
            FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
        Pass();
    }
    std::wstring Typed() const {
        wchar_t text[300] = {};
        CtlEditGetText(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_NAME), 300, text);
        return text;
    }
    static std::vector<std::string> Stored(uint32_t type, const wchar_t* folder) {
        std::vector<std::string> names;
        uint32_t                 id = 0;
        while (AccountCliTemplateGetNext(type, folder, &id))
            names.push_back(game::Narrow(AccountCliTemplateGetName(id)));
        return names;
    }
    Strings Printed() {
        Strings printed;
        for (const std::string& line : record.Take())
            if (line.rfind("comm print 10 ", 0) == 0)
                printed.push_back(line.substr(14));
        return printed;
    }
};

// Equipment waits for the server's loadout with save off; then a typed name
// saves it and the report names the stored template.
TEST_F(TemplatesSaveTest, EquipmentWaitsForTheLoadout) {
    ASSERT_TRUE(OpenSave(ACCOUNT_TEMPLATE_TYPE_EQUIP, CONTROLLED));
    EXPECT_EQ(Sent(), Strings{"send 131 9"});
    Type(L"Kit", false);
    EXPECT_EQ(SaveButtons(), "0-");
    ItemEquipLoadout good = {};
    good.entryCount = 1;
    good.entries[0] = {2, 17, 2, {5, 6, 0}, 3};
    ItemCliSrvEquipLoadoutReceived(INVENTORY, good);
    Pass();
    EXPECT_EQ(SaveButtons(), "1-");
    record.Take();
    FrameNotify(FrameGetChild(dialog, TEMPLATES_SAVE_CHILD_SAVE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    const Strings printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("50529(", 0), 0u) << printed[0];
    EXPECT_EQ(Stored(ACCOUNT_TEMPLATE_TYPE_EQUIP, L"\\"), std::vector<std::string>{"Kit"});
    EXPECT_FALSE(FrameIsValid(dialog));
}

// "Set1\" and Enter select the folder and empty the edit; a name the store
// cannot hold in a path is refused whole: reported, and no file written.
TEST_F(TemplatesSaveTest, FolderNamesAndOverLongNames) {
    ASSERT_TRUE(OpenSave(ACCOUNT_TEMPLATE_TYPE_SKILL, CONTROLLED));
    EXPECT_EQ(SaveButtons(), "0-");
    Type(L"set1\\", true);
    EXPECT_EQ(Typed(), L"");
    TemplatesListSelection s = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
    EXPECT_EQ(s.id, IdOf("dir:Set1"));
    EXPECT_EQ(s.isTemplate, 0u);
    EXPECT_EQ(SaveButtons(), "-1");
    // A folder that is not there leaves the name to mend.
    Type(L"Nowhere\\", true);
    EXPECT_EQ(Typed(), L"Nowhere\\");

    // Typing an existing name chooses that template; a new name chooses none.
    Type(L"B2", false);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
    EXPECT_EQ(s.id, IdOf("b2"));
    EXPECT_EQ(Typed(), L"B2");
    EXPECT_EQ(SaveButtons(), "1-");

    const std::vector<std::string> before = Stored(ACCOUNT_TEMPLATE_TYPE_SKILL, L"\\");
    record.Take();
    Type(std::wstring(250, L'x'), true);
    const Strings printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("54104(", 0), 0u) << printed[0];
    EXPECT_EQ(Stored(ACCOUNT_TEMPLATE_TYPE_SKILL, L"\\"), before);
}

// ---- The manager --------------------------------------------------------------------------

class TemplatesManageTest : public TemplatesSaveTest {
protected:
    FrameId OpenManager(uint32_t value) {
        UiMsgBroadcast<UI_MSG_TEMPLATE_MANAGE_OPEN>({value, 0});
        Pass();
        dialog = FrameGetChild(view, (int32_t)(GmViewTemplateDialog(TEMPLATES_DIALOG_MANAGE) + GMVIEW_DLG_CODE));
        return dialog;
    }
    FrameId Tabs() const { return FrameGetChild(dialog, TEMPLATES_MANAGE_CHILD_TABS); }
    // The shown page, whose list the fixture's helpers then read.
    FrameId ShownPage() {
        const FrameId page = CtlPageGetPage(Tabs(), CtlPageGetCurrent(Tabs()));
        list = page ? FrameGetChild(page, TEMPLATES_MANAGE_CHILD_LIST) : 0;
        return page;
    }
    // Delete, open-folder and rename: "-" hidden, "0"/"1" enabled.
    std::string PageButtons() {
        const FrameId page = ShownPage();
        std::string   out;
        for (int32_t code : {TEMPLATES_MANAGE_CHILD_DELETE, TEMPLATES_MANAGE_CHILD_OPEN_DIR,
                             TEMPLATES_MANAGE_CHILD_RENAME}) {
            const FrameId b = FrameGetChild(page, code);
            out += !FrameIsShown(b) ? "-" : FrameIsEnabled(b) ? "1" : "0";
        }
        return out;
    }
    // The skill templates at the top, in code-unit order.
    static std::vector<std::string> SortedStored() {
        std::vector<std::string> names = Stored(ACCOUNT_TEMPLATE_TYPE_SKILL, L"\\");
        std::sort(names.begin(), names.end());
        return names;
    }
    void Click(FrameId parent, int32_t code) {
        FrameNotify(FrameGetChild(parent, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
};

// Through the game view's row: the open message's value picks the page;
// the buttons follow the selection; delete reports and removes the file,
// and a template whose file is already gone reports the file error; close
// on a page closes the manager.
TEST_F(TemplatesManageTest, PagesButtonsDeleteAndClose) {
    ASSERT_TRUE(OpenManager(ACCOUNT_TEMPLATE_TYPE_EQUIP));
    EXPECT_EQ(CtlPageGetCurrent(Tabs()), TEMPLATES_MANAGE_PAGE_EQUIP);
    FrameDestroy(dialog);
    Pass();
    ASSERT_TRUE(OpenManager(2));
    EXPECT_EQ(CtlPageGetCurrent(Tabs()), TEMPLATES_MANAGE_PAGE_SKILLS);
    ShownPage();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:Set1", "b2", "b10", "Broken"}));

    EXPECT_EQ(PageButtons(), "-00");
    Select("dir:Set1");
    EXPECT_EQ(PageButtons(), "-10");
    Select("b2");
    EXPECT_EQ(PageButtons(), "1-1");
    record.Take();
    Click(ShownPage(), TEMPLATES_MANAGE_CHILD_DELETE);
    Strings printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("54102(", 0), 0u) << printed[0];
    EXPECT_NE(printed[0].find("b2"), std::string::npos) << printed[0];
    EXPECT_EQ(SortedStored(), (std::vector<std::string>{"Broken", "b10"}));
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir:Set1", "b10", "Broken"}));

    // The file went behind the store's back: the store's file error.
    wchar_t folder[MAX_PATH];
    AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder, MAX_PATH);
    ASSERT_TRUE(DeleteFileW((std::wstring(folder) + L"\\b10.txt").c_str()));
    Select("b10");
    Click(ShownPage(), TEMPLATES_MANAGE_CHILD_DELETE);
    printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("54100(", 0), 0u) << printed[0];

    Click(ShownPage(), TEMPLATES_MANAGE_CHILD_CLOSE);
    EXPECT_FALSE(FrameIsValid(dialog));
}

// Rename waits for a name, saves the template under it in the page's
// folder and reports both names; a name the store refuses (the template's
// own) reports the failure and keeps the template.
TEST_F(TemplatesManageTest, RenameReportsOnlyWhatTheStoreDid) {
    ASSERT_TRUE(OpenManager(ACCOUNT_TEMPLATE_TYPE_SKILL));
    const FrameId page = ShownPage();
    Select("b2");
    Click(page, TEMPLATES_MANAGE_CHILD_RENAME);
    FrameId rename = FrameGetChild(page, TEMPLATES_MANAGE_CHILD_RENAME_DIALOG);
    ASSERT_TRUE(rename);
    EXPECT_NE(game::Narrow(FrameGetTitleCoded(rename)).find("b2"), std::string::npos);
    const FrameId edit = FrameGetChild(rename, TEMPLATES_RENAME_CHILD_EDIT);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(rename, TEMPLATES_RENAME_CHILD_RENAME)));
    CtlEditSetText(edit, L"Beta");
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(rename, TEMPLATES_RENAME_CHILD_RENAME)));
    record.Take();
    Click(rename, TEMPLATES_RENAME_CHILD_RENAME);
    Strings printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("63269(", 0), 0u) << printed[0];
    EXPECT_NE(printed[0].find("b2"), std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find("Beta"), std::string::npos) << printed[0];
    EXPECT_FALSE(FrameIsValid(rename));
    EXPECT_EQ(SortedStored(), (std::vector<std::string>{"Beta", "Broken", "b10"}));

    Select("b10");
    Click(page, TEMPLATES_MANAGE_CHILD_RENAME);
    rename = FrameGetChild(page, TEMPLATES_MANAGE_CHILD_RENAME_DIALOG);
    ASSERT_TRUE(rename);
    CtlEditSetText(FrameGetChild(rename, TEMPLATES_RENAME_CHILD_EDIT), L"B10");
    FrameNotify(FrameGetChild(rename, TEMPLATES_RENAME_CHILD_EDIT), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Click(rename, TEMPLATES_RENAME_CHILD_RENAME);
    printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("63270(", 0), 0u) << printed[0];
    EXPECT_FALSE(FrameIsValid(rename));
    EXPECT_EQ(SortedStored(), (std::vector<std::string>{"Beta", "Broken", "b10"}));
    EXPECT_TRUE(FrameIsValid(dialog));
}

}  // namespace templ_test
