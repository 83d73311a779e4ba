// Texture internals shared by the graphics core's modules and the back end:
// the owner behind a texture handle, the texture data interface, the 2D and
// cube data objects, the per-frame and per-flush steps the device runs and
// the routines through which a back end reads texture data by id.
//
// A handle names an owner (CIGrTexture); the owner holds one reference on
// its data (CIGrTextureData, a numbered device object of id type 10).  Read-
// only openings of one data share one owner; modifiable ones get an owner
// each, and a modification through an owner whose data is shared first gives
// it a copy (IGrTextureMakeUnique).
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

class CIGrTexture;
class CIGrTextureData;
class CIGrTexture2dData;
class CIGrTextureMod;

typedef void (*GrTextureReleaseProc)(CIGrTexture* texture, void* param);

// The owner.  Destroyed with its last handle or reference: the release
// callback runs first, then the owner leaves its data.
class CIGrTexture : public CHandleObject {
public:
    CIGrTexture() = default;
    ~CIGrTexture() override;

    CIGrTextureData*     m_data = nullptr;
    GrTextureReleaseProc m_releaseProc = nullptr;
    void*                m_releaseParam = nullptr;
};

// The texture data interface, in the order of its slots.
class CIGrTextureData : public CIGrIdObject {
public:
    CIGrTextureData() : CIGrIdObject(DDI_ID_TEXTURE) {}
    ~CIGrTextureData() override = default;

    // One reference per owner; a data without GR_TEXTURE_ENABLE_MODIFICATION
    // has at most one owner, its read-only one.
    void AttachOwner(CIGrTexture* owner, bool readOnly);
    void DetachOwner(CIGrTexture* owner);
    // The device holds the texture: free the core-side bits when allowed.
    virtual void DropBits() = 0;
    // A new data with the same contents (copy on write).
    virtual CIGrTextureData* CloneData(uint32_t flags) = 0;
    // A pending file load and pending modifications, now.
    virtual void FinishLoad() = 0;
    // What the device creates: clears the released mark.
    virtual void Describe(Coord2u* dims, uint32_t* levels, uint32_t* flags) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual GrFormat GetFormat() = 0;
    // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE (the id type stays m_type).
    virtual uint32_t GetType() = 0;
    virtual bool IsLoaded() = 0;
    // Whether a modification may change this data in place.
    virtual bool IsUnique() = 0;
    // Writes the image as a file chosen by the name's extension.
    virtual bool Save(const wchar_t* filename) = 0;
    // The last owner went; the data may live on in other references.
    virtual void LastOwnerDetached() {}

    uint32_t     m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
};

// Owners and handles.
CIGrTexture* IGrTextureOwnerCreate(CIGrTextureData* data, bool readOnly);
// The owner behind a handle (key "grtx"); null after the assertion `nullText`.
CIGrTexture* IGrTextureFromHandle(const HandleRecord* texture, const char* nullText = "texturePtr");
// A handle of the type name on the owner (one more reference).
HandleRecord* IGrTextureHandleCreate(CIGrTexture* owner, const char* typeName);
DdiId    IGrTextureGetId(CIGrTexture* texture);
uint32_t IGrTextureGetType(CIGrTexture* texture);
bool     IGrTextureIsLoaded(CIGrTexture* texture);
void     IGrTextureFinishLoad(CIGrTexture* texture);
// Copy on write before a modification.
void     IGrTextureMakeUnique(CIGrTexture* texture);
// Copies made by IGrTextureMakeUnique so far: holders of device ids compare it.
uint32_t IGrTextureGetCopyCount();
void     IGrTextureSetReleaseCallback(CIGrTexture* texture, GrTextureReleaseProc proc, void* param);

// As GrTextureCreate, without a handle: an owner with one reference for the
// caller, or null.
CIGrTexture* IGrTextureCreate(uint8_t** bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags);

// Run by the device: at the end of every frame (the file poll and the
// modification replay, then the budget reset, then the cube loads) and in
// every flush before the queues are sent (the dirty rectangles).
void IGrTextureFrame();
void IGrTextureResetBudget();
void IGrTextureSendUpdates();
void IGrTextureCubeUpdateLoads();

// Texture file names from data: an archive id, or a relative name without
// drive, leading slash or "..".
bool IGrTextureNameIsSafe(const wchar_t* name);
// Opens a file named by data for reading: archive content by id, or a name
// under the program folder that IGrTextureNameIsSafe accepts; null otherwise.
HFile IGrOpenDataFile(const wchar_t* name);

// Upcalls of the back end (each takes a texture id of id type 10).
void     DdiTextureTransferred(DdiId id);
void     DdiTextureGetInfo(DdiId id, Coord2u* dims, uint32_t* levels, uint32_t* flags);
// The n-th format the device may try for the texture (0: its own); false
// beyond the end of the list.
bool     DdiTextureGetFormat(DdiId id, uint32_t n, GrFormat* format, uint32_t* bitsPerPixel);
uint32_t DdiTextureGetType(DdiId id);
bool     IGrTextureIdValid(DdiId id);
// One whole level into device memory (the placeholder block for a texture
// without bits).
void     DdiTextureBlt(DdiId id, uint8_t* dest, GrFormat destFormat, uint32_t destPitch, uint32_t level);
// A rectangle of level-0 pixels into `levels` device levels.
void     DdiTextureBltRect(DdiId id, uint8_t* const* destLevels, GrFormat destFormat, Coord2u destPos,
                           Coord2u destDims, const uint32_t* destPitches, const ImgBltRect* sourceRect,
                           uint32_t levels);
void     DdiTextureCubeBlt(DdiId id, uint32_t face, uint8_t* dest, GrFormat destFormat, uint32_t destPitch,
                           uint32_t level);

// Normalised creation flags: 0x1 cleared; cursor and render target add
// single level; single level adds 0x10; modification adds blit source.
uint32_t IGrTextureNormaliseFlags(uint32_t flags);
// Levels of a chain by the flags: the request with FORCE_MIP_LEVELS, 1 with
// SINGLE_LEVEL, else the full chain.
uint32_t IGrTextureCalcLevels(uint32_t flags, Coord2u dims, uint32_t requested);

// A texture file record: one per file name and mip choice in a file cache
// (2D or cube), on its cache's pending list until its file is decoded.
// The poll looks at the oldest record at most every 10 frames and decodes
// about 64 KB of files a frame.
struct CIGrTextureFile {
    CHashLink        hashLink;
    CBaseLink        pendingLink;
    wchar_t*         name;
    uint32_t         mipKey;   // 1 with a mip chain
    uint32_t         stamp;    // poll frame when created or last looked at
    HFile            file;     // while reading
    CIGrTextureData* data;     // no reference
    bool             waitLogged;  // said once that the archive lacks the file

    bool IsPending() const { return pendingLink.IsLinked(); }
};
typedef TList<CIGrTextureFile> GrTextureFileList;

CIGrTextureFile* IGrTextureFileCreate(const wchar_t* name, uint32_t mipKey, uint32_t stamp, CIGrTextureData* data);
void             IGrTextureFileDestroy(CIGrTextureFile* record);
// The key of a name and mip choice in a file cache.
uint32_t         IGrTextureFileHash(const wchar_t* name, uint32_t mipKey);
// The cache's record of a name with the flags' mip choice, or null; *mipKey
// and *hash are what a new record is made and added with.
CIGrTextureFile* IGrTextureFileFind(THashTable<CIGrTextureFile>* cache, const wchar_t* name, uint32_t flags,
                                    uint32_t* mipKey, uint32_t* hash);
// After a new record's first load step: a record still loading (`pending`)
// stays in the data's file slot, one done with goes.
void             IGrTextureFileKeep(CIGrTextureFile* record, bool pending, CIGrTextureFile** slot);
// A texture data's end, alike for 2D and cube: its image block freed, its
// file record gone, one fewer counted live (checked under countName).
void             IGrTextureDataEnd(void* bits, CIGrTextureFile* file, uint32_t* liveCount, const char* countName);
// The checks every texture kind makes of its dimensions: false when a side
// has fewer than 4 texels (*tooSmall) or is not a power of two.
bool             IGrTextureDimsUsable(Coord2u dims, bool* tooSmall);
// What a texture data without its image yet describes: the 4 x 4 DXT1
// placeholder, unless it is a render target, whose image is the device's.
bool             IGrTextureShowsPlaceholder(const void* bits, uint32_t flags);
void             IGrTextureDescribe(bool placeholder, Coord2u dims, uint32_t levels, Coord2u* outDims,
                                    uint32_t* outLevels);
// The name as logs show it: "%#08x" of an archive id, else the name.
const wchar_t*   IGrTextureFileDisplayName(const CIGrTextureFile* record, wchar_t* buffer, unsigned chars);
// Logs a message whose '%s' is the display name (severity 2).
void             IGrTextureFileLog(const char* format, const CIGrTextureFile* record);
// The placeholder's one DXT1 block: both colours equal, every index 3
// (transparent black).
const uint8_t*   IGrTexturePlaceholderBlock();
// Opens the record's file (a safe name only); false when it cannot be opened.
bool             IGrTextureFileOpen(CIGrTextureFile* record);
// The file part of a load step of a pending record.  WAIT: not open or not
// ready yet (a file not downloaded yet stays pending); MISSING: it cannot be
// opened and has left the pending list; LOCKED: *bytes and *count hold its
// data, counted into *bytesRead, until IGrTextureFileFinish.  A file opened
// here joins the tail of `pending`; openOnly stops after the opening.
enum GrTextureFileState { GR_TEXTURE_FILE_WAIT, GR_TEXTURE_FILE_MISSING, GR_TEXTURE_FILE_LOCKED };
GrTextureFileState IGrTextureFileLock(CIGrTextureFile* record, GrTextureFileList* pending, bool wait, bool openOnly,
                                      uint32_t* bytesRead, const void** bytes, uint32_t* count);
// Unlocks and closes a locked file; the record leaves the pending list.
void             IGrTextureFileFinish(CIGrTextureFile* record, const void* bytes);
// One poll of a pending list: the oldest records polled at least 10 frames
// ago are loaded without waiting until `budget` bytes have been decoded.
typedef bool (*GrTextureFileLoadProc)(CIGrTextureFile* record, bool wait, uint32_t* bytesRead);
void             IGrTextureFilePoll(GrTextureFileList* pending, uint32_t frame, GrTextureFileLoadProc load);

// A data's place on the update and modified lists.
struct GrTextureListNode {
    CBaseLink          link;
    CIGrTexture2dData* data;
};
typedef TList<GrTextureListNode> GrTextureDataList;

// A data's part in the modifications it takes part in (as target or source).
struct GrTextureModLink {
    CIGrTexture2dData* data = nullptr;
    CIGrTextureMod*    prev = nullptr;
    CIGrTextureMod*    next = nullptr;
};

// Two-dimensional texture data.
class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    void DropBits() override;
    CIGrTextureData* CloneData(uint32_t flags) override;
    void FinishLoad() override;
    void Describe(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFlags() override { return m_flags; }
    GrFormat GetFormat() override;
    uint32_t GetType() override { return DDI_TEXTURE_2D; }
    bool IsLoaded() override { return m_ready && !m_modHead; }
    bool IsUnique() override;
    bool Save(const wchar_t* filename) override;
    void LastOwnerDetached() override;

    // "Texture '%s' dimensions too small" / "... not a power of two", or null.
    static const char* CheckDimsError(Coord2u dims);
    // Sets the image (no image yet); answers whether an offered block was
    // refused.  A refused block is copied; it is freed only when it is the
    // image library's own block of the levels given, else it stays the
    // caller's.
    bool SetBits(uint8_t** bits, GrFormat format, Coord2u dims, uint32_t levelsGiven, uint32_t levelsRequested,
                 bool transfer);
    // The devices drop their copies (once, until they read the data again).
    void MarkChanged();
    // A changed rectangle sent to the devices at the next flush.
    void AddDirtyRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
    void AddDirtyAll() { AddDirtyRect(0, 0, m_dims.x, m_dims.y); }
    // The file is read again (the bits were freed to the devices).
    void Reload(bool blocking);
    bool NeedsReload() const { return m_valid && !m_bits && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file; }
    // Level memory, format and dims; null memory (format none) without bits.
    uint8_t* GetLevel(uint32_t level, GrFormat* format, Coord2u* dims);
    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    // Installs the 4 x 4 placeholder after a failed load (not valid).
    void SetPlaceholder();
    // A new image for the format, dims and levels; false when refused.
    bool AllocBits(bool clear);

    // Executors of modifications (engine/gr/grtexmod.cpp).
    void ProcessAdjust(const float params[5]);
    void ProcessUnpack(uint32_t flag);
    void ProcessRemoveLevel(uint32_t notify);
    void ProcessCopy(CIGrTexture2dData& source);
    void ProcessBlt(CIGrTexture2dData& source, Coord2u destPos, const ImgBltRect& rect, uint32_t levelOffset,
                    uint32_t bltFlags);

    uint8_t**        m_bits = nullptr;
    Coord2u          m_dims = {0, 0};
    uint32_t         m_dirty[4] = {};   // left, top, right, bottom while on the update list
    CIGrTextureFile* m_file = nullptr;
    uint32_t         m_flags;
    GrFormat         m_format = GR_FORMATS;
    uint32_t         m_levels = 0;
    bool             m_ready = false;
    bool             m_released = false;
    bool             m_valid = true;
    CIGrTextureMod*  m_modHead = nullptr;
    CIGrTextureMod*  m_modTail = nullptr;
    GrTextureListNode m_modifiedNode;
    GrTextureListNode m_updateNode;
};

// Cube texture data.
class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags);
    ~CIGrTextureCubeData() override;

    void DropBits() override {}
    CIGrTextureData* CloneData(uint32_t flags) override;
    void FinishLoad() override {}
    void Describe(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFlags() override { return m_flags; }
    GrFormat GetFormat() override;
    uint32_t GetType() override { return DDI_TEXTURE_CUBE; }
    bool IsLoaded() override { return m_loaded; }
    bool IsUnique() override { return false; }
    bool Save(const wchar_t*) override { return false; }

    // "Cube texture '%s' dimensions too small" / "... not a power of two"
    // (faces must also be square), or null.
    static const char* CheckDimsError(Coord2u dims);
    bool SetBits(uint8_t*** bits, GrFormat format, Coord2u dims, uint32_t levelsGiven, uint32_t levelsWanted,
                 bool transfer);
    void SetPlaceholder();
    void MarkChanged();

    uint8_t***           m_bits = nullptr;
    Coord2u              m_dims = {0, 0};
    CIGrTextureFile*     m_file = nullptr;
    uint32_t             m_flags;
    GrFormat             m_format = GR_FORMATS;
    uint32_t             m_levels = 0;
    bool                 m_loaded = false;
    bool                 m_changed = false;
};

// Modifications (engine/gr/grtexmod.cpp).
// Replays a data's pending modifications in order; forced ignores the
// budget and first finishes the files and older modifications of the other
// textures that a record waits for.
void IGrTextureReplay(CIGrTexture2dData* data, bool forced);
// Queues a copy of the whole source into a new clone.
void IGrTextureQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);
// Drops pending modifications: every one the data takes part in (its
// destruction), or, when it lost its last owner, those that only it needs.
void IGrTextureDiscardMods(CIGrTexture2dData* data, bool all);
// The level removals at the head of a data's queue (its own, nothing queued
// before them): a file still to be decoded need not decode those levels.
// IGrTextureDropLevelRemovals takes the first `count` of them off unrun.
uint32_t IGrTextureLeadingLevelRemovals(CIGrTexture2dData* data);
void     IGrTextureDropLevelRemovals(CIGrTexture2dData* data, uint32_t count);
// The per-frame replay within the budget.
void IGrTextureReplayFrame();
bool IGrTextureBudgetExhausted();
void IGrTextureBudgetSpend(uint32_t cost);

// Diagnostics for tests.
uint32_t IGrTextureGetLiveCount();      // 2D data objects
uint32_t IGrTextureCubeGetLiveCount();  // cube data objects
uint32_t IGrTextureGetPendingFiles();   // 2D file records waiting for the poll
