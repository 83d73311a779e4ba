// Sound: the per-frame update of a layer with nothing playing and of a busy
// one (256 sounds on the silent device: 64 positioned loops, 10 streams),
// the sound-script machine in instructions a second, the per-sound
// environment pass over 64 positioned sounds,
// the longest sweep of the decode thread while a whole sound decodes, the
// software mixer with 64 voices, and layer III decoding of a 128 kbps,
// 44.1 kHz joint-stereo stream (a decoder test fixture) as a multiple of real
// time, with the plain and the SSE windowing.
#include "bench/benchfile.h"
#include "bench/benchtime.h"
#include "base/rtl/file.h"
#include "engine/sound/mix/mixkit.h"
#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/sndfmod.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"
#include "tests/sound/mp3frames.h"
#include "tests/sound/sndscriptasm.h"

#include <chrono>
#include <stdio.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The file is created or emptied on each run, so a fixed name can be used again. GetTempPathW ends
// its result with a backslash, which is why the name is appended directly. The path is returned
// even if the file could not be opened.
std::wstring WriteTemp(const wchar_t* name, const std::string& data) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring path = std::wstring(dir) + name;
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    return path;
}

// Builds a stream by repeating one generated frame `count` times. Mode 3 is the MPEG header's
// single channel, mode 0 plain stereo.
std::string Frames(unsigned count, bool mono) {
    mp3frames::FrameParams f;
    f.mode = mono ? 3 : 0;
    const std::string one = mp3frames::MakeFrame(f);
    std::string all;
    for (unsigned i = 0; i < count; ++i)
        all += one;
    return all;
}

// Pumps SndUpdate until `done` holds. The condition is tested first, so one that already holds
// costs no update. After 20000 rounds, at least about 20 seconds, it returns anyway without
// telling the caller.
template <class Done> void Wait(Done done) {
    for (unsigned i = 0; i < 20000 && !done(); ++i) {
        SndUpdate();
        Sleep(1);
    }
}

void BusyLayer() {
    // The category file is UTF-16 with a byte order mark. wchar_t has two bytes on Windows, hence
    // the byte count of size() * 2 below. The limit of 300 lies above the 256 sounds played here.
    const std::wstring text = L"\xFEFF[default]\r\nMinSounds=300\r\nMaxSounds=300\r\n";
    const std::wstring cats = WriteTemp(L"vxbench_cats.ini", std::string((const char*)text.data(), text.size() * 2));
    const std::wstring loop = WriteTemp(L"vxbench_loop.mp3", Frames(200, true));
    const std::wstring stream = WriteTemp(L"vxbench_stream.mp3", Frames(700, false));
    SndSetDeviceType(SND_DEVICE_SILENT);
    SndInit(1);
    SndLoadCategories(cats.c_str());
    std::vector<HSound> sounds;
    for (unsigned i = 0; i < 10; ++i)
        sounds.push_back(SndPlay(stream.c_str(), 1 | SND_FLAG_LOOPING));
    Wait([] { return SndGetStatistic(1) == 10; });
    // The factors 97 and 53 scatter the loops over a field of 3000 by 2000: sound 40 lands at x =
    // 3880 % 3000 = 880 and y = 2120 % 2000 = 120.
    for (unsigned i = 0; i < 64; ++i)
        sounds.push_back(SndPlay3d(loop.c_str(), 1 | SND_FLAG_LOOPING, {(float)(i * 97 % 3000), (float)(i * 53 % 2000), 0}, 0.0f));
    // 10 streams and 64 positioned loops are 74 handles, so this adds 182 loops without a
    // position.
    while (sounds.size() < 256)
        sounds.push_back(SndPlay(loop.c_str(), 1 | SND_FLAG_LOOPING));
    // 246 is the 256 sounds less the 10 streams, which statistic 1 counts: 64 positioned and 182
    // plain loops.
    Wait([] { return SndGetStatistic(0) >= 246; });
    printf("busy layer: %u sounds, %u streams, %u virtual\n", SndGetStatistic(0) + SndGetStatistic(1),
           SndGetStatistic(1), SndSoundsVirtualCount());
    const double seconds = BenchSecondsPerCall([](unsigned call) {
        SndSetListener({(float)(call % 2) * 500.0f, 0, 0}, {0, 1, 0});  // a 3D pass every frame
        SndMarkListenerDirty();
        SndUpdate();
    });
    printf("SndUpdate, 256 sounds:         %8.3f us   (goal <= 100 us)\n", seconds * 1e6);
    for (HSound h : sounds)
        HandleClose(h);
    SndDestroy();
}

// The script machine on a loop of arithmetic, registers, comparisons,
// variables and random choices (each run ends at the 499-instruction bound).
class NullHost final : public SndScriptHost {
public:
    uint32_t GetVariable(uint32_t key) override { return key; }
};

void ScriptMachine() {
    // Every path jumps back to top, so the script has no end of its own and a run stops only at
    // the instruction bound; the rate printed below counts on that. Register 0 counts up and goes
    // back to 0 through wrap once it is no longer below 1000. The last comparison may go either
    // way, since both of its jumps lead to top.
    const std::string file = sndscriptasm::ScriptFile({u"a.mp3"},
        "top:\n pushr 0\n push 1\n add\n setr 0\n push 1000\n lt\n jz wrap\n"
        "pushr 1\n push 3\n sub\n setr 1\n pop\n push 5\n push 9\n rand\n push 7\n setvar\n"
        "push 7\n getvar\n push 6\n eq\n jnz top\n jmp top\n"
        "wrap:\n push 0\n setr 0\n pop\n jmp top");
    SndScriptCode* code = SndScriptCodeParse(file.data(), (uint32_t)file.size(), L"C:\\bench.sc");
    if (!code) {
        printf("script machine: the script did not assemble\n");
        return;
    }
    code->AddRef();
    // Static, so that the timed lambda can use them without a capture.
    static SndScriptMachine m;
    static NullHost host;
    static RandomLcg random;
    RandomLcgSeed(&random, 1);
    m.Init(code, {0, 0, 0}, 0.0f, 0);
    const double seconds = BenchSecondsPerCall([](unsigned) {
        // Each call starts at the first instruction again; Init is not repeated.
        m.m_pc = 0;
        m.Execute(&host, &random);
    });
    // One call counts as SND_SCRIPT_MAX_STEPS instructions: 499 in 10 us would be 49.9 M/s.
    printf("script machine: %8.1f M instructions/s   (goal >= 20 M/s)\n", SND_SCRIPT_MAX_STEPS / seconds / 1e6);
    code->Release();
}

// The per-sound environment pass: 64 positioned loops with voices, effects
// on, quality 3, a map line test that finds a wall for every other sound.
int BenchWall(const Vec3&, const Vec3& to, uint32_t, float* fraction) {
    *fraction = 0.5f;
    // EnvironmentPass spaces its sounds 97 units apart in x, so the quotient's lowest bit
    // alternates from one to the next: x = 97 gives 1, a wall, and x = 194 gives 2, none.
    return ((int)to.x / 97) & 1;
}

void EnvironmentPass() {
    const std::wstring loop = WriteTemp(L"vxbench_env.mp3", Frames(200, true));
    const std::wstring text = L"\xFEFF[default]\r\nMinSounds=64\r\nMaxSounds=64\r\nEffects=-500\r\n";
    const std::wstring cats = WriteTemp(L"vxbench_envcats.ini", std::string((const char*)text.data(), text.size() * 2));
    SndSetDeviceType(SND_DEVICE_SILENT);
    SndInit(1);
    SndLoadCategories(cats.c_str());
    SndSetEaxEnabled(true);
    SndSetQuality(3);
    SndSetSegmentTest(BenchWall);
    std::vector<HSound> sounds;
    for (unsigned i = 0; i < 64; ++i)
        sounds.push_back(SndPlay3d(loop.c_str(), 1 | SND_FLAG_LOOPING, {(float)(i * 97 % 3000), (float)(i * 53 % 2000), 0}, 0.0f));
    // Loaded, started (virtual at first) and given voices by a 3D pass.
    Wait([] { return SndCacheBytes() != 0; });
    // The listener jumps 500 units between updates, so the distances to the sounds change each
    // time.
    for (unsigned i = 0; i < 4; ++i) {
        SndSetListener({(float)(i % 2) * 500.0f, 0, 0}, {0, 1, 0});
        SndUpdate();
        Sleep(20);
    }
    unsigned tests = 0;
    const double seconds = BenchSecondsPerCall([&](unsigned) {
        SndSoundsUpdateEnvironments();
        tests += SndEnvironmentTestsThisPass();
    });
    printf("environment pass, %u positioned sounds (%u virtual, %u line tests): %8.3f us   (goal <= 20 us)\n",
           SndGetStatistic(0), SndSoundsVirtualCount(), tests, seconds * 1e6);
    for (HSound h : sounds)
        HandleClose(h);
    // The test function and the options are put back, so the later parts of the benchmark do not
    // run with them.
    SndSetSegmentTest(nullptr);
    SndResetOptions();
    SndDestroy();
}

// The longest sweep while a quarter-megabyte sound decodes into memory.
void DecodeSweeps(const std::vector<uint8_t>& fixture) {
    std::string data;
    // Only whole copies are appended, up to 262144 bytes: a fixture of 100000 bytes would go in
    // twice. The fixture must not be empty, or the loop would never end; main checks that before
    // the call.
    while (data.size() + fixture.size() <= 0x40000)
        data.append((const char*)fixture.data(), fixture.size());
    const std::wstring path = WriteTemp(L"vxbench_whole.mp3", data);
    // Set before SndInit and taken back after SndDestroy. The loop below makes the sweeps itself,
    // so each can be timed alone.
    SndThreadSetManual(true);
    SndSetDeviceType(SND_DEVICE_SILENT);
    SndInit(1);
    SndLoadCategories(L"");
    HSound h = SndPlay(path.c_str(), 4);
    Wait([] { return SndThreadTaskCount() != 0; });  // the file is read
    double longest = 0;
    unsigned sweeps = 0, over = 0;
    // Until the decoded sound is in the cache.
    for (unsigned i = 0; i < 200000 && SndCacheBytes() == 0; ++i) {
        // The clock covers the sweep only; SndUpdate runs after the time is taken.
        const auto start = std::chrono::steady_clock::now();
        SndThreadSweep();
        const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
        longest = ms > longest ? ms : longest;
        over += ms > 5.0;
        ++sweeps;
        SndUpdate();
    }
    printf("decode sweeps of a %u-byte sound: %u, the longest %.3f ms, %u over 5 ms   (goal <= 5 ms)%s\n",
           (unsigned)data.size(), sweeps, longest, over, SndIsPlaying(h) ? "" : " (the sound did not play)");
    HandleClose(h);
    SndDestroy();
    SndThreadSetManual(false);
}

// The software mixer: 64 positioned voices of mono 22.05 kHz sounds, each at
// its own pitch, mixed on the capture output at 48 kHz.
void MixVoices() {
    constexpr unsigned VOICES = 64;
    constexpr unsigned RATE = 48000;
    MixKitSetCapture(true, RATE);
    int dummyWindow;
    SndSetWindow(&dummyWindow);
    SndDevice* dev = SndFmodGetDevice();
    if (!dev->Init()) {
        printf("mixer: the device did not start\n");
        return;
    }
    dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
    dev->SetListener({0, 0, 0}, {0, 1, 0});
    // PCM, one channel, 22050 Hz, 22050 * 2 = 44100 bytes a second, 2 bytes a sample frame, 16
    // bits.
    SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
    std::vector<int16_t> pcm(22050);
    // A repeatable noise-like second of samples from -10000 to 9999: i = 3 gives 23757 % 20000 -
    // 10000 = -6243.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (int16_t)((i * 7919u) % 20000u) - 10000;
    std::vector<SndDeviceSound*> sounds;
    for (unsigned v = 0; v < VOICES; ++v) {
        SndDeviceSound* s = dev->CreateSound(SND_FLAG_LOOPING | SND_FLAG_3D, format, (uint32_t)pcm.size() * 2, pcm.data());
        SndPlayInfo info;
        info.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_PITCH;
        // The pitches run from 0.8 to 1.43 and the x positions from -640 to 620, so no two voices
        // share a resampling step or a place.
        info.pitch = 0.8f + 0.01f * (float)v;
        info.position = {(float)v * 20.0f - 640.0f, 300.0f, 0.0f};
        if (s)
            dev->Play(info, format, s);
        sounds.push_back(s);
    }
    // Two channels for each of RATE frames, which is one second of output; the time of a call is
    // therefore already the cost per second of sound.
    static int16_t out[RATE * 2];
    const double seconds = BenchSecondsPerCall([](unsigned) { MixKitRender(out, RATE); });
    printf("mixer, %u voices mono 22.05 kHz resampled 3D: %7.3f ms per second of 48 kHz output   (goal <= 30 ms)\n",
           VOICES, seconds * 1e3);
    // Refused sounds were kept as null and are skipped; the others are released before the device
    // shuts down.
    for (SndDeviceSound* s : sounds)
        if (s)
            dev->ReleaseSound(s);
    dev->Shutdown();
    SndSetWindow(nullptr);
    MixKitSetCapture(false, RATE);
}

}  // namespace

// The parts run one after another, and those that start the sound layer destroy it before the next
// begins, as device type and options are shared. Missed goals are only printed; the exit code is 1
// only when the fixture cannot be read.
int main() {
    ScriptMachine();
    EnvironmentPass();
    MixVoices();
    SndSetDeviceType(SND_DEVICE_NONE);
    SndInit(1);
    const double updateSeconds = BenchSecondsPerCall([](unsigned) { SndUpdate(); });
    printf("SndUpdate, empty layer:        %8.3f us   (goal <= 5 us)\n", updateSeconds * 1e6);
    SndDestroy();
    BusyLayer();

    const std::vector<uint8_t> stream = BenchReadFile(VX_SOUND_FILES "/m1_sweep_js.mp3");
    if (stream.empty()) {
        printf("mp3: fixture m1_sweep_js.mp3 not found under %s\n", VX_SOUND_FILES);
        return 1;
    }
    DecodeSweeps(stream);
    Mp3Start();
    static Mp3Decoder mp;
    // One megabyte, static because it would not fit on a default Windows stack. It holds about 5.9
    // seconds of 16-bit stereo at 44.1 kHz.
    static uint8_t pcm[1 << 20];
    SndWaveFormat format = {};
    uint32_t pcmBytes = 0;
    auto decodeAll = [&](unsigned) {
        // Opening again on every call starts the decoder at the beginning of the stream, so each
        // timed call decodes the whole fixture.
        Mp3Open(&mp, stream.data(), (uint32_t)stream.size(), &format);
        void* dst = pcm;
        uint32_t room = sizeof(pcm);
        // The body is empty because Mp3Decode itself moves `dst` and lowers `room`; the bytes
        // written are then the buffer's size less the room left.
        while (Mp3Decode(&mp, &dst, &room) != MP3_DECODE_END) {
        }
        pcmBytes = (uint32_t)sizeof(pcm) - room;
    };
    const unsigned features = Mp3GetCpuFeatures();
    const struct {
        // The two rows differ in the SSE bit alone, so the other features weigh equally on both
        // figures.
        const char* name;
        unsigned    bits;
    } kernels[] = {{"plain", features & ~MP3_CPU_SSE}, {"SSE", features | MP3_CPU_SSE}};
    for (const auto& k : kernels) {
        Mp3SetCpuFeatures(k.bits);
        const double seconds = BenchSecondsPerCall(decodeAll);
        // Seconds of sound produced: 352800 bytes at 176400 a second are 2 s, and decoding them in
        // 10 ms would be 200 times real time.
        const double audio = (double)pcmBytes / format.avgBytesPerSec;
        printf("mp3 128 kbps 44.1 kHz stereo, %-5s windowing: %7.1f x real time (%.3f s of audio in %.3f ms; goal >= 200 x)\n",
               k.name, audio / seconds, audio, seconds * 1e3);
    }
    // The detected features are restored after both rows have forced their own.
    Mp3SetCpuFeatures(features);
    return 0;
}
