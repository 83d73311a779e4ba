// The props chunk: import of the bloated payload and expansion of the
// stripped one.  Every read is bounded by the payload and its sections; a
// failure logs the reason and leaves nothing behind.
#include "engine/map/props/propsint.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"

#include <math.h>
#include <string.h>

using namespace IProps;

// Returns false in every case, so a caller can log and fail in one return statement.
bool IProps::Fail(const char* why) {
    LogMsg(LOG_WARNING, "Props: %s", why);
    return false;
}

namespace {

// The sections stand in the payload in this order, and both import and expansion read them one
// after another; only the textures may be absent.
enum : uint32_t {
    TAG_RECORDS = 0,
    TAG_COLLISION_POINTS = 1,
    TAG_GROUPS = 2,
    TAG_PORTALS = 3,
    TAG_KEYS = 4,
    TAG_TEXTURES = 6,
};

// Scale code 0 gives 1/128 and code 255 about 1.992, so an expanded scale is never zero and passes
// the import's range test.
constexpr float SCALE_STEP = 0.007781982421875f;  // 0x3BFF0000
constexpr float SCALE_BASE = 0.0078125f;
// A full turn is 256 steps, so an angle byte of 64 is a quarter turn.
constexpr float ANGLE_UNIT = 6.283185307179586f / 256.0f;
constexpr float MAX_SCALE = 10000.0f;

bool ReadHeader(MapReader* r) {
    const uint32_t signature = r->U32();
    const uint32_t version = r->U8();
    // Tested first, so that a truncated payload is reported as short and not as a wrong signature.
    if (r->bad)
        return Fail("short header");
    if (signature != PROPS_SIGNATURE)
        return Fail("wrong signature");
    if (version != PROPS_VERSION && version != PROPS_VERSION_NEWER)
        return Fail("unknown version");
    return true;
}

// A section of the bloated stage: its payload as a reader of its own.
bool Section(uint32_t stage, MapReader* r, uint32_t tag, MapReader* section) {
    const uint8_t* cursor = r->cur;
    uint32_t bytes = 0;
    if (!MsChunkReadHeader(stage, &cursor, r->end, tag, stage == MAP_STAGE_STRIP ? nullptr : &bytes))
        return false;
    // A stripped section carries no size. Its reader therefore runs to the end of the payload, and
    // the caller must set the main reader to where the section reader stopped. A bloated section
    // has a size, so the main reader moves past it at once, however much of it is read.
    if (stage == MAP_STAGE_STRIP) {
        *section = MapReader(cursor, (uint32_t)(r->end - cursor));
        r->cur = cursor;
    } else {
        *section = MapReader(cursor, bytes);
        r->cur = cursor + bytes;
    }
    return true;
}

// Looks at the next byte without taking it, which lets an optional section be skipped; at the end
// of the data nothing matches.
bool NextTagIs(const MapReader& r, uint32_t tag) { return r.cur < r.end && *r.cur == tag; }

// The state handed from step to step. The index points into names, so names must stay alive until
// the import is done.
struct Import {
    Props*                 props;
    MapReader              r;
    const wchar_t*         names;
    TArray<const wchar_t*> index;
    bool                   keepCollision;
};

bool ImportHeader(Import* in) { return ReadHeader(&in->r); }

bool ImportRecords(Import* in) {
    MapReader s;
    if (!Section(MAP_STAGE_BLOAT, &in->r, TAG_RECORDS, &s))
        return Fail("missing prop records");
    const uint32_t count = s.U16();
    if (s.bad)
        return Fail("short prop records");
    // A map without props needs no names, so the dependency list is not looked at here.
    if (!count)
        return true;
    if (!IndexNames(in->names, &in->index))
        return false;
    Props* props = in->props;
    props->propArray.SetAlloc(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        Record rec;
        rec.nameIndex = s.U16();
        for (float& v : rec.position)
            v = s.F32();
        for (float& v : rec.up)
            v = s.F32();
        for (float& v : rec.forward)
            v = s.F32();
        rec.scale = s.F32();
        rec.radius = s.F32();
        rec.flags = s.U8();
        rec.outlineCount = s.U8();
        if (s.bad)
            return Fail("short prop record");
        if (rec.nameIndex >= in->index.Count())
            return Fail("model name index outside the dependency list");
        // What a model can be scaled by (the expansion writes 1/128 to 2).
        if (!(rec.scale > 0.0f && rec.scale < MAX_SCALE))
            return Fail("scale out of range");
        // Taken before the prop is added, so a prop never refers to outline points that the
        // payload lacks.
        const uint8_t* points = s.Take((uint64_t)rec.outlineCount * 8);
        if (!points)
            return Fail("short outline");
        AddProp(props, i, in->index[rec.nameIndex], rec);
        Prop* prop = props->propArray.Last();
        prop->outlineCount = rec.outlineCount;
        // All outlines share one array, and each prop keeps the start and length of its run.
        prop->outlineStart = props->outlines.Count();
        MapReader pr(points, rec.outlineCount * 8);
        for (uint32_t p = 0; p < rec.outlineCount; ++p) {
            const float x = pr.F32();
            props->outlines.Add({x, pr.F32()});
        }
    }
    return true;
}

template <class T> bool ImportArray(Import* in, uint32_t tag, uint32_t size, TArray<T>* out, const char* what) {
    MapReader s;
    if (!Section(MAP_STAGE_BLOAT, &in->r, tag, &s))
        return Fail(what);
    const uint32_t count = s.U32();
    // The size is computed in 64 bits: a count of 200,000,000 with 24-byte entries is 4.8 billion
    // bytes, which would wrap in 32 bits and pass as a much smaller section.
    const uint8_t* data = s.Take((uint64_t)count * size);
    if (!data)
        return Fail(what);
    // The length is checked in any case, but the data is copied only on request. The copy is raw,
    // so T must match the chunk's layout byte for byte.
    if (in->keepCollision && count) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 8 || sizeof(T) == 24, "chunk layouts");
        out->SetAlloc(count, count);
        memcpy(out->Ptr(), data, (size_t)count * size);
    }
    return true;
}

bool ImportCollisionPoints(Import* in) {
    return ImportArray(in, TAG_COLLISION_POINTS, COLLISION_POINT_BYTES, &in->props->collisionPoints,
                       "bad collision points");
}
bool ImportGroups(Import* in) { return ImportArray(in, TAG_GROUPS, 2, &in->props->collisionGroups, "bad groups"); }
bool ImportPortals(Import* in) { return ImportArray(in, TAG_PORTALS, 8, &in->props->portalPoints, "bad portals"); }

bool ImportKeys(Import* in) {
    MapReader s;
    if (!Section(MAP_STAGE_BLOAT, &in->r, TAG_KEYS, &s))
        return Fail("missing keys");
    const uint32_t count = s.U16();
    if (s.bad)
        return Fail("short keys");
    if (!count)
        return true;
    const uint8_t* pairs = s.Take((uint64_t)count * 4);
    if (!pairs)
        return Fail("short keys");
    Props* props = in->props;
    MapReader pr(pairs, count * 4);
    // A first pass checks every prop index, so nothing is allocated or linked for a list with a
    // bad entry.
    for (uint32_t i = 0; i < count; ++i) {
        pr.U16();
        if (pr.U16() >= props->propArray.Count())
            return Fail("key names a prop that does not exist");
    }
    // Allocated once at its final size: the hash table and the props point at these records, so
    // the array must not move while they do.
    props->keys = new KeyRecord[count];
    props->keyCount = count;
    pr = MapReader(pairs, count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        KeyRecord& record = props->keys[i];
        record.key = pr.U16();
        record.propIndex = pr.U16();
        props->keyHash.Add(&record, THashTable<KeyRecord>::HashKey(record.key));
        Prop* prop = props->propArray[record.propIndex];
        // If two keys name one prop, the prop refers to the later one, while both stay in the hash
        // table.
        prop->key = &record;
        if (!(prop->flags & PROPS_FLAG_KEYED))
            prop->flags |= PROPS_FLAG_KEY_FAR;
    }
    return true;
}

bool ImportTextures(Import* in) {
    if (!NextTagIs(in->r, TAG_TEXTURES))
        return true;
    MapReader s;
    if (!Section(MAP_STAGE_BLOAT, &in->r, TAG_TEXTURES, &s))
        return Fail("bad textures");
    const uint32_t zero = s.U8();
    const uint32_t count = s.U16();
    if (s.bad || zero)
        return Fail("bad textures");
    if (count && !in->index.Count() && !IndexNames(in->names, &in->index))
        return false;
    Props* props = in->props;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t propIndex = s.U16();
        const uint32_t nameIndex = s.U16();
        if (s.bad)
            return Fail("short textures");
        if (propIndex >= props->propArray.Count())
            return Fail("texture names a prop that does not exist");
        Prop* prop = props->propArray[propIndex];
        // A second entry for the same prop replaces the first, whose copy is freed here.
        MemFree(prop->customTexture);
        // Unlike a model index, a texture index outside the list is no failure; the prop is left
        // without a custom texture. The name is copied because the list belongs to the caller.
        prop->customTexture = nameIndex < in->index.Count() ? StrDup(in->index[nameIndex]) : nullptr;
    }
    return true;
}

bool ImportEnd(Import* in) {
    MapReader s;
    if (!Section(MAP_STAGE_BLOAT, &in->r, MS_CHUNK_TAG_END, &s))
        return Fail("missing end");
    return true;
}

}  // namespace

// Splits the list into pointers to its strings without copying them: the strings A and B followed
// by an empty one give entries 0 and 1. A null list gives an empty index, so any record naming a
// model then fails its range test. A bad name empties the index again.
bool IProps::IndexNames(const wchar_t* names, TArray<const wchar_t*>* index) {
    index->SetCount(0);
    if (!names)
        return true;
    for (const wchar_t* name = names; *name; name += StrLen(name) + 1) {
        // Model and texture names of map data name archive content only.
        if (!ExtractArchiveFileId(name)) {
            LogMsg(LOG_WARNING, L"Props: dependency '%.64s' is no archive file", name);
            index->SetCount(0);
            return false;
        }
        index->Add(name);
    }
    return true;
}

Props* PropsImport(const MapRect& rect, uint32_t dataBytes, const void* data, const wchar_t* names,
                   bool keepCollision) {
    if (NEVER(!dataBytes) || NEVER(!data))
        return nullptr;
    Import in = {PropsCreate(rect), MapReader(data, dataBytes), names, TArray<const wchar_t*>(), keepCollision};
    // The order is fixed by the payload, and it matters for the checks too: keys and textures are
    // tested against the props that ImportRecords has added.
    bool (*const steps[])(Import*) = {ImportHeader,  ImportRecords,  ImportCollisionPoints, ImportGroups,
                                      ImportPortals, ImportKeys,     ImportTextures,        ImportEnd};
    for (auto step : steps)
        if (!step(&in)) {
            // Destroying the component also drops what the earlier steps had put into it, so the
            // caller gets a full import or null.
            PropsDestroy(in.props);
            return nullptr;
        }
    return in.props;
}

// Gives two unit vectors at right angles. With all angles zero, forward is (0,1,0) and up is
// (0,0,-1), so up points towards negative z. A quarter turn of c alone swings forward to (1,0,0)
// and leaves up as it was.
void PropsEulerToVectors(float a, float b, float c, float forward[3], float up[3]) {
    const float sa = sinf(a), ca = cosf(a), sb = sinf(b), cb = cosf(b), sc = sinf(c), cc = cosf(c);
    // + 0 turns the negative zeros of whole quarter turns into plain ones.
    forward[0] = sc * cb - cc * sa * sb + 0.0f;
    forward[1] = cc * ca + 0.0f;
    forward[2] = -sc * sb - cc * sa * cb + 0.0f;
    up[0] = -sb * ca + 0.0f;
    up[1] = -sa + 0.0f;
    up[2] = -cb * ca + 0.0f;
}

namespace {

// The state of one expansion. BloatRecords fills points, groups and portals, and BloatCollision
// writes them out, so the two must run in that order.
struct Bloat {
    MapReader                  r;
    const wchar_t*             names;
    MapProgress*               progress;
    TArray<uint8_t>*           out;
    TArray<PropCollisionPoint> points{10};
    TArray<uint16_t>           groups{128};
    TArray<Vec3>               portals{32};
};

bool BloatHeader(Bloat* b) {
    if (!ReadHeader(&b->r))
        return false;
    MapWriteU32(b->out, PROPS_SIGNATURE);
    // Both accepted versions are written out as PROPS_VERSION.
    b->out->Add((uint8_t)PROPS_VERSION);
    return true;
}

bool BloatRecords(Bloat* b) {
    MapReader s;
    if (!Section(MAP_STAGE_STRIP, &b->r, TAG_RECORDS, &s))
        return Fail("missing prop records");
    TArray<uint8_t>* out = b->out;
    uint32_t sizePos;
    // The section's size is not known yet; sizePos remembers where MsChunkWriteSize puts it once
    // the content is complete.
    MsChunkWriteHeader(MAP_STAGE_BLOAT, TAG_RECORDS, 0, &sizePos, out);
    const uint32_t count = s.U16();
    if (s.bad)
        return Fail("short prop records");
    MapWriteU16(out, count);
    // A record and its points grow at most 12/5 times: room for all at once.
    out->SetCount(out->Count() + s.Left() / 5 * 12 + 12, out->Count());
    // Kept as an offset, not a pointer, because the buffer may move as it grows. A stripped record
    // of 20 bytes becomes 48 here, and each outline point grows from 4 bytes to 8.
    const uint32_t first = out->Count();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nameIndex = s.U16();
        float position[3];
        for (float& v : position)
            v = s.F32();
        const uint32_t angleA = s.U8(), angleB = s.U8(), angleC = s.U8();
        const uint32_t scaleCode = s.U8();
        const uint32_t flags = s.U8();
        const uint32_t n = s.U8();
        const uint8_t* offsets = s.Take((uint64_t)n * 4);
        if (s.bad || !offsets)
            return Fail("short prop record");
        float forward[3], up[3];
        PropsEulerToVectors((float)angleA * ANGLE_UNIT, (float)angleB * ANGLE_UNIT, (float)angleC * ANGLE_UNIT,
                            forward, up);
        MapWriteU16(out, nameIndex);
        for (float v : position)
            MapWriteF32(out, v);
        for (float v : up)
            MapWriteF32(out, v);
        for (float v : forward)
            MapWriteF32(out, v);
        MapWriteF32(out, (float)scaleCode * SCALE_STEP + SCALE_BASE);
        MapWriteF32(out, 0.0f);  // radius: written by the footprint builder
        out->Add((uint8_t)flags);
        out->Add((uint8_t)n);
        for (uint32_t p = 0; p < n; ++p) {
            // Outline points are stored as signed 16-bit offsets from the prop, low byte first.
            // The bytes FE FF mean -2, so with the prop at x = 100 the point is written as 98.
            const int16_t dx = (int16_t)(offsets[4 * p] | offsets[4 * p + 1] << 8);
            const int16_t dy = (int16_t)(offsets[4 * p + 2] | offsets[4 * p + 3] << 8);
            MapWriteF32(out, (float)dx + position[0]);
            MapWriteF32(out, (float)dy + position[1]);
        }
    }
    // The stripped section has no size, so the main reader continues where the records ended.
    b->r.cur = s.cur;
    // Runs after all records are written, since it walks them in the buffer and fills in each
    // radius in place. It changes no lengths, so the section size can be written afterwards.
    if (count && !PropsBuildCollision(count, out->Count() - first, out->Ptr() + first, b->names, b->progress,
                                      &b->points, &b->groups, &b->portals))
        return false;
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, out);
    return true;
}

bool BloatCollision(Bloat* b) {
    TArray<uint8_t>* out = b->out;
    // Makes room for the three sections in one step; the count stays the same. All three are
    // written even when empty, because the import fails if one is missing.
    out->SetCount(out->Count() + b->points.Count() * COLLISION_POINT_BYTES + b->groups.Count() * 2 +
                      b->portals.Count() * 8 + 3 * 9,
                  out->Count());
    uint32_t sizePos;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, TAG_COLLISION_POINTS, 0, &sizePos, out);
    MapWriteU32(out, b->points.Count());
    // The record is the chunk's little-endian layout (as the import reads it).
    out->AddRange((const uint8_t*)b->points.Ptr(), b->points.Count() * COLLISION_POINT_BYTES);
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, out);

    MsChunkWriteHeader(MAP_STAGE_BLOAT, TAG_GROUPS, 0, &sizePos, out);
    MapWriteU32(out, b->groups.Count());
    for (uint16_t g : b->groups)
        MapWriteU16(out, g);
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, out);

    MsChunkWriteHeader(MAP_STAGE_BLOAT, TAG_PORTALS, 0, &sizePos, out);
    MapWriteU32(out, b->portals.Count());
    // Only x and y go into the chunk, 8 bytes a point, which is the size ImportPortals reads. Two
    // points in a row form one portal edge.
    for (const Vec3& p : b->portals) {
        MapWriteF32(out, p.x);
        MapWriteF32(out, p.y);
    }
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, out);
    return true;
}

// Keys and textures: a 16-bit count of 4-byte pairs, copied.
bool CopyPairs(Bloat* b, MapReader* s, uint32_t sizePos) {
    // Copies the pairs without looking at the indexes in them; the import checks those against its
    // props. It also moves the main reader on and closes the section that the caller opened at
    // sizePos. A failure is logged by the caller.
    const uint32_t count = s->U16();
    const uint8_t* pairs = s->Take((uint64_t)count * 4);
    if (s->bad || !pairs)
        return false;
    b->r.cur = s->cur;
    MapWriteU16(b->out, count);
    b->out->AddRange(pairs, count * 4);
    MsChunkWriteSize(MAP_STAGE_BLOAT, sizePos, b->out);
    return true;
}

bool BloatKeys(Bloat* b) {
    MapReader s;
    if (!Section(MAP_STAGE_STRIP, &b->r, TAG_KEYS, &s))
        return Fail("missing keys");
    uint32_t sizePos;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, TAG_KEYS, 0, &sizePos, b->out);
    return CopyPairs(b, &s, sizePos) || Fail("short keys");
}

bool BloatTextures(Bloat* b) {
    if (!NextTagIs(b->r, TAG_TEXTURES))
        return true;
    MapReader s;
    Section(MAP_STAGE_STRIP, &b->r, TAG_TEXTURES, &s);
    if (s.U8() != 0 || s.bad)
        return Fail("bad textures");
    uint32_t sizePos;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, TAG_TEXTURES, 0, &sizePos, b->out);
    // The zero byte that ImportTextures expects before the count.
    b->out->Add(0);
    return CopyPairs(b, &s, sizePos) || Fail("short textures");
}

bool BloatEnd(Bloat* b) {
    MapReader s;
    if (!Section(MAP_STAGE_STRIP, &b->r, MS_CHUNK_TAG_END, &s))
        return Fail("missing end");
    // The end mark has no content, so there is no size to fill in later.
    MsChunkWriteHeader(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, b->out);
    return true;
}

}  // namespace

bool PropsBloat(uint32_t dataBytes, const void* data, const wchar_t* names, MapProgress* progress,
                TArray<uint8_t>* buffer) {
    if (NEVER(!dataBytes) || NEVER(!data) || NEVER(!buffer))
        return false;
    TArray<const wchar_t*> index;
    // Refuses a bad dependency list before anything is written, even for a payload without props.
    // This index is only a check; PropsBuildCollision makes its own.
    if (!IndexNames(names, &index))
        return false;
    Bloat b;
    b.r = MapReader(data, dataBytes);
    b.names = names;
    b.progress = progress;
    b.out = buffer;
    // The buffer may already hold other data. On failure it is cut back to this count, which
    // removes whatever the finished steps and the failing one had appended.
    const uint32_t mark = buffer->Count();
    bool (*const steps[])(Bloat*) = {BloatHeader, BloatRecords, BloatCollision, BloatKeys, BloatTextures, BloatEnd};
    for (auto step : steps)
        if (!step(&b)) {
            buffer->SetCount(mark);
            return false;
        }
    return true;
}
