// Archives built by the content tool, read back through the file layer and
// the program's own decoders.
#include "vxtest.h"
#include "../filelayer/fltest.h"
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/profile.h"
#include "engine/gr/img/imgfile.h"
#include "engine/text/textcache.h"
#include "tools/vxcontent/content.h"
#include "vx/agentview/avapi.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uidnstat.h"
#include "vx/ui/game/map/wminfo.h"
#include "vx/ui/game/map/wmtags.h"
#include "engine/model/mdleffect.h"
#include "engine/model/mdlfile.h"
#include "engine/sound/snddecode.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/composite/cpsplayer.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/const/consttext.h"
#include "vx/const/tool/constcomposite.h"
#include "vx/const/programmer/constchar.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <set>

namespace content_test {

// Each byte becomes one wide character. The cast through unsigned char keeps a byte of 0x80 or
// more from being sign-extended: 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9 or
// wider. Nothing is decoded, so a multi-byte UTF-8 character comes out as several characters.
// Plain ASCII paths come through unchanged.
std::wstring Wide(const char* text) {
    std::wstring wide;
    for (; *text; ++text)
        wide += (wchar_t)(unsigned char)*text;
    return wide;
}

// VX_SOURCE_DIR has to be set by the build as a narrow string literal. The tests read their
// fixtures and the demo manifest from the source tree through it, so they don't depend on the
// working directory.
std::wstring SourcePath(const wchar_t* relative) { return Wide(VX_SOURCE_DIR) + L"/" + relative; }

// The name is the same on every call, so whatever an earlier run left there is deleted first. The
// result of the delete is ignored because there is usually nothing to delete.
std::wstring NewArchivePath() {
    std::wstring path = TestPath(L"content.dat");
    DeleteFileW(path.c_str());
    return path;
}

// Copies the string by its length, so zero bytes inside are kept and no terminator is added. That
// lets it carry binary fixtures as well as text.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Files of a manifest and of the staging folder, from memory.
struct FakeFiles {
    // The two maps stay apart so a test can tell which folder the builder asked for. A name
    // present in only one of them must not be found through the other.
    std::map<std::string, std::vector<uint8_t>> plain, staged;
    // Static, so it can be passed as a plain function pointer; the test hands its FakeFiles over
    // as the user argument and it is cast back here. A path that is not listed returns false and
    // leaves the output alone, while a listed but empty file counts as a successful read.
    static bool Read(void* user, bool staged, const std::string& path, std::vector<uint8_t>* bytes) {
        FakeFiles* files = (FakeFiles*)user;
        auto& from = staged ? files->staged : files->plain;
        auto found = from.find(path);
        if (found == from.end())
            return false;
        *bytes = found->second;
        return true;
    }
};

// The font tool's random glyphs (150 of them, tops up to 127) as a range.
void StageRandomGlyphs(FakeFiles* files) {
    // A range entry names its staged files by a common stem, so this pair answers to the name tiny
    // in the manifests below. The .rng and .pix files belong together and must come from the same
    // run of the font tool.
    files->staged["tiny.rng"] = Bytes(TestReadFile(SourcePath(L"tests/grfont/data/random.rng")));
    files->staged["tiny.pix"] = Bytes(TestReadFile(SourcePath(L"tests/grfont/data/random.pix")));
    // A fatal assertion in a helper leaves only the helper. The calling test carries on with the
    // empty files and fails again further down, so look at this message first.
    ASSERT_FALSE(files->staged["tiny.rng"].empty());
}

// Ten entries with ids 0x21 to 0x2A; the build test counts them and looks most of them up by id,
// so a change here must be followed there. The end of a range is exclusive: 0x196 - 0x100 = 0x96,
// which is the 150 glyphs the staged files hold.
const char kSmallManifest[] =
    "# one entry of every kind\n"
    "file 0x21 note.txt\n"
    "strings 0x22\n"
    "    \"Vexholm\"\n"
    "    \"caf\\u00E9 \\\"two\\\"\\nlines\"\n"
    "end\n"
    "profile 0x23\n"
    "    [Small]\n"
    "    DefSize = 100, 50\n"
    "    Box = 10, 5, 30, 20, LT\n"
    "end\n"
    "texture 0x24 tga 8 4 field\n"
    "texture 0x25 atex 16 16 button state=hover\n"
    "texture 0x26 atex 8 8 backdrop format=dxt1\n"
    "range 0x27 tiny first=0x100 term=0x196 cell=128\n"
    "map 0x28\n"
    "    terrain 1 1\n"
    "    hill 500 500 400 100\n"
    "    start -1000 -1000\n"
    "end\n"
    "effects 0x29\n"
    "silence 0x2A 100\n";

TEST(ContentManifest, FaultsNameTheirLine) {
    struct {
        const char* text;
        // Only the start is compared, so the rest of a message can be reworded freely. The leading
        // number is part of the check: a right message on the wrong line fails.
        const char* error;  // the start of the message after "m:"
    } cases[] = {
        {"file 0 a.txt", "1: an entry is KIND ID"},
        {"file 5 a\nfile 5 b", "2: file id 5 is used twice"},
        {"file 5 ../secret", "1: file ID PATH, a path inside"},
        {"file 5 /etc/passwd", "1: file ID PATH, a path inside"},
        {"sound 5 x", "1: unknown entry kind 'sound'"},
        {"texture 5 tga 48 32 panel", "1: texture sides are powers of two"},
        {"texture 5 png 32 32 panel", "1: a texture is tga, atex or tile"},
        {"texture 5 tile 128 128 ground", "1: a tile texture is 256 x 256"},
        {"range 5 x first=0x7F term=0x21 cell=14", "1: a range covers"},
        {"range 5 ../x first=1 term=2 cell=14", "1: a staged name is"},
        {"staged 5 ../lib.dll", "1: staged ID NAME, a name of"},
        {"staged 5 sub/lib.dll", "1: staged ID NAME, a name of"},
        {"staged 5 ..", "1: staged ID NAME, a name of"},
        {"range 5 x first=1 term=2 cell=300", "1: a cell is 1 to 128"},
        {"strings 5\n  \"open", "2: a string record is one quoted text"},
        {"strings 5\n  \"bad \\q\"\nend", "2: unknown escape"},
        {"strings 5\n  \"\\u12\"\nend", "2: \\u takes four"},
        {"strings 5\n  \"x\"", "2: the manifest ends inside a block"},
        {"strings 5 records=0\nend", "1: strings ID [records=N], N from 1 to"},
        {"strings 5 count=4\nend", "1: strings ID [records=N], N from 1 to"},
        {"strings 5 records=2\n  \"a\"\n  \"b\"\n  \"c\"\nend", "4: more records than records=2"},
        {"strings 5 records=4\n  3 \"a\"\n  2 \"b\"\nend", "3: record 2 comes after a later one"},
        {"strings 5\n  x \"a\"\nend", "2: a string record is \"text\" or INDEX \"text\""},
        {"strings 5\n  65536 \"a\"\nend", "2: a string record is \"text\" or INDEX \"text\""},
        {"profile 5\n  Key = 1\nend", "2: a key before the first section"},
        {"profile 5\n  [S]\n  K = 1\n  k2 = 2\n  K = 3\nend", "5: a key appears twice"},
        {"model 5\n  box 0 0 0 1 1 1\nend", "1: model ID texture=ID, then"},
        {"effects 5 none", "1: effects ID stands alone"},
        {"silence 5 0", "1: silence ID MS, 1 to 600000"},
        {"silence 5", "1: silence ID MS, 1 to 600000"},
        {"model 5 texture=7\nend", "2: a model needs a box"},
        {"model 5 texture=7\n  box 0 0 0 0 1 1\nend", "2: a box's first corner is below"},
        {"model 5 texture=7\n  box 0 0 0 1 1 inf\nend", "2: 'inf' is not a number of model units"},
        {"model 5 texture=7\n  point 0 1 2 3\nend", "2: point KEY X Y Z, a non-zero key"},
        {"model 5 texture=7\n  point 4 1 2 3\n  point 4 0 0 0\nend", "3: attach point 4 is given twice"},
        {"model 5 texture=7\n  sphere 1\nend", "2: a model line is box, point or sequence"},
        {"figures 5 first=0x100", "1: figures ID first=ID cube=ID"},
        {"figures 5 first=0 cube=6", "1: figures ID first=ID cube=ID"},
        // Every file the figures make takes an id the manifest checks.
        {"figures 5 first=0x100 cube=6\ntexture 0x101 tga 8 8 panel", "2: file id 0x101 is used twice"},
        {"texture 0x104 tga 8 8 panel\nfigures 5 first=0x100 cube=6", "2: the figures' file 0x104 is used twice"},
        {"figures 5 first=0x100 cube=5", "1: the figures' file 0x5 is used twice"},
        {"figures 5 first=0x7FFFFFF0 cube=6", "1: the figures' files run past the largest id"},
        {"model 5 texture=7\n  sequence 0 100\nend", "2: sequence ID MS, a non-zero id"},
        {"model 5 texture=7\n  sequence 9 600001\nend", "2: sequence ID MS, a non-zero id"},
        {"model 5 texture=7\n  sequence 9 1\n  sequence 9 2\nend", "3: sequence 9 is given twice"},
        {"map 5\n  terrain 9 2\nend", "2: terrain CX CY: 1 to 8 chunks"},
        {"map 5\n  terrain 2 2\n  terrain 1 1\nend", "3: a map has one terrain line"},
        {"map 5\n  hill 0 0 -5 100\nend", "2: a radius or width is positive"},
        {"map 5\n  ridge 0 0 9 9 10 4001\nend", "2: a radius or width is positive and a rise at most 4000"},
        {"map 5\n  hill 0 0 nan 1\nend", "2: 'nan' is not a number"},
        {"map 5\n  hill 0x10 0 5 1\nend", "2: '0x10' is not a number"},
        {"map 5\n  start 0 200000\nend", "2: '200000' is not a number"},
        {"map 5\n  start 0\nend", "2: start X Y"},
        {"map 5\n  cave 1 2\nend", "2: a map line is terrain, hill, ridge, start, mesh or tile"},
        {"map 5\n  tile 0\nend", "2: tile TEX: a tile names its texture's non-zero id"},
        {"map 5\n  tile 7 above 100\nend", "2: the first tile covers the ground"},
        {"map 5\n  tile 7\n  tile 8\nend", "3: the first tile covers the ground"},
        {"map 5\n  tile 7\n  tile 8 around 0 0 -1\nend", "3: tile TEX above RISE or tile TEX around"},
        {"map 5\n  tile 7\n  tile 8 above 4001\nend", "3: tile TEX above RISE or tile TEX around"},
        {"map 5\n  tile 7\n  tile 8 below 10\nend", "3: tile TEX above RISE or tile TEX around"},
        {"map 5\n  mesh please\nend", "2: mesh stands alone"},
        {"map 5\n  start 0 0\nend", "3: a map needs its terrain line"},
        {"map 5\n  terrain 1 1\nend", "3: a map needs a start point"},
        {"map 5\n  terrain 1 1\n  start 0 1536\nend", "4: start point (0, 1536) lies off the terrain"},
    };
    // Manifest and error are made anew for each case, so ids or text left by one failed parse
    // cannot influence the next.
    for (const auto& c : cases) {
        ContentManifest manifest;
        std::string error;
        EXPECT_FALSE(ContentParse("m", c.text, &manifest, &error)) << c.text;
        // Searching backwards from position 0 can only match at index 0, which makes rfind a
        // prefix test. The m is the manifest name given to ContentParse, which it puts before the
        // line number.
        EXPECT_EQ(error.rfind(std::string("m:") + c.error, 0), 0u) << c.text << " gave " << error;
    }
}

// A string file named by index, as the client's files hold a fixed number
// of texts each: skipped and trailing records are empty, and the text
// cache's reader takes every one of them.
TEST(ContentManifest, IndexedStringRecordsLandInTheirPlacesAndPadTheFile) {
    ContentManifest manifest;
    std::string     error;
    // A record without an index takes the place after the previous one: gate is put at 2, tower
    // follows at 3, and wall names 4, which is still later than the last. records=6 then pads the
    // file with an empty record 5, and the skipped 0 and 1 are empty too.
    ASSERT_TRUE(ContentParse("m", "strings 5 records=6\n  2 \"gate\"\n  \"tower\"\n  4 \"wall\"\nend\n", &manifest,
                             &error))
        << error;
    ASSERT_EQ(manifest.entries.size(), 1u);
    const std::vector<ContentText>& records = manifest.entries[0].strings;
    ASSERT_EQ(records.size(), 6u);
    EXPECT_TRUE(records[0].empty() && records[1].empty() && records[5].empty());
    EXPECT_TRUE(records[2] == u"gate" && records[3] == u"tower" && records[4] == u"wall");

    std::vector<uint8_t> bytes;
    // No reader is passed, because a string entry is made from the manifest alone. An entry that
    // names a file would need one.
    ASSERT_TRUE(ContentEntryBytes(manifest.entries[0], nullptr, nullptr, &bytes, &error)) << error;
    std::vector<TextId> stored;
    // The callback also meets records without text, whose size is no more than the header, so it
    // keeps only larger ones. The return value counts the empty records as well, hence 6 although
    // only three ids are stored.
    EXPECT_EQ(TextCacheParse(bytes.data(), (uint32_t)bytes.size(), 0, 6,
                             [&](TextId id, const TextStringHeader* header) {
                                 if (header->bytes > sizeof(TextStringHeader))
                                     stored.push_back(id);
                             }),
              6u);
    EXPECT_EQ(stored, (std::vector<TextId>{2, 3, 4}));
}

// The same manifest goes through two independent checks. First the archive's bytes are compared
// with what ContentEntryBytes makes for the entry, which proves storage and compression; then the
// program's own decoders read those bytes, which proves the formats. The second half works on
// copies, after the archive is closed.
TEST(ContentArchive, BuildsTheSameTwiceAndEveryEntryReadsBack) {
    FakeFiles files;
    std::string note;
    // The sentence has 35 characters, so the note is 7000 bytes of pure repetition. The size check
    // further down relies on this: a short or varied text might not shrink to a quarter.
    for (int i = 0; i < 200; ++i)
        note += "The gate of Vexholm opens at dusk. ";
    files.plain["note.txt"] = Bytes(note);
    StageRandomGlyphs(&files);
    ContentManifest manifest;
    std::string error;
    ASSERT_TRUE(ContentParse("small", kSmallManifest, &manifest, &error)) << error;
    ASSERT_EQ(manifest.entries.size(), 10u);

    std::vector<uint8_t> first, second;
    // Two builds from the same input must agree byte for byte. Anything that varies between runs,
    // such as a time stamp, uninitialised padding or an unstable order, would show up here.
    ASSERT_TRUE(ContentBuildArchive(manifest, FakeFiles::Read, &files, &first, &error)) << error;
    ASSERT_TRUE(ContentBuildArchive(manifest, FakeFiles::Read, &files, &second, &error)) << error;
    EXPECT_TRUE(first == second);

    std::wstring path = NewArchivePath();
    WriteWhole(path, std::string(first.begin(), first.end()));
    unsigned openError = 99;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, &openError, nullptr);
    ASSERT_TRUE(archive);
    TArray<ArchiveFileListEntry> list;
    ExeArchiveGetFileList((ExeArchiveFile*)FileGetSource(archive), &list);
    // Equal counts catch an extra file in the archive, which the loop below would miss because it
    // only asks for ids the manifest knows.
    EXPECT_EQ(list.Count(), manifest.entries.size());
    std::map<uint32_t, std::string> read;
    for (const ContentEntry& entry : manifest.entries) {
        std::vector<uint8_t> want;
        ASSERT_TRUE(ContentEntryBytes(entry, FakeFiles::Read, &files, &want, &error)) << error;
        // A file is opened by id and stream together, and some kinds are not stored in stream 0.
        // ContentEntryStream gives the stream the builder used, so reader and builder cannot
        // disagree about it.
        HFile file = FileOpenStream(archive, entry.fileId, ContentEntryStream(entry), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file) << entry.fileId;
        // LockAll's result is kept as a string of its own, so the decoders below can use the bytes
        // after the file and the archive are closed.
        read[entry.fileId] = LockAll(file);
        HandleClose(file);
        EXPECT_TRUE(read[entry.fileId] == std::string(want.begin(), want.end())) << entry.fileId;
    }
    // The text compresses; what is stored is the compressed form.
    for (const ArchiveFileListEntry& e : list) {
        // Only the repetitive note is held to a size, since small or already packed entries need
        // not shrink. The stored size must be under 7000 / 4 = 1750 bytes.
        if (e.lowestFileId == 0x21) {
            EXPECT_LT(e.bytes, note.size() / 4);
        }
    }
    HandleClose(archive);
    WaitClosed(path);

    // What the program's readers make of the entries.
    const std::string& strings = read[0x22];
    // The size is asserted before the header is copied out, as a shorter string would be read past
    // its end. Copying with memcpy also avoids relying on the alignment of the string's buffer.
    ASSERT_GE(strings.size(), sizeof(TextStringHeader));
    TextStringHeader head;
    memcpy(&head, strings.data(), sizeof(head));
    EXPECT_EQ(head.bits, 16);
    EXPECT_EQ(head.bytes, 6u + 2 * 7);  // "Vexholm"
    // A record is a 6 byte header followed by two bytes a character, and its size field includes
    // the header. The first takes 6 + 14 = 20 bytes. The second has 16 characters once its escapes
    // are resolved, so 6 + 32 = 38, and the whole entry is 58 bytes with nothing between or after
    // the records.
    ASSERT_EQ(strings.size(), head.bytes + 6u + 2 * 16);
    EXPECT_EQ(strings.substr(head.bytes + 6, 10), std::string("c\0a\0f\0\xE9\0 \0", 10));

    // The map is stored in its stripped stage: the client expands it.
    const std::string& map = read[0x28];
    // Guards the index 8 used below. Without it a truncated map would be read out of range instead
    // of failing with a message.
    ASSERT_GT(map.size(), 9u);
    EXPECT_EQ(map.substr(0, 4), "ffyz");
    // Widening a plain char could make it negative, and the shift would then keep the sign. The
    // cast to uint8_t leaves just the upper four bits.
    EXPECT_EQ((uint8_t)map[8] >> 4, 1);

    // The effect table parses, with no effects; the silence decodes to a
    // tenth of a second of zeros (whole frames of 1152 samples).
    const std::string& effects = read[0x29];
    const char* why = nullptr;
    // The parsed table is the caller's to give back, which the release below does once the count
    // has been checked. On failure the reason is left in why, so the assertion can print it.
    MdlEffectData* table = MdlEffectParse(effects.data(), (uint32_t)effects.size(), &why);
    ASSERT_TRUE(table) << why;
    EXPECT_EQ(table->effectCount, 0u);
    IMdlEffectDataRelease(table);
    const std::string& silence = read[0x2A];
    Mp3Start();  // once a process; the sound layer's start-up runs it
    SndMemDecode decode;
    ASSERT_TRUE(SndMemDecodeOpen(&decode, silence.data(), (uint32_t)silence.size()));
    // Each call decodes a further piece and returns false when there is no more to do. The PCM is
    // complete only after the loop, so nothing may be measured before it.
    while (SndMemDecodeWork(&decode)) {
    }
    EXPECT_EQ(decode.format.samplesPerSec, 44100u);
    // The buffer is counted in bytes: dividing by 2 bytes a sample and by the channels gives
    // samples per channel. 100 ms at 44100 Hz is 4410 samples, and 4410 / 1152 = 3.8, so four
    // whole frames hold them in 4608 samples. The upper bound allows less than one frame of
    // excess.
    const uint32_t samples = decode.pcm.Count() / (2 * decode.format.channels);
    EXPECT_GE(samples, 4410u);
    EXPECT_LT(samples, 4410u + 1152u);
    EXPECT_TRUE(std::all_of(decode.pcm.begin(), decode.pcm.end(), [](uint8_t b) { return b == 0; }));

    HProfile profile = ProfileCreate();
    const std::string& form = read[0x23];
    // The form is stored as 16-bit text, so the number of characters is half the number of bytes.
    // The cast depends on wchar_t being two bytes wide, as it is on Windows.
    std::wstring text((const wchar_t*)form.data(), form.size() / 2);
    ProfileParseText(profile, text.c_str(), (unsigned)text.size());
    // Values in a comma list are counted from 0, so field 3 of 10, 5, 30, 20, LT is 20 and field 4
    // is LT. Section and key are asked for in lower case here and in their written case below:
    // names must match regardless of case.
    EXPECT_EQ(ProfileGetInt(profile, L"small", L"box", 0, 3), 20);
    EXPECT_STREQ(ProfileGetString(profile, L"Small", L"Box", L"", 4), L"LT");
    HandleClose(profile);

    // The compressed textures carry a full mip chain down to 1 x 1: 16, 8, 4, 2, 1 makes five
    // levels, and 8, 4, 2, 1 makes four. The tga has its single level. The button names no format
    // and comes out as DXT5; the backdrop asks for dxt1.
    struct {
        uint32_t id;
        GrFormat format;
        Coord2u  dims;
        uint32_t levels;
    } textures[] = {
        {0x24, GR_FORMAT_ARGB8888, {8, 4}, 1},
        {0x25, GR_FORMAT_DXT5, {16, 16}, 5},
        {0x26, GR_FORMAT_DXT1, {8, 8}, 4},
    };
    for (const auto& t : textures) {
        const std::string& bytes = read[t.id];
        // The outputs start at values that no row expects, so a codec that reports success without
        // filling them in still fails the comparisons.
        GrFormat format = GR_FORMATS;
        Coord2u dims = {0, 0};
        uint32_t levels = 0;
        EXPECT_TRUE(ImgFileFindCodec((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), &format, &dims, &levels))
            << t.id;
        EXPECT_EQ(format, t.format) << t.id;
        EXPECT_EQ(dims.x, t.dims.x) << t.id;
        EXPECT_EQ(dims.y, t.dims.y) << t.id;
        EXPECT_EQ(levels, t.levels) << t.id;
    }
}

// Each fault of a build is named by its entry, and no archive is made.
TEST(ContentArchive, EntriesThatCannotBeMadeStopTheBuild) {
    FakeFiles files;
    StageRandomGlyphs(&files);
    files.plain["note.txt"] = Bytes("beside the manifest");
    // The damage is done to a copy, and only the row that asks for it gets that copy. XOR with
    // 0x40 changes the byte whatever it held, and the length stays right, so the failure must come
    // from the decoded content.
    std::vector<uint8_t> corrupt = files.staged["tiny.pix"];
    corrupt[3 + 5] ^= 0x40;  // a pixel of the first glyph
    struct {
        const char* manifest;
        bool        corruptPixels;
        // Ids are printed in lower-case hex, so 0x3A in the manifest is 0x3a in the message. Entry
        // 0x33 ends at 0x190 and so claims 0x190 - 0x100 = 144 glyphs, while the staged files hold
        // 150; the build must notice the leftover data rather than drop it.
        const char* error;
    } cases[] = {
        {"file 0x30 missing.txt", false, "entry 0x30 (line 1): cannot read 'missing.txt'"},
        // A staged file is read from the staging folder only, never beside the manifest.
        {"staged 0x38 note.txt", false, "entry 0x38 (line 1): cannot read 'note.txt'"},
        {"range 0x31 absent first=1 term=2 cell=14", false, "entry 0x31 (line 1): the font tool's files"},
        {"range 0x32 tiny first=0x100 term=0x196 cell=128", true, "entry 0x32 (line 1): glyph 0x100: row"},
        {"range 0x33 tiny first=0x100 term=0x190 cell=128", false, "entry 0x33 (line 1): the decoder took"},
        {"texture 0x34 tga 8 8 sky", false, "entry 0x34 (line 1): unknown art 'sky'"},
        {"texture 0x35 atex 8 8 button state=lit", false, "entry 0x35 (line 1): a button is state="},
        {"texture 0x36 tga 8 8 panel color=red", false, "entry 0x36 (line 1): color is a colour"},
        {"texture 0x3A atex 64 64 ground", false, "entry 0x3a (line 1): ground art is a multiple of 128"},
        // A ring of earth narrower than a cell between grass and a rocky top.
        {"map 0x39\n  terrain 1 1\n  hill 0 0 1000 200\n  start -1000 -1000\n  tile 7\n  tile 8 around 0 0 540\n"
         "  tile 9 above 100\nend",
         false, "entry 0x39 (line 1): more than two tiles meet in the cell at ("},
        // The start point in a hollow below the ground's level reaches no ground.
        {"map 0x37\n  terrain 1 1\n  hill 0 0 1000 -300\n  start 0 0\nend", false,
         "entry 0x37 (line 1): the map does not expand"},
    };
    for (const auto& c : cases) {
        // A fresh copy of the files for each case keeps the corrupt pixels of one row from
        // reaching the rows after it.
        FakeFiles use = files;
        if (c.corruptPixels)
            use.staged["tiny.pix"] = corrupt;
        ContentManifest manifest;
        std::string error;
        // Parsing has to succeed, otherwise the error checked below would come from the parser and
        // the builder would not have been tested at all.
        ASSERT_TRUE(ContentParse("m", c.manifest, &manifest, &error)) << error;
        std::vector<uint8_t> archive;
        EXPECT_FALSE(ContentBuildArchive(manifest, FakeFiles::Read, &use, &archive, &error)) << c.manifest;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.manifest << " gave " << error;
        EXPECT_TRUE(archive.empty());
    }
}

// Every sample takes the last tile whose rule holds: rock on the ridge and
// the hill's top, earth round the start, grass elsewhere; no tiles, all 0.
TEST(ContentMap, EverySampleTakesTheLastTileWhoseRuleHolds) {
    ContentMap map;
    map.chunksX = map.chunksY = 2;
    map.hills = {{-1500, 1200, 900, 320}};
    map.ridges = {{-3100, 0, -350, 0, 250, 400}};
    map.starts = {{0, -1500}};
    const std::vector<int32_t> heights = ContentMapHeights(map);
    std::vector<uint8_t> ids;
    std::string error;
    ASSERT_TRUE(ContentMapTileIds(map, heights, &ids, &error)) << error;
    EXPECT_EQ(ids, std::vector<uint8_t>(heights.size(), 0));

    // The fields are texture, rule, rise, then centre x, y and radius; a rule leaves those it does
    // not use at 0. Order matters, since a later tile covers an earlier one, and the ground tile
    // comes first so that no sample is left without a tile.
    map.tiles = {{7, CONTENT_TILE_GROUND, 0, 0, 0, 0},
                 {8, CONTENT_TILE_AROUND, 0, 0, -1500, 400},
                 {9, CONTENT_TILE_ABOVE, 300, 0, 0, 0},
                 {10, CONTENT_TILE_AROUND, 0, 2000, -2000, 200}};
    ASSERT_TRUE(ContentMapTileIds(map, heights, &ids, &error)) << error;
    // Samples are 96 units apart from the top-left corner (-3072, 3072).
    const auto at = [&](float x, float y) {
        // Rows run downwards from the top edge, so y is subtracted while x is added. Two chunks a
        // side give 6144 / 96 = 64 samples in a row. The point (2016, -2016) falls on column 53
        // and row 53, which is index 53 * 64 + 53 = 3445.
        const size_t column = (size_t)lroundf((x + 3072) / 96), row = (size_t)lroundf((3072 - y) / 96);
        return ids[row * 64 + column];
    };
    // All coordinates are multiples of 96, so each spot is exactly one sample. The earth's ring is
    // centred on (0, -1500) with radius 400: (288, -1248) is about 383 away and inside, (480,
    // -1536) about 481 away and outside. The hill's foot lies on the hill but lower than the 300
    // that rock needs, so it stays grass.
    struct {
        const char* where;
        float       x, y;
        uint8_t     tile;
    } spots[] = {
        {"open ground", 1536, 1536, 0},  {"the start", 0, -1536, 1},       {"inside the earth's ring", 288, -1248, 1},
        {"outside it", 480, -1536, 0},   {"on the ridge", -1536, 0, 2},    {"the hill's top", -1536, 1152, 2},
        {"the hill's foot", -1536, 480, 0}, {"the last rule", 2016, -2016, 3},
    };
    for (const auto& s : spots)
        EXPECT_EQ(at(s.x, s.y), s.tile) << s.where;
}

// The files the program's start-up and screens name by id, each in the demo
// manifest: the file protocol has no "not found", so an id the archive
// lacks is asked of the file servers and stalls its screen for 30 s.  A
// screen that names a new file adds it here and to the demo.
TEST(ContentDemo, HoldsEveryFileTheScreensName) {
    struct Named {
        uint32_t    id;
        const char* by;
        // The default of -1 means that any kind will do, so most rows leave it out. Only a row
        // that sets it is compared with the entry's kind.
        int         kind = -1;  // the kind the reader needs, where one file id may not serve two
    } named[] = {
        {96337, "the UI start-up: the form file"},
        {13230, "the texts: English 0-1023"},
        {13242, "the texts: English 1024-2047"},
        {13591, "the book reader: its second page button (English 30720-31743)"},
        {14047, "the book reader: insert, missing page, take out (English 69632-70655)"},
        {14071, "the book reader: contents and the scroll's instruction (English 71680-72703)"},
        {14131, "the book reader: the scroll's pending page (English 76800-77823)"},
        {180470, "the body font, U+0021-U+007E"},
        {180471, "the body font, U+00A1-U+00FF"},
        {180472, "the body font, U+0100-U+017F"},
        {180475, "the header font"},
        {180480, "the banner font"},
        {1, "the file client: the servers' port"},
        {3, "the preferences: windowed at 1024 x 768"},
        {10, "the login screen: the message of the day"},
        {376457, "the portal library"},
        {0x4005BE89, "the portal library's signature"},
        {MODEL_EFFECT_TABLE_FILE_ID, "the UI start-up: the material effect table"},
        {175191, "the sound start-up: the environment rooms"},
        {175192, "the sound start-up: the categories"},
        {301007, "the pre-game scene: ground"},
        {301072, "the pre-game scene: marker"},
        {300852, "the pre-game scene: plain backdrop"},
        {300851, "the pre-game scene: detailed backdrop"},
        {229360, "the pre-game scene: surface"},
        {164377, "the pre-game scene: plinth"},
        {301069, "the pre-game scene: sky"},
        {301016, "the pre-game scene: first rock"},
        {301026, "the pre-game scene: second rock"},
        {96693, "the pre-game scene: first tune"},
        {134812, "the pre-game scene: second tune"},
        {UI_DNSTAT_LIGHT_ART, "the status light"},
        {UI_DNSTAT_ICON_ART, "the download icon"},
        {UI_CARDSEL_SOUND_HIGHLIGHT, "the card track: highlight"},
        {UI_CARDSEL_SOUND_FLY_IN, "the card track: fly-in"},
        {UI_CARDSEL_SOUND_SELECT, "the card track: choice"},
        {175328, "character creation: click"},
        {175332, "character creation: slider"},
        {175334, "character creation: typing"},
        {134737, "character creation: logo"},
        {200563, "character creation: top bar"},
        {164439, "character creation: the appearance label"},
        {164435, "character creation: the appearance cell"},
        {164459, "character creation: the slider track"},
        {164463, "character creation: the slider marker"},
        {164461, "character creation: the marker's shine"},
        {144533, "character creation: the state icons"},
        {164424, "character creation: the current state"},
        {175120, "character creation: the camera help"},
        {122641, "character creation: the doll's download icons"},
        {0x10050, "the demo map"},
        {52793, "the world map screen: zoom-in cursor"},
        {52795, "the world map screen: zoom-out cursor"},
        {36880, "the world map screen: travel cursor"},
        {78880, "the world map screen: overlay"},
        {78881, "the world map screen: second overlay"},
        {72304, "the world map screen: third overlay"},
        {WM_INFO_ART_TABARD_BORDER, "the world map's travel dialog: the tabard's border"},
        {50468, "the compass: art"},
        {49225, "the compass: art"},
        {265536, "the compass: art"},
        {265538, "the compass: art"},
        {63533, "the compass: sound"},
        {122702, "the compass: quest flash sound"},
        {134757, "the inventory: the character's equipment background"},
        {229440, "the inventory: a hero's equipment background"},
        {157726, "the inventory: empty slots' backgrounds (female)"},
        {157728, "the inventory: empty slots' backgrounds (male)"},
        {402310, "NPC dialogue: answer icons"},
        {402311, "NPC dialogue: more answer icons"},
        {193161, "the feat board: rank icons"},
        {193163, "the feat board: medals"},
        {AV_GROUND_CURSOR_MODEL, "the agent view: the ground cursor", CONTENT_MODEL},
        {93156, "the party's player entries: the assist button"},
        {229442, "the party entries: the commander buttons"},
        {293022, "the party status menu: its backgrounds"},
        {301079, "the party window's buttons and the status menu's pictures"},
        {158269, "the observer's team buttons"},
        {158271, "the party search: request icons"},
        {158272, "the battle guide: battle icons"},
        {296984, "character select: the info pane's background"},
        {205493, "the loading screen: the demo map's art"},
        {CPS_DATA_FILE_ID, "the characters: the composite data"},
        {CPS_ENVIRONMENT_CUBE_FILE_ID, "the characters: the environment cube"},
    };
    ContentManifest manifest;
    std::string error;
    ASSERT_TRUE(ContentParse("demo", TestReadFile(SourcePath(L"content/demo/demo.vxm")), &manifest, &error)) << error;
    // Filled from the parsed entries rather than from the manifest's text, so the files that a
    // figures line generates count as present too.
    std::set<uint32_t> ids;
    std::map<uint32_t, uint32_t> kinds;
    for (const ContentEntry& e : manifest.entries) {
        ids.insert(e.fileId);
        kinds[e.fileId] = e.kind;
    }
    // The location tags' image lists, each an art file the screen loads as
    // its tags show.
    for (uint32_t list = 0; const WmTagList* l = WmTagListGet(list); ++list)
        EXPECT_TRUE(ids.count(l->artFile)) << "the world map's tag list " << list << ": " << l->artFile;
    // These are expectations, not assertions, so a single run lists all the missing ids. The kind
    // is compared only when the id exists; otherwise the lookup would insert a kind of 0 and
    // report a second, misleading failure.
    for (const Named& n : named) {
        EXPECT_TRUE(ids.count(n.id)) << std::hex << "0x" << n.id << " (" << n.by << ") is not in the demo manifest";
        if (n.kind >= 0 && ids.count(n.id)) {
            EXPECT_EQ(kinds[n.id], (uint32_t)n.kind) << std::hex << "0x" << n.id << " (" << n.by << ")";
        }
    }

    // The demo map's tile textures, and each model's texture.
    for (const ContentEntry& e : manifest.entries) {
        // An entry without tiles adds no checks here, so its kind need not be tested. A model's
        // texture id, by contrast, is read only from entries that are models.
        for (const ContentMapTile& t : e.map.tiles) {
            EXPECT_TRUE(ids.count(t.texture)) << std::hex << "tile 0x" << t.texture;
        }
        if (e.kind == CONTENT_MODEL) {
            EXPECT_TRUE(ids.count(e.model.texture)) << std::hex << "model 0x" << e.fileId;
        }
    }
    // Every file the composite data names, with the textures' twins.
    for (const ContentEntry& e : manifest.entries) {
        // Of the entries a figures line makes, only the one with the data role can be parsed as
        // composite data; the others are the models and textures it refers to.
        if (e.kind != CONTENT_FIGURE || e.figure.role != CONTENT_FIGURE_DATA)
            continue;
        std::vector<uint8_t> data;
        ASSERT_TRUE(ContentEntryBytes(e, nullptr, nullptr, &data, &error)) << error;
        // Parsing loads the composite module's shared state. The CpsData and CpsManifest calls
        // below take no table argument and answer from that state until CpsDataClear, so this must
        // come before them.
        ASSERT_TRUE(CpsDataParse(data.data(), (uint32_t)data.size()));
        TArray<uint32_t> files;
        CpsManifestAddAllFiles(&files);
        unsigned count = 0;
        const CpsItem* items = CpsDataGetItems(&count);
        // Item 0 is skipped, and a file id of 0 in an item means that it has no file there; adding
        // it would demand a file 0 from the manifest.
        for (unsigned i = 1; i < count; ++i)
            for (uint32_t file : items[i].file)
                if (file)
                    files.Add(file);
        // Keeps the next loop from passing for want of anything to check, as it would if the data
        // had parsed to an empty or nearly empty table.
        EXPECT_GT(files.Count(), 100u);
        for (uint32_t file : files)
            EXPECT_TRUE(ids.count(file)) << std::hex << "composite data's file 0x" << file;
        // The starter outfits the screens dress (creation's previews, and
        // character select while a character's own items download): each an
        // item of its row's profession that the composite draws, for both
        // sexes, its files among the ones above.
        unsigned starters = 0;
        // Chapters are counted from 1 up to and including the last, while professions and kinds
        // start at 0.
        for (unsigned chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter)
            for (unsigned profession = 0; profession < CPS_PROFESSIONS; ++profession)
                for (unsigned kind = 0; kind < UI_CH_STARTER_TYPES; ++kind) {
                    // An id of 0 says that this chapter, profession and kind have no starter item,
                    // which is allowed. The total after the loops makes sure that not all of them
                    // come back that way.
                    const uint32_t id = ConstItemGetStarter(chapter, profession, kind, nullptr);
                    if (!id)
                        continue;
                    ++starters;
                    const unsigned type = CpsDataGetType(id);
                    EXPECT_TRUE(CpsDataIsItem(id) && CpsDataMatches(id, profession, type) &&
                                ConstCompositeGetComponent(type) < COMPOSITE_COMPONENTS &&
                                CpsDataGetGeometryFile(id, 0) && CpsDataGetGeometryFile(id, 1))
                        << "starter item " << id << " (chapter " << chapter << ", profession " << profession
                        << ", kind " << kind << ")";
                }
        EXPECT_GT(starters, 100u);
        // Drops the shared composite data so that later tests do not find this one's tables
        // loaded.
        CpsDataClear();
    }
}

// The figures: a body for every campaign, sex and profession the character
// tables have colours for (the professions each campaign offers), with either
// skeleton kind, so no character the servers name is substituted or left
// out; every file built as the program's readers take it.
TEST(ContentFigures, EveryCampaignSexAndProfessionHasABody) {
    ContentManifest manifest;
    std::string error;
    // One manifest line grows into many entries. The data entry comes first under the id on the
    // line, the generated files take ids from first onwards, and cube names its own id, which must
    // lie outside the others.
    ASSERT_TRUE(ContentParse("m", "figures 0x30 first=0x100 cube=0x31", &manifest, &error)) << error;
    ASSERT_GT(manifest.entries.size(), 3u);
    EXPECT_EQ(manifest.entries[0].fileId, 0x30u);
    std::vector<uint8_t> archive;
    // Builds all the figures with no reader at all, which shows that they are generated from the
    // program's tables without any input file.
    ASSERT_TRUE(ContentBuildArchive(manifest, nullptr, nullptr, &archive, &error)) << error;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ContentEntryBytes(manifest.entries[0], nullptr, nullptr, &data, &error)) << error;
    ASSERT_TRUE(CpsDataParse(data.data(), (uint32_t)data.size()));
    EXPECT_EQ(CpsDataGetRaceCount(), CPS_RACES);
    unsigned bodies = 0;
    for (uint32_t flags : {0u, (uint32_t)CPS_CREATE_SKELETON_2})
        for (unsigned race = 0; race < CPS_RACES; ++race)
            for (unsigned sex = 0; sex < CPS_SEXES; ++sex)
                for (unsigned profession = 0; profession < CPS_PROFESSIONS; ++profession) {
                    unsigned skins = 0, hairs = 0;
                    ConstColorSkinGet(race, sex, profession, &skins);
                    ConstColorHairGet(race, sex, profession, &hairs);
                    // A combination counts as offered only with both skin and hair colours. The
                    // comparison below works both ways: a missing body fails, and so does a body
                    // for a combination that the tables do not offer.
                    const bool offered = skins && hairs;
                    bodies += offered;
                    EXPECT_EQ(CpsPlayerValidateAssets(flags, race, sex, profession, false), offered)
                        << "flags " << flags << ", race " << race << ", sex " << sex << ", profession " << profession;
                }
    // The count covers both skeleton kinds and both sexes, so 20 professions give 2 * 2 * 20 = 80.
    // Without this floor, empty colour tables would make the loops above pass with nothing
    // offered.
    EXPECT_GE(bodies, 2u * 2 * 20);  // both kinds, both sexes, at least 20 campaign professions
    CpsDataClear();

    // Models in the expanded stream, textures that decode at the size the
    // recipe gives and half that at id + 1, the cube a DDS.
    for (size_t i = 0; i < manifest.entries.size(); ++i) {
        const ContentEntry& e = manifest.entries[i];
        if (e.figure.role == CONTENT_FIGURE_TEXTURE && !e.figure.half) {
            // The neighbour is read on the next lines, so there has to be one. A full-size texture
            // as the last entry would otherwise index past the end.
            ASSERT_LT(i + 1, manifest.entries.size());
            EXPECT_EQ(manifest.entries[i + 1].fileId, e.fileId + 1);
            EXPECT_TRUE(manifest.entries[i + 1].figure.half) << e.fileId;
        }
        const bool model = e.figure.role == CONTENT_FIGURE_SKELETON || e.figure.role == CONTENT_FIGURE_PART;
        // Skeletons and parts must be opened in the expanded stream and everything else in stream
        // 0. A reader that asks for the wrong one would not get the file's bytes.
        EXPECT_EQ(ContentEntryStream(e), model ? (uint32_t)MDL_STREAM_EXPANDED : 0u) << e.fileId;
        if (e.figure.role != CONTENT_FIGURE_TEXTURE && e.figure.role != CONTENT_FIGURE_CUBE)
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ContentEntryBytes(e, nullptr, nullptr, &bytes, &error)) << error;
        GrFormat format = GR_FORMATS;
        Coord2u dims = {0, 0};
        uint32_t levels = 0;
        ASSERT_TRUE(ImgFileFindCodec(bytes.data(), (uint32_t)bytes.size(), &format, &dims, &levels)) << e.fileId;
        if (e.figure.role == CONTENT_FIGURE_TEXTURE) {
            // A half-size twin keeps the full size in its recipe, so the divisor is applied here:
            // a width of 256 has to decode as 128 for the twin. The cube is only required to be
            // recognised by a codec.
            const uint32_t div = e.figure.half ? 2 : 1;
            EXPECT_EQ(dims.x, e.figure.width / div) << e.fileId;
            EXPECT_EQ(dims.y, e.figure.height / div) << e.fileId;
        }
    }
}

// Texts the screens name past the first string files lie in the file the
// client's string-file table gives for their thousand-and-24, at their place.
TEST(ContentDemo, TextsPastTheFirstFilesLieWhereTheClientReadsThem) {
    ContentManifest manifest;
    std::string     error;
    ASSERT_TRUE(ContentParse("demo", TestReadFile(SourcePath(L"content/demo/demo.vxm")), &manifest, &error)) << error;
    struct Named {
        uint32_t    id;
        const char* by;
    } named[] = {
        {31437, "the book's second page button"}, {69948, "the book's insert button"},
        {69949, "the book's missing page"},       {69950, "the book's take-out button"},
        {71972, "the book's contents"},           {72194, "the scroll's instruction"},
        {77603, "the scroll's pending page"},
    };
    for (const Named& n : named) {
        // The quotient picks the string file and the remainder the record in it. Text 69948 gives
        // 69948 / 1024 = 68, and 69948 - 68 * 1024 = 316, so it must be record 316 of the file
        // that the table lists at index 68.
        const uint32_t file = ExtractArchiveFileId(ConstTextGetFileIds(0)[n.id / 1024]);
        const auto     entry = std::find_if(manifest.entries.begin(), manifest.entries.end(),
                                            [&](const ContentEntry& e) { return e.fileId == file; });
        // Both assertions guard what follows: the iterator is not dereferenced when no entry has
        // the file's id, and the record is not indexed in a file with too few of them.
        ASSERT_NE(entry, manifest.entries.end()) << n.by << ": file " << file;
        ASSERT_GT(entry->strings.size(), n.id % 1024) << n.by;
        // Skipped and padded records exist but are empty, so finding the place is not enough; a
        // text put at the wrong index would leave this one blank.
        EXPECT_FALSE(entry->strings[n.id % 1024].empty()) << n.by;
    }
}

// The demo archive that `make demo` builds (the content_demo CTest names it):
// every entry of the manifest is there and reads back.
TEST(ContentDemo, EveryEntryOfTheDemoArchiveReadsBack) {
    const char* built = getenv("VX_DEMO_ARCHIVE");
    // Unset and empty are treated alike, so a plain run of the tests skips this one instead of
    // failing for want of an archive.
    if (!built || !*built)
        GTEST_SKIP() << "run by the content_demo check, which builds the archive first";
    ContentManifest manifest;
    std::string error;
    // The manifest is read from the source tree, not from the archive. The archive must therefore
    // have been built from the manifest as it now stands, or the count and the ids below will not
    // agree.
    ASSERT_TRUE(ContentParse("demo", TestReadFile(SourcePath(L"content/demo/demo.vxm")), &manifest, &error)) << error;
    std::wstring path = Wide(built);
    // If the open fails without setting an error, the message shows 99.
    unsigned openError = 99;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, &openError, nullptr);
    ASSERT_TRUE(archive) << openError;
    TArray<ArchiveFileListEntry> list;
    ExeArchiveGetFileList((ExeArchiveFile*)FileGetSource(archive), &list);
    EXPECT_EQ(list.Count(), manifest.entries.size());
    for (const ContentEntry& entry : manifest.entries) {
        HFile file = FileOpenStream(archive, entry.fileId, ContentEntryStream(entry), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file) << entry.fileId;
        // Only asks that something comes back. Whether the stored bytes match the entry's is
        // settled by the small archive's test, so here it is enough that each id opens in its
        // stream and is not empty.
        EXPECT_FALSE(LockAll(file).empty()) << entry.fileId;
        HandleClose(file);
    }
    HandleClose(archive);
}

}  // namespace content_test
