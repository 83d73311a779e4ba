// The item windows the game view opens for a kit, a dye or the stylist:
// the salvage window from the kit's drop to the server's offer and the one
// answer it sends; each reached through the game view's own dialog table.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/item/inv.h"

#include <string>
#include <vector>

namespace gmitemdlg_test {

using namespace gmitemfix;

constexpr uint32_t DLG_SALVAGE = 40;
constexpr uint32_t KIT = 150, MATERIALS_KIT = 151, TARGET = 152, PART_A = 153, PART_B = 154, PART_C = 155;
constexpr uint32_t TITLE_A = 45, TITLE_B = 46;

class SalvageTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        viewLinks = uih::GameMapViewLinks();
        previousView = LinksSet<GmViewLinks>(&viewLinks);
        Gear(KIT, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 2)}, POUCH, 3);
        Gear(MATERIALS_KIT, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 6)}, POUCH, 4);
        for (uint32_t part : {PART_A, PART_B, PART_C})
            Gear(part, TYPE_COMPONENT, 0, 0, {}, SATCHEL, part - PART_A + 3);
        view = uih::GameViewCreate();
        Pass();
        record.Take();
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        LinksSet<GmViewLinks>(previousView);
        ItemFixture::TearDown();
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

    GmViewLinks        viewLinks = {};
    const GmViewLinks* previousView = nullptr;
    FrameId            view = 0;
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

}  // namespace gmitemdlg_test
