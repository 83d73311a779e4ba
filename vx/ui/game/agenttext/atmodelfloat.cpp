// Model floaters: floating numbers (digit glyphs of a sheet, with a skill's
// icon or a label) and floating text models, 3D models that grow, rise and
// fade along one of three animation records and then destroy their frame.
#include "vx/ui/game/agenttext/atint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiicon.h"

#include <math.h>

// ---- the animation records ----

namespace {

// Shows short-lived numbers and texts over agents as 3D models. A number builds its model at
// creation, while a text waits for its decoded string; either way the subclass fills in the model,
// the unscaled size and the index of an animation record, then calls the shared Start, which fixes
// the base scale, finds a place and joins the floater list. After that each frame tick samples the
// record's curves until the time is up and the frame is destroyed. Digit materials and the skill
// icon list are shared statics that AtFloatStaticsInit must create first.
constexpr AtCurvePoint S0_SCALE[] = {{0, 0.757401f}};
// The first value has to stay above zero: OnTick destroys a floater whose opacity is zero, and a
// first tick with no elapsed time samples exactly this point.
constexpr AtCurvePoint S0_OPACITY[] = {{0, 0.001f},         {0.200865f, 0.37137f}, {0.424039f, 1},
                                       {0.837391f, 1},      {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtCurvePoint S0_HEIGHT[] = {{0, 42.10215f}, {1.25f, 150}};
constexpr AtCurvePoint S1_SCALE[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtCurvePoint S1_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtCurvePoint S1_HEIGHT[] = {{0, 42.10215f}, {1.25f, 150}};
constexpr AtCurvePoint S2_SCALE[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtCurvePoint S2_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
// One point makes a constant curve, so this record holds its height instead of climbing.
constexpr AtCurvePoint S2_HEIGHT[] = {{0, 22.10215f}};

#define AT_CURVE(points, smooth) {points, sizeof(points) / sizeof(points[0]), smooth}

}  // namespace

const AtSpline AT_SPLINES[AT_FLOATER_SPLINES] = {
    {1.25f, AT_CURVE(S0_SCALE, true), AT_CURVE(S0_OPACITY, true), AT_CURVE(S0_HEIGHT, false)},
    {1.25f, AT_CURVE(S1_SCALE, true), AT_CURVE(S1_OPACITY, true), AT_CURVE(S1_HEIGHT, true)},
    {1.25f, AT_CURVE(S2_SCALE, false), AT_CURVE(S2_OPACITY, false), AT_CURVE(S2_HEIGHT, false)},
};

// Bisects to the segment that holds t, which needs the points in ascending time. Outside the range
// the nearest end value holds, and an empty curve gives 0. At 0.625, halfway through S0_HEIGHT,
// the straight line gives 42.10215 + 0.5 * 107.89785, about 96.05.
float AtCurveEval(const AtCurve& curve, float t) {
    const uint32_t n = curve.count;
    if (!n)
        return 0;
    const AtCurvePoint* p = curve.points;
    // The first point at or after t.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (p[mid].time >= t)
            hi = mid;
        else
            lo = mid + 1;
    }
    const uint32_t k = lo;
    if (k == n || n == 1)
        return p[n - 1].value;
    // At least two points remain and k is below n, so i + 1 stays in range.
    const uint32_t i = k > 0 ? k - 1 : 0;
    if (t < p[i].time)
        return p[i].value;
    const float span = p[i + 1].time - p[i].time;
    const float f = span != 0 ? (t - p[i].time) / span : 0;
    const float p1 = p[i].value, p2 = p[i + 1].value;
    if (!curve.smooth)
        return p1 + f * (p2 - p1);
    // A Catmull-Rom segment: it passes through p1 and p2, and at either end the missing neighbour
    // is replaced by the end point itself. It can overshoot: S0_OPACITY reaches about 1.08 between
    // its two ones, so OnTick has to clamp.
    const float p0 = i > 0 ? p[i - 1].value : p1;
    const float p3 = i + 2 < n ? p[i + 2].value : p2;
    return p1 + f * ((p2 - p0) / 2 + f * ((2 * p0 - 5 * p1 + 4 * p2 - p3) / 2 + f * (-p0 + 3 * p1 - 3 * p2 + p3) / 2));
}

// Writes a sign glyph, 10 for a negative number or 11 for a positive one, then the digits from the
// highest down, and returns the glyph count. -120 becomes 10, 1, 2, 0 and returns 4; zero is a
// single glyph without a sign.
uint32_t AtNumberGlyphs(int32_t number, uint8_t glyphs[6]) {
    if (number == 0) {
        glyphs[0] = 0;
        return 1;
    }
    // The magnitude as unsigned: -2^31 has no positive int32.
    uint32_t magnitude = number < 0 ? 0u - (uint32_t)number : (uint32_t)number;
    // Keeps the last five digits so that sign and digits fit the six slots: 123456 shows as 23456.
    magnitude %= 100000;
    uint8_t  digits[5];
    uint32_t count = 0;
    // Digits come out lowest first and are reversed below. One is written even when the modulo
    // left 0, as for 100000.
    do {
        digits[count++] = (uint8_t)(magnitude % 10);
        magnitude /= 10;
    } while (magnitude && count < 5);
    glyphs[0] = number < 0 ? 10 : 11;
    for (uint32_t j = 0; j < count; ++j)
        glyphs[1 + j] = digits[count - 1 - j];
    return count + 1;
}

// ---- the statics ----

namespace {

constexpr uint32_t DIGIT_SHEETS[5] = {265565, 265566, 265569, 265567, 265568};
constexpr uint32_t DIGIT_TEX_FLAGS = 32;
constexpr uint32_t DIGIT_TEX_OP = 7, DIGIT_STAGE_FLAGS = 18, DIGIT_MATERIAL_FLAGS = 992, DIGIT_SORT = 11;

HGrMaterial     s_digits[5];
HFrameImageList s_skillIcons;

}  // namespace

void AtFloatStaticsInit() {
    for (uint32_t i = 0; i < 5; ++i) {
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(DIGIT_SHEETS[i]).c_str(), DIGIT_TEX_FLAGS);
        if (!texture) {
            LogMsg(LOG_WARNING, "Floating numbers: digit sheet %u is missing", DIGIT_SHEETS[i]);
            // The entry stays null and the other sheets still load; BuildModel makes no model for
            // a number that needs this one.
            continue;
        }
        s_digits[i] = GrMaterialCreate(1, &texture, &DIGIT_TEX_OP, &DIGIT_STAGE_FLAGS, nullptr, nullptr,
                                       DIGIT_MATERIAL_FLAGS, DIGIT_SORT);
        HandleClose(texture);
    }
    s_skillIcons = UiIconCreateImageList(1, 1);
}

// Clears each handle after closing it, so a second call does nothing and a floater destroyed later
// skips giving back its icon slot.
void AtFloatStaticsShutdown() {
    for (HGrMaterial& material : s_digits) {
        if (material)
            HandleClose(material);
        material = nullptr;
    }
    if (s_skillIcons)
        HandleClose(s_skillIcons);
    s_skillIcons = nullptr;
}

HGrMaterial AtDigitMaterial(uint32_t index) { return index < 5 ? s_digits[index] : nullptr; }
HFrameImageList AtSkillIconList() { return s_skillIcons; }

// ---- the model floaters ----

namespace {

constexpr float START_SCALE = 0.0025f;
constexpr float SPREAD_GAP = 10;
constexpr unsigned PREF_FLOATER_SIZE = 7;
constexpr unsigned MODEL_LAYER = 1;

struct Vertex {
    float x, y, z, u, v;
};
constexpr uint32_t VERTEX_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;  // 257

// Works on a pushed and reset world transform, so repeated calls do not multiply up and the pop
// leaves the shared stack as it was.
void SetModelScale(HGrModel model, float scale) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The shared life of both floater kinds. A subclass sets the size, the spline and the model before
// it calls Start, once. AtFloaterRemove runs from OnDestroy and again from the destructor, so it
// also meets floaters already removed or never added.
class CAtModelFloat : public CAtBase {
public:
    ~CAtModelFloat() override {
        AtFloaterRemove(this);
        if (m_model)
            HandleClose(m_model);
    }
    void OnDestroy() override { AtFloaterRemove(this); }
    void OnPaint(const void* payload) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnTick(const FrameMsgFrameTick* tick) override;

protected:
    void Start();
    // The source or target is hostile, gone or has no view.
    bool OtherIsFoe() const {
        return !m_other || !AtL().avValidate(m_other) || AtL().avCharGetAllegiance(m_other) == 3;
    }

    HGrModel m_model = nullptr;
    // The offset after spreading. OnTick adds the height curve to this y rather than to the
    // current one, so the climb does not accumulate.
    Vec2     m_startOffset = {0, 0};
    float    m_width = 0, m_height = 0;
    float    m_opacity = 1;
    uint32_t m_spline = 0;
    float    m_time = 0;
    float    m_baseScale = 1;
    AgentId  m_other = 0;
};

// Multiplies a font, a preference and a distance factor into m_baseScale. With a font scale of 1,
// the preference at 50 and the eye 1000 units away that is 1 * 1.1 * 1.0, or 1.1. The camera is
// read only here, so moving it later does not resize the floater.
void CAtModelFloat::Start() {
    if (m_model)
        SetModelScale(m_model, START_SCALE);
    const float fontScale = FrameGetFontScaleFactor();
    float       scale = fontScale > 0 ? fminf(1 / fontScale, 1) : 1;
    scale *= (float)PrefGetValue(PREF_FLOATER_SIZE) / 100 * 0.8f + 0.7f;
    const AtLinks& l = AtL();
    if (m_agent && l.avValidate(m_agent)) {
        float eye[3] = {0, 0, 0}, target[3], fov = 0;
        l.camGetView(eye, target, &fov);
        Vec3 p = {0, 0, 0};
        l.avGetPosition(&p, m_agent);
        const float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
        // Uses the squared distance: 1.1 at the eye, 1.0 at 1000 units, and below zero past about
        // 3317, which the floor of 0.5 catches.
        scale *= 1.1f - (dx * dx + dy * dy + dz * dz) / 3000000 * 0.3f;
    }
    m_baseScale = isfinite(scale) ? fmaxf(scale, 0.5f) : 0.5f;
    m_flags |= AT_FLAG_CHEST;
    if (LayoutSize(m_width * m_baseScale, m_height * m_baseScale))
        Apply();
    // Both lists are tested before AtFloaterAdd, while this floater is not yet in them.
    if (AtFloaterListSingleEmpty())
        m_offset.x += m_width * m_baseScale + SPREAD_GAP;
    else if (!AtFloaterListEmpty())
        AtSpread(this, SPREAD_GAP);
    // Must follow the spreading; taken earlier, the first tick would undo any change it made to y.
    m_startOffset = m_offset;
    FrameMsgSubscribe(frameId, FRAME_MSG_FRAME_TICK);
    AtFloaterAdd(this);
    FrameEnable(frameId, 0);
}

void CAtModelFloat::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (paint && m_model && (paint->layerFlags & (1u << MODEL_LAYER)))
        FrameAddModels(frameId, 1, &m_model, MODEL_LAYER);
}

void CAtModelFloat::OnMeasure(const FrameMsgMeasure* measure) {
    if (measure && measure->result)
        *measure->result = {m_width * m_baseScale, m_height * m_baseScale};
}

void CAtModelFloat::OnTick(const FrameMsgFrameTick* tick) {
    if (!m_model)
        return;
    if (!ALWAYS_TEXT(m_spline < AT_FLOATER_SPLINES, "m_spline < FLOATER_SPLINES"))
        return;
    float dt = tick ? tick->smoothed : 0;
    // The negated test also catches NaN. A bad step counts as no time, since one added to m_time
    // would spoil it for good.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    m_time += dt;
    const AtSpline& spline = AT_SPLINES[m_spline];
    // Leaving this block without the return ends the floater, either past the record's duration or
    // once opacity or scale is zero.
    if (m_time <= spline.duration) {
        const float scale = fmaxf(0, AtCurveEval(spline.scale, m_time) * m_baseScale);
        m_opacity = fminf(fmaxf(AtCurveEval(spline.opacity, m_time), 0), 1);
        m_offset.y = m_startOffset.y + m_baseScale * AtCurveEval(spline.height, m_time);
        if (m_opacity > 0 && scale > 0) {
            FrameSetOpacity(frameId, m_opacity);
            SetModelScale(m_model, scale);
            // The frame's size follows m_baseScale alone; the scale curve resizes just the model.
            if (LayoutSize(m_width * m_baseScale, m_height * m_baseScale))
                Apply();
            return;
        }
    }
    FrameDestroy(frameId);
}

// ---- floating numbers ----

constexpr int32_t  CHILD_LABEL = 2;
constexpr uint32_t LABEL_STYLE = 0x184200;
constexpr uint32_t LABEL_FORMAT = 16;
constexpr uint32_t COLOR_FOE = 0xFFFF8080, COLOR_FRIEND = 0xFFFFFF00;
constexpr float    NUMBER_OFFSET = -20;
constexpr float    GLYPH = 32, GLYPH_STEP = 16, NUMBER_HEIGHT = 52;
constexpr uint32_t ICON_MODE_IMAGE = 1, ICON_MODE_LABEL = 2;
constexpr uint32_t NO_IMAGE = 0xFFFFFFFF;

class CAtModelNumber : public CAtModelFloat {
public:
    ~CAtModelNumber() override { FreeImage(); }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override {
        CAtModelFloat::OnDestroy();
        FreeImage();
    }

private:
    void BuildModel();
    // Runs from OnDestroy and again from the destructor; the reset to NO_IMAGE makes the second
    // call do nothing.
    void FreeImage() {
        if (m_skillImage != NO_IMAGE && s_skillIcons)
            FrameImageListFreeIndex(s_skillIcons, m_skillImage);
        m_skillImage = NO_IMAGE;
    }

    uint32_t m_skill = 0;
    uint32_t m_skillImage = NO_IMAGE;
    uint32_t m_iconMode = 0;
};

// BuildModel reads the kind, number, skill, icon mode and other agent, so they are set before it.
// The label then needs the width it found, and Start the final size.
void CAtModelNumber::OnCreate(const FrameMsgCreate* create) {
    const AtNumberCreate* record = create ? (const AtNumberCreate*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam") || !TakeAgent(record->agent, "floating number", &m_agent))
        return;
    m_offset.y = NUMBER_OFFSET;
    m_skill = record->skill;
    m_iconMode = record->iconMode;
    m_other = record->otherAgent < AT_AGENT_LIMIT ? record->otherAgent : 0;
    m_kind = record->kind;
    m_number = record->number;
    m_width = m_height = 0;
    m_time = 0;
    m_spline = m_number > 0 ? 0 : 1;
    BuildModel();
    if (m_skill && m_iconMode == ICON_MODE_LABEL) {
        if (const FrameId label = FrameCreate(frameId, LABEL_STYLE, CHILD_LABEL, CtlTextProc, 0, nullptr)) {
            CtlTextSetColor(label, OtherIsFoe() ? COLOR_FOE : COLOR_FRIEND);
            if (record->label)
                CtlTextSetCodedText(label, record->label);
            CtlTextSetFormat(label, LABEL_FORMAT);
            FrameSetTextStyle(label, record->labelStyle);
            const Vec2 size = FrameMeasure(label, {0, 0});
            // Centres the label on the number: a label 100 wide with a number 64 wide gets x = -18
            // and sticks out 18 on both sides.
            FrameSetRect(label, {-(size.x - m_width) / 2, NUMBER_OFFSET}, size);
            m_width = fmaxf(m_width, size.x);
            m_height += size.y;
        }
    }
    Start();
}

void CAtModelNumber::BuildModel() {
    if (!ALWAYS_TEXT(m_skillImage == NO_IMAGE, "m_skillImage == (unsigned)-1"))
        return;
    // Kind 0 chooses by sign and side: sheet 0 above zero, otherwise 3 when the other agent is a
    // foe and 4 when not. Kind 2 takes sheet 1, other kinds keep 2.
    uint32_t material = 2;
    if (m_kind == 0)
        material = m_number > 0 ? 0 : OtherIsFoe() ? 3 : 4;
    else if (m_kind == 2)
        material = 1;

    uint8_t        glyphs[6];
    const uint32_t c = AtNumberGlyphs(m_number, glyphs);
    Vertex         v[6 * 4];
    uint16_t       indices[6 * 6];
    for (uint32_t j = 0; j < c; ++j) {
        const uint32_t k = glyphs[j];
        if (!ALWAYS_TEXT(k < AT_FLOATER_CHARACTERS, "floaterIndex < FLOATER_CHARACTERS"))
            return;
        // The number 25 has three glyphs, so its quads start at -24, -8 and 8, each overlapping
        // the next by half. The sheet is four cells by four: glyph 11 sits in column 3, row 2, so
        // u runs from 0.75 to 1 and v from 0.5 to 0.75.
        const float x0 = -8.0f * (float)c + GLYPH_STEP * (float)j, x1 = x0 + GLYPH;
        const float u0 = (float)(k % 4) / 4, u1 = u0 + 0.25f, v0 = (float)(k / 4) / 4, v1 = v0 + 0.25f;
        Vertex* q = v + 4 * j;
        q[0] = {x0, 0, 0, u0, v1};      // bottom left
        q[1] = {x1, 0, 0, u1, v1};      // bottom right
        q[2] = {x0, GLYPH, 0, u0, v0};  // top left
        q[3] = {x1, GLYPH, 0, u1, v0};  // top right
        const uint16_t b = (uint16_t)(4 * j);
        const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
                                  (uint16_t)(b + 3)};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * j + i] = quad[i];
    }
    m_width = GLYPH_STEP * (float)c;
    m_height = NUMBER_HEIGHT;

    HGrGeometry geometries[2] = {GrGeosetCreate(4 * c, VERTEX_FVF, v, 6 * c, indices, 0), nullptr};
    HGrMaterial materials[2] = {AtDigitMaterial(material), nullptr};
    uint32_t    parts = 1;
    HGrMaterial image = nullptr;
    if (m_iconMode == ICON_MODE_IMAGE && m_skill && s_skillIcons) {
        m_skillImage = FrameImageListAllocIndex(s_skillIcons);
        UiIconSetSkill(s_skillIcons, m_skillImage, m_skill, 0);
        Vec2 texDims = {0, 0}, texPos = {0, 0};
        image = FrameImageListGetImage(s_skillIcons, m_skillImage, &texDims, &texPos);
        // With three glyphs the icon starts at 48 - 24 + 10 = 34. The 42 added to the width below
        // is that gap of 10 plus the icon's 32.
        const float x0 = m_width - 8.0f * (float)c + 10, x1 = x0 + GLYPH;
        const Vertex icon[4] = {{x0, 0, 0, texPos.x, texPos.y + texDims.y},
                                {x1, 0, 0, texPos.x + texDims.x, texPos.y + texDims.y},
                                {x0, GLYPH, 0, texPos.x, texPos.y},
                                {x1, GLYPH, 0, texPos.x + texDims.x, texPos.y}};
        static const uint16_t ICON_INDICES[6] = {0, 2, 1, 1, 2, 3};
        geometries[1] = GrGeosetCreate(4, VERTEX_FVF, icon, 6, ICON_INDICES, 0);
        materials[1] = image;
        m_width += 42;
        parts = 2;
    }
    if (geometries[0] && materials[0] && (parts == 1 || (geometries[1] && materials[1])))
        m_model = GrModelCreate(parts, geometries, materials, nullptr, nullptr);
    // The geometries and the icon image are closed here whether or not a model was made. The digit
    // material is borrowed from the statics and must stay open.
    for (HGrGeometry g : geometries)
        if (g)
            HandleClose(g);
    if (image)
        HandleClose(image);
}

// ---- floating text models ----

class CAtModelText : public CAtModelFloat {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDecodedText(const FrameMsgTextDecoded* decoded) override;

private:
    uint32_t         m_color = 0;
    TArray<wchar_t>  m_text;
    int32_t          m_mark = -1;
    // Keeps a second decoded message from building and registering the floater again.
    bool             m_started = false;
};

void CAtModelText::OnCreate(const FrameMsgCreate* create) {
    const AtTextModelCreate* record = create ? (const AtTextModelCreate*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam") || !TakeAgent(record->agent, "floating text model", &m_agent))
        return;
    m_kind = record->kind;
    m_color = record->color;
    FrameSetTextStyle(frameId, record->textStyle);
    m_other = record->otherAgent < AT_AGENT_LIMIT ? record->otherAgent : 0;
    m_number = 0;
    m_spline = 2;
    m_mark = -1;
    if (record->text)
        FrameDecodeText(frameId, record->text, 0);
}

void CAtModelText::OnDecodedText(const FrameMsgTextDecoded* decoded) {
    if (!decoded || m_started)
        return;
    const wchar_t* text = decoded->text;
    if (!text || !*text) {
        if (m_mark >= 0)
            m_text.SetCount((unsigned)m_mark);
        m_mark = -1;
        // Nothing to show: an empty frame would wait here until the view ends.
        FrameDestroy(frameId);
        return;
    }
    uint32_t length = 0;
    while (text[length])
        ++length;
    m_mark = (int32_t)m_text.Count();
    m_text.AddRange(text, length);
    // Taken after the append, which may move the array. No terminator was copied, so the calls
    // below pass the length.
    const wchar_t* shown = m_text.Ptr() + m_mark;
    m_width = (float)length * 32;
    m_height = 32;
    const Vec2 size = FrameMeasureText(frameId, shown, length, {0, 0, m_width, 32}, 0, FRAME_TEXT_STYLE_DEFAULT, 1,
                                       nullptr);
    m_width = size.x;
    m_height = size.y;
    TArray<HGrModel> models;
    FrameBuildText(frameId, shown, length, {0, 0, m_width, m_height}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, m_color,
                   nullptr, &models);
    // The first model is kept and closed by the destructor; the rest are closed at once.
    for (unsigned i = 0; i < models.Count(); ++i) {
        if (i == 0 && !m_model)
            m_model = models[i];
        else
            HandleClose(models[i]);
    }
    m_started = true;
    Start();
}

}  // namespace

int32_t AtModelNumberProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return AtKindProc<CAtModelNumber>(hdr, payload, reply);
}

int32_t AtModelTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return AtKindProc<CAtModelText>(hdr, payload, reply);
}
