// The archive files the download start-up fetches, and the build they belong to.
#pragma once

#include <stdint.h>

enum ManifestType : unsigned {
    MANIFEST_BASE,      // the file client's base file ids
    MANIFEST_REQUIRED,  // requested at start-up
    MANIFEST_EXTRA,     // requested with the background flag
    MANIFEST_TYPES,
};

constexpr uint32_t CONST_MANIFEST_BUILD = 381390;

// The type's file ids, ascending, and their count; another type is misuse
// and gives the MANIFEST_EXTRA list.
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count);
uint32_t ConstManifestGetBuild();
// The file id the file servers know this build of the program file by (the build value).
uint32_t ConstProgramFileId();
