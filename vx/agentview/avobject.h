// Gadget and item views, mannequins and flag markers, picking and the target
// cycler: what the agent view shows and finds besides the characters.
//
// Gadgets (chests, launchers, team objects) play their activation and
// launch sequences on the character view's trigger clock, throw projectiles
// and let items drop out of them; items appear (riding a carrier out of
// their source), sparkle, show their owner and are picked up.  Mannequins
// and flag markers have no agent behind them.  Main thread only.
#pragma once

#include "base/rtl/links.h"

#include "vx/agentview/avchar.h"

namespace IAgentView {

// The gadget client's record of a gadget.
struct AvGadgetRecord {
    uint32_t modelFileId;  // word 0
    uint32_t flags;        // word 1 (0x2 and 0x4: selectable)
    uint8_t  scale;        // byte 8, percent
};

// The item client's record of an item.
struct AvItemRecord {
    uint32_t modelFileId;
    uint8_t  material;  // byte 5
    uint16_t color;     // 16 bits at byte 6
    uint8_t  type;      // the item type (0..32 have sounds)
    uint32_t flags;     // the flags word at byte 12
};

enum : uint32_t {
    ITEM_FLAG_COMPOSITE   = 0x4,
    ITEM_FLAG_PLATE_MUTED = 0x8,
    ITEM_FLAG_NO_SPARKLE  = 0x2000,
};

// Filter bit: only items reserved for nobody or for the controlled agent.
constexpr uint32_t AV_FILTER_OWN_ITEM = 0x1000000;

// What gadgets, items, mannequins and flags ask of the modules around them
// (gadget, item, mission and composite clients, downloads, sounds,
// projectiles and ghosts).  Every entry may be null: the answer is then the
// neutral one (no record, no name, nothing played).
struct AvObjectOps {
    // A model of an archive file at a position; null: from the archive.
    HModel (*modelCreate)(uint32_t fileId, const Vec3& position);

    bool (*gadgetGet)(uint32_t gadgetId, AvGadgetRecord* out);
    const wchar_t* (*gadgetName)(uint32_t gadgetId);
    // The party of a team, its colour id and whether it has a tabard; false
    // when the team has none.
    bool (*teamParty)(uint32_t team, uint32_t* party, uint32_t* colorId, bool* tabard);
    void (*blitTeamTexture)(HGrTexture texture, uint32_t party, uint32_t colorId);

    // False for an item the item client does not know.
    bool (*itemGet)(uint32_t itemId, AvItemRecord* out);
    // mode 255: the player's own view of it; 254: someone else's.
    const wchar_t* (*itemName)(uint32_t itemId, uint32_t mode);
    const wchar_t* (*itemDescription)(uint32_t itemId);
    // The composite model of an item (ITEM_FLAG_COMPOSITE); the caller owns it.
    HModel (*itemCompositeModel)(uint32_t itemId, const Vec3& position);
    const wchar_t* (*charName)(AgentId agent);
    // The item in a character's equipment slot (0 and 1: the hands); 0 none.
    uint32_t (*charEquipment)(AgentId agent, uint32_t slot);

    // A one-shot 3D sound of an archive file (own: the player's own doing);
    // null: the agent sounds' player.
    void (*playSound)(uint32_t fileId, const Vec3& position, bool own);
    // A projectile of an effect flying from start to end; null: the
    // effect's file through the projectile module.
    void (*projectile)(uint32_t effectId, const Vec3& start, const Vec3& end, float flightSeconds);

    // Mannequins: a composite player of an appearance summary (its model
    // into *model, owned by the caller), its items, and the files to fetch.
    // Null: the player composite module (item, close: only for composites
    // it made) and the download client.
    void* (*compositeCreate)(const void* summary, const Vec3& position, HModel* model);
    void (*compositeSetItem)(void* composite, uint32_t item, uint32_t dye, uint32_t flags);
    void (*compositeClose)(void* composite);
    void (*requestItemFiles)(uint32_t count, const uint32_t* items);

    // Flag markers: a ghost of a model file without a time limit; `ended`
    // runs when the ghost system ends it by itself.  Null: the ghost module.
    void* (*ghostCreate)(uint32_t fileId, const Vec3& point, uint32_t flags, void (*ended)(void* ghost));
    void (*ghostRelease)(void* ghost);

    // The first world hit along a ray within *distance (shortened to it);
    // null: the loaded map's terrain.
    bool (*rayHit)(const Vec3& origin, const Vec3& direction, float* distance);
};

// The item type's drop and pickup sounds.
void AvItemSounds(uint32_t type, uint32_t* drop, uint32_t* pickup);

}  // namespace IAgentView

// The row in force until the program's start-up (or a test) puts a table in
// its place is all null, all neutral (base/rtl/links.h).
template <> const IAgentView::AvObjectOps TLinks<IAgentView::AvObjectOps>::program;

// Fills the manager's hooks with the gadget, item, mannequin, flag and
// picking modules (the character module's AvCharInstallHooks is separate).
void AvObjectInstallHooks();

// Called by the character view: its pickup trigger fired, and a dead
// character's view ends (its dropped items appear).
void ItemPickupComplete(AgentId picker);
void ItemReleaseDropsOf(AgentId source);

// Picking and cycling state a view leaves when it goes.
void ManagerCyclerRemove(IAgentView::CAgent* view);
void PickPointedRemove(IAgentView::CAgent* view);

// ---- between the gadget and item views ----

namespace IAgentView {

class CGadgetAgent : public CAgent {
public:
    CGadgetAgent(AgentId agent, uint32_t gadgetId);
    ~CGadgetAgent() override;

    void     GetSelectRing(uint32_t style, SelectRing* ring) override;
    void     GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) override;
    void     Flush() override;
    bool     Draw(bool culled, float elapsed, TArray<HGrModel>* models) override;
    uint32_t MatchesFilter(uint32_t mask, float* priority) override;
    void     OnTrigger(CTrigger* trigger) override;

    void Activate(uint32_t flags);
    void Deactivate(uint32_t flags);
    void QueueLaunch(const MapPoint& target, float flightSeconds, uint32_t effectId, uint32_t value);
    void QueueImpact(uint32_t key, uint32_t value);
    void PlayLaunch();
    void SetColour(uint32_t colorId);
    void SetTeam(uint32_t team);
    void SetInactive(bool on);

    uint32_t GetGadgetId() const { return m_gadgetId; }
    uint32_t GetGadgetFlags() const { return m_gadgetFlags; }
    const TList<CTrigger>& Triggers() const { return m_triggerList; }

private:
    CTrigger* TriggerFor(int32_t code);
    void      FreeActions();

    TList<ActionChar> m_actionList{LinkOffsetOf(&ActionChar::queueLink)};
    uint32_t          m_gadgetId;
    uint32_t          m_gadgetFlags = 0;
    TList<CTrigger>   m_triggerList{LinkOffsetOf(&CTrigger::viewLink)};
};

class CItemAgent : public CAgent {
public:
    CItemAgent(AgentId agent, uint32_t itemId);
    ~CItemAgent() override;

    void     GetSelectRing(uint32_t style, SelectRing* ring) override;
    void     GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) override;
    void     Update(float elapsed) override;
    bool     HitTest(const Vec3& origin, const Vec3& direction, float* distance) override;
    bool     Draw(bool culled, float elapsed, TArray<HGrModel>* models) override;
    uint32_t MatchesFilter(uint32_t mask, float* priority) override;
    void     OnTrigger(CTrigger* trigger) override;

    void Appear(bool animated);
    void SetOwner(AgentId owner);
    void Reload();
    void UpdatePlate();

    uint32_t GetItemId() const { return m_itemId; }
    AgentId  GetOwner() const { return m_owner; }
    HModel   GetCarrier() const { return m_carrier; }
    HModel   GetSparkle() const { return m_sparkle; }

private:
    void LoadModel();
    void Settle();
    bool Record(AvItemRecord* record) const;

    AgentId          m_owner = 0;
    uint32_t         m_itemId;
    HModel           m_carrier = nullptr;
    HModel           m_sparkle = nullptr;
    TArray<wchar_t>  m_plateText;  // line 2 of the plate, built when asked
};

// Models of fixed archive files (the sparkle, the carrier, the flags).
HModel ObjectModelCreate(uint32_t fileId, const Vec3& position);
void   ItemListsFree();
void   ItemPassivePlate(CAgent* view);

}  // namespace IAgentView

// The gadget's activation reached its trigger: its dropped items appear.
void ItemGadgetActivated(AgentId gadget);
