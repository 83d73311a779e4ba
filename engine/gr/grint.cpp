/*
 * Gives graphics objects their numbers and tracks, for each device, which ids it has loaded and
 * which it should preload. An object takes its id from the table of its type when it registers;
 * residency is kept apart from that, as bits indexed by the id. Loads reported for a device set
 * bits, and texture updates and releases test those bits to queue records for just the devices
 * concerned. Unregistering joins the two sides: device copies are released and a texture's preload
 * bit is dropped before the id goes back to its table.
 */
#include "engine/gr/grint.h"

#include "base/rtl/array.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"

#include <string.h>

namespace {

constexpr unsigned ID_GROWTH_STEP = 64;
constexpr unsigned BITS_GROWTH_STEP = 64;

// One growable bit set of 32-bit words; it only grows, new words zero.
struct IdBits {
    TArray<uint32_t> words{BITS_GROWTH_STEP};

    // Makes room for the bit of id. Id 70 lies in word 70 / 32 = 2, so three words are needed;
    // callers index words directly after this.
    void Grow(DdiId id) {
        unsigned need = id / 32 + 1;
        unsigned have = words.Count();
        if (need > have) {
            words.SetCount(need);
            memset(words.Ptr() + have, 0, (need - have) * sizeof(uint32_t));
        }
    }
    // An id past the last word was never set, so it reads as clear and the set need not grow for a
    // test.
    bool Test(DdiId id) const { return id / 32 < words.Count() && (words[id / 32] >> (id % 32) & 1); }
};

struct DeviceIds {
    IdBits   loaded[DDI_IDS];
    IdBits   preload;
    uint32_t preloadCount = 0;
};

// Built on first use, so statics of any unit may number themselves.
TIdMgrLocked<CIGrIdObject>* Tables() {
    // Raw storage filled by placement new: the tables are never destroyed, so objects with static
    // lifetime can still give their ids back at exit.
    alignas(TIdMgrLocked<CIGrIdObject>) static unsigned char s_storage[DDI_IDS][sizeof(TIdMgrLocked<CIGrIdObject>)];
    static TIdMgrLocked<CIGrIdObject>* s_tables = [] {
        auto* tables = reinterpret_cast<TIdMgrLocked<CIGrIdObject>*>(s_storage);
        for (unsigned i = 0; i < DDI_IDS; ++i)
            new (tables + i) TIdMgrLocked<CIGrIdObject>(ID_GROWTH_STEP);
        return tables;
    }();
    return s_tables;
}

TOwnedPtrArray<DeviceIds> s_deviceIds;
// Set once a type has been loaded on some device and never cleared; until then releases and
// texture updates skip the walk over the devices.
bool s_typeLoaded[DDI_IDS];

// Finds a device's record. Without grow nothing is allocated and an unknown device gives null;
// with grow both the array and the record are made on demand.
DeviceIds* DeviceEntry(DdiId device, bool grow) {
    if (device == DDI_INVALID_ID)
        return nullptr;
    if (device >= s_deviceIds.Count()) {
        if (!grow)
            return nullptr;
        unsigned have = s_deviceIds.Count();
        s_deviceIds.SetCount(device + 1);
        for (unsigned i = have; i <= device; ++i)
            s_deviceIds[i] = nullptr;
    }
    if (!s_deviceIds[device] && grow)
        s_deviceIds[device] = new DeviceIds;
    return s_deviceIds[device];
}

}  // namespace

DdiId IGrIdAdd(uint32_t type, CIGrIdObject* object) {
    ASSERT(type < DDI_IDS);
    ASSERT(object);
    return Tables()[type].Add(object);
}

void IGrIdRemove(uint32_t type, DdiId id) {
    ASSERT(type < DDI_IDS);
    // An id beyond the table or already free would be a second release:
    // refused, never written outside the table.
    bool live = Tables()[type].Contains(id);
    if (ALWAYS_TEXT(live, "m_refArray[index]"))
        Tables()[type].Remove(id);
}

CIGrIdObject* IGrIdLookup(uint32_t type, DdiId id) {
    ASSERT(type < DDI_IDS);
    return type < DDI_IDS ? Tables()[type].Lookup(id) : nullptr;
}

bool IGrIdContains(uint32_t type, DdiId id) {
    return type < DDI_IDS && Tables()[type].Contains(id);
}

// The members start in the unregistered state because IdRegister asserts it.
CIGrIdObject::CIGrIdObject(uint32_t type) : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {
    IdRegister(type);
}

CIGrIdObject::~CIGrIdObject() {
    ASSERT_TEXT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS), "(m_id != DDI_INVALID_ID) == (m_type < DDI_IDS)");
    if (m_id != DDI_INVALID_ID)
        IdUnregister();
}

DdiId CIGrIdObject::IdRegister(uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    m_type = type;
    m_id = IGrIdAdd(type, this);
    return m_id;
}

void CIGrIdObject::IdUnregister() {
    ASSERT(m_id != DDI_INVALID_ID);
    ASSERT(m_type < DDI_IDS);
    // The order matters: a freed id may be issued again, so the release records and the preload
    // bit must be settled while the id still belongs to this object. Removing it first could strip
    // the residency of its next owner.
    IGrIdRelease(m_type, m_id);
    if (m_type == DDI_ID_TEXTURE)
        IGrIdCancelPreload(m_id);
    IGrIdRemove(m_type, m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

CIGrIdObject* IGrIdDeref(uint32_t type, DdiId id) {
    CIGrIdObject* ptr = IGrIdLookup(type, id);
    if (!ptr) {
        LogMsg(LOG_WARNING, "Dereferenced id object of type %u is null.\n", type);
        ASSERT(ptr);
        return nullptr;
    }
    ASSERT(ptr->m_type == type);
    return ptr;
}

CIGrIdObject* IGrIdFromHandle(const HandleRecord* handle, uint32_t accessKey, uint32_t type, const char* nullText) {
    CIGrIdObject* ptr = static_cast<CIGrIdObject*>(HandleGetObject(handle, accessKey));
    if (!ALWAYS_TEXT(ptr, nullText))
        return nullptr;
    // An unregistered object carries DDI_IDS as its type, so it is refused here for every real
    // type.
    if (ptr->m_type != type) {
        LogMsg(LOG_WARNING, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
        ASSERT(ptr->m_type == type);
        return nullptr;
    }
    return ptr;
}

void IGrIdSetLoaded(DdiId device, uint32_t type, DdiId id) {
    ASSERT(type < DDI_IDS);
    DeviceIds* entry = DeviceEntry(device, true);
    if (type >= DDI_IDS || !entry || id == DDI_INVALID_ID)
        return;
    IdBits& bits = entry->loaded[type];
    bits.Grow(id);
    s_typeLoaded[type] = true;
    bits.words[id / 32] |= 1u << (id % 32);
}

bool IGrIdIsLoaded(DdiId device, uint32_t type, DdiId id) {
    DeviceIds* entry = DeviceEntry(device, false);
    return entry && type < DDI_IDS && entry->loaded[type].Test(id);
}

// Puts ids on the device's preload list. Below 32 ids, bit i of mask decides whether ids[i] is
// wanted: 3 ids with mask 5 request the first and the third. From 32 ids on the mask is not
// consulted. The result is count, however many ids were skipped or already listed.
uint32_t IGrIdRequest(DdiId device, uint32_t count, const DdiId* ids, uint32_t mask, float depth) {
    ASSERT(depth >= 0);
    DeviceIds* entry = DeviceEntry(device, true);
    if (!entry)
        return count;
    uint32_t test = 1;
    for (uint32_t i = 0; i < count; ++i, test = test << 1 | test >> 31) {
        DdiId id = ids[i];
        if (id == DDI_INVALID_ID)
            continue;
        if (count < 32 && !(mask & test))
            continue;
        entry->preload.Grow(id);
        uint32_t& word = entry->preload.words[id / 32];
        uint32_t bit = 1u << (id % 32);
        // Only a bit that was clear raises the count, so an id requested twice is counted once.
        if (!(word & bit)) {
            word |= bit;
            ++entry->preloadCount;
        }
    }
    return count;
}

// Queues the whole bit set behind the command header, 4 bytes a word, so 3 words add 12 bytes. The
// list stays as it is; emptying it is left to IGrIdClearPreload.
void IGrIdSendPreload(DdiId device) {
    DeviceIds* entry = DeviceEntry(device, false);
    if (!entry || !entry->preload.words.Count())
        return;
    uint32_t words = entry->preload.words.Count();
    auto* cmd = (DdiCmdPreload*)IGrDeviceQueueAlloc(device, 1, sizeof(DdiCmdPreload) + 4 * words);
    if (!cmd)
        return;
    cmd->kind = DDI_CMD_PRELOAD;
    cmd->words = words;
    memcpy(cmd + 1, entry->preload.words.Ptr(), 4 * words);
}

void IGrIdClearPreload(DdiId device) {
    DeviceIds* entry = DeviceEntry(device, false);
    if (!entry)
        return;
    // The words are zeroed but kept, so a later send still queues a record of the same length.
    if (entry->preload.words.Count())
        memset(entry->preload.words.Ptr(), 0, entry->preload.words.Count() * sizeof(uint32_t));
    entry->preloadCount = 0;
}

uint32_t IGrIdGetPreloadCount(DdiId device) {
    DeviceIds* entry = DeviceEntry(device, false);
    return entry ? entry->preloadCount : 0;
}

// preloadCount stays unchanged, since it counts ids added and not bits still set.
void IGrIdCancelPreload(DdiId texture) {
    for (unsigned device = 1; device < s_deviceIds.Count(); ++device) {
        DeviceIds* entry = s_deviceIds[device];
        if (entry && entry->preload.Test(texture))
            entry->preload.words[texture / 32] &= ~(1u << (texture % 32));
    }
}

void IGrIdSendTextureUpdate(DdiId texture, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    if (!s_typeLoaded[DDI_ID_TEXTURE])
        return;
    // Counts down from the last device to 1: with 4 entries it visits 3, 2 and 1. The test comes
    // before the decrement, so an empty array ends the loop at once.
    for (unsigned device = s_deviceIds.Count(); device-- > 1;) {
        DeviceIds* entry = s_deviceIds[device];
        if (!entry || !entry->loaded[DDI_ID_TEXTURE].Test(texture))
            continue;
        auto* cmd = (DdiCmdTextureUpdate*)IGrDeviceQueueAlloc(device, 1, sizeof(DdiCmdTextureUpdate));
        if (!cmd)
            continue;
        cmd->kind = DDI_CMD_TEXTURE_UPDATE;
        cmd->texture = texture;
        cmd->left = left;
        cmd->top = top;
        cmd->right = right;
        cmd->bottom = bottom;
    }
}

void IGrIdRelease(uint32_t type, DdiId id) {
    if (!ALWAYS(type < DDI_IDS) || !s_typeLoaded[type])
        return;
    for (unsigned device = s_deviceIds.Count(); device-- > 1;) {
        DeviceIds* entry = s_deviceIds[device];
        if (!entry || !entry->loaded[type].Test(id))
            continue;
        // Clearing the bit first means a second release of the same id finds nothing to do on this
        // device.
        entry->loaded[type].words[id / 32] &= ~(1u << (id % 32));
        auto* cmd = (DdiCmdRelease*)IGrDeviceQueueAlloc(device, 0, sizeof(DdiCmdRelease));
        if (!cmd)
            continue;
        cmd->kind = DDI_CMD_RELEASE;
        cmd->type = type;
        cmd->id = id;
    }
}

// Forgets what the device held and queues no release records. The null slot lets DeviceEntry build
// an empty record if the number is used again.
void IGrIdDeviceClear(DdiId device) {
    if (device == DDI_INVALID_ID || device >= s_deviceIds.Count())
        return;
    delete s_deviceIds[device];
    s_deviceIds[device] = nullptr;
}
