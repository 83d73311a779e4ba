// Model files: reading a 2 MB model (20,000 vertices, 80 bones of 200 keys
// a track) against copying its bytes (goal: 200 MB/s or more); a cache hit
// of the loader (goal: 5 us or less, no file opened); decoding key times
// against a plain LEB128 decoder of the same differences.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "base/rtl/mem.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlload.h"
#include "../tests/model/mdlwriter.h"

#include <stdio.h>
#include <string.h>

#include <vector>

using namespace mdlwriter;

namespace {

// Results are added to this volatile so that the compiler cannot drop the timed work.
volatile uint32_t s_sink;

// Builds a model whose size matters more than its look: the normals and texture coordinates stay
// zero and the bone keys do not move.
Model BigModel() {
    Model m;
    Geoset& g = m.geometry.geosets[0];
    g.mdlFvf = 0x1 | 0x4 | 0x30;  // position, normal, two sets
    g.vertexCount = 20000;
    // A vertex takes 40 bytes: 12 for the position, 12 for the normal and 8 for each of the two
    // coordinate sets. The offsets below rely on the same figure.
    g.vertices.assign(20000 * 40, 0);
    for (uint32_t v = 0; v < 20000; ++v) {
        // Vertices lie on a grid 100 wide: vertex 12,345 is at (45, 123, 0).
        float p[3] = {(float)(v % 100), (float)(v / 100), 0};
        memcpy(&g.vertices[v * 40], p, 12);
    }
    for (int level = 0; level < 3; ++level) {
        g.lod[level].clear();
        // The levels have 20,000, 10,000 and 5,000 triangles. The remainder below keeps indices in
        // range near the end: triangle 19,990 uses 19,990, 19,997 and 4.
        uint32_t triangles = 20000 >> level;
        for (uint32_t t = 0; t < triangles; ++t)
            for (uint32_t k = 0; k < 3; ++k)
                g.lod[level].push_back((uint16_t)((t + k * 7) % 20000));
    }
    Skeleton& s = m.skeleton;
    s.bones.resize(80);
    for (uint32_t b = 0; b < 80; ++b) {
        Bone& bone = s.bones[b];
        bone.popCount = b ? 1 : 0;
        // Each of the three tracks gets 200 keys, 500 apart, so times run from 0 to 99,500.
        for (int32_t k = 0; k < 200; ++k) {
            bone.translations.push_back({k * 500, {1, 2, 3}});
            bone.rotations.push_back({k * 500, {0, 0, 0, 1}});
            bone.scales.push_back({k * 500, {1, 1, 1}});
        }
    }
    s.finalPopCount = 1;
    return m;
}

// A plain LEB128 decoder of unsigned differences, the usual way to store
// ascending times.
const uint8_t* Leb128Times(const uint8_t* p, const uint8_t* end, uint32_t count, uint32_t* out) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t delta = 0;
        // Seven bits are taken from each byte, lowest first, until one has its top bit clear: AC
        // 02 gives 44 + 256 = 300. If the input ends early, the remaining times repeat the last
        // value, so out is still filled.
        for (unsigned shift = 0; p < end; shift += 7) {
            uint8_t b = *p++;
            delta |= (uint32_t)(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        value += delta;
        out[i] = value;
    }
    return p;
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    Model model = BigModel();
    // Encoding happens once, outside the timings, and both chunks are parsed from these bytes.
    Bytes geometry = EncodeGeometry(model.geometry), skeleton = EncodeSkeleton(model.skeleton);
    double megabytes = (geometry.size() + skeleton.size()) / 1e6;
    std::vector<uint8_t> copy(geometry.size() + skeleton.size());
    // Shared by the timed parts; a nonzero result from a parse or from the pair check counts as a
    // refusal and makes the exit code 1.
    uint32_t failures = 0;
    double parse = BenchSecondsPerCall([&](unsigned) {
        // As the loader does: each record takes its own copy of its chunk.
        CModelGeom* geom = IMdlGeomCreate(L"bench");
        CModelSkel* skel = IMdlSkelCreate(L"bench");
        // Only the geometry and skeleton chunks are parsed here, so the number of texture paths is
        // set by hand.
        geom->m_texturePaths.count = 1;
        // The copy is attached to the record and not freed here; the bench only deletes the
        // record.
        geom->m_scratch = (uint8_t*)MEM_ALLOC(geometry.size(), 0);
        memcpy(geom->m_scratch, geometry.data(), geometry.size());
        skel->m_scratch = (uint8_t*)MEM_ALLOC(skeleton.size(), 0);
        memcpy(skel->m_scratch, skeleton.data(), skeleton.size());
        failures += MdlGeomParse(geom, geom->m_scratch, (uint32_t)geometry.size()) != 0;
        failures += MdlSkelParse(skel, skel->m_scratch, (uint32_t)skeleton.size()) != 0;
        // The pair check compares the two records, so it has to follow both parses.
        failures += MdlFilePairCheck(geom, skel) != 0;
        IMdlFileDelete(geom);
        IMdlFileDelete(skel);
    });
    // The checks alone, over copies made once (the light animation times,
    // the only bytes converted in place, are absent here).
    std::vector<uint8_t> geometryCopy(geometry), skeletonCopy(skeleton);
    double checks = BenchSecondsPerCall([&](unsigned) {
        CModelGeom* geom = IMdlGeomCreate(L"bench");
        CModelSkel* skel = IMdlSkelCreate(L"bench");
        geom->m_texturePaths.count = 1;
        // m_scratch stays unset: the bytes belong to the vectors, which outlive the records and
        // serve all calls.
        failures += MdlGeomParse(geom, geometryCopy.data(), (uint32_t)geometry.size()) != 0;
        failures += MdlSkelParse(skel, skeletonCopy.data(), (uint32_t)skeleton.size()) != 0;
        failures += MdlFilePairCheck(geom, skel) != 0;
        IMdlFileDelete(geom);
        IMdlFileDelete(skel);
    });
    double copying = BenchSecondsPerCall([&](unsigned i) {
        memcpy(copy.data(), geometry.data(), geometry.size());
        memcpy(copy.data() + geometry.size(), skeleton.data(), skeleton.size());
        // Reading a byte that changes with the call keeps the copy from being optimised away.
        s_sink = s_sink + copy[i % copy.size()];
    });
    printf("model read (%.2f MB, 20000 vertices, 80 bones x 200 keys): %.0f MB/s with the records' copies, "
           "%.0f MB/s parsing and checking alone; memcpy %.0f MB/s%s\n",
           megabytes, megabytes / parse, megabytes / checks, megabytes / copying, failures ? " (REFUSED)" : "");

    // A cache hit: both records are there, nothing is opened.
    CModelGeom* geom = IMdlGeomCreate(L"models\\lantern.mdl");
    CModelSkel* skel = IMdlSkelCreate(L"models\\lantern.mdl");
    // The fillers bring the cache to 502 records, so the lookup is measured in a well-filled
    // cache.
    for (int i = 0; i < 500; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"models\\filler%d.mdl", i);
        IMdlGeomCreate(name);
    }
    unsigned opens = IMdlFileGetOpenCount();
    double hit = BenchSecondsPerCall([&](unsigned) {
        CModelGeom* g = nullptr;
        CModelSkel* s = nullptr;
        // The name differs in case from the one the records were made with, so a hit also depends
        // on names being matched without regard to case.
        IMdlFileLoad(L"Models\\Lantern.mdl", &g, &s, nullptr);
        s_sink = s_sink + (g == geom) + (s == skel);
    });
    printf("cache hit among 502 records: %.2f us, files opened %u\n", hit * 1e6, IMdlFileGetOpenCount() - opens);

    // Key times: 200 keys of irregular steps.
    std::vector<uint32_t> times;
    uint32_t t = 0;
    for (uint32_t k = 0; k < 200; ++k) {
        // Steps range from 300 to 1,299 and jump about: the first times are 300 and 1,519. Even
        // steps would make the second differences zero and flatter the second-order code.
        t += 300 + (k * 7919) % 1000;
        times.push_back(t);
    }
    Bytes coded;
    EncodeDwordDeltaDelta(coded, times);
    Bytes leb;
    uint32_t previous = 0;
    // Both codes are made from the same times, the first difference being taken from 0, so sizes
    // and speeds can be compared directly.
    for (uint32_t value : times) {
        uint32_t delta = value - previous;
        previous = value;
        do {
            leb.push_back((uint8_t)((delta & 0x7F) | (delta > 0x7F ? 0x80 : 0)));
            delta >>= 7;
        } while (delta);
    }
    uint32_t out[200];
    double ours = BenchSecondsPerCall([&](unsigned) {
        // The decoder takes both pointers by address, so they are set back to the start for each
        // call. The last time depends on all differences before it, which makes out[199] a fitting
        // value to keep.
        uint8_t* o = (uint8_t*)out;
        const uint8_t* c = coded.data();
        s_sink = s_sink + ExpandUnsignedDeltaDeltaVLEToDword(&o, &c, coded.data() + coded.size(), 200) + out[199];
    });
    double plain = BenchSecondsPerCall([&](unsigned) {
        Leb128Times(leb.data(), leb.data() + leb.size(), 200, out);
        s_sink = s_sink + out[199];
    });
    printf("key times, 200 keys: second-order code %.1f ns/key (%zu bytes), LEB128 of differences %.1f ns/key "
           "(%zu bytes)\n",
           ours * 1e9 / 200, coded.size(), plain * 1e9 / 200, leb.size());

    // The lantern and filler records are still held and go here, before the context is removed.
    IMdlFileDeleteAll();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return failures ? 1 : 0;
}
