// The item windows the game view opens for a kit, a dye or the stylist:
// the salvage window from the kit's drop to the server's offer and the one
// answer it sends; the dye window's slots, warnings, preview and request;
// each reached through the game view's own dialog table.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "base/services/color.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constitem.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/game/gmdye.h"
#include "vx/ui/game/gmhairstyle.h"
#include "vx/ui/game/gmmercenaryroster.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/chardata.h"
#include "vx/const/programmer/constchar.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include <set>
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/item/inv.h"

#include <string>
#include <vector>

namespace gmitemdlg_test {

using namespace gmitemfix;

constexpr uint32_t DLG_SALVAGE = 40;
constexpr uint32_t KIT = 150, MATERIALS_KIT = 151, TARGET = 152, PART_A = 153, PART_B = 154, PART_C = 155;
constexpr uint32_t TITLE_A = 45, TITLE_B = 46;

// The game view on a plain game map over the item fixture: the windows
// open through its dialog table.
class ViewTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        viewLinks = uih::GameMapViewLinks();
        previousView = LinksSet<GmViewLinks>(&viewLinks);
        view = uih::GameViewCreate();
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        LinksSet<GmViewLinks>(previousView);
        ItemFixture::TearDown();
    }

    GmViewLinks        viewLinks = {};
    const GmViewLinks* previousView = nullptr;
    FrameId            view = 0;
};

class SalvageTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Gear(KIT, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 2)}, POUCH, 3);
        Gear(MATERIALS_KIT, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 6)}, POUCH, 4);
        for (uint32_t part : {PART_A, PART_B, PART_C})
            Gear(part, TYPE_COMPONENT, 0, 0, {}, SATCHEL, part - PART_A + 3);
        Pass();
        record.Take();
    }
    // The salvage as the player starts it: the kit dropped on the target,
    // then the server's offer of components (354).
    FrameId Offer(uint32_t kit, std::vector<uint32_t> parts) {
        UiMsgBroadcast<UI_MSG_SALVAGE_TOOL>({kit, CONTROLLED});
        Pass();
        record.Take();
        parts.resize(3);
        Send(game::MsgBuilder(354).U32(0).U32(TARGET).Array(parts, 3));
        Pass();
        return Window();
    }
    // The window as the game view's table opens it, for an offer the
    // view itself would never pass on.
    FrameId Open(uint32_t kit, uint32_t part) {
        const InvSalvageOpen open = {TARGET, {part, 0, 0}, TARGET, kit};
        GmViewShowFloatingDialog(view, DLG_SALVAGE, true, (uintptr_t)&open);
        Pass();
        record.Take();
        return Window();
    }
    FrameId Window() const { return FrameGetChild(view, GMVIEW_DLG_CODE + DLG_SALVAGE); }
    static FrameId Child(FrameId window, int32_t code) { return FrameGetChild(window, code); }
    // The choices listed, by code.
    static std::vector<int32_t> Choices(FrameId window) {
        std::vector<int32_t> codes;
        const FrameId        list = Child(window, INV_SALVAGE_CHILD_CHOICES);
        for (int32_t code = 0; code < 4; ++code)
            if (CtlFrameListGetItemFrameId(list, code))
                codes.push_back(code);
        return codes;
    }
    static void Choose(FrameId window, int32_t code) {
        CtlFrameListSelectItem(Child(window, INV_SALVAGE_CHILD_CHOICES), code);
        Pass();
    }
    static std::wstring Detail(FrameId window) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(Child(window, INV_SALVAGE_CHILD_DETAIL), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static void Title(uint32_t title, uint32_t tier) {
        uint32_t values[CHAR_TITLE_VALUES] = {};
        values[CHAR_TITLE_POINTS] = tier ? 100 : 0;
        values[CHAR_TITLE_TIER] = tier;
        CharCliTitleSet(title, values, L"", L"");
    }
};

// The chance a component survives by the sum of the two titles' tiers: 50
// less 3 a tier, 0 from 17 on (never negative), 0 with a materials kit.
TEST(SalvagePercent, FallsByThreeATierAndStopsAtZero) {
    const struct {
        uint64_t sum;
        uint32_t percent;
    } rows[] = {{0, 50}, {1, 47}, {2, 44}, {5, 35}, {13, 11}, {16, 2}, {17, 0}, {20, 0}, {0xFFFFFFFFull * 2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sum);
        EXPECT_EQ(InvSalvagePercent(row.sum, false), row.percent);
        EXPECT_EQ(InvSalvagePercent(row.sum, true), 0u);
    }
}

// A formula item with three components: the first is chosen, its detail
// names the chance from the titles (tiers 2 and 3: 35); the materials ask
// first (No sends nothing and enables the window again, Yes sends 120 and
// closes); a component sends 121 with its index; the game view forgets the
// kit as the window goes.
TEST_F(SalvageTest, ComponentsAndMaterialsFromTheServersOffer) {
    Gear(TARGET, TYPE_PLAIN, 0x10000, 1, {}, BACKPACK, 16);
    Title(TITLE_A, 2);
    Title(TITLE_B, 3);
    FrameId window = Offer(KIT, {PART_A, PART_B, PART_C});
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, InvSalvageProc));
    EXPECT_EQ(Choices(window), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Detail(window), std::wstring(TextEncodeParams(38528, TEXT_PARAM_NUM1, 35, TEXT_PARAM_CODED1,
                                                            ItemCliGetName(PART_A, 1, 1), 0)));
    EXPECT_FALSE(FrameIsShown(Child(window, INV_SALVAGE_CHILD_IMAGE)));

    Choose(window, 3);
    EXPECT_EQ(Detail(window), std::wstring(TextEncode(52136)));
    EXPECT_TRUE(FrameIsShown(Child(window, INV_SALVAGE_CHILD_IMAGE)));
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    FrameId box = Child(window, INV_SALVAGE_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(window));
    Click(box, DLG_MSG_CHILD_BTN_NO);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(FrameIsEnabled(window));
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    box = Child(window, INV_SALVAGE_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    Click(box, DLG_MSG_CHILD_BTN_YES);
    EXPECT_EQ(Sent({"ui SalvageTool"}), "send 120 | ui SalvageTool 0 0");
    EXPECT_FALSE(Window());

    window = Offer(KIT, {0, PART_B, PART_C});
    ASSERT_TRUE(window);
    EXPECT_EQ(Choices(window), (std::vector<int32_t>{1, 2, 3}));
    Choose(window, 2);
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(Sent({"ui SalvageTool"}), "send 121 2 | ui SalvageTool 0 0");
    EXPECT_FALSE(Window());
}

// Cancel and a polite close send 118; the kit leaving the inventory closes
// the window without a request.
TEST_F(SalvageTest, CancelCloseAndALostKit) {
    Gear(TARGET, TYPE_PLAIN, 0x10000, 1, {}, BACKPACK, 16);
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        const FrameId window = Offer(KIT, {PART_A});
        ASSERT_TRUE(window);
        record.Take();
        if (way == 0)
            Click(window, INV_SALVAGE_CHILD_CANCEL);
        else if (way == 1)
            FrameClose(window);
        else
            ItemCliSrvItemRemove(INVENTORY, KIT);
        Pass();
        EXPECT_EQ(Sent(), way == 2 ? "" : "send 118");
        EXPECT_FALSE(Window());
    }
}

// What the materials choice is offered for: not flag 0x100 or 0x1000, not
// without a formula, not with a kit of tool kind 6 (whose chance is 0); a
// material item shows itself as the choice.
TEST_F(SalvageTest, TheMaterialsChoiceByItemAndKit) {
    Title(TITLE_A, 1);
    const struct {
        const char* what;
        uint32_t    flags, formulaPlusOne, kit;
        bool        materials;
    } rows[] = {
        {"plain", 0x10000, 1, KIT, true},       {"flag 0x1000", 0x11000, 1, KIT, false},
        {"flag 0x100", 0x10100, 1, KIT, false}, {"no formula", 0x10000, 0, KIT, false},
        {"materials kit", 0x10000, 1, MATERIALS_KIT, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Gear(TARGET, TYPE_PLAIN, row.flags, row.formulaPlusOne, {}, BACKPACK, 16);
        const FrameId window = Open(row.kit, PART_A);
        ASSERT_TRUE(window);
        EXPECT_EQ(Choices(window), row.materials ? (std::vector<int32_t>{0, 3}) : (std::vector<int32_t>{0}));
        const uint32_t percent = row.kit == MATERIALS_KIT ? 0 : 47;
        EXPECT_EQ(Detail(window), std::wstring(TextEncodeParams(38528, TEXT_PARAM_NUM1, percent, TEXT_PARAM_CODED1,
                                                                ItemCliGetName(PART_A, 1, 1), 0)));
        Click(window, INV_SALVAGE_CHILD_CANCEL);
        ItemCliSrvItemRemove(INVENTORY, TARGET);
        Pass();
        record.Take();
    }
}

// A stack of 5 without components: Salvage sends 120 at once and the
// window stays, enabled for the next unit, keeping the game view's kit;
// a single item's window closes after the same request.
TEST_F(SalvageTest, AStackStaysOpenForItsNextUnit) {
    Gear(TARGET, TYPE_PLAIN, 0x10000, 1, {}, BACKPACK, 16, 5);
    FrameId window = Open(KIT, 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(Choices(window), (std::vector<int32_t>{3}));
    for (int unit = 0; unit < 2; ++unit) {
        Click(window, INV_SALVAGE_CHILD_SALVAGE);
        EXPECT_EQ(Sent({"ui SalvageTool"}), "send 120");
        ASSERT_EQ(Window(), window);
        EXPECT_TRUE(FrameIsEnabled(window));
    }
    GmViewShowFloatingDialog(view, DLG_SALVAGE, false, 0);
    ItemCliSrvItemRemove(INVENTORY, TARGET);
    Gear(TARGET, TYPE_PLAIN, 0x10000, 1, {}, BACKPACK, 16, 1);
    window = Open(KIT, 0);
    ASSERT_TRUE(window);
    Click(window, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(Sent({"ui SalvageTool"}), "send 120 | ui SalvageTool 0 0");
    EXPECT_FALSE(Window());
}

// ---- The dye window ----

constexpr uint32_t RED = 170, BLUE = 171, MIX_A = 172, MIX_B = 173, MIX_C = 174, MIX_32 = 175, DYED_COAT = 176, SPARE_COAT = 177;
constexpr int32_t  DLG_DYE_CODE = GMVIEW_DLG_CODE + 11;

// Control messages 71, 72, 76, 77 and 82 the preview's doll received.
std::vector<std::string>* s_doll = nullptr;
int32_t DollRecorder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (s_doll && payload) {
        const uint32_t* w = (const uint32_t*)payload;
        char            line[80] = {};
        switch (hdr->msgId) {
        case DOLL_MSG_SET_BACKGROUND: {
            const GmDollBackgroundColor* c = (const GmDollBackgroundColor*)payload;
            snprintf(line, sizeof(line), "72 %02X%02X%02X%02X", c->a, c->r, c->g, c->b);
            break;
        }
        case DOLL_MSG_SET_SLOT: snprintf(line, sizeof(line), "76 %u %u %X", w[0], w[1], w[2]); break;
        case DOLL_MSG_SET_INTERACTION:
        case DOLL_MSG_SET_ZOOM_TARGET: snprintf(line, sizeof(line), "%u %u", hdr->msgId, hdr->msgId == 77 ? w[2] : w[0]); break;
        default: break;
        }
        if (*line)
            s_doll->push_back(line);
    }
    return FrameDefProc(hdr, payload, reply);
}

class DyeTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Gear(RED, TYPE_DYE, 0, 0, {KIND_DYE << 20 | 0x2}, POUCH, 0, 2);
        Gear(BLUE, TYPE_DYE, 0, 0, {KIND_DYE << 20 | 0x3}, POUCH, 1);
        Gear(MIX_A, TYPE_DYE, 0, 0, {KIND_DYE << 20 | 0x4321}, POUCH, 2);
        Gear(MIX_B, TYPE_DYE, 0, 0, {KIND_DYE << 20 | 0x8765}, POUCH, 3);
        Gear(MIX_C, TYPE_DYE, 0, 0, {KIND_DYE << 20 | 0xCBA9}, POUCH, 4);
        Gear(MIX_32, TYPE_DYE, 0, 0, {KIND_DYE << 20 | 0x32}, SATCHEL, 5);
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(DYED_COAT, 0x1000 + DYED_COAT, TYPE_COAT, 0, 0x23, 0, 0, 0x20000000, 10,
                                         false, &existed));
        ItemCliSrvSetDetail(DYED_COAT, 500 + DYED_COAT, 1, L"Gear", 0, nullptr);
        ItemCliSrvItemPlace(INVENTORY, DYED_COAT, SATCHEL, 6);
        Item(SPARE_COAT, TYPE_COAT, 1, BACKPACK, 8);
        s_doll = &doll;
        Pass();
        record.Take();
    }
    void TearDown() override {
        s_doll = nullptr;
        ViewTest::TearDown();
    }
    FrameId Open(uint32_t dye, uint32_t target) {
        UiMsgBroadcast<UI_MSG_DYE_OPEN>({dye, target});
        Pass();
        const FrameId window = FrameGetChild(view, DLG_DYE_CODE);
        if (window)
            FrameAddClass(FrameGetChild(window, GM_DYE_CHILD_PREVIEW), DollRecorder, 0);
        doll.clear();
        return window;
    }
    static FrameId Slot(FrameId window, unsigned s) { return FrameGetChild(window, GM_DYE_CHILD_SLOT_FIRST + (int32_t)s); }
    // The dyes the slots show (0 empty), as the item image reads them.
    static std::vector<uint32_t> Slots(FrameId window) {
        std::vector<uint32_t> dyes;
        for (unsigned s = 0; s < GM_DYE_SLOTS; ++s) {
            uint32_t item = 0;
            FrameSendMsg(Slot(window, s), GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &item);
            dyes.push_back(item);
        }
        return dyes;
    }
    static std::wstring Warning(FrameId window) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(window, GM_DYE_CHILD_WARNING), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static bool ApplyEnabled(FrameId window) { return FrameIsEnabled(FrameGetChild(window, GM_DYE_CHILD_APPLY)) != 0; }
    // The tint of colours as an independent sum: 255 less the mean of the
    // inverted channels.
    static std::string Tint(std::vector<unsigned> colors) {
        unsigned sum[3] = {};
        for (unsigned c : colors) {
            uint8_t bgr[3];
            ConstDyeToRgb(*ConstItemGetDyeColor(c, 0), bgr);
            for (unsigned k = 0; k < 3; ++k)
                sum[k] += 255u - bgr[2 - k];
        }
        char text[16];
        snprintf(text, sizeof(text), "72 FF%02X%02X%02X", 255u - sum[0] / (unsigned)colors.size(),
                 255u - sum[1] / (unsigned)colors.size(), 255u - sum[2] / (unsigned)colors.size());
        return text;
    }
    std::string Last(const std::string& prefix) {
        for (auto it = doll.rbegin(); it != doll.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return *it;
        return "";
    }

    std::vector<std::string> doll;
};

// The warning rules in their order, with Apply enabled only without one:
// the colours are counted (any order, only real colours), a mixed dye
// beside a single one or more colours than an item holds are refused.
TEST_F(DyeTest, TheWarningRules) {
    const struct {
        const char* what;
        uint32_t    target;
        uint32_t    dyes[GM_DYE_SLOTS];
        uint32_t    text;
    } rows[] = {
        {"no target", 0, {RED}, 56451},
        {"no dye", COAT, {}, 56450},
        {"mixed beside single", COAT, {MIX_A, 0, RED}, 56400},
        {"one colour twice", COAT, {RED, RED}, 56453},
        {"two colours", COAT, {RED, BLUE}, 1},
        {"its own colours, other order", DYED_COAT, {BLUE, RED}, 56452},
        {"its own colours, one mixed dye", DYED_COAT, {MIX_32}, 56452},
        {"the same colours on an undyed item", COAT, {MIX_32}, 1},
        {"two four-colour mixes", COAT, {MIX_A, MIX_B}, 1},
        {"three four-colour mixes", COAT, {MIX_A, MIX_B, MIX_C}, 56400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(GmDyeWarning(row.target, row.dyes), row.text);
    }
    // Counting: order does not matter, counts do, no colour is none.
    const uint8_t fourOnes[] = {1, 1, 1, 1, 3}, twoThree[] = {2, 3}, threeTwo[] = {3, 2};
    EXPECT_NE(GmDyeCountColors(fourOnes, 5), GmDyeCountColorValue(0x32));
    EXPECT_EQ(GmDyeCountColors(twoThree, 2), GmDyeCountColorValue(0x32));
    EXPECT_EQ(GmDyeCountColors(threeTwo, 2), GmDyeCountColorValue(0x0302));
    // The doll's view by equip slot.
    const uint32_t views[] = {7, 8, 9, 10, 11, 12, 13, 9, 11, GM_DYE_VIEW_NONE, GM_DYE_VIEW_NONE};
    for (uint32_t slot = 0; slot < 11; ++slot)
        EXPECT_EQ(GmDyeView(slot), views[slot]) << slot;
}

// Two four-colour mixes neither overrun nor assert: the mix keeps all eight
// colours and the tint is the mean of all eight inverted colours.
TEST_F(DyeTest, TwoMixedDyesTintWithAllEightColours) {
    const uint32_t dyes[GM_DYE_SLOTS] = {MIX_A, MIX_B};
    const GmDyeMix mix = GmDyeMixOf(dyes);
    EXPECT_EQ(mix.count, 8u);
    EXPECT_FALSE(mix.overflow);
    EXPECT_EQ(GmDyeMixValue(mix), 0x87654321u);
    char tint[16];
    snprintf(tint, sizeof(tint), "72 %08X", GmDyeTint(mix));
    EXPECT_EQ(tint, Tint({1, 2, 3, 4, 5, 6, 7, 8}));
    const uint32_t three[GM_DYE_SLOTS] = {MIX_A, MIX_B, MIX_C};
    EXPECT_TRUE(GmDyeMixOf(three).overflow);
    EXPECT_EQ(GmDyeTint(GmDyeMixOf({})), 0xFF808080u);
}

// Through the game view: the dye of the request fills slot 1; a stack of
// two dropped into two more slots fills only two; the preview wears the
// coat in the mix with its tint; Apply sends 104 {target, count, dyes},
// plays the sound and closes.
TEST_F(DyeTest, SlotsPreviewAndApply) {
    const FrameId window = Open(RED, SPARE_COAT);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, GmDyeProc));
    EXPECT_EQ(Slots(window), (std::vector<uint32_t>{RED, 0, 0, 0}));
    EXPECT_TRUE(ApplyEnabled(window));

    EXPECT_EQ(Drop(Slot(window, 1), MOUSE_OP_DRAG_DYE, RED), 3);
    EXPECT_EQ(Drop(Slot(window, 2), MOUSE_OP_DRAG_ITEM, RED), 3);
    EXPECT_EQ(Slots(window), (std::vector<uint32_t>{RED, 0, RED, 0}));
    EXPECT_EQ(Warning(window), std::wstring(TextEncode(56453)));
    EXPECT_FALSE(ApplyEnabled(window));
    EXPECT_EQ(Drop(Slot(window, 3), MOUSE_OP_DRAG_DYE, SINGLE), 0) << "no dye";

    doll.clear();
    EXPECT_EQ(Drop(Slot(window, 2), MOUSE_OP_DRAG_DYE, BLUE), 3);
    EXPECT_EQ(Slots(window), (std::vector<uint32_t>{RED, 0, BLUE, 0}));
    EXPECT_TRUE(ApplyEnabled(window));
    const uint32_t coatSlot = ItemCliTypeGetEquipSlot(TYPE_COAT);
    EXPECT_EQ(Last("76 " + std::to_string(coatSlot) + " "),
              "76 " + std::to_string(coatSlot) + " " + std::to_string(SPARE_COAT) + " 32");
    EXPECT_EQ(Last("77"), "77 " + std::to_string(GmDyeView(coatSlot)));
    EXPECT_EQ(Last("82"), "82 " + std::to_string(GmDyeView(coatSlot)));
    EXPECT_EQ(Last("72"), Tint({2, 3}));

    record.Take();
    Click(window, GM_DYE_CHILD_APPLY);
    EXPECT_EQ(Sent(), "send 104 " + std::to_string(SPARE_COAT) + " 2 " + std::to_string(RED) + " " +
                          std::to_string(BLUE) + " 0 0 | sound 91632");
    EXPECT_FALSE(FrameGetChild(view, DLG_DYE_CODE));
}

// A dye dragged out of its slot leaves it at once (the emptied mix tints
// the preview grey and warns) and fills the slot it is dropped on; a dye leaving the inventory leaves its slot;
// a new target dropped on the preview is taken, one without an equip slot
// is not.
TEST_F(DyeTest, DyesLeaveTheirSlotsAndTheTargetChanges) {
    const FrameId window = Open(BLUE, SPARE_COAT);
    ASSERT_TRUE(window);
    Pass();
    const Vec2 at = FrameMapPoint(Slot(window, 0), {10, 10}, 0);
    Press(at);
    Pass();
    MoveTo({at.x + 3, at.y}, 1);
    Pass();
    EXPECT_EQ(FrameGetDragSource(), Slot(window, 0));
    EXPECT_EQ(Slots(window), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Warning(window), std::wstring(TextEncode(56450)));
    EXPECT_EQ(Last("72"), "72 FF808080");
    // Carried on to the next slot, it fills that one.
    const Vec2 next = FrameMapPoint(Slot(window, 1), {10, 10}, 0);
    MoveTo(next, 1);
    Pass();
    Release(next);
    Pass();
    EXPECT_FALSE(FrameGetDragSource());
    EXPECT_EQ(Slots(window), (std::vector<uint32_t>{0, BLUE, 0, 0}));

    EXPECT_EQ(Drop(Slot(window, 1), MOUSE_OP_DRAG_DYE, MIX_32), 3);
    EXPECT_TRUE(ApplyEnabled(window));
    ItemCliSrvItemRemove(INVENTORY, MIX_32);
    Pass();
    EXPECT_EQ(Slots(window), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Warning(window), std::wstring(TextEncode(56450)));

    const FrameId preview = FrameGetChild(window, GM_DYE_CHILD_PREVIEW);
    EXPECT_EQ(Drop(Slot(window, 0), MOUSE_OP_DRAG_DYE, BLUE), 3);
    EXPECT_EQ(Drop(preview, MOUSE_OP_DRAG_ITEM, LOOSE_BAG), 0) << "no equip slot";
    EXPECT_EQ(Drop(preview, MOUSE_OP_DRAG_ITEM, DYED_COAT), 3);
    EXPECT_TRUE(ApplyEnabled(window));
    ItemCliSrvItemRemove(INVENTORY, DYED_COAT);
    Pass();
    EXPECT_EQ(Warning(window), std::wstring(TextEncode(56451)));
    EXPECT_FALSE(ApplyEnabled(window));
    Click(window, GM_DYE_CHILD_CANCEL);
    EXPECT_EQ(Sent(), "");
    EXPECT_FALSE(FrameGetChild(view, DLG_DYE_CODE));
}

// ---- The stylist ----

constexpr int32_t DLG_HAIR_CODE = GMVIEW_DLG_CODE + 15;
constexpr uint32_t PROFESSION = 2;

class StylistTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        AccountCliMsgRegister();
        uint32_t word = CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, PROFESSION);
        word |= CharDataAppearanceEncode(2, 1) | CharDataAppearanceEncode(1, 1) | CharDataAppearanceEncode(0, 1);
        // The current composite's word, as the character client's links give it.
        charLinks->summary = current = word;
        Pass();
        record.Take();
    }
    void TearDown() override {
        AccountCliReset();
        AccountCliMsgUnregister();
        ViewTest::TearDown();
    }
    void Makeovers(uint32_t plain, uint32_t sex) {
        Send(game::charmsg::Words(15, {GM_HAIR_FEATURE_MAKEOVER, plain, 0}));
        Send(game::charmsg::Words(15, {GM_HAIR_FEATURE_MAKEOVER_SEX, sex, 0}));
        Pass();
    }
    FrameId Open() {
        UiMsgBroadcast<UI_MSG_OPEN_HAIR_STYLE>();
        Pass();
        record.Take();
        return FrameGetChild(view, DLG_HAIR_CODE);
    }
    static void Notify(FrameId window, int32_t code, uint32_t id, uint32_t data) {
        FrameNotify(FrameGetChild(window, code), id, data, 0);
        Pass();
    }
    static uint32_t Icons(FrameId window, int32_t picker) {
        const FrameId list = CtlViewGetPage(FrameGetChild(FrameGetChild(window, picker), GM_MERC_PICKER_CHILD_ICONS));
        uint32_t      count = 0;
        while (CtlFrameListGetItemFrameId(list, (int32_t)count))
            ++count;
        return count;
    }
    static bool Shown(FrameId window, int32_t code) { return FrameIsShown(FrameGetChild(window, code)) != 0; }
    static bool Enabled(FrameId window, int32_t code) { return FrameIsEnabled(FrameGetChild(window, code)) != 0; }
    static std::wstring Coded(FrameId window, int32_t code) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(window, code), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // The word of a confirmed Apply: "send 83 <word>" decoded.
    uint32_t Confirmed(FrameId window) {
        Click(window, GM_HAIR_CHILD_APPLY);
        const FrameId box = FrameGetChild(window, GM_HAIR_CHILD_BOX);
        EXPECT_TRUE(box);
        if (!box)
            return 0;
        Click(box, DLG_MSG_CHILD_BTN_YES);
        const std::string sent = Sent();
        uint32_t          word = 0;
        EXPECT_EQ(sscanf(sent.c_str(), "send 83 %u | sound 144759", &word), 1) << sent;
        EXPECT_NE(sent.find("sound 144759"), std::string::npos) << sent;
        return word;
    }

    uint32_t current = 0;
};

// The size slider's positions: 8 is the stored 0, and back.
TEST(StylistSize, PositionEightStoresZero) {
    const uint32_t rows[][2] = {{8, 0}, {9, 1}, {15, 7}, {0, 8}, {7, 15}};
    for (const auto& row : rows) {
        EXPECT_EQ(GmHairSizeStored(row[0]), row[1]) << row[0];
        EXPECT_EQ(GmHairSizePosition(row[1]), row[0]) << row[1];
    }
}

// Random over 10,000 seeded draws stays within [0, largest] and is uniform
// (chi-square with 9 degrees of freedom below 27.88, p = 0.001).
TEST_F(StylistTest, RandomChoicesAreUniform) {
    RandomSeed(12345, 67890);
    const uint32_t largest = 9, draws = 10000;
    uint32_t       counts[10] = {};
    for (uint32_t i = 0; i < draws; ++i) {
        const uint32_t v = GmHairRandomChoice(largest);
        ASSERT_LE(v, largest);
        ++counts[v];
    }
    double chi2 = 0;
    for (uint32_t c : counts)
        chi2 += (c - draws / 10.0) * (c - draws / 10.0) / (draws / 10.0);
    EXPECT_LT(chi2, 27.88);
    EXPECT_EQ(GmHairRandomChoice(0), 0u);
}

// Through the game view: unique child codes; no change keeps Apply
// disabled and the cost hidden; the slider at 8 is the stored size 0; a
// hair colour with only makeovers with a change of sex left shows 87542;
// Apply behind yes sends 83 with the word the choices pack.
TEST_F(StylistTest, ChoicesCostAndApply) {
    Makeovers(0, 1);
    const FrameId window = Open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, GmHairStyleProc));
    std::set<int32_t> codes;
    unsigned          children = 0;
    for (FrameId c = FrameGetRelation(window, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(window, FRAME_RELATION_CHILD_NEXT, c), ++children)
        codes.insert(FrameGetChildCode(c));
    EXPECT_EQ(codes.size(), children);
    EXPECT_GE(children, 18u);
    EXPECT_FALSE(Enabled(window, GM_HAIR_CHILD_APPLY));
    EXPECT_FALSE(Shown(window, GM_HAIR_CHILD_COST));

    Notify(window, GM_HAIR_CHILD_SIZE, CTL_SLIDER_NOTIFY_CHANGED, 8);
    EXPECT_FALSE(Enabled(window, GM_HAIR_CHILD_APPLY)) << "position 8 is the stored size 0";
    Notify(window, GM_HAIR_CHILD_SIZE, CTL_SLIDER_NOTIFY_CHANGED, 9);
    EXPECT_TRUE(Enabled(window, GM_HAIR_CHILD_APPLY));
    Notify(window, GM_HAIR_CHILD_SIZE, CTL_SLIDER_NOTIFY_RELEASED, 8);
    EXPECT_FALSE(Enabled(window, GM_HAIR_CHILD_APPLY));

    const uint32_t colors = Icons(window, GM_HAIR_CHILD_COLOR_PICKER);
    ASSERT_GE(colors, 2u);
    EXPECT_EQ(colors, std::min(ConstCharGetHairColorCount(PROFESSION), 32u));
    const uint32_t color = CharCliAppearanceDecode(1, current) == 0 ? 1 : 0;
    Notify(window, GM_HAIR_CHILD_COLOR_PICKER, GM_HAIR_PICKER_NOTIFY_CHOSEN, color);
    EXPECT_TRUE(Enabled(window, GM_HAIR_CHILD_APPLY));
    EXPECT_TRUE(Shown(window, GM_HAIR_CHILD_COST));
    EXPECT_EQ(Coded(window, GM_HAIR_CHILD_COST), std::wstring(TextEncode(87542)));

    const uint32_t word = Confirmed(window);
    EXPECT_EQ(CharCliAppearanceDecode(1, word), color);
    EXPECT_EQ(word, CharDataAppearanceReplace(current, 1, color)) << "nothing else changes";
    EXPECT_FALSE(FrameGetChild(view, DLG_HAIR_CODE));
}

// The sex box: the pickers count the other sex's faces and styles and the
// choices stay within them; Random stays within them too; without a
// makeover left Apply only says so.
TEST_F(StylistTest, TheSexBoxAndRandomStayWithinTheCounts) {
    const FrameId window = Open();
    ASSERT_TRUE(window);
    const uint32_t sex = CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, current);
    for (uint32_t shown : {sex, sex ^ 1}) {
        SCOPED_TRACE(shown);
        if (shown != sex) {
            CtlBtnSetChecked(FrameGetChild(window, GM_HAIR_CHILD_GENDER), true);
            Notify(window, GM_HAIR_CHILD_GENDER, CTL_BTN_NOTIFY_CLICKED, 0);
            EXPECT_TRUE(Enabled(window, GM_HAIR_CHILD_APPLY));
            EXPECT_EQ(Coded(window, GM_HAIR_CHILD_COST), std::wstring(TextEncode(87542)));
        }
        uint32_t faces = 0;
        for (unsigned chapter = 0; chapter < 3; ++chapter)
            faces += ConstCharGetAppearanceCount(0, chapter, PROFESSION, shown);
        const uint32_t styles = ConstCharGetHairStyleCount(PROFESSION, shown);
        EXPECT_EQ(Icons(window, GM_HAIR_CHILD_FACE_PICKER), std::min(faces, 32u));
        EXPECT_EQ(Icons(window, GM_HAIR_CHILD_STYLE_PICKER), std::min(styles, 64u));
        // The last style of the larger count, chosen, is clamped to this one.
        Notify(window, GM_HAIR_CHILD_STYLE_PICKER, GM_HAIR_PICKER_NOTIFY_CHOSEN, 63);
        for (int i = 0; i < 20; ++i)
            Click(window, GM_HAIR_CHILD_RANDOM);
    }
    Makeovers(1, 1);
    const uint32_t word = Confirmed(window);
    EXPECT_EQ(CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, word), sex ^ 1);
    uint32_t faces = 0;
    for (unsigned chapter = 0; chapter < 3; ++chapter)
        faces += ConstCharGetAppearanceCount(0, chapter, PROFESSION, sex ^ 1);
    EXPECT_LT(CharCliAppearanceDecode(0, word), std::max(faces, 1u));
    EXPECT_LT(CharCliAppearanceDecode(2, word), std::max(ConstCharGetHairStyleCount(PROFESSION, sex ^ 1), 1u));
    EXPECT_LT(CharCliAppearanceDecode(1, word), std::max(ConstCharGetHairColorCount(PROFESSION), 1u));
    EXPECT_LT(CharCliAppearanceDecode(7, word), std::max(ConstCharGetSkinColorCount(PROFESSION), 1u));

    // No makeover left: a notice, nothing sent.
    Makeovers(0, 0);
    const FrameId again = Open();
    ASSERT_TRUE(again);
    Notify(again, GM_HAIR_CHILD_SIZE, CTL_SLIDER_NOTIFY_CHANGED, 9);
    Click(again, GM_HAIR_CHILD_APPLY);
    const FrameId box = FrameGetChild(again, GM_HAIR_CHILD_BOX);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameGetChild(box, DLG_MSG_CHILD_BTN_YES));
    Click(box, DLG_MSG_CHILD_BTN_OK);
    EXPECT_EQ(Sent(), "");
}

}  // namespace gmitemdlg_test
