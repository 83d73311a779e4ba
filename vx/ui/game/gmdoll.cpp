/*
 * Shows a character or a handed-in model in a frame's own viewport, with an orbit camera, private
 * lights and an optional scrolling backdrop. Messages store appearance, equipment, flags and zoom
 * in the doll and pass them on to the composite when there is one, so a composite built later can
 * be given most of them again. Input and zoom messages move goals, and springs carry the camera to
 * those goals as each draw advances time. A zoom entry needs attach points, so a request made
 * before the model is ready is parked and picked up by the first draw that finds it ready. Drawing
 * order matters: camera and lights are set, the model is animated, the backdrop is drawn, depth is
 * cleared, the model is rendered, and then what was pushed or enabled is undone.
 */
#include "vx/ui/game/gmdoll.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uicharmodel.h"
#include "vx/ui/uictlbase.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr float DOLL_FOV = 0.90757126f;  // 52 degrees
constexpr float DOLL_FOV_MIN = 0.17453294f;  // 10 degrees, for an entry that fits the model
constexpr float DOLL_PI = 3.14159265f;
constexpr float DOLL_DISTANCE = 110;
// This factor and the rise below are the cosine and sine parts of a 7 degree tilt: 110 *
// 0.99254614 is 109.18, and with 13.405627 as the other side the eye is still 110 from its target.
// Change the two together or the distance changes with the zoom.
constexpr float DOLL_NEAR_FACTOR = 0.99254614f;
constexpr float DOLL_NEAR_RISE = 13.405627f;
constexpr float DOLL_FAR = 250;
constexpr float DOLL_FIT_SHARE = 0.7f;
constexpr float DOLL_NORMAL_HEIGHT = 72;
// Radians per mouse unit, so a drag of 100 units turns the camera by 0.2 radians.
constexpr float DOLL_TURN_PER_UNIT = -0.002f;
// Zoom doubles what it is given, so 500 units cross the whole range from 0 to 1.
constexpr float DOLL_ZOOM_PER_UNIT = 0.001f;
constexpr float DOLL_SMOOTH_FOV = 0.25f, DOLL_SMOOTH_ZOOM = 0.5f, DOLL_SMOOTH_YAW = 0.25f,
                DOLL_SMOOTH_TARGET = 0.25f;
constexpr GrVec3 DOLL_BASE_NORMALIZED = {0, 0, -34};
constexpr GrVec3 DOLL_BASE = {0, 0, -40.12f};
constexpr unsigned DOLL_APPEARANCE_HEIGHT = 5;  // the appearance word's height slot
// It is an index into s_dollZoom, so reordering that table means changing this number too.
constexpr uint32_t DOLL_ZOOM_SELF = 6;  // keeps the zoom of the target before it
constexpr uint32_t DOLL_CLEAR_BLACK = 0xFF000000;
constexpr uint32_t DOLL_CLEAR_COLOR_DEPTH = 3, DOLL_CLEAR_DEPTH = 2;

// Mouse interest: the first button and hover always; the third with
// interaction, the second and the wheel with a zoom target.
constexpr uint32_t DOLL_MOUSE_BASE = FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER;
// These are the four masks SetInteraction can build: neither option, interaction alone, a zoom
// target alone, and both. A changed flag value stops the build here.
static_assert(DOLL_MOUSE_BASE == 17 && (DOLL_MOUSE_BASE | FRAME_MOUSE_BUTTON2) == 21 &&
                  (DOLL_MOUSE_BASE | FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_WHEEL) == 51 &&
                  (DOLL_MOUSE_BASE | FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_BUTTON2 | FRAME_MOUSE_WHEEL) == 55,
              "the doll's mouse interest");

// One camera framing. LookUp turns it into a look-at point, a field of view and a yaw for the
// current model; eyeOffset is added to the eye's z when fully zoomed in.
struct DollZoomEntry {
    uint32_t key;          // the model's attach points looked at
    float    lookAtOffset; // taken off the point's z
    float    fov;          // infinity: fit the model
    float    eyeOffset;
    uint32_t turn;         // face the attach point's direction
};
// Indexed directly by the zoom target, so the order is part of the message contract. The camera's
// up vector is {0, 0, -1}, so a positive lookAtOffset aims higher: the first entry looks 8.7 units
// above its attach point and the second 13.5 below. Only entry 1 turns the camera, only entry 3
// fits the model, and only entry 5 moves the eye.
const DollZoomEntry s_dollZoom[GM_DOLL_ZOOM_ENTRIES] = {
    {36543, 8.7f, 0.22f, 0, 0},           {36543, -13.5f, 0.51f, 0, 1},       {39456, -9.5f, 0.53f, 0, 0},
    {39456, 0.1f, INFINITY, 0, 0},        {39456, 0.0f, 0.09f, 0, 0},         {39456, 0.1f, 0.18f, -27.7f, 0},
    {2393036, 34.0f, 0.9076f, 0, 0},      {1595533979, 3.7f, 0.42f, 0, 0},    {154318968, 3.7f, 0.42f, 0, 0},
    {36543, 0.0f, 0.33f, 0, 0},           {36543, -20.0f, 0.5f, 0, 0},        {39456, 0.0f, 0.22f, 0, 0},
    {154313745, 12.0f, 0.4f, 0, 0},       {154318968, 0.0f, 0.25f, 0, 0},
};

// Two colours per light, as 0xAARRGGBB with the top byte unread. Lights multiplies intensity1 by a
// further 1.5 but not intensity2. The angles are radians relative to the view direction, so the
// lights follow the camera.
struct DollLightRow {
    uint32_t color1;
    float    intensity1;
    uint32_t color2;
    float    intensity2;
    float    angle1, angle2;
};
const DollLightRow s_dollLights[2] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.2539f, 0.5077f},
    {0xFF7DCDFF, 0.3232f, 0, 0, 0, 0},
};

// t is not clamped; the zoom goals passed in are already held to 0..1 by Zoom.
GrVec3 DollLerp(const GrVec3& a, const GrVec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

uint8_t DollByte(uint32_t argb, unsigned shift) { return (uint8_t)(argb >> shift); }

// ---- Background ----

constexpr float    DOLL_BG_RADIUS = 184.36874f;
// Must stay below the radius, or the square root in Create gets a negative number. With these
// values the band is 184.4 wide in radius at its middle and 129.5 at its two ends.
constexpr float    DOLL_BG_HALF_SPAN = 131.26253f;
constexpr unsigned DOLL_BG_SEGMENTS = 32;
constexpr unsigned DOLL_BG_RINGS = 16;
constexpr float    DOLL_BG_DISTANCE = 220.22021f;
constexpr float    DOLL_BG_FAR = 48000;
constexpr float    DOLL_BG_SCROLL[2] = {0.4f, 0.6f};
constexpr float    DOLL_BG_SCALE[2] = {6.14141f, 3.87879f};
constexpr float    DOLL_BG_COLOR_SMOOTH = 0.25f;
// Keeps the scroll value small enough for a float to hold its fraction well. Advance adds a tenth
// of the elapsed time, so the wrap comes after 40960 units of time.
constexpr float    DOLL_BG_SCROLL_WRAP = 4096;
constexpr uint32_t DOLL_BG_MATERIAL_FLAGS = 0x3E0;

// The layout must match the vertex format given to GrGeosetCreate: a position, then two texture
// coordinate pairs, with no padding between them. Both pairs hold the same values; the two layers
// differ through their texture transforms.
struct DollBgVertex {
    float x, y, z;
    float u0, v0, u1, v1;
};

// The band of a sphere behind the doll: two scrolling textures tinted by a
// colour that eases to its target.  The three-stage material needs a device
// that takes it; otherwise two textures with fixed stages stand in.
class DollBackground {
public:
    // Builds 17 rings of 33 vertices, 561 in all, which 16-bit indices can address. On failure it
    // returns with whatever was already made still held, so the caller must call Destroy in that
    // case too.
    bool Create() {
        TArray<DollBgVertex> vertices;
        TArray<uint16_t>     indices;
        for (unsigned i = 0; i <= DOLL_BG_RINGS; ++i) {
            const float z = -DOLL_BG_HALF_SPAN + 2 * DOLL_BG_HALF_SPAN * (float)i / DOLL_BG_RINGS;
            const float r = sqrtf(DOLL_BG_RADIUS * DOLL_BG_RADIUS - z * z);
            // The last column repeats the position of the first but has u = 1. Without it the
            // final segment would run from 31/32 back to 0 and squeeze the whole texture backwards
            // into one strip.
            for (unsigned j = 0; j <= DOLL_BG_SEGMENTS; ++j) {
                const float a = 2 * DOLL_PI * (float)j / DOLL_BG_SEGMENTS;
                const float u = (float)j / DOLL_BG_SEGMENTS, v = (float)i / DOLL_BG_RINGS;
                vertices.Add({r * cosf(a), r * sinf(a), z, u, v, u, v});
            }
        }
        const unsigned row = DOLL_BG_SEGMENTS + 1;
        for (unsigned i = 0; i < DOLL_BG_RINGS; ++i)
            for (unsigned j = 0; j < DOLL_BG_SEGMENTS; ++j) {
                // Two triangles per cell, between ring i and ring i + 1. For i = 1, j = 0 this
                // gives a = 33 and b = 66, hence triangles 33, 66, 34 and 34, 66, 67.
                const uint16_t a = (uint16_t)(i * row + j), b = (uint16_t)(a + row);
                for (uint16_t index : {a, b, (uint16_t)(a + 1), (uint16_t)(a + 1), b, (uint16_t)(b + 1)})
                    indices.Add(index);
            }
        m_geoset = GrGeosetCreate(vertices.Count(), GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1),
                                  vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
        for (unsigned t = 0; t < 2; ++t)
            m_textures[t] = GrTextureCreateFromFile(UiArtName(GM_DOLL_ART_BACKGROUND[t]).c_str(), 0);
        if (!m_geoset || !m_textures[0] || !m_textures[1])
            return false;
        m_material = StagedMaterial();
        // Creating the material is not enough: the device must also accept it. A material that
        // exists but is refused is closed before the fallback takes its place, so m_material holds
        // at most one handle.
        m_staged = m_material && GrDeviceValidateMaterial(nullptr, m_material);
        if (!m_staged) {
            if (m_material)
                HandleClose(m_material);
            m_material = FixedMaterial();
        }
        if (!m_material)
            return false;
        const HGrGeometry geometry = (HGrGeometry)m_geoset;
        m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        return m_model != nullptr;
    }
    void Destroy() {
        // The model is closed before the material, geometry and textures it was built from. Null
        // entries are skipped and the members are nulled afterwards, so this works after a partly
        // failed Create and may be called twice.
        for (HandleRecord* h : {(HandleRecord*)m_model, (HandleRecord*)m_material, (HandleRecord*)m_geoset,
                                (HandleRecord*)m_textures[0], (HandleRecord*)m_textures[1]})
            if (h)
                HandleClose(h);
        m_model = nullptr, m_material = nullptr, m_geoset = nullptr, m_textures[0] = m_textures[1] = nullptr;
    }
    bool Staged() const { return m_staged; }

    // Sets the goal, which Advance then eases to. With snap the current colour jumps there and the
    // velocity is zeroed, since leftover velocity would carry the colour away from the goal again.
    void SetColor(const GmDollBackgroundColor& c, bool snap) {
        const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
        for (unsigned i = 0; i < 4; ++i) {
            m_target[i] = bytes[i] / 255.0f;
            if (snap)
                m_color[i] = m_target[i], m_velocity[i] = 0;
        }
    }
    void SetAlpha(float alpha) { m_alpha = alpha; }

    void Advance(float dt) {
        // Written as a negated comparison so that zero, negative and NaN times are all turned
        // away.
        if (!(dt > 0))
            return;
        for (unsigned i = 0; i < 4; ++i)
            m_color[i] = MathSmoothDamp(m_color[i], m_target[i], &m_velocity[i], DOLL_BG_COLOR_SMOOTH, dt);
        m_scroll = fmodf(m_scroll + dt / 10, DOLL_BG_SCROLL_WRAP);
    }

    // With its own camera straight at the sphere's middle.
    void Draw(FrameId frameId) {
        if (!m_model)
            return;
        // The clamp keeps a channel within its eight bits; a value above 1 would otherwise spill
        // into the neighbouring channel of the packed colour.
        auto byte = [](float v) { return (uint32_t)(std::clamp(v, 0.0f, 1.0f) * 255); };
        // The members run red, green, blue, alpha while the packed word starts with alpha, hence
        // index 3 first. The doll's own alpha multiplies in here, so a backdrop fades together
        // with its model: colour alpha 1 and doll alpha 0.5 give 127.
        const uint32_t argb = byte(m_color[3] * m_alpha) << 24 | byte(m_color[0]) << 16 | byte(m_color[1]) << 8 |
                              byte(m_color[2]);
        GrModelSetColor(m_model, argb);
        // These four stacks are popped in reverse order below. The projection is not pushed here;
        // the last line of the method sets it back to the doll's field of view instead, so
        // m_dollFov has to be current before Draw is called.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformPush(GR_TRANSFORM_TEXTURE1);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, DOLL_BG_DISTANCE, 0}, {0, 0, 0}, {0, 0, -1});
        FrameSetProjection(frameId, DOLL_FOV, DOLL_BG_FAR, 0);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_model, 0);
        const uint32_t stacks[2] = {GR_TRANSFORM_TEXTURE0, GR_TRANSFORM_TEXTURE1};
        for (unsigned t = 0; t < 2; ++t) {
            // The two layers drift against each other.
            const float offset = m_scroll * DOLL_BG_SCROLL[t] * (t ? -1.0f : 1.0f);
            GrTransformIdentity(stacks[t]);
            GrTransformScaleOffset(stacks[t], {DOLL_BG_SCALE[t], DOLL_BG_SCALE[t], 1}, {offset, offset, 0});
        }
        GrModelSetTextureTransform(m_model, 0);
        GrModelSetTextureTransform1(m_model, 0);
        // Captured after all the stacks hold their values and before the pops bring back the
        // caller's.
        GrModelCaptureTransform(m_model);
        GrDeviceRenderModels(nullptr, 1, &m_model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE1, 1);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        FrameSetProjection(frameId, m_dollFov, DOLL_FAR, 0);
    }
    void SetDollFov(float fov) { m_dollFov = fov; }

private:
    // The first texture, the second over it, then the colour.
    HGrMaterial StagedMaterial() {
        // The arrays run in parallel with one entry per stage, and count must equal their length.
        // Alpha comes from the first texture, passes the second stage unchanged and is multiplied
        // by the colour's alpha in the third, which has no texture and so uses index -1.
        const uint32_t   bufferOp = UI_ART_TEX_OP;
        const uint32_t   count = 3;
        const HGrTexture textures[3] = {m_textures[0], m_textures[1], nullptr};
        const uint32_t   argMask[3] = {0x3, 0x3, 0x3};
        const uint32_t   colorOp[3] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE_2X, GR_TEXOP_MODULATE};
        const uint32_t   alphaOp[3] = {GR_TEXOP_LOAD, GR_TEXOP_KEEP, GR_TEXOP_MODULATE};
        const uint32_t   texFlags[3] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM,
                                        GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_MODULATE_ARG};
        const int32_t    texArray[3] = {0, 1, -1};
        const int32_t    texTransform[3] = {0, 1, -1};
        return GrMaterialCreateStages(1, &bufferOp, &count, count, argMask, textures, colorOp, alphaOp, texFlags,
                                      texArray, texTransform, DOLL_BG_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    }
    HGrMaterial FixedMaterial() {
        const uint32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE_2X};
        const uint32_t flags[2] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM};
        const int32_t  texArray[2] = {0, 1};
        const int32_t  texTransform[2] = {0, 1};
        return GrMaterialCreate(2, m_textures, ops, flags, texArray, texTransform, DOLL_BG_MATERIAL_FLAGS,
                                GR_SORT_DEFAULT);
    }

    HGrGeoset   m_geoset = nullptr;
    HGrTexture  m_textures[2] = {};
    HGrMaterial m_material = nullptr;
    HGrModel    m_model = nullptr;
    bool        m_staged = false;
    // Ordered red, green, blue, alpha. The backdrop is opaque black until a colour is sent.
    float       m_color[4] = {0, 0, 0, 1}, m_target[4] = {0, 0, 0, 1}, m_velocity[4] = {};
    float       m_alpha = 1;
    float       m_scroll = 0;
    float       m_dollFov = DOLL_FOV;
};

// Holds one of two things: a composite with the model made for it, or a duplicate handle to a
// model from outside with no composite. Slots, hide mask, override and flags are remembered in
// both cases but reach the screen only through a composite.
class GmDoll : public UiCtlBase {
public:
    // Drawn in its own viewport with a draw message of its own.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // Goal and current value start equal, so the doll does not swing into place on its first
        // draws. A yaw of pi/2 puts the eye on the +x side of the target.
        m_yaw = m_yawTarget = DOLL_PI / 2;
        // The lights live in a zone of their own, which Render assigns to the doll's models. If
        // the zone cannot be made, both lights stay null and the later code skips them.
        m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
        for (unsigned i = 0; i < 2; ++i) {
            m_lights[i] = m_zone ? GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, 255, 255, 255, 1) : nullptr;
            // Off outside the doll's own drawing, so they light nothing else.
            if (m_lights[i])
                GrLightDisable(m_lights[i]);
        }
        if (Styles() & DOLL_STYLE_BACKGROUND) {
            m_background = new DollBackground;
            if (!m_background->Create()) {
                LogMsg(LOG_FAILURE, "Doll: frame %u: the background could not be made; none is drawn", frameId);
                m_background->Destroy();
                delete m_background;
                m_background = nullptr;
            }
        }
        FrameSetMouseFlags(frameId, DOLL_MOUSE_BASE, ~0u);
    }

    // The lights are closed before the zone that holds them, and the models before the backdrop.
    void OnDestroy() override {
        for (HGrLight& light : m_lights)
            if (light)
                HandleClose(light), light = nullptr;
        if (m_zone)
            HandleClose(m_zone), m_zone = nullptr;
        CloseHandles();
        m_draw.Free();
        if (m_background) {
            m_background->Destroy();
            delete m_background;
            m_background = nullptr;
        }
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId < DOLL_MSG_PAUSE || msgId >= DOLL_MSG_EX)
            return 0;
        *answered = true;
        if (!payload) {
            LogMsg(LOG_WARNING, "Doll: message %u without its payload; ignored", msgId);
            return 0;
        }
        // Each case reads the payload as the type that belongs to its message, so the sender has
        // to pass exactly that type.
        switch (msgId) {
        case DOLL_MSG_PAUSE: m_pause = *(const float*)payload; break;
        case DOLL_MSG_SET_APPEARANCE: SetAppearance(*(const uint32_t*)payload); break;
        case DOLL_MSG_SET_BACKGROUND: {
            const GmDollBackgroundColor* c = (const GmDollBackgroundColor*)payload;
            if (m_background)
                m_background->SetColor(*c, c->snap != 0);
            else
                LogMsg(LOG_WARNING, "Doll: frame %u has no background to colour", frameId);
            break;
        }
        case DOLL_MSG_SET_HIDE_MASK:
            m_hideMask = *(const uint32_t*)payload;
            ApplyHideMask();
            break;
        case DOLL_MSG_SET_MODEL:
        case DOLL_MSG_SET_MODEL_SCALED:
            SetModel(((const GmDollModel*)payload)->model, msgId == DOLL_MSG_SET_MODEL_SCALED);
            break;
        case DOLL_MSG_SET_SLOT: {
            const GmDollSlot* s = (const GmDollSlot*)payload;
            SetSlot(s->slot, s->itemId, s->dye, s->forced != 0);
            break;
        }
        case DOLL_MSG_SET_INTERACTION: SetInteraction(*(const GmDollInteraction*)payload); break;
        case DOLL_MSG_SET_ALPHA: SetAlpha(*(const float*)payload); break;
        case DOLL_MSG_SET_OVERRIDE: SetOverride(*(const GmDollOverride*)payload); break;
        case DOLL_MSG_SET_OVERRIDE_VALUE: {
            const uint32_t value = *(const uint32_t*)payload;
            // An unchanged value is skipped, which spares the composite a needless update.
            if (value != m_overrideValue) {
                m_overrideValue = value;
                ApplyOverride();
            }
            break;
        }
        case DOLL_MSG_SET_FLAGS: SetFlags(*(const GmDollFlags*)payload); break;
        case DOLL_MSG_SET_ZOOM_TARGET: {
            const GmDollZoomTarget* z = (const GmDollZoomTarget*)payload;
            SetZoomTarget(z->target, z->snap != 0);
            break;
        }
        case DOLL_MSG_SET_ITEM: SetItem(*(const GmDollItem*)payload); break;
        default: break;
        }
        return 0;
    }

    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse)
            return;
        if (m_interaction && mouse->button <= 2)
            FrameGetEventInputState(mouse->button);
        FrameNotify(frameId, DOLL_NOTIFY_MOUSE_DOWN, mouse->button, 0);
    }

    void OnHover(const void* payload) override {
        FrameNotify(frameId, DOLL_NOTIFY_HOVER, (uintptr_t)payload, 0);
    }

    void OnMouseDelta(const FrameMsgMouse* mouse) override {
        if (!mouse)
            return;
        // While bit 0x2 of the button state is set, the drag changes the zoom but not the yaw.
        if (!(mouse->buttonState & 0x2)) {
            // Current yaw and goal move by the same amount, so the doll follows the mouse at once
            // while any easing already under way keeps its remaining distance. With yaw 1.5 and
            // goal 1.6, a drag of 50 units leaves 1.4 and 1.5.
            m_yaw += DOLL_TURN_PER_UNIT * mouse->x;
            m_yawTarget += DOLL_TURN_PER_UNIT * mouse->x;
        }
        if (m_zoomEntry < GM_DOLL_ZOOM_ENTRIES)
            Zoom(mouse->y * DOLL_ZOOM_PER_UNIT);
    }

    void OnWheel(const FrameMsgMouse* mouse) override {
        // The wheel amount arrives in the button field as an unsigned number. The cast to int32_t
        // restores its sign: -120 lowers the zoom goal by 0.24, where the raw value would be huge
        // and push it to 1.
        if (mouse && m_zoomEntry < GM_DOLL_ZOOM_ENTRIES)
            Zoom((float)(int32_t)mouse->button * DOLL_ZOOM_PER_UNIT);
    }

    void OnCacheDraw(const FrameMsgCacheDraw* draw) override {
        // Without a model nothing is drawn, the backdrop included, and the springs stand still. A
        // negative elapsed time becomes 0.
        if (draw && m_model)
            Render(draw->elapsed > 0 ? draw->elapsed : 0);
    }

private:
    // ---- Composite and model ----

    void CloseHandles() {
        if (m_model)
            HandleClose(m_model), m_model = nullptr;
        if (m_compositeBasic)
            HandleClose(m_compositeBasic), m_compositeBasic = nullptr;
        if (m_compositePlayer)
            HandleClose(m_compositePlayer), m_compositePlayer = nullptr;
        // The next model has to be found ready again. Until a draw does so, SetZoomTarget parks
        // its requests instead of reading attach points.
        m_modelReady = false;
    }

    // Makes the composite and its model, then replays the remembered override, hide mask, slots
    // and alpha onto them. On failure all handles stay null, so a later appearance message tries
    // again.
    void BuildComposite() {
        if (NEVER(m_compositeBasic || m_compositePlayer || m_model))
            CloseHandles();
        // An appearance of 0 means none was given, and a default one is encoded in its place.
        const uint32_t appearance = m_appearance ? m_appearance : CharCliAppearanceEncode(CHAR_INFO_APPEARANCE, 0);
        const uint32_t createFlags = CPS_CREATE_FULL_DETAIL | CPS_CREATE_LINK_READY |
                                     ((Styles() & DOLL_STYLE_SKELETON_2) ? (uint32_t)CPS_CREATE_SKELETON_2 : 0u);
        static const float s_origin[3] = {0, 0, 0};
        HModel model = nullptr;
        HComposite composite = CpsPlayerCreate(createFlags, (Styles() & DOLL_STYLE_HALF_RESOLUTION) ? 1 : 0,
                                               appearance, s_origin, &model, nullptr);
        // Both results are needed. If only one came back it is closed here, as nothing else would
        // own it.
        if (!composite || !model) {
            LogMsg(LOG_FAILURE, "Doll: no composite for appearance %#x; the doll stays empty", appearance);
            if (composite)
                HandleClose(composite);
            if (model)
                HandleClose(model);
            return;
        }
        m_compositePlayer = composite;
        m_model = model;
        // A second handle to the same composite, not a second composite. CloseHandles closes each
        // of the two once.
        m_compositeBasic = (HComposite)HandleDuplicate((HandleRecord*)composite);
        ApplyOverride();
        ApplyHideMask();
        // Remembered item ids may no longer be valid by now. This is a separate loop because each
        // ApplySlot call passes the whole item array, so stale ids must be gone before the first
        // call.
        for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
            if (m_items[slot] && !ItemCliValidate(m_items[slot]))
                m_items[slot] = 0, m_dyes[slot] = 0;
        for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
            ApplySlot(slot, false);
        if (Styles() & DOLL_STYLE_NORMALIZE)
            Normalize();
        ApplyAlpha();
    }

    // The model's cylinder stands for its height.
    void Normalize() {
        float radius = 0, top = 0, bottom = 0;
        ModelGetCylinder(m_model, 0, &radius, &top, &bottom);
        // The cylinder is in unscaled units, which is why LookUp multiplies it by the model's
        // scale. A height of 90 gives a scale of 0.8. A height of zero or less leaves the scale
        // alone and avoids the division.
        const float height = top - bottom;
        if (height > 0)
            ModelSetScale(m_model, DOLL_NORMAL_HEIGHT / height);
    }

    // Without a composite the word is stored, and a composite is built from it unless an outside
    // model is on show. With one, it is changed in place where possible. SetFlags calls this with
    // the current word, which makes changed 0 and skips the camera step at the end.
    void SetAppearance(uint32_t appearance) {
        // The exclusive or leaves set the bits that differ. Encoding a slot with all ones below
        // gives that slot's mask, so the tests ask which parts of the word changed.
        const uint32_t changed = m_appearance ^ appearance;
        m_appearance = appearance;
        if (!m_compositePlayer) {
            if (!m_model)
                BuildComposite();
            return;
        }
        if (!CpsPlayerSetAppearance(m_compositePlayer, appearance, nullptr)) {
            // Another race, sex or profession: the composite is made anew.
            CloseHandles();
            BuildComposite();
            return;
        }
        // Another height of the same character: the pose starts again and
        // the camera jumps to the new frame instead of drifting to it.
        if ((changed & CharCliAppearanceEncode(DOLL_APPEARANCE_HEIGHT, ~0u)) &&
            !(changed & CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, ~0u))) {
            ModelPlaySequenceIndex(m_model, 0, MODEL_PLAY_NO_CROSSFADE);
            // The attach points move with the height, so the stored look-at point and field of
            // view would be stale. The yaw from LookUp is dropped on purpose here: the camera
            // keeps its own goal.
            if (m_zoomEntry < GM_DOLL_ZOOM_ENTRIES && m_modelReady) {
                GrVec3 point;
                float  fov, yaw;
                if (LookUp(m_zoomEntry, &point, &fov, &yaw))
                    m_lookAt = point, m_entryFov = fov;
                Zoom(0);
            }
            Snap();
        }
    }

    // Replaces whatever was shown. A null model returns to the composite, rebuilt from the
    // remembered state. The handle is duplicated, so the sender keeps and closes its own.
    void SetModel(HModel model, bool normalize) {
        CloseHandles();
        if (!model) {
            BuildComposite();
            return;
        }
        m_model = (HModel)HandleDuplicate((HandleRecord*)model);
        if (normalize)
            Normalize();
        ApplyAlpha();
    }

    void ApplyHideMask() {
        if (!m_compositePlayer)
            return;
        // The call takes each mask with its complement. A hide mask of 0x0005 gives 0xFFFA to show
        // and 0x0005 to hide; bits above the low 16 are dropped.
        const uint16_t show = (uint16_t)~m_hideMask;
        CpsPlayerSetShowMasks(m_compositePlayer, show, (uint16_t)~show, show, (uint16_t)~show);
    }

    void ApplyOverride() {
        if (!m_compositePlayer)
            return;
        // The tabard record wins and then takes the value along. Without a record a nonzero value
        // is a team colour, and with neither the emblem is cleared.
        if (m_hasOverride)
            CpsPlayerSetTabard(m_compositePlayer, &m_override, m_overrideValue);
        else if (m_overrideValue)
            CpsPlayerSetTeamColor(m_compositePlayer, m_overrideValue);
        else
            CpsPlayerClearEmblem(m_compositePlayer);
    }

    // The record is the composite's own tabard struct: any other size is
    // not one, and is not read.
    void SetOverride(const GmDollOverride& o) {
        if (o.record && o.bytes != sizeof(CpsTabard)) {
            LogMsg(LOG_WARNING, "Doll: an override record of %u bytes refused (a tabard is %u)", o.bytes,
                   (uint32_t)sizeof(CpsTabard));
            return;
        }
        // A null record removes the override, whatever its byte count says. A valid one is copied,
        // so the sender's buffer need not outlive the message.
        m_hasOverride = o.record != nullptr;
        if (o.record)
            memcpy(&m_override, o.record, sizeof(m_override));
        ApplyOverride();
    }

    void SetFlags(const GmDollFlags& f) {
        const uint32_t before = m_flags;
        // Clearing comes before setting, so a bit named in both ends up set. Flags 0110 with clear
        // 0010 and set 1000 become 1100. Only slots whose flag really changed are applied again.
        m_flags = (m_flags & ~f.clear) | f.set;
        const uint32_t changed = before ^ m_flags;
        if ((changed & DOLL_FLAG_APPEARANCE) && m_compositePlayer)
            SetAppearance(m_appearance);
        if (changed & DOLL_FLAG_HIDE_SLOT_4)
            ApplySlot(4, false);
        if (changed & DOLL_FLAG_HIDE_SLOT_7)
            ApplySlot(7, false);
        if (changed & DOLL_FLAG_HIDE_SLOT_8)
            ApplySlot(8, false);
    }

    void SetSlot(uint32_t slot, uint32_t itemId, uint32_t dye, bool forced) {
        if (Styles() & DOLL_STYLE_LOCK_SLOTS)
            return;
        if (slot >= GM_DOLL_SLOTS) {
            LogMsg(LOG_WARNING, "Doll: slot %u refused", slot);
            return;
        }
        // Stored even when there is no composite, so that BuildComposite can apply it later. The
        // forced choice is not stored: it holds for this call, and later rebuilds or flag changes
        // apply the slot with false.
        m_items[slot] = itemId;
        m_dyes[slot] = (uint16_t)dye;
        ApplySlot(slot, forced);
    }

    void ApplySlot(unsigned slot, bool forced) {
        if (!m_compositePlayer)
            return;
        if (!m_model) {
            LogMsg(LOG_WARNING, "Doll: slot %u set without a model; ignored", slot);
            return;
        }
        // The slot 8 flag goes into the hide word as it is, so its bit must mean the same in both
        // words. The flags for slots 4 and 7 are translated to the other word's bits.
        uint32_t hide = (forced ? (uint32_t)UI_CHAR_MODEL_POSE_ALTERNATIVE : 0u) | (m_flags & DOLL_FLAG_HIDE_SLOT_8);
        if (m_flags & DOLL_FLAG_HIDE_SLOT_4)
            hide |= UI_CHAR_MODEL_HIDE_SLOT_4;
        if (m_flags & DOLL_FLAG_HIDE_SLOT_7)
            hide |= UI_CHAR_MODEL_HIDE_SLOT_7;
        UiCharModelSetSlot(m_compositePlayer, slot, m_items, m_dyes, m_model, hide);
    }

    void SetItem(const GmDollItem& item) {
        if (item.compositeId >= GM_DOLL_COMPOSITE_ITEMS) {
            LogMsg(LOG_WARNING, "Doll: composite item %u refused", item.compositeId);
            return;
        }
        // An item may be what first brings the doll to life. If an outside model is on show, no
        // composite is built and the item is ignored with a warning. The item goes to the
        // composite alone and is not remembered here, so a composite made anew does not receive
        // it.
        if (!m_compositePlayer && !m_model)
            BuildComposite();
        if (!m_compositePlayer) {
            LogMsg(LOG_WARNING, "Doll: item %u without a composite; ignored", item.compositeId);
            return;
        }
        CpsPlayerSetItem(m_compositePlayer, item.compositeId, item.dye, item.material);
    }

    // A model made again keeps the alpha the doll was given.
    void SetAlpha(float alpha) {
        m_alpha = std::clamp(alpha, 0.0f, 1.0f);
        ApplyAlpha();
        if (m_background)
            m_background->SetAlpha(m_alpha);
    }
    void ApplyAlpha() {
        // Rounded down: an alpha of 0.5 becomes 127.
        if (m_model)
            ModelSetAlpha(m_model, (uint32_t)floorf(m_alpha * 255));
    }

    void SetInteraction(const GmDollInteraction& i) {
        m_interaction = i.enable != 0;
        // A zoomTarget equal to the entry count means no target. The mouse then gets neither the
        // wheel nor the second button, and SetZoomTarget returns the camera to the whole view.
        const bool target = i.zoomTarget < GM_DOLL_ZOOM_ENTRIES;
        uint32_t interest = DOLL_MOUSE_BASE;
        if (m_interaction)
            interest |= FRAME_MOUSE_BUTTON2;
        if (target)
            interest |= FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_WHEEL;
        FrameSetMouseFlags(frameId, interest, ~0u);
        SetZoomTarget(i.zoomTarget, false);
        // The rotate cursor is the second pointer of the frame system.
        FrameSetCursor(frameId, i.showCursor ? 1 : 0);
    }

    // ---- Orbit ----

    GrVec3 Base() const { return (Styles() & DOLL_STYLE_NORMALIZE) ? DOLL_BASE_NORMALIZED : DOLL_BASE; }

    // The zoom entry's look-at point, field of view and yaw; false without a
    // ready model.
    bool LookUp(uint32_t entry, GrVec3* point, float* fov, float* yaw) {
        // The outputs are written only on success, so callers must not use them after false. The
        // entry must be below GM_DOLL_ZOOM_ENTRIES, as it indexes the table unchecked. Success
        // also stores the entry's eye offset in m_heightOffset.
        if (!m_model || !ModelIsReady(m_model))
            return false;
        const DollZoomEntry& e = s_dollZoom[entry];
        TArray<GrVec3> positions, directions;
        ModelGetAttachPoints(m_model, e.key, &positions, &directions);
        *point = positions.Count() ? positions[0] : GrVec3{0, 0, 0};
        // A model without the attach point is looked at from its origin, and without a direction
        // it is taken to face +y.
        const GrVec3 dir = directions.Count() ? directions[0] : GrVec3{0, 1, 0};
        point->z -= e.lookAtOffset;
        *yaw = m_yawTarget;
        if (e.turn) {
            // The arguments are x then y, matching Render, where a yaw of 0 puts the eye on the +y
            // side. The camera thus ends up on the side the attach point faces.
            const float angle = atan2f(dir.x, dir.y);
            // Takes whichever of the angle and its copies one turn away is nearest the current
            // yaw, so the camera does not swing the long way round. At yaw 3.0 an angle of -3.0
            // becomes 3.28, a turn of 0.28 instead of 6.
            float best = angle;
            for (float a : {angle - 2 * DOLL_PI, angle + 2 * DOLL_PI})
                if (fabsf(a - m_yaw) < fabsf(best - m_yaw))
                    best = a;
            *yaw = best;
        }
        *fov = e.fov;
        // Picks an angle spanning 1.4 model heights at the orbit distance. A scaled height of 72
        // gives 2 * atan(50.4 / 110), about 0.86 radians or 49 degrees. The minimum stops a flat
        // or empty model from giving an angle of zero.
        if (!isfinite(*fov)) {
            float radius = 0, top = 0, bottom = 0;
            ModelGetCylinder(m_model, 0, &radius, &top, &bottom);
            const float height = (top - bottom) * ModelGetScale(m_model);
            *fov = std::max(2 * atan2f(DOLL_FIT_SHARE * height, DOLL_DISTANCE), DOLL_FOV_MIN);
        }
        m_heightOffset = e.eyeOffset;
        return true;
    }

    // Chooses a table entry, or with the entry count itself returns to the whole view; anything
    // larger is refused. The choice changes goals, and only snap moves the camera at once.
    void SetZoomTarget(uint32_t target, bool snap) {
        if (target > GM_DOLL_ZOOM_ENTRIES) {
            LogMsg(LOG_WARNING, "Doll: zoom target %u refused", target);
            return;
        }
        if (target == GM_DOLL_ZOOM_ENTRIES) {
            m_zoomEntry = m_pendingZoom = GM_DOLL_ZOOM_ENTRIES;
            m_zoomTarget = 0;
            m_fovTarget = DOLL_FOV;
            m_targetGoal = Base();
            m_heightOffset = 0;
            if (snap)
                Snap();
            return;
        }
        if (!m_modelReady) {
            // The latest request replaces an earlier parked one. Render repeats it once the model
            // is ready.
            m_pendingZoom = target;
            m_pendingSnap = snap;
            return;
        }
        GrVec3 point;
        float fov, yaw;
        if (!LookUp(target, &point, &fov, &yaw)) {
            m_pendingZoom = target;
            m_pendingSnap = snap;
            return;
        }
        m_lookAt = point;
        m_entryFov = fov;
        // Choosing the current entry again zooms fully in, while a new entry starts from the whole
        // view with the zoom goal at 0. Entry DOLL_ZOOM_SELF keeps the goal of the entry before it
        // unless that was above 0.9: 0.5 stays 0.5, but 0.95 falls to 0.
        if (target == m_zoomEntry) {
            if (s_dollZoom[target].turn)
                m_yawTarget = yaw;
            m_zoomTarget = 1;
        } else if (target != DOLL_ZOOM_SELF || m_zoomEntry == GM_DOLL_ZOOM_ENTRIES) {
            if (s_dollZoom[target].turn)
                m_yawTarget = yaw;
            m_zoomTarget = 0;
        } else if (m_zoomTarget > 0.9f) {
            m_zoomTarget = 0;
        }
        // Set before Zoom(0), which works out the new goals only while a valid entry is selected.
        m_zoomEntry = target;
        Zoom(0);
        if (snap)
            Snap();
    }

    void Zoom(float delta) {
        // Changes the goal, not the zoom itself. The clamp keeps the blends below between the
        // whole view and the entry's own framing.
        m_zoomTarget = std::clamp(m_zoomTarget + 2 * delta, 0.0f, 1.0f);
        if (m_zoomEntry >= GM_DOLL_ZOOM_ENTRIES)
            return;
        // At half zoom the first entry gives (0.22 - 0.9076) * 0.5 + 0.9076, about 0.56 radians.
        // With no entry selected this is not reached, and the goals set by SetZoomTarget stand.
        m_fovTarget = (m_entryFov - DOLL_FOV) * m_zoomTarget + DOLL_FOV;
        m_targetGoal = DollLerp(Base(), m_lookAt, m_zoomTarget);
    }

    // Velocities are zeroed along with the jump, or the springs would swing past the goals on the
    // next draw.
    void Snap() {
        m_zoom = m_zoomTarget, m_zoomVel = 0;
        m_fov = m_fovTarget, m_fovVel = 0;
        m_yaw = m_yawTarget, m_yawVel = 0;
        m_target = m_targetGoal, m_targetVel[0] = m_targetVel[1] = m_targetVel[2] = 0;
    }

    void Advance(float dt) {
        if (!(dt > 0))
            return;
        // Zoom, yaw, field of view and target each have their own spring, so they settle
        // separately; the zoom uses a longer smoothing time than the others.
        m_zoom = MathSmoothDamp(m_zoom, m_zoomTarget, &m_zoomVel, DOLL_SMOOTH_ZOOM, dt);
        m_yaw = MathSmoothDamp(m_yaw, m_yawTarget, &m_yawVel, DOLL_SMOOTH_YAW, dt);
        m_fov = MathSmoothDamp(m_fov, m_fovTarget, &m_fovVel, DOLL_SMOOTH_FOV, dt);
        m_target.x = MathSmoothDamp(m_target.x, m_targetGoal.x, &m_targetVel[0], DOLL_SMOOTH_TARGET, dt);
        m_target.y = MathSmoothDamp(m_target.y, m_targetGoal.y, &m_targetVel[1], DOLL_SMOOTH_TARGET, dt);
        m_target.z = MathSmoothDamp(m_target.z, m_targetGoal.z, &m_targetVel[2], DOLL_SMOOTH_TARGET, dt);
    }

    // ---- Drawing ----

    void Lights(const GrVec3& view) {
        // Aims both lights relative to the view direction and switches them on. Render must switch
        // them off again once the models are drawn.
        const float factor = ModelsGetLightingFlag() ? 0.5f : 1.0f;
        for (unsigned i = 0; i < 2; ++i) {
            HGrLight light = m_lights[i];
            if (!light)
                continue;
            const DollLightRow& row = s_dollLights[i];
            GrLightSetColor(light, DollByte(row.color1, 16), DollByte(row.color1, 8), DollByte(row.color1, 0),
                            row.intensity1 * 1.5f * factor);
            GrLightSetColor2(light, DollByte(row.color2, 16), DollByte(row.color2, 8), DollByte(row.color2, 0),
                             row.intensity2 * factor);
            // Turned about the vertical by the first angle, tipped by the second.
            const float c1 = cosf(row.angle1), s1 = sinf(row.angle1);
            // Turns the view direction about z by angle1; a row with both angles 0 shines straight
            // along the view.
            GrVec3 d = {view.x * c1 - view.y * s1, view.x * s1 + view.y * c1, view.z};
            const float flat = sqrtf(d.x * d.x + d.y * d.y);
            const float c2 = cosf(row.angle2), s2 = sinf(row.angle2);
            // Shrinks the horizontal part and adds to z, which points down here, so the light
            // falls from above. For a level view the first row gives a horizontal length of 0.874
            // and a z of 0.486.
            d = {d.x * c2, d.y * c2, d.z * c2 + flat * s2};
            GrLightSetDirection(light, d, false);
            GrLightEnable(light);
        }
    }

    // Needs a model, which OnCacheDraw has checked. Elapsed time may be 0, in which case the
    // springs hold still and the same view is drawn again.
    void Render(float elapsed) {
        Advance(elapsed);
        if (m_background)
            m_background->Advance(elapsed);
        if (!m_modelReady && ModelIsReady(m_model)) {
            m_modelReady = true;
            if (m_pendingZoom < GM_DOLL_ZOOM_ENTRIES) {
                const uint32_t pending = m_pendingZoom;
                // Cleared before the call, because SetZoomTarget may park the request again;
                // clearing it afterwards would lose that.
                m_pendingZoom = GM_DOLL_ZOOM_ENTRIES;
                SetZoomTarget(pending, m_pendingSnap);
            }
        }
        if (m_zoomEntry < GM_DOLL_ZOOM_ENTRIES)
            Zoom(0);

        // The level unit vector from the eye towards the target. Both eyes below lie about 110
        // units back along it.
        const GrVec3 d = {-sinf(m_yaw), -cosf(m_yaw), 0};
        GrVec3 nearEye = {m_target.x - d.x * DOLL_DISTANCE * DOLL_NEAR_FACTOR,
                          m_target.y - d.y * DOLL_DISTANCE * DOLL_NEAR_FACTOR, m_target.z - DOLL_NEAR_RISE};
        GrVec3 farEye = {m_target.x - d.x * DOLL_DISTANCE, m_target.y - d.y * DOLL_DISTANCE,
                         m_target.z + m_heightOffset};
        // A zoom of 0 uses nearEye, which looks down at 7 degrees, and 1 uses farEye, which is
        // level apart from the entry's offset. Neither is really closer: the enlargement comes
        // from the narrower field of view.
        const GrVec3 eye = DollLerp(nearEye, farEye, m_zoom);
        const GrVec3 look = GrVecNormalise(GrVecSub(m_target, eye));

        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, m_target, {0, 0, -1});
        FrameSetProjection(frameId, m_fov, DOLL_FAR, 0);
        Lights(look);

        const float eyeArr[3] = {eye.x, eye.y, eye.z}, lookArr[3] = {look.x, look.y, look.z};
        ModelViewSet(eyeArr, lookArr);
        float step = elapsed;
        // A pause freezes the pose, not the camera or the backdrop. The draw in which it runs out
        // is still held: with 0.1 left and 0.25 elapsed, the step is 0 this time and normal from
        // the next.
        if (m_pause > 0) {
            m_pause -= elapsed;
            step = 0;
        }
        // The list is emptied so that it holds just this pass. ModelAnimate is called even with a
        // step of 0, since it also fills the list to be drawn.
        m_draw.Clear();
        ModelAnimate(m_model, step, &m_draw, 0);
        if (m_draw.Count()) {
            GrModelCaptureTransforms(m_draw.Count(), m_draw.Ptr());
            GrModelsSetLightZone(m_draw.Count(), m_draw.Ptr(), m_zone);
        }
        // The surrounding scene's haze is set aside and zeroed for the doll, and the pop after
        // rendering brings it back.
        GrDevicePushHaze(nullptr);
        static const uint32_t s_none = 0;
        GrDeviceSetHaze(nullptr, &s_none, 0, 0);
        GrDeviceSetHazeHeight(nullptr, 0, 0);
        // The background goes behind the model: with the clear style after
        // the black, else before the depth is cleared for the model.
        const bool background = m_background && !GrDeviceGetDebugMode(nullptr);
        // The backdrop overwrites the projection with its own and restores it from this value, so
        // it must be this frame's field of view or the model would be drawn with an old one.
        if (background)
            m_background->SetDollFov(m_fov);
        // With the clear style the viewport is blacked out first; without it, what was already
        // there shows around the doll. Both paths clear depth last, because depth written by the
        // backdrop could hide the model.
        if (Styles() & DOLL_STYLE_CLEAR) {
            GrDeviceClear(nullptr, DOLL_CLEAR_COLOR_DEPTH, &DOLL_CLEAR_BLACK);
            if (background)
                m_background->Draw(frameId);
            GrDeviceClear(nullptr, DOLL_CLEAR_DEPTH, &s_none);
        } else {
            if (background)
                m_background->Draw(frameId);
            GrDeviceClear(nullptr, DOLL_CLEAR_DEPTH, &s_none);
        }
        if (m_draw.Count())
            GrDeviceRenderModels(nullptr, m_draw.Count(), m_draw.Ptr(), 0);
        GrDevicePopHaze(nullptr);
        // Switched off even though nothing may have been drawn, since Lights enabled them before
        // the list was known.
        for (HGrLight light : m_lights)
            if (light)
                GrLightDisable(light);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

    // Appearance and equipment.
    uint32_t   m_appearance = 0;
    // Items and dyes outlive the composite and are the source for dressing the next one.
    uint32_t   m_items[GM_DOLL_SLOTS] = {};
    uint16_t   m_dyes[GM_DOLL_SLOTS] = {};
    HModel     m_model = nullptr;
    HComposite m_compositeBasic = nullptr;
    HComposite m_compositePlayer = nullptr;
    bool       m_modelReady = false;
    bool       m_interaction = false;
    uint32_t   m_hideMask = 0;
    bool       m_hasOverride = false;
    CpsTabard  m_override = {};
    uint32_t   m_overrideValue = 0;
    uint32_t   m_flags = 0;
    float      m_pause = 0;
    float      m_alpha = 1;
    // Orbit: each value with its goal and its spring's velocity.
    GrVec3   m_target = DOLL_BASE_NORMALIZED, m_targetGoal = DOLL_BASE_NORMALIZED;
    float    m_targetVel[3] = {};
    float    m_yaw = 0, m_yawTarget = 0, m_yawVel = 0;
    float    m_zoom = 0, m_zoomTarget = 0, m_zoomVel = 0;
    float    m_fov = DOLL_FOV, m_fovTarget = DOLL_FOV, m_fovVel = 0;
    uint32_t m_zoomEntry = GM_DOLL_ZOOM_ENTRIES;
    // The entry count stands for nothing parked, just as it stands for no entry in m_zoomEntry.
    uint32_t m_pendingZoom = GM_DOLL_ZOOM_ENTRIES;
    bool     m_pendingSnap = false;
    GrVec3   m_lookAt = {0, 0, 0};
    // The field of view and look-at point of the chosen entry at full zoom. They are kept so that
    // Zoom can blend towards them without asking the model again.
    float    m_entryFov = DOLL_FOV;
    float    m_heightOffset = 0;
    // Lights and the models of a pass.
    HGrLightZone     m_zone = nullptr;
    HGrLight         m_lights[2] = {};
    DollBackground*  m_background = nullptr;
    TArray<HGrModel> m_draw;
};

}  // namespace

int32_t GmDollProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GmDoll>(hdr, payload, reply);
}

// The payload lives on the stack and is valid only during the send; the doll copies the values it
// keeps.
void GmDollSetSlot(FrameId doll, unsigned slot, uint32_t itemId, uint32_t dye, bool forced) {
    const GmDollSlot s = {slot, itemId, dye, forced ? 1u : 0u};
    FrameSendMsg(doll, DOLL_MSG_SET_SLOT, &s, nullptr);
}

void GmDollSetBackgroundArgb(FrameId doll, uint32_t argb, bool snap) {
    // Splits 0xAARRGGBB into bytes: 0x80FF4020 gives red 0xFF, green 0x40, blue 0x20 and alpha
    // 0x80. The struct's order is red, green, blue, alpha, so the top byte goes fourth.
    const GmDollBackgroundColor c = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24),
                                     snap ? 1u : 0u};
    FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND, &c, nullptr);
}

// Passing GM_DOLL_ZOOM_ENTRIES as the target goes back to the whole view. Sending the same entry
// twice selects it and then zooms in.
void GmDollSetZoomTarget(FrameId doll, uint32_t target, bool snap) {
    const GmDollZoomTarget z = {target, snap ? 1u : 0u};
    FrameSendMsg(doll, DOLL_MSG_SET_ZOOM_TARGET, &z, nullptr);
}
