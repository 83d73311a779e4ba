// The game controls' texture cache: one texture per archive file id (skill
// icons), shared by every control that shows it.  Holders count references
// per file id; a texture nobody holds stays loaded until a trim releases it,
// least recently got first, so scrolling a list back and forth does not load
// its icons again.  Frame-system thread only.
//
// With a conversion set, every texture is copied into a blank texture of
// that format and size once its file has been read (the copy waits for the
// file, so it never copies the placeholder of a file still loading).
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

struct GmCtlTextureConvert {
    GrFormat format;
    uint32_t width, height;
};

// Opens the texture of a file id: a new handle the cache owns.
typedef HGrTexture (*GmCtlTextureLoadProc)(uint32_t fileId);

class GmCtlTextureCache {
public:
    GmCtlTextureCache() = default;
    ~GmCtlTextureCache();
    GmCtlTextureCache(const GmCtlTextureCache&) = delete;
    GmCtlTextureCache& operator=(const GmCtlTextureCache&) = delete;

    // An empty cache without a conversion; load null opens archive files.
    void Init(GmCtlTextureLoadProc load = nullptr);
    // Closes everything; every record must be unreferenced by now.
    void Destroy();

    // One more reference of the file's texture (the record is made on first
    // use); with textureOut, a new handle there and the record becomes the
    // most recently got.
    void AddRef(uint32_t fileId, HGrTexture* textureOut);
    // A new handle of a referenced record's texture (most recently got).
    void Get(uint32_t fileId, HGrTexture* textureOut);
    // One reference less; the record stays until a trim.
    void Release(uint32_t fileId);
    // Makes the record without a reference (a preload).
    void Touch(uint32_t fileId);
    // The conversion of textures loaded from now on (null: none).
    void SetConvert(const GmCtlTextureConvert* convert);
    // Releases unreferenced records, least recently got first, until at most
    // maxCount remain or only referenced ones are left.
    void Trim(uint32_t maxCount);

    uint32_t GetCount() const { return m_textureCount; }
    // The file's reference count; 0 without a record.
    uint32_t GetReferenceCount(uint32_t fileId) const;
    bool     Contains(uint32_t fileId) const { return Find(fileId) != nullptr; }

private:
    struct Record {
        uint32_t   fileId;
        CHashLink  hashLink;
        HGrTexture texture;
        uint32_t   m_referenceCount;
    };
    Record* Find(uint32_t fileId) const;
    Record* FindOrCreate(uint32_t fileId);
    void    MoveToBack(Record* record);
    void    Free(Record* record);

    THashTable<Record>    m_textureTable;  // the full list is the recency order, least recent first
    uint32_t              m_textureCount = 0;
    GmCtlTextureConvert   m_convert = {};
    bool                  m_converting = false;
    GmCtlTextureLoadProc  m_load = nullptr;
};
