// Manifest bytes (one phase) from arbitrary bytes.  Decoding appends to what
// the list holds; a refused buffer leaves it as it was; a decoded one gives
// one id for the header and at most one per following byte, each an id the
// download client takes (the list goes to it as it is).
#include "base/rtl/err.h"
#include "vx/download/download.h"
#include "vx/mission/mscliman.h"

#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    TArray<uint32_t> ids;
    ids.Add(0x5EED);
    bool ok = MissionManifestDecode(data, (uint32_t)size, &ids);
    ASSERT_TEXT(ids[0] == 0x5EED, "decoding appends");
    if (!ok) {
        ASSERT_TEXT(ids.Count() == 1, "a refused buffer appends nothing");
        return 0;
    }
    ASSERT_TEXT(size < 6 ? ids.Count() == 1 : ids.Count() <= 1 + size - 5, "at most one id a byte");
    ASSERT_TEXT(ids.Count() == 1 || (data[0] | data[1]), "count 0 gives no ids");
    ASSERT_TEXT(DownloadRequestIsSound(ids.Count() - 1, ids.Ptr() + 1, 0), "DownloadRequestIsSound(ids)");
    return 0;
}
