// The composite operations on handles, the current composite and the
// monster classes' skin texture cache.
#include "vx/composite/cpsbase.h"

#include "vx/composite/cpsdata.h"
#include "vx/composite/cpstex.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/char/cli/chcliapi.h"

namespace {

// The composite that operations fall back on when given no handle. It holds one reference, taken
// and dropped in CpsSetCurrent.
CComposite* s_controlledPlayer;

// One class's skin. The entry owns its own texture handle, which CpsCacheClear closes.
struct CacheEntry {
    uint32_t   classWord;  // first: the sorted key
    HGrTexture texture;
};
TArray<CacheEntry> s_cache;

// The point a slot's model hangs from ("both": the first).
unsigned SlotPoint(CComposite* c, unsigned slot) {
    // The lowest set bit wins: type 32 gives mask 3, so point 0. A type with no action point gives
    // CPS_ACTION_POINTS, which the caller must test before indexing.
    uint32_t points = CComposite::ActionPoints(c->m_slotItemData[slot].type);
    for (unsigned point = 0; point < CPS_ACTION_POINTS; ++point)
        if (points & 1u << point)
            return point;
    return CPS_ACTION_POINTS;
}

}  // namespace

bool CpsSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye) {
    CComposite* c = CpsFromHandle(composite);
    return c ? c->SetSlotItem(slot, itemId, dye) : false;
}

uint32_t CpsGetSlotItemId(HComposite composite, unsigned slot) {
    CComposite* c = CpsFromHandle(composite);
    // The range is tested again in the return, so a bad slot still answers 0 if execution goes on
    // past the assertion.
    ASSERT_TEXT(slot < CPS_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    return c && slot < CPS_EQUIP_SLOTS ? c->m_slotItemId[slot] : 0;
}

HModel CpsGetSlotModel(HComposite composite, unsigned equipSlot) {
    CComposite* c = CpsFromHandle(composite);
    if (!c || NEVER(equipSlot >= CPS_EQUIP_SLOTS) || !c->m_slotItemId[equipSlot])
        return nullptr;
    unsigned point = SlotPoint(c, equipSlot);
    // An item can be set while its model is still null: links are only built when the pending list
    // is polled, and a missing model file leaves the point empty.
    if (point >= CPS_ACTION_POINTS || !c->m_linkModels[point])
        return nullptr;
    return (HModel)HandleDuplicate(c->m_linkModels[point]);
}

uint32_t CpsGetSlotClassFlags(HComposite composite, unsigned equipSlot) {
    CComposite* c = CpsFromHandle(composite);
    ASSERT_TEXT(equipSlot < CPS_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return c && equipSlot < CPS_EQUIP_SLOTS ? c->SlotClassFlags(equipSlot) : 0;
}

HModel CpsGetModel(HComposite composite) {
    CComposite* c = CpsFromHandle(composite);
    return c && c->m_model ? (HModel)HandleDuplicate(c->m_model) : nullptr;
}

unsigned CpsAgentGeometry(AgentId agent, uint32_t files[CPS_MAX_AGENT_COMPOSITES]) {
    unsigned count = 0, iterator = 0;
    uint32_t id = 0;
    // Only ids with a geometry file take up room in the array. Entries from the returned count on
    // are left unwritten.
    while (CharCliCharacterEnumCompositeData(agent, &iterator, &id)) {
        // Tested before the store, so a further id ends the loop instead of writing past the
        // array.
        if (count == CPS_MAX_AGENT_COMPOSITES) {
            LogMsg(LOG_NOTE,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry "
                   "was truncated.",
                   CPS_MAX_AGENT_COMPOSITES);
            break;
        }
        // Ids come from the server: those the data file does not have are left out.
        if (uint32_t file = CpsDataGetGeometryFile(id, 0))
            files[count++] = file;
    }
    return count;
}

namespace {

bool AgentHasComposites(AgentId agent) {
    const uint32_t* info = CharCliAgentGetClassInfo(agent);
    return info && (info[CHAR_INFO_FLAGS] & 0x04);
}

}  // namespace

void CpsApplyAgentComposites(HComposite composite, AgentId agent) {
    CComposite* c = CpsFromHandle(composite);
    if (!c || NEVER(!agent) || !c->m_model || !AgentHasComposites(agent))
        return;
    uint32_t files[CPS_MAX_AGENT_COMPOSITES];
    // With no usable part the model keeps the geometry it has.
    if (unsigned count = CpsAgentGeometry(agent, files))
        ModelSetGeometryIds(c->m_model, count, files, nullptr);
}

void CpsSetCurrent(HComposite composite) {
    // A null handle is the way to drop the current composite, so it must not reach CpsFromHandle,
    // which asserts on null.
    CComposite* c = composite ? CpsFromHandle(composite) : nullptr;
    // The new reference is taken before the old one is released: setting the composite that is
    // already current would otherwise risk destroying it in between.
    if (c)
        c->AddRef();
    CComposite* previous = s_controlledPlayer;
    s_controlledPlayer = c;
    if (previous)
        previous->Release();
}

CComposite* CpsGetCurrent() { return s_controlledPlayer; }

void CpsShutdown() {
    // Dropped first, since this release can destroy the last composite, whose destructor clears
    // both caches too. The explicit clears cover the case where other composites are still alive.
    CpsSetCurrent(nullptr);
    CpsCacheClear();
    CpsTextureCacheClear();
}

// ---- Skin texture cache -----------------------------------------------------------

HGrTexture CpsCacheFind(uint32_t classWord) {
    CacheEntry* entry = s_cache.SortedFind(classWord);
    // The caller gets a handle of its own to close; the cache keeps its entry.
    return entry ? (HGrTexture)HandleDuplicate(entry->texture) : nullptr;
}

void CpsCacheAdd(uint32_t classWord, HGrTexture texture) {
    unsigned at = 0;
    // A miss leaves in at the position that keeps the array sorted, which SortedFind relies on. A
    // class already cached keeps its first texture.
    if (!texture || s_cache.SortedFind(classWord, &at))
        return;
    s_cache.Insert(at, CacheEntry{classWord, (HGrTexture)HandleDuplicate(texture)});
}

void CpsCacheClear() {
    // The entries hold plain handles, so each is closed before the array is freed.
    for (CacheEntry& entry : s_cache)
        HandleClose(entry.texture);
    s_cache.Free();
}

unsigned CpsCacheGetCount() { return s_cache.Count(); }
