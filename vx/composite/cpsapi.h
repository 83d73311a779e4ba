// Composites: one character's model as the agent view, the character screens
// and the windows show it, with what it wears in the nine equipment slots.
// Handles have the access key "comp"; monster composites are "HComposite".
//
// Every operation on a handle asserts "composite" for a null handle and
// "ptr" for a handle of another kind, then answers neutrally.  Runs on the
// client context only.
#pragma once

#include "base/rtl/links.h"

#include "base/rtl/handle.h"
#include "engine/agent/agent.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>

HANDLE_DECLARE(HComposite);

constexpr uint32_t CPS_ACCESS_KEY = HandleKey("comp");
constexpr unsigned CPS_EQUIP_SLOTS = 9;     // 0, 1 held; 2 to 6 armour (4 headgear); 7 costume body, 8 costume headgear
constexpr unsigned CPS_ACTION_POINTS = 4;
constexpr unsigned CPS_MAX_AGENT_COMPOSITES = 8;
constexpr unsigned CPS_PROFESSION_NONE = 11;

// Item flags a slot's look carries.
enum : uint32_t {
    CPS_SLOT_FLAG_DYED = 0x20000000,
    CPS_SLOT_FLAG_COSTUME = 0x20000006,
};

// An equipment slot's item as the composite shows it: the item client's
// record of the item, possibly rewritten by a dye or a worn costume.
struct CpsSlotData {
    uint32_t fileId;
    uint32_t type;
    uint32_t material;
    uint32_t color;
    uint32_t value;
    uint32_t flags;
};

// What composites ask of the modules above them.  The program row
// (cpslinks.cpp) binds the modules that exist and answers neutrally for the
// rest; tests put their own table in place (base/rtl/links.h).
struct CpsLinks {
    bool (*itemGetData)(uint32_t itemId, CpsSlotData* data);  // false: no such item
    bool (*missionIsMapLoaded)();
    uint32_t (*missionConfigGetValue)(const char* name, uint32_t defaultValue);
};
template <> const CpsLinks TLinks<CpsLinks>::program;

// The slot's item changes (0: none; dye 0 keeps the item's colour).  True
// when the composite's look changed.
bool     CpsSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye);
uint32_t CpsGetSlotItemId(HComposite composite, unsigned slot);
// A new handle to the model linked for the slot, or null.
HModel   CpsGetSlotModel(HComposite composite, unsigned equipSlot);
uint32_t CpsGetSlotClassFlags(HComposite composite, unsigned equipSlot);
HModel   CpsGetModel(HComposite composite);  // a new handle
// Builds the model's geometry from the agent's composite parts (monster
// classes with class flag 0x04).
void     CpsApplyAgentComposites(HComposite composite, AgentId agent);
// The composite operations use when given none: one reference is held.
void     CpsSetCurrent(HComposite composite);
// Every composite wearing the item shows its current record again.
void     CpsRefreshItem(uint32_t itemId);
// Once a frame by every screen that shows composites: the pending work.
void     CpsPollPending();
unsigned CpsGetCount();
unsigned CpsGetPendingCount();

// Monster composites.  *model receives a new handle to the model, *scale the
// class's scale (1.0 from a file).
HComposite CpsMonsterCreate(AgentId agent, uint32_t classWord, const float position[3], HModel* model, float* scale);
HComposite CpsMonsterCreateFromFile(uint32_t modelFileId, uint32_t compositeId, const float position[3], HModel* model,
                                    float* scale);
// At client shutdown: the caches emptied and the current composite dropped.
void CpsShutdown();

// ---- Player composites ----------------------------------------------------------
// Operations given a null handle use the current composite.

enum : uint32_t {
    CPS_CREATE_SKELETON_2 = 0x1,   // skeletons of part type 2 in place of 1
    CPS_CREATE_FULL_DETAIL = 0x2,  // the model made with full detail
    CPS_CREATE_LINK_READY = 0x4,   // linked items only once their models are ready
};
constexpr uint32_t CPS_ITEM_FLAG_COMPOSITE = 0x4;

// A player body for the appearance word (resolution 0 full, 1 half).  A
// word whose race, sex or profession has no complete parts in the data is
// built as the first combination that has them, logged; null (model null)
// when the data has none at all.
HComposite CpsPlayerCreate(uint32_t createFlags, unsigned resolution, uint32_t appearance, const float position[3],
                           HModel* model, float* scale);
// A worn part by composite id; material 0: none.
void CpsPlayerSetItem(HComposite composite, uint32_t compositeId, uint32_t color, unsigned material);
// 1 done; 0 when the race, sex or profession changed (the composite must be
// made again; it is left as it was).  *scale: the model's scale after.
int  CpsPlayerSetAppearance(HComposite composite, uint32_t appearance, float* scale);
// Which components show their body part and their worn part.
void CpsPlayerSetShowMasks(HComposite composite, uint16_t setBase, uint16_t clearBase, uint16_t setItem,
                           uint16_t clearItem);
// A guild's tabard as the guild and mission clients give it.
struct CpsTabard {
    uint32_t backgroundColor;  // packed guild colours
    uint32_t shapeColor;
    uint32_t emblemColor;
    uint32_t pattern;
    uint32_t shape;
    uint32_t emblem;
    uint32_t overlay;  // 0 none, 1 to 13
};
constexpr unsigned CPS_TABARD_OVERLAYS = 13;
// The emblem (component 7) shows the team colour, the tabard or both (the
// team colour over the tabard's background and shape).
void CpsPlayerSetTeamColor(HComposite composite, uint32_t teamColorId);
void CpsPlayerSetTabard(HComposite composite, const CpsTabard* tabard, uint32_t teamColorId);
void CpsPlayerClearEmblem(HComposite composite);
// What a composite wears, for the character screens: the appearance word
// and the composite parts of slots 4, 2, 6, 3 and 5 in that order.
struct CpsSummary {
    uint32_t appearance;
    uint32_t count;  // 0 to 5
    uint32_t compositeId[5];
    uint32_t color[5];
    uint32_t material[5];  // with a material flag: the material (43 for none), else 0
};
// False (the summary zeroed) without a composite.
bool CpsGetSummary(HComposite composite, CpsSummary* summary);
// Empties every worn part; everything is drawn again.
void CpsPlayerReload(HComposite composite);
// The geometry file of a worn part for the current composite's sex; 0
// (logged) when the id is no item or has none.
uint32_t CpsGetCompositeGeometry(uint32_t compositeId);

// An item's own model as the item views show it, built against the current
// composite (its sex; sex 0 without one): a worn part on the skeleton of its
// profession with its armour texture drawn and dyed, or the part's shared
// model.  The item must be a composite item; an empty model (logged) when
// the data cannot build one.
HModel CpsCreateItemModel(uint32_t itemId, const float position[3]);

// Item icons: the interface picture of a model file (with
// CPS_ITEM_FLAG_COMPOSITE, of a worn part's geometry), dyed where its mask
// lets the colour through (a 64 x 64 texture then).  A model without a
// picture shows the stock icon (logged); a part without geometry a white
// texture.  A new texture handle, never null.
HGrTexture LoadUiTexture(uint32_t fileId, uint32_t itemFlags, uint32_t color, unsigned material);
HGrTexture CpsUiTextureLoad(uint32_t fileId);
HGrTexture CpsUiTextureLoadItem(uint32_t id, uint32_t itemFlags);
HGrTexture CpsUiTextureLoadItemDyed(uint32_t id, uint32_t itemFlags, uint32_t color, unsigned material);
HGrTexture CpsUiTextureLoadItemId(uint32_t itemId);
