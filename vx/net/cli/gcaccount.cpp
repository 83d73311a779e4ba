#include "vx/net/cli/gcaccount.h"

#include "base/os/win32/exe/errdump/err.h"

#include <string.h>

static TArray<uint8_t> s_authData;
static bool            s_authDataKept;

int GcGetHomeTerritory() { return -1; }

int GcSetAuthData(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    ASSERT(bytes <= GC_AUTH_DATA_MAX_BYTES);
    if (bytes > GC_AUTH_DATA_MAX_BYTES || (!data && bytes))
        return 0;
    if (s_authDataKept && s_authData.Count() == bytes && (!bytes || !memcmp(s_authData.Ptr(), data, bytes)))
        return 1;
    s_authData.Assign((const uint8_t*)data, bytes);
    s_authDataKept = true;
    return 1;
}

bool GcGetAuthData(TArray<uint8_t>* out) {
    ASSERT(out);
    if (!out || !s_authDataKept)
        return false;
    *out = s_authData;
    return true;
}
