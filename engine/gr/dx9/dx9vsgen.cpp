// The vertex shader generator with its lighting and texture-coordinate
// emitters.  Registers are handles laid out like parameter tokens without
// bit 31: number in bits 0-10, type in bits 28-30, bit 24 negate, bit 13
// relative to a0.x.  Literals are pseudo-constants from register 512 that
// become def registers at the end.
#include "engine/gr/dx9/dx9vsgen.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9vsasm.h"

#include <string.h>

namespace dx9vsgen {

// Vertex-format bits read here (Direct3D's, and the back end's tangent frame).
constexpr uint32_t FVF_XYZB1 = 0x6, FVF_POSITION_MASK = 0x400E, FVF_DIFFUSE = 0x40, FVF_TANGENT_FRAME = 0x40000;

// NONE marks a handle that has not been allocated. NEG and REL sit at the bit positions that
// parameter tokens use, so Op can put a handle into a token without translating it.
constexpr uint32_t NONE = DX_NO_VALUE;
constexpr uint32_t NEG = 1u << 24;
constexpr uint32_t REL = 1u << 13;

constexpr uint32_t Temp(uint32_t n) { return n; }
constexpr uint32_t Input(uint32_t n) { return DXSP_INPUT << 28 | n; }
constexpr uint32_t Const(uint32_t n) { return DXSP_CONST << 28 | n; }
constexpr uint32_t ADDR = DXSP_ADDR << 28;
constexpr uint32_t OPOS = DXSP_RASTOUT << 28 | 0;
constexpr uint32_t OFOG = DXSP_RASTOUT << 28 | 1;
constexpr uint32_t OD(uint32_t n) { return DXSP_ATTROUT << 28 | n; }
constexpr uint32_t OT(uint32_t n) { return DXSP_TEXCRDOUT << 28 | n; }

// Three bits are enough here, since the register types that the generator writes are all below 8.
constexpr uint32_t TypeOf(uint32_t h) { return h >> 28 & 7; }
constexpr uint32_t NumOf(uint32_t h) { return h & 0x7FF; }
// Flips the sign instead of setting it, so negating a handle twice gives back the original.
constexpr uint32_t Neg(uint32_t h) { return h ^ NEG; }

// Write masks and swizzles.
enum : uint32_t { MX = 1, MY = 2, MZ = 4, MW = 8, MXY = 3, MXYZ = 7, MZW = 12, MXYZW = 15 };
// Two bits select the source of each component, x lowest. 0x27 is 00 10 01 11 in binary: x reads
// w, y reads y, z reads z and w reads x.
enum : uint32_t { SXYZW = 0xE4, SXXXX = 0x00, SYYYY = 0x55, SZZZZ = 0xAA, SWWWW = 0xFF, SWYZX = 0x27 };

struct Dst {
    uint32_t reg, mask;
};
struct Src {
    uint32_t reg, swizzle;
};
inline Dst D(uint32_t reg, uint32_t mask = MXYZW) { return {reg, mask}; }
inline Src S(uint32_t reg, uint32_t swizzle = SXYZW) { return {reg, swizzle}; }
inline Src X(uint32_t reg) { return {reg, SXXXX}; }
inline Src Y(uint32_t reg) { return {reg, SYYYY}; }
inline Src Z(uint32_t reg) { return {reg, SZZZZ}; }
inline Src W(uint32_t reg) { return {reg, SWWWW}; }

// Derived values: computed once per shader, kept to its end.
struct Derived {
    // Each field is NONE until its accessor first runs, then names the temporary with the result.
    // These three are set by Generate for tangent-frame formats alone; otherwise Normal, Tangent
    // and Bitangent return an input or a zero literal.
    uint32_t normal, tangent, bitangent;
    uint32_t posWorld, posView;
    uint32_t normalTangent, normalView, normalWorld;
    uint32_t eyeDirWorld, eyeDirTangent, eyeDirView;
    uint32_t halfAngleWorld, halfAngleTangent, halfAngleView;
    uint32_t lightObject, lightTangent, lightWorld;
    uint32_t normalEyeCos;
    // Unlike the values above, the two accumulators live only while Lighting runs, which frees
    // them and resets them to NONE.
    uint32_t lightAccum, lightAccumDual;
    // A readable copy of the clip position, present only when a texture coordinate asks for depth.
    uint32_t oPos;
};

// Builds one shader per object. The accessors for derived values emit their instructions at the
// point of the first call and return the cached register afterwards. As the shader has no
// branches, a value computed once is valid for everything emitted later, and the order of calls in
// Generate is the order of the instructions.
class CIDxVsGen {
public:
    CIDxVsGen(TArray<uint32_t>* tokens, TArray<DxConstPair>* constMap, uint32_t lighting, uint32_t fvf,
              uint32_t texGenCount, const uint32_t* texGen, uint32_t matrixCount);
    bool Generate();

private:
    // Registers.
    uint32_t AllocTemp();
    void     FreeTemp(uint32_t reg);
    // Gives a slot its registers on the first call and the same handle on later ones; the size
    // counts only the first time.
    uint32_t AllocConst(uint32_t slot, uint32_t size);
    uint32_t AllocLiteral(float value);
    uint32_t Matrix(uint32_t row);   // object to world (skinned: the palette entry)

    // Emission.
    void Put(uint32_t token) { m_tokens->Add(token); }
    void Op(uint32_t opcode, Dst d, std::initializer_list<Src> sources);
    void Dcl(uint32_t usage, uint32_t index, uint32_t reg);
    void Normalise(uint32_t r);
    void ToObject(Src a, uint32_t b);
    void TangentOf(uint32_t t, uint32_t r, uint32_t neg);

    // Derived values.
    uint32_t Normal();
    uint32_t Tangent();
    uint32_t Bitangent();
    uint32_t PosWorld();
    uint32_t PosView();
    uint32_t ViewDepth(bool* owned);
    uint32_t NormalWorld();
    uint32_t NormalView();
    uint32_t NormalTangent();
    uint32_t EyeDirWorld();
    uint32_t EyeDirView();
    uint32_t EyeDirTangent();
    uint32_t HalfAngleWorld();
    uint32_t HalfAngleView();
    uint32_t HalfAngleTangent();
    uint32_t LightWorld();
    uint32_t LightObject();
    uint32_t LightTangent();
    uint32_t NormalEyeCos();

    // Features.
    void Lighting();
    void DirectionalLights(uint32_t count);
    void PointLights(uint32_t count);
    void SingleOutput();
    void DualOutput(uint32_t lights);
    void TexGen();
    void Fog();
    void ResolveLiterals();

    // A broken internal rule: the program's own fault.
    void Fail(const char* text) {
        ASSERT_TEXT(false, text);
        m_failed = true;
    }
    // A key that cannot be generated as asked (keys come partly from
    // material files): logged, and the shader is refused so the caller
    // reduces the key instead of handing the device a wrong shader.
    void Refuse(const char* text) {
        LOG_AT(LOG_WARNING, "Vertex shader key 0x%x/0x%x refused: %s.", m_lighting, m_fvf, text);
        m_failed = true;
    }

    // Both arrays belong to the caller and must outlive the object. Generate clears the tokens,
    // while entries for the constant map are appended to whatever it holds.
    TArray<uint32_t>*    m_tokens;
    TArray<DxConstPair>* m_constMap;
    uint32_t m_lighting, m_fvf, m_texGenCount, m_matrixCount;
    uint32_t m_texGen[DX_MAX_TEXGEN];
    bool     m_skinned;
    uint32_t m_texSets;
    // One bit per temporary in use.
    uint32_t m_tempRegisters = 0;
    // Next free constant register. Slots take registers from here in order of first use, and the
    // literals follow behind them at the end.
    uint32_t m_constRegIndex = 0;
    // The handle given to each slot, or NONE while the shader has not used it.
    uint32_t m_slotReg[DX_ENGINE_SLOTS];
    TArray<float> m_literals;
    Derived  m_temp;
    bool     m_failed = false;
};

CIDxVsGen::CIDxVsGen(TArray<uint32_t>* tokens, TArray<DxConstPair>* constMap, uint32_t lighting, uint32_t fvf,
                     uint32_t texGenCount, const uint32_t* texGen, uint32_t matrixCount)
    : m_tokens(tokens), m_constMap(constMap), m_lighting(lighting), m_fvf(fvf), m_matrixCount(matrixCount) {
    // A longer list than vs_1_1 has outputs for is cut, never read past.
    m_texGenCount = texGenCount <= DX_MAX_TEXGEN ? texGenCount : DX_MAX_TEXGEN;
    for (uint32_t i = 0; i < m_texGenCount; ++i)
        m_texGen[i] = texGen[i];
    // The position bits must equal the one-weight format as a whole; another blended format is
    // treated as unskinned.
    m_skinned = (fvf & FVF_POSITION_MASK) == FVF_XYZB1;
    // Direct3D formats carry at most 8 sets (v7 to v14).
    m_texSets = fvf >> 8 & 0xF;
    if (m_texSets > 8)
        m_texSets = 8;
    for (uint32_t& reg : m_slotReg)
        reg = NONE;
    // Fills the fields with all-ones words, so NONE has to have all bits set for them to read as
    // not yet computed.
    memset(&m_temp, 0xFF, sizeof(m_temp));
}

// Takes the lowest free number: with 0, 1 and 3 in use (binary 1011) it returns 2. The mask has
// room for 32, while vs_1_1 has 12 temporaries; a higher number is not stopped here but is refused
// by DxShaderCheck.
uint32_t CIDxVsGen::AllocTemp() {
    // With every bit set the search below would never find a free one. The handle returned lets
    // emission run on, and m_failed makes the result invalid.
    if (m_tempRegisters == 0xFFFFFFFFu) {
        Fail("m_tempRegisters != (unsigned)-1");
        return Temp(31);
    }
    uint32_t n = 0;
    while (m_tempRegisters >> n & 1)
        ++n;
    m_tempRegisters |= 1u << n;
    return Temp(n);
}

void CIDxVsGen::FreeTemp(uint32_t reg) {
    uint32_t bit = 1u << (NumOf(reg) & 31);
    // Catches a double release as well as an input or constant handle, which must never be freed.
    // Callers that may hold either kind keep an owned flag.
    if (TypeOf(reg) != DXSP_TEMP || !(bit & m_tempRegisters)) {
        Fail("bit & m_tempRegisters");
        return;
    }
    m_tempRegisters &= ~bit;
}

uint32_t CIDxVsGen::AllocConst(uint32_t slot, uint32_t size) {
    if (m_slotReg[slot] != NONE)
        return m_slotReg[slot];
    // The palette has a fixed place behind the range for ordinary constants and does not move
    // m_constRegIndex. Its size comes from the matrix count, three registers each, so 20 matrices
    // are entered as 60 and the size argument is ignored.
    if (slot == DX_SLOT_BONES) {
        m_slotReg[slot] = Const(SHADER_MAX_VS_CONST);
        m_constMap->Add({slot, SHADER_MAX_VS_CONST | (3 * m_matrixCount) << 16});
        return m_slotReg[slot];
    }
    uint32_t regIndex = m_constRegIndex;
    // A refusal does not stop generation. The handle is still made, so later code needs no error
    // path, and Generate reports the failure at the end.
    if (regIndex + size > SHADER_MAX_VS_CONST)
        Refuse("regIndex + size <= SHADER_MAX_VS_CONST");
    m_constRegIndex += size;
    if (m_constRegIndex > CONST_FLOAT_OFFSET)
        Refuse("m_constRegIndex <= CONST_FLOAT_OFFSET");
    m_slotReg[slot] = Const(regIndex);
    // The map entry packs the first register into the low 16 bits and the register count into the
    // high 16. The caller needs it to know where each slot's values go.
    m_constMap->Add({slot, regIndex | size << 16});
    return m_slotReg[slot];
}

// Returns a placeholder register, since the real one is unknown until the last slot has been
// allocated. The comparison is by bits, so 0.0 and -0.0 are separate literals and a repeated value
// shares one entry.
uint32_t CIDxVsGen::AllocLiteral(float value) {
    unsigned i = 0;
    for (; i < m_literals.Count(); ++i)
        if (!memcmp(&m_literals[i], &value, sizeof(value)))
            break;
    if (i == m_literals.Count())
        m_literals.Add(value);
    return Const(CONST_FLOAT_OFFSET + i);
}

// Returns one of three rows. For a skinned mesh the row is relative to a0.x, so Generate must load
// the address register before anything calls this.
uint32_t CIDxVsGen::Matrix(uint32_t row) {
    if (m_skinned)
        return (AllocConst(DX_SLOT_BONES, 0) + row) | REL;
    return AllocConst(DX_SLOT_WORLD, 3) + row;
}

// The group key of a constant or input source: two different keys in one
// instruction break vs_1_1's single read port for the register file.
uint32_t PortKey(uint32_t reg) {
    uint32_t n = NumOf(reg);
    // Four literals end up in one def register, so they share a key: literals 0 and 3 both give
    // 0x10000, literal 4 gives 0x10001. Bit 16 keeps these apart from real registers, and REL
    // separates c5 from c5 relative to a0.x.
    if (TypeOf(reg) == DXSP_CONST)
        return n >= CONST_FLOAT_OFFSET ? 0x10000 | (n - CONST_FLOAT_OFFSET) / 4 : n | (reg & REL);
    return n;
}

// Takes at most three sources. The nested call has a single source, so it cannot conflict and
// recurse further.
void CIDxVsGen::Op(uint32_t opcode, Dst d, std::initializer_list<Src> sources) {
    // A second constant or input register in one instruction goes through a
    // temporary first (only unusual keys get here: a zero literal standing in
    // for a missing source).
    Src fixed[3];
    uint32_t moved[3], movedCount = 0;
    uint32_t constKey = NONE, inputKey = NONE;
    unsigned n = 0;
    for (Src s : sources) {
        uint32_t type = TypeOf(s.reg);
        uint32_t* key = type == DXSP_CONST ? &constKey : type == DXSP_INPUT ? &inputKey : nullptr;
        if (key && *key != NONE && *key != PortKey(s.reg)) {
            uint32_t t = AllocTemp();
            // The copy is made without sign or swizzle; both stay on the source that now reads the
            // temporary, so neither is applied twice.
            Op(DXOP_MOV, D(t), {S(s.reg & ~NEG)});
            s.reg = t | (s.reg & NEG);
            moved[movedCount++] = t;
        } else if (key) {
            *key = PortKey(s.reg);
        }
        fixed[n++] = s;
    }
    // A vs_1_1 instruction token is the bare opcode. The reader finds the instruction's end by bit
    // 31, which is therefore set on every parameter below.
    Put(opcode);
    Put(0x80000000u | (d.reg & ~NEG) | d.mask << 16);
    for (unsigned i = 0; i < n; ++i)
        Put(0x80000000u | fixed[i].reg | fixed[i].swizzle << 16);
    // Freed only after the instruction has been written; until then a moved source still needs its
    // register.
    for (unsigned i = 0; i < movedCount; ++i)
        FreeTemp(moved[i]);
}

void CIDxVsGen::Dcl(uint32_t usage, uint32_t index, uint32_t reg) {
    Put(DXOP_DCL);
    Put(0x80000000u | usage | index << 16);
    Put(0x80000000u | Input(reg) | MXYZW << 16);
}

// Uses r.w as scratch: squared length, then reciprocal length, then the scale for xyz. (3, 0, 4)
// gives 25, then 0.2, then (0.6, 0, 0.8). Whatever w held before is lost, and 1/length stays
// there.
void CIDxVsGen::Normalise(uint32_t r) {
    Op(DXOP_DP3, D(r, MW), {S(r), S(r)});
    Op(DXOP_RSQ, D(r, MW), {W(r)});
    Op(DXOP_MUL, D(r, MXYZ), {S(r), W(r)});
}

// b = a.x * row 0 + a.y * row 1 + a.z * row 2, a product with the transposed matrix. For a pure
// rotation that is the inverse, world back to object. Register b must differ from a, because the
// first instruction overwrites b while a.y and a.z are still to be read.
void CIDxVsGen::ToObject(Src a, uint32_t b) {
    uint32_t neg = a.reg & NEG;
    uint32_t reg = a.reg & ~NEG;
    Op(DXOP_MUL, D(b), {X(reg | neg), S(Matrix(0))});
    Op(DXOP_MAD, D(b), {Y(reg | neg), S(Matrix(1)), S(b)});
    Op(DXOP_MAD, D(b), {Z(reg | neg), S(Matrix(2)), S(b)});
}

// The object frame: inputs, or temporaries decoded from a tangent frame.  A
// vector the format lacks reads as zero, so every key gives a valid shader.
uint32_t CIDxVsGen::Normal() {
    if (m_temp.normal != NONE)
        return m_temp.normal;
    // The mask must match the one that declares v2 in Generate; an input read without its
    // declaration is refused by DxShaderCheck. The same holds for v3 and v4 below.
    return m_fvf & 0x40010 ? Input(2) : AllocLiteral(0.0f);
}
uint32_t CIDxVsGen::Tangent() {
    if (m_temp.tangent != NONE)
        return m_temp.tangent;
    return m_fvf & 0x50000 ? Input(3) : AllocLiteral(0.0f);
}
uint32_t CIDxVsGen::Bitangent() {
    if (m_temp.bitangent != NONE)
        return m_temp.bitangent;
    return m_fvf & 0x60000 ? Input(4) : AllocLiteral(0.0f);
}

uint32_t CIDxVsGen::PosWorld() {
    if (m_temp.posWorld != NONE)
        return m_temp.posWorld;
    uint32_t one = AllocLiteral(1.0f);
    uint32_t r = m_temp.posWorld = AllocTemp();
    Op(DXOP_M4x3, D(r, MXYZ), {S(Input(0)), S(Matrix(0))});
    // M4x3 writes xyz alone. The view and projection products that read this register use four
    // components, so w must be 1 for their translation to apply.
    Op(DXOP_MOV, D(r, MW), {S(one)});
    return r;
}

uint32_t CIDxVsGen::PosView() {
    if (m_temp.posView != NONE)
        return m_temp.posView;
    uint32_t one = AllocLiteral(1.0f);
    // The palette leads from object to world, so a skinned vertex has to pass through world space.
    // An unskinned one takes a single product with the combined matrix.
    if (m_skinned) {
        uint32_t world = PosWorld();
        uint32_t view = AllocConst(DX_SLOT_VIEW, 3);
        uint32_t r = m_temp.posView = AllocTemp();
        Op(DXOP_M4x3, D(r, MXYZ), {S(world), S(view)});
    } else {
        uint32_t worldView = AllocConst(DX_SLOT_WORLD_VIEW, 3);
        uint32_t r = m_temp.posView = AllocTemp();
        Op(DXOP_M4x3, D(r, MXYZ), {S(Input(0)), S(worldView)});
    }
    Op(DXOP_MOV, D(m_temp.posView, MW), {S(one)});
    return m_temp.posView;
}

// Only z of the returned register is sure to hold the depth. When *owned is true the caller must
// free the register; otherwise it is the cached view position, which later code may still read.
uint32_t CIDxVsGen::ViewDepth(bool* owned) {
    *owned = false;
    if (m_temp.posView != NONE)
        return m_temp.posView;
    *owned = true;
    if (m_temp.posWorld != NONE) {
        uint32_t view = AllocConst(DX_SLOT_VIEW, 3);
        uint32_t t = AllocTemp();
        Op(DXOP_DP4, D(t, MZ), {S(m_temp.posWorld), S(view + 2)});
        return t;
    }
    // Reached by unskinned shaders alone: for skinned ones Generate has already computed the world
    // position, so the branch above returns first. One DP4 with the third row replaces a full
    // transform.
    uint32_t worldView = AllocConst(DX_SLOT_WORLD_VIEW, 3);
    uint32_t t = AllocTemp();
    Op(DXOP_DP4, D(t, MZ), {S(Input(0)), S(worldView + 2)});
    return t;
}

uint32_t CIDxVsGen::NormalWorld() {
    if (m_temp.normalWorld != NONE)
        return m_temp.normalWorld;
    uint32_t normal = Normal();
    uint32_t r = m_temp.normalWorld = AllocTemp();
    Op(DXOP_M3x3, D(r, MXYZ), {S(normal), S(Matrix(0))});
    // The matrix may carry scale, which changes the length; the light terms take the dot product
    // as a cosine and need a unit vector.
    Normalise(r);
    return r;
}

uint32_t CIDxVsGen::NormalView() {
    if (m_temp.normalView != NONE)
        return m_temp.normalView;
    uint32_t r;
    if (m_skinned) {
        uint32_t world = NormalWorld();
        uint32_t view = AllocConst(DX_SLOT_VIEW, 3);
        r = m_temp.normalView = AllocTemp();
        Op(DXOP_M3x3, D(r, MXYZ), {S(world), S(view)});
    } else {
        uint32_t normal = Normal();
        uint32_t worldView = AllocConst(DX_SLOT_WORLD_VIEW, 3);
        r = m_temp.normalView = AllocTemp();
        Op(DXOP_M3x3, D(r, MXYZ), {S(normal), S(worldView)});
    }
    Normalise(r);
    return r;
}

// In tangent space the normal is the z axis by definition, so this is the constant (0, 0, 1, 1).
// It is copied to a temporary and handled like the other derived values.
uint32_t CIDxVsGen::NormalTangent() {
    if (m_temp.normalTangent != NONE)
        return m_temp.normalTangent;
    uint32_t zero = AllocLiteral(0.0f), one = AllocLiteral(1.0f);
    uint32_t r = m_temp.normalTangent = AllocTemp();
    Op(DXOP_MOV, D(r, MXY), {S(zero)});
    Op(DXOP_MOV, D(r, MZW), {S(one)});
    return r;
}

uint32_t CIDxVsGen::EyeDirWorld() {
    if (m_temp.eyeDirWorld != NONE)
        return m_temp.eyeDirWorld;
    uint32_t world = PosWorld();
    uint32_t camera = AllocConst(DX_SLOT_CAMERA_POSITION, 1);
    uint32_t r = m_temp.eyeDirWorld = AllocTemp();
    Op(DXOP_ADD, D(r, MXYZ), {S(camera), S(Neg(world))});
    Normalise(r);
    return r;
}

uint32_t CIDxVsGen::EyeDirView() {
    if (m_temp.eyeDirView != NONE)
        return m_temp.eyeDirView;
    // The camera is the origin of view space, so the direction to the eye is the negated position.
    // The normalisation is written out because it must not overwrite the cached view position,
    // from which it reads.
    uint32_t view = PosView();
    uint32_t r = m_temp.eyeDirView = AllocTemp();
    Op(DXOP_DP3, D(r, MW), {S(view), S(view)});
    Op(DXOP_RSQ, D(r, MW), {W(r)});
    Op(DXOP_MUL, D(r, MXYZ), {S(Neg(view)), W(r)});
    return r;
}

uint32_t CIDxVsGen::EyeDirTangent() {
    if (m_temp.eyeDirTangent != NONE)
        return m_temp.eyeDirTangent;
    uint32_t eye = EyeDirWorld();
    uint32_t r = m_temp.eyeDirTangent = AllocTemp();
    uint32_t t = AllocTemp();
    ToObject(S(eye), t);
    TangentOf(t, r, NEG);
    return r;
}

// r = the object-space vector t (negated with NEG) in tangent space,
// normalised; t is released.
void CIDxVsGen::TangentOf(uint32_t t, uint32_t r, uint32_t neg) {
    // The three axes are the rows of the tangent frame, so each DP3 gives one component. Registers
    // r and t must differ, since t is read again after r.x has been written.
    Op(DXOP_DP3, D(r, MX), {S(Tangent()), S(t | neg)});
    Op(DXOP_DP3, D(r, MY), {S(Bitangent()), S(t | neg)});
    Op(DXOP_DP3, D(r, MZ), {S(Normal()), S(t | neg)});
    // This ends the caller's ownership of t; EyeDirTangent, HalfAngleTangent and LightTangent must
    // not free it again.
    FreeTemp(t);
    Normalise(r);
}

uint32_t CIDxVsGen::HalfAngleWorld() {
    if (m_temp.halfAngleWorld != NONE)
        return m_temp.halfAngleWorld;
    uint32_t eye = EyeDirWorld();
    uint32_t light = AllocConst(DX_SLOT_LIGHT_DIR_DIR, 1);
    uint32_t r = m_temp.halfAngleWorld = AllocTemp();
    // The light constant holds the direction in which the light travels, hence the minus sign. The
    // sum is not halved, as the normalisation removes its length anyway.
    Op(DXOP_ADD, D(r, MXYZ), {S(eye), S(Neg(light))});
    Normalise(r);
    return r;
}

uint32_t CIDxVsGen::HalfAngleView() {
    if (m_temp.halfAngleView != NONE)
        return m_temp.halfAngleView;
    uint32_t half = HalfAngleWorld();
    uint32_t view = AllocConst(DX_SLOT_VIEW, 3);
    uint32_t r = m_temp.halfAngleView = AllocTemp();
    // Not normalised again, so the result has unit length only if the view rows are a pure
    // rotation.
    Op(DXOP_DP3, D(r, MX), {S(half), S(view)});
    Op(DXOP_DP3, D(r, MY), {S(half), S(view + 1)});
    Op(DXOP_DP3, D(r, MZ), {S(half), S(view + 2)});
    return r;
}

uint32_t CIDxVsGen::HalfAngleTangent() {
    if (m_temp.halfAngleTangent != NONE)
        return m_temp.halfAngleTangent;
    uint32_t half = HalfAngleWorld();
    uint32_t r = m_temp.halfAngleTangent = AllocTemp();
    uint32_t t = AllocTemp();
    ToObject(S(half), t);
    TangentOf(t, r, 0);
    return r;
}

uint32_t CIDxVsGen::LightWorld() {
    if (m_temp.lightWorld != NONE)
        return m_temp.lightWorld;
    uint32_t light = AllocConst(DX_SLOT_LIGHT_DIR_DIR, 1);
    uint32_t r = m_temp.lightWorld = AllocTemp();
    Op(DXOP_MOV, D(r), {S(light)});
    Op(DXOP_MOV, D(r), {S(Neg(r))});
    return r;
}

uint32_t CIDxVsGen::LightObject() {
    if (m_temp.lightObject != NONE)
        return m_temp.lightObject;
    uint32_t light = AllocConst(DX_SLOT_LIGHT_DIR_DIR, 1);
    uint32_t r = m_temp.lightObject = AllocTemp();
    uint32_t t = AllocTemp();
    // ToObject multiplies by matrix rows, which are constants too. Copying the light to a
    // temporary first keeps each instruction to one constant register.
    Op(DXOP_MOV, D(t), {S(light)});
    ToObject(S(Neg(t)), r);
    FreeTemp(t);
    return r;
}

uint32_t CIDxVsGen::LightTangent() {
    if (m_temp.lightTangent != NONE)
        return m_temp.lightTangent;
    uint32_t light = AllocConst(DX_SLOT_LIGHT_DIR_DIR, 1);
    uint32_t r = m_temp.lightTangent = AllocTemp();
    Op(DXOP_MOV, D(r), {S(light)});
    uint32_t t = AllocTemp();
    ToObject(S(Neg(r)), t);
    TangentOf(t, r, 0);
    return r;
}

uint32_t CIDxVsGen::NormalEyeCos() {
    if (m_temp.normalEyeCos != NONE)
        return m_temp.normalEyeCos;
    uint32_t normal = NormalWorld();
    uint32_t eye = EyeDirWorld();
    uint32_t r = m_temp.normalEyeCos = AllocTemp();
    Op(DXOP_DP3, D(r, MX), {S(eye), S(normal)});
    return r;
}

// ---- Lighting -------------------------------------------------------------

void CIDxVsGen::Lighting() {
    uint32_t flags = m_lighting;
    bool diffuse = flags & DX_LIGHT_DIFFUSE, dual = flags & DX_LIGHT_DUAL;
    if (!diffuse && !dual)
        return;
    // Must come before the light loops. They test m_temp.normalEyeCos to choose between
    // multiplying by it and clamping at zero.
    if ((flags & DX_LIGHT_FACING) && !(flags & DX_LIGHT_UNLIT) && m_temp.normalEyeCos == NONE)
        NormalEyeCos();
    // Colours in the vertex replace the light computation altogether and are passed through to the
    // requested outputs.
    if (m_fvf & FVF_DIFFUSE) {
        if (diffuse)
            Op(DXOP_MOV, D(OD(0)), {S(Input(5))});
        if (dual)
            Op(DXOP_MOV, D(OD(1)), {S(Input(5))});
        return;
    }
    if (!(m_fvf & 0x40010) || (flags & DX_LIGHT_UNLIT)) {
        uint32_t one = AllocLiteral(1.0f);
        if (diffuse)
            Op(DXOP_MOV, D(OD(0)), {S(one)});
        if (dual)
            Op(DXOP_MOV, D(OD(1)), {S(one)});
        return;
    }
    uint32_t ambient = AllocConst(DX_SLOT_LIGHT_AMBIENT, 1);
    uint32_t zero = AllocLiteral(0.0f);
    if (diffuse)
        m_temp.lightAccum = AllocTemp();
    // In dual mode the ambient term goes into the second accumulator and the first starts at zero.
    // With one output the ambient term starts the sum there.
    if (dual) {
        m_temp.lightAccumDual = AllocTemp();
        if (diffuse)
            Op(DXOP_MOV, D(m_temp.lightAccum), {S(zero)});
        Op(DXOP_MOV, D(m_temp.lightAccumDual), {S(ambient)});
    } else {
        Op(DXOP_MOV, D(m_temp.lightAccum), {S(ambient)});
    }
    uint32_t dirCount = flags & DX_LIGHT_DIR_MASK;
    uint32_t pointCount = (flags & DX_LIGHT_POINT_MASK) >> DX_LIGHT_POINT_SHIFT;
    if (dirCount)
        DirectionalLights(dirCount);
    if (pointCount)
        PointLights(pointCount);
    if (!dual)
        SingleOutput();
    else
        DualOutput(dirCount + pointCount);
    // Giving the accumulators back here frees up to two temporaries for the texture coordinates
    // that follow.
    if (m_temp.lightAccum != NONE)
        FreeTemp(m_temp.lightAccum);
    if (m_temp.lightAccumDual != NONE)
        FreeTemp(m_temp.lightAccumDual);
    m_temp.lightAccum = m_temp.lightAccumDual = NONE;
}

void CIDxVsGen::DirectionalLights(uint32_t count) {
    bool diffuse = m_lighting & DX_LIGHT_DIFFUSE, dual = m_lighting & DX_LIGHT_DUAL;
    if (diffuse && m_temp.lightAccum == NONE)
        Fail("m_temp.lightAccum != (unsigned)-1");
    if (dual && m_temp.lightAccumDual == NONE)
        Fail("m_temp.lightAccumDual != (unsigned)-1");
    uint32_t normal = NormalWorld();
    uint32_t t = AllocTemp();
    uint32_t zero = AllocLiteral(0.0f);
    uint32_t half = NONE;
    // Light 0 belongs to the first output. If that output is not wanted, the loop starts at 1; in
    // dual mode the remaining lights go to the second accumulator.
    for (uint32_t i = diffuse ? 0 : 1; i < count; ++i) {
        uint32_t dir = AllocConst(DX_SLOT_LIGHT_DIR_DIR + i, 1);
        uint32_t color = AllocConst(DX_SLOT_LIGHT_DIR_DIFFUSE + i, 1);
        Op(DXOP_DP3, D(t, MX), {S(normal), S(Neg(dir))});
        if (m_lighting & DX_LIGHT_WRAP) {
            if (half == NONE)
                half = AllocLiteral(0.5f);
            // Wrapped light is (d * 0.5 + 0.5) squared. d = 1 stays 1, and d = -0.5 gives 0.25 and
            // then 0.0625, so the light fades out behind the edge instead of stopping at it.
            Op(DXOP_MAD, D(t, MX), {X(t), S(half), S(half)});
            Op(DXOP_MUL, D(t, MX), {X(t), X(t)});
        }
        // Facing light keeps the sign: with -0.5 to the light and -0.8 to the eye the product is
        // 0.4, so a surface seen from the lit back side is bright. Clamping first would lose that.
        if (m_temp.normalEyeCos != NONE && (m_lighting & DX_LIGHT_FACING))
            Op(DXOP_MUL, D(t, MX), {X(t), X(m_temp.normalEyeCos)});
        else
            Op(DXOP_MAX, D(t, MX), {X(t), S(zero)});
        uint32_t accum = dual && i > 0 ? m_temp.lightAccumDual : m_temp.lightAccum;
        if (accum == NONE)
            continue;
        Op(DXOP_MAD, D(accum), {X(t), S(color), S(accum)});
    }
    FreeTemp(t);
}

void CIDxVsGen::PointLights(uint32_t count) {
    uint32_t accum = m_lighting & DX_LIGHT_DUAL ? m_temp.lightAccumDual : m_temp.lightAccum;
    if (accum == NONE) {
        Fail("outReg != (unsigned)-1");
        return;
    }
    uint32_t world = PosWorld();
    uint32_t normal = NormalWorld();
    uint32_t s = AllocTemp(), f = AllocTemp(), d = AllocTemp();
    uint32_t zero = AllocLiteral(0.0f);
    bool facing = m_temp.normalEyeCos != NONE && (m_lighting & DX_LIGHT_FACING);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t pos = AllocConst(DX_SLOT_LIGHT_PT_POS + k, 1);
        uint32_t color = AllocConst(DX_SLOT_LIGHT_PT_DIFFUSE + k, 1);
        // All four components are written, but the w of this difference has no meaning; the next
        // line replaces it with the squared distance.
        Op(DXOP_ADD, D(d), {S(pos), S(Neg(world))});
        Op(DXOP_DP3, D(d, MW), {S(d), S(d)});
        // Now d.w is 1/distance. It is used to normalise d and then for the falloff, so the RCP
        // that turns it back into the distance has to come after both.
        Op(DXOP_RSQ, D(d, MW), {W(d)});
        Op(DXOP_MUL, D(d, MXYZ), {S(d), W(d)});
        Op(DXOP_DP3, D(f), {S(normal), S(d)});
        if (facing)
            Op(DXOP_MUL, D(f), {S(f), X(m_temp.normalEyeCos)});
        else
            Op(DXOP_MAX, D(f), {S(f), S(zero)});
        Op(DXOP_MUL, D(f), {S(f), W(d)});
        Op(DXOP_RCP, D(d, MW), {W(d)});
        // The w of the position constant scales the light. With cosine 1, distance 4 and w = 2, f
        // becomes 1 * 0.25 * 2 = 0.5.
        Op(DXOP_MUL, D(f), {S(f), W(pos)});
        // SLT gives 1 while the distance is below the colour's w and 0 otherwise. It is a hard cut
        // at the light's range, done by multiplication as vs_1_1 has no branches.
        Op(DXOP_SLT, D(s, MX), {W(d), W(color)});
        Op(DXOP_MUL, D(f), {S(f), X(s)});
        Op(DXOP_MAD, D(accum), {S(f), S(color), S(accum)});
    }
    FreeTemp(s);
    FreeTemp(f);
    FreeTemp(d);
}

void CIDxVsGen::SingleOutput() {
    if (m_temp.lightAccum == NONE) {
        Fail("m_temp.lightAccum != (unsigned)-1");
        return;
    }
    uint32_t one = AllocLiteral(1.0f);
    // Colour outputs are clamped to 1, so halving keeps sums up to 2 distinguishable. Alpha is
    // written separately as 1 and is not halved.
    if (m_lighting & DX_LIGHT_HALVE)
        Op(DXOP_MUL, D(OD(0), MXYZ), {S(m_temp.lightAccum), S(AllocLiteral(0.5f))});
    else
        Op(DXOP_MOV, D(OD(0), MXYZ), {S(m_temp.lightAccum)});
    Op(DXOP_MOV, D(OD(0), MW), {S(one)});
}

void CIDxVsGen::DualOutput(uint32_t lights) {
    bool halve = m_lighting & DX_LIGHT_HALVE;
    uint32_t half = halve ? AllocLiteral(0.5f) : NONE;
    if (m_temp.lightAccumDual == NONE) {
        Fail("m_temp.lightAccumDual != (unsigned)-1");
        return;
    }
    if (m_lighting & DX_LIGHT_DIFFUSE) {
        if (m_temp.lightAccum == NONE) {
            Fail("m_temp.lightAccum != (unsigned)-1");
            return;
        }
        // The count includes directional and point lights. With exactly one the first accumulator
        // is written unchanged; otherwise the negative part of the second is added below.
        if (lights == 1) {
            if (halve)
                Op(DXOP_MUL, D(OD(0)), {S(m_temp.lightAccum), S(half)});
            else
                Op(DXOP_MOV, D(OD(0)), {S(m_temp.lightAccum)});
        } else {
            uint32_t t = AllocTemp();
            uint32_t zero = AllocLiteral(0.0f);
            // The minimum with zero keeps just what is negative in the second accumulator. First
            // 0.6 and second -0.2 give 0.4; with second 0.3 the output stays 0.6.
            Op(DXOP_MIN, D(t), {S(m_temp.lightAccumDual), S(zero)});
            if (halve) {
                Op(DXOP_ADD, D(t), {S(m_temp.lightAccum), S(t)});
                Op(DXOP_MUL, D(OD(0)), {S(t), S(half)});
            } else {
                Op(DXOP_ADD, D(OD(0)), {S(m_temp.lightAccum), S(t)});
            }
            FreeTemp(t);
        }
    }
    if (halve)
        Op(DXOP_MUL, D(OD(1), MXYZ), {S(m_temp.lightAccumDual), S(half)});
    else
        Op(DXOP_MOV, D(OD(1), MXYZ), {S(m_temp.lightAccumDual)});
    uint32_t one = AllocLiteral(1.0f);
    Op(DXOP_MOV, D(OD(1), MW), {S(one)});
}

// ---- Texture coordinates ---------------------------------------------------

void CIDxVsGen::TexGen() {
    uint32_t texOut = 0, colorOut = 0;
    for (uint32_t i = 0; i < m_texGenCount; ++i) {
        uint32_t entry = m_texGen[i];
        bool toColor = entry != NONE && (entry & DX_TEXGEN_COLOR);
        // vs_1_1 has eight texture and two colour outputs; an entry past them
        // is dropped rather than written to a register that does not exist.
        if (toColor ? colorOut >= 2 : texOut >= 8)
            continue;
        // An empty entry still takes up a texture output, so the entries behind it keep their
        // output numbers.
        if (entry == NONE) {
            Op(DXOP_MOV, D(OT(texOut++), MXY), {S(AllocLiteral(0.0f))});
            continue;
        }
        uint32_t source = entry & DX_TEXGEN_SOURCE_MASK;
        uint32_t space = entry >> DX_TEXGEN_SPACE_SHIFT & 0xF;
        bool three = entry & DX_TEXGEN_XYZ;
        uint32_t s = NONE;
        // True while s is a temporary made in this loop. Inputs, literals and cached derived
        // values are not owned, and freeing one would fail or hand out a register that is still
        // needed. Each step that replaces s frees the old one under this flag.
        bool owned = false;
        if (source < 8) {
            if (source >= m_texSets) {
                uint32_t zero = AllocLiteral(0.0f);
                if (toColor)
                    Op(DXOP_MOV, D(OD(colorOut++)), {S(zero)});
                else
                    Op(DXOP_MOV, D(OT(texOut++), MXY), {S(zero)});
                continue;
            }
            s = Input(7 + source);
        } else if (source == DX_TEXGEN_DEPTH) {
            uint32_t t = AllocTemp();
            owned = true;
            // Generate keeps a readable position only if some entry equals DX_TEXGEN_DEPTH
            // exactly, without further flags. Otherwise there is nothing to read and the key is
            // refused.
            if (m_temp.oPos == NONE) {
                Refuse("m_temp.oPos != (unsigned)-1");
                Op(DXOP_MOV, D(t), {S(AllocLiteral(0.0f))});
            } else {
                // The depth after projection is z/w. It is put in x, and y is scratch that still
                // holds 1/w.
                Op(DXOP_RCP, D(t, MY), {W(m_temp.oPos)});
                Op(DXOP_MUL, D(t, MX), {Z(m_temp.oPos), Y(t)});
            }
            s = t;
        } else if (source <= DX_TEXGEN_POSITION) {
            // Set for vectors whose third component is output even if the entry does not ask for
            // it.
            bool makesThree = false;
            switch (source * 4 + (space < 4 ? space : 4)) {
            case DX_TEXGEN_EYE * 4 + DX_SPACE_TANGENT: s = EyeDirTangent(); makesThree = true; break;
            case DX_TEXGEN_EYE * 4 + DX_SPACE_VIEW: s = EyeDirView(); break;
            case DX_TEXGEN_EYE * 4 + DX_SPACE_WORLD: s = EyeDirWorld(); break;
            case DX_TEXGEN_HALF_ANGLE * 4 + DX_SPACE_TANGENT: s = HalfAngleTangent(); makesThree = true; break;
            case DX_TEXGEN_HALF_ANGLE * 4 + DX_SPACE_VIEW: s = HalfAngleView(); makesThree = true; break;
            case DX_TEXGEN_HALF_ANGLE * 4 + DX_SPACE_WORLD: s = HalfAngleWorld(); makesThree = true; break;
            case DX_TEXGEN_LIGHT * 4 + DX_SPACE_OBJECT: s = LightObject(); makesThree = true; break;
            case DX_TEXGEN_LIGHT * 4 + DX_SPACE_TANGENT: s = LightTangent(); makesThree = true; break;
            case DX_TEXGEN_LIGHT * 4 + DX_SPACE_WORLD: s = LightWorld(); makesThree = true; break;
            case DX_TEXGEN_NORMAL * 4 + DX_SPACE_OBJECT: s = Normal(); break;
            case DX_TEXGEN_NORMAL * 4 + DX_SPACE_TANGENT: s = NormalTangent(); break;
            case DX_TEXGEN_NORMAL * 4 + DX_SPACE_VIEW: s = NormalView(); break;
            case DX_TEXGEN_NORMAL * 4 + DX_SPACE_WORLD: s = NormalWorld(); break;
            case DX_TEXGEN_POSITION * 4 + DX_SPACE_OBJECT:
            case DX_TEXGEN_POSITION * 4 + DX_SPACE_TANGENT: s = Input(0); break;
            case DX_TEXGEN_POSITION * 4 + DX_SPACE_VIEW: s = PosView(); break;
            case DX_TEXGEN_POSITION * 4 + DX_SPACE_WORLD: s = PosWorld(); break;
            default: break;
            }
            if (s == NONE) {
                // This is only logged: the shader stays valid and reads zero. An unknown source in
                // the last branch, by contrast, refuses the key.
                LOG_AT(LOG_WARNING, "Unhandled vector / space combination %u, %u.", source, space);
                s = AllocLiteral(0.0f);
            } else if (makesThree) {
                three = true;
            }
        } else {
            Refuse("No valid case for switch variable 'coordIndex'");
            s = AllocLiteral(0.0f);
        }

        if (entry & DX_TEXGEN_REFLECT) {
            uint32_t normal;
            switch (space) {
            case DX_SPACE_OBJECT: normal = Normal(); break;
            case DX_SPACE_TANGENT: normal = NormalTangent(); break;
            case DX_SPACE_VIEW: normal = NormalView(); break;
            case DX_SPACE_WORLD: normal = NormalWorld(); break;
            default:
                Refuse("space < 4");
                normal = AllocLiteral(0.0f);
                break;
            }
            uint32_t d = AllocTemp();
            // Computes 2(s.n)n - s. For s = (0.6, 0, 0.8) and n = (0, 0, 1), d is -0.8, then -1.6,
            // and the result is (-0.6, 0, 0.8). A new temporary is needed because s may be a
            // cached value that other entries share.
            Op(DXOP_DP3, D(d), {S(Neg(s)), S(normal)});
            Op(DXOP_ADD, D(d), {S(d), S(d)});
            Op(DXOP_MAD, D(d, MXYZ), {S(Neg(d)), S(normal), S(Neg(s))});
            if (owned)
                FreeTemp(s);
            s = d;
            owned = true;
        }
        if (entry & DX_TEXGEN_SPHERE) {
            uint32_t half = AllocLiteral(0.5f);
            uint32_t t = AllocTemp();
            // Maps -1..1 to 0..1 with y flipped: (0.6, -0.2) becomes (0.8, 0.6). Only x and y are
            // written, which is why three is cleared.
            Op(DXOP_MAD, D(t, MX), {X(s), S(half), S(half)});
            Op(DXOP_MAD, D(t, MY), {Y(Neg(s)), S(half), S(half)});
            if (owned)
                FreeTemp(s);
            s = t;
            owned = true;
            three = false;
        }
        if (entry & (DX_TEXGEN_MATRIX_UV | DX_TEXGEN_MATRIX_XYZ)) {
            // The slot follows the entry's index i, not the output number; the two differ once a
            // colour entry has come earlier.
            uint32_t m = AllocConst(DX_SLOT_TEX_TRANS + i, 3);
            uint32_t one = AllocLiteral(1.0f);
            uint32_t t1 = AllocTemp(), t2 = AllocTemp();
            // Two coordinates are extended to (u, v, 1, 1), three to (x, y, z, 1), so the matrix
            // can translate. If both flags are set, the two-coordinate form wins.
            if (entry & DX_TEXGEN_MATRIX_UV) {
                Op(DXOP_MOV, D(t1, MXY), {S(s)});
                Op(DXOP_MOV, D(t1, MZW), {S(one)});
                three = false;
            } else {
                Op(DXOP_MOV, D(t1, MXYZ), {S(s)});
                Op(DXOP_MOV, D(t1, MW), {S(one)});
            }
            Op(DXOP_DP4, D(t2, MX), {S(t1), S(m)});
            Op(DXOP_DP4, D(t2, MY), {S(t1), S(m + 1)});
            // The third row's result goes to both z and w, so a four-component output carries the
            // divisor for projected texturing in w.
            if ((entry & DX_TEXGEN_XYZW) || three)
                Op(DXOP_DP4, D(t2, MZW), {S(t1), S(m + 2)});
            FreeTemp(t1);
            if (owned)
                FreeTemp(s);
            s = t2;
            owned = true;
        }
        if (toColor) {
            uint32_t half = AllocLiteral(0.5f);
            // Colour outputs cannot hold negative numbers, so the vector is packed into 0..1: -0.5
            // becomes 0.25. The swap exchanges x and w.
            Op(DXOP_MAD, D(OD(colorOut++)), {S(s, entry & DX_TEXGEN_COLOR_SWAP ? SWYZX : SXYZW), S(half), S(half)});
        } else {
            uint32_t mask = entry & DX_TEXGEN_XYZW ? MXYZW : three ? MXYZ : MXY;
            Op(DXOP_MOV, D(OT(texOut++), mask), {S(s)});
        }
        if (owned)
            FreeTemp(s);
    }
}

void CIDxVsGen::Fog() {
    uint32_t mode = (m_lighting & DX_LIGHT_HAZE_MASK) >> DX_LIGHT_HAZE_SHIFT;
    bool owned;
    switch (mode) {
    case DX_HAZE_DEPTH: {
        uint32_t params = AllocConst(DX_SLOT_HAZE_PARAMS, 1);
        uint32_t z = ViewDepth(&owned);
        // Linear fog: oFog.x = params.w - z * params.z. With params.z = 0.01, params.w = 1.2 and z
        // = 50 this is 0.7.
        Op(DXOP_MAD, D(OFOG, MX), {Z(Neg(z)), Z(params), W(params)});
        if (owned)
            FreeTemp(z);
        break;
    }
    case DX_HAZE_HEIGHT: {
        // Requested before ViewDepth, which can then derive the depth from the world position
        // instead of the input.
        uint32_t world = PosWorld();
        uint32_t params = AllocConst(DX_SLOT_HAZE_PARAMS, 1);
        uint32_t height = AllocConst(DX_SLOT_HAZE_HEIGHT, 1);
        uint32_t one = AllocLiteral(1.0f);
        uint32_t t = AllocTemp();
        uint32_t z = ViewDepth(&owned);
        Op(DXOP_MAD, D(t, MX), {Z(Neg(z)), Z(params), W(params)});
        Op(DXOP_MAD, D(t, MY), {Z(Neg(world)), Z(height), W(height)});
        // The 1 goes into t.w because the next MAD already reads the height constant, and a
        // literal would be a second constant register in that instruction.
        Op(DXOP_MOV, D(t, MW), {S(one)});
        Op(DXOP_MAD, D(t, MZ), {Z(Neg(z)), Y(height), W(t)});
        // The smaller of the distance and height terms counts, but never less than t.z = 1 - z *
        // height.y. With 0.7, 0.4 and t.z = 0.5 the fog value is 0.5.
        Op(DXOP_MIN, D(t, MX), {X(t), Y(t)});
        Op(DXOP_MAX, D(OFOG, MX), {X(t), Z(t)});
        FreeTemp(t);
        if (owned)
            FreeTemp(z);
        break;
    }
    case DX_HAZE_NONE:
        break;
    default:
        Fail("No valid case for switch variable 'hazeMode'");
        break;
    }
}

// Must run after all other emission, because the literals go behind the last slot's registers. Six
// literals are padded to eight; with 14 registers taken they become c14 and c15, and literal 5 is
// c15.y.
void CIDxVsGen::ResolveLiterals() {
    while (m_literals.Count() % 4)
        m_literals.Add(0.0f);
    uint32_t groups = m_literals.Count() / 4;
    uint32_t first = m_constRegIndex;
    m_constRegIndex += groups;
    if (m_constRegIndex > CONST_FLOAT_OFFSET)
        Refuse("m_constRegIndex <= CONST_FLOAT_OFFSET");
    // With a palette the literals must stay below it.
    if (m_slotReg[DX_SLOT_BONES] != NONE && m_constRegIndex > SHADER_MAX_VS_CONST)
        Refuse("regIndex + size <= SHADER_MAX_VS_CONST");
    static const uint32_t replicate[4] = {SXXXX, SYYYY, SZZZZ, SWWWW};
    uint32_t* t = m_tokens->Ptr();
    // Starts behind the version token, which has bit 31 set as well and could be taken for a
    // parameter.
    for (unsigned i = 1; i < m_tokens->Count(); ++i) {
        uint32_t token = t[i];
        if (!(token >> 31) || (token >> 28 & 7) != DXSP_CONST || (token >> 11 & 3))
            continue;
        uint32_t n = token & 0x7FF;
        if (n < CONST_FLOAT_OFFSET)
            continue;
        n -= CONST_FLOAT_OFFSET;
        // The token is rebuilt whole, so swizzle and sign from the handle are dropped. A negative
        // value therefore has to be a literal of its own, as -1 is in Generate.
        t[i] = 0x80000000u | Const(first + n / 4) | replicate[n % 4] << 16;
    }
    // Built after the pass above, so that raw floats are not scanned: a negative one has bit 31
    // set like a parameter token.
    TArray<uint32_t> defs;
    for (uint32_t g = 0; g < groups; ++g) {
        defs.Add(DXOP_DEF);
        defs.Add(0x80000000u | Const(first + g) | MXYZW << 16);
        uint32_t words[4];
        memcpy(words, &m_literals[g * 4], sizeof(words));
        defs.AddRange(words, 4);
    }
    if (defs.Count()) {
        unsigned old = m_tokens->Count();
        m_tokens->SetCount(old + defs.Count());
        uint32_t* p = m_tokens->Ptr();
        // The definitions must stand before the instructions that use them, so the stream moves up
        // behind the version token. The ranges overlap, hence memmove. The pointer is fetched
        // again because growing the array may have moved it.
        memmove(p + 1 + defs.Count(), p + 1, (old - 1) * sizeof(uint32_t));
        memcpy(p + 1, defs.Ptr(), defs.Count() * sizeof(uint32_t));
    }
}

// Runs the emitters in the order their shared registers require. When it returns false the token
// array still holds a stream, which must not be used.
bool CIDxVsGen::Generate() {
    m_tokens->Clear();
    m_tokens->SetCount(m_tokens->Count() + 512, 0);
    Put(DX_VS_1_1);
    // The input numbers are fixed: v0 position, v1 blend indices, v2 to v4 the frame, v5 colour
    // and v7 upwards the texture sets. The emitters use the same numbers directly, so both places
    // must change together.
    Dcl(DXDECL_POSITION, 0, 0);
    if (m_skinned)
        Dcl(DXDECL_BLENDINDICES, 0, 1);
    if (m_fvf & 0x40010)
        Dcl(DXDECL_NORMAL, 0, 2);
    if (m_fvf & 0x50000)
        Dcl(DXDECL_TANGENT, 0, 3);
    if (m_fvf & 0x60000)
        Dcl(DXDECL_BINORMAL, 0, 4);
    if (m_fvf & FVF_DIFFUSE)
        Dcl(DXDECL_COLOR, 0, 5);
    for (uint32_t set = 0; set < m_texSets; ++set)
        Dcl(DXDECL_TEXCOORD, set, 7 + set);

    if (m_skinned) {
        uint32_t t = AllocTemp();
        Op(DXOP_MUL, D(t, MX), {Z(Input(1)), S(AllocLiteral(768.0f))});
        Op(DXOP_MOV, D(ADDR, MX), {X(t)});
        FreeTemp(t);
    }
    if (m_fvf & FVF_TANGENT_FRAME) {
        // Allocated this early, both literals fall into the first group of four and share one def
        // register, so each MAD below reads a single constant.
        uint32_t two = AllocLiteral(2.0f), minusOne = AllocLiteral(-1.0f);
        m_temp.tangent = AllocTemp();
        m_temp.bitangent = AllocTemp();
        m_temp.normal = AllocTemp();
        // Expands components stored as 0..1 to -1..1: 0.75 becomes 0.5. The fields must be set
        // before any code calls Normal, Tangent or Bitangent, which would otherwise return the
        // packed inputs.
        Op(DXOP_MAD, D(m_temp.tangent, MXYZ), {S(Input(3)), S(two), S(minusOne)});
        Op(DXOP_MAD, D(m_temp.bitangent, MXYZ), {S(Input(4)), S(two), S(minusOne)});
        Op(DXOP_MAD, D(m_temp.normal, MXYZ), {S(Input(2)), S(two), S(minusOne)});
    }

    bool depthOut = false;
    // Output registers cannot be read back in vs_1_1. If depth is needed, the position is computed
    // in a temporary and then copied to oPos.
    for (uint32_t i = 0; i < m_texGenCount; ++i)
        depthOut |= m_texGen[i] == DX_TEXGEN_DEPTH;
    uint32_t dest = OPOS;
    if (m_skinned) {
        uint32_t world = PosWorld();
        uint32_t viewProj = AllocConst(DX_SLOT_VIEW_PROJ, 4);
        if (depthOut)
            dest = m_temp.oPos = AllocTemp();
        Op(DXOP_M4x4, D(dest), {S(world), S(viewProj)});
    } else {
        uint32_t worldViewProj = AllocConst(DX_SLOT_WORLD_VIEW_PROJ, 4);
        if (depthOut)
            dest = m_temp.oPos = AllocTemp();
        Op(DXOP_M4x4, D(dest), {S(Input(0)), S(worldViewProj)});
    }
    if (depthOut)
        Op(DXOP_MOV, D(OPOS), {S(dest)});

    // The position comes first since TexGen may read its temporary. Fog is last, so ViewDepth can
    // reuse a view or world position that the earlier steps have computed.
    Lighting();
    if (m_texGenCount)
        TexGen();
    Fog();
    Put(DX_END_TOKEN);
    ResolveLiterals();
    return !m_failed;
}

}  // namespace dx9vsgen

bool Dx9ShaderGenerate(TArray<uint32_t>* tokens, TArray<DxConstPair>* constMap, uint32_t lighting, uint32_t fvf,
                       uint32_t texGenCount, const uint32_t* texGen, uint32_t matrixCount) {
    dx9vsgen::CIDxVsGen gen(tokens, constMap, lighting, fvf, texGenCount, texGen, matrixCount);
    return gen.Generate();
}

// Takes one step towards a cheaper shader, meant to be repeated while generation fails. Point
// lights go first, one per call, then directional lights: two point lights and one directional
// light need three calls.
bool Dx9ShaderReduce(uint32_t* lighting) {
    uint32_t word = *lighting;
    if (word & DX_LIGHT_POINT_MASK) {
        *lighting = word - (1u << DX_LIGHT_POINT_SHIFT);
        // The field is not zero here, so subtracting one unit cannot borrow from the bits above
        // it.
        return true;
    }
    if (word & DX_LIGHT_DIR_MASK) {
        *lighting = word - 1;
        return true;
    }
    // Without lights or haze nothing is left to drop; false tells the caller to stop, and the word
    // is unchanged.
    if ((word & DX_LIGHT_HAZE_MASK) >> DX_LIGHT_HAZE_SHIFT == DX_HAZE_NONE)
        return false;
    *lighting = (word & ~0x7Fu) | 0x80u;
    return true;
}
