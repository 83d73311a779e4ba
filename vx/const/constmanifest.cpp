/*
 * Hands out the generated file-id list of a manifest type with its length, and the build number,
 * which doubles as the program's file id.
 */
#include "vx/const/constmanifest.h"

#include "vx/const/const.h"

#include "vx/const/gen/constmanifestdata.inc"

const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count) {
    switch (manifest) {
    case MANIFEST_BASE:
        *count = arrsize(s_manifest0);
        return s_manifest0;
    case MANIFEST_REQUIRED:
        *count = arrsize(s_manifest1);
        return s_manifest1;
    // Leaves the switch for the shared return below, which the default case also reaches.
    case MANIFEST_EXTRA:
        break;
    default:
        ConstCheckFail("No valid case for switch variable 'manifest'", __FILE__, __LINE__);
        break;
    }
    *count = arrsize(s_manifest2);
    return s_manifest2;
}

uint32_t ConstManifestGetBuild() { return CONST_MANIFEST_BUILD; }

uint32_t ConstProgramFileId() { return CONST_MANIFEST_BUILD; }
