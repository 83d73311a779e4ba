// The browse page places its children itself every pass: the list and the
// two details views each follow a damped scalar between out (0) and in (1).
// A view is measured again only when it says its size changed or its room
// did: measuring a details panel lays out all its texts.
#include "vx/ui/store/storebrowse.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "vx/const/conststore.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/store/store.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storedetails.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeproducts.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>

namespace {

// Rows in order of preference: ShowCategory opens the first one the cart reports as offered.
// Category 0 uses this table, category 1 the next.
constexpr uint8_t s_featured0[] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 67, 63};
constexpr uint8_t s_featured1[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76, 74, 75, 79, 77, 78, 73, 71,
                                   72, 70, 68, 69, 61, 58, 59, 60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

constexpr uint32_t CHILD_STYLE = 0x300;
constexpr uint32_t VIEW_STYLE = 0x20300;
// NO_CATEGORY differs from the -1 that m_category starts with, so even a first answer of no
// category passes the equality test in ShowCategory and sets the list's target.
constexpr uint32_t NO_ROW = (uint32_t)-1, NO_CATEGORY = 2;
constexpr float    SLIDE_SMOOTH = 0.25f, LIST_SMOOTH = 0.125f, FADE_SECONDS = 0.25f;
constexpr uint32_t NOTIFY_CART_RECT = 6;

// Where the children go on a page of W x H.
constexpr float LIST_WIDTH = 290, LIST_TOP = 66, LIST_TRAVEL = 330, LIST_OUT = 340;
constexpr float DETAILS_GAP = 50, DETAILS_BOTTOM = 75, DETAILS_TOP = 110, DETAILS_X = 315, DETAILS_Y = 25;

// The velocity is kept between steps, so a target changed halfway bends the motion instead of
// restarting it.
struct Damped {
    float smooth, value, target, velocity;
    void  Step(float dt) { value = MathSmoothDamp(value, target, &velocity, smooth, dt); }
};

class BrowsePage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId list = FrameCreate(id, CHILD_STYLE, STORE_BROWSE_CHILD_LIST, StoreProductListProc, 0, nullptr))
            FrameAddClass(list, StorePagePanelProc, 0);
        for (int32_t code : {STORE_BROWSE_CHILD_DETAILS_1, STORE_BROWSE_CHILD_DETAILS_2}) {
            const CtlViewPageRecord page = {0, StoreDetailsProc, 0};
            if (const FrameId view = FrameCreate(id, VIEW_STYLE, code, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
                FrameAddClass(view, StorePagePanelProc, 0);
                FrameSetOpacity(view, 0);
            }
        }
        if (!FrameIsValid(id))
            return;
        uint32_t category = NO_CATEGORY;
        UiMsgBroadcast<UI_MSG_STORE_GET_CATEGORY>(&category);
        // Done before the subscriptions below, so the page does not receive the product broadcast
        // it sends from here itself.
        ShowCategory(category);
        FrameMsgSubscribe(id, FRAME_MSG_PRE_RENDER);
        UiMsgSubscribe<UI_MSG_STORE_SHOW_PRODUCT>(id);
        UiMsgSubscribe<UI_MSG_STORE_CATEGORY_SHOWN>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != STORE_PAGE_MSG_FILL)
            return 0;
        *answered = true;
        // Forgetting the category lets the same one be shown again, since ShowCategory ignores a
        // category equal to the current one. m_shown is not touched, so the details view keeps its
        // product.
        if (m_category == 0 || m_category == 1) {
            m_list.target = 0;
            m_category = NO_CATEGORY;
        }
        UiMsgBroadcast<UI_MSG_STORE_LIST_RESET>();
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStoreCategory* c = UiMsgPayload<UI_MSG_STORE_CATEGORY_SHOWN>(msgId, payload))
            ShowCategory(c->category);
        else if (const UiMsgStoreRow* r = UiMsgPayload<UI_MSG_STORE_SHOW_PRODUCT>(msgId, payload))
            ShowProduct(r->row);
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || (n->controlId != STORE_BROWSE_CHILD_DETAILS_1 && n->controlId != STORE_BROWSE_CHILD_DETAILS_2))
            return;
        // Only marks the size as stale; the measuring waits for the next pre-render pass, so
        // several notices in between cost one measure.
        if (n->notifyId == FRAME_NOTIFY_SIZE)
            m_measured[n->controlId - STORE_BROWSE_CHILD_DETAILS_1].valid = false;
        else if (n->notifyId == STORE_DETAILS_NOTIFY_ADDED && n->notifyData)
            Fly(*(const StoreDetailsAdded*)n->notifyData);
    }
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // A step that is missing, not finite or not above zero leaves the scalars as they are, but
        // the children are still placed.
        if (isfinite(dt) && dt > 0) {
            m_slide[0].Step(dt);
            m_slide[1].Step(dt);
            m_list.Step(dt);
        }
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        // At 0 the list spans x -340 to -50, wholly off the page; at 1 it spans -10 to 280.
        if (const FrameId list = FrameGetChild(frameId, STORE_BROWSE_CHILD_LIST))
            FrameMoveRect(list, Vec2{LIST_TRAVEL * m_list.value - LIST_OUT, LIST_TOP},
                         Vec2{LIST_WIDTH, fmaxf(size.y - LIST_TOP, 0)});
        // A page of 1000 x 800 leaves a room of 660 x 615.
        const Vec2 room = {fmaxf(size.x - LIST_WIDTH - DETAILS_GAP, 0), fmaxf(size.y - DETAILS_BOTTOM - DETAILS_TOP, 0)};
        for (int k = 0; k < 2; ++k) {
            const FrameId view = FrameGetChild(frameId, STORE_BROWSE_CHILD_DETAILS_1 + k);
            if (!view)
                continue;
            Measured& m = m_measured[k];
            if (!m.valid || m.room.x != room.x || m.room.y != room.y) {
                // Valid from before the measure: a view that changes its size
                // while measured says so, and is measured again next pass.
                m = {room, {0, 0}, true};
                const Vec2 size = FrameMeasure(view, room);
                // The measure runs the view's code; if that destroyed the page, m is gone with it
                // and must not be written.
                if (!FrameIsValid(frameId))
                    return;
                m.size = size;
            }
            const Vec2 measured = m.size;
            // A view that reports no width gets the whole room; the height is kept between 0 and
            // the room's.
            const Vec2 placed = {measured.x > 0 ? fminf(measured.x, room.x) : room.x, fminf(fmaxf(measured.y, 0), room.y)};
            // On a page 1000 wide the view moves from x = 1315, past the right edge, to 315, where
            // a view of full width ends at 975.
            FrameMoveRect(view, Vec2{(1 - m_slide[k].value) * size.x + DETAILS_X, size.y - placed.y - DETAILS_Y}, placed);
        }
    }

private:
    void ShowCategory(uint32_t category) {
        if (category == m_category)
            return;
        m_category = category;
        const StoreShopCart* cart = StoreGetCart();
        const uint8_t*       rows = category == 0 ? s_featured0 : category == 1 ? s_featured1 : nullptr;
        const size_t count = category == 0 ? sizeof(s_featured0) : category == 1 ? sizeof(s_featured1) : 0;
        // Without a cart or an offered row the list slides out, while the details view keeps what
        // it shows.
        for (size_t i = 0; cart && i < count; ++i)
            if (cart->IsOffered(rows[i])) {
                m_list.target = 1;
                ShowProduct(rows[i]);
                return;
            }
        m_list.target = 0;
    }

    void ShowProduct(uint32_t row) {
        // Anything past the table (the store's "no product" 100 among them)
        // shows nothing.
        if (row >= STORE_ROWS)
            row = NO_ROW;
        // This test also ends the echo of the broadcast below: the page is subscribed to that
        // message itself, and m_shown already holds the row when it comes back.
        if (row == m_shown)
            return;
        // The views swap even when nothing is to be shown; codes 1 and 2 map to m_slide 0 and 1.
        // The first product comes in view 1, as m_current starts at 2.
        const int32_t old = m_current;
        m_current = old == STORE_BROWSE_CHILD_DETAILS_2 ? STORE_BROWSE_CHILD_DETAILS_1 : STORE_BROWSE_CHILD_DETAILS_2;
        m_shown = row;
        // Each fades from where it is, so a view never shown does not flash;
        // without a product no empty panel comes in.
        m_slide[old - 1].target = 0;
        if (const FrameId view = FrameGetChild(frameId, old))
            FrameFadeOpacity(view, FrameGetOpacity(view), 0, FADE_SECONDS, 0);
        if (row == NO_ROW)
            return;
        m_slide[m_current - 1].target = 1;
        if (const FrameId view = FrameGetChild(frameId, m_current))
            FrameFadeOpacity(view, FrameGetOpacity(view), 1, FADE_SECONDS, 0);
        // The row travels in the pointer itself, so row 0 arrives as a null payload and is still a
        // product.
        if (const FrameId view = FrameGetChild(frameId, m_current))
            if (const FrameId panel = CtlViewGetPage(view))
                FrameSendMsg(panel, STORE_DETAILS_MSG_SHOW, (const void*)(uintptr_t)row, nullptr);
        if (FrameIsValid(frameId))
            UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{row});
    }

    // The product's picture flies from the description to the top centre of
    // the navigation bar's cart, shrinking to the cart's height.
    void Fly(StoreDetailsAdded added) {
        if (!isfinite(added.x) || !isfinite(added.y) || !isfinite(added.width) || !isfinite(added.height)) {
            LogMsg(LOG_WARNING, "Store: a product's place is not a number");
            return;
        }
        const Vec2 start = FrameMapPoint(0, Vec2{added.x, added.y}, frameId);
        // Starts zeroed, because the parent is to write the rectangle through the address in the
        // notification; with no answer the flight ends at 0, 0 with size 0.
        FrameRectF    cart = {};
        FrameNotify(frameId, NOTIFY_CART_RECT, (uintptr_t)&cart, 0);
        if (!FrameIsValid(frameId))
            return;
        // One flight at a time: the child code is taken again below, so the earlier picture has to
        // go first.
        if (const FrameId previous = FrameGetChild(frameId, STORE_BROWSE_CHILD_FLYING))
            FrameDestroy(previous);
        // A cart of x 900 to 940 and y 20 to 60 gives the end point 920, 60 and the size 40; fmaxf
        // and fabsf make the order of y0 and y1 irrelevant.
        const StoreFlyingRecord record = {added.artFileId,     start.x, start.y, fmaxf(added.width, 0),
                                          fmaxf(added.height, 0), (cart.x0 + cart.x1) / 2, fmaxf(cart.y0, cart.y1),
                                          0,                   fabsf(cart.y1 - cart.y0)};
        if (const FrameId flying =
                FrameCreate(frameId, CHILD_STYLE, STORE_BROWSE_CHILD_FLYING, StoreFlyingPictureProc, (uintptr_t)&record, nullptr))
            FrameSetDepthLayer(flying, STORE_BROWSE_FLYING_LAYER);
    }

    // The size holds for this room only; a resized page changes the room and so forces a new
    // measure.
    struct Measured {
        Vec2 room, size;
        bool valid;
    };
    Measured m_measured[2] = {};
    int32_t  m_current = STORE_BROWSE_CHILD_DETAILS_2;
    uint32_t m_category = (uint32_t)-1;
    Damped   m_slide[2] = {{SLIDE_SMOOTH, 0, 0, 0}, {SLIDE_SMOOTH, 0, 0, 0}};
    uint32_t m_shown = NO_ROW;
    Damped   m_list = {LIST_SMOOTH, 0, 0, 0};
};

}  // namespace

int32_t StoreBrowsePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<BrowsePage>(hdr, payload, reply);
}
