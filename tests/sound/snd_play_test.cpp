// Playing sounds over a device that keeps real buffers: the data cache, the
// decode tasks (run by the test's own sweeps, or by the thread), instances
// and voices, and the level filter.
#include "engine/sound/snddecode.h"
#include "engine/sound/sndint.h"
#include "mp3frames.h"
#include "sndtrackdevice.h"

#include "base/rtl/time.h"
#include "vxtest.h"

#include <algorithm>
#include <math.h>
#include <windows.h>

namespace snd_play_test {

using namespace mp3frames;

// Silent layer III data: `frames` frames of 417 bytes at 44.1 kHz, 128 kbps.
std::string SilentMp3(unsigned frames, bool mono = false) {
    FrameParams f;
    f.mode = mono ? 3 : 0;
    std::string one = MakeFrame(f), all;
    for (unsigned i = 0; i < frames; ++i)
        all += one;
    return all;
}
constexpr uint32_t STEREO_FRAME_PCM = 4608;
constexpr uint32_t STREAM_BUFFER = STEREO_FRAME_PCM * SND_STREAM_CHUNKS;

std::string Fixture(const char* name) {
    const std::string path = std::string(VX_SOUND_FILES) + "/" + name;
    return TestReadFile(std::wstring(path.begin(), path.end()));
}

class SndPlaying : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        SndLoadCategories(L"");
        SndDeviceRegister(SND_DEVICE_FMOD, &device);
        SndThreadSetManual(true);
    }
    void TearDown() override {
        SndDestroy();
        SndThreadSetManual(false);
        SndLoadCategories(L"");
        SndResetOptions();
        SndSetDeviceType(SND_DEVICE_AUTO);
        SndDeviceRegister(SND_DEVICE_FMOD, nullptr);
        EXPECT_EQ(0, device.Live());
        TestContextClock::TearDown();
    }
    void Start() {
        SndSetDeviceType(SND_DEVICE_FMOD);
        SndInit(1);
        ASSERT_FALSE(SndIsDeviceNone());
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
    }
    // A file in the test's data folder; its path.
    std::wstring File(const wchar_t* name, const std::string& data) {
        const std::wstring path = TestDataDir() + name;
        EXPECT_TRUE(TestWriteFile(path, data.data(), data.size()));
        return path;
    }
    // A new file each time: the file layer may still hold an earlier one's contents.
    void Categories(const wchar_t* text) {
        static unsigned s_files;
        std::wstring body = L"\xFEFF";
        body += text;
        const std::wstring name = L"playcats" + std::to_wstring(++s_files) + L".ini";
        SndLoadCategories(File(name.c_str(), std::string((const char*)body.data(), body.size() * 2)).c_str());
    }
    // Sweeps and updates until `done` (file reads finish on other threads).
    template <class Done> bool Pump(Done done, uint32_t stepMs = 0) {
        for (unsigned i = 0; i < 5000; ++i) {
            if (stepMs)
                TimeAdvance(stepMs);
            SndUpdate();
            if (manual)
                SndThreadSweep();
            if (done())
                return true;
            Sleep(1);
        }
        return false;
    }
    // Plays and waits until it has a voice or has failed.
    HSound PlayWait(const std::wstring& path, uint32_t flags) {
        const size_t before = device.Playing().size();
        HSound h = SndPlay(path.c_str(), flags);
        Pump([&] { return !SndIsPlaying(h) || device.Playing().size() > before; });
        return h;
    }
    void Step(uint32_t ms) {
        TimeAdvance(ms);
        SndUpdate();
        SndThreadSweep();
    }
    SndTrackDevice device;
    bool manual = true;  // the test sweeps the decode tasks
};

// ---- The data cache ----

TEST_F(SndPlaying, OneEntryPerPathAndPlacementDecodedOnce) {
    Start();
    const std::wstring path = File(L"step.mp3", SilentMp3(10, true));
    HSound a = PlayWait(path, 1);
    ASSERT_TRUE(SndIsPlaying(a));
    std::wstring upper = path;
    for (wchar_t& c : upper)
        c = (wchar_t)towupper(c);
    HSound b = SndPlay(upper.c_str(), 1);  // the path's case does not matter
    HSound placed = SndPlay3d(path.c_str(), 1, {10, 0, 0}, 0.0f);
    ASSERT_TRUE(Pump([&] { return device.Playing().size() == 3; }));
    EXPECT_EQ(2u, SndCacheEntryCount());  // flat and positioned
    unsigned masters = 0;
    for (TrackSound* s : device.sounds)
        masters += !s->clone;
    EXPECT_EQ(2u, masters);
    EXPECT_EQ(2u * 10 * STEREO_FRAME_PCM / 2, SndCacheBytes());  // mono frames
    EXPECT_EQ(3u, SndGetStatistic(0));

    // A unique request while the sound plays makes nothing.
    HSound unique = SndPlay(path.c_str(), 1 | SND_FLAG_UNIQUE);
    EXPECT_FALSE(SndIsPlaying(unique));
    for (HSound h : {a, b, placed, unique})
        HandleClose(h);
}

TEST_F(SndPlaying, MissingFilesAndMutedOneShots) {
    Start();
    HSound missing = SndPlay((TestDataDir() + L"none.mp3").c_str(), 1);
    EXPECT_FALSE(SndIsPlaying(missing));
    HandleClose(missing);

    // A one-shot of a muted type is not loaded; it plays once the volume is up.
    const std::wstring path = File(L"click.mp3", SilentMp3(4, true));
    SndSetTypeVolume(2, 0.0f);
    HSound muted = SndPlay(path.c_str(), 2);
    Pump([&] { return !SndIsPlaying(muted); });
    EXPECT_FALSE(SndIsPlaying(muted));
    EXPECT_EQ(0u, SndCacheBytes());
    SndSetTypeVolume(2, 0.5f);
    HSound raised = PlayWait(path, 2);
    EXPECT_TRUE(SndIsPlaying(raised));
    EXPECT_EQ(2u, SndCacheEntryCount());  // the missing file's entry stays: its message comes once
    HandleClose(muted);
    HandleClose(raised);
}

TEST_F(SndPlaying, EvictionReleasesTheOldestUnusedEntriesFirst) {
    Start();
    // Entries of 10 stereo frames (46,080 bytes); the limit scaled from 64 of 70.
    const wchar_t* names[] = {L"e0.mp3", L"e1.mp3", L"e2.mp3", L"e3.mp3", L"e4.mp3", L"e5.mp3", L"e6.mp3"};
    const uint32_t entry = 10 * STEREO_FRAME_PCM;
    HSound handles[7];
    for (unsigned i = 0; i < 7; ++i) {
        handles[i] = PlayWait(File(names[i], SilentMp3(10)), 1);
        ASSERT_TRUE(SndIsPlaying(handles[i])) << i;
    }
    EXPECT_EQ(7 * entry, SndCacheBytes());
    SndCacheSetLimit(entry * 64 / 10);
    // Released in the order 3, 1, 5; entries 0, 2, 4, 6 still play.
    for (unsigned i : {3u, 1u, 5u})
        SndStop(handles[i], 0);
    Step(1);
    EXPECT_LT(SndCacheBytes(), SndCacheGetLimit());
    EXPECT_EQ(6 * entry, SndCacheBytes());  // only the oldest released went
    EXPECT_EQ(6u, SndCacheEntryCount());
    const size_t made = device.sounds.size();
    HSound again = SndPlay((TestDataDir() + names[1]).c_str(), 1);  // still cached: a clone, no new master
    EXPECT_TRUE(SndIsPlaying(again));
    ASSERT_EQ(made + 1, device.sounds.size());
    EXPECT_TRUE(device.sounds.back()->clone);
    SndCacheSetLimit(SndCacheGetLimit() * 10);
    for (HSound h : handles)
        HandleClose(h);
    HandleClose(again);
}

TEST_F(SndPlaying, AnEntryLeftWhileItDecodesStillCollectsItsData) {
    Start();
    const std::wstring path = File(L"left.mp3", SilentMp3(10, true));
    HSound h = SndPlay(path.c_str(), 1 | SND_FLAG_LOOPING);
    for (unsigned i = 0; i < 5000 && !SndThreadTaskCount(); ++i) {  // the file is read, nothing decoded
        SndUpdate();
        Sleep(1);
    }
    ASSERT_EQ(1u, SndGetStatistic(4));
    HandleClose(h);  // a loop: its instance goes while its data decodes
    // The decode no longer counts among those loading (which would keep
    // later one-shots from loading), and the data waits for the next request.
    EXPECT_TRUE(Pump([] { return SndGetStatistic(4) == 0; }, SND_STREAM_PERIOD_MS));
    EXPECT_EQ(10u * STEREO_FRAME_PCM / 2, SndCacheBytes());
    const size_t made = device.sounds.size();
    HSound again = SndPlay(path.c_str(), 1);
    EXPECT_TRUE(SndIsPlaying(again));
    EXPECT_EQ(made + 1, device.sounds.size());  // a clone of the kept data
    HandleClose(again);
}

// ---- Decoding ----

TEST(SndDecode, StreamOrDecodeIntoMemory) {
    std::string big(300 * 1024, '\0');
    std::string gapless = "AMP" + std::string("\x10\0\0\0\x20\0\0\0", 8) + big;
    const struct {
        const std::string* data;
        size_t   bytes;
        uint32_t flags;
        bool     stream;
    } rows[] = {
        {&big, big.size(), 0, true},
        {&big, big.size(), SND_FLAG_LOOPING, true},  // no gapless header
        {&gapless, gapless.size(), SND_FLAG_LOOPING, false},
        {&gapless, gapless.size(), SND_FLAG_TIMED, false},
        {&gapless, gapless.size(), 0, true},
        {&big, SND_STREAM_MIN_BYTES, 0, false},
        {&big, SND_STREAM_MIN_BYTES + 1, 0, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.stream, SndShouldStream(r.data->data(), (uint32_t)r.bytes, r.flags)) << r.bytes << " " << r.flags;
    const SndGapless g = SndGaplessRead(gapless.data(), SND_GAPLESS_HEADER_BYTES);
    EXPECT_EQ(16u, g.startDrop);
    EXPECT_EQ(32u, g.endDrop);
    EXPECT_EQ(0u, SndGaplessRead("AMP", 3).startDrop);
}

std::vector<uint8_t> DecodeWhole(const std::string& data, SndWaveFormat* format = nullptr) {
    static SndMemDecode d;
    SndMemDecodeOpen(&d, data.data(), (uint32_t)data.size());
    unsigned guard = 0;
    while (SndMemDecodeWork(&d) && ++guard < 100000) {
    }
    if (format)
        *format = d.format;
    return std::vector<uint8_t>(d.pcm.begin(), d.pcm.end());
}

TEST(SndDecode, GaplessDropsWholeSampleFrames) {
    Mp3Start();
    const std::string plain = Fixture("m1_sweep_js.mp3");
    ASSERT_FALSE(plain.empty());
    SndWaveFormat format;
    const std::vector<uint8_t> all = DecodeWhole(plain, &format);
    ASSERT_EQ(2u, format.channels);
    ASSERT_GT(all.size(), 8000u);
    auto header = [](uint32_t start, uint32_t end) {
        std::string h = "AMP";
        h.append((const char*)&start, 4);
        h.append((const char*)&end, 4);
        return h;
    };
    // An odd start keeps left and right in their places: frames of 4 bytes.
    const std::vector<uint8_t> cut = DecodeWhole(header(1105, 300) + plain);
    ASSERT_EQ(all.size() - (1105 + 300) * 4, cut.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), all.begin() + 1105 * 4));
    EXPECT_TRUE(DecodeWhole(header(0xFFFFFFFF, 0xFFFFFFFF) + plain).empty());
    EXPECT_TRUE(DecodeWhole(header((uint32_t)all.size() / 4, 0) + plain).empty());
    EXPECT_TRUE(DecodeWhole(std::string(5000, 'x')).empty());  // no frame at all
}

TEST_F(SndPlaying, ExactlyTheStreamSizeDecodesIntoMemory) {
    Start();
    std::string exact = SilentMp3(600);
    exact.resize(SND_STREAM_MIN_BYTES, '\0');
    HSound memory = PlayWait(File(L"exact.mp3", exact), 1);
    ASSERT_TRUE(SndIsPlaying(memory));
    EXPECT_EQ(0u, SndGetStatistic(1));
    EXPECT_EQ(600u * STEREO_FRAME_PCM, SndCacheBytes());
    exact.push_back('\0');
    HSound stream = SndPlay(File(L"over.mp3", exact).c_str(), 1);
    ASSERT_TRUE(Pump([&] { return SndGetStatistic(1) == 1; }));
    EXPECT_EQ(600u * STEREO_FRAME_PCM + STREAM_BUFFER, SndCacheBytes());
    HandleClose(memory);
    HandleClose(stream);
}

TEST_F(SndPlaying, StreamsRefillWholeChunksBehindThePlayer) {
    Start();
    const std::wstring path = File(L"long.mp3", SilentMp3(700));
    HSound h = SndPlay(path.c_str(), 1);
    ASSERT_TRUE(Pump([&] { return SndGetStatistic(1) == 1; }));
    ASSERT_EQ(1u, device.Playing().size());
    TrackSound* buffer = device.Playing()[0];
    ASSERT_EQ(STREAM_BUFFER, buffer->bytes->size());
    ASSERT_EQ(1u, device.locks.size());  // filled whole at the start
    EXPECT_EQ(STREAM_BUFFER, device.locks[0].second);

    const uint32_t c = STEREO_FRAME_PCM;
    const struct {
        uint32_t player;
        uint32_t offset;
        uint32_t length;  // 0: nothing written
    } rows[] = {
        {c + 32, 0, 0},               // one chunk and the gap: wait
        {2 * c + 31, 0, c},           // a byte short of two chunks and the gap
        {3 * c + 32, c, 2 * c},
        {2 * c, 3 * c, 150 * c},      // the player wrapped: the write wraps too
    };
    for (const auto& r : rows) {
        device.locks.clear();
        device.SetPosition(buffer, r.player);
        SndThreadSweep();
        if (!r.length) {
            EXPECT_TRUE(device.locks.empty()) << r.player;
            continue;
        }
        ASSERT_EQ(1u, device.locks.size()) << r.player;
        EXPECT_EQ(r.offset, device.locks[0].first) << r.player;
        EXPECT_EQ(r.length, device.locks[0].second) << r.player;
        const uint32_t end = (r.offset + r.length) % STREAM_BUFFER;
        EXPECT_GE((r.player + STREAM_BUFFER - end) % STREAM_BUFFER, SND_STREAM_GAP) << r.player;
    }

    // The data ends: the buffer plays out once.  A looping stream goes on.
    HSound loop = SndPlay(path.c_str(), 1 | SND_FLAG_LOOPING);
    ASSERT_TRUE(Pump([&] { return SndGetStatistic(1) == 2; }));
    TrackSound* looping = nullptr;
    for (TrackSound* s : device.Playing())
        if (s != buffer)
            looping = s;
    ASSERT_TRUE(looping);
    for (unsigned lap = 0; lap < 40 && !buffer->endLooping; ++lap) {
        device.SetPosition(buffer, (lap % 2) * STREAM_BUFFER / 2);
        device.SetPosition(looping, (lap % 2) * STREAM_BUFFER / 2);
        SndThreadSweep();
    }
    EXPECT_TRUE(buffer->endLooping);
    EXPECT_FALSE(looping->endLooping);
    device.Stop(buffer);
    Step(1);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(1u, SndGetStatistic(1));
    HandleClose(h);
    HandleClose(loop);
    EXPECT_EQ(0u, SndGetStatistic(1));
}

TEST_F(SndPlaying, FadesAndStopAll) {
    Start();
    const std::wstring path = File(L"fade.mp3", SilentMp3(10, true));
    HSound h = PlayWait(path, 1);
    ASSERT_TRUE(SndIsPlaying(h));
    TrackSound* voice = device.Playing()[0];
    const int start = voice->volume;
    SndStop(h, 1000);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(1, voice->refs);  // the fade holds it
    Step(500);
    EXPECT_EQ(SndLinearToCentibels(0.5f) + start, voice->volume);
    Step(499);
    EXPECT_EQ(1, voice->refs);
    Step(1);
    EXPECT_EQ(SND_VOLUME_SILENT, voice->volume);
    Step(SND_STREAM_PERIOD_MS);  // collected
    EXPECT_EQ(0, voice->refs);

    // Stopping everything without a fade releases every voice at once.
    HSound more[3];
    for (HSound& m : more)
        m = SndPlay(path.c_str(), 1);
    ASSERT_EQ(3u, device.Playing().size());
    device.volumes.clear();
    SndStopAll(0);
    EXPECT_TRUE(device.Playing().empty());
    EXPECT_EQ(0u, SndGetStatistic(0));
    for (int v : device.volumes)
        EXPECT_TRUE(v >= SND_VOLUME_SILENT && v <= 0) << v;
    for (HSound m : more) {
        EXPECT_FALSE(SndIsPlaying(m));
        HandleClose(m);
    }
    HandleClose(h);
}

TEST_F(SndPlaying, AFilteredSoundPublishesItsLevel) {
    Start();
    const std::string sweep = Fixture("m1_sweep_js.mp3");
    ASSERT_FALSE(sweep.empty());
    HSound loud = PlayWait(File(L"sweep.mp3", sweep), 1 | SND_FLAG_FILTER);
    HSound quiet = PlayWait(File(L"quiet.mp3", SilentMp3(20)), 1 | SND_FLAG_FILTER);
    HSound plain = PlayWait(File(L"plain.mp3", SilentMp3(20)), 1);
    ASSERT_TRUE(SndIsPlaying(loud) && SndIsPlaying(quiet) && SndIsPlaying(plain));
    float highest = 0.0f;
    for (unsigned i = 0; i < 40; ++i) {
        Step(16);
        const float level = SndGetSoundLevel(loud);
        EXPECT_TRUE(level >= 0.0f && level <= SND_LEVEL_MAX) << level;
        highest = std::max(highest, level);
        EXPECT_EQ(0.0f, SndGetSoundLevel(quiet));
        EXPECT_EQ(0.0f, SndGetSoundLevel(plain));
    }
    EXPECT_GT(highest, 0.01f);
    for (HSound h : {loud, quiet, plain})
        HandleClose(h);
}

// ---- Instances and voices ----

TEST_F(SndPlaying, TheFullVoiceQueueStealsTheLeastImportant) {
    Start();
    Categories(L"[default]\r\nMinSounds=400\r\nMaxSounds=400\r\n");
    const std::wstring path = File(L"many.mp3", SilentMp3(4, true));
    std::vector<HSound> handles;
    handles.push_back(PlayWait(path, 0));
    ASSERT_TRUE(SndIsPlaying(handles[0]));
    // The queue holds a new sound while it starts: with it, 256.
    while (handles.size() < 255)
        handles.push_back(SndPlay(path.c_str(), 0));
    ASSERT_EQ(255u, SndGetStatistic(0));
    HSound refused = SndPlay(path.c_str(), 0);
    EXPECT_FALSE(SndIsPlaying(refused));
    HSound loop = SndPlay(path.c_str(), SND_FLAG_LOOPING);
    EXPECT_TRUE(SndIsPlaying(loop));
    EXPECT_EQ(255u, SndGetStatistic(0));
    unsigned stolen = 0;
    for (HSound h : handles)
        stolen += !SndIsPlaying(h);
    EXPECT_EQ(1u, stolen);
    HSound music = SndPlay(path.c_str(), 3);  // more important than the one-shots left
    EXPECT_TRUE(SndIsPlaying(music));
    for (HSound h : handles)
        HandleClose(h);
    for (HSound h : {refused, loop, music})
        HandleClose(h);
}

TEST_F(SndPlaying, CategoryLimitsKeepTheNearestLoops) {
    Start();
    Categories(L"[default]\r\nMinSounds=2\r\nMaxSounds=2\r\n");
    const std::wstring path = File(L"hum.mp3", SilentMp3(4, true));
    HSound farLoop = SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {300, 0, 0}, 0.0f);
    HSound nearLoop = SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {100, 0, 0}, 0.0f);
    HSound midLoop = SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {0, 200, 0}, 0.0f);
    ASSERT_TRUE(Pump([&] { return device.Playing().size() == 2; }));
    std::vector<float> placed;
    for (TrackSound* s : device.Playing())
        placed.push_back(s->info.position.x + s->info.position.y);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ((std::vector<float>{100, 200}), placed);
    EXPECT_TRUE(SndIsPlaying(farLoop));  // virtual, with its handle
    EXPECT_EQ(1u, SndSoundsVirtualCount());

    // The listener walks over: the farLoop one is among the nearest two now.
    SndSetListener({400, 0, 0}, {0, 1, 0});
    Step(1);
    placed.clear();
    for (TrackSound* s : device.Playing())
        placed.push_back(s->info.position.x + s->info.position.y);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ((std::vector<float>{100, 300}), placed);
    for (HSound h : {farLoop, nearLoop, midLoop})
        HandleClose(h);
    EXPECT_TRUE(device.Playing().empty());  // closing a loop's handle stops it
}

TEST_F(SndPlaying, LoopsOutOfRangeGoVirtualAndComeBack) {
    Start();
    const std::wstring path = File(L"bird.mp3", SilentMp3(4, true));
    // Its own distance 10: heard to 10 x the maximum factor 100.
    HSound own = SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {1500, 0, 0}, 10.0f);
    HSound plain = SndPlay3d(path.c_str(), SND_FLAG_LOOPING, {1500, 0, 0}, 0.0f);
    ASSERT_TRUE(Pump([&] { return device.Playing().size() == 1; }));
    EXPECT_TRUE(SndIsPlaying(own));
    EXPECT_EQ(1u, SndSoundsVirtualCount());
    SndSetListener({600, 0, 0}, {0, 1, 0});
    Step(1);
    ASSERT_EQ(2u, device.Playing().size());
    SndSetListener({-200, 0, 0}, {0, 1, 0});
    Step(1);
    EXPECT_EQ(1u, device.Playing().size());
    const size_t made = device.sounds.size();
    SndSetListener({600, 0, 0}, {0, 1, 0});
    Step(1);
    EXPECT_EQ(2u, device.Playing().size());
    EXPECT_EQ(made + 1, device.sounds.size());  // a fresh voice
    // A streamed loop goes virtual before it ever plays; in range it starts.
    HSound stream = SndPlay3d(File(L"river.mp3", SilentMp3(700, true)).c_str(), SND_FLAG_LOOPING, {900, 0, 0}, 0.0f);
    ASSERT_TRUE(Pump([&] { return SndGetStatistic(1) == 1; }));
    Step(1);
    bool streamPlays = false;
    for (TrackSound* s : device.Playing())
        streamPlays |= (s->flags & SND_FLAG_STREAMING) != 0;
    EXPECT_TRUE(streamPlays);
    // A loop whose file is missing has nothing to come back with.
    HSound missing = SndPlay3d((TestDataDir() + L"gone.mp3").c_str(), SND_FLAG_LOOPING, {0, 0, 0}, 0.0f);
    EXPECT_FALSE(SndIsPlaying(missing));
    HandleClose(stream);
    HandleClose(missing);
    // A one-shot out of range does not start at all.
    HSound shot = SndPlay3d(path.c_str(), 0, {600 + 1500, 0, 0}, 10.0f);
    EXPECT_FALSE(SndIsPlaying(shot));
    for (HSound h : {own, plain, shot})
        HandleClose(h);
}

TEST_F(SndPlaying, StereoDataPlaysUnpositioned) {
    Start();
    const std::wstring path = File(L"wide.mp3", SilentMp3(4));
    HSound h = SndPlay3d(path.c_str(), 1 | SND_FLAG_MOVABLE, {50, 0, 0}, 0.0f);
    ASSERT_TRUE(Pump([&] { return !device.Playing().empty(); }));
    EXPECT_EQ(0u, device.Playing()[0]->info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE));
    HandleClose(h);
}

TEST(SndEnvelopeTest, KeysInterpolateInTime) {
    SndEnvelope<int32_t> v;
    EXPECT_TRUE(v.AddKey(0, 0));
    EXPECT_TRUE(v.AddKey(-2000, 1000));
    EXPECT_FALSE(v.AddKey(-100, 999));  // earlier than the last
    EXPECT_EQ(0, v.Evaluate(0));
    EXPECT_EQ(-500, v.Evaluate(250));
    EXPECT_FALSE(v.AtEnd());
    EXPECT_EQ(-2000, v.Evaluate(750));
    EXPECT_TRUE(v.AtEnd());
    EXPECT_EQ(-2000, v.Evaluate(5000));
    SndEnvelope<float> p;
    p.AddKey(2.0f, 400);  // a first key after 0 holds from 0
    EXPECT_FLOAT_EQ(2.0f, p.Evaluate(100));
}

TEST_F(SndPlaying, EnvelopesTimedSoundsAndTheEndCheck) {
    Start();
    const std::wstring path = File(L"env.mp3", SilentMp3(4, true));
    SndPlayInfo info;
    info.flags = 1 | SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
    SndEnvelopes env;
    env.volume.AddKey(0, 0);
    env.volume.AddKey(-2000, 1000);
    env.pan.AddKey(-1.0f, 0);
    env.pan.AddKey(1.0f, 500);
    HSound h = SndPlayInternal(path.c_str(), info, &env);
    ASSERT_TRUE(Pump([&] { return !device.Playing().empty(); }));
    TrackSound* voice = device.Playing()[0];
    EXPECT_EQ(0, voice->volume);
    EXPECT_FLOAT_EQ(-1.0f, voice->info.pan);
    Step(250);
    EXPECT_EQ(-500, voice->volume);
    Step(750);
    EXPECT_EQ(-2000, voice->volume);

    // A timed sound loops its data and ends by its clock.
    SndPlayInfo timed;
    timed.flags = 1 | SND_FLAG_TIMED;
    timed.duration = 3000;
    HSound t = SndPlayInternal(path.c_str(), timed, nullptr);
    ASSERT_TRUE(SndIsPlaying(t));
    for (unsigned ms = 0; ms < 2990; ms += 10)
        Step(10);
    EXPECT_TRUE(SndIsPlaying(t));
    Step(5);
    Step(5);
    Step(1);  // the end check looks at one living sound per update
    EXPECT_FALSE(SndIsPlaying(t));

    // A one-shot without a handle plays to its end, then goes.
    EXPECT_EQ(nullptr, SndPlay(path.c_str(), 1 | SND_FLAG_NO_HANDLE));
    const unsigned before = SndGetStatistic(0);
    for (TrackSound* s : device.Playing())
        device.Stop(s);
    Step(1);
    Step(1);
    EXPECT_LT(SndGetStatistic(0), before);
    HandleClose(h);
    HandleClose(t);
}

// ---- An option change while sounds load ----

TEST_F(SndPlaying, AnOptionChangeWhileSoundsLoadLosesNothing) {
    Start();
    Categories(L"[default]\r\nMinSounds=64\r\nMaxSounds=64\r\n");
    std::vector<HSound> handles;
    for (unsigned i = 0; i < 20; ++i) {
        const std::wstring name = L"load" + std::to_wstring(i) + L".mp3";
        handles.push_back(SndPlay(File(name.c_str(), SilentMp3(20 + i, true)).c_str(), 4));
    }
    handles.push_back(SndPlay(File(L"stream0.mp3", SilentMp3(700)).c_str(), 4));
    handles.push_back(SndPlay(File(L"stream1.mp3", SilentMp3(710)).c_str(), 4 | SND_FLAG_LOOPING));
    // Files read and stream tasks made, nothing decoded yet: the wait must not
    // sweep, or the sounds whose files came first start before the last task
    // exists.
    manual = false;
    ASSERT_TRUE(Pump([&] { return SndThreadTaskCount() == 22; }));
    manual = true;
    ASSERT_TRUE(device.Playing().empty());
    SndSetForceStereo(true);  // the device closes and opens again
    ASSERT_FALSE(SndIsDeviceNone());
    auto allPlay = [&] {
        return std::all_of(handles.begin(), handles.end(), [](HSound h) { return SndIsPlaying(h); }) &&
               device.Playing().size() == handles.size();
    };
    EXPECT_TRUE(Pump(allPlay, 20));
    EXPECT_EQ(2u, SndGetStatistic(1));
    EXPECT_EQ(20u, SndGetStatistic(0));

    // Again on the decode thread: the sounds with voices go, new ones load.
    SndThreadSetManual(false);
    manual = false;
    SndSetForceStereo(false);
    for (HSound h : handles)
        EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(0u, SndGetStatistic(1));
    const size_t before = handles.size();
    for (unsigned i = 0; i < 5; ++i)
        handles.push_back(SndPlay((TestDataDir() + L"load" + std::to_wstring(i) + L".mp3").c_str(), 4));
    handles.push_back(SndPlay((TestDataDir() + L"stream0.mp3").c_str(), 4));
    EXPECT_TRUE(Pump([&] { return device.Playing().size() == handles.size() - before; }, 20));

    SndDestroy();
    EXPECT_EQ(0u, SndCacheEntryCount());
    EXPECT_EQ(0u, SndCacheBytes());
    EXPECT_EQ(0u, SndThreadTaskCount());
    EXPECT_EQ(0, device.Live());
    for (HSound h : handles) {
        EXPECT_FALSE(SndIsPlaying(h));
        HandleClose(h);
    }
}

// ---- The level filter ----

TEST(SndLevelFilter, SilenceAndASquareWave) {
    SndWaveFormat format = {1, 1, 8000, 16000, 2, 16, 0};
    SndFilter* quiet = SndFilterCreate(0);
    quiet->Setup(&format, 1000, 0);
    EXPECT_EQ(0.0f, quiet->ReadLevel());  // before any data: the level
    std::vector<int16_t> silence(8000, 0);
    quiet->Process(silence.data(), (uint32_t)silence.size() * 2);
    EXPECT_EQ(0.0f, quiet->Level());
    SndFilterChainRelease(quiet);

    SndFilter* loud = SndFilterCreate(0);
    loud->Setup(&format, 100000, 0);
    std::vector<int16_t> square(80000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 4) % 2 ? 32767 : -32768;
    float lastVelocity = 0.0f, peak = 0.0f;
    for (size_t block = 0; block < square.size(); block += 8) {
        loud->Process(&square[block], 16);
        EXPECT_LE(loud->Velocity() - lastVelocity, 0.00009f + 1e-7f);
        lastVelocity = loud->Velocity();
        peak = std::max(peak, loud->Level());
    }
    EXPECT_FLOAT_EQ(SND_LEVEL_MAX, peak);
    EXPECT_FLOAT_EQ(SND_LEVEL_MAX, loud->Level());

    // Reads walk the ring from entry 200, at most `bound` entries each.
    loud->Reset();
    loud->m_bound = 1;
    for (unsigned i = 0; i < 9789; ++i)  // 9,999 levels written; leave 10 unread
        loud->ReadLevel();
    ASSERT_EQ(10u, loud->Unread());
    loud->m_bound = 3;
    loud->ReadLevel();
    EXPECT_EQ(7u, loud->Unread());
    loud->m_bound = 100;
    EXPECT_FLOAT_EQ(SND_LEVEL_MAX, loud->ReadLevel());
    EXPECT_EQ(0.0f, loud->ReadLevel());  // caught up: nothing new
    SndFilterChainRelease(loud);
}

TEST(SndLevelFilter, AnOddByteCountReadsOnlyWholeValues) {
    SndWaveFormat format = {1, 1, 1000, 2000, 2, 16, 0};
    SndFilter* f = SndFilterCreate(0);
    f->Setup(&format, 300, 0);
    int16_t values[3] = {0, 0, 32767};
    f->Process(values, 5);  // two values and half of a loud third
    f->Process(values, 2);  // finishes the block of the second value
    EXPECT_EQ(0.0f, f->Level());
    SndFilterChainRelease(f);
}

}  // namespace snd_play_test
