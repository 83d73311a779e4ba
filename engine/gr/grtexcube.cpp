// Cube textures: from memory, or from a DDS cube file loaded in the
// background; the placeholder until then; the face blit for the device.
#include "engine/gr/grtexint.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <stddef.h>
#include <string.h>

namespace {

constexpr uint32_t MAX_CUBE_DIM = 4096;

// Raised by the cube constructor; the destructor passes its address to IGrTextureDataEnd.
uint32_t s_textureCubeCount;
// The cube loader's own poll counter, advanced by IGrTextureCubeUpdateLoads independently of the
// one for 2D textures.
uint32_t s_loadCounter;
// Cubes have a cache and a pending list of their own, which is why record->data can be cast to
// cube data without a type test.
THashTable<CIGrTextureFile> s_cubeFiles(offsetof(CIGrTextureFile, hashLink));
GrTextureFileList s_cubePending(offsetof(CIGrTextureFile, pendingLink));

// The message must contain one %s for the file name. The texture must not have pixels yet, since
// SetPlaceholder refuses to replace them.
void Fail(CIGrTextureFile* record, const char* format) {
    IGrTextureFileLog(format, record);
    static_cast<CIGrTextureCubeData*>(record->data)->SetPlaceholder();
}

// A decoded cube file, or null with the message of the refusal.  The
// dimensions are checked before anything is allocated.
uint8_t*** DecodeCube(const uint8_t* bytes, uint32_t count, GrFormat* format, Coord2u* dims, uint32_t* levels,
                      const char** error) {
    uint32_t kind = IMG_DDS_PLAIN;
    // Missing bytes are refused here too, so LoadStep need not test them. A valid DDS file that
    // holds a plain image is also refused: only the cube kind goes on.
    if (!bytes || !ImgDdsCheckKind(bytes, count, format, dims, levels, &kind) || kind != IMG_DDS_CUBE) {
        *error = "Cube texture '%s' format unrecognized";
        return nullptr;
    }
    // *error becomes null when the dimensions pass, so a message is left only on refusal.
    if ((*error = CIGrTextureCubeData::CheckDimsError(*dims)))
        return nullptr;
    uint8_t*** bits = ImgMemAllocCube(*format, *dims, *levels);
    if (!bits) {
        *error = "Cube texture '%s' format unrecognized";
        return nullptr;
    }
    // The reader gets the same format, dims and level count the block was allocated with; these
    // must not change between the two calls.
    ImgDdsReadCube(bytes, count, *format, *dims, *levels, bits);
    return bits;
}

// The openOnly argument is false below, so unlike the 2D loader even the first step at creation
// may go on to decode.
bool LoadStep(CIGrTextureFile* record, bool wait, uint32_t* bytesRead) {
    if (!record->IsPending())
        return true;
    const void* bytes = nullptr;
    uint32_t count = 0;
    switch (IGrTextureFileLock(record, &s_cubePending, wait, false, bytesRead, &bytes, &count)) {
    // Nothing has changed yet, and the record is stepped again by a later poll or by Describe.
    case GR_TEXTURE_FILE_WAIT:
        return true;
    case GR_TEXTURE_FILE_MISSING:
        Fail(record, "Cube texture '%s' file not found");
        // False is returned only for a missing file; a refused one returns true below after the
        // same fall back to the placeholder.
        return false;
    case GR_TEXTURE_FILE_LOCKED:
        break;
    }
    GrFormat format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    const char* error = nullptr;
    uint8_t*** bits = DecodeCube((const uint8_t*)bytes, count, &format, &dims, &levels, &error);
    // Ends the use of the file bytes for both outcomes. The decoded faces are in their own block
    // and stay valid.
    IGrTextureFileFinish(record, bytes);
    if (!bits) {
        Fail(record, error);
        return true;
    }
    // A file with fewer levels than the texture's chain is copied (its block
    // freed) and the missing levels are generated: the file decides that,
    // not the program.
    static_cast<CIGrTextureCubeData*>(record->data)->SetBits(bits, format, dims, levels, levels, true);
    return true;
}

// Each side stops at 1: an 8x8 face at level 4 would shift to 0 and is reported as 1x1.
Coord2u LevelDims(Coord2u dims, uint32_t level) {
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

}  // namespace

CIGrTextureCubeData::CIGrTextureCubeData(uint32_t flags) : m_flags(IGrTextureNormaliseFlags(flags)) {
    ++s_textureCubeCount;
}

// No queued changes to discard, unlike the 2D destructor, as a cube is never modified after
// loading.
CIGrTextureCubeData::~CIGrTextureCubeData() {
    IGrTextureDataEnd(m_bits, m_file, &s_textureCubeCount, "s_textureCubeCount");
}

const char* CIGrTextureCubeData::CheckDimsError(Coord2u dims) {
    bool tooSmall;
    if (!IGrTextureDimsUsable(dims, &tooSmall))
        return tooSmall ? "Cube texture '%s' dimensions too small" : "Cube texture '%s' dimensions not a power of two";
    // Squareness is tested before the size limit, so comparing the width alone is enough there.
    if (dims.x != dims.y)
        return "Cube texture '%s' faces not square";
    if (dims.x > MAX_CUBE_DIM)
        return "Cube texture '%s' dimensions too large";
    return nullptr;
}

// Cloning serves modification, and both creators refuse the modification flag and make read-only
// owners, so a call here is a caller's error.
CIGrTextureData* CIGrTextureCubeData::CloneData(uint32_t) {
    ASSERT_TEXT(0, "0");
    return nullptr;
}

void CIGrTextureCubeData::Describe(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    // Waits for the file only if nothing has been stored yet, so that the size reported is the
    // file's own. Once m_loaded is set, even by the placeholder, no further load is tried.
    if (!m_loaded && m_file && m_file->file && !m_bits)
        LoadStep(m_file, true, nullptr);
    // Lets the next MarkChanged report again; between two calls of Describe at most one change is
    // reported.
    m_changed = false;
    *flags = m_flags;
    IGrTextureDescribe(IGrTextureShowsPlaceholder(m_bits, m_flags), m_dims, m_levels, dims, levels);
}

// The same test as in Describe, so that format and dims always describe the same image.
GrFormat CIGrTextureCubeData::GetFormat() {
    return IGrTextureShowsPlaceholder(m_bits, m_flags) ? GR_FORMAT_DXT1 : m_format;
}

bool CIGrTextureCubeData::SetBits(uint8_t*** bits, GrFormat format, Coord2u dims, uint32_t levelsGiven,
                                  uint32_t levelsWanted, bool transfer) {
    // Pixels are set only once. A second call leaves the texture as it is and returns true if a
    // transfer was asked for.
    if (!ALWAYS_TEXT(!m_bits, "!m_bits"))
        return transfer;
    // As for 2D data: only the library's own block is adopted (when it
    // holds the whole chain; a cube never changes its levels later) or freed.
    bool own = bits && transfer && ImgMemValidateCube(bits, format, dims, levelsGiven);
    uint32_t levels = IGrTextureCalcLevels(m_flags, dims, levelsWanted);
    // More levels than needed are accepted, where 2D data demands the exact number: a 9-level
    // block for a texture that keeps 1 is adopted whole, with m_levels 1 and the rest unused.
    bool accepted = own && levelsGiven >= levels;
    bool rejected = transfer && !accepted;
    // Clamped only after the test above, which needs the real count; the copy must not write
    // beyond the new block's levels.
    if (levelsGiven > levels)
        levelsGiven = levels;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (accepted) {
        m_bits = bits;
    } else if (bits && !(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
        m_bits = ImgMemAllocCube(format, dims, levels);
        // Testing m_bits in the loop condition skips the copy when the allocation failed.
        for (uint32_t face = 0; m_bits && face < IMG_CUBE_FACES; ++face)
            ImgBltLevels(m_bits[face], nullptr, format, nullptr, bits[face], nullptr, format, nullptr, dims,
                         levelsGiven, 0, nullptr);
        if (own)
            MemFree(bits);
    }
    // Each face gets its missing levels from its own levels. With a complete chain the loop does
    // not run.
    for (uint32_t face = 0; m_bits && levelsGiven < levels && face < IMG_CUBE_FACES; ++face)
        ImgMipGenerate(m_bits[face], format, dims, nullptr, levelsGiven, levels);
    // Set even if the allocation failed, which keeps Describe from stepping the load again.
    m_loaded = true;
    MarkChanged();
    return rejected;
}

void CIGrTextureCubeData::SetPlaceholder() {
    if (!ALWAYS_TEXT(!m_bits, "!m_bits"))
        return;
    m_format = GR_FORMAT_DXT1;
    m_dims = {4, 4};
    // The force flag is masked and 0 levels are requested, so a level count meant for the real
    // image is not imposed on the 4x4 placeholder.
    m_levels = IGrTextureCalcLevels(m_flags & ~GR_TEXTURE_FORCE_MIP_LEVELS, m_dims, 0);
    if (!(m_flags & DDI_TEXTURE_RENDER_TARGET))
        m_bits = ImgMemAllocCube(GR_FORMAT_DXT1, m_dims, m_levels);
    for (uint32_t face = 0; m_bits && face < IMG_CUBE_FACES; ++face) {
        // Eight bytes are one DXT1 block and so fill the whole 4x4 top level; smaller levels are
        // generated from it.
        memcpy(m_bits[face][0], IGrTexturePlaceholderBlock(), 8);
        if (m_levels > 1)
            ImgMipGenerate(m_bits[face], GR_FORMAT_DXT1, m_dims, nullptr, 1, m_levels);
    }
    m_loaded = true;
    MarkChanged();
}

// Releases the device's id once; repeated changes are ignored until Describe clears the mark.
void CIGrTextureCubeData::MarkChanged() {
    if (m_changed)
        return;
    m_changed = true;
    IGrIdRelease(DDI_ID_TEXTURE, m_id);
}

HGrTextureCube GrTextureCubeCreate(uint8_t*** bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t flags) {
    if (!ALWAYS(bits) || !ALWAYS_TEXT(format < GR_FORMATS, "format < GR_FORMATS"))
        return nullptr;
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTextureCubeData::CheckDimsError(dims), "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERT(levels);
    ASSERT_TEXT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    // Repeats the assertions as a real refusal, before any data object is created.
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) || CIGrTextureCubeData::CheckDimsError(dims) || !levels ||
        (flags & GR_TEXTURE_ENABLE_MODIFICATION))
        return nullptr;
    auto* data = new CIGrTextureCubeData(flags);
    data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    // The owner is always read-only, which keeps cube data out of the copy on write path.
    CIGrTexture* owner = IGrTextureOwnerCreate(data, true);
    return (HGrTextureCube)IGrTextureHandleCreate(owner, "HGrTextureCube");
}

HGrTextureCube GrTextureCubeCreateFromFile(const wchar_t* filename, uint32_t flags) {
    ASSERT(filename);
    ASSERT_TEXT(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
    ASSERT_TEXT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERT_TEXT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    if (!filename || (flags & (GR_TEXTURE_CURSOR | GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_ENABLE_MODIFICATION)))
        return nullptr;
    flags = IGrTextureNormaliseFlags(flags);
    uint32_t mipKey, hash;
    CIGrTextureFile* record = IGrTextureFileFind(&s_cubeFiles, filename, flags, &mipKey, &hash);
    bool created = !record;
    CIGrTextureCubeData* data;
    if (record) {
        data = static_cast<CIGrTextureCubeData*>(record->data);
        // The data is shared by all users of the record, so it takes on the flags of each.
        data->m_flags |= flags;
    } else {
        data = new CIGrTextureCubeData(flags);
        record = IGrTextureFileCreate(filename, mipKey, s_loadCounter, data);
        s_cubeFiles.Add(record, hash);
        s_cubePending.LinkTail(record);
    }
    // All handles to one record share its single read-only owner; a new one is made only when none
    // exists.
    CIGrTexture* owner = data->m_readOnlyTexture ? data->m_readOnlyTexture : IGrTextureOwnerCreate(data, true);
    auto handle = (HGrTextureCube)IGrTextureHandleCreate(owner, "HGrTextureCube");
    // An existing record already had its first step, so only a new one is stepped, after the
    // handle has given its data an owner.
    if (created)
        IGrTextureFileKeep(record, LoadStep(record, false, nullptr), &data->m_file);
    return handle;
}

void IGrTextureCubeUpdateLoads() {
    // Advanced before the poll, so records created since the last poll carry an older value.
    ++s_loadCounter;
    IGrTextureFilePoll(&s_cubePending, s_loadCounter, LoadStep);
}

uint32_t IGrTextureCubeGetLiveCount() { return s_textureCubeCount; }

void DdiTextureCubeBlt(DdiId id, uint32_t face, uint8_t* dest, GrFormat destFormat, uint32_t destPitch,
                       uint32_t level) {
    auto* base = static_cast<CIGrTextureData*>(IGrIdDeref(DDI_ID_TEXTURE, id));
    if (!base)
        return;
    ASSERT_TEXT(base->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    // Ids of 2D and cube textures come from the same table, so the type is checked before the
    // cast.
    if (base->GetType() != DDI_TEXTURE_CUBE)
        return;
    auto* data = static_cast<CIGrTextureCubeData*>(base);
    ASSERT_TEXT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    if (!ALWAYS_TEXT(face < IMG_CUBE_FACES, "face < 6") || (data->m_flags & DDI_TEXTURE_RENDER_TARGET))
        return;
    const uint8_t* source = nullptr;
    GrFormat format = data->m_format;
    Coord2u dims = LevelDims(data->m_dims, level);
    if (data->m_bits) {
        // A level outside the chain leaves source null and ends as the placeholder, where GetLevel
        // for 2D data uses the last level instead.
        if (ALWAYS_TEXT(level < data->m_levels, "level < m_levels"))
            source = data->m_bits[face][level];
    }
    // No load is started or awaited here. All faces show the same block, and the sides run 4, 2, 1
    // and then stay 1, replacing dims taken from the texture.
    if (!source) {
        source = IGrTexturePlaceholderBlock();
        format = GR_FORMAT_DXT1;
        uint32_t side = level < 3 ? 4u >> level : 1u;
        dims = {side, side};
    }
    ImgBltLevels(&dest, nullptr, destFormat, &destPitch, &source, nullptr, format, nullptr, dims, 1, 0, nullptr);
}
