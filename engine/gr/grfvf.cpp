/*
 * Converts vertex arrays between formats, on request moving positions and directions through
 * matrices chosen by each vertex's group. GrFvfConvertEx copies when the formats match, otherwise
 * uses a registered converter or, failing that, the general path; both run the same template, so a
 * registered pair changes speed and not the rules. The converters here enter themselves in one
 * shared hash table during static initialisation, and lookups read it afterwards. The remaining
 * functions work on the same layouts: they build formats, pack directions, compute depths,
 * transform texture coordinates and assemble cloth vertices.
 */
#include "engine/gr/grfvf.h"

#include "base/rtl/err.h"

#include <stddef.h>
#include <string.h>

#include <new>

namespace {

typedef THashTable<GrFvfConverter> FvfTable;

// Constant-initialised: the table is built in place by the first
// registration, whatever order the static initialisers run in.
struct FvfRegistry {
    // Raw bytes need no constructor, so no static initialiser can run late and wipe converters
    // already added. The table's destructor is never run either.
    alignas(FvfTable) unsigned char storage[sizeof(FvfTable)];
    bool created;

    // The table was built by placement new inside a byte array, which is why the pointer goes
    // through std::launder. Valid only once created is true.
    FvfTable* Table() { return std::launder(reinterpret_cast<FvfTable*>(storage)); }
};
constinit FvfRegistry s_registry = {};

// Different triples can share a key, so GrFvfConverterFind compares all three values as well. For
// destination 0x0105, source 0x0107 and a transform, it is 0x20E ^ 0x10 ^ 1 ^ 0x105 = 0x31A.
constexpr uint32_t Key(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return (sourceFvf * 2) ^ (destFvf >> 4) ^ transform ^ destFvf;
}

// Used when a transform is asked for but no matrix is given, so vertices pass through unchanged.
// As a local static it is ready at first use.
const GrMatrix& IdentityRecord() {
    static const GrMatrix s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    return s_identity;
}

// Goes through memcpy because vertex data is plain bytes with no promise of float alignment.
inline void ReadVec(GrVec3* v, const uint8_t* at) { memcpy(v, at, sizeof(*v)); }
inline void WriteVec(uint8_t* at, const GrVec3& v) { memcpy(at, &v, sizeof(v)); }

// Leaves out the translation, which has no meaning for directions, and does not normalise: a
// matrix that scales also changes the length of normals.
inline GrVec3 Rotate(const GrMatrix& m, const GrVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

// A direction of the source, rotated when transforming.
inline GrVec3 Direction(const uint8_t* at, const GrMatrix* m) {
    GrVec3 v;
    ReadVec(&v, at);
    return m ? Rotate(*m, v) : v;
}

// A component copied when both formats have it, zero when only the
// destination has it, skipped when only the source has it.
inline void CopyOrZero(uint32_t destFvf, uint32_t sourceFvf, uint32_t bit, uint32_t bytes, uint8_t** out,
                       const uint8_t** src) {
    // The two cursors move independently, each only when its own format has the component. This
    // keeps both in step with their layouts whatever the pair.
    if (destFvf & bit) {
        if (sourceFvf & bit)
            memcpy(*out, *src, bytes);
        else
            memset(*out, 0, bytes);
        *out += bytes;
    }
    if (sourceFvf & bit)
        *src += bytes;
}

// The per-vertex rules, once for all pairs: F gives the two formats and the
// transform flag, as constants for a registered converter (the compiler
// folds every test away) or as values for the general path.
template <class F> uint8_t* Run(const F& f, uint8_t* out, const uint8_t* in, uint32_t count, const GrMatrix* matrices,
                                uint32_t matrixCount) {
    // The steps below have to follow the order of components in memory: position, group, normal,
    // diffuse, tangent, bitangent, tangent frame, texture coordinates. From 0x0107 to 0x0105, 36
    // bytes are read per vertex and 32 written, the group word being used only to choose the
    // matrix.
    const uint32_t D = f.Dest(), S = f.Source();
    const bool T = f.Transform();
    const uint32_t sourceStride = GrFvfGetVertexSize(S);
    const uint32_t groupAt = GrFvfGetOffset(S, GR_FVF_GROUP);
    for (uint32_t i = 0; i < count; ++i, in += sourceStride) {
        const uint8_t* src = in;
        const GrMatrix* m = nullptr;
        if (T) {
            // Only the low byte of the group word selects the matrix, so 0x103 means matrix 3. A
            // source without groups uses matrix 0.
            uint32_t index = 0;
            if (S & GR_FVF_GROUP) {
                uint32_t group;
                memcpy(&group, in + groupAt, 4);
                index = group & 0xFF;
            }
            // An index past the array falls back to matrix 0, and an empty array to the identity,
            // so the matrices are never read out of bounds.
            m = index < matrixCount ? &matrices[index] : matrixCount ? &matrices[0] : &IdentityRecord();
        }
        if (D & GR_FVF_POSITION) {
            GrVec3 p = {0, 0, 0};
            if (S & GR_FVF_POSITION) {
                ReadVec(&p, src);
                if (T)
                    p = GrMatrixTransformPoint(*m, p);
            }
            WriteVec(out, p);
            out += 12;
        }
        if (S & GR_FVF_POSITION)
            src += 12;
        CopyOrZero(D, S, GR_FVF_GROUP, 4, &out, &src);
        // The places are remembered because a packed tangent frame is written only after all three
        // directions have been passed.
        const uint8_t* directions[3] = {};  // the source's normal, tangent, bitangent
        static constexpr uint32_t s_directionBits[3] = {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT};
        for (int k = 0; k < 3; ++k) {
            uint32_t bit = s_directionBits[k];
            if (k == 1) {
                // The diffuse word lies between the normal and the tangent.
                CopyOrZero(D, S, GR_FVF_DIFFUSE, 4, &out, &src);
            }
            if (S & bit) {
                directions[k] = src;
                src += 12;
            }
            if (D & bit) {
                WriteVec(out, (S & bit) ? Direction(directions[k], m) : GrVec3{0, 0, 0});
                out += 12;
            }
        }
        // Frame words in the source are copied as they are. Otherwise they are packed from normal,
        // tangent and bitangent, rotated first when transforming; if any of the three is missing,
        // the words are zero.
        if (D & GR_FVF_TANGENT_FRAME) {
            uint32_t words[3] = {0, 0, 0};
            if (S & GR_FVF_TANGENT_FRAME)
                memcpy(words, src, 12);
            else if ((S & GR_FVF_DIRECTIONS) == GR_FVF_DIRECTIONS)
                for (int k = 0; k < 3; ++k)
                    words[k] = GrFvfPackVector(Direction(directions[k], m));
            memcpy(out, words, 12);
            out += 12;
        }
        if (S & GR_FVF_TANGENT_FRAME)
            src += 12;
        for (uint32_t set = 0; set < GR_FVF_MAX_TEXCOORDS; ++set)
            CopyOrZero(D, S, GR_FVF_TEXCOORD0 << set, 8, &out, &src);
    }
    // The end of the output lets GrFvfConvertEx check that the converter wrote exactly the
    // expected number of bytes.
    return out;
}

// Convert has a plain function signature, so its address can be stored in a GrFvfConverter while
// the formats stay compile-time constants.
template <uint32_t DEST, uint32_t SOURCE, bool TRANSFORM> struct Fixed {
    static constexpr uint32_t Dest() { return DEST; }
    static constexpr uint32_t Source() { return SOURCE; }
    static constexpr bool Transform() { return TRANSFORM; }
    static uint8_t* Convert(uint8_t* dest, const uint8_t* source, uint32_t count, const GrMatrix* matrices,
                            uint32_t matrixCount) {
        return Run(Fixed(), dest, source, count, matrices, matrixCount);
    }
};

struct General {
    uint32_t dest, source;
    bool     transform;
    uint32_t Dest() const { return dest; }
    uint32_t Source() const { return source; }
    bool Transform() const { return transform; }
};

// Converter objects in the order they register.
#define VX_FVF_CONVERTER(name, dest, source, transform) \
    GrFvfConverter name(dest, source, transform, &Fixed<dest, source, transform>::Convert)

// The destination comes first, then the source. With true and a group bit (0x2) in the source
// alone, each vertex goes through its group's matrix.
VX_FVF_CONVERTER(s_conv01, 0x0001, 0x0005, false);
VX_FVF_CONVERTER(s_conv02, 0x0005, 0x0001, false);
VX_FVF_CONVERTER(s_conv03, 0x0005, 0x0007, true);
VX_FVF_CONVERTER(s_conv04, 0x0101, 0x0105, false);
VX_FVF_CONVERTER(s_conv05, 0x0105, 0x0101, false);
// Equal formats with a transform are reached only when the caller forces it, since GrFvfConvertEx
// otherwise just copies. Without a group word, all vertices use matrix 0.
VX_FVF_CONVERTER(s_conv06, 0x0105, 0x0105, true);
VX_FVF_CONVERTER(s_conv07, 0x0101, 0x0103, true);
VX_FVF_CONVERTER(s_conv08, 0x0105, 0x0107, true);
VX_FVF_CONVERTER(s_conv09, 0x0301, 0x0305, false);
VX_FVF_CONVERTER(s_conv10, 0x0305, 0x0301, false);
VX_FVF_CONVERTER(s_conv11, 0x0305, 0x0305, true);
VX_FVF_CONVERTER(s_conv12, 0x0305, 0x0307, true);
VX_FVF_CONVERTER(s_conv13, 0x0701, 0x0705, false);
VX_FVF_CONVERTER(s_conv14, 0x0705, 0x0701, false);
VX_FVF_CONVERTER(s_conv15, 0x0705, 0x0705, true);
VX_FVF_CONVERTER(s_conv16, 0x0705, 0x0707, true);
VX_FVF_CONVERTER(s_conv17, 0x0F01, 0x0F05, false);
VX_FVF_CONVERTER(s_conv18, 0x0F05, 0x0F01, false);
VX_FVF_CONVERTER(s_conv19, 0x0F05, 0x0F05, true);
VX_FVF_CONVERTER(s_conv20, 0x0F05, 0x0F07, true);
VX_FVF_CONVERTER(s_conv21, 0x0005, 0x0105, false);
VX_FVF_CONVERTER(s_conv22, 0x0005, 0x0305, false);
VX_FVF_CONVERTER(s_conv23, 0x0005, 0x0705, false);
VX_FVF_CONVERTER(s_conv24, 0x0005, 0x0F05, false);
VX_FVF_CONVERTER(s_conv25, 0x0005, 0x0107, true);
VX_FVF_CONVERTER(s_conv26, 0x0005, 0x0307, true);
VX_FVF_CONVERTER(s_conv27, 0x0005, 0x0707, true);
VX_FVF_CONVERTER(s_conv28, 0x0005, 0x0F07, true);
VX_FVF_CONVERTER(s_conv29, 0x0705, 0x0105, false);
VX_FVF_CONVERTER(s_conv30, 0x0705, 0x0305, false);
VX_FVF_CONVERTER(s_conv31, 0x0105, 0x0305, false);
VX_FVF_CONVERTER(s_conv32, 0x0705, 0x0105, true);
VX_FVF_CONVERTER(s_conv33, 0x0705, 0x0305, true);
VX_FVF_CONVERTER(s_conv34, 0x0105, 0x0305, true);
// From here on the source's normal, tangent and bitangent (0x34) become the packed frame (0x40).
// Where the destination keeps the group bit, as in 0x0343, the directions are packed without
// rotation.
VX_FVF_CONVERTER(s_conv35, 0x0141, 0x0135, false);
VX_FVF_CONVERTER(s_conv36, 0x0341, 0x0335, false);
VX_FVF_CONVERTER(s_conv37, 0x0341, 0x0337, true);
VX_FVF_CONVERTER(s_conv38, 0x0343, 0x0337, false);
VX_FVF_CONVERTER(s_conv39, 0x0741, 0x0735, false);
VX_FVF_CONVERTER(s_conv40, 0x0741, 0x0737, true);
VX_FVF_CONVERTER(s_conv41, 0x0743, 0x0737, false);
VX_FVF_CONVERTER(s_conv42, 0x0F41, 0x0F37, true);
VX_FVF_CONVERTER(s_conv43, 0x0F43, 0x0F37, false);
VX_FVF_CONVERTER(s_conv44, 0x0F41, 0x0F35, false);

#undef VX_FVF_CONVERTER

// Cloth vertices: position, normal (negated for back faces), N sets.
template <uint32_t N, bool FLIP> void Assemble(void* dest, const float (*positions)[3], const float (*normals)[3],
                                              const float* texCoords, uint32_t count) {
    // Each vertex takes 24 + 8 x N bytes and 2 x N floats of texCoords: with N = 2 that is 40
    // bytes and four floats.
    auto* out = (uint8_t*)dest;
    for (uint32_t i = 0; i < count; ++i) {
        memcpy(out, positions[i], 12);
        // The normal is copied so that flipping leaves the caller's array alone. Subtracting from
        // 0 keeps a zero component at +0, where a plain minus would give -0.
        float n[3] = {normals[i][0], normals[i][1], normals[i][2]};
        if (FLIP)
            n[0] = 0 - n[0], n[1] = 0 - n[1], n[2] = 0 - n[2];
        memcpy(out + 12, n, 12);
        memcpy(out + 24, texCoords + 2 * N * i, 8 * N);
        out += 24 + 8 * N;
    }
}

const GrVertexAssembleProc s_assemblers[2][4] = {
    {Assemble<1, false>, Assemble<2, false>, Assemble<3, false>, Assemble<4, false>},
    {Assemble<1, true>, Assemble<2, true>, Assemble<3, true>, Assemble<4, true>},
};

}  // namespace

GrFvfConverter::GrFvfConverter(uint32_t destFvf, uint32_t sourceFvf, bool transform, GrFvfConvertProc convert)
    : m_destFvf(destFvf), m_sourceFvf(sourceFvf), m_transform(transform), m_convert(convert) {
    // Dropping the group word without a transform would lose which matrix a vertex belongs to, so
    // such a pair may not be registered.
    ASSERT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP));
    if (!s_registry.created) {
        FvfTable* table = new (s_registry.storage) FvfTable();
        table->Init(offsetof(GrFvfConverter, m_hashLink), HASH_MIN_INIT_SLOTS);
        s_registry.created = true;
    }
    // The table links the converter itself through m_hashLink, so the object has to stay alive and
    // in place while lookups can run.
    s_registry.Table()->Add(this, Key(destFvf, sourceFvf, m_transform));
}

const GrFvfConverter* GrFvfConverterFind(uint32_t destFvf, uint32_t sourceFvf, bool transform) {
    if (!s_registry.created)
        return nullptr;
    return s_registry.Table()->Find(Key(destFvf, sourceFvf, transform), [&](const GrFvfConverter* c) {
        return c->m_destFvf == destFvf && c->m_sourceFvf == sourceFvf && c->m_transform == (uint32_t)transform;
    });
}

// Null starts the walk at the head; passing back each result continues it.
const GrFvfConverter* GrFvfConverterNext(const GrFvfConverter* converter) {
    if (!s_registry.created)
        return nullptr;
    return converter ? s_registry.Table()->Next(converter) : s_registry.Table()->Head();
}

// The group word is added only for more than one group, since a single group needs no choice of
// matrix. Normals, two sets and three groups give format 0x0307 and 12 + 4 + 12 + 16 = 44 bytes.
void GrFvfMake(bool normals, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf, uint32_t* size) {
    if (!ALWAYS(texCoordCount <= GR_FVF_MAX_TEXCOORDS))
        texCoordCount = GR_FVF_MAX_TEXCOORDS;
    uint32_t format = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount);
    if (normals)
        format |= GR_FVF_NORMAL;
    if (groupCount > 1)
        format |= GR_FVF_GROUP;
    *fvf = format;
    *size = GrFvfGetVertexSize(format);
}

// Packs x into the highest of the three bytes used and z into the lowest. A component of -1 gives
// 0, 0 gives 0x80 and 1 gives 0xFF, so (0, 0, 1) becomes 0x8080FF. Components have to lie within
// -1 to 1: beyond that the exponent changes and the byte no longer follows the value.
uint32_t GrFvfPackVector(const GrVec3& vector) {
    const float c[3] = {vector.x, vector.y, vector.z};
    uint32_t word = 0;
    for (int i = 0; i < 3; ++i) {
        // 1.5 + c x 0.49999952 lies in [1, 2): its fraction's top byte.
        float biased = c[i] * 0.4999995231628418f + 1.5f;
        uint32_t bits;
        memcpy(&bits, &biased, 4);
        word = word << 8 | ((bits >> 15) & 0xFF);
    }
    return word;
}

void GrFvfConvertGeneral(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                         const GrMatrix* matrices, uint32_t matrixCount, bool transform) {
    // With a count of 0, Run takes the identity instead of reading through the null pointer.
    if (!matrices)
        matrixCount = 0;
    Run(General{destFvf, sourceFvf, transform}, (uint8_t*)dest, (const uint8_t*)source, count, matrices, matrixCount);
}

void GrFvfConvertEx(void* dest, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                    uint32_t count, const GrMatrix* matrices, uint32_t matrixCount, bool forceTransform) {
    const uint32_t stride = GrFvfGetVertexSize(destFvf);
    uint8_t* first = (uint8_t*)dest + (size_t)destFirst * stride;
    uint8_t* end = first + (size_t)count * stride;
    // Losing the group word implies a transform, because afterwards nothing would tell which
    // matrix each vertex needs.
    bool transform = forceTransform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
    // A group cannot be both resolved through its matrix and kept.
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    if ((transform && (destFvf & GR_FVF_GROUP)) || !count)
        return;
    // A forced transform has to skip this shortcut, or the vertices would come out unmoved. The
    // copy needs source and destination not to overlap.
    if (!forceTransform && destFvf == sourceFvf) {
        memcpy(first, source, (size_t)count * stride);
        return;
    }
    if (transform && !(matrices && matrixCount)) {
        ASSERT(matrices && matrixCount);
        matrixCount = 0;
    }
    // The transform flag is part of the lookup, as the same pair of formats can be registered both
    // with and without it.
    if (const GrFvfConverter* converter = GrFvfConverterFind(destFvf, sourceFvf, transform)) {
        uint8_t* stop = converter->m_convert(first, (const uint8_t*)source, count, matrices, matrixCount);
        ASSERT_TEXT(stop == end, "dest == destTerm");
        return;
    }
    GrFvfConvertGeneral(first, destFvf, source, sourceFvf, count, matrices, matrixCount, transform);
}

void GrFvfComputeDepths(float* depths, const void* vertices, uint32_t fvf, uint32_t count, const float (*planes)[4],
                        uint32_t planeCount) {
    if (!count)
        return;
    ASSERT(planes && planeCount);
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    const uint32_t groupAt = GrFvfGetOffset(fvf, GR_FVF_GROUP);
    auto* at = (const uint8_t*)vertices;
    for (uint32_t i = 0; i < count; ++i, at += stride) {
        // Without planes every depth is set to 0, so the output array is filled in either case.
        if (!planes || !planeCount) {
            depths[i] = 0;
            continue;
        }
        uint32_t group = 0;
        if (fvf & GR_FVF_GROUP)
            memcpy(&group, at + groupAt, 4);
        // The whole group word is the index here, and one past the planes uses plane 0.
        const float* plane = planes[group < planeCount ? group : 0];
        GrVec3 p;
        // Reads from the very start of the vertex, so the format has to include a position. For
        // plane (0, 0, 1, -5) and point (1, 2, 8) the depth is 8 - 5 = 3.
        ReadVec(&p, at);
        depths[i] = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    }
}

void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t fvf, uint32_t texCoord, uint32_t count,
                             const GrMatrix& matrix) {
    const uint32_t destFvf = fvf;
    if (!ALWAYS(texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)))
        return;
    const float(*m)[4] = matrix.m;
    // Zero flags are taken to mean an identity 3x3 part, so without a translation in u or v there
    // is nothing to change.
    if (matrix.flags == 0 && m[0][3] == 0 && m[1][3] == 0)
        return;
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    // The low byte of the format covers everything before the texture coordinates. For format
    // 0x0305 and set 1 the offset is 24 + 8 = 32 bytes into each vertex.
    uint8_t* at = (uint8_t*)vertices + (size_t)first * stride + GrFvfGetVertexSize(fvf & 0xFF) + 8 * texCoord;
    for (uint32_t i = 0; i < count; ++i, at += stride) {
        float uv[2];
        memcpy(uv, at, 8);
        // Both values are held aside because the full matrix case needs the old u after uv[0] has
        // been overwritten.
        float u = uv[0], v = uv[1];
        if (matrix.flags == 0) {
            uv[0] = u + m[0][3];
            uv[1] = v + m[1][3];
        } else if (matrix.flags == GR_MATRIX_SCALE) {
            uv[0] = m[0][0] * u + m[0][3];
            uv[1] = m[1][1] * v + m[1][3];
        } else {
            uv[0] = m[0][0] * u + m[0][1] * v + m[0][3];
            uv[1] = m[1][0] * u + m[1][1] * v + m[1][3];
        }
        memcpy(at, uv, 8);
    }
}

GrVertexAssembleProc GrVertexAssemblerFind(uint32_t texCoordCount, bool flip) {
    // A count outside 1 to 4 gives null, so the caller has to test the result. The flip flag picks
    // the row of negated normals.
    return texCoordCount >= 1 && texCoordCount <= 4 ? s_assemblers[flip][texCoordCount - 1] : nullptr;
}
