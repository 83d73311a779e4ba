// Stored (transfer) model files from code, for tests, fuzz seeds and
// benchmarks: the stored chunks 3000 to 3009 built from the same
// descriptions as the expanded builder (mdlwriter.h), with geosets and
// cloths in their stored layouts, packed normals, texture-coordinate runs and
// difference-coded key tracks.
#pragma once

#include "engine/model/mdlcodec.h"
#include "mdlwriter.h"

#include <math.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mdlstored {

using mdlwriter::Bytes;
using mdlwriter::Out;

// A packed unit vector: x in 16 bits, y in 15, the sign of z in bit 15.
inline uint32_t PackVector(const std::array<float, 3>& v) {
    // Maps -1..1 linearly onto 0..steps and rounds to the nearest step; the clamp keeps a
    // component slightly outside the range from spilling into neighbouring bits.
    auto code = [](float c, double steps) {
        long u = lround((c + 1) * steps / 2);
        return (uint32_t)(u < 0 ? 0 : u > steps ? (long)steps : u);
    };
    // The upper half holds y and the sign of z, so z < 0 ends up in bit 31 of the word. Example:
    // (0, 0, 1) gives x = 32767.5 rounded to 0x8000 and y = 16383.5 rounded to 0x4000, so the word
    // is 0x40008000. The size of z is not stored, which is why the input has to be of unit length.
    return code(v[0], 65535) | ((code(v[1], 32767) | (v[2] < 0 ? 0x8000u : 0)) << 16);
}

// One geoset in its stored layout; the defaults make a valid single triangle in one group, so a
// test sets just what it is about. Normals, when given, need one entry per position, since
// PutGeoset indexes them by vertex.
struct Geoset {
    uint32_t                              geoFlags = 0;  // 0x2, 0x4: no reduced levels; 0x8, 0x10 tangents
    uint16_t                              material = 0;
    std::vector<uint16_t>                 indices{0, 1, 2};
    std::vector<std::array<float, 3>>     positions{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    std::vector<std::array<float, 3>>     normals;  // empty: all +z
    // No count is written for these two, only a flag bit each, so they have to match the positions
    // in number.
    std::vector<std::array<float, 3>>     tangents, bitangents;
    // Indexed by set, then by vertex. Only the number of sets is written, so each set needs one
    // pair per position.
    std::vector<std::vector<std::array<float, 2>>> uvSets;
    std::vector<uint16_t>                 groupVertices{3};
    // Parallel to groupVertices, whose count is the only one written for both.
    std::vector<uint8_t>                  groupTransforms{1};
    std::vector<uint8_t>                  transformIds{0};
    std::vector<std::array<uint32_t, 3>>  seams;
};

// Appends eight header words and then the bare arrays in a fixed order. The arrays carry no
// lengths of their own, so a reader depends on the header counts and the order here must not
// change.
inline void PutGeoset(Out& o, const Geoset& g) {
    uint32_t n = (uint32_t)g.positions.size();
    // The tangent bits follow from the arrays but are only ever added: a bit already set in
    // geoFlags stays set even when its array is empty.
    o.U32(g.geoFlags | (g.tangents.empty() ? 0 : 0x8) | (g.bitangents.empty() ? 0 : 0x10));
    o.U32(g.material);
    o.U32((uint32_t)g.indices.size());
    o.U32(n);
    o.U32((uint32_t)g.uvSets.size());
    o.U32((uint32_t)g.groupVertices.size());
    o.U32((uint32_t)g.transformIds.size());
    o.U32((uint32_t)g.seams.size());
    for (uint16_t i : g.indices)
        o.U16(i);
    for (const auto& p : g.positions)
        o.Raw(p.data(), 12);
    for (uint32_t v = 0; v < n; ++v)
        o.U32(PackVector(g.normals.empty() ? std::array<float, 3>{0, 0, 1} : g.normals[v]));
    for (const auto& t : g.tangents)
        o.U32(PackVector(t));
    for (const auto& t : g.bitangents)
        o.U32(PackVector(t));
    // Integer parts as runs over every element of every set.
    std::vector<std::pair<uint16_t, int16_t>> runs[2];
    std::vector<uint16_t> fractions;
    for (const auto& set : g.uvSets)
        for (const auto& uv : set)
            for (int c = 0; c < 2; ++c) {
                // Rounding down rather than towards zero keeps the fraction non-negative: -0.25
                // becomes -1 and 0.75, stored as 49151. The whole part has to fit a signed 16-bit
                // value.
                double whole = floor(uv[c]);
                long fraction = lround((uv[c] - whole) * 65535);
                // A fraction that rounds up stays at 65535 and is not carried into the integer
                // part, so 0.999999 is stored as 0 and 65535.
                fractions.push_back((uint16_t)(fraction > 65535 ? 65535 : fraction));
                auto& r = runs[c];
                // The u and v runs grow independently and carry on across set boundaries. For u
                // values 0.0, 0.5 and 1.0 the runs are (2, 0) and (1, 1). A run stops at 65535
                // elements because its length is written in 16 bits; the next equal value opens a
                // new run.
                if (!r.empty() && r.back().second == (int16_t)whole && r.back().first < 0xFFFF)
                    ++r.back().first;
                else
                    r.push_back({1, (int16_t)whole});
            }
    o.U16((uint32_t)runs[0].size());
    o.U16((uint32_t)runs[1].size());
    // All lengths come first, u before v, and then all values in the same order; length and value
    // of one run are not adjacent.
    for (int c = 0; c < 2; ++c)
        for (const auto& r : runs[c])
            o.U16(r.first);
    for (int c = 0; c < 2; ++c)
        for (const auto& r : runs[c])
            o.U16((uint16_t)r.second);
    // Fractions stay interleaved as u, v for each vertex, set after set, unlike the runs, which
    // are separated by component.
    for (uint16_t f : fractions)
        o.U16(f);
    for (uint16_t v : g.groupVertices)
        o.U16(v);
    for (uint8_t v : g.groupTransforms)
        o.U8(v);
    for (uint8_t v : g.transformIds)
        o.U8(v);
    for (const auto& s : g.seams)
        o.Raw(s.data(), 12);
}

// One cloth in its stored layout, again a single triangle by default. Several arrays may be
// shorter than the counts imply, and PutCloth then fills up with zeros.
struct Cloth {
    uint32_t material = 0;
    uint8_t  flags = 0;  // 0x02 no reduced mesh, 0x40 a word per vertex
    float    value = 1;
    uint8_t  clothByte = 8, bending = 0, sets = 0;
    uint16_t locked = 1;
    std::vector<std::array<float, 3>> positions{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    std::vector<float>    coords;  // sets x 2 a vertex
    std::vector<uint16_t> indices{0, 1, 2};
    std::vector<uint32_t> groupSizes{1}, transformIds{0}, words;  // words: empty gives zeros
    uint8_t               anchors = 0;
    std::vector<std::pair<uint16_t, uint8_t>> weights;
};

// Writes the counts and scalar fields in mixed widths with no padding, then the arrays they size.
// Both order and widths are part of the layout.
inline void PutCloth(Out& o, const Cloth& c) {
    uint32_t n = (uint32_t)c.positions.size();
    o.U32((uint32_t)c.groupSizes.size());
    o.U32((uint32_t)c.transformIds.size());
    o.U32(c.material);
    o.U8(c.flags);
    o.F32(c.value);
    o.U8(c.clothByte);
    o.U8(c.bending);
    o.U8(c.sets);
    o.U16(n);
    o.U32((uint32_t)c.indices.size());
    o.U16(c.locked);
    o.U8(c.anchors);
    o.U16((uint32_t)c.weights.size());
    for (uint32_t v : c.groupSizes)
        o.U32(v);
    for (uint32_t v : c.transformIds)
        o.U32(v);
    // Flag 0x40 decides how many words follow: one for each vertex, otherwise one for each locked
    // vertex. The default cloth writes 1 word, and with 0x40 it writes 3. Surplus entries in words
    // are dropped.
    uint32_t words = (c.flags & 0x40) ? n : c.locked;
    for (uint32_t i = 0; i < words; ++i)
        o.U32(i < c.words.size() ? c.words[i] : 0);
    // Each vertex is one record, its position followed directly by its coordinate pairs. With sets
    // = 1, vertex 2 takes coords[4] and coords[5]; entries past the end of coords are written as
    // 0.
    for (uint32_t v = 0; v < n; ++v) {
        o.Raw(c.positions[v].data(), 12);
        for (uint32_t s = 0; s < 2u * c.sets; ++s)
            o.F32(c.coords.size() > 2 * c.sets * v + s ? c.coords[2 * c.sets * v + s] : 0);
    }
    for (uint16_t i : c.indices)
        o.U16(i);
    // Anchors exist only as a count: each gets its own index as first word and a blank remainder,
    // 36 bytes in all.
    for (uint32_t a = 0; a < c.anchors; ++a) {
        o.U32(a);
        o.Zero(32);
    }
    for (const auto& w : c.weights) {
        o.U16(w.first);
        o.U8(w.second);
    }
}

// The section bytes the expanded builder writes for part of a geometry:
// what follows its 84-byte header.
inline Bytes Section(const mdlwriter::Geometry& part) {
    // The part should hold the contents of one section only, because whatever else it contains is
    // encoded too and would end up in the returned bytes.
    Bytes all = mdlwriter::EncodeGeometry(part);
    return Bytes(all.begin() + 84, all.end());
}

// Gives a geometry that encodes to no sections, to be filled with one kind at a time. The variant
// is carried over so that each part is encoded under the same one as the whole model; layered and
// geosets are cleared explicitly so that no default entries slip into a section.
inline mdlwriter::Geometry NoSections(const mdlwriter::Geometry& g) {
    mdlwriter::Geometry part;
    part.variant = g.variant;
    part.layered.clear();
    part.geosets.clear();
    return part;
}

// What the stored form adds to or replaces in the expanded description. The two error values go
// into the header at offsets 40 and 44, and groupFlag becomes flag 0x1.
struct Geometry {
    mdlwriter::Geometry   base;  // materials, lights, effects; its geosets and cloths are not used
    std::vector<Geoset>   geosets{Geoset()};
    std::vector<Cloth>    cloths;
    float                 lodError1 = 0, lodError2 = 0;
    bool                  groupFlag = false;
};

// Takes the header and most section bytes from the expanded builder and puts the stored form's
// count words in front of each section. Only geosets and cloths are encoded here. One scratch part
// is reused for all borrowed sections, so each has to be cleared before the next is encoded.
inline Bytes EncodeGeometry(const Geometry& s) {
    const mdlwriter::Geometry& g = s.base;
    // The whole base is encoded just for its first 48 bytes, which the stored header shares; the
    // rest is thrown away.
    Bytes header = mdlwriter::EncodeGeometry(g);
    header.resize(48);
    // Each bit has to agree with the emptiness test that guards its section below, since the flags
    // are what announces a section. Geosets and cloths are judged by the stored lists, not by
    // those in base. The bit order is not the order of writing.
    uint32_t flags = (s.groupFlag ? 0x1 : 0) | (g.lights.empty() ? 0 : 0x2) | (g.lightAnims.empty() ? 0 : 0x40) |
                     (s.cloths.empty() ? 0 : 0x20) | (g.lightnings.empty() ? 0 : 0x80) |
                     (s.geosets.empty() ? 0 : 0x8) | (g.collision.empty() ? 0 : 0x10) |
                     (g.streakSystems.empty() ? 0 : 0x200) | (g.visLists.empty() ? 0 : 0x100) |
                     (g.clouds.empty() ? 0 : 0x4);
    mdlwriter::Poke32(header, 8, flags);
    memcpy(&header[40], &s.lodError1, 4);
    memcpy(&header[44], &s.lodError2, 4);
    Out o;
    o.Put(header);
    mdlwriter::Geometry part = NoSections(g);
    if (!g.lights.empty()) {
        part.lights = g.lights;
        o.U32((uint32_t)g.lights.size());
        o.Put(Section(part));
        part.lights.clear();
    }
    if (!g.lightAnims.empty()) {
        part.lightAnims = g.lightAnims;
        o.U32((uint32_t)g.lightAnims.size());
        o.Put(Section(part));
        part.lightAnims.clear();
    }
    // Materials have no flag bit and no count word in front of them, and are written even when
    // both lists are empty.
    part.layered = g.layered;
    part.binary = g.binary;
    o.Put(Section(part));
    part.layered.clear();
    part.binary.clear();
    if (!s.cloths.empty()) {
        // Built in a buffer of its own because the byte size precedes the data. That size covers
        // the cloth records only, not the two words before them.
        Out cloths;
        for (const Cloth& c : s.cloths)
            PutCloth(cloths, c);
        o.U32((uint32_t)cloths.b.size());
        o.U32((uint32_t)s.cloths.size());
        o.Put(cloths.b);
    }
    if (!g.lightnings.empty()) {
        // The section starts with totals over all lightnings: two of them with 1 and 3 sources
        // give a source total of 4.
        uint32_t sources = 0, targets = 0;
        for (const auto& l : g.lightnings) {
            sources += (uint32_t)l.sources.size();
            targets += (uint32_t)l.targets.size();
        }
        part.lightnings = g.lightnings;
        o.U32((uint32_t)g.lightnings.size());
        o.U32(sources);
        o.U32(targets);
        o.Put(Section(part));
        part.lightnings.clear();
    }
    if (!s.geosets.empty()) {
        o.U32((uint32_t)s.geosets.size());
        for (const Geoset& geoset : s.geosets)
            PutGeoset(o, geoset);
    }
    if (!g.collision.empty()) {
        part.collision = g.collision;
        o.U32((uint32_t)g.collision.size());
        o.Put(Section(part));
        part.collision.clear();
    }
    // Streaks are written only together with their systems; streaks without any system are left
    // out.
    if (!g.streakSystems.empty()) {
        part.streakSystems = g.streakSystems;
        part.streaks = g.streaks;
        o.U32((uint32_t)g.streakSystems.size());
        o.U32((uint32_t)g.streaks.size());
        o.Put(Section(part));
        part.streakSystems.clear();
        part.streaks.clear();
    }
    if (!g.visLists.empty()) {
        part.visLists = g.visLists;
        o.U32((uint32_t)g.visLists.size());
        o.Put(Section(part));
        part.visLists.clear();
    }
    if (!g.clouds.empty()) {
        // As the last section, this one leaves part filled. A section added after it would first
        // have to clear the clouds.
        part.clouds = g.clouds;
        Bytes bytes = Section(part);
        uint32_t emitters = 0, obstacles = 0;
        for (const auto& c : g.clouds) {
            emitters += (uint32_t)c.emitters.size();
            obstacles += (uint32_t)c.obstacles.size();
        }
        o.U32((uint32_t)bytes.size());
        o.U32((uint32_t)g.clouds.size());
        o.U32(emitters);
        o.U32(obstacles);
        o.Put(bytes);
    }
    return o.b;
}

// A sound effect as stored: bound to the occurrence-th sequence of an id.
struct SoundEffect {
    int32_t  time = 0;  // the effect key
    uint32_t sequenceId = 1;
    // The short records hold this in one byte, so values above 255 need wideEffects.
    uint16_t occurrence = 0;
    uint8_t  path = 0;
    float    volume = 1;
    int16_t  pos[3] = {0, 0, 0};
};

struct Skeleton {
    mdlwriter::Skeleton      base;  // its sound emitters are not used
    std::vector<SoundEffect> effects;
    bool                     wideEffects = false;  // the 21-byte records
};

// Key times as unsigned words, the form in which the track encoders take them.
inline std::vector<uint32_t> Times(const std::vector<mdlwriter::Vec3Key>& keys) {
    std::vector<uint32_t> t;
    for (const auto& k : keys)
        t.push_back((uint32_t)k.time);
    return t;
}
// Splits the keys into parallel time and value lists for the shared encoder. The key count is not
// part of the result, so callers write it beforehand.
inline Bytes ValueTrack(const std::vector<mdlwriter::Vec3Key>& keys) {
    std::vector<std::array<float, 3>> v;
    for (const auto& k : keys)
        v.push_back({k.v[0], k.v[1], k.v[2]});
    return mdlwriter::EncodeValueTrack(Times(keys), v);
}

// Writes the head and then the sections in a fixed order, testing the same flags that went into
// the head, so the announced and the written sections cannot drift apart. Cylinders and sequences
// have no flag and are handed on unconditionally.
inline Bytes EncodeSkeleton(const Skeleton& stored) {
    const mdlwriter::Skeleton& s = stored.base;
    // Only the low three bits come from the description; the others are derived from which lists
    // hold something, so a test cannot announce a section that is not there.
    uint32_t flags = (s.headerFlags & 0x7) | (s.attachPoints.empty() ? 0 : 0x8) | (s.bones.empty() ? 0 : 0x10) |
                     (s.markers.empty() ? 0 : 0x100) | (s.indexLists.empty() ? 0 : 0x4000) |
                     (stored.effects.empty() && s.keyedSounds.empty() ? 0 : 0x200) |
                     (s.colorTracks.empty() ? 0 : 0x40) | (s.texAnims.empty() ? 0 : 0x20) |
                     (s.scalarTracks.empty() ? 0 : 0x800) | (s.byteTracks.empty() ? 0 : 0x2000) |
                     (s.vectorTracks.empty() ? 0 : 0x1000) | (s.timedAttachments.empty() ? 0 : 0x8000) |
                     (s.visTracks.empty() ? 0 : 0x80) | (s.cloudScaleTracks.empty() ? 0 : 0x400);
    Out o;
    mdlwriter::PutSkeletonHead(o, s, flags);
    mdlwriter::PutCylinders(o, s);
    if (flags & 0x8) {
        o.U32((uint32_t)s.attachPoints.size());
        mdlwriter::PutAttachPoints(o, s);
    }
    if (flags & 0x10) {
        o.U32((uint32_t)s.bones.size());
        o.U32((s.finalPopCount & 0xFF) | s.animFlagsHigh);
        for (const auto& b : s.bones) {
            o.Raw(b.pivot, 12);
            // Three fields share this word: popCount 1 with points 3 and no extra flags gives
            // 0x301. extraFlags is merged as it is, so it must already be in position.
            o.U32((b.popCount & 0xFF) | (b.points << 8) | b.extraFlags);
            // All three key counts come before the first track, so that a reader knows the extent
            // of each track when it reaches it.
            o.U16((uint32_t)b.translations.size());
            o.U16((uint32_t)b.rotations.size());
            o.U16((uint32_t)b.scales.size());
            o.Put(ValueTrack(b.translations));
            std::vector<uint32_t> times;
            std::vector<std::array<float, 4>> quats;
            for (const auto& k : b.rotations) {
                times.push_back((uint32_t)k.time);
                quats.push_back({k.q[0], k.q[1], k.q[2], k.q[3]});
            }
            // The encoder is given the engine's own angle conversion, so the rotations are encoded
            // against the function the engine uses and not a copy in the tests.
            o.Put(mdlwriter::EncodeRotationTrack(times, quats, MdlDecompAnglesToQuat));
            o.Put(ValueTrack(b.scales));
        }
    }
    if (flags & 0x100) {
        o.U32((uint32_t)s.markers.size());
        mdlwriter::PutMarkers(o, s);
    }
    for (const auto& q : s.sequences) {
        o.U32(q.id);
        o.I32(q.start);
        o.I32(q.end);
        o.U8(q.firstMarker);
        o.U8(q.endMarker);
        o.F32(q.speed);
        o.I32(q.loop);
    }
    if (flags & 0x4000) {
        o.U32((uint32_t)s.indexLists.size());
        mdlwriter::PutIndexLists(o, s);
    }
    if (flags & 0x200) {
        // Bit 16 of the count word selects the wide records, which leaves the low 16 bits for the
        // count: fewer than 65536 effects. Effects and keyed sounds share one flag, so either
        // count may be 0 here.
        o.U32((uint32_t)stored.effects.size() | (stored.wideEffects ? 0x10000 : 0));
        o.U32((uint32_t)s.keyedSounds.size());
        for (const auto& e : stored.effects) {
            o.I32(e.time);
            o.U32(e.sequenceId);
            // The occurrence is the only field whose width differs: 20 bytes a record in the short
            // form, 21 in the wide one.
            if (stored.wideEffects)
                o.U16(e.occurrence);
            else
                o.U8(e.occurrence);
            o.U8(e.path);
            o.F32(e.volume);
            o.Raw(e.pos, 6);
        }
        mdlwriter::PutKeyedSounds(o, s);
    }
    // Puts the count in front of a track list; the callers' flag tests keep empty lists from
    // writing even that.
    auto tracks = [&](const std::vector<mdlwriter::Track>& list) {
        o.U32((uint32_t)list.size());
        mdlwriter::PutTracks(o, list);
    };
    if (flags & 0x40)
        tracks(s.colorTracks);
    if (flags & 0x20) {
        o.U32((uint32_t)s.texAnims.size());
        o.U32(0);
        for (const auto& a : s.texAnims) {
            o.Raw(a.words, 16);
            o.U32(a.idHash);
            o.U16((uint32_t)a.translations.size());
            o.U16((uint32_t)a.scales.size());
            o.Put(ValueTrack(a.translations));
            o.Put(ValueTrack(a.scales));
        }
    }
    if (flags & 0x800)
        tracks(s.scalarTracks);
    // Byte tracks go before vector tracks although their flag bit is the higher one.
    if (flags & 0x2000)
        tracks(s.byteTracks);
    if (flags & 0x1000)
        tracks(s.vectorTracks);
    if (flags & 0x8000) {
        o.U32((uint32_t)s.timedAttachments.size());
        // Stored as three parallel arrays and not as records: two attachments give 8 bytes of
        // times, then 2 states, then 2 paths.
        for (const auto& t : s.timedAttachments)
            o.I32(t.time);
        for (const auto& t : s.timedAttachments)
            o.U8(t.state);
        for (const auto& t : s.timedAttachments)
            o.U8(t.path);
    }
    if (flags & 0x80) {
        o.U32((uint32_t)s.visTracks.size());
        mdlwriter::PutVisTracks(o, s);
    }
    if (flags & 0x400)
        tracks(s.cloudScaleTracks);
    return o.b;
}

inline Bytes Versioned(uint32_t version, const Bytes& payload) {
    Out o;
    o.U32(version);
    o.Put(payload);
    return o.b;
}

// A whole stored file as a description. The defaults already build a model with one triangle and
// one texture path; clearing hasGeometry or hasSkeleton leaves that chunk out altogether.
struct Model {
    unsigned  containerType = 2;
    Geometry  geometry;
    Skeleton  skeleton;
    bool      hasGeometry = true, hasSkeleton = true;
    std::vector<std::u16string> texturePaths{u"Textures\\ember.dds"}, soundPaths, materialPaths, attachmentPaths;
    std::vector<std::u16string> animFiles;
    std::vector<std::pair<uint32_t, Bytes>> extra;  // further chunks as they are
};

// Versioned string lists are the expanded lists behind a version word.
inline std::vector<std::pair<uint32_t, Bytes>> Chunks(const Model& m) {
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    if (m.hasGeometry)
        chunks.push_back({3000, EncodeGeometry(m.geometry)});
    if (m.hasSkeleton)
        chunks.push_back({3001, EncodeSkeleton(m.skeleton)});
    // The table order is the order in the file, and it is not by id: 3005 comes after 3009.
    const std::pair<uint32_t, const std::vector<std::u16string>*> lists[] = {
        {3003, &m.texturePaths}, {3004, &m.soundPaths}, {3008, &m.materialPaths}, {3009, &m.attachmentPaths},
        {3005, &m.animFiles}};
    // An empty list gives no chunk at all, rather than a chunk with an empty list.
    for (const auto& [id, list] : lists)
        if (!list->empty())
            chunks.push_back({id, Versioned(1, mdlwriter::EncodeStringList(*list))});
    // Appended last and unchecked, so a test can add unknown ids or a second chunk with an id
    // already used.
    for (const auto& e : m.extra)
        chunks.push_back(e);
    return chunks;
}

inline Bytes Build(const Model& m) { return mdlwriter::Container(m.containerType, Chunks(m)); }

}  // namespace mdlstored
