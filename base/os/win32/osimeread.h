// Readings of legacy Chinese IMEs without a reading function of their own:
// they keep the reading in the private data of the input context, in a layout
// of 32-bit programs that holds 32-bit addresses of the IME's own memory.
// The private block is read only inside its size; every other read goes
// through a reader that refuses what cannot be read.  No platform header
// here: the native fuzz build compiles the parser too.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr unsigned IME_MAX_READING = 255;  // characters of a reading

// Copies `bytes` at `address` of the IME's memory; false when any of it
// cannot be read.
typedef bool (*ImeMemoryReader)(uint32_t address, void* out, size_t bytes, void* user);

struct ImeReadingSource {
    uint32_t id;               // the IME id: version major, minor, language
    uint32_t versionLow;       // low half of the IME file's version
    bool win95;                // the Windows 95 family lays one IME out differently
    unsigned codePage;         // of double-byte readings
    const bool* leadBytes;     // 256 entries: lead bytes of the code page
    ImeMemoryReader read;
    void* user;
};

struct ImeReading {
    unsigned length;           // characters in text
    int32_t error;             // index of the first character at or after the error position, or -1
    wchar_t text[IME_MAX_READING + 1];
};

// Whether the private data of `id` is understood.
bool ImeHasPrivateReading(uint32_t id);

// Reads the reading from the private block `data` of `bytes` bytes.  False,
// with an empty reading, for an id whose data is not understood, a block too
// small for the layout, or an address that cannot be read; a longer reading
// is cut at IME_MAX_READING characters.
bool ImeParsePrivateReading(const ImeReadingSource& source, const void* data, size_t bytes, ImeReading* reading);
