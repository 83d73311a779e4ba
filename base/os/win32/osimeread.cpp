// Private reading data of legacy Chinese IMEs.  Everything here comes from an
// input method: the block is read only inside its size, addresses only
// through the reader, and lengths are capped before anything is copied.
#include "base/os/win32/osimeread.h"

#include <windows.h>
#include <string.h>

namespace {

struct PrivateLayout {
    uint32_t ids[4];
    uint32_t privateAbove;  // the private block must be larger than this
    uint32_t pointer;       // offset in the private block of a 32-bit address
    int32_t indirect;       // offset, in the record that address names, of the reading's address; -1: none
    uint32_t length;        // offsets in the reading record
    uint32_t error;
    uint32_t text;
    bool ansi;              // double-byte text; length and error position in bytes
};

const PrivateLayout LAYOUTS[] = {
    {{0x04010804}, 28, 32, -1, 0x9C, 0xA0, 0x38, false},
    {{0x04020404, 0x04030404, 0x04040404}, 24, 24, -1, 0x9C, 0xA0, 0x38, false},
    {{0x04020804}, 32, 32, -1, 0x60, 0x64, 0x40, false},
    {{0x05000404}, 12, 12, 32, 0x50, 0x54, 0x40, true},
    {{0x05010404, 0x05020404, 0x05030804, 0x06000804}, 4, 4, 24, 0x60, 0x64, 0x40, false},
};

const PrivateLayout* FindLayout(uint32_t id) {
    for (const PrivateLayout& layout : LAYOUTS)
        for (uint32_t known : layout.ids)
            if (known && known == id)
                return &layout;
    return nullptr;
}

// A 32-bit word at address + offset; the sum must stay a 32-bit address.
bool ReadWord(const ImeReadingSource& source, uint32_t address, uint32_t offset, uint32_t* word) {
    const uint64_t at = (uint64_t)address + offset;
    return address && at + 4 <= 0x100000000ull && source.read((uint32_t)at, word, 4, source.user);
}

}  // namespace

bool ImeHasPrivateReading(uint32_t id) { return FindLayout(id) != nullptr; }

bool ImeParsePrivateReading(const ImeReadingSource& source, const void* data, size_t bytes, ImeReading* reading) {
    reading->length = 0;
    reading->error = -1;
    reading->text[0] = 0;
    const PrivateLayout* layout = FindLayout(source.id);
    if (!layout || !data || !source.read)
        return false;
    uint32_t pointer = layout->pointer, lengthAt = layout->length, errorAt = layout->error;
    bool ansi = layout->ansi;
    if (source.id == 0x04010804 && (source.versionLow & 0xFFFF) < 2)
        pointer = 28;
    if (source.id == 0x04020804 && source.win95) {
        lengthAt = 0x50;
        errorAt = 0x54;
        ansi = true;
    }
    // The table's size check alone would let the address be read past the block.
    if (bytes <= layout->privateAbove || bytes < (size_t)pointer + 4)
        return false;
    uint32_t address = 0;
    memcpy(&address, (const char*)data + pointer, 4);
    if (layout->indirect >= 0 && !ReadWord(source, address, (uint32_t)layout->indirect, &address))
        return false;
    uint32_t length = 0, error = 0;
    if (!ReadWord(source, address, lengthAt, &length) || !ReadWord(source, address, errorAt, &error))
        return false;
    if (source.id == 0x04010804 && error > length)
        error = length;

    const uint64_t textAt = (uint64_t)address + layout->text;
    if (!ansi) {
        const uint32_t units = length < IME_MAX_READING ? length : IME_MAX_READING;
        if (textAt + units * 2ull > 0x100000000ull ||
            (units && !source.read((uint32_t)textAt, reading->text, units * 2, source.user)))
            return false;
        reading->length = units;
        reading->text[units] = 0;
        reading->error = error < units ? (int32_t)error : -1;
        return true;
    }
    // Double-byte text, converted a character at a time by the lead-byte table.
    char text[2 * IME_MAX_READING];
    const uint32_t count = length < sizeof(text) ? length : (uint32_t)sizeof(text);
    if (textAt + count > 0x100000000ull || (count && !source.read((uint32_t)textAt, text, count, source.user)))
        return false;
    unsigned characters = 0;
    for (uint32_t at = 0; at < count && characters < IME_MAX_READING;) {
        const uint32_t width = source.leadBytes && source.leadBytes[(uint8_t)text[at]] && at + 1 < count ? 2 : 1;
        wchar_t unit = 0;
        if (MultiByteToWideChar(source.codePage, 0, text + at, (int)width, &unit, 1) != 1)
            unit = L'?';
        if (reading->error < 0 && at >= error)
            reading->error = (int32_t)characters;
        reading->text[characters++] = unit;
        at += width;
    }
    reading->length = characters;
    reading->text[characters] = 0;
    return true;
}
