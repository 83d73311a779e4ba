// Two-dimensional texture data: creation, the texture file cache with its
// lazy loading and reloading, copy on write, the changes the devices are
// told about, and the routines through which the back end reads the pixels.
//
// File bytes are untrusted: a file is decoded only after the image library's
// check accepted it and its dimensions passed ours, so a hostile header ends
// as the placeholder with a log line, never as a large allocation or an
// overrun.
#include "engine/gr/grtexint.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbltrect.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgsample.h"

#include <stddef.h>
#include <string.h>

namespace {

// Larger textures are refused: their chains do not reach the small levels
// within the library's level arrays, and no device of ours holds them.
constexpr uint32_t MAX_TEXTURE_DIM = 4096;

// Raised by the CIGrTexture2dData constructor; the destructor passes its address to
// IGrTextureDataEnd.
uint32_t s_textureCount;
// Advanced once per IGrTextureFrame. A new file record is created with the current value, and the
// poll of the pending list is given the same counter.
uint32_t s_pollFrame;
// Records are found here by file name and flags. Being cached and being pending are separate:
// IsUnique can take a record out of this table while its load is still running.
THashTable<CIGrTextureFile> s_fileCache(offsetof(CIGrTextureFile, hashLink));
// Records with a load still to finish. GrTextureCreateFromFile links a new record, and Reload
// links it again when dropped pixels must be read back.
GrTextureFileList s_filePending(offsetof(CIGrTextureFile, pendingLink));
// One node per texture with a dirty rectangle not yet sent, so several changes between two flushes
// go out as one update.
GrTextureDataList s_updateList(offsetof(GrTextureListNode, link));


// Checked downcast: data of another type gives null even where the assertion does not stop the
// program, so callers must test the result.
CIGrTexture2dData* Data2d(CIGrTextureData* data) {
    ASSERT_TEXT(data && data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    return data && data->GetType() == DDI_TEXTURE_2D ? static_cast<CIGrTexture2dData*>(data) : nullptr;
}

// How many of `removals` level removals a texture of these flags would
// take from a file's image before decoding it gives the same image: the
// file holds the whole chain the texture keeps (nothing is generated), and
// each removal is one the texture would make (more than one level left,
// neither side at the format's block size).  *kept: the dims left.
uint32_t RemovalsBeforeDecode(uint32_t flags, GrFormat format, Coord2u dims, uint32_t levels, uint32_t removals,
                              Coord2u* kept) {
    *kept = dims;
    // An early 0 leaves *kept at the full dims. Cursors are excluded because SetBits checks the
    // decoded size against the fixed cursor size, and a halved image would fail that check.
    if (!removals || (flags & GR_TEXTURE_CURSOR) || levels != ImgCalcLevelCount(dims) ||
        IGrTextureCalcLevels(flags, dims, levels) != levels)
        return 0;
    // With DXT1 (4x4 blocks), 256x64, enough levels and 5 removals asked: 128x32, 64x16, 32x8,
    // 16x4, then the height equals the block's and the loop stops with 4 taken. The fifth removal
    // stays with the texture.
    const Coord2u block = ImgFmtGetBlockDims(format);
    uint32_t      taken = 0;
    while (taken < removals && levels - taken > 1 && dims.x != block.x && dims.y != block.y) {
        dims = {dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1};
        ++taken;
    }
    *kept = dims;
    return taken;
}

// A decoded file image: the library's block of the file's format (P 8 is
// converted to ARGB 8888), or null with the message of the refusal.  Up to
// `removals` level removals queued on the texture (of these flags) are made
// by not decoding those levels when the format can read from a later level;
// *removed says how many.
uint8_t** DecodeFile(const uint8_t* bytes, uint32_t count, GrFormat* format, Coord2u* dims, uint32_t* levels,
                     const char** error, uint32_t flags = 0, uint32_t removals = 0, uint32_t* removed = nullptr) {
    if (removed)
        *removed = 0;
    const ImgFileCodec* codec = ImgFileFindCodec(bytes, count, format, dims, levels);
    if (!codec) {
        *error = "Texture '%s' format unrecognized";
        return nullptr;
    }
    // The assignment inside the test leaves *error null when the dimensions pass, and otherwise
    // holds the message to return.
    if ((*error = CIGrTexture2dData::CheckDimsError(*dims)))
        return nullptr;
    Coord2u        kept = *dims;
    // P8 files always decode every level, because their pixels take the separate conversion path
    // below.
    const uint32_t skip = codec->readFrom && *format != GR_FORMAT_P8
                              ? RemovalsBeforeDecode(flags, *format, *dims, *levels, removals, &kept)
                              : 0;
    // The out parameters change only once the smaller block exists: readFrom needs the file's own
    // dims and level count. A 1024x1024 file with 11 levels and a skip of 2 gives a 256x256 block
    // of 9 levels. If the allocation fails, control falls through to a full decode with *removed
    // still 0.
    if (skip) {
        const Coord2u  whole = *dims;
        const uint32_t wholeLevels = *levels;
        uint8_t**      bits = ImgMemAlloc(*format, kept, wholeLevels - skip, nullptr);
        if (bits) {
            codec->readFrom(bytes, count, *format, whole, wholeLevels, skip, bits);
            *dims = kept;
            *levels = wholeLevels - skip;
            if (removed)
                *removed = skip;
            return bits;
        }
    }
    // From here on every level is decoded. A failed allocation returns null with *error set, so
    // the caller gets either a block or a message.
    if (*format != GR_FORMAT_P8) {
        uint8_t** bits = ImgMemAlloc(*format, *dims, *levels, nullptr);
        if (bits)
            codec->read(bytes, count, *format, *dims, *levels, bits, nullptr);
        else
            *error = "Texture '%s' format unrecognized";
        return bits;
    }
    // The palette pointer comes out of the same allocation as the indexed pixels and is not freed
    // separately. The ARGB block is tried only if the indexed one was obtained.
    uint32_t* palette = nullptr;
    uint8_t** indexed = ImgMemAlloc(GR_FORMAT_P8, *dims, *levels, &palette);
    uint8_t** bits = indexed ? ImgMemAlloc(GR_FORMAT_ARGB8888, *dims, *levels, nullptr) : nullptr;
    if (bits) {
        codec->read(bytes, count, GR_FORMAT_P8, *dims, *levels, indexed, palette);
        // Converts all levels in one call. *format changes only afterwards, so it names the format
        // of the block that is returned.
        ImgBltLevels(bits, nullptr, GR_FORMAT_ARGB8888, nullptr, indexed, palette, GR_FORMAT_P8, nullptr, *dims,
                     *levels, 0, nullptr);
        *format = GR_FORMAT_ARGB8888;
    } else {
        *error = "Texture '%s' format unrecognized";
    }
    // The indexed block is only an intermediate, released whether or not the conversion took
    // place.
    MemFree(indexed);
    return bits;
}

// One load step of a 2D file record.  openOnly: the first step at
// creation, which only opens, so that a file is decoded by the poll or by
// a reader that needs it.
bool LoadStep(CIGrTextureFile* record, bool wait, uint32_t* bytesRead, bool openOnly) {
    auto* data = static_cast<CIGrTexture2dData*>(record->data);
    // Nothing is left to do for a record that is not pending, so a step may be asked for without
    // testing first.
    if (!record->IsPending())
        return true;
    const void* bytes = nullptr;
    uint32_t count = 0;
    switch (IGrTextureFileLock(record, &s_filePending, wait, openOnly, bytesRead, &bytes, &count)) {
    // The texture is left as it is; a later poll or FinishLoad takes the step again.
    case GR_TEXTURE_FILE_WAIT:
        return true;
    // The only outcome that returns false. A file that was found but refused also ends as the
    // placeholder, yet returns true.
    case GR_TEXTURE_FILE_MISSING:
        IGrTextureFileLog("Texture '%s' file not found", record);
        data->SetPlaceholder();
        return false;
    case GR_TEXTURE_FILE_LOCKED:
        break;
    }
    GrFormat format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    const char* error = nullptr;
    // Levels the texture's first queued changes remove are never decoded.
    const bool modifiable = data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION;
    // Textures that cannot be modified and render targets ask for 0 removals, which makes
    // DecodeFile read the whole chain.
    const uint32_t removals = modifiable && !data->IsRenderTarget() ? IGrTextureLeadingLevelRemovals(data) : 0;
    uint32_t removed = 0;
    // A lock without bytes takes the same route as a refused file: null bits and a message.
    uint8_t** bits = bytes ? DecodeFile((const uint8_t*)bytes, count, &format, &dims, &levels, &error, data->m_flags,
                                        removals, &removed)
                           : (error = "Texture '%s' format unrecognized", nullptr);
    // Ends the use of the file bytes on success and refusal alike, so nothing below may read them.
    // The decoded pixels are in their own block.
    IGrTextureFileFinish(record, bytes);
    if (!bits) {
        IGrTextureFileLog(error, record);
        data->SetPlaceholder();
        return true;
    }
    // Must come before SetBits, which replays the queued changes at once: levels skipped while
    // decoding would otherwise be removed twice. With three removals queued and two made by the
    // decoder, one is left for the replay.
    IGrTextureDropLevelRemovals(data, removed);
    // The file's level count is both what is given and what is requested, and the block is handed
    // over, so it must not be touched after this call.
    data->SetBits(bits, format, dims, levels, levels, true);
    return true;
}

// Gives LoadStep the signature IGrTextureFilePoll calls, with openOnly off so that a poll may
// decode.
bool PollLoad(CIGrTextureFile* record, bool wait, uint32_t* bytesRead) {
    return LoadStep(record, wait, bytesRead, false);
}

// Texture creation common to the creators: argument checks, then data.
bool CheckCreateArgs(GrFormat format, Coord2u dims, uint32_t levels) {
    // The format must be in range before ImgFmtClassify is asked about it, hence the separate
    // early return.
    if (!ALWAYS_TEXT(format < GR_FORMATS, "format < GR_FORMATS"))
        return false;
    // The assertions name the broken rule; the return repeats the tests so that a bad call is
    // refused even where assertions do not stop it.
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTexture2dData::CheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
    ASSERT(levels);
    return !(ImgFmtClassify(format) & IMG_FMT_PALETTED) && !CIGrTexture2dData::CheckDimsError(dims) && levels;
}

// Textures without the cursor flag pass at any size. The refusal is logged here, so callers need
// not report it.
bool CursorDimsOk(uint32_t flags, Coord2u dims) {
    if (!(flags & GR_TEXTURE_CURSOR) || (dims.x == GR_TEXTURE_CURSOR_CX && dims.y == GR_TEXTURE_CURSOR_CY))
        return true;
    LogMsg(LOG_WARNING, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_CX, GR_TEXTURE_CURSOR_CY);
    return false;
}

// A texture data without image: blank textures and render targets.
HGrTexture CreateEmpty(GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    // The handle is created even when a cursor size is refused; only the set-up of format, size
    // and levels is skipped.
    auto* data = new CIGrTexture2dData(flags);
    if (CursorDimsOk(data->m_flags, dims)) {
        data->m_format = format;
        data->m_dims = dims;
        data->m_levels = IGrTextureCalcLevels(data->m_flags, dims, levels);
        // Ready although m_bits is still null: there is no load to wait for. Until pixels are
        // allocated, GetLevel reports none.
        data->m_ready = true;
        data->MarkChanged();
    }
    bool readOnly = !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION);
    return (HGrTexture)IGrTextureHandleCreate(IGrTextureOwnerCreate(data, readOnly), "HGrTexture");
}

}  // namespace

// The nodes point back to their data because the lists hold nodes, not textures;
// IGrTextureSendUpdates gets from node to texture this way.
CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : m_flags(IGrTextureNormaliseFlags(flags)) {
    m_modifiedNode.data = this;
    m_updateNode.data = this;
    ++s_textureCount;
}

// Queued changes are discarded first, while the pixels and the file record they may concern still
// exist.
CIGrTexture2dData::~CIGrTexture2dData() {
    IGrTextureDiscardMods(this, true);
    IGrTextureDataEnd(m_bits, m_file, &s_textureCount, "s_textureCount");
}

// Returns null for usable dims, otherwise a format string whose %s is left for the logger to fill
// with the file name. A side of 4096 passes and 8192 is refused.
const char* CIGrTexture2dData::CheckDimsError(Coord2u dims) {
    bool tooSmall;
    if (!IGrTextureDimsUsable(dims, &tooSmall))
        return tooSmall ? "Texture '%s' dimensions too small" : "Texture '%s' dimensions not a power of two";
    if (dims.x > MAX_TEXTURE_DIM || dims.y > MAX_TEXTURE_DIM)
        return "Texture '%s' dimensions too large";
    return nullptr;
}

// Only the queued changes go here; the pixels and the file record stay until the destructor.
void CIGrTexture2dData::LastOwnerDetached() {
    IGrTextureDiscardMods(this, false);
}

// Frees pixels that can be read again from the file. Queued changes, blit sources and modifiable
// textures rule this out, since they need the pixels in memory or may differ from the file.
void CIGrTexture2dData::DropBits() {
    ASSERT_TEXT(!m_modHead, "!m_modHead");
    ASSERT_TEXT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    ASSERT_TEXT(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    ASSERT_TEXT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERT_TEXT(m_file, "m_file");
    // Repeats the assertions and adds m_valid: after SetPlaceholder the pixels did not come from
    // the file, so they are kept.
    if (m_modHead || !(m_flags & DDI_TEXTURE_TRANSFER_DEVICE) ||
        (m_flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION)) || !m_file || !m_valid)
        return;
    // Format, dims and level count stay, so the texture can still be described; only the pixels
    // must come back through Reload.
    MemFree(m_bits);
    m_bits = nullptr;
}

CIGrTextureData* CIGrTexture2dData::CloneData(uint32_t flags) {
    ASSERT_TEXT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    auto* clone = new CIGrTexture2dData(flags);
    // A clone of a placeholder must count as one too, so the mark is carried over.
    clone->m_valid = m_valid;
    // A source that is still loading or has changes queued does not have its final pixels yet, so
    // the copy itself is queued on the clone. Otherwise the pixels are copied at once.
    if (m_modHead || !m_ready) {
        IGrTextureQueueCopy(clone, this);
        clone->MarkChanged();
    } else {
        clone->ProcessCopy(*this);
    }
    return clone;
}

// Brings the texture fully up to date and may block on the file. The order matters: dropped pixels
// are read back, a load still pending is completed, and only then are the queued changes replayed
// on the result.
void CIGrTexture2dData::FinishLoad() {
    if (NeedsReload())
        Reload(true);
    if (m_file && m_file->IsPending())
        LoadStep(m_file, true, nullptr, false);
    IGrTextureReplay(this, true);
}

void CIGrTexture2dData::Describe(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    // Queued level removals change the size and level count, so they are carried out before either
    // is reported.
    if (m_modHead || !m_ready || NeedsReload())
        FinishLoad();
    // Arms change reporting again: until the texture is described, MarkChanged and AddDirtyRect
    // return at once.
    m_released = false;
    *flags = m_flags;
    IGrTextureDescribe(IGrTextureShowsPlaceholder(m_bits, m_flags), m_dims, m_levels, dims, levels);
}

// Uses the same placeholder test as Describe, so the format agrees with the dims and levels
// reported there.
GrFormat CIGrTexture2dData::GetFormat() {
    return IGrTextureShowsPlaceholder(m_bits, m_flags) ? GR_FORMAT_DXT1 : m_format;
}

// More than a query: with at most one owner it also cuts the data off from its file name, so a
// later open of that name does not get this data. With several owners it changes nothing.
bool CIGrTexture2dData::IsUnique() {
    if (m_ownerCount > 1)
        return false;
    if (m_file) {
        if (m_file->IsPending()) {
            m_file->hashLink.Unlink();  // it finishes its load, but the name opens a new data
        } else {
            // With no load running the record has no further use. Clearing m_file also makes
            // DropBits refuse from now on, as the pixels could not be read back.
            IGrTextureFileDestroy(m_file);
            m_file = nullptr;
        }
    }
    return true;
}

// Writes the pixels as they stand, without finishing a load or replaying queued changes. Without
// pixels or a name it returns false.
bool CIGrTexture2dData::Save(const wchar_t* filename) {
    ASSERT_TEXT(m_bits, "m_bits");
    return m_bits && filename && GrImageSaveFile(filename, m_bits, nullptr, m_format, m_dims, m_levels);
}

// Stores the image and makes the texture ready. The result is true when a transfer was asked for
// but the block was not adopted.
bool CIGrTexture2dData::SetBits(uint8_t** bits, GrFormat format, Coord2u dims, uint32_t levelsGiven,
                                uint32_t levelsRequested, bool transfer) {
    if (!ALWAYS_TEXT(!m_bits, "!m_bits"))
        return transfer;
    // Only the library's own block may be freed or adopted; it is adopted
    // only when it holds the whole chain, since missing levels are
    // generated into it.
    bool own = bits && transfer && ImgMemValidate(bits, format, dims, levelsGiven, false);
    // A block of ours is freed on refusal because the texture keeps no pointer to it.
    if (!CursorDimsOk(m_flags, dims)) {
        if (own)
            MemFree(bits);
        return transfer;
    }
    // If the texture keeps 9 levels and a 256x256 image brings 1, the block is not adopted: a
    // 9-level block is allocated, level 0 copied, the old block freed and levels 1 to 8 generated.
    // Given too many levels, the image is also copied, with the surplus left out.
    uint32_t levels = IGrTextureCalcLevels(m_flags, dims, levelsRequested);
    bool accepted = own && levelsGiven == levels;
    if (levelsGiven > levels)
        levelsGiven = levels;
    bool rejected = transfer && !accepted;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (accepted) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        if (m_bits)
            ImgBltLevels(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, levelsGiven, 0,
                         nullptr);
        if (own)
            MemFree(bits);
    }
    // Runs after the copy because the missing levels are derived from those already in place.
    if (m_bits && levelsGiven < levels)
        ImgMipGenerate(m_bits, format, dims, nullptr, levelsGiven, levels);
    m_ready = true;
    MarkChanged();
    // Replayed last, when the pixels, dims and ready mark the queued changes work on are set.
    if (m_modHead)
        IGrTextureReplay(this, false);
    return rejected;
}

void CIGrTexture2dData::SetPlaceholder() {
    m_valid = false;
    uint8_t block[8];
    // Eight bytes are one DXT1 block, the whole 4x4 image. SetBits gets it without transfer, so
    // this stack copy is neither adopted nor freed.
    memcpy(block, IGrTexturePlaceholderBlock(), sizeof(block));
    uint8_t* level = block;
    SetBits(&level, GR_FORMAT_DXT1, {4, 4}, 1, 1, false);
}

// Overwrites m_bits without freeing it, so the texture must have no pixels when this is called.
// Format, dims and level count must already be set.
bool CIGrTexture2dData::AllocBits(bool clear) {
    m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
    if (m_bits && clear)
        for (uint32_t level = 0; level < m_levels; ++level)
            memset(m_bits[level], 0, ImgCalcFormatLevelSize(m_format, m_dims, level));
    return m_bits != nullptr;
}

// Reports a change of the whole texture by releasing its device id. m_released then suppresses
// further reports until Describe is called again.
void CIGrTexture2dData::MarkChanged() {
    if (m_released)
        return;
    m_released = true;
    // A dirty rectangle still waiting is covered by the full release, so it is taken off the
    // update list.
    m_updateNode.link.Unlink();
    IGrIdRelease(DDI_ID_TEXTURE, m_id);
}

void CIGrTexture2dData::AddDirtyRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    if (m_released)
        return;
    // m_dirty has meaning only while the node is linked, so the first rectangle is stored as it is
    // instead of being merged with old values.
    if (!m_updateNode.link.IsLinked()) {
        m_dirty[0] = left;
        m_dirty[1] = top;
        m_dirty[2] = right;
        m_dirty[3] = bottom;
        s_updateList.LinkTail(&m_updateNode);
        return;
    }
    // Grows one bounding box: 0,0,4,4 followed by 8,8,12,12 gives 0,0,12,12, which also covers
    // pixels neither change touched.
    m_dirty[0] = left < m_dirty[0] ? left : m_dirty[0];
    m_dirty[1] = top < m_dirty[1] ? top : m_dirty[1];
    m_dirty[2] = right > m_dirty[2] ? right : m_dirty[2];
    m_dirty[3] = bottom > m_dirty[3] ? bottom : m_dirty[3];
}

void CIGrTexture2dData::Reload(bool blocking) {
    if (!ALWAYS_TEXT(m_file, "m_file"))
        return;
    // While this is false, Describe finishes the load first and CloneData queues its copy.
    m_ready = false;
    // The test keeps a record already on the pending list from being linked a second time. Without
    // blocking, the poll picks it up.
    if (!m_file->IsPending())
        s_filePending.LinkTail(m_file);
    if (blocking && m_file->file)
        LoadStep(m_file, true, nullptr, false);
}

uint8_t* CIGrTexture2dData::GetLevel(uint32_t level, GrFormat* format, Coord2u* dims) {
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    // Starts the reload without waiting, so the device may be given no pixels for some frames.
    if (NeedsReload())
        Reload(false);
    // GR_FORMATS here means no format. The dims are those of the 4x4 placeholder, with sides 4, 2,
    // 1 and then 1 for every further level.
    if (!m_bits || IsRenderTarget()) {
        *format = GR_FORMATS;
        uint32_t side = level < 3 ? 4u >> level : 1u;
        *dims = {side, side};
        return nullptr;
    }
    if (!ALWAYS_TEXT(level < m_levels, "level < m_levels"))
        level = m_levels - 1;  // never outside the chain
    *format = m_format;
    *dims = {m_dims.x >> level ? m_dims.x >> level : 1, m_dims.y >> level ? m_dims.y >> level : 1};
    return m_bits[level];
}

// Creation.

CIGrTexture* IGrTextureCreate(uint8_t** bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    if (!ALWAYS(bits) || !CheckCreateArgs(format, dims, levels))
        return nullptr;
    auto* data = new CIGrTexture2dData(flags);
    data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    // The owner's read-only state follows the data's normalised flags, not the flags passed in.
    CIGrTexture* owner = IGrTextureOwnerCreate(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // This reference belongs to the caller, who must release it.
    owner->AddRef();
    return owner;
}

HGrTexture GrTextureCreate(uint8_t** bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    CIGrTexture* owner = IGrTextureCreate(bits, format, dims, levels, flags);
    if (!owner)
        return nullptr;
    // The handle is made before our reference is released, so the owner is held throughout.
    HGrTexture handle = (HGrTexture)IGrTextureHandleCreate(owner, "HGrTexture");
    owner->Release();
    return handle;
}

HGrTexture GrTextureCreateBlank(GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT_TEXT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS), "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    // Passes 1 as the level count because 0 is legal here and leaves the count to
    // IGrTextureCalcLevels; an explicit count needs GR_TEXTURE_FORCE_MIP_LEVELS.
    if (!CheckCreateArgs(format, dims, 1) || (levels && !(flags & GR_TEXTURE_FORCE_MIP_LEVELS)))
        return nullptr;
    return CreateEmpty(format, dims, levels, flags | GR_TEXTURE_ENABLE_MODIFICATION);
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool withAlpha) {
    return CreateEmpty(withAlpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, dims, 1, 0x10110);
}

HGrTexture GrTextureCreateRenderTargetFormat(Coord2u dims, GrFormat format, bool variant) {
    if (!ALWAYS_TEXT(format < GR_FORMATS, "format < GR_FORMATS"))
        return nullptr;
    return CreateEmpty(format, dims, 1, variant ? 0x10310 : 0x10110);
}

void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, GrFormat format) {
    CIGrTexture* owner = IGrTextureFromHandle(texture);
    if (!owner)
        return;
    ASSERT_TEXT(IGrTextureGetType(owner) == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    CIGrTexture2dData* data = Data2d(owner->m_data);
    ASSERT_TEXT(data && (data->GetFlags() & DDI_TEXTURE_RENDER_TARGET), "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    if (!data || !data->IsRenderTarget() || format >= GR_FORMATS)
        return;
    // Only the recorded size and format change, as a render target keeps no pixels in m_bits.
    data->m_dims = dims;
    data->m_format = format;
    // Released directly instead of through MarkChanged, which would do nothing while m_released is
    // set.
    IGrIdRelease(DDI_ID_TEXTURE, data->m_id);
}

HGrTexture GrTextureCreateFromFile(const wchar_t* filename, uint32_t flags) {
    ASSERT(filename);
    ASSERT_TEXT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    if (!filename || (flags & GR_TEXTURE_TRANSFER_OWNERSHIP))
        return nullptr;
    // Normalised before the lookup, so that the search and a newly created texture use the same
    // flags.
    flags = IGrTextureNormaliseFlags(flags);
    uint32_t mipKey, hash;
    CIGrTextureFile* record = IGrTextureFileFind(&s_fileCache, filename, flags, &mipKey, &hash);
    CIGrTexture2dData* data;
    bool created = !record;
    if (record) {
        data = static_cast<CIGrTexture2dData*>(record->data);
        // The data may be shared with a user that allowed its pixels to be dropped, while the new
        // one needs them in memory. NeedsReload is asked before the flag is cleared, and pixels
        // already dropped are queued for reading.
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            bool freed = data->NeedsReload();
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
            if (freed)
                data->Reload(false);
        }
        data->m_flags |= flags;
    } else {
        data = new CIGrTexture2dData(flags);
        record = IGrTextureFileCreate(filename, mipKey, s_pollFrame, data);
        s_fileCache.Add(record, hash);
        s_filePending.LinkTail(record);
    }
    // Read-only requests share a single owner. A modifiable request gets an owner of its own over
    // the same data, which is what IsUnique and CloneData later tell apart.
    CIGrTexture* owner = data->m_readOnlyTexture;
    if ((flags & GR_TEXTURE_ENABLE_MODIFICATION) || !owner)
        owner = IGrTextureOwnerCreate(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    HGrTexture handle = (HGrTexture)IGrTextureHandleCreate(owner, "HGrTexture");
    // Only the call that made the record takes the first step, and only after the handle exists,
    // so the data already has an owner if the file is missing.
    if (created)
        IGrTextureFileKeep(record, LoadStep(record, false, nullptr, true), &data->m_file);
    return handle;
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, Vec2 uv, uint32_t level) {
    CIGrTexture* owner = IGrTextureFromHandle(texture);
    if (!owner)
        return 255;
    CIGrTexture2dData* data = Data2d(owner->m_data);
    if (!data)
        return 255;
    // May block: the sample must come from the loaded file with all queued changes applied.
    data->FinishLoad();
    if (!data->m_bits)
        return 255;
    if (level >= data->m_levels)
        level = data->m_levels - 1;
    Coord2u dims = {data->m_dims.x >> level ? data->m_dims.x >> level : 1,
                    data->m_dims.y >> level ? data->m_dims.y >> level : 1};
    if (data->m_format == GR_FORMAT_DXT5)
        return ImgSample(data->m_bits[level], data->m_format, dims, uv);
    // Other formats: the block (or pixel) under uv converted to ARGB 8888.
    Coord2u block = ImgFmtGetBlockDims(data->m_format);
    float fx = uv.x < 0 ? 0 : uv.x > 1 ? 1 : uv.x, fy = uv.y < 0 ? 0 : uv.y > 1 ? 1 : uv.y;
    // Rounds to the nearest pixel: for a width of 64, u = 0.5 gives 0.5 * 63 + 0.5 = 32. The clamp
    // above keeps x and y inside the level.
    uint32_t x = (uint32_t)(fx * (float)(dims.x - 1) + 0.5f), y = (uint32_t)(fy * (float)(dims.y - 1) + 0.5f);
    // Moves to the block's corner: with 4x4 blocks, x = 34 gives bx = 32 and column 2 in the
    // converted block.
    uint32_t bx = x / block.x * block.x, by = y / block.y * block.y;
    // Sixteen entries hold one 4x4 block, the largest block size this conversion has room for.
    uint32_t argb[16] = {};
    uint8_t* dest = (uint8_t*)argb;
    ImgBltRect rect = {bx, by, bx + block.x, by + block.y};
    ImgBlt(&dest, nullptr, GR_FORMAT_ARGB8888, {0, 0}, block, nullptr, &data->m_bits[level], nullptr, data->m_format,
           rect, dims, nullptr, 1, 0, nullptr);
    return argb[(y - by) * block.x + (x - bx)] >> 24;
}

// Per frame and per flush.

void IGrTextureFrame() {
    // Advanced before the poll, so a record created earlier carries an older value. The replay
    // comes last and so sees textures whose files this poll decoded.
    ++s_pollFrame;
    IGrTextureFilePoll(&s_filePending, s_pollFrame, PollLoad);
    IGrTextureReplayFrame();
}

void IGrTextureSendUpdates() {
    while (GrTextureListNode* node = s_updateList.Head()) {
        CIGrTexture2dData* data = node->data;
        // Unlinked before sending, so a later AddDirtyRect starts a new rectangle, and so that the
        // loop reaches the end of the list.
        node->link.Unlink();
        IGrIdSendTextureUpdate(data->m_id, data->m_dirty[0], data->m_dirty[1], data->m_dirty[2], data->m_dirty[3]);
    }
}

uint32_t IGrTextureGetLiveCount() { return s_textureCount; }

// Walks the list, which includes textures being reloaded as well as those loading for the first
// time.
uint32_t IGrTextureGetPendingFiles() {
    uint32_t count = 0;
    for (CIGrTextureFile* r = s_filePending.Head(); r; r = s_filePending.Next(r))
        ++count;
    return count;
}

// Device side.

void DdiTextureBlt(DdiId id, uint8_t* dest, GrFormat destFormat, uint32_t destPitch, uint32_t level) {
    CIGrTexture2dData* data = Data2d(static_cast<CIGrTextureData*>(IGrIdDeref(DDI_ID_TEXTURE, id)));
    if (!data || data->IsRenderTarget())
        return;
    GrFormat format;
    Coord2u dims;
    const uint8_t* source = data->GetLevel(level, &format, &dims);
    // GetLevel has already set dims to the placeholder's size for this level, so only the pixels
    // and format are replaced.
    if (!source) {
        source = IGrTexturePlaceholderBlock();
        format = GR_FORMAT_DXT1;
    }
    ImgBltLevels(&dest, nullptr, destFormat, &destPitch, &source, nullptr, format, nullptr, dims, 1, 0, nullptr);
}

void DdiTextureBltRect(DdiId id, uint8_t* const* destLevels, GrFormat destFormat, Coord2u destPos, Coord2u destDims,
                       const uint32_t* destPitches, const ImgBltRect* sourceRect, uint32_t levels) {
    if (!IGrIdContains(DDI_ID_TEXTURE, id))
        return;
    CIGrTexture2dData* data = Data2d(static_cast<CIGrTextureData*>(IGrIdLookup(DDI_ID_TEXTURE, id)));
    if (!data)
        return;
    if (!ALWAYS_TEXT(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)"))
        return;
    // Waits for the pixels, unlike DdiTextureBlt, because no placeholder is drawn here: without
    // pixels the destination is left untouched.
    if (data->NeedsReload())
        data->Reload(true);
    if (!data->m_bits || !levels)
        return;
    // Destination levels beyond the texture's own chain are not written.
    if (levels > data->m_levels)
        levels = data->m_levels;
    ImgBlt(destLevels, nullptr, destFormat, destPos, destDims, destPitches, data->m_bits, nullptr, data->m_format,
           *sourceRect, data->m_dims, nullptr, levels, 0, nullptr);
}
