// The agent view's base class and the manager's inner interface, for the
// view modules that derive from it (characters, gadgets, items) and the
// modules that walk the views (selection, picking, shadows).
//
// A view never changes its agent: it reads the agent's position, facing and
// velocity by AgentId and smooths them for display.  World z grows
// downwards, so "up" is (0, 0, -1).
#pragma once

#include "base/rtl/list.h"
#include "engine/services/partition/partition.h"
#include "vx/agentview/agentview.h"

namespace IAgentView {

enum : uint32_t {
    AV_AGENT_FLAG_NO_ALTITUDE   = 0x1,
    AV_AGENT_FLAG_DRAWN         = 0x2,
    AV_AGENT_FLAG_KEEP_ALPHA    = 0x4,
    AV_AGENT_FLAG_POINTED       = 0x8,
    AV_AGENT_FLAG_HOVER         = 0x10,
    AV_AGENT_FLAG_NEAR          = 0x20,
    AV_AGENT_FLAG_ALIGN_GROUND  = 0x40,
    AV_AGENT_FLAG_TARGET        = 0x80,
    AV_AGENT_FLAG_SECONDARY     = 0x100,
    AV_AGENT_FLAG_HIDDEN        = 0x200,
    AV_AGENT_FLAG_PLATE_FILTER  = 0x400,
    AV_AGENT_FLAG_PLATE_MUTED   = 0x800,
    AV_AGENT_FLAG_NEAR_FILTER   = 0x1000,
    AV_AGENT_FLAG_TURN_POSITIVE = 0x2000,
    AV_AGENT_FLAG_TURN_NEGATIVE = 0x4000,
    AV_AGENT_FLAG_ACTIVE        = 0x8000,
    AV_AGENT_FLAG_PICKUP        = 0x10000,
    AV_AGENT_FLAG_INACTIVE      = 0x20000,
};

// Flags that show a full plate whatever the distance.
constexpr uint32_t AV_AGENT_PLATE_FLAGS = AV_AGENT_FLAG_PLATE_FILTER | AV_AGENT_FLAG_SECONDARY |
                                          AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_HOVER | AV_AGENT_FLAG_POINTED;

constexpr float AV_NEAR_DISTANCE = 1500.0f;
constexpr float AV_FADE_START = 4750.0f;
constexpr float AV_FADE_END = 5000.0f;
constexpr uint32_t AV_MODEL_FLAG_TILT = 0x100;  // the model file's flag: pitch with the ground
constexpr uint32_t AV_MODEL_EFFECT_HOVER = 5;

struct SelectRing {
    uint32_t color;  // ARGB
    uint32_t art;    // 0..2
};

// One line of a name plate.
struct NamePlateLine {
    const wchar_t* text;  // coded string; null: no plate
    uint32_t       full;  // nonzero: always drawn fully
    uint32_t       color;
    uint32_t       passiveColor;  // while shown only for nearness
    uint32_t       extra;         // passed through
};

class CAgent;

// What the spatial partition holds for a view: the entry at offset 0, so
// the partition's object pointer is this node.
struct PartitionNode {
    PartitionEntry entry;
    CAgent*        view;
};

class CAgent {
public:
    CAgent(AgentId agent, uint32_t type);  // CAgentInit
    CAgent(const CAgent&) = delete;
    CAgent& operator=(const CAgent&) = delete;

    // The nine operations derived views change.
    virtual void     GetSelectRing(uint32_t style, SelectRing* ring);
    virtual void     GetNamePlate(NamePlateLine* line1, NamePlateLine* line2);
    virtual ~CAgent();
    virtual void     Update(float elapsed);
    virtual void     Flush() {}
    virtual bool     HitTest(const Vec3& origin, const Vec3& direction, float* distance);
    // Appends the view's graphics models unless culled; true when it drew.
    virtual bool     Draw(bool culled, float elapsed, TArray<HGrModel>* models) = 0;
    // Nonzero when the view passes the filter mask.
    virtual uint32_t MatchesFilter(uint32_t mask, float* priority);
    virtual void     OnTrigger(CTrigger* trigger) { (void)trigger; }

    void  SetFlag(uint32_t bits, bool on);
    void  RefreshNamePlate(uint32_t oldFlags, uint32_t newFlags, bool force);
    bool  IsNamePlateShown() const;
    void  SetHover(bool on);
    void  SetTarget(bool on);
    void  SetSecondaryMark(bool on) { SetFlag(AV_AGENT_FLAG_SECONDARY, on); }
    void  SetKeepAlpha(bool on);
    void  SetAlphaLevel(uint8_t level) { m_alphaLevel = level; }
    void  SetAlignToGround(bool on);
    void  SetScale(float scale, bool apply);
    void  SetModel(HModel model);
    void  ReleaseModel();
    void  UpdateAlpha();
    float GetAltitude(const MapPoint& point, Vec3* normal);
    void  GetAttachPoint(uint32_t key, Vec3* point);
    void  GetVelocity(Vec3* velocity);
    bool  HitTestSpread(const Vec3& origin, const Vec3& direction, float maxDistance, float spread);
    bool  HitTestModel(HGrModel model, const Vec3& origin, const Vec3& direction, float* distance);
    void  ShowFloatingText(uint32_t kind, const wchar_t* text, uint32_t color, float size, uint32_t flags);
    void  ShowFloatingNumber(float amount, AgentId source, uint32_t flags);
    void  ShowSkillNumber(uint32_t skill, float amount, AgentId source, uint32_t flags);
    void  ShowFloatingMessage(const wchar_t* text, uint32_t color, float size, uint32_t kind);
    void  CreateSelectRing(uint32_t style);
    void  CloseSelectRing();

    AgentId  GetAgentId() const { return m_agent; }
    uint32_t GetType() const { return m_type; }
    uint32_t GetFlags() const { return m_flags; }
    HModel   GetModel() const { return m_model; }
    float    GetRadius() const { return m_dims[1][0]; }
    float    GetHeight() const { return m_dims[1][1]; }
    const Vec3& GetPosition() const { return m_position; }
    const Vec2& GetFacing() const { return m_facing; }
    float    GetFacingAngle() const { return m_facingAngle; }
    uint32_t GetPlane() const { return m_plane; }
    uint8_t  GetAlpha() const { return m_alpha; }
    uint8_t  GetAlphaLevel() const { return m_alphaLevel; }
    float    GetScale() const { return m_scale; }
    HMapOverlay GetSelectRingOverlay() const { return m_ring; }

    PartitionNode    m_partition;
    TLink<CAgent>    m_managerLink;
    TLink<CAgent>    m_selectLink;
    uint16_t         m_drawCount = 0;  // models added in the last draw, and the first's index
    uint16_t         m_drawFirst = 0;

protected:
    // Returns whether the displayed facing changed.
    bool UpdateFacing(float elapsed);
    void UpdateBasis(const Vec3& normal);
    void PlaceModel();

    AgentId     m_agent;
    float       m_groundAltitude = 0.0f;
    float       m_dims[3][2] = {};
    float       m_facingAngle = 0.0f;
    Vec2        m_facing = {1.0f, 0.0f};
    uint32_t    m_flags = 0;
    uint32_t    m_plane = 0;
    HModel      m_model = nullptr;
    Vec3        m_groundNormal = {0.0f, 0.0f, -1.0f};
    uint8_t     m_alpha = 255;
    uint8_t     m_alphaLevel = 255;
    MapPoint    m_queryPoint;
    Vec3        m_position = {0.0f, 0.0f, 0.0f};
    float       m_scale = 1.0f;
    HMapOverlay m_ring = nullptr;
    uint32_t    m_type;
    Vec3        m_velocity = {0.0f, 0.0f, 0.0f};
    Vec3        m_forward = {1.0f, 0.0f, 0.0f};
    Vec3        m_up = {0.0f, 0.0f, -1.0f};
};

// Whether an agent id can have a view or stored data (ids are array indexes);
// a refused id is logged with the operation's name.
bool ViewableId(AgentId agent, const char* operation);

}  // namespace IAgentView

// ---- the manager's inner interface ----

IAgentView::CAgent* ManagerFindAgent(AgentId agent);
IAgentView::CAgent* ManagerFindCharAgent(AgentId agent);
IAgentView::CAgent* ManagerFindGadgetAgent(AgentId agent);
IAgentView::CAgent* ManagerFindItemAgent(AgentId agent);
// Registers a constructed view (an older view of its agent is replaced
// and destroyed).
void     ManagerAddAgent(IAgentView::CAgent* view);
void     ManagerDestroyAgent(IAgentView::CAgent* view);
AgentId  ManagerGetControlled();
void     ManagerSetControlled(AgentId agent);
void     ManagerApplyFilters(IAgentView::CAgent* view);
void     ManagerSetFlags(uint32_t bits);
void     ManagerClearFlags(uint32_t bits);
uint32_t ManagerTestFlags(uint32_t bits);
bool     ManagerIsSpectating();
void     ManagerSetFocusPoint(const Vec3& point);
Vec3     ManagerGetFocusPoint();
void     ManagerAlertAdd();
void     ManagerAlertRemove();
bool     ManagerIsAlert();
// A model handle given up during a frame: closed at the start of the next update.
void     ManagerDeferRelease(HModel model);
bool     ManagerHasDisplayObject();
// The views in id order (for the modules that walk them all).
uint32_t ManagerGetViewCount();  // one past the highest id with a view
// Whether the last draw's query reached the view (else it counts as culled).
bool        ManagerIsVisible(const IAgentView::CAgent* view);
IPartition* ManagerGetPartition();
// A graphics model of the last draw (a view's m_drawFirst onwards); null
// past the end.
HGrModel    ManagerGetFrameModel(uint32_t index);
