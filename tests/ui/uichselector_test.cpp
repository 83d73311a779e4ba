// Character select's selector: the region backdrops (outside summaries
// falling back to region 7), portraits only with render targets and eight
// targets shared in rotation, the card notification with the card's name,
// and the top strip's texture coordinates.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/gr/grdevice.h"
#include "net/login/gccharlist.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/msclisummary.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/char/uichselector.h"
#include "vx/ui/char/uichsummary.h"
#include "vx/ui/uicardselect.h"

#include <string>
#include <vector>

namespace {

// A summary as the login server sends it, standing on a map.
std::vector<uint8_t> SummaryAt(uint32_t mapId) {
    MissionCharSummary s = {};
    s.campaign = 1;
    s.value16 = (int32_t)mapId;
    TArray<uint8_t> out;
    MissionCliCharSummaryWrite(s, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

class UiChSelectorTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        parent = Parent();
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId != UI_CH_SELECTOR_NOTIFY_CARD)
                return;
            const UiChSelectorNotify* d = (const UiChSelectorNotify*)n->notifyData;
            heard += (heard.empty() ? "" : " ") + (d->name ? Narrow(d->name) : std::string("-")) + "," +
                     std::to_string(d->activate) + "," + std::to_string(d->card);
        }, -1);
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiWindowTest::TearDown();
    }
    // The material behind a handle (the control keeps a handle of its own).
    static const void* Object(HGrMaterial m) { return m ? HandleGetObject(m, HandleKey("grmt")) : nullptr; }
    static std::string Narrow(const wchar_t* s) { return std::string(s, s + wcslen(s)); }
    void Caps(uint32_t caps) {
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        for (uint32_t mode = 0; mode < GR_MODES; ++mode)
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, caps);
    }
    FrameId Make(uint32_t characters, uint32_t empties = 0) {
        const FrameId f = Control(parent, UiChSelectorProc, 0, {0, 0}, {1024, 768});
        const std::vector<uint8_t> summary = SummaryAt(0);
        for (uint32_t i = 0; i < characters + empties; ++i) {
            GcCharacterRecord132 record = {};
            const std::wstring name = L"Card " + std::to_wstring(i);
            wcsncpy(record.name, name.c_str(), 19);
            record.appearanceBytes = (uint32_t)summary.size();
            memcpy(record.appearance, summary.data(), summary.size());
            const UiChSelectorAdd add = {i < characters ? &record : nullptr, nullptr};
            FrameSendMsg(f, UI_CH_SELECTOR_MSG_ADD, &add, nullptr);
        }
        Pass();
        return f;
    }
    FrameId     parent = 0;
    std::string heard;
};

// The region's backdrop; a summary that does not decode, a map past the map
// table or a region past the backdrops takes region 7's.
TEST_F(UiChSelectorTest, OutsideSummariesFallBackToRegionSeven) {
    const struct {
        uint32_t region, art;
    } table[] = {{0, 164400}, {3, 164418}, {7, 164404}, {13, 256674}, {21, 293931}, {23, 283984}, {26, 164400},
                 {27, 164404}, {30, 164404}};
    for (const auto& t : table)
        EXPECT_EQ(UiChSelectorBackdropArt(t.region), t.art) << t.region;

    uint32_t map = 1;
    while (map < CONST_MAPS && ConstMissionGetClientData(map)->region == 7)
        ++map;
    ASSERT_LT(map, CONST_MAPS);
    const std::vector<uint8_t> valid = SummaryAt(map), distant = SummaryAt(900);
    EXPECT_EQ(UiChSelectorRegion((uint32_t)valid.size(), valid.data()), ConstMissionGetClientData(map)->region);
    EXPECT_EQ(UiChSelectorRegion((uint32_t)distant.size(), distant.data()), 7u);
    std::vector<uint8_t> corrupt = valid;
    corrupt.resize(corrupt.size() / 2);
    corrupt[0] ^= 0xFF;
    EXPECT_EQ(UiChSelectorRegion((uint32_t)corrupt.size(), corrupt.data()), 7u);
    EXPECT_EQ(UiChSelectorRegion(0, nullptr), 7u);
}

// Without render-target support a card keeps the card material; with it,
// every card on the track gets a portrait, 12 cards rotating through the
// eight targets.
TEST_F(UiChSelectorTest, PortraitsOnlyWithRenderTargets) {
    Caps(0);
    FrameId f = Make(3);
    Pass();
    UiChSelectorStats stats = {};
    ASSERT_TRUE(UiChSelectorGetStats(f, &stats));
    EXPECT_FALSE(stats.portraits);
    EXPECT_EQ(stats.rendered, 0u);
    const FrameId cards = FrameGetChild(f, 0);
    const void* plain = Object(UiCardSelectGetMaterial(cards, 0));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Object(UiCardSelectGetMaterial(cards, i)), plain) << i;
    // Held past the frame: a portrait's material made later must not take
    // the freed plain material's address and read as the plain card.
    const HGrMaterial plainHeld = (HGrMaterial)HandleDuplicate(UiCardSelectGetMaterial(cards, 0));
    FrameDestroy(f);

    Caps(0x80000);
    f = Make(12);
    ASSERT_TRUE(UiChSelectorGetStats(f, &stats));
    EXPECT_TRUE(stats.portraits);
    EXPECT_EQ(stats.targetBuilds, 1u);
    const FrameId twelve = FrameGetChild(f, 0);
    uint32_t onTrack = 0;
    std::vector<const void*> distinct;
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t needs = 0;
        FrameSendMsg(twelve, UI_CARDSEL_MSG_NEEDS_PICTURE, &i, &needs);
        onTrack += needs;
        const void* m = Object(UiCardSelectGetMaterial(twelve, i));
        if (needs) {
            EXPECT_NE(m, plain) << i;
        }
        bool seen = false;
        for (const void* d : distinct)
            seen = seen || d == m;
        if (!seen)
            distinct.push_back(m);
    }
    EXPECT_GT(onTrack, 0u);
    EXPECT_LE(distinct.size(), 9u);  // the eight targets and the plain card
    ASSERT_TRUE(UiChSelectorGetStats(f, &stats));
    EXPECT_GE(stats.rendered, onTrack);
    HandleClose(plainHeld);
    Caps(0);
}

// The control's notification 7 reaches character select with the card's
// name (none for an empty card); removing a character leaves an empty card
// at its index; a rename is found by the new name.
TEST_F(UiChSelectorTest, CardsNotifyByNameAndStayInPlace) {
    Caps(0);
    const FrameId f = Make(2, 1);
    const FrameId cards = FrameGetChild(f, 0);
    const UiCardSelectNotify picks[] = {{0, 1}, {1, 2}};
    for (const UiCardSelectNotify& p : picks)
        FrameNotify(cards, UI_CARDSEL_NOTIFY_SELECT, (uintptr_t)&p, 0);
    EXPECT_EQ(heard, "Card 1,0,1 -,1,2");
    heard.clear();

    FrameSendMsg(f, UI_CH_SELECTOR_MSG_REMOVE, L"Card 0", nullptr);
    UiCardSelectState state = {};
    ASSERT_TRUE(UiCardSelectGetState(cards, &state));
    EXPECT_EQ(state.cards, 3u);
    const UiCardSelectNotify first = {0, 0};
    FrameNotify(cards, UI_CARDSEL_NOTIFY_SELECT, (uintptr_t)&first, 0);
    EXPECT_EQ(heard, "-,0,0");

    UiChRenamePair pair = {};
    wcscpy(pair.oldName, L"Card 1");
    wcscpy(pair.newName, L"Renamed");
    FrameSendMsg(f, UI_CH_SELECTOR_MSG_RENAME, &pair, nullptr);
    FrameSendMsg(f, UI_CH_SELECTOR_MSG_SELECT, L"Renamed", nullptr);
    int32_t selected = -2;
    FrameSendMsg(f, UI_CH_SELECTOR_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 1);
    FrameSendMsg(f, UI_CH_SELECTOR_MSG_SELECT, L"Card 1", nullptr);  // gone: nothing sent
    FrameSendMsg(f, UI_CH_SELECTOR_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 1);
}

// The top strip: 256 high, u from 1/1024 to 0.98046875 over the left 502
// units, the last column stretched, the right end mirrored back to 0; below
// 1004 units two halves whose u ends at (width / 2) / 502.
TEST_F(UiChSelectorTest, TheTopStripMirrorsAndHalvesWhenNarrow) {
    Caps(0);
    for (float width : {1024.0f, 800.0f}) {
        const FrameId f = Control(parent, UiChSelectorProc, 0, {0, 0}, {width, 768});
        Pass();
        const std::vector<uih::LayerItem> items = uih::LayerItems(f, 1);
        ASSERT_EQ(items.size(), 1u) << width;
        const uih::LayerItem& strip = items[0];
        EXPECT_NEAR(strip.rect.y1 - strip.rect.y0, 256, 1e-3);
        EXPECT_NEAR(strip.rect.x1 - strip.rect.x0, width, 1e-3);
        const float uEnd = width < 1004 ? width / 2 / 502 : 0.98046875f;
        EXPECT_NEAR(strip.uv.x0, 0, 1e-6);
        EXPECT_NEAR(strip.uv.x1, uEnd, 1e-6) << width;
        EXPECT_NEAR(strip.uv.y0, 1.0f / 512, 1e-6);
        EXPECT_NEAR(strip.uv.y1, 511.0f / 512, 1e-6);
        ASSERT_EQ(strip.vertices.size(), 8u * 5);
        EXPECT_NEAR(strip.vertices[3], 1.0f / 1024, 1e-7);  // the left edge's u
        FrameDestroy(f);
    }
}

}  // namespace
