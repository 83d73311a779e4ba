// Layered material routes: which graphics-core creation each route makes
// for device capabilities, layer counts, ops and flags, recorded through the
// routes' call table (the calls still reach the core).  The built-in
// material files are the ones the tests' writers make from the programs.
#include "mdltest.h"
#include "vxtest.h"

#include "../dx9/dx9chunk.h"
#include "../grcore/amatwriter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmtlfile.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlroute.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace mdlroute_test {

// Runs the material routes with recording functions in place of the direct core calls, turns the
// arguments into a compact string and compares it with an expected one. Create, Stages, Program
// and Memory log and then forward, while Valid and Caps answer from s_valid and s_caps. A test
// sets those and the texture variant, builds layers from the five shared textures and hands the
// route's result to Only, which returns the text, closes the material and empties the log. The
// last test uses no recorder: it rebuilds the built-in material files and compares bytes.
std::vector<std::string> s_calls;
HGrTexture s_tex[5];
uint32_t s_caps = 0;
bool s_valid = true;

// Textures are named by their slot in s_tex, so expectations do not depend on handle values. A
// null handle prints as "-" and one from elsewhere as "t?".
std::string Tex(HGrTexture t) {
    for (int i = 0; i < 5; ++i)
        if (t == s_tex[i])
            return "t" + std::to_string(i);
    return t ? "t?" : "-";
}
std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof(b), "%x", v);
    return b;
}

// Each layer prints as texture:op/flags/a/x with the flags in hex, so "t1:13/32/0/11" has op 13
// and flags 0x32. Null f, a or x arrays print as 0 but are forwarded as null, so the core sees
// just what the route passed.
HGrMaterial Create(uint32_t n, const HGrTexture* t, const uint32_t* op, const uint32_t* f, const int32_t* a,
                   const int32_t* x, uint32_t flags, uint32_t sort) {
    std::string s = "layers";
    for (uint32_t i = 0; i < n; ++i)
        s += " " + Tex(t[i]) + ":" + std::to_string(op[i]) + "/" + Hex(f ? f[i] : 0) + "/" +
             std::to_string(a ? a[i] : 0) + "/" + std::to_string(x ? x[i] : 0);
    s_calls.push_back(s + " mf=" + Hex(flags) + " s=" + std::to_string(sort));
    return GrMaterialCreate(n, t, op, f, a, x, flags, sort);
}

// Passes print first as [bufferOp:count], then the stages of all passes in one run as {word
// texture c/al f a x}, with word and f in hex. The counts say how to split the run: "[0:1] [4:2]"
// is followed by three stages, the first for pass one and the other two for pass two.
HGrMaterial Stages(uint32_t passes, const uint32_t* bufferOp, const uint32_t* count, uint32_t total,
                   const uint32_t* word, const HGrTexture* t, const uint32_t* c, const uint32_t* al,
                   const uint32_t* f, const int32_t* a, const int32_t* x, uint32_t flags, uint32_t sort) {
    std::string s = "stages";
    for (uint32_t p = 0; p < passes; ++p)
        s += " [" + std::to_string(bufferOp[p]) + ":" + std::to_string(count[p]) + "]";
    for (uint32_t i = 0; i < total; ++i)
        s += " {" + Hex(word[i]) + " " + Tex(t[i]) + " " + std::to_string(c[i]) + "/" + std::to_string(al[i]) + " " +
             Hex(f[i]) + " " + std::to_string(a[i]) + " " + std::to_string(x[i]) + "}";
    s_calls.push_back(s + " mf=" + Hex(flags) + " s=" + std::to_string(sort));
    return GrMaterialCreateStages(passes, bufferOp, count, total, word, t, c, al, f, a, x, flags, sort);
}

// Only the first program, the first two textures and the first blend value are logged, so a route
// calling this must supply at least two textures and one pass. The vertex programs and the
// remaining arrays are forwarded without being recorded.
HGrMaterial Program(uint32_t passes, const HGrMaterialProgram* ps, const HGrMaterialProgram* vs, const uint32_t* n,
                    const HGrTexture* t, const uint32_t* f, const int32_t* a, const int32_t* x, const uint32_t* blend,
                    uint32_t flags, uint32_t sort) {
    s_calls.push_back("program " + std::string(ps[0] == IMdlGlowProgram() ? "glow" : "?") + " " + Tex(t[0]) + " " +
                      Tex(t[1]) + " blend=" + std::to_string(blend[0]) + " mf=" + Hex(flags) +
                      " s=" + std::to_string(sort));
    return GrMaterialCreateFromProgram(passes, ps, vs, n, t, f, a, x, blend, flags, sort);
}

// The file is recognised by the address of its data, not its contents, so the route has to pass
// the very pointer IMdlBuiltinMaterial returns. s_names is indexed by the built-in number and must
// keep that order and have an entry for each number. This call takes no sort order, so the text
// has none.
HGrMaterial Memory(uint32_t bytes, const void* data, uint32_t n, const HGrTexture* t, uint32_t xn, const int32_t* x,
                   uint32_t flags) {
    static const char* const s_names[] = {"blend", "blend2x", "opaque", "opaque2x", "triple"};
    std::string which = "?";
    for (uint32_t i = 0; i < MDL_BUILTINS; ++i)
        if (IMdlBuiltinMaterial(i).data == data)
            which = s_names[i];
    std::string s = "file " + which;
    for (uint32_t i = 0; i < n; ++i)
        s += " " + Tex(t[i]);
    s_calls.push_back(s + " mf=" + Hex(flags));
    return GrMaterialCreateFromMemory(bytes, data, n, t, xn, x, flags);
}

// The material is ignored: setting s_valid to false makes a route see any material it checks as
// one the device cannot draw.
bool Valid(HGrMaterial) { return s_valid; }
uint32_t Caps() { return s_caps; }

// The entries are positional and must follow the member order of MdlRouteCalls.
const MdlRouteCalls s_recorder = {Create, Stages, Program, Memory, Valid, Caps};

class MdlRoutes : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        IMdlTexInitialize();
        // The colours differ in their low byte, 0, 0x30, 0x60, 0x90 and 0xC0, so that the five
        // slots stand for five different textures.
        for (uint32_t i = 0; i < 5; ++i)
            s_tex[i] = GrBuildColorTexture(0xFF000000 | (i * 0x30));
        IMdlRouteSetCalls(&s_recorder);
        s_calls.clear();
        s_caps = 0;
        s_valid = true;
    }
    // The recorder and the variant are global state that would leak into other tests, so both are
    // put back. The textures are closed before the texture module and the base fixture shut down.
    void TearDown() override {
        IMdlRouteSetCalls(nullptr);
        ModelTexSetVariant(0);
        for (HGrTexture& t : s_tex)
            HandleClose(t);
        IMdlTexShutdown();
        TestContextClock::TearDown();
    }
    // Takes at most five ops, one for each slot of s_tex; missing flags count as 0. The last value
    // is 10 plus the layer number, so an expected string shows which layer a stage came from: 11
    // is layer 1, even where a route uses it twice.
    static MdlLayers Layers(std::vector<uint32_t> ops, std::vector<uint32_t> flags = {}) {
        MdlLayers l;
        for (size_t i = 0; i < ops.size(); ++i)
            l.Add(s_tex[i], ops[i], i < flags.size() ? flags[i] : 0, 0, (int32_t)(10 + i));
        return l;
    }
    // The one call a route made ("none" when it gave nothing).
    static std::string Only(HGrMaterial material) {
        // More than one call gives a count instead of the text, which then fails the comparison.
        // "none after ..." means a creation was recorded but the route returned nothing. Clearing
        // the log here lets several checks follow one another in one test.
        std::string s = s_calls.size() == 1 ? s_calls[0] : std::to_string(s_calls.size()) + " calls";
        if (!material)
            s = s_calls.empty() ? "none" : "none after " + s;
        HandleCloseSafe(material);
        s_calls.clear();
        return s;
    }
};

}  // namespace mdlroute_test

using namespace mdlroute_test;

// The route chosen depends on the capability bits, the number of layers and the variant. With
// 0x8000 and three layers, variant 1 picks the triple file while variant 0 falls back to the
// multi-pass route. A single layer gives nothing, with or without programs.
TEST_F(MdlRoutes, TheProgramRouteByCapabilityAndLayers) {
    struct Case {
        uint32_t caps;
        int32_t variant;
        std::vector<uint32_t> ops;
        uint32_t sort;
        bool translucent;
        uint32_t effect;
        const char* expected;
    };
    // In the multi-pass strings layer 1 opens the first pass and returns as the second stage of
    // each later pass. Three layers thus make 1 + 2 = 3 stages and four make 1 + 2 + 2 = 5. Sort
    // order 11 selects the blended form even when translucent is false: the first pass gets 7
    // instead of 0, and the file is blend2x rather than opaque2x.
    const Case cases[] = {
        // No programs: the multi-pass route, which never draws layer 0.
        {0, 0, {0, 13}, 2, false, 0, "stages [0:1] {603 t1 14/14 0 0 11} mf=5 s=2"},
        {0, 0, {0, 13}, 11, false, 0, "stages [7:1] {603 t1 14/14 0 0 11} mf=5 s=11"},
        {0, 0, {0}, 2, false, 0, "none"},
        {0, 0, {0, 13, 3}, 2, false, 0,
         "stages [0:1] [4:2] {c03 t1 13/14 0 0 11} {3 t2 0/16 80000 0 12} {2 t1 16/14 80000 0 11} mf=5 s=2"},
        {0, 1, {0, 13, 7}, 2, true, 1,
         "stages [7:1] [7:2] {c03 t1 14/14 0 0 11} {303 t2 13/21 80000 0 12} {2 t1 16/14 80000 0 11} mf=5 s=2"},
        {0, 0, {0, 13, 3, 7}, 2, false, 0,
         "stages [0:1] [4:2] [7:2] {c03 t1 13/14 0 0 11} {3 t2 0/16 80000 0 12} {2 t1 16/14 80000 0 11} "
         "{3 t3 0/21 80000 0 13} {2 t1 16/14 80000 0 11} mf=5 s=2"},
        // A fifth layer is dropped.
        {0, 0, {0, 13, 3, 7, 13}, 2, false, 0,
         "stages [0:1] [4:2] [7:2] {c03 t1 13/14 0 0 11} {3 t2 0/16 80000 0 12} {2 t1 16/14 80000 0 11} "
         "{3 t3 0/21 80000 0 13} {2 t1 16/14 80000 0 11} mf=5 s=2"},
        // Programs without the glow bit: the built-in material files.
        {0x8000, 0, {0, 13}, 2, false, 0, "file opaque t0 t1 mf=5"},
        {0x8000, 1, {0, 13}, 2, false, 0, "file opaque2x t0 t1 mf=5"},
        {0x8000, 0, {0, 13}, 2, true, 0, "file blend t0 t1 mf=5"},
        {0x8000, 1, {0, 13}, 11, false, 0, "file blend2x t0 t1 mf=5"},
        {0x8000, 1, {0, 13, 14}, 2, false, 0, "file triple t0 t1 t2 mf=5"},
        {0x8000, 0, {0, 13, 14}, 2, false, 0,
         "stages [0:1] [14:2] {c03 t1 13/14 0 0 11} {3 t2 0/16 80000 0 12} {2 t1 16/14 80000 0 11} mf=5 s=2"},
        // Programs with the glow bit: the glow program for two layers.
        {0x8200, 0, {0, 13}, 2, false, 0, "program glow t0 t1 blend=0 mf=1800005 s=2"},
        {0x8200, 0, {0, 13}, 15, true, 0, "program glow t0 t1 blend=7 mf=1800005 s=15"},
        {0x8200, 0, {0}, 2, false, 0, "none"},
    };
    // Capabilities and variant are set before the call, since the route chooses by them while it
    // runs. The 5 passed as material flags comes back as mf=5, or as mf=1800005 where the glow
    // program adds its own bits.
    for (const Case& c : cases) {
        s_caps = c.caps;
        ModelTexSetVariant(c.variant);
        EXPECT_EQ(c.expected, Only(IMdlMtlCreateProgram(Layers(c.ops), 5, c.sort, c.effect, c.translucent)))
            << "caps " << c.caps << " layers " << c.ops.size();
    }
}

// Each route is called directly, without the choice by capabilities, and is checked both for what
// it makes and for the layers it refuses. In the masking case flags 0x4005C come out as 4: the
// bits 0x40000, 0x40, 0x10 and 0x8 are dropped.
TEST_F(MdlRoutes, StageBlendAndTranslucentRoutes) {
    // Three layers whose middle one only applies its argument: two stages.
    EXPECT_EQ("stages [7:2] {621 t0 13/13 0 0 10} {1 t2 13/16 0 0 12} mf=5 s=11",
              Only(IMdlMtlCreateStages(Layers({0, 13, 13}, {0, 0x200022, 0}), 5, 2)));
    EXPECT_EQ("stages [7:2] {203 t0 0/13 0 0 10} {1 t1 14/16 0 0 11} mf=5 s=15",
              Only(IMdlMtlCreateStages(Layers({7, 14}), 5, 2)));
    EXPECT_EQ("stages [7:1] {221 t0 0/13 0 0 10} mf=5 s=15", Only(IMdlMtlCreateStages(Layers({0}), 5, 11)));
    // Flags are masked to what stages take.
    EXPECT_EQ("stages [7:1] {221 t0 0/13 4 0 10} mf=5 s=11",
              Only(IMdlMtlCreateStages(Layers({0}, {0x4005C}), 5, 2)));
    // Refused without a creation call: op 5 in the first layer, op 3 in the second, and five
    // layers.
    for (auto ops : {std::vector<uint32_t>{5, 13}, {0, 3}, {0, 13, 13, 13, 13}})
        EXPECT_EQ("none", Only(IMdlMtlCreateStages(Layers(ops), 5, 2))) << ops.size() << " layers";
    // A stage material the device cannot draw is closed.
    s_valid = false;
    // The text after "none after" shows that the material was created first and only then turned
    // down, because Valid answers false.
    EXPECT_EQ("none after stages [7:1] {221 t0 0/13 0 0 10} mf=5 s=11",
              Only(IMdlMtlCreateStages(Layers({0}), 5, 2)));
    s_valid = true;

    // The layers come out in reverse: t1 with value 11 is the first stage and t0 with value 10 the
    // second.
    EXPECT_EQ("stages [7:2] {c03 t1 13/0 0 0 11} {9 t0 19/0 0 0 10} mf=5 s=11",
              Only(IMdlMtlCreateBlend2(Layers({0, 5}, {0, 0x22}), 5, 2)));
    // The only difference from the accepted case is bit 0x2 in the second layer's flags, so the
    // route needs that bit.
    EXPECT_EQ("none", Only(IMdlMtlCreateBlend2(Layers({0, 5}, {0, 0x20}), 5, 2)));

    // Op 3 becomes 4 and 0x12 is added to each layer's flags: 0 gives 12 and 0x400 gives 412.
    EXPECT_EQ("layers t0:4/12/0/10 t1:4/412/0/11 mf=5 s=11",
              Only(IMdlMtlCreateTranslucent(Layers({3, 3}, {0, 0x400}), 5, 2)));
    EXPECT_EQ("layers t0:4/12/0/10 mf=5 s=15", Only(IMdlMtlCreateTranslucent(Layers({3}), 5, 11)));
    // Any one of the three low flag bits on the second layer is enough to refuse the whole
    // material.
    for (uint32_t bit : {1u, 2u, 4u})
        EXPECT_EQ("none", Only(IMdlMtlCreateTranslucent(Layers({3, 3}, {0, bit}), 5, 2))) << bit;
    EXPECT_EQ("none", Only(IMdlMtlCreateTranslucent(Layers({3, 0}), 5, 2)));

    // The variant rewrites layers with both argument bits and marks the material.
    ModelTexSetVariant(1);
    // Flags 0x26 hold both 0x2 and 0x4; the variant swaps 0x4 for 0x10, giving 0x32, and adds
    // 0x2000 to the material flags. Layer 0 has neither bit and stays as it is.
    EXPECT_EQ("layers t0:0/0/0/10 t1:13/32/0/11 mf=2005 s=2",
              Only(IMdlMtlCreateLayers(Layers({0, 13}, {0, 0x26}), 5, 2)));
    ModelTexSetVariant(0);
    EXPECT_EQ("layers t0:0/0/0/10 t1:13/26/0/11 mf=5 s=2",
              Only(IMdlMtlCreateLayers(Layers({0, 13}, {0, 0x26}), 5, 2)));

    // This explains the s= values above. Order 2 becomes 11, or 15 when the op is 1, 2, 7 or 8,
    // and order 11 becomes 15. So the {7, 14} stages asked for with 2 were made with 15.
    EXPECT_EQ(15u, IMdlMtlSortOrder(11, 0));
    for (uint32_t op : {1u, 2u, 7u, 8u})
        EXPECT_EQ(15u, IMdlMtlSortOrder(2, op));
    EXPECT_EQ(11u, IMdlMtlSortOrder(2, 0));
}

// Reads the shader tokens out of each built-in file, feeds them to the writers and expects the
// same file back. Since the tokens come from the file itself, the comparison proves everything
// around them, not the tokens. It is a plain TEST because no device or recorder is involved.
TEST(MdlRouteData, BuiltInFilesAreWhatTheWritersMakeOfThePrograms) {
    // The programs of each file: the first shader record of its DX9S chunk.
    struct File {
        uint32_t which, textures, sortCode;
        bool color;
    };
    // The opaque files differ from the blending ones in two ways: sort code 1 instead of 8, and no
    // model colour constant.
    const File files[] = {{MDL_BUILTIN_BLEND, 2, 8, true},
                          {MDL_BUILTIN_BLEND_VARIANT, 2, 8, true},
                          {MDL_BUILTIN_OPAQUE_BLEND, 2, 1, false},
                          {MDL_BUILTIN_OPAQUE_BLEND_VARIANT, 2, 1, false},
                          {MDL_BUILTIN_TRIPLE_BLEND, 3, 8, true}};
    for (const File& f : files) {
        MdlBuiltinBytes file = IMdlBuiltinMaterial(f.which);
        ASSERT_TRUE(file.data);
        ASSERT_EQ(nullptr, AmatCheckHeader(file.data, file.bytes));
        uint32_t shaders = AmatFindChunk(file.data, file.bytes, AMAT_CHUNK_SHADERS);
        ASSERT_NE(AMAT_NO_CHUNK, shaders);
        EXPECT_TRUE(AmatShadersAreValid(file.data, file.bytes, shaders));
        AmatMaterial grmt;
        ASSERT_TRUE(AmatReadMaterial(file.data, file.bytes, &grmt));
        EXPECT_EQ(f.textures, grmt.textureCount);
        // The shader record's tokens, through its self-relative offsets.
        const uint8_t* chunk = file.data + shaders;
        // An offset counts from the position where it is stored, not from the start of the chunk:
        // a value of 4 at chunk + 20 would put the table at chunk + 24. The table's first entry
        // and the token offset at record + 12 work the same way.
        const uint8_t* table = chunk + 20 + MdlRead32(chunk + 20);
        const uint8_t* record = table + MdlRead32(table);
        const uint8_t* tokens = record + 12 + MdlRead32(record + 12);
        // The count at record + 8 is in 32-bit words, hence the factor of 4 in the copy.
        std::vector<uint32_t> program(MdlRead32(record + 8));
        memcpy(program.data(), tokens, program.size() * 4);

        amatwriter::Material m;
        m.textureCount = (uint8_t)f.textures;
        m.sortCode = (uint8_t)f.sortCode;
        // The pieces must be appended in file order, header, material, layers and then shaders,
        // because the result is compared byte for byte.
        amatwriter::Bytes expected = amatwriter::Header();
        amatwriter::Chunk(expected, AMAT_CHUNK_MATERIAL, amatwriter::Grmt(m));
        std::vector<amatwriter::Layer> layers(f.textures);
        for (uint32_t i = 0; i < f.textures; ++i) {
            layers[i].code = i ? 13 : 0;
            layers[i].texture = (int32_t)i;
        }
        amatwriter::Chunk(expected, AMAT_CHUNK_LAYERS, amatwriter::Grsn(layers));
        dx9chunk::Chunk c;
        dx9chunk::Pass pass;
        // Sampler, pass entry and layer all carry the same number, so texture i is sampled through
        // sampler i and belongs to layer i.
        for (uint32_t i = 0; i < f.textures; ++i) {
            c.samplers.push_back({i, {0}});
            pass.samplers.push_back(i);
            pass.texGen.push_back(0);
            pass.texLayers.push_back(i);
        }
        dx9chunk::Shader shader{program, {}};
        // The shift binds tighter than the or, so the value is 0x10000: 0 in the low half and 1 in
        // the high half.
        if (f.color)
            shader.constants.push_back({"grModelColor", 0 | 1u << 16});
        c.shaders.push_back(shader);
        c.techniques.push_back({"high", 0x0101, 0x0101, {pass}});
        std::vector<uint8_t> dx9s = c.Build();
        expected.insert(expected.end(), dx9s.begin(), dx9s.end());
        // Vector equality includes the length, so extra or missing bytes at the end of the
        // built-in file fail as well.
        EXPECT_EQ(expected, std::vector<uint8_t>(file.data, file.data + file.bytes)) << "file " << f.which;
    }
}
