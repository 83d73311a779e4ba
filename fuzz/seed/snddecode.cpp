// Sound data for the decode tasks: frames made by the tests' frame writer,
// with and without a gapless header, as one-shots and loops, and a cut
// fixture of the decoder's tests when present.
#include "fuzz/seed/seed.h"
#include "tests/sound/mp3frames.h"

#include <stdint.h>
#include <string>

using namespace mp3frames;

static void Write(const char* dir, const char* name, unsigned char mode, const std::string& data) {
    const std::string all = std::string(1, (char)mode) + data;
    SeedWrite(dir, name, all.data(), all.size());
}

static std::string Gapless(uint32_t start, uint32_t end) {
    std::string h = "AMP";
    for (uint32_t v : {start, end})
        for (unsigned i = 0; i < 4; ++i)
            h.push_back((char)(v >> (8 * i)));
    return h;
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    FrameParams stereo;
    FrameParams mono;
    mono.mode = 3;
    FrameParams loud;
    loud.part23Length = 3000;
    loud.bigValues = 200;
    loud.globalGain = 200;
    loud.mainData.assign(380, 0xA5);
    std::string frames;
    for (int i = 0; i < 6; ++i)
        frames += MakeFrame(i % 2 ? loud : stereo);
    Write(dir, "plain", 0x20, frames);
    Write(dir, "loop", 0x21, frames);
    Write(dir, "gapless", 0x07, Gapless(1105, 529) + frames);
    Write(dir, "gaplessall", 0x00, Gapless(0xFFFFFFFF, 3) + MakeFrame(mono) + MakeFrame(mono));
    Write(dir, "monoloop", 0x03, MakeFrame(mono) + MakeFrame(mono) + MakeFrame(mono));
    const std::string fixture = SeedReadFile("tests/sound/data/m1_sweep_js.mp3");
    if (!fixture.empty())
        Write(dir, "sweep", 0x41, Gapless(300, 300) + fixture.substr(0, 3000));
    return 0;
}
