// The object behind every composite handle (a monster composite is exactly
// this object; the player composite derives from it), the module's lists and
// links, and the monster classes' skin texture cache.
#pragma once

#include "vx/composite/cpsapi.h"

#include "base/rtl/list.h"
#include "engine/gr/grtex.h"

constexpr unsigned CPS_LINK_NONE = CPS_EQUIP_SLOTS;
// The attach key of an action point linked items hang from.
uint32_t CpsActionPointKey(unsigned point);

class CComposite : public CHandleObject {
public:
    explicit CComposite(HModel model);  // takes over the model reference
    ~CComposite() override;

    // Virtual operations: what the player composite does its own way.
    virtual uint32_t SlotClassFlags(unsigned slot);
    virtual void     ShowSlot(unsigned slot);
    virtual void     RefreshSlot(unsigned slot);
    virtual void     HideSlot(unsigned slot);
    virtual bool     Poll();  // true: nothing left to do
    virtual bool     AcceptLinkedModel(HModel model);
    virtual unsigned Profession();

    bool SetSlotItem(unsigned slot, uint32_t itemId, uint16_t dye);
    void RefreshItem(uint32_t itemId);
    void Queue();
    // The action points of a slot's item type: a bit each.
    static uint32_t ActionPoints(uint32_t itemType);

    HModel      m_model = nullptr;
    uint32_t    m_linkInvalid = 0;
    HModel      m_linkModels[CPS_ACTION_POINTS] = {};
    uint8_t     m_linkSlot[CPS_ACTION_POINTS];
    CpsSlotData m_slotItemData[CPS_EQUIP_SLOTS] = {};
    uint32_t    m_slotItemId[CPS_EQUIP_SLOTS] = {};
    uint32_t    m_costume[CPS_EQUIP_SLOTS] = {};
    TLink<CComposite> m_listLink;
    TLink<CComposite> m_pendingLink;

private:
    uint32_t CostumeOverride(unsigned slot, uint32_t itemId);
    void     RebuildLink(unsigned point);
};

CComposite* CpsFromHandle(HComposite composite);
HComposite  CpsCreateHandle(CComposite* composite, const char* typeName);
// The composite operations use when given none, or null.
CComposite* CpsGetCurrent();
// The geometry files of the agent's composite parts, at most
// CPS_MAX_AGENT_COMPOSITES (more are logged and left out).
unsigned CpsAgentGeometry(AgentId agent, uint32_t files[CPS_MAX_AGENT_COMPOSITES]);

// The monster classes' skin textures by class word (new handles out).
HGrTexture CpsCacheFind(uint32_t classWord);
void       CpsCacheAdd(uint32_t classWord, HGrTexture texture);
void       CpsCacheClear();
unsigned   CpsCacheGetCount();
