/*
 * Hands out records that stand for reference-counted objects. HandleCreate takes a record and a
 * reference to the object, HandleGetObject turns the record back into the object after a key
 * check, and HandleClose drops the reference and puts the record on a free list. Records live in
 * chunks of 256 in one table, whose lock guards the lists and counts but not the contents of an
 * open record. Reference counts are interlocked instead. When the last open record closes, all
 * chunks are freed.
 */
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <windows.h>
#include <inttypes.h>
#include <new>

constexpr unsigned HANDLE_CHUNK_RECORDS = 256;
// Marks a record that is not in use; HandleClose sets it together with a null object.
constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;

struct HandleChunk {
    HandleRecord           rec[HANDLE_CHUNK_RECORDS];
    TLink<HandleChunk>     link;
};
#define marrsize(type, member) (sizeof(((type*)0)->member) / sizeof(((type*)0)->member[0]))

namespace {
struct HandleTable {
    CCritSect          lock;
    TList<HandleChunk> chunks{offsetof(HandleChunk, link)};
    unsigned           chunkCount = 0;
    unsigned           allocCount = 0;
    HandleRecord*      freeLists[2] = {nullptr, nullptr};
    unsigned           selector = 0;  // closed records go to freeLists[selector]
};
}  // namespace

// Made on first use: handles are created by static initialisers too.
static HandleTable& Table() {
    static HandleTable s_table;
    return s_table;
}

static inline HandleRecord*& FreeNext(HandleRecord* rec) { return rec->nextFree; }

CHandleObject::~CHandleObject() {
    ASSERT(!m_refCount);
}

void CHandleObject::AddRef() { InterlockedIncrement(&m_refCount); }

void CHandleObject::Release() {
    // InterlockedDecrement returns the new count, so adding 1 restores the old one: 1 means this
    // was the last reference, 0 means one Release too many.
    long prevCount = InterlockedDecrement(&m_refCount) + 1;
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

HandleRecord* HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                           HandleCloseProc closeProc, HandleDuplicateProc duplicateProc) {
    ASSERT(object);
    // This reference belongs to the record, and HandleClose gives it back.
    object->AddRef();

    HandleTable& t = Table();
    HandleRecord* rec;
    {
        CCritSectLock hold(t.lock);
        // New records come from the list the selector does not name, so a record
        // closed now is handed out again only after that list has run dry.
        HandleRecord** take = &t.freeLists[t.selector ^ 1];
        if (!*take) {
            // Flipping the selector swaps the roles: the records closed so far become the supply,
            // and later closes go to the list that has just run dry.
            t.selector ^= 1;
            take = &t.freeLists[t.selector ^ 1];
        }
        if (*take) {
            rec = *take;
            *take = FreeNext(rec);
        } else {
            // Both lists are empty here, so every record of every chunk must be in use: with 2
            // chunks, allocCount is 512.
            ASSERT_TEXT(t.allocCount == t.chunkCount * marrsize(HandleChunk, rec),
                        "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
            ++t.chunkCount;
            HandleChunk* chunk = (HandleChunk*)MEM_ALLOC(sizeof(HandleChunk), 0);
            // The chunk is raw memory, so its link has to be constructed before the list can use
            // it.
            new (&chunk->link) TLink<HandleChunk>();
            t.chunks.LinkTail(chunk);
            // Record 0 goes to the caller and the other 255 to the supply list. Each is pushed at
            // the head, so the next create gets record 255.
            for (unsigned i = 1; i < HANDLE_CHUNK_RECORDS; ++i) {
                HandleRecord* r = &chunk->rec[i];
                r->object = nullptr;
                r->accessKey = HANDLE_KEY_FREE;
                r->closeProc = nullptr;
                r->duplicateProc = nullptr;
                FreeNext(r) = *take;
                *take = r;
            }
            rec = &chunk->rec[0];
        }
        ++t.allocCount;
        ASSERT_TEXT(t.allocCount, "s_allocCount");
    }

    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CHandleObject* HandleGetObject(const HandleRecord* rec, uint32_t accessKey) {
    if (!rec)
        return nullptr;
    ASSERT(rec->object);
    // A record with key 0 accepts any key.
    if (rec->accessKey && rec->accessKey != accessKey) {
        char text[80];
        StrPrintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%" PRIxPTR ")",
                  accessKey, rec->accessKey, (uintptr_t)rec->object);
        ErrAssertFail(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleClose(HandleRecord* handle) {
    ASSERT(handle);
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    // The destructor runs outside the table lock.
    rec->object->Release();
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    // Runs after the object is gone but before the record joins a free list, so no other thread
    // can be given the record meanwhile.
    if (rec->closeProc)
        rec->closeProc(rec);

    HandleTable& t = Table();
    CCritSectLock hold(t.lock);
    FreeNext(rec) = t.freeLists[t.selector];
    t.freeLists[t.selector] = rec;
    ASSERT_TEXT(t.allocCount, "s_allocCount");
    if (--t.allocCount == 0) {
        t.chunkCount = 0;
        while (HandleChunk* chunk = t.chunks.Head()) {
            chunk->link.Unlink();
            MemFree(chunk);
        }
        // The lists point into the freed chunks and must be emptied with them. With both counts at
        // 0, the check in HandleCreate holds again for the next chunk.
        t.freeLists[0] = t.freeLists[1] = nullptr;
    }
}

int HandleCloseSafe(HandleRecord* handle) {
    if (!handle)
        return 0;
    HandleClose(handle);
    return 1;
}

HandleRecord* HandleDuplicate(HandleRecord* handle) {
    ASSERT(handle);
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    // The copy is a record of its own with its own reference, so either handle can be closed
    // first.
    HandleRecord* dup = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc, rec->duplicateProc);
    if (rec->duplicateProc)
        rec->duplicateProc(rec, dup);
    return dup;
}

// Returns null for a null handle and for a closed record, whose object is null.
const char* HandleGetTypeName(const HandleRecord* handle) {
    return handle && handle->object ? handle->typeName : nullptr;
}

unsigned HandleGetAllocCount() {
    HandleTable& t = Table();
    // The lock is needed because creates and closes on other threads change the count.
    CCritSectLock hold(t.lock);
    return t.allocCount;
}

unsigned HandleGetChunkCount() {
    HandleTable& t = Table();
    CCritSectLock hold(t.lock);
    return t.chunkCount;
}
