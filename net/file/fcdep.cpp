// The dependency table: loading, listing and expansion.
#include "net/file/fcdep.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include <stddef.h>

namespace {

// Tables list every file of the game: chains stay short up to about a
// million records.
constexpr unsigned DEP_MAX_SLOTS = 1u << 18;

// One listed file, hashed by base id through its own link. Its dependents are the depCount entries
// of the table's deps array from depFirst on, so a record needs no allocation of its own. The
// position of a record in the records array also selects its mark byte in FcDepExpand.
struct FcDepRecord {
    CHashLink link;
    uint32_t  baseId;
    uint32_t  fileId;
    uint32_t  depFirst;  // into the shared dependent array
    uint32_t  depCount;
};

// Owns both arrays. byBase is threaded through links inside records, so the hash has to let go of
// them before records is freed or handed to another table. loaded is kept apart from count because
// a file holding only the first word loads as a table with no records.
struct FcDepTable {
    FcDepRecord*              records = nullptr;
    uint32_t                  count   = 0;
    uint32_t*                 deps    = nullptr;  // every record's dependent base ids
    THashTable<FcDepRecord>   byBase;
    bool                      loaded  = false;
};

CCritSect  s_lock;
FcDepTable s_table;

// Builds the word from single bytes, so data needs no alignment and the host's byte order does not
// matter. The index counts words, not bytes, and the caller checks the range.
uint32_t Word(const uint8_t* data, uint32_t index) {
    const uint8_t* p = data + 4 * (size_t)index;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// One walk over a table file: checks its shape and counts records and
// dependents; `visit` (may be null) sees each record.
template <class Visit>
unsigned WalkTable(const uint8_t* data, uint32_t bytes, uint32_t* records, uint32_t* deps, Visit visit) {
    *records = *deps = 0;
    if (bytes < 4)
        return FCDEP_SHORT;
    if (Word(data, 0) != 0)
        return FCDEP_BAD_FIRST_WORD;
    // Whole records are visited before a cut tail is reported. With 18 bytes, words is 4 and
    // partial is true: one record without dependents is visited, then the result is FCDEP_SHORT. A
    // visitor must therefore not take a call as proof that the file is well formed.
    uint32_t words   = bytes / 4;
    bool     partial = (bytes & 3) != 0;
    for (uint32_t i = 1; i < words;) {
        if (words - i < 2)
            return FCDEP_SHORT;
        uint32_t fileId = Word(data, i);
        uint32_t baseId = Word(data, i + 1);
        // Ids with the top bit name old versions kept by the archive, never
        // a file a server may hand out.
        if (!fileId || (fileId & FCDEP_OLD_VERSION_BIT))
            return FCDEP_ZERO_FILE_ID;
        if (!baseId || (baseId & FCDEP_OLD_VERSION_BIT))
            return FCDEP_ZERO_BASE_ID;
        // The closing 0 is not part of the count. For the words 0, 7, 20, 21, 0 the record starts
        // at i = 1, first is 3 and end is 4, which gives one dependent and moves i to 5, the end
        // of the file.
        uint32_t first = i + 2, end = first;
        while (end < words && Word(data, end))
            ++end;
        if (end == words)
            return FCDEP_UNTERMINATED;
        visit(fileId, baseId, first, end - first);
        ++*records;
        *deps += end - first;
        i = end + 1;
    }
    // Bytes after the last whole word start a record that is cut short.
    return partial ? FCDEP_SHORT : FCDEP_LOADED;
}

// Empties the hash before freeing the records its links live in. The table is left empty and
// unloaded, the state FcDepLoad also meets when it replaces a table for the first time.
void FreeTable(FcDepTable* table) {
    table->byBase.Destroy();
    MemFree(table->records);
    MemFree(table->deps);
    table->records = nullptr;
    table->deps    = nullptr;
    table->count   = 0;
    table->loaded  = false;
}

// Different base ids may share a hash key, so the base id itself is compared as well. Callers
// passing s_table hold s_lock, also for as long as they use the returned record.
FcDepRecord* FindRecord(const FcDepTable& table, uint32_t baseId) {
    return table.byBase.Find(HashKeyVal(baseId), [&](const FcDepRecord* r) { return r->baseId == baseId; });
}

}  // namespace

// Walks the bytes twice: first without the lock to check the shape and get the counts, then to
// fill arrays of exactly that size. The new table is built aside and takes the place of s_table
// only after the last check.
unsigned FcDepLoad(const void* data, uint32_t bytes) {
    const uint8_t* words = (const uint8_t*)data;
    uint32_t       records, deps;
    unsigned result = WalkTable(words, bytes, &records, &deps, [](uint32_t, uint32_t, uint32_t, uint32_t) {});
    if (result != FCDEP_LOADED)
        return result;

    CCritSectLock lock(s_lock);
    FcDepTable    table;
    table.byBase.Init(offsetof(FcDepRecord, link), 1024);
    table.byBase.SetMaxSlotCount(DEP_MAX_SLOTS);
    // Counts come from the walk above and are bounded by the file's size.
    table.records = (FcDepRecord*)MEM_ALLOC(records * sizeof(FcDepRecord) + 1, MEM_FLAG_ZERO | MEM_FLAG_MAY_FAIL);
    // The extra byte keeps the request above zero when no record has dependents, so a null result
    // can be read as lack of memory.
    table.deps    = (uint32_t*)MEM_ALLOC(deps * sizeof(uint32_t) + 1, MEM_FLAG_MAY_FAIL);
    if (!table.records || !table.deps) {
        FreeTable(&table);
        LogMsg(0, "Dependency table of %u records does not fit in memory", records);
        return FCDEP_SHORT;
    }
    uint32_t used = 0;
    WalkTable(words, bytes, &records, &deps, [&](uint32_t fileId, uint32_t baseId, uint32_t first, uint32_t n) {
        if (result != FCDEP_LOADED)
            return;
        // The walk cannot be stopped from inside the visitor, so a duplicate is noted in result
        // and the remaining calls return at once.
        if (FindRecord(table, baseId)) {
            result = FCDEP_DUPLICATE_BASE_ID;
            return;
        }
        FcDepRecord* record = new (&table.records[table.count++]) FcDepRecord;
        record->baseId      = baseId;
        record->fileId      = fileId;
        record->depFirst    = used;
        record->depCount    = n;
        for (uint32_t k = 0; k < n; ++k)
            table.deps[used++] = Word(words, first + k);
        table.byBase.Add(record, HashKeyVal(baseId));
    });
    // A dependent may be listed later in the file than the record that needs it, so this check has
    // to wait until every record is in the hash. FcDepExpand relies on it when it follows
    // dependents.
    for (uint32_t i = 0; i < used && result == FCDEP_LOADED; ++i)
        if (!FindRecord(table, table.deps[i]))
            result = FCDEP_MISSING_DEPENDENT;
    if (result != FCDEP_LOADED) {
        FreeTable(&table);
        return result;
    }

    FreeTable(&s_table);
    s_table.byBase.Destroy();
    s_table.records = table.records;
    s_table.deps    = table.deps;
    s_table.count   = table.count;
    s_table.loaded  = true;
    s_table.byBase.Init(offsetof(FcDepRecord, link), 1024);
    s_table.byBase.SetMaxSlotCount(DEP_MAX_SLOTS);
    // Each record has a single link, so it must leave the local hash before it can join the one in
    // s_table.
    table.byBase.UnlinkAll();
    for (uint32_t i = 0; i < s_table.count; ++i)
        s_table.byBase.Add(&s_table.records[i], HashKeyVal(s_table.records[i].baseId));
    table.records = nullptr;
    table.deps    = nullptr;
    return FCDEP_LOADED;
}

bool FcDepIsLoaded() {
    CCritSectLock lock(s_lock);
    return s_table.loaded;
}

void FcDepFree() {
    CCritSectLock lock(s_lock);
    FreeTable(&s_table);
}

void FcDepAll(TArray<FcDepItem>* items) {
    CCritSectLock lock(s_lock);
    for (uint32_t i = 0; i < s_table.count; ++i)
        items->Add({s_table.records[i].fileId, s_table.records[i].baseId});
}

// Works on the caller's data alone and takes no lock. Pairs are appended as the walk meets them,
// so items may have grown even when the result is false. Duplicate base ids and dependents without
// a record are not looked for here.
bool FcDepReadPairs(uint32_t bytes, const void* data, TArray<FcDepItem>* items) {
    // Indexed by the result of WalkTable, which runs from 0 to FCDEP_UNTERMINATED (5); a new
    // result there needs an entry here.
    static const unsigned s_codes[] = {0, 255, 254, 253, 252, 251};
    uint32_t records, deps;
    unsigned result = WalkTable((const uint8_t*)data, bytes, &records, &deps,
                                [&](uint32_t fileId, uint32_t baseId, uint32_t, uint32_t) {
                                    items->Add({fileId, baseId});
                                });
    if (result == FCDEP_LOADED)
        return true;
    LogMsg(0, "FcDep2 %u", s_codes[result]);
    return false;
}

// Goes depth first with a stack of its own, so a long dependency chain does not deepen the call
// stack. If A needs B and C, A is pushed back with B and C above it, and the output is C, B, A.
void FcDepExpand(TArray<FcDepItem>* items, bool noDependencies) {
    enum : uint8_t { MARK_VISITED = 1, MARK_OUTPUT = 2 };
    struct StackEntry {
        uint32_t record;
        bool     leaf;  // output without visiting its dependents
    };
    CCritSectLock lock(s_lock);
    TArray<FcDepItem> output;
    if (!s_table.count || !items->Count()) {
        items->Clear();
        return;
    }
    uint8_t*           marks = (uint8_t*)MEM_ALLOC(s_table.count, MEM_FLAG_ZERO);
    TArray<StackEntry> stack;
    // Pushed last to first, so that the first item is popped first and the output follows the
    // order of the items.
    for (unsigned i = items->Count(); i-- > 0;) {
        FcDepRecord* record = FindRecord(s_table, (*items)[i].baseId);
        if (record)
            stack.Add({(uint32_t)(record - s_table.records), noDependencies});
    }
    while (stack.Count()) {
        StackEntry entry = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        const FcDepRecord& record = s_table.records[entry.record];
        uint8_t&           mark   = marks[entry.record];
        // A visited record that comes up again is written instead of opened again, which also ends
        // the walk when records depend on each other in a circle. MARK_OUTPUT keeps a record
        // reached by several paths to one output entry.
        if (entry.leaf || (mark & MARK_VISITED) || !record.depCount) {
            if (!(mark & MARK_OUTPUT)) {
                mark |= MARK_OUTPUT;
                output.Add({record.fileId, record.baseId});
            }
            continue;
        }
        mark |= MARK_VISITED;
        // The record goes back beneath its dependents, so its own entry is popped again only after
        // theirs are dealt with.
        stack.Add({entry.record, false});
        for (uint32_t k = 0; k < record.depCount; ++k) {
            // Every dependent was checked when the table was loaded.
            FcDepRecord* dep = FindRecord(s_table, s_table.deps[record.depFirst + k]);
            ASSERT(dep);
            stack.Add({(uint32_t)(dep - s_table.records), false});
        }
    }
    MemFree(marks);
    items->Clear();
    items->AddRange(output.Ptr(), output.Count());
}
