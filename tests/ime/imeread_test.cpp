// Readings kept in the private data of legacy Chinese IMEs: each IME's layout
// over a fake block (ending at an unreadable page) and a fake address space,
// refusal of everything outside them, and where the horizontal flag comes from.
#include "vxtest.h"
#include "base/os/win32/osime.h"
#include "base/os/win32/osimeread.h"
#include "base/os/win32/osreg.h"

#include <windows.h>

#include <string.h>
#include <string>
#include <vector>

namespace imeread_test {

constexpr uint32_t BASE = 0x10000000;  // where the fake IME memory starts

// The IME's memory: readable from BASE for its size, nothing else.
struct Memory {
    // Starts zeroed, so any word a test doesn't write reads as 0. Word, Text and Ansi don't check
    // bounds: the whole write has to fit between BASE and BASE plus the size.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x1000);
    void Word(uint32_t address, uint32_t value) { memcpy(&bytes[address - BASE], &value, 4); }
    void Text(uint32_t address, const std::wstring& text) {
        memcpy(&bytes[address - BASE], text.data(), text.size() * 2);
    }
    void Ansi(uint32_t address, const std::string& text) { memcpy(&bytes[address - BASE], text.data(), text.size()); }
};

// Serves a request whole or refuses it without touching out. Addresses below BASE are turned away
// first so that the subtraction can't go negative, and the sum is taken in 64 bits so that it
// can't wrap. For example, 0x64 bytes at BASE + 0xFC0 would end at 0x1024, past the 0x1000
// available, and are refused.
bool ReadFake(uint32_t address, void* out, size_t bytes, void* user) {
    const Memory* memory = (const Memory*)user;
    if (address < BASE || (uint64_t)address - BASE + bytes > memory->bytes.size())
        return false;
    memcpy(out, &memory->bytes[address - BASE], bytes);
    return true;
}

// A pointer that doesn't fit whole is left out, and the block stays zeroed. With 29 bytes and
// pointerAt 32, 36 > 29, so the case tests only the size of the block.
std::vector<uint8_t> Block(size_t bytes, uint32_t pointerAt, uint32_t pointer) {
    std::vector<uint8_t> block(bytes);
    if (pointerAt + 4 <= bytes)
        memcpy(&block[pointerAt], &pointer, 4);
    return block;
}

// The block ends right where an unreadable page begins: reading past it faults.
struct EdgeBlock {
    // Two pages are committed and the second is made inaccessible, then the bytes are placed flush
    // against the boundary. With 4096-byte pages, a 36-byte block starts at offset 4060. The block
    // must not be larger than one page.
    explicit EdgeBlock(const std::vector<uint8_t>& bytes) {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        page = system.dwPageSize;
        base = (uint8_t*)VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old = 0;
        VirtualProtect(base + page, page, PAGE_NOACCESS, &old);
        data = base + page - bytes.size();
        memcpy(data, bytes.data(), bytes.size());
    }
    // VirtualFree with MEM_RELEASE takes the address VirtualAlloc returned and a size of 0, which
    // is why base is kept apart from data. The object owns the pages, so it should stay a local
    // and not be copied.
    ~EdgeBlock() { VirtualFree(base, 0, MEM_RELEASE); }
    uint8_t* base;
    uint8_t* data;
    size_t page;
};

struct Parsed {
    bool ok;
    ImeReading reading;
};

Parsed Parse(uint32_t id, uint32_t versionLow, bool win95, const std::vector<uint8_t>& block, Memory& memory,
             const bool* leadBytes = nullptr, unsigned codePage = 0) {
    ImeReadingSource source = {id, versionLow, win95, codePage, leadBytes, ReadFake, &memory};
    Parsed parsed;
    // The fill makes fields the parser leaves untouched visible: the zero length, the -1 error and
    // the terminator checked below can only come from the parser.
    memset(&parsed.reading, 0x55, sizeof(parsed.reading));
    const EdgeBlock edge(block);
    parsed.ok = ImeParsePrivateReading(source, edge.data, block.size(), &parsed.reading);
    return parsed;
}

// Goes by length alone, so the terminator has to be checked separately.
std::wstring TextOf(const ImeReading& reading) { return std::wstring(reading.text, reading.length); }

// In each case the address occupies the last four bytes of the block, so the block is as short as
// the layout allows and reading any further would fault.
TEST(ImePrivateReading, EachImeHasItsOwnLayout) {
    const uint32_t S = BASE + 0x100, R = BASE + 0x800;
    struct Case {
        const char* name;
        uint32_t id, versionLow;
        bool win95;
        size_t blockBytes;
        uint32_t pointerAt, pointer;  // in the block
        uint32_t recordAt;            // in R, where the reading's address is (0: none)
        uint32_t lengthAt, errorAt, textAt;
        uint32_t error;
        // Expected result: an error position inside the 3-character reading is kept, and one at or
        // beyond its end becomes -1. So 2 stays 2, while 3, 7 and 50 give -1.
        int32_t errorIndex;
    } cases[] = {
        {"4.1 CHS", 0x04010804, 2, false, 36, 32, S, 0, 0x9C, 0xA0, 0x38, 2, 2},
        {"4.1 CHS, early build", 0x04010804, 1, false, 32, 28, S, 0, 0x9C, 0xA0, 0x38, 1, 1},
        {"4.1 CHS, error past the end", 0x04010804, 2, false, 36, 32, S, 0, 0x9C, 0xA0, 0x38, 50, -1},
        {"4.3 CHT", 0x04030404, 0, false, 28, 24, S, 0, 0x9C, 0xA0, 0x38, 0, 0},
        {"4.2 CHS", 0x04020804, 0, false, 36, 32, S, 0, 0x60, 0x64, 0x40, 7, -1},
        {"5.1 CHT", 0x05010404, 0, false, 8, 4, R, 24, 0x60, 0x64, 0x40, 1, 1},
        {"6.0 CHS", 0x06000804, 0, false, 8, 4, R, 24, 0x60, 0x64, 0x40, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory memory;
        // With recordAt set, the block points to R and R + recordAt holds S; otherwise the block
        // points to S directly.
        if (c.recordAt)
            memory.Word(R + c.recordAt, S);
        // The length counts UTF-16 characters here, not bytes as in the double-byte test.
        memory.Word(S + c.lengthAt, 3);
        memory.Word(S + c.errorAt, c.error);
        memory.Text(S + c.textAt, L"xyz");
        const Parsed parsed = Parse(c.id, c.versionLow, c.win95, Block(c.blockBytes, c.pointerAt, c.pointer), memory);
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(L"xyz", TextOf(parsed.reading));
        EXPECT_EQ(0, parsed.reading.text[3]);
        EXPECT_EQ(c.errorIndex, parsed.reading.error);
    }
}

TEST(ImePrivateReading, DoubleByteReadingsConvertACharacterAtATime) {
    bool leadBytes[256] = {};
    for (int b = 0x81; b <= 0xFE; ++b)
        leadBytes[b] = true;
    // The expected character comes from the system's own conversion. If that fails, the later
    // comparisons mean nothing, so the test stops here.
    char wide[] = "\xA4\x40";
    wchar_t expected = 0;
    ASSERT_EQ(1, MultiByteToWideChar(950, 0, wide, 2, &expected, 1)) << "code page 950 is missing";
    const uint32_t S = BASE + 0x100, R = BASE + 0x800;
    // 5.0 Traditional Chinese: two indirections, length and error in bytes.
    Memory memory;
    memory.Word(R + 32, S);
    // Four bytes make three characters: 'a' is byte 0, the pair is bytes 1 and 2, 'z' is byte 3.
    // The error at byte 3 therefore becomes character index 2.
    memory.Word(S + 0x50, 4);
    memory.Word(S + 0x54, 3);  // the byte after the double-byte character
    memory.Ansi(S + 0x40, "a\xA4\x40z");
    Parsed parsed = Parse(0x05000404, 0, false, Block(16, 12, R), memory, leadBytes, 950);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ((std::wstring{L'a', expected, L'z'}), TextOf(parsed.reading));
    EXPECT_EQ(2, parsed.reading.error);
    // A lead byte at the end stands alone; the Windows 95 family reads 4.2
    // Simplified Chinese this way too, at its own offsets.
    memory = Memory();
    memory.Word(S + 0x50, 2);
    memory.Word(S + 0x54, 0);
    memory.Ansi(S + 0x40, "b\xA4");
    // The same id and block size as the 4.2 case in the layout test; only the win95 flag moves the
    // length from 0x60 to 0x50 and makes the text bytes.
    parsed = Parse(0x04020804, 0, true, Block(36, 32, S), memory, leadBytes, 950);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(2u, parsed.reading.length);
    EXPECT_EQ(L'b', parsed.reading.text[0]);
    EXPECT_EQ(0, parsed.reading.error);
}

TEST(ImePrivateReading, NothingOutsideTheBlockOrTheImesMemoryIsRead) {
    const uint32_t S = BASE + 0x100;
    struct Case {
        const char* name;
        uint32_t id;
        size_t blockBytes;
        uint32_t pointerAt, pointer;
        uint32_t length;
    } cases[] = {
        {"block not above the table's size", 0x04030404, 24, 24, S, 3},
        // Above 28 bytes passes the table's check, but the address lies at 32.
        {"address past the block", 0x04010804, 29, 32, S, 3},
        {"unknown id", 0x06000404, 64, 4, S, 3},
        {"null address", 0x04030404, 28, 24, 0, 3},
        {"address outside the memory", 0x04030404, 28, 24, 0x20000000, 3},
        {"record running off the memory", 0x04030404, 28, 24, BASE + 0xFC0, 3},
        {"address wrapping past 4 GB", 0x04030404, 28, 24, 0xFFFFFFF0, 3},
        {"text running off the memory", 0x04030404, 28, 24, BASE + 0xF00, 200},
        {"indirection outside the memory", 0x05010404, 8, 4, 0x30000000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory memory;
        // Writes the length only where the record's fields, which end at 0xA4, fit in the memory.
        // BASE + 0xF00 fits, but 200 characters from 0xF38 would end at 0x10C8, so there the text
        // is what gets refused.
        if (c.pointer >= BASE && c.pointer - BASE + 0xA4 <= memory.bytes.size())
            memory.Word(c.pointer + 0x9C, c.length);
        // A good text waits at S, so the cases pointing there fail for their block size or id, not
        // for want of a reading.
        memory.Text(S + 0x38, L"xyz");
        // versionLow 2 matters for the 4.1 id: with 1, its address would be expected at 28 instead
        // of 32.
        const Parsed parsed = Parse(c.id, 2, false, Block(c.blockBytes, c.pointerAt, c.pointer), memory);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(0u, parsed.reading.length);
        EXPECT_EQ(-1, parsed.reading.error);
        EXPECT_EQ(0, parsed.reading.text[0]);
    }
    // A long reading is cut at 255 characters; its error position with it.
    Memory memory;
    memory.bytes.resize(0x2000);
    // 100000 characters would need 200000 bytes, far beyond the 0x2000 present, so success
    // requires the cut to come before the text is read.
    memory.Word(S + 0x9C, 100000);
    // Within the claimed length but past the cut at 255, so the position is dropped to -1.
    memory.Word(S + 0xA0, 300);
    memory.Text(S + 0x38, std::wstring(600, L'r'));
    const Parsed parsed = Parse(0x04030404, 0, false, Block(28, 24, S), memory);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(255u, parsed.reading.length);
    EXPECT_EQ(0, parsed.reading.text[255]);
    EXPECT_EQ(-1, parsed.reading.error);
}

// A registry root of the test's own stands for the user's settings.
class ImeReadingMapping : public ::testing::Test {
protected:
    void SetUp() override {
        root = OsRegCreateKey(HKEY_CURRENT_USER, KEY_NAME, KEY_ALL_ACCESS);
        ASSERT_TRUE(root);
    }
    // Mapping leaves nested subkeys behind, so the whole tree is deleted, after the root handle is
    // closed.
    void TearDown() override {
        OsRegCloseKey(root);
        RegDeleteTreeW(HKEY_CURRENT_USER, KEY_NAME);
    }
    void Mapping(const wchar_t* ime, DWORD value) {
        const std::wstring name = std::wstring(L"software\\microsoft\\windows\\currentversion\\") + ime;
        HKEY key = OsRegCreateKey(root, name.c_str(), KEY_ALL_ACCESS);
        OsRegSetDword(key, L"keyboard mapping", value);
        OsRegCloseKey(key);
    }
    static constexpr const wchar_t* KEY_NAME = L"Software\\VexholmImeReadingTest";
    HKEY root = nullptr;
};

// The checks without settings must come before the loop, because the mappings it writes stay under
// root until TearDown.
TEST_F(ImeReadingMapping, HorizontalFromTheLayoutOrTheKeyboardMapping) {
    const HKL cht = (HKL)(uintptr_t)0xE0080404, chs = (HKL)(uintptr_t)0xE0080804;
    // Without any setting: fixed layouts and unknown data read horizontally.
    EXPECT_TRUE(ImeReadingHorizontal((HKL)(uintptr_t)0xE0090404, 0x04030404, root));
    EXPECT_TRUE(ImeReadingHorizontal((HKL)(uintptr_t)0xE0040804, 0x04020804, root));
    EXPECT_TRUE(ImeReadingHorizontal((HKL)(uintptr_t)0xE00E0804, 0x06000804, root));
    EXPECT_TRUE(ImeReadingHorizontal(cht, 0x06000404, root));
    EXPECT_FALSE(ImeReadingHorizontal(chs, 0x04020804, root));
    EXPECT_FALSE(ImeReadingHorizontal(cht, 0x04030404, root));

    // The same old mapping can give different answers by id: with the new one at 0, 0x22 is
    // horizontal for 0x04030404 but not for 0x05010404.
    struct Case {
        uint32_t id;
        DWORD oldMapping, newMapping;  // TINTLGNT, MSTCIPH
        bool horizontal;
    } cases[] = {
        {0x04030404, 0x22, 0, true},  {0x04030404, 0x23, 0x22, true}, {0x04030404, 0x24, 0x22, false},
        {0x05000404, 0x23, 0, true},  {0x05010404, 0x23, 0x24, true}, {0x05020404, 0x22, 0x21, false},
        {0x05010404, 0x22, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both values are rewritten for every case, so nothing carries over from the previous one.
        // A 0 is stored as a value, which is not the same as the missing settings checked above.
        Mapping(L"TINTLGNT", c.oldMapping);
        Mapping(L"MSTCIPH", c.newMapping);
        EXPECT_EQ(c.horizontal, ImeReadingHorizontal(cht, c.id, root));
        EXPECT_FALSE(ImeReadingHorizontal(chs, 0x05030804, root));  // Simplified Chinese reads vertically
    }
}

}  // namespace imeread_test
