// String files and decoding: parsing and storing a 1,024-record file, packed
// and enciphered record decoding, the latency of a decode whose strings are
// cached, and the frame step with 10,000 cached entries.
#include "base/rtl/prop.h"
#include "engine/text/textctx.h"
#include "engine/text/textdecode.h"
#include "tests/text/stringwriter.h"

#include "bench/benchtime.h"

#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Times the stages a string goes through: a whole file parsed into the cache, one record decoded,
// a cached string decoded with its parameters, and the cache's frame step. The record test builds
// its own longer text; the other stages use the file from FileOf1024. Storing is timed in
// throwaway contexts, but the last three figures depend on order, since the ten stores must come
// before the cached decodes and the updates. s_sink takes in results so the timed work stays
// observable.
static uintptr_t s_sink;

// A file of 1,024 records of 20 to 60 characters, plain and packed in turn.
static std::string FileOf1024() {
    std::vector<std::string> records;
    for (unsigned i = 0; i < 1024; ++i) {
        // The template is 40 characters long, so resizing cuts or pads it: i = 0 leaves 20
        // characters, i = 40 gives 60, the last 20 of them x.
        std::wstring text = L"%str1% found %num1% arrow[s] at the gate";
        text.resize(20 + i % 41, L'x');
        records.push_back(i % 2 ? StringRecordPacked(text, 7) : StringRecordPlain(text));
    }
    return StringFileOf(records);
}

static void OnText(void*, const wchar_t* text) { s_sink += text[0]; }

int main() {
    TextContextGet();
    const std::string file = FileOf1024();

    // Parse and store into an empty cache each time (context made and freed untimed).
    double store = 0;
    unsigned rounds = 0;
    Clock::time_point begin = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - begin).count() < 0.5) {
        PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContext* saved = PropContextGet();
        PropContextSet(context);
        TextContext* text = TextContextGet();
        Clock::time_point start = Clock::now();
        s_sink += TextCacheStore(&text->cache, 0, 0, 1024, (const uint8_t*)file.data(), (uint32_t)file.size());
        store += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
        // The saved context is put back first, so the one destroyed is no longer current.
        PropContextSet(saved);
        PropContextDestroy(context);
    }
    printf("Parse and store a 1,024-record file (%zu bytes)   %8.1f us   (goal <= 1000 us)\n", file.size(),
           store / rounds * 1e6);

    // Record decoding: 4 KB of character data.
    std::wstring long_text;
    for (unsigned i = 0; long_text.size() < 2048; ++i)
        long_text += L"Orla found 12 arrows (stun) ";
    // The 28-character phrase overshoots to 2072 on its 74th copy; the cut to 2048 gives 4 KB at
    // two bytes each.
    long_text.resize(2048);
    const std::string packed = StringRecordPacked(long_text, 7);
    const std::string plain = StringRecordPlain(long_text);
    const std::string enciphered = StringRecordEncipher(plain, 0x1122334455667788ull);
    TArray<uint8_t> decipher;
    TArray<wchar_t> decoded;
    struct Kind {
        const char*        name;
        const std::string* record;
        uint64_t           key;
    };
    const Kind kinds[] = {{"plain", &plain, 0}, {"packed (7 bits)", &packed, 0}, {"enciphered", &enciphered, 0x1122334455667788ull}};
    for (const Kind& kind : kinds) {
        double seconds = BenchSecondsPerCall([&](unsigned) {
            TextRecordDecode((const uint8_t*)kind.record->data(), kind.key, &decipher, &decoded);
            s_sink += decoded.Count();
        });
        // The rate counts record bytes, not characters: 2048 characters at 7 bits take about 1792
        // bytes against 4096 plain, so equal decode times would show the packed record at under
        // half the rate.
        printf("Record decoding, %-16s %5zu bytes  %8.1f MB/s\n", kind.name, kind.record->size(),
               kind.record->size() / seconds / (1024.0 * 1024.0));
    }

    // 10,000 cached entries of language 0 (10 files of 1,024 strings).
    const uint32_t ids[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    TextSetDownloadFunc(nullptr, 1024);
    TextSetLanguageFiles(0, 10, ids);
    TextCache* cache = &TextContextGet()->cache;
    // The ten stores cover ids 0 to 10,239, which takes in the ids requested below: 1 to 9,999 for
    // the outer string, 0 to 9,999 for the nested one.
    for (uint32_t f = 0; f < 10; ++f)
        TextCacheStore(cache, 0, f * 1024, f * 1024 + 1024, (const uint8_t*)file.data(), (uint32_t)file.size());
    printf("Cached entries: %u\n", cache->entryCount);

    double cached = BenchSecondsPerCall([&](unsigned i) {
        TextDecode(TextEncodeParams(1 + (i % 9999), TEXT_PARAM_STR1, L"Kel", TEXT_PARAM_NUM1, i, 0), OnText, nullptr);
        if (!(i % 64))
            TextBufferRecycle();
    });
    printf("Cached decode (id, text, number) per request  %8.2f us   (goal <= 10 us)\n", cached * 1e6);
    double nested = BenchSecondsPerCall([&](unsigned i) {
        TextDecode(TextEncodeParams(1 + (i % 9999), TEXT_PARAM_CODED1, TextEncode(i % 10000), 0), OnText, nullptr);
        if (!(i % 64))
            TextBufferRecycle();
    });
    printf("Cached decode, one nested string, per request %8.2f us\n", nested * 1e6);

    // 3,000 frames of 16 ms: 48 s, so no entry is old enough to go yet.
    Clock::time_point start = Clock::now();
    for (unsigned i = 0; i < 3000; ++i)
        TextUpdate(16);
    double update = std::chrono::duration<double>(Clock::now() - start).count() / 3000;
    // entryCount is read again here, so a drop from the count printed earlier would show that the
    // updates removed entries.
    printf("TextUpdate per frame, %u cached entries     %8.2f us   (goal <= 50 us)\n", cache->entryCount, update * 1e6);
    printf("(%u)\n", (unsigned)(s_sink & 1));
    return 0;
}
