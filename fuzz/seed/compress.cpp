// Blocks written by CmpCompress in the target's layout: mode 0 without old
// data, mode 1 against an older version, and a block stored raw.
#include "base/compress/cmpapi.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>

// Packs short texts with CmpCompress and saves each behind a 7-byte header: a mode byte, the
// unpacked size in four bytes and the old text's size in two, both low byte first. The old text
// follows the header and the packed block comes last, so a reader has both sizes and the older
// version before it reaches the block. A null old text gives mode 0 and no bytes between header
// and block.
static void Seed(const char* dir, const char* name, const char* text, const char* oldText) {
    unsigned bytes = (unsigned)strlen(text);
    unsigned oldBytes = oldText ? (unsigned)strlen(oldText) : 0;
    uint8_t* data = (uint8_t*)malloc(7 + oldBytes + bytes);
    unsigned packed;
    CmpCompress(data + 7 + oldBytes, &packed, text, bytes, oldText, oldBytes, 0);
    data[0] = oldText ? 1 : 0;
    for (unsigned i = 0; i < 4; ++i)
        data[1 + i] = (uint8_t)(bytes >> (8 * i));
    data[5] = (uint8_t)oldBytes;
    data[6] = (uint8_t)(oldBytes >> 8);
    if (oldBytes)
        memcpy(data + 7, oldText, oldBytes);
    SeedWrite(dir, name, data, 7 + oldBytes + packed);
    free(data);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    static const char s_text[] =
        "[Video]\r\nMode=windowed\r\nWidth=1024\r\nHeight=768\r\n\r\n[Audio]\r\nMusic=70\r\nSound=85\r\n"
        "Voice=85\r\n\r\n[Net]\r\nServer=auth.example.net\r\nPort=6112\r\nServer=file.example.net\r\n";
    static const char s_newer[] =
        "[Video]\r\nMode=fullscreen\r\nWidth=1280\r\nHeight=1024\r\n\r\n[Audio]\r\nMusic=70\r\nSound=60\r\n"
        "Voice=85\r\n\r\n[Net]\r\nServer=auth.example.net\r\nPort=6113\r\nServer=file.example.net\r\n";
    char runs[600];
    // Period nine, with the letters moved up by one every 200 characters: index 200 is 'c' + 1, so
    // 'd'.
    for (unsigned i = 0; i < sizeof(runs) - 1; ++i)
        runs[i] = "abcabcabd"[i % 9] + (char)(i / 200);
    runs[sizeof(runs) - 1] = 0;
    Seed(dir, "window", s_text, nullptr);
    Seed(dir, "runs", runs, nullptr);
    Seed(dir, "delta", s_newer, s_text);
    Seed(dir, "raw", "raw", nullptr);
    return 0;
}
