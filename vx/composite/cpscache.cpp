// The composite texture files, shared by every composite: one texture per
// file and size, with a scaled-up half-size twin standing in for a full-size
// file that has not been downloaded yet.
#include "vx/composite/cpstex.h"

#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"

namespace {

constexpr uint32_t TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;

struct Entry {
    uint32_t   fileId;  // first: the sorted key
    uint32_t   upscaled;
    HGrTexture texture;
};
// Full size (requests 0 and 2), half size from the twin (1), half size from
// the full file (3): a table each, so the two halves of one file id never
// share an entry and the file id alone is the key.
TArray<Entry> s_tables[3];

TArray<Entry>& Table(unsigned request) {
    return s_tables[request == CPS_REQUEST_HALF_TWIN ? 1 : request == CPS_REQUEST_HALF_FULL ? 2 : 0];
}

bool PathOf(uint32_t fileId, wchar_t (&path)[CPS_FILE_ID_PATH_CHARS]) {
    return CpsFileIdToPath(fileId, path, CPS_FILE_ID_PATH_CHARS);
}

bool FilePresent(uint32_t fileId) {
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    return PathOf(fileId, path) && ArchiveFileExists(nullptr, path);
}

// The twin scaled to twice its size, its own levels below: a full-size
// texture to show until the real one arrives.  Null (logged) when the twin
// cannot be read or is too large to double.
HGrTexture Upscale(uint32_t twinId) {
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    uint8_t** src = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    if (!PathOf(twinId, path) || !GrImageLoadFile(path, &src, nullptr, &format, &dims, &levels) || !src) {
        LogMsg(LOG_WARNING, "Composite texture file %u missing.", twinId);
        GrImageFree(src);
        return nullptr;
    }
    const Coord2u big = {dims.x * 2, dims.y * 2};
    HGrTexture texture = nullptr;
    if (big.x <= GR_IMAGE_MAX_DIM && big.y <= GR_IMAGE_MAX_DIM) {
        const uint32_t bigLevels = GrImageCalcLevels(big);
        uint8_t** bits = GrImageAlloc(format, big, bigLevels, nullptr);
        if (bits) {
            GrImageResize(bits, nullptr, format, big, src, nullptr, format, dims, 1.0f);
            const uint32_t shared = levels < bigLevels - 1 ? levels : bigLevels - 1;
            GrImageBlt(bits + 1, nullptr, format, nullptr, src, nullptr, format, dims, shared, 0);
            texture = GrTextureCreate(bits, format, big, shared + 1, TEXTURE_FLAGS);
            GrImageFree(bits);
        }
    }
    GrImageFree(src);
    if (!texture)
        LogMsg(LOG_WARNING, "Composite texture file %u cannot be scaled up.", twinId);
    return texture;
}

}  // namespace

HGrTexture CpsTextureCacheGet(uint32_t fileId, unsigned request, bool* upscaled) {
    ASSERT(fileId);
    ASSERT_TEXT(request <= CPS_REQUEST_HALF_FULL, "request < 4");
    if (upscaled)
        *upscaled = false;
    if (!fileId || request > CPS_REQUEST_HALF_FULL)
        return nullptr;
    const uint32_t loadId = request == CPS_REQUEST_HALF_TWIN ? fileId + 1 : fileId;
    const bool present = FilePresent(loadId);

    TArray<Entry>& table = Table(request);
    unsigned at = 0;
    if (Entry* entry = table.SortedFind(fileId, &at)) {
        if (!entry->upscaled || (request & 1) || !present) {
            if (upscaled)
                *upscaled = entry->upscaled != 0;
            return (HGrTexture)HandleDuplicate(entry->texture);
        }
        // The full file arrived: the placeholder goes, its users keep theirs.
        HandleClose(entry->texture);
        table.RemoveAt(at);
    }

    HGrTexture texture = nullptr;
    bool scaled = false;
    if (request == CPS_REQUEST_FULL_OR_TWIN && !present) {
        texture = Upscale(fileId + 1);
        scaled = texture != nullptr;
    }
    if (!texture) {
        wchar_t path[CPS_FILE_ID_PATH_CHARS];
        if (!PathOf(loadId, path)) {
            LogMsg(LOG_WARNING, "Composite texture file %u refused.", loadId);
            return nullptr;
        }
        if (!present)
            LogMsg(LOG_WARNING, "Composite texture file %u missing.", loadId);
        texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        if (texture && request == CPS_REQUEST_HALF_FULL)
            GrTextureRemoveLevel(texture, 0);
    }
    if (!texture)
        return nullptr;
    table.SortedFind(fileId, &at);
    table.Insert(at, Entry{fileId, scaled ? 1u : 0u, (HGrTexture)HandleDuplicate(texture)});
    if (upscaled)
        *upscaled = scaled;
    return texture;
}

void CpsTextureCacheClear() {
    for (TArray<Entry>& table : s_tables) {
        for (Entry& entry : table)
            HandleClose(entry.texture);
        table.Free();
    }
}

unsigned CpsTextureCacheGetCount() {
    unsigned n = 0;
    for (const TArray<Entry>& table : s_tables)
        n += table.Count();
    return n;
}
