// The scrolling view: when bars appear and how the page is measured and
// placed, wheel, arrows and pages through the bars, bring-into-view, and the
// view as its page's proxy.
#include "ctlfixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"

namespace ctlview_test {

// A page of a fixed height; its width is the one offered, or its own when
// the width is unbounded.  Every measure is traced as "width x height".
struct PageSize {
    float width, height;
};
std::vector<std::string> s_measures;
std::vector<int>         s_pageFocus;  // the focus values a page was told
constexpr float UNBOUNDED = 100000;  // what an unbounded measure offers

int32_t PageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = (void*)((const FrameMsgCreate*)payload)->createParam;
        break;
    case FRAME_MSG_DESTROY:
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_MEASURE: {
        static const PageSize none = {0, 0};
        const PageSize* size = *hdr->param ? (const PageSize*)*hdr->param : &none;
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        char line[48];
        snprintf(line, sizeof(line), "%gx%g", m->width, m->height);
        s_measures.push_back(line);
        *m->result = Vec2{m->width < UNBOUNDED ? m->width : size->width, size->height};
        return 0;
    }
    case FRAME_MSG_FOCUS:
        s_pageFocus.push_back(payload ? 1 : 0);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

class CtlViewTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_measures.clear();
        parent = Parent();
        RecordNotifications(parent);
    }
    // A 200 x 100 view at (100, 100) with a page of the given size.
    FrameId View(uint32_t style, const PageSize* size) {
        record = CtlViewPageRecord{0, PageProc, (uintptr_t)size};
        FrameId view = Control(parent, CtlViewProc, style, {100, 100}, {200, 100}, 4, (uintptr_t)&record);
        Pass();
        TakeNotes();
        return view;
    }
    static std::string Measures() {
        std::string out = Join(s_measures, " ");
        s_measures.clear();
        return out;
    }
    static CtlViewScrollData Vert(FrameId view) {
        CtlViewScrollData data;
        CtlViewGetVertScroll(view, &data);
        return data;
    }
    // Where the page's top-left corner shows on the screen.
    static Vec2 PageTop(FrameId view) {
        FrameId page = CtlViewGetPage(view);
        Vec2 size;
        FrameGetLayoutInfo(page, nullptr, &size, nullptr, nullptr);
        return FrameMapPoint(page, Vec2{0, size.y}, 0);
    }

    FrameId           parent = 0;
    CtlViewPageRecord record = {};
};

TEST_F(CtlViewTest, ABarAppearsWhenThePageIsTallerAndTheWidthIsMeasuredAgain) {
    struct Case {
        const char* name;
        uint32_t    style;
        PageSize    page;
        const char* measures;  // the page's measures during the layout
        FrameRectF  placed;    // the page in the holder
        bool        vert, horz;
    } cases[] = {
        {"10 taller", CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {50, 110}, "200x100000 188x100000", {0, -10, 188, 100}, true, false},
        {"0.1 taller", CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {50, 100.1f}, "200x100000", {0, 100 - 100.1f, 200, 100}, false, false},
        {"always", CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ALWAYS, {50, 40}, "200x100000 188x100000",
         {0, 60, 188, 100}, true, false},
        {"bottom aligned", CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_ALIGN_BOTTOM, {50, 40}, "200x100000",
         {0, 0, 200, 40}, false, false},
        {"wider", CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, {300, 40}, "100000x100 100000x88", {0, 48, 300, 88}, false, true},
        {"narrower, right", CTL_VIEW_STYLE_SCROLL_ON_TOP | CTL_VIEW_STYLE_ALIGN_RIGHT, {150, 40}, "100000x100",
         {50, 60, 200, 100}, false, false},
    };
    for (const Case& c : cases) {
        FrameId view = View(c.style, &c.page);
        EXPECT_EQ(Measures().substr(0, strlen(c.measures)), c.measures) << c.name;
        EXPECT_EQ(Placed(CtlViewGetPage(view)), c.placed) << c.name;
        EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR) != 0, c.vert) << c.name;
        EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_HORZ_BAR) != 0, c.horz) << c.name;
        FrameDestroy(view);
        Pass();
        TakeNotes();
    }
    // The bar takes the right edge and tells the page size and range; the
    // first layout tells the page's size.
    std::vector<float> sizes;
    spy.On(parent, FRAME_MSG_NOTIFY, [&sizes](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId != CTL_VIEW_NOTIFY_PAGE_CHANGED)
            return;
        const CtlViewPageChange* change = (const CtlViewPageChange*)n->notifyData;
        sizes = {change->oldSize.x, change->oldSize.y, change->newSize.x, change->newSize.y,
                 (float)change->oldVert.pageSize, (float)change->newVert.pageSize, (float)change->newVert.rangeMax};
    }, -1);
    PageSize tall = {50, 110};
    FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, &tall);
    EXPECT_EQ(sizes, (std::vector<float>{0, 0, 188, 110, 0, 100, 110}));
    EXPECT_EQ(Placed(FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR)), (FrameRectF{188, 0, 200, 100}));
    EXPECT_EQ(Placed(FrameGetChild(view, CTL_VIEW_CHILD_HOLDER)), (FrameRectF{0, 0, 188, 100}));
    const CtlViewScrollData data = Vert(view);
    EXPECT_EQ(data.pageSize, 100u);
    EXPECT_EQ(data.rangeMin, 0);
    EXPECT_EQ(data.rangeMax, 110);
    EXPECT_EQ(data.pos, 0);
    // The same size again tells nothing.
    sizes.clear();
    FrameInvalidateLayout(view);
    Pass();
    EXPECT_TRUE(sizes.empty());
}

TEST_F(CtlViewTest, WheelArrowsAndPagesScrollThroughTheBar) {
    PageSize tall = {50, 1000};
    FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, &tall);
    const float top = PageTop(view).y;
    EXPECT_EQ(top, 200);  // the view's top edge
    auto settle = [] {
        for (int i = 0; i < 60; ++i)
            Pass(16);
    };
    Mouse(EVENT_MOUSE_WHEEL, (uint32_t)-120, {150, 150}, 0);  // toward the user: down
    settle();
    EXPECT_EQ(Vert(view).pos, 32);
    EXPECT_EQ(PageTop(view).y, top + 32);
    CtlViewSetWheelStep(view, 10);
    Mouse(EVENT_MOUSE_WHEEL, 120, {150, 150}, 0);
    settle();
    EXPECT_EQ(Vert(view).pos, 22);
    // Page Down: the page less one wheel step; the arrow buttons one step.
    FrameId bar = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
    FrameSetFocus(bar);
    Key(26);
    settle();
    EXPECT_EQ(Vert(view).pos, 112);
    Press({294, 105});  // the bottom button
    Release({294, 105});
    settle();
    EXPECT_EQ(Vert(view).pos, 122);
    CtlViewSetVertScrollPos(view, 500);
    Pass();
    EXPECT_EQ(PageTop(view).y, top + 500);
    EXPECT_EQ(TakeNotes(), "");  // the bars' requests stay inside the view
    // Hidden bars still scroll on request, but the wheel goes past the view.
    CtlViewSetOption(view, false);
    Pass();
    EXPECT_FALSE(FrameIsShown(bar));
    Mouse(EVENT_MOUSE_WHEEL, (uint32_t)-120, {150, 150}, 0);
    settle();
    EXPECT_EQ(Vert(view).pos, 500);
}

TEST_F(CtlViewTest, ARectangleComesIntoViewWithTheLeastScrolling) {
    PageSize tall = {50, 300};
    FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, &tall);
    struct Case {
        FrameRectF rect;  // in page coordinates, y up from the page's bottom
        int32_t    pos;
    } cases[] = {
        {{0, 100, 10, 120}, 100},  // below the view: its bottom edge comes up to the view's
        {{0, 150, 10, 170}, 100},  // already visible
        {{0, 290, 10, 300}, 0},    // the top of the page
        {{0, 0, 10, 5}, 200},      // the bottom
    };
    for (const Case& c : cases) {
        CtlViewScrollRectIntoView(view, c.rect);
        EXPECT_EQ(Vert(view).pos, c.pos) << c.rect;
    }
}

TEST_F(CtlViewTest, TheViewIsItsPagesProxy) {
    record = CtlViewPageRecord{0, CtlFrameListProc, 0};
    FrameId view = Control(parent, CtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 100}, {200, 100}, 4,
                           (uintptr_t)&record);
    // A frame list's add-item message sent to the view reaches the list.
    static PageSize row = {10, 10};
    FrameId item = CtlFrameListAddItem(view, 0, 9, PageProc, (uintptr_t)&row);
    FrameId page = CtlViewGetPage(view);
    ASSERT_TRUE(item);
    EXPECT_EQ(FrameGetParent(item), page);
    EXPECT_EQ(CtlFrameListGetItemFrameId(view, 9), item);
    Pass();
    TakeNotes();
    // The list's own notifications come out of the view as they are.
    FrameNotify(page, 9, 77, 0);
    EXPECT_EQ(TakeNotes(), "4:9:77");
    // A replaced page and a header.
    static PageSize small = {20, 20};
    CtlViewSetPage(view, 0, PageProc, (uintptr_t)&small);
    EXPECT_NE(CtlViewGetPage(view), page);
    // The view's focus changes reach the page; the focus stays with the view.
    s_pageFocus.clear();
    FrameSetFocus(view);
    EXPECT_EQ(FrameGetFocus(), view);
    FrameSetFocus(0);
    EXPECT_EQ(s_pageFocus, (std::vector<int>{1, 0}));
    CtlViewSetHeader(view, 0, PageProc, (uintptr_t)&small);
    Pass();
    EXPECT_EQ(Placed(CtlViewGetHeader(view)), (FrameRectF{0, 80, 200, 100}));
    EXPECT_EQ(Placed(FrameGetChild(view, CTL_VIEW_CHILD_HOLDER)), (FrameRectF{0, 0, 200, 80}));
    CtlViewShowHeader(view, false);
    Pass();
    EXPECT_EQ(Placed(FrameGetChild(view, CTL_VIEW_CHILD_HOLDER)), (FrameRectF{0, 0, 200, 100}));
}

}  // namespace ctlview_test
