// Model materials, textures and effects over geometries built in memory:
// the set cache and its clock, texture choice and paths, slot textures, the
// mip view, shader parameters, the effect word and the effect table.
#include "ametwriter.h"
#include "mdltest.h"
#include "vxtest.h"

#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"
#include "engine/model/mdleffect.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlroute.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <math.h>
#include <algorithm>
#include <list>
#include <string>
#include <vector>

namespace mdlmat_test {

// One stage of a layered material. MakeGeom copies op, flags, path and blit to the same index of
// texOp, texFlags, texPathIndex and blitSlot. With blit at 0x1F the texture comes from the path
// list; a slot number takes the instance's blit texture instead, so {0, 0, 1, 2} means op 0, path
// 1, drawn from slot 2.
struct LayerSpec {
    uint8_t  op = 0;
    uint32_t flags = 0;
    uint8_t  path = 0;
    uint8_t  blit = 0x1F;
};
// The default is a material with one default layer, not an empty one; a test that wants no layers
// must clear the vector. MakeGeom gives each of these a geoset of its own, ahead of those for the
// binary materials.
struct MtlSpec {
    std::vector<LayerSpec> layers = {{}};
    uint32_t sortOrder = 2;
    uint32_t pixelShaderId = 0;
};
// A material made from a program file. fileIndex points into the files list passed to MakeGeom,
// paths into the texture paths, and consts is the number of constants reserved for it.
struct BinSpec {
    uint32_t fileIndex = 0;
    std::vector<uint8_t> paths = {0};
    uint32_t consts = 2;
};

// Fills a string list from one block that belongs to the geometry: the pointer table comes first
// and the texts follow it, so there is nothing to free separately.
void StringList(CModelGeom* g, MdlStringList* list, const std::vector<std::wstring>& strings) {
    size_t chars = 0;
    for (const auto& s : strings)
        chars += s.size() + 1;
    // Both parts are measured before anything is copied. For Skin.dds and Glow.dds that is two
    // pointers plus 18 characters, 9 for each name with its terminator.
    auto** block = (const wchar_t**)g->Alloc(strings.size() * sizeof(wchar_t*) + chars * sizeof(wchar_t));
    auto* text = (wchar_t*)(block + strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        block[i] = text;
        memcpy(text, strings[i].c_str(), (strings[i].size() + 1) * sizeof(wchar_t));
        text += strings[i].size() + 1;
    }
    list->count = (uint32_t)strings.size();
    list->strings = block;
}

// A geometry with one geoset per material (layered first).
CModelGeom* MakeGeom(const wchar_t* name, const std::vector<std::wstring>& paths, const std::vector<MtlSpec>& mtls,
                     const std::vector<BinSpec>& bins = {}, const std::vector<std::wstring>& files = {}) {
    // The caller owns the geometry; in the fixture Geom and the geoms list take it over. The
    // arrays allocated below come from the geometry's own Alloc and need no delete here.
    auto* g = new CModelGeom(name);
    StringList(g, &g->m_texturePaths, paths);
    StringList(g, &g->m_materialPaths, files);
    uint32_t stages = 0;
    // The stage arrays are shared by all layered materials, so the total must be known before they
    // are allocated.
    for (const MtlSpec& m : mtls)
        stages += (uint32_t)m.layers.size();
    MdlLayeredMtls& l = g->m_layeredMtls;
    l.count = (uint32_t)mtls.size();
    l.stageCount = stages;
    l.mtls = (MdlLayeredMtl*)g->Alloc(l.count * sizeof(MdlLayeredMtl));
    l.blitSlot = (uint8_t*)g->Alloc(stages);
    l.texFlags = (uint32_t*)g->Alloc(stages * 4ull);
    l.texArray = (int8_t*)g->Alloc(stages);
    l.texTransformHash = (uint32_t*)g->Alloc(stages * 4ull);
    l.texTransform = (uint32_t*)g->Alloc(stages * 4ull);
    l.texOp = (uint8_t*)g->Alloc(stages);
    l.texPathIndex = (uint8_t*)g->Alloc(stages);
    uint32_t s = 0;
    for (uint32_t i = 0; i < l.count; ++i) {
        l.mtls[i].shaderCount = (uint32_t)mtls[i].layers.size();
        l.mtls[i].sortOrder = mtls[i].sortOrder;
        l.mtls[i].pixelShaderId = mtls[i].pixelShaderId;
        // s runs on across the materials, giving each a range of its own: layer counts of 1 and 2
        // start at stages 0 and 1 and use three entries in all.
        l.mtls[i].firstStage = s;
        for (const LayerSpec& layer : mtls[i].layers) {
            l.texOp[s] = layer.op;
            l.texFlags[s] = layer.flags;
            l.texPathIndex[s] = layer.path;
            l.blitSlot[s] = layer.blit;
            ++s;
        }
    }
    MdlBinaryMtls& b = g->m_binaryMtls;
    b.count = (uint32_t)bins.size();
    for (const BinSpec& bin : bins) {
        b.textureCount += (uint32_t)bin.paths.size();
        b.constCount += bin.consts;
    }
    b.mtls = (MdlBinaryMtl*)g->Alloc(b.count * sizeof(MdlBinaryMtl));
    b.textures = (MdlBinaryTexture*)g->Alloc(b.textureCount * sizeof(MdlBinaryTexture));
    b.consts = (MdlBinaryConst*)g->Alloc(b.constCount * sizeof(MdlBinaryConst));
    uint32_t t = 0, c = 0;
    for (uint32_t i = 0; i < b.count; ++i) {
        MdlBinaryMtl& m = b.mtls[i];
        m.fileIndex = bins[i].fileIndex;
        m.textureCount = (uint32_t)bins[i].paths.size();
        m.firstTexture = t;
        m.firstConst = c;
        // The end is exclusive. Two materials with the default two constants get the ranges 0 to 2
        // and 2 to 4.
        m.endConst = c + bins[i].consts;
        for (uint8_t p : bins[i].paths)
            b.textures[t++] = {0, p, 0x1F};
        c += bins[i].consts;
    }
    // Geosets are numbered layered first, then binary, and materialIndex equals the geoset's own
    // index. With four layered materials and one binary, the binary one is index 4, which the
    // effect tests rely on.
    g->m_geoCount = l.count + b.count;
    g->m_geosets = (MdlGeoset*)g->Alloc(g->m_geoCount * sizeof(MdlGeoset));
    for (uint32_t i = 0; i < g->m_geoCount; ++i)
        g->m_geosets[i].materialIndex = i;
    return g;
}

// A file id travels as a very short string, so it can stand wherever a path is expected: as a
// material file, a texture or the name of a model.
std::wstring IdName(uint32_t id) {
    wchar_t name[3];
    FileIdToPath(id, name);
    return name;
}

// Turns a handle into its object so that two handles to one material compare equal. Null stays
// null, and two nulls are equal as well, so a test that needs a material must check for it
// separately.
CIGrMaterial* Object(HGrMaterial m) { return m ? IGrMaterialFromHandle(m) : nullptr; }

// The layer count of every layer-list material made.
std::vector<uint32_t> s_layerCounts;
// Notes the layer count and then calls the real function, so the sets under test get working
// materials. The list lives across tests: clear it before the step to be measured, and call
// IMdlRouteSetCalls(nullptr) afterwards.
HGrMaterial CountingCreate(uint32_t n, const HGrTexture* t, const uint32_t* op, const uint32_t* f, const int32_t* a,
                           const int32_t* x, uint32_t flags, uint32_t sort) {
    s_layerCounts.push_back(n);
    return GrMaterialCreate(n, t, op, f, a, x, flags, sort);
}
bool NoDevice(HGrMaterial) { return false; }
uint32_t NoCaps() { return 0; }
const MdlRouteCalls s_counting = {CountingCreate, GrMaterialCreateStages, GrMaterialCreateFromProgram,
                                  GrMaterialCreateFromMemory, NoDevice, NoCaps};

// Owns what the tests make and takes it down in a fixed order. Build, Geom and Model put their
// results into the lists below, so a test releases by itself just what its own checks need gone.
class MdlMaterials : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        IMdlTexInitialize();
        // Taken after IMdlTexInitialize, so materials made by that call belong to the baseline and
        // do not look like leftovers.
        baseMaterials = IGrMaterialGetCount();
    }
    void TearDown() override {
        // Instances go first, because releasing a set needs the geometry it was made for. Several
        // tests have released theirs already, so a second release of the same instance must do no
        // harm.
        for (MdlInstanceMtls& inst : instances)
            IMdlInstanceMtlsRelease(&inst);
        for (HGrModel m : models)
            HandleClose(m);
        for (CModelGeom* g : geoms)
            delete g;
        // The variant outlives a test; without this reset the next one could start with the value
        // 1 left by the variant test.
        ModelTexSetVariant(0);
        IMdlTexShutdown();
        EXPECT_EQ(0u, IMdlMtlSetGetCount());
        TestContextClock::TearDown();
    }
    CModelGeom* Geom(const std::vector<MtlSpec>& mtls, const std::vector<BinSpec>& bins = {},
                     const wchar_t* name = L"models\\vx\\glimmer.mdl") {
        geoms.push_back(MakeGeom(name, {L"Skin.dds", L"Glow.dds"}, mtls, bins, {IdName(0x1234)}));
        return geoms.back();
    }
    // The geometry and the flags must be in place before the build call. Some tests pass flags
    // without MDL_INST_TEXTURES_READY, and tests that need submodels set grModel on the result
    // afterwards.
    MdlInstanceMtls& Build(CModelGeom* g, uint32_t flags = MDL_INST_VALID | MDL_INST_TEXTURES_READY) {
        instances.emplace_back();
        MdlInstanceMtls& inst = instances.back();
        inst.geom = g;
        inst.flags = flags;
        IMdlInstanceMtlsBuild(&inst);
        return inst;
    }
    // A graphics model of one box submodel per geoset.
    HGrModel Model(CModelGeom* g) {
        std::vector<HGrGeometry> geometry;
        std::vector<HGrMaterial> materials;
        for (uint32_t i = 0; i < g->m_geoCount; ++i) {
            geometry.push_back(GrBuildBoxGeoset({0, 0, 0}, {1, 1, 1}));
            materials.push_back(IMdlFlatWhiteMaterial());
        }
        HGrModel model = GrModelCreate(g->m_geoCount, geometry.data(), materials.data(), nullptr, nullptr);
        // The model keeps the geosets it was given, so these handles can be closed. The flat white
        // material is a shared handle and stays open.
        for (HGrGeometry geoset : geometry)
            HandleClose(geoset);
        models.push_back(model);
        return model;
    }
    bool LoadTable(const ametwriter::Table& table, const wchar_t* file = L"mdlmat_effects.amet") {
        // Goes through a real file, so reading and parsing are covered together. If the write
        // fails, && skips the load and the result is false.
        std::vector<uint8_t> bytes = table.Build();
        std::wstring path = TestDataDir() + L"\\" + file;
        return TestWriteFile(path, bytes.data(), bytes.size()) &&
               ModelEffectsInitialize(MDL_EFFECT_TABLE_NORMAL, path.c_str());
    }

    // A list, not a vector: the tests keep references to several instances at once, and adding
    // another must not move the earlier ones.
    std::list<MdlInstanceMtls> instances;
    std::vector<CModelGeom*> geoms;
    std::vector<HGrModel> models;
    unsigned baseMaterials = 0;
    MdlLogLines log;
};

}  // namespace mdlmat_test

using namespace mdlmat_test;

TEST_F(MdlMaterials, SetsAreSharedKeptTenSecondsAndRevived) {
    CModelGeom* g = Geom({MtlSpec(), MtlSpec()});
    MdlInstanceMtls& a = Build(g);
    MdlInstanceMtls& b = Build(g);
    ASSERT_TRUE(a.opaque && a.alpha);
    // Geometry, key and blit textures agree, so both instances get one set with two references.
    // The opaque and the alpha set make the two sets counted below.
    EXPECT_EQ(a.opaque, b.opaque);
    EXPECT_EQ(2u, a.opaque->refCount);
    EXPECT_NE(a.opaque, a.alpha);
    EXPECT_EQ(2u, IMdlMtlSetGetCount());
    // Asking again for the held key keeps the set and its count.
    MdlMtlSet* held = a.opaque;
    IMdlMtlSetAcquire(g, 0, a.blitTexs, 0, &a.opaque, &a.flags);
    EXPECT_EQ(held, a.opaque);
    EXPECT_EQ(2u, held->refCount);

    // Remembered to show that a revived set brings back its old materials instead of making new
    // ones.
    HGrMaterial first = held->mtls[0];
    IMdlInstanceMtlsRelease(&a);
    IMdlInstanceMtlsRelease(&b);
    EXPECT_EQ(2u, IMdlMtlSetGetIdleCount());
    // The argument is a step added to the clock, and an idle set goes once 1,000,000 have passed
    // since its release. At 999,999 the sets are still there to be revived; released again at that
    // time, they survive to 1,999,998 and go with the next step of 1.
    IMdlMtlSetTrim(999999);
    EXPECT_EQ(2u, IMdlMtlSetGetCount());
    MdlInstanceMtls& c = Build(g);
    EXPECT_EQ(held, c.opaque);
    EXPECT_EQ(first, c.opaque->mtls[0]);
    EXPECT_EQ(0u, IMdlMtlSetGetIdleCount());
    IMdlInstanceMtlsRelease(&c);   // released at 999,999
    IMdlMtlSetTrim(999999);
    EXPECT_EQ(2u, IMdlMtlSetGetCount());
    IMdlMtlSetTrim(1);
    EXPECT_EQ(0u, IMdlMtlSetGetCount());

    // A step past the clock's range restarts it and ends every idle set.
    MdlInstanceMtls& d = Build(g);
    IMdlInstanceMtlsRelease(&d);
    // The clock stands at 1,999,999, so adding INT32_MAX would leave the 32-bit range. It starts
    // again at 0, and as the old release times mean nothing on the new clock, the idle sets go
    // too.
    IMdlMtlSetTrim(INT32_MAX);
    EXPECT_EQ(0, IMdlMtlSetGetClock());
    EXPECT_EQ(0u, IMdlMtlSetGetCount());
}

TEST_F(MdlMaterials, AGeometryGoingWithIdleSetsLeavesNothing) {
    CModelGeom* g = Geom({MtlSpec(), MtlSpec({{{0, 0, 1}, {13, 0, 0}}})});
    MdlInstanceMtls& a = Build(g);
    IMdlInstanceMtlsRelease(&a);
    EXPECT_EQ(2u, IMdlMtlSetGetCount());
    // Shows that the sets did make materials; otherwise the return to the baseline at the end
    // would prove nothing.
    EXPECT_GT(IGrMaterialGetCount(), baseMaterials);
    // The list is emptied before the delete so that TearDown does not delete the geometry a second
    // time.
    geoms.clear();
    delete g;
    EXPECT_EQ(0u, IMdlMtlSetGetCount());
    EXPECT_EQ(0u, IMdlMtlSetGetIdleCount());
    EXPECT_EQ(baseMaterials, IGrMaterialGetCount());
}

TEST_F(MdlMaterials, TexturesChosenByPathAndSlot) {
    // Three materials for three ways to a texture: path 0, path 9 beyond the two names in the
    // list, and path 1 drawn through blit slot 2.
    CModelGeom* g = Geom({MtlSpec({{{0, 0, 0}}}), MtlSpec({{{0, 0, 9}}}), MtlSpec({{{0, 0, 1, 2}}})});
    MdlInstanceMtls& a = Build(g);
    MdlInstanceMtls& b = Build(g);
    // A path index past the list draws the dark-red placeholder.
    EXPECT_EQ(IMdlColorTexture(MDL_COLOR_PLACEHOLDER), IMdlMtlChooseTexture(g, 9, 0x1F, a.blitTexs));
    EXPECT_EQ(g->m_looks->baseTexs[0], IMdlMtlChooseTexture(g, 0, 0x1F, a.blitTexs));
    // The slot's source is modifiable: each instance paints a copy of its own.
    ASSERT_TRUE(a.blitTexs[2] && b.blitTexs[2]);
    // The slot wins over the path: path 1 is passed, but the result is the instance's own texture
    // in slot 2.
    EXPECT_EQ(a.blitTexs[2], IMdlMtlChooseTexture(g, 1, 2, a.blitTexs));
    EXPECT_NE(IGrTextureFromHandle(a.blitTexs[2]), IGrTextureFromHandle(b.blitTexs[2]));
    EXPECT_NE(IGrTextureFromHandle(a.blitTexs[2]), IGrTextureFromHandle(g->m_looks->slotSource[2]));
    EXPECT_FALSE(g->m_looks->baseTexs[1]);   // only the slot needed path 1
    // Different blit textures: different opaque sets.
    EXPECT_NE(a.opaque, b.opaque);

    // A slot given by the caller replaces the clone; null takes a clone again.
    HGrTexture mine = GrBuildColorTexture(0xFF123456);
    IMdlSetBlitTexture(&a, 2, mine);
    EXPECT_EQ(IGrTextureFromHandle(mine), IGrTextureFromHandle(a.blitTexs[2]));
    // file starts as a value that is neither null nor a real handle, so the check for null below
    // shows that the call wrote it.
    HGrTexture got = nullptr, file = (HGrTexture)1;
    IMdlGetTexture(&a, 2, &got, &file);
    EXPECT_EQ(IGrTextureFromHandle(mine), IGrTextureFromHandle(got));
    EXPECT_FALSE(file);
    HandleClose(got);
    // The instance keeps a reference of its own to the texture in the slot, so the test's handle
    // can go while the slot still uses it.
    HandleClose(mine);
    IMdlSetBlitTexture(&a, 2, nullptr);
    EXPECT_NE(IGrTextureFromHandle(a.blitTexs[2]), IGrTextureFromHandle(b.blitTexs[2]));
}

TEST_F(MdlMaterials, PathsResolveUnderTheModelsFolderOrPassUnchanged) {
    const std::wstring id = IdName(0x4321);
    struct Case {
        std::wstring model, path, expected;
    };
    // A joined path comes out in lower case, while one passed through keeps its capitals, so
    // letter case shows which way was taken. A model named by an id has no folder, and the texture
    // path stays as it is.
    const Case cases[] = {
        {L"Models\\Vx\\Glimmer.mdl", L"Skins\\Hull.DDS", L"models\\vx\\skins\\hull.dds"},
        {L"glimmer.mdl", L"Hull.DDS", L"Hull.DDS"},   // no folder
        {L"Models\\glimmer.mdl", L"C:\\x\\Hull.dds", L"C:\\x\\Hull.dds"},   // not relative: the core refuses it
        {id, L"Skins\\Hull.DDS", L"Skins\\Hull.DDS"},
        {id, IdName(0x99), IdName(0x99)},
    };
    for (const Case& c : cases) {
        wchar_t out[MDL_PATH_CHARS];
        IMdlResolvePath(c.model.c_str(), c.path.c_str(), out);
        EXPECT_EQ(c.expected, std::wstring(out)) << std::string(c.path.begin(), c.path.end());
    }
}

TEST_F(MdlMaterials, TheMipViewRepaintsLevelsOneToThree) {
    // 64 x 32 DXT1, every block in four-colour mode but the first of level 1.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, {64, 32}, 0, nullptr);
    ASSERT_TRUE(bits);
    std::vector<std::vector<uint8_t>> expected;
    Coord2u d = {64, 32};
    // Halves each side down to 1: 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1, seven
    // levels in all.
    for (uint32_t level = 0; level < 7; ++level, d = {d.x > 1 ? d.x / 2 : 1, d.y > 1 ? d.y / 2 : 1}) {
        // Rounded up to whole blocks, so the 4 x 2 level still takes one.
        uint32_t blocks = ((d.x + 3) / 4) * ((d.y + 3) / 4);
        std::vector<uint8_t> bytes(blocks * 8);
        for (uint32_t b = 0; b < blocks; ++b) {
            // DXT1 compares the two end points to choose its mode. Read as little endian,
            // 0x100F9000 holds c0 = 0x9000 above c1 = 0x100F, which is four-colour mode;
            // 0x9000100F swaps them and gives three-colour mode.
            uint32_t word = level == 1 && b == 0 ? 0x9000100F : 0x100F9000;   // c0 < c1, else c0 > c1
            // The indices differ from block to block, so the comparison at the end notices blocks
            // that were moved or whose indices were touched.
            uint32_t indices = 0x1B1B1B1B + b;
            memcpy(&bytes[8 * b], &word, 4);
            memcpy(&bytes[8 * b + 4], &indices, 4);
        }
        memcpy(bits[level], bytes.data(), bytes.size());
        // Levels 1 to 3 get new end points for their first w*h/16 blocks.
        static const uint32_t s_four[] = {0xF000F800, 0x07D007E0, 0x001E001F};
        static const uint32_t s_three[] = {0xF800F000, 0x07E007D0, 0x001F001E};
        if (level >= 1 && level <= 5) {
            // The division sets the limit: 32, 8 and 2 blocks for levels 1 to 3. Levels 4 and 5
            // give 8 / 16 and 2 / 16, both 0, so their blocks are expected unchanged.
            for (uint32_t b = 0; b < d.x * d.y / 16; ++b) {
                // In 5:6:5 colour these are shades of red, green and blue for levels 1, 2 and 3.
                // The order of the end points is kept, so the first block of level 1 stays in
                // three-colour mode and its indices keep their meaning.
                uint32_t word = level == 1 && b == 0 ? s_three[0] : s_four[level < 3 ? level - 1 : 2];
                memcpy(&bytes[8 * b], &word, 4);
            }
        }
        expected.push_back(bytes);
    }
    const std::wstring path = TestDataDir() + L"\\mdlmat_mip.dds";
    ASSERT_TRUE(GrImageSaveFile(path.c_str(), bits, nullptr, GR_FORMAT_DXT1, {64, 32}, 7));
    GrImageFree(bits);

    // The model's name is an id, so the path is used as given and no folder is put before it.
    HGrTexture mip = MdlTex(IdName(0x77).c_str(), path.c_str());
    auto* data = static_cast<CIGrTexture2dData*>(IGrTextureFromHandle(mip)->m_data);
    Coord2u dims;
    uint32_t levels = 0, flags = 0;
    data->Describe(&dims, &levels, &flags);
    // Seven levels were saved and six are kept; the 1 x 1 level is missing from the texture.
    EXPECT_EQ(6u, levels);
    for (uint32_t level = 0; level < 6; ++level) {
        GrFormat format;
        uint8_t* got = data->GetLevel(level, &format, &dims);
        ASSERT_TRUE(got);
        EXPECT_EQ(expected[level], std::vector<uint8_t>(got, got + expected[level].size())) << "level " << level;
    }
    HandleClose(mip);

    // Not a power of two, or no file: white.
    uint8_t** odd = ImgMemAlloc(GR_FORMAT_DXT1, {100, 64}, 1, nullptr);
    // 100 x 64 is 25 by 16 blocks of 8 bytes. 100 is no power of two, which is what gets this file
    // refused.
    memset(odd[0], 0, 25 * 16 * 8);
    const std::wstring oddPath = TestDataDir() + L"\\mdlmat_odd.dds";
    ASSERT_TRUE(GrImageSaveFile(oddPath.c_str(), odd, nullptr, GR_FORMAT_DXT1, {100, 64}, 1));
    GrImageFree(odd);
    // Throws away the earlier lines, so the two counted below come from the loop, in the order of
    // its paths.
    log.Take();
    for (const std::wstring& p : {oddPath, TestDataDir() + L"\\mdlmat_none.dds"}) {
        HGrTexture white = MdlTex(IdName(0x77).c_str(), p.c_str());
        EXPECT_EQ(IGrTextureFromHandle(IMdlColorTexture(MDL_COLOR_WHITE)), IGrTextureFromHandle(white));
        HandleClose(white);
    }
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("MdlTex: Invalid texture dimensions for"));
    EXPECT_NE(std::string::npos, lines[1].find("MdlTex: can't load texture"));

    HGrTexture built = IMdlTexCreateWhite(0x40);
    auto* white = static_cast<CIGrTexture2dData*>(IGrTextureFromHandle(built)->m_data);
    white->Describe(&dims, &levels, &flags);
    EXPECT_EQ(4u, dims.x);
    // A side of 4 gives the levels 4, 2 and 1.
    EXPECT_EQ(3u, levels);
    HandleClose(built);
}

TEST_F(MdlMaterials, TheVariantFlushesIdleSetsOnlyWhenItChanges) {
    CModelGeom* g = Geom({MtlSpec()});
    MdlInstanceMtls& a = Build(g);
    IMdlInstanceMtlsRelease(&a);
    // The variant is 0 already, so this sets the same value again and the two idle sets must stay.
    ModelTexSetVariant(0);
    EXPECT_EQ(2u, IMdlMtlSetGetIdleCount());
    ModelTexSetVariant(1);
    EXPECT_EQ(0u, IMdlMtlSetGetCount());
}

TEST_F(MdlMaterials, ShaderParametersAndTheInstanceColour) {
    // Packs three floats and a fourth of 1 into words bit for bit, the form in which
    // IMdlSetShaderParam takes a parameter.
    auto words = [](float r, float g, float b) {
        std::vector<uint32_t> w(4);
        float f[4] = {r, g, b, 1};
        memcpy(w.data(), f, 16);
        return w;
    };
    struct Case {
        float r, g, b;
        uint32_t argb;
    };
    // Each channel is clamped to 0..1, multiplied by 255 and cut. 0.999 gives 254.7 and so 0xFE,
    // 0.004 gives 1.02 and so 1, and 0.0039 gives 0.99 and so 0. NaN counts as 0, while the
    // infinities end at 255 and 0.
    const Case cases[] = {
        {1, 0.5f, 0, 0xFFFF7F00}, {2, -1, 1e30f, 0xFFFF00FF}, {NAN, INFINITY, -INFINITY, 0xFF00FF00},
        {0.999f, 0.004f, 0.0039f, 0xFFFE0100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.argb, IMdlColorFromParams(words(c.r, c.g, c.b).data())) << c.r << " " << c.g << " " << c.b;

    CModelGeom* g = Geom({MtlSpec(), MtlSpec()});
    // Not built yet: stored, nothing else.
    MdlInstanceMtls idle;
    idle.geom = g;
    idle.flags = MDL_INST_OPAQUE_COLOR;
    IMdlSetShaderParam(&idle, 3, words(1, 1, 1).data());
    IMdlSetShaderParam(&idle, 0, words(1, 0, 0).data());
    // Parameter 3 marks a built instance for refresh, as the check further down shows; here the
    // flags must come out as they went in.
    EXPECT_EQ(MDL_INST_OPAQUE_COLOR, idle.flags);
    EXPECT_EQ(words(1, 0, 0), std::vector<uint32_t>(idle.params[0], idle.params[0] + 4));

    MdlInstanceMtls& a = Build(g, MDL_INST_VALID | MDL_INST_OPAQUE_COLOR);
    a.grModel = Model(g);
    IMdlSetShaderParam(&a, 0, words(0, 1, 0).data());
    CIGrModel* model = static_cast<CIGrModel*>(HandleGetObject(a.grModel, GR_MODEL_KEY));
    // The last of the two submodels is checked, so the colour has to reach beyond the first.
    EXPECT_EQ(0xFF00FF00u, model->m_submodel[1].colour);
    IMdlSetShaderParam(&a, 3, words(0, 0, 0).data());
    EXPECT_TRUE(a.flags & MDL_INST_REFRESH);
    EXPECT_ASSERTION(IMdlSetShaderParam(&a, 4, words(0, 0, 0).data()), "No valid case for switch variable 'param'");
}

// The word holds up to four ids, one byte each, the highest in the low byte. It is also the key
// under which material sets are found, so the same ids must give the same word whatever the order
// of adding.
TEST_F(MdlMaterials, EffectWordsFollowTheirIds) {
    CModelGeom* g = Geom({MtlSpec()});
    MdlInstanceMtls& a = Build(g);
    struct Step {
        bool add;
        uint32_t id;
        uint32_t word;
    };
    // The steps build on one another. Ids 5, 9, 100 and 200 fill the word as 0x050964C8. Adding 1
    // then changes nothing, as it is below them all, while 250 pushes out the lowest, 5. Removing
    // 250 does not bring 5 back. Adding 0 or a held id, and removing an absent one, leave the word
    // alone.
    const Step steps[] = {
        {true, 9, 0x09},        {true, 5, 0x0509},       {true, 200, 0x0509C8},   {true, 9, 0x0509C8},
        {true, 0, 0x0509C8},    {false, 7, 0x0509C8},    {true, 100, 0x050964C8}, {true, 1, 0x050964C8},
        {true, 250, 0x0964C8FA}, {false, 250, 0x0964C8}, {false, 200, 0x0964},    {false, 9, 0x64},
        {false, 100, 0},        {true, 1, 1},
    };
    for (const Step& s : steps) {
        if (s.add)
            IMdlAddEffect(&a, s.id);
        else
            IMdlRemoveEffect(&a, s.id);
        EXPECT_EQ(s.word, IMdlEffectWord(&a)) << (s.add ? "add " : "remove ") << s.id;
    }
    // A lone id 1 is the alpha key: the opaque set is the translucent variant.
    EXPECT_EQ(MODEL_MTLKEY_ALPHA, a.opaque->key);
    EXPECT_EQ(a.alpha, a.opaque);
    // An instance not built ignores effects.
    MdlInstanceMtls idle;
    idle.geom = g;
    IMdlAddEffect(&idle, 9);
    EXPECT_EQ(0u, IMdlEffectWord(&idle));
    // An id takes one byte of the word, so 255 is the highest that fits.
    EXPECT_ASSERTION(IMdlAddEffect(&a, 256), "id<=255");
}

TEST_F(MdlMaterials, EffectsAppendLayersSwapBinaryMaterialsAndWriteConstants) {
    ametwriter::Table table = ametwriter::SmallTable();
    ametwriter::Effect three;
    three.key = 0x0507;
    three.layers = {{3, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
    // The parser refuses keys that do not ascend, so 0x0507 has to go between 0x05 and 0x0509.
    table.effects.insert(table.effects.begin() + 1, three);   // keys ascending
    ASSERT_TRUE(LoadTable(table));
    std::vector<LayerSpec> fifteen(15, LayerSpec{13});
    fifteen[0].op = 0;
    // Four layered materials and one binary, so geoset 4 is the binary one. Each layered one meets
    // a different rule: a plain one, sort order 11, a first op of 3, and fifteen layers, close to
    // the limit of sixteen.
    CModelGeom* g = Geom({MtlSpec(), MtlSpec({{{0, 0, 0}}}, 11), MtlSpec({{{3, 0, 0}}}), MtlSpec(fifteen)},
                         {BinSpec()});
    MdlInstanceMtls& a = Build(g);
    a.grModel = Model(g);
    log.Take();
    // Installed after Build, so the counts come from the effect sets alone and not from the first
    // two sets.
    IMdlRouteSetCalls(&s_counting);
    s_layerCounts.clear();

    IMdlAddEffect(&a, 5);
    MdlMtlSet* set = a.opaque;
    ASSERT_EQ(0x05u, set->key);
    // Layered: the effect's layer is appended, except for sort order 11 and a
    // first op 3.
    EXPECT_EQ(std::vector<uint32_t>({2, 1, 1, 16}), s_layerCounts);
    // Binary: the replacement file, its entry and the animated constant.
    ASSERT_TRUE(set->effect[4]);
    EXPECT_EQ(0x2345u, set->effect[4]->fileId);
    // Constants to bind for a material are a range in constIndex, from constFirst up to but not
    // including constEnd. One entry is expected, pointing at constant 0.
    EXPECT_EQ(1u, set->constEnd[4] - set->constFirst[4]);
    EXPECT_EQ(0u, set->constIndex[set->constFirst[4]]);
    CIGrModel* model = static_cast<CIGrModel*>(HandleGetObject(a.grModel, GR_MODEL_KEY));
    const TArray<GrSubmodelConstant>& k = model->m_submodel[4].constants;
    ASSERT_EQ(1u, k.Count());
    EXPECT_EQ(GrMatConstGetIndex("vxGlint"), k[0].key);
    EXPECT_EQ(2.0f, k[0].value[0]);
    EXPECT_EQ(5.0f, k[0].value[3]);
    for (const std::string& line : log.Take())
        EXPECT_EQ(std::string::npos, line.find("effect")) << line;

    // 0x0509 sets flag bits 0 and 1; its binary entry is empty.
    s_layerCounts.clear();
    // This effect has two layers: 1 + 2 = 3 for the plain material, while 15 + 2 = 17 is held at
    // 16.
    IMdlAddEffect(&a, 9);
    EXPECT_EQ(0x0509u, a.opaque->key);
    EXPECT_EQ(MDL_INST_OPAQUE_COLOR | MDL_INST_PROJECTION, a.flags & (MDL_INST_OPAQUE_COLOR | MDL_INST_PROJECTION));
    EXPECT_EQ(Object(IMdlEffectFallbackMaterial()), Object(a.opaque->mtls[4]));
    EXPECT_EQ(std::vector<uint32_t>({3, 1, 1, 16}), s_layerCounts);   // fifteen and one of two
    // Back to 0x05 (cached) and again to 0x0509 (cached): the flags follow.
    IMdlRemoveEffect(&a, 9);
    EXPECT_EQ(set, a.opaque);
    EXPECT_EQ(0u, a.flags & (MDL_INST_OPAQUE_COLOR | MDL_INST_PROJECTION));
    // The set comes from the cache and is not built again, so the flags have to be set when a set
    // is taken, not when it is made.
    IMdlAddEffect(&a, 9);
    EXPECT_EQ(MDL_INST_OPAQUE_COLOR | MDL_INST_PROJECTION, a.flags & (MDL_INST_OPAQUE_COLOR | MDL_INST_PROJECTION));
    IMdlRemoveEffect(&a, 9);

    // A word the table lacks: the fallback, logged.
    log.Take();
    IMdlRemoveEffect(&a, 5);
    IMdlAddEffect(&a, 7);
    EXPECT_EQ(Object(IMdlEffectFallbackMaterial()), Object(a.opaque->mtls[0]));
    std::vector<std::string> lines = log.Take();
    EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return l.find("no effect found for 0x7") != std::string::npos;
              }));
    IMdlRemoveEffect(&a, 7);
    IMdlAddEffect(&a, 7);
    s_layerCounts.clear();
    // Ids 5 and 7 together look up the effect added above: 1 + 3 = 4 layers, and 15 + 3 = 18 is
    // held at 16.
    IMdlAddEffect(&a, 5);   // 0x0507: three layers on fifteen make sixteen
    EXPECT_EQ(std::vector<uint32_t>({4, 1, 1, 16}), s_layerCounts);
    IMdlRouteSetCalls(nullptr);
}

TEST_F(MdlMaterials, TheAlternateTableServesOnlyItsGeometries) {
    // The normal table does hold an effect for id 5. The fallback at the end therefore shows that
    // the flag sent the lookup to the other table, with no second try in this one.
    ASSERT_TRUE(LoadTable(ametwriter::SmallTable()));
    CModelGeom* g = Geom({MtlSpec()});
    g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_NO_FILE_ID;   // bit 6: the alternate table, empty here
    MdlInstanceMtls& a = Build(g);
    IMdlAddEffect(&a, 5);
    EXPECT_EQ(Object(IMdlEffectFallbackMaterial()), Object(a.opaque->mtls[0]));
}

namespace mdlmat_test {

// Table images end where an inaccessible page begins, and a freed image
// becomes inaccessible: reading past one, or one a set still held, faults.
std::vector<void*> s_guardFreed;
// Rounds up to whole pages, adds one page without access and returns the address that makes the
// block end right before it. For 100 bytes it takes 8192 and returns base + 3996, so reading byte
// 100 faults at once.
void* GuardAlloc(uint32_t bytes) {
    const size_t span = (bytes + 4095) & ~(size_t)4095;
    auto* base = (uint8_t*)VirtualAlloc(nullptr, span + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD was;
    VirtualProtect(base + span, 4096, PAGE_NOACCESS, &was);
    return base + span - bytes;
}
// The pages lose their access but are not given back to the system. Their addresses cannot be used
// again, so a late read through an old pointer faults instead of finding new data.
void GuardFree(void* block) {
    MEMORY_BASIC_INFORMATION info;
    // The query starts at the page holding the block and covers the pages after it with the same
    // protection, which is the whole block without its guard page.
    VirtualQuery(block, &info, sizeof(info));
    DWORD was;
    VirtualProtect(info.BaseAddress, info.RegionSize, PAGE_NOACCESS, &was);
    s_guardFreed.push_back(block);
}
const MdlEffectAllocator s_guard = {GuardAlloc, GuardFree};

}  // namespace mdlmat_test

TEST(MdlEffectTable, HostileTablesAreRefusedWhole) {
    IMdlEffectSetAllocator(&s_guard);
    const std::vector<uint8_t> good = ametwriter::SmallTable().Build();
    const char* why = nullptr;
    // The unchanged table must parse first; otherwise the refusals below could come from something
    // other than the edit under test.
    MdlEffectData* d = MdlEffectParse(good.data(), (uint32_t)good.size(), &why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(2u, d->effectCount);
    EXPECT_EQ(5u, d->layered[0].op[0]);   // file codes become graphics ops
    EXPECT_EQ(3u, d->layered[1].op[0]);
    EXPECT_EQ(4u, d->layered[1].op[1]);
    IMdlEffectDataRelease(d);

    using ametwriter::Table;
    struct Case {
        const char* name;
        void (*edit)(Table&);
    };
    // Each entry breaks one rule of a table that is good in all other respects, so a refusal
    // points at that one check.
    const Case tables[] = {
        {"keys out of order", [](Table& t) { std::swap(t.effects[0], t.effects[1]); }},
        {"equal keys", [](Table& t) { t.effects[1].key = t.effects[0].key; }},
        {"colour index", [](Table& t) { t.effects[0].layers[0].texIndex = 1; }},
        {"texture index", [](Table& t) { t.effects[1].layers[0].texIndex = 1; }},
        {"texture type", [](Table& t) { t.effects[0].layers[0].texType = 3; }},
        {"coordinate set", [](Table& t) { t.effects[0].layers[0].texArray = -4; }},
        {"entry texture type", [](Table& t) { t.effects[0].entries[0].textures[0].first = 5; }},
        {"entry texture index", [](Table& t) { t.effects[0].entries[0].textures[0].second = 1; }},
        {"parameter type", [](Table& t) { t.effects[0].entries[0].params[0].type = 7; }},
        {"parameter vector", [](Table& t) { t.effects[0].entries[0].params[0].value = 2; }},
        {"parameter name", [](Table& t) { t.effects[0].entries[0].params[1].name = 40000; }},
        {"references out of order", [](Table& t) { t.refIds = {0x1234, 0x1000}; }},
        {"path references out of order",
         [](Table& t) {
             // Path mode needs its own lists in place of the ids. The references are then wrong in
             // their order alone, as A\y.amat sorts before b\x.amat.
             t.ids = false;
             t.refPaths = {u"b\\x.amat", u"A\\y.amat"};
             t.texturePaths = {u"t.dds"};
         }},
    };
    for (const Case& c : tables) {
        Table t = ametwriter::SmallTable();
        c.edit(t);
        std::vector<uint8_t> bytes = t.Build();
        EXPECT_FALSE(MdlEffectParse(bytes.data(), (uint32_t)bytes.size(), &why)) << c.name;
    }
    struct Patch {
        const char* name;
        uint32_t at, value;
    };
    // Overwrites one 32-bit header word at the given byte offset. Many values are chosen to
    // overflow: 0x40000000 entries of 4 bytes come to 2^32, which is 0 in 32-bit arithmetic and
    // would pass a careless size check.
    const Patch patches[] = {
        {"magic", 0, 0x54454D42},      {"version", 4, 2},           {"size word", 8, (uint32_t)good.size()},
        {"key count", 16, 0x7FFFFFFF}, {"keys offset", 20, 0x7FFFFFF0}, {"layered offset", 28, 0xFFFF0000},
        {"reference count", 32, 0x20000}, {"entry offset", 40, 0x7FFFFFF0}, {"texture count", 52, 1000},
        {"colour count", 60, 0x40000000},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bytes = good;
        memcpy(&bytes[p.at], &p.value, 4);
        EXPECT_FALSE(MdlEffectParse(bytes.data(), (uint32_t)bytes.size(), &why)) << p.name;
    }
    // Only the header's worth of bytes is read as a header; every cut of a
    // good table is refused or read within its bytes.
    for (uint32_t n = 0; n < good.size(); ++n) {
        // A copy of exactly n bytes. A cut that still parses hands out data which must be released
        // here; a refused one must leave a reason in why.
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        if (MdlEffectData* partial = MdlEffectParse(cut.data(), n, &why))
            IMdlEffectDataRelease(partial);
        else
            EXPECT_TRUE(why) << n;
    }
    IMdlEffectSetAllocator(nullptr);
}


// A set built from an effect keeps pointers into its table, so a reload may not free the old image
// while such a set exists. The guard allocator turns a stale read into a fault, and its list shows
// when an image is really let go.
TEST_F(MdlMaterials, ReloadingTheTableWhileInstancesLiveLeavesNoDanglingSet) {
    IMdlEffectSetAllocator(&s_guard);
    // The list still holds entries from an earlier test using this allocator, and the counts below
    // start from nothing.
    s_guardFreed.clear();
    ASSERT_TRUE(LoadTable(ametwriter::SmallTable()));
    CModelGeom* g = Geom({MtlSpec()}, {BinSpec()});
    MdlInstanceMtls& a = Build(g);
    a.grModel = Model(g);
    IMdlAddEffect(&a, 5);
    MdlMtlSet* set = a.opaque;
    ASSERT_TRUE(set->effect[1]);

    ModelEffectsLoadTables(0, (TestDataDir() + L"\\mdlmat_effects.amet").c_str());
    ASSERT_TRUE(LoadTable(ametwriter::SmallTable()));
    EXPECT_TRUE(s_guardFreed.empty());   // the old table lives on with its set
    IMdlBindEffectConstants(&a, set);    // reads the old table's entries
    IMdlRemoveEffect(&a, 5);
    IMdlAddEffect(&a, 5);                // the idle set of the old table is found again
    EXPECT_EQ(set, a.opaque);
    IMdlInstanceMtlsRelease(&a);
    // Releasing the instance just makes the set idle, and an idle set still holds its table; the
    // flush ends the set and the old image with it.
    IMdlMtlSetFlushIdle();
    EXPECT_EQ(1u, s_guardFreed.size());  // the first table went with its last set
    ModelEffectsDestroy(MDL_EFFECT_TABLE_NORMAL);
    ModelEffectsDestroy(MDL_EFFECT_TABLE_ALTERNATE);
    // Destroying both tables frees the two images still loaded, on top of the first: 1 + 2 = 3.
    EXPECT_EQ(3u, s_guardFreed.size());
    // Put back after the tables are gone, so that the guarded blocks are freed by the allocator
    // that made them.
    IMdlEffectSetAllocator(nullptr);
}

TEST_F(MdlMaterials, SpecialKeysBuildTheirVariants) {
    MtlSpec none;
    none.layers.clear();
    // A plain material, one of two layers starting with op 7, and one without layers. The last
    // makes no call to the layer-list function, which is why the counts below have two entries for
    // three materials.
    CModelGeom* g = Geom({MtlSpec(), MtlSpec({{{7, 0, 0}, {13, 0, 1}}}), none});
    MdlInstanceMtls& a = Build(g);
    IMdlRouteSetCalls(&s_counting);
    s_layerCounts.clear();
    // Extra layer: a first op 0 keeps a single white layer; any other op
    // keeps every layer and gains the black one.
    MdlMtlSet* extra = nullptr;
    // A copy, since acquiring a set may change the flags it is given and the instance's own should
    // stay as they are.
    uint32_t flags = a.flags;
    IMdlMtlSetAcquire(g, MODEL_MTLKEY_EXTRA_LAYER, a.blitTexs, 0, &extra, &flags);
    EXPECT_EQ(std::vector<uint32_t>({1, 3}), s_layerCounts);
    // A material without layers is plain white, for every key.
    EXPECT_TRUE(extra->mtls[2]);
    EXPECT_EQ(Object(a.opaque->mtls[2]), Object(extra->mtls[2]));
    // Flat view: the flat white material everywhere, nothing made.
    s_layerCounts.clear();
    MdlMtlSet* flat = nullptr;
    IMdlMtlSetAcquire(g, MODEL_MTLKEY_FLAT_VIEW, a.blitTexs, 0, &flat, &flags);
    EXPECT_TRUE(s_layerCounts.empty());
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Object(IMdlFlatWhiteMaterial()), Object(flat->mtls[i]));
    // Mip view: the mip textures are made on this first request.
    EXPECT_FALSE(g->m_looks->mipTexs);
    MdlMtlSet* mip = nullptr;
    IMdlMtlSetAcquire(g, MODEL_MTLKEY_MIP_VIEW, a.blitTexs, 0, &mip, &flags);
    EXPECT_TRUE(g->m_looks->mipTexs);
    // This view replaces textures and leaves the layers alone: one and two, as in the materials
    // themselves.
    EXPECT_EQ(std::vector<uint32_t>({1, 2}), s_layerCounts);
    IMdlRouteSetCalls(nullptr);
    // These sets were acquired without an instance, so the fixture does not know of them and
    // TearDown would find them still counted.
    for (MdlMtlSet* set : {extra, flat, mip})
        IMdlMtlSetRelease(g, set);

    ModelMtlForceReady(true);
    EXPECT_TRUE(IMdlMtlsReady(&a));
    // The switch is global, so it has to be turned off again for the tests that follow.
    ModelMtlForceReady(false);
}

TEST_F(MdlMaterials, PathModeKeysLieUnderTheArtFolder) {
    const std::wstring root = TestDataDir() + L"\\art\\";
    // The art folder is taken from this variable. It applies to the whole process, so the end of
    // the test removes it by setting null.
    SetEnvironmentVariableW(L"ArtRoot", root.c_str());
    ametwriter::Table t = ametwriter::SmallTable();
    t.ids = false;
    t.refPaths = {u"props\\lamp.amat"};
    t.texturePaths = {u"fx\\glow.dds"};
    t.effects[0].entries[0].path = u"fx\\lamp_glow.amat";
    // The second effect, reached with ids 5 and 9 together, names a file that climbs out of the
    // art folder.
    t.effects[1].entries = {ametwriter::Entry{0, u"..\\beyond.amat", {}, {}}};
    ASSERT_TRUE(LoadTable(t, L"mdlmat_paths.amet"));
    geoms.push_back(MakeGeom((root + L"Props\\Lamp.mdl").c_str(), {L"Skin.dds"}, {}, {BinSpec()}, {L"Lamp.AMAT"}));
    CModelGeom* inside = geoms.back();
    geoms.push_back(MakeGeom(L"models\\lamp.mdl", {L"Skin.dds"}, {}, {BinSpec()}, {L"Lamp.AMAT"}));
    CModelGeom* outside = geoms.back();
    MdlInstanceMtls& a = Build(inside);
    MdlInstanceMtls& b = Build(outside);
    log.Take();
    IMdlAddEffect(&a, 5);
    EXPECT_TRUE(a.opaque->effect[0]);   // "props\lamp.amat", found without case
    IMdlAddEffect(&b, 5);
    EXPECT_FALSE(b.opaque->effect[0]);
    EXPECT_EQ(Object(IMdlEffectFallbackMaterial()), Object(b.opaque->mtls[0]));
    IMdlAddEffect(&a, 9);                // its entry would leave the art folder
    EXPECT_FALSE(a.opaque->effect[0]);
    EXPECT_EQ(Object(IMdlEffectFallbackMaterial()), Object(a.opaque->mtls[0]));
    // The lines are joined so that the order of the messages does not matter and a failing check
    // prints them all.
    std::string lines;
    for (const std::string& line : log.Take())
        lines += line + "\n";
    EXPECT_NE(std::string::npos, lines.find("unable to create effect key for model models\\lamp.mdl")) << lines;
    EXPECT_NE(std::string::npos, lines.find("Effect material '..\\beyond.amat' lies outside the art folder")) << lines;
    SetEnvironmentVariableW(L"ArtRoot", nullptr);
}
