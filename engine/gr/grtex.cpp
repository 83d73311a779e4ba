// Texture owners, the functions 2D and cube textures share, the upcalls of
// the back end that do not depend on the kind, the format choice and the
// file records of both file caches.
#include "engine/gr/grtexint.h"

#include "base/rtl/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgfmt.h"

#include <windows.h>

namespace {

constexpr uint32_t HGRTEXTURE_KEY = HandleKey("grtx");
constexpr uint32_t POLL_INTERVAL = 10;     // frames between two looks at one file
constexpr uint32_t POLL_BYTES = 0x10000;   // file bytes decoded per frame, plus the crossing file

// Copies made by IGrTextureMakeUnique; it is not reduced when a copy goes away.
uint32_t s_copyCount;
const uint8_t s_placeholderBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

CIGrTextureData* DataFromId(DdiId id) {
    return static_cast<CIGrTextureData*>(IGrIdDeref(DDI_ID_TEXTURE, id));
}

// The formats a device may try instead of f, in order.
uint32_t FormatChoices(GrFormat f, GrFormat* list) {
    // The order is the preference: the closest relative of f comes first, then the general
    // formats. No entry repeats f itself.
    uint32_t n = 0;
    uint32_t cls = ImgFmtClassify(f);
    // With an empty list, DdiTextureGetFormat answers false for every n above 0.
    if (cls & IMG_FMT_SIGNED)
        return 0;
    if (cls & IMG_FMT_PACKED_LUMINANCE)
        list[n++] = GR_FORMAT_AL88;
    if (f == GR_FORMAT_RGB888)
        list[n++] = GR_FORMAT_ARGB8888;
    else if (f == GR_FORMAT_RGB555)
        list[n++] = GR_FORMAT_ARGB1555;
    else if (f == GR_FORMAT_DXTA)
        list[n++] = GR_FORMAT_DXT5;
    else if (f == GR_FORMAT_DXT1)
        list[n++] = GR_FORMAT_DXT3;
    if (!(cls & IMG_FMT_ALPHA)) {
        if (f != GR_FORMAT_RGB565)
            list[n++] = GR_FORMAT_RGB565;
        if (f != GR_FORMAT_RGB555)
            list[n++] = GR_FORMAT_RGB555;
    }
    // RGB555 already has ARGB1555 from the chain above, and a format with several alpha bits would
    // lose them in a single one.
    if (!(cls & IMG_FMT_ALPHA_MULTIBIT) && f != GR_FORMAT_RGB555 && f != GR_FORMAT_ARGB1555)
        list[n++] = GR_FORMAT_ARGB1555;
    if (f != GR_FORMAT_ARGB4444)
        list[n++] = GR_FORMAT_ARGB4444;
    if (!(cls & IMG_FMT_ALPHA)) {
        // RGB888 ends here, as it cannot stand in for itself and ARGB8888 already leads its list:
        // ARGB8888, RGB565, RGB555, ARGB1555, ARGB4444.
        if (f == GR_FORMAT_RGB888)
            return n;
        list[n++] = GR_FORMAT_RGB888;
        if (f != GR_FORMAT_XRGB8888)
            list[n++] = GR_FORMAT_XRGB8888;
    }
    if (f != GR_FORMAT_RGB888 && f != GR_FORMAT_ARGB8888)
        list[n++] = GR_FORMAT_ARGB8888;
    return n;
}

}  // namespace

// The release callback runs first, while the data is still attached, so it can still look at the
// texture.
CIGrTexture::~CIGrTexture() {
    if (m_releaseProc)
        m_releaseProc(this, m_releaseParam);
    if (m_data)
        m_data->DetachOwner(this);
    m_data = nullptr;
}

// Each owner holds one reference and one count in m_ownerCount. Data that cannot be modified is
// expected to have a single owner, which its handles share; at most one owner may be the read-only
// one.
void CIGrTextureData::AttachOwner(CIGrTexture* owner, bool readOnly) {
    if (!(GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT_TEXT(!m_ownerCount, "!m_ownerCount");
    AddRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT_TEXT(!m_readOnlyTexture, "!m_readOnlyTexture");
        m_readOnlyTexture = owner;
    }
}

// LastOwnerDetached has to run before Release, which may end the object. A caller that still needs
// the data afterwards must hold a reference of its own.
void CIGrTextureData::DetachOwner(CIGrTexture* owner) {
    if (m_readOnlyTexture == owner)
        m_readOnlyTexture = nullptr;
    ASSERT_TEXT(m_ownerCount, "m_ownerCount");
    if (m_ownerCount && !--m_ownerCount)
        LastOwnerDetached();
    Release();
}

// The owner takes its own reference through AttachOwner; one held by the caller remains the
// caller's to release.
CIGrTexture* IGrTextureOwnerCreate(CIGrTextureData* data, bool readOnly) {
    if (!ALWAYS(data))
        return nullptr;
    auto* owner = new CIGrTexture;
    owner->m_data = data;
    data->AttachOwner(owner, readOnly);
    return owner;
}

// 2D and cube handles share one key, so both pass here. nullText is the text of the failed check.
CIGrTexture* IGrTextureFromHandle(const HandleRecord* texture, const char* nullText) {
    auto* owner = static_cast<CIGrTexture*>(HandleGetObject(texture, HGRTEXTURE_KEY));
    if (!ALWAYS_TEXT(owner && owner->m_data, nullText))
        return nullptr;
    return owner;
}

HandleRecord* IGrTextureHandleCreate(CIGrTexture* owner, const char* typeName) {
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate(owner, typeName, HGRTEXTURE_KEY);
}

// These helpers read m_data without a test, so they need an owner that IGrTextureFromHandle or
// IGrTextureOwnerCreate returned.
DdiId IGrTextureGetId(CIGrTexture* texture) { return texture->m_data->m_id; }
uint32_t IGrTextureGetType(CIGrTexture* texture) { return texture->m_data->GetType(); }
bool IGrTextureIsLoaded(CIGrTexture* texture) { return texture->m_data->IsLoaded(); }
void IGrTextureFinishLoad(CIGrTexture* texture) { texture->m_data->FinishLoad(); }
uint32_t IGrTextureGetCopyCount() { return s_copyCount; }

// Gives the texture data of its own before a modification. If cloning fails, the texture stays on
// the shared data and the caller is not told. A data pointer read before the call may be stale
// after it.
void IGrTextureMakeUnique(CIGrTexture* texture) {
    CIGrTextureData* data = texture->m_data;
    if (data->IsUnique())
        return;
    CIGrTextureData* copy = data->CloneData(data->GetFlags());
    if (!copy)
        return;
    data->AddRef();  // the clone's queued copy may still read it
    data->DetachOwner(texture);
    texture->m_data = copy;
    copy->AttachOwner(texture, false);
    data->Release();
    ++s_copyCount;
}

// There is room for one callback; a second call replaces the first. The owner's destructor calls
// it.
void IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc proc, void* param) {
    texture->m_releaseProc = proc;
    texture->m_releaseParam = param;
}

HGrTexture GrTextureClone(HandleRecord* texture) {
    CIGrTexture* owner = IGrTextureFromHandle(texture);
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    if (!owner)
        return nullptr;
    // Modifiable data gets a second owner, so that a later change to one of them can split off its
    // own copy through IGrTextureMakeUnique. Otherwise the new handle names the same owner.
    if (owner->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        owner = IGrTextureOwnerCreate(owner->m_data, false);
    return (HGrTexture)IGrTextureHandleCreate(owner, "HGrTexture");
}

uint32_t IGrTextureNormaliseFlags(uint32_t flags) {
    // The order matters, as each step can set the flag the next one tests: a cursor, 0x4, gains
    // 0x20 and then 0x10 and ends as 0x34. The ownership flag concerns the creating call alone and
    // is taken off.
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_SINGLE_LEVEL;
    if (flags & GR_TEXTURE_SINGLE_LEVEL)
        flags |= GR_TEXTURE_DEVICE_SINGLE_LEVEL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

uint32_t IGrTextureCalcLevels(uint32_t flags, Coord2u dims, uint32_t requested) {
    // A forced count wins even over GR_TEXTURE_SINGLE_LEVEL and is cut to IMG_MAX_LEVELS. Without
    // the force flag the requested count is ignored.
    if (requested && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return requested < IMG_MAX_LEVELS ? requested : IMG_MAX_LEVELS;
    if (flags & GR_TEXTURE_SINGLE_LEVEL)
        return 1;
    return ImgCalcLevelCount(dims);
}

// Upcalls.

void DdiTextureTransferred(DdiId id) {
    // An id that no longer names texture data is passed over.
    if (CIGrTextureData* data = DataFromId(id))
        data->DropBits();
}

void DdiTextureGetInfo(DdiId id, Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    *dims = {0, 0};
    *levels = 0;
    *flags = 0;
    if (CIGrTextureData* data = DataFromId(id))
        data->Describe(dims, levels, flags);
}

bool DdiTextureGetFormat(DdiId id, uint32_t n, GrFormat* format, uint32_t* bitsPerPixel) {
    *format = GR_FORMATS;
    *bitsPerPixel = 0;
    CIGrTextureData* data = DataFromId(id);
    if (!data)
        return false;
    // The back end asks with n = 0, 1, 2 and so on: 0 is the texture's own format, n the nth
    // substitute, and false ends the list. For RGB888, 1 gives ARGB8888, 5 gives ARGB4444 and 6
    // fails.
    GrFormat own = data->GetFormat();
    if (own >= GR_FORMATS)
        return false;
    // Enough room, as FormatChoices writes at most nine entries.
    GrFormat list[16];
    GrFormat chosen = GR_FORMATS;
    if (!n)
        chosen = own;
    else if (n <= FormatChoices(own, list))
        chosen = list[n - 1];
    if (chosen >= GR_FORMATS)
        return false;
    *format = chosen;
    *bitsPerPixel = ImgFmtGetBitCount(chosen);
    return true;
}

uint32_t DdiTextureGetType(DdiId id) {
    CIGrTextureData* data = DataFromId(id);
    return data ? data->GetType() : DDI_TEXTURE_2D;
}

bool IGrTextureIdValid(DdiId id) { return IGrIdContains(DDI_ID_TEXTURE, id); }

// File names and records.

bool IGrTextureNameIsSafe(const wchar_t* name) {
    if (!name || !name[0])
        return false;
    // An archive file id is not a path, so the path rules below do not apply to it.
    if (ExtractArchiveFileId(name))
        return true;
    if (name[0] == L'\\' || name[0] == L'/')
        return false;
    // No drive, no alternate stream, no component of only dots and spaces
    // (Windows reads "..", ". ." and "..." as steps up or in place).
    const wchar_t* part = name;
    for (const wchar_t* p = name;; ++p) {
        if (*p == L':')
            return false;
        if (*p == L'\\' || *p == L'/' || !*p) {
            // Components shorter than two characters pass, so "art\.\x" is accepted while
            // "art\..\x" is refused. "a..b" passes because of its letters.
            bool dotsOnly = p - part >= 2;
            for (const wchar_t* q = part; q < p && dotsOnly; ++q)
                dotsOnly = *q == L'.' || *q == L' ';
            if (dotsOnly)
                return false;
            // The end is tested after the component before it, so a name ending in ".." is refused
            // as well.
            if (!*p)
                return true;
            part = p + 1;
        }
    }
}

// The record keeps its own copy of the name. The file is not opened here, and the caller links the
// record into the cache.
CIGrTextureFile* IGrTextureFileCreate(const wchar_t* name, uint32_t mipKey, uint32_t stamp, CIGrTextureData* data) {
    auto* record = new CIGrTextureFile;
    record->name = StrDup(name);
    record->mipKey = mipKey;
    record->stamp = stamp;
    record->file = nullptr;
    record->data = data;
    record->waitLogged = false;
    return record;
}

// Null is allowed, and a file still open is closed, so a record can be destroyed in the middle of
// its load.
void IGrTextureFileDestroy(CIGrTextureFile* record) {
    if (!record)
        return;
    if (record->file)
        HandleClose(record->file);
    MemFree(record->name);
    delete record;  // its links leave the cache and the pending list
}

// The lookup compares names without case, so StrHash has to give one value for names that differ
// only in case.
uint32_t IGrTextureFileHash(const wchar_t* name, uint32_t mipKey) { return StrHash(name) ^ mipKey; }

// The key and hash are set even when nothing is found, so the caller can file a new record under
// them.
CIGrTextureFile* IGrTextureFileFind(THashTable<CIGrTextureFile>* cache, const wchar_t* name, uint32_t flags,
                                    uint32_t* mipKey, uint32_t* hash) {
    const uint32_t key = (flags & GR_TEXTURE_SINGLE_LEVEL) ? 0 : 1;
    *mipKey = key;
    *hash = IGrTextureFileHash(name, key);
    return cache->Find(*hash, [&](const CIGrTextureFile* r) { return r->mipKey == key && !StrCmpI(r->name, name); });
}

// Takes the record over: it is destroyed when nothing is pending, else kept in the slot, which
// must be empty or the old record would leak.
void IGrTextureFileKeep(CIGrTextureFile* record, bool pending, CIGrTextureFile** slot) {
    if (!pending) {
        IGrTextureFileDestroy(record);
        return;
    }
    ASSERT_TEXT(!*slot, "!m_file");
    *slot = record;
}

// The live count is tested first because an unsigned 0 would wrap.
void IGrTextureDataEnd(void* bits, CIGrTextureFile* file, uint32_t* liveCount, const char* countName) {
    MemFree(bits);
    IGrTextureFileDestroy(file);
    if (ALWAYS_TEXT(*liveCount, countName))
        --*liveCount;
}

// Tells two refusals apart: 2 x 8 sets tooSmall, while 6 x 8 fails with it clear, since 6 & 5 is
// 4. The sides need not be equal; 4 x 256 passes.
bool IGrTextureDimsUsable(Coord2u dims, bool* tooSmall) {
    auto powerOfTwo = [](uint32_t v) { return v && !(v & (v - 1)); };
    *tooSmall = dims.x < 4 || dims.y < 4;
    return !*tooSmall && powerOfTwo(dims.x) && powerOfTwo(dims.y);
}

// A render target never has a memory copy, so for it missing bits do not mean missing contents.
bool IGrTextureShowsPlaceholder(const void* bits, uint32_t flags) {
    return !bits && !(flags & DDI_TEXTURE_RENDER_TARGET);
}

void IGrTextureDescribe(bool placeholder, Coord2u dims, uint32_t levels, Coord2u* outDims, uint32_t* outLevels) {
    *outDims = placeholder ? Coord2u{4, 4} : dims;
    *outLevels = placeholder ? 1 : levels;
}

// The result is either the caller's buffer or the record's own name, so it must not outlive
// either. File id 0x1234 reads "0x001234".
const wchar_t* IGrTextureFileDisplayName(const CIGrTextureFile* record, wchar_t* buffer, unsigned chars) {
    if (uint32_t fileId = ExtractArchiveFileId(record->name)) {
        StrPrintf(buffer, chars, L"%#08x", fileId);
        return buffer;
    }
    return record->name;
}

void IGrTextureFileLog(const char* format, const CIGrTextureFile* record) {
    // The format must fit 127 characters and hold one %s. An id takes at most ten characters, so
    // 16 are enough for the buffer.
    wchar_t wide[128], buffer[16];
    StrPrintf(wide, 128, L"%S", format);
    LogMsg(LOG_WARNING, wide, IGrTextureFileDisplayName(record, buffer, 16));
}

const uint8_t* IGrTexturePlaceholderBlock() { return s_placeholderBlock; }

// Plain names are resolved against the program folder, so the current directory has no influence.
// Null covers a refused name, a failed path and a missing file alike.
HFile IGrOpenDataFile(const wchar_t* name) {
    if (!IGrTextureNameIsSafe(name))
        return nullptr;
    if (ExtractArchiveFileId(name))
        return FileOpenPath(name, FILE_OPEN_READ, nullptr);
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    if (!PathGetProgramDir(dir, MAX_PATH) || !PathGetFullRelative(path, name, MAX_PATH, dir))
        return nullptr;
    return FileOpenPath(path, FILE_OPEN_READ, nullptr);
}

bool IGrTextureFileOpen(CIGrTextureFile* record) {
    record->file = IGrOpenDataFile(record->name);
    return record->file != nullptr;
}

// Opens the file if needed and locks its contents. bytes and count are set only with
// GR_TEXTURE_FILE_LOCKED, after which the caller owes a call to IGrTextureFileFinish with the same
// bytes.
GrTextureFileState IGrTextureFileLock(CIGrTextureFile* record, GrTextureFileList* pending, bool wait, bool openOnly,
                                      uint32_t* bytesRead, const void** bytes, uint32_t* count) {
    if (!record->file) {
        if (!IGrTextureFileOpen(record)) {
            if (ExtractArchiveFileId(record->name)) {
                // Not downloaded yet: tried again at the next poll.  Said
                // once, since a file the archive never gets leaves its
                // art undrawn with no other trace.
                if (!record->waitLogged)
                    IGrTextureFileLog("Texture '%s' is not in the archive yet; waiting for it", record);
                record->waitLogged = true;
                return GR_TEXTURE_FILE_WAIT;
            }
            // A missing file outside the archive is final, so it leaves the pending list.
            record->pendingLink.Unlink();
            return GR_TEXTURE_FILE_MISSING;
        }
        pending->LinkTail(record);
    }
    // With openOnly the open file just waits its turn. With wait set, readiness is not asked for
    // and FileLock is called at once.
    if (openOnly || (!wait && !FileIsReady(record->file)))
        return GR_TEXTURE_FILE_WAIT;
    *count = 0;
    *bytes = FileLock(record->file, count);
    if (bytesRead)
        *bytesRead += *count;
    return GR_TEXTURE_FILE_LOCKED;
}

// Unlocking comes before closing, as it needs the open handle. The record itself lives on.
void IGrTextureFileFinish(CIGrTextureFile* record, const void* bytes) {
    FileUnlock(record->file, bytes);
    HandleClose(record->file);
    record->file = nullptr;
    record->pendingLink.Unlink();
}

// The budget is tested before each file: after one of 40 KB a second of 40 KB is still loaded, and
// then the loop ends at 80 KB.
void IGrTextureFilePoll(GrTextureFileList* pending, uint32_t frame, GrTextureFileLoadProc load) {
    uint32_t bytes = 0;
    while (bytes < POLL_BYTES) {
        CIGrTextureFile* record = pending->Head();
        // The unsigned difference stays right when the frame counter wraps: stamp 0xFFFFFFFB and
        // frame 5 are 10 apart.
        if (!record || frame - record->stamp < POLL_INTERVAL)
            break;
        // Stamped and moved to the tail before the load, which may unlink or destroy the record,
        // so it is not touched afterwards. The new stamp also ends the loop once the list has come
        // round to a record seen this frame.
        record->stamp = frame;
        pending->LinkTail(record);
        load(record, false, &bytes);
    }
}
