// The expansion of stored model files in an archive: the chunk map and its
// failure reports, the one- and two-step forms, skeletons with animation
// files merged, sound effects bound to sequences, and a model written,
// expanded and loaded end to end.
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdldecomp.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/model/mdlload.h"
#include "mdlstored.h"
#include "mdltest.h"
#include "vxtest.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace mdlbloat_test {

using mdlwriter::Bytes;
using Chunks = std::map<uint32_t, Bytes>;

// The expected log lines spell this id out as 0x001234. Other cases take MODEL + 1 to MODEL + 3
// and ids from MODEL + 0x101 upward for further files, so a new value has to keep all of these
// clear of the animation ids from 0x2001.
constexpr uint32_t MODEL = 0x1234;

// Copies the chunks of a container into a map by trying one id after another. An empty container
// gives an empty map and type 0, so a stream that was not written can be passed straight in from
// Read.
Chunks ChunksOf(const Bytes& container, unsigned* type = nullptr) {
    Chunks chunks;
    if (type)
        *type = container.empty() ? 0 : RiffGetType((uint32_t)container.size(), container.data());
    HRiff riff = container.empty() ? nullptr : RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)container.size(), container.data());
    if (!riff)
        return chunks;
    // The range takes in stored ids (3002 and up) as well as expanded ones (4000 and up). A chunk
    // with an id of 4100 or more would go unnoticed by the exact id lists in the tests.
    for (uint32_t id = 3000; id < 4100; ++id) {
        uint32_t bytes = 0;
        if (const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, id, &bytes)) {
            chunks[id] = Bytes(data, data + bytes);
            RiffChunkUnlock(riff, id);
        }
    }
    HandleClose(riff);
    return chunks;
}

// The ids come out ascending because the map is ordered, whatever their order in the container, so
// expected lists have to be written ascending too.
std::vector<uint32_t> Ids(const Chunks& chunks) {
    std::vector<uint32_t> ids;
    for (const auto& c : chunks)
        ids.push_back(c.first);
    return ids;
}

Bytes Words(std::initializer_list<uint32_t> words) {
    mdlwriter::Out o;
    for (uint32_t w : words)
        o.U32(w);
    return o.b;
}

// A stored model without texture paths: only what a case adds.
mdlstored::Model Plain() {
    mdlstored::Model m;
    // Texture paths would add chunk 4005 to the expansion and upset the exact id lists.
    m.texturePaths.clear();
    return m;
}

// Gives each test an archive of its own, named after the test and opened as the default one, so
// that streams stored by one test are not found by another.
class MdlBloatTest : public TestContextClock {
protected:
    // The archive is opened before the base class sets up and closed after it has torn down.
    // Loaded model files are deleted first of all, while both are still there.
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_archive = TestArchiveOpenDefault((L"bloat-" + std::wstring(test.begin(), test.end()) + L".dat").c_str());
        TestContextClock::SetUp();
    }
    void TearDown() override {
        IMdlFileDeleteAll();
        TestContextClock::TearDown();
        TestArchiveCloseDefault(m_archive);
    }
    // ASSERT_TRUE returns from this helper only: after a failed open the calling test goes on with
    // nothing stored.
    void Store(uint32_t id, unsigned stream, const Bytes& bytes) {
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
    }
    // A missing stream and an empty one both come back as empty bytes. A test that has to tell
    // them apart asks ArchiveFileExists instead.
    Bytes Read(uint32_t id, unsigned stream) {
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLock(file, &bytes);
        // The bytes are copied while the file is locked, since the pointer belongs to the lock
        // that is given back next.
        Bytes out(data, data + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
    // Stores the model in stream 0 and expands it in one step.
    uint32_t Bloat(uint32_t id, const Bytes& stored) {
        // The stored bytes have to be in stream 0 as well as in memory: an expansion that is
        // repeated later, when an animation file arrives, has no caller to hand them over.
        Store(id, 0, stored);
        return MdlBloat(id, (uint32_t)stored.size(), stored.data(), nullptr);
    }
    HArchive m_archive = nullptr;
};

// Expands first a bare model and then one with every optional part, and checks which chunks land
// in stream 2 and which in stream 11.
TEST_F(MdlBloatTest, TheChunkMap) {
    mdlstored::Model m = Plain();
    Bytes stored = mdlstored::Build(m);
    ASSERT_EQ(Bloat(MODEL, stored), 1u);
    unsigned type = 0;
    Chunks main = ChunksOf(Read(MODEL, 2), &type), second = ChunksOf(Read(MODEL, 11));
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(Ids(main), std::vector<uint32_t>({4000, 4001}));
    EXPECT_EQ(Ids(second), std::vector<uint32_t>({4012}));
    // The expected flags are read from the stored skeleton, at byte 28, and have to turn up as the
    // third word of chunk 4012. A change of the writer's default flags therefore does not break
    // the case.
    uint32_t skeletonFlags = MdlRead32(&mdlstored::EncodeSkeleton(m.skeleton)[28]);
    EXPECT_EQ(second[4012], Words({1, 0, skeletonFlags}));

    // Every further chunk, each in its expanded place.
    m.texturePaths = {u"Textures\\ember.dds"};
    m.soundPaths = {u"Sounds\\hum.wav"};
    m.materialPaths = {u"Materials\\glow.amat"};
    m.attachmentPaths = {u"Props\\lantern.mdl"};
    m.skeleton.base.cylinders = {{1, 20, 40, -5}};
    // These chunks are given as raw stored bytes and come out unchanged under new ids: 3006 as
    // 4009, 3002 as 4004 and 3007 as 4011. In 3002 the words are version 2, count 1 and one record
    // of four words, 24 bytes in all.
    m.extra = {{3006, Words({1, 0xAB})},
               {3002, Words({2, 1, 1, 2, 3, 4})},
               {3007, Words({1, 1, 3, 1, 0, 0, 1, 5})}};
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    main = ChunksOf(Read(MODEL, 2));
    second = ChunksOf(Read(MODEL, 11));
    EXPECT_EQ(Ids(main), std::vector<uint32_t>({4000, 4001, 4005, 4006, 4009, 4013, 4014}));
    EXPECT_EQ(main[4005], mdlwriter::EncodeStringList(m.texturePaths));
    EXPECT_EQ(main[4014], mdlwriter::EncodeStringList(m.attachmentPaths));
    EXPECT_EQ(main[4009], Words({1, 0xAB}));
    EXPECT_EQ(Ids(second), std::vector<uint32_t>({4004, 4007, 4011, 4012}));
    EXPECT_EQ(second[4004], Words({2, 1, 1, 2, 3, 4}));
    EXPECT_EQ(second[4011], Words({1, 1, 3, 1, 0, 0, 1, 5}));
    // Words takes integers only, so the three floats are appended as raw bytes after the three
    // leading words. The model's cylinder {1, 20, 40, -5} ends as 20, 40 and -5.
    Bytes cylinders = Words({1, 1, 1});
    for (float w : {20.0f, 40.0f, -5.0f})
        cylinders.insert(cylinders.end(), (const uint8_t*)&w, (const uint8_t*)&w + 4);
    EXPECT_EQ(second[4007], cylinders);
}

// A bad chunk makes the result 0 but does not stop the rest: 4000, 4001 and 4012 are still
// written, and just the expansion of the bad chunk is absent. Some very short chunks are no
// failure at all; they leave nothing behind and the result stays 1.
TEST_F(MdlBloatTest, SmallChunksAndTheirReports) {
    struct Case {
        const char*           what;
        uint32_t              chunk;
        Bytes                 bytes;
        uint32_t              result;
        std::vector<uint32_t> expanded;  // besides 4000 and 4001, both streams
        // A case that lists one line expects two in the log; the second, the checksum line, is
        // dropped before the comparison.
        std::vector<std::string> lines;
    };
    // The short 3002 record shows the limit: version 2, count 1 and three more words make 20
    // bytes, four less than the 24 that one record needs, so the call fails and reports size 20.
    const Case cases[] = {
        {"3004 of just its version", 3004, Words({1}), 1, {4012}, {}},
        {"3003 of version 2", 3003, Words({2}), 0, {4012},
         {"Model Decomp failed on '0x001234' chunk 3003 size 4 flags 0", "checksum 20b56ff0"}},
        {"3002 of six bytes", 3002, Bytes{2, 0, 0, 0, 0, 0}, 1, {4012}, {}},
        {"3002 of version 2, count 0", 3002, Words({2, 0}), 1, {4004, 4012}, {}},
        {"3002 of a record short", 3002, Words({2, 1, 0, 0, 0}), 0, {4012},
         {"Model Decomp failed on '0x001234' chunk 3002 size 20 flags 0"}},
        {"3007 of four bytes", 3007, Words({7}), 1, {4012}, {}},
        {"3007 whose record runs past the end", 3007, Words({1, 1, 0, 2, 0, 0, 0, 0}), 0, {4012},
         {"Model Decomp failed on '0x001234' chunk 3007 size 32 flags 0"}},
        {"3006 of version 3", 3006, Words({3, 1}), 0, {4012},
         {"Model Decomp failed on '0x001234' chunk 3006 size 8 flags 0"}},
    };
    for (const Case& c : cases) {
        mdlstored::Model m = Plain();
        m.extra = {{c.chunk, c.bytes}};
        MdlLogLines log;
        // The same file id is expanded for each case, so the exact lists also prove that streams
        // are replaced: the 4004 of one case must be gone in the next.
        EXPECT_EQ(Bloat(MODEL, mdlstored::Build(m)), c.result) << c.what;
        // Ids of stream 2 come first and those of stream 11 are appended, which is why the
        // expected list starts with 4000 and 4001.
        std::vector<uint32_t> ids = Ids(ChunksOf(Read(MODEL, 2)));
        for (uint32_t id : Ids(ChunksOf(Read(MODEL, 11))))
            ids.push_back(id);
        std::vector<uint32_t> expected = {4000, 4001};
        expected.insert(expected.end(), c.expanded.begin(), c.expanded.end());
        EXPECT_EQ(ids, expected) << c.what;
        std::vector<std::string> lines = log.Take();
        // Both sizes are tested so that a case expecting no lines still fails when something is
        // logged.
        if (c.lines.size() == 1 && lines.size() == 2)
            lines.pop_back();  // the checksum, checked where it is known
        EXPECT_EQ(lines, c.lines) << c.what;
        TimeAdvance(20000);  // past the log's repeat filter
    }
    // Fixed values, because the checksum is printed in failure reports. No data at all, even by a
    // null pointer, is valid input and does not give zero.
    EXPECT_EQ(MdlBloatChecksum("abc", 3), 0x105ABCF6u);
    EXPECT_EQ(MdlBloatChecksum(nullptr, 0), 0xA20B56F5u);
}

// With a state pointer, a type-5 file takes two calls: the first writes streams 2 and 11 and hands
// back a state, the second writes the image streams 1 and 12 and clears it. With a null state
// pointer one call does it all.
TEST_F(MdlBloatTest, OneAndTwoStepForms) {
    mdlstored::Model m = Plain();
    m.containerType = 5;
    const uint8_t image[] = {1, 2, 3, 4, 5};
    m.extra = {{4003, Bytes(image, image + 5)}, {4010, Bytes{9, 9}}};
    Bytes stored = mdlstored::Build(m);
    Store(MODEL, 0, stored);

    MdlBloatState* state = nullptr;
    EXPECT_EQ(MdlBloat(MODEL, (uint32_t)stored.size(), stored.data(), &state), 1u);
    ASSERT_NE(state, nullptr) << "a type-5 file takes a second call";
    // Kept from before the second call, to be compared with what the one-step form writes over the
    // same streams.
    Bytes twoStepMain = Read(MODEL, 2), twoStepSecond = Read(MODEL, 11);
    EXPECT_TRUE(Read(MODEL, 1).empty());
    EXPECT_EQ(MdlBloat(MODEL, (uint32_t)stored.size(), stored.data(), &state), 1u);
    EXPECT_EQ(state, nullptr);
    // Chunk 4003 goes to stream 1 and 4010 to stream 12 byte for byte. Five bytes are too few for
    // an image head, yet expansion accepts them; the head is looked at when the textures are
    // loaded.
    EXPECT_EQ(Read(MODEL, 1), Bytes(image, image + 5));
    EXPECT_EQ(Read(MODEL, 12), Bytes({9, 9}));

    // The one-step form writes the same bytes.
    ASSERT_EQ(MdlBloat(MODEL, (uint32_t)stored.size(), stored.data(), nullptr), 1u);
    EXPECT_EQ(Read(MODEL, 2), twoStepMain);
    EXPECT_EQ(Read(MODEL, 11), twoStepSecond);
    unsigned type = 0;
    ChunksOf(twoStepMain, &type);
    EXPECT_EQ(type, 5u);

    // A type-2 file takes one call; a call with a cleared state starts anew.
    Bytes plain = mdlstored::Build(Plain());
    // The state is null here, left so by the second call above. A type-2 file must leave it null,
    // or a caller would go on to a second step that does not exist.
    EXPECT_EQ(MdlBloat(MODEL + 1, (uint32_t)plain.size(), plain.data(), &state), 1u);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(MdlBloat(MODEL + 1, (uint32_t)plain.size(), plain.data(), &state), 1u);
    EXPECT_EQ(state, nullptr);

    // Data that is no model container writes nothing and says so, so the
    // loader does not count on it.
    const uint8_t notModel[] = {'f', 'f', 'y', 'z', 3};
    EXPECT_EQ(MdlBloat(MODEL + 2, sizeof notModel, notModel, &state), 0u);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(MdlBloat(MODEL + 2, 4, "text", nullptr), 0u);
    // Asks for the stream itself, because Read would return empty bytes for a stream that was
    // created but left empty.
    EXPECT_FALSE(ArchiveFileExists(m_archive, MODEL + 2, 2));

    // The interface impostor: none for a file without its image.
    HGrTexture texture = (HGrTexture)1, mask = (HGrTexture)1;
    Store(MODEL + 3, 0, plain);
    // Both handles start as 1, which is no real texture, so a null afterwards must have been
    // written by the call.
    MdlLoadUiImpostorTextures(TestArchiveIdName(MODEL + 3).c_str(), &texture, 112, &mask, 2);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(mask, nullptr);
    // Unpacked on demand from the stored stream when stream 1 is missing.
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(MODEL), 1u);
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(MODEL + 3), 0u);
}

// One image file and its stored model (type 5, with a mask), read by file
// id (stream 1 unpacked on demand) and by path: both lookups skip the
// chunk's head, and refuse a short or wrong head with a log line.
TEST_F(MdlBloatTest, UiImpostorImagesReadAlikeByIdAndByPath) {
    // Builds an image file of 16 by 16 pixels in a single color, so that checking the first pixel
    // is enough to recognise the image. The loop's 256 is 16 times 16 and has to follow any change
    // of size.
    auto dds = [](uint32_t color) {
        uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {16, 16}, 1, nullptr);
        for (uint32_t i = 0; i < 256; ++i)
            ((uint32_t*)bits[0])[i] = color;
        ImgFileBytes out;
        EXPECT_TRUE(ImgFileFindWriter("dds")(bits, nullptr, GR_FORMAT_ARGB8888, {16, 16}, 1, &out));
        MemFree(bits);
        return Bytes((const uint8_t*)out.Ptr(), (const uint8_t*)out.Ptr() + out.Count());
    };
    const Bytes image = dds(0xFF336699), mask = dds(0x80FFFFFF);
    const uint32_t size = (uint32_t)image.size();
    // The chunk is a 16-byte head followed by the image file. The mask gets no such head: it is
    // stored in chunk 4010 as a plain image file.
    const Bytes good = mdlwriter::UiImageChunk(image);
    Bytes firstWord = good, thirdWord = good;
    // Spoils one head word per copy: the first, at byte 0, and the third, at byte 8. Both have to
    // be 1.
    mdlwriter::Poke32(firstWord, 0, 2);
    mdlwriter::Poke32(thirdWord, 8, 0);
    // There are three outcomes. A wrong head gives no texture, a right head with a readable image
    // gives its color, and a right head without one gives a white texture. Offsets count from the
    // start of the chunk: 15 lies inside the head, size + 16 is exactly the end and passes, size +
    // 17 is past it.
    const struct {
        const char* what;
        Bytes       chunk;
        uint32_t    pixel;  // 0: refused, no texture
    } cases[] = {
        {"the writer's chunk", good, 0xFF336699},
        {"a head of 15 bytes", Bytes(good.begin(), good.begin() + 15), 0},
        {"first word not 1", firstWord, 0},
        {"third word not 1", thirdWord, 0},
        {"offset inside the head", mdlwriter::UiImageChunk(image, 15), 0},
        {"offset past the end", mdlwriter::UiImageChunk(image, size + 17), 0},
        {"offset at the end: no image", mdlwriter::UiImageChunk(image, size + 16), 0xFFFFFFFF},
        {"no image file", mdlwriter::UiImageChunk({'n', 'o', 'p', 'e', 0, 0, 0, 0}), 0xFFFFFFFF},
    };
    // Reads the first pixel from the texture's own data. A texture without bits gives 0, which
    // matches no expected color and so fails the comparison.
    auto pixel = [](HGrTexture t) {
        auto* data = static_cast<CIGrTexture2dData*>(IGrTextureFromHandle(t)->m_data);
        return data->m_bits ? *(const uint32_t*)data->m_bits[0] : 0u;
    };
    MdlLogLines log;
    const wchar_t* const path = L"bloat-ui-impostor.mdl";
    uint32_t id = MODEL + 0x100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mdlstored::Model m = Plain();
        m.containerType = 5;
        m.extra = {{4003, c.chunk}, {4010, mask}};
        const Bytes stored = mdlstored::Build(m);
        // A new id for each case, starting at MODEL + 0x101. With a reused id, stream 1 of the
        // case before would still be there and nothing would be unpacked on demand.
        Store(++id, 0, stored);
        FILE* f = _wfopen(path, L"wb");
        ASSERT_TRUE(f);
        fwrite(stored.data(), 1, stored.size(), f);
        fclose(f);
        // Drops whatever was logged while setting up, since the count of lines below is exact.
        log.Take();

        HGrTexture byId = nullptr, byIdMask = nullptr, byPath = nullptr, noMask = (HGrTexture)1;
        MdlLoadUiImpostorTextures(TestArchiveIdName(id).c_str(), &byId, 112, &byIdMask, 2);
        // Only stream 0 was stored, so stream 1 exists because the load by id unpacked it. It is
        // written even when its head is then refused.
        EXPECT_EQ(Read(id, MDL_STREAM_UI_IMPOSTOR), c.chunk) << "stream 1 keeps the chunk as it is";
        MdlLoadUiImpostorTextures(path, &byPath, 112, &noMask, 2);
        EXPECT_EQ(noMask, nullptr);
        EXPECT_TRUE(byIdMask) << "the mask stream is an image file";
        if (!c.pixel) {
            EXPECT_EQ(byId, nullptr);
            EXPECT_EQ(byPath, nullptr);
            std::vector<std::string> lines = log.Take();
            // One line from the load by id and one from the load by path, in that order. The
            // assertion also guards the two index accesses that follow.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find("bad ui image head (" + std::to_string(c.chunk.size()) + " bytes)"),
                      std::string::npos)
                << lines[0];
            EXPECT_NE(lines[1].find("bloat-ui-impostor.mdl"), std::string::npos) << lines[1];
        } else {
            ASSERT_TRUE(byId && byPath);
            EXPECT_EQ(pixel(byId), c.pixel);
            EXPECT_EQ(pixel(byPath), c.pixel);
            EXPECT_TRUE(log.Take().empty());
        }
        // The mask is loaded even when the image is refused, so the handles are tested one by one.
        for (HGrTexture t : {byId, byIdMask, byPath})
            if (t)
                HandleClose(t);
    }
    _wremove(path);
}

// ---- skeletons and animation files ----

mdlwriter::Sequence Seq(uint32_t id, uint8_t first = 0, uint8_t end = 0) {
    // The markers of the sequence run from first up to but not including end, as indexes into the
    // skeleton's marker table. The defaults 0 and 0 mean no markers.
    mdlwriter::Sequence s;
    s.id = id;
    s.firstMarker = first;
    s.endMarker = end;
    return s;
}

// Sequence ids and their file indexes of an expanded skeleton chunk.
std::vector<std::pair<uint32_t, uint32_t>> Sequences(const Bytes& skeleton, std::vector<std::array<uint8_t, 2>>* times = nullptr) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    MdlAnimEntry entry;
    if (!MdlBloatCheckPartialSkeleton(skeleton.data(), (uint32_t)skeleton.size(), &entry))
        return out;
    for (uint32_t s = 0; s < entry.sequenceCount; ++s) {
        // A sequence record takes 23 bytes: the file index in byte 0, the id from byte 1, and the
        // start and end of its times in bytes 13 and 14. The id is not aligned, hence MdlRead32.
        const uint8_t* r = entry.sequences + 23 * s;
        out.push_back({MdlRead32(r + 1), r[0]});
        if (times)
            times->push_back({r[13], r[14]});
    }
    return out;
}

// Gives an archive id in the form of a path, widened to the 16-bit strings that stored path lists
// use.
std::u16string IdName(uint32_t id) {
    std::wstring w = TestArchiveIdName(id);
    return std::u16string(w.begin(), w.end());
}

TEST_F(MdlBloatTest, SequencesOfTwoAnimationFilesMerge) {
    const uint32_t A = 0x2001, B = 0x2002, ODD = 0x2003;
    // The model plays 1 and 5; A brings 1 (dropped) and 7; B brings 1 and 7
    // (dropped) and 9; the odd one has another bone count.
    mdlstored::Model anim = Plain();
    anim.skeleton.base.markers = {{10, 1}, {20, 2}};
    anim.skeleton.base.sequences = {Seq(1), Seq(7, 0, 2)};
    // Animation files are expanded before the model that names them; otherwise the model would be
    // expanded without their sequences.
    ASSERT_EQ(Bloat(A, mdlstored::Build(anim)), 1u);
    anim.skeleton.base.markers = {{30, 3}};
    anim.skeleton.base.sequences = {Seq(1), Seq(7), Seq(9, 0, 1)};
    ASSERT_EQ(Bloat(B, mdlstored::Build(anim)), 1u);
    anim.skeleton.base.bones.resize(2);
    // The odd file expands without complaint on its own. Its bone count matters only when the
    // model tries to merge it.
    ASSERT_EQ(Bloat(ODD, mdlstored::Build(anim)), 1u);

    mdlstored::Model m = Plain();
    m.skeleton.base.markers = {{5, 9}};
    m.skeleton.base.sequences = {Seq(1, 0, 1), Seq(5)};
    // The odd file stands in the middle on purpose: being refused, it must not use up a file
    // index, so B gets 2 and not 3.
    m.animFiles = {IdName(A), IdName(ODD), IdName(B)};
    TimeAdvance(20000);
    MdlLogLines log;
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    EXPECT_EQ(log.Take(), std::vector<std::string>({"MdlBloat: Animation counts differ",
                                                   "failed to combine skeleton 0x002003"}));
    Chunks main = ChunksOf(Read(MODEL, 2));
    std::vector<std::array<uint8_t, 2>> times;
    EXPECT_EQ(Sequences(main[4001], &times),
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {5, 0}, {7, 1}, {9, 2}}));
    // Each sequence's times follow one another in the merged table.
    EXPECT_EQ(times, (std::vector<std::array<uint8_t, 2>>{{0, 1}, {1, 1}, {1, 3}, {3, 4}}));
    // The merged table holds the model's time 5, then 10 and 20 from A, then 30 from B. Four
    // 4-byte times fill bytes 0 to 15, so byte 8 is the third time, 20, and byte 16 + 3 is the
    // code of the fourth marker, 3.
    MdlAnimEntry entry;
    ASSERT_TRUE(MdlBloatCheckPartialSkeleton(main[4001].data(), (uint32_t)main[4001].size(), &entry));
    ASSERT_EQ(entry.timeCount, 4u);
    EXPECT_EQ(MdlRead32(entry.times + 8), 20u);
    EXPECT_EQ(entry.times[16 + 3], 3u);
    // Chunk 4008 is a count followed by the names of the merged files, each ended by a 16-bit
    // zero. File index 1 means the first name; 0 is the model itself.
    mdlwriter::Out lineage;
    lineage.U32(2);
    for (uint32_t id : {A, B}) {
        std::u16string name = IdName(id);
        for (char16_t u : name)
            lineage.U16(u);
        lineage.U16(0);
    }
    EXPECT_EQ(main[4008], lineage.b);

    // Without animation files nothing is merged and no list written; the
    // sequences keep their stored order.
    m.animFiles.clear();
    m.skeleton.base.sequences = {Seq(5), Seq(1)};
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    main = ChunksOf(Read(MODEL, 2));
    EXPECT_EQ(main.count(4008), 0u);
    EXPECT_EQ(Sequences(main[4001]), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {1, 0}}));
}

TEST_F(MdlBloatTest, AnimationFileListsThatLoopOrLeaveTheirFolder) {
    const uint32_t A = 0x2001;
    mdlstored::Model anim = Plain();
    anim.skeleton.base.sequences = {Seq(3)};
    // A names itself; the model names itself, A twice and two paths that
    // leave its folder: A is merged once and the walk ends.
    anim.animFiles = {IdName(A)};
    ASSERT_EQ(Bloat(A, mdlstored::Build(anim)), 1u);
    // The walk below reports again that A names itself, so the clock has to pass the log's repeat
    // filter first.
    TimeAdvance(20000);

    mdlstored::Model m = Plain();
    m.animFiles = {IdName(A), IdName(MODEL), u"..\\elsewhere.mdl", u"C:\\anim.mdl", IdName(A)};
    MdlLogLines log;
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    Chunks main = ChunksOf(Read(MODEL, 2));
    // A's sequence appears once although A is listed twice, and the list in chunk 4008 counts one
    // file.
    EXPECT_EQ(Sequences(main[4001]), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 1}}));
    EXPECT_EQ(MdlRead32(main[4008].data()), 1u);
    std::vector<std::string> lines = log.Take();
    EXPECT_EQ(lines.size(), 5u);  // A's self, the model, the two paths, A again
    // Searching backwards from position 0 can match only at the start, so this asks that each line
    // begins with the text.
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("failed to combine skeleton ", 0), 0u) << line;
}

TEST_F(MdlBloatTest, AModelIsExpandedAgainWhenItsAnimationFileArrives) {
    const uint32_t LATE = 0x2005;
    mdlstored::Model m = Plain();
    m.animFiles = {IdName(LATE)};
    MdlLogLines log;
    // A missing animation file does not fail the expansion: the model is written with its own
    // sequence alone.
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    EXPECT_EQ(log.Take(), std::vector<std::string>({"MdlBloat: unable to find anim file 0x2005",
                                                   "MdlBloat: Parse error", "failed to combine skeleton 0x002005"}));
    EXPECT_EQ(Sequences(ChunksOf(Read(MODEL, 2))[4001]).size(), 1u);

    mdlstored::Model anim = Plain();
    anim.skeleton.base.sequences = {Seq(4)};
    // Nothing here expands MODEL by name. Expanding the late file is what brings the model up to
    // date, as the merged sequence read next shows.
    ASSERT_EQ(Bloat(LATE, mdlstored::Build(anim)), 1u);
    Chunks main = ChunksOf(Read(MODEL, 2));
    EXPECT_EQ(Sequences(main[4001]), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {4, 1}}));
    EXPECT_EQ(main.count(4008), 1u);
}

// As in a later session: the animation file arrives without an expansion
// here to notice it; the loader finds the mark and expands the model again.
TEST_F(MdlBloatTest, TheLoaderExpandsAgainAModelWhoseAnimationFileCameLater) {
    const uint32_t LATE = 0x2006;
    mdlstored::Model m = Plain();
    m.animFiles = {IdName(LATE)};
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    Chunks main = ChunksOf(Read(MODEL, 2));
    // The mark is chunk 4015 in stream 2, and it holds the id of the animation file that was not
    // found.
    EXPECT_EQ(main[4015], Words({1, LATE}));

    mdlwriter::Model anim;
    anim.skeleton.sequences[0].id = 4;
    // Writes an already expanded model straight into stream 2. Going through MdlBloat would expand
    // MODEL at once and leave the loader nothing to do.
    Store(LATE, 2, mdlwriter::Build(anim));
    std::wstring name = TestArchiveIdName(MODEL);
    CModelSkel* skel = nullptr;
    IMdlFileLoad(name.c_str(), nullptr, &skel, nullptr);
    ASSERT_TRUE(skel);
    ASSERT_EQ(skel->m_seqCount, 2u);
    EXPECT_EQ(skel->m_sequences[1].id, 4u);
    EXPECT_EQ(skel->m_sequences[1].lineageIndex, 1u);
    // The mark has to go once the file is merged, or the model would be expanded again on later
    // loads.
    EXPECT_EQ(ChunksOf(Read(MODEL, 2)).count(4015), 0u);
}

// A global because the expansion callback is a plain function with no argument for a test's own
// data. The test resets it before counting.
uint32_t s_expansions;
uint32_t CountingBloat(uint32_t fileId, uint32_t bytes, const void* data, MdlBloatState** state) {
    ++s_expansions;
    return MdlBloat(fileId, bytes, data, state);
}

// Opens the same file three times and expects one expansion, so a failed attempt has to be
// remembered.
TEST_F(MdlBloatTest, AFileThatExpandsToNothingIsNotExpandedOnEveryOpen) {
    Store(MODEL, 0, Bytes{'f', 'f', 'y', 'z', 3});
    IMdlFileSetBloatProc(CountingBloat);
    s_expansions = 0;
    std::wstring name = TestArchiveIdName(MODEL);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(IMdlFileOpenExpanded(name.c_str(), 0), nullptr);
    EXPECT_EQ(s_expansions, 1u);
    // Takes the counting function out again for the tests that follow. The checks above are EXPECT
    // and not ASSERT, so a failure cannot skip this line.
    IMdlFileSetBloatProc(nullptr);
}

// Runs the same effects through both stored forms, narrow and wide, and expects identical expanded
// records.
TEST_F(MdlBloatTest, SoundEffectsFindTheirSequences) {
    for (bool wide : {false, true}) {
        mdlstored::Model m = Plain();
        auto& seqs = m.skeleton.base.sequences;
        seqs.clear();
        for (uint32_t i = 0; i < 7; ++i)
            seqs.push_back(Seq(10 + i));
        for (int i = 0; i < 3; ++i)
            seqs.push_back(Seq(40));  // positions 7, 8 and 9
        // The occurrence counts from 0 among sequences of the same id. Id 40 stands at positions
        // 7, 8 and 9, so occurrence 2 binds to position 9 and occurrence 3 has no sequence.
        auto effect = [](int32_t time, uint32_t id, uint16_t occurrence, uint8_t path) {
            mdlstored::SoundEffect e;
            e.time = time;
            e.sequenceId = id;
            e.occurrence = occurrence;
            e.path = path;
            return e;
        };
        m.skeleton.effects = {effect(50, 40, 2, 1), effect(7, 0xD3BDF2C9, 3, 2), effect(1, 40, 3, 3),
                              effect(-5, 40, 2, 4), effect(9, 99, 0, 5), effect(3, 12, 0, 6)};
        m.skeleton.wideEffects = wide;
        m.skeleton.base.keyedSounds = {{0, 2}};
        // The second pass logs the same two lines as the first, which the repeat filter would
        // otherwise swallow.
        TimeAdvance(20000);
        MdlLogLines log;
        ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
        EXPECT_EQ(log.Take(), std::vector<std::string>({"Model (0x001234): Sound effect missing sequence 40:3",
                                                       "Model (0x001234): Sound effect missing sequence 99:0"}));
        Bytes skeleton = ChunksOf(Read(MODEL, 2))[4001];
        // Six effects go in and four are kept; the two without a sequence are reported and
        // dropped.
        ASSERT_EQ(MdlRead32(&skeleton[64]), 4u);
        ASSERT_EQ(MdlRead32(&skeleton[68]), 1u);
        // After the sequences: four indexes, four 18-byte records, one keyed sound.
        size_t at = 88 + 16 + 6 + 10 * 23;
        // The effects start at byte 340, and the whole chunk is 340 + 16 + 72 + 12 = 440 bytes.
        // Checking the size first keeps the reads below inside it.
        ASSERT_EQ(skeleton.size(), at + 4 * 4 + 4 * 18 + 12);
        // Records are sorted by sequence position and then by time: position 2 at time 3, position
        // 9 at -5 and at 50. The effect with the id 0xD3BDF2C9 is bound to no sequence; it gets
        // index 0x10000, after all positions, and its time of 7 becomes 0.
        EXPECT_EQ(MdlRead32(&skeleton[at]), 2u);
        EXPECT_EQ(MdlRead32(&skeleton[at + 4]), 9u);
        EXPECT_EQ(MdlRead32(&skeleton[at + 8]), 9u);
        EXPECT_EQ(MdlRead32(&skeleton[at + 12]), 0x10000u);
        const int32_t keys[4] = {3, -5, 50, 0};
        const uint32_t paths[4] = {6, 4, 1, 2};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(MdlReadI32(&skeleton[at + 16 + 18 * i]), keys[i]) << wide << i;
            EXPECT_EQ(MdlRead32(&skeleton[at + 16 + 18 * i + 4]), paths[i]) << wide << i;
            EXPECT_EQ(MdlReadF32(&skeleton[at + 16 + 18 * i + 8]), 1.0f);
        }
    }
}

TEST_F(MdlBloatTest, SequenceTimesStayInsideTheirTable) {
    mdlstored::Model m = Plain();
    m.skeleton.base.markers = {{1, 1}, {2, 2}};
    m.skeleton.base.sequences = {Seq(1, 1, 3)};
    MdlLogLines log;
    EXPECT_EQ(Bloat(MODEL, mdlstored::Build(m)), 0u) << "times 1 to 3 of two";
    // A bad range costs the whole skeleton chunk, not just the one sequence.
    EXPECT_EQ(ChunksOf(Read(MODEL, 2)).count(4001), 0u);
    m.skeleton.base.sequences = {Seq(1, 2, 1)};
    EXPECT_EQ(Bloat(MODEL, mdlstored::Build(m)), 0u) << "an end before the start";
    // An empty range is valid, and so is sequence id 0.
    m.skeleton.base.sequences = {Seq(1, 0, 0)};
    m.skeleton.base.sequences[0].id = 0;
    EXPECT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    m.skeleton.base.sequences.clear();
    EXPECT_EQ(Bloat(MODEL, mdlstored::Build(m)), 0u) << "no sequences";

    // Merged times past what a byte indexes: the sequence that would wrap
    // keeps none.
    const uint32_t A = 0x2001;
    mdlstored::Model anim = Plain();
    // Alone, the 200 times still fit a byte index. The model's sequence uses 100 of its own, so
    // after merging this one would run from 100 to 300, past 255.
    for (int i = 0; i < 200; ++i)
        anim.skeleton.base.markers.push_back({i, 0});
    anim.skeleton.base.sequences = {Seq(2, 0, 200)};
    ASSERT_EQ(Bloat(A, mdlstored::Build(anim)), 1u);
    m = Plain();
    m.skeleton.base.markers = anim.skeleton.base.markers;
    m.skeleton.base.sequences = {Seq(1, 0, 100)};
    m.animFiles = {IdName(A)};
    TimeAdvance(20000);
    // Drops the reports of the refused expansions above.
    log.Take();
    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    EXPECT_EQ(log.Take(), std::vector<std::string>({"MdlBloat: sequence 2 keeps no times: more than 255 after merging"}));
    std::vector<std::array<uint8_t, 2>> times;
    // The sequence itself survives; it just gets the empty range 100 to 100.
    EXPECT_EQ(Sequences(ChunksOf(Read(MODEL, 2))[4001], &times).size(), 2u);
    EXPECT_EQ(times, (std::vector<std::array<uint8_t, 2>>{{0, 100}, {100, 100}}));
}

// ---- end to end ----

TEST_F(MdlBloatTest, AStoredModelExpandsAndLoadsAsWritten) {
    mdlstored::Model m;
    mdlwriter::Skeleton& s = m.skeleton.base;
    s.bones.resize(2);
    s.bones[1].popCount = 0;
    s.finalPopCount = 2;
    s.bones[1].pivot[0] = 3;
    s.bones[1].translations = {{0, {1, 2, 3}}, {25000, {4, 5, 6}}, {100000, {-1, 0.5f, 7}}};
    s.bones[1].rotations = {{0, {0, 0, 0, 1}}, {50000, {0, 0, 0.7071068f, 0.7071068f}}, {90000, {0.5f, 0.5f, 0.5f, 0.5f}}};
    s.bones[1].scales = {{0, {1, 1, 1}}, {10, {2, 2, 2}}};
    s.markers = {{100, 7}, {200, 8}};
    s.sequences = {Seq(1, 0, 2), Seq(5)};
    s.sequences[0].loop = 500;
    s.sequences[0].speed = 1.5f;
    s.cylinders = {{1, 20, 40, -5}};
    mdlstored::Geoset& g = m.geometry.geosets[0];
    g.normals = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, -0.6f, -0.8f}};
    g.uvSets = {{{0.25f, 0.5f}, {1.75f, -0.5f}, {3, 2}}};
    m.geometry.lodError1 = 1;

    ASSERT_EQ(Bloat(MODEL, mdlstored::Build(m)), 1u);
    // Created after the expansion, so the empty log speaks for the load alone.
    MdlLogLines log;
    std::wstring name = TestArchiveIdName(MODEL);
    CModelGeom* geom = nullptr;
    CModelSkel* skel = nullptr;
    IMdlFileLoad(name.c_str(), &geom, &skel, nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string>());
    ASSERT_TRUE(geom && skel);
    ASSERT_EQ(skel->m_geoAnimCount, 2u);
    ASSERT_EQ(skel->m_seqCount, 2u);
    EXPECT_EQ(skel->m_sequences[0].id, 1u);
    EXPECT_EQ(skel->m_sequences[0].loopStart, 500);
    EXPECT_EQ(skel->m_sequences[0].speed, 1.5f);
    EXPECT_EQ(skel->m_sequences[0].markerCount, 2u);
    ASSERT_EQ(skel->m_markerCount, 2u);
    EXPECT_EQ(skel->m_markers[1].code, 8u);
    // Stored times are divided by 100000 for markers: 200 becomes 0.002. The sequence's loop start
    // above stays the integer 500.
    EXPECT_NEAR(skel->m_markers[1].time, 0.002f, 1e-6f);
    // The loader files a cylinder under the first number of its entry, so {1, 20, 40, -5} is found
    // at index 1.
    EXPECT_EQ(skel->m_cylinders[1].radius, 20.0f);

    const MdlBone& bone = skel->m_geoAnims[1];
    EXPECT_EQ(bone.pivot[0], 3.0f);
    // The key data starts with three 16-bit counts, for translations, rotations and scales. The
    // tracks follow from byte 6, each with all its times first and then all its values.
    const uint8_t* k = bone.keys;
    ASSERT_EQ(MdlRead16(k), 3u);
    ASSERT_EQ(MdlRead16(k + 2), 3u);
    ASSERT_EQ(MdlRead16(k + 4), 2u);
    const uint8_t* t = k + 6;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MdlReadI32(t + 4 * i), s.bones[1].translations[i].time);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(MdlReadF32(t + 12 + 12 * i + 4 * c), s.bones[1].translations[i].v[c]);
    }
    // Three translation keys take 3 times 16 bytes: a 4-byte time and three floats each. A
    // rotation key takes 20, having four floats.
    const uint8_t* r = t + 3 * 16;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MdlReadI32(r + 4 * i), s.bones[1].rotations[i].time);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1 instead of the single components.
        float dot = 0;
        for (int c = 0; c < 4; ++c)
            dot += MdlReadF32(r + 12 + 16 * i + 4 * c) * s.bones[1].rotations[i].q[c];
        EXPECT_GT(fabsf(dot), 0.99999f) << "rotation " << i;
    }
    const uint8_t* sc = r + 3 * 20;
    EXPECT_EQ(MdlReadI32(sc + 4), 10);
    // Two 4-byte times come first, then 12 bytes per scale, so this is the x of the second scale.
    EXPECT_EQ(MdlReadF32(sc + 8 + 12), 2.0f);

    ASSERT_EQ(geom->m_geoCount, 1u);
    const MdlGeoset& set = geom->m_geosets[0];
    ASSERT_EQ(set.vertexCount, 3u);
    for (uint32_t v = 0; v < 3; ++v) {
        // A vertex has its position at byte 0, the normal at 12 and the texture coordinates at 24.
        // Positions must come back exactly, while normals and coordinates are allowed a small
        // error.
        const uint8_t* vertex = set.vertices + v * set.vertexBytes;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(MdlReadF32(vertex + 4 * c), g.positions[v][c]);
            EXPECT_NEAR(MdlReadF32(vertex + 12 + 4 * c), g.normals[v][c], 1e-3f) << v;
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(MdlReadF32(vertex + 24 + 4 * c), g.uvSets[0][v][c], 1.0f / 65535) << v;
    }
}

}  // namespace mdlbloat_test
