// Numbered device objects: the id tables (one locked table per id type), the
// base class of every object a device may keep a copy of, and each device's
// residency record (what it holds, what it should preload) with the release,
// preload and texture-update records that keep device copies in step.
//
// The id tables are the only locked structures of the graphics core: ids can
// be issued and looked up from any thread.  Residency, preload lists and the
// records they queue belong to the render thread.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/ddi.h"

#include <stdint.h>

// Id tables.  Ids start at 1; a freed id is reissued before a new one, the
// most recently freed first.  Lookups of 0, of a freed id or of an id beyond
// the table give null.
DdiId          IGrIdAdd(uint32_t type, class CIGrIdObject* object);
void           IGrIdRemove(uint32_t type, DdiId id);
CIGrIdObject*  IGrIdLookup(uint32_t type, DdiId id);
bool           IGrIdContains(uint32_t type, DdiId id);

// Base of every numbered object.  m_id is DDI_INVALID_ID exactly when m_type
// is DDI_IDS.  Destroying a registered object releases every device copy and
// frees the id.
class CIGrIdObject : public CHandleObject {
public:
    CIGrIdObject() : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {}
    explicit CIGrIdObject(uint32_t type);
    ~CIGrIdObject() override;

    DdiId IdRegister(uint32_t type);
    void  IdUnregister();
    DdiId GetId() const { return m_id; }
    uint32_t GetType() const { return m_type; }

    DdiId    m_id;
    uint32_t m_type;
};

inline DdiId IGrIdObjectGetId(const CIGrIdObject* object) { return object ? object->m_id : DDI_INVALID_ID; }

// Typed look-ups.  By id (upcalls): null logs "Dereferenced id object of
// type %u is null." and asserts.  By handle (public functions): the handle's
// key must match, and an object of another type logs "Unexpected type on id
// object." and asserts.
CIGrIdObject* IGrIdDeref(uint32_t type, DdiId id);
// nullText names the missing object in the assertion ("ptr", "texturePtr").
CIGrIdObject* IGrIdFromHandle(const HandleRecord* handle, uint32_t accessKey, uint32_t type,
                              const char* nullText = "ptr");

// Residency (render thread).
void     IGrIdSetLoaded(DdiId device, uint32_t type, DdiId id);   // upcall 18
bool     IGrIdIsLoaded(DdiId device, uint32_t type, DdiId id);
uint32_t IGrIdRequest(DdiId device, uint32_t count, const DdiId* ids, uint32_t mask, float depth);
void     IGrIdSendPreload(DdiId device);
void     IGrIdClearPreload(DdiId device);
void     IGrIdSendTextureUpdate(DdiId texture, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
void     IGrIdRelease(uint32_t type, DdiId id);
void     IGrIdDeviceClear(DdiId device);
// Ids newly put on a device's preload list since it was last cleared.
uint32_t IGrIdGetPreloadCount(DdiId device);
// Clears a texture's preload bit on every device, so a destroyed texture is
// never asked for.
void     IGrIdCancelPreload(DdiId texture);
