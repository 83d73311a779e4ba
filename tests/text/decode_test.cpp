// String files, the string cache and decoding: fixture files written into a
// test archive (4 strings per file), the download hook driven by the test,
// and the cache's clock driven through TextUpdate.
#include "texttest.h"
#include "stringwriter.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "engine/text/textctx.h"
#include "engine/text/textdecode.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PER_FILE = 4;
constexpr uint64_t KEY = 0x1122334455667788ull;

// Archive ids of the fixture files: language 0 has files 0..2, language 3 has file 0.
constexpr uint32_t FILES_EN[3] = {5001, 5002, 5003};
constexpr uint32_t FILES_DE[1] = {5101};

struct Result {
    void*        param;
    std::wstring text;
};
std::vector<Result>   s_results;
std::vector<uint32_t> s_downloads;

void Collect(void* param, const wchar_t* text) { s_results.push_back({param, text}); }
void Download(uint32_t fileId) { s_downloads.push_back(fileId); }

// A literal segment joined to a coded string.
void AppendLiteral(TArray<wchar_t>* coded, const std::wstring& text) {
    coded->Last() = CONCAT_LITERAL;
    coded->AddRange(text.data(), (unsigned)text.size());
    coded->Add(TERM_INTERMEDIATE);
    coded->Add(TERM_FINAL);
}

// A keyed coded segment (servers send these; the client never encodes them).
void AppendKeyed(TArray<wchar_t>* coded, TextId id, uint64_t key) {
    if (coded->Count())
        coded->Last() = CONCAT_CODED;
    CodedAppendNumber(coded, id);
    CodedAppendKey(coded, key);
    coded->Add(TERM_FINAL);
}

class DecodeTest : public TextTest {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"strings.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    void SetUp() override {
        TextTest::SetUp();
        s_results.clear();
        s_downloads.clear();
        for (uint32_t id : FILES_EN)
            ArchiveDeleteFile(s_archive, id);
        for (uint32_t id : FILES_DE)
            ArchiveDeleteFile(s_archive, id);
        TextSetDownloadFunc(Download, PER_FILE);
        TextSetLanguageFiles(0, 3, FILES_EN);
        TextSetLanguageFiles(3, 1, FILES_DE);
    }
    void TearDown() override {
        TextDecodeCancel(Collect, nullptr);
        for (void* param : m_params)
            TextDecodeCancel(Collect, param);
        TextTest::TearDown();
    }

    static void WriteFile(uint32_t fileId, const std::string& data) {
        HFile file = FileOpenStream(s_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data.data(), (uint32_t)data.size());
        HandleClose(file);
    }

    // Frame steps of 128 ms (each looks at every pending file) until pred holds.
    template <class Pred> static bool Pump(Pred pred) {
        for (int i = 0; i < 5000; ++i) {
            if (pred())
                return true;
            TextUpdate(128);
            Sleep(1);
        }
        return pred();
    }
    static bool PumpResults(size_t count) { return Pump([&] { return s_results.size() >= count; }); }

    void* Param(uintptr_t value) {
        m_params.push_back((void*)value);
        return (void*)value;
    }

    static TextCache* Cache() { return &TextContextGet()->cache; }
    static TextDecoder* Decoder() { return &TextContextGet()->decoder; }
    static TextStringEntry* Entry(TextId id, TextLanguage language = 0) {
        return Cache()->table.Find(id, [&](const TextStringEntry* e) { return e->language == language; });
    }

    static HArchive s_archive;
    std::vector<void*> m_params;
};

HArchive DecodeTest::s_archive = nullptr;

TextCache* DecodeTestCache() { return &TextContextGet()->cache; }

// The standard English file 0 (ids 0-3) and file 1 (ids 4-7).
std::string EnglishFile0() {
    return StringFileOf({StringRecordPlain(L"(none)"), StringRecordPlain(L"%str1% found %num1% arrow[s]"),
                         StringRecordPlain(L"[an] apple"), StringRecordPacked(L"stun", 5)});
}
std::string EnglishFile1() {
    return StringFileOf({StringRecordPlain(L"Kel"), StringRecordPacked(L"Orla", 6),
                         StringRecordEncipher(StringRecordPlain(L"[the] [u]Gate of Vexholm"), KEY),
                         StringRecordPlain(L"%str1% and %str2%")});
}

}  // namespace

TEST_F(DecodeTest, ThreeSegmentStringCallsBackOnceWithTheText) {
    WriteFile(FILES_EN[0], EnglishFile0());
    WriteFile(FILES_EN[1], EnglishFile1());
    // Id 1 with the packed id 5 nested and a number; a literal; the enciphered id 6 with its key.
    TArray<wchar_t> coded;
    TextEncodeParamsToBuffer(&coded, 1, TEXT_PARAM_CODED1, TextEncode(5), TEXT_PARAM_NUM1, 12345u, 0);
    AppendLiteral(&coded, L" at ");
    AppendKeyed(&coded, 6, KEY);
    TextDecode(coded.Ptr(), Collect, nullptr);
    ASSERT_TRUE(PumpResults(1));
    ASSERT_EQ(s_results.size(), 1u);
    EXPECT_EQ(s_results[0].text, L"Orla found 12,345 arrows at Gate of Vexholm");

    // Everything cached now: the callback runs inside TextDecode.
    TextDecode(coded.Ptr(), Collect, nullptr);
    ASSERT_EQ(s_results.size(), 2u);
    EXPECT_EQ(s_results[1].text, s_results[0].text);
    TextUpdate(1000);
    EXPECT_EQ(s_results.size(), 2u) << "each request calls back once";
    EXPECT_EQ(Decoder()->active.Head(), nullptr);
}

// Once its strings are cached, decoding hardly asks the heap: the request's
// buffers and a string's room for waiters are kept from one request to the
// next, whatever the texts' lengths (a list's refill decodes hundreds of
// strings at once, and each asked about five times).
unsigned s_counted;
void Count(void*, const wchar_t*) { ++s_counted; }

TEST_F(DecodeTest, CachedStringsDecodeWithoutAskingTheHeapEachTime) {
    WriteFile(FILES_EN[0], EnglishFile0());
    WriteFile(FILES_EN[1], EnglishFile1());
    const std::wstring coded[] = {TextEncode(4), TextEncode(0), TextEncode(5), TextEncode(2), TextEncode(3)};
    for (const std::wstring& c : coded)
        TextDecode(c.c_str(), Collect, nullptr);
    ASSERT_TRUE(PumpResults(5));
    EXPECT_EQ(s_results[3].text, L"an apple");
    s_counted = 0;
    for (const std::wstring& c : coded)
        TextDecode(c.c_str(), Count, nullptr);  // the rooms grow to the longest
    const uint32_t before = MemGetRequestCount();
    for (int round = 0; round < 4; ++round)
        for (const std::wstring& c : coded)
            TextDecode(c.c_str(), Count, nullptr);
    EXPECT_EQ(s_counted, 25u) << "all at once, from the cache";
    EXPECT_LT(MemGetRequestCount() - before, 10u) << "fewer requests than decodes (20)";
}

TEST_F(DecodeTest, EncipheredRecordWithoutItsKeyIsEmpty) {
    // A key under which the enciphered data, read as plain text, holds a
    // control character (as almost every key does for a longer text).
    const std::wstring text = L"[the] [u]Gate of Vexholm, the old gate in the northern wall";
    uint64_t key = 0;
    std::string record;
    for (uint64_t k = 1; !key && k < 100000; ++k) {
        record = StringRecordEncipher(StringRecordPlain(text), k);
        for (size_t i = 6; i + 1 < record.size() && !key; i += 2) {
            uint16_t ch = (uint8_t)record[i] | ((uint8_t)record[i + 1] << 8);
            if (ch && ch < 32 && ch != 10)
                key = k;
        }
    }
    ASSERT_NE(key, 0u);
    WriteFile(FILES_EN[0], StringFileOf({StringRecordPlain(L"x"), record, StringRecordPlain(L"y"),
                                         StringRecordPlain(L"z")}));
    LogLines log;
    TextDecode(TextEncode(1), Collect, nullptr);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results[0].text, L"");
    std::vector<std::wstring> lines = log.Read();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(L"Invalid string:"), std::wstring::npos);

    // With the key it reads.
    s_results.clear();
    TArray<wchar_t> coded;
    AppendKeyed(&coded, 1, key);
    TextDecode(coded.Ptr(), Collect, nullptr);
    ASSERT_EQ(s_results.size(), 1u);
    EXPECT_EQ(s_results[0].text, L"Gate of Vexholm, the old gate in the northern wall");
}

TEST_F(DecodeTest, RecordDecoding) {
    struct Case {
        const char*    what;
        std::string    record;
        std::wstring   expected;
        bool           invalid;
    };
    std::string odd = StringRecord(0, 16, std::string("\x41\x00\x42", 3));
    const Case cases[] = {
        {"packed, width 6", StringRecordCodes({1, 8, 31, 32, 0}, 6, 0x0100), std::wstring(L"0s\n\x0100"), false},
        {"packed text", StringRecordPacked(L"Orla: 12 (stun)!", 7), L"Orla: 12 (stun)!", false},
        {"plain", StringRecordPlain(L"Hal\u00E9"), L"Hal\u00E9", false},
        // An odd plain length reads as packed 16-bit codes: one code, 0x0041, base 0 + 0x41 - 32.
        {"odd plain", odd, L"!", false},
        // Two 7-bit codes (base 0x40 + 1, base 0x40 + 126); the two set
        // padding bits left over never become a third character.
        {"padding", StringRecord(0x40, 7, std::string("\x21\xFF", 2)), L"A\u009E", false},
        {"tab", StringRecordPlain(L"a\tb"), L"", true},
        // base + code - 32 wrapping into the control words.
        {"wrapped", StringRecordCodes({32 + 3}, 8, 0xFFFE), L"", true},
        {"empty", StringRecord(0, 16, ""), L"", false},
    };
    for (const Case& c : cases) {
        LogLines log;
        TArray<uint8_t> decipher;
        TArray<wchar_t> text;
        TextRecordDecode((const uint8_t*)c.record.data(), 0, &decipher, &text);
        ASSERT_TRUE(text.Count()) << c.what;
        EXPECT_EQ(text.Last(), 0) << c.what;
        EXPECT_EQ(std::wstring(text.Ptr()), c.expected) << c.what;
        std::vector<std::wstring> lines = log.Read();
        EXPECT_EQ(!lines.empty() && lines[0].find(L"Invalid string:") != std::wstring::npos, c.invalid) << c.what;
    }
}

TEST_F(DecodeTest, ControlCharactersAreLoggedWordByWord) {
    WriteFile(FILES_EN[0], StringFileOf({StringRecordPlain(L"x"), StringRecordPlain(L"a\tbcdefghij"),
                                         StringRecordPlain(L"line\nbreak\x1F"), StringRecordPlain(L"ok\nline")}));
    LogLines log;
    TextDecode(TextEncode(1), Collect, nullptr);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results[0].text, L"");
    std::vector<std::wstring> lines = log.Read();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(L"Invalid string:"), std::wstring::npos);
    EXPECT_NE(lines[1].find(L"0061 0009 0062 0063 0064 0065 0066 0067 "), std::wstring::npos);
    EXPECT_NE(lines[2].find(L"0068 0069 006a "), std::wstring::npos);

    // Characters 11 to 31 pass the record and are caught on the display text;
    // a line feed is allowed.
    TextDecode(TextEncode(2), Collect, nullptr);
    TextDecode(TextEncode(3), Collect, nullptr);
    ASSERT_EQ(s_results.size(), 3u);
    EXPECT_EQ(s_results[1].text, L"");
    EXPECT_EQ(s_results[2].text, L"ok\nline");
}

TEST_F(DecodeTest, InnermostStringsLoadFirst) {
    // Id 7 ("%str1% and %str2%", file 1) holds id 2 (file 0) and id 9 (file 2).
    TextDecode(TextEncodeParams(7, TEXT_PARAM_CODED1, TextEncode(2), TEXT_PARAM_CODED1 + 1, TextEncode(9), 0), Collect,
               nullptr);
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{FILES_EN[0], FILES_EN[2]}));
    WriteFile(FILES_EN[0], EnglishFile0());
    WriteFile(FILES_EN[2], StringFileOf({StringRecordPlain(L"w"), StringRecordPlain(L"[an] [proper]Orla"),
                                         StringRecordPlain(L"y"), StringRecordPlain(L"z")}));
    ASSERT_TRUE(Pump([] { return s_downloads.size() == 3; }));
    EXPECT_EQ(s_downloads[2], FILES_EN[1]) << "the outer string only once both inner ones arrived";
    EXPECT_TRUE(s_results.empty());
    WriteFile(FILES_EN[1], EnglishFile1());
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results[0].text, L"an apple and Orla");
}

TEST_F(DecodeTest, SameIdTwiceResolvesBothOnFirstArrival) {
    WriteFile(FILES_EN[1], EnglishFile1());
    const wchar_t* coded = TextEncodeParams(7, TEXT_PARAM_CODED1, TextEncode(4), TEXT_PARAM_CODED1 + 1, TextEncode(4), 0);
    TextDecode(coded, Collect, nullptr);
    TextDecodeRequest* request = Decoder()->active.Head();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->pendingCount, 2u);
    EXPECT_EQ(Entry(4)->waiters.Count(), 2u);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results.size(), 1u);
    EXPECT_EQ(s_results[0].text, L"Kel and Kel");
}

TEST_F(DecodeTest, WaitersAreServedLastFirst) {
    // The file arrives once both wait on it: present from the start, its
    // read could complete between the two requests and serve the first alone.
    TextDecode(TextEncode(2), Collect, Param(1));
    TextDecode(TextEncode(2), Collect, Param(2));
    ASSERT_TRUE(Pump([] { return !s_downloads.empty(); }));
    WriteFile(FILES_EN[0], EnglishFile0());
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(s_results[0].param, (void*)2);
    EXPECT_EQ(s_results[1].param, (void*)1);
}

namespace {
int                s_cancelCalls;
TextDecodeRequest* s_startedInside;
void CancelSelf(void* param, const wchar_t*) {
    ++s_cancelCalls;
    TextDecodeCancel(CancelSelf, param);
    // A request freed too early would be handed out again here.
    s_startedInside = TextDecode(TextEncode(5), Collect, (void*)3);
}
}  // namespace

TEST_F(DecodeTest, Cancel) {
    TextDecode(TextEncode(2), Collect, Param(1));
    TextDecode(TextEncode(3), Collect, Param(1));
    TextDecode(TextEncode(2), Collect, Param(2));
    TextDecodeCancel(Collect, Param(99));  // matches nothing
    TextDecodeCancel(Collect, Param(1));   // both requests of the pair
    WriteFile(FILES_EN[0], EnglishFile0());
    ASSERT_TRUE(PumpResults(1));
    TextUpdate(1000);
    ASSERT_EQ(s_results.size(), 1u);
    EXPECT_EQ(s_results[0].param, (void*)2);
    // The cancelled ones finished when their strings arrived and are free again.
    EXPECT_EQ(Decoder()->active.Head(), nullptr);
    unsigned free = 0;
    for (TextDecodeRequest* r = Decoder()->free.Head(); r; r = Decoder()->free.Next(r))
        ++free;
    EXPECT_EQ(free, 3u);
}

TEST_F(DecodeTest, CancelInsideItsOwnCallbackReleasesOnce) {
    // The only request there is cancels itself and starts another from its
    // callback; were it freed there, the new decode would get it back and
    // lose it again when the callback returns.
    WriteFile(FILES_EN[0], EnglishFile0());
    s_cancelCalls = 0;
    s_startedInside = nullptr;
    TextDecodeRequest* first = TextDecode(TextEncode(2), CancelSelf, (void*)7);
    ASSERT_TRUE(Pump([] { return s_cancelCalls > 0; }));
    EXPECT_EQ(s_cancelCalls, 1);
    ASSERT_TRUE(s_startedInside);
    EXPECT_NE(s_startedInside, first);
    EXPECT_EQ(Decoder()->active.Head(), s_startedInside);
    EXPECT_EQ(Decoder()->active.Tail(), s_startedInside);
    EXPECT_EQ(Decoder()->free.Head(), first);
    EXPECT_EQ(Decoder()->free.Tail(), first);
    Param(3);
}

TEST_F(DecodeTest, IdsOutsideTheFilesDecodeAsIdZero) {
    WriteFile(FILES_EN[0], EnglishFile0());
    TextDecode(TextEncodeParams(1, TEXT_PARAM_CODED1, TextEncode(12), TEXT_PARAM_NUM1, 2u, 0), Collect, nullptr);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results[0].text, L"(none) found 2 arrows");
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{FILES_EN[0]}));

    // A language without files is refused; a context whose language has no
    // files decodes every string as empty text.
    LogLines log;
    EXPECT_FALSE(TextSetLanguage(12));
    EXPECT_EQ(TextGetLanguage(), 0u);
    EXPECT_EQ(log.Read().size(), 1u);
    EXPECT_TRUE(TextSetLanguage(3));
    EXPECT_EQ(TextGetLanguage(), 3u);
}

TEST(TextDecodeBare, ContextWithoutFilesGivesEmptyTexts) {
    PropContext* saved = PropContextGet();
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    std::vector<std::wstring> texts;
    TextDecode(TextEncodeParams(70000, TEXT_PARAM_STR1, L"Kel", 0), [](void* param, const wchar_t* text) {
        ((std::vector<std::wstring>*)param)->push_back(text);
    }, &texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L""}));
    PropContextSet(saved);
    PropContextDestroy(context);
}

TEST_F(DecodeTest, PollingAndTheDownloadHook) {
    TextDecode(TextEncode(9), Collect, nullptr);  // file 2, not in the archive
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{FILES_EN[2]})) << "examined at once, with 0 ms";

    // A failed download is asked for again at the next examination, which
    // comes when the file's time crosses a multiple of 32 ms, above 256 ms of 128.
    struct Step {
        uint32_t ms;
        bool     examined;
    };
    const Step steps[] = {
        {0, true}, {31, true},  {1, true},  {31, false}, {1, true},   {100, true},  {92, true},  // 0 .. 256
        {31, false}, {1, false}, {95, false}, {1, true}, {127, false}, {1, true},               // 287 .. 512
    };
    for (const Step& step : steps) {
        TextDownloadFailed(FILES_EN[2]);
        size_t before = s_downloads.size();
        TextUpdate(step.ms);
        EXPECT_EQ(s_downloads.size() > before, step.examined) << Cache()->files[0][2]->elapsed;
    }
    // Without a failure the download is asked for once, however often the file is examined.
    size_t asked = s_downloads.size();
    for (int i = 0; i < 40; ++i)
        TextUpdate(128);
    EXPECT_EQ(s_downloads.size(), asked);

    WriteFile(FILES_EN[2], StringFileOf({StringRecordPlain(L"a"), StringRecordPlain(L"b"), StringRecordPlain(L"c"),
                                         StringRecordPlain(L"d")}));
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results[0].text, L"b");
    EXPECT_EQ(s_downloads.size(), asked);
}

TEST_F(DecodeTest, EmptyRecordsAreKeptOnlyWhenWaitedFor) {
    WriteFile(FILES_EN[0], StringFileOf({StringRecordPlain(L""), StringRecordPlain(L"b"), StringRecordPlain(L"c"),
                                         StringRecordPlain(L"")}));
    TextDecode(TextEncode(3), Collect, nullptr);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(s_results[0].text, L"");
    EXPECT_FALSE(Entry(0));
    ASSERT_TRUE(Entry(3));
    EXPECT_TRUE(Entry(3)->record);
    EXPECT_TRUE(Entry(1));
}

TEST_F(DecodeTest, AnEmptyStringAskedForWhileItsFileIsDeliveredWaitsForTheNextRead) {
    // The read drops the empty record of id 3, nobody waiting for it; the
    // callback of id 0 then asks for it while the file is gone again.
    const std::string file = StringFileOf(
        {StringRecordPlain(L"a"), StringRecordPlain(L"b"), StringRecordPlain(L"c"), StringRecordPlain(L"")});
    WriteFile(FILES_EN[0], file);
    TextDecode(TextEncode(0), [](void* param, const wchar_t* text) {
        Collect(param, text);
        ArchiveDeleteFile(s_archive, FILES_EN[0]);
        TextDecode(TextEncode(3), Collect, (void*)3);
    }, nullptr);
    Param(3);
    ASSERT_TRUE(PumpResults(1));
    ASSERT_TRUE(Entry(3));
    EXPECT_FALSE(Entry(3)->record);
    EXPECT_EQ(Entry(3)->waiters.Count(), 1u);
    EXPECT_TRUE(Cache()->files[0][0]->pendingLink.IsLinked());

    WriteFile(FILES_EN[0], file);
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(s_results[0].text, L"a");
    EXPECT_EQ(s_results[1].param, (void*)3);
    EXPECT_EQ(s_results[1].text, L"");
}

TEST_F(DecodeTest, MalformedFilesDeliverNothing) {
    const std::string a = StringRecordPlain(L"a"), b = StringRecordPlain(L"b"), c = StringRecordPlain(L"c");
    std::string overrun = StringRecordPlain(L"d");
    overrun[0] = 20;  // 20 bytes claimed, 8 present
    struct Case {
        const char* what;
        std::string file;
        unsigned    badId;
    };
    const Case cases[] = {
        {"last record runs past the end", StringFileOf({a, b, c, overrun}), 3},
        {"last record missing", StringFileOf({a, b, c}), 3},
        {"width 0", StringFileOf({a, StringRecord(0, 0, "xy"), c, c}), 1},
        {"width 17", StringFileOf({a, StringRecord(0, 17, "xy"), c, c}), 1},
        {"total below 6", StringFileOf({a, b, std::string("\x04\x00\x00\x00\x10\x00", 6) + c, c}), 2},
        {"header cut", StringFileOf({a, b, c}) + std::string("\x08\x00", 2), 3},
    };
    for (const Case& c : cases) {
        TextContextDestroy(TextContextGet());
        PropContextSetSlot(PROP_SLOT_TEXT, nullptr);
        TextSetDownloadFunc(Download, PER_FILE);
        TextSetLanguageFiles(0, 3, FILES_EN);
        WriteFile(FILES_EN[0], c.file);
        s_results.clear();
        LogLines log;
        TextDecode(TextEncode(3), Collect, Param(1));
        ASSERT_TRUE(Pump([] { return !Cache()->files[0][0]->pendingLink.IsLinked(); })) << c.what;
        TextUpdate(1000);
        EXPECT_TRUE(s_results.empty()) << c.what;
        std::vector<std::wstring> lines = log.Read();
        wchar_t expected[128];
        StrPrintf(expected, 128, L"Invalid text string file data at language 0 string %u", c.badId);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find(expected), std::wstring::npos) << c.what;
        // Records before the bad one stay cached and serve later requests at once.
        TextDecode(TextEncode(0), Collect, Param(2));
        ASSERT_EQ(s_results.size(), 1u) << c.what;
        EXPECT_EQ(s_results[0].text, L"a");
        TextDecodeCancel(Collect, Param(1));
    }
}

TEST_F(DecodeTest, EvictionAfterAMinuteUnused) {
    WriteFile(FILES_EN[0], EnglishFile0());
    TextDecode(TextEncode(2), Collect, nullptr);
    ASSERT_TRUE(PumpResults(1));
    TextUpdate(1000);
    // Used now, at clock t: kept through t + 60,000, gone at the first step after.
    TextDecode(TextEncode(2), Collect, nullptr);
    ASSERT_EQ(s_results.size(), 2u);
    TextUpdate(60000);
    EXPECT_TRUE(Entry(2));
    TextUpdate(1);
    EXPECT_FALSE(Entry(2));
}

TEST_F(DecodeTest, EvictionTakes128EntriesPerStep) {
    // Language 5: 50 files of 4 strings, and a 51st that never arrives.
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 51; ++i) {
        ids.push_back(6000 + i);
        if (i < 50)
            WriteFile(6000 + i, StringFileOf({StringRecordPlain(L"a"), StringRecordPlain(L"b"),
                                              StringRecordPlain(L"c"), StringRecordPlain(L"d")}));
    }
    TextSetLanguageFiles(5, 51, ids.data());
    ASSERT_TRUE(TextSetLanguage(5));
    // The least recently used entry is still waited for: it is passed over.
    TextDecode(TextEncode(50 * PER_FILE), Collect, Param(1));
    for (uint32_t i = 0; i < 50; ++i)
        TextDecode(TextEncode(i * PER_FILE), Collect, nullptr);
    ASSERT_TRUE(PumpResults(50));
    EXPECT_EQ(Cache()->entryCount, 201u);
    TextUpdate(1000000);
    EXPECT_EQ(Cache()->entryCount, 73u);
    TextUpdate(0);
    EXPECT_EQ(Cache()->entryCount, 1u);
    EXPECT_TRUE(Entry(50 * PER_FILE, 5));
    for (uint32_t i = 0; i < 50; ++i)
        ArchiveDeleteFile(s_archive, 6000 + i);
}

namespace {

// The seeded run's bookkeeping: decodes of each parameter not yet called back.
std::map<uintptr_t, unsigned> s_outstanding;
RandomLcg                     s_random;
bool                          s_failed;

constexpr uintptr_t RUN_PARAMS = 8;

void RunCollect(void* param, const wchar_t* text) {
    uintptr_t p = (uintptr_t)param;
    if (!s_outstanding[p])
        s_failed = true;  // a call back nobody waits for
    else
        --s_outstanding[p];
    // Every fixture string decodes to a non-empty text.
    if (!*text)
        s_failed = true;
    // Parameters 4 and up cancel a pair from inside the callback (their own
    // one included), and some start a new decode.
    if (p >= 4) {
        uintptr_t victim = RandomLcgNext(&s_random) % RUN_PARAMS;
        TextDecodeCancel(RunCollect, (void*)victim);
        s_outstanding[victim] = 0;
        if (RandomLcgNext(&s_random) % 2) {
            ++s_outstanding[victim];
            TextDecode(TextEncode(RandomLcgNext(&s_random) % 6), RunCollect, (void*)victim);
        }
    }
}

}  // namespace

// Every request is active or free; the table holds only active, uncancelled
// requests; each active request's pending count equals the waiters naming it.
static void CheckLists(const char* when, unsigned step) {
    std::map<TextDecodeRequest*, unsigned> waiting;
    for (TextStringEntry* e = DecodeTestCache()->useList.Head(); e; e = DecodeTestCache()->useList.Next(e))
        for (const TextStringWaiter& w : e->waiters)
            ++waiting[w.request];
    TextDecoder* decoder = &TextContextGet()->decoder;
    std::map<TextDecodeRequest*, int> where;
    for (TextDecodeRequest* r = decoder->active.Head(); r; r = decoder->active.Next(r)) {
        where[r] = 1;
        EXPECT_EQ(r->pendingCount, waiting[r]) << when << " " << step;
    }
    for (TextDecodeRequest* r = decoder->free.Head(); r; r = decoder->free.Next(r)) {
        EXPECT_EQ(where.count(r), 0u) << when << " " << step;
        EXPECT_EQ(r->pendingCount, 0u) << when << " " << step;
        EXPECT_EQ(waiting.count(r), 0u) << when << " " << step;
        where[r] = 2;
    }
    for (TextDecodeRequest* r = decoder->table.Head(); r; r = decoder->table.Next(r)) {
        EXPECT_EQ(where[r], 1) << when << " " << step;
        EXPECT_TRUE(r->resultFunc) << when << " " << step;
    }
}

TEST_F(DecodeTest, SeededRunKeepsEveryListConsistent) {
    s_outstanding.clear();
    s_failed = false;
    RandomLcgSeed(&s_random, 20261214);
    const std::string files[3] = {
        EnglishFile0(), EnglishFile1(),
        StringFileOf({StringRecordPlain(L"w"), StringRecordPlain(L"[an] [proper]Orla"), StringRecordPlain(L"y"),
                      StringRecordPlain(L"%str1%!")}),
    };
    bool written[3] = {};
    for (unsigned step = 0; step < 10000; ++step) {
        uint32_t roll = RandomLcgNext(&s_random) % 100;
        uintptr_t param = RandomLcgNext(&s_random) % RUN_PARAMS;
        // Any id but the enciphered 6 (ids 12 and 13 lie outside the files).
        auto id = [] {
            TextId id = RandomLcgNext(&s_random) % 14;
            return id == 6 ? 5 : id;
        };
        if (roll < 45) {
            const wchar_t* coded;
            switch (RandomLcgNext(&s_random) % 3) {
            case 0: coded = TextEncode(id()); break;
            case 1: coded = TextEncodeParams(7, TEXT_PARAM_CODED1, TextEncode(id()), TEXT_PARAM_CODED1 + 1,
                                             TextEncode(id()), 0); break;
            default: coded = TextEncodeParams(11, TEXT_PARAM_CODED1, TextEncode(id()), TEXT_PARAM_NUM1, step, 0); break;
            }
            ++s_outstanding[param];
            TextDecode(coded, RunCollect, (void*)param);
        } else if (roll < 60) {
            TextDecodeCancel(RunCollect, (void*)param);
            s_outstanding[param] = 0;
        } else if (roll < 62) {
            unsigned f = RandomLcgNext(&s_random) % 3;
            if (!written[f]) {
                WriteFile(FILES_EN[f], files[f]);
                written[f] = true;
            }
        } else if (roll < 63) {
            TextUpdate(61000);
        } else {
            TextUpdate(RandomLcgNext(&s_random) % 200);
        }
        if (step % 97 == 0)
            CheckLists("during", step);
        TextBufferRecycle();
        ASSERT_FALSE(s_failed) << step;
    }
    for (unsigned f = 0; f < 3; ++f)
        if (!written[f])
            WriteFile(FILES_EN[f], files[f]);
    ASSERT_TRUE(Pump([] { return !Decoder()->active.Head(); }));
    CheckLists("end", 0);
    EXPECT_FALSE(s_failed);
    for (auto& [param, count] : s_outstanding)
        EXPECT_EQ(count, 0u) << param;
}
