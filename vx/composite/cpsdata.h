// The composite data file: which body and item parts exist for each race,
// profession and part type, and the geometry and texture files of each part.
//
// The file comes from the file servers and is untrusted.  The parser checks
// every count, composite id, part type and file id against the data it has:
// a list running past the end, a list id that names no record (or record 0),
// a record of a type above the last, or a file id no archive path can name
// refuses the whole file, and the tables stay empty.  CpsDataLoad then
// deletes the archive copy so that the next start downloads it again.
//
// Composite ids index the record table; id 0 is never a part.  The tables
// are module globals, replaced whole by each load.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t CPS_DATA_FILE_ID = 13290;
constexpr unsigned CPS_FILE_SLOTS = 11;
constexpr unsigned CPS_PROFESSIONS = 11;  // also "none"
constexpr unsigned CPS_TYPES = 20;        // also "no type"
constexpr unsigned CPS_TYPE_FIRST_ITEM = 14;

// Record header bits.
enum : uint32_t {
    CPS_HEADER_FILE_MASK = 0x7FF,             // one bit per file slot present in the file
    CPS_HEADER_SKIN_MASK = 1u << 11,          // a skin mask even without texture slot 3
    CPS_HEADER_OVERLAY = 1u << 14,            // drawn together with the base part
    CPS_HEADER_DEV = 1u << 17,                // never worn, left out of full manifests
    CPS_HEADER_PROFESSION_SHIFT = 18,         // 4 bits
    CPS_HEADER_TYPE_SHIFT = 22,               // 10 bits
};

// File slots: geometry and four textures for sex 0, the same for sex 1, and
// a geometry shared by both sexes (an item's own model).
enum : unsigned {
    CPS_FILE_GEOMETRY_SEX0 = 0,
    CPS_FILE_GEOMETRY_SEX1 = 5,
    CPS_FILE_GEOMETRY_SHARED = 10,
};
constexpr unsigned CPS_FILE_TEXTURES = 4;  // armour colour, armour mask, skin colour, skin mask

struct CpsItem {
    uint32_t header;
    uint32_t file[CPS_FILE_SLOTS];  // archive file ids, 0 where absent
};

inline unsigned CpsItemGetType(const CpsItem& item) { return item.header >> CPS_HEADER_TYPE_SHIFT; }
inline unsigned CpsItemGetProfession(const CpsItem& item) { return (item.header >> CPS_HEADER_PROFESSION_SHIFT) & 15; }
// A texture slot: its half-size twin is stored under file id + 1.
bool CpsFileSlotIsTexture(unsigned slot);

// Loads the composite data file once at start-up (before any composite).
void CpsStartup();
// Replaces the tables with the file's; false (logged) when it cannot be
// opened or is refused, the tables then empty.  A refused file is deleted
// from the archive.
bool CpsDataLoad(uint32_t fileId);
// Replaces the tables with those of the bytes; false when refused (logged),
// the tables then empty.
bool CpsDataParse(const void* data, uint32_t bytes);
void CpsDataClear();

// The list of composite ids of a type for a race and profession; an empty
// list falls back to the profession's home race.  Null and 0 when there is
// none or the race is not in the file.
const uint16_t* CpsDataGetTypeIds(unsigned type, unsigned race, unsigned profession, unsigned* count);
unsigned        CpsDataGetRaceCount();
// Id 0 and ids past the table assert and answer null.
const CpsItem*  CpsDataGetItem(uint32_t id);
const CpsItem*  CpsDataGetItems(unsigned* count);
unsigned        CpsDataGetType(uint32_t id);  // CPS_TYPES for id 0 or an unknown id
bool            CpsDataIsItem(uint32_t id);
bool            CpsDataMatches(uint32_t id, unsigned profession, unsigned type);
// The part's geometry for a sex (0 or 1): the shared one when present; 0 for
// an unknown id or a part without geometry.
uint32_t        CpsDataGetGeometryFile(uint32_t id, unsigned sex);

// Download manifests.  CpsManifestAddFiles appends every file id of the
// given composites (ids from a server's manifest: unknown ones are logged
// and skipped); CpsManifestAddAllFiles appends every record's files with the
// half-size twins of the textures.  DEV records add nothing.
void CpsManifestAddFiles(unsigned idCount, const uint32_t* ids, TArray<uint32_t>* files);
void CpsManifestAddAllFiles(TArray<uint32_t>* files);

constexpr unsigned CPS_FILE_ID_PATH_CHARS = 4;
// The path string of an archive file id; false (path empty) for id 0, an id
// with the reserved top bit or above the largest path id, or a buffer of
// fewer than CPS_FILE_ID_PATH_CHARS units.
bool CpsFileIdToPath(uint32_t fileId, wchar_t* path, unsigned pathChars);
