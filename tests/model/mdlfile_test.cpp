// Model file reading: the smallest model file written out by hand, hostile
// edits of a rich file each refused with its load code, the conversion
// tables, and the record cache.
#include "base/rtl/file.h"
#include "engine/gr/grstage.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlload.h"
#include "mdltest.h"
#include "mdlwriter.h"
#include "vxtest.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace mdlfile_test {

using namespace mdlwriter;

// The smallest loadable model, derived by hand from the file layout (kept
// apart from the builder, so a misreading both share would show): a texture
// path, a geometry of one layered material and one triangle, a skeleton of
// one bone and one sequence whose final pop count is 1.
const uint8_t s_golden[] = {
    0x66, 0x66, 0x79, 0x7A, 0x02,                          // "ffyz", type 2
    0xA5, 0x0F, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00,        // chunk 4005, 42 bytes
    0x01, 0x00, 0x00, 0x00,                                // one path
    'T', 0, 'e', 0, 'x', 0, 't', 0, 'u', 0, 'r', 0, 'e', 0, 's', 0, '\\', 0,
    'e', 0, 'm', 0, 'b', 0, 'e', 0, 'r', 0, '.', 0, 'd', 0, 'd', 0, 's', 0, 0, 0,
    0xA0, 0x0F, 0x00, 0x00, 0xBB, 0x00, 0x00, 0x00,        // chunk 4000, 187 bytes
    0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // version 38, reserved
    0x00, 0x00, 0x00, 0x00, 0xED, 0x5E, 0x00, 0x00,        // no sections, skeleton id
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // visibility id, reserved
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,        // 1 layered material, 1 stage
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // variant, exporter flags
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // detail thresholds
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // lights, streaks; cloud bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // clouds, emitters
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,        // obstacles, 1 geoset
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // visibility lists, collision
    0x00, 0x00, 0x00, 0x00,                                // light animations, lightnings
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,        // material: flags, sort, hash, shader, 1 layer
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // layer: flags, set, hash, op, path
    0x00, 0x00, 0x00, 0x00,                                // geoset: material 0
    0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,        // 3 indices at every level
    0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,        // ... 3 vertices
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,        // position only, 1 group
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // 1 transform id, no seams
    0x00, 0x00, 0x01, 0x00, 0x02, 0x00,                    // indices
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // (0, 0, 0)
    0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // (10, 0, 0)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x00, 0x00,  // (0, 10, 0)
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // group of 1 transform: id 0
    0xA1, 0x0F, 0x00, 0x00, 0x85, 0x00, 0x00, 0x00,        // chunk 4001, 133 bytes
    0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // version 38, reserved
    0x00, 0x00, 0x00, 0x00, 0xED, 0x5E, 0x00, 0x00,        // flags, skeleton id
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // visibility id, no cylinders
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // 1 sequence, attachment flags
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // impostor distance 0, link key
    0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0x00, 0x00,        // attach scale 1.0, 1 bone
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // final pop count 1, attach points
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // visibility tracks, markers, timed
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // sound emitters, keyed sounds
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // texture animations, reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // colour tracks, index lists, 4 track counts
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // bone: pivot x, y
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // ... z, flags (pop count 0)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    // no keys
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // sequence: own keys, id 1, start 0
    0xA0, 0x86, 0x01, 0x00, 0x00, 0x00,                    // ... end 100000, markers 0..0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,        // ... loop 0, speed 1.0
};

// Shared ground for the file tests: models are written into the test data folder and loaded by
// path, and the loader's cache is emptied after every test.
class MdlFileTest : public TestContextClock {
protected:
    // The loader's state is cleared while the test's context still exists, so the base class goes
    // last.
    void TearDown() override {
        // Records are cached by name. Without this, a later test that uses the same path would get
        // the old record instead of reading its own file.
        IMdlFileDeleteAll();
        // The expansion callback is set through a global function and would otherwise stay in
        // force for the tests that follow.
        IMdlFileSetBloatProc(nullptr);
        TestContextClock::TearDown();
    }
    std::wstring Write(const std::wstring& name, const Bytes& bytes) {
        std::wstring path = TestDataDir() + name;
        EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
        return path;
    }
    // Cuts each wide character to one byte, which is enough for plain ASCII paths and file id
    // names.
    static std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }
    // Rebuilds the exact line the loader logs for a failed load, with the load code in brackets,
    // so the tests compare path and code in one go.
    static std::string Failure(const std::wstring& path, uint32_t code) {
        return "Model: load failed on '" + Narrow(path) + "' (" + std::to_string(code) + ")";
    }
};

TEST_F(MdlFileTest, TheSmallestFileLoadsAsWrittenByHand) {
    // The sum of the parts: 5 bytes of magic and type, then three chunks with 8-byte heads, 8 +
    // 42, 8 + 187 and 8 + 133, make 391.
    EXPECT_EQ(sizeof s_golden, 391u);
    // A default Model must encode to the hand-written bytes. The other tests start from the
    // builder, so this comparison ties them to a layout that was not derived from it.
    EXPECT_EQ(Build(Model()), Bytes(s_golden, s_golden + sizeof s_golden)) << "the builder writes the same bytes";

    std::wstring path = Write(L"golden.mdl", Bytes(s_golden, s_golden + sizeof s_golden));
    // The log is captured from before the load; an empty list afterwards shows that nothing was
    // reported.
    MdlLogLines log;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    IMdlFileLoad(path.c_str(), &geom, &skel, nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string>());
    // The checks below follow both pointers, so the test has to stop here if either is missing.
    ASSERT_TRUE(geom && skel);

    ASSERT_EQ(geom->m_texturePaths.count, 1u);
    EXPECT_STREQ(geom->m_texturePaths.strings[0], L"Textures\\ember.dds");
    ASSERT_EQ(geom->m_geoCount, 1u);
    const MdlGeoset& g = geom->m_geosets[0];
    EXPECT_EQ(g.vertexCount, 3u);
    // Position alone is bit 0x1 in the file's vertex format and in the graphics one, which gives
    // 12 bytes per vertex.
    EXPECT_EQ(g.mdlFvf, 0x1u);
    EXPECT_EQ(g.grFvf, 0x1u);
    EXPECT_EQ(g.vertexBytes, 12u);
    EXPECT_EQ(g.indexCount[0], 3u);
    EXPECT_EQ(g.indexCount[2], 3u);
    EXPECT_EQ(g.indices[2], g.indices[0]) << "equal counts share one list";
    // Byte 12 is the start of the second vertex, whose x is the 0x41200000 written above, 10.0.
    EXPECT_EQ(MdlReadF32(g.vertices + 12), 10.0f);
    EXPECT_EQ(geom->m_transformCount, 1u);
    EXPECT_EQ(geom->m_layeredMtls.count, 1u);
    EXPECT_EQ(geom->m_layeredMtls.stageCount, 1u);
    EXPECT_EQ(geom->m_layeredMtls.blitSlot[0], 6u) << "no blit slot without a variant";
    EXPECT_EQ(geom->m_skeletonId, 0x5EEDu);
    // The model came from a plain path, not a file id, and that is the one geometry flag expected.
    // The cache tests load by id and find it clear.
    EXPECT_EQ(geom->m_geometryFlags, (uint32_t)MODEL_GEOMETRY_FLAG_NO_FILE_ID);

    EXPECT_EQ(skel->m_seqCount, 1u);
    EXPECT_EQ(skel->m_sequences[0].id, 1u);
    EXPECT_EQ(skel->m_sequences[0].endTime, 100000);
    EXPECT_EQ(skel->m_sequences[0].speed, 1.0f);
    EXPECT_EQ(skel->m_geoAnimCount, 1u);
    EXPECT_EQ(skel->m_animFlags & 0xFF, 1u);
    // The file stores no cylinder, so every slot takes the default of radius 36, from 0 up to 72.
    for (const MdlCylinder& c : skel->m_cylinders) {
        EXPECT_EQ(c.radius, 36);
        EXPECT_EQ(c.top, 72);
        EXPECT_EQ(c.bottom, 0);
    }
    // A single still pose: not animated; the impostor distance is computed
    // (about 488.7) and raised to 3000.
    EXPECT_EQ(skel->m_skeletonFlags, 0u);
    EXPECT_EQ(skel->m_impostorDistance, 3000.0f);
    EXPECT_EQ(skel->m_attachScale, 1.0f);
}

TEST_F(MdlFileTest, TheRichModelLoadsWithEverySection) {
    // The rich model is the base for the hostile edits further down. That it loads without a log
    // line here is what makes their failures attributable to the edit.
    std::wstring path = Write(L"rich.mdl", Build(RichModel()));
    MdlLogLines log;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    IMdlFileLoad(path.c_str(), &geom, &skel, nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string>());
    // Both halves must hold data before the counts and arrays are read; a failed load would still
    // hand back records, but empty ones.
    ASSERT_TRUE(geom->m_scratch && skel->m_seqCount);
    EXPECT_EQ(geom->m_geoCount, 2u);
    EXPECT_EQ(geom->m_transformCount, 4u) << "one more than the largest transform id";
    EXPECT_EQ(geom->m_collisionCount, 1u);
    EXPECT_TRUE(geom->m_collisionGeosets[0]);
    EXPECT_EQ(geom->m_clothCount, 1u);
    EXPECT_EQ(geom->m_lightningSystemCount, 1u);
    EXPECT_EQ(geom->m_cloudCount, 1u);
    EXPECT_EQ(geom->m_binaryMtls.count, 1u);
    // The constant is stored by name, and loading replaces the name by the register index that the
    // material system gives for it.
    EXPECT_EQ(geom->m_binaryMtls.consts[0].shaderRegister, GrMatConstGetIndex("ember"));
    // Emitters sorted by attach point: the second (attach point 0) first.
    EXPECT_EQ(geom->m_emitters[16], 0);
    // Emitter records are 80 bytes with the attach point at offset 16. After sorting, attach point
    // 0 is in the first record and 1 in the second.
    EXPECT_EQ(geom->m_emitters[80 + 16], 1);
    EXPECT_EQ(geom->m_emitterOrdinal[0], 0);
    EXPECT_EQ(geom->m_emitterOrdinal[1], 1);
    // The words at 20 and 24 are not part of the sort key. Finding them beside the right attach
    // point shows that the sort moved complete records.
    EXPECT_EQ(MdlRead32(geom->m_emitters + 24), 0u);
    EXPECT_EQ(MdlRead32(geom->m_emitters + 80 + 20), 2u) << "whole records move";
    // Light animation times become ticks in place.
    EXPECT_EQ(MdlReadI32(geom->m_lightAnims[0] + 24 + 4), 50000);
    // The mask limits the comparison to the low four bits: these two flags must be set there and
    // the other two clear.
    EXPECT_EQ(geom->m_geometryFlags & 0xF,
              (uint32_t)(MODEL_GEOMETRY_FLAG_EFFECTS | MODEL_GEOMETRY_FLAG_EFFECT_TRANSFORM));
    // A cylinder for slot 1 alone stands for all three.
    for (const MdlCylinder& c : skel->m_cylinders)
        EXPECT_EQ(c.top, 40);
    EXPECT_EQ(skel->m_markerCount, 2u);
    EXPECT_EQ(skel->m_sequences[0].markerCount, 2u);
    // The marker time is a float in seconds, and 0.002 has no exact binary form, so the comparison
    // allows for rounding.
    EXPECT_FLOAT_EQ(skel->m_sequences[0].markers[1].time, 0.002f);
    EXPECT_EQ(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED, (uint32_t)MODEL_SKELETON_FLAG_ANIMATED);
}

// One hostile file: the trace name, the load code that must be reported, and a function that takes
// a fresh rich model and returns the bytes of the damaged file.
struct Mutation {
    const char*                      name;
    uint32_t                         code;
    std::function<Bytes(Model&)>     make;
};

// Shortens the table. It is meant for damage the builder cannot produce from fields, such as a cut
// header or a count that disagrees with the data; the rest change model fields and build.
Bytes Edit(Model& m, uint32_t chunk, const std::function<void(Bytes&)>& edit) { return EditChunk(m, chunk, edit); }

TEST_F(MdlFileTest, HostileFilesAreRefusedWithTheirLoadCodes) {
    // Each entry disturbs the rich model in one respect, so the code shows which check caught it.
    // Codes go by the part that fails, for example 11 for materials, 14 for geosets, 12 for bones
    // and 8 for sequences. Code 35 covers, among others, references between the two halves, such
    // as a cloud emitter on an attach point the skeleton does not have.
    const Mutation mutations[] = {
        {"geometry version 37", 6, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { Poke32(b, 0, 37); }); }},
        {"geometry of 3 bytes", 6, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { b.resize(3); }); }},
        {"geometry header cut", 3, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { b.resize(60); }); }},
        {"a trailing byte", 4, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { b.push_back(0); }); }},
        {"a further section counted", 4,
         [](Model& m) { return Edit(m, 4000, [](Bytes& b) { Poke16(b, 78, 1); b.insert(b.end(), 4, 0); }); }},
        {"255 layered materials", 11, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { b[24] = 255; }); }},
        {"stage counts that do not add up", 11,
         [](Model& m) { return Edit(m, 4000, [](Bytes& b) { b[28] = 4; }); }},
        {"material variant 8", 11, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { Poke32(b, 32, 8); }); }},
        {"the material-file shader id", 11, [](Model& m) { m.geometry.layered[0].pixelShaderId = 8; return Build(m); }},
        {"a texture path out of range", 11,
         [](Model& m) { m.geometry.layered[0].layers[0].texPathIndex = 5; return Build(m); }},
        {"coordinate set -4", 11, [](Model& m) { m.geometry.layered[0].layers[0].texArray = -4; return Build(m); }},
        {"generated coordinates with a transform", 11,
         [](Model& m) {
             // Negative coordinate sets down to -3 are valid by themselves, as the conversion test
             // shows. It is the pairing with a texture transform that is refused.
             m.geometry.layered[0].layers[0].texArray = -1;
             m.geometry.layered[0].layers[0].texTransformHash = 9;
             return Build(m);
         }},
        {"a material file out of range", 11, [](Model& m) { m.geometry.binary[0].fileIndex = 1; return Build(m); }},
        {"a constant name without its end", 11,
         [](Model& m) {
             // A default geometry with one constant and no geosets leaves the constant's name at
             // the very end of the chunk. Overwriting the last byte then replaces its terminator,
             // and a reader that trusts it would run out of the chunk.
             m.geometry = Geometry();
             m.geometry.binary.resize(1);
             m.geometry.binary[0].consts.resize(1);
             m.geometry.geosets.clear();
             return Edit(m, 4000, [](Bytes& b) { b.back() = 'x'; });
         }},
        {"a light animation of one key", 20,
         [](Model& m) { m.geometry.lightAnims[0].times[1] = {0.25f}; m.geometry.lightAnims[0].values[1] = Bytes(4); return Build(m); }},
        {"a light animation of light 0", 20, [](Model& m) { m.geometry.lightAnims[0].lightId = 0; return Build(m); }},
        {"a light animation time past the tick range", 20,
         [](Model& m) { m.geometry.lightAnims[0].times[1] = {0.0f, 1e30f}; return Build(m); }},
        {"a cloth of rigidness 0", 16, [](Model& m) { m.geometry.cloths[0].rigidness = 0; return Build(m); }},
        {"a cloth index out of range", 16, [](Model& m) { m.geometry.cloths[0].indices = {0, 1, 3}; return Build(m); }},
        {"lightning without targets", 27, [](Model& m) { m.geometry.lightnings[0].targets.clear(); return Build(m); }},
        {"255 geosets", 14, [](Model& m) { return Edit(m, 4000, [](Bytes& b) { Poke32(b, 68, 255); }); }},
        {"a geoset material out of range", 14, [](Model& m) { m.geometry.geosets[1].material = 2; return Build(m); }},
        {"an index past the vertices", 14, [](Model& m) { m.geometry.geosets[0].lod[0] = {0, 1, 3}; return Build(m); }},
        {"a geoset without indices", 14, [](Model& m) { m.geometry.geosets[0].lod[0].clear(); return Build(m); }},
        {"transform id 256", 14, [](Model& m) { m.geometry.geosets[0].transformIds = {256}; return Build(m); }},
        {"groups that do not add up", 14, [](Model& m) { m.geometry.geosets[0].groupSizes = {2}; return Build(m); }},
        {"a collision index out of range", 14, [](Model& m) { m.geometry.collision[0].indices = {0, 1, 9}; return Build(m); }},
        {"a streak system without emitters", 29, [](Model& m) { m.geometry.streaks.clear(); return Build(m); }},
        {"a streak of system 1", 29, [](Model& m) { m.geometry.streaks[0].system = 1; return Build(m); }},
        {"a visibility object of kind 6", 28, [](Model& m) { m.geometry.visLists[0][0] = {6, 0}; return Build(m); }},
        {"a visibility geoset out of range", 28, [](Model& m) { m.geometry.visLists[0][0] = {0, 2}; return Build(m); }},
        {"cloud emitters that do not add up", 15,
         [](Model& m) {
             // The cloud claims 1 of the 2 emitters the header counts.
             return Edit(m, 4000, [](Bytes& b) {
                 // The cloud section closes the chunk: an 88-byte cloud, two emitters of 80 bytes
                 // and 24 bytes more, 272 in total. The cloud's own emitter count is at offset 80
                 // of its record, so it is 192 bytes before the end.
                 size_t at = b.size() - (88 + 2 * 80 + 24) + 80;
                 Poke32(b, at, 1);
             });
         }},
        {"a cloud of negative scale", 15, [](Model& m) { m.geometry.clouds[0].scale = -1; return Build(m); }},
        {"a cloud section of the wrong size", 15,
         [](Model& m) { return Edit(m, 4000, [](Bytes& b) { Poke32(b, 52, 88 + 2 * 80 + 24 + 4); b.insert(b.end(), 4, 0); }); }},
        {"skeleton version 37", 6, [](Model& m) { return Edit(m, 4001, [](Bytes& b) { Poke32(b, 0, 37); }); }},
        {"no sequences", 8, [](Model& m) { m.skeleton.sequences.clear(); return Build(m); }},
        {"no bones", 12, [](Model& m) { m.skeleton.bones.clear(); return Build(m); }},
        {"a loop start at the end", 8, [](Model& m) { m.skeleton.sequences[0].loop = 100000; return Build(m); }},
        {"a negative loop start", 8, [](Model& m) { m.skeleton.sequences[0].loop = -1; return Build(m); }},
        {"an end before the start", 8, [](Model& m) { m.skeleton.sequences[0].start = 200000; return Build(m); }},
        {"sequence ids out of order", 8, [](Model& m) { m.skeleton.sequences[1].id = 0; return Build(m); }},
        {"markers past the list", 8, [](Model& m) { m.skeleton.sequences[0].endMarker = 3; return Build(m); }},
        {"a lineage that is not there", 8, [](Model& m) { m.skeleton.sequences[0].lineage = 1; return Build(m); }},
        {"a speed that is not a number", 8, [](Model& m) { m.skeleton.sequences[0].speed = NAN; return Build(m); }},
        {"a track of one key", 12, [](Model& m) { m.skeleton.bones[1].translations.resize(1); return Build(m); }},
        {"key times out of order", 12, [](Model& m) { m.skeleton.bones[1].rotations[1].time = 0; return Build(m); }},
        {"a scale key of zero", 12, [](Model& m) { m.skeleton.bones[1].scales[1].v[1] = 0; return Build(m); }},
        {"a negative scale key", 12, [](Model& m) { m.skeleton.bones[1].scales[0].v[2] = -1; return Build(m); }},
        {"a bone chain deeper than the stack", 12,
         [](Model& m) { m.skeleton.bones.resize(29); m.skeleton.finalPopCount = 29; return Build(m); }},
        {"more action points carried than there are", 12, [](Model& m) { m.skeleton.bones[0].points = 3; return Build(m); }},
        {"an attach point on a missing track", 9, [](Model& m) { m.skeleton.attachPoints[1].visIndex = 2; return Build(m); }},
        {"cylinders out of order", 19, [](Model& m) { m.skeleton.cylinders = {{1}, {0}}; return Build(m); }},
        {"33 visibility tracks", 17, [](Model& m) { m.skeleton.visTracks.resize(33); return Build(m); }},
        {"a colour track of one key", 18, [](Model& m) { m.skeleton.colorTracks[0].times = {0}; m.skeleton.colorTracks[0].values = Bytes(4); return Build(m); }},
        {"a sound path out of range", 25, [](Model& m) { m.skeleton.soundEmitters[0].path = 1; return Build(m); }},
        {"an ambient sound before a sequence sound", 25,
         [](Model& m) { std::swap(m.skeleton.soundEmitters[0], m.skeleton.soundEmitters[1]); return Build(m); }},
        {"keyed sounds out of order", 25, [](Model& m) { m.skeleton.keyedSounds[1].key = 1; return Build(m); }},
        {"a texture animation of one key", 13, [](Model& m) { m.skeleton.texAnims[0].translations.resize(1); return Build(m); }},
        {"a timed attachment out of range", 34, [](Model& m) { m.skeleton.timedAttachments[0].path = 1; return Build(m); }},
        {"an emitter on a missing action point", 35, [](Model& m) { m.geometry.clouds[0].emitters[0].attachPoint = 2; return Build(m); }},
        {"a final pop that leaves levels behind", 35, [](Model& m) { m.skeleton.finalPopCount = 3; return Build(m); }},
        {"a bone light without a light", 35, [](Model& m) { m.geometry.lights.clear(); m.geometry.lightAnims.clear(); return Build(m); }},
        {"a visibility slot out of range", 35, [](Model& m) { m.geometry.visLists[0][1] = {3, 2}; return Build(m); }},
    };
    // A new file name per case is needed because the loader caches by name; a repeated name could
    // return an earlier result without reading the file.
    int index = 0;
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        // The mutation works on this model by reference, so every case gets its own.
        Model model = RichModel();
        std::wstring path = Write(L"mutation" + std::to_wstring(index++) + L".mdl", mutation.make(model));
        MdlLogLines log;
        CModelGeom* geom = nullptr;
        CModelSkel* skel = nullptr;
        IMdlFileLoad(path.c_str(), &geom, &skel, nullptr);
        std::vector<std::string> lines = log.Take();
        // Stops the test before lines[0] is read from an empty list.
        ASSERT_FALSE(lines.empty());
        // Only the first line is compared. It must name this file and the expected code; later
        // lines are left unchecked.
        EXPECT_EQ(lines[0], Failure(path, mutation.code));
        // Whatever failed is left empty for the fallback body.
        EXPECT_TRUE(!geom->m_scratch || !skel->m_seqCount);
    }
}

TEST_F(MdlFileTest, LineagePathsStayInTheModelsFolder) {
    std::wstring folder = TestDataDir() + L"knight";
    // The result is ignored: if the folder is already there from an earlier run, the call fails
    // and the folder serves just as well.
    CreateDirectoryW(folder.c_str(), nullptr);
    // The file that supplies the lineage must exist under the folder before the model that names
    // it is loaded.
    Write(L"knight\\walk.mdl", Build(Model()));
    Model model;
    // The stored name is relative to the folder of the model that holds it, so walk.mdl resolves
    // to knight\walk.mdl beside knight.mdl.
    model.lineagePaths = {u"walk.mdl"};
    std::wstring path = Write(L"knight\\knight.mdl", Build(model));
    CModelSkel* skel = nullptr;
    // Asking for the skeleton alone is enough to bring in its lineage.
    IMdlFileLoad(path.c_str(), nullptr, &skel, nullptr);
    ASSERT_TRUE(skel->m_lineage && skel->m_lineage[0]);
    // The lineage record carries the full joined path, compared without regard to case.
    EXPECT_EQ(StrCmpI(skel->m_lineage[0]->m_name, (folder + L"\\walk.mdl").c_str()), 0);

    // Names that leave the folder are refused, never opened.
    const char16_t* refused[] = {u"C:\\walk.mdl", u"\\walk.mdl", u"..\\knight\\walk.mdl"};
    // The last of these names leads back to the very walk.mdl written above, so its refusal shows
    // that the form of the name decides, not whether the target exists.
    int index = 0;
    for (const char16_t* lineage : refused) {
        model.lineagePaths = {lineage};
        std::wstring other = Write(L"knight\\other" + std::to_wstring(index++) + L".mdl", Build(model));
        MdlLogLines log;
        // Taken just before the load. The model file accounts for one open, so a second one would
        // mean that the lineage had been opened as well.
        unsigned opens = IMdlFileGetOpenCount();
        IMdlFileLoad(other.c_str(), nullptr, &skel, nullptr);
        std::vector<std::string> lines = log.Take();
        ASSERT_FALSE(lines.empty());
        // The logged name is the lineage as it is stored, not a joined path, and the code is 2.
        // The test text is ASCII, so narrowing it character by character loses nothing.
        EXPECT_EQ(lines[0], "Model: load failed on '" + std::string(lineage, lineage + std::char_traits<char16_t>::length(lineage)) + "' (2)");
        // A refused lineage fails the whole skeleton: it is left without sequences and not loaded
        // in part.
        EXPECT_EQ(skel->m_seqCount, 0u);
        EXPECT_EQ(IMdlFileGetOpenCount(), opens + 1) << "only the model itself";
    }
}

TEST_F(MdlFileTest, SmallOrFlatModelsGetNoImpostor) {
    // Around the limits: a single geoset of 120 indices is too small, while 300 indices or a
    // second geoset is enough. A height of 72 - 71 = 1 counts as flat even for a large model.
    const struct {
        const char* name;
        uint32_t    geosets, indices;
        float       bottom;
        bool        allowed;
    } cases[] = {
        {"one geoset of 120 indices", 1, 120, 0, false},
        {"one geoset of 300 indices", 1, 300, 0, true},
        {"two geosets of 120 indices", 2, 120, 0, true},
        {"a flat model", 2, 300, 71, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        // The header flag is the same in all four cases, so the outcome depends on the geosets and
        // the cylinder alone.
        model.skeleton.headerFlags = 0x2;
        model.skeleton.cylinders = {{0, 36, 72, c.bottom}};
        model.geometry.geosets.resize(c.geosets);
        for (Geoset& g : model.geometry.geosets) {
            g.lod[0].clear();
            // Repeats the triangle 0, 1, 2, so 120 indices are 40 copies of it. The count grows
            // while every index stays within three vertices.
            for (uint32_t i = 0; i < c.indices; ++i)
                g.lod[0].push_back((uint16_t)(i % 3));
        }
        std::wstring path = Write(L"impostor" + std::to_wstring(index++) + L".mdl", Build(model));
        CModelGeom* geom = nullptr;
        CModelSkel* skel = nullptr;
        IMdlFileLoad(path.c_str(), &geom, &skel, nullptr);
        // An empty skeleton would also lack the impostor flag and pass the false cases, so the
        // load itself is checked first.
        ASSERT_EQ(skel->m_seqCount, 1u);
        EXPECT_EQ((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.allowed);
    }
}

TEST_F(MdlFileTest, ConversionTables) {
    // Input bits and the two words they turn into. Most bits map one by one, but 0x2 and 0x4
    // together also bring in 0x40000: 0x20000 + 0x80000 + 0x40000 = 0xE0000. The last row sets all
    // six bits at once.
    const struct {
        uint8_t  in;
        uint32_t gr, options;
    } flags[] = {{0x1, 0x80, 0}, {0x2, 0x20000, 0x2}, {0x4, 0x80000, 0}, {0x6, 0xE0000, 0x2},
                 {0x8, 0x40, 0}, {0x10, 0, 4},        {0x20, 0, 8},      {0x3F, 0xE00C0, 0xE}};
    for (const auto& f : flags) {
        // Starts at a value no row expects, so the rows with options 0 pass only if the function
        // writes the result.
        uint32_t options = 99;
        EXPECT_EQ(MdlConvertMtlFlags(f.in, &options), f.gr) << (int)f.in;
        EXPECT_EQ(options, f.options) << (int)f.in;
    }
    // The position is the stored order and the value the converted one. Stored 5, 6 and 7 fall
    // together on 5, 8 and 9 on 11, and the final two inputs give 0.
    const uint8_t sorts[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0, 0};
    for (uint8_t i = 0; i < sizeof sorts; ++i)
        EXPECT_EQ(MdlConvertSortOrder(i), sorts[i]) << (int)i;
    // The table is indexed by the stored operation. It is a reordering, for instance 1 to 3 and 8
    // to 1, with 13 and 14 falling back to 0.
    const uint8_t ops[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0, 0};
    for (uint8_t i = 0; i < sizeof ops; ++i)
        EXPECT_EQ(MdlConvertTexOp(i), ops[i]) << (int)i;
    // Slots 1 to 5 move down by one and 6 stands for no slot, which is also the answer for slot 0,
    // for 7 and for variant 0. Slot 6 becomes 5 only when the path byte has 0x80. Bit 0x20 is
    // carried along, so 0x21 becomes 0x20.
    const struct {
        uint8_t  slot, path;
        uint32_t variant, out;
    } blits[] = {{0, 0, 1, 6},    {1, 0, 1, 0},       {5, 0, 1, 4},    {6, 0, 1, 6},
                 {6, 0x80, 1, 5}, {7, 0, 1, 6},       {0x21, 0, 1, 0x20}, {3, 0, 0, 6}};
    for (const auto& b : blits)
        EXPECT_EQ(MdlConvertBlitSlot(b.slot, b.path, b.variant), b.out) << (int)b.slot;
    // Bits 0x1 and 0x2 each need a partner such as 0x4, 0x8 or 0x800. Both together, conflicting
    // partners, or either side alone give 0, as the middle rows show. The remaining bits convert
    // independently of them.
    const struct {
        uint32_t in, out;
    } texFlags[] = {
        {0x1 | 0x4, 0x1 | 0x8},          {0x2 | 0x800, 0x2 | 0x10},   {0x1 | 0x8 | 0x1000, 0x1 | 0x20 | 0x40},
        {0x3 | 0x4, 0},                  {0x1 | 0x4 | 0x8, 0},        {0x1 | 0x800 | 0x1000, 0},
        {0x4, 0},                        {0x1, 0},                    {0x20 | 0x40 | 0x80, 0x40000 | 0x800 | 0x80},
        {0x100 | 0x200 | 0x400, 0x700},  {0x2000 | 0x4000, 0xC000},   {0x10 | 0x8000 | 0x10000, 0x2A0000},
    };
    for (const auto& t : texFlags)
        EXPECT_EQ(MdlConvertTexFlags(t.in), t.out) << std::hex << t.in;
    // Kinds 3 and 4 trade places, and the inputs 5 and 6 both become 4.
    const uint32_t kinds[] = {0, 1, 2, 4, 3, 4, 4};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(MdlConvertEmitterKind(i), kinds[i]) << i;
    // Type 3 is kept, and 4, the next one up, falls back to 0.
    EXPECT_EQ(MdlConvertObstacleType(3), 3u);
    EXPECT_EQ(MdlConvertObstacleType(4), 0u);
    int8_t set = 0;
    // -3 is the lowest coordinate set accepted and comes out unchanged; -4 is refused through the
    // return value.
    EXPECT_TRUE(MdlConvertTexArray(-3, &set));
    EXPECT_EQ(set, -3);
    EXPECT_FALSE(MdlConvertTexArray(-4, &set));
}

// ---- the cache and the expanded stream ----

constexpr uint32_t MODEL_ID = 0x1234;

// Expands by copying stream 0 as it is into stream 2.
uint32_t CopyingBloat(uint32_t fileId, uint32_t dataBytes, const void* data, MdlBloatState**) {
    // A null archive means the default one, which the fixture below points at the test's own
    // archive. The stored bytes are already in expanded form in these tests, so a plain copy
    // stands in for the expansion.
    HFile file = FileOpenStream(nullptr, fileId, 2, FILE_OPEN_WRITE, nullptr);
    // 0 tells the loader that the expansion failed, 1 that stream 2 is ready to be read.
    if (!file)
        return 0;
    FileWrite(file, data, dataBytes);
    HandleClose(file);
    return 1;
}

// Adds an archive in which a model lives under a file id, with stream 0 for the stored form and
// stream 2 for the expanded one.
class MdlCacheTest : public MdlFileTest {
protected:
    // The default archive is set on the default context, before the test's own.
    void SetUp() override {
        // An archive of the test's own: nothing a neighbour stored is seen.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_archive = TestArchiveOpenDefault((L"models-" + std::wstring(test.begin(), test.end()) + L".dat").c_str());
        MdlFileTest::SetUp();
        // Turns the id into the name the loader takes: two wide characters and a terminator, which
        // is why m_name has room for three.
        FileIdToPath(MODEL_ID, m_name);
    }
    void TearDown() override {
        // The reverse of SetUp: the loader lets go of its records first, and the archive is closed
        // after that.
        MdlFileTest::TearDown();
        TestArchiveCloseDefault(m_archive);
    }
    // Writes one stream of the test model. Storing to the same stream again replaces its content,
    // which the lineage test relies on.
    void Store(unsigned stream, const Bytes& bytes) {
        HFile file = FileOpenStream(m_archive, MODEL_ID, stream, FILE_OPEN_WRITE, nullptr);
        // A failed ASSERT leaves this helper alone and not the calling test; the test then goes on
        // and fails at its own checks.
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
    }
    HArchive m_archive = nullptr;
    wchar_t  m_name[3];
};

TEST_F(MdlCacheTest, ASecondRequestOpensNoFile) {
    // The expanded stream is stored directly, so no expansion callback is needed.
    Store(2, Build(Model()));
    CModelSkel* skel = nullptr;
    CModelGeom* geom = nullptr;
    IMdlFileLoad(m_name, nullptr, &skel, nullptr);
    ASSERT_TRUE(skel && skel->m_seqCount);
    // Skeleton and geometry are cached separately: asking for one must not mark the other as
    // present.
    EXPECT_TRUE(IMdlFileIsCached(MDL_FILE_SKELETON, m_name));
    EXPECT_FALSE(IMdlFileIsCached(MDL_FILE_GEOMETRY, m_name));
    unsigned opens = IMdlFileGetOpenCount();
    CModelSkel* again = nullptr;
    IMdlFileLoad(m_name, nullptr, &again, nullptr);
    // The same pointer means that the cached record was handed out again, not an equal copy.
    EXPECT_EQ(again, skel);
    EXPECT_EQ(IMdlFileGetOpenCount(), opens);
    // The geometry is read on its first request, the skeleton kept.
    IMdlFileLoad(m_name, &geom, &again, nullptr);
    // One further open for the geometry half. The skeleton is already cached and its pointer does
    // not change.
    EXPECT_EQ(IMdlFileGetOpenCount(), opens + 1);
    EXPECT_EQ(again, skel);
    EXPECT_EQ(geom->m_geoCount, 1u);
    EXPECT_EQ(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_NO_FILE_ID, 0u);
    // One skeleton and one geometry record, although there were three requests.
    EXPECT_EQ(IMdlFileGetCount(), 2u);
}

TEST_F(MdlCacheTest, NamesMatchWithoutCase) {
    std::wstring path = Write(L"Lantern.MDL", Build(Model()));
    // Differs from the written name in case only. The second load must return the first record
    // without opening a file.
    std::wstring lower = TestDataDir() + L"lantern.mdl";
    CModelGeom* geom = nullptr;
    IMdlFileLoad(path.c_str(), &geom, nullptr, nullptr);
    unsigned opens = IMdlFileGetOpenCount();
    CModelGeom* again = nullptr;
    IMdlFileLoad(lower.c_str(), &again, nullptr, nullptr);
    EXPECT_EQ(again, geom);
    EXPECT_EQ(IMdlFileGetOpenCount(), opens);
}

TEST_F(MdlCacheTest, AMissingExpandedStreamIsExpandedQuietly) {
    IMdlFileSetBloatProc(CopyingBloat);
    // Only stream 0 exists. The loader has to notice that stream 2 is missing, call the callback
    // to create it and then read that.
    Store(0, Build(Model()));
    MdlLogLines log;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    IMdlFileLoad(m_name, &geom, &skel, nullptr);
    // Expanding on first use is ordinary work and leaves no log line, in contrast to the outdated
    // stream further down, which logs two.
    EXPECT_EQ(log.Take(), std::vector<std::string>());
    EXPECT_EQ(geom->m_geoCount, 1u);
    EXPECT_EQ(skel->m_seqCount, 1u);
}

TEST_F(MdlCacheTest, WithoutAnyStreamTheFileCannotBeOpened) {
    IMdlFileSetBloatProc(CopyingBloat);
    MdlLogLines log;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    // Starts as a bogus non-null handle, so the check for null below proves that the loader
    // cleared it.
    HFile file = reinterpret_cast<HFile>(1);
    IMdlFileLoad(m_name, &geom, &skel, &file);
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. The text stops at the bracket because the error
    // number after it is not fixed by this test.
    EXPECT_EQ(lines[0].rfind("Model: file '0x001234' could not be opened (", 0), 0u) << lines[0];
    EXPECT_FALSE(file);
    // Even when nothing can be opened, the caller receives both records; they are empty, not null.
    EXPECT_TRUE(geom && skel);
    EXPECT_FALSE(geom->m_geoCount || skel->m_seqCount);
}

TEST_F(MdlCacheTest, AnOldSkeletonIsExpandedAgainAndReadOnce) {
    IMdlFileSetBloatProc(CopyingBloat);
    Model model;
    Store(0, Build(model));
    // Stream 2 holds the same model with the skeleton version changed from 38 to 37, while stream
    // 0 stays good. Recovery therefore depends on the expansion overwriting stream 2.
    Store(2, EditChunk(model, 4001, [](Bytes& b) { Poke32(b, 0, 37); }));
    MdlLogLines log;
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    HFile file = nullptr;
    IMdlFileLoad(m_name, &geom, &skel, &file);
    // The order matters: the failed read is logged with code 6 first, then the new expansion. Two
    // lines and no more mean that the second read succeeded.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Model: load failed on '0x001234' (6)",
                                                    "Model: rebloating '0x001234'"}));
    EXPECT_EQ(skel->m_seqCount, 1u);
    EXPECT_EQ(geom->m_geoCount, 1u);
    ASSERT_TRUE(file) << "the caller gets the drawing stream";
    // The handle belongs to the caller once it has been returned, so the test closes it.
    HandleClose(file);
}

TEST_F(MdlCacheTest, LineagesAreReadOnceAndMayNotLoop) {
    // 0x1235 supplies keys; 0x1234 names it, and then itself.
    Model lineage;
    lineage.skeleton.bones.resize(1);
    // Store writes to MODEL_ID only, so the second model is put into the archive by hand.
    HFile file = FileOpenStream(m_archive, 0x1235, 2, FILE_OPEN_WRITE, nullptr);
    Bytes bytes = Build(lineage);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
    wchar_t lineageName[3];
    FileIdToPath(0x1235, lineageName);
    Model model;
    // The id name is two characters long, and the lineage path is made from just those, without
    // the terminator.
    model.lineagePaths = {std::u16string(lineageName, lineageName + 2)};
    // Lineage numbers count from 1: 0 means that the sequence has its own keys, and 1 picks the
    // first path in the list.
    model.skeleton.sequences[0].lineage = 1;
    Store(2, Build(model));
    CModelSkel* skel = nullptr;
    IMdlFileLoad(m_name, nullptr, &skel, nullptr);
    ASSERT_EQ(skel->m_lineageCount, 1u);
    ASSERT_TRUE(skel->m_lineage[0]);
    // One instance, held by the model that names it.
    EXPECT_EQ(skel->m_lineage[0]->m_instanceCount, 1u);
    // Without this the next load would return the cached skeleton and would not see the stream
    // stored below.
    IMdlFileDeleteAll();

    // Now the model names itself as its lineage. The loader has to recognise the loop and refuse
    // the name, or it would load the same file without end.
    model.lineagePaths = {std::u16string(m_name, m_name + 2)};
    Store(2, Build(model));
    MdlLogLines log;
    IMdlFileLoad(m_name, nullptr, &skel, nullptr);
    std::vector<std::string> lines = log.Take();
    // At least two lines are expected, the refused lineage among them. The first is the one
    // checked, with code 2 as for names that leave the folder.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Model: load failed on '0x001234' (2)");
    // The loop costs the model its skeleton, which comes back empty.
    EXPECT_EQ(skel->m_seqCount, 0u);
}

}  // namespace mdlfile_test
