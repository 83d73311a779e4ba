// Authenticity of downloaded files that run as code (the program file and
// the login portal library): each travels with a detached signature,
// RSA-2048 with SHA-256 (PKCS #1 v1.5), checked against the public key built
// into the program.  Nothing such a file holds is written out or loaded
// before its signature is checked.
//
// The signature is a file of its own in the same download set: the
// signature of file id F under base id B is file id F | FCSIGN_ID_BIT under
// base id B | FCSIGN_ID_BIT, 256 bytes, the signature's big-endian bytes.
#pragma once

#include <stdint.h>

constexpr unsigned FCSIGN_BYTES  = 256;
constexpr uint32_t FCSIGN_ID_BIT = 0x40000000;

// The companion id of a file or base id.
inline uint32_t FcSignCompanion(uint32_t id) { return id | FCSIGN_ID_BIT; }

// True only for a signature by the built-in key over exactly these bytes.
bool FcSignVerify(const void* data, uint32_t bytes, const void* signature, uint32_t signatureBytes);
// The same against another modulus (256 big-endian bytes); tests only.
bool FcSignVerifyWith(const uint8_t* modulus, const void* data, uint32_t bytes, const void* signature,
                      uint32_t signatureBytes);
// The encoded message a signature of these bytes must open to (256 bytes,
// big-endian): 00 01 FF... 00, the SHA-256 DigestInfo and the digest.
void FcSignEncode(const void* data, uint32_t bytes, uint8_t out[FCSIGN_BYTES]);
