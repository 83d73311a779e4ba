// The check of precompiled-shader chunks: every self-relative offset is
// resolved in 64 bits and must land inside the chunk (never before its start)
// with room for what it names; every index is checked against its table;
// every state list must match its masks; every token stream is walked; every
// name must end inside its record.  A shader record is copied whole by the
// cache, so what it points at must lie inside the record itself.
#include "engine/gr/dx9/dx9shaderdata.h"

#include "base/rtl/array.h"
#include "engine/gr/dx9/dx9vsasm.h"
#include "engine/gr/dx9/dx9vsgen.h"
#include "engine/gr/grmtlfile.h"

// Judges a precompiled-shader chunk before use, returning null or the reason of the first failure.
// DxShaderBinaryCheckData settles the header and the three tables first, then walks sampler
// records, shader records and techniques in that order, because passes refer back to samplers and
// shaders by index. Shader records go through DxShaderRecordCheck, which reports whether each is a
// pixel program; that answer is kept and later decides which indexes a pass may use. The register
// limit comes from the version token: the device's count for vertex programs, otherwise 224, 32 or
// 8 by major version.
uint32_t DxShaderConstLimit(uint32_t version, uint32_t vsConstCount) {
    if (version >> 16 != 0xFFFF)
        return vsConstCount;
    uint32_t major = version >> 8 & 0xFF;
    return major >= 3 ? 224 : major == 2 ? 32 : 8;
}

const char* DxShaderRecordCheck(const DxChunkView& chunk, uint32_t r, uint32_t vsConstCount,
                                DxShaderRecordParts* out, bool* isPixel) {
    uint32_t size = chunk.U32(r + 4);
    // The sum is taken in 64 bits, so a size near 0xFFFFFFFF cannot wrap to a small record. A size
    // below 20 is refused too, since the fixed fields need 28 bytes.
    if (!chunk.Has(r, 8 + (uint64_t)size) || 8 + (uint64_t)size < DX9S_SHADER_RECORD_BYTES)
        return "shader record outside the chunk";
    // From here offsets resolve against the record's own start and end, so a target elsewhere in
    // the chunk fails. The offsets stored in `out` are therefore relative to the record.
    DxChunkView record{chunk.p + r, 8 + size};
    out->bytes = 8 + size;
    out->tokenCount = record.U32(8);
    uint32_t at;
    if (!out->tokenCount || !record.Rel(12, (uint64_t)out->tokenCount * 4, &at) || at % 4)
        return "shader tokens outside their record";
    out->tokens = at;
    TArray<uint32_t> tokens;
    // The chunk may start at any address, so the tokens are copied to an aligned array before
    // being read as words. The count is known to be nonzero, which makes tokens[0] readable below.
    tokens.SetCount(out->tokenCount);
    memcpy(tokens.Ptr(), record.p + at, (size_t)out->tokenCount * 4);
    if (const char* why = DxShaderCheck(tokens.Ptr(), out->tokenCount, vsConstCount))
        return why;
    *isPixel = tokens[0] >> 16 == 0xFFFF;
    out->constCount = record.U32(16);
    out->registers = out->names = 0;
    if (out->constCount) {
        if (!record.Rel(20, (uint64_t)out->constCount * 4, &out->registers) ||
            !record.Rel(24, (uint64_t)out->constCount * 4, &out->names))
            return "constant tables outside their record";
        uint32_t limit = DxShaderConstLimit(tokens[0], vsConstCount);
        for (uint32_t i = 0; i < out->constCount; ++i) {
            uint32_t word = record.U32(out->registers + 4 * i);
            // The low half is the first register, the high half the number of registers.
            // 0x0004001E names 4 registers from 30, so it ends at 34 and fails a limit of 32. A
            // count of zero is refused, and two 16-bit halves cannot overflow the sum.
            if (!(word >> 16) || (word & 0xFFFF) + (word >> 16) > limit)
                return "constant register out of range";
            uint32_t name;
            if (!record.Rel(out->names + 4 * i, 1, &name) || !record.String(name, record.end))
                return "constant name outside its record";
        }
    }
    return nullptr;
}

const char* DxShaderBinaryCheckData(const uint8_t* data, uint32_t bytes, uint32_t layerCount, uint32_t vsConstCount) {
    (void)layerCount;
    if (!data || bytes < 32)
        return "chunk cut short";
    uint32_t size = DxRead32(data + 4);
    // At least 32 bytes are known to be there, so the subtraction cannot wrap. Data after the
    // stated size is left out of the view.
    if (size > bytes - 8)
        return "chunk size past the data";
    DxChunkView chunk{data, 8 + size};
    if (chunk.end < 32)
        return "chunk cut short";
    uint32_t samplerCount = chunk.U32(8), shaderCount = chunk.U32(16), techniqueCount = chunk.U32(24);
    uint32_t samplerTable = 0, shaderTable = 0, techniqueTable = 0;
    // Even with no samplers this offset must land inside the chunk or at its end; the technique
    // table is held to the same rule. The shader table's offset is looked at only when there are
    // shaders.
    if (!chunk.Rel(12, (uint64_t)samplerCount * 4, &samplerTable))
        return "sampler table outside the chunk";
    if (shaderCount && !chunk.Rel(20, (uint64_t)shaderCount * 4, &shaderTable))
        return "shader table outside the chunk";
    if (!chunk.Rel(28, (uint64_t)techniqueCount * 4, &techniqueTable))
        return "technique table outside the chunk";
    for (uint32_t i = 0; i < samplerCount; ++i) {
        uint32_t r, list;
        if (!chunk.Rel(samplerTable + 4 * i, DX9S_SAMPLER_RECORD_BYTES, &r))
            return "sampler record outside the chunk";
        // The core gives no layer count with the chunk: the layer limit of
        // every material bounds it.
        if (chunk.U32(r) >= GR_STAGE_MAX_LAYERS)
            return "sampler layer out of range";
        uint32_t words = chunk.U32(r + 4);
        // A record with zero words has no list, and its offset is not examined.
        if (words) {
            if (!chunk.Rel(r + 8, (uint64_t)words * 4, &list))
                return "sampler list outside the chunk";
            TArray<uint32_t> copy;
            copy.SetCount(words);
            memcpy(copy.Ptr(), data + list, (size_t)words * 4);
            if (!IDxShaderListIsWellFormed(2, words, copy.Ptr()))
                return "sampler list does not match its mask";
        }
    }
    TArray<uint8_t> pixel;
    // The shader table has already been found to fit, so a forged count cannot ask for more
    // entries than the chunk has words.
    pixel.SetCount(shaderCount);
    for (uint32_t i = 0; i < shaderCount; ++i) {
        uint32_t r;
        // Only the fixed 28 bytes are asked for here; DxShaderRecordCheck then measures the record
        // by its own size field.
        if (!chunk.Rel(shaderTable + 4 * i, DX9S_SHADER_RECORD_BYTES, &r))
            return "shader record outside the chunk";
        DxShaderRecordParts parts;
        bool isPixel = false;
        if (const char* why = DxShaderRecordCheck(chunk, r, vsConstCount, &parts, &isPixel))
            return why;
        pixel[i] = isPixel;
    }
    for (uint32_t i = 0; i < techniqueCount; ++i) {
        uint32_t t, name, passTable;
        if (!chunk.Rel(techniqueTable + 4 * i, DX9S_TECHNIQUE_BYTES, &t))
            return "technique outside the chunk";
        if (chunk.U32(t) != AMAT_DATA_CHUNK_TECHNIQUE)
            return "technique without its id";
        if (!chunk.Rel(t + 8, 1, &name) || !chunk.String(name, chunk.end))
            return "technique name outside the chunk";
        uint32_t passCount = chunk.U32(t + 16);
        if (passCount > SHADER_MAX_PASSES)
            return "too many passes";
        if (passCount && !chunk.Rel(t + 20, (uint64_t)passCount * 4, &passTable))
            return "pass table outside the chunk";
        for (uint32_t p = 0; p < passCount; ++p) {
            uint32_t r, at;
            // Each pass entry is an offset relative to its own place in the table, not to the
            // technique or the chunk.
            if (!chunk.Rel(passTable + 4 * p, DX9S_PASS_BYTES, &r))
                return "pass outside the chunk";
            if (chunk.U32(r) != AMAT_DATA_CHUNK_PASS)
                return "pass without its id";
            uint32_t rsWords = chunk.U32(r + 8);
            if (rsWords) {
                if (!chunk.Rel(r + 12, (uint64_t)rsWords * 4, &at))
                    return "render states outside the chunk";
                TArray<uint32_t> copy;
                copy.SetCount(rsWords);
                memcpy(copy.Ptr(), data + at, (size_t)rsWords * 4);
                // Render-state lists are kind 0 and open with two mask words, where sampler lists
                // have one.
                if (!IDxShaderListIsWellFormed(0, rsWords, copy.Ptr()))
                    return "render states do not match their masks";
            }
            uint32_t samplers = chunk.U32(r + 16);
            if (samplers > DX9S_MAX_SAMPLERS)
                return "too many samplers";
            if (samplers) {
                if (!chunk.Rel(r + 20, (uint64_t)samplers * 4, &at))
                    return "sampler indexes outside the chunk";
                for (uint32_t k = 0; k < samplers; ++k)
                    if (chunk.U32(at + 4 * k) >= samplerCount)
                        return "sampler index out of range";
            }
            uint32_t ps = chunk.U32(r + 24), vs = chunk.U32(r + 28);
            // A pass must name a pixel program, so a chunk without shaders cannot hold a pass.
            if (ps >= shaderCount || !pixel[ps])
                return "pixel shader index out of range";
            // An index at or past the shader count is accepted, and only one that lands on a pixel
            // program is refused. Readers must compare the index with the count before using it.
            if (vs < shaderCount && pixel[vs])
                return "vertex shader index names a pixel shader";
            uint32_t texCoords = chunk.U32(r + 32);
            if (texCoords > DX_MAX_TEXGEN)
                return "too many texture coordinates";
            // Both arrays have one word per texture coordinate and must fit separately; `at` only
            // receives the targets and is not read afterwards.
            if (texCoords && (!chunk.Rel(r + 36, (uint64_t)texCoords * 4, &at) ||
                              !chunk.Rel(r + 40, (uint64_t)texCoords * 4, &at)))
                return "texture coordinate words outside the chunk";
        }
    }
    return nullptr;
}


// The masks are counted only once the list is known to hold them. For kind 0, masks 0x5 and 0x1
// have three bits set, so the list must be exactly 2 + 3 = 5 words long.
bool IDxShaderListIsWellFormed(uint32_t kind, uint32_t count, const uint32_t* list) {
    uint32_t words = kind == 0 ? 2 : 1;
    if (count < words)
        return false;
    uint32_t bits = 0;
    for (uint32_t w = 0; w < words; ++w)
        bits += (uint32_t)__builtin_popcount(list[w]);
    return count == words + bits;
}
