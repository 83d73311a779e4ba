/*
 * Builds the shaders behind material ids and hands their passes to the device as stage records.
 * Each create function fills a candidate of one of four kinds, hashes its contents and gives it to
 * Intern, which returns a cached equal or validates, caches and numbers the candidate. Stage and
 * program shaders keep their records ready; layer and file shaders split their layers into passes
 * whenever GetPass asks. A pass is a run of stages closed by an end record that carries the
 * frame-buffer blend. DdiMaterialGetPass and DdiMaterialGetBinary go back from an id to the
 * shader.
 */
#include "engine/gr/grshader.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/grmtlfile.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/gr/grprog.h"

#include <stddef.h>

namespace {

constexpr int32_t NONE = (int32_t)GR_STAGE_NONE;
// Bits that, once a stage has them, are carried on to the later stages and the end record of the
// same pass.
constexpr uint32_t PASS_BITS = GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_PASS_STICKY;   // 0x480000

// One untextured stage and its end record, sent when an id names no shader or the shader cannot
// deliver the pass. Mask 16 is the same 0x10 that LayerFixups sets for the second colour.
const DdiStageDef s_defaultPass[2] = {
    {16, 0, 16, 0, -1, -1, -1, -1, -1},
    {0, 0, (int32_t)GR_TEXOPS, 0, -1, -1, -1, -1, -1},
};

// Raised when Intern caches a shader and lowered when a linked one is destroyed.
unsigned s_shaders = 0;

// One interning cache per kind.
THashTable<CIGrShader>& Cache(uint32_t kind) {
    // Built on first use and indexed by m_kind, so a fifth kind needs a fifth entry here.
    static THashTable<CIGrShader> s_caches[4] = {
        THashTable<CIGrShader>(LinkOffsetOf(&CIGrShader::m_hashLink)), THashTable<CIGrShader>(LinkOffsetOf(&CIGrShader::m_hashLink)),
        THashTable<CIGrShader>(LinkOffsetOf(&CIGrShader::m_hashLink)), THashTable<CIGrShader>(LinkOffsetOf(&CIGrShader::m_hashLink))};
    return s_caches[kind];
}

// Hashes raw element bytes, so pointers count by address. The element count is not hashed;
// SameArray settles what the key leaves open.
template <class T> uint32_t HashArray(uint32_t value, const TArray<T>& a) {
    return HashBytesContinue(value, a.Ptr(), a.Count() * sizeof(T));
}
template <class T> bool SameArray(const TArray<T>& a, const TArray<T>& b) {
    // The counts are compared first, so the byte compare never runs past the shorter array.
    return a.Count() == b.Count() && !MemCmp(a.Ptr(), b.Ptr(), a.Count() * sizeof(T));
}

bool OpKeepsAlphaOpaque(uint32_t op) { return op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8; }

// Colour and alpha arguments of the stages a splitter wrote, and the
// texture coordinates and transform of each stage's layer.
void LayerFixups(uint32_t records, DdiStageDef* stages, const int32_t* layerTexture, const int32_t* texArray,
                 const int32_t* texTransform) {
    // The last record is the pass end and takes none of the argument rules below.
    for (uint32_t i = 0; i < records; ++i) {
        DdiStageDef& s = stages[i];
        // Kept from before the remap: texArray and texTransform are indexed by layer, while
        // texLayer may become a texture index.
        int32_t layer = s.texLayer;
        if (layer >= 0 && layerTexture)
            s.texLayer = layerTexture[layer];
        s.pixelProgram = s.vertexProgram = -1;
        // Built up from zero. Each alpha bit is the matching colour bit shifted left by one: 0x1
        // and 0x2 texture, 0x4 and 0x8 constant, 0x10 and 0x20 second argument.
        s.argMask = 0;
        // The splitter marks a pass that began at a new-pass layer on its
        // pass-end record; the device reads that bit of the frame-buffer
        // stage as wireframe, so the mark stays here.
        if (i + 1 == records)
            s.texFlags &= ~GR_TEXFLAG_NEW_PASS;
        if (i + 1 < records) {
            bool first = i == 0;
            // With no texture the colour must come from the second or the constant argument; with
            // neither flag the stage has nothing to add and keeps the colour it has.
            if (s.texLayer < 0) {
                if (s.texFlags & GR_TEXFLAG_SECOND_COLOR)
                    s.argMask = 0x10;
                else if (s.texFlags & GR_TEXFLAG_CONST_COLOR)
                    s.argMask = 0x4;
                else
                    s.colorOp = GR_TEXOP_KEEP;
            } else {
                s.argMask = 0x1;
                // The first stage has no earlier result in the pass to combine with, so its other
                // operand is the second colour (0x400) or the constant (0x100), and without either
                // the texture is simply loaded. DXTL counts as a constant for colour only.
                if (first) {
                    if (s.texFlags & GR_TEXFLAG_SECOND_COLOR)
                        s.argMask = 0x401;
                    else if (s.texFlags & (GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_DXTL))
                        s.argMask = 0x101;
                    else
                        s.colorOp = GR_TEXOP_LOAD;
                }
            }
            // The same choice for alpha, skipped when alpha is kept. A first textured stage with
            // constant colour and constant alpha ends with 0x101 | 0x202 = 0x303.
            if (s.alphaOp != (int32_t)GR_TEXOP_KEEP) {
                if (s.texLayer < 0) {
                    if (s.texFlags & GR_TEXFLAG_SECOND_ALPHA)
                        s.argMask |= 0x20;
                    else if (s.texFlags & GR_TEXFLAG_CONST_ALPHA)
                        s.argMask |= 0x8;
                    else
                        s.alphaOp = GR_TEXOP_KEEP;
                } else {
                    s.argMask |= 0x2;
                    if (first) {
                        if (s.texFlags & GR_TEXFLAG_SECOND_ALPHA)
                            s.argMask |= 0x800;
                        else if (s.texFlags & GR_TEXFLAG_CONST_ALPHA)
                            s.argMask |= 0x200;
                        else
                            s.alphaOp = GR_TEXOP_LOAD;
                    }
                }
            }
        }
        // Both numbers are tested, since a layer may map to a negative texture index; such a stage
        // gets neither coordinates nor a transform.
        if (s.texLayer < 0 || layer < 0) {
            s.texArray = NONE;
            s.texTransform = -1;
        } else {
            s.texArray = texArray[layer];
            s.texTransform = texTransform[layer];
        }
    }
}

// Copies pass `pass` of a shader kept as records per pass.
bool CopyPass(const TArray<uint32_t>& perPass, const TArray<DdiStageDef>& records, uint32_t pass,
              uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) {
    // stageCounts[pass] holds the caller's room on entry and the number of records written on
    // success. Counts include the end record.
    if (pass >= perPass.Count())
        return false;
    // Records of all passes lie in one run, so a pass starts after the sum of those before it:
    // with counts {3, 2}, pass 1 starts at record 3 and has 2.
    uint32_t first = 0;
    for (uint32_t p = 0; p < pass; ++p)
        first += perPass[p];
    uint32_t count = perPass[pass];
    // Too little room fails before anything is written, so the caller's count still holds its
    // room.
    if (stageCounts[pass] < count)
        return false;
    MemCopy(stages, records.Ptr() + first, count * sizeof(DdiStageDef));
    stageCounts[pass] = count;
    *isLast = pass + 1 == perPass.Count();
    return true;
}

// Maps 17 to 22 onto 1, 2, 4, 5, 7 and 8, the same six operations OpKeepsAlphaOpaque accepts;
// other values pass through. Used for the blends of stage shaders, not of program shaders.
uint32_t PassBlendReplaced(uint32_t op) {
    switch (op) {
    case 17: return 1;
    case 18: return 2;
    case 19: return 4;
    case 20: return 5;
    case 21: return 7;
    case 22: return 8;
    default: return op;
    }
}

// A shader given stage by stage. Its records are final at creation, so a pass is only copied out.
class CIGrShaderStages : public CIGrShader {
public:
    CIGrShaderStages() : CIGrShader(GR_SHADER_KIND_STAGES) {}
    bool GetPass(uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) override {
        return CopyPass(m_perPass, m_records, pass, stageCounts, stages, isLast);
    }
    // Records in each pass, the end record included; the sum equals m_records.Count().
    TArray<uint32_t>    m_perPass;
    TArray<DdiStageDef> m_records;
};

// A shader given as layers. Only the layers are stored, and the split into passes is made anew on
// each request.
class CIGrShaderLayers : public CIGrShader {
public:
    CIGrShaderLayers() : CIGrShader(GR_SHADER_KIND_LAYERS) {}
    bool GetPass(uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) override {
        // Read before the call, because the same slot is handed over for the number of records
        // built, which the fixups then use.
        uint32_t room = stageCounts[pass];
        if (!GrStageBuildPass(m_texOp.Count(), m_texOp.Ptr(), m_texFlags.Ptr(), pass, stageCounts, stages, room,
                              isLast))
            return false;
        // No texture table here: a stage's layer number is also its texture number.
        LayerFixups(stageCounts[pass], stages, nullptr, m_texArray.Ptr(), m_texTransform.Ptr());
        return true;
    }
    // Four parallel arrays with one entry per layer; the splitter and the fixups index them by the
    // same layer number.
    TArray<uint32_t> m_texOp;
    TArray<uint32_t> m_texFlags;
    TArray<int32_t>  m_texArray;
    TArray<int32_t>  m_texTransform;
};

// A shader of pixel and vertex programs. It holds one reference to each program it names, taken in
// IGrShaderProgramCreate.
class CIGrShaderProgram : public CIGrShader {
public:
    CIGrShaderProgram() : CIGrShader(GR_SHADER_KIND_PROGRAM) {}
    // Also runs for candidates that Intern drops and for creation that fails midway, which is how
    // the references taken so far are given back.
    ~CIGrShaderProgram() override {
        for (CIGrMaterialProgram* p : m_programs)
            if (p)
                p->Release();
    }
    bool GetPass(uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) override {
        return CopyPass(m_perPass, m_records, pass, stageCounts, stages, isLast);
    }
    TArray<CIGrMaterialProgram*> m_programs;   // pixel, vertex (or null) per pass
    // Textures in each pass, one less than the m_perPass entry because the end record is not
    // counted.
    TArray<uint32_t>             m_textureCount;
    TArray<uint32_t>             m_perPass;
    TArray<DdiStageDef>          m_records;
};

// Interns a new shader of its kind: an equal one is returned instead (the
// new one deleted); a new one is validated, numbered and cached.
template <class T, class Equal, class Validate>
CIGrShader* Intern(T* shader, uint32_t key, Equal equal, Validate validate) {
    // Takes ownership of the candidate: the caller must not use its pointer afterwards, only the
    // returned one.
    THashTable<CIGrShader>& cache = Cache(shader->m_kind);
    // The key only narrows the search and equal() decides. The cast holds because each cache
    // receives shaders of a single kind.
    CIGrShader* found = cache.Find(key, [&](const CIGrShader* s) { return equal(static_cast<const T*>(s)); });
    if (found) {
        // The candidate was never linked, so its destructor leaves s_shaders alone.
        delete shader;
        found->AddRef();
        return found;
    }
    // Runs for kept shaders only, and before the id exists, so the derived flags and ranges are in
    // place when the device can first ask for them.
    validate(shader);
    shader->m_key = key;
    cache.Add(shader, key);
    shader->IdRegister(DDI_ID_MATERIAL);
    ++s_shaders;
    // Both paths add one reference for the caller, who releases it the same way whether the shader
    // was new or found.
    shader->AddRef();
    return shader;
}

// With programFields set, only the fields that the program shaders' comparison looks at are
// hashed. Otherwise the whole record goes in as bytes, so a creator must set every field or stray
// memory would change the key.
uint32_t HashRecords(uint32_t value, const TArray<DdiStageDef>& records, bool programFields) {
    for (const DdiStageDef& r : records) {
        if (programFields) {
            int32_t words[4] = {r.colorOp, r.texArray, (int32_t)r.texFlags, r.texTransform};
            value = HashBytesContinue(value, words, sizeof(words));
        } else {
            value = HashBytesContinue(value, &r, sizeof(r));
        }
    }
    return value;
}

}  // namespace

// Tests the flags of each layer and then the layers together. It goes on after a failed rule, so
// one call covers every broken rule, and returns false if there was one.
bool IGrMaterialCheckTexFlags(uint32_t layerCount, const uint32_t* texFlags) {
    bool ok = true, anyDxtl = false, anyConstant = false;
    for (uint32_t i = 0; i < layerCount; ++i) {
        uint32_t flags = texFlags[i];
        uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK, alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
        bool opArg = flags & GR_TEXFLAG_OP_ARG_MASK;
        // An op-argument flag and an argument source must come together, and each of colour and
        // alpha may name one source. x & (0 - x) keeps the lowest set bit: 6 gives 2, so two
        // sources set at once fail, while 4 gives 4 and passes.
        bool rules[] = {
            !(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || opArg,
            !opArg || color || alpha,
            !(color || alpha) || opArg,
            !color || color == (color & (0u - color)),
            !alpha || alpha == (alpha & (0u - alpha)),
            !(flags & GR_TEXFLAG_DXTL) || !opArg,
        };
        // Must stay in the order of rules[], since both are read with the same index.
        static const char* const s_texts[] = {
            "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)",
            "!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || (flags & GR_TEXFLAG_ARG_ALPHA_MASK)",
            "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || (flags & GR_TEXFLAG_OP_ARG_MASK)",
            "!(flags & GR_TEXFLAG_ARG_COLOR_MASK) || ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK))",
            "!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) || ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK))",
            "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)",
        };
        for (unsigned r = 0; r < sizeof(rules) / sizeof(rules[0]); ++r) {
            ASSERT_TEXT(rules[r], s_texts[r]);
            ok = ok && rules[r];
        }
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & (GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_CONST_ALPHA)) != 0;
    }
    // Checked across all layers, not within one: a DXTL layer and a constant in another layer
    // cannot share a shader. IGrShaderLayersCreate relies on this when it sets one flag or the
    // other.
    ASSERT_TEXT(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
    return ok && !(anyDxtl && anyConstant);
}

// A candidate dropped before caching was never counted, so only a linked shader lowers the count.
CIGrShader::~CIGrShader() {
    if (m_hashLink.IsLinked())
        --s_shaders;
}

// File shaders.

CIGrShaderFile::CIGrShaderFile(CIGrMaterialSource* source, uint32_t transformCount, const int32_t* transforms)
    : CIGrShader(GR_SHADER_KIND_FILE), m_source(source) {
    // Held until the destructor, because each GetPass reads the layers from the source's data
    // again.
    source->AddRef();
    m_transforms.Assign(transforms, transformCount);
    // Starts at -1 so that an empty list, or one with only -1 entries, gives range 0; {0, 3, -1}
    // gives 4.
    int32_t largest = -1;
    for (int32_t t : m_transforms)
        largest = t > largest ? t : largest;
    m_texTransformRange = (uint32_t)(largest + 1);
}

CIGrShaderFile::~CIGrShaderFile() { m_source->Release(); }

uint32_t CIGrShaderFile::GetValue(uint32_t level) { return IGrMaterialSourceGetValue(m_source, level); }

// Nothing is cached: the layers are read from the file data, split into the requested pass and
// then fixed up with this shader's own transforms. Any failure makes DdiMaterialGetPass fall back
// to the default pass.
bool CIGrShaderFile::GetPass(uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, bool* isLast) {
    uint32_t room = stageCounts[pass];
    uint32_t bytesLeft;
    if (!IGrMaterialFindChunk(m_source, AMAT_CHUNK_LAYERS, &bytesLeft))
        return false;
    AmatMaterial material;
    AmatReadMaterial(m_source->Data(), m_source->Bytes(), &material);
    AmatLayers layers;
    // The reader is given both counts because the table refers to textures and to entries of
    // m_transforms, which are looked up below.
    if (!AmatReadLayers(m_source->Data(), m_source->Bytes(), material.textureCount, m_transforms.Count(), &layers))
        return false;
    if (!GrStageBuildPass(layers.count, layers.op, layers.flags, pass, stageCounts, stages, room, isLast))
        return false;
    // The file names transforms by position in m_transforms. With {5, 9} there, layer entries {1,
    // -1} become {9, -1}.
    int32_t transforms[AMAT_MAX_LAYERS];
    for (uint32_t i = 0; i < layers.count; ++i)
        transforms[i] = layers.transform[i] < 0 ? -1 : m_transforms[layers.transform[i]];
    // Layer numbers turn into the file's texture numbers here; coordinates and transforms are
    // still looked up by layer.
    LayerFixups(stageCounts[pass], stages, layers.texture, layers.texArray, transforms);
    return true;
}

CIGrShaderFile* IGrShaderFileCreate(CIGrMaterialSource* source, uint32_t transformCount, const int32_t* transforms,
                                    uint32_t shaderFlags) {
    auto* shader = new CIGrShaderFile(source, transformCount, transforms);
    // The flags as requested, kept apart from m_flags so that later lookups compare like with
    // like.
    shader->m_configFlags = shaderFlags;
    shader->m_flags = shaderFlags;
    // The source counts by address, not by content. A cached shader holds a reference to its
    // source, so that address cannot be reused for another source while the shader lives.
    uintptr_t sourceWord = (uintptr_t)source;
    uint32_t key = HashBytesContinue(HashBytes(&sourceWord, sizeof(sourceWord)), &shaderFlags, 4);
    key = HashArray(key, shader->m_transforms);
    // Validation is empty: the flags are taken as given and the constructor has already set the
    // transform range.
    return static_cast<CIGrShaderFile*>(Intern(
        shader, key,
        [&](const CIGrShaderFile* s) {
            return s->m_source == source && s->m_configFlags == shaderFlags && SameArray(s->m_transforms, shader->m_transforms);
        },
        [](CIGrShaderFile*) {}));
}

// Stage shaders.

CIGrShader* IGrShaderStagesCreate(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                  uint32_t stageTotalCount, const int32_t* texLayer, const uint32_t* argMask,
                                  const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags) {
    auto* shader = new CIGrShaderStages;
    // Runs on across passes: the stage arrays are flat, and stageCount tells how many entries each
    // pass takes.
    uint32_t s = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        // Starts empty for each pass, so a pass bit never reaches the next pass.
        uint32_t collected = 0;
        for (uint32_t k = 0; k < stageCount[p]; ++k, ++s) {
            // The index test comes first and shields the array reads; the asserts below repeat it
            // for the same reason.
            if (s >= stageTotalCount || texColorOp[s] >= GR_TEXOPS || texAlphaOp[s] >= GR_TEXOPS) {
                ASSERT_TEXT(s < stageTotalCount, "stage < stageTotalCount");
                ASSERT_TEXT(s >= stageTotalCount || texColorOp[s] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
                ASSERT_TEXT(s >= stageTotalCount || texAlphaOp[s] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
                delete shader;
                return nullptr;
            }
            // All nine fields are set below, as the record is hashed and compared as raw bytes.
            // Missing optional arrays stand for mask 0, flags 0, coordinate set 0 and no
            // transform.
            DdiStageDef r;
            r.argMask = argMask ? argMask[s] : 0;
            r.colorOp = (int32_t)texColorOp[s];
            r.alphaOp = (int32_t)texAlphaOp[s];
            r.texFlags = (texFlags ? texFlags[s] : 0) | collected;
            r.texLayer = texLayer[s];
            r.texArray = texArray ? texArray[s] : 0;
            r.texTransform = texTransform && (r.texFlags & GR_TEXFLAG_TRANSFORM) ? texTransform[s] : -1;
            r.pixelProgram = r.vertexProgram = -1;
            // Brings the flags in line with the coordinate set: a negative one marks the stage as
            // having no coordinates.
            if (r.texArray < 0)
                r.texFlags |= GR_TEXFLAG_NO_TEXCOORDS;
            else
                r.texFlags &= ~GR_TEXFLAG_HAS_TEXCOORDS;
            if (r.colorOp == (int32_t)GR_TEXOP_BUMP_ENV || r.alphaOp == (int32_t)GR_TEXOP_BUMP_ENV)
                r.texFlags |= GR_TEXFLAG_BUMP;
            // If the second of three stages sets a pass bit, the third stage and the end record
            // have it too, but the first does not.
            collected |= r.texFlags & PASS_BITS;
            shader->m_records.Add(r);
        }
        if (bufferOp[p] >= GR_TEXOPS) {
            ASSERT_TEXT(bufferOp[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
            delete shader;
            return nullptr;
        }
        // GR_TEXOPS as alpha operation marks the end record. No stage can hold it, since larger or
        // equal values were refused above, and the loops below find the pass ends by it.
        DdiStageDef end = {0x7FFFFFFF, (int32_t)PassBlendReplaced(bufferOp[p]), (int32_t)GR_TEXOPS, collected, -1,
                           NONE, NONE, -1, -1};
        shader->m_records.Add(end);
        shader->m_perPass.Add(stageCount[p] + 1);
    }
    // Only configuration bits are taken from the caller; the rest are derived from the records
    // during validation.
    shader->m_flags = shaderFlags & GR_SHADER_CONFIG_MASK;
    uint32_t key = HashBytesContinue(HASH_BYTES_SEED, &shader->m_flags, 4);
    key = HashRecords(HashArray(key, shader->m_perPass), shader->m_records, false);
    return Intern(
        shader, key,
        [&](const CIGrShaderStages* o) {
            return o->m_flags == shader->m_flags && SameArray(o->m_perPass, shader->m_perPass) &&
                   SameArray(o->m_records, shader->m_records);
        },
        [](CIGrShaderStages* sh) {
            uint32_t bits = 0, flags = sh->m_flags;
            int32_t maxArray = -1, maxTransform = -1;
            bool anyOpaquePass = false;
            for (const DdiStageDef& r : sh->m_records) {
                if (r.alphaOp == (int32_t)GR_TEXOPS) {
                    anyOpaquePass |= r.colorOp == 0;
                    continue;
                }
                // Negative sets are not vertex arrays, and sets from 32 up do not fit the word.
                if (r.texArray >= 0 && r.texArray < 32) {
                    bits |= 1u << r.texArray;
                    maxArray = r.texArray > maxArray ? r.texArray : maxArray;
                }
                if ((r.texFlags & GR_TEXFLAG_TRANSFORM) && r.texTransform > maxTransform)
                    maxTransform = r.texTransform;
                if (r.colorOp == (int32_t)GR_TEXOP_BUMP_ENV || r.alphaOp == (int32_t)GR_TEXOP_BUMP_ENV)
                    flags |= GR_SHADER_BUMP;
                // These two negative values ask for generated coordinates, unlike other negative
                // ones.
                if (r.texArray == -2 || r.texArray == -3)
                    flags |= GR_SHADER_GENERATED_COORDS;
                // 0x30C joins the constant bits 0x4, 0x8, 0x100 and 0x200, and 0xC30 below the
                // second-argument bits 0x10, 0x20, 0x400 and 0x800, as LayerFixups sets them.
                if (r.argMask & 0x30C)
                    flags |= GR_SHADER_CONSTANT;
                if (r.argMask & 0xC30)
                    flags |= GR_SHADER_SECOND_ARG;
            }
            sh->m_texArrayRange = (uint32_t)(maxArray + 1);
            // Sets must be used without gaps. Sets 0 and 1 give bits 3 and range 2, and 4 - 1 = 3
            // holds; sets 0 and 2 give bits 5 and range 3, and 8 - 1 = 7 does not. The first test
            // avoids a shift by 32.
            ASSERT_TEXT(sh->m_texArrayRange >= 32 || ((1u << sh->m_texArrayRange) - 1) == bits,
                        "(1u << m_texArrayRange) - 1 == texArrayBits");
            sh->m_texTransformRange = (uint32_t)(maxTransform + 1);
            if (!anyOpaquePass)
                flags |= GR_SHADER_NOT_LOADED_FIRST;
            // Translucency: the first pass whose blend decides it.
            bool keepsAlpha = false;
            for (const DdiStageDef& r : sh->m_records) {
                // The last stage that writes alpha decides whether the pass leaves it opaque.
                if (r.alphaOp != (int32_t)GR_TEXOPS) {
                    if (r.alphaOp != (int32_t)GR_TEXOP_KEEP)
                        keepsAlpha = (r.texFlags & GR_TEXFLAG_ALPHA_OPAQUE) != 0;
                    continue;
                }
                // Blend 0 clears the flag and ends the walk, even if an earlier pass had set it.
                if (r.colorOp == 0) {
                    flags &= ~GR_SHADER_TRANSLUCENT;
                    break;
                }
                bool passes = r.colorOp == 1 || r.colorOp == 2 || r.colorOp == 16 || r.colorOp == 17 || r.colorOp == 18;
                if (!passes && !keepsAlpha)
                    flags |= GR_SHADER_TRANSLUCENT;
                // The answer belongs to one pass; the next starts from not opaque.
                keepsAlpha = false;
            }
            if (flags & GR_SHADER_TRANSLUCENT) {
                int32_t blend = -1;
                for (const DdiStageDef& r : sh->m_records) {
                    if (r.alphaOp != (int32_t)GR_TEXOPS)
                        continue;
                    // Blends 3, 3 are not mixed; 3, 13 are, since they differ, and so is a single
                    // blend such as 4. The -1 start means no pass has been seen yet.
                    if ((r.colorOp != 3 && r.colorOp != 13) || (blend >= 0 && r.colorOp != blend))
                        flags |= GR_SHADER_MIXED_BLEND;
                    blend = r.colorOp;
                }
            }
            for (const DdiStageDef& r : sh->m_records)
                if (r.texFlags & GR_TEXFLAG_NEW_PASS)
                    flags |= GR_SHADER_NEW_PASS;
            sh->m_flags = flags;
        });
}

// Layer shaders.

CIGrShader* IGrShaderLayersCreate(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags) {
    // At least one layer is required because validation reads the first and the last operation.
    if (!layerCount || layerCount > GR_STAGE_MAX_LAYERS) {
        ASSERT_TEXT(layerCount && layerCount <= GR_STAGE_MAX_LAYERS, "layerCount <= GR_STAGE_MAX_LAYERS");
        return nullptr;
    }
    if (texFlags && !IGrMaterialCheckTexFlags(layerCount, texFlags))
        return nullptr;
    auto* shader = new CIGrShaderLayers;
    for (uint32_t i = 0; i < layerCount; ++i) {
        uint32_t op = texOp[i];
        uint32_t flags = texFlags ? texFlags[i] : 0;
        int32_t coords = texArray ? texArray[i] : 0;
        int32_t transform = texTransform ? texTransform[i] : 0;
        // The opaque-alpha mark survives only under the six operations that OpKeepsAlphaOpaque
        // accepts.
        if (!OpKeepsAlphaOpaque(op))
            flags &= ~GR_TEXFLAG_ALPHA_OPAQUE;
        if (coords < 0)
            flags |= GR_TEXFLAG_NO_TEXCOORDS;
        else
            flags &= ~GR_TEXFLAG_HAS_TEXCOORDS;
        // Without the flag any given transform is dropped; with the flag but no array, transform 0
        // is used.
        if (!(flags & GR_TEXFLAG_TRANSFORM))
            transform = -1;
        shader->m_texOp.Add(op);
        shader->m_texFlags.Add(flags);
        shader->m_texArray.Add(coords);
        shader->m_texTransform.Add(transform);
    }
    shader->m_flags = shaderFlags & GR_SHADER_CONFIG_MASK;
    uint32_t key = HashBytesContinue(HASH_BYTES_SEED, &shader->m_flags, 4);
    key = HashArray(HashArray(HashArray(HashArray(key, shader->m_texOp), shader->m_texFlags), shader->m_texArray),
                    shader->m_texTransform);
    return Intern(
        shader, key,
        [&](const CIGrShaderLayers* o) {
            return o->m_flags == shader->m_flags && SameArray(o->m_texOp, shader->m_texOp) &&
                   SameArray(o->m_texFlags, shader->m_texFlags) && SameArray(o->m_texArray, shader->m_texArray) &&
                   SameArray(o->m_texTransform, shader->m_texTransform);
        },
        [](CIGrShaderLayers* sh) {
            uint32_t flags = sh->m_flags, n = sh->m_texOp.Count();
            int32_t maxArray = -1, maxTransform = -1;
            bool anyDxtl = false, anyConstant = false, someNotOpaque = false;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t f = sh->m_texFlags[i];
                int32_t coords = sh->m_texArray[i];
                maxArray = coords > maxArray ? coords : maxArray;
                if ((f & GR_TEXFLAG_TRANSFORM) && sh->m_texTransform[i] > maxTransform)
                    maxTransform = sh->m_texTransform[i];
                if (coords == -2 || coords == -3)
                    flags |= GR_SHADER_GENERATED_COORDS;
                anyDxtl |= (f & GR_TEXFLAG_DXTL) != 0;
                anyConstant |= (f & (GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_CONST_ALPHA)) != 0;
                if (f & (GR_TEXFLAG_SECOND_COLOR | GR_TEXFLAG_SECOND_ALPHA))
                    flags |= GR_SHADER_SECOND_ARG;
                if (f & GR_TEXFLAG_NEW_PASS)
                    flags |= GR_SHADER_NEW_PASS;
                someNotOpaque |= !(f & GR_TEXFLAG_ALPHA_OPAQUE);
            }
            if (anyDxtl)
                flags |= GR_SHADER_DXTL;
            else if (anyConstant)
                flags |= GR_SHADER_CONSTANT;
            uint32_t firstOp = sh->m_texOp[0], lastOp = sh->m_texOp[n - 1];
            if (firstOp != 0)
                flags |= GR_SHADER_NOT_LOADED_FIRST;
            // Translucency needs a first operation above 2, a last one other than 1 and 2, and a
            // layer not marked opaque. A single operation 4 marked opaque fails that; unmarked it
            // is translucent and also mixed, not being 3 or 13.
            if (firstOp > 2 && lastOp != 1 && lastOp != 2 && someNotOpaque) {
                flags |= GR_SHADER_TRANSLUCENT;
                bool mixed = firstOp != 3 && firstOp != 13;
                for (uint32_t i = 1; i < n; ++i)
                    mixed |= sh->m_texOp[i] != firstOp;
                if (mixed)
                    flags |= GR_SHADER_MIXED_BLEND;
            }
            sh->m_texArrayRange = (uint32_t)(maxArray + 1);
            sh->m_texTransformRange = (uint32_t)(maxTransform + 1);
            sh->m_flags = flags;
        });
}

// Program shaders.

CIGrShader* IGrShaderProgramCreate(uint32_t passCount, CIGrMaterialProgram* const* pixelPrograms,
                                   CIGrMaterialProgram* const* vertexPrograms, const uint32_t* textureCount,
                                   const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t shaderFlags) {
    auto* shader = new CIGrShaderProgram;
    // Numbers textures across the whole shader: with texture counts {2, 1}, the one texture of
    // pass 1 is number 2.
    uint32_t t = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        for (uint32_t k = 0; k < textureCount[p]; ++k, ++t) {
            DdiStageDef r;
            // The texture bits for colour and alpha, 0x1 and 0x2.
            r.argMask = 3;
            r.colorOp = 0;
            r.alphaOp = (int32_t)GR_TEXOP_KEEP;
            r.texFlags = texFlags ? texFlags[t] : 0;
            int32_t coords = texArray ? texArray[t] : 0;
            if (coords < 0)
                r.texFlags |= GR_TEXFLAG_NO_TEXCOORDS;
            r.texLayer = (int32_t)t;
            r.texArray = coords;
            r.texTransform = r.texFlags & GR_TEXFLAG_TRANSFORM ? (texTransform ? texTransform[t] : 0) : -1;
            r.pixelProgram = r.vertexProgram = -1;
            shader->m_records.Add(r);
        }
        // Tested before this pass takes its program references; deleting the shader gives back
        // those of earlier passes.
        if (frameBlend[p] >= GR_TEXOPS) {
            ASSERT_TEXT(frameBlend[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
            delete shader;
            return nullptr;
        }
        CIGrMaterialProgram* pixel = pixelPrograms[p];
        CIGrMaterialProgram* vertex = vertexPrograms ? vertexPrograms[p] : nullptr;
        // The programs travel on the end record, as ids, with -1 for no vertex program.
        DdiStageDef end = {0x7FFFFFFF, (int32_t)frameBlend[p], (int32_t)GR_TEXOPS, 0, -1, NONE, NONE,
                           (int32_t)IGrIdObjectGetId(pixel), vertex ? (int32_t)IGrIdObjectGetId(vertex) : -1};
        shader->m_records.Add(end);
        shader->m_perPass.Add(textureCount[p] + 1);
        shader->m_textureCount.Add(textureCount[p]);
        if (pixel)
            pixel->AddRef();
        if (vertex)
            vertex->AddRef();
        // Both slots are filled even when one is null, so the programs of pass p are at 2p and 2p
        // + 1.
        shader->m_programs.Add(pixel);
        shader->m_programs.Add(vertex);
    }
    // The vertex program flag follows from the array being passed at all, even if its entries are
    // null.
    shader->m_flags = (shaderFlags & 0x2381B9FE) | GR_SHADER_PROGRAM | (vertexPrograms ? GR_SHADER_VERTEX_PROGRAM : 0);
    uint32_t key = HashBytesContinue(HASH_BYTES_SEED, &shader->m_flags, 4);
    // Programs are hashed by address, which works because they are interned: equal code of one
    // kind is one object.
    key = HashRecords(HashArray(HashArray(key, shader->m_textureCount), shader->m_programs), shader->m_records, true);
    return Intern(
        shader, key,
        [&](const CIGrShaderProgram* o) {
            if (o->m_flags != shader->m_flags || !SameArray(o->m_textureCount, shader->m_textureCount) ||
                !SameArray(o->m_programs, shader->m_programs) || o->m_records.Count() != shader->m_records.Count())
                return false;
            // The other fields need no test: they are fixed, follow from the record's position, or
            // follow from the programs and counts already compared.
            for (uint32_t i = 0; i < o->m_records.Count(); ++i) {
                const DdiStageDef &a = o->m_records[i], &b = shader->m_records[i];
                if (a.colorOp != b.colorOp || a.texArray != b.texArray || a.texFlags != b.texFlags ||
                    a.texTransform != b.texTransform)
                    return false;
            }
            return true;
        },
        [](CIGrShaderProgram* sh) {
            uint32_t flags = sh->m_flags;
            int32_t maxArray = -1, maxTransform = -1;
            bool first = true, translucent = false;
            for (const DdiStageDef& r : sh->m_records) {
                if (r.alphaOp == (int32_t)GR_TEXOPS) {
                    // The first pass alone decides translucency, by a blend above 2.
                    if (first)
                        translucent = r.colorOp > 2;
                    first = false;
                    continue;
                }
                if (r.texArray >= 0 && r.texArray != NONE && r.texArray > maxArray)
                    maxArray = r.texArray;
                if ((r.texFlags & GR_TEXFLAG_TRANSFORM) && r.texTransform > maxTransform)
                    maxTransform = r.texTransform;
                if (r.texFlags & GR_TEXFLAG_BUMP)
                    flags |= GR_SHADER_BUMP;
            }
            if (translucent) {
                flags |= GR_SHADER_TRANSLUCENT;
                // Each pass is tested on its own, not against the others: blends 3 and 13 together
                // are not mixed here, though they are in a stage shader.
                for (const DdiStageDef& r : sh->m_records)
                    if (r.alphaOp == (int32_t)GR_TEXOPS && r.colorOp != 3 && r.colorOp != 13)
                        flags |= GR_SHADER_MIXED_BLEND;
            }
            sh->m_texArrayRange = (uint32_t)(maxArray + 1);
            sh->m_texTransformRange = (uint32_t)(maxTransform + 1);
            sh->m_flags = flags;
        });
}

// Upcalls.

bool DdiMaterialGetPass(DdiId id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages, uint32_t* shaderFlags,
                        bool* isLast) {
    auto* shader = static_cast<CIGrShader*>(IGrIdDeref(DDI_ID_MATERIAL, id));
    *shaderFlags = shader ? shader->m_flags : 0;
    // Saved first, because GetPass may use the slot for output and the fallback still needs the
    // caller's room.
    uint32_t room = stageCounts[pass];
    if (shader && shader->GetPass(pass, stageCounts, stages, isLast))
        return true;
    // The default pass, where it fits in the caller's room.
    *isLast = true;
    // A count of 0 tells the caller that no records were written.
    if (room < 2) {
        stageCounts[pass] = 0;
        return false;
    }
    MemCopy(stages, s_defaultPass, sizeof(s_defaultPass));
    stageCounts[pass] = 2;
    // False even though two records were delivered; the count tells this case from the one above.
    return false;
}

// Returns a pointer into the source's data, and transforms points into the shader's own array, so
// neither is the caller's to free. Null means an unknown id, a shader that is not binary, or a
// chunk that is absent or rejected.
const uint8_t* DdiMaterialGetBinary(DdiId id, uint32_t chunkId, uint32_t* bytesLeft, uint32_t* shaderFlags,
                                    uint32_t* transformCount, const int32_t** transforms) {
    *bytesLeft = 0;
    *shaderFlags = 0;
    *transformCount = 0;
    *transforms = nullptr;
    auto* shader = static_cast<CIGrShader*>(IGrIdDeref(DDI_ID_MATERIAL, id));
    if (!shader)
        return nullptr;
    // Must come before the cast below, which is valid for file shaders only.
    if (!ALWAYS(shader->IsBinary()))
        return nullptr;
    auto* file = static_cast<CIGrShaderFile*>(shader);
    *shaderFlags = file->m_flags;
    *transformCount = file->m_transforms.Count();
    *transforms = file->m_transforms.Ptr();
    const uint8_t* chunk = IGrMaterialFindChunk(file->m_source, chunkId, bytesLeft);
    // Precompiled shaders reach the back end only with every table inside
    // their chunk.
    if (chunk && chunkId == AMAT_CHUNK_SHADERS &&
        !AmatShadersAreValid(file->m_source->Data(), file->m_source->Bytes(),
                             (uint32_t)(chunk - file->m_source->Data()))) {
        LogMsg(LOG_WARNING, "Invalid shader data for %u.", id);
        *bytesLeft = 0;
        // The flags and transforms stay filled in; only the chunk is withheld.
        return nullptr;
    }
    return chunk;
}

bool DdiMaterialIsBinary(DdiId id) {
    auto* shader = static_cast<CIGrShader*>(IGrIdDeref(DDI_ID_MATERIAL, id));
    return shader && shader->IsBinary();
}

// Counts the cached shaders of all four kinds together.
unsigned IGrShaderGetCount() { return s_shaders; }
