// The colour picker and its swatches.
#include "vx/ui/game/controls/gmctlcolorpick.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grtex.h"
#include "vx/const/constitem.h"
#include "vx/const/programmer/constguild.h"
#include "vx/ui/controls/uictlanimselection.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// The shared strip: 32 x 32 images of 128 x 32 art.
constexpr uint32_t STRIP_ART = 175123;
constexpr uint32_t STRIP_FRAME = 0, STRIP_FRAME_HOT = 2, STRIP_SHAPE = 3, STRIP_IMAGES = 4;
constexpr Coord2u  SWATCH_DIMS = {32, 32};
constexpr uint32_t IMAGE_LIST_TEX_OP = UI_ART_TEX_OP, IMAGE_LIST_FLAGS = 18;
constexpr int32_t  SWATCH_RING = 0;
constexpr int32_t  RING_DEPTH_LAYER = 2;
constexpr uint32_t SWATCH_MSG_SET_LISTS = 81;
constexpr uint32_t SWATCH_LAYERS = 0x3;  // 0 the colour, 1 the frame
// Below this the spring has come to rest and the swatch stops redrawing.
constexpr float    SPRING_REST = 1e-4f;

HFrameImageList s_strip = nullptr;
// Counts the pickers holding the strip. With two pickers open it reads 2, and the strip is closed
// when the second one lets go.
uint32_t        s_pickers = 0;

// The swatch's create parameter belongs to its button (a label), so its
// image comes with the lists.
struct SwatchLists {
    // Both handles are borrowed: the swatch draws from them and closes neither. While they are
    // null, before the picker's message arrives, OnPaint adds no image.
    HFrameImageList shared;
    HFrameImageList swatches;
    uint32_t        image;
    uint32_t        empty;
};

void StripAcquire() {
    if (s_pickers++ == 0)
        s_strip = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS, SWATCH_DIMS,
                                              Coord2u{128, 32}, UiArtName(STRIP_ART).c_str(), STRIP_IMAGES);
}
void StripRelease() {
    // The first test keeps a release at 0 from wrapping the unsigned count round to its maximum.
    if (s_pickers && --s_pickers == 0 && s_strip) {
        HandleClose(s_strip);
        s_strip = nullptr;
    }
}

// ---- The swatch ---------------------------------------------------------------------

class Swatch : public UiCtlBase {
public:
    // The ring starts hidden as a child under the code SWATCH_RING, by which OnPaint finds it
    // again to show or hide it.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId ring = FrameCreate(frameId, FRAME_STYLE_HIDDEN | FRAME_STYLE_FILL, SWATCH_RING,
                                         UiCtlAnimSelectionProc, 0, nullptr);
        if (ring) {
            FrameSetDepthLayer(ring, RING_DEPTH_LAYER);
            FrameSetMouseFlags(ring, 0, ~0u);
        }
    }
    void OnDestroy() override {
        // A swatch can be destroyed while it is still growing or shrinking, and m_timing tells
        // whether a subscription is open then.
        if (m_timing)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
    }
    // No button skin and no insets: the swatch draws itself.
    void OnDrawSkin(const void*) override { Answer(0); }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }
    void OnPaint(const void* payload) override;
    void OnTiming(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // Written as !(dt > 0) so that zero and negative steps are both turned away, while
        // isfinite stops NaN and infinity from reaching the scale and staying there.
        if (!isfinite(dt) || !(dt > 0))
            return;
        GmCtlColorSwatchSpring(&m_scale, &m_velocity, m_target, GM_CTL_COLOR_SWATCH_PERIOD, dt);
        // Both values must be small, since a scale close to its target may still be moving. The
        // snap then makes later paints use the exact target size.
        if (fabsf(m_scale - m_target) < SPRING_REST && fabsf(m_velocity) < SPRING_REST) {
            m_scale = m_target, m_velocity = 0;
            Settle(false);
        }
        // Clearing the layers leads to a new OnPaint, which draws at the new scale. It also runs
        // on the step that settles, so the final size gets drawn.
        FrameClearContentLayers(frameId, SWATCH_LAYERS);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != SWATCH_MSG_SET_LISTS)
            return 0;
        if (ALWAYS_TEXT(payload, "data")) {
            // Copied by value because the picker builds the record on its stack, one for each
            // swatch in its loop.
            m_lists = *(const SwatchLists*)payload;
            FrameClearContentLayers(frameId, SWATCH_LAYERS);
        }
        *answered = true;
        return 0;
    }

private:
    // The spring runs on the timing broadcast only while it moves.
    void Settle(bool moving) {
        // Keeps subscriptions paired: a target that changes in mid-movement calls Settle(true)
        // again and must not subscribe twice.
        if (moving == m_timing)
            return;
        m_timing = moving;
        if (moving)
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        else
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
    }

    SwatchLists m_lists = {};
    // Scale and target start equal, so a new swatch stays off the timing broadcast until a paint
    // picks the other target.
    float       m_scale = GM_CTL_COLOR_SWATCH_REST;
    float       m_target = GM_CTL_COLOR_SWATCH_REST;
    float       m_velocity = 0;
    bool        m_timing = false;
};

// Painting is also where the swatch reacts to its state. It reads the button's flags afresh,
// updates the ring and depth, and picks the spring's target; OnTiming then moves the scale and
// clears the layers, which brings control back here until the spring rests.
void Swatch::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint)
        return;
    uint32_t checked = 0, pushed = 0;
    CtlCallMsg(frameId, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    CtlCallMsg(frameId, CTL_BTN_MSG_IS_PUSHED, nullptr, &pushed);
    // The two messages run other handlers, so the frame is checked again before it is used.
    if (!FrameIsValid(frameId))
        return;
    const bool hot = checked || pushed || FrameIsMouseOver(frameId) || FrameHasFocus(frameId);
    // The ring follows checked or pushed alone, while hover and focus merely grow the swatch.
    // FrameShow is called just when the state differs, so repaints during the spring do not repeat
    // it.
    if (FrameId ring = FrameGetChild(frameId, SWATCH_RING))
        if ((FrameIsShown(ring) != 0) != (checked || pushed))
            FrameShow(ring, checked || pushed);
    FrameSetDepthLayer(frameId, hot ? 1 : 0);
    const float target = hot ? GM_CTL_COLOR_SWATCH_GROWN : GM_CTL_COLOR_SWATCH_REST;
    // An exact float comparison works here because both sides come from the same two constants.
    if (target != m_target) {
        m_target = target;
        Settle(true);
    }
    // Scales about the centre of the frame. At width 40 and scale 0.85 the image is 34 wide and
    // runs from x = 3 to 37; at scale 1 it fills 0 to 40.
    const float w = paint->width * m_scale, h = paint->height * m_scale;
    const float x = (paint->width - w) / 2, y = (paint->height - h) / 2;
    const FrameRectF rect = {x, y, x + w, y + h};
    // Bit 1 asks for the frame layer and bit 0 for the colour layer, so each image is added just
    // when its own layer is being redrawn. An empty swatch still gets its frame.
    if ((paint->layerFlags & 0x2) && m_lists.shared)
        FrameAddImage(frameId, rect, m_lists.shared, hot ? STRIP_FRAME_HOT : STRIP_FRAME, 1, nullptr);
    if ((paint->layerFlags & 0x1) && m_lists.swatches && !m_lists.empty)
        FrameAddImage(frameId, rect, m_lists.swatches, m_lists.image, 0, nullptr);
}

// ---- The picker ---------------------------------------------------------------------

class ColorPick : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Taken before the early returns, so a refused picker holds a count too; m_counted makes
        // OnDestroy give it back once.
        StripAcquire();
        m_counted = true;
        const GmCtlColorPickCreate* c = create ? (const GmCtlColorPickCreate*)create->createParam : nullptr;
        if (!c)
            return;
        // Rows and count divide the grid: a picker without either stays empty.
        if (!c->rows || !c->count || !c->colors) {
            LogMsg(LOG_WARNING, "Colour picker: %u colours in %u rows refused", c->count, c->rows);
            return;
        }
        // Up to here m_count is 0, so a refused picker lays out nothing, ignores clicks from
        // children and fails the index check of the click message.
        m_count = c->count;
        m_rows = c->rows;
        m_palette = c->paletteKind;
        m_firstIsEmpty = c->firstIsEmpty;
        m_list = FrameImageListCreate(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS, SWATCH_DIMS);
        if (!m_list)
            return;
        // One number ties everything together: colour i, child code i and m_images[i]. The image
        // slots are reserved once here, and later colour changes overwrite them.
        for (uint32_t i = 0; i < m_count; ++i) {
            m_images.Add(FrameImageListAllocIndex(m_list));
            // One radio group: a click checks its swatch and unchecks the others.
            const uint32_t style = CTL_BTN_STYLE_RADIO | (i == 0 ? CTL_BTN_STYLE_GROUP : 0);
            FrameCreate(frameId, style, (int32_t)i, GmCtlColorSwatchProc, 0, nullptr);
        }
        // Comes after the loop because Build sends each swatch its lists and checks the selected
        // one, so the children must exist.
        Build(c->colors, c->selected);
    }
    void OnDestroy() override {
        if (m_list)
            HandleClose(m_list);
        m_list = nullptr;
        if (m_counted)
            StripRelease();
        m_counted = false;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        // The negative test has to come before the cast, and the bound then limits codes to the
        // swatches' own.
        if (!notify || notify->notifyId != CTL_BTN_NOTIFY_CLICKED || notify->controlId < 0 ||
            (uint32_t)notify->controlId >= m_count)
            return;
        // Stored before the parent is told, so a parent that asks for the selection while handling
        // the notification gets the new index.
        m_selected = (uint32_t)notify->controlId;
        FrameNotify(frameId, GM_CTL_COLOR_PICK_NOTIFY_PICKED, m_selected, 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        for (uint32_t i = 0; i < m_count; ++i) {
            FrameRectF r;
            const FrameId child = FrameGetChild(frameId, (int32_t)i);
            // A size that gives no cell leaves the swatch's previous rectangle in place.
            if (child && GmCtlColorPickCell(m_count, m_rows, layout->width, layout->height, i, &r))
                FrameSetRect(child, Vec2{r.x0, r.y0}, Vec2{r.x1 - r.x0, r.y1 - r.y0});
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Build(const uint32_t* colors, uint32_t selected);

    HFrameImageList   m_list = nullptr;
    TArray<uint32_t>  m_images;
    // May hold GM_CTL_COLOR_PICK_NONE, so it is compared with m_count before it serves as a child
    // code.
    uint32_t          m_selected = 0;
    uint32_t          m_count = 0;
    uint32_t          m_rows = 0;
    uint32_t          m_palette = 0;
    uint32_t          m_firstIsEmpty = 0;
    bool              m_counted = false;
};

// Makes one recoloured image per colour, then hands the swatches their lists and moves the check
// mark. It serves both creation and the set-colours message. When the strip or its shape texture
// cannot be had it returns before touching the old selection.
void ColorPick::Build(const uint32_t* colors, uint32_t selected) {
    if (!m_list || !s_strip || !ALWAYS_TEXT(colors, "colors"))
        return;
    Vec2 dims, pos;
    HGrTexture shape = FrameImageListCreateImageTexture(s_strip, STRIP_SHAPE, &dims, &pos);
    if (!shape)
        return;
    // The old swatch is unchecked explicitly because the new selection may be none, in which case
    // no other swatch gets checked to replace it.
    if (m_selected < m_count)
        if (FrameId old = FrameGetChild(frameId, (int32_t)m_selected))
            CtlSendPtr(old, CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)0);
    for (uint32_t i = 0; i < m_count; ++i) {
        ItemColorShift shift = {0, 1, 0, 1, 1};
        if (m_palette == GM_CTL_COLOR_PICK_PALETTE_GUILD)
            ConstColorUnpackGuildColor(colors[i], &shift);
        else
            ConstItemColorToShift(colors[i], ITEM_FLAG_DYE_CODED, 0, &shift);
        // Each colour starts from a fresh clone; adjusting the shape itself would pile one
        // colour's shift on top of the last.
        if (HGrTexture swatch = GrTextureClone(shape)) {
            GrTextureAdjust(swatch, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
            FrameImageListSetImage(m_list, m_images[i], swatch, Coord2u{0, 0}, 0, 0);
            HandleClose(swatch);
        }
        const FrameId child = FrameGetChild(frameId, (int32_t)i);
        if (!child)
            continue;
        // Sent again even when handles and slot are unchanged, since receiving it makes the swatch
        // clear its layers and draw the new picture.
        const SwatchLists lists = {s_strip, m_list, m_images[i], i == 0 ? m_firstIsEmpty : 0};
        CtlSendPtr(child, SWATCH_MSG_SET_LISTS, &lists);
        // An index at or past the count, such as GM_CTL_COLOR_PICK_NONE, matches no child here and
        // leaves the grid unchecked.
        if (i == selected)
            CtlSendPtr(child, CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)1);
    }
    HandleClose(shape);
    m_selected = selected;
}

int32_t ColorPick::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case GM_CTL_COLOR_PICK_MSG_GET_SELECTED:
        if (reply)
            *(uint32_t*)reply = m_selected;
        break;
    case GM_CTL_COLOR_PICK_MSG_CLICK: {
        // The index travels in the pointer value itself, so the payload is never dereferenced and
        // null means swatch 0.
        const uint32_t index = (uint32_t)(uintptr_t)payload;
        if (!ALWAYS_TEXT(index < m_count, "colorIndex < m_colorCount"))
            break;
        if (FrameId child = FrameGetChild(frameId, (int32_t)index))
            CtlSendPtr(child, CTL_BTN_MSG_CLICK, nullptr);
        m_selected = index;
        break;
    }
    case GM_CTL_COLOR_PICK_MSG_SET_COLORS:
        if (ALWAYS_TEXT(payload, "data"))
            Build(((const GmCtlColorPickColors*)payload)->colors, ((const GmCtlColorPickColors*)payload)->selected);
        break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

}  // namespace

bool GmCtlColorPickCell(uint32_t count, uint32_t rows, float width, float height, uint32_t index, FrameRectF* out) {
    if (!rows || !count || index >= count || !(width > 0) || !(height > 0) || !isfinite(width) || !isfinite(height))
        return false;
    // Rounding up guarantees that the last index still falls within the rows: 10 colours in 3 rows
    // give 12 / 3 = 4 columns.
    const uint32_t columns = (count + rows - 1) / rows;
    // The smaller of the two fits wins. For those 4 columns and 3 rows in 200 x 120, the choice is
    // between 50 and 40, so cells are 40 and the spare width stays on the right. Index 5 is row 1,
    // column 1, giving x = 40 and y = 120 - 80 = 40.
    const float cell = fminf(width / (float)columns, height / (float)rows);
    const uint32_t row = index / columns, column = index % columns;
    const float x = (float)column * cell, y = height - (float)(row + 1) * cell;
    *out = FrameRectF{x, y, x + cell, y + cell};
    return true;
}

void GmCtlColorSwatchSpring(float* scale, float* velocity, float target, float period, float dt) {
    if (!ALWAYS(scale && velocity) || !(period > 0) || !(dt > 0))
        return;
    const float w = 2 / period, x = w * dt;
    // Approximates exp(-x) by the inverse of its cubic series. For positive x it stays between 0
    // and 1, so a long frame brings the scale near the target instead of throwing it far off.
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    // Worked step from 0.85 at rest towards 1, period 0.075, dt 0.016: w is 26.67, x 0.427 and e
    // 0.653. Then c = -0.15 and t = -0.064, so the scale becomes about 0.860 and the velocity
    // about 1.115.
    const float c = *scale - target;
    const float t = (*velocity + w * c) * dt;
    *scale = target + (c + t) * e;
    *velocity = (*velocity - w * t) * e;
}

int32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ColorPick>(hdr, payload, reply);
}

int32_t GmCtlColorSwatchProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The swatch sits on top of the button procedure, which is why OnPaint can ask its own frame
    // whether it is checked or pushed.
    return UiCtlInstanceProc<Swatch, CtlBtnProc>(hdr, payload, reply);
}
