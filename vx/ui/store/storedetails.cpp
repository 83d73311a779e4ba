/*
 * Shows one store row at a time: its text, picture, price, skill list and the buttons that put it
 * in the cart. STORE_DETAILS_MSG_SHOW picks the row, and Show then refills the child controls and
 * asks for a new layout. Cart messages run Show again for the same row, while replacement messages
 * can move the panel to another. The row's kind decides between a stacked arrangement and a row of
 * controls along the bottom, and OnLayout and OnMeasure have to agree on it. Two free functions
 * map a text link to a page and a row to its variant for a region.
 */
#include "vx/ui/store/storedetails.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/conststore.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/store/storeskills.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>

namespace {

constexpr TextId TEXT_ADD = 32948, TEXT_PHONE = 71948, TEXT_SKILLS = 54218;
constexpr TextId TEXT_NEEDS_CAMPAIGN = 78980, TEXT_NEEDS_FIRST = 57695, TEXT_NEEDS_MATCHING = 78935,
                 TEXT_UNAVAILABLE = 54242;
constexpr uint32_t BUTTON_STYLE = 0x20302, TOGGLE_STYLE = 0x8301, CHILD_STYLE = 0x300, REASON_STYLE = 0x301;
constexpr uint32_t REASON_COLOUR = 0xFFFC423B;
constexpr int32_t  DETAILS_FONT = 7;
constexpr int32_t  SKILLS_DEPTH_LAYER = 1;
constexpr float    PICTURE_SIDE = 128, TEXT_INSET = 30, TOGGLE_GAP = 25;
constexpr uint32_t PICTURE_TEX_OP = 7;
// At this rate the texture comes round once in 100 seconds.
constexpr float    SCROLL_RATE = 0.01f;  // texture units a second
constexpr uint32_t ROW_SALE_HALF = 63;

// The name of the campaign a reason-4 row needs.
TextId CampaignName(uint32_t row) {
    switch (row) {
    case 51: return 32950;
    case 52: return 51655;
    case 53: return 71951;
    // A row not listed still yields a text id, so UpdateButtons has something to insert into its
    // sentence.
    default: return 82763;
    }
}

// Shared by every panel: the picture rotation's texture offset.
float s_textureOffset = 0;

// Starts without a row: m_row is STORE_ROW_NONE until the first Show, and the buttons, the links
// and the store messages do nothing until then. Layout and measuring still run in that state and
// treat the panel as kind 0.
class Details : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The children are made once here; later they are shown, hidden or refilled and found
        // again by their codes.
        const FrameId id = frameId;
        UiCtlBtnCreate(id, BUTTON_STYLE, STORE_DETAILS_CHILD_ADD, TEXT_ADD);
        UiCtlBtnCreate(id, BUTTON_STYLE, STORE_DETAILS_CHILD_PHONE, TEXT_PHONE);
        FrameCreate(id, CHILD_STYLE | FRAME_STYLE_HIDDEN, STORE_DETAILS_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        if (const FrameId reason = FrameCreate(id, REASON_STYLE, STORE_DETAILS_CHILD_REASON, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(reason, DETAILS_FONT);
            CtlTextSetColor(reason, REASON_COLOUR);
        }
        const StoreShopCart* cart = StoreGetCart();
        // A local record whose address goes to the label as its creation parameter, so the pointer
        // is good only while FrameCreate runs. Show sends the real prices later.
        StorePriceRecord     none = {{0, 0, 0, 0}, cart ? cart->GetCurrency() : 0, 0};
        if (const FrameId price =
                FrameCreate(id, CHILD_STYLE, STORE_DETAILS_CHILD_PRICE, StorePriceLabelProc, (uintptr_t)&none, nullptr))
            FrameSetTextStyle(price, DETAILS_FONT);
        for (int32_t badge = 0; badge < 2; ++badge)
            FrameCreate(id, CHILD_STYLE | FRAME_STYLE_HIDDEN, STORE_DETAILS_CHILD_BADGE + badge, StoreBadgeProc,
                        (uintptr_t)badge, nullptr);
        FrameCreate(id, CHILD_STYLE, STORE_DETAILS_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        if (const FrameId toggle = UiCtlBtnCreate(id, TOGGLE_STYLE, STORE_DETAILS_CHILD_TOGGLE, TEXT_SKILLS))
            FrameShow(toggle, 0);
        if (const FrameId skills =
                FrameCreate(id, CHILD_STYLE | FRAME_STYLE_HIDDEN, STORE_DETAILS_CHILD_SKILLS, StoreSkillListProc, 0,
                            nullptr)) {
            // The dialog class brings the close notice that OnNotify turns into hiding the list.
            // The list has a depth layer of its own because OnLayout puts it across the other
            // children.
            FrameAddClass(skills, UiCtlDlgProc, UI_DLG_STYLE_CLOSE);
            FrameSetDepthLayer(skills, SKILLS_DEPTH_LAYER);
        }
        UiMsgSubscribe<UI_MSG_STORE_CART_ADDED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_STORE_CART_COUNT>(id);
        UiMsgSubscribe<UI_MSG_STORE_ROW_REPLACED>(id);
        UiMsgSubscribe<UI_MSG_STORE_ROWS_REPLACED>(id);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != STORE_DETAILS_MSG_SHOW)
            return 0;
        *answered = true;
        // The payload is the row number itself and not a pointer. It is compared at full width
        // before being narrowed, so on a 64-bit build a value such as 0x100000005 is refused
        // instead of passing as row 5.
        const uintptr_t row = (uintptr_t)payload;
        if (row >= STORE_ROWS || !ConstStoreGet((unsigned)row)) {
            LogMsg(LOG_WARNING, "Store: details refused row %u", (unsigned)row);
            // The message counts as answered even when the row is refused; the row shown before
            // stays.
            return 0;
        }
        Show((uint32_t)row);
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (m_row == STORE_ROW_NONE)
            return 0;
        // The sale marks, the block reason and the phone offer are all asked of the cart, so any
        // change in it shows the same row afresh.
        if (msgId == (uint32_t)UI_MSG_STORE_CART_ADDED || msgId == (uint32_t)UI_MSG_STORE_CART_REMOVED ||
            msgId == (uint32_t)UI_MSG_STORE_CART_COUNT)
            Show(m_row);
        else if (const UiMsgStoreReplaced* replaced = UiMsgPayload<UI_MSG_STORE_ROW_REPLACED>(msgId, payload)) {
            // Replacements of other rows don't concern this panel. A new row outside the table is
            // ignored, since Show expects one that exists.
            if (replaced->oldRow == m_row && replaced->newRow < STORE_ROWS)
                Show(replaced->newRow);
        } else if (msgId == (uint32_t)UI_MSG_STORE_ROWS_REPLACED) {
            const uint32_t row = StoreDetailsRegionalRow(m_row, StoreGetRegion());
            // The same row comes back when it already suits the region or has no variant for it,
            // and then the panel is left as it is.
            if (row != m_row)
                Show(row);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case STORE_DETAILS_CHILD_ADD:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && m_row != STORE_ROW_NONE)
                AddToCart();
            break;
        case STORE_DETAILS_CHILD_PHONE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && m_row != STORE_ROW_NONE) {
                if (StoreShopCart* cart = StoreGetCart())
                    cart->SetPhoneRow(m_row);
                StorePlaySound();
            }
            break;
        case STORE_DETAILS_CHILD_TOGGLE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                const FrameId skills = Child(STORE_DETAILS_CHILD_SKILLS);
                FrameShow(skills, !FrameIsShown(skills));
                FrameInvalidateLayout(frameId);
                StorePlaySound();
            }
            break;
        case STORE_DETAILS_CHILD_SKILLS:
            if (n->notifyId == FRAME_NOTIFY_CLOSE) {
                // The list is hidden and the toggle unchecked together, so the two agree. Its
                // contents are not cleared, which fits m_listRow: the next toggle shows the same
                // names.
                FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), 0);
                CtlBtnSetChecked(Child(STORE_DETAILS_CHILD_TOGGLE), false);
                if (n->notifyParam)
                    *(uint32_t*)n->notifyParam = 1;
                Answer(1);
            }
            break;
        case STORE_DETAILS_CHILD_TEXT:
            // The notice carries the number of the link within the text, which StoreDetailsLinkUrl
            // reads together with the row.
            if (n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR && m_row != STORE_ROW_NONE)
                OpenLink((uint32_t)n->notifyData);
            break;
        default:
            break;
        }
    }
    void OnTiming(const void* payload) override {
        const float* times = (const float*)payload;
        // A missing, negative or NaN time becomes 0, and the offset then stays where it is.
        const float  dt = times && times[0] > 0 ? times[0] : 0;
        if (!(dt > 0))
            return;
        // Kept below 1, since a whole turn brings a repeating texture back to its start: 0.995
        // after one more second is 1.005, stored as 0.005. Without the wrap the value would grow
        // and lose precision.
        s_textureOffset = fmodf(s_textureOffset + SCROLL_RATE * dt, 1.0f);
        ApplyRotation();
    }
    // Kind 1 scrolls its picture's texture by the shared offset.
    void ApplyRotation() {
        const StoreData* data = m_row < STORE_ROWS ? ConstStoreGet(m_row) : nullptr;
        if (!data || data->kind != 1)
            return;
        // An identity matrix with the offset in the last column of its first row, so just the
        // first texture coordinate moves. Both structures are locals and live only for the length
        // of the send.
        CtlImgTexTransform shift = {0, {{1, 0, 0, s_textureOffset}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        const CtlImgTransforms transforms = {1, &shift};
        FrameSendMsg(Child(STORE_DETAILS_CHILD_PICTURE), CTL_IMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
    }
    // Heights are counted from the bottom edge, so top starts at the panel's height and falls as
    // children are placed. With a height of 400, a line of 20 and a text 100 high, kind 0 has an
    // inset of 10 and puts the text at 290, reaching up to 390.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const StoreData* data = m_row < STORE_ROWS ? ConstStoreGet(m_row) : nullptr;
        const float      W = layout->width, H = layout->height, L = FrameGetLineHeight(frameId), half = L / 2;
        const uint32_t   kind = data ? data->kind : 0;
        const float      textWidth = fmaxf(W - TEXT_INSET, 0);
        const FrameId    text = Child(STORE_DETAILS_CHILD_TEXT);
        const Vec2       textSize = FrameMeasure(text, Vec2{textWidth, 0});
        const float      inset = kind == 0 ? half : 0;
        float            top = H - inset;
        FrameSetRect(text, Vec2{inset, top - textSize.y}, Vec2{textWidth, textSize.y});
        top -= textSize.y;
        const int32_t row[] = {STORE_DETAILS_CHILD_ADD, STORE_DETAILS_CHILD_PHONE, STORE_DETAILS_CHILD_REASON,
                               STORE_DETAILS_CHILD_PRICE, STORE_DETAILS_CHILD_BADGE, STORE_DETAILS_CHILD_BADGE + 1};
        if (kind == 3) {
            // Kind 3 in numbers, with the same 400, 20 and 100 but no inset: top is 300, then 275
            // after the gap. A toggle 20 high sits at 255, top becomes 245, and the picture takes
            // 117 to 245.
            top -= TOGGLE_GAP;
            const FrameId toggle = Child(STORE_DETAILS_CHILD_TOGGLE);
            const Vec2    t = FrameMeasure(toggle, Vec2{0, 0});
            FrameSetRect(toggle, Vec2{0, top - t.y}, t);
            top -= t.y + half;
            FrameSetRect(Child(STORE_DETAILS_CHILD_PICTURE), Vec2{0, top - PICTURE_SIDE},
                         Vec2{PICTURE_SIDE, PICTURE_SIDE});
            // Beside the picture, a column of the buttons, the price and the badges.
            const float x = PICTURE_SIDE + half;
            float       y = top;
            const int32_t column[] = {STORE_DETAILS_CHILD_ADD, STORE_DETAILS_CHILD_PHONE, STORE_DETAILS_CHILD_PRICE,
                                      STORE_DETAILS_CHILD_BADGE, STORE_DETAILS_CHILD_BADGE + 1};
            for (int32_t code : column) {
                const FrameId f = Child(code);
                // A hidden child takes neither height nor gap, so the column closes up.
                if (!FrameIsShown(f))
                    continue;
                const Vec2 s = FrameMeasure(f, Vec2{fmaxf(W - x, 0), 0});
                FrameSetRect(f, Vec2{x, y - s.y}, s);
                y -= s.y + half;
            }
            const FrameId reason = Child(STORE_DETAILS_CHILD_REASON);
            // The reason goes under whichever ends lower, the picture or the column. With the
            // picture's bottom at 117 and a column that has come down to 210, it starts at 107 and
            // runs down from there.
            const float   below = fminf(top - PICTURE_SIDE, y) - half;
            const Vec2    r = FrameMeasure(reason, Vec2{textWidth, 0});
            FrameSetRect(reason, Vec2{0, below - r.y}, Vec2{textWidth, r.y});
            const FrameId skills = Child(STORE_DETAILS_CHILD_SKILLS);
            // Centred over the panel with a tenth free on each side, whether or not it is shown at
            // the moment.
            FrameSetRect(skills, Vec2{W * 0.1f, H * 0.1f}, Vec2{W * 0.8f, H * 0.8f});
            return;
        }
        if (kind == 1) {
            const FrameId picture = Child(STORE_DETAILS_CHILD_PICTURE);
            const Vec2    p = FrameMeasure(picture, Vec2{W, 0});
            FrameSetRect(picture, Vec2{0, top - p.y}, Vec2{fminf(p.x, W), p.y});
        }
        // The buttons, reason, price and badges in a row along the bottom:
        // from the right for kind 0, from the left otherwise.
        float x = kind == 0 ? W - inset : 0;
        for (int32_t i = 0; i < (int32_t)(sizeof(row) / sizeof(row[0])); ++i) {
            // Kind 0 fills from the right, so the list is read backwards: index 0 takes the last
            // of the six codes. The Add button ends up leftmost either way, and the order from
            // left to right is the same for both directions.
            const int32_t code = kind == 0 ? row[sizeof(row) / sizeof(row[0]) - 1 - (size_t)i] : row[i];
            const FrameId f = Child(code);
            if (!FrameIsShown(f))
                continue;
            const Vec2 s = FrameMeasure(f, Vec2{0, 0});
            if (kind == 0) {
                FrameSetRect(f, Vec2{x - s.x, inset}, s);
                x -= s.x + half;
            } else {
                FrameSetRect(f, Vec2{x, 0}, s);
                x += s.x + half;
            }
        }
    }
    // The height asked for here has to leave room for what OnLayout places, so a change to a gap
    // or an inset there belongs here too.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const StoreData* data = m_row < STORE_ROWS ? ConstStoreGet(m_row) : nullptr;
        const uint32_t   kind = data ? data->kind : 0;
        const float      L = FrameGetLineHeight(frameId), half = L / 2, width = measure->width;
        float height = FrameMeasure(Child(STORE_DETAILS_CHILD_TEXT), Vec2{fmaxf(width - TEXT_INSET, 0), 0}).y;
        float buttons = 0;
        const int32_t bottom[] = {STORE_DETAILS_CHILD_ADD, STORE_DETAILS_CHILD_PHONE, STORE_DETAILS_CHILD_PRICE,
                                  STORE_DETAILS_CHILD_REASON};
        // Kind 3 stacks its controls, so their heights add up with half a line after each;
        // otherwise they share one row and the tallest counts. Heights of 25 and 20 with a line of
        // 20 give 65 stacked and 25 in a row.
        for (int32_t code : bottom) {
            const FrameId f = Child(code);
            if (FrameIsShown(f))
                buttons = kind == 3 ? buttons + FrameMeasure(f, Vec2{0, 0}).y + half
                                    : fmaxf(buttons, FrameMeasure(f, Vec2{0, 0}).y);
        }
        if (kind == 3) {
            const float toggle = FrameMeasure(Child(STORE_DETAILS_CHILD_TOGGLE), Vec2{0, 0}).y;
            // The column stands beside the picture, so the taller of the two counts. A text of
            // 100, a toggle of 20, a line of 20 and controls of 65 give 100 + 25 + 20 + 10 + 128 +
            // 40 = 323.
            height += TOGGLE_GAP + toggle + half + fmaxf(buttons, PICTURE_SIDE) + 2 * L;
        } else {
            if (kind == 1)
                height += FrameMeasure(Child(STORE_DETAILS_CHILD_PICTURE), Vec2{width, 0}).y + half;
            // The extra line for kind 0 covers its half-line inset at the top and at the bottom.
            height += half + buttons + (kind == 0 ? L : 0);
        }
        *measure->result = Vec2{width, height};
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    void Show(uint32_t row) {
        const StoreData* data = ConstStoreGet(row);
        if (!ALWAYS(data))
            return;
        // Set before the helpers run, because UpdateButtons and ApplyRotation read m_row instead
        // of taking the row.
        m_row = row;
        UpdateButtons();
        StoreShopCart* cart = StoreGetCart();
        StorePriceRecord price = {{0, 0, 0, 0}, cart ? cart->GetCurrency() : 0, 0};
        StoreGetPrices(row, price.prices);
        // regular stays 0 unless the cart marks the row. The currency is checked first because it
        // indexes the price array.
        if (cart && cart->IsMarked(row, false) && price.currency < STORE_CURRENCIES) {
            // For other marked rows the regular price is derived from the price already read. Row
            // 63 works the other way: the price read is the regular one, and the lower prices come
            // from StoreGetHalfPrices.
            if (row != ROW_SALE_HALF)
                price.regular = StoreGetRegularPrice(price.currency, price.prices[price.currency]);
            else if (cart->IsMarked(row, true)) {
                // Must come before the next call, which overwrites the array this price is read
                // from.
                price.regular = price.prices[price.currency];
                StoreGetHalfPrices(row, price.prices);
            }
        }
        FrameShow(Child(STORE_DETAILS_CHILD_BADGE), 0);
        FrameShow(Child(STORE_DETAILS_CHILD_BADGE + 1), 0);
        FrameSendMsg(Child(STORE_DETAILS_CHILD_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
        for (unsigned i = 0; i < 4; ++i)
            m_fileLoaded[i] = StoreFileRequest(data->files[i], false) == 1;
        // Applies the current shared offset at once instead of waiting for the next timing
        // message.
        ApplyRotation();
        const FrameId text = Child(STORE_DETAILS_CHILD_TEXT), picture = Child(STORE_DETAILS_CHILD_PICTURE);
        const FrameId toggle = Child(STORE_DETAILS_CHILD_TOGGLE);
        if (data->kind == 0 || data->kind == 1) {
            // The trailing 0 ends the parameter list. The numbers are files[1], files[2] and
            // files[3] in that order; kind 3 below numbers its parameters differently.
            CtlTextMlSetCodedText(text, TextEncodeParams(data->descriptionText, TEXT_PARAM_NUM1, data->files[1],
                                                         TEXT_PARAM_NUM1 + 1, data->files[2], TEXT_PARAM_NUM1 + 2,
                                                         data->files[3], TEXT_PARAM_CODED1,
                                                         TextEncode(data->shortNameText), 0));
            FrameShow(toggle, 0);
            FrameShow(picture, 0);
        } else if (data->kind == 3) {
            // The list depends on the row alone: shown again for a cart
            // change, it keeps its decoded and sorted names.
            if (m_listRow != row) {
                // Cleared first, so that the text says 0 and not the previous row's counts if the
                // list writes no reply.
                m_counts = {0, 0};
                FrameSendMsg(Child(STORE_DETAILS_CHILD_SKILLS), STORE_SKILLS_MSG_SHOW, (const void*)(uintptr_t)row,
                             &m_counts);
                m_listRow = row;
            }
            const StoreSkillCounts counts = m_counts;
            // The third number is the sum and the next two its parts: a core of 10 and an own of 5
            // are passed as 15, 10, 5. files[3] therefore moves to the sixth place, and the
            // description texts of this kind depend on that numbering.
            CtlTextMlSetCodedText(
                text, TextEncodeParams(data->descriptionText, TEXT_PARAM_NUM1, data->files[1], TEXT_PARAM_NUM1 + 1,
                                       data->files[2], TEXT_PARAM_NUM1 + 2, counts.core + counts.own,
                                       TEXT_PARAM_NUM1 + 3, counts.core, TEXT_PARAM_NUM1 + 4, counts.own,
                                       TEXT_PARAM_NUM1 + 5, data->files[3], TEXT_PARAM_CODED1,
                                       TextEncode(data->shortNameText), 0));
            // Show ends by hiding the skill list, so the toggle has to go back to unchecked with
            // it.
            CtlBtnSetChecked(toggle, false);
            FrameShow(toggle, 1);
            // No material is asked for when files[3] is 0, yet the picture is still shown at its
            // fixed size. The handle obtained here is closed once the picture has been given it,
            // so repeated shows don't pile up open handles.
            HGrMaterial material = data->files[3] ? UiArtFileMaterial(data->files[3], PICTURE_TEX_OP) : nullptr;
            CtlImgSetTexture(picture, material, Vec2{PICTURE_SIDE, PICTURE_SIDE}, Vec2{1, 1}, Vec2{0, 0});
            HandleCloseSafe(material);
            FrameShow(picture, 1);
        }
        FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), 0);
        FrameInvalidateLayout(frameId);
        // Subscribed here and not in OnCreate, so a panel that has never shown a row gets no
        // timing messages through this class.
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
    }

    void UpdateButtons() {
        const StoreShopCart* cart = StoreGetCart();
        // Without the store window's cart nothing can be bought.
        const uint32_t reason = cart ? cart->GetBlockReason(m_row) : STORE_BLOCK_UNAVAILABLE;
        FrameEnable(Child(STORE_DETAILS_CHILD_ADD), reason == STORE_BLOCK_NONE);
        const FrameId phone = Child(STORE_DETAILS_CHILD_PHONE);
        FrameEnable(phone, reason == STORE_BLOCK_NONE);
        // The phone button depends on two answers: IsOffered decides whether it is seen, and the
        // block reason whether it can be pressed.
        FrameShow(phone, cart && cart->IsOffered(m_row));
        FrameShow(Child(STORE_DETAILS_CHILD_PRICE), reason == STORE_BLOCK_NONE);
        const FrameId text = Child(STORE_DETAILS_CHILD_REASON);
        // A row already in the cart gets no explanation even when it is blocked; its Add button is
        // just disabled. The same goes for a missing cart, so the switch below runs only with a
        // cart present.
        if (reason == STORE_BLOCK_NONE || !cart || cart->CountOf(m_row) != 0) {
            FrameShow(text, 0);
            return;
        }
        switch (reason) {
        case STORE_BLOCK_NEEDS_CAMPAIGN: CtlTextSetCodedText(text, TextEncode(TEXT_NEEDS_CAMPAIGN)); break;
        case STORE_BLOCK_NEEDS_FIRST: CtlTextSetCodedText(text, TextEncode(TEXT_NEEDS_FIRST)); break;
        case STORE_BLOCK_NEEDS_MATCHING:
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_NEEDS_MATCHING, TEXT_PARAM_CODED1,
                                                       TextEncode(CampaignName(m_row)), 0));
            break;
        // Any other block reason, including ones added later, falls back to the general text.
        default: CtlTextSetCodedText(text, TextEncode(TEXT_UNAVAILABLE)); break;
        }
        FrameShow(text, 1);
    }

    void AddToCart() {
        const StoreData* data = ConstStoreGet(m_row);
        StoreShopCart*   cart = StoreGetCart();
        if (!data || !cart)
            return;
        // The text's place and size are taken before the cart changes, since a cart-added message
        // runs Show and can alter the layout.
        const FrameId text = Child(STORE_DETAILS_CHILD_TEXT);
        Vec2          size = {0, 0};
        FrameGetLayoutInfo(text, nullptr, &size, nullptr, nullptr);
        const Vec2              at = FrameMapPoint(text, Vec2{0, 0}, 0);
        const StoreDetailsAdded added = {data->files[0], at.x, at.y, size.x, size.y};
        // Kept in a local because the check after Add must not read a member of a panel that may
        // have been destroyed by then.
        const FrameId           id = frameId;
        // The parent is told before the row goes into the cart. The record lies on the stack, so a
        // receiver must copy whatever it needs after the call.
        FrameNotify(id, STORE_DETAILS_NOTIFY_ADDED, (uintptr_t)&added, 0);
        cart->Add(m_row);
        if (FrameIsValid(id))
            UpdateButtons();
        StorePlaySound();
    }

    void OpenLink(uint32_t link) {
        const int url = StoreDetailsLinkUrl(m_row, link, LinksGet<UiLinks>().gcGetTerritory());
        StorePlaySound();
        // The click sound has already played, so a link without a page is heard but opens nothing.
        if (url == URL_ID_NONE)
            return;
        wchar_t address[256];
        // The address is built just to find out whether there is one; the page itself is opened by
        // its id.
        UrlBuild(url, L"", 256, address);
        if (!address[0]) {
            LogMsg(LOG_WARNING, "Store: page %d has no address", url);
            return;
        }
        UiOpenUrlById(url);
    }

    uint32_t         m_row = STORE_ROW_NONE;
    bool             m_fileLoaded[4] = {};
    uint32_t         m_listRow = STORE_ROW_NONE;  // the row the skill list holds
    // The reply for m_listRow, kept because the list is not asked again while the row stays the
    // same.
    StoreSkillCounts m_counts = {0, 0};
};

}  // namespace

int32_t StoreDetailsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Details>(hdr, payload, reply);
}

// The territory matters for link 1 alone and the row for links 2 and 3. An unlisted combination
// gives URL_ID_NONE, which OpenLink takes as nothing to open.
int StoreDetailsLinkUrl(uint32_t row, uint32_t link, int territory) {
    if (link == 1)
        return territory == 2 ? 49 : 48;
    if (link == 2) {
        switch (row) {
        case 58: return 41;
        case 59: return 42;
        case 60: return 43;
        case 61: return 40;
        case 62: return 44;
        default: break;
        }
        // The ranges include both ends: row 86 gives 50, rows 87 to 89 give 51, row 90 gives 50
        // again and row 100 gives no page.
        if ((row >= 68 && row <= 86) || (row >= 90 && row <= 99))
            return 50;
        if (row >= 87 && row <= 89)
            return 51;
        return URL_ID_NONE;
    }
    // Rows 58 and 59 share a page here though link 2 gives them separate ones, and row 61 has a
    // page for link 2 but none for this link.
    if (link == 3) {
        switch (row) {
        case 58:
        case 59: return 46;
        case 60: return 45;
        case 62: return 47;
        default: return URL_ID_NONE;
        }
    }
    return URL_ID_NONE;
}

// Returns a row in every case: the region's variant of the same product if one is found, otherwise
// the row passed in, even when that is out of range.
uint32_t StoreDetailsRegionalRow(uint32_t row, unsigned region) {
    const StoreData* shown = row < STORE_ROWS ? ConstStoreGet(row) : nullptr;
    // A row already of this region needs no search. One with variant 0 is still looked up, as its
    // category may hold a row made for the region.
    if (!shown || shown->variant == region)
        return row;
    const StoreCategory list = ConstStoreGetCategory(shown->category);
    if (!list.first || !list.last)
        return row;
    const uint32_t product = StoreRowGetProductId(row);
    // last points at the final entry itself, hence the <=. Variant 0 is accepted for any region,
    // and the first entry in list order that also has the same product id is taken.
    for (const StoreData* const* r = list.first; r <= list.last; ++r)
        if ((*r)->variant == region || (*r)->variant == 0)
            if (StoreRowGetProductId((*r)->id) == product)
                return (*r)->id;
    // No variant of the product: the shown row stays (rather than another
    // product of the list, or nothing).
    LogMsg(LOG_WARNING, "Store: row %u has no variant for region %u", row, region);
    return row;
}
