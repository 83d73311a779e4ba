// Character views: the stored data by agent id, the view's creation and
// destruction, its per-frame update, name colour, pick band and selection
// filter, and the module's start and stop.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avobject.h"
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/spare.h"
#include "base/rtl/file.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <new>

using namespace IAgentView;

template <> const AvCharOps TLinks<AvCharOps>::program = {};

namespace {


// State shared by the character views. The data array holds pointers, so a record keeps its
// address when the array grows, and a view may hold on to it in m_data.
struct CharModule {
    TArray<CCharData*> data;  // by agent id
    TArray<uint16_t>   views;  // live character views by agent id (a replaced view overlaps its successor)
    Spare              dataPool = {nullptr, nullptr, 0};
    // The view for agent 0, created by AvCharSetup. AvCharFor returns it when an agent has no
    // view.
    CCharAgent*        world = nullptr;
    float              barPhase = 0.0f;
    // The health bar's art: the bar texture (its rows the bar's images) and
    // the target marker, a quad of its own texture.
    HGrTexture         barTexture = nullptr;
    HGrMaterial        barMaterial = nullptr;
    HGrTexture         pointerTexture = nullptr;
    HGrMaterial        pointerMaterial = nullptr;
    HGrGeoset          pointerQuad = nullptr;
    HGrModel           pointerModel = nullptr;
};

CharModule& C() {
    static CharModule s_module;
    return s_module;
}

constexpr float TWO_PI = 6.2831855f;
constexpr float DEEP_WATER = 24.0f;

}  // namespace

namespace IAgentView {


void AvCharFault(const char* text, int line) { LogMsg(LOG_FAILURE, "Internal fault (avchar:%d): %s", line, text); }

// The three map queries give a fixed answer when no mission function is installed. Kind 2 is
// neither the kind 0 nor the kind 1 that this code treats specially.
uint32_t MapKind() { return Ops().missionMapKind ? Ops().missionMapKind() : 2; }
uint32_t MapFlags() { return Ops().missionMapFlags ? Ops().missionMapFlags() : 0; }
uint32_t MapType() { return Ops().missionMapType ? Ops().missionMapType() : 0; }

AvCharClass ClassOf(AgentId agent, uint32_t classWord) {
    // The defaults stand when no classGet is installed. They are written again after a failed
    // call, because the callee may have filled part of the record.
    AvCharClass c = {0, 1, 0, 0};
    if (Ops().classGet && !Ops().classGet(agent, classWord, &c))
        c = {0, 1, 0, 0};
    return c;
}

}  // namespace IAgentView

// ---- stored data ----

// An id no agent can have (the flat entries take ids from their callers as
// they come) gets a scratch record, so its callers need no check of their own
// and the table is never sized from it.
CCharData* AvCharDataGet(AgentId agent) {
    CharModule& c = C();
    if (!ViewableId(agent, "stored data")) {
        static CCharData s_scratch;
        // Wiped at each call, so nothing written to the scratch record by one caller reaches the
        // next. All such callers share the one record.
        s_scratch = CCharData();
        return &s_scratch;
    }
    // Grows the table up to this id and sets the new slots to null; DataFind and the loops over
    // the table rely on null for an agent without data.
    if (agent >= c.data.Count()) {
        const uint32_t count = c.data.Count();
        c.data.SetCount(agent + 1);
        for (uint32_t i = count; i <= agent; ++i)
            c.data[i] = nullptr;
    }
    // Built in place in memory from the pool, so it must be ended as AvCharShutdown does, by a
    // destructor call and SpareFree, and not by delete.
    if (!c.data[agent])
        c.data[agent] = new (SpareAlloc(&c.dataPool, sizeof(CCharData), "IAgentView::CCharData")) CCharData;
    return c.data[agent];
}

// Looks up without creating, so queries about unknown agents do not enlarge the table.
static CCharData* DataFind(AgentId agent) {
    CharModule& c = C();
    return agent < c.data.Count() ? c.data[agent] : nullptr;
}

// Returns a record to its defaults in place, since views may point to it. The spare and pose
// fields are carried over.
void AvCharDataReset(AgentId agent) {
    if (CCharData* d = DataFind(agent)) {
        const uint8_t spare = d->spare, pose = d->pose;
        *d = CCharData();
        d->spare = spare;
        d->pose = pose;
    }
}

uint8_t AvCharDataGetLevel(AgentId agent) {
    const CCharData* d = DataFind(agent);
    return d ? d->level : AV_CHAR_LEVEL_NONE;
}

// A record alone is not enough, because AvCharDataGet creates one for any usable id. The agent
// counts as existing once its level is set.
bool AvCharDataExists(AgentId agent) {
    const CCharData* d = DataFind(agent);
    return d && d->level != AV_CHAR_LEVEL_NONE;
}

uint8_t AvCharDataGetProfession(AgentId agent, uint32_t which) {
    const CCharData* d = DataFind(agent);
    return d && which < 2 ? d->profession[which] : 0;
}

uint32_t AvCharDataGetFlags(AgentId agent) {
    const CCharData* d = DataFind(agent);
    return d ? d->status : 0;
}

// Reads one statistic from the stored data. An unknown agent or statistic gives a fraction of 1.
// The fraction is the lower of the server's and the local value, kept within 0 and 1, while value
// is the server's alone: with 0.8 from the server and 0.6 locally they are 0.6 and 0.8.
CharStatInfo AvCharDataGetStat(AgentId agent, uint32_t stat) {
    CharStatInfo info = {1.0f, 0, 0.0f, 0.0f, 0};
    const CCharData* d = DataFind(agent);
    if (!d || stat >= AV_CHAR_STATS)
        return info;
    const CharStat& s = d->stats[stat];
    info.fraction = fminf(fmaxf(fminf(s.serverValue, s.localValue), 0.0f), 1.0f);
    info.maximum = s.maximum;
    info.rate = s.localRate;
    info.value = fmaxf(s.serverValue, 0.0f);
    info.status = d->status;
    // A dead agent reports no fraction and no rate, whatever its statistics say.
    if (d->status & CHAR_STATUS_DEAD)
        info.fraction = info.rate = 0.0f;
    return info;
}

// Advances the stored records. The copies shown by the views are advanced separately in
// CCharAgent::Update.
void AvCharDataAdvanceAll(float seconds) {
    for (CCharData* d : C().data)
        if (d)
            for (CharStat& s : d->stats)
                AvStatAdvance(&s, seconds);
}

// ---- statistics ----

float AvStatAdd(float value, float delta, float* applied) {
    float result = value + delta;
    // The lower limit is 0, or the value itself if it is already negative. So -0.2 minus 0.1 stays
    // at -0.2, whereas a positive delta can still lift it.
    const float low = value > 0.0f ? 0.0f : value;
    if (result > 1.0f)
        result = 1.0f;
    if (result < low)
        result = low;
    if (applied)
        *applied = result - value;
    return result;
}

// Rates are fractions of the maximum per second. The local and the server's value move
// independently, each by its own rate.
void AvStatAdvance(CharStat* stat, float seconds) {
    if (stat->localRate != 0.0f)
        stat->localValue = AvStatAdd(stat->localValue, stat->localRate * seconds, nullptr);
    if (stat->serverRate != 0.0f)
        stat->serverValue = AvStatAdd(stat->serverValue, stat->serverRate * seconds, nullptr);
}

void AvStatApply(CharStat* stat, float delta) {
    stat->localValue = AvStatAdd(fminf(stat->serverValue, stat->localValue), delta, nullptr);
}

void AvStatRescale(uint32_t newMax, uint32_t oldMax, float* value, float* rate) {
    const float newF = (float)newMax, oldF = (float)oldMax;
    float difference = newF - oldF;
    const float amount = oldF * *value;
    // Takes effect when the value is above 1: the amount is then brought to the new maximum and
    // not beyond it.
    if (difference > 0.0f && difference > newF - amount)
        difference = newF - amount;
    float result = (amount + difference) / newF;
    // A lowered maximum takes its loss from the amount, but never below
    // nothing: the character is not killed by a maximum.
    if (result < 0.0f && *value >= 0.0f)
        result = 0.0f;
    *value = result;
    *rate = *rate * oldF / newF;
}

void AvStatSetMax(CharStat* stat, uint32_t maximum) {
    // A maximum of 0 clears the whole statistic, which also keeps the division in AvStatRescale
    // away from zero.
    if (!maximum) {
        *stat = CharStat();
        return;
    }
    // The first maximum has no older one to convert from, so the fractions stay as they are. The
    // new maximum is stored last because both conversions need the old one.
    if (stat->maximum) {
        AvStatRescale(maximum, stat->maximum, &stat->localValue, &stat->localRate);
        AvStatRescale(maximum, stat->maximum, &stat->serverValue, &stat->serverRate);
    }
    stat->maximum = maximum;
}

// ---- the health bar ----

namespace {

// Our own ids: the ground cursor's model is file 9097 (AV_GROUND_CURSOR_MODEL),
// so the bar's picture may not be.
constexpr uint32_t TEX_STATUS_BAR = 9098, TEX_STATUS_POINTER = 9099, BAR_TEXTURE_FLAGS = 32;
// Must describe the same layout as BarVertex: a position and two pairs of texture coordinates.
constexpr uint32_t BAR_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
// Four quads of four vertices, each drawn as two triangles of three indices.
constexpr uint32_t BAR_VERTICES = 16, BAR_INDICES = 24;
constexpr float    BAR_HALF_WIDTH = 13.5f, BAR_HALF_HEIGHT = 1.5f;
constexpr float    BAR_ABOVE = 16.0f, POINTER_ABOVE = 29.0f, POINTER_BOB = 2.5f;
constexpr float    BAR_MARKED_SCALE = 2.25f, POINTER_SCALE = 1.5f;
constexpr float    BAR_NEAREST = 100.0f, BAR_FARTHEST = 3000.0f;

struct BarVertex {
    float x, y, z;
    float u0, v0;  // the bar's image
    float u1, v1;  // its frame: row 0, or row 1 when selected
};
// The vertices are written straight into the locked buffer, so padding or an added field would
// shift all that follow.
static_assert(sizeof(BarVertex) == 7 * sizeof(float), "vertex format 769");

// A texel column of the 252 used of 256 (a margin of 2), and a row's top
// and bottom (rows of 32 texels, 28 used, in 128).
float BarU(float x) { return (2.0f + x * 252.0f) / 256.0f; }
// Row 2 starts at 64/128 = 0.5 and ends at 92/128 = 0.71875.
float RowTop(uint32_t row) { return (float)(row * 32) / 128.0f; }
float RowBottom(uint32_t row) { return (float)(row * 32 + 28) / 128.0f; }

// A missing texture is logged and returned as null. The callers then go without that piece of art.
HGrTexture OpenBarTexture(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BAR_TEXTURE_FLAGS);
    if (!texture)
        LogMsg(LOG_WARNING, "Character views: status bar texture %u missing", fileId);
    return texture;
}

void CloseHandle(HandleRecord** handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// Creates the art that the views share. The bar and the marker are independent: without the bar
// texture there is no barMaterial and the views build no bar, yet the marker may still be made.
void BarArtCreate() {
    CharModule& c = C();
    c.barTexture = OpenBarTexture(TEX_STATUS_BAR);
    if (c.barTexture) {
        // The same texture serves both layers. The first reads the vertex's first coordinate pair
        // for the bar's image, the second reads the other pair for the frame.
        const HGrTexture textures[2] = {c.barTexture, c.barTexture};
        const uint32_t ops[2] = {0, 0}, flags[2] = {0, 0};
        const int32_t arrays[2] = {0, 1}, transforms[2] = {-1, -1};
        c.barMaterial = GrMaterialCreate(2, textures, ops, flags, arrays, transforms, 0, GR_SORTS - 1);
    }
    c.pointerTexture = OpenBarTexture(TEX_STATUS_POINTER);
    if (!c.pointerTexture)
        return;
    const uint32_t op = 0, flags = 0;
    const int32_t array = 0, transform = -1;
    c.pointerMaterial = GrMaterialCreate(1, &c.pointerTexture, &op, &flags, &array, &transform, 0, GR_SORTS - 1);
    // The marker stands as the bar does, across y and z, 8 units square.
    const float quad[4][5] = {{0, -4, -4, 0, 0}, {0, 4, -4, 1, 0}, {0, 4, 4, 1, 1}, {0, -4, 4, 0, 1}};
    static const uint16_t s_indices[6] = {0, 1, 2, 0, 2, 3};
    c.pointerQuad = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, quad, 6, s_indices, 0);
    if (c.pointerMaterial && c.pointerQuad) {
        const HGrGeometry geometry = c.pointerQuad;
        c.pointerModel = GrModelCreate(1, &geometry, &c.pointerMaterial, nullptr, nullptr);
    }
}

// Closes the models before the geometry, materials and textures they are built from. Each handle
// becomes null, so the function can be called when part of the art was never created.
void BarArtClose() {
    CharModule& c = C();
    for (HandleRecord** h : {(HandleRecord**)&c.pointerModel, (HandleRecord**)&c.pointerQuad,
                             (HandleRecord**)&c.pointerMaterial, (HandleRecord**)&c.pointerTexture,
                             (HandleRecord**)&c.barMaterial, (HandleRecord**)&c.barTexture})
        CloseHandle(h);
}

// Places the world transform on the camera-facing axes at a point, scaled.
void BarTransform(const Vec2& d, const Vec3& at, float scale) {
    const float a[4] = {-d.x, d.y, 0.0f, at.x};
    const float b[4] = {-d.y, -d.x, 0.0f, at.y};
    const float c[4] = {0.0f, 0.0f, -1.0f, at.z};
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, a, b, c);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
}

}  // namespace

// Splits the bar into left cap, filled part, right cap and empty part, with positions from 0 to 1.
// At 0.5 the caps are 1/63 wide, the fill runs to 0.5 and row 3 covers the rest.
void AvStatusBarLayout(float fraction, AvBarQuad quads[4]) {
    const float f = fminf(fmaxf(fraction, 0.0f), 1.0f);
    // Below 2/63 there is no room for two full caps, so each takes half of the fill: at 0.02 they
    // are 0.01 wide and the middle quad has no width.
    const float c = f >= 2.0f / 63.0f ? 1.0f / 63.0f : f * 0.5f;
    quads[0] = {0.0f, c, 0.0f, c, 2};
    quads[1] = {c, f - c, c, f - c, 2};
    // The right cap takes its image from the right end of the row wherever the fill stops, so the
    // end of the fill looks the same at each length.
    quads[2] = {f - c, f, 1.0f - c, 1.0f, 2};
    quads[3] = {f, 1.0f, f, 1.0f, 3};
}

void AvStatusBarAdvancePhase(float seconds) {
    // The phase grows by 8 radians per second, one swing in about 0.79 seconds. It is wrapped at a
    // full turn so that the float does not lose precision as time goes on.
    C().barPhase = fmodf(C().barPhase + 8.0f * seconds, TWO_PI);
}
float AvStatusBarPhase() { return C().barPhase; }

// ---- the view ----

CCharAgent::CCharAgent(AgentId agent, uint32_t classWord, uint32_t allegiance, uint32_t playerId)
    : CAgent(agent, AV_TYPE_CHAR), m_classWord(classWord), m_playerId(playerId), m_allegiance((uint8_t)allegiance) {
    // Each view has its own vertices, as its fill differs, but they share one material. Without
    // the material the view has no bar, and BuildBar and DrawBar test for that.
    if (C().barMaterial && (m_barSet = GrDynasetCreate(BAR_FVF, 0)) != nullptr) {
        static uint16_t s_indices[BAR_INDICES];
        for (uint16_t q = 0; q < 4; ++q) {
            // Two triangles per quad: quad 1 starts at vertex 4 and gets 4, 5, 6 and 4, 6, 7.
            const uint16_t at = (uint16_t)(q * 4), quad[6] = {at, (uint16_t)(at + 1), (uint16_t)(at + 2), at,
                                                               (uint16_t)(at + 2), (uint16_t)(at + 3)};
            for (uint16_t i = 0; i < 6; ++i)
                s_indices[q * 6 + i] = quad[i];
        }
        GrDynasetSetIndices(m_barSet, BAR_INDICES, s_indices);
        const HGrGeometry geometry = m_barSet;
        m_barModel = GrModelCreate(1, &geometry, &C().barMaterial, nullptr, nullptr);
        BuildBar();
    }
    if (C().pointerModel)
        m_barPointer = GrModelClone(C().pointerModel);
    // The world view stands for no agent. It gets no model and no stored data, and m_data stays
    // null, which the destructor checks for.
    if (!agent)
        return;
    if (Ops().controlledPlayerId && playerId && playerId == Ops().controlledPlayerId())
        m_viewFlags |= AV_CHAR_FLAG_OWN;
    BuildModel();
    const AvCharClass cls = ClassOf(agent, classWord);
    if (cls.appearance6 == 1)
        m_viewFlags |= AV_CHAR_FLAG_APPEARANCE1;
    m_data = AvCharDataGet(agent);
    TArray<uint16_t>& views = C().views;
    if (views.Count() <= agent) {
        const uint32_t count = views.Count();
        views.SetCount(agent + 1);
        for (uint32_t i = count; i <= agent; ++i)
            views[i] = 0;
    }
    // Counts the live views of this agent. When a view is replaced, the old one is destroyed while
    // the new one already exists, and this count keeps its destructor from resetting the shared
    // data.
    ++views[agent];
    // A level already stored, for example by an earlier view of the agent, is kept; the class
    // supplies it otherwise.
    if (m_data->level == AV_CHAR_LEVEL_NONE)
        m_data->level = cls.defaultLevel;
    // The view shows a copy of its own, which Update advances. Later changes to the stored record
    // do not appear in it by themselves.
    m_dataVisible = *m_data;
    SetItems(0, 0);
    IdleSchedule();
    m_skillId = 0;
    m_streakClass = 0;
    if (m_dataVisible.status & 0x4)
        ModelEffect(3, true);
    // A character can come into view already dead, so the flag and the alignment to the ground are
    // set here and not just at its death.
    if (m_dataVisible.status & CHAR_STATUS_DEAD) {
        m_viewFlags |= AV_CHAR_FLAG_DEAD;
        SetAlignToGround(true);
    }
    if (m_dataVisible.status & 0x1000)
        Pose();
    else
        Play(IdleAnim());
    if (m_dataVisible.status & 0x200)
        Present(agent, AV_PRESENT_LINK, 6, 0);
    RefreshAlertFlag();
}

// Decides again whether the character counts towards the alert and keeps the manager's count in
// step. The rule is that a view is counted while it has both the member flag and the stance flag.
void CCharAgent::RefreshAlertFlag() {
    const AvCharClass cls = ClassOf(m_agent, m_classWord);
    bool member;
    // On map kind 1 the party decides; elsewhere players and henchmen are members.
    if (MapKind() == 1)
        member = Ops().isPartyMember && Ops().isPartyMember(m_agent, m_playerId, cls.flags);
    else
        member = IsPlayer() || (cls.flags & CLASS_FLAG_HENCHMAN);
    const bool was = (m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER) != 0;
    if (member == was)
        return;
    // Reached only when the state has changed, so flipping the bit gives the new value.
    m_viewFlags ^= AV_CHAR_FLAG_ALERT_MEMBER;
    // Without the stance the character is not in the manager's count, so there is nothing to
    // correct.
    if (m_viewFlags & AV_CHAR_FLAG_STANCE) {
        if (member)
            ManagerAlertAdd();
        else
            ManagerAlertRemove();
    }
}

// Takes the view apart in an order that keeps what later steps need: first the count and stored
// data, then effects, actions and triggers, then attachments, and the animation sets and models at
// the end.
CCharAgent::~CCharAgent() {
    // The stored data stays while a newer view of the agent uses it.
    uint16_t* views = m_data && m_agent < C().views.Count() ? &C().views[m_agent] : nullptr;
    if (views && *views)
        --*views;
    // The stored data is reset by the last view of the agent, and not for an alert member, whose
    // data stays.
    if (!(m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER) && m_data && views && !*views)
        AvCharDataReset(m_agent);
    // An effect sits in two lists and an action in three, so each is taken out of all of them
    // before it is freed.
    while (EffectChar* effect = m_effectQueue.Head()) {
        effect->queueLink.Unlink();
        effect->effectLink.Unlink();
        AvEffectFree(effect);
    }
    for (TList<ActionChar>* list : {&m_actionQueue, &m_actionSidelineQueue}) {
        while (ActionChar* action = list->Head()) {
            action->queueLink.Unlink();
            action->sequenceLink.Unlink();
            action->triggerLink.Unlink();
            AvActionFree(action);
        }
    }
    // A counted view must leave the manager's alert count, or the count would stay too high.
    if (m_viewFlags & AV_CHAR_FLAG_STANCE) {
        m_viewFlags &= ~AV_CHAR_FLAG_STANCE;
        if (m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER)
            ManagerAlertRemove();
    }
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerCancel(trigger);
    // Unlinking the attached models asks for the view's model and active animation set, so this
    // has to come before those are released below.
    AvCharFxFree(this);
    for (HandleRecord** h : {(HandleRecord**)&m_barPointer, (HandleRecord**)&m_barModel, (HandleRecord**)&m_barSet})
        CloseHandle(h);
    // Sent only if someone asked for it through the flag, and not for the world view, which has no
    // agent.
    if ((m_viewFlags & AV_CHAR_FLAG_NOTIFY_GONE) && m_agent) {
        UiMsgAgent msg = {m_agent};
        UiMsgBroadcast<UI_MSG_AGENT_VIEW_GONE>(&msg);
    }
    // Items a dead character was to drop show up when its view goes.
    if (IsDead() && m_agent)
        ItemReleaseDropsOf(m_agent);
    if (m_animSet)
        CharAnimSetRelease(m_animSet);
    if (m_animSetMorph)
        CharAnimSetRelease(m_animSetMorph);
    if (m_morphModel)
        HandleClose(m_morphModel);
    if (m_baseModel)
        HandleClose(m_baseModel);
    RunReadyCallbacks();
}

// Builds the character's composite anew and takes its animation set and scale from it. If none can
// be made, both m_baseModel and m_animSet are left null.
void CCharAgent::BuildModel() {
    if (m_animSet)
        CharAnimSetRelease(m_animSet);
    m_animSet = nullptr;
    // An overriding class has its own look, whoever plays the character.
    const uint32_t player = m_ownClassWord ? 0 : m_playerId;
    HModel model = Ops().compositeCreate ? Ops().compositeCreate(m_agent, m_classWord, player, 0) : nullptr;
    // The old model is closed after the new one has been requested.
    if (m_baseModel)
        HandleClose(m_baseModel);
    m_baseModel = model;
    if (!model)
        return;
    // While a morph is shown the new composite is kept as the base model but not displayed.
    if (!m_morphModel)
        UseModel(model);
    const AvCharClass cls = ClassOf(m_agent, m_classWord);
    m_animSet = CharAnimSetGet(model, (cls.flags & CLASS_FLAG_SPECIAL_IDLE) != 0);
    const float scale = ModelGetScale(model);
    // A scale outside 0.05 to 20 is reported as a fault and not applied, so the view keeps its
    // present scale.
    if (AV_FAULT(scale > 0.05f && scale < 20.0f, "scale > 0.05f && scale < 20.0f"))
        SetScale(scale, true);
}

// The base view keeps a reference of its own to the model it shows.
void CCharAgent::UseModel(HModel model) {
    if (m_model != model)
        SetModel(model);
}

// One frame of the view. The base class goes first, as the water test and the sounds use the
// position. Effects and actions follow, since they can change the animation that the movement part
// then compares against.
void CCharAgent::Update(float elapsed) {
    CAgent::Update(elapsed);
    if (m_viewFlags & AV_CHAR_FLAG_LOCAL)
        ManagerSetFocusPoint(m_position);
    UpdateWater();
    EffectsDrain();
    RunActions();
    AvCharVoiceFollow(this);
    const uint32_t move = MoveAnim();
    // Looked up just while in water. The two sequences played on it below are the ones
    // AvCharPresent starts the ripple with, one for moving and one for standing.
    Ghost* ripple = (m_viewFlags & AV_CHAR_FLAG_WATER) ? GhostFindWaterEffect(m_agent) : nullptr;
    if (move != AV_ANIM_NONE) {
        // A movement animation replaces the current one only if its class is at least as high, so
        // walking does not interrupt something of a higher class.
        if (move != m_animation && AnimClass(move) >= CurrentClass()) {
            Play(move);
            if (ripple)
                GhostPlaySequence(ripple, 0x58EF8DB8);
        }
        if ((m_viewFlags & AV_CHAR_FLAG_LOCAL) && !ManagerIsSpectating())
            AvFootprintMarkVisit({m_position.x, m_position.y});
    } else if (m_actionState & AV_CHAR_STATE_MOVING) {
        if (IsPlayer())
            IdleSchedule();
        Play(IdleAnim());
        if (ripple)
            GhostPlaySequence(ripple, 0xC45A93E0);
    }
    if (m_alphaValue != m_alphaTarget) {
        // Steps towards the target and lands exactly on it once the step would pass it. A rate of
        // 0 jumps there, since it would otherwise never arrive.
        float next = m_alphaValue + m_alphaRate * elapsed;
        if ((m_alphaRate > 0.0f && next > m_alphaTarget) || (m_alphaRate < 0.0f && next < m_alphaTarget) ||
            m_alphaRate == 0.0f)
            next = m_alphaTarget;
        m_alphaValue = next;
        SetAlphaLevel((uint8_t)lrintf(m_alphaValue * 255.0f));
        // The keep-alpha setting is on while the character is less than fully opaque.
        SetKeepAlpha(m_alphaValue * 255.0f < 255.0f);
    }
    // True when bit 0x40 or 0x80 is set, a quick test before the two flags are looked at one by
    // one. Once the animation is neither 12 nor 13, the emote's props and dancers are removed.
    if ((m_viewFlags & 0xFF) >= 64 && m_animation != 12 && m_animation != 13) {
        if (m_viewFlags & AV_CHAR_FLAG_EMOTE_PROP) {
            // With b equal to 0, kind 5 disappears at once, while AvCharPresent always lets kind 1
            // fade.
            Present(m_agent, AV_PRESENT_UNLINK, 5, 0);
            Present(m_agent, AV_PRESENT_UNLINK, 1, 0);
        }
        if (m_viewFlags & AV_CHAR_FLAG_DANCERS)
            AvCharDancerRemove(m_agent);
        m_viewFlags &= ~(AV_CHAR_FLAG_EMOTE_PROP | AV_CHAR_FLAG_DANCERS);
    }
    // A dead character's visible statistics stand still, and its bar is not updated.
    if (!IsDead()) {
        for (CharStat& s : m_dataVisible.stats)
            AvStatAdvance(&s, elapsed);
        UpdateBar();
    }
}

void CCharAgent::UpdateBar() {
    const bool marked = (m_flags & (AV_AGENT_FLAG_HOVER | AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_SECONDARY)) != 0;
    const float f = fminf(fmaxf(GetHealthFraction(), 0.0f), 1.0f);
    const int32_t selected = marked ? 1 : 0;
    // An unmarked character at full health shows no bar, so its vertices can stay out of date
    // until it is hurt or marked.
    if (!marked && !(f < 1.0f) && selected == m_barSelected)
        return;
    // Changes below half a percent are not worth a rebuild, with one exception: reaching exactly 0
    // counts, so a bar at 0.003 does not keep a sliver when health runs out.
    if (fabsf(f - m_barFraction) >= 0.005f || (f == 0.0f && m_barFraction != 0.0f) || selected != m_barSelected) {
        m_barFraction = f;
        m_barSelected = selected;
        ++m_barBuilds;
        BuildBar();
    }
}

// Four quads across the bar (left cap, filled part, right cap, empty part),
// standing in the y-z plane, 27 units wide and 3 high.
void CCharAgent::BuildBar() {
    if (!m_barSet)
        return;
    AvBarQuad quads[4];
    AvStatusBarLayout(m_barFraction, quads);
    // The lock can fail, and the old vertices then stay as they were.
    BarVertex* v = (BarVertex*)GrDynasetLockVertices(m_barSet, BAR_VERTICES);
    if (!v)
        return;
    const uint32_t frameRow = m_barSelected ? 1 : 0;
    for (const AvBarQuad& q : quads) {
        // Maps 0 to 1 across the bar to -13.5 to 13.5, so a fill of 0.5 ends at y = 0.
        const float y0 = -BAR_HALF_WIDTH + 2.0f * BAR_HALF_WIDTH * q.x0, y1 = -BAR_HALF_WIDTH + 2.0f * BAR_HALF_WIDTH * q.x1;
        // The image uses the quad's own texture range, but the frame uses its position along the
        // bar. The frame therefore runs evenly over all four quads, however full the bar is.
        const float u0 = BarU(q.u0), u1 = BarU(q.u1), f0 = BarU(q.x0), f1 = BarU(q.x1);
        const float top = RowTop(q.row), bottom = RowBottom(q.row);
        const float frameTop = RowTop(frameRow), frameBottom = RowBottom(frameRow);
        // z grows downwards: the top edge is the smaller z.
        *v++ = {0.0f, y0, -BAR_HALF_HEIGHT, u0, top, f0, frameTop};
        *v++ = {0.0f, y1, -BAR_HALF_HEIGHT, u1, top, f1, frameTop};
        *v++ = {0.0f, y1, BAR_HALF_HEIGHT, u1, bottom, f1, frameBottom};
        *v++ = {0.0f, y0, BAR_HALF_HEIGHT, u0, bottom, f0, frameBottom};
    }
    GrDynasetUnlockVertices(m_barSet, {0.0f, -BAR_HALF_WIDTH, -BAR_HALF_HEIGHT}, {0.0f, BAR_HALF_WIDTH, BAR_HALF_HEIGHT});
}

// Over the head of a character that is not the player's own nor dead, off
// outposts, within 100 to 3000 of the camera, when it is marked or hurt.
void CCharAgent::DrawBar(TArray<HGrModel>* models) {
    if (!m_barModel || !models || IsDead() || m_agent == ManagerGetControlled() || MapKind() == 0 ||
        (m_flags & AV_AGENT_FLAG_HIDDEN))
        return;
    const bool marked = (m_flags & (AV_AGENT_FLAG_HOVER | AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_SECONDARY)) != 0;
    if (!marked && !(GetHealthFraction() < 1.0f))
        return;
    const float distance = AvGetCameraDistance(m_position);
    // Written with the negation outside so that a NaN distance is refused as well.
    if (!(distance >= BAR_NEAREST && distance <= BAR_FARTHEST))
        return;
    Vec2 d = AvGetCameraDir2d();
    const float length = sqrtf(d.x * d.x + d.y * d.y);
    // Looking straight up or down leaves no direction in the plane, and a fixed one avoids the
    // division by zero.
    d = length > 0.0f ? Vec2{d.x / length, d.y / length} : Vec2{1.0f, 0.0f};
    const float top = m_position.z - GetHeight();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    BarTransform(d, {m_position.x, m_position.y, top - BAR_ABOVE}, marked ? BAR_MARKED_SCALE : 1.0f);
    // The transform is stored in the model now, because the world matrix is set again for the
    // marker and popped before the function returns.
    GrModelCaptureTransform(m_barModel);
    models->Add(m_barModel);
    if ((m_flags & AV_AGENT_FLAG_TARGET) && m_barPointer) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The marker swings 2.5 units around its height of 29, so it moves between 26.5 and 31.5
        // above the head. All markers share one phase and move together.
        const float bob = POINTER_BOB * sinf(AvStatusBarPhase());
        BarTransform(d, {m_position.x, m_position.y, top - POINTER_ABOVE + bob}, POINTER_SCALE);
        GrModelCaptureTransform(m_barPointer);
        models->Add(m_barPointer);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Works out the water flags from the position and reports entering and leaving. With a level of
// 100, a z of 110 is in the water and 125 is deep, being more than 24 below the surface.
void CCharAgent::UpdateWater() {
    uint32_t kind = 0;
    // Without a water function the level is infinite, and the finite test below then means dry
    // land.
    const float level = Ops().waterLevel ? Ops().waterLevel(m_position, &kind) : INFINITY;
    // z grows downwards: below the surface is a greater z.
    const bool in = isfinite(level) && m_position.z > level;
    const bool deep = in && m_position.z > level + DEEP_WATER;
    // Both changes are judged against the old flags, so this must come before the flags are
    // rewritten.
    const bool entered = in && !(m_viewFlags & AV_CHAR_FLAG_WATER);
    const bool left = !in && (m_viewFlags & AV_CHAR_FLAG_WATER);
    m_viewFlags = (m_viewFlags & ~(AV_CHAR_FLAG_WATER | AV_CHAR_FLAG_DEEP_WATER)) |
                  (in ? (uint32_t)AV_CHAR_FLAG_WATER : 0u) | (deep ? (uint32_t)AV_CHAR_FLAG_DEEP_WATER : 0u);
    if (entered && (m_viewFlags & AV_CHAR_FLAG_LOCAL))
        Present(m_agent, AV_PRESENT_WATER, 1, kind, (m_actionState & AV_CHAR_STATE_MOVING) != 0);
    if (left)
        Present(m_agent, AV_PRESENT_WATER, 0, kind);
}

// Starts a fade that Update carries out. From 1 to 0 in 500 ms gives a rate of -2 per second. With
// 0 ms the value is set at once and Update has nothing left to do.
void CCharAgent::FadeTo(float target, uint32_t ms) {
    m_alphaTarget = target;
    if (!ms) {
        m_alphaValue = target;
        m_alphaRate = 0.0f;
    } else {
        m_alphaRate = (target - m_alphaValue) / ((float)ms / 1000.0f);
    }
    SetAlphaLevel((uint8_t)lrintf(m_alphaValue * 255.0f));
}

// The lower of the server's and the local value, so an expected loss shows before the server
// confirms it. The result is not clamped; callers that need 0 to 1 do that themselves.
float CCharAgent::GetHealthFraction() const {
    const CharStat& s = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    return fminf(s.serverValue, s.localValue);
}

// Takes three quarters of each colour and leaves the alpha alone: 0xFFFF0000 becomes 0xFFBF0000.
static uint32_t Scale34(uint32_t argb) {
    const uint32_t r = ((argb >> 16) & 0xFF) * 3 / 4, g = ((argb >> 8) & 0xFF) * 3 / 4, b = (argb & 0xFF) * 3 / 4;
    return (argb & 0xFF000000) | (r << 16) | (g << 8) | b;
}

static uint32_t NameColor(const CCharAgent* view, bool second) {
    // Death comes before allegiance, giving grey. Allegiance 3 is red, 6 yellow-green, and the
    // rest green. The map rules below may replace this colour.
    uint32_t color = view->IsDead()              ? 0xFFA0A0A0
                   : view->m_allegiance == 3     ? 0xFFFF0000
                   : view->m_allegiance == 6     ? 0xFFA0FF00
                                                 : 0xFF00FF00;
    const uint32_t kind = MapKind();
    if (view->IsPlayer() && kind == 0) {
        color = (view->m_viewFlags & AV_CHAR_FLAG_OWN) ? 0xFF40FF40 : 0xFF9BBEFF;
    } else if (kind == 1 && (MapFlags() & MISSION_FLAG_TEAM_COLORS)) {
        // Without a colour index the allegiance colour stays. With one, the grey of a dead
        // character has been overwritten, so the team colour is darkened instead.
        if (view->m_dataVisible.colorIndex && Ops().colorArgb) {
            color = Ops().colorArgb(view->m_dataVisible.colorIndex, second);
            if (view->IsDead())
                color = Scale34(color);
        }
    }
    return color;
}

uint32_t AvCharNameColor(const CCharAgent* view, bool second) { return NameColor(view, second); }

void CCharAgent::GetSelectRing(uint32_t style, SelectRing* ring) {
    // The name's colour with an alpha of its own: 0xC0 for a nonzero style and 0x60 for style 0.
    ring->color = (NameColor(this, false) & 0x00FFFFFF) | (style ? 0xC0000000u : 0x60000000u);
    ring->art = (MapFlags() & MISSION_FLAG_TEAM_COLORS) && m_allegiance == 3 ? 0 : 1;
}

// Either line may be null. The second is always returned empty, and the first takes its text from
// displayName if that function is installed.
void CCharAgent::GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) {
    const uint32_t color = NameColor(this, true);
    if (line1)
        *line1 = {Ops().displayName ? Ops().displayName(m_agent) : nullptr, 0, color,
                  (color & 0x00FFFFFF) | 0xC0000000u, 0};
    if (line2)
        *line2 = {nullptr, 0, 0, 0, 0};
}

// Tests a ray against an upright cylinder of the character's radius. On entry distance holds the
// farthest hit still of interest, and it is overwritten only by a nearer hit, so one variable can
// be passed through many views. A fully faded character cannot be hit.
bool CCharAgent::HitTest(const Vec3& origin, const Vec3& direction, float* distance) {
    if (GetAlphaLevel() == 0)
        return false;
    // The band: 20% to 80% of the height above the feet (feet to 20% when
    // dead); z grows downwards.
    const float height = GetHeight(), feet = m_position.z;
    // With feet at z = 0 and a height of 80, the band runs from -64 to -16 for the living and from
    // -16 to 0 for the dead.
    const float top = IsDead() ? feet - 0.2f * height : feet - 0.8f * height;
    const float bottom = IsDead() ? feet : feet - 0.2f * height;
    float t, far;
    // The circle is tested in x and y alone; the same t then gives the height of the ray at that
    // point.
    if (!MathLineCircleIntersect({m_position.x, m_position.y}, GetRadius(), {origin.x, origin.y},
                                 {direction.x, direction.y}, &t, &far))
        return false;
    if (t < 0.0f || t > *distance)
        return false;
    const float z = origin.z + direction.z * t;
    if (z < top || z > bottom)
        return false;
    *distance = t;
    return true;
}

// Returns 1 if the character may be selected under the mask and 0 if not. The optional priority is
// set to 0 first and raised to 1 by two of the mask bits, so it is defined on each return.
uint32_t CCharAgent::MatchesFilter(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0.0f;
    const AvCharClass cls = ClassOf(m_agent, m_classWord);
    if (cls.flags & CLASS_FLAG_NEVER_SELECT)
        return 0;
    // A character that meets one of these is let past the type and allegiance tests, but the tests
    // for death and for the local character below still apply to it.
    const bool skip = ((mask & 0x100) && IsPlayer()) || ((mask & 0x20) && (cls.flags & CLASS_FLAG_HENCHMAN)) ||
                      ((mask & 0x4) && (m_viewFlags & AV_CHAR_FLAG_MARKER));
    // Indexed by allegiance: 3 needs mask bit 0x8 and 6 needs 0x80. The range test before the
    // lookup keeps other values out of the table.
    static const uint32_t s_allegianceBit[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
    if (!skip) {
        if (!(mask & AV_TYPE_CHAR))
            return 0;
        if (m_allegiance < 1 || m_allegiance > 6 || !(mask & s_allegianceBit[m_allegiance]))
            return 0;
    }
    // Zero-based for the shifts below, with 31 standing for an allegiance outside 1 to 6, which
    // the tests for a < 6 then skip.
    const uint32_t a = m_allegiance >= 1 && m_allegiance <= 6 ? m_allegiance - 1 : 31;
    if (IsDead()) {
        if (!(cls.flags & 0x8))
            return 0;
        // The mask excludes by allegiance, with separate bits for the dead and the living: for
        // allegiance 3 they are 0x2000 and 0x100000.
        if (a < 6 && (mask & (0x800u << a)))
            return 0;
        if ((mask & 0x20000) && (m_dataVisible.status & 0x4))
            return 0;
        if ((mask & 0x4000000) && priority)
            *priority = 1.0f;
    } else if (a < 6 && (mask & (0x40000u << a))) {
        return 0;
    }
    if ((mask & 0x2000000) && (m_viewFlags & AV_CHAR_FLAG_LOCAL))
        return 0;
    if ((mask & 0x8000000) && m_allegiance == 6 && priority)
        *priority = 1.0f;
    return 1;
}

// ---- the module ----

static CAgent* CreateChar(AgentId agent, uint32_t classWord, uint32_t allegiance, uint32_t playerId) {
    // Allegiance 0 is replaced by 1, because MatchesFilter accepts 1 to 6.
    return new CCharAgent(agent, classWord, allegiance ? allegiance : 1, playerId);
}

static void SetControlled(CAgent* view, bool controlled) {
    // The cast is unchecked, so the hook must be called with character views alone, as must
    // EndCinematicOf.
    CCharAgent* c = static_cast<CCharAgent*>(view);
    if (controlled)
        c->m_viewFlags |= AV_CHAR_FLAG_LOCAL;
    else
        c->m_viewFlags &= ~AV_CHAR_FLAG_LOCAL;
}

static void EndCinematicOf(CAgent* view) { static_cast<CCharAgent*>(view)->EndCinematic(); }

static void ShutdownTriggers() {
    // Character views hold triggers, actions and effects: they go first.
    for (uint32_t i = 0; i < ManagerGetViewCount(); ++i)
        if (CAgent* view = ManagerFindCharAgent(i))
            ManagerDestroyAgent(view);
    // The world view is not destroyed here but emptied, so that it holds no triggers when the
    // trigger module shuts down. AvCharShutdown deletes it.
    if (C().world)
        C().world->Flush();
    AvTriggerShutdown();
}

static void SelectGone(AgentId agent, bool isChar) { SelectOnAgentRemoved(agent, isChar); }
static void SelectSaveAndClear() { SelectHideAll(true); }
static void SelectRestore() { SelectHideAll(false); }

// Fills the manager's table with the functions of the character, trigger, action and selection
// code. The hooks are the way they are reached, so this has to run before the manager uses them.
void AvCharInstallHooks() {
    AvModuleHooks* h = AvModuleHooksGet();
    h->charSetup = AvCharSetup;
    h->charShutdown = AvCharShutdown;
    h->triggerReset = AvTriggerReset;
    h->triggerAdvance = AvTriggerAdvance;
    h->triggerShutdown = ShutdownTriggers;
    h->actionPoolShutdown = AvActionPoolShutdown;
    h->charDataAdvanceAll = AvCharDataAdvanceAll;
    h->charSequenceStalled = AvCharSequenceStalled;
    h->charWorldFlush = AvCharWorldFlush;
    h->statusBarAdvancePhase = AvStatusBarAdvancePhase;
    h->createChar = CreateChar;
    h->charSetControlled = SetControlled;
    h->charEndCinematic = EndCinematicOf;
    h->selectInitialize = SelectInitialize;
    h->selectDestroy = SelectDestroy;
    h->selectUpdate = SelectUpdate;
    h->selectAgentAdded = SelectOnAgentAdded;
    h->selectAgentGone = SelectGone;
    h->selectSaveAndClear = SelectSaveAndClear;
    h->selectRestore = SelectRestore;
    // The hook passes art and radius in the opposite order to SelectArtCreate.
    h->ringCreate = [](uint32_t art, float radius) { return SelectArtCreate(radius, art); };
}

void AvCharSetup() {
    CharModule& c = C();
    ASSERT_TEXT(!c.world, "!s_material");
    // Must come before the world view is created, because the constructor builds its bar and
    // marker from this art.
    BarArtCreate();
    c.world = new CCharAgent(0, 0, 1, 0);
    c.barPhase = 0.0f;
}

// The views of agents must be gone before this, as their m_data points into the table freed here.
// The world view goes before the shared art because it uses it.
void AvCharShutdown() {
    CharModule& c = C();
    delete c.world;
    c.world = nullptr;
    BarArtClose();
    for (CCharData*& d : c.data) {
        if (d) {
            // The records were built in pool memory, so each is destroyed by hand and given back
            // to the pool, and the pool itself is freed after the table.
            d->~CCharData();
            SpareFree(&c.dataPool, d);
            d = nullptr;
        }
    }
    c.data.Free();
    c.views.Free();
    SpareFreeAll(&c.dataPool);
    LastQueued() = {0, 0};
    TakeCritical();
}

// The unchecked cast relies on ManagerFindCharAgent returning character views or null.
CCharAgent* AvCharFind(AgentId agent) { return static_cast<CCharAgent*>(ManagerFindCharAgent(agent)); }
CCharAgent* AvCharWorld() { return C().world; }
// For callers that need a view to work on: an agent that is 0 or has no view gets the world view.
// The result is null only while the world view does not exist, before AvCharSetup or after
// AvCharShutdown.
CCharAgent* AvCharFor(AgentId agent) {
    CCharAgent* view = agent ? AvCharFind(agent) : nullptr;
    return view ? view : C().world;
}

void AvCharWorldFlush() {
    if (C().world)
        C().world->Flush();
}
