// Account and character preference blocks as the servers send them.  The
// first byte's low bit chooses the location (0 account, 1 character), the
// rest is the block.  Each input starts from the defaults; after applying,
// every string must be terminated within its cap, and the account block
// built from what was applied must fit the login layer's limit.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vx/pref/preflocal.h"

#include <stdint.h>
#include <string.h>

// A mapping whose stored values differ from the client's, so the stored
// values go through it both ways.
static const PrefValueMapping s_mapping[] = {{0, 9}, {1, 0}, {2, 0xFFFFFFFF}};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 16)
        return 0;
    static bool s_ready;
    if (!s_ready) {
        PrefInitialize();
        PrefSetValueMapping(PREF_VALUE_SKILL_LIST_SORT_METHOD, s_mapping, 3);
        s_ready = true;
    }
    PrefResetAccount();

    // The block in its own exactly sized allocation, so a read past it is an overrun.
    uint32_t bytes = (uint32_t)(size - 1);
    uint8_t* block = bytes ? new uint8_t[bytes] : nullptr;
    if (bytes)
        memcpy(block, data + 1, bytes);
    if (data[0] & 1)
        PrefSetCharacterData(bytes, block);
    else
        PrefSetAccountData(bytes, block);
    delete[] block;

    for (unsigned i = 0; i < PREF_STRINGS; ++i)
        ASSERT_TEXT(StrLen(PrefGetString(i)) <= PREF_STRING_MAX_CHARS, "strings stay within their cap");
    TArray<uint8_t> rebuilt;
    PrefBuildData(PREF_LOCATION_ACCT, &rebuilt);
    ASSERT_TEXT(rebuilt.Count() <= PREF_DATA_MAX_BYTES, "the account block fits the login limit");
    PrefBuildData(PREF_LOCATION_CHAR, &rebuilt);
    return 0;
}
