// Edit-box walks: a scripted input-method session (an input-method box is
// made and focused, the method opens, a composition with a target clause
// arrives, a page of ten candidates and a reading window open, text is
// typed, the box is painted and loses the focus), a multi-line box that is
// given lines, paged and clicked, and streams from a fixed generator.
#include "fuzz/seed/seed.h"

#include <stdint.h>

#include <string>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    std::string ime;
    ime += std::string("\x00\x03\x00\x60\x20", 5);       // box of style 3 (input method), 96 x 32
    ime += std::string("\x01\x01\x00", 3);               // focus it
    ime += std::string("\x04\x01\x04", 3);               // open, Japanese
    // Composition: start 0, end 4 (small forms), swapped 0, composing 1, 4 units, 1 run.
    ime += std::string("\x05\x04\x01\x01\x00\x01\x04\x00\x00\x00\x00\x00\x01\x00", 14);
    ime += std::string("k\0a\0n\0a\0", 8);
    ime += std::string("\x01\x00\x01\x04\x01\x01", 6);   // run 0..4, attribute 1
    // Candidates open: eight small words, then 10 strings of "ab".
    ime += "\x06";
    for (int i = 0; i < 8; ++i)
        ime += std::string(i == 5 || i == 6 ? "\x01\x0a" : i == 1 ? "\x01\x0c" : "\x01\x00", 2);
    ime += (char)60;
    for (int i = 0; i < 10; ++i)
        ime += std::string("a\0b\0\0\0", 6);
    ime += "\x01";
    ime += std::string("\x08\x01\x01\x01\x02\x01\x00\x01\x00\x08", 10);  // reading: row, 2 strings
    ime += std::string("x\0\0\0y\0\0\0", 8);
    ime += std::string("\x02\x41\x00", 3);               // type 'A'
    ime += std::string("\x11\x11", 2);                   // passes
    ime += std::string("\x0f\x00\x04\x00", 4);           // click an entry
    ime += std::string("\x01\x00", 2);                   // focus away
    ime += "\x11";
    SeedWrite(dir, "ime", ime.data(), ime.size());

    std::string multi;
    multi += std::string("\x00\x01\x00\xc0\x3c", 5);     // multi-line box, 196 x 64
    multi += std::string("\x01\x01\x00", 3);
    multi += std::string("\x0a\x00\x4f", 3);             // 79 characters of lines
    for (int i = 0; i < 79; ++i)
        multi += (char)(i * 37 + 11);
    multi += std::string("\x00\x10\x20", 3);
    multi += "\x11";
    const uint8_t keys[] = {8, 9, 10, 13, 7, 6, 12, 11};
    for (uint8_t k : keys) {
        multi += "\x03";
        multi += (char)k;
        multi += (char)(k & 4);
        multi += "\x11";
    }
    multi += std::string("\x0d\x00\x0a\x05", 4);         // the bar asks for line 5
    multi += std::string("\x0c\x00\x01\x00\x20\x10\x00\x00", 8);  // a click
    multi += std::string("\x0e\x00\x01", 3);
    multi += std::string("\x0b\x05\x31\x32\x61\x0a\x33", 7);      // paste
    multi += "\x11";
    SeedWrite(dir, "multi", multi.data(), multi.size());

    SeedWriteStreams(dir, "walk", 3, 1800, 4711);
    return 0;
}
