// Companions of downloaded code: a signed head and its signature.  The input
// is a modulus (256 big-endian bytes), the file id and least version asked
// for (two little-endian words), then up to 272 bytes of companion and the
// signed file's bytes.  A head that reads back must write back the same; an
// accepted companion must name the file asked for at the version asked for
// or a later one, and cover exactly these bytes.
#include "base/rtl/err.h"
#include "net/file/fcpacket.h"
#include "net/file/fcsign.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FCSIGN_BYTES + 8 || size > (1u << 16))
        return 0;
    const uint8_t* modulus    = data;
    uint32_t       fileId     = FcReadU32(data + FCSIGN_BYTES);
    uint32_t       minVersion = FcReadU32(data + FCSIGN_BYTES + 4);
    const uint8_t* companion  = data + FCSIGN_BYTES + 8;
    uint32_t       rest       = (uint32_t)(size - FCSIGN_BYTES - 8);
    uint32_t       companionBytes = rest < FCSIGN_COMPANION_BYTES ? rest : FCSIGN_COMPANION_BYTES;
    const uint8_t* file       = companion + companionBytes;
    uint32_t       fileBytes  = rest - companionBytes;

    FcSignHead head;
    if (FcSignHeadRead(companion, companionBytes, &head)) {
        uint8_t again[FCSIGN_HEAD_BYTES];
        FcSignHeadWrite(head, again);
        ASSERT(!memcmp(again, companion, FCSIGN_HEAD_BYTES));
    }
    FcSignHead   signedAs;
    FcSignResult result =
        FcSignCheckWith(modulus, file, fileBytes, companion, companionBytes, fileId, minVersion, &signedAs);
    ASSERT(result <= FCSIGN_OLDER);
    if (result == FCSIGN_OK)
        ASSERT(signedAs.fileId == fileId && signedAs.version >= minVersion && signedAs.bytes == fileBytes);
    if (result == FCSIGN_MALFORMED)
        ASSERT(!FcSignHeadRead(companion, companionBytes, &head));
    ASSERT(FcSignResultText(result));
    return 0;
}
