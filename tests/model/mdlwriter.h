// Model files from code, for tests, fuzz seeds and tools: a builder of the
// expanded form on the runtime's chunked-container writer that derives
// every count and size of the headers from what it is given, the encoders
// of the stored form's difference codes, and mutators for malformed files.
//
// Defaults make a small valid model: a field left alone is either empty or
// the value a loadable file has.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/riff.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mdlwriter {

// Turns plain structs that describe a model into the bytes of a chunked container. Build has
// Chunks encode the geometry, the skeleton and the string lists, and hands the result to
// Container, which saves them through the runtime's writer; collision data takes the same path
// through CollisionChunks. The encoders write a header of counts taken from the vectors, then the
// records in a fixed order, so a new field has to be placed in the encoder as well as in its
// struct. EditChunk runs the same steps but passes one encoded chunk to a callback before the
// container is made. The difference-code encoders at the end stand apart and return bare byte
// streams.
constexpr double PI = 3.14159265358979323846;

using Bytes = std::vector<uint8_t>;

// Append-only buffer behind the encoders. Numbers are copied as they lie in memory, so the byte
// order is the host's, and nothing is aligned or padded.
struct Out {
    Bytes b;
    void U8(uint32_t v) { b.push_back((uint8_t)v); }
    // Copies the first two bytes of v, which on a little-endian host are the low half: 0x12345
    // goes out as 45 23. Counts passed here wrap above 65535, and those passed to U8 wrap above
    // 255.
    void U16(uint32_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void Raw(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
    void Put(const Bytes& bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); }
    void Zero(size_t n) { b.insert(b.end(), n, 0); }
};

// ---- geometry ----

struct Light {
    uint8_t type = 0;
    uint8_t rgb[3] = {255, 255, 255};
    float   intensity = 1, nearDist = 0, farDist = 0;
    float   extra[3] = {0, 0, 0};
};

// Four key groups (colour: 3-byte values; intensity, near, far: 4-byte);
// times in seconds.
struct LightAnim {
    uint32_t           lightId = 1;
    // The counts in the file come from these times alone, so values[k] must hold exactly one value
    // per time. RichModel pairs two intensity times with 8 value bytes.
    std::vector<float> times[4];
    Bytes              values[4];
};

struct Layer {
    uint16_t texFlags = 0x1;  // wrap in u
    // Signed, but written as one byte: -1 becomes 0xFF.
    int8_t   texArray = 0;
    uint32_t texTransformHash = 0;
    uint8_t  texOp = 0;
    uint8_t  texPathIndex = 0;
    uint8_t  blitSlot = 0;    // written only with a material variant
};

// The number of layers goes out as one byte per material, and the total over all layered materials
// as one byte in the header, so the total has to stay within 255.
struct LayeredMtl {
    uint8_t            flags = 0, sortOrder = 0;
    uint32_t           animHash = 0;
    uint8_t            pixelShaderId = 0;
    std::vector<Layer> layers{Layer()};
};

struct BinaryTexture {
    uint16_t texFlags = 0x1;
    uint8_t  pathWord = 0;
    uint8_t  blitSlot = 0;
};
struct BinaryConst {
    uint32_t    value = 0, animHash = 0;
    // Written with its terminating zero and no length, so a zero inside the name would end it
    // early for a reader.
    std::string name = "ember";
};
struct BinaryTransform {
    uint32_t flags = 0, hash = 0;
};
struct BinaryMtl {
    uint8_t                      flags = 0, fileIndex = 0;
    uint32_t                     animHash = 0;
    std::vector<BinaryTexture>   textures;
    std::vector<BinaryConst>     consts;
    std::vector<BinaryTransform> transforms;
};

struct Geoset {
    uint16_t              material = 0;
    uint16_t              groupFlags = 0;  // bit 0: hidden at the third detail level
    // A level is written only when its length differs from that of the level above. A reduced list
    // with other indices but the same length is therefore not stored; give it a different length.
    std::vector<uint16_t> lod[3] = {{0, 1, 2}, {}, {}};  // empty: as the level above
    uint32_t              mdlFvf = 0x1;                   // position
    // Not derived from vertices. The two must agree with the vertex size that mdlFvf implies, and
    // with vertices left empty this must stay 3, because exactly three positions are written then.
    uint32_t              vertexCount = 3;
    Bytes                 vertices;                       // empty: a triangle (position only)
    std::vector<uint32_t> groupSizes{1};
    std::vector<uint32_t> transformIds{0};
    std::vector<std::array<uint32_t, 3>> seams;
};

struct CollisionLayer {
    std::vector<uint16_t> indices{0, 1, 2};
    // Three floats per vertex. The count written is size / 3 while all floats are written, so the
    // size must be a multiple of three.
    std::vector<float>    positions{0, 0, 0, 10, 0, 0, 0, 10, 0};
};

// A cloth without a reduced mesh: vertices 0..locked-1 are locked.
struct Cloth {
    uint32_t              material = 0;
    uint8_t               rigidness = 8;
    // Must not exceed the number of vertices: the free vertices are counted as the difference,
    // which would wrap if negative.
    uint32_t              locked = 1;
    std::vector<float>    positions{0, 0, 0, 10, 0, 0, 0, 10, 0};
    std::vector<uint16_t> indices{0, 1, 2};
    uint8_t               sets = 0;  // texture coordinate sets: 2 x sets floats a vertex in texCoords
    // Ordered vertex by vertex; floats beyond the end are written as 0, so a cloth can ask for
    // sets and leave this empty. With one set, vertex 2 uses elements 4 and 5.
    std::vector<float>    texCoords;
};

struct LightningSource {
    uint32_t attachPoint = 0, kind = 0;
};
struct LightningTarget {
    uint32_t attachPoint = 0, kind = 0;
};
struct Lightning {
    uint32_t                     flags = 0, material = 0;
    uint32_t                     segments = 0;
    std::vector<LightningSource> sources{LightningSource()};
    std::vector<LightningTarget> targets{LightningTarget()};
};

struct StreakSystem {
    uint32_t material = 0;
    int32_t  transform = -1;
};
struct StreakEmitter {
    uint32_t flags = 0, system = 0;
    float    lifetime = 0, dropPeriod = 0;  // words 17 and 18
};

struct CloudEmitter {
    uint8_t  attachPoint = 0;
    uint32_t kind = 0;
    uint32_t tag = 0;  // a word of the parameters, to tell emitters apart
    float    period = 0, mass[2] = {0, 0};
};
struct CloudObstacle {
    float    plane[4] = {0, 0, 1, 0};
    float    drag = 0;
    uint32_t type = 0;
};
struct Cloud {
    int32_t                    transform = -1;
    uint32_t                   material = 0;
    float                      scale = 1;
    uint32_t                   scaleHash = 0;
    float                      lifetime[2] = {0, 0};
    std::vector<CloudEmitter>  emitters{CloudEmitter()};
    std::vector<CloudObstacle> obstacles;
};

struct Geometry {
    // The default id equals the one in Skeleton, so a default model's two halves name each other;
    // change both together to keep them matched.
    uint32_t skeletonId = 0x5EED, visibilityId = 0;
    // A nonzero variant adds the blit slot arrays of both material kinds to the chunk, which moves
    // everything behind them.
    uint32_t variant = 0, exportFlags = 0;
    std::vector<Light>           lights;
    std::vector<LightAnim>       lightAnims;
    std::vector<LayeredMtl>      layered{LayeredMtl()};
    std::vector<BinaryMtl>       binary;
    std::vector<Cloth>           cloths;
    bool                         clothSection = false;  // the section even without cloths
    std::vector<Lightning>       lightnings;
    std::vector<Geoset>          geosets{Geoset()};
    std::vector<CollisionLayer>  collision;
    std::vector<StreakSystem>    streakSystems;
    std::vector<StreakEmitter>   streaks;
    std::vector<std::vector<std::array<uint32_t, 2>>> visLists;  // {type, index}
    std::vector<Cloud>           clouds;
};

// ---- skeleton ----

struct Cylinder {
    // Shared by the skeleton chunk and by the collision chunk 4007, which write the same 16-byte
    // record.
    uint32_t slot = 0;
    float    radius = 36, top = 72, bottom = 0;
};
struct AttachPoint {
    uint32_t key = 0;
    float    offset[3] = {0, 0, 0};
    uint32_t transform = 0, visIndex = 0;
};
struct Vec3Key {
    int32_t time;
    float   v[3];
};
struct QuatKey {
    int32_t time;
    float   q[4];
};
struct Bone {
    float                pivot[3] = {0, 0, 0};
    // Packed with the next two fields into one word: this one is the low byte, points start at bit
    // 8, and extraFlags is merged in as it is, so its bits must not overlap the others.
    uint32_t             popCount = 0;
    uint32_t             points = 0;  // action points carried
    uint32_t             extraFlags = 0;
    std::vector<Vec3Key> translations;
    std::vector<QuatKey> rotations;
    std::vector<Vec3Key> scales;
};
struct VisTrack {
    uint32_t             control = 0, parity = 0;
    std::vector<int32_t> times;
};
struct Marker {
    int32_t time = 0;
    uint8_t code = 0;
};
struct Sequence {
    uint8_t  lineage = 0;
    uint32_t id = 1;
    int32_t  start = 0, end = 100000;
    // Positions in the skeleton's one marker list, which all sequences share. RichModel gives its
    // first sequence 0 and 2 for a list of two markers.
    uint8_t  firstMarker = 0, endMarker = 0;
    int32_t  loop = 0;
    float    speed = 1;
};
struct IndexList {
    uint32_t              words[3] = {0, 0, 0};
    std::vector<uint32_t> values;
};
struct SoundEmitter {
    uint32_t sequence = 0;
    int32_t  time = 0;
    uint32_t path = 0;
    float    volume = 1;
    int16_t  pos[3] = {0, 0, 0};
};
struct KeyedSound {
    uint32_t path = 0, key = 0;
};
struct TexAnim {
    uint32_t             words[4] = {0, 0, 0, 0};
    uint32_t             idHash = 0;
    std::vector<Vec3Key> translations, scales;
};
// A track of {hash, n, n times, n values of valueBytes}.
struct Track {
    uint32_t             hash = 0;
    std::vector<int32_t> times;
    // The encoder copies these bytes without knowing the width of a value, so the size must be the
    // number of times multiplied by the width of the track kind. RichModel's two-key tracks use 4
    // bytes a value for colour, cloud scale and scalar tracks, 1 for byte tracks and 16 for vector
    // tracks.
    Bytes                values;
};
struct TimedAttachment {
    // The largest signed 32-bit time, so no other key can come after it.
    int32_t  time = 0x7FFFFFFF;
    uint32_t state = 0, path = 0;
};

struct Skeleton {
    uint32_t headerFlags = 0, skeletonId = 0x5EED, visibilityId = 0, attachFlags = 0;
    float    impostorDistance = 0;
    uint32_t linkKey = 0;
    float    attachScale = 1;
    // Not computed from the bones: a model with more than the default root has to set it by hand,
    // as RichModel does with 4.
    uint32_t finalPopCount = 1;  // the low byte of the animation flags word
    // Merged into the same word without a mask, so its low byte must be zero or it would alter the
    // count above.
    uint32_t animFlagsHigh = 0;
    std::vector<Cylinder>        cylinders;
    std::vector<AttachPoint>     attachPoints;
    std::vector<Bone>            bones{Bone()};
    std::vector<VisTrack>        visTracks;
    std::vector<Marker>          markers;
    std::vector<Sequence>        sequences{Sequence()};
    std::vector<IndexList>       indexLists;
    std::vector<SoundEmitter>    soundEmitters;
    std::vector<KeyedSound>      keyedSounds;
    std::vector<TexAnim>         texAnims;
    std::vector<Track>           colorTracks, cloudScaleTracks, scalarTracks, byteTracks, vectorTracks;
    std::vector<TimedAttachment> timedAttachments;
};

struct Model {
    unsigned                  containerType = 2;
    bool                      hasGeometry = true, hasSkeleton = true;
    Geometry                  geometry;
    Skeleton                  skeleton;
    // The default layer's texPathIndex 0 refers to this entry, so clearing the list also means
    // changing the material.
    std::vector<std::u16string> texturePaths{u"Textures\\ember.dds"};
    std::vector<std::u16string> soundPaths, lineagePaths, materialPaths, attachmentPaths;
    // Further chunks after the rest (a loose file's collision data).
    std::vector<std::pair<uint32_t, Bytes>> extraChunks;
};

// ---- encoders of the chunks ----

inline void PutVec3Keys(Out& o, const std::vector<Vec3Key>& keys) {
    for (const Vec3Key& k : keys)
        o.I32(k.time);
    for (const Vec3Key& k : keys)
        o.Raw(k.v, 12);
}

// Sums the nested lists first, because the header holds totals over all materials and clouds, then
// writes an 84-byte header and the sections in file order. Sections follow each other without
// offsets, so a reader finds one only by walking the counts of those before it; moving or resizing
// a record shifts everything after it.
inline Bytes EncodeGeometry(const Geometry& g) {
    Out o;
    uint32_t stages = 0;
    for (const LayeredMtl& m : g.layered)
        stages += (uint32_t)m.layers.size();
    uint32_t binTextures = 0, binConsts = 0, binTransforms = 0;
    for (const BinaryMtl& m : g.binary) {
        binTextures += (uint32_t)m.textures.size();
        binConsts += (uint32_t)m.consts.size();
        binTransforms += (uint32_t)m.transforms.size();
    }
    uint32_t emitters = 0, obstacles = 0;
    for (const Cloud& c : g.clouds) {
        emitters += (uint32_t)c.emitters.size();
        obstacles += (uint32_t)c.obstacles.size();
    }
    // 88, 80 and 24 are the record sizes that the cloud loops at the end of this function write,
    // so they must change together. RichModel's one cloud with two emitters and one obstacle gives
    // 88 + 160 + 24 = 272.
    uint32_t cloudBytes = (uint32_t)(g.clouds.size() * 88 + emitters * 80 + obstacles * 24);
    // The cloth block has a count of its own and is announced by bit 0x20, so it can be present
    // with no cloths in it. Lightnings set bit 0x80 and have their count in the header.
    uint32_t sections = (g.cloths.empty() && !g.clothSection ? 0 : 0x20) | (g.lightnings.empty() ? 0 : 0x80);

    o.U32(38);
    o.U32(0);
    o.U32(sections);
    o.U32(g.skeletonId);
    o.U32(g.visibilityId);
    o.U32(0);
    // The narrow counts begin here at byte 24 of the chunk; tests that overwrite a header field by
    // its offset depend on this order and on these widths.
    o.U8((uint32_t)g.layered.size());
    o.U8((uint32_t)g.binary.size());
    o.U16(binConsts);
    o.U8(stages);
    o.U8(binTextures);
    o.U16(binTransforms);
    o.U32(g.variant);
    o.U32(g.exportFlags);
    o.F32(0);
    o.F32(0);
    o.U8((uint32_t)g.lights.size());
    o.U8((uint32_t)g.streakSystems.size());
    o.U8((uint32_t)g.streaks.size());
    o.U8(0);
    o.U32(cloudBytes);
    o.U32((uint32_t)g.clouds.size());
    o.U32(emitters);
    o.U32(obstacles);
    o.U32((uint32_t)g.geosets.size());
    o.U32((uint32_t)g.visLists.size());
    o.U16((uint32_t)g.collision.size());
    o.U16(0);
    o.U16((uint32_t)g.lightAnims.size());
    o.U16((uint32_t)g.lightnings.size());

    for (const Light& l : g.lights) {
        o.U8(l.type);
        o.Raw(l.rgb, 3);
        o.F32(l.intensity);
        o.F32(l.nearDist);
        o.F32(l.farDist);
        o.Raw(l.extra, 12);
    }
    for (const LightAnim& a : g.lightAnims) {
        o.U32(a.lightId);
        o.U32(0);
        // All four counts stand together ahead of the data, and then each group follows as its
        // times and its values. A group without keys contributes only its zero count.
        for (int k = 0; k < 4; ++k)
            o.U32((uint32_t)a.times[k].size());
        for (int k = 0; k < 4; ++k) {
            for (float t : a.times[k])
                o.F32(t);
            o.Put(a.values[k]);
        }
    }

    for (const LayeredMtl& m : g.layered) {
        o.U8(m.flags);
        o.U8(m.sortOrder);
        o.U32(m.animHash);
        o.U8(m.pixelShaderId);
        o.U8((uint32_t)m.layers.size());
    }
    // Layer fields are stored as one array per field across all materials, so each call below
    // walks every layer again in the same order. A reader splits the arrays by the layer counts in
    // the material heads. RichModel's two layers take 2 x 9 bytes, and 2 more for the blit slots.
    auto eachLayer = [&](auto put) {
        for (const LayeredMtl& m : g.layered)
            for (const Layer& l : m.layers)
                put(l);
    };
    eachLayer([&](const Layer& l) { o.U16(l.texFlags); });
    eachLayer([&](const Layer& l) { o.U8((uint8_t)l.texArray); });
    eachLayer([&](const Layer& l) { o.U32(l.texTransformHash); });
    eachLayer([&](const Layer& l) { o.U8(l.texOp); });
    eachLayer([&](const Layer& l) { o.U8(l.texPathIndex); });
    if (g.variant)
        eachLayer([&](const Layer& l) { o.U8(l.blitSlot); });

    // Heads of 9 bytes first, then every texture, constant and transform field as an array of its
    // own over all materials, the same arrangement as for the layers above.
    for (const BinaryMtl& m : g.binary) {
        o.U8(m.flags);
        o.U8(m.fileIndex);
        o.U32(m.animHash);
        o.U8((uint32_t)m.textures.size());
        o.U8((uint32_t)m.consts.size());
        o.U8((uint32_t)m.transforms.size());
    }
    for (const BinaryMtl& m : g.binary)
        for (const BinaryTexture& t : m.textures)
            o.U16(t.texFlags);
    for (const BinaryMtl& m : g.binary)
        for (const BinaryTexture& t : m.textures)
            o.U8(t.pathWord);
    // Depends on the variant alone, as for the layers, so both material kinds gain or lose their
    // slots together.
    if (g.variant)
        for (const BinaryMtl& m : g.binary)
            for (const BinaryTexture& t : m.textures)
                o.U8(t.blitSlot);
    for (const BinaryMtl& m : g.binary)
        for (const BinaryConst& c : m.consts)
            o.U32(c.value);
    for (const BinaryMtl& m : g.binary)
        for (const BinaryConst& c : m.consts)
            o.U32(c.animHash);
    // Names are packed one after another with no lengths. The size + 1 takes in the terminator
    // that c_str() guarantees: "ember" fills 6 bytes.
    for (const BinaryMtl& m : g.binary)
        for (const BinaryConst& c : m.consts)
            o.Raw(c.name.c_str(), c.name.size() + 1);
    for (const BinaryMtl& m : g.binary)
        for (const BinaryTransform& t : m.transforms)
            o.U32(t.flags);
    for (const BinaryMtl& m : g.binary)
        for (const BinaryTransform& t : m.transforms)
            o.U32(t.hash);

    // Tests the bit that was written to the header, so the flag and the block cannot disagree.
    if (sections & 0x20) {
        o.U32(0);
        o.U32((uint32_t)g.cloths.size());
        for (const Cloth& c : g.cloths) {
            uint32_t n = (uint32_t)c.positions.size() / 3;
            o.U32(1);
            o.U32(1);
            o.U32(c.material);
            o.U8(0x02);
            o.F32(0);
            o.U8(c.rigidness);
            o.U8(0);
            o.U8(c.sets);
            o.U16(n);
            o.U32((uint32_t)c.indices.size());
            o.U32(c.locked);
            o.U32(0);
            // The free vertices: 3 vertices with 1 locked give 2. The last loop of this block
            // writes one float for each of them.
            o.U16(n - c.locked);
            o.U16(0);
            o.U16(0);
            o.U16(0);
            o.U32(0);
            o.U32(1);  // group sizes
            o.U32(0);  // transform ids
            // One zero word per locked vertex, so the block's length depends on locked here as
            // well as in the loop over the free vertices.
            o.Zero(4ull * c.locked);
            for (uint32_t v = 0; v < n; ++v) {
                // Position and texture coordinates are interleaved, which makes a vertex 12 + 8 x
                // sets bytes: 12 without coordinates, 20 with one set.
                o.Raw(&c.positions[3 * v], 12);
                for (uint32_t k = 0; k < 2u * c.sets; ++k)
                    o.F32(k + 2u * c.sets * v < c.texCoords.size() ? c.texCoords[k + 2u * c.sets * v] : 0);
            }
            for (uint16_t i : c.indices)
                o.U16(i);
            for (uint32_t i = c.locked; i < n; ++i)
                o.F32(1);
        }
    }

    // Heads of 48 bytes for all lightnings come first, then all sources (24 bytes each), then all
    // targets (16 bytes each). The counts in the heads tell which of them belong to which
    // lightning.
    for (const Lightning& l : g.lightnings) {
        o.U32(l.flags);
        o.U32(l.material);
        o.Zero(12);
        o.U32(l.segments);
        o.Zero(16);
        o.U32((uint32_t)l.sources.size());
        o.U32((uint32_t)l.targets.size());
    }
    for (const Lightning& l : g.lightnings)
        for (const LightningSource& s : l.sources) {
            o.U32(s.attachPoint);
            o.U32(s.kind);
            o.Zero(16);
        }
    for (const Lightning& l : g.lightnings)
        for (const LightningTarget& t : l.targets) {
            o.U32(t.attachPoint);
            o.U32(t.kind);
            o.Zero(8);
        }

    // Unlike materials and clouds, a geoset is written whole, its 36-byte head followed by its own
    // indices, vertices and tables, before the next one starts.
    for (const Geoset& s : g.geosets) {
        // An empty level takes the count of the level above, and the third builds on the second
        // after that has been settled. Lists of 6, 0 and 3 indices give the counts 6, 6 and 3.
        size_t counts[3] = {s.lod[0].size(), s.lod[1].empty() ? s.lod[0].size() : s.lod[1].size(), 0};
        counts[2] = s.lod[2].empty() ? counts[1] : s.lod[2].size();
        o.U16(s.material);
        o.U16(s.groupFlags);
        for (size_t c : counts)
            o.U32((uint32_t)c);
        o.U32(s.vertexCount);
        o.U32(s.mdlFvf);
        o.U32((uint32_t)s.groupSizes.size());
        o.U32((uint32_t)s.transformIds.size());
        o.U32((uint32_t)s.seams.size());
        for (int level = 0; level < 3; ++level) {
            // Equal counts mean a shared list, so nothing is stored for this level. With counts 6,
            // 6 and 3 the file holds 6 indices and then 3. The first level has none above it and
            // is always written.
            if (level && counts[level] == counts[level - 1])
                continue;
            const std::vector<uint16_t>& list = level && s.lod[level].empty() ? s.lod[level - 1] : s.lod[level];
            for (uint16_t i : list)
                o.U16(i);
        }
        if (s.vertices.empty()) {
            const float triangle[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
            o.Raw(triangle, sizeof triangle);
        } else {
            o.Put(s.vertices);
        }
        for (uint32_t v : s.groupSizes)
            o.U32(v);
        for (uint32_t v : s.transformIds)
            o.U32(v);
        for (const auto& seam : s.seams)
            o.Raw(seam.data(), 12);
    }

    for (const CollisionLayer& c : g.collision) {
        o.U32((uint32_t)c.indices.size());
        o.U32((uint32_t)c.positions.size() / 3);
        for (uint16_t i : c.indices)
            o.U16(i);
        // Writes every float, while the count above is in vertices, so one vertex stands for 12
        // bytes.
        o.Raw(c.positions.data(), c.positions.size() * 4);
    }

    for (const StreakSystem& s : g.streakSystems) {
        o.U32(0);
        o.U32(s.material);
        o.I32(s.transform);
        o.U32(0);
    }
    for (const StreakEmitter& e : g.streaks) {
        o.U32(e.flags);
        o.U32(e.system);
        // Words 2 to 16 of a 21-word record. The two floats after them land at words 17 and 18
        // only while this gap keeps its length.
        o.Zero(15 * 4);
        o.F32(e.lifetime);
        o.F32(e.dropPeriod);
        o.Zero(2 * 4);
    }

    for (const auto& list : g.visLists) {
        o.U32((uint32_t)list.size());
        for (const auto& pair : list)
            o.Raw(pair.data(), 8);
    }

    // A cloud head is 88 bytes. All heads precede all emitters, and the obstacles come last, so
    // the two counts at the end of each head are what divides the later lists among the clouds.
    for (const Cloud& c : g.clouds) {
        o.U32(0);
        o.I32(c.transform);
        o.U32(c.material);
        o.U32(c.scaleHash);
        o.F32(c.scale);
        o.Zero(4 * 8);
        o.F32(c.lifetime[0]);
        o.F32(c.lifetime[1]);
        o.Zero(4 * 5);
        o.U32((uint32_t)c.emitters.size());
        o.U32((uint32_t)c.obstacles.size());
    }
    for (const Cloud& c : g.clouds)
        for (const CloudEmitter& e : c.emitters) {
            o.F32(e.period);
            o.F32(e.mass[0]);
            o.F32(e.mass[1]);
            o.Zero(4);
            o.U8(e.attachPoint);
            o.Zero(3);
            o.U32(e.kind);
            o.U32(e.tag);
            // The fields above fill 28 bytes, and this pads the record to the 80 counted in
            // cloudBytes. A field added before it has to be taken off the padding.
            o.Zero(80 - 28);
        }
    // Obstacles are split into three arrays over all clouds: planes, drags, types. Each one adds
    // 24 bytes in total but is not contiguous.
    for (const Cloud& c : g.clouds)
        for (const CloudObstacle& b : c.obstacles)
            o.Raw(b.plane, 16);
    for (const Cloud& c : g.clouds)
        for (const CloudObstacle& b : c.obstacles)
            o.F32(b.drag);
    for (const Cloud& c : g.clouds)
        for (const CloudObstacle& b : c.obstacles)
            o.U32(b.type);
    return o.b;
}

// Writes no number of tracks, as the skeleton header already holds it. Each track carries its own
// key count, and its values follow with no length, so their width has to be known from the kind of
// track.
inline void PutTracks(Out& o, const std::vector<Track>& tracks) {
    for (const Track& t : tracks) {
        o.U32(t.hash);
        o.U32((uint32_t)t.times.size());
        for (int32_t time : t.times)
            o.I32(time);
        o.Put(t.values);
    }
}

// Pieces both skeleton layouts (expanded here, stored in mdlstored.h) write alike.
inline void PutSkeletonHead(Out& o, const Skeleton& s, uint32_t flags) {
    o.U32(38);
    o.U32(0);
    o.U32(flags);
    o.U32(s.skeletonId);
    o.U32(s.visibilityId);
    o.U32((uint32_t)s.cylinders.size());
    o.U32((uint32_t)s.sequences.size());
    o.U32(s.attachFlags);
    o.F32(s.impostorDistance);
    o.U32(s.linkKey);
    o.F32(s.attachScale);
}
inline void PutCylinders(Out& o, const Skeleton& s) {
    for (const Cylinder& c : s.cylinders) {
        o.U32(c.slot);
        o.F32(c.radius);
        o.F32(c.top);
        o.F32(c.bottom);
    }
}
inline void PutAttachPoints(Out& o, const Skeleton& s) {
    for (const AttachPoint& p : s.attachPoints) {
        o.U32(p.key);
        o.Raw(p.offset, 12);
        o.U32(p.transform);
        o.U32(p.visIndex);
    }
}
inline void PutVisTracks(Out& o, const Skeleton& s) {
    for (const VisTrack& v : s.visTracks) {
        o.U32(v.control);
        o.U32((uint32_t)v.times.size());
        o.U32(v.parity);
        for (int32_t t : v.times)
            o.I32(t);
    }
}
// All times, then all codes. The codes are single bytes, so an odd number of markers leaves
// everything after them at an odd offset.
inline void PutMarkers(Out& o, const Skeleton& s) {
    for (const Marker& m : s.markers)
        o.I32(m.time);
    for (const Marker& m : s.markers)
        o.U8(m.code);
}
inline void PutIndexLists(Out& o, const Skeleton& s) {
    for (const IndexList& l : s.indexLists) {
        o.Raw(l.words, 12);
        o.U32((uint32_t)l.values.size());
        for (uint32_t v : l.values)
            o.U32(v);
    }
}
inline void PutKeyedSounds(Out& o, const Skeleton& s) {
    for (const KeyedSound& k : s.keyedSounds) {
        o.U32(k.path);
        o.U32(0);
        o.U32(k.key);
    }
}

// Writes an 88-byte header, the shared head plus this layout's counts, and then the lists in fixed
// order, packed without alignment. The parts that the stored layout writes alike go through the
// Put functions, so a change to one of those changes both layouts.
inline Bytes EncodeSkeleton(const Skeleton& s) {
    Out o;
    PutSkeletonHead(o, s, s.headerFlags);
    o.U32((uint32_t)s.bones.size());
    o.U32((s.finalPopCount & 0xFF) | s.animFlagsHigh);
    o.U32((uint32_t)s.attachPoints.size());
    o.U32((uint32_t)s.visTracks.size());
    o.U16((uint32_t)s.markers.size());
    o.U16((uint32_t)s.timedAttachments.size());
    o.U32((uint32_t)s.soundEmitters.size());
    o.U32((uint32_t)s.keyedSounds.size());
    o.U32((uint32_t)s.texAnims.size());
    o.U32(0);
    o.U16((uint32_t)s.colorTracks.size());
    o.U16((uint32_t)s.indexLists.size());
    o.U8((uint32_t)s.cloudScaleTracks.size());
    o.U8((uint32_t)s.scalarTracks.size());
    o.U8((uint32_t)s.byteTracks.size());
    o.U8((uint32_t)s.vectorTracks.size());

    PutCylinders(o, s);
    PutAttachPoints(o, s);
    for (const Bone& b : s.bones) {
        o.Raw(b.pivot, 12);
        // RichModel's bone 0, with two action points and nothing else, gives 0x200; its bone 1
        // gives 0x4000000.
        o.U32((b.popCount & 0xFF) | (b.points << 8) | b.extraFlags);
    }
    // The keys take a second pass, because the fixed 16-byte bone records stand together ahead of
    // them. Each bone starts with three 16-bit counts, so one without keys still takes 6 bytes.
    // RichModel's bone 1, with two keys in every track, takes 6 + 32 + 40 + 32 = 110.
    for (const Bone& b : s.bones) {
        o.U16((uint32_t)b.translations.size());
        o.U16((uint32_t)b.rotations.size());
        o.U16((uint32_t)b.scales.size());
        PutVec3Keys(o, b.translations);
        for (const QuatKey& k : b.rotations)
            o.I32(k.time);
        for (const QuatKey& k : b.rotations)
            o.Raw(k.q, 16);
        PutVec3Keys(o, b.scales);
    }
    PutVisTracks(o, s);
    PutMarkers(o, s);
    // Each sequence takes 23 bytes with no padding, so the 32-bit fields after the first byte are
    // unaligned.
    for (const Sequence& q : s.sequences) {
        o.U8(q.lineage);
        o.U32(q.id);
        o.I32(q.start);
        o.I32(q.end);
        o.U8(q.firstMarker);
        o.U8(q.endMarker);
        o.I32(q.loop);
        o.F32(q.speed);
    }
    PutIndexLists(o, s);
    // The sequence numbers form an array of their own, and the 18-byte records with the remaining
    // fields follow it in the same order.
    for (const SoundEmitter& e : s.soundEmitters)
        o.U32(e.sequence);
    for (const SoundEmitter& e : s.soundEmitters) {
        o.I32(e.time);
        o.U32(e.path);
        o.F32(e.volume);
        o.Raw(e.pos, 6);
    }
    PutKeyedSounds(o, s);
    for (const TexAnim& a : s.texAnims) {
        o.Raw(a.words, 16);
        o.U32(a.idHash);
    }
    for (const TexAnim& a : s.texAnims) {
        o.U16((uint32_t)a.translations.size());
        o.U16((uint32_t)a.scales.size());
        PutVec3Keys(o, a.translations);
        PutVec3Keys(o, a.scales);
    }
    PutTracks(o, s.colorTracks);
    PutTracks(o, s.cloudScaleTracks);
    PutTracks(o, s.scalarTracks);
    PutTracks(o, s.byteTracks);
    PutTracks(o, s.vectorTracks);
    for (const TimedAttachment& t : s.timedAttachments)
        o.I32(t.time);
    for (const TimedAttachment& t : s.timedAttachments) {
        o.U32(t.state);
        o.U32(t.path);
    }
    return o.b;
}

// Writes a 32-bit count, then the strings as 16-bit units with a zero after each one and no
// lengths. The loop runs one step past the end to write that zero: a list holding only u"ab" takes
// 4 + 6 bytes. An empty string is kept as a lone zero, so the indices of later strings don't
// shift.
inline Bytes EncodeStringList(const std::vector<std::u16string>& list) {
    Out o;
    o.U32((uint32_t)list.size());
    for (const std::u16string& s : list)
        for (size_t i = 0; i <= s.size(); ++i)
            o.U16(i < s.size() ? (uint16_t)s[i] : 0);
    return o.b;
}

// A container of the chunks in the given order (empty chunks are left out,
// as the runtime's writer does).
inline Bytes Container(unsigned type, const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& [id, bytes] : chunks) {
        // The array is filled between lock and unlock, one chunk at a time, and not used after the
        // unlock.
        TArray<uint8_t>* array = RiffChunkWriteLock(riff, id);
        for (uint8_t b : bytes)
            array->Add(b);
        RiffChunkWriteUnlock(riff, id);
    }
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    HandleClose(riff);
    // Copies into a plain vector, so the caller holds no runtime object; the handle has been
    // closed by then.
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// Texture and material paths go ahead of the geometry, and sound, lineage and attachment paths
// ahead of the skeleton. An empty path list leaves its chunk out, while geometry and skeleton
// depend on their flags alone. Extra chunks come last.
inline std::vector<std::pair<uint32_t, Bytes>> Chunks(const Model& m) {
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    if (!m.texturePaths.empty())
        chunks.push_back({4005, EncodeStringList(m.texturePaths)});
    if (!m.materialPaths.empty())
        chunks.push_back({4013, EncodeStringList(m.materialPaths)});
    if (m.hasGeometry)
        chunks.push_back({4000, EncodeGeometry(m.geometry)});
    if (!m.soundPaths.empty())
        chunks.push_back({4006, EncodeStringList(m.soundPaths)});
    if (!m.lineagePaths.empty())
        chunks.push_back({4008, EncodeStringList(m.lineagePaths)});
    if (!m.attachmentPaths.empty())
        chunks.push_back({4014, EncodeStringList(m.attachmentPaths)});
    if (m.hasSkeleton)
        chunks.push_back({4001, EncodeSkeleton(m.skeleton)});
    chunks.insert(chunks.end(), m.extraChunks.begin(), m.extraChunks.end());
    return chunks;
}

inline Bytes Build(const Model& m) { return Container(m.containerType, Chunks(m)); }

// ---- collision stream ----

struct PathPoint {
    uint8_t flags = 0, kind = 0;
    float   x = 0, y = 0, z = 0;
};
struct Hull {
    uint32_t                          kind = 0;
    std::vector<std::array<float, 4>> planes;  // normal, distance
};
// An axis-aligned box as six outward planes.
inline Hull BoxHull(const float lo[3], const float hi[3], uint32_t kind = 0) {
    Hull h;
    h.kind = kind;
    for (int a = 0; a < 3; ++a) {
        std::array<float, 4> up = {0, 0, 0, -hi[a]}, down = {0, 0, 0, lo[a]};
        up[a] = 1;
        down[a] = -1;
        h.planes.push_back(up);
        h.planes.push_back(down);
    }
    return h;
}
// Chunks 4012, 4004, 4007 and 4011 (each left out when its list is empty
// and, for the class flags, when hasClass is false).
struct Collision {
    bool                   hasClass = true;
    uint32_t               classVersion = 1, geomClass = 0, skelClass = 0;
    uint32_t               pathVersion = 2, cylinderVersion = 1, hullVersion = 1;
    std::vector<PathPoint> paths;
    std::vector<Cylinder>  cylinders;
    std::vector<Hull>      hulls;
};

// Each chunk starts with its own version word, and the list chunks then hold a count and their
// records. The result has the type of Model::extraChunks, so it can be appended to a model as well
// as saved alone by BuildCollision.
inline std::vector<std::pair<uint32_t, Bytes>> CollisionChunks(const Collision& c) {
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    if (c.hasClass) {
        Out o;
        o.U32(c.classVersion);
        o.U32(c.geomClass);
        o.U32(c.skelClass);
        chunks.push_back({4012, o.b});
    }
    if (!c.paths.empty()) {
        Out o;
        o.U32(c.pathVersion);
        o.U32((uint32_t)c.paths.size());
        for (const PathPoint& p : c.paths) {
            // Flags and kind sit between two zero bytes, which fills one word, so a point takes 16
            // bytes.
            o.U8(0);
            o.U8(p.flags);
            o.U8(p.kind);
            o.U8(0);
            o.F32(p.x);
            o.F32(p.y);
            o.F32(p.z);
        }
        chunks.push_back({4004, o.b});
    }
    if (!c.cylinders.empty()) {
        Out o;
        o.U32(c.cylinderVersion);
        o.U32((uint32_t)c.cylinders.size());
        for (const Cylinder& k : c.cylinders) {
            o.U32(k.slot);
            o.F32(k.radius);
            o.F32(k.top);
            o.F32(k.bottom);
        }
        chunks.push_back({4007, o.b});
    }
    if (!c.hulls.empty()) {
        Out o;
        o.U32(c.hullVersion);
        o.U32((uint32_t)c.hulls.size());
        for (const Hull& h : c.hulls) {
            o.U32(h.kind);
            o.U32((uint32_t)h.planes.size());
            for (const auto& p : h.planes)
                o.Raw(p.data(), 16);
        }
        chunks.push_back({4011, o.b});
    }
    return chunks;
}
inline Bytes BuildCollision(const Collision& c) { return Container(2, CollisionChunks(c)); }

// A model with every section, valid as built: what the mutations of the
// tests and the fuzz seeds start from.
inline Model RichModel() {
    Model m;
    m.materialPaths = {u"Materials\\glow.amat"};
    m.soundPaths = {u"Sounds\\hum.wav"};
    m.attachmentPaths = {u"Props\\lantern.mdl"};
    m.texturePaths.push_back(u"Textures\\rune.dds");
    Geometry& g = m.geometry;
    // Nonzero, so that the blit slot arrays are part of the chunk too.
    g.variant = 1;
    g.lights.resize(1);
    LightAnim anim;
    anim.times[1] = {0.0f, 0.5f};
    anim.values[1] = Bytes(8, 0);
    g.lightAnims.push_back(anim);
    g.layered[0].layers.push_back(Layer());
    // Refers to the second texture path, added above; without that path the index would lie
    // outside the list.
    g.layered[0].layers[1].texPathIndex = 1;
    BinaryMtl binary;
    binary.textures.resize(1);
    binary.consts.resize(1);
    binary.transforms.push_back({0, 0x1234});
    g.binary.push_back(binary);
    g.cloths.resize(1);
    g.lightnings.resize(1);
    g.geosets.resize(2);
    g.geosets[1].material = 1;
    g.geosets[1].transformIds = {3};
    g.collision.resize(1);
    g.streakSystems.resize(1);
    g.streaks.resize(1);
    g.visLists = {{{0, 1}, {3, 1}}};
    Cloud cloud;
    // The emitters use attach points 1 and 0, and for that the skeleton below gets two of them.
    cloud.emitters = {{1, 2}, {0, 0}};
    cloud.obstacles.resize(1);
    g.clouds.push_back(cloud);

    Skeleton& s = m.skeleton;
    s.cylinders = {{1, 20, 40, -5}};
    s.attachPoints.resize(2);
    s.attachPoints[1].visIndex = 1;
    // Bone 0 carries both action points, and with them the two cloud
    // emitters' levels; bone 1 is its child with keys and a light.
    s.bones.resize(2);
    s.bones[0].points = 2;
    s.bones[1].extraFlags = 0x4000000;
    s.bones[1].translations = {{0, {1, 2, 3}}, {1000, {4, 5, 6}}};
    s.bones[1].rotations = {{0, {0, 0, 0, 1}}, {500, {0, 0, 1, 0}}};
    s.bones[1].scales = {{0, {1, 1, 1}}, {10, {2, 2, 2}}};
    // Has to be kept in step with the bones, action points and emitters set up here, because
    // nothing recomputes it.
    s.finalPopCount = 4;
    s.visTracks.push_back({0, 0, {0, 50000}});
    s.markers = {{100, 7}, {200, 8}};
    s.sequences[0].endMarker = 2;
    s.sequences[0].loop = 500;
    Sequence second;
    second.id = 5;
    s.sequences.push_back(second);
    s.indexLists.push_back({{0, 0, 0}, {1, 2}});
    // The second emitter names 9, which is neither the index nor the id of one of the two
    // sequences (ids 1 and 5), so a walk over emitters also meets one that belongs to no sequence.
    s.soundEmitters = {{0, 10, 0, 1, {0, 0, 0}}, {9, 0, 0, 1, {0, 0, 0}}};
    s.keyedSounds = {{0, 2}, {0, 3}};
    TexAnim texAnim;
    texAnim.translations = {{0, {0, 0, 0}}, {100, {1, 0, 0}}};
    s.texAnims.push_back(texAnim);
    s.colorTracks.push_back({1, {0, 10}, Bytes(8, 0xFF)});
    s.cloudScaleTracks.push_back({2, {0, 10}, Bytes(8, 0)});
    s.scalarTracks.push_back({3, {0, 10}, Bytes(8, 0)});
    s.byteTracks.push_back({4, {0, 10}, Bytes(2, 0)});
    s.vectorTracks.push_back({5, {0, 10}, Bytes(32, 0)});
    s.timedAttachments.push_back(TimedAttachment());
    return m;
}

// The rich model with the values the graphics core needs to take its
// cloud, lightning and streak.
inline Model DrawableRichModel() {
    Model m = RichModel();
    Cloud& cloud = m.geometry.clouds[0];
    cloud.lifetime[0] = 1;
    cloud.lifetime[1] = 2;
    // The hash of the track that RichModel puts in cloudScaleTracks, which ties the cloud's scale
    // to that track.
    cloud.scaleHash = 2;
    for (CloudEmitter& e : cloud.emitters) {
        e.period = 0.1f;
        e.mass[0] = e.mass[1] = 1;
    }
    // Adds two floats to each cloth vertex. texCoords stays empty, so the encoder writes them as
    // 0.
    m.geometry.cloths[0].sets = 1;
    m.geometry.lightnings[0].segments = 4;
    m.geometry.streaks[0].lifetime = 1;
    m.geometry.streaks[0].dropPeriod = 0.1f;
    m.skeleton.timedAttachments.clear();
    // A point light with a range, and a directional one whose file gives a
    // range too (which a directional light cannot take).
    m.geometry.lights[0].farDist = 300;
    Light sun;
    sun.type = 1;
    sun.farDist = 300;
    m.geometry.lights.push_back(sun);
    return m;
}

// ---- boxes ----

struct Box {
    float lo[3], hi[3];
};

// A geoset of boxes (position, group 0, normal, one coordinate set) whose
// every face shows the rectangle `uv` (u0, v0, u1, v1 in 0..1) of the
// material's texture, each face in both windings so none is lost to culling
// (a box can be stood in as well as looked at).
inline Geoset BoxGeoset(const std::vector<Box>& boxes, const float uv[4]) {
    // Copied into the vertex bytes as it stands, so its members must keep the order and sizes that
    // mdlFvf 0x17 stands for. All of them are 4-byte units, which leaves no padding: 12 + 4 + 12 +
    // 8 = 36 bytes.
    struct Vtx {
        float    p[3];
        uint32_t group;
        float    n[3];
        float    uv[2];
    };
    std::vector<Vtx>      v;
    std::vector<uint16_t> idx;
    // A box adds 24 vertices, four per face so that each face has its own normal, and 72 indices.
    // The indices are 16-bit, which limits one geoset to 2730 boxes (65520 vertices).
    for (const Box& b : boxes) {
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                // The two axes that span the face, in cyclic order: axis 1 gives u = 2 and w = 0.
                const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                const uint16_t base = (uint16_t)v.size();
                for (int corner = 0; corner < 4; ++corner) {
                    Vtx x = {};
                    x.p[axis] = side ? b.hi[axis] : b.lo[axis];
                    // Bit 0 of the corner picks the side along u and bit 1 the side along w, so
                    // corners 0 to 3 run low-low, high-low, low-high, high-high.
                    x.p[u] = corner & 1 ? b.hi[u] : b.lo[u];
                    x.p[w] = corner & 2 ? b.hi[w] : b.lo[w];
                    x.n[axis] = side ? 1.0f : -1.0f;
                    x.uv[0] = corner & 1 ? uv[2] : uv[0];
                    // Turned round against w: the high side gets v0 and the low side v1, which
                    // puts the v0 edge of the rectangle at the higher coordinate.
                    x.uv[1] = corner & 2 ? uv[1] : uv[3];
                    v.push_back(x);
                }
                // The first six indices are the triangles 0 1 2 and 2 1 3, and the last six are
                // the same two in reverse order. Both share the four vertices, so the back shows
                // the same normal as the front.
                const uint16_t q[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
                for (uint16_t i : q)
                    idx.push_back((uint16_t)(base + i));
            }
    }
    Geoset s;
    s.mdlFvf = 0x17;  // position, group, normal, one coordinate set
    s.vertexCount = (uint32_t)v.size();
    s.vertices.resize(v.size() * sizeof(Vtx));
    memcpy(s.vertices.data(), v.data(), s.vertices.size());
    s.lod[0] = idx;
    s.groupSizes = {1};
    s.transformIds = {0};
    return s;
}

// ---- mutators ----

// The file with one chunk's data edited (the chunk is rewritten in place).
inline Bytes EditChunk(const Model& m, uint32_t id, const std::function<void(Bytes&)>& edit) {
    auto chunks = Chunks(m);
    for (auto& [chunkId, bytes] : chunks)
        if (chunkId == id)
            edit(bytes);
    return Container(m.containerType, chunks);
}
// An interface impostor image chunk (4003): a 16-byte head (1, 0, 1, the
// image's offset), then the image file.
inline Bytes UiImageChunk(const Bytes& image, uint32_t dataOffset = 16) {
    Out o;
    o.U32(1);
    o.U32(0);
    o.U32(1);
    o.U32(dataOffset);
    o.Put(image);
    return o.b;
}
// Overwrites in host byte order and never grows the buffer: at + 4 must not pass its end, or at +
// 2 for Poke16.
inline void Poke32(Bytes& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
inline void Poke16(Bytes& b, size_t at, uint16_t v) { memcpy(&b[at], &v, 2); }

// ---- the stored form's difference codes ----

// The signed 16-bit code of value after previous (the shorter direction).
inline void EncodeWordDelta(Bytes& out, uint16_t previous, uint16_t value) {
    // Both distances are taken modulo 65536, so a step may pass the end of the range: from 65535
    // to 2 is 3 up, a single byte 03. At exactly 32768 the two are equal and the code adds.
    uint32_t up = (uint16_t)(value - previous), down = (uint16_t)(previous - value);
    bool subtract = down < up;
    uint32_t magnitude = subtract ? down : up;
    uint8_t first = (uint8_t)((magnitude & 0x3F) | (subtract ? 0x40 : 0));
    if (magnitude < 0x40) {
        out.push_back(first);
        return;
    }
    out.push_back(first | 0x80);
    uint8_t second = (uint8_t)((magnitude >> 6) & 0x7F);
    if (magnitude < 0x2000) {
        out.push_back(second);
        return;
    }
    out.push_back(second | 0x80);
    // The magnitude is at most 0x8000, so this byte is at most 4 and needs no flag.
    out.push_back((uint8_t)(magnitude >> 13));
}

// The unsigned 32-bit second-order code of a sequence that never decreases.
inline void EncodeDwordDeltaDelta(Bytes& out, const std::vector<uint32_t>& values) {
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t value : values) {
        uint32_t predicted = last1 + (last1 - last2);
        bool add = value >= predicted;
        uint32_t magnitude = add ? value - predicted : predicted - value;
        // Splits the magnitude into 6, 7, 7, 7 and 5 bits, lowest first, which covers all 32.
        uint8_t bytes[5] = {(uint8_t)((magnitude & 0x3F) | (add ? 0x40 : 0)), (uint8_t)((magnitude >> 6) & 0x7F),
                            (uint8_t)((magnitude >> 13) & 0x7F), (uint8_t)((magnitude >> 20) & 0x7F),
                            (uint8_t)(magnitude >> 27)};
        int count = magnitude < (1u << 6) ? 1 : magnitude < (1u << 13) ? 2 : magnitude < (1u << 20) ? 3
                  : magnitude < (1u << 27) ? 4 : 5;
        // Every byte but the last written carries 0x80, and this is how a reader finds the end of
        // a value.
        for (int i = 0; i < count; ++i)
            out.push_back((uint8_t)(bytes[i] | (i + 1 < count ? 0x80 : 0)));
        last2 = last1;
        last1 = value;
    }
}

// The three coded angles whose rotation (x, then y, then z) is nearest the
// unit quaternion q (x, y, z, w); decode picks the angle words' quaternion.
// `decode` is the decoder's angles-to-quaternion, so the search measures
// what a reader gets back.
template <class Decode> std::array<uint16_t, 3> EncodeRotationAngles(const float q[4], Decode decode) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    // The decoder's matrix (rows of the rotated axes), M = Mx(ax) My(ay) Mz(az).
    double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                      {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                      {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    // The clamp matters because rounding can carry the element slightly past 1 or -1, where asin
    // returns NaN and every later step would inherit it.
    double ay = asin(fmax(-1.0, fmin(1.0, -m[0][2])));
    double ax = atan2(m[1][2], m[2][2]);
    // z from what x and y leave: Mz = (Mx My)^T M, which also holds where x
    // and z turn about one axis.
    double cx = cos(ax), sx = sin(ax), cy = cos(ay), sy = sin(ay);
    double a[3][3] = {{cy, 0, -sy}, {sx * sy, cx, sx * cy}, {cx * sy, -sx, cx * cy}};
    // Only two elements of Mz are needed: its first row starts with the cosine and the sine of az,
    // which atan2 turns back into the angle.
    double mz00 = a[0][0] * m[0][0] + a[1][0] * m[1][0] + a[2][0] * m[2][0];
    double mz01 = a[0][0] * m[0][1] + a[1][0] * m[1][1] + a[2][0] * m[2][1];
    double az = atan2(mz01, mz00);
    // Spreads -PI to PI over the words 0 to 65535. Angle 0 falls midway between 32767 and 32768
    // and has no exact word, so even an unrotated key is approximated.
    const double step = 2 * PI / 65535;
    auto word = [&](double a) {
        long u = lround((a + PI) / step);
        return (int)(u < 0 ? 0 : u > 65535 ? 65535 : u);
    };
    int base[3] = {word(ax), word(ay), word(az)};
    std::array<uint16_t, 3> best = {(uint16_t)base[0], (uint16_t)base[1], (uint16_t)base[2]};
    // Starts above any real result: two unit quaternions are at most 2 apart in squared distance
    // once their signs agree, so the first candidate tried already replaces it.
    double bestDistance = 4;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                int u[3] = {base[0] + dx, base[1] + dy, base[2] + dz};
                // Words outside the range are skipped, not wrapped, because the cast to 16 bits
                // below would turn 65536 into 0. A base word at an end of the range leaves fewer
                // than 27 candidates.
                bool inside = true;
                for (int v : u)
                    inside = inside && v >= 0 && v <= 65535;
                if (!inside)
                    continue;
                uint16_t words[3] = {(uint16_t)u[0], (uint16_t)u[1], (uint16_t)u[2]};
                float r[4];
                decode(words, r);
                // Distance to q or -q, whichever side r came out on.
                double dot = (double)r[0] * x + (double)r[1] * y + (double)r[2] * z + (double)r[3] * w;
                double sign = dot < 0 ? -1 : 1, distance = 0;
                for (int k = 0; k < 4; ++k) {
                    double d = r[k] - sign * q[k];
                    distance += d * d;
                }
                // Strictly smaller, so among equally close candidates the first one tried stays
                // and the output is repeatable.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = {words[0], words[1], words[2]};
                }
            }
    return best;
}

// A stored rotation track: the coded times, then the coded angles key
// after key.
template <class Decode>
Bytes EncodeRotationTrack(const std::vector<uint32_t>& times, const std::vector<std::array<float, 4>>& quats,
                          Decode decode) {
    Bytes out;
    EncodeDwordDeltaDelta(out, times);
    // Each of the three angles is coded against the same angle of the key before, starting from 0
    // in each track. A first angle of 32768 therefore takes the longest form, 80 80 04, while
    // small turns after it take one byte. times and quats must have the same length, since no
    // count is written.
    uint16_t previous[3] = {0, 0, 0};
    for (const auto& q : quats) {
        std::array<uint16_t, 3> angles = EncodeRotationAngles(q.data(), decode);
        for (int a = 0; a < 3; ++a) {
            EncodeWordDelta(out, previous[a], angles[a]);
            previous[a] = angles[a];
        }
    }
    return out;
}

// A stored value track: the coded times, then the vectors.
inline Bytes EncodeValueTrack(const std::vector<uint32_t>& times, const std::vector<std::array<float, 3>>& vectors) {
    Bytes out;
    EncodeDwordDeltaDelta(out, times);
    for (const auto& v : vectors) {
        // The coded times vary in length, so the vectors can start at any offset: the times 0 and
        // 10 take 2 bytes and put the first vector at 2. Hence the byte copy and not a float
        // pointer. The vectors themselves are raw floats, with no difference coding.
        size_t at = out.size();
        out.resize(at + 12);
        memcpy(&out[at], v.data(), 12);
    }
    return out;
}

}  // namespace mdlwriter
