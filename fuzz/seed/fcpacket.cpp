// Server streams as the file peer writes them: server info, a file header,
// data packets (small and long ones), a cancel reply, the no-action types;
// each prefixed with a read size.
#include "base/rtl/array.h"
#include "fuzz/seed/seed.h"
#include "net/file/fcpacket.h"

#include <string.h>

namespace {

// Collects a server stream in one byte array that starts with the read size. Words and File both
// end in Packet, which puts a four-byte head before each payload, so packets lie back to back in
// call order. Save writes the array as it stands.
struct Stream {
    explicit Stream(uint8_t readSize) { out.Add(readSize); }
    void Packet(uint8_t seq, uint8_t type, const void* payload, unsigned bytes) {
        // The length counts the head too, low byte first: 1456 payload bytes give 1460, stored as
        // 0xB4 0x05.
        uint8_t head[4] = {seq, type, (uint8_t)(bytes + 4), (uint8_t)((bytes + 4) >> 8)};
        out.AddRange(head, 4);
        out.AddRange((const uint8_t*)payload, bytes);
    }
    void Words(uint8_t seq, uint8_t type, std::initializer_list<uint32_t> words) {
        TArray<uint8_t> p;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                p.Add((uint8_t)(w >> (8 * i)));
        Packet(seq, type, p.Ptr(), p.Count());
    }
    void File(uint8_t seq, uint32_t fileId, unsigned bytes, unsigned chunk) {
        Words(seq, FCSRV_MSG_FILE_HEADER, {fileId, bytes, bytes, 0x12345678});
        TArray<uint8_t> data;
        for (unsigned i = 0; i < bytes; ++i)
            data.Add((uint8_t)(i * 7));
        // The last packet takes the remainder: 5000 bytes in steps of 1456 make three full packets
        // and one of 632.
        for (unsigned at = 0; at < bytes; at += chunk)
            Packet(seq, FCSRV_MSG_FILE_DATA, data.Ptr() + at, bytes - at < chunk ? bytes - at : chunk);
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }
    TArray<uint8_t> out;
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    {
        Stream s(0);
        s.Words(0xF1, FCSRV_MSG_SERVER_INFO, {7, 0x1001AB, 0, 0, 0, 0, 0x2345});
        s.File(0xF2, 0x1001AB, 40, 1456);
        s.Save(dir, "info-and-file");
    }
    {
        Stream s(99);
        s.Words(0xF1, FCSRV_MSG_SERVER_INFO, {7, 5, 0x777, 0, 0, 0, 0});
        s.File(0xF2, 0x2001, 5000, 1456);
        // Four less than the maximum leaves room for the head, so full packets have a length of
        // exactly FCSRV_PACKET_MAX.
        s.File(0xF2, 0x2002, 40000, FCSRV_PACKET_MAX - 4);
        s.Save(dir, "small-and-long-packets");
    }
    {
        Stream s(2);
        s.Words(0xF1, FCSRV_MSG_NOTE, {1});
        // A packet of the head alone, with length 4.
        s.Packet(0xF1, FCSRV_MSG_IDLE, nullptr, 0);
        s.File(0xF2, 0x3001, 1457, 1457);
        s.Words(0xF2, FCSRV_MSG_CANCEL, {0x3001});
        s.Save(dir, "note-idle-cancel");
    }
    {
        Stream s(0);
        // Only a header: no data follows, and its two size words differ by one.
        s.Words(0xF1, FCSRV_MSG_FILE_HEADER, {0x4001, 0x3F00000, 0x3F00001, 0});
        s.Save(dir, "oversize-header");
    }
    {
        Stream s(0);
        s.File(0xF1, 0x5001, 10, 10);
        // The sequence goes from 0xF1 to 0xF3, leaving out 0xF2.
        s.File(0xF3, 0x5002, 10, 10);
        s.Save(dir, "sequence-jump");
    }
    return 0;
}
