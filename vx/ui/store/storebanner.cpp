/*
 * Shows an advertisement strip as one frame built from child frames, and draws the link button
 * that two of its kinds carry. The kind in the create parameter picks a row of a table, and
 * creation makes the texts and the link to suit it. Layout keeps no record of that choice: it
 * looks the children up by code and places what it finds. Measuring and layout both start from the
 * size of the picture child, so every kind has one. A press is handled by the banner itself and
 * passed to its parent.
 */
#include "vx/ui/store/storebanner.h"

#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

struct Kind {
    uint32_t picture;  // 0: none
    TextId   title;    // 0: none
    TextId   body;
};
// The index is the kind. Kind 3 has no picture id, yet its picture child is still made and
// measured, with a null material. A title of 0 leaves out the title child; kind 0 gets no texts at
// all.
constexpr Kind s_kinds[STORE_BANNER_KINDS] = {
    {337049, 0, 0},          {341300, 78769, 78771}, {347722, 80948, 80949}, {0, 78770, 78772},
    {352364, 0, 88095},      {353690, 0, 88928},     {354847, 0, 89037},     {357498, 0, 90035},
    {361133, 0, 92286},      {373561, 0, 92295},     {353690, 93367, 92304}, {368340, 0, 93056},
    {375812, 0, 94066},      {365004, 0, 94706},     {369093, 0, 94706},     {369569, 0, 94706},
    {369567, 94703, 94699},  {369559, 94704, 94699}, {369565, 94705, 94699}, {369563, 0, 96305},
    {369561, 0, 97690},      {371688, 0, 97841},
};

// The text column of a kind over a picture w wide: its width g, the inset e
// of its right edge from the picture's, and the height fraction f of the
// body's top.
struct Column {
    float g, e, f;
};
// Where e is written as a share of w less g, that share is the distance from the column's left
// edge to the picture's right edge. For w = 1024 the default gives g = 358.4 and e = 25.6, so the
// column starts 384 before the right edge, at 640.
Column KindColumn(uint32_t kind, float w) {
    switch (kind) {
        case 1: return {0.375f * w, 0.95f * w - 0.375f * w, 0.85f};
        case 2:
        case 3: return {0.33333f * w - 0.05f * w, 0.05f * w, 0.6f};
        case 4: return {0.6f * w, 0.4f * w, 0.6f};
        case 5: return {0.35f * w, 0.375f * w - 0.35f * w, 0.37f};
        case 6: return {0.35f * w, 0.375f * w - 0.35f * w, 0.47f};
        case 10: return {0.75f * w, 0.59f * w - 0.75f * w, 0.45f};
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18: return {0.4f * w, 0.425f * w - 0.4f * w, 0.47f};
        default: return {0.35f * w, 0.375f * w - 0.35f * w, 0.5f};
    }
}

constexpr uint32_t TEXT_STYLE = 0x4300;
constexpr int32_t  TEXT_FONT = 9, TEXT_FONT_LARGE = 10, TEXT_DEPTH = 1, FILL_DEPTH = -1;
constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFF, TEXT_COLOUR_GOLD = 0xFFFFBA00;
constexpr uint32_t IMAGE_STYLE = 0x300;

FrameId CreateText(FrameId parent, int32_t code, TextId text, int32_t font, uint32_t colour) {
    const FrameId f = FrameCreate(parent, TEXT_STYLE, code, CtlTextProc, (uintptr_t)TextEncode(text), nullptr);
    if (!f)
        return 0;
    FrameSetTextStyle(f, font);
    CtlTextSetColor(f, colour);
    FrameSetDepthLayer(f, TEXT_DEPTH);
    return f;
}

class Banner : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const StoreBannerRecord* record = create ? (const StoreBannerRecord*)create->createParam : nullptr;
        m_kind = record ? record->kind : 0;
        // The check has to come before the table lookup, which has no bounds of its own; clicks on
        // a replaced kind are then reported as kind 0.
        if (m_kind >= STORE_BANNER_KINDS) {
            LogMsg(LOG_WARNING, "Store: banner kind %u shows the plain picture", m_kind);
            m_kind = 0;
        }
        const FrameId id = frameId;
        const Kind&   kind = s_kinds[m_kind];
        if (const FrameId picture =
                StoreArtImageCreate(id, IMAGE_STYLE, STORE_BANNER_CHILD_PICTURE, kind.picture, Vec2{1024, 256}))
            FrameSetMouseFlags(picture, 0, ~0u);
        for (int32_t code : {STORE_BANNER_CHILD_FILL_LEFT, STORE_BANNER_CHILD_FILL_RIGHT})
            if (const FrameId fill = StoreArtImageCreate(id, IMAGE_STYLE, code, STORE_BANNER_FILL_ART, Vec2{64, 64})) {
                FrameSetMouseFlags(fill, 0, ~0u);
                FrameSetDepthLayer(fill, FILL_DEPTH);
            }
        // Kind 0 stops here without a body child, and OnLayout takes that missing child as its
        // sign to stop after the picture and the fills.
        if (m_kind == 0)
            return;
        if (kind.title)
            CreateText(id, STORE_BANNER_CHILD_TITLE, kind.title, TEXT_FONT, TEXT_COLOUR);
        const bool large = m_kind == 4 || m_kind == 10, gold = m_kind >= 13 && m_kind <= 18;
        CreateText(id, STORE_BANNER_CHILD_BODY, kind.body, large ? TEXT_FONT_LARGE : TEXT_FONT,
                   gold ? TEXT_COLOUR_GOLD : TEXT_COLOUR);
        if (m_kind == 2 || m_kind == 3)
            if (const FrameId link = FrameCreate(id, IMAGE_STYLE, STORE_BANNER_CHILD_LINK, StoreBannerLinkProc, 0, nullptr)) {
                FrameSetDepthLayer(link, TEXT_DEPTH);
                // The link has no press handler and needs the mouse only for its hover look, so
                // just button 0 is named here, where the pictures name every flag.
                FrameSetMouseFlags(link, 0, FRAME_MOUSE_BUTTON0);
            }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        FrameNotify(frameId, STORE_BANNER_NOTIFY_CLICKED, m_kind, 0);
        StorePlaySound();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float W = RootWidth(), L = FrameGetLineHeight(frameId);
        const Vec2  p = FrameMeasure(FrameGetChild(frameId, STORE_BANNER_CHILD_PICTURE), Vec2{layout->width, layout->height});
        // Centred on the width of frame 0, not on the layout's width. px is negative for a picture
        // wider than that, and the fills then get width 0. With W = 1920 and w = 1024, px is 448
        // and the fills cover 0 to 448 and 1472 to 1920.
        const float w = p.x, h = p.y, px = (W - w) / 2;
        FrameSetRect(FrameGetChild(frameId, STORE_BANNER_CHILD_PICTURE), Vec2{px, 0}, Vec2{w, h});
        const Vec2 fill = {fmaxf(px, 0), h};
        FrameSetRect(FrameGetChild(frameId, STORE_BANNER_CHILD_FILL_LEFT), Vec2{0, 0}, fill);
        FrameSetRect(FrameGetChild(frameId, STORE_BANNER_CHILD_FILL_RIGHT), Vec2{px + w, 0}, fill);
        const FrameId body = FrameGetChild(frameId, STORE_BANNER_CHILD_BODY);
        if (!body)
            return;
        const Column c = KindColumn(m_kind, w);
        const float  x = px + w - c.g - c.e;
        const float  b = FrameMeasure(body, Vec2{c.g, 0}).y;
        // The fraction fixes the edge of the body with the larger y, so a longer text grows
        // towards smaller y. With h = 256, f = 0.5 and b = 40 the body runs from 88 to 128.
        const float  bodyY = c.f * h - b;
        FrameSetRect(body, Vec2{x, bodyY}, Vec2{c.g, b});
        float titleY = bodyY;
        if (const FrameId title = FrameGetChild(frameId, STORE_BANNER_CHILD_TITLE)) {
            const float t = FrameMeasure(title, Vec2{c.g, 0}).y;
            // Leaves L - 10 between title and body: for bodyY = 88, t = 20 and L = 16 the title
            // runs from 62 to 82. Without a title, titleY keeps the same gap so that the link has
            // a place to start from.
            titleY = bodyY - t - L + 10;
            FrameSetRect(title, Vec2{x, titleY}, Vec2{c.g, t});
        } else
            titleY = bodyY - L + 10;
        if (const FrameId link = FrameGetChild(frameId, STORE_BANNER_CHILD_LINK)) {
            const Vec2 k = FrameMeasure(link, Vec2{0, 0});
            FrameSetRect(link, Vec2{px + w - c.e - (k.x + c.g) / 2, titleY - 2 * L}, k);
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const Vec2 p =
            FrameMeasure(FrameGetChild(frameId, STORE_BANNER_CHILD_PICTURE), Vec2{measure->width, measure->height});
        *measure->result = Vec2{RootWidth(), p.y};
    }

private:
    static float RootWidth() {
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(0, nullptr, &size, nullptr, nullptr);
        return size.x;
    }
    uint32_t m_kind = 0;
};

class BannerLink : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId text = FrameCreate(frameId, IMAGE_STYLE, 0, CtlTextProc, (uintptr_t)TextEncode(LINK_TEXT), nullptr))
            FrameSetMouseFlags(text, 0, ~0u);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & 1))
            return;
        // Chosen at each paint, so OnHover has to clear the content for the other picture to
        // appear.
        const uint32_t art = FrameIsMouseOver(frameId) ? STORE_BANNER_LINK_ART_HOVER : STORE_BANNER_LINK_ART;
        // Around the caption: 9 left, 25 right, 22 below, 12 above.
        FrameAddArtNineGrid(frameId, {-9, -22, paint->width + 25, paint->height + 12}, {16.67f, 12, 34.33f, 12},
                            UiArtName(art).c_str(), {64, 64}, UI_ART_TEX_OP, 0, LINK_LAYER, nullptr);
    }
    void OnHover(const void*) override { FrameClearContent(frameId); }
    void OnLayout(const FrameMsgLayout* layout) override {
        const FrameId text = FrameGetChild(frameId, 0);
        if (!layout || !text)
            return;
        const Vec2 t = FrameMeasure(text, Vec2{0, 0});
        FrameSetRect(text, Vec2{(layout->width - t.x) / 2, (layout->height - t.y) / 2}, t);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float L = FrameGetLineHeight(frameId);
        // The padding L is added after the minimum width: a caption of 100 x 16 with L = 16 gives
        // 136 x 32, and OnLayout centres the caption in it.
        const Vec2  t = FrameMeasure(FrameGetChild(frameId, 0), Vec2{0, 0});
        *measure->result = Vec2{fmaxf(t.x, LINK_MIN_WIDTH) + L, t.y + L};
    }

private:
    static constexpr TextId   LINK_TEXT = 80950;
    static constexpr float    LINK_MIN_WIDTH = 120;
    static constexpr unsigned LINK_LAYER = 7;
};

}  // namespace

int32_t StoreBannerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Banner>(hdr, payload, reply);
}

int32_t StoreBannerLinkProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<BannerLink>(hdr, payload, reply);
}
