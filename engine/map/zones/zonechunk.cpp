// The Zones chunk: the import of its bloated stage into a component and the
// expansion of its shipped (stripped) stage, which computes the coverage
// rasters.  Every count, size, id, index and raster range is checked against
// the data before it is used; a failure is logged and fails the step.
#include "engine/map/zones/zonesint.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"

#include <math.h>
#include <string.h>

using namespace IZones;

namespace {

// Four bytes of fade class, four floats, one pattern byte and four bytes of model count: 4 + 16 +
// 1 + 4 = 25. Both stages size a record with it before reading, so a change of layout must change
// it too.
constexpr uint32_t LAYER_BYTES = 25;  // fade class, radius, clearance, density, scale, pattern, model count
constexpr uint32_t MODEL_BYTES = 8;   // cumulative probability, flags
// Shipped altitudes are 16-bit steps above the base: 32768 gives 32768 * 0.762939453125 - 25000 =
// 0, and 65535 gives about 24999.24.
constexpr float    ALTITUDE_STEP = 0.762939453125f;
constexpr float    ALTITUDE_BASE = -25000.0f;

bool Fail(const char* what) {
    LogMsg(LOG_WARNING, "Zones: Failed to import data (%s)", what);
    return false;
}

// The payload of the next bloated sub-chunk, which must carry `tag`.
bool Section(const uint8_t** cur, const uint8_t* end, uint32_t tag, MapReader* payload) {
    uint32_t bytes = 0;
    // The header read moves *cur to the payload. The cursor then skips the whole payload, however
    // much of it the step goes on to read, so leftover bytes do not disturb the next section.
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, cur, end, tag, &bytes))
        return false;
    *payload = MapReader(*cur, bytes);
    *cur += bytes;
    return true;
}

struct Import {
    CZones*                 zones;
    const uint8_t*          cur;
    const uint8_t*          end;
    TArray<const wchar_t*>  deps;      // the dependency list
    // Runs on across the definitions, one name per model, so the list must follow the order of the
    // models in the data.
    uint32_t                nextDep = 0;
    TArray<const wchar_t*>  names{64}; // names taken so far
    TArray<float>           vertices{32};
};

// Splits a run of zero-terminated names that ends with an empty name. The index keeps pointers
// into the list, so the list must outlive the import. A null list gives an empty index, which
// fails later if a definition has models.
bool IndexDeps(const wchar_t* deps, TArray<const wchar_t*>* index) {
    if (!deps)
        return true;
    for (const wchar_t* name = deps; *name; name += StrLen(name) + 1) {
        // Model names of map data name archive content only.
        if (!ExtractArchiveFileId(name)) {
            LogMsg(LOG_WARNING, L"Zones: dependency '%.64s' is no archive file", name);
            return false;
        }
        index->Add(name);
    }
    return true;
}

bool ImportHeader(Import* in) {
    MapReader r(in->cur, (uint32_t)(in->end - in->cur));
    const uint32_t signature = r.U32(), version = r.U32();
    if (r.bad || signature != ZONE_SIGNATURE || version != ZONE_VERSION)
        return Fail("header");
    in->cur = r.cur;
    return true;
}

bool ImportDefinitions(Import* in) {
    MapReader r;
    if (!Section(&in->cur, in->end, 1, &r))
        return Fail("definitions section");
    const uint32_t count = r.U32();
    for (uint32_t d = 0; d < count && !r.bad; ++d) {
        const uint32_t id = r.U32(), u = r.U32(), c = r.U32();
        // Formed in 64 bits so that large counts cannot wrap around. Once this passes, the array
        // reads below stay within the payload: u = 2 and c = 3 take 2 * 25 + 3 * 8 = 74 bytes.
        if (r.bad || !r.Has((uint64_t)u * LAYER_BYTES + (uint64_t)c * MODEL_BYTES))
            return Fail("definition record");
        // Zero is refused because ZoneDefCreate takes it as a request to pick an id.
        if (!id || id > ZONE_MAX_DEF_ID)
            return Fail("definition id");
        CZoneDefs& defs = in->zones->m_defs;
        if (id < defs.m_defArray.Count() && defs.m_defArray[id])
            return Fail("definition id used twice");
        TArray<uint32_t> fade, counts, flags;
        TArray<float> radius, clearance, density, scale, cumulative;
        TArray<uint8_t> pattern;
        for (uint32_t i = 0; i < u; ++i)
            fade.Add(r.U32());
        for (TArray<float>* a : {&radius, &clearance, &density, &scale})
            for (uint32_t i = 0; i < u; ++i)
                a->Add(r.F32());
        for (uint32_t i = 0; i < u; ++i) {
            pattern.Add(r.U8());
            if (pattern.Last() > 4)
                LogMsg(LOG_WARNING, "Zones: definition #%u has a layer of unknown pattern %u", id, pattern.Last());
        }
        uint64_t total = 0;
        for (uint32_t i = 0; i < u; ++i) {
            counts.Add(r.U32());
            total += counts.Last();
        }
        // ZoneDefCreate sizes the model arrays by the sum of the layer counts and reads that many
        // entries from the arrays filled below, so the sum must equal c.
        if (total != c)
            return Fail("model counts of the layers do not add up");
        for (uint32_t i = 0; i < c; ++i)
            cumulative.Add(r.F32());
        for (uint32_t i = 0; i < c; ++i)
            flags.Add(r.U32());
        for (float& s : scale) {
            // A negated range test, so that a NaN is caught too: 0.7 becomes 0.5, while -0.1 and
            // NaN become 0. ZoneDefCreate asserts this range.
            if (!(s >= 0.0f && s <= 0.5f)) {
                LogMsg(LOG_WARNING, "Zones: definition #%u has a scale spread outside 0 to 0.5", id);
                s = s > 0.5f ? 0.5f : 0.0f;
            }
        }
        TArray<const wchar_t*> modelNames;
        for (uint32_t i = 0; i < c; ++i) {
            if (in->nextDep >= in->deps.Count())
                return Fail("fewer dependency names than models");
            modelNames.Add(in->deps[in->nextDep++]);
            in->names.Add(modelNames.Last());
        }
        const ZoneDefArrays arrays = {u,          fade.Ptr(),     radius.Ptr(),  clearance.Ptr(),
                                      density.Ptr(), scale.Ptr(), pattern.Ptr(), counts.Ptr(),
                                      cumulative.Ptr(), flags.Ptr(), modelNames.Ptr()};
        if (!ZoneDefCreate(&defs, id, arrays))
            return Fail("definition");
    }
    return !r.bad || Fail("definitions");
}

// Replaces the ground-cover table. The name indices count the model names of the definitions in
// reading order, repeats included, so the definitions must be imported first. A count of zero
// leaves the table as it is.
bool ImportGroundCover(Import* in) {
    MapReader r;
    if (!Section(&in->cur, in->end, 2, &r))
        return Fail("ground-cover section");
    const uint32_t n = r.U8();
    if (r.bad)
        return Fail("ground-cover count");
    if (!n)
        return true;
    const wchar_t* names[256];
    uint32_t sizes[256][2];
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = r.U32();
        if (r.bad || index >= in->names.Count())
            return Fail("ground-cover name index");
        names[i] = in->names[index];
    }
    // Two 4-bit size classes share a byte, the low half first: 0x52 gives class 2 to entry i and
    // class 5 to entry i + 1. With an odd count the last high half is ignored.
    for (uint32_t i = 0; i < n; i += 2) {
        const uint8_t b = r.U8();
        const uint32_t classes[2] = {(uint32_t)(b & 15u), (uint32_t)(b >> 4u)};
        for (uint32_t k = 0; k < 2 && i + k < n; ++k) {
            sizes[i + k][0] = GroundCoverClassWidth(classes[k]);
            sizes[i + k][1] = GroundCoverClassHeight(classes[k]);
        }
    }
    if (r.bad)
        return Fail("ground-cover sizes");
    GroundCoverTableSet(&in->zones->m_models, n, names, sizes);
    return true;
}

// Creates the zones with the raster offset and bounds stored in the data. The offset cannot be
// checked yet, because the raster bytes come in the next section; ImportRasters does that.
bool ImportZones(Import* in) {
    MapReader r;
    if (!Section(&in->cur, in->end, 3, &r))
        return Fail("zones section");
    const uint32_t count = r.U32();
    for (uint32_t z = 0; z < count && !r.bad; ++z) {
        const uint32_t defId = r.U32();
        const uint32_t seed = r.U8();
        const float altitude = r.F32();
        const uint32_t n = r.U32();
        if (r.bad || !r.Has((uint64_t)n * 8 + 20))
            return Fail("zone record");
        if (n > ZONE_MAX_VERTICES || n < 3) {
            if (n > ZONE_MAX_VERTICES)
                LogMsg(LOG_WARNING, "Zone vertex count exceeded 100");
            else
                LogMsg(LOG_WARNING, "Zones: zone with %u vertices skipped", n);
            r.Take((uint64_t)n * 8 + 20);
            continue;
        }
        in->vertices.SetCount(0);
        bool finite = true;
        for (uint32_t i = 0; i < 2 * n; ++i) {
            in->vertices.Add(r.F32());
            // The comparison is false for NaN and infinity, so this one test catches them along
            // with oversized values.
            finite = finite && fabsf(in->vertices.Last()) < 1.0e9f;
        }
        const uint32_t offset = r.U32();
        int32_t bounds[4];
        for (int32_t& b : bounds)
            b = r.I32();
        if (!finite)
            return Fail("zone vertex");
        // Rounds to the nearest whole number, halves upwards: 12.5 gives 13 and -12.5 gives -12. A
        // NaN or a magnitude of 1.0e7 or more gives 0.
        const float rounded = fabsf(altitude) < 1.0e7f ? floorf(altitude + 0.5f) : 0.0f;
        ZoneCreate(&in->zones->m_set, &in->zones->m_defs, defId, n, in->vertices.Ptr(), seed, rounded, offset, bounds);
    }
    if (r.bad)
        return Fail("zones");
    in->zones->m_set.m_vertices.SetAlloc(in->zones->m_set.m_vertices.Count(), in->zones->m_set.m_vertices.Count());
    return true;
}

// Loads the raster bytes that the zones' offsets refer to. The zones are checked in a loop of
// their own before the first one enters the partition, so a bad raster fails the step with nothing
// added.
bool ImportRasters(Import* in) {
    MapReader r;
    if (!Section(&in->cur, in->end, 4, &r))
        return Fail("raster section");
    CZoneSet& set = in->zones->m_set;
    set.m_raster.Assign(r.cur, r.Left());
    for (Zone* zone : set.m_zones)
        if (!ZoneRasterIsValid(&set, zone))
            return Fail("zone raster outside the raster bytes");
    for (Zone* zone : set.m_zones)
        ZoneSetAddToPartition(&set, zone);
    return true;
}

bool ImportEnd(Import* in) {
    MapReader r;
    return Section(&in->cur, in->end, MS_CHUNK_TAG_END, &r) || Fail("end section");
}

// ---- Expansion ----

struct Bloat {
    CZones*          zones;
    MapReader        r;
    TArray<uint8_t>* out;
};

// Steps over a shipped sub-chunk's header. No payload size is asked for, so the caller has to
// parse to the section's exact end. The reader moves only on success.
bool StripTag(Bloat* b, uint32_t tag) {
    const uint8_t* cur = b->r.cur;
    if (!MsChunkReadHeader(MAP_STAGE_STRIP, &cur, b->r.end, tag, nullptr))
        return false;
    b->r.cur = cur;
    return true;
}

bool CopySection(Bloat* b, uint32_t tag) {
    const uint8_t* cur = b->r.cur;
    if (cur >= b->r.end || *cur != tag)
        return Fail("section tag");
    if (!MsChunkCopy(&cur, b->r.end, b->out))
        return Fail("section");
    b->r.cur = cur;
    return true;
}

bool BloatHeader(Bloat* b) {
    const uint32_t signature = b->r.U32(), version = b->r.U8();
    if (b->r.bad || signature != ZONE_SIGNATURE || version != ZONE_VERSION)
        return Fail("header");
    MapWriteU32(b->out, ZONE_SIGNATURE);
    MapWriteU32(b->out, ZONE_VERSION);
    return true;
}

// Rewrites the definitions without their names. The layer and model arrays have the same layout in
// both stages and are copied as raw bytes; ImportDefinitions checks their values later.
bool BloatDefinitions(Bloat* b) {
    if (!StripTag(b, 1))
        return Fail("definitions section");
    const uint32_t count = b->r.U32();
    uint32_t sizePos = 0;
    // The payload size is not known yet, so 0 is written and its position kept; MsChunkWriteSize
    // fills it in at the end.
    MsChunkWriteHeader(MAP_STAGE_BLOAT, 1, 0, &sizePos, b->out);
    MapWriteU32(b->out, count);
    for (uint32_t d = 0; d < count && !b->r.bad; ++d) {
        const uint32_t id = b->r.U32();
        for (;;) {  // the definition's name, dropped
            const uint16_t c = b->r.U16();
            if (b->r.bad || !c)
                break;
        }
        const uint32_t u = b->r.U32(), c = b->r.U32();
        const uint64_t bytes = (uint64_t)u * LAYER_BYTES + (uint64_t)c * MODEL_BYTES;
        // The arrays end strictly before the data: the sections follow.
        if (b->r.bad || !b->r.Has(bytes + 1))
            return Fail("definition record");
        MapWriteU32(b->out, id);
        MapWriteU32(b->out, u);
        MapWriteU32(b->out, c);
        b->out->AddRange(b->r.Take(bytes), (uint32_t)bytes);
    }
    if (b->r.bad)
        return Fail("definitions");
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, b->out);
    return true;
}

// Works in three passes: read the records, create the zones, then write the records with the
// raster offset and bounds taken from the created zones.
bool BloatZones(Bloat* b) {
    if (!StripTag(b, 3))
        return Fail("zones section");
    CZoneSet& set = b->zones->m_set;
    const uint32_t count = b->r.U32();
    struct Record {
        uint32_t defId, seed, n, firstVertex;
        float    altitude;
        Zone*    zone;
    };
    TArray<Record> records;
    TArray<float> vertices(32);
    for (uint32_t z = 0; z < count && !b->r.bad; ++z) {
        Record rec;
        rec.defId = b->r.U32();
        rec.seed = b->r.U8();
        rec.altitude = (float)b->r.U16() * ALTITUDE_STEP + ALTITUDE_BASE;
        rec.n = b->r.U32();
        if (b->r.bad || !b->r.Has((uint64_t)rec.n * 8))
            return Fail("zone record");
        rec.firstVertex = vertices.Count();
        bool finite = true;
        for (uint32_t i = 0; i < 2 * rec.n; ++i) {
            vertices.Add(b->r.F32());
            finite = finite && fabsf(vertices.Last()) < 1.0e9f;
        }
        if (!finite)
            return Fail("zone vertex");
        // Set once the records are complete, when the vertex array no longer moves under the
        // pointers handed to ZoneCreate. That call passes definition 0, since this stage only
        // copies definitions; the real id is written from the record.
        rec.zone = nullptr;
        records.Add(rec);
    }
    if (b->r.bad)
        return Fail("zones");
    // Zones the import skips get no raster.
    for (Record& rec : records)
        if (rec.n >= 3 && rec.n <= ZONE_MAX_VERTICES)
            rec.zone = ZoneCreate(&set, &b->zones->m_defs, 0, rec.n, vertices.Ptr() + rec.firstVertex, rec.seed,
                                  rec.altitude, ~0u, nullptr);
    uint32_t sizePos = 0;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, 3, 0, &sizePos, b->out);
    MapWriteU32(b->out, records.Count());
    for (const Record& rec : records) {
        MapWriteU32(b->out, rec.defId);
        b->out->Add((uint8_t)rec.seed);
        MapWriteF32(b->out, rec.altitude);
        MapWriteU32(b->out, rec.n);
        for (uint32_t i = 0; i < 2 * rec.n; ++i)
            MapWriteF32(b->out, vertices[rec.firstVertex + i]);
        const Zone* zone = rec.zone;
        // A record without a zone gets a zero offset and box. ImportZones skips records by the
        // same vertex limits, so the two tests have to stay in step.
        MapWriteU32(b->out, zone ? zone->rasterOffset : 0);
        MapWriteU32(b->out, zone ? (uint32_t)zone->x0 : 0);
        MapWriteU32(b->out, zone ? (uint32_t)zone->y0 : 0);
        MapWriteU32(b->out, zone ? (uint32_t)zone->x1 : 0);
        MapWriteU32(b->out, zone ? (uint32_t)zone->y1 : 0);
    }
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, b->out);
    return true;
}

// Has to follow BloatZones, whose zones hold offsets into these bytes.
bool BloatRasters(Bloat* b) {
    const TArray<uint8_t>& raster = b->zones->m_set.m_raster;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, 4, raster.Count(), nullptr, b->out);
    b->out->AddRange(raster.Ptr(), raster.Count());
    return true;
}

}  // namespace

// Runs the steps in the order of the data and stops at the first failure; what earlier steps put
// into zones is not taken back here. Null data gives an empty range.
bool IZones::ZonesImportSteps(CZones* zones, uint32_t bytes, const void* data, const wchar_t* deps) {
    Import in;
    in.zones = zones;
    in.cur = (const uint8_t*)data;
    in.end = in.cur + (data ? bytes : 0);
    if (!IndexDeps(deps, &in.deps))
        return false;
    return ImportHeader(&in) && ImportDefinitions(&in) && ImportGroundCover(&in) && ImportZones(&in) &&
           ImportRasters(&in) && ImportEnd(&in);
}

// Appends the expanded chunk to out. On failure out is cut back to its former length, so the
// caller's earlier bytes stay and no partial chunk is left.
bool IZones::ZonesBloatSteps(CZones* zones, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    Bloat b = {zones, MapReader(data, bytes), out};
    const uint32_t start = out->Count();
    const bool ok = BloatHeader(&b) && BloatDefinitions(&b) && CopySection(&b, 2) && BloatZones(&b) &&
                    BloatRasters(&b) && CopySection(&b, MS_CHUNK_TAG_END);
    if (!ok)
        out->SetCount(start);
    return ok;
}
