// Handles: opaque references to reference-counted objects, typed by a
// four-character access key that every look-up checks.
#pragma once

#include <stdint.h>

// Four-character access key; the first letter is the most significant byte.
constexpr uint32_t HandleKey(const char (&s)[5]) {
    return ((uint32_t)(uint8_t)s[0] << 24) | ((uint32_t)(uint8_t)s[1] << 16) |
           ((uint32_t)(uint8_t)s[2] << 8) | (uint32_t)(uint8_t)s[3];
}
constexpr uint32_t HandleKey(const char (&s)[4]) {
    return ((uint32_t)(uint8_t)s[0] << 16) | ((uint32_t)(uint8_t)s[1] << 8) | (uint32_t)(uint8_t)s[2];
}

constexpr uint32_t HANDLE_KEY_ANY = 0;

// Base of every object behind a handle.  Starts with no reference; the first
// HandleCreate takes one, and the last release deletes the object.
class CHandleObject {
public:
    CHandleObject() : m_refCount(0) {}
    virtual ~CHandleObject();
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;

    void AddRef();
    void Release();
    long RefCount() const { return m_refCount; }

private:
    volatile long m_refCount;
};

struct HandleRecord;
typedef void (*HandleCloseProc)(HandleRecord* record);
typedef void (*HandleDuplicateProc)(HandleRecord* oldRecord, HandleRecord* newRecord);

struct HandleRecord {
    CHandleObject*      object;
    union {
        const char*     typeName;
        HandleRecord*   nextFree;  // while the record is free
    };
    uint32_t            accessKey; // 0xFFFFFFFF while free
    HandleCloseProc     closeProc;
    HandleDuplicateProc duplicateProc;
};


HandleRecord*  HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                            HandleCloseProc closeProc = nullptr, HandleDuplicateProc duplicateProc = nullptr);
CHandleObject* HandleGetObject(const HandleRecord* handle, uint32_t accessKey);
void           HandleClose(HandleRecord* handle);
int            HandleCloseSafe(HandleRecord* handle);
HandleRecord*  HandleDuplicate(HandleRecord* handle);
const char*    HandleGetTypeName(const HandleRecord* handle);

// Declares a distinct handle type: a typed pointer to the shared record.
#define HANDLE_DECLARE(name) \
    struct name##__ : HandleRecord {}; \
    typedef name##__* name


// Typed wrappers for modules: HandleGet<CIFile>(hFile, HandleKey("file")).
template <class T, class H> inline T* HandleGet(H handle, uint32_t accessKey) {
    return static_cast<T*>(HandleGetObject(handle, accessKey));
}

// Diagnostics for tests and the watchdog dump.
unsigned HandleGetAllocCount();
unsigned HandleGetChunkCount();
