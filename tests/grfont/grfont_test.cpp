// Fonts: the built-in font, measuring, range files loaded on first use,
// refused when hostile and purged when idle, and text models whose sheet
// pixels match the reference pages.
#include "grfixture.h"
#include "modelfake.h"

#include "base/rtl/log.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/fnt/grfontint.h"

#include <string.h>
#include <string>
#include <vector>

namespace grfont_test {

constexpr GrFontRect WIDE = {-1e5f, -1e5f, 1e5f, 1e5f};
constexpr uint8_t COLOR[4] = {0x30, 0x90, 0xF0, 0xFF};

std::wstring FixtureFile(const char* name) {
    std::string path = std::string(VX_FONT_FILES) + "/" + name;
    return std::wstring(path.begin(), path.end());
}

// The coded bytes of built-in glyphs first..last.
std::string BuiltinGlyphs(wchar_t first, wchar_t last) {
    uint32_t offset = 0, start = 0;
    for (uint32_t ch = FONT_BUILTIN_FIRST; ch <= (uint32_t)last; ++ch) {
        if (ch == (uint32_t)first)
            start = offset;
        FontGlyph glyph;
        bool bad;
        offset += FontGlyphRead(g_fontBuiltinData, g_fontBuiltinBytes, offset, 0, FONT_BUILTIN_CY, &glyph, &bad);
    }
    return std::string((const char*)g_fontBuiltinData + start, offset - start);
}

class GrFontTest : public GrTest {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"fonts.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }
    void SetUp() override {
        GrTest::SetUp();
        // The fonts' frame time follows this test's clock, not the last test's.
        GrFontEndFrame();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        for (HandleRecord* h : m_handles)
            HandleClose(h);
        LogQueueClose(m_log);
        EXPECT_EQ(0u, IGrFontGetSheetCount());  // the sheets go with the last font
        GrTest::TearDown();
    }
    template <class H> H Keep(H handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    // Lines logged since the last call that contain `text`.
    unsigned Logged(const wchar_t* text) {
        unsigned n = 0, severity;
        while (const wchar_t* line = LogQueueRead(m_log, &severity))
            n += wcsstr(line, text) != nullptr;
        return n;
    }
    // An archive file holding `bytes`, by its name.
    static std::wstring Store(uint32_t fileId, const std::string& bytes) {
        EXPECT_TRUE(TestArchiveStore(s_archive, fileId, bytes.data(), bytes.size()));
        return TestArchiveIdName(fileId);
    }
    static float Width(HGrFont font, const wchar_t* text, uint32_t flags = 0, float height = 21,
                       float limit = 1e30f, uint32_t* chars = nullptr) {
        float width = -1;
        GrFontMeasureText(font, text, (uint32_t)wcslen(text), limit, height, flags, chars, &width);
        return width;
    }

    static inline HArchive s_archive = nullptr;
    FakeModel::Installed m_models;
    LogQueueReader* m_log = nullptr;
    std::vector<HandleRecord*> m_handles;
};

TEST_F(GrFontTest, TheBuiltInFontHasOneRangeFromTheExclamationMark) {
    HGrFont font = Keep(GrFontCreateDefault());
    ASSERT_TRUE(font);
    uint32_t cx, cy;
    GrFontGetCellSize(font, &cx, &cy);
    EXPECT_EQ(18u, cx);
    EXPECT_EQ(21u, cy);
    const FontRange* range = IGrFontGetRange(font, 0);
    ASSERT_TRUE(range);
    EXPECT_EQ((uint32_t)GR_FONT_RANGE_BUILT_IN, range->state);
    EXPECT_EQ(0x21u, range->first);
    EXPECT_EQ(0x7Fu, range->termChar);
    for (wchar_t ch = L'!'; ch <= L'~'; ++ch)
        EXPECT_TRUE(IGrFontFindGlyph(font, ch)) << (int)ch;
    EXPECT_FALSE(IGrFontFindGlyph(font, L' '));
    EXPECT_FALSE(IGrFontFindGlyph(font, 0x7F));
    GrFontInfo info;
    ASSERT_TRUE(IGrFontGetInfo(font, &info));
    EXPECT_EQ(1u, info.spacing);       // (21 + 23) / 24
    EXPECT_EQ(6u, info.spaceWidth);    // (21 + 3) / 4
    EXPECT_EQ(127u, info.midLevel);
}

TEST_F(GrFontTest, MeasuringFollowsThePenBoldHotKeysAndTheWidthLimit) {
    HGrFont font = Keep(GrFontCreateDefault());
    uint32_t chars = 0;
    const float hello = Width(font, L"Hello", 0, 21, 1e30f, &chars);
    EXPECT_EQ(5u, chars);
    EXPECT_GT(hello, 20.0f);
    EXPECT_EQ(hello + 5, Width(font, L"Hello", GR_FONT_BOLD));       // one pixel a glyph
    EXPECT_EQ(2 * hello, Width(font, L"Hello", 0, 42));               // UI units scale with the height
    EXPECT_EQ(Width(font, L"Hel"), Width(font, L"Hel\0lo"));
    EXPECT_EQ(Width(font, L"a b"), Width(font, L"a\x4E00" L"b"));   // no glyph: a space

    struct HotKey {
        const wchar_t* text;
        const wchar_t* same;   // measured without the flag
        uint32_t chars;
    } hotKeys[] = {
        {L"_Hello", L"Hello", 6},
        {L"a__b", L"a_b", 4},
        {L"ab_", L"ab", 3},
    };
    for (const HotKey& h : hotKeys) {
        EXPECT_EQ(Width(font, h.same), Width(font, h.text, GR_FONT_HOTKEY, 21, 1e30f, &chars)) << h.text;
        EXPECT_EQ(h.chars, chars) << h.text;
    }
    EXPECT_GT(Width(font, L"_Hello"), hello);

    // The limit stops before the first character that would pass it.
    const float hel = Width(font, L"Hel");
    EXPECT_EQ(hel, Width(font, L"Hello", 0, 21, hel, &chars));
    EXPECT_EQ(3u, chars);
    EXPECT_EQ(Width(font, L"He"), Width(font, L"Hello", 0, 21, hel - 1, &chars));
    EXPECT_EQ(2u, chars);
    // Limits too large for 32 bits are none; a tiny height must not wrap a
    // large limit into a small one; a negative limit holds nothing.
    struct Limit {
        float limit, height;
        uint32_t chars;
    } limits[] = {{5e9f, 21, 5}, {4e9f, 21, 5}, {3e9f, 0.001f, 5}, {-1, 21, 0}, {0, 21, 0}};
    for (const Limit& l : limits) {
        Width(font, L"Hello", 0, l.height, l.limit, &chars);
        EXPECT_EQ(l.chars, chars) << l.limit << " at " << l.height;
    }
}

TEST_F(GrFontTest, RangesLoadOnFirstUseAndIdleOnesArePurgedAndReloaded) {
    HGrFont font = Keep(GrFontCreate(false, 18, 21));
    GrFontAddRange(font, L'A', L'[', Store(0x5100, BuiltinGlyphs(L'A', L'Z')).c_str());
    EXPECT_EQ((uint32_t)GR_FONT_RANGE_NAMED, IGrFontGetRange(font, 0)->state);
    const float before = Width(font, L"AZ");
    EXPECT_EQ((uint32_t)GR_FONT_RANGE_LOADED, IGrFontGetRange(font, 0)->state);
    EXPECT_GT(before, Width(font, L"  "));

    TimeAdvance(GR_FONT_PURGE_MS);
    GrFontEndFrame();
    GrFontPurgeRanges();
    EXPECT_EQ((uint32_t)GR_FONT_RANGE_LOADED, IGrFontGetRange(font, 0)->state);
    TimeAdvance(1);
    GrFontEndFrame();
    GrFontPurgeRanges();
    EXPECT_EQ((uint32_t)GR_FONT_RANGE_PURGED, IGrFontGetRange(font, 0)->state);
    EXPECT_FALSE(IGrFontGetRange(font, 0)->data);
    EXPECT_EQ(before, Width(font, L"AZ"));
    EXPECT_EQ((uint32_t)GR_FONT_RANGE_LOADED, IGrFontGetRange(font, 0)->state);

    // A missing file, and names that leave the program folder: logged once,
    // spaces from then on.
    const wchar_t* missing[] = {L"fonts\\none.rng", L"..\\fonts\\latin.rng", L"C:\\latin.rng"};
    for (const wchar_t* name : missing) {
        HGrFont other = Keep(GrFontCreate(false, 18, 21));
        GrFontAddRange(other, L'A', L'[', name);
        EXPECT_EQ(Width(other, L"  "), Width(other, L"AZ"));
        EXPECT_EQ(Width(other, L"  "), Width(other, L"AZ"));
        EXPECT_EQ((uint32_t)GR_FONT_RANGE_FAILED, IGrFontGetRange(other, 0)->state);
        EXPECT_EQ(1u, Logged(L"Failed to load font range 0x41 - 0x5b"));
    }
}

// Glyph streams for hostile files.
std::string Nibbles(std::initializer_list<uint8_t> nibbles) {
    std::string bytes((nibbles.size() + 1) / 2, '\0');
    size_t i = 0;
    for (uint8_t n : nibbles) {
        bytes[i / 2] = (char)(bytes[i / 2] | ((i & 1) ? n << 4 : n));
        ++i;
    }
    return bytes;
}

TEST_F(GrFontTest, HostileRangeFilesLoseOnlyTheirBadGlyphs) {
    const std::string a = BuiltinGlyphs(L'A', L'A'), b = BuiltinGlyphs(L'B', L'B'), c = BuiltinGlyphs(L'C', L'C');
    struct Case {
        const char* what;
        std::string file;
        uint32_t termChar;
        const char* found;   // of A, B, C: '1' found
    } cases[] = {
        {"cut short", a + b + c.substr(0, c.size() / 2), L'[', "110"},
        {"span past the pixels", a + Nibbles({0, 0, 0, 0, 15, 15, 2}) + c, L'[', "100"},
        {"taller than the cell", a + Nibbles({8, 2, 0, 8, 1, 15, 8}) + c, L'[', "101"},
        {"past the range's end", a + b + c, L'C', "110"},
        {"unknown type", Nibbles({0, 0, 0, 3, 0, 0}) + b, L'[', "000"},
        {"empty", std::string(), L'[', "000"},
    };
    uint32_t fileId = 0x5200;
    for (const Case& k : cases) {
        HGrFont font = Keep(GrFontCreate(false, 18, 21));
        GrFontAddRange(font, L'A', k.termChar, Store(++fileId, k.file).c_str());
        GrFontAddRange(font, L'a', L'{', Store(++fileId, BuiltinGlyphs(L'a', L'z')).c_str());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(k.found[i] == '1', IGrFontFindGlyph(font, L'A' + i) != nullptr) << k.what << " " << i;
        // The rest of the font works, and the refusal is logged once.
        EXPECT_TRUE(IGrFontFindGlyph(font, L'q')) << k.what;
        EXPECT_GT(Width(font, L"ABCxyz"), 0.0f) << k.what;
        EXPECT_EQ(k.file.empty() || std::string(k.found) == "111" ? 0u : 1u, Logged(L"Font range 0x41")) << k.what;
        HGrModel model = GrFontBuildModel(font, L"ABC abc", 7, 21, 0, 0, 0, WIDE, COLOR, GR_FONT_GLOW);
        EXPECT_TRUE(model) << k.what;
        HandleClose(model);
    }
}

// The texture of a text model's page p, read as the back end reads it.
std::vector<uint16_t> SheetPixels(HGrModel model, uint32_t page) {
    CIGrMaterial* material = FakeModel::Of(model)->materials[page];
    auto* texture = static_cast<CIGrTexture*>(material->m_collage->m_textures[0]);
    std::vector<uint16_t> pixels(256 * 256);
    DdiTextureBlt(IGrTextureGetId(texture), (uint8_t*)pixels.data(), GR_FORMAT_ARGB4444, 512, 0);
    return pixels;
}

TEST_F(GrFontTest, EmptyAndClippedTextsBuildOneQuadOfNoHeight) {
    HGrFont font = Keep(GrFontCreateDefault());
    struct Case {
        const wchar_t* text;
        uint32_t count;
        GrFontRect clip;
    } cases[] = {
        {L"", 0, WIDE},
        {L"\0abc", 4, WIDE},
        {L"Hello", 5, {500, 500, 600, 600}},
    };
    for (const Case& c : cases) {
        HGrModel model = GrFontBuildModel(font, c.text, c.count, 21, 3, 4, 0, c.clip, COLOR, 0);
        ASSERT_TRUE(model);
        FakeModel* fake = FakeModel::Of(model);
        EXPECT_EQ(6u, fake->sortGroup);
        EXPECT_TRUE(fake->transformReset);
        ASSERT_EQ(1u, fake->geosets.size());
        FakeGeometry g = FakeGeometryOf(fake->geosets[0]);
        EXPECT_EQ(0x101u, g.fvf);
        ASSERT_EQ(4u, g.vertexCount);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), g.indices);
        EXPECT_EQ(g.floats[1], g.floats[11]);  // top and bottom at one height
        HandleClose(model);
    }
}

TEST_F(GrFontTest, HelloWithEachEffectMatchesTheReferencePages) {
    struct Case {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"none", 0}, {"bold", GR_FONT_BOLD}, {"invert", GR_FONT_INVERT}, {"outline", GR_FONT_OUTLINE},
        {"shadow", GR_FONT_SHADOW}, {"glow", GR_FONT_GLOW}, {"strike", GR_FONT_STRIKE},
        {"underline", GR_FONT_UNDERLINE}, {"hotkey", GR_FONT_HOTKEY},
    };
    for (const Case& c : cases) {
        HGrFont font = Keep(GrFontCreateDefault());
        const std::string golden = TestReadFile(FixtureFile((std::string("hello_") + c.name + ".page").c_str()));
        ASSERT_GT(golden.size(), 4u) << c.name;
        const uint16_t* ref = (const uint16_t*)golden.data();
        const uint32_t pw = ref[0], ph = ref[1];
        ref += 2;

        const wchar_t* text = c.flags == GR_FONT_HOTKEY ? L"_Hello" : L"Hello";
        HGrModel model = Keep(GrFontBuildModel(font, text, (uint32_t)wcslen(text), 21, 10, 20, 0.5f, WIDE, COLOR,
                                               c.flags));
        ASSERT_TRUE(model) << c.name;
        FakeModel* fake = FakeModel::Of(model);
        ASSERT_EQ(1u, fake->geosets.size());
        FakeGeometry g = FakeGeometryOf(fake->geosets[0]);
        ASSERT_EQ(4u, g.vertexCount);
        // Vertices: left top, right top, left bottom, right bottom; the
        // texture inset by half a sheet texel.
        const float* v = g.floats.data();
        const uint32_t columns = pw;   // one band: the page is as wide as its band
        EXPECT_EQ(10.0f, v[0]);
        EXPECT_EQ(20.0f + 21, v[1]);
        EXPECT_EQ(0.5f, v[2]);
        const float x0 = (v[3] - 1.0f / 512) * 256, y0 = (v[4] - 1.0f / 512) * 256;
        const float x1 = (v[8] + 1.0f / 512) * 256, y1 = (v[14] - 1.0f / 512) * 256;
        const uint32_t sx = (uint32_t)(x0 + 0.5f), sy = (uint32_t)(y0 + 0.5f);
        const uint32_t rows = (uint32_t)(y1 - y0 + 0.5f);
        EXPECT_LE(x1 - x0, (float)columns) << c.name;
        // One band places only its rows in use (from the top, rounded up to
        // 4); the quad ends with them.
        EXPECT_GE(rows, 4u) << c.name;
        EXPECT_LE(rows, 21u) << c.name;
        EXPECT_EQ(0u, rows % 4 == 0 || rows == 21 ? 0u : rows) << c.name;
        EXPECT_EQ(20.0f + 21 - rows, v[11]) << c.name;

        // Every row the reference uses lies in the placed rows; they match
        // pixel for pixel.
        for (uint32_t y = rows; y < ph && y < 21; ++y)
            for (uint32_t x = 0; x < pw; ++x)
                ASSERT_EQ(0, ref[y * pw + x] >> 12) << c.name << " row " << y << " is used but not placed";
        std::vector<uint16_t> sheet = SheetPixels(model, 0);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < pw; ++x)
                ASSERT_EQ(ref[y * pw + x], sheet[(sy + y) * 256 + sx + x])
                    << c.name << " at " << x << "," << y;
    }
}

TEST_F(GrFontTest, ManyTextsBuiltAndDestroyedKeepTheSheetsBounded) {
    HGrFont font = Keep(GrFontCreateDefault());
    wchar_t text[32];
    for (uint32_t i = 0; i < 10000; ++i) {
        swprintf(text, 32, L"Score %u of %u", i, i * 7919u);
        HGrModel model = GrFontBuildModel(font, text, (uint32_t)wcslen(text), 21, 0, 0, 0, WIDE, COLOR,
                                          i % 3 ? 0u : (uint32_t)GR_FONT_SHADOW);
        ASSERT_TRUE(model);
        HandleClose(model);
    }
    EXPECT_LE(IGrFontGetSheetCount(), 2u);
    // A wide line spans several bands and pages; each page has its quads.
    std::wstring wide(300, L'W');
    HGrModel model = GrFontBuildModel(font, wide.c_str(), (uint32_t)wide.size(), 64, 0, 0, 0, WIDE, COLOR, 0);
    ASSERT_TRUE(model);
    FakeModel* fake = FakeModel::Of(model);
    ASSERT_GE(fake->geosets.size(), 2u);
    uint32_t quads = 0;
    for (CIGrGeoset* geoset : fake->geosets) {
        FakeGeometry g = FakeGeometryOf(geoset);
        for (uint16_t index : g.indices)
            ASSERT_LT(index, g.vertexCount);
        quads += g.vertexCount / 4;
        // Neighbouring bands meet: each quad starts where the previous ended.
        for (uint32_t q = 1; q < g.vertexCount / 4; ++q)
            EXPECT_EQ(g.floats[(4 * q - 3) * 5], g.floats[4 * q * 5]);
    }
    EXPECT_GT(quads, 2u);
    HandleClose(model);
}

TEST(GrFontDeathTest, BadArgumentsAssert) {
    uint32_t cx, cy;
    EXPECT_ASSERTION(GrFontGetCellSize(nullptr, &cx, &cy), "fontPtr");
}

}  // namespace grfont_test
