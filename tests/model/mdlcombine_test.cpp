// Composited models and the combining of their pieces: bone compaction by
// table, composited instances built from skeleton and piece files written by
// the tests' model writer (geosets by material and track, pieces left out,
// seam welding, cloud emitters on their bones), and re-composition keeping
// children, results and resources stable.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcombine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace mdlcombine_test {

using namespace mdlwriter;

constexpr uint32_t KEY_HAND = 0x48414E44, KEY_BACK = 0x4241434B;
constexpr uint32_t FVF = 0x17;  // position, group, normal, one coordinate set

// ---- bone compaction ----

TEST(MdlCombineBones, CompactionKeepsWhatIsUsedAndClimbsBackToEachParent) {
    // In the expected flags the low bits count the levels to climb before the bone, the bits from
    // 8 up count its action points, and NS marks a bone that is kept without a skinned transform.
    // In "siblings" the second child climbs 1 level; in "emitter" it climbs 2, one of them left by
    // the emitter.
    const uint32_t NS = MDLEXP_GEOANIMFLAG_NO_SLOT;
    struct Case {
        const char*           name;
        std::vector<uint32_t> parents;  // 1-based, 0 a root
        std::vector<uint8_t>  usage;
        std::vector<uint32_t> points, levels;
        bool                  ok;
        std::vector<int32_t>  newIndex, transform;
        std::vector<uint32_t> flags;  // of kept bones, by source index
        // The levels still open after the last kept bone. The chain of three ends three deep, so
        // it is 3; the siblings end two deep, so it is 2.
        uint32_t              lastPop;
    } cases[] = {
        {"chain", {0, 1, 2}, {1, 1, 1}, {}, {}, true, {0, 1, 2}, {0, 1, 2}, {0, 0, 0}, 3},
        {"siblings", {0, 1, 1}, {1, 1, 1}, {}, {}, true, {0, 1, 2}, {0, 1, 2}, {0, 0, 1}, 2},
        // Bone 1 holds an action point only (the merge marked it); its child 2 is unused.
        {"holder", {0, 1, 2}, {1, 2, 0}, {0, 1, 0}, {}, true, {0, 1, -1}, {0, -1, -1}, {0, NS | 1 << 8, 0}, 2},
        // An unused leaf between used bones: the later ones move up.
        {"leaf", {0, 1, 1, 1}, {1, 0, 0, 1}, {}, {}, true, {0, -1, -1, 1}, {0, -1, -1, 1}, {0, 0, 0, 0}, 2},
        // A used grandchild keeps its unused parent as a holder.
        {"ancestor", {0, 1, 2}, {0, 0, 1}, {}, {}, true, {0, 1, 2}, {-1, -1, 0}, {NS, NS, 0}, 3},
        // Levels a cloud emitter leaves on bone 1 are climbed by its sibling.
        {"emitter", {0, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 1, 0}, true, {0, 1, 2}, {0, 1, 2}, {0, 1 << 8, 2}, 2},
        {"parent after child", {2, 0}, {1, 1}, {}, {}, false, {}, {}, {}, 0},
        // Bone 3 names bone 2, whose level bone 2's sibling already climbed.
        {"parent climbed", {0, 1, 1, 2}, {1, 1, 1, 1}, {}, {}, false, {}, {}, {}, 0},
        {"too many points", {0}, {1}, {31}, {}, false, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = (uint32_t)c.parents.size();
        std::vector<MdlBone> bones(n);
        std::vector<MdlBoneEntry> entries(n);
        for (uint32_t i = 0; i < n; ++i) {
            bones[i] = {};
            // On input the low bits carry the parent. 0x40000000 is an unrelated flag that has to
            // come through unchanged while the low bits are replaced.
            bones[i].flags = c.parents[i] | 0x40000000;
            entries[i] = {};
            entries[i].usage = c.usage[i];
            // Lists shorter than the bone count stand for zeros, which keeps the table short.
            entries[i].points = i < c.points.size() ? c.points[i] : 0;
            entries[i].levels = i < c.levels.size() ? c.levels[i] : 0;
        }
        uint32_t kept, skinned, lastPop;
        // The tables are changed in place. After a refusal neither they nor the three outputs are
        // looked at, so this test promises nothing about their contents then.
        ASSERT_EQ(MdlCombineBoneCompact(bones.data(), n, entries.data(), &kept, &skinned, &lastPop), c.ok);
        if (!c.ok)
            continue;
        uint32_t expectKept = 0, expectSkinned = 0;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(entries[i].newIndex, c.newIndex[i]) << i;
            EXPECT_EQ(entries[i].transform, c.transform[i]) << i;
            // A dropped bone has no place in the new skeleton, so its flags carry no meaning and
            // are not compared.
            if (c.newIndex[i] >= 0) {
                EXPECT_EQ(entries[i].flags, c.flags[i] | 0x40000000u) << i;
            }
            expectKept += c.newIndex[i] >= 0;
            expectSkinned += c.transform[i] >= 0;
        }
        // Kept and skinned counts differ when a bone stays just as a parent or point holder:
        // "ancestor" keeps three bones and skins one.
        EXPECT_EQ(kept, expectKept);
        EXPECT_EQ(skinned, expectSkinned);
        EXPECT_EQ(lastPop, c.lastPop);
    }
}

// ---- composited instances ----

struct Vtx {
    // Must match the vertex format byte for byte, as vertices are copied to and read from the
    // files through this struct. The normal starts at 12 + 4 = 16 and the size is 36; `SetUp`
    // checks both against the engine.
    float    p[3];
    uint32_t group;
    float    n[3];
    float    uv[2];
};

Bytes Vertices(const std::vector<Vtx>& vs) {
    // The vertices are copied as raw bytes, so the order of the fields in the struct is the order
    // in the file.
    Bytes b(vs.size() * sizeof(Vtx));
    memcpy(b.data(), vs.data(), b.size());
    return b;
}

// A triangle on one group of the given bones, offset along x; vertex 0 can
// be a seam vertex with keys (a, b).
Geoset Triangle(std::vector<uint32_t> bones, float x, float u = 0, uint32_t seamA = 0, uint32_t seamB = 0,
                uint16_t material = 0) {
    Geoset g;
    g.material = material;
    g.mdlFvf = FVF;
    g.vertexCount = 3;
    g.vertices = Vertices({{{x, 0, 0}, 0, {0, 0, -1}, {u, 0}},
                           {{x + 10, 0, 0}, 0, {0, 0, -1}, {1, 0}},
                           {{x, 10, 0}, 0, {0, 0, -1}, {0, 1}}});
    // A single group holds all the bones, and the three vertices name it as group 0. With two
    // bones every vertex would follow both.
    g.groupSizes = {(uint32_t)bones.size()};
    g.transformIds = bones;
    // With both keys 0 no seam is written at all, so a seam vertex needs at least one nonzero key.
    if (seamA || seamB)
        g.seams = {{0, seamA, seamB}};
    return g;
}

// A piece: geometry only, made for the test skeleton.
Model Piece(std::vector<Geoset> sets, uint32_t materials = 1) {
    Model m;
    // Without a skeleton of its own a piece depends on the composited one: its transform ids are
    // that skeleton's bone numbers.
    m.hasSkeleton = false;
    m.geometry.geosets = std::move(sets);
    m.geometry.layered.assign(materials, LayeredMtl());
    // Equal materials of different pieces are merged, so without this difference two materials
    // would become one and the geoset counts below would change.
    for (uint32_t i = 0; i < materials; ++i)
        m.geometry.layered[i].flags = (uint8_t)i;  // tells the materials apart
    return m;
}

class MdlCompositeTest : public MdlInstanceFixture {
protected:
    void SetUp() override {
        MdlInstanceFixture::SetUp();
        // If the engine's vertex layout changes, these checks fail first and point at the struct,
        // instead of many odd coordinates further on.
        ASSERT_EQ(GrFvfGetVertexSize(0x107), sizeof(Vtx));
        ASSERT_EQ(GrFvfGetOffset(0x107, GR_FVF_NORMAL), 16u);
    }
    // A composited skeleton of bones by their 1-based parents.
    std::wstring Skeleton(const std::wstring& name, std::vector<uint32_t> parents, std::vector<AttachPoint> points = {},
                          uint32_t visTracks = 0) {
        Model m;
        m.hasGeometry = false;
        m.texturePaths.clear();
        // This header flag marks a skeleton made for composition; without it the model keeps its
        // fallback body, as a test below shows.
        m.skeleton.headerFlags = 1;
        m.skeleton.bones.assign(parents.size(), Bone());
        for (size_t i = 0; i < parents.size(); ++i)
            m.skeleton.bones[i].popCount = parents[i];
        m.skeleton.attachPoints = std::move(points);
        m.skeleton.visTracks.resize(visTracks);
        return Write(name, m);
    }
    HModel Composite(const std::wstring& skel) {
        static const float s_origin[3] = {0, 0, 0};
        // A filter of 0 with no blit textures means that no geoset is left out for its blit slot.
        return ModelCreateComposite(skel.c_str(), s_origin, 0, nullptr);
    }
    static void Set(HModel model, const std::vector<std::wstring>& pieces, uint32_t* results = nullptr) {
        // The pointers refer to the strings in `pieces`, which live until the call has returned.
        std::vector<const wchar_t*> names;
        for (const std::wstring& p : pieces)
            names.push_back(p.c_str());
        ModelSetGeometry(model, (uint32_t)names.size(), names.data(), results);
    }
    static CModelGeom* Geom(HModel model) { return Inst(model)->m_geom; }
    static const Vtx* Vert(const MdlGeoset& g, uint32_t i) { return (const Vtx*)(g.vertices + (size_t)i * sizeof(Vtx)); }
};

TEST_F(MdlCompositeTest, TheFallbackBodyShowsUntilOnePieceGivesOneGeoset) {
    std::wstring skel = Skeleton(L"cmb_body.mdl", {0, 1});
    // The piece uses bone 1 alone, so the test can see bone 0 kept for the hierarchy without being
    // skinned.
    Model body = Piece({Triangle({1}, 0)});
    body.geometry.exportFlags = 0x1000;
    // The subfolder gives the piece a path unlike the skeleton's, which the texture check below
    // relies on. An existing folder is no problem, so the result is ignored.
    CreateDirectoryW((TestDataDir() + L"cmbparts").c_str(), nullptr);
    std::wstring piece = Write(L"cmbparts\\cmb_torso.mdl", body);
    HModel model = Composite(skel);
    ASSERT_TRUE(model);
    // Before pieces are set the model counts as not ready and shows a single white submodel.
    EXPECT_EQ(ModelIsReady(model), 0);
    ASSERT_EQ(Gr(model)->m_submodel.Count(), 1u);
    EXPECT_EQ(Gr(model)->m_submodel[0].colour, 0xFFFFFFFFu) << "the white body";

    uint32_t result = 7;
    Set(model, {piece}, &result);
    EXPECT_EQ(result, 0x1000u) << "the piece's file flags";
    EXPECT_EQ(ModelIsReady(model), 1);
    CModelGeom* geom = Geom(model);
    ASSERT_EQ(geom->m_geoCount, 1u);
    EXPECT_EQ(geom->MaterialCount(), 1u);
    EXPECT_EQ(Gr(model)->m_userData & 0xF0000000u, 0xE0000000u) << "a composited model's graphics";
    ASSERT_EQ(geom->m_texturePaths.count, 1u);
    // The piece names its texture relative to itself. In the combined model the folder must be
    // part of the path, since pieces from different folders share one table.
    std::wstring path = geom->m_texturePaths.strings[0];
    EXPECT_NE(path.find(L"cmbparts\\textures\\ember.dds"), std::wstring::npos) << "joined to the piece's folder";
    // Only bone 1 is skinned; bone 0 stays as its parent.
    CModelSkel* s = Inst(model)->m_skel;
    ASSERT_EQ(s->m_geoAnimCount, 2u);
    // Bone 0 stays in the hierarchy but takes no transform slot, so bone 1 moves up from file
    // transform 1 to skinned transform 0.
    EXPECT_EQ(s->m_geoAnims[0].flags & MDLEXP_GEOANIMFLAG_NO_SLOT, MDLEXP_GEOANIMFLAG_NO_SLOT);
    EXPECT_EQ(MdlRead32(geom->m_geosets[0].transformIds), 0u) << "bone 1 is skinned transform 0";
    EXPECT_EQ(geom->m_transformCount, 1u);
    HandleClose(model);
}

// Skeleton files come from the archive: one not made for composition keeps
// the fallback body when pieces are set on it.
TEST_F(MdlCompositeTest, ASkeletonNotMadeForCompositionKeepsTheFallbackBody) {
    // The header flag for composition is left unset here; otherwise the file would be a usable
    // skeleton.
    Model plain;
    plain.hasGeometry = false;
    plain.texturePaths.clear();
    std::wstring skel = Write(L"cmb_plain.mdl", plain);
    std::wstring piece = Write(L"cmb_plain_piece.mdl", Piece({Triangle({0}, 0)}));
    HModel model = Composite(skel);
    ASSERT_TRUE(model);
    // The result starts at 7, so the 0 shows that it was written even though nothing was combined.
    uint32_t result = 7;
    Set(model, {piece}, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(ModelIsReady(model), 0);
    EXPECT_EQ(Geom(model)->m_geoCount, 0u);
    ASSERT_EQ(Gr(model)->m_submodel.Count(), 1u);
    EXPECT_EQ(Gr(model)->m_submodel[0].colour, 0xFFFFFFFFu) << "the white body";
    HandleClose(model);
}

TEST_F(MdlCompositeTest, GeosetsGatherByMaterialAndVisibilityTrack) {
    std::wstring skel = Skeleton(L"cmb_track.mdl", {0}, {}, 2);
    // A track number of 0 means no track, and n stands for list n - 1. Geosets merge when material
    // and track are both equal, so the last two cases each break one of the conditions.
    const struct {
        const char* name;
        uint16_t    materialB;
        uint32_t    trackA, trackB;
        uint32_t    geosets;
    } cases[] = {
        {"one material, one track", 0, 1, 1, 1},
        {"one material, two tracks", 0, 1, 2, 2},
        {"two materials", 1, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model a = Piece({Triangle({0}, 0)}, 2), b = Piece({Triangle({0}, 50, 0, 0, 0, c.materialB)}, 2);
        if (c.trackA)
            a.geometry.visLists.assign(c.trackA, {});
        if (c.trackA)
            a.geometry.visLists[c.trackA - 1] = {{0, 0}};
        if (c.trackB)
            b.geometry.visLists.assign(c.trackB, {});
        if (c.trackB)
            b.geometry.visLists[c.trackB - 1] = {{0, 0}};
        std::wstring pa = Write(L"cmb_a.mdl", a), pb = Write(L"cmb_b.mdl", b);
        // The cases write different contents under the same two names, so files loaded for the
        // case before must be dropped first.
        IMdlFileDeleteAll();
        HModel model = Composite(skel);
        Set(model, {pa, pb});
        CModelGeom* geom = Geom(model);
        ASSERT_EQ(geom->m_geoCount, c.geosets);
        if (c.geosets == 1) {
            const MdlGeoset& g = geom->m_geosets[0];
            ASSERT_EQ(g.vertexCount, 6u);
            ASSERT_EQ(g.indexCount[0], 6u);
            // Piece b's triangle names its own vertices after piece a's.
            for (uint32_t i = 0; i < 6; ++i)
                EXPECT_FLOAT_EQ(Vert(g, MdlRead16(g.indices[0] + 2 * i))->p[0], (i / 3) * 50.0f + (i % 3 == 1) * 10.0f);
        }
        // The visibility lists name the combined geosets.
        ASSERT_EQ(geom->m_visListCount, 2u);
        // The first word of a list is its number of entries. The sum over both lists must equal
        // the combined geosets, because an entry per source geoset would count merged ones twice.
        uint32_t named = 0;
        for (uint32_t t = 0; t < 2; ++t)
            named += MdlRead32(geom->m_visLists[t]);
        EXPECT_EQ(named, c.trackA ? c.geosets : 0u);
        EXPECT_EQ(ModelIsReady(model), 1);
        HandleClose(model);
    }
}

TEST_F(MdlCompositeTest, PiecesOfAnotherSkeletonOrWithUnknownBonesAreLeftOut) {
    std::wstring skel = Skeleton(L"cmb_skip.mdl", {0, 1});
    Model other = Piece({Triangle({0}, 0)});
    // This piece also has export flags, so its result of 0 comes from being refused and not from
    // having none to report.
    other.geometry.skeletonId = 0xBAD;
    other.geometry.exportFlags = 0x1000;
    Model badBone = Piece({Triangle({2}, 0)});  // the skeleton has bones 0 and 1
    Model unsorted = Piece({Triangle({0}, 0)});
    // Seam entries must be ordered by vertex; here vertex 1 stands before vertex 0.
    unsorted.geometry.geosets[0].seams = {{1, 5, 5}, {0, 6, 6}};
    Model good = Piece({Triangle({1}, 20)});
    good.geometry.exportFlags = 0x1000;
    std::vector<std::wstring> pieces = {Write(L"cmb_other.mdl", other), Write(L"cmb_badbone.mdl", badBone),
                                        Write(L"cmb_unsorted.mdl", unsorted), Write(L"cmb_good.mdl", good)};
    // The capture starts after the files are written and before the pieces are set, which is when
    // the messages about left-out geosets appear.
    MdlLogLines log;
    HModel model = Composite(skel);
    uint32_t results[4] = {1, 1, 1, 1};
    Set(model, pieces, results);
    EXPECT_EQ(results[0], 0u) << "another skeleton";
    EXPECT_EQ(results[3], 0x1000u);
    CModelGeom* geom = Geom(model);
    // One bad piece does not spoil the composition: the good one still gives its geoset. Its x of
    // 20 shows whose vertices these are.
    ASSERT_EQ(geom->m_geoCount, 1u);
    EXPECT_EQ(geom->m_geosets[0].vertexCount, 3u);
    EXPECT_FLOAT_EQ(Vert(geom->m_geosets[0], 0)->p[0], 20) << "only the good piece";
    int leftOut = 0;
    for (const std::string& line : log.Take())
        leftOut += line.find("combine leaves out geoset 0") != std::string::npos;
    EXPECT_EQ(leftOut, 2) << "the unknown bone and the unsorted seams";
    HandleClose(model);
}

TEST_F(MdlCompositeTest, CombinedGeosetsBeyondSixteenBitIndicesAreLeftOut) {
    std::wstring skel = Skeleton(L"cmb_big.mdl", {0});
    Geoset big = Triangle({0}, 0);
    // Two geosets of 33,000 vertices fit 16-bit indices singly, but their sum of 66,000 passes
    // 65,536.
    big.vertexCount = 33000;
    std::vector<Vtx> vs(big.vertexCount, Vtx{{0, 0, 0}, 0, {0, 0, -1}, {0, 0}});
    big.vertices = Vertices(vs);
    std::wstring a = Write(L"cmb_big_a.mdl", Piece({big})), b = Write(L"cmb_big_b.mdl", Piece({big}));
    HModel model = Composite(skel);
    // The single piece is set first to show that its size alone is no reason for refusal.
    Set(model, {a});
    EXPECT_EQ(Geom(model)->m_geoCount, 1u);
    MdlLogLines log;
    Set(model, {a, b});
    // The combined geoset is dropped as a whole and not cut down or split, which leaves the model
    // without geometry and not ready.
    EXPECT_EQ(Geom(model)->m_geoCount, 0u) << "66000 vertices would wrap";
    EXPECT_EQ(ModelIsReady(model), 0);
    bool logged = false;
    for (const std::string& line : log.Take())
        logged = logged || line.find("combined geoset of 66000 vertices") != std::string::npos;
    EXPECT_TRUE(logged);
    HandleClose(model);
}

TEST_F(MdlCompositeTest, SeamsWeldSharedNeckVerticesWithMatchingCoordinates) {
    std::wstring skel = Skeleton(L"cmb_neck.mdl", {0, 1, 1});
    // Both triangles have three vertices and share one seam vertex. Welded, that makes 3 + 3 - 1 =
    // 5; with texture coordinates apart both copies must stay, so 6.
    const struct {
        const char* name;
        float       uvB;
        uint32_t    vertices;
    } cases[] = {{"same coordinates", 0.0f, 5}, {"coordinates apart", 0.5f, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Head on bone 1, torso on bone 2; both have a second vertex on their
        // bone, so both bones are used and the welded vertex follows both.
        Model head = Piece({Triangle({1}, 0, 0, 7, 9)});
        Model torso = Piece({Triangle({2}, 0, c.uvB, 7, 9)});
        Vtx moved;
        // The vertex is changed through a copy, because the geoset holds plain bytes.
        memcpy(&moved, torso.geometry.geosets[0].vertices.data(), sizeof(Vtx));
        moved.p[2] = 3;  // the first occurrence's position wins
        memcpy(torso.geometry.geosets[0].vertices.data(), &moved, sizeof(Vtx));
        std::wstring ph = Write(L"cmb_head.mdl", head), pt = Write(L"cmb_torso.mdl", torso);
        IMdlFileDeleteAll();
        HModel model = Composite(skel);
        Set(model, {ph, pt});
        CModelGeom* geom = Geom(model);
        ASSERT_EQ(geom->m_geoCount, 1u);
        const MdlGeoset& g = geom->m_geosets[0];
        ASSERT_EQ(g.vertexCount, c.vertices);
        // Index 0 starts the head's triangle and index 3, at byte 6, the torso's; both name the
        // neck vertex of their piece.
        const uint32_t a = MdlRead16(g.indices[0]), b = MdlRead16(g.indices[0] + 6);
        EXPECT_EQ(a == b, c.vertices == 5) << "the two neck vertices";
        // This holds in both cases: even when differing coordinates keep two vertices, the torso's
        // copy takes the head's position (z = 0, not 3), so the neck does not gape.
        EXPECT_FLOAT_EQ(Vert(g, b)->p[2], 0) << "position of the first occurrence";
        if (c.vertices == 5) {
            // Groups: bone 1, bone 2, then the welded {1, 2}.
            const uint32_t group = Vert(g, a)->group;
            ASSERT_LT(group, g.groupCount);
            // Transform ids of all groups lie in one list, so a group starts after the sizes of
            // the groups before it.
            uint32_t at = 0;
            for (uint32_t k = 0; k < group; ++k)
                at += MdlRead32(g.groupSizes + 4 * k);
            ASSERT_EQ(MdlRead32(g.groupSizes + 4 * group), 2u);
            // Bone 0 is not skinned, so bones 1 and 2 became transforms 0 and 1, and the welded
            // vertex follows both.
            EXPECT_EQ(MdlRead32(g.transformIds + 4 * at), 0u);
            EXPECT_EQ(MdlRead32(g.transformIds + 4 * at + 4), 1u);
        }
        HandleClose(model);
    }
}

TEST_F(MdlCompositeTest, CloudEmittersBecomeActionPointsOnTheirBones) {
    AttachPoint hand;
    hand.key = KEY_HAND;
    hand.transform = 4;
    // Six bones, with 1 to 5 all children of bone 0. Used are bone 0 by the triangle, 4 by the
    // hand, and 5 and 3 by the emitters.
    std::wstring skel = Skeleton(L"cmb_cloud.mdl", {0, 1, 1, 1, 1, 1}, {hand});
    Model sparks = Piece({Triangle({0}, 0)});
    Cloud onFive, onThree;
    onFive.transform = 0;  // a cloud on bone 0 follows bone 0
    onFive.emitters = {CloudEmitter()};
    // In the source file this field holds the emitter's bone; after combining it holds the number
    // of the action point made for it.
    onFive.emitters[0].attachPoint = 5;  // the emitter's bone
    onThree.emitters = {CloudEmitter()};
    onThree.emitters[0].attachPoint = 3;
    for (Cloud* c : {&onFive, &onThree}) {
        c->lifetime[0] = 1;
        c->lifetime[1] = 2;
        // The period is read back as the first float of the combined emitter record.
        c->emitters[0].period = c == &onThree ? 0.3f : 0.5f;  // tells them apart
        c->emitters[0].mass[0] = c->emitters[0].mass[1] = 1;
    }
    sparks.geometry.clouds = {onFive, onThree};
    // The clouds are stored with the bone-5 one first, so the sorting by bone has something to
    // reorder.
    HModel model = Composite(skel);
    Set(model, {Write(L"cmb_sparks.mdl", sparks)});
    CModelGeom* geom = Geom(model);
    CModelSkel* s = Inst(model)->m_skel;
    ASSERT_EQ(geom->m_cloudCount, 2u);
    ASSERT_EQ(geom->m_emitterCount, 2u);
    // Points by bone: the bone-3 emitter, the hand on bone 4, the bone-5 emitter.
    ASSERT_EQ(s->m_attachPointCount, 3u);
    EXPECT_EQ(MdlRead32(s->m_attachPoints + 24), KEY_HAND);
    // Emitter records are 80 bytes, with the point number at byte 16. The order is the bone-3
    // emitter (point 0, cloud 1), then the bone-5 one (point 2, cloud 0). The hand at point 1 lies
    // between, so the second emitter must not get number 1.
    EXPECT_FLOAT_EQ(MdlReadF32(geom->m_emitters), 0.3f) << "the bone-3 emitter sorts first";
    EXPECT_EQ(geom->m_emitters[16], 0u);
    EXPECT_EQ(geom->m_emitterCloud[0], 1u);
    EXPECT_EQ(geom->m_emitters[80 + 16], 2u);
    EXPECT_EQ(geom->m_emitterCloud[1], 0u);
    // Clouds keep their source order, 88 bytes apart. Cloud 0 follows a bone and has its new
    // transform; cloud 1 follows none and has -1.
    EXPECT_EQ(MdlReadI32(geom->m_sClouds + 4), 0) << "bone 0's skinned transform";
    EXPECT_EQ(MdlReadI32(geom->m_sClouds + 88 + 4), -1);
    // Bones 1 and 2 carry nothing and are dropped.
    EXPECT_EQ(s->m_geoAnimCount, 4u);
    EXPECT_EQ(ModelIsReady(model), 1);
    // Emitter order, point numbers and bone levels have to agree when the skeleton is walked, so
    // one animation step runs over the result.
    ModelAnimate(model, 0.01f, nullptr, 0);  // the walk meets every emitter
    HandleClose(model);
}

TEST_F(MdlCompositeTest, MaterialTablesBlitSlotsAndTextureAnimations) {
    // Pieces whose one layer names blit slot 0 (file slot 1 with a material
    // variant), each with its own texture path.
    auto blitPiece = [](const char16_t* texture) {
        // The pieces are equal except for the texture path, so the path is what has to be
        // reconciled when their materials meet.
        Model m = Piece({Triangle({0}, 0)});
        m.geometry.variant = 1;
        m.geometry.layered[0].layers[0].blitSlot = 1;
        m.texturePaths = {texture};
        return m;
    };
    Model skelFile;
    skelFile.hasGeometry = false;
    skelFile.texturePaths.clear();
    skelFile.skeleton.headerFlags = 1;
    skelFile.skeleton.texAnims.resize(3);
    // The animations get the hashes 5, 6 and 7, and a piece further down names 6.
    for (uint32_t i = 0; i < 3; ++i)
        skelFile.skeleton.texAnims[i].idHash = 5 + i;
    std::wstring skel = Write(L"cmb_mtl.mdl", skelFile);
    std::wstring a = Write(L"cmb_blit_a.mdl", blitPiece(u"a.dds")), b = Write(L"cmb_blit_b.mdl", blitPiece(u"b.dds"));
    {
        SCOPED_TRACE("one blit slot, two paths: the first one's path");
        HModel model = Composite(skel);
        Set(model, {a, b});
        CModelGeom* geom = Geom(model);
        // Both pieces use the same blit slot, so the second path is dropped. The materials then
        // compare equal and the geosets merge into one.
        ASSERT_EQ(geom->m_texturePaths.count, 1u);
        EXPECT_NE(std::wstring(geom->m_texturePaths.strings[0]).find(L"a.dds"), std::wstring::npos);
        EXPECT_EQ(geom->m_geoCount, 1u) << "one material";
        HandleClose(model);
    }
    // With the filter on, a geoset whose material names an empty blit slot is left out; a texture
    // in the slot brings it back. Without the filter an empty slot does no harm.
    const struct {
        const char* name;
        bool        filter, blit;
        uint32_t    geosets;
    } filters[] = {{"no filter", false, false, 1}, {"an empty slot", true, false, 0}, {"a filled slot", true, true, 1}};
    for (const auto& f : filters) {
        SCOPED_TRACE(f.name);
        HGrTexture blits[MODEL_BLIT_SLOTS] = {};
        if (f.blit)
            blits[0] = GrBuildColorTexture(0xFF0000FF);
        const float origin[3] = {0, 0, 0};
        HModel model = ModelCreateComposite(skel.c_str(), origin, f.filter ? 1 : 0, blits);
        Set(model, {a});
        EXPECT_EQ(Geom(model)->m_geoCount, f.geosets);
        HandleClose(model);
        // The test made this texture and closes its own handle, after the model that was given it.
        if (blits[0])
            HandleClose(blits[0]);
    }
    {
        SCOPED_TRACE("binary materials and texture animations");
        // The same material file at different places of the two pieces' lists.
        auto binaryPiece = [](std::vector<std::u16string> paths, uint8_t index, float x) {
            // Material numbers run through the layered materials first and then the binary ones.
            // With one layered material in the piece, number 1 is the first binary one.
            Model m = Piece({Triangle({0}, x, 0, 0, 0, 1)});
            m.materialPaths = std::move(paths);
            m.geometry.binary.resize(1);
            m.geometry.binary[0].fileIndex = index;
            return m;
        };
        Model animated = Piece({Triangle({0}, 40)});
        animated.geometry.layered[0].layers[0].texTransformHash = 6;
        std::wstring p = Write(L"cmb_bin_p.mdl", binaryPiece({u"ember.amat", u"ash.amat"}, 0, 0));
        // The lists are in opposite order, but index 0 in p and index 1 in q both name ember.amat.
        std::wstring q = Write(L"cmb_bin_q.mdl", binaryPiece({u"ash.amat", u"ember.amat"}, 1, 20));
        std::wstring r = Write(L"cmb_anim.mdl", animated);
        HModel model = Composite(skel);
        Set(model, {p, q, r});
        CModelGeom* geom = Geom(model);
        // Materials are compared with the file index as stored, so 0 and 1 stay two materials,
        // although both then point at entry 0 of the single merged path. That also gives p and q
        // separate geosets, three with the animated piece.
        EXPECT_EQ(geom->m_binaryMtls.count, 2u) << "the stored path index takes part";
        ASSERT_EQ(geom->m_materialPaths.count, 1u);
        EXPECT_EQ(geom->m_binaryMtls.mtls[0].fileIndex, 0u);
        EXPECT_EQ(geom->m_binaryMtls.mtls[1].fileIndex, 0u);
        // The layered materials of p and q are named by no geoset of theirs and are dropped; the
        // animated piece's one remains.
        EXPECT_EQ(geom->m_layeredMtls.count, 1u);
        EXPECT_EQ(geom->m_geoCount, 3u);
        CModelSkel* s = Inst(model)->m_skel;
        ASSERT_EQ(s->m_texAnimCount, 1u) << "only the named animation stays";
        EXPECT_EQ(s->m_texAnims[0].idHash, 6u);
        HandleClose(model);
    }
}

TEST_F(MdlCompositeTest, RecompositionKeepsChildrenByKeyAndOccurrenceAndLeaksNothing) {
    AttachPoint hand, back;
    hand.key = KEY_HAND;
    back.key = KEY_BACK;
    back.transform = 1;
    // Two points with the key of the hand: the second holds the shield.
    Model lantern;
    lantern.skeleton.linkKey = KEY_BACK;
    // The lantern brings a light, so a second lantern would show in the light count as well as in
    // the number of live models.
    lantern.geometry.lights.push_back(Light());
    Write(L"cmb_lantern.mdl", lantern);
    Model skelFile;
    skelFile.hasGeometry = false;
    skelFile.texturePaths.clear();
    skelFile.skeleton.headerFlags = 1;
    skelFile.skeleton.bones.assign(2, Bone());
    skelFile.skeleton.bones[1].popCount = 1;
    // Two points share one key, so a child can be put back correctly only by key and occurrence
    // together.
    skelFile.skeleton.attachPoints = {hand, hand, back};
    skelFile.attachmentPaths = {u"cmb_lantern.mdl"};
    skelFile.skeleton.timedAttachments.push_back(TimedAttachment());
    std::wstring skel = Write(L"cmb_knight.mdl", skelFile);
    std::wstring a = Write(L"cmb_ka.mdl", Piece({Triangle({0}, 0), Triangle({1}, 9)}));
    std::wstring b = Write(L"cmb_kb.mdl", Piece({Triangle({1}, 30, 0, 0, 0, 1)}, 2));

    HModel model = Composite(skel);
    // Both children are models of their own with handles held by the test, so they must survive
    // each rebuilding of the parent's points.
    HModel sword = Make(Write(L"cmb_sword.mdl", Model())), shield = Make(Write(L"cmb_shield.mdl", Model()));
    ModelLink(model, KEY_HAND, sword, 0);
    CIModel* inst = Inst(model);
    // The shield hangs at the second point of the key (as a timed attachment
    // of that point would place it).
    ModelLink(model, KEY_HAND, shield, 0);
    // Linking by key put the shield beside the sword at the first point. It is moved to the second
    // by hand, and that point needs a child list of its own first.
    inst->m_actionPoints[0].children->RemoveAt(1);
    inst->m_actionPoints[1].children = new TArray<CIModel*>();
    inst->m_actionPoints[1].children->Add(Inst(shield));
    Set(model, {a, b});
    ASSERT_EQ(ModelIsReady(model), 1);
    // The counts after the first composition are the baseline; a child or attachment made again
    // without removing the old one would raise them in the loop.
    const uint32_t live = ModelGetLiveCount();
    EXPECT_EQ(live, 4u) << "the knight, sword, shield and the lantern of the permanent attachment";
    const uint32_t geosets = Geom(model)->m_geoCount;
    const uint32_t vertices = Geom(model)->m_geosets[0].vertexCount;
    const uint32_t lights = inst->m_lights.Count();
    // Setting the same pieces again rebuilds skeleton, geometry and action points. Repeating it
    // ten times makes even a small leftover per round visible.
    for (int i = 0; i < 10; ++i) {
        Set(model, {a, b});
        ASSERT_EQ(Geom(model)->m_geoCount, geosets);
        EXPECT_EQ(Geom(model)->m_geosets[0].vertexCount, vertices);
        EXPECT_EQ(ModelGetLiveCount(), live) << "one lantern, no more";
        EXPECT_EQ(inst->m_lights.Count(), lights);
    }
    // Both hand points sit on bone 0 and keep their order: each child stays
    // at its occurrence of the key.
    ASSERT_EQ(inst->m_attachCount, 3u);
    ASSERT_TRUE(inst->m_actionPoints[0].children && inst->m_actionPoints[1].children);
    EXPECT_EQ(inst->m_actionPoints[0].children->Count(), 1u);
    EXPECT_EQ(inst->m_actionPoints[0].children->At(0), Inst(sword));
    EXPECT_EQ(inst->m_actionPoints[1].children->Count(), 1u);
    EXPECT_EQ(inst->m_actionPoints[1].children->At(0), Inst(shield));
    // The permanent attachment is made anew or kept, but must not pile up at its point.
    ASSERT_TRUE(inst->m_actionPoints[2].children);
    EXPECT_EQ(inst->m_actionPoints[2].children->Count(), 1u) << "the lantern alone";
    HandleClose(sword);
    HandleClose(shield);
    HandleClose(model);
}

}  // namespace mdlcombine_test
