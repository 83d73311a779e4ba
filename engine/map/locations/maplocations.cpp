/*
 * Loads the bloated locations payload into the two record lists, and expands a stripped payload
 * into that bloated form. Both paths check the same two-word header, then walk tagged sections,
 * each a 16-bit count and its records, until the end section; a payload that runs out before it
 * fails.
 */
#include "engine/map/locations/maplocations.h"
#include "engine/map/map.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"

#include <string.h>

static bool ReadHeader(MapReader* in) {
    uint32_t magic = in->U32();
    uint32_t zero = in->U32();
    return !in->bad && magic == MAP_LOCATIONS_MAGIC && !zero;
}

static bool ParseSections(const uint8_t* cur, const uint8_t* end, MapLocations* locations) {
    for (;;) {
        uint32_t tag, bytes;
        if (!MsChunkReadAny(MAP_STAGE_BLOAT, &cur, end, &tag, &bytes))
            return false;
        if (tag == MS_CHUNK_TAG_END)
            return true;
        if (tag >= MAP_LOCATION_LISTS)
            return false;
        MapReader in(cur, bytes);
        uint32_t count = in.U16();
        if (in.bad || (uint64_t)count * 16 > in.Left())
            return false;
        // A tag may occur more than once: later records are appended, so the list grows to its old
        // count plus the new one.
        TArray<MapLocation>& list = locations->lists[tag];
        list.SetAlloc(list.Count() + count, list.Count());
        for (uint32_t i = 0; i < count; ++i) {
            MapLocation loc;
            loc.x = in.F32();
            loc.y = in.F32();
            loc.angle = in.F32();
            loc.value = in.F32();
            list.Add(loc);
        }
        // Steps by the section's stated size, not by what was read, so bytes after the last record
        // are skipped.
        cur += bytes;
    }
}

bool MapLocationsParse(uint32_t bytes, const void* data, MapLocations* locations) {
    for (auto& list : locations->lists)
        list.Clear();
    MapReader in(data, bytes);
    if (ReadHeader(&in) && ParseSections(in.cur, in.end, locations))
        return true;
    // Sections before the failing one have already filled their lists, so those records are
    // dropped too.
    for (auto& list : locations->lists)
        list.Free();
    return false;
}

// Writes while it reads, so a false return can leave a partial payload in dest.
bool MapLocationsBloat(uint32_t bytes, const void* data, TArray<uint8_t>* dest) {
    MapReader in(data, bytes);
    if (!ReadHeader(&in))
        return false;
    MapWriteU32(dest, MAP_LOCATIONS_MAGIC);
    MapWriteU32(dest, 0);
    for (;;) {
        uint32_t tag;
        if (!MsChunkReadAny(MAP_STAGE_STRIP, &in.cur, in.end, &tag, nullptr))
            return false;
        if (tag >= MAP_LOCATION_LISTS && tag != MS_CHUNK_TAG_END)
            return false;
        uint32_t sizePos = 0;
        // The size goes out as 0 and is filled in through sizePos once the records are written.
        MsChunkWriteHeader(MAP_STAGE_BLOAT, tag, 0, &sizePos, dest);
        if (tag == MS_CHUNK_TAG_END)
            return true;
        uint32_t count = in.U16();
        if (in.bad || (uint64_t)count * 11 > in.Left())
            return false;
        const uint8_t c[2] = {(uint8_t)count, (uint8_t)(count >> 8)};
        dest->AddRange(c, 2);
        for (uint32_t i = 0; i < count; ++i) {
            float x = in.F32();
            float y = in.F32();
            uint32_t angle = in.U8();
            uint32_t value = in.U16();
            MapWriteF32(dest, x);
            MapWriteF32(dest, y);
            // One byte spans a full turn in steps of 2 pi / 256: 64 becomes about 1.5708.
            MapWriteF32(dest, (float)angle * 0.024543693f);
            MapWriteF32(dest, (float)value * 0.99998474f);
        }
        MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, dest);
    }
}
