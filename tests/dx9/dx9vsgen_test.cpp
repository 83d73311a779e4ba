// The vertex shader generator: exact streams for the small cases, golden
// disassembly of a spread of keys, every key of a combinatorial table
// through our vs_1_1 rules and Wine's shader creation, and the reduction.
#include "dx9disasm.h"
#include "dx9harness.h"
#include "dx9probe.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9vsasm.h"
#include "engine/gr/dx9/dx9vsgen.h"

#include <algorithm>
#include <string.h>

namespace dx9vsgen_test {

// One run of the generator: its return value, the token stream, the constant map and the
// disassembly. Most cases match on text, so a change of register allocation in the generator shows
// up as a failed find with the whole listing printed.
struct Generated {
    std::vector<uint32_t> tokens;
    std::vector<DxConstPair> map;
    bool ok;
    std::string text;
};

// Runs Dx9ShaderGenerate and copies its arrays out. The disassembly is made whatever ok is, so a
// refused key must still leave tokens the disassembler can walk. matrixCount sizes the bone
// palette and matters to skinned formats.
Generated Gen(uint32_t lighting, uint32_t fvf, std::vector<uint32_t> texGen = {}, uint32_t matrixCount = 10) {
    TArray<uint32_t> tokens;
    TArray<DxConstPair> map;
    Generated g;
    g.ok = Dx9ShaderGenerate(&tokens, &map, lighting, fvf, (uint32_t)texGen.size(), texGen.data(), matrixCount);
    g.tokens.assign(tokens.begin(), tokens.end());
    g.map.assign(map.begin(), map.end());
    g.text = DxTestDisassemble(g.tokens);
    return g;
}

// Bits 6 and 7 of the lighting word choose the haze. Value 2 writes no oFog, which keeps fog
// instructions out of the listings; value 0 is the depth fog checked below.
constexpr uint32_t HAZE_NONE = 2 << 6;
// SKIN is a position format of its own and stands in place of XYZ; the two are not combined.
constexpr uint32_t XYZ = D3DFVF_XYZ, NORMAL = D3DFVF_NORMAL, TEX1 = D3DFVF_TEX1, SKIN = D3DFVF_XYZB1;

// Counts matches of a substring. The search resumes one character after each match, so overlapping
// matches would count too.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Finds where a constant slot was placed. The result packs the first register in the low 16 bits
// and the register count in the high 16: 53 | 36 << 16 means c53 to c88.
uint32_t Slot(const Generated& g, uint32_t slot) {
    for (const DxConstPair& pair : g.map)
        if (pair.slot == slot)
            return pair.reg;
    // The shader does not use the slot, so nothing needs loading for it. The unlit case below
    // relies on telling this apart from register 0.
    return DX_NO_VALUE;
}

}  // namespace dx9vsgen_test

using namespace dx9vsgen_test;

TEST(DxVsGen, TheUnlitShaderIsItsNineTokensAsTheAssemblerWritesThem) {
    Generated g = Gen(HAZE_NONE, XYZ);
    // In order: the vs_1_1 version, dcl with usage position and register v0, m4x4 with oPos, v0
    // and c0, then the end token. Any extra instruction or changed write mask breaks the
    // comparison.
    const std::vector<uint32_t> expected = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000014,
                                            0xC00F0000, 0x90E40000, 0xA0E40000, 0x0000FFFF};
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(expected, g.tokens);
    ASSERT_EQ(1u, g.map.size());
    EXPECT_EQ(5u, g.map[0].slot);
    // First register 0, count 4: m4x4 reads c0 to c3 although its token names only c0.
    EXPECT_EQ(0u | 4u << 16, g.map[0].reg);

    // A cross-check of the literal above against a real assembler. It comes last because the skip
    // ends the test, and the exact comparison has already run by then.
    std::vector<uint32_t> assembled;
    std::string errors;
    if (!DxTestAssemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n", &assembled, &errors))
        GTEST_SKIP() << "no shader assembler under this Wine: " << errors;
    EXPECT_EQ(expected, assembled);
}

TEST(DxVsGen, LayoutFactsOfSmallKeys) {
    // Literals: 0.0 then 1.0 share one def.
    Generated lit = Gen(HAZE_NONE | 0x100 | 1, XYZ | NORMAL);
    // The trailing space keeps the match to def instructions. Both literals sit in one register,
    // with the unused components filled with zeros.
    EXPECT_EQ(1u, Count(lit.text, "def "));
    EXPECT_NE(std::string::npos, lit.text.find("def c10, 0, 1, 0, 0\n")) << lit.text;

    // Skinned: the palette sits at 53 whatever else is used; 768, not 765.
    Generated skin = Gen(HAZE_NONE | 0x100 | 2, SKIN | NORMAL, {}, 12);
    // Twelve matrices of three registers each make 36, from c53 to c88.
    EXPECT_EQ(53u | 36u << 16, Slot(skin, DX_SLOT_BONES));
    EXPECT_NE(std::string::npos, skin.text.find("mul r0.x, v1.z, c")) << skin.text;
    // Each bone takes three registers, so the scale is 3 x 256. An index n that arrives as n / 255
    // becomes 3n + 3n / 255: for n = 11 about 33.13, which the move to a0 floors to 33. With 765 a
    // rounding error could fall just below 33 and select the wrong register.
    EXPECT_NE(std::string::npos, skin.text.find(", 768, ")) << skin.text;
    EXPECT_NE(std::string::npos, skin.text.find("mov a0.x, r0.x\n")) << skin.text;
    // The palette base is added in the operand, so a0.x holds only the offset within the palette;
    // m4x3 then reads three registers from there.
    EXPECT_NE(std::string::npos, skin.text.find("m4x3 r0.xyz, v0, c[a0.x + 53]")) << skin.text;

    // Depth fog: one mad into oFog after a dp4 into a temporary.
    Generated fog = Gen(0, XYZ);
    EXPECT_EQ(1u, Count(fog.text, "oFog"));
    // The fog value is c4.w - depth * c4.z. One search string spans both lines, so nothing may
    // come between them.
    EXPECT_NE(std::string::npos, fog.text.find("dp4 r0.z, v0, c7\nmad oFog.x, -r0.z, c4.z, c4.w\n")) << fog.text;

    // A tangent frame is expanded right after the declarations.
    Generated frame = Gen(HAZE_NONE, XYZ | D3DFVF_TANGENT_FRAME);
    // Each packed vector becomes v * c4.x + c4.y in a temporary. The string runs from the last
    // declaration to the m4x4, which pins the expansion before any code that could use the raw
    // inputs.
    EXPECT_NE(std::string::npos, frame.text.find("dcl_binormal v4\nmad r0.xyz, v3, c4.x, c4.y\n"
                                                 "mad r1.xyz, v4, c4.x, c4.y\nmad r2.xyz, v2, c4.x, c4.y\nm4x4"))
        << frame.text;

    // Two outputs of the world eye direction compute it once.
    Generated eye = Gen(HAZE_NONE, XYZ | NORMAL, {0x38, 0x38});
    // The first output leaves the direction in r1 and the second must reuse it, so nothing between
    // the two may overwrite r1.
    EXPECT_EQ(1u, Count(eye.text, "add r1.xyz, c"));
    EXPECT_EQ(1u, Count(eye.text, "mov oT0.xy, r1\n"));
    EXPECT_EQ(1u, Count(eye.text, "mov oT1.xy, r1\n"));
}

TEST(DxVsGen, LightingCases) {
    // diffuse, one directional light: ambient, one dp3, max and mad.
    Generated one = Gen(HAZE_NONE | 0x100 | 1, XYZ | NORMAL);
    // The low three bits of the lighting word are the number of directional lights. Each one shows
    // as a dp3 with a negated constant, and the reduction test counts lights by that same \",
    // -c\".
    EXPECT_EQ(1u, Count(one.text, "dp3 r2.x, r1, -c"));
    EXPECT_EQ(1u, Count(one.text, "max r2.x, r2.x, "));
    EXPECT_NE(std::string::npos, one.text.find("mov oD0.xyz, r0\nmov oD0.w, ")) << one.text;

    // Dual without diffuse: light 0 left out, oD1 is the ambient.
    Generated dual = Gen(HAZE_NONE | 0x200 | 1, XYZ | NORMAL);
    EXPECT_EQ(0u, Count(dual.text, ", -c")) << dual.text;
    EXPECT_EQ(0u, Count(dual.text, "oD0"));
    EXPECT_NE(std::string::npos, dual.text.find("mov oD1.xyz, ")) << dual.text;

    // Both, two lights: light 0 into oD0, negative dual light darkens it.
    Generated both = Gen(HAZE_NONE | 0x300 | 2, XYZ | NORMAL);
    EXPECT_NE(std::string::npos, both.text.find("min r")) << both.text;
    EXPECT_EQ(1u, Count(both.text, "add oD0, "));

    // Vertex colours are copied; no normals give white.
    Generated colour = Gen(HAZE_NONE | 0x300 | 3, XYZ | NORMAL | D3DFVF_DIFFUSE);
    // The vertex colour wins over the three directional lights the key asks for: both outputs are
    // plain copies and no dp3 is left.
    EXPECT_NE(std::string::npos, colour.text.find("mov oD0, v5\nmov oD1, v5\n")) << colour.text;
    EXPECT_EQ(0u, Count(colour.text, "dp3"));
    Generated white = Gen(HAZE_NONE | 0x100 | 3, XYZ);
    EXPECT_NE(std::string::npos, white.text.find("mov oD0, c4.x\n")) << white.text;
    // An unlit draw loads no light constants: with normals its diffuse is
    // white all the same, never the ambient register's stale value.
    Generated unlit = Gen(HAZE_NONE | 0x100 | DX_LIGHT_UNLIT, XYZ | NORMAL);
    EXPECT_EQ(DX_NO_VALUE, Slot(unlit, DX_SLOT_LIGHT_AMBIENT)) << unlit.text;
    EXPECT_NE(std::string::npos, unlit.text.find("mov oD0, c")) << unlit.text;
    // The counterpart: the same key without DX_LIGHT_UNLIT and with no lights still maps the
    // ambient slot, so it is the flag and not the light count that drops it.
    EXPECT_NE(DX_NO_VALUE, Slot(Gen(HAZE_NONE | 0x100, XYZ | NORMAL), DX_SLOT_LIGHT_AMBIENT));

    // A point light stops strictly at its range.
    Generated point = Gen(HAZE_NONE | 0x100 | 1 << 3, XYZ | NORMAL);
    // slt gives 1 only while its first operand is less than the second, so equality gives 0. There
    // is one slt per point light, which the reduction test uses to count them.
    EXPECT_EQ(1u, Count(point.text, "slt "));
}

TEST(DxVsGen, TextureCoordinateCases) {
    Generated plain = Gen(HAZE_NONE, XYZ | TEX1, {0});
    EXPECT_NE(std::string::npos, plain.text.find("mov oT0.xy, v7\n"));
    Generated missing = Gen(HAZE_NONE, XYZ, {0});
    // The format has no texture coordinates, so v7 is not declared and reading it would be
    // refused; a constant is written instead.
    EXPECT_NE(std::string::npos, missing.text.find("mov oT0.xy, c4.x\n")) << missing.text;

    // The two words differ only in 0x200, which makes the output write three components instead of
    // two.
    Generated reflect3 = Gen(HAZE_NONE, XYZ | NORMAL, {0x2228});
    EXPECT_NE(std::string::npos, reflect3.text.find("mov oT0.xyz, ")) << reflect3.text;
    Generated reflect2 = Gen(HAZE_NONE, XYZ | NORMAL, {0x2028});
    EXPECT_NE(std::string::npos, reflect2.text.find("mov oT0.xy, ")) << reflect2.text;

    Generated normal3 = Gen(HAZE_NONE, XYZ | NORMAL, {0x2B | 0x200});
    EXPECT_NE(std::string::npos, normal3.text.find("mov oT0.xyz, r0\n")) << normal3.text;

    Generated sphere = Gen(HAZE_NONE, XYZ | NORMAL, {0x400 | 0x2B});
    // With k = c7.x the result is k + k * x and k - k * y, so y is flipped. For k = 0.5, x = -1
    // gives 0 and y = -1 gives 1.
    EXPECT_NE(std::string::npos, sphere.text.find("mad r1.x, r0.x, c7.x, c7.x\nmad r1.y, -r0.y, c7.x, c7.x\n"
                                                  "mov oT0.xy, r1\n"))
        << sphere.text;

    // Two empty entries come first, so the matrix belongs to the third output: slot 41 must be the
    // last pair mapped and the result must go to oT2.
    Generated matrix = Gen(HAZE_NONE, XYZ | TEX1, {DX_NO_VALUE, DX_NO_VALUE, 0 | 0x8000});
    EXPECT_EQ(41u, matrix.map.back().slot);
    EXPECT_NE(std::string::npos, matrix.text.find("mov oT2.xy, ")) << matrix.text;

    Generated colour = Gen(HAZE_NONE, XYZ | TEX1, {0 | 0x20000, 0});
    EXPECT_NE(std::string::npos, colour.text.find("mad oD0, v7, ")) << colour.text;
    EXPECT_NE(std::string::npos, colour.text.find("mov oT0.xy, v7\n")) << colour.text;

    Generated empty = Gen(HAZE_NONE, XYZ | TEX1, {DX_NO_VALUE, 0});
    // An empty entry still uses up its output: oT0 gets a constant and the entry after it lands in
    // oT1, so list positions and output numbers stay in step.
    EXPECT_NE(std::string::npos, empty.text.find("mov oT0.xy, c4.x\nmov oT1.xy, v7\n")) << empty.text;

    Generated depth = Gen(HAZE_NONE, XYZ, {13});
    // Output registers cannot be read back, so the position is kept in r0 and copied to oPos; the
    // depth is then z times 1 / w from r0.
    EXPECT_NE(std::string::npos, depth.text.find("m4x4 r0, v0, c0\nmov oPos, r0\n")) << depth.text;
    EXPECT_NE(std::string::npos, depth.text.find("rcp r1.y, r0.w\nmul r1.x, r0.z, r1.y\n")) << depth.text;

    // Sources 14 and 15 and an unhandled combination write zeros and are
    // refused or logged, never asserted: the words come from material files.
    EXPECT_FALSE(Gen(HAZE_NONE, XYZ, {14}).ok);
    Generated unhandled = Gen(HAZE_NONE, XYZ | NORMAL, {0x28 | 0x10 * 0 | 8});
    EXPECT_TRUE(unhandled.ok);
}

#include "vsgen_golden.inc"

// Joins the listings of all keys into one text and compares it whole. After an intended change of
// the generator, a run with VX_PRINT_GOLDEN set prints the text that s_vsgenGolden has to equal.
TEST(DxVsGen, GoldenDisassembly) {
    struct Key {
        uint32_t lighting, fvf;
        std::vector<uint32_t> texGen;
    };
    // The order is part of the golden text, so a key inserted or moved here changes the expected
    // string as well.
    const Key keys[] = {
        {HAZE_NONE, XYZ, {}},
        {0, XYZ | TEX1, {0}},
        {1 << 6, XYZ | NORMAL | TEX1, {0}},
        {HAZE_NONE | 0x100 | 1, XYZ | NORMAL, {}},
        {HAZE_NONE | 0x100 | 2 | 1 << 3, XYZ | NORMAL | TEX1, {0}},
        {HAZE_NONE | 0x300 | 2, XYZ | NORMAL, {}},
        {HAZE_NONE | 0x100 | 0x400 | 1, XYZ | NORMAL, {}},
        {HAZE_NONE | 0x100 | 0x800 | 0x1000 | 1, XYZ | NORMAL, {}},
        {0x100 | 1, SKIN | NORMAL | TEX1, {0}},
        {HAZE_NONE, XYZ | NORMAL, {0x2028}},
        {HAZE_NONE, XYZ | NORMAL, {0x2B | 0x400}},
        {HAZE_NONE, XYZ | TEX1, {0 | 0x8000, 0x2C | 0x10000 | 0x100}},
        {HAZE_NONE, XYZ | D3DFVF_TANGENT_FRAME | TEX1, {0x18, 0x19 | 0x200, 0x1A}},
        {HAZE_NONE, XYZ, {13}},
        {HAZE_NONE, XYZ | TEX1, {0 | 0x20000 | 0x40000, DX_NO_VALUE, 0}},
    };
    std::string all;
    for (const Key& key : keys) {
        Generated g = Gen(key.lighting, key.fvf, key.texGen);
        char head[64];
        // The heading names the key in front of its listing, so a difference can be traced to it.
        // The matrix count is not shown because all keys use the default of 10.
        snprintf(head, sizeof(head), "; key 0x%x 0x%x", key.lighting, key.fvf);
        all += head;
        for (uint32_t word : key.texGen) {
            snprintf(head, sizeof(head), " 0x%x", word);
            all += head;
        }
        all += "\n" + g.text;
    }
    if (getenv("VX_PRINT_GOLDEN"))
        printf("%s", all.c_str());
    EXPECT_EQ(std::string(s_vsgenGolden), all);
}

// The tests share device 1: SetUp asks for it before each test and it is destroyed once after the
// last. A test that alters the device's behaviour must therefore undo it.
class DxVsGenDevice : public DxTest {
protected:
    static void TearDownTestSuite() { DxTestDestroy(1); }
    void SetUp() override {
        DxTest::SetUp();
        ASSERT_EQ(DDI_OK, DxTestShareWindowed(1));
        ASSERT_EQ(DDI_OK, DxTestClear(1, 0));
    }
};

// Runs 4 x 4 x 3 x 8 x 5 x 5 = 9600 keys. Each must pass the rule check and be created by Wine, or
// be one of the keys that are allowed to exceed the limits.
TEST_F(DxVsGenDevice, EveryKeyOfTheTableMeetsVs11AndWineCreatesIt) {
    DxDeviceContext* context = IDxGetContext(1);
    ASSERT_TRUE(context && context->device);
    // Each light count has three bits in the lighting word, so 7 is the largest it can hold.
    const uint32_t counts[] = {0, 1, 3, 7};
    const uint32_t flags[] = {0, 0x100, 0x200, 0x300, 0x500, 0x900, 0x1300, 0x1F00};
    const uint32_t formats[] = {XYZ, XYZ | NORMAL | TEX1, SKIN | NORMAL | D3DFVF_TEX2, XYZ | D3DFVF_DIFFUSE | TEX1,
                                XYZ | D3DFVF_TANGENT_FRAME | TEX1};
    // The check below exempts the last list by its index 4, so a list added or moved here must
    // keep that index right.
    const std::vector<uint32_t> lists[] = {{},
                                           {0, 1},
                                           {0x2028 | 0x200, 0x2B},
                                           {0x2C | 0x10000, 0x400 | 0x2B, 0 | 0x8000},
                                           {13, 0x18, 0x19, 0x3A, DX_NO_VALUE, 0x20000 | 0x40000}};
    unsigned total = 0, refusedByRules = 0;
    for (uint32_t nd : counts)
        for (uint32_t np : counts)
            for (uint32_t haze = 0; haze < 3; ++haze)
                for (uint32_t f : flags)
                    for (uint32_t fvf : formats)
                        for (size_t l = 0; l < sizeof(lists) / sizeof(lists[0]); ++l) {
                            const std::vector<uint32_t>& list = lists[l];
                            // The fields do not overlap: directional lights in bits 0 to 2, point
                            // lights in 3 to 5, haze in 6 and 7, flags from 0x100 up. Flags 0x100,
                            // haze 2, one point and three directional lights give 0x18B.
                            uint32_t lighting = f | haze << 6 | np << 3 | nd;
                            // Uses the device's own bone limit instead of the default 10, so
                            // skinned keys are tested with the palette size that has to fit its
                            // constants.
                            Generated g = Gen(lighting, fvf, list, context->maxBones);
                            ++total;
                            // Returns null for a stream that keeps the rules, otherwise the reason
                            // as text.
                            const char* why =
                                DxShaderCheck(g.tokens.data(), (uint32_t)g.tokens.size(), context->adapter.vsConstants);
                            if (!g.ok || why) {
                                // Only many lights (which the cache reduces) or the five
                                // generated outputs of the last list may break the limits.
                                EXPECT_TRUE(nd + np >= 3 || l == 4) << std::hex << lighting << " " << fvf << ": " << why;
                                ++refusedByRules;
                                continue;
                            }
                            IDirect3DVertexShader9* shader = nullptr;
                            HRESULT hr = context->device->CreateVertexShader((const DWORD*)g.tokens.data(), &shader);
                            ASSERT_TRUE(SUCCEEDED(hr) && shader) << std::hex << lighting << " " << fvf << "\n" << g.text;
                            // Released at once, so thousands of shaders do not pile up on the
                            // shared device.
                            shader->Release();
                        }
    printf("[vsgen table] %u keys, %u beyond vs_1_1's limits before reduction\n", total, refusedByRules);
    // Keeps the table meaningful: a generator that broke the limits for half of the keys or more
    // would fail here even if each refusal were excused above.
    EXPECT_LT(refusedByRules, total / 2);
}

TEST_F(DxVsGenDevice, ARefusedShaderIsReducedPointLightsFirstThenDirectionalThenHaze) {
    DxDeviceContext* context = IDxGetContext(1);
    ASSERT_TRUE(context && context->shaders && context->shaders->cache);
    DxStateProbe probe;
    ASSERT_TRUE(probe.Install(1));
    // Every creation now fails while the probe records the tokens, so the cache has to walk its
    // whole chain of reductions instead of stopping at the first shader accepted.
    probe.failVertexShaders = true;
    const DxConstPair* map;
    uint32_t mapCount;
    // Works out to 0x11A: diffuse, depth fog, three point lights and two directional lights.
    uint32_t lighting = 0x100 | 0 << 6 | 3 << 3 | 2;
    EXPECT_FALSE(DxShaderCacheGetVertexShader(context->shaders->cache, DX_NO_VALUE, lighting, XYZ | NORMAL, 0, nullptr,
                                              context->maxBones, &map, &mapCount));
    std::vector<std::string> seen;
    // Boils each attempt down to its light counts and fog, so the order of reductions is checked
    // without pinning registers.
    for (const auto& tokens : probe.vertexShaders) {
        std::string text = DxTestDisassemble(tokens);
        char line[32];
        snprintf(line, sizeof(line), "%zu point %zu dir %s", Count(text, "slt "), Count(text, ", -c"),
                 Count(text, "oFog") ? "fog" : "clear");
        seen.push_back(line);
    }
    // Seven attempts: the full key, three without one more point light each, two without one more
    // directional light each, and one without fog.
    const std::vector<std::string> expected = {"3 point 2 dir fog", "2 point 2 dir fog", "1 point 2 dir fog",
                                               "0 point 2 dir fog", "0 point 1 dir fog", "0 point 0 dir fog",
                                               "0 point 0 dir clear"};
    EXPECT_EQ(expected, seen);
    // The entry keeps the key it was asked for: a second request is a hit.
    size_t attempts = probe.vertexShaders.size();
    DxShaderCacheGetVertexShader(context->shaders->cache, DX_NO_VALUE, lighting, XYZ | NORMAL, 0, nullptr,
                                 context->maxBones, &map, &mapCount);
    // No new creation was tried, so the failed result is cached too and a draw that repeats the
    // key does not walk the chain again.
    EXPECT_EQ(attempts, probe.vertexShaders.size());
    // The device is shared with the other tests, whose shader creations would go on failing with
    // the probe installed.
    probe.Remove();
}

TEST(DxVsAsm, TheWalkRefusesStreamsThatBreakTheirRules) {
    const uint32_t DCL_V0[] = {0x1F, 0x80000000, 0x900F0000};
    const uint32_t DCL_V2[] = {0x1F, 0x80000003, 0x900F0002};
    struct Case {
        const char* what;
        std::vector<uint32_t> body;   // after the version token and dcl v0
        const char* reason;
        uint32_t version = DX_VS_1_1;
    };
    // m4x4 takes four instruction slots, so 33 of them make 132; 32 would be exactly the 128
    // allowed.
    std::vector<uint32_t> manySlots;
    for (int i = 0; i < 33; ++i)
        manySlots.insert(manySlots.end(), {DXOP_M4x4, 0x800F0000, 0x90E40000, 0xA0E40000});
    manySlots.push_back(DX_END_TOKEN);
    // v2 is declared first, so the add is refused for reading two different inputs and not for an
    // undeclared one.
    std::vector<uint32_t> twoInputs(DCL_V2, DCL_V2 + 3);
    twoInputs.insert(twoInputs.end(), {DXOP_ADD, 0x800F0000, 0x90E40000, 0x90E40002, DX_END_TOKEN});
    // Each bad stream breaks one rule, so the reason tells which check fired. 0xA0E40100 is c256,
    // the first register past the 256 given to the check, and 0xA0E42100 is the same with relative
    // addressing. 0x0005FFFE claims five comment words where three tokens follow. From vs_2_0 on,
    // an instruction carries its parameter count in bits 24 to 27, so 0x02000001 is a mov with
    // two.
    const Case cases[] = {
        {"good", {DXOP_M4x4, 0xC00F0000, 0x90E40000, 0xA0E40000, DX_END_TOKEN}, nullptr},
        {"one constant twice", {DXOP_MAD, 0x800F0000, 0xA0AA0004, 0xA0FF0004, 0x90E40000, DX_END_TOKEN}, nullptr},
        {"two constants", {DXOP_ADD, 0x800F0000, 0xA0E40000, 0xA0E40001, DX_END_TOKEN},
         "two constant registers in one instruction"},
        {"two inputs", twoInputs, "two input registers in one instruction"},
        {"thirteenth temporary", {DXOP_MOV, 0x800F000C, 0x90E40000, DX_END_TOKEN}, "register out of range"},
        {"undeclared input", {DXOP_MOV, 0x800F0000, 0x90E40001, DX_END_TOKEN},
         "input register read before its declaration"},
        {"constant past the device", {DXOP_MOV, 0x800F0000, 0xA0E40100, DX_END_TOKEN}, "register out of range"},
        {"relative past the device", {DXOP_MOV, 0x800F0000, 0xA0E42100, DX_END_TOKEN}, "register out of range"},
        {"comment past the end", {0x0005FFFE, 1, 2, DX_END_TOKEN}, "comment past the end"},
        {"comment skipped", {0x0002FFFE, 0x80000000, 0x7, DX_END_TOKEN}, nullptr},
        {"unknown opcode", {0x70, 0x800F0000, DX_END_TOKEN}, "unknown opcode"},
        {"wrong parameter count", {DXOP_ADD, 0x800F0000, 0x90E40000, DX_END_TOKEN}, "wrong parameter count"},
        // vs_1_x runs absorb a stray parameter into the instruction before it
        // (refused by its count); lengths make it stand out.
        {"parameter first", {0x800F0000, DX_END_TOKEN}, "parameter token where an instruction belongs", 0xFFFE0200},
        {"parameter absorbed", {0x800F0000, DX_END_TOKEN}, "declaration of a non-input register"},
        {"no end", {DXOP_MOV, 0x800F0000, 0x90E40000}, "no end token"},
        {"129 slots", manySlots, "more than 128 instruction slots"},
        {"pixel relative", {DXOP_MOV, 0x800F0000, 0xA0E42000, DX_END_TOKEN}, "relative addressing not allowed here",
         0xFFFF0101},
        {"vs_2_0 lengths", {0x02000001, 0x800F0000, 0xA0E40000, DX_END_TOKEN}, nullptr, 0xFFFE0200},
        {"vs_2_0 length past the end", {0x07000001, 0x800F0000, 0xA0E40000, DX_END_TOKEN}, "instruction past the end",
         0xFFFE0200},
        {"unknown version", {DX_END_TOKEN}, "unknown version token", 0xFFFE0400},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> tokens = {c.version};
        // Only vs_1_1 streams get the declaration of v0; other versions start with the body
        // itself. That is why a stray parameter directly after it is taken as part of the dcl and
        // reported as a declaration of r0.
        if (c.version == DX_VS_1_1)
            tokens.insert(tokens.end(), DCL_V0, DCL_V0 + 3);
        tokens.insert(tokens.end(), c.body.begin(), c.body.end());
        const char* why = DxShaderCheck(tokens.data(), (uint32_t)tokens.size(), 256);
        if (c.reason) {
            EXPECT_STREQ(c.reason, why) << c.what;
        } else {
            EXPECT_EQ(nullptr, why) << c.what << ": " << why;
        }
    }
}
