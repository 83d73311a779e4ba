// Shader objects on a live device: state lists and their tracking, stage
// shaders from the core's pass descriptions, precompiled shaders from DX9S
// chunks with the shader cache, constant binding, and hostile chunks.
#include "dx9chunk.h"
#include "dx9disasm.h"
#include "dx9harness.h"
#include "dx9probe.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grstage.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string.h>

namespace dx9shader_test {

// One id serves the whole suite: Make creates the device under it and later tests find the same
// device again. The validation test uses 9 as an id that has no device.
constexpr DdiId DEV = 2;

// The fake core's materials: a chunk, or a list of pass descriptions by room.
struct FakeMaterial {
    // A non-empty chunk is what makes IsBinary answer true. A material may carry both a chunk and
    // passes, in which case the passes describe the stage shader used when no technique fits.
    std::vector<uint8_t> chunk;
    uint32_t flags = 0;
    std::vector<int32_t> layerMap;
    // Passes: each answers with stages for the room it is given.
    std::vector<std::function<std::vector<DdiStageDef>(uint32_t room)>> passes;
};
// GetBinary hands out raw pointers into these entries. A std::map keeps its elements in place
// while others are added, so adding a material leaves earlier pointers good, but reassigning a
// chunk or layerMap does not.
std::map<DdiId, FakeMaterial> s_materials;
// The room offered in each GetPass call, in call order, so a test can check how a pass was
// negotiated.
std::vector<uint32_t> s_rooms;
std::vector<DdiId> s_loaded;

bool IsBinary(DdiId id) {
    auto it = s_materials.find(id);
    return it != s_materials.end() && !it->second.chunk.empty();
}
// Answers null for an unknown material or another chunk id and leaves the outputs untouched. The
// count given is that of the layer map, not of the chunk, whose size goes to bytesLeft.
const uint8_t* GetBinary(DdiId id, uint32_t chunkId, uint32_t* bytesLeft, uint32_t* flags, uint32_t* count,
                         const int32_t** map) {
    auto it = s_materials.find(id);
    if (it == s_materials.end() || chunkId != AMAT_CHUNK_SHADERS)
        return nullptr;
    *bytesLeft = (uint32_t)it->second.chunk.size();
    *flags = it->second.flags;
    *count = (uint32_t)it->second.layerMap.size();
    *map = it->second.layerMap.data();
    return it->second.chunk.data();
}
// stageCounts[pass] works both ways: it comes in as the room in stages and goes out as the number
// filled in. On failure it keeps the room it came with, and stages, flags and isLast are not
// written.
bool GetPass(DdiId id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, uint32_t* flags, bool* isLast) {
    auto it = s_materials.find(id);
    // Recorded before any check, so refused requests show up in s_rooms too.
    s_rooms.push_back(stageCounts[pass]);
    if (it == s_materials.end() || pass >= it->second.passes.size())
        return false;
    std::vector<DdiStageDef> defs = it->second.passes[pass](stageCounts[pass]);
    // Must come before the copy, since stages holds no more than the room offered. With room for
    // 2, an answer of 3 stages is refused, not cut short.
    if (defs.size() > stageCounts[pass])
        return false;
    memcpy(stages, defs.data(), defs.size() * sizeof(DdiStageDef));
    stageCounts[pass] = (uint32_t)defs.size();
    *flags = it->second.flags;
    *isLast = pass + 1 == it->second.passes.size();
    return true;
}
void SetLoaded(DdiId, uint32_t type, DdiId id) {
    if (type == DDI_ID_MATERIAL)
        s_loaded.push_back(id);
}
std::vector<float> s_deviceConstants;
// Counts constants of four floats, not floats: 8 floats give a count of 2. The pointer is good
// until the vector next changes size.
void GetConstants(DdiId, uint32_t* count, const float** entries) {
    *count = (uint32_t)s_deviceConstants.size() / 4;
    *entries = s_deviceConstants.data();
}

// Starts from the harness's table, so calls not replaced here behave as in the other tests; only
// the five that answer for materials, loading and device constants are swapped.
DdiUpcallTable MakeUpcalls() {
    DdiUpcallTable table = *DxTestUpcalls();
    table.materialIsBinary = IsBinary;
    table.materialGetBinary = GetBinary;
    table.materialGetPass = GetPass;
    table.idSetLoaded = SetLoaded;
    table.deviceGetShaderConstants = GetConstants;
    return table;
}
// Kept at namespace scope because the device is made with its address and outlives the single test
// that made it.
const DdiUpcallTable s_upcalls = MakeUpcalls();

// The parameters are ordered for short calls, not as the structure is: args comes first in
// DdiStageDef, and texFlags comes before layer. Keep the initializer in step with the structure if
// either changes.
DdiStageDef Stage(int32_t colorOp, int32_t alphaOp, uint32_t args, int32_t layer = 0, uint32_t texFlags = 0,
                  int32_t texArray = 0, int32_t transform = -1) {
    return {args, colorOp, alphaOp, texFlags, layer, texArray, transform, -1, -1};
}
// The frame-buffer stage that closes a pass. It has no layer (-1), and its operation sits in the
// field that holds the colour operation of a texture stage.
DdiStageDef Buffer(int32_t op, uint32_t texFlags = 0) { return {0, op, 0, texFlags, -1, 0, -1, -1, -1}; }
// A single-layer opaque pass: modulate texture by current, select texture alpha.
std::vector<DdiStageDef> Opaque(uint32_t) { return {Stage(13, 0, 0x1 | 0x2), Buffer(0)}; }

// One device for the whole suite (making one takes seconds under Wine);
// every test starts from no shaders, reset states and the adapter as found.
DxStateProbe s_probe;
// Copied when the device is made, before a test can lower its limits. SetUp puts it back, so
// changes to caps, versions or compatFlags do not leak into the next test.
DxAdapter s_adapter;

class DxShaders : public DxTest {
protected:
    // The probe was installed on the device, so it is removed while the device still exists.
    static void TearDownTestSuite() {
        s_probe.Remove();
        DxTestDestroy(DEV);
    }
    void SetUp() override {
        DxTest::SetUp();
        s_materials.clear();
        s_rooms.clear();
        s_loaded.clear();
        s_deviceConstants.clear();
        // Before the first Make there is no context and nothing to undo. Afterwards the shaders
        // made by the previous test must go, because tests reuse the same material ids for
        // different materials.
        if (DxDeviceContext* context = IDxGetContext(DEV)) {
            IDxShaderReleaseAll(context);
            IDxShaderResetStates(context);
            context->adapter = s_adapter;
        }
    }
    // Makes the device on the first call and returns the existing one later. Null means that no
    // device could be made, so callers assert on the result.
    DxDeviceContext* Make() {
        DxDeviceContext* context = IDxGetContext(DEV);
        if (!context) {
            if (DxProbeMakeDevice(core, DEV, &s_upcalls) != DDI_OK)
                return nullptr;
            context = IDxGetContext(DEV);
            s_adapter = context->adapter;
            s_probe.Install(DEV);
        }
        // The tests store their settings under GR_MODE_WINDOWED, so the core has to be in that
        // mode for them to count.
        core->mode = GR_MODE_WINDOWED;
        s_probe.writes.clear();
        return context;
    }
    // Sends a real validate command through the record runner, so the result is what a caller of
    // the back end gets, including the answer for a device id that does not exist.
    uint32_t Validate(DdiId material, DdiId device = DEV) {
        DxRecords records;
        records.Add<DdiCmdValidateMaterial>(DDI_CMD_VALIDATE_MATERIAL).shader = material;
        return records.Run(device);
    }
    void Release(DdiId material) {
        DxRecords records;
        auto& cmd = records.Add<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.type = DDI_ID_MATERIAL;
        cmd.id = material;
        records.Run(DEV);
    }
    // The state writes of applying pass 0 of a material.
    std::string ApplyWrites(DxDeviceContext* context, DdiId material, DxPassOutputs* out = nullptr) {
        // Drops earlier writes so that the returned string covers this one selection. What appears
        // still depends on the states already tracked: a value already set is not written again.
        probe.writes.clear();
        bool last;
        DxPassOutputs outputs;
        // EXPECT, not ASSERT, because the fatal form returns without a value and cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(IDxShaderSelectPass(context, material, 0, &last, &outputs));
        if (out)
            *out = outputs;
        return probe.Joined();
    }
    DxStateProbe& probe = s_probe;
};

}  // namespace dx9shader_test

using namespace dx9shader_test;

TEST_F(DxShaders, StateListsWriteOnlyWhatChanges) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    // Two leading mask words, then a value for each set bit in ascending order of state. Here
    // 19=5, 20=6 and 27=1, so the length is 2 + 3 = 5 words.
    const uint32_t blend[] = {1u << 19 | 1u << 20 | 1u << 27, 0, 5, 6, 1};
    const uint32_t enableOnly[] = {1u << 27, 0, 1};
    IDxShaderApplyRenderStates(context, 5, blend);
    probe.writes.clear();
    // States 19 and 20 are absent from this list, so they return to their defaults, D3DBLEND_ONE
    // (2) and D3DBLEND_ZERO (1). State 27 is already 1 and is not written.
    IDxShaderApplyRenderStates(context, 3, enableOnly);
    EXPECT_EQ("rs 19=2;rs 20=1", probe.Joined());
    probe.writes.clear();
    IDxShaderApplyRenderStates(context, 3, enableOnly);
    EXPECT_EQ("", probe.Joined());

    // A single state set back to its default loses its mark.
    IDxShaderSetRenderState(context, D3DRS_CULLMODE, D3DCULL_NONE);
    IDxShaderSetRenderState(context, D3DRS_CULLMODE, D3DCULL_CCW);
    // The repeated value is filtered out, which is why three calls give two writes.
    IDxShaderSetRenderState(context, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ("rs 22=1;rs 22=3", probe.Joined());
    probe.writes.clear();
    // Culling is absent from the list but already back at its default of 3, so there is nothing to
    // restore.
    IDxShaderApplyRenderStates(context, 3, enableOnly);
    EXPECT_EQ("", probe.Joined());

    // Stage lists: a state left out goes back to its stage's default.
    const uint32_t stage[] = {1u << D3DTSS_TEXCOORDINDEX | 1u << D3DTSS_COLOROP, D3DTOP_ADD, 0};
    // A stage list has a single mask word, so this is a complete list with no states.
    const uint32_t none[] = {0};
    IDxShaderApplyStageStates(context, 3, 3, stage);
    probe.writes.clear();
    IDxShaderApplyStageStates(context, 3, 1, none);
    // The defaults depend on the stage: stage 3 has its operation disabled (1) and takes
    // coordinate set 3, its own index, so the 0 set above has to be undone.
    EXPECT_EQ("tss 3 1=1;tss 3 11=3", probe.Joined());

    probe.writes.clear();
    // Blending is still enabled from the list applied above, so the expected writes hold the blend
    // factors 19 and 20 but no 27.
    IDxShaderSetOverlayStates(context);
    EXPECT_EQ("rs 19=5;rs 20=6;samp 0 5=1;samp 0 6=1;tss 0 1=4;tss 0 2=2;tss 0 3=0;tss 0 4=4;tss 0 5=2", probe.Joined());

    EXPECT_TRUE(IDxShaderListIsWellFormed(0, 5, blend));
    // Four words are one short of the three values the mask calls for. The next case has no words,
    // so even its mask is missing.
    EXPECT_FALSE(IDxShaderListIsWellFormed(0, 4, blend));
    EXPECT_FALSE(IDxShaderListIsWellFormed(1, 0, none));
}

// The texture factor has no default: a list that leaves it keeps the
// device's value, so a later set of white (0xFFFFFFFF, the value that
// also marks "no default") must still reach the device.  It did not, and
// every white interface model after a button's hover glow (factor 0)
// drew black.
TEST_F(DxShaders, AStateWithoutADefaultIsWrittenWhateverItsValue) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    const uint32_t enableOnly[] = {1u << 27, 0, 1};
    // Puts a value other than white on the device first; otherwise a lost write of white would
    // leave no trace.
    IDxShaderSetRenderState(context, D3DRS_TEXTUREFACTOR, 0);
    IDxShaderApplyRenderStates(context, 3, enableOnly);
    probe.writes.clear();
    IDxShaderSetRenderState(context, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    IDxShaderSetRenderState(context, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    EXPECT_EQ("rs 60=4294967295", probe.Joined()) << "once, then tracked";

    // Untracked after a reset: the device's value is unknown.
    IDxShaderResetStates(context);
    probe.writes.clear();
    IDxShaderSetRenderState(context, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    EXPECT_EQ("rs 60=4294967295", probe.Joined());
}

// Looking up a name needs no device, so this is a plain TEST without the fixture.
TEST(DxShaderNames, EngineConstantsByName) {
    // DX_ENGINE_SLOTS, one past the last engine slot, is the answer for an unknown name. Matching
    // is exact and case-sensitive: an extra letter, a bare prefix or a capital G all miss. The
    // numbered T names stop at 3, so grViewProjT4 misses as well.
    const uint32_t none = DX_ENGINE_SLOTS;
    const std::pair<const char*, uint32_t> cases[] = {
        {"grWorldViewProj", 5},   {"grProjection", 0},        {"grBones", 53},          {"grTexTrans7", 46},
        {"grLightPtPos0", 31},    {"grHazeParams", 52},       {"grWorldViewProjX", none}, {"grZ", none},
        {"gr", none},             {"world", none},            {"", none},               {"GrWorld", none},
        {"grWorldViewProjT0", 54}, {"grWorldViewProjT3", 57}, {"grViewProjT1", 59},     {"grCamera", 47},
        {"grFogColor", 50},       {"grConstColor", 48},       {"grOne", 62},            {"grHalf", 63},
        {"grZhot", 64},           {"grViewProjT4", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IDxShaderFindConstant(c.first)) << c.first;

}

TEST_F(DxShaders, ValidationAnswersByDeviceAndMaterial) {
    EXPECT_EQ(DDI_ERR_NO_DEVICE, Validate(1, 9));
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    s_materials[1].passes = {Opaque};
    s_materials[2].passes = {[](uint32_t) { return std::vector<DdiStageDef>{Stage(1, 0, 0x1), Buffer(0)}; }};
    context->devLost = 1;
    // Called directly, because the record runner would hide this result.
    EXPECT_EQ(DDI_ERR_DEVICE_LOST, IDxShaderValidate(context, 1));   // runs of records pass it on as done
    EXPECT_TRUE(s_rooms.empty());   // no shader was made
    context->devLost = 0;
    EXPECT_EQ(DDI_OK, Validate(1));
    EXPECT_EQ(DDI_ERR_FAILED, Validate(2));
    // A material that fails is reported as loaded just like one that succeeds, while the attempt
    // on the lost device reported nothing; otherwise 1 would be listed twice.
    EXPECT_EQ((std::vector<DdiId>{1, 2}), s_loaded);
    Release(1);
    EXPECT_EQ(nullptr, context->shaders->shaderArray[1]);
}

TEST_F(DxShaders, AnOpaquePassSetsOnlyItsSamplerCullAndStencil) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    s_materials[1].passes = {Opaque};
    DxPassOutputs out;
    // Linear magnification and minification with point mip selection, no culling, and a stencil
    // pass operation of replace. States already at their defaults, such as those for blending, do
    // not appear.
    EXPECT_EQ("samp 0 5=2;samp 0 6=2;samp 0 7=1;rs 22=1;rs 55=3", ApplyWrites(context, 1, &out));
    EXPECT_EQ(1u, out.samplerCount);
    EXPECT_EQ(0u, out.samplerLayers[0]);
    EXPECT_EQ(0u, out.texGen[0]);
    EXPECT_EQ(DX_NO_VALUE, out.texTransforms[0]);
    EXPECT_EQ(nullptr, out.psConstMap);
    // Applying it again writes nothing.
    EXPECT_EQ("", ApplyWrites(context, 1));
}

TEST_F(DxShaders, BufferOperationsGiveBlendAndAlphaTest) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    // The expected strings list differences from the reset defaults. Operation 3 shows destination
    // blend 20=2 but no source blend, because D3DBLEND_ONE is already the default. Flag 0x40000
    // lowers the alpha reference of operation 2 from 127 to 63.
    struct Case {
        int32_t op;
        uint32_t texFlags;
        const char* writes;
    } cases[] = {
        {7, 0, "rs 15=1;rs 19=5;rs 20=6;rs 22=1;rs 24=1;rs 25=7;rs 27=1;rs 55=3"},
        {2, 0, "rs 15=1;rs 22=1;rs 24=127;rs 25=4;rs 27=1;rs 55=3"},
        {2, 0x40000, "rs 15=1;rs 22=1;rs 24=63;rs 25=4;rs 27=1;rs 55=3"},
        {5, 0, "rs 15=1;rs 20=5;rs 22=1;rs 25=7;rs 27=1;rs 55=3"},
        {3, 0, "rs 20=2;rs 22=1;rs 27=1;rs 55=3"},
    };
    DdiId id = 10;
    for (const Case& c : cases) {
        // The case is captured by value because the function is stored in s_materials and may be
        // called after this iteration ends.
        s_materials[id].passes = {[c](uint32_t) {
            return std::vector<DdiStageDef>{Stage(13, 0, 0x1 | 0x2, 0, c.texFlags), Buffer(c.op)};
        }};
        // Without the reset, a case would show its differences from the previous case instead of
        // from the defaults.
        IDxShaderResetStates(context);
        std::string writes = ApplyWrites(context, id);
        // Sampler writes come first in the string and are not under test here, so the comparison
        // starts at the first render state.
        size_t rs = writes.find("rs ");
        EXPECT_EQ(c.writes, rs == std::string::npos ? "" : writes.substr(rs)) << c.op;
        // A fresh id for each case, because a made shader stays stored under its material's id.
        ++id;
    }
    // Wireframe comes from the frame-buffer stage.
    s_materials[id].passes = {[](uint32_t) {
        return std::vector<DdiStageDef>{Stage(13, 0, 0x3), Buffer(0, 0x400000)};
    }};
    IDxShaderResetStates(context);
    EXPECT_NE(std::string::npos, ApplyWrites(context, id).find("rs 8=2"));
}

TEST_F(DxShaders, APassTooWideForTheDeviceIsAskedForWithFewerStages) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    // With two texture stages the first room offered is 3, one more than the device has, which
    // leaves a place for the frame-buffer stage. Operation 8 makes that answer unusable, so the
    // pass is asked for again with room for 2.
    context->adapter.textureStages = 2;
    s_materials[1].passes = {[](uint32_t room) {
        // Three stages carry an operation without a Direct3D form.
        if (room >= 3)
            return std::vector<DdiStageDef>{Stage(13, 0, 0x3), Stage(8, 0, 0x3, 1), Buffer(0)};
        return Opaque(room);
    }};
    EXPECT_EQ(DDI_OK, Validate(1));
    // The first look, with a program pass's room, asks whether the passes
    // name programs; the stage shader then asks with its own rooms.
    EXPECT_EQ((std::vector<uint32_t>{DX_TEX_STAGES + 1, 3, 2}), s_rooms);

    // Operation 23 on a driver that cannot take it: nothing is left to try.
    context->adapter.compatFlags |= COMPAT_NO_STAGE_OP_23;
    s_materials[2].passes = {[](uint32_t) {
        return std::vector<DdiStageDef>{Stage(23, 0, 0x3), Buffer(0)};
    }};
    EXPECT_EQ(DDI_ERR_FAILED, Validate(2));
}

TEST_F(DxShaders, StageWordsAndFiltering) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    // With both levels present the higher one is taken, hence the 16 expected below in sampler
    // state 10.
    context->adapter.caps |= DX_CAP_ANISOTROPY_4 | DX_CAP_ANISOTROPY_16;
    core->Set(GR_MODE_WINDOWED, GR_METRIC_SHADER_OPTION, 1);
    s_materials[1].flags = 0x4 | 0x40;
    s_materials[1].passes = {[](uint32_t) {
        return std::vector<DdiStageDef>{
            Stage(13, 0, 0x1 | 0x2 | 0x10, 0, 0x80 | 0x4000, -3),          // reflection, diffuse
            Stage(3, 16, 0x1, 1, 0x800000 | 0x8000, 1, 2),                  // set 1 with a projected transform
            Stage(23, 0, 0x1, 2),                                           // bump: no anisotropy
            Stage(0, 0, 0x1, -1),                                           // no layer
            Buffer(11)};
    }};
    DxPassOutputs out;
    std::string writes = ApplyWrites(context, 1, &out);
    // Fatal on a mismatch, because the checks below read entries up to index 3.
    ASSERT_EQ(4u, out.texCoordCount);
    EXPECT_EQ(0x2228u, out.texGen[0]);
    EXPECT_EQ(1u | 0x8000u, out.texGen[1]);
    EXPECT_EQ(0u, out.texGen[2]);
    // A stage without a layer still takes a coordinate entry, but one marked as having no value.
    EXPECT_EQ(DX_NO_VALUE, out.texGen[3]);
    EXPECT_EQ(2u + 0x100u, out.texTransforms[1]);
    EXPECT_EQ(0x8u | 0x400u | 0x800u, out.passFlags);
    // Sampler state 8 is the mip bias, a float passed as its bit pattern: 1056964608 is
    // 0x3F000000, or 0.5, and the 3204448256 expected on sampler 1 is 0xBF000000, or -0.5.
    EXPECT_NE(std::string::npos, writes.find("samp 0 6=3;samp 0 7=2;samp 0 8=1056964608;samp 0 10=16"))
        << writes;
    EXPECT_NE(std::string::npos, writes.find("samp 0 1=3")) << writes;
    EXPECT_NE(std::string::npos, writes.find("samp 1 8=3204448256")) << writes;
    // Minification stays linear (2) here, while sampler 0 gets anisotropic (3) under the same
    // settings.
    EXPECT_NE(std::string::npos, writes.find("samp 2 6=2;")) << writes;
    EXPECT_EQ(std::string::npos, writes.find("rs 22=")) << writes;   // counter-clockwise is the default
    DxVertexInfo info;
    ASSERT_TRUE(IDxShaderGet(context, 1)->GetVertexInfo(0, &info));
    // No cached program stands behind this pass; the vertex shader is generated.
    EXPECT_EQ(DX_NO_VALUE, info.dataId);
    EXPECT_EQ(1u, info.key);
    EXPECT_EQ(4u, info.texGenCount);
}

TEST_F(DxShaders, TechniquesAreChosenByQualityAndVersion) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    dx9chunk::Chunk chunk;
    chunk.shaders.push_back({dx9chunk::PixelTokens(), {}});
    const char* names[] = {"high", "medium", "low"};
    for (uint32_t k = 0; k < 3; ++k) {
        dx9chunk::Pass pass;
        // Keys 1, 2 and 3 mark the techniques, so the key read back later tells which one was
        // chosen.
        pass.key = k + 1;
        chunk.techniques.push_back({names[k], 0x0101, 0x0101, {pass}});
    }
    // Quality 3 starts at high, 2 at medium and 1 at low, while 0 uses no technique. In the last
    // case high needs version 2.0 on a 1.4 device, so the choice falls through to medium, key 2.
    struct Case {
        uint32_t quality;
        uint32_t psVersion;
        uint16_t highNeeds;
        uint32_t key;   // 0: the stage shader
    } cases[] = {{3, 0xFFFF0104, 0x0101, 1}, {2, 0xFFFF0104, 0x0101, 2}, {1, 0xFFFF0104, 0x0101, 3},
                 {0, 0xFFFF0104, 0x0101, 0}, {3, 0xFFFF0104, 0x0200, 2}};
    DdiId id = 20;
    for (const Case& c : cases) {
        core->Set(GR_MODE_WINDOWED, GR_METRIC_SHADER_DETAIL, c.quality);
        context->adapter.psVersion = c.psVersion;
        chunk.techniques[0].psVersion = c.highNeeds;
        s_materials[id].chunk = chunk.Build();
        // Stage passes accompany the chunk so that a shader can still be made when no technique is
        // usable.
        s_materials[id].passes = {Opaque};
        DxShader* shader = IDxShaderGet(context, id);
        ASSERT_TRUE(shader);
        DxVertexInfo info;
        ASSERT_TRUE(shader->GetVertexInfo(0, &info));
        // The key is left unchecked for the stage shader, which is recognised by its coordinate
        // count of 1 instead.
        if (c.key) {
            EXPECT_EQ(c.key, info.key) << c.quality;
        }
        EXPECT_EQ(c.key ? 0u : 1u, info.texGenCount) << c.quality;   // the stage shader has one stage
        ++id;
    }
    // Every technique beyond the device: the stage shader draws.
    for (auto& t : chunk.techniques)
        t.psVersion = 0x0200;
    s_materials[id].chunk = chunk.Build();
    s_materials[id].passes = {Opaque};
    DxVertexInfo info;
    ASSERT_TRUE(IDxShaderGet(context, id)->GetVertexInfo(0, &info));
    EXPECT_EQ(1u, info.texGenCount);
}

TEST_F(DxShaders, ProgramsAreSharedAcrossMaterialsAndOutliveOneOfThem) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    dx9chunk::Chunk chunk = dx9chunk::RichChunk();
    s_materials[1].chunk = chunk.Build();
    s_materials[1].layerMap = {5, 6};
    chunk.samplers[1].layer = 3;   // other samplers, same programs
    s_materials[2].chunk = chunk.Build();
    DxShaderCache* cache = context->shaders->cache;
    EXPECT_EQ(DDI_OK, Validate(1));
    EXPECT_EQ(DDI_OK, Validate(2));
    // Two materials with two programs in common give two entries, not four.
    EXPECT_EQ(2u, DxShaderCacheDataCount(cache));
    DxVertexInfo a, b;
    ASSERT_TRUE(IDxShaderGet(context, 1)->GetVertexInfo(0, &a));
    ASSERT_TRUE(IDxShaderGet(context, 2)->GetVertexInfo(0, &b));
    EXPECT_EQ(a.dataId, b.dataId);
    EXPECT_NE(DX_NO_VALUE, a.dataId);
    // The second pass generates its vertex shader.
    DxVertexInfo generated;
    ASSERT_TRUE(IDxShaderGet(context, 1)->GetVertexInfo(1, &generated));
    EXPECT_EQ(DX_NO_VALUE, generated.dataId);
    EXPECT_EQ(1u, generated.key);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x2028}), std::vector<uint32_t>(generated.texGen, generated.texGen + 2));

    DxPassOutputs out;
    std::string writes = ApplyWrites(context, 1, &out);
    EXPECT_EQ(2u, out.samplerCount);
    // The 5 and 6 are the values of the material's layer map.
    EXPECT_EQ((std::vector<uint32_t>{5, 6 + 0x100}), std::vector<uint32_t>(out.texTransforms, out.texTransforms + 2));
    ASSERT_EQ(2u, out.psConstCount);
    EXPECT_EQ(48u, out.psConstMap[0].slot);
    // Slots from DX_ENGINE_SLOTS upwards stand for material constants, offset by the index that
    // belongs to the name. The 48 above is an engine slot, the one found for grConstColor.
    EXPECT_EQ(DX_ENGINE_SLOTS + GrMatConstGetIndex("vxTint"), out.psConstMap[1].slot);

    Release(1);
    // Material 2 still holds both programs, so releasing material 1 must not drop them. They go
    // with the last holder, which the final count of 0 shows.
    EXPECT_EQ(2u, DxShaderCacheDataCount(cache));
    EXPECT_EQ(DDI_OK, Validate(2));
    Release(2);
    EXPECT_EQ(0u, DxShaderCacheDataCount(cache));
}

TEST_F(DxShaders, AnisotropyRaisesEverySamplerThatDoesNotAskForPoint) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    core->Set(GR_MODE_WINDOWED, GR_METRIC_SHADER_OPTION, 1);
    core->Set(GR_MODE_WINDOWED, GR_METRIC_CAPS, DX_CAP_ANISOTROPY_4 | DX_CAP_ANISOTROPY_8);
    dx9chunk::Chunk chunk;
    chunk.samplers.push_back({0, {1u << D3DSAMP_MINFILTER, D3DTEXF_POINT}});
    chunk.samplers.push_back({1, {1u << D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}});
    chunk.shaders.push_back({dx9chunk::PixelTokens(), {}});
    dx9chunk::Pass pass;
    pass.samplers = {0, 1};
    chunk.techniques.push_back({"h", 0x0101, 0x0101, {pass}});
    s_materials[1].chunk = chunk.Build();
    std::string writes = ApplyWrites(context, 1);
    EXPECT_NE(std::string::npos, writes.find("samp 0 6=1")) << writes;   // point stays (a default)
    EXPECT_EQ(std::string::npos, writes.find("samp 0 10=")) << writes;
    // Sampler 1 asks for clamping and names no filter, so it is raised to anisotropic at 8, the
    // higher of the two levels offered. Its own address mode is kept.
    EXPECT_NE(std::string::npos, writes.find("samp 1 1=3;samp 1 6=3;samp 1 7=2;samp 1 10=8")) << writes;
}

TEST_F(DxShaders, BindingLoadsMaterialConstantsFromTheDrawOrTheDevice) {
    DxDeviceContext* context = Make();
    ASSERT_TRUE(context);
    uint32_t a = GrMatConstGetIndex("vxBindA"), b = GrMatConstGetIndex("vxBindB");
    dx9chunk::Chunk chunk;
    chunk.shaders.push_back({dx9chunk::PixelTokens(), {}});
    // Each constant packs its first register in the low 16 bits and its register count in the high
    // 16: 10 | 1u << 16 is one register at 10.
    chunk.shaders.push_back({dx9chunk::VertexTokens(),
                             {{"grWorldViewProj", 0 | 4u << 16},
                              {"vxBindA", 10 | 1u << 16},
                              {"vxBindB", 60 | 1u << 16},
                              {"vxBindC", 12 | 1u << 16}}});
    dx9chunk::Pass pass;
    pass.vertexShader = 1;
    chunk.techniques.push_back({"h", 0x0101, 0x0101, {pass}});
    s_materials[1].chunk = chunk.Build();
    ASSERT_EQ(DDI_OK, Validate(1));
    // The device has constants up to b; the draw gives a; c is nowhere.
    s_deviceConstants.assign(4 * (std::max(a, b) + 1), 0.0f);
    // Only b gets a value here; the device's entry for a stays 0, so reading 1 to 4 in register 10
    // later proves that the draw's constant took precedence.
    for (int k = 0; k < 4; ++k)
        s_deviceConstants[4 * b + k] = 7.0f;
    const float marker[4] = {-1, -1, -1, -1};
    // Puts a known value in the register of vxBindC. Since neither the draw nor the device
    // supplies that constant, the marker must still be there after binding.
    IDxShaderSetVsConst(context, 12, marker);
    // The search for b lands on b + 500: only an equal index may be taken.
    DxMatConst draw[] = {{a, {1, 2, 3, 4}}, {b + 500, {5, 5, 5, 5}}};
    uint32_t registers[DX_ENGINE_SLOTS];
    ASSERT_TRUE(IDxShaderBindVertexShader(context, 1, 0, 0, D3DFVF_XYZ, 0, 0, draw, 2, registers));
    // registers is indexed by engine slot and holds the packed register and count: four registers
    // from 0 for this matrix. A slot the shader does not use reads DX_NO_VALUE, as the view matrix
    // does.
    EXPECT_EQ(0u | 4u << 16, registers[DX_SLOT_WORLD_VIEW_PROJ]);
    EXPECT_EQ(DX_NO_VALUE, registers[DX_SLOT_VIEW]);
    EXPECT_EQ(1.0f, context->shaders->vsConst[10][0]);
    EXPECT_EQ(4.0f, context->shaders->vsConst[10][3]);
    EXPECT_EQ(-1.0f, context->shaders->vsConst[12][0]);   // unwritten
    float check[4] = {};
    // Register 60 lies beyond the context's own copy in vsConst, so its value has to be read back
    // from the device.
    context->device->GetVertexShaderConstantF(60, check, 1);
    EXPECT_EQ(7.0f, check[0]);                             // above the copy, written directly
    // A material constant beyond the device's registers is refused.
    EXPECT_FALSE(IDxShaderSetVsConst(context, context->adapter.vsConstants, marker));
}
