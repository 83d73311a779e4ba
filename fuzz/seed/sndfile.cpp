// Category (even first byte) and environment (odd) files as the sound
// designers write them, UTF-16 with a byte-order mark.
#include "fuzz/seed/seed.h"

#include <string>

// Writes each text as a kind byte, a byte-order mark and UTF-16 units with the low byte first,
// whatever the byte order of the host. main passes kind 0 for the categories and 1 for the
// environments.
static void Write(const char* dir, const char* name, char kind, const std::u16string& text) {
    std::string file(1, kind);
    file += "\xFF\xFE";
    for (char16_t c : text)
        file += std::string{(char)c, (char)(c >> 8)};
    SeedWrite(dir, name, file.data(), file.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "categories", 0,
          u"[default]\r\nVolume=-200\r\nMaxSounds=12\r\nMinSounds=4\r\n[music]\r\nSoundType=3\r\nEffects=-500\r\n"
          u"[ui]\r\nSoundType=2\r\n3DMode=0\r\nSolo=1\r\n[toolongname]\r\nVolume=1\r\n[zz]\r\nMute=1\r\nMaxSounds=-3\r\n");
    // The last section holds the extremes: the largest signed 32-bit number, a time beyond a
    // float's range, and a pan with one component, not a number, where the others have three.
    Write(dir, "reverb", 1,
          u"[hall]\r\nRoomEffect=-2000\r\nDecayTime=2.0\r\nReverbPan=0.5,0.25,-0.5\r\nReverb=-100\r\nEchoTime=0.1\r\n"
          u"[cave]\r\nRoomEffect=-3000\r\nDecayTime=3.0\r\nReflectionsPan=1,1,1\r\nAirAbsorptionHF=-7.5\r\n"
          u"[odd]\r\nRoomEffect=2147483647\r\nDecayTime=1e39\r\nReverbPan=nan\r\n");
    return 0;
}
