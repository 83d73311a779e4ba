// Item views: items lying in the world.  An item announced as dropping from
// a source waits unplaced until the source lets it appear (a gadget's
// activation, a character's death), may ride a carrier model out, then
// sparkles, sounds and shows its name and owner until it is picked up or
// destroyed.
#include "vx/agentview/avobject.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/text/text.h"
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"
#include "vx/const/constitem.h"

using namespace IAgentView;

namespace {

constexpr uint32_t SPARKLE_FILE = 23098;
constexpr uint32_t CARRIER_FILE = 84584;
constexpr uint32_t SEQ_LYING = 0x303E5306;
constexpr uint32_t ATTACH_CARRIER = 0x8EBF;
constexpr int32_t  TRIGGER_ITEM_CARRIED = 20;
constexpr uint32_t DEFAULT_DROP_SOUND = 91607;
constexpr uint32_t DEFAULT_PICKUP_SOUND = 91614;
// Also used as the type of an unknown item: it is one past the last row, so AvItemSounds falls
// back to the defaults.
constexpr uint32_t ITEM_TYPES = 33;
constexpr TextId   TEXT_ITEM_OWNER = 2502;
constexpr uint32_t NAME_MINE = 255;
constexpr uint32_t NAME_OTHERS = 254;

// Drop and pickup sounds by item type; rows without a drop sound take the
// defaults.
struct SoundRow {
    uint32_t drop, pickup;
};
const SoundRow s_sounds[ITEM_TYPES] = {
    {91602, 91603}, {0, 0}, {91612, 91613}, {0, 0}, {91617, 91618}, {91626, 91627}, {0, 0}, {91604, 91605},
    {0, 0},         {0, 0}, {91619, 91620}, {0, 0}, {0, 0},         {91617, 91618}, {0, 0}, {91612, 91613},
    {91612, 91613}, {0, 0}, {0, 0},         {91602, 91603}, {91606, 91611}, {0, 0}, {0, 0}, {0, 0},
    {91612, 91613}, {0, 0}, {91626, 91627}, {91617, 91618}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {91617, 91618},
};

struct Pair {
    AgentId item, other;
};

// An announced item waits in two places: its id in pending until its view is built, and its pair
// in a drop list until the source lets go. A pickup pair stays from AvItemPickUp until the pickup
// completes or the view goes.
struct ItemLists {
    TArray<Pair>    gadgetDrops;  // {item, gadget}
    TArray<Pair>    charDrops;    // {item, character}
    TArray<AgentId> pending;
    TArray<Pair>    pickups;      // {item, picker}
};

ItemLists& L() {
    static ItemLists s_lists;
    return s_lists;
}

const AvObjectOps& ObjOps() { return LinksGet<AvObjectOps>(); }

// Fills the gap with the last element, so the order is not kept, and a loop that removes at i must
// look at i again. The index has to be below Count.
template <class T> void RemoveAt(TArray<T>& array, uint32_t i) {
    array[i] = array[array.Count() - 1];
    array.SetCount(array.Count() - 1);
}

// Uses up one announcement, so a later view with the same id starts as an ordinary item unless it
// is announced again.
bool TakePending(AgentId agent) {
    TArray<AgentId>& pending = L().pending;
    for (uint32_t i = 0; i < pending.Count(); ++i) {
        if (pending[i] == agent) {
            RemoveAt(pending, i);
            return true;
        }
    }
    return false;
}

// A view that goes takes its drop pairs along: a later view of the same
// agent id must not ride out again when the old source lets go.
void RemoveDrops(AgentId item) {
    for (TArray<Pair>* drops : {&L().gadgetDrops, &L().charDrops})
        for (uint32_t i = 0; i < drops->Count();)
            if ((*drops)[i].item == item)
                RemoveAt(*drops, i);
            else
                ++i;
}

// Stops at the first match, because AvItemPickUp refuses a second pickup of the same view.
void RemovePickup(AgentId item) {
    TArray<Pair>& pickups = L().pickups;
    for (uint32_t i = 0; i < pickups.Count(); ++i) {
        if (pickups[i].item == item) {
            RemoveAt(pickups, i);
            return;
        }
    }
}

// Every pair of the source: its item appears (when it still has a view).
void ReleaseDrops(TArray<Pair>& drops, AgentId source) {
    for (uint32_t i = 0; i < drops.Count();) {
        if (drops[i].other != source) {
            ++i;
            continue;
        }
        // The id is copied first because RemoveAt overwrites this element. With pairs A-g, B-h,
        // C-g and source g, A goes and C moves into its place, C goes next, and B stays.
        const AgentId item = drops[i].item;
        RemoveAt(drops, i);
        if (CItemAgent* view = static_cast<CItemAgent*>(ManagerFindItemAgent(item)))
            view->Appear(true);
    }
}

// An owner id of 0, or one that is not a valid agent, counts as nobody, so the answer is false.
bool OwnerIsOther(AgentId owner) {
    return owner && AgentIsValid(owner) && owner != ManagerGetControlled();
}

void PlaySound(uint32_t fileId, const Vec3& position, bool own) {
    if (!FileIdHasPath(fileId))
        return;
    if (ObjOps().playSound)
        ObjOps().playSound(fileId, position, own);
    else
        AvSoundPlayFile(AvFileOfId(fileId).text, position, own);
}

}  // namespace

namespace IAgentView {

// The drop column decides for both sounds: type 0 gives 91602 and 91603, while type 1 has no drop
// sound and gives 91607 and 91614. Types from 33 up take the same defaults.
void AvItemSounds(uint32_t type, uint32_t* drop, uint32_t* pickup) {
    const SoundRow row = type < ITEM_TYPES ? s_sounds[type] : SoundRow{0, 0};
    *drop = row.drop ? row.drop : DEFAULT_DROP_SOUND;
    *pickup = row.drop ? row.pickup : DEFAULT_PICKUP_SOUND;
}

// ---- the view ----

CItemAgent::CItemAgent(AgentId agent, uint32_t itemId) : CAgent(agent, AV_TYPE_ITEM), m_itemId(itemId) {
    LoadModel();
    // An announced item has its model but not the active flag, so Draw skips it until ReleaseDrops
    // calls Appear. Other items are active and settled at once.
    if (TakePending(agent))
        return;
    m_flags |= AV_AGENT_FLAG_ACTIVE;
    Settle();
}

// The lists are searched by agent id alone, so pairs must not outlive the view. The model is
// unlinked from the carrier before the carrier's handle is closed.
CItemAgent::~CItemAgent() {
    if (m_flags & AV_AGENT_FLAG_PICKUP)
        RemovePickup(m_agent);
    RemoveDrops(m_agent);
    if (m_sparkle)
        HandleClose(m_sparkle);
    if (m_carrier) {
        if (m_model)
            ModelUnlink(m_carrier, ATTACH_CARRIER, m_model);
        HandleClose(m_carrier);
    }
}

// The record is zeroed first, so LoadModel and Settle can read its fields even when the lookup
// fails: an unknown item then gets no model but still sparkles.
bool CItemAgent::Record(AvItemRecord* record) const {
    *record = {0, 0, 0, 0, 0};
    return ObjOps().itemGet && ObjOps().itemGet(m_itemId, record);
}

// A composite item gets its model from the linked function and skips the recolouring, while other
// items load theirs by file id. With neither, SetModel receives null and nothing is posed.
void CItemAgent::LoadModel() {
    AvItemRecord record;
    Record(&record);
    HModel model = nullptr;
    if (record.flags & ITEM_FLAG_COMPOSITE) {
        model = ObjOps().itemCompositeModel ? ObjOps().itemCompositeModel(m_itemId, m_position) : nullptr;
    } else if (record.modelFileId) {
        model = ObjectModelCreate(record.modelFileId, m_position);
        if (model && !ConstItemColorIsPlain(record.color, record.flags)) {
            HGrTexture texture = nullptr;
            ModelGetTexture(model, 1, &texture, nullptr);
            if (texture) {
                ItemColorShift s;
                ConstItemColorToShift(record.color, record.flags, record.material, &s);
                GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
                HandleClose(texture);
            }
        }
    }
    // The local handle is closed just below while m_model goes on being used, so SetModel has to
    // keep a handle of its own.
    SetModel(model);
    if (model)
        HandleClose(model);
    if (!m_model)
        return;
    ModelPlaySequence(m_model, SEQ_LYING, MODEL_PLAY_AT_END | MODEL_PLAY_NO_CROSSFADE);
    const float position[3] = {m_position.x, m_position.y, m_position.z};
    const float forward[3] = {m_facing.x, m_facing.y, 0.0f};
    ModelSetPositionForward(m_model, position, forward);
}

// The common end of the three ways into the world: the constructor, Appear without a ride, and
// OnTrigger after one. The test of m_sparkle prevents a second sparkle, but the drop sound plays
// on each call.
void CItemAgent::Settle() {
    AvItemRecord record;
    const bool known = Record(&record);
    if (!m_sparkle && !(record.flags & ITEM_FLAG_NO_SPARKLE)) {
        m_sparkle = ObjectModelCreate(SPARKLE_FILE, m_position);
        if (m_sparkle)
            ModelPlaySequence(m_sparkle, 0, 0);
    }
    uint32_t drop = 0, pickup = 0;
    AvItemSounds(known ? record.type : ITEM_TYPES, &drop, &pickup);
    PlaySound(drop, m_position, false);
    UpdatePlate();
}

// The active flag is set before the ride, as Draw would otherwise not show the carrier. With a
// carrier, a sequence for it and an item model, settling waits for a trigger set to the sequence's
// duration. If one of the three is lacking, the item settles at once.
void CItemAgent::Appear(bool animated) {
    m_flags |= AV_AGENT_FLAG_ACTIVE;
    if (animated) {
        m_carrier = ObjectModelCreate(CARRIER_FILE, m_position);
        const uint32_t index = m_carrier ? AvSeqChoose(m_carrier, 0, 0) : AV_SEQ_NONE;
        if (index != AV_SEQ_NONE && m_model) {
            ModelPlaySequenceIndex(m_carrier, index, MODEL_PLAY_CLAMP);
            ModelLink(m_carrier, ATTACH_CARRIER, m_model, 0);
            AvTriggerCreate(TRIGGER_ITEM_CARRIED, AvSeqDuration(m_carrier, index), 0, 0, m_agent);
            return;
        }
        if (m_carrier)
            HandleClose(m_carrier);
        m_carrier = nullptr;
    }
    Settle();
}

// Ends the ride begun in Appear. The model is unlinked before the carrier is closed, and Draw then
// animates the model itself again.
void CItemAgent::OnTrigger(CTrigger* trigger) {
    if (trigger->code != TRIGGER_ITEM_CARRIED || !m_carrier)
        return;
    if (m_model)
        ModelUnlink(m_carrier, ATTACH_CARRIER, m_model);
    HandleClose(m_carrier);
    m_carrier = nullptr;
    Settle();
}

// The base update stops once a pickup has begun, and the view waits for ItemPickupComplete.
void CItemAgent::Update(float elapsed) {
    if (!(m_flags & AV_AGENT_FLAG_PICKUP))
        CAgent::Update(elapsed);
}

bool CItemAgent::Draw(bool culled, float elapsed, TArray<HGrModel>* models) {
    if (culled)
        return false;
    // In cinematic mode, types 6 and 21 are drawn; other types and items without a record are left
    // out.
    if (AvIsCinematic()) {
        AvItemRecord record;
        if (!Record(&record) || (record.type != 6 && record.type != 21))
            return false;
    }
    UpdateAlpha();
    if (!(m_flags & AV_AGENT_FLAG_ACTIVE) || !m_alpha)
        return false;
    if (m_carrier)
        ModelAnimate(m_carrier, elapsed, models, 0);
    else if (m_model)
        ModelAnimate(m_model, elapsed, models, 0);
    if (m_sparkle) {
        const float position[3] = {m_position.x, m_position.y, m_position.z};
        ModelSetPositionOnly(m_sparkle, position);
        ModelAnimate(m_sparkle, elapsed, models, 0);
    }
    m_flags |= AV_AGENT_FLAG_DRAWN;
    return true;
}

// Enlarges the dimensions for the base test and puts them back afterwards: radius 10 and height 8
// are tested as 15 and 25, while a height of 30 stays 30. Without the restore, the radius would
// grow with each test.
bool CItemAgent::HitTest(const Vec3& origin, const Vec3& direction, float* distance) {
    if (!m_alpha)
        return false;
    // Items lie flat: a wider and taller cylinder than the model's.
    const float radius = m_dims[1][0], height = m_dims[1][1];
    m_dims[1][0] = radius * 1.5f;
    m_dims[1][1] = height < 25.0f ? 25.0f : height;
    const bool hit = CAgent::HitTest(origin, direction, distance);
    m_dims[1][0] = radius;
    m_dims[1][1] = height;
    return hit;
}

// An item under pickup matches no filter. With AV_FILTER_OWN_ITEM, items that belong to nobody
// match as well as those of the controlled agent.
uint32_t CItemAgent::MatchesFilter(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0.0f;
    if (!(mask & m_type) || (m_flags & AV_AGENT_FLAG_PICKUP))
        return 0;
    if (!(mask & AV_FILTER_OWN_ITEM))
        return 1;
    return OwnerIsOther(m_owner) ? 0 : 1;
}

void CItemAgent::GetSelectRing(uint32_t style, SelectRing* ring) {
    ring->color = style == 1 ? 0xFF00FF00 : 0x6000FF00;
    ring->art = 1;
}

// Either line may be null. An item without a valid owner is named like the controlled agent's own,
// with colour 0, and another's with 0xFF808080.
void CItemAgent::GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) {
    const bool ownerValid = m_owner && AgentIsValid(m_owner);
    const bool mine = !ownerValid || m_owner == ManagerGetControlled();
    AvItemRecord record;
    if (!Record(&record)) {
        if (line1)
            *line1 = {nullptr, 0, 0, 0, 0};
        if (line2)
            *line2 = {nullptr, 0, 0, 0, 0};
        return;
    }
    if (line1) {
        const wchar_t* name = ObjOps().itemName ? ObjOps().itemName(m_itemId, mine ? NAME_MINE : NAME_OTHERS) : nullptr;
        const uint32_t color = mine ? 0 : 0xFF808080;
        *line1 = {name, 1, color, color, 0};
    }
    if (!line2)
        return;
    *line2 = {nullptr, 0, 0, 0, 0};
    // The second line points into this buffer, so its text holds until the next call that asks for
    // that line.
    m_plateText.Clear();
    if (const wchar_t* description = ObjOps().itemDescription ? ObjOps().itemDescription(m_itemId) : nullptr)
        TextAppendCodedToBuffer(&m_plateText, description);
    if (ownerValid) {
        AgentDef definition = 0;
        void*    object = nullptr;
        const wchar_t* owner = ObjOps().charName ? ObjOps().charName(m_owner) : nullptr;
        if (AgentGetObject(m_owner, &definition, &object) && definition == 1 && owner)
            TextAppendParamsToBuffer(&m_plateText, TEXT_ITEM_OWNER, TEXT_PARAM_CODED1, owner, 0);
    } else {
        // An owner that is no longer valid is forgotten, so UpdatePlate then treats the item as
        // nobody's.
        m_owner = 0;
    }
    if (m_plateText.Count())
        line2->text = m_plateText.Ptr();
}

// An item still waiting to appear gets its plate state later from Settle, so just an active one is
// updated here.
void CItemAgent::SetOwner(AgentId owner) {
    if (owner == m_owner)
        return;
    m_owner = owner;
    SelectRefreshAgent(m_agent);
    if (m_flags & AV_AGENT_FLAG_ACTIVE)
        UpdatePlate();
}

// The result depends on the controlled agent as well as the owner, so it must be worked out again
// when either changes.
void CItemAgent::UpdatePlate() {
    AvItemRecord record;
    const bool known = Record(&record);
    SetFlag(AV_AGENT_FLAG_PLATE_MUTED,
            (known && (record.flags & ITEM_FLAG_PLATE_MUTED)) || (m_owner && m_owner != ManagerGetControlled()));
}

// Swaps the model even during a ride: the old one is unlinked before its release, and the new one
// is linked at the same point so that the ride goes on.
void CItemAgent::Reload() {
    if (m_carrier && m_model)
        ModelUnlink(m_carrier, ATTACH_CARRIER, m_model);
    if (m_model)
        ReleaseModel();
    LoadModel();
    if (m_carrier && m_model)
        ModelLink(m_carrier, ATTACH_CARRIER, m_model, 0);
}

}  // namespace IAgentView

// ---- the module's entries ----

void ItemGadgetActivated(AgentId gadget) { ReleaseDrops(L().gadgetDrops, gadget); }
void ItemReleaseDropsOf(AgentId source) { ReleaseDrops(L().charDrops, source); }

// Finishes all pickups of this picker. Each pair is removed before the view is looked up, so an
// item whose view is gone just loses its pair.
void ItemPickupComplete(AgentId picker) {
    TArray<Pair>& pickups = L().pickups;
    for (uint32_t i = 0; i < pickups.Count();) {
        if (pickups[i].other != picker) {
            ++i;
            continue;
        }
        const AgentId item = pickups[i].item;
        RemoveAt(pickups, i);
        CItemAgent* view = static_cast<CItemAgent*>(ManagerFindItemAgent(item));
        if (!view)
            continue;
        // Sound and message are for the controlled agent's pickups, and come before the
        // destruction because both read from the view.
        if (picker == ManagerGetControlled()) {
            AvItemRecord record = {0, 0, 0, 0, 0};
            const bool known = ObjOps().itemGet && ObjOps().itemGet(view->GetItemId(), &record);
            uint32_t drop = 0, pickup = 0;
            AvItemSounds(known ? record.type : ITEM_TYPES, &drop, &pickup);
            PlaySound(pickup, view->GetPosition(), true);
            UiMsgItem msg = {view->GetItemId()};
            UiMsgBroadcast<UI_MSG_ITEM_PICKED_UP>(&msg);
        }
        // With the flag cleared, the destructor does not search the pickup list for a pair that is
        // already out.
        view->SetFlag(AV_AGENT_FLAG_PICKUP, false);
        ManagerDestroyAgent(view);
    }
}

// Has to come before the item's view is created, because the constructor is what reads pending. A
// source without a view records nothing, so the item then settles as soon as it is created.
void AvItemDropFrom(AgentId item, AgentId source) {
    CAgent* view = ManagerFindAgent(source);
    if (!view)
        return;
    ItemLists& l = L();
    l.pending.Add(item);
    if (view->GetType() == AV_TYPE_CHAR)
        l.charDrops.Add({item, source});
    else if (view->GetType() == AV_TYPE_GADGET)
        l.gadgetDrops.Add({item, source});
}

void AvItemSetOwner(AgentId item, AgentId owner) {
    if (CItemAgent* view = static_cast<CItemAgent*>(ManagerFindItemAgent(item)))
        view->SetOwner(owner);
}

uint32_t AvItemGetItemId(AgentId agent) {
    const CItemAgent* view = static_cast<CItemAgent*>(ManagerFindItemAgent(agent));
    return view ? view->GetItemId() : 0;
}

void AvItemReload(AgentId agent) {
    if (CItemAgent* view = static_cast<CItemAgent*>(ManagerFindItemAgent(agent)))
        view->Reload();
}

// Leaves an item under pickup alone, since ItemPickupComplete still needs the view and destroys it
// itself.
void AvItemDestroy(AgentId agent) {
    CAgent* view = ManagerFindItemAgent(agent);
    if (view && !(view->GetFlags() & AV_AGENT_FLAG_PICKUP))
        ManagerDestroyAgent(view);
}

void AvItemPickUp(AgentId item, AgentId picker) {
    CAgent* view = ManagerFindItemAgent(item);
    if (!view)
        return;
    // Without a character view for the picker, the item is removed at once and no completion is
    // awaited.
    if (!ManagerFindCharAgent(picker)) {
        AvItemDestroy(item);
        return;
    }
    if (view->GetFlags() & AV_AGENT_FLAG_PICKUP)
        return;
    L().pickups.Add({item, picker});
    view->SetFlag(AV_AGENT_FLAG_PICKUP, true);
}

namespace IAgentView {

void ItemListsFree() {
    ItemLists& l = L();
    l.gadgetDrops.Free();
    l.charDrops.Free();
    l.pending.Free();
    l.pickups.Free();
}

// Casts without a check, so the view must be an item; RefreshItemPlates tests the type before it
// calls its hook.
void ItemPassivePlate(CAgent* view) { static_cast<CItemAgent*>(view)->UpdatePlate(); }

}  // namespace IAgentView
