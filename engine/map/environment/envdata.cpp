/*
 * Turns an Environment chunk into an EnvRecordSet: one global record, a list of regional records,
 * and tags that point at them. EnvDataImport drives the reading, and the order matters: the tables
 * come first, because records are only indices into them, then the global record, which each
 * regional record starts from as a copy, then tags and polygons, which refer to records by index.
 * Names are borrowed from the caller's string block until EnvDataAddRefs swaps them for counted
 * copies in one pool shared by the whole process. EnvRecordSetClear gives those references back,
 * and EnvRegionWeight later tells how strongly a record applies at a point.
 */
#include "engine/map/environment/envdata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/map.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <math.h>
#include <string.h>

#include <atomic>

// ---- Defaults ----

void EnvDataDefaults(EnvData* d) {
    // Zeroing also nulls the name fields without dropping their references, so a record that holds
    // names must go through EnvDataRelease first, as EnvRecordSetClear does.
    memset(d, 0, sizeof(*d));
    d->overrideFlags = 0xFFFFFFFFu;
    d->cloudOpacity = 1.0f;
    d->cloudHeight = 1600.0f;
    d->cloudTiling = 4.0f;
    d->cloudSpeed = 0.5f;
    d->filterAmount = 1.0f;
    d->filterColor = {255, 255, 255};
    d->fogColor = {128, 128, 96};
    d->fogNear = 5000.0f;
    d->fogFar = 15000.0f;
    d->fogLow = -1000.0f;
    d->fogHigh = -1000.0f;
    d->ambientColor = {255, 200, 200};
    d->ambientIntensity = 0.7f;
    d->diffuseColor = {128, 255, 255};
    d->diffuseIntensity = 0.8f;
    d->lightAngle = ENV_PI / 4;
    d->skyDomeScale = 1.0f;
    d->waterType = 1;
    d->waterFlags = 7;
    static const float s_waterParams[ENV_WATER_PARAMS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f};
    memcpy(d->waterParams, s_waterParams, sizeof(s_waterParams));
    d->waterColor[0] = {208, 176, 128, 192};
    d->waterColor[1] = {128, 128, 128, 96};
}

// ---- Name pool ----

namespace {
// Owns `name`. The count starts at 0 and EnvNameIntern raises it straight after the lookup, so a
// new entry and a found one take the same path.
struct EnvNameEntry {
    CHashLink             m_hashLink;
    std::atomic<uint32_t> refs{0};
    wchar_t*              name = nullptr;
};

// A function-local static is built on first use, so names can be interned during static
// initialisation of other code.
THashTable<EnvNameEntry>& NamePool() {
    static THashTable<EnvNameEntry> s_pool(offsetof(EnvNameEntry, m_hashLink), 8);
    return s_pool;
}

// The entry is found again from the pooled pointer itself.
EnvNameEntry* EntryOf(EnvName name) {
    return NamePool().FindStringI(name, [](const EnvNameEntry* e) { return e->name; });
}
}  // namespace

// Matching ignores case and the first spelling stays: after "Sky.dds", interning "sky.dds" returns
// the "Sky.dds" copy with 2 references. Passing a name that is already pooled simply adds a
// reference.
EnvName EnvNameIntern(const wchar_t* name) {
    if (!name || !*name)
        return nullptr;
    EnvNameEntry* entry = EntryOf(name);
    if (!entry) {
        entry = new EnvNameEntry;
        entry->name = StrDup(name);
        NamePool().Add(entry, StrHashI(name));
    }
    entry->refs.fetch_add(1);
    return entry->name;
}

void EnvNameUnref(EnvName name) {
    if (!name)
        return;
    // The lookup goes by text, so the pointer is compared as well: a caller's own string with
    // equal text holds no reference and must not drop one.
    EnvNameEntry* entry = EntryOf(name);
    ASSERT_TEXT(entry && entry->name == name, "entry");
    if (!entry || entry->name != name)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The entry leaves the table before its name is freed, since lookups compare through that
    // name.
    if (entry->refs.fetch_sub(1) == 1) {
        entry->m_hashLink.Unlink();
        MemFree(entry->name);
        delete entry;
    }
}

uint32_t EnvNameGetRefs(EnvName name) {
    EnvNameEntry* entry = name ? EntryOf(name) : nullptr;
    return entry ? entry->refs.load() : 0;
}

uint32_t EnvNameGetPoolCount() { return NamePool().CountNodes(); }

// Lists the name fields in one place for both loops below. The null past the last index ends those
// loops; a field whose name is null still yields a valid pointer and does not stop them. A name
// field added to EnvData must be added here, or its references are never counted.
static EnvName* NameFields(EnvData* d, unsigned i) {
    EnvName* const fields[] = {&d->cloudTexture,   &d->extraName,       &d->skyTexture[0], &d->skyTexture[1],
                               &d->skyTexture[2],  &d->sunTexture,      &d->waterTexture[0],
                               &d->waterTexture[1]};
    return i < sizeof(fields) / sizeof(fields[0]) ? fields[i] : nullptr;
}

// Replaces each pointer with its pooled copy, so the fields may hold borrowed strings beforehand.
// Call it once per copy of the struct: a plain assignment of EnvData copies the pointers but takes
// no references.
void EnvDataAddRefs(EnvData* d) {
    for (unsigned i = 0; EnvName* field = NameFields(d, i); ++i)
        *field = EnvNameIntern(*field);
}

// Nulling each field makes a second release of the same data harmless.
void EnvDataRelease(EnvData* d) {
    for (unsigned i = 0; EnvName* field = NameFields(d, i); ++i) {
        EnvNameUnref(*field);
        *field = nullptr;
    }
}

// ---- Record set ----

EnvRecordSet::EnvRecordSet() : tags(offsetof(EnvTag, m_hashLink), 8) { EnvDataDefaults(&global.data); }

EnvRecordSet::~EnvRecordSet() { EnvRecordSetClear(this); }

// The global index is negative, so it has to be handled before the range test.
EnvRecord* EnvRecordSetGet(EnvRecordSet* set, int32_t index) {
    if (index == ENV_GLOBAL_INDEX)
        return &set->global;
    if (index < 0 || (uint32_t)index >= set->records.Count())
        return nullptr;
    return set->records[(uint32_t)index];
}

EnvTag* EnvRecordSetFindTag(const EnvRecordSet* set, uint32_t tag) {
    return set->tags.FindKeyVal(tag, &EnvTag::tag);
}

// Also used by the destructor and by EnvDataImport, both before reading and after a failure, so it
// must cope with a partly filled set.
void EnvRecordSetClear(EnvRecordSet* set) {
    while (EnvTag* tag = set->tags.Head()) {
        tag->m_hashLink.Unlink();
        delete tag;
    }
    for (EnvRecord* record : set->records) {
        EnvDataRelease(&record->data);
        delete record;
    }
    set->records.Clear();
    // Release has to precede the defaults, whose memset would wipe the pointers while their
    // references were still counted.
    EnvDataRelease(&set->global.data);
    EnvDataDefaults(&set->global.data);
    // The tag objects are already deleted, and unlike the other records the global one lives on,
    // so its pointer must be reset.
    set->global.tag = nullptr;
    set->global.polygon.Clear();
}

// ---- Region weight ----

bool EnvRegionWeight(const EnvRecord& record, float x, float y, float* weight) {
    const EnvData& d = record.data;
    *weight = 0.0f;
    // Circle: the weight falls linearly in squared distance, which avoids a square root. With
    // radii 100 and 200, a point at distance 150 gets (40000 - 22500) / (40000 - 10000) = 0.58.
    if (record.polygon.IsEmpty()) {
        const float dx = x - d.centerX, dy = y - d.centerY;
        const float d2 = dx * dx + dy * dy;
        // Written as a negated comparison so that a NaN distance also counts as outside.
        if (!(d2 <= d.outerRadiusSq))
            return false;
        if (d2 < d.innerRadiusSq)
            *weight = 1.0f;
        else if (d.outerRadiusSq > d.innerRadiusSq)
            *weight = (d.outerRadiusSq - d2) / (d.outerRadiusSq - d.innerRadiusSq);
        return true;
    }
    const Vec2 p = {x, y};
    if (!PolygonContainsPoint(p, record.polygon.Ptr(), record.polygon.Count()))
        return false;
    // For a polygon this field holds the squared width of the fade band inside the edge, not a
    // radius. Zero means no fade, and returning early also avoids dividing by it.
    const float band = d.innerRadiusSq;
    if (band <= 0.0f) {
        *weight = 1.0f;
        return true;
    }
    float nearest = INFINITY;
    const uint32_t n = record.polygon.Count();
    for (uint32_t i = 0; i < n; ++i) {
        // The modulo joins the last point back to the first. The distance is squared, like the
        // band: 5 units from the edge with a band of 10 gives 25 / 100 = 0.25.
        const float m = MathDistSqPointSegment(p, record.polygon[i], record.polygon[(i + 1) % n]);
        if (m < nearest)
            nearest = m;
    }
    *weight = nearest < band ? nearest / band : 1.0f;
    return true;
}

// ---- Import ----

namespace {
// Must equal the bytes FillRecord reads from each entry, for example clouds 1 + 1 + 4 + 1 + 1 + 2
// = 10. The order is that of the section tags 0 to 7, and s_tableFlag follows it too.
const uint32_t s_entryBytes[ENV_TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
const uint32_t s_tableFlag[ENV_TABLES] = {ENV_FLAG_CLOUDS, ENV_FLAG_POST, ENV_FLAG_FOG,   ENV_FLAG_LIGHT,
                                          ENV_FLAG_EXTRA,  ENV_FLAG_SKY,  ENV_FLAG_WATER, ENV_FLAG_WIND};
constexpr uint32_t ENV_TAG_GLOBAL = 8;
constexpr uint32_t ENV_TAG_RECORDS = 9;
constexpr uint32_t ENV_TAG_TAGS = 11;
constexpr uint32_t ENV_TAG_POLYGONS = 12;
constexpr uint32_t ENV_RECORD_BYTES = 32;
constexpr uint32_t ENV_TAG_BYTES = 5;
constexpr uint16_t ENV_NO_NAME = 0xFFFF;

struct Table {
    const uint8_t* start;
    uint32_t       count;
};

// State of one import. The tables and strings point into the caller's buffers, so both must
// outlive the import, but nothing stored in the set refers to them afterwards.
struct ImportContext {
    MapReader                in;
    uint32_t                 entryBytes[ENV_TABLES];
    Table                    tables[ENV_TABLES];
    TArray<const wchar_t*>   strings{64};
    EnvRecordSet*            set;
    bool                     haveGlobal = false;
};

// Dividing by 256 means the result never reaches 1: 128 gives 0.5 and 255 gives 0.996.
float Frac(uint8_t b) { return (float)b / 256.0f; }
float Angle(uint8_t b) { return (float)b * 2.0f * ENV_PI / 256.0f; }

bool Fail(const char* what) {
    LogMsg(LOG_WARNING, "Environment chunk: %s", what);
    return false;
}

// Works on a copy of the cursor, so a failed match consumes nothing. ReadPolygons depends on this:
// when its section is absent, the end tag is looked for at the same position.
bool Header(ImportContext* c, uint32_t tag) {
    const uint8_t* cursor = c->in.cur;
    if (!MsChunkReadHeader(MAP_STAGE_STRIP, &cursor, c->in.end, tag, nullptr))
        return false;
    c->in.cur = cursor;
    return true;
}

// `tag` serves both as the section's tag and as the index into the table arrays. Only the extent
// is checked here; entries are decoded when a record refers to them.
bool ReadTable(ImportContext* c, uint32_t tag) {
    if (!Header(c, tag))
        return Fail("section missing");
    const uint32_t count = c->in.U16();
    const uint8_t* start = c->in.Take((uint64_t)count * c->entryBytes[tag]);
    if (!start)
        return Fail("table runs past the end");
    c->tables[tag] = {start, count};
    return true;
}

// Name indices count from the first string; 0xFFFF is none.
EnvName Name(const ImportContext* c, uint16_t index) {
    if (index == ENV_NO_NAME)
        return nullptr;
    if (index >= c->strings.Count()) {
        LogMsg(LOG_WARNING, "Environment chunk: name %u of %u", index, c->strings.Count());
        return nullptr;
    }
    return c->strings[index];
}

// Fills every group from its entry, whether or not its flag ends up set.
bool FillRecord(const ImportContext* c, const uint16_t indices[ENV_TABLES], EnvData* d) {
    const uint8_t* e[ENV_TABLES];
    uint32_t flags = 0;
    for (uint32_t t = 0; t < ENV_TABLES; ++t) {
        // Index 0 is checked as well, so an empty table makes the chunk fail as soon as the global
        // record is read.
        if (indices[t] >= c->tables[t].count)
            return Fail("table index out of range");
        e[t] = c->tables[t].start + (size_t)indices[t] * c->entryBytes[t];
        // Entry 0 supplies values but does not mark the group as overridden. Indices {0, 0, 2, 0,
        // 0, 0, 1, 0} give ENV_FLAG_FOG | ENV_FLAG_WATER = 0x84.
        if (indices[t])
            flags |= s_tableFlag[t];
    }
    MapReader r;
    r = MapReader(e[0], c->entryBytes[0]);
    d->cloudOpacity = Frac(r.U8());
    d->cloudFade = Frac(r.U8());
    d->cloudHeight = (float)r.U32();
    // Maps the byte to a range from 1 to just under 16; 128 gives 8.5.
    d->cloudTiling = 1.0f + (float)r.U8() * 15.0f / 256.0f;
    d->cloudSpeed = Frac(r.U8());
    d->cloudTexture = Name(c, r.U16());

    r = MapReader(e[1], c->entryBytes[1]);
    d->bloom = Frac(r.U8());
    d->filterAmount = Frac(r.U8());
    d->filterTime = Frac(r.U8());
    d->filterColor.b = r.U8();
    d->filterColor.g = r.U8();
    d->filterColor.r = r.U8();

    r = MapReader(e[2], c->entryBytes[2]);
    d->fogColor.b = r.U8();
    d->fogColor.g = r.U8();
    d->fogColor.r = r.U8();
    d->fogNear = (float)r.U32();
    d->fogFar = (float)r.U32();
    d->fogLow = (float)r.I32();
    d->fogHigh = (float)r.I32();

    r = MapReader(e[3], c->entryBytes[3]);
    d->ambientColor.b = r.U8();
    d->ambientColor.g = r.U8();
    d->ambientColor.r = r.U8();
    d->ambientIntensity = Frac(r.U8());
    d->diffuseColor.b = r.U8();
    d->diffuseColor.g = r.U8();
    d->diffuseColor.r = r.U8();
    d->diffuseIntensity = Frac(r.U8());

    r = MapReader(e[4], c->entryBytes[4]);
    d->extraName = Name(c, r.U16());

    r = MapReader(e[5], c->entryBytes[5]);
    d->skyDomeScale = Frac(r.U8());
    for (EnvName& name : d->skyTexture)
        name = Name(c, r.U16());
    d->sunTexture = Name(c, r.U16());
    d->skyHazeFalloff = Frac(r.U8());
    // Maps 0..65535 to -1 up to just under 1, with 32768 as exactly 0.
    d->skyScroll[0] = (float)r.U16() / 32768.0f - 1.0f;
    d->skyScroll[1] = (float)r.U16() / 32768.0f - 1.0f;
    d->sunSize = Frac(r.U8());
    // Only the 16-byte entry has this last byte. The shorter form sets 0 explicitly, so that
    // nothing carries over from the copied global record.
    d->skyHazeOffset = c->entryBytes[5] > 15 ? Frac(r.U8()) : 0.0f;

    r = MapReader(e[6], c->entryBytes[6]);
    const uint32_t waterType = r.U8();
    if (waterType >= ENV_WATER_TYPES)
        return Fail("water type above 3");
    d->waterType = waterType;
    d->waterFlags = r.U8() & ENV_WATER_FLAG_MASK;
    // Skips three bytes so that the level is read from offset 5 of the entry.
    r.Take(3);
    d->waterLevel = r.F32();
    // Collects the result over all ten floats and tests it once after the loop.
    bool finite = isfinite(d->waterLevel);
    for (float& p : d->waterParams) {
        p = r.F32();
        finite = finite && isfinite(p);
    }
    if (!finite)
        return Fail("water value not finite");
    for (EnvColor4& colour : d->waterColor) {
        colour.b = r.U8();
        colour.g = r.U8();
        colour.r = r.U8();
        colour.a = r.U8();
    }
    for (EnvName& name : d->waterTexture)
        name = Name(c, r.U16());

    r = MapReader(e[7], c->entryBytes[7]);
    d->windAzimuth = Angle(r.U8());
    d->windElevation = Angle(r.U8());
    // Angles past a quarter turn wrap to negative ones: byte 64 stays at a quarter turn up, while
    // 240 becomes -ENV_PI / 8.
    if (d->windElevation > ENV_PI / 2)
        d->windElevation -= 2.0f * ENV_PI;
    d->windGust = Frac(r.U8());
    d->windSpeed = (float)r.U8() * 1000.0f / 256.0f;

    d->overrideFlags = flags;
    return true;
}

void ReadIndices(MapReader* in, uint16_t indices[ENV_TABLES]) {
    for (uint32_t t = 0; t < ENV_TABLES; ++t)
        indices[t] = in->U16();
}

bool ReadGlobal(ImportContext* c) {
    if (!Header(c, ENV_TAG_GLOBAL))
        return Fail("section missing");
    uint16_t indices[ENV_TABLES];
    ReadIndices(&c->in, indices);
    const uint8_t angle = c->in.U8();
    if (c->in.bad)
        return Fail("global record runs past the end");
    // Built in a local copy, so a failure leaves the set's global record untouched.
    EnvData fresh = c->set->global.data;
    // No table holds the light angle. It is set only here, and the regional records inherit it
    // through their copy of the global data.
    fresh.lightAngle = Angle(angle);
    if (!FillRecord(c, indices, &fresh))
        return false;
    EnvDataAddRefs(&fresh);
    // The global record counts as setting every group, so this replaces the flags FillRecord
    // derived from the indices.
    fresh.overrideFlags = 0xFFFFFFFFu;
    EnvDataRelease(&c->set->global.data);
    // The references taken on `fresh` move to the set with this assignment, so `fresh` is not
    // released.
    c->set->global.data = fresh;
    c->haveGlobal = true;
    return true;
}

bool ReadRecords(ImportContext* c) {
    if (!Header(c, ENV_TAG_RECORDS))
        return Fail("section missing");
    const uint32_t count = c->in.U16();
    // Checked up front against 32 bytes a record (eight 16-bit indices and four 32-bit values), so
    // the allocation below is never larger than the data can fill.
    if ((uint64_t)count * ENV_RECORD_BYTES > c->in.Left())
        return Fail("records run past the end");
    c->set->records.SetAlloc(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t indices[ENV_TABLES];
        ReadIndices(&c->in, indices);
        const float x = (float)c->in.I32();
        const float y = (float)c->in.I32();
        const float inner = (float)c->in.U32();
        const float outer = (float)c->in.U32();
        // Every group, names included, comes from the entries: the copy of
        // the global record only gives what no entry overwrites.
        EnvData fresh = c->set->global.data;
        fresh.centerX = x;
        fresh.centerY = y;
        // Stored squared because EnvRegionWeight compares squared distances. If the record gets a
        // polygon later, the inner value becomes its fade band and the outer one is replaced.
        fresh.innerRadiusSq = inner * inner;
        fresh.outerRadiusSq = outer * outer;
        if (!FillRecord(c, indices, &fresh))
            return false;
        // Nothing can fail between taking the references and adding the record to the set. Records
        // added before a later failure belong to the set and are released by EnvDataImport's
        // clear.
        EnvDataAddRefs(&fresh);
        EnvRecord* record = new EnvRecord;
        record->data = fresh;
        record->index = (int32_t)c->set->records.Count();
        c->set->records.Add(record);
    }
    return true;
}

bool ReadTags(ImportContext* c) {
    if (!Header(c, ENV_TAG_TAGS))
        return Fail("section missing");
    const uint32_t count = c->in.U16();
    if ((uint64_t)count * ENV_TAG_BYTES > c->in.Left())
        return Fail("tags run past the end");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t number = c->in.U16();
        const uint32_t index = c->in.U16();
        const uint32_t flags = c->in.U8();
        EnvRecord* record;
        // 0xFFFF cannot clash with a real record: the count is 16 bits, so the highest index is
        // 65534.
        if (index == 0xFFFF) {
            if (!c->haveGlobal)
                return Fail("tag of a missing global record");
            record = &c->set->global;
        } else if (index < c->set->records.Count()) {
            record = c->set->records[index];
        } else {
            return Fail("tag names a missing record");
        }
        EnvTag* tag = new EnvTag;
        tag->tag = number;
        tag->index = record->index;
        tag->flags = flags;
        c->set->tags.Add(tag, THashTable<EnvTag>::HashKey(number));
        // Several tags may name one record. All of them stay in the table, but the record points
        // only at the last one read.
        record->tag = tag;
    }
    return true;
}

// Needs the records in place, since it changes them. Having at least one point is what makes
// EnvRegionWeight treat a record as a polygon instead of a circle.
bool ReadPolygons(ImportContext* c) {
    if (!Header(c, ENV_TAG_POLYGONS))
        return true;  // optional
    const uint32_t count = c->in.U16();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t points = c->in.U8();
        const uint32_t index = c->in.U16();
        // Eight bytes a point, checked before any point is added.
        if (c->in.bad || (uint64_t)points * 8 > c->in.Left())
            return Fail("polygon runs past the end");
        if (index >= c->set->records.Count())
            return Fail("polygon names a missing record");
        if (!points)
            return Fail("polygon without points");
        EnvRecord* record = c->set->records[index];
        for (uint32_t k = 0; k < points; ++k) {
            Vec2 p;
            p.x = c->in.F32();
            p.y = c->in.F32();
            if (!isfinite(p.x) || !isfinite(p.y))
                return Fail("polygon point not finite");
            record->polygon.Add(p);
        }
        Vec2 centre;
        float radiusSq;
        PointsBoundingCircle(record->polygon.Ptr(), record->polygon.Count(), &centre, &radiusSq);
        // The circle read with the record gives way to one enclosing the polygon. innerRadiusSq is
        // kept, as it is now the width of the fade band.
        record->data.centerX = centre.x;
        record->data.centerY = centre.y;
        record->data.outerRadiusSq = radiusSq;
    }
    // Catches a short read that the checks in the loop did not see, such as that of the count
    // itself.
    return !c->in.bad || Fail("polygons run past the end");
}

// The string block: names until the empty one.
void SplitStrings(const wchar_t* strings, TArray<const wchar_t*>* out) {
    if (!strings)
        return;
    while (*strings) {
        out->Add(strings);
        strings += StrLen(strings) + 1;
    }
}
}  // namespace

bool EnvDataImport(uint32_t bytes, const void* data, const wchar_t* strings, EnvRecordSet* set) {
    EnvRecordSetClear(set);
    ImportContext c;
    c.in = MapReader(data, bytes);
    c.set = set;
    SplitStrings(strings, &c.strings);
    // Copied per import because the version may change a size below without affecting the next
    // import.
    memcpy(c.entryBytes, s_entryBytes, sizeof(c.entryBytes));
    const uint32_t magic = c.in.U32();
    const uint32_t version = c.in.U32();
    bool ok = !c.in.bad;
    if (!ok)
        Fail("header runs past the end");
    else if (magic != ENV_CHUNK_MAGIC)
        ok = Fail("wrong magic");
    else if ((version & 0xFFFF) != ENV_CHUNK_VERSION)
        ok = Fail("wrong version");
    // The high half of the version word selects the longer sky entry: 0x00010010 passes the test
    // above with 16 and gives 16-byte entries, 0x00000010 keeps 15. This must be settled before
    // ReadTable, which uses the size to find where each table ends.
    if (ok && (version >> 16) >= 1)
        c.entryBytes[5] = 16;
    for (uint32_t t = 0; ok && t < ENV_TABLES; ++t)
        ok = ReadTable(&c, t);
    // The short-circuit keeps the section order and stops at the first failure, which that step
    // has already logged.
    ok = ok && ReadGlobal(&c) && ReadRecords(&c) && ReadTags(&c) && ReadPolygons(&c);
    if (ok && !Header(&c, MS_CHUNK_TAG_END))
        ok = Fail("end tag missing");
    // Drops whatever was read before the failure, so the caller gets either a complete set or the
    // defaults.
    if (!ok)
        EnvRecordSetClear(set);
    return ok;
}
