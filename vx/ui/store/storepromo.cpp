/*
 * Builds a page of fixed texts and pictures, paints its background and places its children.
 * Creation makes the children once and picks each text by the cart's currency at that moment.
 * Measuring, layout and the press test later find them again by child code, so the header's codes,
 * the text table and the constants below must agree. Measuring and layout both leave half a line
 * after each text of the column. A press on the action text is passed on as a notification, and a
 * second small class paints a mirrored picture on two of the texts.
 */
#include "vx/ui/store/storepromo.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>

namespace {

// The poster's texts, children 5 to 16: style, text style and the text of
// each cart currency.
struct PromoText {
    uint32_t style;
    int32_t  textStyle;
    // Indexed by the cart's currency, so each row needs an entry for every currency even where the
    // texts are the same.
    TextId   text[STORE_CURRENCIES];
};
// Row i becomes child STORE_PROMO_CHILD_TEXT + i, so the order is fixed by the codes below. Row 2
// is child 7, the price: 75240 for currencies 0 and 1, 75241 for 2 and 75242 for 3.
constexpr PromoText s_texts[STORE_PROMO_TEXTS] = {
    {0x24000, 8, {63737, 63737, 63737, 63737}},
    {0x4000, 9, {75236, 75236, 75236, 75236}},
    {0x4000, 7, {75240, 75240, 75241, 75242}},
    {0, 0, {63494, 63494, 63494, 63494}},
    {0, 0, {63611, 63611, 63611, 63611}},
    {0, 0, {63728, 63728, 63728, 63728}},
    {0, 0, {63729, 63729, 63729, 63729}},
    {0, 7, {63438, 63438, 63438, 63438}},
    {0, 0, {63731, 63731, 63732, 63733}},
    {0, 7, {63730, 63730, 63730, 63730}},
    {0, 0, {63736, 63736, 63736, 63736}},
    {0, 7, {63735, 63735, 63735, 63735}},
};
// These are child codes, not indices into s_texts; the index is the code less 5. The four bullet
// texts take codes 8 to 11.
constexpr int32_t  TEXT_TITLE = 6, TEXT_PRICE = 7, TEXT_LEAD = 12, TEXT_OFFER = 15, TEXT_OFFER_NOTE = 16,
                   TEXT_CLOSING = 13, TEXT_CLOSING_NOTE = 14, TEXT_BULLET_FIRST = 8;
constexpr uint32_t PICTURE_ART = 327193, BULLET_ART = 327191;
constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFF, TEXT_FORMAT = 16, CHILD_STYLE = 0x300;
constexpr float    DESIGN_WIDTH = 1024, ROOT_MARGIN = 40;
constexpr unsigned PAINT_LAYER = 0;

// The band under the poster is 24 units of the 1024-wide design high.
float BandHeight(float width) { return width * 24 / DESIGN_WIDTH; }

// Holds no state of its own: each message looks the children up again and works from the sizes it
// is given.
class PromoPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        StoreShopCart* cart = StoreGetCart();
        // Without a cart, or with a currency past the table, the texts of currency 0 are used,
        // which keeps the index into text[] in range.
        const uint32_t currency = cart && cart->GetCurrency() < STORE_CURRENCIES ? cart->GetCurrency() : 0;
        StoreArtImageCreate(id, CHILD_STYLE, STORE_PROMO_CHILD_PICTURE, PICTURE_ART, Vec2{256, 256});
        for (unsigned i = 0; i < STORE_PROMO_BULLETS; ++i)
            StoreArtImageCreate(id, CHILD_STYLE, STORE_PROMO_CHILD_BULLET + (int32_t)i, BULLET_ART, Vec2{32, 32});
        for (unsigned row = 0; row < STORE_PROMO_TEXTS; ++row) {
            const PromoText& t = s_texts[row];
            const int32_t    code = STORE_PROMO_CHILD_TEXT + (int32_t)row;
            const FrameId    text =
                FrameCreate(id, t.style | CHILD_STYLE, code, CtlTextProc, (uintptr_t)TextEncode(t.text[currency]), nullptr);
            if (!text)
                continue;
            CtlTextSetColor(text, TEXT_COLOUR);
            CtlTextSetFormat(text, TEXT_FORMAT);
            FrameSetTextStyle(text, t.textStyle);
            // The action text only gets the hover look here; the press itself is tested by the
            // page in OnButtonDown.
            if (code == STORE_PROMO_CHILD_ACTION) {
                FrameAddClass(text, StoreHoverHighlightProc, 0);
                FrameSetMouseFlags(text, FRAME_MOUSE_HOVER, ~FRAME_MOUSE_HOVER);
            }
            if (code == TEXT_CLOSING_NOTE || code == TEXT_OFFER_NOTE)
                FrameAddClass(text, StorePromoMarkerProc, 0);
        }
        FrameAddClass(id, StorePagePanelProc, 0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << PAINT_LAYER)))
            return;
        // y grows upward, so top is the larger value. With a paint size of 1029 by 800, width is
        // 1024, the poster spans y 534 to 790, the band 510 to 534 and the fill 5 to 510.
        const float left = 5, right = paint->width, bottom = 5, top = paint->height - 10;
        const float width = right - left;
        if (width <= 0 || top <= bottom)
            return;
        const float posterBottom = top - width / 4, bandBottom = posterBottom - BandHeight(width);
        UiArtAdd(frameId, {left, posterBottom, right, top}, STORE_PROMO_POSTER_ART, {1024, 256}, UI_ART_TEX_OP, 0,
                 PAINT_LAYER, nullptr);
        // Only the 32 by 24 part of the 32 by 32 art is shown, in keeping with the band's 24
        // design units.
        UiArtAddRegion(frameId, {left, bandBottom, right, posterBottom}, STORE_PROMO_BAND_ART, {32, 32}, {0, 0},
                       {32, 24}, UI_ART_TEX_OP, 0, PAINT_LAYER, nullptr);
        // On a low page the band already reaches the bottom margin, and a fill would have a
        // negative height.
        if (bandBottom > bottom)
            UiArtAdd(frameId, {left, bottom, right, bandBottom}, STORE_PROMO_FILL_ART, {256, 256}, UI_ART_TEX_OP, 0,
                     PAINT_LAYER, nullptr);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The rectangle is read at each press, so it follows the latest layout. The test is half
        // open: the left and bottom edges belong to the action, the right and top ones do not.
        const FrameRectF action = Rect(FrameGetChild(frameId, STORE_PROMO_CHILD_ACTION));
        if (mouse->x >= action.x0 && mouse->x < action.x1 && mouse->y >= action.y0 && mouse->y < action.y1)
            FrameNotify(frameId, STORE_PROMO_NOTIFY_LEAVE, 0, 0);
        StorePlaySound();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // k scales design units to the page, and L spaces the column by the text's own line
        // height. Heights in the design count down from the top, hence H - n * k.
        const float W = layout->width, H = layout->height, k = W / DESIGN_WIDTH, L = FrameGetLineHeight(frameId);
        Place(Text(TEXT_TITLE), 28 * k, H - 150 * k, 364 * k);
        Place(Text(TEXT_PRICE), 675 * k, H - 40 * k, 319 * k);
        // The rectangle is given by its lower left corner, so the height 34 is taken off as well.
        // At W = 1024 the action spans x 720 to 940 and y H - 213 to H - 179.
        FrameSetRect(Text(STORE_PROMO_CHILD_ACTION), Vec2{720 * k, H - 179 * k - 34 * k}, Vec2{220 * k, 34 * k});
        // The column under the poster and the band.
        const float x0 = L, x1 = W - L / 2, y0 = L / 2;
        // The extra line also covers the margins that OnPaint leaves around the art: at W = 1024
        // the painted band ends about 289 below the top, and the column starts at 280 + L.
        float       top = H - W / 4 - BandHeight(W) - L;
        top = Place(Text(TEXT_LEAD), x0, top, x1 - x0) - L / 2;
        top = Place(Text(TEXT_OFFER), x0, top, x1 - x0) - L / 2;
        // The picture is a square as high as what remains under the offer text, and the other
        // texts share the width to its right. The clamp keeps it from turning negative on a low
        // page.
        const float side = fmaxf(top - y0, 0);
        FrameSetRect(FrameGetChild(frameId, STORE_PROMO_CHILD_PICTURE), Vec2{x0, top - side}, Vec2{side, side});
        const float left = x0 + side + L / 2, width = fmaxf(x1 - left, 0);
        top = Place(Text(TEXT_OFFER_NOTE), left, top, width) - L / 2;
        for (unsigned i = 0; i < STORE_PROMO_BULLETS; ++i) {
            const FrameId bullet = FrameGetChild(frameId, STORE_PROMO_CHILD_BULLET + (int32_t)i);
            const Vec2    b = FrameMeasure(bullet, Vec2{0, 0});
            const float   below = Place(Text(TEXT_BULLET_FIRST + (int32_t)i), left + b.x + L / 2, top,
                                        fmaxf(width - b.x - L / 2, 0));
            FrameSetRect(bullet, Vec2{left, top - b.y}, b);
            // The lower of the two bottoms decides, so neither text nor bullet runs into the next
            // row. With top 300, a text 20 high and a bullet 32 high, the next row starts at 268 -
            // L / 2.
            top = fminf(below, top - b.y) - L / 2;
        }
        top = Place(Text(TEXT_CLOSING), left, top, width) - L / 2;
        Place(Text(TEXT_CLOSING_NOTE), left, top, width);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        Vec2 root = {0, 0};
        FrameGetLayoutInfo(0, nullptr, &root, nullptr, nullptr);
        // The page is at most 1024 wide and leaves 40 of the root free: a root 1920 wide gives
        // 1024, one 800 wide gives 760.
        const float W = fminf(root.x - ROOT_MARGIN, DESIGN_WIDTH), L = FrameGetLineHeight(frameId);
        float       column = 0;
        // W - 1.5 L is the column's width x1 - x0 in OnLayout. A text added to that column must be
        // listed here too, or the page comes out too low for it.
        for (int32_t code : {TEXT_LEAD, TEXT_OFFER, TEXT_OFFER_NOTE, TEXT_BULLET_FIRST, TEXT_BULLET_FIRST + 1,
                             TEXT_BULLET_FIRST + 2, TEXT_BULLET_FIRST + 3, TEXT_CLOSING, TEXT_CLOSING_NOTE})
            column += FrameMeasure(Text(code), Vec2{W - 1.5f * L, 0}).y + L / 2;
        *measure->result = Vec2{W, W / 4 + BandHeight(W) + L + column};
    }

private:
    FrameId Text(int32_t code) const { return FrameGetChild(frameId, code); }
    static FrameRectF Rect(FrameId f) {
        // If the call leaves these zeros, the rectangle is empty and the half-open test in
        // OnButtonDown hits nothing.
        Vec2 pos = {0, 0}, size = {0, 0};
        FrameGetLayoutInfo(f, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // Places the text at width with its top at top; the top of what is below it.
    static float Place(FrameId text, float x, float top, float width) {
        const Vec2 size = FrameMeasure(text, Vec2{width, 0});
        // The returned value is this text's bottom edge; callers take their spacing off it and
        // pass it as the next top.
        FrameSetRect(text, Vec2{x, top - size.y}, Vec2{width, size.y});
        return top - size.y;
    }
};

class PromoMarker : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & 1))
            return;
        const float quarter = FrameGetLineHeight(frameId) / 4;
        // Mirrored left to right: u runs from 1 at the left to 0 at the right.
        const float          x1 = paint->width, y0 = -quarter, y1 = paint->height + quarter;
        // Each vertex is x, y, z, u, v. v is 1 at the bottom and 0 at the top because y grows
        // upward while the picture's rows run down.
        const UiArtVertex    quad[4] = {{0, y0, 0, 1, 1}, {x1, y0, 0, 0, 1}, {x1, y1, 0, 0, 0}, {0, y1, 0, 1, 0}};
        static const uint16_t s_indices[6] = {0, 1, 2, 0, 2, 3};
        if (HGrModel model = UiArtBuildModel(STORE_PROMO_MARKER_ART, UI_ART_TEX_OP, 0, quad, 4, s_indices, 6)) {
            FrameAddModels(frameId, 1, &model, MARKER_LAYER);
            // The local handle is closed once the frame has been given the model, so repeated
            // paints do not pile up handles.
            HandleClose(model);
        }
    }

private:
    static constexpr unsigned MARKER_LAYER = 7;
};

}  // namespace

int32_t StorePromoPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PromoPage>(hdr, payload, reply);
}

int32_t StorePromoMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PromoMarker>(hdr, payload, reply);
}
