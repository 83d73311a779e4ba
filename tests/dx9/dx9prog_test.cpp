// Program materials on a live device: passes built from the game's own pixel
// and vertex programs as the core hands them over by id, their sampler and
// blend states, constants on the registers the programs name, sharing by
// content, programs the device must refuse, and one drawn through the whole
// core with its constants, and the capability bits the map's water reads.
#include "dx9golden.h"
#include "dx9harness.h"
#include "dx9probe.h"

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprog.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"

#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace dx9prog_test {

constexpr DdiId DEV = 5;

// vs_1_1: dcl_position v0; dcl_texcoord v1; dp4 oPos.x to .w with c0 to c3;
// mov oT0.xy, v1.xy; mov oD0, c4.
const std::vector<uint32_t> VS = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x80000005, 0x900F0001, 0x00000009,
    0xC0010000, 0x90E40000, 0xA0E40000, 0x00000009, 0xC0020000, 0x90E40000, 0xA0E40001, 0x00000009,
    0xC0040000, 0x90E40000, 0xA0E40002, 0x00000009, 0xC0080000, 0x90E40000, 0xA0E40003, 0x00000001,
    0xE0030000, 0x90540001, 0x00000001, 0xD00F0000, 0xA0E40004, 0x0000FFFF};
// ps_2_0: dcl t0.xy; dcl v0; dcl_2d s0; texld r0, t0, s0; mul r0, r0, v0;
// mul r0, r0, c5; mov oC0, r0.
const std::vector<uint32_t> PS = {
    0xFFFF0200, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F, 0x80000000, 0x900F0000,
    0x0200001F, 0x90000000, 0xA00F0800, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800,
    0x03000005, 0x800F0000, 0x80E40000, 0x90E40000, 0x03000005, 0x800F0000, 0x80E40000,
    0xA0E40005, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF};
// Registers c0 to c5 by name, shared by both programs.
const char* const NAMES[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                             "grWorldViewProjT3", "vxProgTint",        "vxProgScale"};

// The fake core: programs by id and program materials by id.
struct FakeProgram {
    std::vector<uint32_t> tokens;
    uint32_t bytes = 0;   // 0: all of the tokens
};
std::map<DdiId, FakeProgram> s_pixel, s_vertex;
struct FakeMaterial {
    std::vector<std::vector<DdiStageDef>> passes;
    uint32_t flags = 0x30000000;
};
std::map<DdiId, FakeMaterial> s_materials;

bool GetCode(std::map<DdiId, FakeProgram>& programs, DdiId id, uint32_t* bytes, const void** code, uint32_t* count,
             const char* const** names) {
    auto it = programs.find(id);
    if (it == programs.end())
        return false;
    *bytes = it->second.bytes ? it->second.bytes : (uint32_t)it->second.tokens.size() * 4;
    *code = it->second.tokens.data();
    *count = sizeof(NAMES) / sizeof(NAMES[0]);
    *names = NAMES;
    return true;
}
bool PixelCode(DdiId id, uint32_t* bytes, const void** code, uint32_t* count, const char* const** names) {
    return GetCode(s_pixel, id, bytes, code, count, names);
}
bool VertexCode(DdiId id, uint32_t* bytes, const void** code, uint32_t* count, const char* const** names) {
    return GetCode(s_vertex, id, bytes, code, count, names);
}
bool GetPass(DdiId id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, uint32_t* flags, bool* isLast) {
    auto it = s_materials.find(id);
    if (it == s_materials.end() || pass >= it->second.passes.size() ||
        it->second.passes[pass].size() > stageCounts[pass])
        return false;
    const std::vector<DdiStageDef>& defs = it->second.passes[pass];
    memcpy(stages, defs.data(), defs.size() * sizeof(DdiStageDef));
    stageCounts[pass] = (uint32_t)defs.size();
    *flags = it->second.flags;
    *isLast = pass + 1 == it->second.passes.size();
    return true;
}
bool NotBinary(DdiId) { return false; }
std::vector<float> s_deviceConstants;
void GetConstants(DdiId, uint32_t* count, const float** entries) {
    *count = (uint32_t)s_deviceConstants.size() / 4;
    *entries = s_deviceConstants.data();
}

DdiUpcallTable MakeUpcalls() {
    DdiUpcallTable table = *DxTestUpcalls();
    table.materialIsBinary = NotBinary;
    table.materialGetPass = GetPass;
    table.pixelProgramGetCode = PixelCode;
    table.vertexProgramGetCode = VertexCode;
    table.deviceGetShaderConstants = GetConstants;
    return table;
}
const DdiUpcallTable s_upcalls = MakeUpcalls();

// A program pass as the core writes it: one record per texture, then the
// pass end with the frame blend and the program ids.
std::vector<DdiStageDef> ProgramPass(uint32_t textures, int32_t frameBlend, int32_t pixel, int32_t vertex,
                                     uint32_t texFlags = 0, int32_t transform = -1) {
    std::vector<DdiStageDef> pass;
    for (uint32_t t = 0; t < textures; ++t)
        pass.push_back({3, 0, 16, texFlags, (int32_t)t, 0, transform, -1, -1});
    pass.push_back({0x7FFFFFFF, frameBlend, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, pixel, vertex});
    return pass;
}

DxStateProbe s_probe;
DxAdapter s_adapter;

class DxPrograms : public DxTest {
protected:
    static void TearDownTestSuite() {
        s_probe.Remove();
        DxTestDestroy(DEV);
    }
    void SetUp() override {
        DxTest::SetUp();
        s_pixel = {{1, {PS}}};
        s_vertex = {{2, {VS}}};
        s_materials.clear();
        s_deviceConstants.clear();
        context = IDxGetContext(DEV);
        if (!context) {
            ASSERT_EQ(DDI_OK, DxProbeMakeDevice(core, DEV, &s_upcalls));
            context = IDxGetContext(DEV);
            s_adapter = context->adapter;
            s_probe.Install(DEV);
        }
        IDxShaderReleaseAll(context);
        IDxShaderResetStates(context);
        context->adapter = s_adapter;
        // What the device offers, for the record (Wine's answer decides
        // which water techniques run).
        RecordProperty("ps_version", (int)(s_adapter.psVersion & 0xFFFF));
        RecordProperty("vs_version", (int)(s_adapter.vsVersion & 0xFFFF));
        if (!(s_adapter.psVersion & 0xFFFF) || (s_adapter.psVersion & 0xFFFF) < 0x0200)
            GTEST_SKIP() << "no pixel shader 2.0 on this device";
    }
    uint32_t Validate(DdiId material) {
        DxRecords records;
        records.Add<DdiCmdValidateMaterial>(DDI_CMD_VALIDATE_MATERIAL).shader = material;
        return records.Run(DEV);
    }
    void Release(DdiId material) {
        DxRecords records;
        auto& cmd = records.Add<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.type = DDI_ID_MATERIAL;
        cmd.id = material;
        records.Run(DEV);
    }
    uint32_t DataCount() { return DxShaderCacheDataCount(context->shaders->cache); }
    DxDeviceContext* context = nullptr;
};


TEST_F(DxPrograms, APassIsBuiltFromTheProgramsCodeAndBindsItsConstants) {
    // Two textures, the second through transform 1 projected; blend 7.
    s_materials[10].passes = {ProgramPass(2, 7, 1, 2)};
    s_materials[10].passes[0][1].texTransform = 1;
    s_materials[10].passes[0][1].texFlags = 0x800 | 0x800000 | 0x180;
    ASSERT_EQ(DDI_OK, Validate(10));
    EXPECT_EQ(2u, DataCount());   // one pixel and one vertex program

    s_probe.writes.clear();
    s_probe.calls.clear();
    bool last = false;
    DxPassOutputs out;
    ASSERT_TRUE(IDxShaderSelectPass(context, 10, 0, &last, &out));
    EXPECT_TRUE(last);
    EXPECT_EQ(1u, s_probe.calls["SetPixelShader"]);
    const std::string writes = s_probe.Joined();
    // The blend and its alpha test, and the clamp of the second sampler.
    for (const char* state : {"rs 27=1", "rs 19=5", "rs 20=6", "rs 15=1", "rs 25=7", "rs 24=1", "samp 1 1=3",
                              "samp 1 2=3"})
        EXPECT_NE(std::string::npos, writes.find(state)) << state << " in " << writes;
    EXPECT_EQ(std::string::npos, writes.find("samp 0 1=3")) << writes;
    EXPECT_EQ(2u, out.samplerCount);
    EXPECT_EQ(0u, out.samplerLayers[0]);
    EXPECT_EQ(1u, out.samplerLayers[1]);
    EXPECT_EQ(DX_NO_VALUE, out.texTransforms[0]);
    EXPECT_EQ(1u + 0x100, out.texTransforms[1]);
    EXPECT_EQ(0xC00u, out.passFlags & 0xC00);
    // The pixel program reads its scale from c5 by name: a material constant.
    const uint32_t scale = GrMatConstGetIndex("vxProgScale");
    bool found = false;
    for (uint32_t i = 0; i < out.psConstCount; ++i)
        found = found || (out.psConstMap[i].slot == DX_ENGINE_SLOTS + scale && (out.psConstMap[i].reg & 0xFFFF) == 5);
    EXPECT_TRUE(found);

    // The vertex program's rows go where the draw loads them; its tint
    // comes from the device's constants.
    const uint32_t tint = GrMatConstGetIndex("vxProgTint");
    s_deviceConstants.assign(4 * (tint + 1), 0.0f);
    for (int k = 0; k < 4; ++k)
        s_deviceConstants[4 * tint + k] = 0.25f * (float)(k + 1);
    uint32_t registers[DX_ENGINE_SLOTS];
    ASSERT_TRUE(IDxShaderBindVertexShader(context, 10, 0, 0, D3DFVF_XYZ | D3DFVF_TEX1, 0, 0, nullptr, 0, registers));
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(r | 1u << 16, registers[DX_SLOT_WORLD_VIEW_PROJ_ROW + r]);
    EXPECT_EQ(DX_NO_VALUE, registers[DX_SLOT_WORLD_VIEW_PROJ]);
    EXPECT_EQ(0.25f, context->shaders->vsConst[4][0]);
    EXPECT_EQ(1.0f, context->shaders->vsConst[4][3]);

    // A second material over the same programs shares them; they outlive
    // the first and go with the last.
    s_materials[11].passes = {ProgramPass(1, 0, 1, 2)};
    ASSERT_EQ(DDI_OK, Validate(11));
    EXPECT_EQ(2u, DataCount());
    Release(10);
    EXPECT_EQ(2u, DataCount());
    Release(11);
    EXPECT_EQ(0u, DataCount());
}

TEST_F(DxPrograms, APassWithoutVertexProgramGetsTheGeneratedOneAndTwoPassesBothBuild) {
    s_materials[12].passes = {ProgramPass(1, 0, 1, -1), ProgramPass(2, 3, 1, 2)};
    ASSERT_EQ(DDI_OK, Validate(12));
    DxShader* shader = IDxShaderGet(context, 12);
    ASSERT_EQ(2u, shader->PassCount());
    DxVertexInfo info;
    ASSERT_TRUE(shader->GetVertexInfo(0, &info));
    EXPECT_EQ(DX_NO_VALUE, info.dataId);
    EXPECT_EQ(1u, info.texGenCount);
    ASSERT_TRUE(shader->GetVertexInfo(1, &info));
    EXPECT_NE(DX_NO_VALUE, info.dataId);
    uint32_t registers[DX_ENGINE_SLOTS];
    EXPECT_TRUE(IDxShaderBindVertexShader(context, 12, 0, 0, D3DFVF_XYZ | D3DFVF_TEX1, 0, 0, nullptr, 0, registers));
    EXPECT_NE(DX_NO_VALUE, registers[DX_SLOT_WORLD_VIEW_PROJ]);   // the generated one's matrix
}

TEST_F(DxPrograms, ProgramsTheDeviceCannotTakeAreRefusedCleanly) {
    struct Case {
        const char* what;
        FakeProgram pixel, vertex;
        uint32_t psVersion;   // 0: the device's
    };
    std::vector<uint32_t> garbage = PS;
    garbage[10] = 0x0000FF42;   // an opcode no version has
    std::vector<uint32_t> unterminated(PS.begin(), PS.end() - 1);
    const Case cases[] = {
        {"bytes not whole tokens", {PS, 6}, {VS}, 0},
        {"an unknown instruction", {garbage}, {VS}, 0},
        {"no end token", {unterminated}, {VS}, 0},
        {"vertex code as the pixel program", {VS}, {VS}, 0},
        {"pixel code as the vertex program", {PS}, {PS}, 0},
        {"a version above the device's", {PS}, {VS}, 0xFFFF0104},
        {"only the version token", {{0xFFFF0200}}, {VS}, 0},
    };
    DdiId id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_pixel[1] = c.pixel;
        s_vertex[2] = c.vertex;
        context->adapter.psVersion = c.psVersion ? c.psVersion : s_adapter.psVersion;
        s_materials[id].passes = {ProgramPass(1, 0, 1, 2)};
        EXPECT_EQ(DDI_ERR_FAILED, Validate(id));
        bool last = false;
        DxPassOutputs out;
        EXPECT_FALSE(IDxShaderSelectPass(context, id, 0, &last, &out));
        EXPECT_EQ(0u, DataCount()) << "nothing kept of a refused material";
        ++id;
    }
    // A program id the core does not know, in the second pass.
    context->adapter = s_adapter;
    s_pixel[1] = {PS};
    s_vertex[2] = {VS};
    s_materials[id].passes = {ProgramPass(1, 0, 1, 2), ProgramPass(1, 0, 7, -1)};
    EXPECT_EQ(DDI_ERR_FAILED, Validate(id));
    EXPECT_EQ(0u, DataCount());
    // The same programs are taken again once they are sound.
    s_materials[++id].passes = {ProgramPass(1, 0, 1, 2)};
    EXPECT_EQ(DDI_OK, Validate(id));
}

// A 3.0 pixel program may read registers up to c223 (the record check lets
// them through): those past the cached copy still reach the device, and
// none past the version's last.
TEST_F(DxPrograms, PixelConstantsPastTheCachedOnesReachA3Device) {
    if ((s_adapter.psVersion & 0xFFFF) < 0x0300)
        GTEST_SKIP() << "no pixel shader 3.0 on this device";
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    s_probe.calls.clear();
    IDxSetPsConstant(context, 40, value);
    EXPECT_EQ(1u, s_probe.calls["SetPixelShaderConstantF"]);
    float back[4] = {};
    ASSERT_TRUE(SUCCEEDED(context->device->GetPixelShaderConstantF(40, back, 1)));
    EXPECT_EQ(0, memcmp(back, value, sizeof(back)));
    IDxSetPsConstant(context, 224, value);
    context->adapter.psVersion = 0xFFFF0200;
    IDxSetPsConstant(context, 40, value);
    EXPECT_EQ(1u, s_probe.calls["SetPixelShaderConstantF"]) << "past the version's registers";
}

// The whole road: program handles, a program material over a texture, a quad
// drawn through the core's command queue, and the pixel its constants give.
TEST(DxProgramDraw, AProgramMaterialDrawsWithItsConstants) {
    constexpr uint32_t W = 64, H = 64;
    HGrDevice device = DxWindowedDevice(W, H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    GrDeviceSetCurrent(device);
    // The water's program techniques ask for these two bits.
    const uint32_t caps = GrDeviceGetMetric(device, GR_METRIC_CAPS);
    EXPECT_EQ(0x8000u, caps & 0x8000) << "pixel programs";
    EXPECT_EQ(0x800000u, caps & 0x800000) << "vertex programs";

    const uint32_t count = sizeof(NAMES) / sizeof(NAMES[0]);
    HGrMaterialProgram ps = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, (uint32_t)PS.size() * 4, PS.data(), count, NAMES);
    HGrMaterialProgram vs =
        GrMaterialProgramCreate(GR_PROGRAM_VERTEX, (uint32_t)VS.size() * 4, VS.data(), count, NAMES);
    ASSERT_TRUE(ps && vs);
    HGrTexture white = GrBuildColorTexture(0xFFFFFFFF);
    const uint32_t textureCount = 1, texFlags = 0, frameBlend = 0;
    const int32_t texArray = 0, texTransform = -1;
    HGrMaterial material = GrMaterialCreateFromProgram(1, &ps, &vs, &textureCount, &white, &texFlags, &texArray,
                                                       &texTransform, &frameBlend, 0x80, 2);
    ASSERT_TRUE(material);
    EXPECT_TRUE(GrDeviceValidateMaterial(device, material));

    // Clip space straight through: identity world, view and projection.
    const float quad[4][5] = {{-1, -1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 0}, {1, 1, 0.5f, 1, 1}, {-1, 1, 0.5f, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, &quad[0][0], 6, indices, 0);
    ASSERT_TRUE(geoset);
    HGrGeometry geometry = (HGrGeometry)geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERT_TRUE(model);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelCaptureTransform(model);
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f}, scale[4] = {1.0f, 1.0f, 2.0f, 1.0f};
    GrDeviceSetConstant(device, GrMatConstGetIndex("vxProgTint"), tint);
    GrDeviceSetConstant(device, GrMatConstGetIndex("vxProgScale"), scale);

    std::vector<uint32_t> pixels(W * H);
    const uint32_t black = 0xFF000000;
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
    GrDeviceRenderModels(device, 1, &model, 0);
    ASSERT_TRUE(GrDeviceReadPixels(device, 0, W, H, pixels.data()));
    GrDeviceEndFrame(device);
    const uint32_t centre = pixels[(H / 2) * W + W / 2];
    auto within = [](uint32_t value, uint32_t want) { return value + 2 >= want && value <= want + 2; };
    EXPECT_TRUE(within(centre >> 16 & 0xFF, 255) && within(centre >> 8 & 0xFF, 128) && within(centre & 0xFF, 128))
        << std::hex << centre;

    HandleClose(model);
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(white);
    HandleClose(ps);
    HandleClose(vs);
    HandleClose(device);
}

}  // namespace dx9prog_test
