// The compass minimap's fill against fillmodel.py (the expected buffers and
// chunk loads in data/), and its edges: pictures it must not read, centres
// by the map's left and top edges writing into a buffer between guard pages,
// and the refresh rule (nothing while the needed texels are held, one
// 32-texel column for a step east).
#include "vx/ui/game/compass/compassfill.h"

#include "vxtest.h"

#include <windows.h>

#include <string.h>
#include <string>
#include <utility>
#include <vector>

namespace compassfilltest {

// The pictures of fillmodel.py: every block names its picture and place.
std::vector<uint8_t> Picture(uint8_t tag, uint32_t width, uint32_t height) {
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    std::vector<uint8_t> bytes;
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t b[8] = {tag,
                                  (uint8_t)(bx & 255),
                                  (uint8_t)(bx >> 8),
                                  (uint8_t)(by & 255),
                                  (uint8_t)(by >> 8),
                                  (uint8_t)(tag ^ 0x5A),
                                  (uint8_t)((7 * bx + 13 * by) & 255),
                                  0xA5};
            bytes.insert(bytes.end(), b, b + 8);
        }
    return bytes;
}

std::string ModelFile(const std::string& name) {
    const std::string path = std::string(VX_COMPASS_DATA) + "/" + name;
    return TestReadFile(std::wstring(path.begin(), path.end()));
}

// Chunk pictures by loader: 512 x 512 ones tagged like the model's, one
// chunk with a 256 x 256 picture, every load logged.
struct Chunks {
    std::vector<std::pair<int32_t, int32_t>> loads;
    std::pair<int32_t, int32_t> small = {-1, -1};
    int released = 0;
    static void Load(void* context, int32_t cx, int32_t cy, CompassPicture* picture, void** owner) {
        Chunks* self = static_cast<Chunks*>(context);
        self->loads.push_back({cx, cy});
        const bool small = self->small == std::make_pair(cx, cy);
        const uint32_t side = small ? 256 : 512;
        auto* bytes = new std::vector<uint8_t>(Picture((uint8_t)(0x40 + cx + 8 * cy), side, side));
        *picture = CompassPicture{bytes->data(), side, side};
        *owner = bytes;
    }
    static void Release(void* context, void* owner) {
        ++static_cast<Chunks*>(context)->released;
        delete static_cast<std::vector<uint8_t>*>(owner);
    }
};

struct FillCase {
    const char* name;
    CompassTexRect mission;
    int32_t originX, originY;
    bool ownNamed;
    uint32_t ownWidth, ownHeight;  // 0: no picture
    uint32_t fallbackWidth, fallbackHeight;
    std::vector<std::pair<float, float>> steps;
    std::pair<int32_t, int32_t> small;
};

class CompassFillModel : public ::testing::TestWithParam<FillCase> {};

TEST_P(CompassFillModel, BuffersAndLoadsMatchTheModel) {
    const FillCase& c = GetParam();
    const std::vector<uint8_t> own = Picture(0x10, c.ownWidth, c.ownHeight);
    const std::vector<uint8_t> fallback = Picture(0xF0, c.fallbackWidth, c.fallbackHeight);
    Chunks chunks;
    chunks.small = c.small;
    CompassFill fill;
    CompassFillInit(&fill);
    fill.mission = c.mission;
    fill.originX = c.originX;
    fill.originY = c.originY;
    fill.ownNamed = c.ownNamed;
    if (c.ownWidth)
        fill.own = CompassPicture{own.data(), c.ownWidth, c.ownHeight};
    fill.fallback = CompassPicture{fallback.data(), c.fallbackWidth, c.fallbackHeight};
    fill.load = Chunks::Load;
    fill.release = Chunks::Release;
    fill.context = &chunks;
    std::vector<uint8_t> texels(COMPASS_TEX_BYTES, 0);
    CompassTexRect loaded = {};
    for (size_t n = 0; n < c.steps.size(); ++n) {
        CompassFillStep(&fill, texels.data(), &loaded, CompassFillNeeded(c.steps[n].first, c.steps[n].second));
        const std::string expected = ModelFile(std::string(c.name) + "-" + std::to_string(n) + ".bin");
        ASSERT_EQ(expected.size(), COMPASS_TEX_BYTES) << c.name << " step " << n;
        EXPECT_EQ(0, memcmp(expected.data(), texels.data(), COMPASS_TEX_BYTES)) << c.name << " step " << n;
    }
    std::string loads;
    for (const auto& load : chunks.loads)
        loads += std::to_string(load.first) + " " + std::to_string(load.second) + "\n";
    EXPECT_EQ(ModelFile(std::string(c.name) + "-loads.txt"), loads);
    CompassFillReset(&fill);
    EXPECT_EQ(chunks.released, (int)chunks.loads.size());
}

INSTANTIATE_TEST_SUITE_P(
    Branches, CompassFillModel,
    ::testing::Values(
        // Own picture (chunks never read), fallback round the map.
        FillCase{"own", {0, 0, 64, 64}, 0, 0, true, 24, 16, 16, 8, {{10.5f, 7.25f}, {60.0f, 50.0f}}, {-1, -1}},
        // Named but refused (the program leaves no blocks): fallback only.
        FillCase{"ownrefused", {0, 0, 64, 64}, 0, 0, true, 0, 0, 8, 8, {{30.0f, 30.0f}}, {-1, -1}},
        // Chunks through the four slots, one of 256 x 256 falling back.
        FillCase{"chunks",
                 {0, 0, 2048, 1024},
                 488,
                 1020,
                 false,
                 0,
                 0,
                 32,
                 32,
                 {{20, 3}, {700, 300}, {1500, 900}, {1500, 40}, {20, 3}},
                 {2, 2}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(CompassFill, PictureSidesTheFillCanAddress) {
    struct {
        uint32_t width, height;
        bool own, fallback;
    } cases[] = {{0, 512, false, false},   {6, 8, false, false},  {510, 512, false, false}, {512, 512, true, true},
                 {24, 16, true, false},    {4, 4, true, true},    {1, 1, false, true},      {2, 8, false, true},
                 {512, 0, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.own, CompassPictureFitsOwn(c.width, c.height)) << c.width << " x " << c.height;
        EXPECT_EQ(c.fallback, CompassPictureFitsFallback(c.width, c.height)) << c.width << " x " << c.height;
    }
}

// An 8 KB buffer between two inaccessible pages.
class GuardedTexels {
public:
    GuardedTexels() {
        m_base = (uint8_t*)VirtualAlloc(nullptr, COMPASS_TEX_BYTES + 2 * 4096, MEM_RESERVE | MEM_COMMIT,
                                        PAGE_READWRITE);
        DWORD was;
        VirtualProtect(m_base, 4096, PAGE_NOACCESS, &was);
        VirtualProtect(m_base + 4096 + COMPASS_TEX_BYTES, 4096, PAGE_NOACCESS, &was);
    }
    ~GuardedTexels() { VirtualFree(m_base, 0, MEM_RELEASE); }
    uint8_t* texels() { return m_base + 4096; }

private:
    uint8_t* m_base;
};

TEST(CompassFill, CentresByTheLeftAndTopEdgesWriteInsideTheBuffer) {
    GuardedTexels guarded;
    const std::vector<uint8_t> fallback = Picture(0xF0, 16, 16), own = Picture(0x10, 64, 64);
    Chunks chunks;
    for (int branch = 0; branch < 2; ++branch) {
        CompassFill fill;
        CompassFillInit(&fill);
        fill.mission = {0, 0, 64, 64};
        fill.fallback = CompassPicture{fallback.data(), 16, 16};
        fill.ownNamed = branch == 0;
        fill.own = CompassPicture{own.data(), 64, 64};
        fill.load = Chunks::Load;
        fill.release = Chunks::Release;
        fill.context = &chunks;
        // Within 4500 units (46.875 texels) of the left and top edges, and
        // far beyond them.
        const float points[][2] = {{0, 0}, {1, 46}, {46, 1}, {-3, -3}, {-46.875f, 10}, {-100000, -5e9f}, {1e30f, -1e30f}};
        for (const auto& p : points) {
            CompassTexRect loaded = {};
            const CompassTexRect needed = CompassFillNeeded(p[0], p[1]);
            EXPECT_LE(needed.x1 - needed.x0, (int32_t)COMPASS_TEX_SIZE);
            EXPECT_LE(needed.y1 - needed.y0, (int32_t)COMPASS_TEX_SIZE);
            EXPECT_TRUE(CompassFillStep(&fill, guarded.texels(), &loaded, needed));
        }
        // Texel (-4, -4) is the fallback's block (3, 3), stored at the
        // buffer's last block.
        CompassTexRect loaded = {};
        CompassFillStep(&fill, guarded.texels(), &loaded, CompassFillNeeded(0, 0));
        EXPECT_EQ(0, memcmp(guarded.texels() + COMPASS_TEX_BYTES - 8, Picture(0xF0, 16, 16).data() + 15 * 8, 8));
        CompassFillReset(&fill);
    }
}

TEST(CompassFill, RefreshesOnlyAtThirtyTwoTexelStepsAndOnlyTheNewColumn) {
    const std::vector<uint8_t> own = Picture(0x10, 512, 512);
    CompassFill fill;
    CompassFillInit(&fill);
    fill.mission = {0, 0, 512, 512};
    fill.ownNamed = true;
    fill.own = CompassPicture{own.data(), 512, 512};
    std::vector<uint8_t> texels(COMPASS_TEX_BYTES, 0);
    CompassTexRect loaded = {};
    // Needed x from floor(200 - 46.875) = 153 -> 128 to ceil(246.875) = 247 -> 256.
    float x = 200.0f;
    ASSERT_TRUE(CompassFillStep(&fill, texels.data(), &loaded, CompassFillNeeded(x, 200)));
    EXPECT_FALSE(CompassFillStep(&fill, texels.data(), &loaded, CompassFillNeeded(x, 200)));  // standing still
    // One map unit (96 world units) a step east: the right edge first needs
    // texel 256 at x = 210 (ceil(256.875) = 257).
    int steps = 0;
    std::vector<uint8_t> before = texels;
    while (!CompassFillStep(&fill, texels.data(), &loaded, CompassFillNeeded(x += 1, 200))) {
        ++steps;
        before = texels;
    }
    EXPECT_EQ(9, steps);
    EXPECT_EQ(288, loaded.x1);
    // Only texels 256..287 (buffer columns 0..31) changed, to the picture's
    // blocks (64 + c, 32 + r) for rows 128..255.
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            const size_t at = ((size_t)r * 32 + c) * 8;
            if (c >= 8)
                EXPECT_EQ(0, memcmp(&before[at], &texels[at], 8)) << "block " << c << ", " << r;
            else
                EXPECT_EQ(0, memcmp(&own[((32 + r) * 128 + 64 + c) * 8], &texels[at], 8)) << "block " << c << ", " << r;
        }
    EXPECT_NE(before, texels);
}

}  // namespace compassfilltest
