// The composite data file's parser and the lookups over its tables
// (platform-free; the archive side is cpsload.cpp).
#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "net/file/filecli.h"
#include "vx/const/programmer/constchar.h"

#include <string.h>

namespace {

// Per race: the length and the pool index of each (profession, type) list.
struct CpsTypeLists {
    // Both arrays are indexed by profession, then type. A list is the run of count ids in s_pool
    // that starts at first.
    uint16_t count[CPS_PROFESSIONS][CPS_TYPES];
    uint32_t first[CPS_PROFESSIONS][CPS_TYPES];
};

// 1 marks a texture slot (1 to 4 and 6 to 9), 0 a geometry slot. ParseInto also subtracts the
// value from the largest file id to leave room for the twin.
const uint8_t s_fileFlags[CPS_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Indexed by composite id. Record 0 takes up a place but is never handed out.
TArray<CpsItem>      s_items;
TArray<CpsTypeLists> s_type;
TArray<uint16_t>     s_pool;

// Reads little-endian values from a byte range. A read that would pass the end returns false and
// changes neither the position nor the output.
class Reader {
public:
    Reader(const uint8_t* data, uint32_t bytes) : m_at(data), m_end(data + bytes) {}
    uint32_t Left() const { return (uint32_t)(m_end - m_at); }
    bool U8(uint8_t* value) {
        if (Left() < 1)
            return false;
        *value = *m_at++;
        return true;
    }
    bool U16(uint16_t* value) {
        if (Left() < 2)
            return false;
        *value = (uint16_t)(m_at[0] | m_at[1] << 8);
        m_at += 2;
        return true;
    }
    bool U32(uint32_t* value) {
        if (Left() < 4)
            return false;
        *value = m_at[0] | m_at[1] << 8 | m_at[2] << 16 | (uint32_t)m_at[3] << 24;
        m_at += 4;
        return true;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

// Returns false in every case, so that a failed check can log and leave in one statement.
bool Refuse(const char* why, unsigned a, unsigned b) {
    LogMsg(LOG_FAILURE, "Composite data file refused: %s (%u, %u)", why, a, b);
    return false;
}

// The layout is a race count byte, then for each race 11 * 20 lists, each a count followed by its
// ids, then records up to the end. On refusal the output arrays may be partly filled, so callers
// must drop them.
bool ParseInto(const void* data, uint32_t bytes, TArray<CpsItem>* items, TArray<CpsTypeLists>* types,
               TArray<uint16_t>* pool) {
    if (!data || !bytes)
        return Refuse("no data", 0, bytes);
    Reader in((const uint8_t*)data, bytes);
    uint8_t races = 0;
    in.U8(&races);
    types->SetCount(races);
    for (unsigned race = 0; race < races; ++race) {
        CpsTypeLists& lists = (*types)[race];
        for (unsigned prof = 0; prof < CPS_PROFESSIONS; ++prof) {
            for (unsigned type = 0; type < CPS_TYPES; ++type) {
                uint16_t count;
                if (!in.U16(&count))
                    return Refuse("list count past the end", race, prof * CPS_TYPES + type);
                // Checked before the pool grows, so a false count cannot cause a large allocation,
                // and the id reads below cannot fail. With 5 bytes left there is room for 2 ids,
                // so a count of 3 is refused.
                if (in.Left() / 2 < count)
                    return Refuse("list past the end", race, prof * CPS_TYPES + type);
                lists.count[prof][type] = count;
                unsigned first = pool->Count();
                lists.first[prof][type] = first;
                pool->SetCount(first + count);
                for (unsigned i = 0; i < count; ++i)
                    in.U16(&(*pool)[first + i]);
            }
        }
    }
    // One to three bytes left over at the end are too few for a header and are ignored.
    while (in.Left() >= 4) {
        CpsItem item = {};
        in.U32(&item.header);
        // The type field has 10 bits and can hold up to 1023, far beyond the last type.
        if (CpsItemGetType(item) >= CPS_TYPES)
            return Refuse("record type", items->Count(), CpsItemGetType(item));
        // Only slots whose header bit is set are stored, in slot order; the others keep 0. Low
        // bits 0x21 mean slots 0 and 5, so that record takes 12 bytes with its header.
        for (unsigned slot = 0; slot < CPS_FILE_SLOTS; ++slot) {
            if (!(item.header & 1u << slot))
                continue;
            if (!in.U32(&item.file[slot]))
                return Refuse("record past the end", items->Count(), slot);
            // A texture's twin is file id + 1: both must name archive files.
            if (item.file[slot] > FILE_ID_MAX - s_fileFlags[slot])
                return Refuse("file id", items->Count(), slot);
        }
        items->Add(item);
    }
    // The lists come before the records, so their ids can be checked only now that the record
    // count is known. With 3 records, only ids 1 and 2 pass.
    for (unsigned i = 0; i < pool->Count(); ++i) {
        uint16_t id = (*pool)[i];
        if (!id || id >= items->Count())
            return Refuse("list id names no record", i, id);
    }
    return true;
}

// The quiet lookup: null for id 0 or an unknown id, without the asserts of CpsDataGetItem.
const CpsItem* Item(uint32_t id) {
    if (!id || id >= s_items.Count())
        return nullptr;
    return &s_items[id];
}

// With twins set, a texture slot adds its half-size twin's id in place of its own. Geometry ids
// are unaffected.
void AppendFiles(const CpsItem& item, bool twins, TArray<uint32_t>* files) {
    // The data may name ids of the old-version space, which no download
    // holds: those are left out of the list.
    for (unsigned slot = 0; slot < CPS_FILE_SLOTS; ++slot) {
        uint32_t id = twins && s_fileFlags[slot] ? item.file[slot] + 1 : item.file[slot];
        // The stored id is tested, not the computed one: an absent texture slot would otherwise
        // turn into id 1.
        if (item.file[slot] && FileCliIsBaseId(id))
            files->Add(id);
    }
}

}  // namespace

bool CpsFileSlotIsTexture(unsigned slot) { return slot < CPS_FILE_SLOTS && (s_fileFlags[slot] & 1); }

void CpsDataClear() {
    s_items.Free();
    s_type.Free();
    s_pool.Free();
}

bool CpsDataParse(const void* data, uint32_t bytes) {
    // Clearing first leaves the tables empty after a refusal. Pointers obtained earlier from the
    // lookups are invalid from here on.
    CpsDataClear();
    TArray<CpsItem>      items;
    TArray<CpsTypeLists> types;
    TArray<uint16_t>     pool;
    // Parsing goes into locals, so the globals receive either a fully checked set of tables or
    // nothing.
    if (!ParseInto(data, bytes, &items, &types, &pool))
        return false;
    s_items = std::move(items);
    s_type = std::move(types);
    s_pool = std::move(pool);
    return true;
}

unsigned CpsDataGetRaceCount() { return s_type.Count(); }

// The returned pointer leads into the shared pool and holds only until the tables are next cleared
// or parsed.
const uint16_t* CpsDataGetTypeIds(unsigned type, unsigned race, unsigned profession, unsigned* count) {
    if (NEVER(!count))
        return nullptr;
    *count = 0;
    if (NEVER(profession >= CPS_PROFESSIONS) || NEVER(type >= CPS_TYPES) || race >= s_type.Count())
        return nullptr;
    unsigned used = race;
    if (!s_type[used].count[profession][type]) {
        // Chapters count from 1 and races from 0, so chapter 3 selects race 2. Chapter 0, or a
        // race the file lacks, falls back to race 0, which exists because the race check above
        // passed.
        uint32_t chapter = ConstCharGetProfessionChapter(profession);
        used = chapter ? chapter - 1 : 0;
        if (used >= s_type.Count())
            used = 0;
    }
    unsigned n = s_type[used].count[profession][type];
    if (!n)
        return nullptr;
    *count = n;
    return s_pool.Ptr() + s_type[used].first[profession][type];
}

const CpsItem* CpsDataGetItem(uint32_t id) {
    ASSERT(id != 0);
    ASSERT_TEXT(id < s_items.Count(), "id < s_items.Count()");
    return Item(id);
}

const CpsItem* CpsDataGetItems(unsigned* count) {
    if (count)
        *count = s_items.Count();
    return s_items.Ptr();
}

unsigned CpsDataGetType(uint32_t id) {
    const CpsItem* item = Item(id);
    return item ? CpsItemGetType(*item) : CPS_TYPES;
}

// Both bounds are needed: an unknown id gives CPS_TYPES, 20, which would pass the lower bound of
// 14 alone.
bool CpsDataIsItem(uint32_t id) { return CpsDataGetType(id) < CPS_TYPES && CpsDataGetType(id) >= CPS_TYPE_FIRST_ITEM; }

bool CpsDataMatches(uint32_t id, unsigned profession, unsigned type) {
    const CpsItem* item = Item(id);
    return item && CpsItemGetType(*item) == type && CpsItemGetProfession(*item) == profession;
}

// A shared geometry wins over the one for the sex.
uint32_t CpsDataGetGeometryFile(uint32_t id, unsigned sex) {
    const CpsItem* item = Item(id);
    if (!item)
        return 0;
    if (item->file[CPS_FILE_GEOMETRY_SHARED])
        return item->file[CPS_FILE_GEOMETRY_SHARED];
    return item->file[sex ? CPS_FILE_GEOMETRY_SEX1 : CPS_FILE_GEOMETRY_SEX0];
}

void CpsManifestAddFiles(unsigned idCount, const uint32_t* ids, TArray<uint32_t>* files) {
    ASSERT(!idCount || ids);
    if ((idCount && !ids) || NEVER(!files))
        return;
    for (unsigned i = 0; i < idCount; ++i) {
        const CpsItem* item = Item(ids[i]);
        if (!item) {
            LogMsg(LOG_WARNING, "Unknown composite %u requested for manifest", ids[i]);
            continue;
        }
        // This is only noted: the body part's files are still added below.
        if (CpsItemGetType(*item) < CPS_TYPE_FIRST_ITEM)
            LogMsg(LOG_NOTE, "Non-item composite %u requested for manifest", ids[i]);
        if (item->header & CPS_HEADER_DEV)
            continue;
        AppendFiles(*item, false, files);
    }
}

void CpsManifestAddAllFiles(TArray<uint32_t>* files) {
    if (NEVER(!files))
        return;
    // Starts at 1 because record 0 is no part. A file used by several records is appended once for
    // each.
    for (unsigned id = 1; id < s_items.Count(); ++id) {
        if (!(s_items[id].header & CPS_HEADER_DEV))
            AppendFiles(s_items[id], true, files);
    }
}
