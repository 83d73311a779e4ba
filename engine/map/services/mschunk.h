// Sub-chunks: tagged sections inside one map chunk's payload.  In the raw
// and bloated stages a section is a tag byte and a 32-bit little-endian byte
// count; in the stripped stage it is the tag byte alone and the payload's own
// content tells its length.  Components end a sequence with tag 255.
//
// Readers take a cursor into the payload and its end; they return false
// (cursor unchanged) rather than read past the end, and callers treat false
// as a corrupt payload.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t MS_CHUNK_TAG_END = 255;

// True when the header fits, carries `tag` and, outside the stripped stage,
// its payload fits before `end`; *bytes then gets the payload's size.  In the
// stripped stage `bytes` must be null.
bool MsChunkReadHeader(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* bytes);
bool MsChunkReadAny(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* bytes);
// Skips header and payload (not in the stripped stage).
bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end);
// Appends a header; outside the stripped stage *sizePos (when given) gets the
// offset of the byte-count word for MsChunkWriteSize.
void MsChunkWriteHeader(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t* sizePos, TArray<uint8_t>* out);
// Stores the number of bytes appended after the size word (not in the
// stripped stage).
void MsChunkWriteSize(uint32_t stage, uint32_t sizePos, TArray<uint8_t>* out);
// Appends one raw- or bloated-stage section of any tag unchanged.
bool MsChunkCopy(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* out);
