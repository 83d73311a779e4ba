// Materials, their shaders and programs: interning, load trimming, sort
// rules, the pass records the device reads, and file materials read from an
// archive and from files beside the program.
#include "engine/gr/grmat.h"

#include "amatwriter.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grmtlsrc.h"
#include "grfixture.h"

#include <windows.h>

#include <string>
#include <vector>

namespace grmat_test {

using namespace amatwriter;

// The material lines of the log written while it lives (the file layer
// may add its own).
class LogLines {
public:
    // The reader is opened here, so what was logged before this object exists is outside the
    // test's view. Tests build it just ahead of the step whose messages they check.
    LogLines() : m_log(LogQueueOpen(0)) {}
    ~LogLines() { LogQueueClose(m_log); }
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> lines;
        unsigned severity;
        // Reading takes lines off the queue, including those the filter drops, so a second Take
        // returns just what was logged since the first. "aterial" without its first letter matches
        // both "Material expected" and "load material". The text is copied into a wstring and does
        // not depend on the reader's buffer.
        while (const wchar_t* line = LogQueueRead(m_log, &severity))
            if (wcsstr(line, L"aterial") || wcsstr(line, L"Sort order"))
                lines.push_back(line);
        return lines;
    }

private:
    LogQueueReader* m_log;
};

class GrMaterialTest : public GrTest {
protected:
    // Handles close in the order they were kept, and before the base class takes its own state
    // down. Textures are usually kept first, so their handles close ahead of those of the
    // materials made from them.
    void TearDown() override {
        for (HandleRecord* h : m_handles)
            HandleClose(h);
        GrTest::TearDown();
    }
    // Hands the handle to TearDown for closing and returns it unchanged, so creation calls can be
    // wrapped in place. A null handle is passed through without being stored, which lets the
    // caller still assert on it. A test must not close a kept handle itself, or TearDown would
    // close it again.
    template <class H> H Keep(H handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    HGrTexture Texture() { return Keep(TestTextureCreate()); }
    static CIGrMaterial* Mat(HGrMaterial m) { return IGrMaterialFromHandle(m); }
    // The records of one pass as "colour/alpha/layer" words.
    static std::string Pass(CIGrMaterial* material, uint32_t pass, uint32_t room, bool* ok = nullptr,
                            uint32_t* flags = nullptr, uint32_t before = 2) {
        // counts works both ways: the entry for the wanted pass goes in as the room for records
        // and comes back as the number written. The other entries get "before", the record count
        // assumed for the other passes. The array limits pass to 0 through 7, and stages limits
        // room to 16.
        uint32_t counts[8] = {before, before, before, before, before, before, before, before};
        counts[pass] = room;
        DdiStageDef stages[16];
        uint32_t shaderFlags;
        bool last;
        bool got = DdiMaterialGetPass(material->m_shader->GetId(), pass, counts, stages, &shaderFlags, &last);
        if (ok)
            *ok = got;
        if (flags)
            *flags = shaderFlags;
        // The text is built whether or not the call succeeded, because a failed call can still
        // hand back the default pass. The frame-buffer record comes last and shows as layer -1, as
        // in "0/16/0 2/16/1 0/24/-1".
        std::string out;
        for (uint32_t i = 0; i < counts[pass]; ++i)
            out += (i ? " " : "") + std::to_string(stages[i].colorOp) + "/" + std::to_string(stages[i].alphaOp) +
                   "/" + std::to_string(stages[i].texLayer);
        return out;
    }
    // Makes a new texture for each op, so two calls with the same ops still build from different
    // textures. texFlags is either left empty, which passes null, or has one entry per op.
    HGrMaterial Layers(std::vector<uint32_t> ops, uint32_t flags = 0, uint32_t sortOrder = 0,
                       std::vector<uint32_t> texFlags = {}) {
        std::vector<HGrTexture> textures;
        for (size_t i = 0; i < ops.size(); ++i)
            textures.push_back(Texture());
        return Keep(GrMaterialCreate((uint32_t)ops.size(), textures.data(), ops.data(),
                                     texFlags.empty() ? nullptr : texFlags.data(), nullptr, nullptr, flags, sortOrder));
    }

    std::vector<HandleRecord*> m_handles;
};

TEST_F(GrMaterialTest, LayerMaterialsTrimInternAndSort) {
    // Layers below the last load are dropped: ops {3, 0, 5, 0, 2} keep {0, 2}.
    std::vector<HGrTexture> t = {Texture(), Texture(), Texture(), Texture(), Texture()};
    uint32_t ops[] = {3, 0, 5, 0, 2};
    HGrMaterial trimmed = Keep(GrMaterialCreate(5, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(trimmed);
    // The last op 0 is at index 3, so layers 3 and 4 remain of the five. Their records below are
    // numbered 0 and 1: texture layers count from the first kept layer, not from the arguments.
    EXPECT_EQ(Mat(trimmed)->m_collage->m_textures.Count(), 2u);
    EXPECT_EQ(Pass(Mat(trimmed), 0, 8), "0/16/0 2/16/1 0/24/-1");

    // Identical arguments: two handles of one material, one device id.
    HGrMaterial again = Keep(GrMaterialCreate(5, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_NE(again, trimmed);
    EXPECT_EQ(Mat(again), Mat(trimmed));
    // Only layers above the first are held to the layer ops.
    EXPECT_TRUE(Layers({20, 0}));

    // A sortOrder of 0 asks for the default, which depends on the flags and on whether the op
    // makes the shader translucent. An order that does not suit the shader is replaced by that
    // default and logged: 2 on op 3 becomes 11, and 4 on op 0 becomes 2. A null message means that
    // nothing may be logged.
    struct Case {
        std::vector<uint32_t> ops;
        uint32_t flags, sortOrder, expected;
        const wchar_t* message;
    } cases[] = {
        {{0}, 0x100000 | 0x200000, 0, 12, nullptr},
        {{0}, 0x200000, 0, 13, nullptr},
        {{0}, 0, 0, 2, nullptr},
        {{3}, 0, 0, 11, nullptr},               // translucent default
        {{3}, 0, 13, 13, nullptr},              // depth-sorted kinds are kept on translucent shaders
        {{3}, 0, 2, 11, L"Sort order 2 not valid for translucent material"},
        {{0}, 0, 4, 2, L"Sort order 4 not valid for opaque material"},
        {{0}, 0, 14, 14, nullptr},
    };
    for (const Case& c : cases) {
        // Opened before the material is made and read after its render info is fetched, so a
        // message from either step counts, and lines from the previous case do not.
        LogLines log;
        HGrMaterial m = Layers(c.ops, c.flags, c.sortOrder);
        ASSERT_TRUE(m);
        GrMaterialRenderInfo info;
        IGrMaterialGetRenderInfo(Mat(m), &info);
        EXPECT_EQ(info.sortOrder, c.expected) << c.ops[0] << " " << c.sortOrder;
        auto lines = log.Take();
        if (c.message)
            EXPECT_EQ(lines, std::vector<std::wstring>{c.message});
        else
            EXPECT_TRUE(lines.empty());
    }
}

TEST_F(GrMaterialTest, ShaderFlagsAndPasses) {
    // A layer whose op cannot keep alpha opaque loses the flag.
    HGrMaterial add = Layers({0, 3}, 0, 0, {0, GR_TEXFLAG_ALPHA_OPAQUE});
    auto* layers = static_cast<CIGrShader*>(Mat(add)->m_shader);
    bool ok;
    Pass(Mat(add), 0, 8, &ok);
    EXPECT_TRUE(ok);
    // The device call is made directly here because Pass keeps just the two ops and the layer,
    // while these checks need the texture flags and the argument fields.
    DdiStageDef stages[4];
    uint32_t counts[] = {8}, shaderFlags;
    bool last;
    DdiMaterialGetPass(layers->GetId(), 0, counts, stages, &shaderFlags, &last);
    EXPECT_EQ(stages[1].texFlags & GR_TEXFLAG_ALPHA_OPAQUE, 0u);
    EXPECT_EQ(stages[0].argMask, 0x1u);
    EXPECT_EQ(stages[0].texArray, 0);

    // A second pass begun by a new-pass layer: its frame-buffer record does
    // not carry the bit the device reads there as wireframe.
    HGrMaterial split = Layers({0, 7}, 0, 0, {0, GR_TEXFLAG_NEW_PASS});
    // The passes are fetched in order with one array: the first call leaves its record count in
    // counts2[0], where it stands when pass 1 is asked for. Pass 1 then has two records, the op 7
    // layer and the frame buffer, so stages[1] below is the frame-buffer record.
    uint32_t counts2[] = {8, 8};
    ASSERT_TRUE(DdiMaterialGetPass(Mat(split)->m_shader->GetId(), 0, counts2, stages, &shaderFlags, &last));
    ASSERT_TRUE(DdiMaterialGetPass(Mat(split)->m_shader->GetId(), 1, counts2, stages, &shaderFlags, &last));
    ASSERT_EQ(counts2[1], 2u);
    EXPECT_EQ(stages[1].texFlags & GR_TEXFLAG_NEW_PASS, 0u);

    // Room for one record: no pass, and nothing written past it.
    DdiStageDef one[2];
    // A marker just past the room given. The pass needs three records, two layers and the frame
    // buffer, so a write that ignored the room of 1 would replace the 99.
    one[1].colorOp = 99;
    uint32_t room[] = {1};
    EXPECT_FALSE(DdiMaterialGetPass(layers->GetId(), 0, room, one, &shaderFlags, &last));
    EXPECT_EQ(one[1].colorOp, 99);
    // A pass that does not exist: the two-record default pass.
    EXPECT_EQ(Pass(Mat(add), 1, 8, &ok, nullptr, 3), "0/16/-1 0/24/-1");
    // False does not mean that no records came back: the default pass was still written, as the
    // line above checks. The 3 passed there is the record count of pass 0, two layers and the
    // frame buffer.
    EXPECT_FALSE(ok);

    // Explicit stages: a first pass blended with op 0 is opaque; two
    // translucent passes blended by 3 and 13 are mixed; buffer op 19 is 4.
    HGrTexture t[] = {Texture(), Texture()};
    // Two passes of one stage each, both with colour op 0 and alpha op 16. The cases therefore
    // differ only in their blends, and the second pass uses texture layer 1, not 0, since layers
    // are numbered across passes.
    uint32_t arg[] = {1, 1}, color[] = {0, 0}, alpha[] = {16, 16}, counts1[] = {1, 1};
    struct Case {
        uint32_t blend0, blend1;
        // Bits that must be present and bits that must be absent. A bit in neither field is not
        // checked, such as GR_SHADER_NOT_LOADED_FIRST in the last case.
        uint32_t set, clear;
        int32_t  terminator1;
    } cases[] = {
        {0, 3, 0, GR_SHADER_TRANSLUCENT | GR_SHADER_NOT_LOADED_FIRST, 3},
        {3, 13, GR_SHADER_TRANSLUCENT | GR_SHADER_MIXED_BLEND | GR_SHADER_NOT_LOADED_FIRST, 0, 13},
        {3, 19, GR_SHADER_TRANSLUCENT | GR_SHADER_MIXED_BLEND, 0, 4},
    };
    for (const Case& c : cases) {
        uint32_t blends[] = {c.blend0, c.blend1};
        HGrMaterial m = Keep(GrMaterialCreateStages(2, blends, counts1, 2, arg, t, color, alpha, nullptr, nullptr,
                                                    nullptr, 0, 0));
        ASSERT_TRUE(m);
        uint32_t flags;
        std::string pass1 = Pass(Mat(m), 1, 8, &ok, &flags);
        EXPECT_EQ(flags & c.set, c.set) << c.blend0 << "," << c.blend1;
        EXPECT_EQ(flags & c.clear, 0u) << c.blend0 << "," << c.blend1;
        // The blend of a pass ends up as the colour op of its frame-buffer record. With blends 3
        // and 19 the second pass reads "0/16/1 4/24/-1", because 19 is turned into 4.
        EXPECT_EQ(pass1, "0/16/1 " + std::to_string(c.terminator1) + "/24/-1");
    }
    // The same passes from programs: translucent, but 3 and 13 are both
    // blends a program pass may use.
    uint8_t code[] = {1, 1, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    HGrMaterialProgram pixel = Keep(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof(code), code, 0, nullptr));
    // One program serves both passes; the textures are shared out by textureCount, one to each
    // pass, so the second pass again reads layer 1.
    HGrMaterialProgram pixels[] = {pixel, pixel};
    uint32_t textureCount[] = {1, 1}, blends[] = {3, 13};
    HGrMaterial program = Keep(GrMaterialCreateFromProgram(2, pixels, nullptr, textureCount, t, nullptr, nullptr,
                                                           nullptr, blends, 0, 0));
    ASSERT_TRUE(program);
    uint32_t flags;
    EXPECT_EQ(Pass(Mat(program), 1, 8, &ok, &flags), "0/16/1 13/24/-1");
    // Comparing the masked value checks both ways at once: translucent and program must be set,
    // and mixed blend must be clear, although explicit stages with the same blends 3 and 13 set it
    // above.
    EXPECT_EQ(flags & (GR_SHADER_TRANSLUCENT | GR_SHADER_MIXED_BLEND | GR_SHADER_PROGRAM),
              GR_SHADER_TRANSLUCENT | GR_SHADER_PROGRAM);
}

TEST_F(GrMaterialTest, ProgramsInternByBytesKindAndConstants) {
    uint8_t code[] = {1, 1, 0xFE, 0xFF, 0xFF, 0, 0, 0};
    const char* a[] = {"waterAbsorption", "skyHaze"};
    // The first name is the same and the second merely extends "skyHaze", so a match on the first
    // name, or on a common prefix, would wrongly join the two programs.
    const char* b[] = {"waterAbsorption", "skyHazeScale"};
    HGrMaterialProgram pixel = Keep(GrMaterialProgramCreate(0, sizeof(code), code, 2, a));
    HGrMaterialProgram vertex = Keep(GrMaterialProgramCreate(1, sizeof(code), code, 2, a));
    HGrMaterialProgram sameAgain = Keep(GrMaterialProgramCreate(0, sizeof(code), code, 2, a));
    HGrMaterialProgram otherNames = Keep(GrMaterialProgramCreate(0, sizeof(code), code, 2, b));
    // Kind 7 is accepted and ends up as a vertex program: its code is fetched below through the
    // vertex call. Without constants the count comes back as 0 and the name list as null.
    HGrMaterialProgram bare = Keep(GrMaterialProgramCreate(7, sizeof(code), code, 0, nullptr));
    EXPECT_EQ(IGrProgramFromHandle(sameAgain), IGrProgramFromHandle(pixel));
    EXPECT_NE(IGrProgramFromHandle(vertex), IGrProgramFromHandle(pixel));
    EXPECT_EQ(IGrProgramFromHandle(pixel)->GetType(), (uint32_t)DDI_ID_PIXEL_PROGRAM);
    EXPECT_EQ(IGrProgramFromHandle(vertex)->GetType(), (uint32_t)DDI_ID_VERTEX_PROGRAM);
    // Other constant names: a program of its own that reports its own names.
    ASSERT_NE(IGrProgramFromHandle(otherNames), IGrProgramFromHandle(pixel));
    uint32_t bytes, count;
    const void* data;
    const char* const* names;
    ASSERT_TRUE(DdiPixelProgramGetCode(IGrProgramFromHandle(otherNames)->GetId(), &bytes, &data, &count, &names));
    EXPECT_EQ(bytes, sizeof(code));
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(names[1], "skyHazeScale");
    ASSERT_TRUE(DdiVertexProgramGetCode(IGrProgramFromHandle(bare)->GetId(), &bytes, &data, &count, &names));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(IGrProgramFromHandle(vertex)->ConstantNames(), IGrProgramFromHandle(pixel)->ConstantNames());
}

// File materials read through an archive of the test's own and through
// files beside the program.
class GrMaterialFileTest : public GrMaterialTest {
protected:
    // One archive serves the whole suite, so files stored by one test are still there for the
    // next. Tests therefore use file ids of their own, and a new test should pick unused ones.
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"materials.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }
    void SetUp() override {
        GrMaterialTest::SetUp();
        GetCurrentDirectoryW(MAX_PATH, m_oldDir);
        // Relative names are looked up from the current directory, so the test data folder stands
        // in for the program's folder. The old directory is saved first, for TearDown to restore.
        SetCurrentDirectoryW(TestDataDir().c_str());
    }
    void TearDown() override {
        // The materials are closed while the data folder is still current; the directory changes
        // back last, so later suites start where this one did.
        GrMaterialTest::TearDown();
        SetCurrentDirectoryW(m_oldDir);
    }
    static void Store(uint32_t fileId, const Bytes& data) {
        ASSERT_TRUE(TestArchiveStore(s_archive, fileId, data.data(), data.size()));
    }
    // A handle comes back even when the name is refused or the file is missing, so tests ask
    // IGrMaterialIsValid rather than looking for null. The textures are new on each call. The list
    // has eight entries, so transforms may be 8 at most.
    HGrMaterial FromFile(const std::wstring& name, uint32_t textures, uint32_t transforms = 0) {
        std::vector<HGrTexture> t;
        for (uint32_t i = 0; i < textures; ++i)
            t.push_back(Texture());
        int32_t list[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        return Keep(GrMaterialCreateFromFile(name.c_str(), textures, t.data(), transforms, list, 0));
    }

    static HArchive s_archive;
    wchar_t m_oldDir[MAX_PATH];
};
HArchive GrMaterialFileTest::s_archive = nullptr;

// A complete file whose layers load texture 0 with op 0 and blend texture 1 over it with op 3.
// Read back as a pass it gives "0/16/0 3/16/1 0/24/-1", and its sort code gives order 10; several
// tests rely on these values.
Bytes TwoTextureFile() {
    Material m;
    m.textureCount = 2;
    m.sortCode = 7;   // sort order 10
    Layer base, add;
    add.code = 3;
    add.texture = 1;
    Bytes f = Header();
    Chunk(f, AMAT_CHUNK_MATERIAL, Grmt(m));
    Chunk(f, AMAT_CHUNK_LAYERS, Grsn({base, add}));
    Chunk(f, AMAT_CHUNK_SHADERS, Dx9s());
    return f;
}

TEST_F(GrMaterialFileTest, TextureCountsDecideValidity) {
    Store(4901, TwoTextureFile());
    // The three cases read the same stored file, so validity belongs to the material and its
    // arguments, not to the file. A texture too many is logged but accepted; one too few is logged
    // and makes the material not valid.
    struct Case {
        uint32_t textures;
        bool valid;
        std::vector<std::wstring> log;
    } cases[] = {
        {2, true, {}},
        {3, true, {L"Material expected 2 textures but got 3."}},
        {1, false, {L"Material expected 2 textures but got 1."}},
    };
    for (const Case& c : cases) {
        LogLines log;
        HGrMaterial m = FromFile(TestArchiveIdName(4901), c.textures);
        ASSERT_TRUE(m);
        EXPECT_EQ(IGrMaterialIsValid(Mat(m)), c.valid) << c.textures;
        EXPECT_EQ(log.Take(), c.log) << c.textures;
        if (!c.valid)
            continue;
        GrMaterialRenderInfo info;
        IGrMaterialGetRenderInfo(Mat(m), &info);
        EXPECT_EQ(info.sortOrder, 10u);
        EXPECT_EQ(Pass(Mat(m), 0, 8), "0/16/0 3/16/1 0/24/-1");
        uint32_t left, flags, transforms;
        const int32_t* list;
        const uint8_t* shaders = DdiMaterialGetBinary(info.shader, AMAT_CHUNK_SHADERS, &left, &flags, &transforms, &list);
        ASSERT_NE(shaders, nullptr);
        // The shaders chunk was written last, so no later chunk adds to left: it comes out as the
        // payload and 8 bytes more.
        EXPECT_EQ(left, 8u + (uint32_t)Dx9s().size());
        EXPECT_TRUE(DdiMaterialIsBinary(info.shader));
    }
}

TEST_F(GrMaterialFileTest, OneReadPerNameAndArchiveFilesResolveWhenTheyArrive) {
    Store(4902, TwoTextureFile());
    // The counter runs on across tests, so the check below compares with its value here. The two
    // materials have different textures and still cost a single open between them.
    unsigned opens = IGrMaterialFileGetOpenCount();
    HGrMaterial a = FromFile(TestArchiveIdName(4902), 2);
    HGrMaterial b = FromFile(TestArchiveIdName(4902), 2);
    EXPECT_TRUE(IGrMaterialIsValid(Mat(a)));
    EXPECT_TRUE(IGrMaterialIsValid(Mat(b)));
    EXPECT_EQ(IGrMaterialFileGetOpenCount(), opens + 1);

    // Not in the archive yet: asked for once, unresolved, and resolved by the
    // query after it arrives.
    static std::vector<uint32_t> s_asked;
    // The list is static because a lambda passed as a plain function pointer cannot capture. It
    // outlives the test body, so it is emptied in case the test runs again in the same process.
    s_asked.clear();
    GrMaterialSetDownloadFunc([](uint32_t fileId) { s_asked.push_back(fileId); });
    HGrMaterial late = FromFile(TestArchiveIdName(4903), 2);
    IGrMaterialFilePollAll();
    // Waiting for a file does not make a material invalid: valid and resolved are separate
    // answers. The poll above found the file still absent and must not have asked for it a second
    // time.
    EXPECT_TRUE(IGrMaterialIsValid(Mat(late)));
    EXPECT_FALSE(IGrMaterialIsResolved(Mat(late)));
    EXPECT_EQ(s_asked, std::vector<uint32_t>{4903});
    Store(4903, TwoTextureFile());
    IGrMaterialFilePollAll();
    EXPECT_TRUE(IGrMaterialIsValid(Mat(late)));
    EXPECT_TRUE(IGrMaterialIsResolved(Mat(late)));
    GrMaterialRenderInfo info;
    IGrMaterialGetRenderInfo(Mat(late), &info);
    EXPECT_EQ(info.sortOrder, 10u);
    // Cleared so that missing files in later tests do not reach this lambda. The checks since it
    // was set are EXPECTs, which carry on after a failure, so this line is still reached.
    GrMaterialSetDownloadFunc(nullptr);
}

TEST_F(GrMaterialFileTest, PreloadTakesTheFileMaskOfTheDeviceLevel) {
    Material m;
    m.textureCount = 2;
    // One mask per level, one bit per texture: 1 and 2 each pick one texture, 3 picks both and 0
    // none, giving counts of 1, 1, 2 and 0. Level 4 is past the four masks and gets both textures.
    const uint32_t masks[4] = {1, 2, 3, 0};
    memcpy(m.preload, masks, sizeof(masks));
    Bytes file = Header();
    Chunk(file, AMAT_CHUNK_MATERIAL, Grmt(m));
    Store(4921, file);
    HGrMaterial material = FromFile(TestArchiveIdName(4921), 2);
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    DdiId id = IdOf(device);
    const uint32_t expected[] = {1, 1, 2, 0, 2};   // level 4 and up: every texture
    for (uint32_t level = 0; level < 5; ++level) {
        // Requests add up in the list. Without the clear, level 1 would add the second texture to
        // the first one left by level 0 and count 2 instead of 1.
        IGrIdClearPreload(id);
        IGrMaterialPreload(Mat(material), id, level, 1.0f);
        EXPECT_EQ(IGrIdGetPreloadCount(id), expected[level]) << level;
    }
    IGrIdClearPreload(id);
}

TEST_F(GrMaterialFileTest, NamesStayUnderTheProgramFolder) {
    Bytes file = TwoTextureFile();
    ASSERT_TRUE(TestWriteFile(TestDataDir() + L"water.amat", file.data(), file.size()));
    HGrMaterial beside = FromFile(L"water.amat", 2);
    EXPECT_TRUE(IGrMaterialIsValid(Mat(beside)));
    // The file is found because Windows file names normally ignore case.
    HGrMaterial otherCase = FromFile(L"WATER.amat", 2);   // another record, read again
    EXPECT_TRUE(IGrMaterialIsValid(Mat(otherCase)));

    // The first four names leave the folder by a drive, a share, a leading slash and a climb:
    // "maps\..\.." goes one folder down and two up. They are refused by name, with a message
    // different from that of a file that was looked for and not found.
    struct Case {
        const wchar_t* name;
        const wchar_t* message;
    } cases[] = {
        {L"C:\\water.amat", L"Material 'C:\\water.amat' file name refused"},
        {L"\\\\server\\share\\water.amat", L"Material '\\\\server\\share\\water.amat' file name refused"},
        {L"/water.amat", L"Material '/water.amat' file name refused"},
        {L"maps\\..\\..\\water.amat", L"Material 'maps\\..\\..\\water.amat' file name refused"},
        {L"missing.amat", L"Material 'missing.amat' file not found"},
    };
    for (const Case& c : cases) {
        LogLines log;
        HGrMaterial m = FromFile(c.name, 2);
        ASSERT_TRUE(m);
        EXPECT_FALSE(IGrMaterialIsValid(Mat(m))) << c.name;
        EXPECT_EQ(log.Take(), std::vector<std::wstring>{c.message});
    }
}

TEST_F(GrMaterialFileTest, EmbeddedBytesAreSharedAndBadFilesRefused) {
    Bytes file = TwoTextureFile();
    HGrTexture t[] = {Texture(), Texture()};
    HGrMaterial a = Keep(GrMaterialCreateFromMemory((uint32_t)file.size(), file.data(), 2, t, 0, nullptr, 0));
    // The copy has the same bytes at another address, so the shared material below shows that
    // embedded files are matched by content, not by pointer.
    Bytes copy = file;
    HGrMaterial b = Keep(GrMaterialCreateFromMemory((uint32_t)copy.size(), copy.data(), 2, t, 0, nullptr, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Mat(a), Mat(b));
    EXPECT_TRUE(IGrMaterialIsResolved(Mat(a)));
    EXPECT_TRUE(IGrMaterialIsValid(Mat(a)));

    // Files that fail the header check resolve as not valid, with the reason.
    struct Case {
        uint32_t fileId;
        Bytes data;
        const wchar_t* message;
    } cases[] = {
        {4911, Bytes{'A'}, L"Failed to load material from '0x00132f': No or insufficient data"},
        {4912, Header(AmatFourCC("ATEX")), L"Failed to load material from '0x001330': Incorrect signature"},
        {4913, Header(AMAT_MAGIC, 3), L"Failed to load material from '0x001331': Incorrect version"},
    };
    for (const Case& c : cases) {
        // Stored before the log is opened, so that the one line expected below comes from loading
        // the material.
        Store(c.fileId, c.data);
        LogLines log;
        HGrMaterial m = FromFile(TestArchiveIdName(c.fileId), 2);
        EXPECT_FALSE(IGrMaterialIsValid(Mat(m)));
        EXPECT_EQ(log.Take(), std::vector<std::wstring>{c.message});
        EXPECT_EQ(Pass(Mat(m), 0, 8), "0/16/-1 0/24/-1");   // drawn with the default pass
    }
}

}  // namespace grmat_test
