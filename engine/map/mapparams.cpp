/*
 * Fills map parameter and mission records, either from defaults or from payload bytes read
 * strictly in order through a MapReader. Parameters are decoded into a local copy, checked,
 * adjusted and only then handed out. A mission is stricter about its header and view vectors than
 * about its start lists, which may be cut short.
 */
#include "engine/map/mapparams.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"

#include <math.h>

void MapParamsFromDims(float width, float height, MapParams* params) {
    int32_t cx = (int32_t)lroundf(width / CHUNK_DIMS);
    int32_t cy = (int32_t)lroundf(height / CHUNK_DIMS);
    ASSERT_TEXT(cx * CHUNK_DIMS == width, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERT_TEXT(cy * CHUNK_DIMS == height, "chunkDims.y * CHUNK_DIMS == dims.y");
    // Integer halving puts the odd chunk on the positive side: a width of 9216 is 3 chunks, giving
    // x0 = -3072 and x1 = 6144.
    params->rect.x0 = (float)-(cx / 2) * CHUNK_DIMS;
    params->rect.y0 = (float)-(cy / 2) * CHUNK_DIMS;
    params->rect.x1 = (float)(cx - cx / 2) * CHUNK_DIMS;
    params->rect.y1 = (float)(cy - cy / 2) * CHUNK_DIMS;
    // Level 3 in the top byte, with the detail bit that MapParamsParse also sets from level 3 up.
    params->flags = 0x03000000 | MAP_PARAMS_FLAG_DETAILED;
    params->id[0] = params->id[1] = params->id[2] = params->id[3] = 0;
}

// Finite corners, positive sides and at most 1024 chunks, or 3145728 units, per side.
static bool RectIsSound(const MapRect& r) {
    const float limit = (float)MAP_MAX_CHUNKS_PER_SIDE * CHUNK_DIMS;
    return isfinite(r.x0) && isfinite(r.y0) && isfinite(r.x1) && isfinite(r.y1) && r.x1 > r.x0 && r.y1 > r.y0 &&
           r.x1 - r.x0 <= limit && r.y1 - r.y0 <= limit;
}

bool MapParamsParse(uint32_t bytes, const void* data, const wchar_t* filename, MapParams* params) {
    MapReader in(data, bytes);
    // The 41 bytes are magic 4, version 1, rectangle 16, flags 4 and identifier 16, so this one
    // size test covers every read below.
    if (bytes < MAP_PARAMS_BYTES || in.U32() != MAP_PARAMS_MAGIC || in.U8() != MAP_PARAMS_VERSION)
        return false;
    MapParams p;
    p.rect.x0 = in.F32();
    p.rect.y0 = in.F32();
    p.rect.x1 = in.F32();
    p.rect.y1 = in.F32();
    p.flags = in.U32();
    for (uint32_t& word : p.id)
        word = in.U32();
    if (!RectIsSound(p.rect)) {
        LogMsg(LOG_WARNING, "Map parameters: the map rectangle (%g, %g, %g, %g) is not usable", p.rect.x0,
               p.rect.y0, p.rect.x1, p.rect.y1);
        return false;
    }
    // Level 0 is raised to 1; the top byte is empty here, so the OR sets it exactly.
    if (!MapParamsLevel(p))
        p.flags |= 1u << 24;
    if (MapParamsLevel(p) >= 3)
        p.flags |= MAP_PARAMS_FLAG_DETAILED;

    ASSERT_TEXT(filename && filename[0], "filename[0]");
    if (!filename || !filename[0])
        return false;
    // The non-empty name makes filename + 1 valid; for a single character it points at the
    // terminator.
    uint32_t v = (StrHashI(filename + 1) * 2) ^ StrHashI(filename);
    for (uint32_t& word : p.id)
        word ^= v;
    *params = p;
    return true;
}

// Replaces whatever the lists held, so each ends with exactly one record.
void MapMissionDefaults(MapMission* mission) {
    for (auto& list : mission->starts) {
        list.Clear();
        list.Add({0.0f, 0.0f, 0.0f, 0});
    }
    mission->viewPos[0] = 0.0f;
    mission->viewPos[1] = 0.0f;
    mission->viewPos[2] = -7000.0f;
    mission->viewDir[0] = 0.0f;
    mission->viewDir[1] = 1.0f;
    mission->viewDir[2] = 0.0f;
}

bool MapMissionParse(uint32_t bytes, const void* data, MapMission* mission) {
    MapReader in(data, bytes);
    if (in.U32() != MAP_MISSION_MAGIC || in.U8() != MAP_MISSION_VERSION)
        return false;
    float vectors[6];
    for (float& f : vectors)
        f = in.F32();
    // One test after the whole run of reads is enough, and it comes before the mission is touched,
    // so a failure leaves it unchanged.
    if (in.bad)
        return false;
    for (auto& list : mission->starts)
        list.Clear();
    for (uint32_t i = 0; i < 3; ++i) {
        mission->viewPos[i] = vectors[i];
        mission->viewDir[i] = vectors[3 + i];
    }

    // The angle is a signed byte where 127 stands for pi: -64 becomes about -1.58 rad.
    const float angleUnit = 3.14159265358979f / 127.0f;
    for (uint32_t l = 0; l < 2; ++l) {
        uint32_t count = in.U16();
        if (in.bad)
            return true;
        // A list whose records do not fit adds nothing; reading goes on after its count.
        if ((uint64_t)count * 13 > in.Left())
            continue;
        mission->starts[l].SetAlloc(count, 0);
        for (uint32_t i = 0; i < count; ++i) {
            MapMissionStart start;
            start.x = (float)in.I32();
            start.y = (float)in.I32();
            start.angle = (float)(int8_t)in.U8() * angleUnit;
            start.value = in.U32();
            mission->starts[l].Add(start);
        }
    }
    // The third list is optional and has 8-byte records of x and y only; angle and value are set
    // to 0.
    if (in.Left() >= 2) {
        uint32_t count = in.U16();
        if (count && (uint64_t)count * 8 <= in.Left()) {
            mission->starts[2].SetAlloc(count, 0);
            for (uint32_t i = 0; i < count; ++i) {
                // Braces evaluate left to right, which guarantees that x is read before y.
                MapMissionStart start = {(float)in.I32(), (float)in.I32(), 0.0f, 0};
                mission->starts[2].Add(start);
            }
        }
    }
    return true;
}

void MapMissionFree(MapMission* mission) {
    for (auto& list : mission->starts)
        list.Free();
}
