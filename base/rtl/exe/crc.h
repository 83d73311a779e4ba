// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Continues `crc` over the bytes: the CRC of A then B is the CRC of B
// continued from the CRC of A; start from 0.  No bytes give `crc` back.
uint32_t CrcCompute(uint32_t crc, const void* bytes, size_t count);
