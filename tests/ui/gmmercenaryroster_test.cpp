// The mercenary roster against the real character, account, mission and
// item clients fed through the codec: the usable slots from the account's
// totals, the slot states, the chatter spinner, the fill and empty requests
// as sent, the dolls' looks and fades (seen by a recording class on top of
// each doll), and the type-the-name confirmation it shares with the
// character delete dialog.
#include "gmitemfixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/dialog/dlgnameconfirm.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/game/gmmercenaryroster.h"
#include "vx/ui/game/gmview.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace gmmercenaryroster_test {

using game::MsgBuilder;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t SUMMARY = 0x2A1;
constexpr uint32_t LOOK_ITEM = 500, LOOK_FILE = 0x123, LOOK_DYE = 7;

// What the dolls were told, by frame: "71 <look>", "83 <composite> <dye>
// <material>", "76 <slot> <item>", "78 <alpha>", "74".
std::map<FrameId, Strings> s_dolls;
int32_t DollSpyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId >= DOLL_MSG_PAUSE && hdr->msgId < DOLL_MSG_EX && payload) {
        std::string line = std::to_string(hdr->msgId);
        switch (hdr->msgId) {
        case DOLL_MSG_SET_APPEARANCE: line += " " + std::to_string(*(const uint32_t*)payload); break;
        case DOLL_MSG_SET_ALPHA: {
            char value[16];
            snprintf(value, sizeof(value), " %.2f", (double)*(const float*)payload);
            line += value;
            break;
        }
        case DOLL_MSG_SET_ITEM: {
            const GmDollItem* i = (const GmDollItem*)payload;
            line += " " + std::to_string(i->compositeId) + " " + std::to_string(i->dye) + " " + std::to_string(i->material);
            break;
        }
        case DOLL_MSG_SET_SLOT: {
            const GmDollSlot* s = (const GmDollSlot*)payload;
            line += " " + std::to_string(s->slot) + " " + std::to_string(s->itemId);
            break;
        }
        case DOLL_MSG_SET_MODEL: break;
        default: line.clear(); break;
        }
        if (!line.empty())
            s_dolls[hdr->frameId].push_back(line);
    }
    return FrameDefProc(hdr, payload, reply);
}

class MercTest : public gmitemfix::ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        AccountCliMsgRegister();
        Send(MsgBuilder(408).U32(5).U32(3).U32(MISSION_MAP_OUTPOST).U32(1).U32(0).U32(0));
        charLinks->mapKind = MISSION_MAP_OUTPOST;
        // The player's look as the fill request takes it: the summary word
        // and one worn piece in equipment position 2.
        charLinks->summary = SUMMARY;
        charLinks->playerInventory = gmitemfix::INVENTORY;
        charLinks->equipped[2] = LOOK_ITEM;
        ItemData piece = {};
        piece.fileId = LOOK_FILE, piece.colour = LOOK_DYE;  // no material
        charLinks->items[LOOK_ITEM] = piece;
        for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot)
            Send(Words(114, {ConstCharGetMercenaryHero(slot), 10, 3, 5, 0, 0, 0, 0}));
        s_dolls.clear();
        record.Take();
        Log();
    }
    void TearDown() override {
        if (FrameIsValid(roster))
            FrameDestroy(roster);
        AccountCliReset();
        AccountCliMsgUnregister();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        s_dolls.clear();
        ItemFixture::TearDown();
    }
    void Totals(uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t totals[3] = {a, b, c};
        for (unsigned i = 0; i < 3; ++i)
            Send(Words(15, {GM_MERC_FEATURES[i], totals[i], 0}));
    }
    void Open() {
        roster = Control(Parent(), MercenaryRosterProc, 0, {100, 100}, {400, 400}, 42);
        ASSERT_TRUE(roster);
        Pass();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(roster, code); }
    uint32_t Ask(uint32_t msgId) const {
        uint32_t value = 99;
        FrameSendMsg(roster, msgId, nullptr, &value);
        return value;
    }
    FrameId List() const { return CtlViewGetPage(FrameGetChild(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_CHILD_ICONS)); }
    FrameId Portrait(uint32_t slot) const { return CtlFrameListGetItemFrameId(List(), (int32_t)slot); }
    uint32_t PortraitCount() const {
        uint32_t count = 99;
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_GET_COUNT, nullptr, &count);
        return count;
    }
    std::string Text(int32_t code) const {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(Child(code), &coded);
        return game::CodedTree(coded.Ptr());
    }
    // Info text, spinner shown, Apply and Random enabled, as "93734 s1 a0 r1".
    std::string State() const {
        return Text(GM_MERC_CHILD_INFO_TEXT) + " s" + std::to_string(FrameIsShown(Child(GM_MERC_CHILD_SPINNER))) +
               " a" + std::to_string(FrameIsEnabled(Child(GM_MERC_CHILD_APPLY))) + " r" +
               std::to_string(FrameIsEnabled(Child(GM_MERC_CHILD_RANDOM)));
    }
    void Click(int32_t code) {
        FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    void Spin(uint32_t notifyId) { FrameNotify(Child(GM_MERC_CHILD_SPINNER), notifyId, 0, 0); }
    // A left press in the middle of a portrait.
    void PressPortrait(uint32_t slot) {
        FrameRectF rect = {};
        CtlFrameListGetItemRect(List(), (int32_t)slot, &rect);
        const Vec2 at = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
        Press(at);
        Release(at);
        Pass();
    }
    std::string Sent() {
        std::string out;
        for (const std::string& line : record.Take("send "))
            out += (out.empty() ? "" : " | ") + line;
        return out;
    }
    void Spy(FrameId doll) {
        ASSERT_TRUE(doll);
        FrameAddClass(doll, DollSpyProc, 0);
    }
    // Passes until the doll's last alpha is 1 (at most 3 s of frames).
    void FadeOut(FrameId doll) {
        for (int i = 0; i < 180; ++i) {
            const Strings& lines = s_dolls[doll];
            if (!lines.empty() && lines.back() == "78 1.00")
                return;
            Pass(17);
        }
    }

    FrameId                roster = 0;
    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
};

// The usable slots are the three totals' sum, capped at 8 even when it wraps
// 32 bits; with none, slot 0 stays chosen, nothing can be filled and the
// chatter is not offered.
TEST_F(MercTest, UsableSlotsFollowTheAccountTotals) {
    struct Case {
        uint32_t a, b, c, portraits;
    };
    for (const Case& k : {Case{3, 3, 4, 8}, Case{1, 0, 2, 3}, Case{0xFFFFFFFF, 2, 0, 8}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(k.a) + "+" + std::to_string(k.b) + "+" + std::to_string(k.c));
        Totals(k.a, k.b, k.c);
        Open();
        EXPECT_EQ(Ask(GM_MERC_MSG_GET_USABLE), k.portraits);
        EXPECT_EQ(PortraitCount(), k.portraits);
        EXPECT_EQ(Ask(GM_MERC_MSG_GET_SLOT), 0u);
        EXPECT_EQ(State(), k.portraits ? "93734 s1 a0 r1" : "93734 s0 a0 r0");
        Click(GM_MERC_CHILD_RANDOM);
        EXPECT_EQ(Sent(), k.portraits ? "send 29 28 | send 84 28 1" : "");
        CharCliMercenaryClear(ConstCharGetMercenaryHero(0));
        FrameDestroy(roster);
        record.Take();
    }
}

// Chatter wraps both ways; Random fills the chosen slot with the player's
// look and chatter + 1 (kicking the hero in an outpost); a second empty slot
// is refused while a filled one wears the player's name; Apply opens the
// name confirmation, whose confirm empties the slot.
TEST_F(MercTest, FillChatterAndEmptyThroughTheConfirmation) {
    Totals(2, 0, 0);
    Open();
    EXPECT_EQ(Text(GM_MERC_CHILD_COST_TEXT), "93735");
    Spin(UI_SPIN_NOTIFY_DOWN);
    EXPECT_EQ(Ask(GM_MERC_MSG_GET_CHATTER), 13u);
    EXPECT_EQ(Text(GM_MERC_CHILD_COST_TEXT), "93911");
    Spin(UI_SPIN_NOTIFY_UP);
    EXPECT_EQ(Ask(GM_MERC_MSG_GET_CHATTER), 0u);
    Spin(UI_SPIN_NOTIFY_UP);
    Spin(UI_SPIN_NOTIFY_UP);
    EXPECT_EQ(Text(GM_MERC_CHILD_COST_TEXT), "93767");

    Click(GM_MERC_CHILD_RANDOM);
    EXPECT_EQ(Sent(), "send 29 28 | send 84 28 3");
    const CharHeroData* hero = CharCliHeroGetData(28);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->playerLook, SUMMARY) << "the controlled character's look, shown before the server answers";
    EXPECT_EQ(State(), "8(s1='Ilsa') s0 a1 r0");

    // Slot 1 through its portrait: empty, but the name is taken.
    PressPortrait(1);
    EXPECT_EQ(Ask(GM_MERC_MSG_GET_SLOT), 1u);
    EXPECT_EQ(State(), "93733 s0 a0 r0");
    Click(GM_MERC_CHILD_RANDOM);
    EXPECT_EQ(Sent(), "");

    PressPortrait(0);
    Click(GM_MERC_CHILD_APPLY);
    const FrameId dialog = Child(GM_MERC_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    const FrameId edit = FrameGetChild(dialog, UI_NAME_CONFIRM_CHILD_EDIT);
    const FrameId ok = FrameGetChild(dialog, UI_NAME_CONFIRM_CHILD_OK);
    for (const wchar_t* wrong : {L"Ilse", L"Il", L""}) {
        CtlEditSetText(edit, wrong);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        EXPECT_FALSE(FrameIsEnabled(ok));
    }
    CtlEditSetText(edit, L"  ilsa ");
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(ok));
    FrameNotify(ok, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(Sent(), "send 29 28 | send 84 28 0");
    EXPECT_EQ(CharCliHeroGetData(28)->playerLook, 0u);
    EXPECT_EQ(State(), "93734 s1 a0 r1");

    // Cancel closes the roster.
    Click(GM_MERC_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(roster));
}

// Portraits show each filled hero's look and worn pieces and fade in over a
// second (empty ones stay clear); the preview of an empty slot dresses the
// player and follows the equipment, slots 7 and 8 only with their display
// flags.
TEST_F(MercTest, DollsShowTheLooksFadeInAndFollowTheEquipment) {
    Totals(0, 2, 0);
    Open();
    Click(GM_MERC_CHILD_RANDOM);
    const FrameId filled = Portrait(0), empty = Portrait(1), preview = Child(GM_MERC_CHILD_PREVIEW);
    Spy(filled);
    Spy(empty);
    Spy(preview);
    FrameSendMsg(Child(GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(s_dolls[filled], (Strings{"71 " + std::to_string(SUMMARY), "83 291 7 0", "78 0.00"}));
    EXPECT_EQ(s_dolls[empty], (Strings{"71 0", "78 0.00"}));
    FadeOut(filled);
    const Strings& fades = s_dolls[filled];
    ASSERT_EQ(fades.back(), "78 1.00");
    EXPECT_GT(fades.size(), 30u) << "stepped, not jumped";
    for (size_t i = 3; i < fades.size(); ++i)
        EXPECT_GE(fades[i], fades[i - 1]);
    for (const std::string& line : s_dolls[empty])
        EXPECT_TRUE(line == "71 0" || line == "78 0.00") << line;

    // The filled slot's preview: its look with the slots cleared, a piece's
    // missing material as 43.
    s_dolls[preview].clear();
    const uint32_t slot = 0;
    FrameSendMsg(preview, GM_MERC_PREVIEW_MSG_SET_SLOT, &slot, nullptr);
    EXPECT_EQ(s_dolls[preview], (Strings{"74", "71 " + std::to_string(SUMMARY), "76 0 0", "76 1 0", "76 2 0", "76 3 0",
                                         "76 4 0", "76 5 0", "76 6 0", "76 7 0", "76 8 0", "83 291 7 43", "78 0.00"}));

    // The empty slot's preview: the player's equipment, again on each change.
    auto equipment = [&] {
        std::string out;
        for (const std::string& line : s_dolls[preview])
            if (line.rfind("76 ", 0) == 0)
                out += (out.empty() ? "" : ",") + line.substr(3);
        s_dolls[preview].clear();
        return out;
    };
    s_dolls[preview].clear();
    PressPortrait(1);
    std::string worn;
    for (uint32_t s = 2; s <= 6; ++s) {
        uint32_t active = 0;
        worn += (s > 2 ? "," : "") + std::to_string(s) + " " +
                std::to_string(ItemCliGetEquipped(gmitemfix::INVENTORY, s, &active));
    }
    EXPECT_EQ(equipment(), worn);
    EXPECT_NE(worn.find(std::to_string(gmitemfix::COAT)), std::string::npos) << "the coat is worn in slots 2 to 6";
    Send(Words(238, {0x50, 0x50}));
    const UiMsgEquippedItem added = {gmitemfix::INVENTORY, gmitemfix::COAT, 4, 1};
    UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_ADDED>(&added);
    EXPECT_EQ(equipment(), worn + ",7 0,8 0");
    Send(Words(238, {0x40, 0x50}));
    const UiMsgEquippedItemRemoved removed = {gmitemfix::INVENTORY, gmitemfix::COAT, 4};
    UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_REMOVED>(&removed);
    EXPECT_EQ(equipment(), worn + ",8 0");
}

// The game view opens the roster as floating dialog 24 from its UI message.
TEST_F(MercTest, TheGameViewOpensTheRoster) {
    Totals(3, 0, 0);
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    UiMsgBroadcast<UI_MSG_OPEN_MERCENARY_ROSTER>();
    const FrameId d = FrameGetChild(gm, GMVIEW_DLG_MERCENARY_ROSTER + GMVIEW_DLG_CODE);
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, MercenaryRosterProc));
    uint32_t usable = 0;
    FrameSendMsg(d, GM_MERC_MSG_GET_USABLE, nullptr, &usable);
    EXPECT_EQ(usable, 3u);
    FrameDestroy(gm);
}

// ---- the confirmation ----------------------------------------------------------------

// Both sides are normalised before they are compared, so names the
// normaliser would recase still confirm.
TEST(NameConfirmMatch, BothSidesAreNormalised) {
    struct Case {
        const wchar_t* typed;
        const wchar_t* expected;
        bool           match;
    };
    for (const Case& k : {Case{L"bob  smith", L"Bob Smith", true}, Case{L" BOB SMITH ", L"Bob Smith", true},
                          Case{L"McRae", L"McRae", true}, Case{L"mcrae", L"McRae", true},
                          Case{L"de Vries", L"de Vries", true}, Case{L"De vries", L"de Vries", true},
                          Case{L"Bob Smyth", L"Bob Smith", false}, Case{L"", L"Bob Smith", false},
                          Case{L"Bob", L"Bob Smith", false}, Case{L"x", L"x", false}})
        EXPECT_EQ(UiNameConfirmMatches(k.typed, k.expected), k.match)
            << game::Narrow(k.typed) << " / " << game::Narrow(k.expected);
}

class NameConfirmTest : public uih::UiWindowTest {};

// The roster's dialog and character select's delete dialog confirm alike:
// a recased name enables confirm, whose click notifies 6 with the name and
// closes; cancel notifies 7 and closes.  The measure is the wider of
// prompt and edit box (at least 240) by prompt, line, edit box, line and
// button.
TEST_F(NameConfirmTest, TheRosterAndDeleteDialogsConfirmAlike) {
    for (FrameProc proc : {UiNameConfirmProc, UiChDeleteProc}) {
        for (const wchar_t* name : {L"McRae", L"de Vries"}) {
            const FrameId parent = Parent();
            RecordNotifications(parent);
            const FrameId d = Control(parent, proc, 0, {100, 100}, {400, 200}, 8, (uintptr_t)name);
            ASSERT_TRUE(d);
            const FrameId edit = FrameGetChild(d, UI_NAME_CONFIRM_CHILD_EDIT);
            const FrameId ok = FrameGetChild(d, UI_NAME_CONFIRM_CHILD_OK);
            EXPECT_FALSE(FrameIsEnabled(ok));
            std::wstring typed = name;
            for (wchar_t& c : typed)
                c = (wchar_t)towlower(c);
            CtlEditSetText(edit, typed.c_str());
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
            EXPECT_TRUE(FrameIsEnabled(ok)) << game::Narrow(name);

            const Vec2 size = FrameMeasure(d, Vec2{0, 0});
            const Vec2 prompt = FrameMeasure(FrameGetChild(d, UI_NAME_CONFIRM_CHILD_PROMPT), Vec2{300, 0});
            const Vec2 box = FrameMeasure(edit, Vec2{300, 0});
            const Vec2 button = FrameMeasure(ok, Vec2{120, 0});
            const float line = FrameGetLineHeight(d);
            EXPECT_EQ(size.x, std::max(std::max(prompt.x, box.x), 240.0f));
            EXPECT_EQ(size.y, prompt.y + line + box.y + line + button.y);

            FrameNotify(ok, CTL_BTN_NOTIFY_CLICKED, 0, 0);
            EXPECT_FALSE(FrameIsValid(d));
            const std::string note = TakeNotes();
            EXPECT_EQ(note.substr(0, 4), "8:6:") << note;

            const FrameId c = Control(parent, proc, 0, {100, 100}, {400, 200}, 8, (uintptr_t)name);
            FrameNotify(FrameGetChild(c, UI_NAME_CONFIRM_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
            EXPECT_FALSE(FrameIsValid(c));
            EXPECT_EQ(TakeNotes(), "8:7:0");
            FrameDestroy(parent);
        }
    }
}

}  // namespace gmmercenaryroster_test
