// On-disk layout of the data archive.  Every multi-byte field is
// little-endian, as are the targets, so the records are read in place.
//
//   header (32 bytes at 0) -> master file table (MFT, 24-byte entries)
//   MFT entry 2 -> directory of (file id, first-stream MFT index) slots
//   each stream: one contiguous, block-aligned span with its own CRC-32
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t FILE_ID_UNUSED = 0;

// Header flags.
enum : uint32_t {
    FLAG_MODIFICATION_IN_PROGRESS = 1u << 0,  // the last run ended while dirty
    FLAG_REPAIR_NEEDED            = 1u << 1,  // a stream failed its check: verify all at next open
};

struct ArchiveHeader {
    uint8_t  signature[4];  // 0x32 + program id, 'Z', 'Y', 0x1A
    uint32_t headerBytes;   // >= 32
    uint32_t blockSize;     // power of two, 1..65536
    uint32_t headerCrc;     // CRC of bytes 0..11
    uint64_t mftOffset;     // the committed MFT
    uint32_t mftBytes;
    uint32_t flags;
};
static_assert(sizeof(ArchiveHeader) == 32, "header layout");
static_assert(offsetof(ArchiveHeader, mftOffset) == 16, "header layout");

// Bytes 0..15 are written once; every later header write is this part.
constexpr uint32_t ARCHIVE_HEADER_BYTES = 32;
constexpr uint32_t ARCHIVE_HEADER_LIVE_OFFSET = 16;
constexpr uint32_t ARCHIVE_HEADER_LIVE_BYTES = 16;
constexpr uint32_t ARCHIVE_NEW_BLOCK_SIZE = 512;
constexpr uint32_t ARCHIVE_MAX_BLOCK_SIZE = 65536;

// MFT entry flags.
enum : uint8_t {
    FLAG_ENTRY_USED  = 1u << 0,
    FLAG_FIRST_STREAM = 1u << 1,
};

struct MftEntry {
    uint64_t offset;      // alloc.offset
    uint32_t size;        // alloc.size
    uint16_t extraBytes;  // trailer length at the end of the stored bytes
    uint8_t  flags;       // alloc.flags
    uint8_t  stream;      // alloc.stream
    uint32_t nextStream;  // alloc.nextStream: next entry of the file, 0 = end
    uint32_t crc;         // CRC of the stored bytes (0 when empty)
};
static_assert(sizeof(MftEntry) == 24, "MFT entry layout");
static_assert(offsetof(MftEntry, extraBytes) == 12, "MFT entry layout");
static_assert(offsetof(MftEntry, nextStream) == 16, "MFT entry layout");

// Entry 0 of every MFT.
struct MftDescriptor {
    uint8_t  signature[4];  // 'M', 'f', 't', 0x1A
    uint32_t generation;    // +1 per write-back, 0xFFFFFFFF wraps to 1
    uint32_t zero1;
    uint32_t entryCount;
    uint32_t zero2[2];
};
static_assert(sizeof(MftDescriptor) == 24, "MFT descriptor layout");

constexpr uint32_t MFT_SIGNATURE = 0x1A74664D;  // "Mft" 0x1A read as a word
constexpr uint32_t MFT_ENTRY_BYTES = 24;

enum : uint32_t {
    INDEX_DESCRIPTOR = 0,
    INDEX_HEADER     = 1,
    INDEX_DIRECTORY  = 2,
    INDEX_MFT        = 3,
    INDEX_FIRST_FILE = 16,
};
constexpr uint32_t MFT_MIN_BYTES = INDEX_FIRST_FILE * MFT_ENTRY_BYTES;  // 384

struct DirectoryRecord {
    uint32_t fileId;    // FILE_ID_UNUSED: free slot
    uint32_t mftIndex;  // first-stream entry of the file's contents
};
static_assert(sizeof(DirectoryRecord) == 8, "directory layout");

// Stream trailer: records of {u16 bytes, u16 type, payload}; bit 15 of the
// type marks a record a reader must understand.
constexpr uint16_t TRAILER_UNCOMPRESSED_SIZE = 0x8001;
constexpr uint16_t TRAILER_MANDATORY = 0x8000;
constexpr uint32_t TRAILER_UNCOMPRESSED_SIZE_BYTES = 8;

// The header signature of this program's archives.
void ArchiveMakeSignature(uint8_t signature[4]);
