// The material file reader over a fixture set written by the test writer.
// Every file is read from a buffer that ends at an inaccessible page, so a
// read past its last byte faults.
#include "engine/gr/grmtlfile.h"

#include "amatwriter.h"
#include "base/rtl/log.h"
#include "vxtest.h"

#include <windows.h>

#include <string>

namespace grmtlfile_test {

using namespace amatwriter;

// A copy of the bytes that ends where an inaccessible page begins.
class EdgeCopy {
public:
    explicit EdgeCopy(const Bytes& data) {
        m_span = (data.size() + 4095) / 4096 * 4096 + 4096;
        m_base = (uint8_t*)VirtualAlloc(nullptr, m_span + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD was;
        VirtualProtect(m_base + m_span, 4096, PAGE_NOACCESS, &was);
        m_data = m_base + m_span - data.size();
        if (!data.empty())
            memcpy(m_data, data.data(), data.size());
        m_bytes = (uint32_t)data.size();
    }
    ~EdgeCopy() { VirtualFree(m_base, 0, MEM_RELEASE); }
    const uint8_t* Data() const { return m_data; }
    uint32_t Bytes() const { return m_bytes; }

private:
    uint8_t* m_base;
    size_t   m_span;
    uint8_t* m_data;
    uint32_t m_bytes;
};

// What every reader makes of the file.
std::string Read(const Bytes& file, uint32_t transforms = 1) {
    EdgeCopy copy(file);
    const uint8_t* d = copy.Data();
    uint32_t n = copy.Bytes();
    const char* reason = AmatCheckHeader(d, n);
    std::string out = reason ? reason : "ok";
    AmatMaterial m;
    if (AmatReadMaterial(d, n, &m))
        out += "; material sort " + std::to_string(m.sortOrder) + " textures " + std::to_string(m.textureCount);
    else
        out += "; no material";
    AmatLayers layers;
    if (AmatReadLayers(d, n, m.textureCount, transforms, &layers))
        out += "; layers " + std::to_string(layers.count);
    else
        out += "; no layers";
    uint32_t at = AmatFindChunk(d, n, AMAT_CHUNK_SHADERS);
    if (at != AMAT_NO_CHUNK)
        out += AmatShadersAreValid(d, n, at) ? "; shaders" : "; bad shaders";
    return out;
}

Bytes With(std::initializer_list<std::pair<uint32_t, Bytes>> chunks, Bytes file = Header()) {
    for (const auto& c : chunks)
        Chunk(file, c.first, c.second);
    return file;
}

Material Mat(uint8_t sortCode, uint8_t texArrayRange = 1) {
    Material m;
    m.sortCode = sortCode;
    m.texArrayRange = texArrayRange;
    return m;
}

TEST(AmatFile, FixtureFilesGiveTheirOutcome) {
    Bytes good = GoodFile();

    Bytes pastEnd = Header();
    Chunk(pastEnd, AMAT_CHUNK_MATERIAL, Grmt(Material()), 1000);   // runs past the end: still found
    Bytes huge = Header();
    Chunk(huge, AmatFourCC("JUNK"), Bytes(8, 0), 0xFFFFFFF8u);     // must not wrap onto the next chunk
    Chunk(huge, AMAT_CHUNK_MATERIAL, Grmt(Material()));
    Bytes shortGrmt = Header();
    Chunk(shortGrmt, AMAT_CHUNK_MATERIAL, Bytes(10, 1));

    Layer secondTexture;
    secondTexture.texture = 1;
    Layer unknownTransform;
    unknownTransform.transform = 1;

    struct Case {
        const char* what;
        Bytes       file;
        const char* expected;
    } cases[] = {
        {"good", good, "ok; material sort 2 textures 1; layers 1; shaders"},
        {"header only", Header(), "ok; no material; no layers"},
        {"bad magic", With({{AMAT_CHUNK_MATERIAL, Grmt(Material())}}, Header(AmatFourCC("TAMA"))),
         "Incorrect signature; material sort 2 textures 1; no layers"},
        {"version 3", With({}, Header(AMAT_MAGIC, 3)), "Incorrect version; no material; no layers"},
        {"size past the end", pastEnd, "ok; material sort 2 textures 1; no layers"},
        {"size 0xFFFFFFF8", huge, "ok; no material; no layers"},
        {"description cut short", shortGrmt, "ok; no material; no layers"},
        {"two descriptions", With({{AMAT_CHUNK_MATERIAL, Grmt(Mat(0))}, {AMAT_CHUNK_MATERIAL, Grmt(Mat(3))}}),
         "ok; material sort 1 textures 1; no layers"},
        {"sort code 12", With({{AMAT_CHUNK_MATERIAL, Grmt(Mat(12))}}), "ok; material sort 2 textures 1; no layers"},
        {"sort code 4", With({{AMAT_CHUNK_MATERIAL, Grmt(Mat(4))}}), "ok; material sort 7 textures 1; no layers"},
        {"texture-array range 8", With({{AMAT_CHUNK_MATERIAL, Grmt(Mat(1, 8))}}),
         "ok; material sort 2 textures 1; no layers"},
        {"texture-array range 9", With({{AMAT_CHUNK_MATERIAL, Grmt(Mat(1, 9))}}), "ok; no material; no layers"},
        {"texture index out of range",
         With({{AMAT_CHUNK_MATERIAL, Grmt(Material())}, {AMAT_CHUNK_LAYERS, Grsn({Layer(), secondTexture})}}),
         "ok; material sort 2 textures 1; no layers"},
        {"transform index out of range",
         With({{AMAT_CHUNK_MATERIAL, Grmt(Material())}, {AMAT_CHUNK_LAYERS, Grsn({unknownTransform})}}),
         "ok; material sort 2 textures 1; no layers"},
        {"layer arrays outside the chunk",
         With({{AMAT_CHUNK_MATERIAL, Grmt(Material())}, {AMAT_CHUNK_LAYERS, Grsn({Layer()}, 4)}}),
         "ok; material sort 2 textures 1; no layers"},
        {"layer arrays before the chunk",
         With({{AMAT_CHUNK_MATERIAL, Grmt(Material())}, {AMAT_CHUNK_LAYERS, Grsn({Layer()}, -100)}}),
         "ok; material sort 2 textures 1; no layers"},
        {"33 layers", With({{AMAT_CHUNK_MATERIAL, Grmt(Material())}, {AMAT_CHUNK_LAYERS, Grsn(std::vector<Layer>(33))}}),
         "ok; material sort 2 textures 1; no layers"},
        {"eight pass slots", With({{AMAT_CHUNK_SHADERS, Dx9s(8)}}), "ok; no material; no layers; bad shaders"},
        {"shader version word below 0x10000", With({{AMAT_CHUNK_SHADERS, Dx9s(1, 0xFFFF)}}),
         "ok; no material; no layers; bad shaders"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.file), c.expected) << c.what;

    // Short files, and a good header with too little behind it for a chunk.
    for (uint32_t n = 0; n < 16; ++n) {
        Bytes cut(good.begin(), good.begin() + n);
        EXPECT_EQ(Read(cut), n < 8 ? "No or insufficient data; no material; no layers" : "ok; no material; no layers")
            << n << " bytes";
    }
    // The shader chunk cut anywhere: refused, never read past its end.
    Bytes shaders = With({{AMAT_CHUNK_SHADERS, Dx9s()}});
    for (size_t n = shaders.size() - 1; n >= 16; --n) {
        Bytes cut(shaders.begin(), shaders.begin() + n);
        EXPECT_EQ(Read(cut), "ok; no material; no layers; bad shaders") << n << " bytes";
    }
}

TEST(AmatFile, RangesAreLoggedAndLayersConverted) {
    TestClockScope clock;  // no repeat of an earlier run's lines
    LogQueueReader* log = LogQueueOpen(0);
    Read(With({{AMAT_CHUNK_MATERIAL, Grmt(Mat(1, 10))}}));
    Material transforms;
    transforms.texTransformRange = 11;
    Read(With({{AMAT_CHUNK_MATERIAL, Grmt(transforms)}}));
    unsigned severity;
    const wchar_t* line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, L"Material texArrayRange 10 invalid.");
    EXPECT_EQ(severity, (unsigned)LOG_FAILURE);
    line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, L"Material texTransformRange 11 invalid.");
    LogQueueClose(log);

    // File codes past the op table load; coordinates -7 are generated ones;
    // the file's flag bits move to the stage bits and are normalised.
    Layer a, b, c;
    a.code = 16;
    a.texArray = -7;
    b.code = 15;
    b.texArray = -3;
    b.fileFlags = 0x000002 | 0x000004 | 0x020000;   // modulate by constant colour, alpha-opaque
    c.code = 6;
    c.texArray = -1;
    c.texture = -1;
    c.fileFlags = 0x000001 | 0x000002 | 0x000004;   // two op arguments: both dropped
    Material m;
    Bytes file = With({{AMAT_CHUNK_MATERIAL, Grmt(m)}, {AMAT_CHUNK_LAYERS, Grsn({a, b, c})}});
    AmatLayers layers;
    ASSERT_TRUE(AmatReadLayers(file.data(), (uint32_t)file.size(), 1, 0, &layers));
    ASSERT_EQ(layers.count, 3u);
    EXPECT_EQ(layers.op[0], 0u);
    EXPECT_EQ(layers.texArray[0], -2);
    EXPECT_EQ(layers.op[1], 6u);
    EXPECT_EQ(layers.texArray[1], -3);
    EXPECT_EQ(layers.flags[1], GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_COLOR | GR_TEXFLAG_ALPHA_OPAQUE);
    EXPECT_EQ(layers.op[2], 7u);
    EXPECT_EQ(layers.flags[2], 0u);
    EXPECT_EQ(layers.texture[2], -1);
}

TEST(AmatFile, FlagAndSortTables) {
    EXPECT_EQ(AmatShaderFlags(0x1FF), 0x00004000u | 0x00080000u | 0x00300000u | 0x40000000u | 0x00020000u |
                                          0x00100000u | 0x04000000u | 0x00400000u);
    EXPECT_EQ(AmatShaderFlags(0xFE00), 0u);   // bits 9 to 15 mean nothing
    EXPECT_EQ(AmatLayerFlags(0x100000 | 0x2 | 0x4 | 0x8000 | 0x40000 | 0x80000 | 0x400000),
              GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_CONST_COLOR);
    // Without an argument a texture-less layer would draw nothing the
    // splitter can place: it keeps its texture.
    EXPECT_EQ(AmatLayerFlags(0x100000), 0u);
    // A constant and a second colour argument together cancel; with no
    // argument left the op argument goes too.
    EXPECT_EQ(AmatLayerFlags(0x000002 | 0x000004 | 0x000010), 0u);
    const uint32_t orders[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9, 2, 2};
    for (uint32_t code = 0; code < 14; ++code)
        EXPECT_EQ(AmatSortOrder(code), orders[code]) << code;
}

}  // namespace grmtlfile_test
