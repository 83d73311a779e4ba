// Expansion of downloaded files by type: a file arrives in its transfer form
// and some kinds (textures, maps, models, terrain textures) are expanded into
// the form the game reads before they are stored.  The expansions belong to
// their own modules, which register them here; a kind without a registered
// expansion is stored as it arrived.
#pragma once

#include "base/rtl/array.h"
#include <stdint.h>

enum : unsigned {
    DNBLOAT_TYPE_PLAIN           = 0,
    DNBLOAT_TYPE_TEXTURE         = 1,  // "ATEX"
    DNBLOAT_TYPE_SERVER_MAP      = 2,  // container type 1: never stored by the client
    DNBLOAT_TYPE_MAP             = 3,  // container type 3
    DNBLOAT_TYPE_MODEL           = 4,  // container type 2
    DNBLOAT_TYPE_MODEL_EXTRA     = 5,  // container type 5
    DNBLOAT_TYPE_TERRAIN_TEXTURE = 6,  // "ATTX"
    DNBLOAT_TYPE_CONTAINER       = 7,  // container type 8
    DNBLOAT_TYPES                = 8,
    DNBLOAT_TYPE_INVALID         = 0xFF,  // a container of a type no download has
};

// Handling flags of a downloaded file.
enum : uint32_t {
    DNBLOAT_CLIENT_CONTEXT = 1,  // expanded on the client event context only
    DNBLOAT_MAY_DEFER      = 2,  // may wait while deferring is asked for
    DNBLOAT_UNCLASSIFIED   = 0x80000000,
};

unsigned DnBloatGetType(uint32_t bytes, const void* data);
uint32_t DnBloatGetFlags(uint32_t bytes, const void* data);

// An expansion: fills newData (or leaves it empty when the data is stored as
// it is) and sets *failed when the data cannot be expanded.  With a state
// pointer it may stop early, leaving *state non-null, and is called again
// with the same state until it sets *state back to null; without one it
// runs to its end.
typedef void (*DnBloatProc)(uint32_t fileId, uint32_t bytes, const void* data, bool* failed,
                            TArray<uint8_t>* newData, void** state);
// Registers the expansion of a type (null removes it).
void DnBloatSetProc(unsigned type, DnBloatProc proc);

// Classifies and expands.  *failed is set for files no client may store
// (server maps, containers of other types) and when the expansion fails.
void DnBloat(uint32_t fileId, uint32_t bytes, const void* data, bool* failed, TArray<uint8_t>* newData,
             void** state);
