// String files from outside: the input is one string file of 8 records.  The
// cache reads it through the file layer as file 0 of language 0 and every
// id is decoded: alone, keyed with a fixed key, and with ids 1 and 2 nested
// into id 0's placeholders.  No record may make the cache, the decoder, the
// parser or the fix-ups read outside their data or assert; a file that is
// not valid leaves the request made before the read waiting, one that is
// serves every request.
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/err.h"
#include "engine/text/textctx.h"
#include "engine/text/textdecode.h"
#include "fuzz/host/hostfile.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

constexpr uint32_t STRINGS = 8;
constexpr uint32_t FILE_ID = 4242;
constexpr size_t   MAX_BYTES = 1 << 16;

static unsigned s_delivered;

static void Delivered(void*, const wchar_t* text) {
    ++s_delivered;
    ASSERT_TEXT(text, "a text is delivered");
    for (const wchar_t* ch = text; *ch; ++ch)
        ASSERT_TEXT(*ch >= 32 || *ch == L'\n', "display texts hold no control characters");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > MAX_BYTES)
        return 0;
    wchar_t path[3];
    FileIdToPath(FILE_ID, path);
    HostFileSet(path, bytes, size);

    TextSetDownloadFunc(nullptr, STRINGS);
    const uint32_t files[1] = {FILE_ID};
    TextSetLanguageFiles(0, 1, files);
    unsigned requests = 0;
    s_delivered = 0;
    for (TextId id = 0; id < STRINGS + 2; ++id) {  // the last two lie outside the file
        TextDecode(TextEncode(id), Delivered, nullptr);
        TArray<wchar_t> keyed;
        CodedAppendNumber(&keyed, id);
        CodedAppendKey(&keyed, 0x0F1E2D3C4B5A6978ull);
        keyed.Add(TERM_FINAL);
        TextDecode(keyed.Ptr(), Delivered, nullptr);
        requests += 2;
    }
    TextDecode(TextEncodeParams(0, TEXT_PARAM_CODED1, TextEncode(1), TEXT_PARAM_CODED1 + 1, TextEncode(2),
                                TEXT_PARAM_NUM1, 12345u, TEXT_PARAM_STR1, L"[x]", 0),
               Delivered, nullptr);
    ++requests;
    TextUpdate(32);
    // The first request came before the read: it waits for good when the
    // file is refused (later ones may be served by the records before the
    // bad one).
    bool valid = TextCacheParse(bytes, (uint32_t)size, 0, STRINGS, [](TextId, const TextStringHeader*) {}) == STRINGS;
    ASSERT_TEXT(valid ? s_delivered == requests : s_delivered < requests, "a valid file serves every request");

    // Whatever waits is cancelled; the context goes with its cache.
    TextDecodeCancel(Delivered, nullptr);
    TextUpdate(1000000);
    TextBufferRecycle();
    TextContext* context = TextContextGet();
    PropContextSetSlot(PROP_SLOT_TEXT, nullptr);
    TextContextDestroy(context);
    HostFileRemoveAll();
    return 0;
}
