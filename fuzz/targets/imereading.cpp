// Private reading data of legacy IMEs from arbitrary bytes.  Byte 0 picks the
// IME id (its low bits) and the Windows 95 family (bit 7), byte 1 is the low
// half of the file version, bytes 2-3 the private block's size; the block
// follows, and what remains is the IME's memory from address 0x10000000.
// Every read must stay inside the block or that memory, and the reading must
// be terminated, at most 255 characters, with an error index inside it.
#include "base/os/win32/osimeread.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint32_t BASE = 0x10000000;
const uint32_t IDS[] = {0x04010804, 0x04020404, 0x04030404, 0x04040404, 0x04020804, 0x05000404,
                        0x05010404, 0x05020404, 0x05030804, 0x06000804, 0x06000404, 0};

struct Memory {
    const uint8_t* bytes;
    size_t size;
};

bool Read(uint32_t address, void* out, size_t bytes, void* user) {
    const Memory* memory = (const Memory*)user;
    if (address < BASE || (uint64_t)address - BASE + bytes > memory->size)
        return false;
    memcpy(out, memory->bytes + (address - BASE), bytes);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    static bool s_leadBytes[256];
    for (int b = 0x81; b <= 0xFE; ++b)
        s_leadBytes[b] = true;
    size_t blockBytes = data[2] | (size_t)data[3] << 8;
    if (blockBytes > size - 4)
        blockBytes = size - 4;
    // Exact copies, so a read past either is an overrun.
    uint8_t* block = (uint8_t*)malloc(blockBytes ? blockBytes : 1);
    memcpy(block, data + 4, blockBytes);
    Memory memory = {nullptr, size - 4 - blockBytes};
    uint8_t* image = (uint8_t*)malloc(memory.size ? memory.size : 1);
    memcpy(image, data + 4 + blockBytes, memory.size);
    memory.bytes = image;

    const ImeReadingSource source = {IDS[(data[0] & 0x7F) % (sizeof(IDS) / sizeof(IDS[0]))], data[1],
                                     (data[0] & 0x80) != 0, 950, s_leadBytes, Read, &memory};
    ImeReading reading;
    memset(&reading, 0xAB, sizeof(reading));
    const bool read = ImeParsePrivateReading(source, block, blockBytes, &reading);
    ASSERT_TEXT(reading.length <= IME_MAX_READING, "reading within its buffer");
    ASSERT_TEXT(reading.text[reading.length] == 0, "reading terminated");
    ASSERT_TEXT(reading.error == -1 || (reading.error >= 0 && (unsigned)reading.error < reading.length),
                "error index inside the reading");
    ASSERT_TEXT(read || reading.length == 0, "a refused reading is empty");
    free(block);
    free(image);
    return 0;
}
