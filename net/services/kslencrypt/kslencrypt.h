// Credential encryption: two texts as one RSAES-OAEP block (PKCS #1 v2, SHA-1,
// MGF1 with SHA-1, empty label) under the server's 2048-bit public key, so
// that only the holder of its private key can read them.
#pragma once

#include <stdint.h>

constexpr unsigned KSL_BLOCK_BYTES    = 256;  // k, the modulus length
constexpr unsigned KSL_HASH_BYTES     = 20;
constexpr unsigned KSL_MAX_TEXT_BYTES = KSL_BLOCK_BYTES - 2 * KSL_HASH_BYTES - 2;  // 214

// The UTF-8 bytes of "first:second", the message that is encrypted.
unsigned KslTextBytes(const wchar_t* first, const wchar_t* second);
// Whether KslEncrypt takes the two texts; check before calling it.
bool KslTextsFit(const wchar_t* first, const wchar_t* second);

// Writes the block, big-endian, to dst and returns its size, 256.  dst must
// hold 256 bytes and the texts must fit (both are assertions).  Each call
// draws a fresh seed, so equal texts give different blocks.
unsigned KslEncrypt(unsigned dstBytes, void* dst, const wchar_t* first, const wchar_t* second);

// XORs MGF1-SHA-1 of the seed over targetBytes bytes of target.
void KslMgf1(const void* seed, unsigned seedBytes, void* target, unsigned targetBytes);
