/*
 * Keeps the scene's lights in zones and hands them to draw items through a small set of device
 * light slots. A zone holds each enabled light either in a linked list or, when its reach is
 * finite and fits, in a spatial partition, and Place moves it between the two after a change. For
 * an item, the zones concerned are searched for lights that reach its bounds, and each one found
 * takes a slot, evicting the least recently used if need be. A light's values are sent to the
 * device only when it takes a slot, so a change to it gives the slot up and the next assignment
 * sends it afresh. The slot table and its order are shared by all zones.
 */
#include "engine/gr/grlight.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grtrans.h"
#include "engine/services/partition/partition.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

namespace {

constexpr uint32_t LIGHT_KEY = HandleKey("grlt");
constexpr uint32_t ZONE_KEY = HandleKey("grlz");
// One past the last slot, so it can never be mistaken for a real one.
constexpr uint32_t NO_SLOT = GR_LIGHT_SLOTS;

}  // namespace

class CIGrLight;

// What a zone's partition holds: the entry, and the way back to the light.
struct CIGrLightPlace {
    // The partition finds this member through m_entryOffset, which SetPartition sets from its
    // offset.
    PartitionEntry entry;
    CIGrLight*     light;
};

class CIGrLight : public CHandleObject {
public:
    ~CIGrLight() override;

    bool  IsOmni() const { return m_type != GR_LIGHT_DIRECTIONAL; }
    bool  InPartition() const;
    void  Place();
    void  Unplace();
    void  ReleaseSlot();
    uint32_t AssignSlot(DdiId device, uint32_t usedMask);

    CIGrLightZone*   m_zone = nullptr;  // one reference
    uint32_t         m_type = GR_LIGHT_DIRECTIONAL;
    float            m_color[3] = {};   // red, green, blue
    float            m_ambient[3] = {};
    GrVec3           m_position = {0, 0, 0};  // or direction
    // An infinite near distance means the light reaches everything, which is also how directional
    // lights pass LightReaches.
    float            m_nearDist = INFINITY;
    float            m_farDist = INFINITY;
    bool             m_enabled = true;
    // The slot last held, which is only a hint: the light owns it just as long as s_holder[m_slot]
    // points back here.
    uint32_t         m_slot = 0;
    // Zone list (not kept in the partition).
    CIGrLight*       m_prev = nullptr;
    CIGrLight*       m_next = nullptr;
    // Tells whether the light is linked; null neighbours alone cannot, as a light alone in the
    // list has none either.
    bool             m_listed = false;
    CIGrLightPlace   m_place = {{}, this};
};

class CIGrLightZone : public CHandleObject {
public:
    ~CIGrLightZone() override;

    void Link(CIGrLight* light);
    void Unlink(CIGrLight* light);
    bool AssignLights(DdiId device, const GrBound& bound, bool omniAllowed, uint32_t* itemMask, uint32_t* usedMask);
    void SetPartition(const GrLightRect& world, float tiles);

    CIGrLight*  m_first = nullptr;
    CIGrLight*  m_last = nullptr;
    uint32_t    m_flags = 0;
    float       m_tiles = 1;
    IPartition* m_partition = nullptr;
    int32_t     m_queryCounter = 0;  // marks the lights a query has met
    GrLightRect m_world = {0, 0, 0, 0};
};

namespace {

CIGrLightZone* s_global = nullptr;
// Not a counted reference either; the zone's destructor moves it on.
CIGrLightZone* s_current = nullptr;
// The light in each slot, or null. The pointers are uncounted, so a light must release its slot
// before it dies.
CIGrLight*     s_holder[GR_LIGHT_SLOTS];
// A permutation of the slots. Free slots stand before held ones: a release moves a slot to the
// front, an assignment to the back. GrLightReleaseSlots relies on this.
uint8_t        s_order[GR_LIGHT_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// The most lights a single zone gave a single item since the last GrLightEndFrame.
uint32_t       s_frameMaxLights = 0;
uint32_t       s_slotCount = GR_LIGHT_SLOTS;

// Slot order: least recently used first.
uint32_t OrderIndexOf(uint32_t slot) {
    for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
        if (s_order[i] == slot)
            return i;
    return 0;
}
// Closes the gap and appends the slot. The entries are bytes, so the entry count is the byte
// count: from index 5, the 26 entries at 6 to 31 move down one.
void MoveToMostRecent(uint32_t slot) {
    uint32_t at = OrderIndexOf(slot);
    memmove(&s_order[at], &s_order[at + 1], GR_LIGHT_SLOTS - 1 - at);
    s_order[GR_LIGHT_SLOTS - 1] = (uint8_t)slot;
}
// The mirror case: with order 4, 7, 2, slot 2 at index 2 shifts two entries up and gives 2, 4, 7.
void MoveToLeastRecent(uint32_t slot) {
    uint32_t at = OrderIndexOf(slot);
    memmove(&s_order[1], &s_order[0], at);
    s_order[0] = (uint8_t)slot;
}

CIGrLight* LightFromHandle(HGrLight light) {
    auto* ptr = static_cast<CIGrLight*>(HandleGetObject(light, LIGHT_KEY));
    ASSERT(ptr);
    return ptr;
}

// Scales bytes so that 255 becomes the intensity itself. Nothing is clamped: 255 at intensity 2
// gives 2.0.
void FromBytes(float out[3], uint8_t r, uint8_t g, uint8_t b, float intensity) {
    out[0] = r * intensity / 255.0f;
    out[1] = g * intensity / 255.0f;
    out[2] = b * intensity / 255.0f;
}

CIGrLightZone* NewZone(uint32_t flags) {
    auto* zone = new CIGrLightZone;
    zone->m_flags = flags;
    return zone;
}

CIGrLightZone* GlobalZone() {
    if (!s_global) {
        // The module's pointer is weak: the zone lives while lights or
        // models hold it.
        s_global = NewZone(0);
    }
    // With no zone chosen yet, the global one also becomes the current one.
    if (!s_current)
        s_current = s_global;
    return s_global;
}

CIGrLight* LightOf(const IPartitionTag* tag) { return ((CIGrLightPlace*)tag->object)->light; }

// The partition's cells are 96 x chunk tiles units: the power of two from 2 to
// 32 nearest above the zone's tiles that keeps a side below 256 cells; 0 when
// none does (the zone then keeps every light in its list).
uint32_t ChunkTilesFor(const GrLightRect& world, float tiles) {
    const float larger = fmaxf(world.x1 - world.x0, world.y1 - world.y0);
    if (!isfinite(larger) || !(larger >= 0) || !isfinite(world.x0) || !isfinite(world.y1))
        return 0;
    // For a side of 100000 units and 1 tile, chunk 2 gives 521 cells and chunk 4 gives 260, both
    // too many; chunk 8 gives 130 and is taken.
    for (uint32_t chunk = PARTITION_MIN_CHUNK_TILES; chunk <= PARTITION_MAX_CHUNK_TILES; chunk *= 2)
        if ((float)chunk >= tiles && roundf(larger / (PARTITION_TILE_UNITS * (float)chunk)) < (float)PARTITION_MAX_DIM)
            return chunk;
    return 0;
}

// Boxes overlap when on every axis the larger minimum lies strictly below
// the smaller maximum.
bool LightReaches(const CIGrLight* light, const GrBound& bound) {
    if (isinf(light->m_nearDist) && light->m_nearDist > 0)
        return true;
    const GrVec3& p = light->m_position;
    // The reach is tested as a cube of half side farDist, not as a sphere. A light at the origin
    // with farDist 10 counts for an item at (9, 9, 9), though that is about 15.6 away.
    float r = light->m_farDist;
    return GrBoxesOverlap(bound, {p.x - r, p.y - r, p.z - r}, {p.x + r, p.y + r, p.z + r});
}

}  // namespace

// Lights.

// A light whose reach passes the partition's edge stays in the list: items
// beyond the edge, which no query of the partition meets, still find it.
bool CIGrLight::InPartition() const {
    if (!m_enabled || !IsOmni() || !m_zone->m_partition || !isfinite(m_farDist))
        return false;
    // Touching the edge still fits. With a right edge of 1000, a light at x 990 with range 20
    // would reach 1010 and stays in the list.
    const PartitionRect& world = m_zone->m_partition->m_rect;
    const float r = m_farDist;
    return m_position.x - r >= world.left && m_position.x + r <= world.right && m_position.y - r >= world.bottom &&
           m_position.y + r <= world.top;
}

// Puts the light where its present state belongs: the partition, the list, or neither when
// disabled. It must run after any change to position, range or enabled state, since those decide
// the answer, and m_zone must be set.
void CIGrLight::Place() {
    CIGrLightZone* zone = m_zone;
    if (InPartition()) {
        zone->Unlink(this);
        PartitionInsertCircle(zone->m_partition, &m_place, m_position.x, m_position.y, m_farDist);
        // Marks of an earlier partition must not match this one's queries.
        m_place.entry.queryMark[0] = zone->m_queryCounter;
        return;
    }
    // The light may have been in the partition before the change. Directional lights never enter
    // it, so they need no removal.
    if (zone->m_partition && IsOmni())
        PartitionRemove(zone->m_partition, &m_place);
    if (m_enabled)
        zone->Link(this);
    else
        zone->Unlink(this);
}

void CIGrLight::Unplace() {
    m_zone->Unlink(this);
    if (m_zone->m_partition)
        PartitionRemove(m_zone->m_partition, &m_place);
}

// Does nothing unless the light still owns the slot, which another light may have taken since. The
// setters call this because AssignSlot sends values only for a newly taken slot; a light that kept
// its slot would go on shining with the old ones.
void CIGrLight::ReleaseSlot() {
    if (s_holder[m_slot] != this)
        return;
    s_holder[m_slot] = nullptr;
    MoveToLeastRecent(m_slot);
}

// Returns the light's slot, taking one if it has none. A slot still held costs no command.
// Otherwise the light's former slot is preferred if free, then the least recently used slot
// outside usedMask. NO_SLOT comes back when usedMask bars every candidate.
uint32_t CIGrLight::AssignSlot(DdiId device, uint32_t usedMask) {
    if (s_holder[m_slot] == this) {
        MoveToMostRecent(m_slot);
        return m_slot;
    }
    // Bars slots above the limit: with 8 slots, (1 << 8) - 1 is 0xFF and its complement marks 8 to
    // 31. The test before it avoids a shift by the full width of 32 bits, which is undefined.
    if (s_slotCount < GR_LIGHT_SLOTS)
        usedMask |= ~((1u << s_slotCount) - 1);
    uint32_t slot = NO_SLOT;
    if (!s_holder[m_slot] && m_slot < s_slotCount)
        slot = m_slot;
    else
        for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
            if (!(usedMask >> s_order[i] & 1)) {
                slot = s_order[i];
                break;
            }
    if (slot == NO_SLOT)
        return NO_SLOT;
    // This may evict another light. That light needs no notice: it finds out when s_holder no
    // longer names it.
    s_holder[slot] = this;
    MoveToMostRecent(slot);
    m_slot = slot;
    auto* cmd = (DdiCmdSetLight*)IGrDeviceQueueAlloc(device, 2, sizeof(DdiCmdSetLight));
    if (cmd) {
        cmd->kind = DDI_CMD_SET_LIGHT;
        cmd->slot = slot;
        cmd->type = m_type;
        cmd->colorB = m_color[2];
        cmd->colorG = m_color[1];
        cmd->colorR = m_color[0];
        cmd->ambientB = m_ambient[2];
        cmd->ambientG = m_ambient[1];
        cmd->ambientR = m_ambient[0];
        cmd->position[0] = m_position.x;
        cmd->position[1] = m_position.y;
        cmd->position[2] = m_position.z;
        cmd->nearDist = m_nearDist;
        cmd->farDist = m_farDist;
    }
    return slot;
}

CIGrLight::~CIGrLight() {
    // The slot goes first, so s_holder never points at a destroyed light. Unplace uses the zone
    // and must run before the reference is dropped, as that may destroy the zone.
    ReleaseSlot();
    if (m_zone) {
        Unplace();
        m_zone->Release();
    }
}

// Zones.

void CIGrLightZone::Link(CIGrLight* light) {
    if (light->m_listed)
        return;
    light->m_listed = true;
    // Omni lights join the end and directional ones the front, so AssignLights meets directional
    // lights first and they get slots before slots can run out. Directional lights A then B
    // therefore stand as B, A.
    if (light->IsOmni()) {
        light->m_prev = m_last;
        light->m_next = nullptr;
        (m_last ? m_last->m_next : m_first) = light;
        m_last = light;
    } else {
        light->m_prev = nullptr;
        light->m_next = m_first;
        (m_first ? m_first->m_prev : m_last) = light;
        m_first = light;
    }
}

void CIGrLightZone::Unlink(CIGrLight* light) {
    if (!light->m_listed)
        return;
    // A missing neighbour means the light was at that end, so the zone's own first or last pointer
    // is patched instead.
    light->m_listed = false;
    (light->m_prev ? light->m_prev->m_next : m_first) = light->m_next;
    (light->m_next ? light->m_next->m_prev : m_last) = light->m_prev;
    light->m_prev = light->m_next = nullptr;
}

CIGrLightZone::~CIGrLightZone() {
    // Lights hold their zone, so none is left here; unlink any all the same.
    while (m_first)
        Unlink(m_first);
    delete m_partition;
    // s_global is cleared before s_current falls back to it; if this zone is both, s_current ends
    // up null and not dangling.
    if (s_global == this)
        s_global = nullptr;
    if (s_current == this)
        s_current = s_global;
}

// Replaces the partition in three steps: empty the old one into the list, build a new one if a
// cell size fits, then move in the listed lights that qualify. When none fits, the list simply
// keeps them all.
void CIGrLightZone::SetPartition(const GrLightRect& world, float tiles) {
    // Lights in the old partition go back to the list first, so none is lost.
    if (m_partition) {
        IPartition* old = m_partition;
        // A light lies in each cell it touches, so the walk can meet it several times; the mark
        // lets it be collected once.
        const int32_t mark = ++m_queryCounter;
        PartitionQueryRect(old, PartitionGetCellRect(old, {-INFINITY, -INFINITY, INFINITY, INFINITY}));
        TArray<CIGrLight*> moved;
        for (uint32_t cell : old->m_result)
            for (IPartitionTag* tag = PartitionCellFirst(old, cell); tag; tag = tag->nextInCell) {
                CIGrLight* light = LightOf(tag);
                if (light->m_place.entry.queryMark[0] != mark) {
                    light->m_place.entry.queryMark[0] = mark;
                    moved.Add(light);
                }
            }
        // The lights are gathered first and linked afterwards, so the cell chains are no longer
        // being walked when the partition is cleared.
        PartitionClear(old);
        m_partition = nullptr;
        for (CIGrLight* light : moved)
            Link(light);
        delete old;
    }
    m_tiles = tiles;
    m_world = world;
    if (uint32_t chunkTiles = ChunkTilesFor(world, tiles)) {
        m_partition = new IPartition;
        m_partition->m_entryOffset = offsetof(CIGrLightPlace, entry);
        PartitionCreate(m_partition, {world.x0, world.y0, world.x1, world.y1}, chunkTiles);
        // Place copies this counter into the marks and a query raises it before use, so the first
        // query looks for 1 while the lights moved in carry 0.
        m_queryCounter = 0;
    }
    for (CIGrLight* light = m_first; light;) {
        // Place unlinks the light and clears its m_next, so the successor has to be read first.
        CIGrLight* next = light->m_next;
        if (light->InPartition())
            light->Place();
        light = next;
    }
}

// Adds the slots of this zone's lights that reach bound to both masks. Returns false at the first
// light left without a slot; bits set before that remain. usedMask protects the slots in it from
// eviction, and neither this method nor GrLightAssignForItem clears it, so it builds up over items
// until the caller resets it.
bool CIGrLightZone::AssignLights(DdiId device, const GrBound& bound, bool omniAllowed, uint32_t* itemMask,
                                 uint32_t* usedMask) {
    uint32_t count = 0;
    // False when the light reaches the item but no slot is left for it.
    auto assign = [&](CIGrLight* light) {
        if (!LightReaches(light, bound))
            return true;
        uint32_t slot = light->AssignSlot(device, *usedMask);
        if (slot == NO_SLOT)
            return false;
        *itemMask |= 1u << slot;
        *usedMask |= 1u << slot;
        ++count;
        return true;
    };
    bool success = true;
    for (CIGrLight* light = m_first; light && success; light = light->m_next)
        if (omniAllowed || !light->IsOmni())
            success = assign(light);
    // The partition holds omni lights alone, so it is skipped when they are not allowed.
    if (success && m_partition && omniAllowed) {
        const GrVec3& c = bound.centre;
        float r = bound.m_sphereRadius;
        IPartition* p = m_partition;
        const int32_t mark = ++m_queryCounter;
        // The cell query is a coarse choice in x and y around the item's sphere; LightReaches then
        // does the full test, height included.
        PartitionQueryRect(p, PartitionGetCellRect(p, {c.x - r, c.y - r, c.x + r, c.y + r}));
        for (uint32_t i = 0; success && i < p->m_result.Count(); ++i)
            for (IPartitionTag* tag = PartitionCellFirst(p, p->m_result[i]); tag && success; tag = tag->nextInCell) {
                CIGrLight* light = LightOf(tag);
                if (light->m_place.entry.queryMark[0] == mark)
                    continue;
                light->m_place.entry.queryMark[0] = mark;
                success = assign(light);
            }
    }
    if (count > s_frameMaxLights)
        s_frameMaxLights = count;
    return success;
}

// Public functions.

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    ASSERT(PropIsInteractive());
    return (HGrLightZone)HandleCreate(NewZone(flags), "HGrLightZone", ZONE_KEY);
}

// The light holds a counted reference on its zone.
static HGrLight LightCreate(CIGrLightZone* zone, uint32_t type, uint8_t r, uint8_t g, uint8_t b, float intensity) {
    auto* light = new CIGrLight;
    light->m_zone = zone;
    zone->AddRef();
    light->m_type = type;
    FromBytes(light->m_color, r, g, b, intensity);
    // The zone must be set by now. The range is still infinite, so the light starts in the list
    // and can enter the partition only once GrLightSetRange makes it finite.
    light->Place();
    return (HGrLight)HandleCreate(light, "HGrLight", LIGHT_KEY);
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, uint8_t r, uint8_t g, uint8_t b, float intensity) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    CIGrLightZone* zonePtr = IGrLightZoneFromHandle(zone);
    if (type >= GR_LIGHTTYPES || !zonePtr)
        return nullptr;
    return LightCreate(zonePtr, type, r, g, b, intensity);
}

HGrLight GrLightCreate(uint32_t type, uint8_t r, uint8_t g, uint8_t b, float intensity) {
    ASSERT(PropIsInteractive());
    if (!ALWAYS_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES"))
        return nullptr;
    return LightCreate(GlobalZone(), type, r, g, b, intensity);
}

void GrLightSetColor(HGrLight light, uint8_t r, uint8_t g, uint8_t b, float intensity) {
    if (CIGrLight* ptr = LightFromHandle(light)) {
        FromBytes(ptr->m_color, r, g, b, intensity);
        ptr->ReleaseSlot();
    }
}

void GrLightSetColor2(HGrLight light, uint8_t r, uint8_t g, uint8_t b, float intensity) {
    if (CIGrLight* ptr = LightFromHandle(light)) {
        FromBytes(ptr->m_ambient, r, g, b, intensity);
        ptr->ReleaseSlot();
    }
}

void GrLightSetDirection(HGrLight light, const GrVec3& direction, bool fromWorld) {
    CIGrLight* ptr = LightFromHandle(light);
    if (!ptr)
        return;
    ASSERT_TEXT(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    GrVec3 d = direction;
    if (fromWorld) {
        const GrMatrix& m = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        // Just the 3 x 3 part is applied: a translation moves points but must not bend a
        // direction.
        d = {m.m[0][0] * direction.x + m.m[0][1] * direction.y + m.m[0][2] * direction.z,
             m.m[1][0] * direction.x + m.m[1][1] * direction.y + m.m[1][2] * direction.z,
             m.m[2][0] * direction.x + m.m[2][1] * direction.y + m.m[2][2] * direction.z};
    }
    // A zero direction has no normal form: the light keeps the one it had.
    float lengthSq = GrVecDot(d, d);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(lengthSq > 0) || !isfinite(lengthSq))
        return;
    ptr->m_position = GrVecNormalise(d);
    // No Place here: a directional light is always listed, whatever its direction.
    ptr->ReleaseSlot();
}

void GrLightSetPosition(HGrLight light, const GrVec3& position, bool fromWorld) {
    CIGrLight* ptr = LightFromHandle(light);
    if (!ptr)
        return;
    ASSERT_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    GrVec3 p = fromWorld ? GrMatrixTransformPoint(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), position) : position;
    // An unchanged position keeps the slot, so setting it again every frame sends nothing to the
    // device.
    if (p.x == ptr->m_position.x && p.y == ptr->m_position.y && p.z == ptr->m_position.z)
        return;
    ptr->m_position = p;
    ptr->ReleaseSlot();
    ptr->Place();
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CIGrLight* ptr = LightFromHandle(light);
    if (!ptr)
        return;
    ASSERT_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    if (nearDist == ptr->m_nearDist && farDist == ptr->m_farDist)
        return;
    ptr->m_nearDist = nearDist;
    ptr->m_farDist = farDist;
    ptr->ReleaseSlot();
    // A new range can carry the light from the list into the partition or back.
    ptr->Place();
}

static void SetEnabled(HGrLight light, bool enabled) {
    CIGrLight* ptr = LightFromHandle(light);
    if (!ptr || ptr->m_enabled == enabled)
        return;
    ptr->m_enabled = enabled;
    // Once disabled the light is in neither the list nor the partition, so no item can find it;
    // enabling places it anew.
    ptr->Place();
    ptr->ReleaseSlot();
}

void GrLightEnable(HGrLight light) { SetEnabled(light, true); }
void GrLightDisable(HGrLight light) { SetEnabled(light, false); }

void GrLightZoneSetPartition(HGrLightZone zone, const GrLightRect& world, float tiles) {
    // A null handle means the global zone, which is created if it does not exist yet.
    CIGrLightZone* zonePtr = zone ? IGrLightZoneFromHandle(zone) : GlobalZone();
    if (zonePtr)
        zonePtr->SetPartition(world, tiles);
}

void GrLightZoneSetCurrent(HGrLightZone zone) {
    if (CIGrLightZone* zonePtr = IGrLightZoneFromHandle(zone))
        s_current = zonePtr;
}

// This leaves no current zone when the global one does not exist; GlobalZone fills it in on its
// next call.
void GrLightZoneSetCurrentGlobal() { s_current = s_global; }

CIGrLightZone* GrLightZoneGetCurrent() { return s_current; }
CIGrLightZone* GrLightZoneGetGlobal() { return s_global; }

CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone) {
    auto* ptr = static_cast<CIGrLightZone*>(HandleGetObject(zone, ZONE_KEY));
    ASSERT_TEXT(ptr, "zonePtr");
    return ptr;
}

void IGrLightZoneAddRef(CIGrLightZone* zone) {
    if (zone)
        zone->AddRef();
}

void IGrLightZoneRelease(CIGrLightZone* zone) {
    if (zone)
        zone->Release();
}

// Collects an item's lights from zoneB first, then from zoneA or the current zone if zoneA is
// null, then from the global zone. The order decides who gets slots when they are short, as the
// first failure ends the search; itemMask then holds the lights found so far.
bool GrLightAssignForItem(DdiId device, CIGrLightZone* zoneA, CIGrLightZone* zoneB, const GrBound& bound,
                          bool omniAllowed, uint32_t* itemMask, uint32_t* usedMask) {
    *itemMask = 0;
    bool success = true;
    if (zoneB)
        success = zoneB->AssignLights(device, bound, omniAllowed, itemMask, usedMask);
    CIGrLightZone* zone = zoneA ? zoneA : s_current;
    if (zone) {
        if (success)
            success = zone->AssignLights(device, bound, omniAllowed, itemMask, usedMask);
        // The global zone must not be searched a second time, and an exclusive zone keeps its
        // lights out.
        if (zone == s_global || (zone->m_flags & GR_LIGHT_ZONE_EXCLUSIVE))
            return success;
    }
    if (success && s_global)
        success = s_global->AssignLights(device, bound, omniAllowed, itemMask, usedMask);
    return success;
}

void GrLightReleaseSlots() {
    for (uint32_t i = GR_LIGHT_SLOTS; i-- > 0;) {
        uint32_t slot = s_order[i];
        // Held slots lie together at the end of the order, so the first free one met from the back
        // means all before it are free too.
        if (!s_holder[slot])
            break;
        s_holder[slot] = nullptr;
    }
}

uint32_t GrLightGetAmbient() { return 0; }

void GrLightEndFrame() {
    IGrPerfCounterAddDirect(GR_COUNTER_LIGHTS, s_frameMaxLights);
    s_frameMaxLights = 0;
}

void IGrLightSetSlotCount(uint32_t count) {
    // Keeps the limit between 1 and GR_LIGHT_SLOTS, so 0 becomes 1 and AssignSlot always has a
    // slot to consider.
    s_slotCount = count < 1 ? 1 : count > GR_LIGHT_SLOTS ? GR_LIGHT_SLOTS : count;
}
