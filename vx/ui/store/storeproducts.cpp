// The product list, its category header and its cards.  The list owns no
// product state: the cart says what is offered, the store's row table what
// a row shows, and the file cache when a card's art has arrived.
#include "vx/ui/store/storeproducts.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/conststore.h"
#include "vx/ui/controls/uictlanimselection.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>

namespace {

// Indexed by row, twenty to a line; the smaller key is listed first. Keys repeat: rows 8 and 19
// both have 10, and rows 37 to 42 all have 50, so the order within a key has to come from
// elsewhere (CategoryPlace).
constexpr uint8_t s_sortKeys[STORE_ROWS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10,  // 0
    99, 99, 99, 99, 99, 99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50,  // 20
    50, 50, 50, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 29, 50, 20, 21,  // 40
    22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45, 46, 0,  32, 33, 0,   // 60
    40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,   // 80
};

constexpr uint32_t CHILD_STYLE = 0x300;
constexpr float    FADE_SECONDS = 0.125f;

//============================================================================
// Category header
//============================================================================

constexpr int32_t HEADER_FONT = 8;
constexpr float   ICON_SIDE = 16;

class CategoryHeader : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId text = FrameCreate(frameId, CHILD_STYLE, STORE_HEADER_CHILD_TEXT, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(text, HEADER_FONT);
            // Starts invisible; only a category message fades the text in.
            FrameSetOpacity(text, 0);
        }
        StoreArtImageCreate(frameId, CHILD_STYLE, STORE_HEADER_CHILD_IMAGE, STORE_PRODUCT_ICON_ART,
                            Vec2{ICON_SIDE, ICON_SIDE});
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != STORE_HEADER_MSG_CATEGORY)
            return 0;
        *answered = true;
        const FrameId  text = FrameGetChild(frameId, STORE_HEADER_CHILD_TEXT);
        // The payload is the category number itself carried in the pointer, so it must not be
        // dereferenced.
        const uint32_t category = (uint32_t)(uintptr_t)payload;
        if (!text)
            return 0;
        // Only categories 0 and 1 have a text. Any other value, including the list's "no
        // category", fades the text out and leaves the old words in place while it fades.
        if (category == 0 || category == 1) {
            CtlTextSetCodedText(text, TextEncode(category ? STORE_HEADER_TEXT_CATEGORY_1 : STORE_HEADER_TEXT_CATEGORY_0));
            FrameFadeOpacity(text, 0, 1, FADE_SECONDS, 0);
        } else {
            FrameFadeOpacity(text, 1, 0, FADE_SECONDS, 0);
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // With a line height of 16 the gap is 8: in a width of 200 the text gets at most 200 - 16
        // - 16 = 168 and the icon starts at 200 - 8 - 16 = 176. The text width is held to at least
        // 1, so a very narrow header never measures with zero or a negative width.
        const float gap = FrameGetLineHeight(frameId) / 2;
        if (const FrameId text = FrameGetChild(frameId, STORE_HEADER_CHILD_TEXT)) {
            const Vec2 size = FrameMeasure(text, Vec2{fmaxf(layout->width - 2 * gap - ICON_SIDE, 1), 0});
            FrameSetRect(text, Vec2{gap, (layout->height - size.y) / 2}, size);
        }
        if (const FrameId image = FrameGetChild(frameId, STORE_HEADER_CHILD_IMAGE))
            FrameSetRect(image, Vec2{layout->width - gap - ICON_SIDE, (layout->height - ICON_SIDE) / 2},
                         Vec2{ICON_SIDE, ICON_SIDE});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // The height is the taller of icon and text plus one line, so a text of 16 with a line of
        // 16 gives 32. Asked without a width, the header answers ten line heights.
        const float line = FrameGetLineHeight(frameId);
        float       height = ICON_SIDE;
        if (const FrameId text = FrameGetChild(frameId, STORE_HEADER_CHILD_TEXT))
            height = fmaxf(height, FrameMeasure(text, Vec2{measure->width, 0}).y);
        *measure->result = Vec2{measure->width > 0 ? measure->width : line * 10, height + line};
    }
};

//============================================================================
// Product card
//============================================================================

constexpr int32_t  CARD_FONT = 1;
constexpr uint32_t CARD_NAME_STYLE = 0x4300;
constexpr uint32_t CARD_MARK_STYLE = 0x1380;
constexpr int32_t  CARD_MARK_LAYER = 1;
// Only the height is fixed; PictureSize derives the width from the art's proportions.
constexpr float    CARD_PICTURE_HEIGHT = 128, CARD_PICTURE_HEIGHT_TALL = 200;

// A card keeps nothing but its row and looks up name, art and category from it each time. It marks
// itself: every card hears which product is shown and compares that row with its own.
class ProductCard : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_row = create ? (uint32_t)create->createParam : STORE_ROW_NONE;
        const StoreData* data = ConstStoreGet(m_row);
        if (!data) {
            LogMsg(LOG_WARNING, "Store: a card for row %u refused", m_row);
            // Clearing the row makes the later lookups in this class find nothing, so a refused
            // card stays an empty frame: it has no children, ignores presses and is never marked.
            // The log call comes first because it needs the refused number.
            m_row = STORE_ROW_NONE;
            return;
        }
        // The name and the icon let presses through to the card.
        if (const FrameId name = FrameCreate(id, CARD_NAME_STYLE, STORE_PRODUCT_CHILD_NAME, CtlTextProc,
                                             (uintptr_t)TextEncode(data->nameText), nullptr)) {
            FrameSetTextStyle(name, CARD_FONT);
            FrameSetMouseFlags(name, 0, ~0u);
        }
        // A tile has no icon. Place decides by whether the child exists, so a failed creation also
        // closes the space it would have taken.
        if (!Tile())
            if (const FrameId icon =
                    StoreArtImageCreate(id, CHILD_STYLE, STORE_PRODUCT_CHILD_ICON, STORE_PRODUCT_ICON_ART, Vec2{ICON_SIDE, ICON_SIDE}))
                FrameSetMouseFlags(icon, 0, ~0u);
        if (const FrameId picture = FrameCreate(id, CHILD_STYLE, STORE_PRODUCT_CHILD_PICTURE, CtlImgProc, 0, L"ImgItem")) {
            // The picture keeps the mouse for its hover highlight, so presses on it do not arrive
            // as the card's own button message; OnNotify picks them up.
            FrameAddClass(picture, StoreHoverHighlightProc, 0);
            FrameSetMouseFlags(picture, FRAME_MOUSE_HOVER, 0);
        }
        // Subscribed after the request: a file arriving with it is announced
        // by the request and set here once.
        if (StoreFileRequest(data->files[0], false))
            SetPicture();
        // A refused card has returned before this point and so receives neither message.
        UiMsgSubscribe<UI_MSG_STORE_SHOW_PRODUCT>(id);
        UiMsgSubscribe<UI_MSG_STORE_FILE_READY>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == STORE_PRODUCT_MSG_GET_ROW) {
            *answered = true;
            // The row is written only when the caller gave somewhere to put it; the message counts
            // as answered either way.
            if (reply)
                *(uint32_t*)reply = m_row;
        } else if (msgId == STORE_PRODUCT_MSG_MARK) {
            *answered = true;
            Mark((uint32_t)(uintptr_t)payload);
        }
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStoreRow* r = UiMsgPayload<UI_MSG_STORE_SHOW_PRODUCT>(msgId, payload)) {
            // The same broadcast puts the ring on the card of the shown row and takes it off the
            // others, so no card needs to know which one was marked before.
            Mark(r->row);
        } else if (const UiMsgStoreFile* f = UiMsgPayload<UI_MSG_STORE_FILE_READY>(msgId, payload)) {
            // The message announces any file, so it is matched against this card's own art. A file
            // number of 0 is never matched.
            const StoreData* data = ConstStoreGet(m_row);
            if (data && data->files[0] && f->fileId == data->files[0])
                SetPicture();
        }
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            Pressed();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // A press on the picture reaches the card as the image's notification.
        if (n && n->controlId == STORE_PRODUCT_CHILD_PICTURE && n->notifyId == CTL_IMG_NOTIFY_MOUSE_DOWN &&
            n->notifyData && ((const FrameMsgMouse*)n->notifyData)->button == 0)
            Pressed();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        // The negated comparisons reject NaN as well as zero and negative sizes.
        if (!layout || !(layout->width > 0) || !(layout->height > 0))
            return;
        Place(layout->width, layout->height, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        Vec2 size = {0, 0};
        Place(measure->width, 0, &size);
        *measure->result = size;
    }

private:
    bool Tile() const { return (Styles() & STORE_PRODUCT_STYLE_TILE) != 0; }

    // Scales the art to the card's picture height with its proportions kept: art of 185 x 256
    // becomes 92.5 x 128, or about 144.5 x 200 in the tall style. The division relies on
    // StoreProductCardArtSize never returning a zero height.
    Vec2 PictureSize() const {
        const Vec2  art = StoreProductCardArtSize(m_row);
        const float height = (Styles() & STORE_PRODUCT_STYLE_TALL) ? CARD_PICTURE_HEIGHT_TALL : CARD_PICTURE_HEIGHT;
        return Vec2{height * art.x / art.y, height};
    }

    // Places the children in width x height (y up); with `measured` only
    // measures.
    void Place(float width, float height, Vec2* measured) {
        const FrameId name = FrameGetChild(frameId, STORE_PRODUCT_CHILD_NAME);
        const FrameId picture = FrameGetChild(frameId, STORE_PRODUCT_CHILD_PICTURE);
        const FrameId icon = FrameGetChild(frameId, STORE_PRODUCT_CHILD_ICON);
        const float   gap = FrameGetLineHeight(frameId) / 2;
        const Vec2    pictureSize = PictureSize();
        if (Tile()) {
            // A width of 0 means the caller gave no limit, and the name is then measured at its
            // natural width. A real width is held to at least 1, so a narrow card does not turn
            // into the unlimited case.
            const float nameWidth = width > 0 ? fmaxf(width - 2 * gap, 1) : 0;
            const Vec2  nameSize = name ? FrameMeasure(name, Vec2{nameWidth, 0}) : Vec2{0, 0};
            if (measured) {
                *measured = Vec2{fmaxf(pictureSize.x, nameSize.x) + 2 * gap, pictureSize.y + nameSize.y + 3 * gap};
                return;
            }
            // Since y grows upward, a child's y is the top edge less its height. With a gap of 8
            // and a height of 168, top is 160, a picture of 128 sits at 32 and a name of 16 at 16.
            const float top = height - gap;
            if (picture)
                FrameSetRect(picture, Vec2{gap, top - pictureSize.y}, pictureSize);
            if (name)
                FrameSetRect(name, Vec2{gap, top - pictureSize.y - nameSize.y}, nameSize);
        } else {
            // Runs left to right: icon, picture, name. With a gap of 8 and an icon the picture
            // starts at 8 + 16 + 8 = 32; if it is 128 wide the name starts at 168, and a card 400
            // wide leaves the name 400 - 8 - 168 = 224.
            float x = gap;
            if (icon)
                x += ICON_SIDE + gap;
            const float pictureX = x;
            x += pictureSize.x + gap;
            const float nameWidth = width > 0 ? fmaxf(width - gap - x, 1) : 0;
            const Vec2  nameSize = name ? FrameMeasure(name, Vec2{nameWidth, 0}) : Vec2{0, 0};
            if (measured) {
                // The row is as high as its tallest child plus a gap above and below: a picture of
                // 128 with a gap of 8 gives 144.
                const float tallest = fmaxf(fmaxf(icon ? ICON_SIDE : 0, pictureSize.y), nameSize.y);
                *measured = Vec2{x + nameSize.x + gap, tallest + 2 * gap};
                return;
            }
            const float top = height - gap;
            if (icon)
                FrameSetRect(icon, Vec2{gap, top - ICON_SIDE}, Vec2{ICON_SIDE, ICON_SIDE});
            if (picture)
                FrameSetRect(picture, Vec2{pictureX, top - pictureSize.y}, pictureSize);
            if (name)
                FrameSetRect(name, Vec2{x, top - nameSize.y}, nameSize);
        }
        // The ring covers the whole card and adds nothing to its size. Measuring has already
        // returned above, so this runs only for a real layout.
        if (const FrameId mark = FrameGetChild(frameId, STORE_PRODUCT_CHILD_MARK))
            FrameSetRect(mark, Vec2{0, 0}, Vec2{width, height});
    }

    void SetPicture() {
        const StoreData* data = ConstStoreGet(m_row);
        const FrameId    picture = FrameGetChild(frameId, STORE_PRODUCT_CHILD_PICTURE);
        if (!data || !picture)
            return;
        // The art size over 256 gives the part of the texture to show: 185 x 256 uses 185 / 256,
        // about 0.723, across and all of it down. The same size is passed on as the picture's own,
        // so it has to agree with what PictureSize scales.
        const Vec2    art = StoreProductCardArtSize(m_row);
        HGrMaterial   material = StoreArtMaterialCreate(UiArtName(data->files[0]).c_str(), false);
        const CtlImgTexture record = {material, Vec2{art.x / 256, art.y / 256}, Vec2{0, 0}, art};
        FrameSendMsg(picture, CTL_IMG_MSG_SET_TEXTURE, &record, nullptr);
        // The card keeps no handle of its own. The close must stay after the message, whose record
        // carries the handle.
        HandleCloseSafe(material);
    }

    // Adds or removes the selection ring for the row now shown. Tiles and refused cards are never
    // marked. Repeating the current row keeps the existing ring, and a row that matches no card
    // simply clears it.
    void Mark(uint32_t row) {
        if (Tile() || m_row >= STORE_ROWS)
            return;
        const FrameId mark = FrameGetChild(frameId, STORE_PRODUCT_CHILD_MARK);
        if (row == m_row) {
            if (!mark)
                if (const FrameId ring =
                        FrameCreate(frameId, CARD_MARK_STYLE, STORE_PRODUCT_CHILD_MARK, UiCtlAnimSelectionProc, 0, nullptr)) {
                    FrameSetDepthLayer(ring, CARD_MARK_LAYER);
                    FrameSetMouseFlags(ring, 0, ~0u);
                }
        } else if (mark) {
            FrameDestroy(mark);
        }
        // A new ring gets its rectangle only in Place, so a layout has to follow.
        FrameInvalidateLayout(frameId);
        FrameClearContent(frameId);
    }

    void Pressed() {
        const StoreData* data = ConstStoreGet(m_row);
        if (!data)
            return;
        // The row is copied before the first broadcast, because handlers run inside it and the
        // second broadcast should not depend on the card's state afterwards.
        const uint32_t row = m_row;
        // The category goes out before the product, so listeners can change category before they
        // are told which row to show in it.
        UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{data->category});
        UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{row});
        StorePlaySound();
    }

    uint32_t m_row = STORE_ROW_NONE;
};

//============================================================================
// Product list
//============================================================================

constexpr uint32_t VIEW_STYLE = 0x20300;
// DROP_SMOOTH is the smoothing time of the slide. The smoothed value only approaches 0, so
// anything under DROP_OUT counts as fully out.
constexpr float    DROP_SMOOTH = 0.125f, DROP_OUT = 0.01f;

// Each row's place in its category's list: the list inserts a card equal
// to its first before it, so equal keys are ordered by this place.
struct CategoryPlaces {
    uint8_t place[STORE_ROWS] = {};
    CategoryPlaces() {
        for (unsigned c = 0; c < ConstStoreGetCategoryCount(); ++c) {
            const StoreCategory rows = ConstStoreGetCategory(c);
            uint8_t             at = 0;
            // The last pointer is inclusive and a null first means an empty category. The place
            // advances even for an entry whose row is outside the table, so it stays the position
            // in the category.
            for (const StoreData* const* row = rows.first; row && row <= rows.last; ++row, ++at)
                if ((*row)->id < STORE_ROWS)
                    place[(*row)->id] = at;
        }
    }
};

unsigned CategoryPlace(uint32_t row) {
    // Built on the first call, when two equal keys first have to be told apart, and not during
    // static initialization.
    static const CategoryPlaces s_places;
    return row < STORE_ROWS ? s_places.place[row] : STORE_ROWS;
}

int SortByKey(FrameId a, FrameId b) {
    // A card's child code is its row, as Refill adds it. The result is 1 when a belongs after b:
    // row 0 (key 2) against row 18 (key 0) gives 1, the reverse gives 0. Rows 8 and 19 share key
    // 10, so their places decide.
    const uint32_t rowA = (uint32_t)FrameGetChildCode(a), rowB = (uint32_t)FrameGetChildCode(b);
    const uint32_t keyA = StoreProductSortKey(rowA), keyB = StoreProductSortKey(rowB);
    return keyA != keyB ? keyA > keyB : CategoryPlace(rowA) > CategoryPlace(rowB);
}

// Shows one category at a time and swaps categories out of view. A new category sets m_target to
// 0; OnPreRender moves m_value towards it, refills the list once the view is out, then sets
// m_target to 1 to bring it back. Cart changes skip the slide and refill in place.
class ProductList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        uint32_t      asked = STORE_PRODUCTS_NO_CATEGORY;
        UiMsgBroadcast<UI_MSG_STORE_GET_CATEGORY>(&asked);  // the answer is not kept: the list waits to be shown one
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        if (const FrameId view = FrameCreate(id, VIEW_STYLE, STORE_PRODUCTS_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            CtlViewSetHeader(view, 0, StoreCategoryHeaderProc, 0);
            // Set before any card exists, so every card added later is placed by its key.
            if (const FrameId cards = CtlViewGetPage(view))
                CtlFrameListSetSortHandler(cards, SortByKey);
        }
        // The slide advances only in OnPreRender, so without this subscription the view would stay
        // out and a category change would never be filled in.
        FrameMsgSubscribe(id, FRAME_MSG_PRE_RENDER);
        UiMsgSubscribe<UI_MSG_MISSION_INFO_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_ADDED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_COUNT>(id);
        UiMsgSubscribe<UI_MSG_STORE_CATEGORY_SHOWN>(id);
        UiMsgSubscribe<UI_MSG_STORE_SHOW_PRODUCT>(id);
        UiMsgSubscribe<UI_MSG_STORE_ROWS_REPLACED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The mission message is recognised by its number alone; the cart messages also have to
        // yield their payload. All of them can change what is offered without changing the
        // category, so the player's scroll position is kept.
        if (msgId == (uint32_t)UI_MSG_MISSION_INFO_CHANGED || UiMsgPayload<UI_MSG_STORE_CART_ADDED>(msgId, payload) ||
            UiMsgPayload<UI_MSG_STORE_CART_REMOVED>(msgId, payload) || UiMsgPayload<UI_MSG_STORE_CART_COUNT>(msgId, payload)) {
            Refill(true);
        } else if (msgId == (uint32_t)UI_MSG_STORE_ROWS_REPLACED) {
            Refill(false);
        } else if (const UiMsgStoreCategory* c = UiMsgPayload<UI_MSG_STORE_CATEGORY_SHOWN>(msgId, payload)) {
            // Being told the current category again does nothing, so the view does not slide out
            // and back for it.
            if (c->category != m_category) {
                m_category = c->category;
                // If the view is already on its way out only the category changes. Several changes
                // in a row therefore cost one slide, and the refill uses the last one.
                if (m_target != 0) {
                    m_target = 0;
                    Header(STORE_PRODUCTS_NO_CATEGORY);
                }
            }
        } else if (const UiMsgStoreRow* r = UiMsgPayload<UI_MSG_STORE_SHOW_PRODUCT>(msgId, payload)) {
            // Cards that exist hear this message themselves. The row is remembered for cards made
            // by a later refill, which were not there to hear it.
            m_pending = r->row;
        }
        return 0;
    }
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // A missing, zero, negative or non-finite time step leaves the slide where it is; a NaN
        // would otherwise stick in m_value for good.
        if (isfinite(dt) && dt > 0)
            m_value = MathSmoothDamp(m_value, m_target, &m_velocity, DROP_SMOOTH, dt);
        // Also true on the first frame, when both values are still 0: the view then starts to come
        // in even if no category is known yet, and Refill returns at once.
        if (m_target == 0 && m_value < DROP_OUT) {
            m_target = 1;
            Refill(false);
            if (const FrameId cards = Cards())
                for (FrameId item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); item;) {
                    const int32_t code = FrameGetChildCode(item);
                    // The next card is found before the message is sent, so the walk does not
                    // depend on this card afterwards.
                    const FrameId next = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_NEXT, code, nullptr);
                    // Sent to kept cards as well as new ones, so a ring left from an earlier
                    // product is removed. The code check passes over items that are not product
                    // cards.
                    if (code >= 0 && code < (int32_t)STORE_ROWS)
                        FrameSendMsg(item, STORE_PRODUCT_MSG_MARK, (const void*)(uintptr_t)m_pending, nullptr);
                    item = next;
                }
            if (!FrameIsValid(frameId))
                return;
        }
        Place();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Kept because Place also runs every frame, when no layout message is at hand.
        m_size = Vec2{layout->width, layout->height};
        Place();
    }

private:
    FrameId View() const { return FrameGetChild(frameId, STORE_PRODUCTS_CHILD_VIEW); }
    FrameId Cards() const {
        const FrameId view = View();
        return view ? CtlViewGetPage(view) : 0;
    }
    void Header(uint32_t category) {
        // Recorded even when there is no header to tell. Refill compares against it to avoid
        // repeating the fade.
        m_header = category;
        const FrameId view = View();
        if (const FrameId header = view ? CtlViewGetHeader(view) : 0)
            FrameSendMsg(header, STORE_HEADER_MSG_CATEGORY, (const void*)(uintptr_t)category, nullptr);
    }

    // Brings the cards in line with what the cart offers in the current category, by difference.
    // If rows 5, 7 and 9 are offered and cards 5 and 8 exist, card 8 is removed, 7 and 9 are added
    // and 5 is left alone. After a category change the old category's cards are stale by the same
    // test.
    void Refill(bool keepScroll) {
        if (m_category == STORE_PRODUCTS_NO_CATEGORY)
            return;
        if (m_category >= ConstStoreGetCategoryCount()) {
            LogMsg(LOG_WARNING, "Store: category %u has no rows to list", m_category);
            return;
        }
        const FrameId view = View(), cards = Cards();
        if (!view || !cards)
            return;
        CtlViewScrollData scroll = {};
        // Read before any card is removed or added, since those changes can move the scroll
        // position.
        CtlViewGetVertScroll(view, &scroll);
        // A card shows nothing but its row: the cards of rows still offered
        // stay as they are (picture, mark), those of rows no longer offered
        // go and new rows get theirs at their key's place, which is where a
        // list made anew would put them.
        const StoreCategory  rows = ConstStoreGetCategory(m_category);
        const StoreShopCart* cart = StoreGetCart();
        // Stays all false without a cart or for an empty category, and then every card is removed.
        bool                 offered[STORE_ROWS] = {};
        if (cart && rows.first)
            for (const StoreData* const* at = rows.first; at <= rows.last; ++at)
                if ((*at)->id < STORE_ROWS && cart->IsOffered((*at)->id))
                    offered[(*at)->id] = true;
        bool     listed[STORE_ROWS] = {};
        // Stale codes are gathered first and removed afterwards, because the walk finds the next
        // card from the current one's code. The loop condition stops the walk before this array
        // could overflow.
        int32_t  stale[STORE_ROWS + 1];
        unsigned staleCount = 0;
        int32_t  code = 0;
        for (FrameId item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_FIRST, 0, &code);
             item && staleCount < STORE_ROWS + 1;
             item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            // The range test has to come first: it keeps a foreign code from indexing offered, and
            // treats such an item as stale.
            if (code < 0 || code >= (int32_t)STORE_ROWS || !offered[code])
                stale[staleCount++] = code;
            else
                listed[code] = true;
        }
        for (unsigned i = 0; i < staleCount && FrameIsValid(cards); ++i)
            CtlFrameListRemoveItem(cards, stale[i]);
        if (!keepScroll)
            CtlViewSetVertScrollPos(view, 0);
        bool added = false;
        if (rows.first)
            for (const StoreData* const* at = rows.first; at <= rows.last && FrameIsValid(cards); ++at)
                if ((*at)->id < STORE_ROWS && offered[(*at)->id] && !listed[(*at)->id]) {
                    // The row is passed twice: as the child code, which sorting, marking and the
                    // stale test read, and as the create parameter, from which the card takes its
                    // row.
                    CtlFrameListAddItem(cards, CHILD_STYLE, (int32_t)(*at)->id, StoreProductCardProc, (*at)->id);
                    added = true;
                }
        if (!FrameIsValid(frameId))
            return;
        // Put back only after all removals and additions, and only if there were some; an
        // unchanged list is not touched.
        if (keepScroll && (added || staleCount))
            CtlViewSetVertScrollPos(view, scroll.pos);
        // The header fades in when its category changes, not again on every
        // cart change.
        if (m_header != m_category)
            Header(m_category);
    }

    // The view drops from one root height above into place.
    void Place() {
        const FrameId view = View();
        if (!view)
            return;
        Vec2 root = {0, 0};
        // Frame 0 is the root, and its height is the distance of the slide. With a root height of
        // 600, y is -600 at m_value 0, -300 at 0.5 and 0 at 1.
        FrameGetLayoutInfo(0, nullptr, &root, nullptr, nullptr);
        FrameMoveRect(view, Vec2{STORE_PRODUCTS_X, root.y * m_value - root.y}, m_size);
    }

    uint32_t m_category = STORE_PRODUCTS_NO_CATEGORY;
    uint32_t m_header = STORE_PRODUCTS_NO_CATEGORY;  // the category the header last showed
    // The starting value is no card's row, so marking with it only clears rings.
    uint32_t m_pending = (uint32_t)-1;
    // m_value is the current position of the slide, 0 out and 1 in place; m_target is where it is
    // heading, and m_velocity is carried between frames by the smoothing.
    float    m_value = 0, m_target = 0, m_velocity = 0;
    Vec2     m_size = {0, 0};
};

}  // namespace

// 99 is also the highest key in the table, so an unknown row sorts with the last ones.
uint32_t StoreProductSortKey(uint32_t row) { return row < STORE_ROWS ? s_sortKeys[row] : 99; }

Vec2 StoreProductCardArtSize(uint32_t row) {
    if (row == 54)
        return Vec2{230, 230};
    // Tested before the kind, so row 56 stays square whatever its data says.
    if (row == 56)
        return Vec2{256, 256};
    const StoreData* data = ConstStoreGet(row);
    // Rows 37 to 42 are narrow even without data. A row with no data that is not named here gets
    // the square size, so the result is usable for a refused card too.
    if ((row >= 37 && row <= 42) || (data && (data->kind == 1 || data->kind == 3)))
        return Vec2{185, 256};
    return Vec2{256, 256};
}

// The same lookup the list uses for itself, for callers that hold only its frame; 0 when the view
// does not exist.
FrameId StoreProductListGetCards(FrameId list) {
    const FrameId view = FrameGetChild(list, STORE_PRODUCTS_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t StoreProductListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ProductList>(hdr, payload, reply);
}

int32_t StoreCategoryHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CategoryHeader>(hdr, payload, reply);
}

int32_t StoreProductCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ProductCard>(hdr, payload, reply);
}
