/*
 * Draws the store's picture buttons, a highlight around a hovered control, and a product picture
 * that flies to a place and then removes itself; helpers for store art follow. A button's style
 * bits choose one of five image lists, which the buttons share and which live from class init to
 * class term. Input and messages change a button's flags and clear its content, and the next paint
 * turns style and flags into a picture. Motion runs in the pre-render message: the button
 * subscribes to it only while it pulses, the flying picture from creation until it arrives.
 */
#include "vx/ui/store/storebutton.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>

namespace {

constexpr unsigned BUTTON_SETS = 5;
constexpr uint32_t s_buttonArt[BUTTON_SETS] = {200541, 200542, 200543, 200544, 200547};
// Pictures in each list: 0 plain or disabled, 1 under the mouse, 2 selected tab, 3 the pulse laid
// over the others.
constexpr uint32_t BUTTON_PICTURES = 4, BUTTON_PICTURE_PULSE = 3;
constexpr uint32_t BUTTON_LIST_TEX_OP = 7, BUTTON_LIST_FLAGS = 26;
constexpr uint32_t BUTTON_STYLE_CAPTION = 0x300;
constexpr int32_t  BUTTON_CAPTION_TEXT_STYLE = 7;
constexpr unsigned BUTTON_LAYER_PICTURE = 0, BUTTON_LAYER_PULSE = 1;
constexpr float    BUTTON_PULSE_SMOOTH = 0.5f;
constexpr uint32_t CAPTION_MEASURE_FLAGS = 134;

// The first matching bit wins, so tab and action together give set 0. A style with none of the
// bits gives set 0 as well, but IsTab is false for it and it has no selected look.
unsigned ButtonSet(uint32_t style) {
    if (style & STORE_BUTTON_STYLE_TAB)
        return 0;
    if (style & STORE_BUTTON_STYLE_TAB_ALT)
        return 4;
    if (style & STORE_BUTTON_STYLE_FORWARD)
        return 2;
    if (style & STORE_BUTTON_STYLE_BACK)
        return 1;
    if (style & STORE_BUTTON_STYLE_ACTION)
        return 3;
    return 0;
}
bool PictureLeft(unsigned set) { return set == 0 || set == 4; }
bool IsTab(uint32_t style) { return (style & (STORE_BUTTON_STYLE_TAB | STORE_BUTTON_STYLE_TAB_ALT)) != 0; }

HFrameImageList s_buttonLists[BUTTON_SETS] = {};

class StoreButton : public UiCtlBase {
public:
    static void OnClassInit() {
        // Each image of 128 x 128 has space for four pictures of 64 x 64, which is
        // BUTTON_PICTURES. The test for an empty slot keeps a list still held from being
        // overwritten without being closed.
        for (unsigned i = 0; i < BUTTON_SETS; ++i)
            if (ALWAYS_TEXT(!s_buttonLists[i], "!s_buttonLists[i]"))
                s_buttonLists[i] = FrameImageListCreateFromArt(GR_FORMAT_DXT3, BUTTON_LIST_TEX_OP, BUTTON_LIST_FLAGS,
                                                               Coord2u{64, 64}, Coord2u{128, 128},
                                                               UiArtName(s_buttonArt[i]).c_str(), BUTTON_PICTURES);
    }
    static void OnClassTerm() {
        for (HFrameImageList& list : s_buttonLists)
            if (ALWAYS_TEXT(list, "s_buttonLists[i]")) {
                HandleClose(list);
                list = nullptr;
            }
    }
    ~StoreButton() override { HandleCloseSafe(m_highlight); }

    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId caption =
            FrameCreate(frameId, BUTTON_STYLE_CAPTION, 0, CtlTextProc, create ? create->createParam : 0, nullptr);
        if (caption && IsTab(Styles()))
            FrameSetTextStyle(caption, BUTTON_CAPTION_TEXT_STYLE);
        Recolour();
    }
    void OnDestroy() override { Drop(); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & 1))
            return;
        const uint32_t        style = Styles();
        const unsigned        set = ButtonSet(style);
        const HFrameImageList list = s_buttonLists[set];
        const bool            enabled = FrameIsEnabled(frameId) != 0;
        // The picture is a square on the shorter side: a button of 200 x 40 has it at x 0 to 40,
        // or at 160 to 200 for the sets with the picture on the right.
        const float           side = fminf(paint->width, paint->height);
        const float           left = PictureLeft(set) ? 0 : paint->width - side;
        const FrameRectF      square = {left, paint->height - side, left + side, paint->height};
        if (!list)
            return;
        HGrModel picture = nullptr;
        FrameAddImage(frameId, square, list,
                      StoreButtonPicture(style, enabled, FrameIsMouseOver(frameId) != 0, m_selected),
                      BUTTON_LAYER_PICTURE, &picture);
        // This handle is needed only for the tint and is closed right away. The pulse's handle is
        // kept in m_highlight, because OnPreRender goes on changing its alpha between paints.
        if (picture) {
            if (!enabled)
                GrModelSetColor(picture, STORE_BUTTON_DISABLED_TINT);
            HandleClose(picture);
        }
        // The handle from the last paint is closed first, since FrameAddImage writes a new one
        // over it.
        HandleCloseSafe(m_highlight);
        m_highlight = nullptr;
        if (m_pulsing && FrameAddImage(frameId, square, list, BUTTON_PICTURE_PULSE, BUTTON_LAYER_PULSE, &m_highlight))
            GrModelSetAlpha(m_highlight, Alpha());
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            Click();
    }
    void OnEnable(uintptr_t enable) override {
        Recolour(enable != 0);
        FrameClearContent(frameId);
    }
    void OnHover(const void*) override {
        Recolour();
        FrameClearContent(frameId);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
            case STORE_BUTTON_MSG_CLICK:
                *answered = true;
                Click();
                return 1;
            // For pulse and select the payload is only a flag: null means off, anything else on.
            case STORE_BUTTON_MSG_PULSE:
                *answered = true;
                Pulse(payload != nullptr);
                return 1;
            case STORE_BUTTON_MSG_SELECT:
                *answered = true;
                m_selected = payload != nullptr;
                FrameClearContent(frameId);
                return 1;
            default:
                return 0;
        }
    }
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        if (!m_pulsing || !isfinite(dt) || dt <= 0)
            return;
        m_value = MathSmoothDamp(m_value, m_target, &m_velocity, BUTTON_PULSE_SMOOTH, dt);
        // The damped value only nears its target, so the direction turns at 0.9 and 0.1; waiting
        // for exactly 1 and 0 could stall the pulse.
        if (m_target == 1 && m_value > 0.9f)
            m_target = 0;
        else if (m_target == 0 && m_value < 0.1f)
            m_target = 1;
        if (m_highlight)
            GrModelSetAlpha(m_highlight, Alpha());
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        const FrameId caption = FrameGetChild(frameId, 0);
        if (!layout || !caption)
            return;
        // Keeps the caption off the picture's square, which is as wide as the button is high: at
        // 200 x 40 it gets x 40 to 200, or 0 to 160.
        const bool left = PictureLeft(ButtonSet(Styles()));
        FrameRectF margins = {0, 0, layout->width, layout->height};
        if (left)
            margins.x0 += layout->height;
        else
            margins.x1 -= layout->height;
        FrameMarginsParams params = {};
        FrameMarginsPlace(caption, (left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT) | FRAME_MARGINS_CENTER, &margins,
                          &params);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId caption = FrameGetChild(frameId, 0);
        if (!measure || !measure->result || !caption)
            return;
        Answer(1);
        // A width or height of 0 or less counts as no limit, and 1e6 is used for it.
        FrameRectF margins = {0, 0, measure->width > 0 ? measure->width : 1e6f, measure->height > 0 ? measure->height : 1e6f};
        Vec2 occupied = {0, 0};
        FrameMarginsParams params = {};
        // A caption of 80 x 20 with an offered height of 40 makes the button 120 x 40; with no
        // height offered it is 100 x 20.
        FrameMarginsMeasure(caption, CAPTION_MEASURE_FLAGS, &margins, &occupied, &params);
        // The picture is a square as high as the button.
        const float height = fmaxf(measure->height > 0 ? measure->height : 0, occupied.y);
        *measure->result = Vec2{occupied.x + height, height};
    }

private:
    // Clamped before the cast, as damping can overshoot and a negative float does not convert to
    // unsigned in a defined way in general; 0.5 becomes 127.
    uint32_t Alpha() const { return (uint32_t)(fminf(fmaxf(m_value, 0), 1) * 255); }
    void Recolour() { Recolour(FrameIsEnabled(frameId) != 0); }
    void Recolour(bool enabled) {
        const FrameId caption = FrameGetChild(frameId, 0);
        if (!caption)
            return;
        CtlTextSetColor(caption, !enabled                       ? STORE_BUTTON_CAPTION_DISABLED
                                 : FrameIsMouseOver(frameId) ? STORE_BUTTON_CAPTION_HOVER
                                                             : STORE_BUTTON_CAPTION);
    }
    // Mouse presses and STORE_BUTTON_MSG_CLICK both end here. The state is settled before the
    // parent is told, so a parent that answers at once with STORE_BUTTON_MSG_SELECT and a null
    // payload has the last word.
    void Click() {
        m_selected = true;
        FrameClearContent(frameId);
        FrameNotify(frameId, STORE_BUTTON_NOTIFY_CLICKED, 0, 0);
        StorePlaySound();
    }
    void Pulse(bool on) {
        // Switching on again restarts the pulse from 0 but does not subscribe twice; m_pulsing
        // doubles as the record of that subscription.
        if (on) {
            if (!m_pulsing)
                FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
            m_pulsing = true;
            m_value = 0;
            m_target = 1;
            m_velocity = 0;
        } else if (m_pulsing) {
            m_pulsing = false;
            FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
            Drop();
        }
        FrameClearContent(frameId);
    }
    void Drop() {
        HandleCloseSafe(m_highlight);
        m_highlight = nullptr;
    }

    // Owned by the button; Drop empties it after closing, so the destructor does not close it
    // twice.
    HGrModel m_highlight = nullptr;
    float    m_value = 0, m_target = 0, m_velocity = 0;
    bool     m_pulsing = false;
    bool     m_selected = false;
};

class HoverHighlight : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Paints in the pass of its own layer, where StoreButton tests bit 0. A control of 100 x
        // 30 gets a highlight of 108 x 38, 4 beyond every side.
        if (!paint || !(paint->layerFlags & (1u << HOVER_LAYER)) || !FrameIsMouseOver(frameId))
            return;
        FrameAddArtNineGridEven(frameId, {-HOVER_GROW, -HOVER_GROW, paint->width + HOVER_GROW, paint->height + HOVER_GROW},
                                UiArtName(STORE_HOVER_ART).c_str(), {32, 32}, HOVER_TEX_OP, HOVER_STAGE_FLAGS,
                                HOVER_LAYER, nullptr);
    }
    void OnHover(const void*) override { FrameClearContent(frameId); }

private:
    static constexpr uint32_t HOVER_TEX_OP = 14, HOVER_STAGE_FLAGS = 26;
    static constexpr unsigned HOVER_LAYER = 5;
    static constexpr float    HOVER_GROW = 4;
};

class FlyingPicture : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        const StoreFlyingRecord* record = create ? (const StoreFlyingRecord*)create->createParam : nullptr;
        if (!ALWAYS(record))
            return;
        // Copied, because the flight outlasts the create call and the creator's record need not:
        // the browse page passes a local variable.
        m_record = *record;
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        FrameSetRect(frameId, Vec2{m_record.startX, m_record.startY}, Vec2{m_record.startWidth, m_record.startHeight});
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & (1u << FLYING_LAYER)) && m_record.artFileId)
            UiArtAdd(frameId, paint->client, m_record.artFileId, {256, 256}, UI_ART_TEX_OP, 0, FLYING_LAYER, nullptr);
    }
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        if (m_done || !isfinite(dt) || dt <= 0)
            return;
        m_progress = MathSmoothDamp(m_progress, 1, &m_velocity, FLYING_SMOOTH, dt);
        const float a = m_progress;
        const float startSide[2] = {m_record.startWidth, m_record.startHeight};
        // Both sides move towards endSize, so the picture ends as a square: a width going from 256
        // to 40 is 148 at a = 0.5.
        Vec2 size = {startSide[0] + (m_record.endSize - startSide[0]) * a,
                     startSide[1] + (m_record.endSize - startSide[1]) * a};
        Vec2 pos = {m_record.startX + (m_record.endX - m_record.startX) * a,
                    m_record.startY + (m_record.endY - m_record.startY) * a};
        // An arc: a full turn of a circle the size of the start rectangle.
        pos.x += cosf(2 * FLYING_PI * a + FLYING_PI / 2) * m_record.startWidth * 0.5f;
        // A cosine a quarter turn ahead is minus the sine, so both offsets are 0 at a = 0 and a =
        // 1 and the path keeps its end points. At a = 0.25 they are half the start width towards
        // smaller x and half the start height towards larger y, at 0.75 the reverse.
        pos.y += sinf(2 * FLYING_PI * a) * m_record.startHeight * 0.5f;
        FrameSetRect(frameId, pos, Vec2{fmaxf(size.x, 0), fmaxf(size.y, 0)});
        // The damped progress creeps towards 1, so arrival is declared at 0.98. Motion stops
        // there, and the fade destroys the frame when it ends.
        if (a > FLYING_END) {
            m_done = true;
            FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
            FrameFadeOpacity(frameId, 1, 0, FLYING_FADE, FRAME_FADE_DESTROY);
        }
    }

private:
    static constexpr float    FLYING_PI = 3.14159265f;
    static constexpr float    FLYING_SMOOTH = 0.25f, FLYING_END = 0.98f, FLYING_FADE = 0.25f;
    static constexpr unsigned FLYING_LAYER = 7;
    StoreFlyingRecord m_record = {};
    float             m_progress = 0, m_velocity = 0;
    bool              m_done = false;
};

}  // namespace

uint32_t StoreButtonArt(uint32_t style) { return s_buttonArt[ButtonSet(style)]; }

// Disabled comes before hover and hover before selection, so a selected tab under the mouse shows
// picture 1. The pulse picture is never returned; OnPaint adds it separately.
uint32_t StoreButtonPicture(uint32_t style, bool enabled, bool mouseOver, bool selected) {
    if (!enabled)
        return 0;
    if (mouseOver)
        return 1;
    return selected && IsTab(style) ? 2 : 0;
}

int32_t StoreButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StoreButton>(hdr, payload, reply);
}

int32_t StoreHoverHighlightProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<HoverHighlight>(hdr, payload, reply);
}

int32_t StoreFlyingPictureProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<FlyingPicture>(hdr, payload, reply);
}

// The caller owns the returned material and has to close it; null comes back for a missing path or
// an unreadable texture.
HGrMaterial StoreArtMaterialCreate(const wchar_t* artPath, bool grey) {
    if (!ALWAYS(artPath))
        return nullptr;
    constexpr uint32_t TEXTURE_FLAGS = 48, TEXTURE_FLAGS_GREY = 112;
    constexpr uint32_t TEX_OP = 7, STAGE_FLAGS = 18, MATERIAL_FLAGS = 992;
    HGrTexture texture = GrTextureCreateFromFile(artPath, grey ? TEXTURE_FLAGS_GREY : TEXTURE_FLAGS);
    if (!texture) {
        LogMsg(LOG_WARNING, "Store: art %S cannot be read", artPath);
        return nullptr;
    }
    if (grey)
        GrTextureAdjust(texture, 0, 1, 0, 0.3f, 0.8f);
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEX_OP, &STAGE_FLAGS, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

FrameId StoreArtImageCreate(FrameId parent, uint32_t style, int32_t code, uint32_t artFileId, Vec2 naturalSize) {
    const FrameId image = FrameCreate(parent, style, code, CtlImgProc, 0, nullptr);
    if (!image)
        return 0;
    // An art id of 0 still sends naturalSize, with a null material; the banner kind without a
    // picture takes this way.
    HGrMaterial         material = artFileId ? UiArtFileMaterial(artFileId) : nullptr;
    const CtlImgTexture record = {material, Vec2{1, 1}, Vec2{0, 0}, naturalSize};
    FrameSendMsg(image, CTL_IMG_MSG_SET_TEXTURE, &record, nullptr);
    HandleCloseSafe(material);
    return image;
}

void StartPageListRefresh(FrameId panel) {
    StoreShopCart* cart = StoreGetCart();
    const FrameId list = FrameGetChild(panel, 1);
    if (!list)
        return;
    // Cleared even when there is no cart, so old entries do not stay.
    CtlFrameListClear(list);
    // The offer test admits no row, so a shelf holds no product.
    if (cart)
        for (unsigned row = 0; row < STORE_ROW_NONE; ++row)
            if (cart->IsOffered(row))
                LogMsg(LOG_WARNING, "Store: offered row %u has no shelf tile", row);
}
