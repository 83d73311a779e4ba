// Program shaders: materials whose passes name the game's own pixel and
// vertex programs.  The code comes from the core by program id; each program
// is walked like a material file's before the cache shares it by content,
// and its device shader is made at once, so validating the material tells
// whether the device takes it.  A pass without a vertex program gets the
// generated one of its texture coordinates.
#include "engine/gr/dx9/dx9shader.h"

#include "base/rtl/log.h"

#include <string.h>

namespace dx9prog {

// Program passes name up to DX_TEX_STAGES textures and their pass end.
constexpr uint32_t PROGRAM_ROOM = DX_TEX_STAGES + 1;

// What ApplyPass and GetVertexInfo need of one pass, worked out once by BuildPass. The program ids
// are given back to the cache by ReleasePasses.
struct ProgramPass {
    uint32_t pixelId = DX_NO_VALUE;
    uint32_t vertexId = DX_NO_VALUE;   // none: generated
    uint32_t bufferOp = 0;
    uint32_t passFlags = 0;
    uint32_t samplers = 0;
    uint32_t layers[DX_TEX_STAGES] = {};
    uint32_t texGen[DX_TEX_STAGES] = {};
    uint32_t transforms[DX_TEX_STAGES] = {};
    TArray<uint32_t> lists;            // a sampler list per sampler, then the render-state list
};

// The program's code as a shader record of the cache: its tokens, and its
// constant names on registers c0, c1, ... in the order the game named them,
// as far as the program's register space reaches.
bool MakeRecord(uint32_t bytes, const void* code, uint32_t constantCount, const char* const* names,
                uint32_t vsConstants, TArray<uint8_t>* out) {
    // Shader code consists of 4-byte tokens, so it must be a whole number of them, here up to 1
    // MB. The check also ensures that the version token read next exists.
    if (!code || !bytes || bytes % 4 || bytes > 0x100000)
        return false;
    uint32_t version;
    memcpy(&version, code, 4);
    uint32_t limit = DxShaderConstLimit(version, vsConstants);
    // Names beyond the register space are dropped without failing the program.
    uint32_t count = constantCount < limit ? constantCount : limit;
    if (!names)
        count = 0;
    uint32_t nameBytes = 0;
    // A null name counts as one byte, its terminator, just as the copy below writes it; the two
    // must agree or the strings would overrun the record.
    for (uint32_t i = 0; i < count; ++i)
        nameBytes += (names[i] ? (uint32_t)strlen(names[i]) : 0) + 1;
    // The parts follow one another: header, tokens, a register word per constant, a name offset
    // per constant, strings. With 100 bytes of code and the names a and bc, the table starts 108
    // bytes after the header, the strings 116, and the record ends at 121.
    const uint32_t header = DX9S_SHADER_RECORD_BYTES, registers = header + bytes, table = registers + 4 * count,
                   strings = table + 4 * count, total = strings + nameBytes;
    out->SetCount(total);
    uint8_t* p = out->Ptr();
    memset(p, 0, total);
    auto put = [&](uint32_t at, uint32_t value) { memcpy(p + at, &value, 4); };
    // The size counts what follows its own word. The offsets below are likewise relative to the
    // word that holds them, so the record does not depend on its address.
    put(4, total - 8);
    put(8, bytes / 4);
    put(12, header - 12);
    memcpy(p + header, code, bytes);
    put(16, count);
    put(20, registers - 20);
    put(24, table - 24);
    uint32_t at = strings;
    for (uint32_t i = 0; i < count; ++i) {
        // The register number sits in the low half with a 1 in the high half: constant 3 gives
        // 0x00010003.
        put(registers + 4 * i, i | 1u << 16);
        put(table + 4 * i, at - (table + 4 * i));
        const char* name = names[i] ? names[i] : "";
        const uint32_t length = (uint32_t)strlen(name) + 1;
        memcpy(p + at, name, length);
        at += length;
    }
    return true;
}

// Build runs once after construction and leaves either all passes or none; a pass count of 0 marks
// a material that cannot be drawn. The outputs of ApplyPass and GetVertexInfo point into the
// passes, so they hold only as long as those do.
class DxShaderProgram : public DxShader {
public:
    DxShaderProgram(DxDeviceContext* context, DdiId shaderId) : DxShader(context, shaderId) {}
    ~DxShaderProgram() override;
    bool     ApplyPass(uint32_t pass, DxPassOutputs* out) override;
    uint32_t PassCount() const override { return m_passCount; }
    bool     GetVertexInfo(uint32_t pass, DxVertexInfo* out) const override;
    bool     IsValid() const override { return m_passCount != 0; }

    void Build(const DdiStageDef* first, uint32_t firstCount, uint32_t firstFlags, bool firstLast);

private:
    bool BuildPass(uint32_t pass, const DdiStageDef* stages, uint32_t n, uint32_t flags, ProgramPass* out);
    uint32_t AddProgram(bool pixel, int32_t program);
    void ReleasePasses();

    uint32_t m_passCount = 0;
    TArray<ProgramPass*> m_passes;
};

DxShaderProgram::~DxShaderProgram() { ReleasePasses(); }

// Also clears up after a failed Build, where the last entry may be only partly filled in.
void DxShaderProgram::ReleasePasses() {
    for (ProgramPass* pass : m_passes) {
        DxShaderCacheReleasePass(m_context, pass->pixelId, pass->vertexId);
        delete pass;
    }
    m_passes.Free();
    m_passCount = 0;
}

// One program into the cache; DX_NO_VALUE when the code is refused: cut
// short, of the other kind, above the device's version or not walkable.
uint32_t DxShaderProgram::AddProgram(bool pixel, int32_t program) {
    DxDeviceContext* context = m_context;
    auto getCode = pixel ? g_dxUpcalls.pixelProgramGetCode : g_dxUpcalls.vertexProgramGetCode;
    uint32_t bytes = 0, constantCount = 0;
    const void* code = nullptr;
    const char* const* names = nullptr;
    // A negative program number means none, so it is tested before the cast to an id.
    if (!getCode || program < 0 || !getCode((DdiId)program, &bytes, &code, &constantCount, &names))
        return DX_NO_VALUE;
    TArray<uint8_t> record;
    if (!MakeRecord(bytes, code, constantCount, names, context->adapter.vsConstants, &record)) {
        LOG_AT(LOG_WARNING, "Program %u of material %u has no code.", (uint32_t)program, m_shaderId);
        return DX_NO_VALUE;
    }
    DxChunkView view{record.Ptr(), record.Count()};
    DxShaderRecordParts parts;
    bool isPixel = false;
    if (const char* why = DxShaderRecordCheck(view, 0, context->adapter.vsConstants, &parts, &isPixel)) {
        LOG_AT(LOG_WARNING, "Program %u of material %u refused: %s.", (uint32_t)program, m_shaderId, why);
        return DX_NO_VALUE;
    }
    const uint32_t version = DxRead32(record.Ptr() + parts.tokens);
    const uint32_t deviceVersion = pixel ? context->adapter.psVersion : context->adapter.vsVersion;
    // The high half of the version token tells pixel from vertex code and the low half holds the
    // version: 0xFFFF0300 on a device of 0xFFFF0200 compares 0x0300 with 0x0200 and is refused.
    if (isPixel != pixel || (version & 0xFFFF) > (deviceVersion & 0xFFFF)) {
        LOG_AT(LOG_WARNING, "Program %u of material %u refused: version 0x%08x, device 0x%08x.", (uint32_t)program,
               m_shaderId, version, deviceVersion);
        return DX_NO_VALUE;
    }
    return DxShaderCacheAddData(IDxShaderState(context)->cache, record.Ptr(), record.Count());
}

// Turns n stage definitions into a pass: the first n - 1 are samplers, and the last is the pass
// end that names the programs. n must be at least 1, which Build checks. Ids go into out as soon
// as they exist, so a later failure still lets ReleasePasses return them.
bool DxShaderProgram::BuildPass(uint32_t pass, const DdiStageDef* stages, uint32_t n, uint32_t flags,
                                ProgramPass* out) {
    const DdiStageDef& end = stages[n - 1];
    // In a program pass the end's colorOp serves as the buffer operation and has to lie in 0 to
    // 23.
    if (end.alphaOp != 24 || end.pixelProgram < 0 || end.colorOp < 0 || end.colorOp >= 24)
        return false;
    DxDeviceContext* context = m_context;
    DxShaderCache* cache = IDxShaderState(context)->cache;
    out->bufferOp = (uint32_t)end.colorOp;
    out->samplers = n - 1;
    out->passFlags = IDxShaderPassFlags(pass, flags);
    bool ok = true;
    for (uint32_t s = 0; s + 1 < n; ++s) {
        const DdiStageDef& d = stages[s];
        out->layers[s] = (uint32_t)d.texLayer;
        // A failure is only noted in ok and acted on after the loop.
        out->texGen[s] = IDxShaderGenerationWord(d, &ok);
        out->transforms[s] = DX_NO_VALUE;
        if (d.texTransform >= 0 && (d.texFlags & 0x800)) {
            out->transforms[s] = (uint32_t)d.texTransform;
            out->passFlags |= 0x800;
            if (d.texFlags & 0x800000) {
                // The offset keeps these transforms apart from the plain ones: transform 3 becomes
                // 0x103.
                out->transforms[s] += 0x100;
                out->passFlags |= 0x400;
            }
        }
        IDxShaderAppendSamplerList(context, d, &out->lists);
    }
    // Must come after the sampler lists, because ApplyPass finds this list by walking past them.
    IDxShaderAppendRenderStates(out->bufferOp, flags, end.texFlags, &out->lists);
    if (!ok)
        return false;
    out->pixelId = AddProgram(true, end.pixelProgram);
    if (out->pixelId == DX_NO_VALUE)
        return false;
    if (end.vertexProgram >= 0) {
        out->vertexId = AddProgram(false, end.vertexProgram);
        if (out->vertexId == DX_NO_VALUE)
            return false;
    }
    // With no device there is nobody to ask, so the record checks alone decide.
    if (!context->device)
        return true;
    // The device's own word on the code.
    const DxConstPair* map = nullptr;
    uint32_t mapCount = 0;
    if (!DxShaderCacheGetPixelShader(cache, out->pixelId, &map, &mapCount)) {
        LOG_AT(LOG_WARNING, "The device refused the pixel program of material %u.", m_shaderId);
        return false;
    }
    // Only a vertex program named by the material is tried here; a generated one has no id yet.
    if (out->vertexId != DX_NO_VALUE &&
        !DxShaderCacheGetVertexShader(cache, out->vertexId, 0, 0, 0, nullptr, context->maxBones, &map, &mapCount)) {
        LOG_AT(LOG_WARNING, "The device refused the vertex program of material %u.", m_shaderId);
        return false;
    }
    return true;
}

// Takes pass 0 as already fetched by DxShaderProgramCreate and asks the core for the others until
// one is marked last.
void DxShaderProgram::Build(const DdiStageDef* first, uint32_t firstCount, uint32_t firstFlags, bool firstLast) {
    uint32_t rooms[SHADER_MAX_PASSES] = {};
    DdiStageDef stages[PROGRAM_ROOM];
    bool failed = false;
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
        uint32_t n = firstCount, flags = firstFlags;
        bool isLast = firstLast;
        const DdiStageDef* defs = first;
        if (pass) {
            // The entry carries the room in and the number of definitions out.
            rooms[pass] = PROGRAM_ROOM;
            // Filling with 0xFF makes the integer fields -1, which the program and transform tests
            // read as none, so what the core leaves unset counts as absent.
            memset(stages, 0xFF, sizeof(stages));
            if (!g_dxUpcalls.materialGetPass(m_shaderId, pass, rooms, stages, &flags, &isLast)) {
                failed = true;
                break;
            }
            n = rooms[pass];
            defs = stages;
        }
        rooms[pass] = n;
        auto* entry = new ProgramPass;
        // Stored before it is built, so that ReleasePasses finds it if BuildPass fails halfway.
        m_passes.Add(entry);
        // The count is checked first, since BuildPass reads stages[n - 1].
        if (!n || n > PROGRAM_ROOM || !BuildPass(pass, defs, n, flags, entry)) {
            failed = true;
            break;
        }
        if (isLast) {
            m_passCount = pass + 1;
            break;
        }
    }
    // If no pass was marked last within SHADER_MAX_PASSES, the count is still 0 and the material
    // fails too. One bad pass drops them all.
    if (failed || !m_passCount) {
        LOG_AT(LOG_WARNING, "Program material %u cannot be drawn on this device.", m_shaderId);
        ReleasePasses();
    }
    // Reported for a failed material as well; IsValid tells the two apart.
    if (g_dxUpcalls.idSetLoaded)
        g_dxUpcalls.idSetLoaded(m_context->id, DDI_ID_MATERIAL, m_shaderId);
}

// Sets the pass's states and pixel program and describes the rest in out. The vertex program is
// left to the caller, who learns of it from GetVertexInfo.
bool DxShaderProgram::ApplyPass(uint32_t pass, DxPassOutputs* out) {
    if (pass >= m_passCount)
        return false;
    DxDeviceContext* context = m_context;
    DxShaderState* state = IDxShaderState(context);
    const ProgramPass& p = *m_passes[pass];
    if (context->hazeEnabled)
        IDxShaderSetFogColor(context, IDxShaderBufferFogColor(p.bufferOp, IDxShaderHazeColor(context)));
    // The pixel program does the stages' work: their states go back to the
    // defaults, the stage after the last sampler included.
    static const uint32_t empty[] = {0};
    const uint32_t* lists = p.lists.Ptr();
    for (uint32_t s = 0; s < p.samplers; ++s) {
        IDxShaderApplyStageStates(context, s, 1, empty);
        // The lists lie end to end without an index, so each one's length must be measured to
        // reach the next.
        const uint32_t count = IDxShaderListWords(1, lists);
        IDxShaderApplySamplerStates(context, s, count, lists);
        lists += count;
    }
    // With all stages in use there is no following stage to reset.
    if (p.samplers < SHADER_MAX_STAGES) {
        IDxShaderApplyStageStates(context, p.samplers, 1, empty);
        IDxShaderApplySamplerStates(context, p.samplers, 1, empty);
    }
    IDxShaderApplyRenderStates(context, IDxShaderListWords(2, lists), lists);
    *out = DxPassOutputs();
    IDirect3DPixelShader9* ps = nullptr;
    if (state->cache)
        ps = DxShaderCacheGetPixelShader(state->cache, p.pixelId, &out->psConstMap, &out->psConstCount);
    // The device is called only on a change. The state must be updated with it, or the next
    // comparison would skip a call that is needed.
    if (ps != state->pixelShader) {
        if (context->device)
            DX_CHECK(context->device->SetPixelShader(ps));
        state->pixelShader = ps;
    }
    out->samplerCount = p.samplers;
    out->samplerLayers = p.layers;
    out->texCoordCount = p.samplers;
    out->texGen = p.texGen;
    out->texTransforms = p.transforms;
    out->passFlags = p.passFlags;
    return true;
}

bool DxShaderProgram::GetVertexInfo(uint32_t pass, DxVertexInfo* out) const {
    if (pass >= m_passCount)
        return false;
    const ProgramPass& p = *m_passes[pass];
    // DX_NO_VALUE here means that the vertex program has to be generated from the texGen words
    // below.
    out->dataId = p.vertexId;
    out->key = 0;
    out->texGenCount = p.samplers;
    out->texGen = p.texGen;
    return true;
}

}  // namespace dx9prog

// Null means that this is not a program material or that the core gave no pass. A material that is
// one but fails to build is still returned, with IsValid false, so the caller has to check.
DxShader* DxShaderProgramCreate(DxDeviceContext* context, DdiId shaderId) {
    if (!g_dxUpcalls.materialGetPass)
        return nullptr;
    // The first pass tells: its end names a pixel program.
    uint32_t rooms[SHADER_MAX_PASSES] = {dx9prog::PROGRAM_ROOM};
    DdiStageDef stages[dx9prog::PROGRAM_ROOM];
    // As in Build, unset fields must read as -1; otherwise a zero pixelProgram would pass for
    // program 0.
    memset(stages, 0xFF, sizeof(stages));
    uint32_t flags = 0;
    bool isLast = false;
    if (!g_dxUpcalls.materialGetPass(shaderId, 0, rooms, stages, &flags, &isLast))
        return nullptr;
    const uint32_t n = rooms[0];
    if (!n || n > dx9prog::PROGRAM_ROOM || stages[n - 1].pixelProgram < 0)
        return nullptr;
    auto* shader = new dx9prog::DxShaderProgram(context, shaderId);
    // The definitions live on this stack frame; Build takes values from them and its passes keep
    // no pointer to them.
    shader->Build(stages, n, flags, isLast);
    return shader;
}
