// Layer III streams: frames of every version made by the tests' frame
// writer, and the lame-made fixtures of the decoder's tests when present.
#include "fuzz/seed/seed.h"
#include "tests/sound/mp3frames.h"

#include <string>

using namespace mp3frames;

static void Write(const char* dir, const char* name, const std::string& stream, unsigned char room = 0xFF) {
    const std::string data = std::string(1, (char)room) + stream;
    SeedWrite(dir, name, data.data(), data.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    FrameParams m1;
    FrameParams m2;
    m2.version = MPEG2;
    m2.bitrateIndex = 8;
    m2.mode = 1;
    FrameParams m25;
    m25.version = MPEG25;
    m25.bitrateIndex = 2;
    m25.rateIndex = 2;
    m25.mode = 3;
    m25.crc = true;
    FrameParams borrowing = m1;
    borrowing.mainDataBegin = 200;
    FrameParams loud = m1;
    loud.part23Length = 3000;
    loud.bigValues = 200;
    loud.globalGain = 200;
    loud.mainData.assign(380, 0xA5);
    Write(dir, "mpeg1", MakeFrame(m1) + MakeFrame(m1));
    Write(dir, "mpeg2", MakeFrame(m2) + MakeFrame(m2), 4);
    Write(dir, "mpeg25", MakeFrame(m25) + MakeFrame(m25));
    Write(dir, "borrowing", MakeFrame(borrowing) + MakeFrame(m1) + MakeFrame(borrowing));
    Write(dir, "loud", MakeFrame(loud) + MakeFrame(loud));
    // Real streams, cut to a few frames to keep the corpus small.
    const char* fixtures[] = {"m1_trans_mono", "m2_vbr_js", "m25_mix_js", "m1_sweep_js"};
    for (const char* name : fixtures) {
        const std::string data = SeedReadFile((std::string("tests/sound/data/") + name + ".mp3").c_str());
        if (!data.empty())
            Write(dir, name, data.substr(0, 2500));
    }
    return 0;
}
