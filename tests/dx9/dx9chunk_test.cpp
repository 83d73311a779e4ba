// Precompiled-shader chunks as outside data: a table of hostile edits, each
// refused for its reason, and thousands of mutated chunks that end right
// before a page that cannot be read, each accepted or refused without fault;
// those accepted are built into shaders and applied as a draw would.
#include "dx9chunk.h"
#include "dx9harness.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shaderdata.h"

#include <algorithm>
#include <functional>
#include <random>

namespace dx9chunk_test {

using namespace dx9chunk;

// Null means accepted; otherwise the text is the reason for refusal, which the tests compare word
// for word.
const char* Check(const std::vector<uint8_t>& bytes) {
    return DxShaderBinaryCheckData(bytes.data(), (uint32_t)bytes.size(), 32, 256);
}

// Gives npos when the text is absent, and the callers index with the result, so they search only
// for text that RichChunk writes.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text) {
    auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? std::string::npos : (size_t)(it - bytes.begin());
}

// memcpy allows any alignment; the caller must leave four bytes from at to the end.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { memcpy(&bytes[at], &value, 4); }
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v;
    memcpy(&v, &bytes[at], 4);
    return v;
}

// A chunk copied to the end of a readable page followed by one that is not.
class GuardedChunk {
public:
    // Commits 73728 bytes and bars access to the last 4096, leaving 69632 that can be used.
    GuardedChunk() {
        m_base = (uint8_t*)VirtualAlloc(nullptr, 2 * PAGE + 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(m_base + 65536 + PAGE, PAGE, PAGE_NOACCESS, &old);
    }
    ~GuardedChunk() { VirtualFree(m_base, 0, MEM_RELEASE); }
    // The last byte lands right against the barred page, so reading even one byte too many faults.
    // The bytes must fit the readable part, and each call overwrites what the last one placed.
    const uint8_t* Place(const std::vector<uint8_t>& bytes) {
        uint8_t* at = m_base + 65536 + PAGE - bytes.size();
        memcpy(at, bytes.data(), bytes.size());
        return at;
    }

private:
    static constexpr size_t PAGE = 4096;
    uint8_t* m_base;
};

// The upcalls are plain functions without a context argument, so the current chunk reaches
// FakeGetBinary through these statics.
const uint8_t* s_chunk;
uint32_t s_chunkBytes;
const int32_t s_layerMap[] = {0, 1, -1};

bool FakeIsBinary(DdiId) { return true; }
// Ignores the material id and hands out whatever chunk was placed last, with its exact size, so
// both statics must be set before a shader is asked for.
const uint8_t* FakeGetBinary(DdiId, uint32_t, uint32_t* bytesLeft, uint32_t* flags, uint32_t* count,
                             const int32_t** map) {
    *bytesLeft = s_chunkBytes;
    *flags = 0x1000;
    *count = 3;
    *map = s_layerMap;
    return s_chunk;
}

}  // namespace dx9chunk_test

using namespace dx9chunk_test;

TEST(DxShaderChunk, HostileEditsAreRefusedForTheirReason) {
    // The unedited chunk has to pass, or a refusal below would say nothing about the edit.
    ASSERT_EQ(nullptr, Check(RichChunk().Build()));
    // These edits are made before Build, so sizes and offsets come out consistent and only the
    // edited rule is broken. For example, 250 | 10u << 16 covers registers 250 to 259, past the
    // limit of 256.
    struct Case {
        const char* what;
        std::function<void(Chunk&)> edit;
        const char* reason;
    } structural[] = {
        {"sampler layer", [](Chunk& c) { c.samplers[0].layer = 40; }, "sampler layer out of range"},
        {"sampler list", [](Chunk& c) { c.samplers[0].list = {0x60, 2}; }, "sampler list does not match its mask"},
        {"sampler index", [](Chunk& c) { c.techniques[0].passes[0].samplers = {0, 2}; }, "sampler index out of range"},
        {"eight samplers", [](Chunk& c) { c.techniques[0].passes[0].samplers.assign(8, 0); }, "too many samplers"},
        {"eight texture words", [](Chunk& c) {
             // Both lists grow together because the pass record holds one count for the two.
             c.techniques[0].passes[0].texGen.assign(8, 0);
             c.techniques[0].passes[0].texLayers.assign(8, 0);
         }, "too many texture coordinates"},
        {"pixel index", [](Chunk& c) { c.techniques[1].passes[0].pixelShader = 2; }, "pixel shader index out of range"},
        {"pixel names vertex", [](Chunk& c) { c.techniques[1].passes[0].pixelShader = 1; },
         "pixel shader index out of range"},
        {"vertex names pixel", [](Chunk& c) { c.techniques[0].passes[0].vertexShader = 0; },
         "vertex shader index names a pixel shader"},
        {"no end token", [](Chunk& c) { c.shaders[0].tokens.pop_back(); }, "no end token"},
        {"unknown version", [](Chunk& c) { c.shaders[0].tokens[0] = 0xFFFF0909; }, "unknown version token"},
        {"register past the device", [](Chunk& c) { c.shaders[1].tokens[7] = 0xA0E40000 | 300; },
         "register out of range"},
        {"constants past the device", [](Chunk& c) { c.shaders[1].constants[1].second = 250 | 10u << 16; },
         "constant register out of range"},
        {"constant of no registers", [](Chunk& c) { c.shaders[1].constants[1].second = 4; },
         "constant register out of range"},
        {"render states", [](Chunk& c) { c.techniques[0].passes[0].renderStates = {3, 0, 1}; },
         "render states do not match their masks"},
        {"nine passes", [](Chunk& c) { c.techniques[1].passes.assign(9, c.techniques[1].passes[0]); },
         "too many passes"},
    };
    for (const Case& c : structural) {
        Chunk chunk = RichChunk();
        c.edit(chunk);
        const char* why = Check(chunk.Build());
        EXPECT_STREQ(c.reason, why) << c.what;
    }

    // These edits damage the built bytes, giving offsets and sizes that Build would not write. -24
    // in the field at 20 points to -4, before the chunk. A count of 0x40000001 times 4 bytes wraps
    // to 4 in 32 bits, so the product alone would look small enough.
    struct ByteCase {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        const char* reason;
    } bytewise[] = {
        {"size past the data", [](std::vector<uint8_t>& b) { Put32(b, 4, (uint32_t)b.size()); },
         "chunk size past the data"},
        {"table before the start", [](std::vector<uint8_t>& b) { Put32(b, 20, (uint32_t)-24); },
         "shader table outside the chunk"},
        {"table offset wrapping", [](std::vector<uint8_t>& b) { Put32(b, 28, 0x7FFFFFF0u); },
         "technique table outside the chunk"},
        {"count times size past 32 bits", [](std::vector<uint8_t>& b) { Put32(b, 24, 0x40000001u); },
         "technique table outside the chunk"},
        {"unterminated name", [](std::vector<uint8_t>& b) {
             // The name fills 6 of its 8 bytes. Overwriting both zeros leaves it without an end,
             // and as the last part of its record it then runs past the record.
             size_t at = Find(b, "vxTint");
             for (size_t i = at + 6; i < at + 8; ++i)
                 b[i] = 'x';
         }, "constant name outside its record"},
        {"tokens outside their record", [](std::vector<uint8_t>& b) {
             // The first shader record's token offset pointed at the chunk header.
             uint32_t table = 20 + Get32(b, 20);
             // Offsets are self-relative, so each step adds the field's own position to its value.
             uint32_t record = table + Get32(b, table);
             // Minus its own position makes the field resolve to 0: inside the chunk, but outside
             // the shader record.
             Put32(b, record + 12, (uint32_t)(0 - (int32_t)(record + 12)));
         }, "shader tokens outside their record"},
        {"technique id", [](std::vector<uint8_t>& b) { b[Find(b, "TECH")] = 'X'; }, "technique without its id"},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(20); }, "chunk cut short"},
    };
    for (const ByteCase& c : bytewise) {
        // Built afresh for each case, so edits don't add up.
        std::vector<uint8_t> bytes = RichChunk().Build();
        c.edit(bytes);
        EXPECT_STREQ(c.reason, Check(bytes)) << c.what;
    }
}

TEST(DxShaderChunk, MutatedChunksBeforeAnUnreadablePageAreAcceptedOrRefused) {
    GuardedChunk guard;
    const std::vector<uint8_t> base = RichChunk().Build();
    // Keeps the base well within what GuardedChunk can hold; the mutations below change or cut
    // bytes and never add any.
    ASSERT_LT(base.size(), 60000u);
    // A context without a device: the cache and the shaders run, the device
    // calls are skipped.
    DxDeviceContext context = {};
    context.id = 77;
    // The same register limit as the 256 passed to the check, so the shaders run under the limit
    // their data was checked against.
    context.adapter.vsConstants = 256;
    context.adapter.psVersion = 0xFFFF0300;
    context.adapter.vsVersion = 0xFFFE0300;
    IDxShaderResetStates(&context);
    DdiUpcallTable saved = g_dxUpcalls;
    // Starts from an empty table, so only the two fakes are set while the chunks run.
    g_dxUpcalls = DdiUpcallTable();
    g_dxUpcalls.materialIsBinary = FakeIsBinary;
    g_dxUpcalls.materialGetBinary = FakeGetBinary;

    // The fixed seed makes a failing round come up again when the same build is rerun.
    std::mt19937 random(55);
    const uint32_t interesting[] = {0, 1, 4, 7, 8, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFCu,
                                    0xFFFF0101u, 0xFFFE0101u, 0x0000FFFFu, 0x10000u};
    unsigned accepted = 0, refused = 0;
    for (unsigned round = 0; round < 10000; ++round) {
        std::vector<uint8_t> bytes = base;
        unsigned edits = 1 + random() % 4;
        // Stops once fewer than four bytes are left, since the word edits would then take a
        // remainder by zero.
        for (unsigned e = 0; e < edits && bytes.size() >= 4; ++e) {
            switch (random() % 4) {
            case 0: bytes[random() % bytes.size()] ^= (uint8_t)(1u << random() % 8); break;
            // Edge values go into whole aligned words, where counts, offsets and tokens lie; 15 is
            // the length of interesting.
            case 1: Put32(bytes, (random() % (bytes.size() / 4)) * 4, interesting[random() % 15]); break;
            case 2: Put32(bytes, (random() % (bytes.size() / 4)) * 4, (uint32_t)random()); break;
            // Cuts to between 1 byte and the present size, so the chunk never becomes empty.
            case 3: bytes.resize(random() % bytes.size() + 1); break;
            }
        }
        s_chunkBytes = (uint32_t)bytes.size();
        s_chunk = guard.Place(bytes);
        // A refusal must come without a fault too, so this read already runs against the barred
        // page.
        if (DxShaderBinaryCheckData(s_chunk, s_chunkBytes, 32, 256)) {
            ++refused;
            continue;
        }
        ++accepted;
        DxShader* shader = IDxShaderGet(&context, 5);
        ASSERT_TRUE(shader);
        // Every pass is applied and queried, so data the check let through is really used; a bad
        // index or length it missed can show up here.
        for (uint32_t pass = 0; pass < shader->PassCount(); ++pass) {
            DxPassOutputs out;
            DxVertexInfo info;
            shader->ApplyPass(pass, &out);
            shader->GetVertexInfo(pass, &info);
        }
        // Released within the round, before the next one places other bytes at the guard.
        IDxShaderRelease(&context, 5);
    }
    printf("[mutated chunks] %u accepted, %u refused\n", accepted, refused);
    // Both outcomes must be common: if nearly all chunks were refused, the building and applying
    // above would hardly be tested.
    EXPECT_GT(accepted, 100u);
    EXPECT_GT(refused, 100u);
    // Each get was paired with a release, so no shader data may remain. This is read before the
    // state that owns the cache is freed.
    EXPECT_EQ(0u, DxShaderCacheDataCount(context.shaders->cache));
    IDxShaderFreeState(&context);
    g_dxUpcalls = saved;
}
