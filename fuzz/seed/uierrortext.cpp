// Error records as the connection layer fills them, one for each kind with
// texts of its own, in the uierrortext target's input layout.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>
#include <vector>

namespace {

// Appends values low byte first with no padding, so the order of calls is the layout: 1272 goes
// out as F8 04 00 00.
struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { bytes.insert(bytes.end(), {(uint8_t)v, (uint8_t)(v >> 8)}); }
    void U32(uint32_t v) {
        U16((uint16_t)v);
        U16((uint16_t)(v >> 16));
    }
    // Fills exactly 64 units whatever the length, padding with zeros; a name of 64 characters or
    // more would leave no terminator.
    void Name(const char* name) {
        for (unsigned i = 0; i < 64; ++i)
            U16(i < strlen(name) ? (uint16_t)name[i] : 0);
    }
    // Takes 24 bytes: family, port, four address bytes and 16 zeros. The port is swapped before
    // U16 so its high byte goes first: 6112 is 0x17E0 and is written as 17 E0.
    void Address(uint8_t last, uint16_t port) {
        U16(2);
        U16((uint16_t)(port >> 8 | port << 8));
        bytes.insert(bytes.end(), {127, 0, 0, last});
        bytes.insert(bytes.end(), 16, 0);
    }
};

// One row holds what differs between the seeds; the names, addresses and remaining numbers are
// fixed in the loop.
struct Seed {
    const char* file;
    uint8_t     selector;  // index of the target's kind list
    uint32_t    code;
    uint32_t    subCode;
    uint32_t    minutes;
    uint32_t    banType;
    int16_t     diag0;
    bool        detail;
    bool        reconnect;
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Selectors 6 and 11 have no row. The ban row's 525600 minutes are 365 days.
    const Seed seeds[] = {
        {"k13-name", 0, 22, 0, 0, 0, 0, true, false},
        {"k14-territory", 1, 8, 0, 0, 0, 0, true, false},
        {"k14-ban", 1, 45, 0, 525600, 4, 0, true, false},
        {"k14-diagnostics", 1, 32, 0, 0, 0, -1, true, false},
        {"k16-disconnect", 2, 7, 0, 0, 0, 0, false, true},
        {"k18-name", 3, 67, 0, 0, 0, 0, false, false},
        {"k22-address", 4, 5, 0, 0, 0, 0, false, false},
        {"k29-flags", 5, 19, 0, 0, 0, 0, true, false},
        {"k35-home", 7, 8, 0, 0, 0, 0, true, false},
        {"k37-name", 8, 31, 0, 0, 0, 0, false, false},
        {"k55-subcode", 9, 175, 1272, 0, 0, 0, false, false},
        {"k59-gap", 10, 179, 1050, 0, 0, 0, false, false},
        {"k203-name", 12, 235, 0, 0, 0, 0, false, false},
    };
    for (const Seed& s : seeds) {
        // A new writer for each row keeps records apart; each is 214 bytes, or 366 with the detail
        // block.
        Writer w;
        w.U8(s.selector);
        w.U32(s.code);
        w.Name("Orrin Vale");
        w.U32(1);
        w.U32(2);
        // The cast keeps the bit pattern, so -1 is written as FF FF.
        w.U16((uint16_t)s.diag0);
        w.U16(2);
        w.U16(3);
        w.U16(4);
        w.U32(s.minutes);
        w.U32(s.banType);
        w.Address(6, 6112);
        w.U32(s.subCode);
        w.U8(s.detail);
        if (s.detail) {
            w.Name("Kestrel");
            w.Address(5, 9112);
        }
        // No flag precedes this address, so 24 zeros hold its place when it is absent.
        if (s.reconnect)
            w.Address(8, 7112);
        else
            w.bytes.insert(w.bytes.end(), 24, 0);
        w.U32(3);
        SeedWrite(dir, s.file, w.bytes.data(), w.bytes.size());
    }
    return 0;
}
