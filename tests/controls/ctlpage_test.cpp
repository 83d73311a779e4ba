// The page control: one page without tabs and the tabs of the second,
// the width cap of a crowded tab row, multi-row tabs, choosing pages and
// passing on the pages' notifications, and the wanted size.
#include "ctlfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"

namespace ctlpage_test {

// Pages that want the size in their create parameter (width | height << 16).
// (A page's user value belongs to the page control.)
int32_t SizedPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = new uint32_t((uint32_t)((const FrameMsgCreate*)payload)->createParam);
        break;
    case FRAME_MSG_DESTROY:
        delete (uint32_t*)*hdr->param;
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_MEASURE: {
        const uint32_t size = *(const uint32_t*)*hdr->param;
        *((const FrameMsgMeasure*)payload)->result = Vec2{(float)(size & 0xFFFF), (float)(size >> 16)};
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The skin of the tests: tabs as wide as s_tabWidths says for their page,
// and classes that tell single-page mode from the rest.
std::vector<float> s_tabWidths;

int32_t TabProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS && reply) {
        *(FrameInsets*)reply = FrameInsets{0, 0, 0, 0};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t page = ~FrameGetChildCode(hdr->frameId);
        const float w = page >= 0 && (size_t)page < s_tabWidths.size() ? s_tabWidths[page] : 50;
        *((const FrameMsgMeasure*)payload)->result = Vec2{w, 20};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}
int32_t SingleTabProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return TabProc(hdr, payload, reply);
}
int32_t PageSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}
int32_t SinglePageSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

float s_spacing = 1;

int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_PAGE_MSG_METRICS && reply) {
        const bool single = payload != nullptr;
        *(CtlPageMetrics*)reply = CtlPageMetrics{single ? SinglePageSkinProc : PageSkinProc,
                                                 single ? SingleTabProc : TabProc, 0, s_spacing, 0, 20, 0};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

class CtlPageTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_tabWidths.clear();
        s_spacing = 1;
        parent = Parent();
        RecordNotifications(parent);
    }
    // A skinned control at (100, 100), 400 x 200.
    FrameId Pages(uint32_t style, unsigned count, uint32_t pageSize = 50 | (40 << 16)) {
        FrameId f = Control(parent, CtlPageProc, style, {100, 100}, {400, 200}, 3);
        FrameAddClass(f, SkinProc, 0);
        for (unsigned i = 0; i < count; ++i)
            CtlPageAddPage(f, 0, 0, (int32_t)i, SizedPageProc, pageSize);
        Pass();
        return f;
    }
    static FrameId Tab(FrameId f, int32_t page) { return FrameGetChild(f, ~page); }

    FrameId parent = 0;
};

TEST_F(CtlPageTest, OnePageHidesItsTabUntilASecondArrives) {
    FrameId f = Pages(CTL_PAGE_STYLE_HIDE_SINGLE, 1);
    EXPECT_EQ(CtlPageGetCurrent(f), 0);
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_FALSE(FrameIsShown(Tab(f, 0)));
    EXPECT_EQ(Placed(CtlPageGetPage(f, 0)), (FrameRectF{0, 0, 400, 200}));
    EXPECT_TRUE(FrameHasClass(CtlPageGetPage(f, 0), SinglePageSkinProc));
    EXPECT_TRUE(FrameHasClass(Tab(f, 0), SingleTabProc));

    CtlPageAddPage(f, 0, 0, 1, SizedPageProc, 0);
    Pass();
    EXPECT_TRUE(FrameIsShown(Tab(f, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(f, 1)));
    EXPECT_TRUE(FrameIsShown(CtlPageGetPage(f, 0)));
    EXPECT_FALSE(FrameIsShown(CtlPageGetPage(f, 1)));
    // The earlier page and tab traded their single-page classes.
    EXPECT_TRUE(FrameHasClass(CtlPageGetPage(f, 0), PageSkinProc));
    EXPECT_FALSE(FrameHasClass(CtlPageGetPage(f, 0), SinglePageSkinProc));
    EXPECT_TRUE(FrameHasClass(Tab(f, 0), TabProc));
    EXPECT_EQ(Placed(Tab(f, 0)), (FrameRectF{0, 180, 50, 200}));
    EXPECT_EQ(Placed(Tab(f, 1)), (FrameRectF{51, 180, 101, 200}));
    EXPECT_EQ(Placed(CtlPageGetPage(f, 1)), (FrameRectF{0, 0, 400, 180}));
    EXPECT_EQ(TakeNotes(), "");
}

// A page skin that keeps state in its class slot, as a real skin does, and
// counts the instances it makes.
int s_slottedCreates = 0;
int32_t SlottedPageSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = new int(0);
        ++s_slottedCreates;
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete (int*)*hdr->param;
        *hdr->param = nullptr;
    }
    return FrameDefProc(hdr, payload, reply);
}
int32_t SlottedSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_PAGE_MSG_METRICS && reply) {
        const bool single = payload != nullptr;
        *(CtlPageMetrics*)reply = CtlPageMetrics{single ? SinglePageSkinProc : SlottedPageSkinProc,
                                                 single ? SingleTabProc : TabProc, 0, 1, 0, 20, 0};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Past the second page the earlier pages keep the class they took: each
// page makes one skin instance, never a second over a taken slot.
TEST_F(CtlPageTest, LaterPagesLeaveTheEarlierPagesSkinsAlone) {
    s_slottedCreates = 0;
    const FrameId f = Control(parent, CtlPageProc, CTL_PAGE_STYLE_HIDE_SINGLE, {100, 100}, {400, 200}, 3);
    FrameAddClass(f, SlottedSkinProc, 0);
    for (int32_t i = 0; i < 4; ++i)
        CtlPageAddPage(f, 0, 0, i, SizedPageProc, 50 | (40 << 16));
    Pass();
    EXPECT_EQ(s_slottedCreates, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(FrameHasClass(CtlPageGetPage(f, i), SlottedPageSkinProc)) << i;
        EXPECT_TRUE(FrameIsShown(Tab(f, i))) << i;
    }
    FrameDestroy(f);
    Pass();
}

// Three tabs of 100 and one of 300 in a 400-unit row with spacing 1: the cap
// falls from 300 to 100, and with nothing below 100 it becomes the share of
// 100; every tab is 100 wide and the row takes 404 units.
TEST_F(CtlPageTest, ACrowdedRowCapsItsWidestTabs) {
    struct Case {
        std::vector<float> widths;
        std::vector<float> placed;  // left edges, then the last right edge
    } cases[] = {
        {{100, 100, 100, 300}, {0, 101, 202, 303, 403}},
        // 300 goes down to the widest below it, 60, which is below the share.
        {{50, 60, 300}, {0, 51, 112, 245.33333f}},
        // Nothing below the equal widths: the share.
        {{150, 150, 150}, {0, 134.33333f, 268.66666f, 402}},
        {{80, 90}, {0, 81, 171}},                 // fits: no cap
    };
    for (const Case& c : cases) {
        s_tabWidths = c.widths;
        FrameId f = Pages(0, (unsigned)c.widths.size());
        std::vector<float> placed;
        for (size_t i = 0; i < c.widths.size(); ++i)
            placed.push_back(Placed(Tab(f, (int32_t)i)).x0);
        placed.push_back(Placed(Tab(f, (int32_t)c.widths.size() - 1)).x1);
        ASSERT_EQ(placed.size(), c.placed.size());
        for (size_t i = 0; i < placed.size(); ++i)
            EXPECT_NEAR(placed[i], c.placed[i], 0.01f) << c.widths.size() << " tabs, edge " << i;
        FrameDestroy(f);
    }
}

TEST_F(CtlPageTest, MultiRowTabsWrapAndTheRowsAddToTheHeight) {
    s_tabWidths = {150, 150, 150, 150};
    FrameId f = Pages(CTL_PAGE_STYLE_MULTI_ROW, 4);
    // 0 + 150 + 1, then 151 + 150 + 1 = 302; a third would end at 453.
    EXPECT_EQ(Placed(Tab(f, 1)), (FrameRectF{151, 180, 301, 200}));
    EXPECT_EQ(Placed(Tab(f, 2)), (FrameRectF{0, 160, 150, 180}));
    EXPECT_EQ(Placed(Tab(f, 3)), (FrameRectF{151, 160, 301, 180}));
    EXPECT_EQ(Placed(CtlPageGetPage(f, 0)), (FrameRectF{0, 0, 400, 160}));
    const Vec2 wanted = FrameMeasure(f, {400, 300});
    EXPECT_EQ(wanted.x, 50);
    EXPECT_EQ(wanted.y, 40 + 2 * 20);
}

TEST_F(CtlPageTest, OnlyTheUserChoosingAPageNotifies) {
    FrameId f = Pages(0, 3);
    CtlPageShowPage(f, 2);
    EXPECT_EQ(CtlPageGetCurrent(f), 2);
    EXPECT_EQ(CtlBtnIsChecked(Tab(f, 2)), 1u);
    EXPECT_EQ(CtlBtnIsChecked(Tab(f, 0)), 0u);
    EXPECT_EQ(TakeNotes(), "");
    Pass();
    // Tabs of 50 with spacing 1 from the control's top-left corner (100, 300).
    Press({175, 290});  // tab 1
    EXPECT_EQ(TakeNotes(), "3:6:1");
    EXPECT_EQ(CtlPageGetCurrent(f), 1);
    EXPECT_TRUE(FrameIsShown(CtlPageGetPage(f, 1)));
    EXPECT_FALSE(FrameIsShown(CtlPageGetPage(f, 2)));
    Release({175, 290});
    Press({175, 290});  // the current tab again
    Release({175, 290});
    EXPECT_EQ(TakeNotes(), "");
    // A disabled tab cannot be chosen.
    CtlPageEnablePage(f, 0, false);
    EXPECT_FALSE(CtlPageIsPageEnabled(f, 0));
    Press({120, 290});
    Release({120, 290});
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_EQ(CtlPageGetPageOfButton(f, ~2), 2);

    // A page's own notification reaches the parent as 7 with its page code.
    std::vector<int32_t> seen;
    spy.On(parent, FRAME_MSG_NOTIFY, [&seen](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == CTL_PAGE_NOTIFY_PAGE) {
            const CtlPageNotify* r = (const CtlPageNotify*)n->notifyData;
            seen = {r->pageCode, (int32_t)r->notifyId, (int32_t)r->notifyData};
        }
    });
    FrameNotify(CtlPageGetPage(f, 2), 11, 5, 0);
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 11, 5}));
}

TEST_F(CtlPageTest, TheWantedSizeFollowsTheLargestOrTheCurrentPage) {
    FrameId f = Control(parent, CtlPageProc, CTL_PAGE_STYLE_FIT_HEIGHT, {100, 100}, {400, 200}, 3);
    CtlPageAddPage(f, 0, 0, 0, SizedPageProc, 50 | (40 << 16));
    CtlPageAddPage(f, 0, 0, 1, SizedPageProc, 90 | (70 << 16));
    Vec2 wanted = FrameMeasure(f, {400, 300});
    EXPECT_EQ(wanted.x, 90);       // the widest page
    EXPECT_EQ(wanted.y, 40 + 20);  // the current page and the stock tab row
    CtlPageShowPage(f, 1);
    wanted = FrameMeasure(f, {400, 300});
    EXPECT_EQ(wanted.y, 70 + 20);
}

}  // namespace ctlpage_test
