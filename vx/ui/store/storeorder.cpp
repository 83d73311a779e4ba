#include "vx/ui/store/storeorder.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>
#include <stdio.h>

namespace {

constexpr uint32_t STYLE_PRICE = 0x300, STYLE_CAPTION = 0x8300, STYLE_BUTTON = 0x20300, STYLE_TEXT = 0x300;

// Rows from the top as {caption, price}, the price's offset in the record,
// and whether an amount of 0 or less hides the row.
struct TotalsRow {
    int32_t caption, price;
    size_t  offset;
    bool    optional;
};
constexpr TotalsRow s_rows[STORE_ORDER_ROWS] = {
    {7, 2, offsetof(GcStoreOrderRecord, val4), false},
    {6, 1, offsetof(GcStoreOrderRecord, val5), true},
    {5, 0, offsetof(GcStoreOrderRecord, negVal6), true},
    {8, 3, offsetof(GcStoreOrderRecord, val7), true},
    {9, 4, offsetof(GcStoreOrderRecord, val8), false},
};
constexpr TextId s_captions[STORE_ORDER_ROWS] = {34893, 34885, 34880, 34883, 34881};  // children 5 to 9

enum : TextId {
    TEXT_CONFIRM_NUMBER = 34894,
    TEXT_CONFIRM_SHOP = 38394,
    TEXT_CONFIRM_CLOSE = 38393,
};

// STORE_ORDER_MSG_SET's record, copied (its bytes need no alignment); false
// for another message (*answered unset) or none.
bool ReadOrder(uint32_t msgId, const void* payload, bool* answered, GcStoreOrderRecord* order) {
    if (msgId != STORE_ORDER_MSG_SET)
        return false;
    *answered = true;
    if (!ALWAYS(payload))
        return false;
    memcpy(order, payload, sizeof(*order));
    return true;
}

class PriceLabel : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        BaseAnswer();
        if (create && create->createParam)
            Show(*(const StorePriceRecord*)create->createParam);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != STORE_PRICE_MSG_SET)
            return 0;
        *answered = true;
        if (ALWAYS(payload))
            Show(*(const StorePriceRecord*)payload);
        return 1;
    }

private:
    void Show(const StorePriceRecord& record) { CtlTextMlSetCodedText(frameId, StorePriceText(record)); }
};

class OrderTotals : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (int32_t i = 0; i < (int32_t)STORE_ORDER_ROWS; ++i)
            FrameCreate(id, STYLE_PRICE, STORE_ORDER_CHILD_PRICE + i, StorePriceLabelProc, 0, nullptr);
        for (int32_t i = 0; i < (int32_t)STORE_ORDER_ROWS; ++i)
            FrameCreate(id, STYLE_CAPTION, STORE_ORDER_CHILD_CAPTION + i, CtlTextProc,
                        (uintptr_t)TextEncode(s_captions[i]), nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        GcStoreOrderRecord order;
        if (!ReadOrder(msgId, payload, answered, &order))
            return *answered ? 1 : 0;
        const bool shown = order.val3 < STORE_CURRENCIES;
        if (!shown)
            LogMsg(LOG_WARNING, "Store: totals of currency %u are not shown", order.val3);
        for (const TotalsRow& row : s_rows) {
            float amount;
            memcpy(&amount, (const uint8_t*)&order + row.offset, sizeof(amount));
            const bool show = shown && (!row.optional || amount > 0);
            StorePriceRecord record = {};
            if (show)
                record.prices[order.val3] = amount;
            record.currency = shown ? order.val3 : 1;
            const FrameId price = FrameGetChild(frameId, row.price);
            FrameSendMsg(price, STORE_PRICE_MSG_SET, &record, nullptr);
            FrameShow(price, show ? 1 : 0);
            FrameShow(FrameGetChild(frameId, row.caption), show ? 1 : 0);
        }
        FrameInvalidateLayout(frameId);
        return 1;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float spacing = FrameGetLineHeight(frameId) / 2;
        const float column = PriceColumn();
        float       top = layout->height;
        for (const TotalsRow& row : s_rows) {
            const FrameId caption = FrameGetChild(frameId, row.caption), price = FrameGetChild(frameId, row.price);
            if (!FrameIsShown(price))
                continue;
            const float captionWidth = fmaxf(0, layout->width - column - spacing);
            const Vec2  c = FrameMeasure(caption, Vec2{captionWidth, 0}), p = FrameMeasure(price, Vec2{column, 0});
            const float height = fmaxf(c.y, p.y);
            top -= height;
            FrameSetRect(caption, Vec2{0, top}, Vec2{captionWidth, height});
            FrameSetRect(price, Vec2{layout->width - column, top}, Vec2{column, height});
            top -= spacing;
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float spacing = FrameGetLineHeight(frameId) / 2;
        float       width = 0, height = spacing;
        for (const TotalsRow& row : s_rows) {
            const FrameId caption = FrameGetChild(frameId, row.caption), price = FrameGetChild(frameId, row.price);
            if (!FrameIsShown(price))
                continue;
            const Vec2 c = FrameMeasure(caption, Vec2{0, 0}), p = FrameMeasure(price, Vec2{0, 0});
            width = fmaxf(width, c.x + p.x);
            height += fmaxf(c.y, p.y) + spacing;
        }
        *measure->result = Vec2{width + 3 * spacing, height};
    }

private:
    float PriceColumn() const {
        float column = 0;
        for (const TotalsRow& row : s_rows) {
            const FrameId price = FrameGetChild(frameId, row.price);
            if (FrameIsShown(price))
                column = fmaxf(column, FrameMeasure(price, Vec2{0, 0}).x);
        }
        return column;
    }
};

class Confirm : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameCreate(id, STYLE_TEXT, STORE_CONFIRM_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameCreate(id, 0, STORE_CONFIRM_CHILD_TOTALS, StoreOrderTotalsProc, 0, nullptr);
        const TextId buttons[] = {TEXT_CONFIRM_SHOP, TEXT_CONFIRM_CLOSE};
        for (int32_t i = 0; i < 2; ++i)
            if (const FrameId b = FrameCreate(id, STYLE_BUTTON, STORE_CONFIRM_CHILD_SHOP + i, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(b, TextEncode(buttons[i]));
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        GcStoreOrderRecord order;
        if (!ReadOrder(msgId, payload, answered, &order))
            return *answered ? 1 : 0;
        wchar_t number[24];
        swprintf(number, sizeof(number) / sizeof(number[0]), L"%u", order.val2);
        FrameSendMsg(FrameGetChild(frameId, STORE_CONFIRM_CHILD_TEXT), CTL_TEXT_MSG_SET_CODED_TEXT,
                     TextEncodeParams(TEXT_CONFIRM_NUMBER, TEXT_PARAM_STR1, number, 0), nullptr);
        FrameSendMsg(FrameGetChild(frameId, STORE_CONFIRM_CHILD_TOTALS), STORE_ORDER_MSG_SET, &order, nullptr);
        FrameInvalidateLayout(frameId);
        return 1;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId != STORE_CONFIRM_CHILD_SHOP && n->controlId != STORE_CONFIRM_CHILD_CLOSE)
            return;
        StorePlaySound();
        FrameNotify(frameId, n->controlId == STORE_CONFIRM_CHILD_SHOP ? 7 : 6, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float   h = FrameGetLineHeight(frameId);
        const FrameId text = FrameGetChild(frameId, STORE_CONFIRM_CHILD_TEXT);
        const FrameId totals = FrameGetChild(frameId, STORE_CONFIRM_CHILD_TOTALS);
        float         top = layout->height - h / 2;
        const Vec2    t = FrameMeasure(text, Vec2{layout->width, 0});
        top -= t.y;
        FrameSetRect(text, Vec2{0, top}, Vec2{layout->width, t.y});
        const Vec2 s = FrameMeasure(totals, Vec2{layout->width, 0});
        top -= 2.5f * h + s.y;
        FrameSetRect(totals, Vec2{(layout->width - s.x) / 2, top}, Vec2{s.x, s.y});
        const FrameId shop = FrameGetChild(frameId, STORE_CONFIRM_CHILD_SHOP);
        const FrameId close = FrameGetChild(frameId, STORE_CONFIRM_CHILD_CLOSE);
        const Vec2    a = FrameMeasure(shop, Vec2{0, 0}), b = FrameMeasure(close, Vec2{0, 0});
        top -= 2 * h + fmaxf(a.y, b.y);
        const float centre = layout->width / 2;
        FrameSetRect(shop, Vec2{centre - h / 2 - a.x, top}, a);
        FrameSetRect(close, Vec2{centre + h / 2, top}, b);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float h = FrameGetLineHeight(frameId);
        const Vec2  t = FrameMeasure(FrameGetChild(frameId, STORE_CONFIRM_CHILD_TEXT), Vec2{measure->width, 0});
        const Vec2  s = FrameMeasure(FrameGetChild(frameId, STORE_CONFIRM_CHILD_TOTALS), Vec2{measure->width, 0});
        const Vec2  a = FrameMeasure(FrameGetChild(frameId, STORE_CONFIRM_CHILD_SHOP), Vec2{0, 0});
        *measure->result = Vec2{measure->width, h / 2 + t.y + 2 * h + s.y + 2 * h + a.y + h};
    }
};

// The status pictures live from the first status line to the last.
class StatusLine : public UiCtlBase {
public:
    StatusLine() {
        if (!s_users++)
            s_pictures = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, STATUS_TEX_OP, STATUS_FLAGS, Coord2u{32, 32},
                                                     Coord2u{64, 64}, UiArtName(STORE_STATUS_ART).c_str(),
                                                     STATUS_PICTURES);
    }
    ~StatusLine() override {
        if (!--s_users && s_pictures) {
            HandleClose(s_pictures);
            s_pictures = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameCreate(id, STYLE_TEXT, STORE_STATUS_CHILD_PICTURE, CtlImageListProc, 0, nullptr);
        FrameCreate(id, STYLE_TEXT, STORE_STATUS_CHILD_CAPTION, CtlTextProc,
                    (uintptr_t)TextEncode(create ? (TextId)create->createParam : 0), nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != STORE_STATUS_MSG_SET)
            return 0;
        *answered = true;
        CtlImageListSet(FrameGetChild(frameId, STORE_STATUS_CHILD_PICTURE), s_pictures,
                        payload ? STATUS_ACCEPTED : STATUS_REFUSED);
        return 1;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId picture = FrameGetChild(frameId, STORE_STATUS_CHILD_PICTURE);
        const FrameId caption = FrameGetChild(frameId, STORE_STATUS_CHILD_CAPTION);
        const float   gap = FrameGetLineHeight(frameId) / 2;
        const Vec2    p = PictureSize();
        FrameSetRect(picture, Vec2{0, (layout->height - p.y) / 2}, p);
        const float left = p.x + gap;
        FrameSetRect(caption, Vec2{left, 0}, Vec2{fmaxf(0, layout->width - left), layout->height});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Vec2 p = PictureSize();
        const Vec2 c = FrameMeasure(FrameGetChild(frameId, STORE_STATUS_CHILD_CAPTION), Vec2{0, 0});
        *measure->result = Vec2{p.x + FrameGetLineHeight(frameId) / 2 + c.x, fmaxf(p.y, c.y)};
    }

private:
    static Vec2 PictureSize() { return s_pictures ? FrameImageListGetImageDims(s_pictures) : Vec2{32, 32}; }

    static constexpr uint32_t STATUS_TEX_OP = 7, STATUS_FLAGS = 26, STATUS_PICTURES = 4;
    static constexpr int32_t  STATUS_ACCEPTED = 3, STATUS_REFUSED = 1;
    static inline unsigned        s_users = 0;
    static inline HFrameImageList s_pictures = nullptr;
};

class Badge : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const TextId text = create && create->createParam ? BADGE_TEXT_SET : BADGE_TEXT_UNSET;
        if (const FrameId caption = FrameCreate(frameId, BADGE_STYLE_CAPTION, 0, CtlTextProc,
                                                (uintptr_t)TextEncode(text), nullptr))
            FrameSetTextStyle(caption, BADGE_TEXT_STYLE);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            FrameAddArt(frameId, {0, 0, paint->width, paint->height}, UiArtName(STORE_BADGE_ART).c_str(),
                        {BADGE_SIDE, BADGE_SIDE}, {0, 0}, {(float)BADGE_SIDE, (float)BADGE_SIDE}, UI_ART_TEX_OP,
                        BADGE_STAGE_FLAGS, BADGE_LAYER, nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            FrameSetRect(FrameGetChild(frameId, 0), Vec2{BADGE_MARGIN, BADGE_MARGIN},
                         Vec2{fmaxf(0, layout->width - 2 * BADGE_MARGIN), fmaxf(0, layout->height - 2 * BADGE_MARGIN)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        *measure->result = Vec2{(float)BADGE_SIDE, (float)BADGE_SIDE};
    }

private:
    static constexpr TextId   BADGE_TEXT_SET = 80522, BADGE_TEXT_UNSET = 88096;
    static constexpr uint32_t BADGE_STYLE_CAPTION = 0x24000, BADGE_STAGE_FLAGS = 26, BADGE_SIDE = 128;
    static constexpr int32_t  BADGE_TEXT_STYLE = 8;
    static constexpr unsigned BADGE_LAYER = 7;
    static constexpr float    BADGE_MARGIN = 5;
};

class PagePanel : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || (paint->layerFlags & 3) != 3)
            return;
        const uint32_t art = (ClassFlags() & STORE_PANEL_CLASS_ALT) ? STORE_PANEL_ART_ALT : STORE_PANEL_ART;
        // The border reaches past the frame: 13 left, 16 below, 11 right, 26 above.
        FrameAddArtNineGridEven(frameId, {-13, -16, paint->width + 11, paint->height + 26}, UiArtName(art).c_str(),
                                {128, 128}, UI_ART_TEX_OP, PANEL_STAGE_FLAGS, PANEL_LAYER, nullptr);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {5, 5, 5, 5}); }

private:
    static constexpr uint32_t PANEL_STAGE_FLAGS = 26;
    static constexpr unsigned PANEL_LAYER = 7;
};

}  // namespace

void StorePlaySound() { UiPlaySound(UiArtName(STORE_SOUND_CLICK).c_str(), 0); }

int32_t StorePriceLabelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PriceLabel, CtlTextMlProc>(hdr, payload, reply);
}

int32_t StoreOrderTotalsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<OrderTotals>(hdr, payload, reply);
}

int32_t StoreConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Confirm>(hdr, payload, reply);
}

int32_t StoreStatusLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StatusLine>(hdr, payload, reply);
}

int32_t StoreBadgeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Badge>(hdr, payload, reply);
}

int32_t StorePagePanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PagePanel>(hdr, payload, reply);
}
