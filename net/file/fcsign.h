// Authenticity of downloaded files that run as code (the program file and
// the login portal library): each travels with a companion file, a signed
// head followed by its signature, RSA-2048 with SHA-256 (PKCS #1 v1.5) over
// the head and then the file's bytes, checked against the public key built
// into the program.  The head names the file id the bytes were signed for
// and their version, so a signed file is never taken under another id and
// an older signed file never replaces a newer one.  Nothing such a file
// holds is written out or loaded before its companion is checked.
//
// The companion of file id F under base id B is file id F | FCSIGN_ID_BIT
// under base id B | FCSIGN_ID_BIT: the 16-byte head (little-endian words:
// FCSIGN_MAGIC, file id, version, the file's size) and the signature's 256
// big-endian bytes.
#pragma once

#include <stdint.h>

constexpr unsigned FCSIGN_BYTES           = 256;
constexpr unsigned FCSIGN_HEAD_BYTES      = 16;
constexpr unsigned FCSIGN_COMPANION_BYTES = FCSIGN_HEAD_BYTES + FCSIGN_BYTES;
constexpr uint32_t FCSIGN_ID_BIT          = 0x40000000;
constexpr uint32_t FCSIGN_MAGIC           = 0x31535856;  // "VXS1"

// The companion id of a file or base id.
inline uint32_t FcSignCompanion(uint32_t id) { return id | FCSIGN_ID_BIT; }

struct FcSignHead {
    uint32_t fileId;   // the file the bytes were signed for
    uint32_t version;  // a program file's build, a portal library's release
    uint32_t bytes;    // the signed file's size
};

// False unless the companion has the companion's size and magic.
bool FcSignHeadRead(const void* companion, uint32_t companionBytes, FcSignHead* head);
void FcSignHeadWrite(const FcSignHead& head, uint8_t out[FCSIGN_HEAD_BYTES]);

enum FcSignResult : unsigned {
    FCSIGN_OK = 0,
    FCSIGN_MALFORMED,   // no companion, or not one
    FCSIGN_MISMATCH,    // not signed by the key over this head and these bytes
    FCSIGN_OTHER_FILE,  // signed for another file id
    FCSIGN_OLDER,       // signed, but older than the least version taken
};
// The log text of a result ("its signature does not match" and the like).
const char* FcSignResultText(FcSignResult result);

// Checks data against its companion: signed by the built-in key, for fileId,
// of at least minVersion.  *head (optional) gets the head whenever the
// signature matches.
FcSignResult FcSignCheck(const void* data, uint32_t bytes, const void* companion, uint32_t companionBytes,
                         uint32_t fileId, uint32_t minVersion, FcSignHead* head);
// The same against another modulus (256 big-endian bytes); tests and fuzzing.
FcSignResult FcSignCheckWith(const uint8_t* modulus, const void* data, uint32_t bytes, const void* companion,
                             uint32_t companionBytes, uint32_t fileId, uint32_t minVersion, FcSignHead* head);
// The encoded message a signature of this head and these bytes must open to
// (256 bytes, big-endian): 00 01 FF... 00, the SHA-256 DigestInfo and the
// digest of the head followed by the bytes.
void FcSignEncode(const uint8_t head[FCSIGN_HEAD_BYTES], const void* data, uint32_t bytes,
                  uint8_t out[FCSIGN_BYTES]);
