/*
 * Loads textures by file id and keeps them in a hash table whose full list doubles as the recency
 * order. AddRef and Touch go through FindOrCreate, the one place that loads and converts; AddRef
 * with an output and Get hand out duplicated handles and move the record to the back, while Trim
 * frees from the front. A record owns its own handle until Free closes it, so giving up a
 * duplicate and calling Release are separate duties. Init comes before any load.
 */
#include "vx/ui/uitexcache.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"

namespace {

constexpr uint32_t CACHE_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_DEVICE_SINGLE_LEVEL;

HGrTexture OpenCacheFile(uint32_t fileId) {
    wchar_t path[4];
    FileIdToPath(fileId, 0, path);
    return GrTextureCreateFromFile(path, CACHE_TEXTURE_FLAGS);
}

}  // namespace

GmCtlTextureCache::~GmCtlTextureCache() {
    // A cache still holding textures here was never destroyed: its handles go
    // with the process rather than through a handle table that may be gone.
    while (Record* record = m_textureTable.IsInit() ? m_textureTable.Head() : nullptr) {
        record->hashLink.Unlink();
        delete record;
    }
}

void GmCtlTextureCache::Init(GmCtlTextureLoadProc load) {
    if (ALWAYS_TEXT(!m_textureTable.IsInit(), "!m_textureTable.IsInit()"))
        m_textureTable.Init(LinkOffsetOf(&Record::hashLink));
    m_textureCount = 0;
    m_load = load ? load : OpenCacheFile;
}

void GmCtlTextureCache::Destroy() {
    if (!m_textureTable.IsInit())
        return;
    // Free unlinks the head, so each pass brings up the next record; one still referenced is
    // reported and freed all the same.
    while (Record* record = m_textureTable.Head()) {
        ALWAYS_TEXT(!record->m_referenceCount, "!imageRecord->GetReferenceCount()");
        Free(record);
    }
    ALWAYS_TEXT(!m_textureCount, "!m_textureCount");
    // Init does not reset the conversion, so it is dropped here.
    SetConvert(nullptr);
    m_textureTable.Destroy();
}

GmCtlTextureCache::Record* GmCtlTextureCache::Find(uint32_t fileId) const {
    if (!m_textureTable.IsInit())
        return nullptr;
    return m_textureTable.Find(fileId, [fileId](const Record* r) { return r->fileId == fileId; });
}

GmCtlTextureCache::Record* GmCtlTextureCache::FindOrCreate(uint32_t fileId) {
    if (!ALWAYS_TEXT(m_textureTable.IsInit(), "m_textureTable.IsInit()"))
        return nullptr;
    if (Record* found = Find(fileId))
        return found;
    // A load that yields null still gets a record, so the file is not tried again until that
    // record is freed.
    HGrTexture texture = m_load(fileId);
    if (m_converting && texture) {
        HGrTexture converted = GrTextureCreateBlank(m_convert.format, Coord2u{m_convert.width, m_convert.height},
                                                    0, CACHE_TEXTURE_FLAGS);
        // If the blank texture cannot be made, the record keeps the unconverted one.
        if (converted) {
            // The file is read now: a queued copy of a texture still loading
            // would copy its placeholder.
            GrTextureSampleAlpha(texture, Vec2{0, 0}, 0);
            GrTextureCopy(converted, Coord2u{0, 0}, texture, 0);
            HandleClose(texture);
            texture = converted;
        }
    }
    Record* record = new Record;
    record->fileId = fileId;
    record->texture = texture;
    record->m_referenceCount = 0;
    m_textureTable.Add(record, fileId);
    ++m_textureCount;
    return record;
}

// Adding again under the same id puts the record at the end of the full list, which Trim reaches
// last.
void GmCtlTextureCache::MoveToBack(Record* record) {
    record->hashLink.Unlink();
    m_textureTable.Add(record, record->fileId);
}

void GmCtlTextureCache::Free(Record* record) {
    record->hashLink.Unlink();
    if (record->texture)
        HandleClose(record->texture);
    delete record;
    --m_textureCount;
}

void GmCtlTextureCache::AddRef(uint32_t fileId, HGrTexture* textureOut) {
    Record* record = FindOrCreate(fileId);
    if (!record) {
        if (textureOut)
            *textureOut = nullptr;
        return;
    }
    ++record->m_referenceCount;
    if (textureOut) {
        *textureOut = record->texture ? (HGrTexture)HandleDuplicate(record->texture) : nullptr;
        // A reference taken without asking for a handle leaves the recency order as it was.
        MoveToBack(record);
    }
}

void GmCtlTextureCache::Get(uint32_t fileId, HGrTexture* textureOut) {
    if (!ALWAYS_TEXT(textureOut, "texture"))
        return;
    *textureOut = nullptr;
    Record* record = Find(fileId);
    // A preloaded record without references is refused as well, leaving the output null.
    if (!ALWAYS_TEXT(record, "textureRecord") ||
        !ALWAYS_TEXT(record->m_referenceCount, "textureRecord->GetReferenceCount()"))
        return;
    *textureOut = record->texture ? (HGrTexture)HandleDuplicate(record->texture) : nullptr;
    MoveToBack(record);
}

void GmCtlTextureCache::Release(uint32_t fileId) {
    Record* record = Find(fileId);
    if (!ALWAYS_TEXT(record, "textureRecord") || !ALWAYS_TEXT(record->m_referenceCount, "m_referenceCount"))
        return;
    --record->m_referenceCount;
}

void GmCtlTextureCache::Touch(uint32_t fileId) { FindOrCreate(fileId); }

// The conversion is copied, so the caller's may go afterwards; textures already loaded keep their
// format.
void GmCtlTextureCache::SetConvert(const GmCtlTextureConvert* convert) {
    m_converting = convert != nullptr;
    m_convert = convert ? *convert : GmCtlTextureConvert{};
}

void GmCtlTextureCache::Trim(uint32_t maxCount) {
    if (m_textureCount <= maxCount || !m_textureTable.IsInit())
        return;
    // With 10 records and a maxCount of 6 the excess is 4; if just 3 are unreferenced, 3 go and 7
    // stay. The early return keeps this subtraction from wrapping.
    uint32_t excess = m_textureCount - maxCount;
    Record* record = m_textureTable.Head();
    while (record && excess) {
        // Taken first, because Free deletes the record that holds the link.
        Record* next = m_textureTable.Next(record);
        if (!record->m_referenceCount) {
            Free(record);
            --excess;
        }
        record = next;
    }
}

uint32_t GmCtlTextureCache::GetReferenceCount(uint32_t fileId) const {
    const Record* record = Find(fileId);
    return record ? record->m_referenceCount : 0;
}
