// The skill image's effects: each state drawn over the icon is a child frame
// with a small procedure of its own.  Image lists are shared by every frame
// of a procedure, built with its first frame and released with its last.
#include "vx/ui/game/controls/gmctlskimage.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/gmclock.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <float.h>
#include <math.h>

namespace {

constexpr uint32_t LIST_FLAGS = 18;
constexpr uint32_t LAYER_IMAGES = 0x1, LAYER_MARKS = 0x20;
// Layers are named in two ways: paint and clear messages use a bit mask, while added images take
// an index. This must stay the index of LAYER_MARKS (1 << 5 = 0x20), just as the index 0 passed
// elsewhere matches LAYER_IMAGES.
constexpr unsigned MARKS_LAYER = 5;

// A failed load is only logged and gives null. Each painter tests its list before drawing, so
// missing art costs one effect's picture and nothing else.
HFrameImageList MakeList(uint32_t art, Coord2u cell, Coord2u artDims, uint32_t count) {
    HFrameImageList list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, LIST_FLAGS, cell, artDims,
                                                       UiArtName(art).c_str(), count);
    if (!list)
        LogMsg(LOG_WARNING, "Skill image: effect art %u is missing", art);
    return list;
}

// The pointer has to go back to null: OnClassInit checks for that before it builds the list again
// for a later first frame.
void FreeList(HFrameImageList* list) {
    HandleCloseSafe(*list);
    *list = nullptr;
}

// Gives null when there is no payload or when the wanted layer is not among those being painted.
// Callers treat both as nothing to draw.
const FramePaintParam* Paint(const void* payload, uint32_t layerBit) {
    const FramePaintParam* p = (const FramePaintParam*)payload;
    return p && (p->layerFlags & layerBit) ? p : nullptr;
}

// Null, NaN, infinite and negative steps all become 0, so a bad timing message can neither run a
// countdown backwards nor leave NaN in it.
float Seconds(const void* payload) {
    const float dt = payload ? *(const float*)payload : 0;
    return isfinite(dt) && dt > 0 ? dt : 0;
}

// ---- Plain image overlays -----------------------------------------------------------

struct OverlayRow {
    // The child code that selects this row in Overlay::OnCreate.
    int32_t  code;
    uint32_t art;
    Coord2u  cell, artDims;
    // Cells in the art, and the one of them that is drawn.
    uint32_t count, shown;
};
constexpr uint32_t MARKS_ART = 265541;
// MARK and MARK2 differ only in the cell shown: 64 x 64 art holds four 32 x 32 cells, of which
// they draw 3 and 1. A new plain overlay needs just a row here.
constexpr OverlayRow OVERLAYS[] = {
    {GM_CTL_SKILL_IMAGE_CHILD_MARK, MARKS_ART, {32, 32}, {64, 64}, 4, 3},
    {GM_CTL_SKILL_IMAGE_CHILD_BORDER, 265542, {56, 56}, {64, 64}, 1, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_GLOW, 265543, {64, 64}, {64, 64}, 1, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_MARK2, MARKS_ART, {32, 32}, {64, 64}, 4, 1},
    {GM_CTL_SKILL_IMAGE_CHILD_IDLE, 265544, {64, 64}, {64, 64}, 1, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_BORDER2, 265545, {56, 56}, {64, 64}, 1, 0},
};
// Also serves as the "no row" value of Overlay::m_kind.
constexpr uint32_t OVERLAY_KINDS = sizeof(OVERLAYS) / sizeof(OVERLAYS[0]);
// Parallel to OVERLAYS: the same index gives a row and its list.
HFrameImageList s_overlayLists[OVERLAY_KINDS] = {};

// One class behind all the rows of OVERLAYS. The instances differ only by the child code their
// frame was created under.
class Overlay : public UiCtlBase {
public:
    // Builds the lists of every row, whichever overlay happens to be created first, because the
    // rows share this one class.
    static void OnClassInit() {
        for (uint32_t i = 0; i < OVERLAY_KINDS; ++i)
            if (ALWAYS_TEXT(!s_overlayLists[i], "!sm_imageList"))
                s_overlayLists[i] = MakeList(OVERLAYS[i].art, OVERLAYS[i].cell, OVERLAYS[i].artDims, OVERLAYS[i].count);
    }
    static void OnClassTerm() {
        for (HFrameImageList& list : s_overlayLists)
            FreeList(&list);
    }
    // A code without a row leaves m_kind at OVERLAY_KINDS, and OnPaint then draws nothing.
    void OnCreate(const FrameMsgCreate*) override {
        const int32_t code = FrameGetChildCode(frameId);
        for (uint32_t i = 0; i < OVERLAY_KINDS; ++i)
            if (OVERLAYS[i].code == code)
                m_kind = i;
        if (code == GM_CTL_SKILL_IMAGE_CHILD_GLOW)
            FrameClearContent(frameId);
    }
    void OnPaint(const void* payload) override {
        if (const FramePaintParam* p = Paint(payload, LAYER_IMAGES))
            if (m_kind < OVERLAY_KINDS && s_overlayLists[m_kind])
                FrameAddImage(frameId, p->client, s_overlayLists[m_kind], OVERLAYS[m_kind].shown, 0, nullptr);
    }

private:
    uint32_t m_kind = OVERLAY_KINDS;
};

// ---- Wash ---------------------------------------------------------------------------

constexpr uint32_t WASH_ART = 265546;
// White at about half strength: 0x80 is 128 of 255 in the alpha byte.
constexpr uint32_t WASH_COLOR = 0x80FFFFFF;
HFrameImageList s_washList = nullptr;

class Wash : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_washList, "!sm_imageList"))
            s_washList = MakeList(WASH_ART, {56, 56}, {64, 64}, 1);
    }
    static void OnClassTerm() { FreeList(&s_washList); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = Paint(payload, LAYER_IMAGES);
        if (!p || !s_washList)
            return;
        // The image is added first and its model handed back, since the tint is set on the model
        // and not on the list. The handle is closed here once the colour is set.
        HGrModel model = nullptr;
        FrameAddImage(frameId, p->client, s_washList, 0, 0, &model);
        if (model) {
            GrModelSetColor(model, WASH_COLOR);
            HandleClose(model);
        }
    }
};

// ---- Animated cells: the recharge sweep and the active ring ----------------------

constexpr uint32_t ANIM_CELLS = 16;
constexpr float    ANIM_CELL_SECONDS = 0.0625f;  // 16 cells a second

// The random start keeps effects that appear together from stepping in unison.
struct Animation {
    // The mask gives 0 to 15 and works only while ANIM_CELLS is a power of two.
    uint32_t cell = RandomGet() & (ANIM_CELLS - 1);
    float    phase = RandomFloat() * ANIM_CELL_SECONDS;

    // True when the cell changed.
    bool Advance(float dt) {
        // At most one cell is taken per call and the excess time is dropped: a step of 0.2 s moves
        // one cell, not three, so the animation slows at low frame rates instead of skipping.
        phase += dt;
        if (phase < ANIM_CELL_SECONDS)
            return false;
        cell = (cell + 1) % ANIM_CELLS;
        phase = 0;
        return true;
    }
};

constexpr uint32_t RECHARGE_ART = 265547, ACTIVE_ART = 265548;
// Seconds left at which the adrenaline blink begins.
constexpr float    BLINK_WINDOW = 4;
constexpr float    BLINK_STEP_MIN = 0.0625f, BLINK_STEP_MAX = 0.33333334f, BLINK_STEP_SHARE = 0.125f;
HFrameImageList s_rechargeList = nullptr;
HFrameImageList s_activeList = nullptr;

// Two inputs meet in one picture: the recharge fraction sets where the sweep is cut, and the
// adrenaline countdown overrides that cut with 0 in every other blink phase. Timing messages drive
// both the cell animation and the countdown.
class Recharge : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_rechargeList, "!sm_imageList"))
            s_rechargeList = MakeList(RECHARGE_ART, {64, 64}, {256, 256}, ANIM_CELLS);
    }
    static void OnClassTerm() { FreeList(&s_rechargeList); }
    void OnCreate(const FrameMsgCreate*) override { FrameMsgSubscribe(frameId, FRAME_MSG_TIMING); }
    void OnTiming(const void* payload) override {
        const float dt = Seconds(payload);
        bool changed = m_anim.Advance(dt);
        // Once the countdown is at or below 0 this branch no longer runs, which freezes m_blink
        // until the next SET2. A SET2 of 0 never enters it and so shows the plain sweep.
        if (m_adrenaline > 0) {
            m_adrenaline -= dt;
            if (m_adrenaline <= 0) {
                // Out of time: the sweep stays cut at 0 from now on.
                m_blink = true;
                changed = true;
            } else if (m_adrenaline <= m_nextBlink) {
                // At most one toggle per message. The next one is set from the time left now: with
                // 4 s left it falls at about 3.67 s, with 1.6 s left at 1.4 s. Near the end it is
                // held at 0, where the branch above takes over.
                m_blink = !m_blink;
                m_nextBlink = fmaxf(0, m_adrenaline - GmCtlSkillBlinkStep(m_adrenaline));
                changed = true;
            }
        }
        if (changed)
            FrameClearContentLayers(frameId, LAYER_IMAGES);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        // Both messages carry a pointer to a float, unlike the hot key's, whose value is the
        // payload itself. Null reads as 0.
        const float value = payload ? *(const float*)payload : 0;
        if (msgId == GM_CTL_SKILL_EFFECT_MSG_SET) {
            // NaN is replaced before the comparison below: it differs from everything, itself
            // included, so it would force a repaint on every message.
            const float fraction = isnan(value) ? 0 : fminf(1, fmaxf(0, value));
            if (fraction != m_fraction) {
                m_fraction = fraction;
                FrameClearContentLayers(frameId, LAYER_IMAGES);
            }
        } else if (msgId == GM_CTL_SKILL_EFFECT_MSG_SET2) {
            m_adrenaline = isnan(value) ? 0 : fmaxf(0, value);
            // With 10 s left the first toggle waits until 4 s; with 2 s left it comes with the
            // next time step. An infinite time gives 4, which is never reached.
            m_nextBlink = fminf(m_adrenaline, BLINK_WINDOW);
            m_blink = false;
            FrameClearContentLayers(frameId, LAYER_IMAGES);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = Paint(payload, LAYER_IMAGES);
        if (!p || !s_rechargeList)
            return;
        Vec2 dims = {}, pos = {};
        // Fills in the cell's size and position within the texture. The material returned is a
        // reference that must be closed after both quads are added.
        HGrMaterial material = FrameImageListGetImage(s_rechargeList, m_anim.cell, &dims, &pos);
        if (!material)
            return;
        const FrameRectF& r = p->client;
        // For a rectangle 64 high and a fraction of 0.25 the cut is 16: y0 to y0 + 16 shows a
        // quarter of the cell at its own scale, and the other 48 repeat one row. At fraction 1
        // only the cell is drawn, at 0 or in a blink only the stretched row.
        const float cut = m_blink ? 0 : (r.y1 - r.y0) * m_fraction;
        // Above the cut the cell's first row stretched; below it the cell's
        // top part, as much of it as the fraction.
        if (r.y0 + cut < r.y1)
            FrameAddTexture(frameId, {r.x0, r.y0 + cut, r.x1, r.y1}, material, Vec2{dims.x, 0}, pos, 0, nullptr);
        if (cut > 0)
            FrameAddTexture(frameId, {r.x0, r.y0, r.x1, r.y0 + cut}, material,
                            Vec2{dims.x, (m_blink ? 0 : m_fraction) * dims.y}, pos, 0, nullptr);
        HandleClose(material);
    }

private:
    // A full sweep until the first SET.
    float     m_fraction = 1;
    Animation m_anim;
    // Infinite until a SET2 arrives: subtracting time leaves it infinite, so the blink cannot
    // start by itself.
    float     m_adrenaline = INFINITY;
    // The value of m_adrenaline, not a clock time, at or below which the next toggle happens.
    float     m_nextBlink = 0;
    // True while the cut is forced to 0.
    bool      m_blink = false;
};

class Active : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_activeList, "!sm_imageList"))
            s_activeList = MakeList(ACTIVE_ART, {64, 64}, {256, 256}, ANIM_CELLS);
    }
    static void OnClassTerm() { FreeList(&s_activeList); }
    void OnCreate(const FrameMsgCreate*) override { FrameMsgSubscribe(frameId, FRAME_MSG_TIMING); }
    // Clears the layer only when the cell changes, so most timing messages at a high frame rate
    // cost no repaint.
    void OnTiming(const void* payload) override {
        if (m_anim.Advance(Seconds(payload)))
            FrameClearContentLayers(frameId, LAYER_IMAGES);
    }
    void OnPaint(const void* payload) override {
        if (const FramePaintParam* p = Paint(payload, LAYER_IMAGES))
            if (s_activeList)
                FrameAddImage(frameId, p->client, s_activeList, m_anim.cell, 0, nullptr);
    }

private:
    Animation m_anim;
};

// ---- Hot key ------------------------------------------------------------------------

constexpr uint32_t HOTKEY_ART = 265549;
constexpr uint32_t HOTKEY_CELLS = 22;
constexpr float    HOTKEY_SIDE = 24;
HFrameImageList s_hotkeyList = nullptr;

class Hotkey : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_hotkeyList, "!sm_imageList"))
            s_hotkeyList = MakeList(HOTKEY_ART, {24, 24}, {128, 128}, HOTKEY_CELLS);
    }
    static void OnClassTerm() { FreeList(&s_hotkeyList); }
    // Asks for 24 x 24, or less where less is offered: 16 by 40 gives 16 by 24.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Vec2{fminf(m->width, HOTKEY_SIDE), fminf(m->height, HOTKEY_SIDE)};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != GM_CTL_SKILL_EFFECT_MSG_SET)
            return 0;
        // The key code is the payload value itself, so it must not be dereferenced.
        const uint32_t key = (uint32_t)(uintptr_t)payload;
        // GM_CTL_SKILL_IMAGE_KEYS itself is accepted, as it means no key. A larger code is
        // reported and the old key stays, though the message still counts as answered.
        if (ALWAYS_TEXT(key <= GM_CTL_SKILL_IMAGE_KEYS, "key <= KEYS") && key != m_key) {
            m_key = key;
            FrameClearContent(frameId);
        }
        *answered = true;
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = Paint(payload, LAYER_IMAGES);
        // The key-to-cell mapping is the item images' own, so both controls agree. A cell outside
        // this art's 22 draws nothing.
        const uint32_t cell = GmCtlItemImageHotkeyCell(m_key);
        if (p && s_hotkeyList && cell < HOTKEY_CELLS)
            FrameAddImage(frameId, p->client, s_hotkeyList, cell, 0, nullptr);
    }

private:
    uint32_t m_key = GM_CTL_SKILL_IMAGE_KEYS;
};

// ---- The icon still downloading -------------------------------------------------------

constexpr uint32_t PENDING_ART = 265550;
constexpr uint32_t PENDING_TIMER = 0;
constexpr float    PENDING_POLL_SECONDS = 1, PENDING_FADE_SECONDS = 1.5f;
HFrameImageList s_pendingList = nullptr;

// Polls the archive for the icon's file and removes itself when the file is there: the fade ends
// by destroying the frame, so the control need not do it.
class Pending : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_pendingList, "!sm_imageList"))
            s_pendingList = MakeList(PENDING_ART, {56, 56}, {64, 64}, 1);
    }
    static void OnClassTerm() { FreeList(&s_pendingList); }
    void OnCreate(const FrameMsgCreate* create) override {
        // The file id travels as the creation parameter. With 0 the check in OnTimer never
        // succeeds, and the mark stays until its frame is destroyed from outside.
        m_fileId = create ? (uint32_t)create->createParam : 0;
        ALWAYS_TEXT(m_fileId, "m_pendingFileId");
        FrameSetTimer(frameId, PENDING_TIMER, PENDING_POLL_SECONDS);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != PENDING_TIMER)
            return;
        // The timer is set again only after a miss, so the fade is started once.
        if (m_fileId && ArchiveFileExists(nullptr, m_fileId, 0))
            FrameFadeOpacity(frameId, 1, 0, PENDING_FADE_SECONDS, FRAME_FADE_DESTROY);
        else
            FrameSetTimer(frameId, PENDING_TIMER, PENDING_POLL_SECONDS);
    }
    void OnPaint(const void* payload) override {
        if (const FramePaintParam* p = Paint(payload, LAYER_IMAGES))
            if (s_pendingList)
                FrameAddImage(frameId, p->client, s_pendingList, 0, 0, nullptr);
    }

private:
    uint32_t m_fileId = 0;
};

// ---- Duration bar ---------------------------------------------------------------------

constexpr int32_t  BAR_CODE = 0;
constexpr uint32_t BAR_STYLE = 0x100;
// The bar counts in ten-thousandths of the total time, so its steps stay finer than a pixel.
constexpr uint32_t BAR_MAXIMUM = 10000;
constexpr float    BAR_WIDTH_SHARE = 0.85f, BAR_TOP_SHARE = 0.04f;

// Draws nothing itself: a progress bar child does, and this class places it and turns times into
// its value and speed.
class Duration : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId bar = FrameCreate(frameId, BAR_STYLE, BAR_CODE, UiCtlProgressPulseProc, 0, nullptr);
        if (!ALWAYS(bar))
            return;
        CtlProgressSetMaximum(bar, BAR_MAXIMUM);
        CtlProgressSetCurrent(bar, 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        const FrameId bar = FrameGetChild(frameId, BAR_CODE);
        if (!layout || !bar)
            return;
        const float pixel = FrameGetPixelSize();
        // Measured without limits to get the bar's natural height; only the width follows the
        // icon.
        const float height = FrameMeasure(bar, Vec2{FLT_MAX, FLT_MAX}).y;
        const float width = layout->width * BAR_WIDTH_SHARE;
        // Rounded down to whole pixels: an icon 56 high with pixel size 1 gives 2.24, so 2. The
        // width is then 47.6, with 4.2 free on either side. The test guards the division.
        const float y = pixel > 0 ? floorf(layout->height * BAR_TOP_SHARE / pixel) * pixel : 0;
        FrameSetRect(bar, Vec2{(layout->width - width) / 2, y}, Vec2{width, height});
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        const FrameId bar = FrameGetChild(frameId, BAR_CODE);
        if (msgId == GM_CTL_SKILL_EFFECT_MSG_SET) {
            if (bar)
                FrameSendMsg(bar, UI_CTL_PROGRESS_PULSE_MSG_COLOR, payload, nullptr);
        } else if (msgId == GM_CTL_SKILL_EFFECT_MSG_SET2) {
            if (bar && payload)
                Set(bar, *(const GmCtlSkillImageTime*)payload);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }

private:
    // The bar starts at the time left and empties by itself in real time.
    static void Set(FrameId bar, const GmCtlSkillImageTime& t) {
        // Three cases. An infinite time gives a full bar that stands still. A finite one gives its
        // share of the total: 15 of 60 s is 2500, falling by about 167 a second, so empty after 15
        // s. Anything else, such as NaN or a total of 0, gives an empty bar.
        const uint32_t maximum = CtlProgressGetMaximum(bar);
        // Read before the new value is set, because the pulse below depends on whether the bar
        // goes up.
        const uint32_t old = CtlProgressGetCurrent(bar);
        uint32_t value = 0;
        float    rate = 0;
        if (t.remaining == INFINITY) {
            value = maximum;
        } else if (isfinite(t.remaining) && isfinite(t.total) && t.total > 0) {
            // Clamped, so more time left than the total still shows just a full bar.
            const double share = fmin(1, fmax(0, (double)t.remaining / t.total));
            value = (uint32_t)floor(maximum * share);
            rate = -(float)(maximum / t.total);
        }
        if (old < value)
            FrameSendMsg(bar, UI_CTL_PROGRESS_PULSE_MSG_PULSE, nullptr, nullptr);
        CtlProgressSetCurrent(bar, value);
        CtlProgressSetSpeed(bar, rate);
    }
};

// ---- Countdown clock ------------------------------------------------------------------

class Clock : public UiCtlBase {
public:
    // The model is built over a unit square and scaled in OnPaint, so a resized frame needs no new
    // model.
    void OnCreate(const FrameMsgCreate*) override {
        m_clock.Init(0);
        m_model = m_clock.SetRect({0, 0, 1, 1});
    }
    void OnDestroy() override {
        HandleCloseSafe(m_model);
        m_model = nullptr;
        m_clock.Release();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != GM_CTL_SKILL_EFFECT_MSG_SET)
            return 0;
        *answered = true;
        if (!payload)
            return 0;
        const GmCtlSkillImageTime t = *(const GmCtlSkillImageTime*)payload;
        // The clock counts up, so time left becomes time elapsed: 4 of 10 s left gives 6. With 12
        // left the result is -2 and becomes 0; with -1 left it is 11 and becomes 10. The negated
        // test also turns NaN into 0.
        float elapsed = t.total - t.remaining;
        if (!(elapsed > 0))
            elapsed = 0;
        if (elapsed > t.total)
            elapsed = t.total;
        m_clock.SetTime(elapsed, t.total);
        // Timing is wanted only while a countdown runs; OnTiming drops it at the end and a new
        // time takes it up again.
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        return 0;
    }
    void OnTiming(const void* payload) override {
        if (m_clock.Advance(Seconds(payload)))
            return;
        // Unsubscribing first means one notice per run. The notice comes last because its receiver
        // may destroy this frame, so nothing here may be touched after it.
        FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        FrameNotify(frameId, GM_CTL_SKILL_EFFECT_NOTIFY_DONE, 0, 0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = Paint(payload, LAYER_IMAGES);
        if (!p || !m_model)
            return;
        // The world transform is reset and scaled before it is given to the model: at 56 x 56 the
        // unit square then covers the whole icon.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScale(GR_TRANSFORM_WORLD, p->width, p->height, 1);
        GrModelSetTransform(m_model, 0);
        FrameAddModels(frameId, 1, &m_model, 0);
    }

private:
    GmClock  m_clock;
    HGrModel m_model = nullptr;
};

// ---- Requirement marks ----------------------------------------------------------------

constexpr uint32_t PROVIDED_ART = 265551, REQUIRED_ART = 265552, WEAPON_ART = 265553, FAILED_ART = 265554;
// The art's sizes over a 56-pixel icon.
constexpr float COMBO_SHARE = 0.5714286f, WEAPON_WIDTH_SHARE = 0.375f, WEAPON_HEIGHT_SHARE = 1.1428572f;
// These tables turn a kind into its cell in the art; kind 0, for instance, is cell 3. Their
// lengths must match the bounds tested in OnPaint. Combo kind 5 can be provided but has no
// required mark, hence the shorter second table.
constexpr uint32_t PROVIDED_CELLS[6] = {3, 0, 1, 2, 4, 5};
constexpr uint32_t REQUIRED_CELLS[5] = {3, 0, 1, 2, 4};
constexpr uint32_t WEAPON_CELLS[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
HFrameImageList s_providedList = nullptr, s_requiredList = nullptr, s_weaponList = nullptr, s_failedList = nullptr;

// Shows what the control has judged, without judging anything itself: up to one provided mark, one
// required mark and the failure image.
class Requirements : public UiCtlBase {
public:
    static void OnClassInit() {
        // One check stands for all four lists, as they are built and freed together.
        ALWAYS_TEXT(!s_providedList, "!sm_providedComboLinkImageList");
        s_providedList = MakeList(PROVIDED_ART, {32, 32}, {128, 64}, 6);
        s_requiredList = MakeList(REQUIRED_ART, {32, 32}, {128, 64}, 6);
        s_weaponList = MakeList(WEAPON_ART, {21, 64}, {128, 128}, 9);
        s_failedList = MakeList(FAILED_ART, {56, 56}, {64, 64}, 1);
    }
    static void OnClassTerm() {
        FreeList(&s_providedList);
        FreeList(&s_requiredList);
        FreeList(&s_weaponList);
        FreeList(&s_failedList);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Here SET is a question and changes nothing: it replies whether the shown requirements
        // fail.
        if (msgId == GM_CTL_SKILL_EFFECT_MSG_SET) {
            if (reply)
                *(uint32_t*)reply = m_r.failed;
        } else if (msgId == GM_CTL_SKILL_EFFECT_MSG_SET2) {
            uint32_t changed = 0;
            if (payload) {
                GmCtlSkillRequirements r = *(const GmCtlSkillRequirements*)payload;
                // The weapon kind is corrected here and the combo kinds are not; those are bounded
                // where they index their tables in OnPaint.
                if (!ALWAYS_TEXT(r.requiredWeapon <= GM_CTL_SKILL_WEAPON_NONE,
                                 "requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES"))
                    r.requiredWeapon = GM_CTL_SKILL_WEAPON_NONE;
                // Brought to 0 or 1 so that two different nonzero values do not count as a change.
                r.failed = r.failed ? 1 : 0;
                if (r.provided != m_r.provided || r.requiredCombo != m_r.requiredCombo ||
                    r.requiredWeapon != m_r.requiredWeapon || r.failed != m_r.failed) {
                    m_r = r;
                    changed = 1;
                    // Clears everything, not one layer, because the marks and the failure image
                    // lie on different layers.
                    FrameClearContent(frameId);
                }
            }
            if (reply)
                *(uint32_t*)reply = changed;
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    void OnPaint(const void* payload) override {
        // Does not go through Paint(), which tests for a single layer: this effect draws on two,
        // and either may be painted without the other.
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const FrameRectF& r = p->client;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        // Written so that NaN sizes are refused too.
        if (!(w >= 0 && h >= 0))
            return;
        if ((p->layerFlags & LAYER_IMAGES) && m_r.failed && s_failedList)
            FrameAddImage(frameId, r, s_failedList, 0, 0, nullptr);
        if (!(p->layerFlags & LAYER_MARKS))
            return;
        // On an icon 56 wide the mark is 0.5714286 * 56 = 32 wide, the art's own cell size, set
        // against the x1 and y1 edges.
        if (m_r.provided < 6 && s_providedList)
            FrameAddImage(frameId, {r.x1 - COMBO_SHARE * w, r.y1 - COMBO_SHARE * h, r.x1, r.y1}, s_providedList,
                          PROVIDED_CELLS[m_r.provided], MARKS_LAYER, nullptr);
        // Weapon and combo requirement share a corner, so a required weapon hides the required
        // combo, even when its art failed to load. The weapon mark is taller than the icon: 64 on
        // a height of 56, reaching 8 past the y0 edge.
        if (m_r.requiredWeapon < GM_CTL_SKILL_WEAPON_NONE) {
            if (s_weaponList)
                FrameAddImage(frameId, {0, r.y1 - WEAPON_HEIGHT_SHARE * h, WEAPON_WIDTH_SHARE * w, r.y1}, s_weaponList,
                              WEAPON_CELLS[m_r.requiredWeapon], MARKS_LAYER, nullptr);
        } else if (m_r.requiredCombo < 5 && s_requiredList) {
            FrameAddImage(frameId, {0, r.y1 - COMBO_SHARE * h, COMBO_SHARE * w, r.y1}, s_requiredList,
                          REQUIRED_CELLS[m_r.requiredCombo], MARKS_LAYER, nullptr);
        }
    }

private:
    // Starts as failed with no marks, so a first record that asks for nothing and does not fail is
    // still reported as a change.
    GmCtlSkillRequirements m_r = {GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_WEAPON_NONE, 1};
};

}  // namespace

// An eighth of the time left, held between 1/16 and 1/3 s, so the blink quickens towards the end:
// 4 s gives 0.5 and is cut to 0.333, 1.6 s gives 0.2, and 0.4 s gives 0.05 and is raised to
// 0.0625.
float GmCtlSkillBlinkStep(float remaining) {
    return fminf(BLINK_STEP_MAX, fmaxf(BLINK_STEP_MIN, remaining * BLINK_STEP_SHARE));
}

// The effect classes are local to this source, so these procedures are the only way for others to
// create them. Each ties one class to the frame system.
int32_t GmCtlSkillImageEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Overlay>(hdr, payload, reply);
}
int32_t GmCtlSkillWashProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Wash>(hdr, payload, reply);
}
int32_t GmCtlSkillRechargeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Recharge>(hdr, payload, reply);
}
int32_t GmCtlSkillActiveProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Active>(hdr, payload, reply);
}
int32_t GmCtlSkillHotkeyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Hotkey>(hdr, payload, reply);
}
int32_t GmCtlSkillPendingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Pending>(hdr, payload, reply);
}
int32_t GmCtlSkillDurationProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Duration>(hdr, payload, reply);
}
int32_t GmCtlSkillClockProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Clock>(hdr, payload, reply);
}
int32_t GmCtlSkillRequirementsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Requirements>(hdr, payload, reply);
}
