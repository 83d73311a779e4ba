// The skill image control: the framed icon, the effect children it switches
// and orders, the requirements it judges, and the icon cache all skill
// images share.
#include "vx/ui/game/controls/gmctlskimage.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constskill.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitexcache.h"

#include <math.h>

namespace {

// ---- Art and class resources ------------------------------------------------------

constexpr uint32_t FRAMES_ART = 265540;   // 256 x 256, twelve 56 x 56 cells
constexpr uint32_t EMPTY_ICON = 265559;   // the icon of no skill
constexpr float    ATLAS = 256, CELL = 56;
constexpr uint32_t FALLBACK_COLOR = 0xC0404040;
// Bounds both Row and SetSkill: ids run to 3432, and anything above counts as no skill.
constexpr uint32_t SKILLS = 3433;
constexpr uint32_t CACHE_KEEP = 100;
// Devices that cannot sample the icons' own formats get 64 x 64 copies.
constexpr uint32_t CAPS_CONVERT_MASK = 0x8200, CAPS_NATIVE = 0x8000;
constexpr uint32_t CONVERT_FORMAT = 15, CONVERT_SIDE = 64;

constexpr uint32_t ICON_LAYER = 5;
constexpr uint32_t ICON_LAYER_BIT = 1u << ICON_LAYER;
constexpr uint32_t SORT_GROUP = 6;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
// Icon quads: the frame cell on coordinate set 0, the icon on set 1.
constexpr uint32_t ICON_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
constexpr float    ICON_INSET = 0.0625f;  // the 64 x 64 icon shows its inner 56 x 56

struct CellPos {
    float x, y;
};
// Top-left texels of the frame cells, indexed by the result of GmCtlSkillImageGeoset. Each plain
// frame has an even index and its elite form the next one: 8 is at 0, 0 and 9 at 56, 0. Reordering
// the cells means changing that function too.
constexpr CellPos CELLS[GM_CTL_SKILL_IMAGE_GEOSETS] = {
    {0, 56}, {56, 56}, {112, 56}, {168, 56}, {0, 112}, {56, 112}, {112, 0}, {168, 0}, {0, 0}, {56, 0}, {112, 112}, {168, 112},
};

// Effect children: transparent to the mouse, filling the control.
constexpr uint32_t EFFECT_STYLE = FRAME_STYLE_FILL;
// The hotkey label does not fill the control as the other effects do; OnLayout places it in the
// bottom right corner.
constexpr uint32_t HOTKEY_STYLE = 0x100;
constexpr uint32_t HOTKEY_PLACEMENT = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT;

struct EffectRow {
    int32_t   code;
    FrameProc proc;
    int32_t   depth;
};
// Make looks a child up here, so a code without a row never gets a frame. The depths run from 0 to
// 14 with none used twice, which settles the order between any two effects.
constexpr EffectRow EFFECTS[] = {
    {GM_CTL_SKILL_IMAGE_CHILD_MARK, GmCtlSkillImageEffectProc, 8},
    {GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, GmCtlSkillRechargeProc, 3},
    {GM_CTL_SKILL_IMAGE_CHILD_CAPTURE, GmCtlSkillCaptureProc, 14},
    {GM_CTL_SKILL_IMAGE_CHILD_DURATION, GmCtlSkillDurationProc, 2},
    {GM_CTL_SKILL_IMAGE_CHILD_WASH, GmCtlSkillWashProc, 11},
    {GM_CTL_SKILL_IMAGE_CHILD_BORDER, GmCtlSkillImageEffectProc, 12},
    {GM_CTL_SKILL_IMAGE_CHILD_HOTKEY, GmCtlSkillHotkeyProc, 10},
    {GM_CTL_SKILL_IMAGE_CHILD_PENDING, GmCtlSkillPendingProc, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_GLOW, GmCtlSkillImageEffectProc, 13},
    {GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, GmCtlSkillActiveProc, 6},
    {GM_CTL_SKILL_IMAGE_CHILD_MARK2, GmCtlSkillImageEffectProc, 9},
    {GM_CTL_SKILL_IMAGE_CHILD_IDLE, GmCtlSkillImageEffectProc, 7},
    {GM_CTL_SKILL_IMAGE_CHILD_CLOCK, GmCtlSkillClockProc, 4},
    {GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS, GmCtlSkillRequirementsProc, 1},
    {GM_CTL_SKILL_IMAGE_CHILD_BORDER2, GmCtlSkillImageEffectProc, 5},
};

// One icon cache for all skill images. It exists only while s_cacheHolders is above 0, so code
// that can run outside that time tests it for null.
GmCtlTextureCache* s_cache = nullptr;
uint32_t           s_cacheHolders = 0;
HGrTexture         s_fallbackTexture = nullptr;
HGrTexture         s_framesTexture = nullptr;
// The materials of the control without a skill or icon file, shared by every image. BuildIcon
// hands out duplicates; these two are closed only in OnClassTerm.
HGrMaterial        s_emptyMaterial = nullptr;
HGrMaterial        s_emptyGreyMaterial = nullptr;
HGrGeoset          s_geosets[GM_CTL_SKILL_IMAGE_GEOSETS] = {};

// The icon under the frame cell; the grey form lays the translucent dark
// fallback colour over the icon before the frame.
HGrMaterial IconMaterial(HGrTexture icon, bool grey) {
    // Missing frame art, or for the grey form a missing colour texture, yields no material, and
    // the icon is then simply not drawn.
    if (!icon || !s_framesTexture || (grey && !s_fallbackTexture))
        return nullptr;
    const uint32_t   bufferOp = UI_ART_TEX_OP;
    const uint32_t   count = grey ? 3 : 2;
    // Stages from the bottom up: the icon, the dark colour if grey, the frame. The plain form uses
    // two stages, so its third entry is not read.
    const HGrTexture textures[3] = {icon, grey ? s_fallbackTexture : s_framesTexture, s_framesTexture};
    const uint32_t   argMask[3] = {0x3, 0x3, 0x3};
    // The first stage loads the icon; the later ones blend over it by their alpha but keep the
    // alpha the icon has set.
    const uint32_t   colorOp[3] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA};
    const uint32_t   alphaOp[3] = {GR_TEXOP_LOAD, GR_TEXOP_KEEP, GR_TEXOP_KEEP};
    const uint32_t   texFlags[3] = {0, 0, 0};
    // The icon is sampled with coordinate set 1 and the frame with set 0, matching u1, v1 and u0,
    // v0 in IconVertex. The dark colour is the same everywhere, so its set does not matter.
    const int32_t    texArray[3] = {1, 0, 0};
    const int32_t    texTransform[3] = {-1, -1, -1};
    return GrMaterialCreateStages(1, &bufferOp, &count, count, argMask, textures, colorOp, alphaOp, texFlags, texArray,
                                  texTransform, MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

// The member order must follow ICON_FVF: position, then coordinate set 0, then set 1.
struct IconVertex {
    float x, y, z;
    float u0, v0;  // frame cell
    float u1, v1;  // icon
};

HGrGeoset CellGeoset(const CellPos& cell) {
    // Half a texel is taken off each edge so that filtering does not pull in the neighbouring
    // cell. For the cell at 56 the range is 56.5 / 256 to 111.5 / 256, about 0.2207 to 0.4355.
    const float half = 0.5f / ATLAS;
    const float fu0 = cell.x / ATLAS + half, fu1 = (cell.x + CELL) / ATLAS - half;
    const float fv0 = cell.y / ATLAS + half, fv1 = (cell.y + CELL) / ATLAS - half;
    const float i0 = ICON_INSET, i1 = 1 - ICON_INSET;
    // y up on the unit square; v grows downwards in the texture.
    const IconVertex v[4] = {
        {0, 0, 0, fu0, fv1, i0, i1},
        {1, 0, 0, fu1, fv1, i1, i1},
        {0, 1, 0, fu0, fv0, i0, i0},
        {1, 1, 0, fu1, fv0, i1, i0},
    };
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, ICON_FVF, v, 6, INDICES, 0);
}

// Null for skill 0 and for ids past the table. The rules below all look skills up through this and
// treat null as no skill.
const SkillData* Row(uint32_t skill) { return skill && skill < SKILLS ? ConstSkillGet(skill) : nullptr; }

// The target's state a combo requirement asks for: (marker, bit) and
// (agent flag, bit).
struct ComboState {
    uint8_t  marker;
    uint32_t bit;
};
// The marker is compared as a whole, so a target satisfies at most one of these bits at a time:
// marker 3 answers bit 0x1, marker 1 bit 0x2 and marker 2 bit 0x4.
constexpr ComboState COMBO_MARKERS[] = {{3, 0x1}, {1, 0x2}, {2, 0x4}};
struct ComboFlag {
    uint32_t flag, bit;
};
// These are tested as flag bits, so a target can satisfy both at once, next to a marker.
constexpr ComboFlag COMBO_FLAGS[] = {{0x80, 0x8}, {0x800, 0x10}};
constexpr uint32_t COMBO_REQUIRED_MASK = 0x1F;
constexpr uint32_t WEAPON_MASK = 0xFF;
constexpr uint32_t WEAPON_SLOT = 0;

// The inventory whose weapon counts for the agent: the player's for the
// controlled agent once it has arrived; other agents' inventories are not
// known here (0).
uint32_t AgentInventory(AgentId agent) {
    if (!agent || agent != CharCliAgentGetControlled() || !ItemCliHasPlayerInventory())
        return 0;
    return ItemCliGetPlayerInventoryId();
}

// ---- The control ------------------------------------------------------------------

class SkillImage : public UiCtlBase {
public:
    static void OnClassInit();
    static void OnClassTerm();

    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnDestroy() override;
    void    OnPaint(const void* payload) override;
    void    OnNotify(const FrameMsgNotify* notify) override;
    void    OnLayout(const FrameMsgLayout* layout) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Make(int32_t code, uintptr_t param = 0, uint32_t style = EFFECT_STYLE);
    void    Switch(int32_t code, bool on);
    void    Remove(int32_t code) {
        if (FrameId c = Child(code))
            FrameDestroy(c);
    }
    // Model and material go together, because the model was built from that material. The next
    // paint builds both again, so this must follow any change of what the icon shows.
    void FreeIcon() {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_material);
        m_model = nullptr, m_material = nullptr;
    }
    bool BuildIcon();
    void SetSkill(uint32_t skill);
    void SetRecharge(const GmCtlSkillImageRecharge* r);
    void SetDuration(const GmCtlSkillImageTime* t);
    void SetClock(const GmCtlSkillImageTime* t);
    void Reorder();
    void Judge();

    bool     m_desaturated = false;
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    uint32_t m_skill = 0;
    // Not 0 exactly while this control holds one reference on that file in the icon cache. Set and
    // clear it together with AddRef and Release, or the counts drift.
    uint32_t m_iconFileId = 0;
    // Only the wish for the idle overlay; Reorder decides whether the child exists.
    bool     m_idleWanted = false;
    AgentId  m_agent = 0;
};

// The order matters: the cache must exist before it is configured, and both textures before
// IconMaterial combines them. Missing art leaves null handles behind, which later code checks.
void SkillImage::OnClassInit() {
    SkillImageCacheAddRef();
    ALWAYS_TEXT(!s_framesTexture, "!sm_framesTexture");
    s_fallbackTexture = GrBuildColorTexture(FALLBACK_COLOR);
    s_framesTexture = GrTextureCreateFromFile(UiArtName(FRAMES_ART).c_str(), GR_TEXTURE_SINGLE_LEVEL);
    if (!s_framesTexture)
        LogMsg(LOG_WARNING, "Skill image: the frames art %u is missing", FRAMES_ART);
    // Icons are used as they are only when bit 0x8000 is set and 0x200 is clear: 0x8000 passes,
    // 0x8200 converts. This comes before the first AddRef so that the empty icon is converted as
    // well.
    if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_CONVERT_MASK) != CAPS_NATIVE) {
        const GmCtlTextureConvert convert = {(GrFormat)CONVERT_FORMAT, CONVERT_SIDE, CONVERT_SIDE};
        s_cache->SetConvert(&convert);
    }
    HGrTexture empty = nullptr;
    // The texture handle is closed once the materials are made, but the cache reference on the
    // empty icon stays until OnClassTerm.
    s_cache->AddRef(EMPTY_ICON, &empty);
    s_emptyMaterial = IconMaterial(empty, false);
    s_emptyGreyMaterial = IconMaterial(empty, true);
    HandleCloseSafe(empty);
    for (uint32_t i = 0; i < GM_CTL_SKILL_IMAGE_GEOSETS; ++i)
        s_geosets[i] = CellGeoset(CELLS[i]);
}

// The empty icon's reference is given back before the class's own hold on the cache, since
// dropping the last hold deletes the cache. The handles are nulled so that a later OnClassInit
// starts from a clean state.
void SkillImage::OnClassTerm() {
    for (HGrGeoset& g : s_geosets) {
        HandleCloseSafe(g);
        g = nullptr;
    }
    HandleCloseSafe(s_emptyMaterial);
    HandleCloseSafe(s_emptyGreyMaterial);
    HandleCloseSafe(s_framesTexture);
    HandleCloseSafe(s_fallbackTexture);
    s_emptyMaterial = s_emptyGreyMaterial = nullptr;
    s_framesTexture = s_fallbackTexture = nullptr;
    if (ALWAYS_TEXT(s_cache, "Controls::SkillImage::s_iconTextureCache"))
        s_cache->Release(EMPTY_ICON);
    SkillImageCacheRelease();
}

void SkillImage::OnCreate(const FrameMsgCreate* create) {
    (void)create;
    Judge();
    // Only this style makes the verdict depend on the target and the weapon, so other images have
    // no need to follow these messages.
    if (Styles() & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        UiMsgSubscribe<UI_MSG_AGENT_STATUS_FLAGS>(frameId);
        UiMsgSubscribe<UI_MSG_AGENT_MARKER>(frameId);
        UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(frameId);
    }
}

void SkillImage::OnDestroy() {
    FreeIcon();
    if (m_iconFileId && s_cache)
        s_cache->Release(m_iconFileId);
    m_iconFileId = 0;
}

// An existing child is returned as it is: param and style count only on creation. Returns 0 for a
// code without a row or when the frame could not be made.
FrameId SkillImage::Make(int32_t code, uintptr_t param, uint32_t style) {
    if (FrameId existing = Child(code))
        return existing;
    for (const EffectRow& row : EFFECTS) {
        if (row.code != code)
            continue;
        const FrameId child = FrameCreate(frameId, style, code, row.proc, param, nullptr);
        if (child) {
            FrameSetDepthLayer(child, row.depth);
            FrameSetMouseFlags(child, 0, ~0u);
        }
        return child;
    }
    return 0;
}

// Switching on twice keeps the one child, and switching off an absent one does nothing.
void SkillImage::Switch(int32_t code, bool on) {
    if (on)
        Make(code);
    else
        Remove(code);
}

// Builds the icon on demand and keeps it until FreeIcon. False means there is nothing to draw; no
// failure is remembered, so the next paint or drag request tries again.
bool SkillImage::BuildIcon() {
    if (m_model)
        return true;
    if (!m_material) {
        if (m_skill && m_iconFileId && s_cache && s_cache->GetReferenceCount(m_iconFileId)) {
            HGrTexture icon = nullptr;
            // If the cache has no texture to give, IconMaterial returns null and m_material stays
            // empty, so a later call asks the cache again.
            s_cache->Get(m_iconFileId, &icon);
            m_material = IconMaterial(icon, m_desaturated);
            HandleCloseSafe(icon);
        } else {
            HGrMaterial shared = m_desaturated ? s_emptyGreyMaterial : s_emptyMaterial;
            // Duplicated so that FreeIcon can close it like a material of the control's own
            // without taking the shared one away.
            m_material = shared ? (HGrMaterial)HandleDuplicate(shared) : nullptr;
        }
    }
    // The geosets belong to the class and are not closed here. The index depends on skill and
    // style alone, so greying changes the material but not the frame.
    const HGrGeoset geoset = s_geosets[GmCtlSkillImageGeoset(m_skill, Styles())];
    if (!m_material || !geoset)
        return false;
    HGrGeometry geometry = geoset;
    m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
    if (!ALWAYS(m_model))
        return false;
    IGrModelSetSortGroup(m_model, SORT_GROUP);
    return true;
}

void SkillImage::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint)
        return;
    if ((paint->layerFlags & ICON_LAYER_BIT) && BuildIcon()) {
        // The geoset is a unit square, stretched here to the painted size. A resized control
        // therefore needs no new model.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScale(GR_TRANSFORM_WORLD, paint->width, paint->height, 1);
        GrModelSetTransform(m_model, 0);
        FrameAddModels(frameId, 1, &m_model, ICON_LAYER);
    }
    // An icon still on its way from the file servers: the pending mark.
    if (m_iconFileId && !Child(GM_CTL_SKILL_IMAGE_CHILD_PENDING) && !ArchiveFileExists(nullptr, m_iconFileId, 0))
        Make(GM_CTL_SKILL_IMAGE_CHILD_PENDING, m_iconFileId);
}

void SkillImage::SetSkill(uint32_t skill) {
    if (skill >= SKILLS) {
        LogMsg(LOG_WARNING, "Skill image: skill %u is past the skill table; no skill shown", skill);
        skill = 0;
    }
    // Setting the same skill again keeps the icon, the pending mark and the verdict as they are.
    if (skill == m_skill)
        return;
    m_skill = skill;
    // Everything tied to the old skill goes first: the built icon, its painted layer, the pending
    // mark and the cache reference. A pending mark left behind would keep OnPaint from making one
    // for the new icon's file.
    FreeIcon();
    FrameClearContentLayers(frameId, ICON_LAYER_BIT);
    Remove(GM_CTL_SKILL_IMAGE_CHILD_PENDING);
    if (m_iconFileId && s_cache)
        s_cache->Release(m_iconFileId);
    m_iconFileId = 0;
    if (m_skill && s_cache) {
        m_iconFileId = UiSkillGetIconFileId(m_skill);
        // Takes only the reference; the texture itself is fetched by BuildIcon at the first paint.
        if (m_iconFileId)
            s_cache->AddRef(m_iconFileId, nullptr);
    }
    // A running duration bar keeps its time but takes the colour of the new skill.
    if (FrameId bar = Child(GM_CTL_SKILL_IMAGE_CHILD_DURATION))
        FrameSendMsg(bar, GM_CTL_SKILL_EFFECT_MSG_SET,
                     (const void*)(uintptr_t)GmCtlSkillImageDurationColor(m_skill, Styles()), nullptr);
    Judge();
}

void SkillImage::SetRecharge(const GmCtlSkillImageRecharge* r) {
    // A null payload counts as 0 of 0, which ends the sweep.
    const float current = r ? r->current : 0, total = r ? r->total : 0;
    // Times that cannot be counted end the sweep at once.
    if (isfinite(current) && isfinite(total) && total > 0 && current < total) {
        if (const FrameId child = Make(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) {
            // The share of the recharge that has passed: 3 of 12 sends 0.25. When current reaches
            // total the child is removed instead.
            const float fraction = current / total;
            FrameSendMsg(child, GM_CTL_SKILL_EFFECT_MSG_SET, &fraction, nullptr);
        }
    } else {
        Remove(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    }
    // The recharge may have come or gone, which decides whether the idle overlay may show.
    Reorder();
}

void SkillImage::SetDuration(const GmCtlSkillImageTime* t) {
    const GmCtlSkillImageTime time = t ? *t : GmCtlSkillImageTime{0, 0};
    // Written as a negation so that a NaN also removes the bar.
    if (!(time.remaining > 0)) {
        Remove(GM_CTL_SKILL_IMAGE_CHILD_DURATION);
        return;
    }
    const bool   made = !Child(GM_CTL_SKILL_IMAGE_CHILD_DURATION);
    const FrameId bar = Make(GM_CTL_SKILL_IMAGE_CHILD_DURATION);
    if (!bar)
        return;
    // The colour is sent only to a new bar; afterwards SetSkill keeps it up to date, while the
    // time below is sent on every call. The duration takes no part in Reorder.
    if (made)
        FrameSendMsg(bar, GM_CTL_SKILL_EFFECT_MSG_SET,
                     (const void*)(uintptr_t)GmCtlSkillImageDurationColor(m_skill, Styles()), nullptr);
    FrameSendMsg(bar, GM_CTL_SKILL_EFFECT_MSG_SET2, &time, nullptr);
}

// Null or no remaining time removes the clock. A clock that runs out by itself is removed through
// OnNotify.
void SkillImage::SetClock(const GmCtlSkillImageTime* t) {
    const GmCtlSkillImageTime time = t ? *t : GmCtlSkillImageTime{0, 0};
    if (time.remaining > 0) {
        if (const FrameId clock = Make(GM_CTL_SKILL_IMAGE_CHILD_CLOCK))
            FrameSendMsg(clock, GM_CTL_SKILL_EFFECT_MSG_SET, &time, nullptr);
    } else {
        Remove(GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
    }
    Reorder();
}

// The overlapping effects: the wash over everything, then the clock, the
// ring, the recharge (which may show beside the clock), the requirements;
// the idle overlay only when none of them shows.
void SkillImage::Reorder() {
    // What is visible so far: 0x2 wash, 0x8 clock, 0x4 ring, 0x1 recharge, 0x10 a failed
    // requirement. A hidden child does not add its bit, so it cannot hold back the ones after it.
    uint32_t bits = 0;
    if (const FrameId wash = Child(GM_CTL_SKILL_IMAGE_CHILD_WASH)) {
        FrameShow(wash, 1);
        bits |= 0x2;
    }
    if (const FrameId clock = Child(GM_CTL_SKILL_IMAGE_CHILD_CLOCK)) {
        FrameShow(clock, !bits);
        if (!bits)
            bits |= 0x8;
    }
    if (const FrameId ring = Child(GM_CTL_SKILL_IMAGE_CHILD_ACTIVE)) {
        FrameShow(ring, !bits);
        if (!bits)
            bits |= 0x4;
    }
    if (const FrameId recharge = Child(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) {
        // The clock's bit is masked out before the test: with 0x8 alone the recharge shows, with
        // 0x2 or 0x4 it is hidden.
        const bool shown = !(bits & ~0x8u);
        FrameShow(recharge, shown);
        if (shown)
            bits |= 0x1;
    }
    if (const FrameId marks = Child(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS)) {
        // The marks child is asked whether its requirements fail. It is not hidden here, and marks
        // that show no failure leave the idle overlay alone.
        uint32_t failed = 0;
        FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
        if (failed)
            bits |= 0x10;
    }
    // The overlay is created and destroyed, not shown and hidden, so it exists only while nothing
    // else has set a bit.
    Switch(GM_CTL_SKILL_IMAGE_CHILD_IDLE, m_idleWanted && !bits);
}

// Gathers the game's state, lets GmCtlSkillImageJudge decide without touching the game, and passes
// the result to the marks child. Call it after any change of skill, agent, target or weapon.
void SkillImage::Judge() {
    // What the rules read of the game, asked only where the skill needs it:
    // the target and the weapon in hand.
    GmCtlSkillJudgeState state = {};
    const SkillData*     row = Row(m_skill);
    state.controlled = m_agent && m_agent == CharCliAgentGetControlled();
    if (row && state.controlled && (ConstSkillGetComboRequired(*row) & COMBO_REQUIRED_MASK)) {
        const AgentId target = AvSelectGetTarget();
        if (target && AvValidate(target)) {
            const uint8_t allegiance = AvCharGetAllegiance(target);
            // Allegiances 2 and 3 count as hostile. Without a valid target all three fields stay
            // 0, so no part of a combo requirement is met.
            state.targetHostile = allegiance == 2 || allegiance == 3;
            state.targetMarker = AvCharGetMarker(target);
            state.targetFlags = AvGetFlags(target);
        }
    }
    // An agent whose weapon is not known here is not judged.
    const uint32_t inventory = row && (ConstSkillGetWeaponMask(*row) & WEAPON_MASK) ? AgentInventory(m_agent) : 0;
    if (inventory && !MissionCliIsObserver()) {
        uint32_t active = 0;
        const uint32_t item = ItemCliGetEquipped(inventory, WEAPON_SLOT, &active);
        // An empty hand gives item type 0 and weapon bit 0, which matches no mask: a skill that
        // needs a weapon then fails.
        const ItemData* data = item ? ItemCliGetData(item) : nullptr;
        state.weaponJudged = true;
        state.weaponBit = GmCtlSkillImageWeaponBit(data ? data->type : 0);
    }
    const GmCtlSkillRequirements r = GmCtlSkillImageJudge(m_skill, Styles(), m_agent != 0, state);

    if (r.provided == GM_CTL_SKILL_COMBO_NONE && r.requiredCombo == GM_CTL_SKILL_COMBO_NONE &&
        r.requiredWeapon == GM_CTL_SKILL_WEAPON_NONE) {
        // With nothing to mark the child goes. Reorder runs only if there was one, since a failed
        // mark may have been holding back the idle overlay.
        if (Child(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS)) {
            Remove(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
            Reorder();
        }
        return;
    }
    const FrameId marks = Make(GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
    uint32_t changed = 0;
    if (marks)
        FrameSendMsg(marks, GM_CTL_SKILL_EFFECT_MSG_SET2, &r, &changed);
    if (changed)
        Reorder();
}

void SkillImage::OnNotify(const FrameMsgNotify* notify) {
    if (notify && notify->controlId == GM_CTL_SKILL_IMAGE_CHILD_CLOCK &&
        notify->notifyId == GM_CTL_SKILL_EFFECT_NOTIFY_DONE) {
        // With the clock gone, a ring it was hiding can show again.
        Remove(GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
        Reorder();
    }
}

void SkillImage::OnLayout(const FrameMsgLayout* layout) {
    const FrameId hotkey = Child(GM_CTL_SKILL_IMAGE_CHILD_HOTKEY);
    if (!layout || !hotkey)
        return;
    // Only the hotkey label needs placing, as the other effects fill the control by their style.
    FrameRectF margins = {0, 0, layout->width, layout->height};
    FrameMarginsPlace(hotkey, HOTKEY_PLACEMENT, &margins, nullptr);
}

int32_t SkillImage::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    // The payload is either the value itself or a pointer, depending on the message, so value
    // means something only in the cases that take a number.
    const uint32_t value = (uint32_t)(uintptr_t)payload;
    switch (msgId) {
    // The flash removes itself when it ends. A second message during a running flash finds the
    // child and does not restart it.
    case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE: Make(GM_CTL_SKILL_IMAGE_CHILD_CAPTURE); break;
    case GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL: {
        auto* out = (GmCtlSkillImageDragModel*)reply;
        if (!ALWAYS_TEXT(out, "reply"))
            break;
        *out = {nullptr, 0, 0, 1, 1};
        // The reply gets a clone, so freeing this control's icon later does not affect the dragged
        // one. The model stays null if no icon could be built.
        if (BuildIcon())
            out->model = GrModelClone(m_model);
        break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
        if (value != m_agent) {
            m_agent = value;
            Judge();
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE: SetRecharge((const GmCtlSkillImageRecharge*)payload); break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
        if (!ALWAYS_TEXT(payload, "data"))
            break;
        // Only an existing recharge child takes the timer; none is made for it, so the recharge
        // has to be set first.
        if (const FrameId recharge = Child(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE))
            FrameSendMsg(recharge, GM_CTL_SKILL_EFFECT_MSG_SET2, payload, nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK: Switch(GM_CTL_SKILL_IMAGE_CHILD_MARK, value); break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
        // Any value but 0 means grey, so a sender may pass a flag bit as it is. The icon is
        // rebuilt only on a real change, because greying is part of the material.
        if ((value != 0) != m_desaturated) {
            m_desaturated = value != 0;
            FreeIcon();
            FrameClearContentLayers(frameId, ICON_LAYER_BIT);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION: SetDuration((const GmCtlSkillImageTime*)payload); break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_WASH:
        // The wash hides the clock, the ring and the recharge, so Reorder must follow. The marks,
        // borders and glow overlap nothing it governs and are only switched.
        Switch(GM_CTL_SKILL_IMAGE_CHILD_WASH, value);
        Reorder();
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER: Switch(GM_CTL_SKILL_IMAGE_CHILD_BORDER, value); break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY:
        // Values below GM_CTL_SKILL_IMAGE_KEYS name a key and the limit itself means no key;
        // anything larger is refused.
        if (!ALWAYS_TEXT(value <= GM_CTL_SKILL_IMAGE_KEYS, "key <= KEYS"))
            break;
        if (value == GM_CTL_SKILL_IMAGE_KEYS) {
            Remove(GM_CTL_SKILL_IMAGE_CHILD_HOTKEY);
        } else if (const FrameId label = Make(GM_CTL_SKILL_IMAGE_CHILD_HOTKEY, 0, HOTKEY_STYLE)) {
            FrameSendMsg(label, GM_CTL_SKILL_EFFECT_MSG_SET, payload, nullptr);
            // Has OnLayout run again, which is what puts the label into its corner.
            FrameInvalidateLayout(frameId);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_GLOW: Switch(GM_CTL_SKILL_IMAGE_CHILD_GLOW, value); break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE:
        Switch(GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, value);
        Reorder();
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK2: Switch(GM_CTL_SKILL_IMAGE_CHILD_MARK2, value); break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK: SetClock((const GmCtlSkillImageTime*)payload); break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2: Switch(GM_CTL_SKILL_IMAGE_CHILD_BORDER2, value); break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY:
        if ((value != 0) != m_idleWanted) {
            m_idleWanted = value != 0;
            Reorder();
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL: SetSkill(value); break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

int32_t SkillImage::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    (void)reply, (void)answered;
    if (const UiMsgAgentStatus* s = UiMsgPayload<UI_MSG_AGENT_STATUS_FLAGS>(msgId, payload)) {
        // Status changes of agents other than the target cannot alter the verdict.
        if (s->agent && s->agent == AvSelectGetTarget())
            Judge();
    } else if (msgId == UI_MSG_AGENT_MARKER || msgId == UI_MSG_SELECTION_CHANGED) {
        Judge();
    } else if (const UiMsgEquippedItem* e = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_ADDED>(msgId, payload)) {
        // Only the weapon slot of the inventory judged for this agent matters. Changes to other
        // slots or other inventories are ignored.
        if (m_agent && e->inventoryId == AgentInventory(m_agent) && e->equipSlot == WEAPON_SLOT)
            Judge();
    } else if (const UiMsgEquippedItemRemoved* e = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_REMOVED>(msgId, payload)) {
        if (m_agent && e->inventoryId == AgentInventory(m_agent) && e->equipSlot == WEAPON_SLOT)
            Judge();
    }
    return 0;
}

}  // namespace

// ---- The icon cache -----------------------------------------------------------------

void SkillImageCacheAddRef() {
    // The first holder creates the cache and later ones only raise the count. Each call needs its
    // own SkillImageCacheRelease.
    if (!s_cacheHolders++) {
        ALWAYS_TEXT(!s_cache, "!Controls::SkillImage::s_iconTextureCache");
        s_cache = new GmCtlTextureCache;
        s_cache->Init();
    }
}

void SkillImageCacheRelease() {
    // A release without a holder is refused; the unsigned count would otherwise wrap round and the
    // cache would never be freed.
    if (!ALWAYS_TEXT(s_cacheHolders, "Controls::SkillImage::s_iconTextureCacheReferenceCount"))
        return;
    if (!--s_cacheHolders && s_cache) {
        s_cache->Destroy();
        delete s_cache;
        s_cache = nullptr;
    }
}

void SkillImageCacheTrim() {
    if (ALWAYS_TEXT(s_cache, "Controls::SkillImage::s_iconTextureCache"))
        s_cache->Trim(CACHE_KEEP);
}

// The rect is left, bottom, right, top with y up, while texPos is the top-left corner of the
// texture region. With texPos 0, 0 and texSize 0.5, 0.5 the bottom corners get v = 0.5 and the top
// ones 0. The material stays the caller's, and the returned model is the caller's to close.
HGrModel SkillImageBuildQuadModel(const float rect[4], HGrMaterial material, Vec2 texPos, Vec2 texSize) {
    if (!material)
        return nullptr;
    struct Vertex {
        float x, y, z, u, v;
    };
    const float u0 = texPos.x, u1 = texPos.x + texSize.x, vTop = texPos.y, vBottom = texPos.y + texSize.y;
    const Vertex vertices[4] = {{rect[0], rect[1], 0, u0, vBottom},
                                {rect[2], rect[1], 0, u1, vBottom},
                                {rect[0], rect[3], 0, u0, vTop},
                                {rect[2], rect[3], 0, u1, vTop}};
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, INDICES, 0);
    if (!geoset)
        return nullptr;
    HGrGeometry geometry = geoset;
    HGrModel    model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(geoset);
    if (model)
        IGrModelSetSortGroup(model, SORT_GROUP);
    return model;
}

void SkillImagePreloadIcons(uint32_t count, const uint32_t* fileIds) {
    // Needs the cache to exist already. A null list does nothing, and zero ids within a list are
    // skipped.
    if (!ALWAYS_TEXT(s_cache, "Controls::SkillImage::s_iconTextureCache") || !fileIds)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (fileIds[i])
            s_cache->Touch(fileIds[i]);
}

uint32_t SkillImageCacheGetCount() { return s_cache ? s_cache->GetCount() : 0; }

uint32_t SkillImageCacheGetReferences(uint32_t fileId) { return s_cache ? s_cache->GetReferenceCount(fileId) : 0; }

// ---- The rules ----------------------------------------------------------------------

uint32_t GmCtlSkillImageGeoset(uint32_t skill, uint32_t styles) {
    const SkillData* row = Row(skill);
    if (!row)
        return 8;
    // Added to an even base index to reach the elite cell beside the plain one.
    const uint32_t elite = (row->flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
        return 8 + elite;
    // Type 6 with profession 10 and elite gives 11, the highest result; type 8 without elite gives
    // 0. No result leaves the table of 12 geosets.
    switch (row->type) {
    case 8: return 0 + elite;
    case 4: return 4 + elite;
    case 6: return (row->profession == 10 ? 10 : 2) + elite;
    default: return 6 + elite;
    }
}

// White without a skill and one neutral colour unless the style asks for type frames. The types
// are grouped as in GmCtlSkillImageGeoset, so bar and frame match; change both together.
uint32_t GmCtlSkillImageDurationColor(uint32_t skill, uint32_t styles) {
    const SkillData* row = Row(skill);
    if (!row)
        return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
        return 0xFFC3C1BB;
    switch (row->type) {
    case 4: return 0xFFE93DB5;
    case 6: return row->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
    case 8: return 0xFFDFB13E;
    default: return 0xFF4E9C49;
    }
}

// Only one kind can be shown, so the first match in the table wins: bits 0x5 give kind 2, because
// 0x4 stands before 0x1.
uint32_t GmCtlSkillImageComboKind(uint32_t requiredBits) {
    static const struct {
        uint32_t bit, kind;
    } ORDER[] = {{0x2, 1}, {0x4, 2}, {0x1, 0}, {0x8, 3}, {0x10, 4}};
    for (const auto& o : ORDER)
        if (requiredBits & o.bit)
            return o.kind;
    return GM_CTL_SKILL_COMBO_NONE;
}

uint32_t GmCtlSkillImageWeaponKind(uint32_t mask) {
    // Whole groups are tested before single weapons, or a mask holding a group would be shown as
    // its first member. 0xB9 gives 4, but 0x18 holds neither group and gives 2 through bit 0x8.
    if ((mask & 0xB9) == 0xB9)
        return 4;
    if ((mask & 0x46) == 0x46)
        return 5;
    static const struct {
        uint32_t bit, kind;
    } ORDER[] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto& o : ORDER)
        if (mask & o.bit)
            return o.kind;
    return GM_CTL_SKILL_WEAPON_NONE;
}

// Turns the type of the item in hand into a bit of a skill's weapon mask. Types 22 and 26 share a
// bit; 0 and types not listed get no bit and so meet no requirement.
uint32_t GmCtlSkillImageWeaponBit(uint32_t itemType) {
    switch (itemType) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 15: return 0x10;
    case 22:
    case 26: return 0x4;
    case 27: return 0x80;
    case 32: return 0x8;
    case 35: return 0x20;
    case 36: return 0x40;
    default: return 0;
    }
}

uint32_t GmCtlSkillImageProvidedCombo(uint32_t skill) {
    const SkillData* row = Row(skill);
    if (!row)
        return GM_CTL_SKILL_COMBO_NONE;
    // What the skill's own combo value says comes first, and its type counts only without one. The
    // results use the same numbers as GmCtlSkillImageComboKind, so value 3 becomes kind 0.
    switch (ConstSkillGetComboProvided(*row)) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 0;
    default: break;
    }
    switch (row->type) {
    case 4: return 4;
    case 6: return 3;
    case 25: return 5;
    default: return GM_CTL_SKILL_COMBO_NONE;
    }
}

GmCtlSkillRequirements GmCtlSkillImageJudge(uint32_t skill, uint32_t styles, bool agent,
                                            const GmCtlSkillJudgeState& state) {
    const SkillData* row = Row(skill);
    GmCtlSkillRequirements r = {GmCtlSkillImageProvidedCombo(skill), GM_CTL_SKILL_COMBO_NONE,
                                GM_CTL_SKILL_WEAPON_NONE, 0};
    bool comboFailed = false, weaponFailed = false;
    // Combo requirements are judged for the controlled agent alone; for another agent none is
    // shown or failed.
    if (row && agent && state.controlled) {
        const uint32_t required = ConstSkillGetComboRequired(*row) & COMBO_REQUIRED_MASK;
        if (required) {
            // Every required bit must be met. If 0x9 is required and a hostile target has marker 3
            // but not flag 0x80, satisfied is 0x1, 0x8 is left over and the combo fails. A target
            // that is not hostile meets nothing.
            uint32_t satisfied = 0;
            if (state.targetHostile) {
                for (const ComboState& s : COMBO_MARKERS)
                    if ((required & s.bit) && state.targetMarker == s.marker)
                        satisfied |= s.bit;
                for (const ComboFlag& f : COMBO_FLAGS)
                    if ((required & f.bit) && (state.targetFlags & f.flag))
                        satisfied |= f.bit;
            }
            r.requiredCombo = GmCtlSkillImageComboKind(required);
            comboFailed = (required & ~satisfied) != 0;
        }
    }
    if (row && agent) {
        const uint32_t mask = ConstSkillGetWeaponMask(*row) & WEAPON_MASK;
        r.requiredWeapon = GmCtlSkillImageWeaponKind(mask);
        // One matching bit is enough here, unlike the combo: mask 0xB9 is met by weapon bit 0x10.
        // A weapon that was not judged never fails.
        if (r.requiredWeapon != GM_CTL_SKILL_WEAPON_NONE && state.weaponJudged)
            weaponFailed = !(mask & state.weaponBit);
    }
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)) {
        // Shown as what the skill needs, never as failed.
        r.requiredWeapon = GM_CTL_SKILL_WEAPON_NONE;
        // The provided kind and any combo requirement stay in the result; a failure found above is
        // dropped.
        r.failed = 0;
    } else {
        // Only what fails is shown.
        if (!comboFailed)
            r.requiredCombo = GM_CTL_SKILL_COMBO_NONE;
        if (!weaponFailed)
            r.requiredWeapon = GM_CTL_SKILL_WEAPON_NONE;
        // The provided kind is kept here too, so marks can show even when nothing has failed.
        r.failed = comboFailed || weaponFailed;
    }
    return r;
}

int32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillImage>(hdr, payload, reply);
}
