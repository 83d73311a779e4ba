// Model files from arbitrary bytes.  Input starting with "ffyz" is a whole
// drawing stream: its string lists, geometry and skeleton chunks are read as
// the loader reads them (each into an exact copy) and, when both are
// accepted, checked against each other.  Other input is one chunk: an even
// first byte a geometry chunk, an odd one a skeleton chunk.
#include "base/rtl/err.h"
#include "base/rtl/riff.h"
#include "engine/model/mdlfile.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Parses a copy of exactly the chunk's size, so a read past it is caught;
// the record keeps pointers into it until the input is done.
void* s_copies[2];

template <class Record, class Parse> uint32_t ParseCopy(Record* record, const void* data, uint32_t bytes, Parse parse) {
    uint8_t* copy = (uint8_t*)malloc(bytes ? bytes : 1);
    memcpy(copy, data, bytes);
    s_copies[record->m_kind] = copy;
    uint32_t code = parse(record, copy, bytes);
    ASSERT_TEXT(code < 64, "a load code");
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX || !size)
        return 0;
    CModelGeom* geom = IMdlGeomCreate(L"fuzz");
    CModelSkel* skel = IMdlSkelCreate(L"fuzz");
    unsigned type = RiffGetType((uint32_t)size, data);
    if (type == 2 || type == 5) {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)size, data);
        if (riff) {
            MdlStringListReadChunk(geom, riff, MDL_CHUNK_TEXTURES, &geom->m_texturePaths);
            MdlStringListReadChunk(geom, riff, MDL_CHUNK_MATERIALS, &geom->m_materialPaths);
            MdlStringListReadChunk(skel, riff, MDL_CHUNK_SOUNDS, &skel->m_soundPaths);
            MdlStringListReadChunk(skel, riff, MDL_CHUNK_ATTACHMENTS, &skel->m_attachmentPaths);
            MdlStringListReadChunk(skel, riff, MDL_CHUNK_LINEAGE, &skel->m_lineagePaths);
            skel->m_lineageCount = skel->m_lineagePaths.count;
            uint32_t bytes = 0;
            uint32_t geomCode = 1, skelCode = 1;
            if (const void* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes)) {
                geomCode = ParseCopy(geom, chunk, bytes, MdlGeomParse);
                RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
            }
            if (const void* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes)) {
                skelCode = ParseCopy(skel, chunk, bytes, MdlSkelParse);
                RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
            }
            // The lineage records are not loaded here: the slots stay empty.
            skel->m_lineageCount = 0;
            if (!geomCode && !skelCode)
                MdlFilePairCheck(geom, skel);
            HandleClose(riff);
        }
    } else if (data[0] & 1) {
        ParseCopy(skel, data + 1, (uint32_t)size - 1, MdlSkelParse);
    } else {
        ParseCopy(geom, data + 1, (uint32_t)size - 1, MdlGeomParse);
    }
    IMdlFileDeleteAll();
    for (void*& copy : s_copies) {
        free(copy);
        copy = nullptr;
    }
    return 0;
}
