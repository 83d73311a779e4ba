// Scripts, music and environment effects through the whole layer, over a
// device that keeps real buffers; the test sweeps the decode tasks and moves
// the clock.
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"
#include "mp3frames.h"
#include "sndscriptasm.h"
#include "sndtrackdevice.h"

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vxtest.h"

#include <math.h>
#include <algorithm>
#include <windows.h>

namespace snd_music_test {

using sndscriptasm::ScriptFile;

std::string Mp3(unsigned frames, bool mono) {
    mp3frames::FrameParams f;
    f.mode = mono ? 3 : 0;
    const std::string one = mp3frames::MakeFrame(f);
    std::string all;
    for (unsigned i = 0; i < frames; ++i)
        all += one;
    return all;
}

class SndLayerTrack : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        SndLoadCategories(L"");
        SndDeviceRegister(SND_DEVICE_FMOD, &device);
        SndThreadSetManual(true);
        log = LogQueueOpen(0);
    }
    void TearDown() override {
        SndSetSegmentTest(nullptr);
        SndDestroy();
        SndThreadSetManual(false);
        SndLoadCategories(L"");
        SndResetOptions();
        SndSetDeviceType(SND_DEVICE_AUTO);
        SndDeviceRegister(SND_DEVICE_FMOD, nullptr);
        EXPECT_EQ(0, device.Live());
        LogQueueClose(log);
        TestContextClock::TearDown();
    }
    void Start() {
        SndSetDeviceType(SND_DEVICE_FMOD);
        SndInit(1);
        ASSERT_FALSE(SndIsDeviceNone());
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
    }
    std::wstring File(const std::wstring& name, const std::string& data) {
        const std::wstring path = TestDataDir() + name;
        EXPECT_TRUE(TestWriteFile(path, data.data(), data.size()));
        return path;
    }
    // Updates (and sweeps) without moving the clock until `done`: file reads
    // finish on other threads.
    template <class Done> bool Pump(Done done) {
        for (unsigned i = 0; i < 5000; ++i) {
            SndUpdate();
            SndThreadSweep();
            if (done())
                return true;
            Sleep(1);
        }
        return false;
    }
    void Step(uint32_t ms) {
        TimeAdvance(ms);
        SndUpdate();
        SndThreadSweep();
    }
    // Streams made on the device: each music piece that plays makes one.
    std::vector<TrackSound*> Streams() {
        std::vector<TrackSound*> out;
        for (TrackSound* s : device.sounds)
            if (s->flags & SND_FLAG_STREAMING)
                out.push_back(s);
        return out;
    }
    std::vector<TrackSound*> PlayingClones() {
        std::vector<TrackSound*> out;
        for (TrackSound* s : device.Playing())
            if (s->clone)
                out.push_back(s);
        return out;
    }

    SndTrackDevice device;
    LogQueueReader* log = nullptr;
};

// ---- Scripts in the layer ----

TEST_F(SndLayerTrack, TheFiveInstructionScriptPlaysAfter250msAndEndsWithItsSound) {
    Start();
    File(L"tone.mp3", Mp3(20, true));
    const std::wstring script = File(L"five.sc", ScriptFile({u"tone.mp3"}, "push 250\n wait\n push 0\n play\n end"));
    HSound h = SndPlay(script.c_str(), 1);
    ASSERT_TRUE(Pump([] { return SndGetStatistic(2) == 1; }));
    SndUpdate();  // its first run: the wait
    Step(249);
    EXPECT_TRUE(PlayingClones().empty());
    Step(1);
    ASSERT_TRUE(Pump([&] { return PlayingClones().size() == 1; }));
    EXPECT_TRUE(SndIsPlaying(h));

    // Alive while its sound plays (looked at every 100 ms), finished after.
    Step(500);
    EXPECT_EQ(1u, SndGetStatistic(2));
    device.Stop(PlayingClones()[0]);
    Step(100);
    Step(100);
    EXPECT_EQ(0u, SndGetStatistic(2));
    EXPECT_FALSE(SndIsPlaying(h));
    HandleClose(h);
}

TEST_F(SndLayerTrack, ScriptVariablesStopAndReinitialisation) {
    Start();
    File(L"loop.mp3", Mp3(20, true));
    // Polls its variable 'go' every 20 ms, then plays a loop and sleeps.
    const uint32_t go = SndMakeKey("go");
    const std::wstring script = File(L"poll.sc", ScriptFile({u"loop.mp3"},
        "top:\n push " + std::to_string((int32_t)go) + "\n getvar\n jnz play\n push 20\n wait\n jmp top\n"
        "play:\n push 0\n duration\n push 0\n play\n push 300000\n wait"));
    HSound h = SndPlay(script.c_str(), 1);
    ASSERT_TRUE(Pump([] { return SndGetStatistic(2) == 1; }));
    Step(100);
    EXPECT_TRUE(PlayingClones().empty());
    SndSetScriptVar(h, go, 1);
    Step(20);
    ASSERT_TRUE(Pump([&] { return PlayingClones().size() == 1; }));
    EXPECT_TRUE(PlayingClones()[0]->looping);

    // Re-initialisation restarts the script: its loop goes, the script stays
    // and, its variable kept, plays again.
    SndSetForceStereo(true);
    EXPECT_EQ(1u, SndGetStatistic(2));
    ASSERT_TRUE(Pump([&] { return PlayingClones().size() == 1; }));

    // Stopping the script's sound stops what it started.
    SndStop(h, 0);
    EXPECT_EQ(0u, SndGetStatistic(2));
    EXPECT_TRUE(device.Playing().empty());
    HandleClose(h);
}

TEST_F(SndLayerTrack, AScriptThatStartsItselfTwiceStaysBounded) {
    Start();
    const std::wstring script = File(L"fork.sc", ScriptFile({u"fork.sc"}, "push 0\n play\n push 0\n play\n push 50\n wait"));
    HSound h = SndPlay(script.c_str(), 1);
    ASSERT_TRUE(Pump([] { return SndGetStatistic(2) >= 1; }));
    // It doubles each run up to the bound; then the leaves, whose children
    // were refused, end and the tree shrinks.
    uint32_t most = 0;
    for (unsigned i = 0; i < 20; ++i) {
        Step(10);
        most = std::max(most, SndGetStatistic(2));
    }
    EXPECT_EQ(256u, most);
    HandleClose(h);
    for (unsigned i = 0; i < 20; ++i)
        Step(60);
    EXPECT_EQ(0u, SndGetStatistic(2));  // closing the first closes its children in turn
}

// ---- Music ----

TEST_F(SndLayerTrack, ThreeRequestsFadeTheCurrentOverASecondThenOnlyTheThirdPlays) {
    Start();
    const std::wstring a = File(L"a.mp3", Mp3(200, false));
    const std::wstring b = File(L"b.mp3", Mp3(200, true));
    const std::wstring c = File(L"c.mp3", Mp3(200, true));
    SndPlayInfo info;
    info.flags = 3 | SND_FLAG_NO_OUTSIDE_MUSIC;
    HMusic ma = SndMusicPlay(a.c_str(), info, nullptr);
    ASSERT_TRUE(Pump([] { return SndMusicCurrentState() == 2; }));
    ASSERT_EQ(1u, Streams().size());
    TrackSound* first = Streams()[0];
    EXPECT_EQ(2u, first->format.channels);

    HMusic mb = SndMusicPlay(b.c_str(), info, nullptr);
    HMusic mc = SndMusicPlay(c.c_str(), info, nullptr);
    EXPECT_EQ(3u, SndMusicCount());
    // The fade holds the first stream and brings it down over 1000 ms.
    Step(500);
    EXPECT_NEAR(-602, first->volume, 2);
    Step(400);
    EXPECT_NEAR(-2000, first->volume, 2);
    Step(100);
    EXPECT_EQ(SND_VOLUME_SILENT, first->volume);
    ASSERT_TRUE(Pump([] { return SndMusicCurrentState() == 2; }));
    Step(200);
    EXPECT_EQ(1u, SndMusicCount());
    EXPECT_FALSE(SndMusicAlive(ma));
    EXPECT_FALSE(SndMusicAlive(mb));
    EXPECT_TRUE(SndMusicAlive(mc));
    ASSERT_EQ(2u, Streams().size());  // the second request never made a stream
    EXPECT_EQ(1u, Streams()[1]->format.channels);
    EXPECT_GT(first->refs, -1);
    EXPECT_LE(first->refs, 0);  // the first stream is gone
    for (HMusic m : {ma, mb, mc})
        HandleClose(m);
}

TEST_F(SndLayerTrack, AMissingPieceLogsAndTheNextFollows) {
    Start();
    const std::wstring missing = TestDataDir() + L"gone.mp3";
    const std::wstring next = File(L"next.mp3", Mp3(50, true));
    SndPlayInfo keep;
    keep.flags = 3 | SND_FLAG_NO_OUTSIDE_MUSIC | SND_MUSIC_KEEP_PLAYING;
    HMusic m1 = SndMusicPlay(missing.c_str(), keep, nullptr);
    HMusic m2 = SndMusicPlay(next.c_str(), keep, nullptr);
    ASSERT_TRUE(Pump([] { return SndMusicCurrentState() == 2; }));
    EXPECT_FALSE(SndMusicAlive(m1));
    EXPECT_TRUE(SndMusicAlive(m2));
    const std::string lines = TestDrainLog(log);
    const std::string narrow(missing.begin(), missing.end());
    EXPECT_NE(std::string::npos, lines.find("Music '" + narrow + "' failed to open (")) << lines;
    HandleClose(m1);
    HandleClose(m2);
}

TEST_F(SndLayerTrack, FadeOutIsCappedAndMusicWithoutADeviceHasNoPiece) {
    SndPlayInfo info;
    info.flags = 3 | SND_FLAG_NO_OUTSIDE_MUSIC;
    const std::wstring path = File(L"long.mp3", Mp3(300, false));
    HMusic none = SndMusicPlay(path.c_str(), info, nullptr);
    EXPECT_NE(nullptr, none);
    EXPECT_FALSE(SndMusicAlive(none));
    HandleClose(none);

    Start();
    HMusic m = SndMusicPlay(path.c_str(), info, nullptr);
    ASSERT_TRUE(Pump([] { return SndMusicCurrentState() == 2; }));
    TrackSound* stream = Streams()[0];
    SndMusicFadeOut(10000);
    Step(1750);
    EXPECT_NEAR(-602, stream->volume, 2);  // halfway through 3500 ms
    Step(1750);
    EXPECT_EQ(SND_VOLUME_SILENT, stream->volume);
    HandleClose(m);
}

TEST_F(SndLayerTrack, AScriptsMusicRequestAndTheTypeVolume) {
    Start();
    File(L"tune.mp3", Mp3(100, true));
    // Words 7, 8, 9 with the tune, then waits for the music to end.
    const std::wstring script = File(L"music.sc", ScriptFile({u"tune.mp3"},
        "push 9\n push 8\n push 7\n push 0\n music\n top:\n musicalive\n jz done\n push 100\n wait\n jmp top\n done:\n end"));
    HSound h = SndPlay(script.c_str(), 1);
    ASSERT_TRUE(Pump([] { return SndMusicCurrentState() == 2; }));
    TrackSound* stream = Streams()[0];
    EXPECT_EQ(0, stream->volume);
    SndSetTypeVolume(3, 0.5f);
    EXPECT_EQ(-602, stream->volume);
    SndSetVolume(h, 0.5f);  // the script's own volume reaches its music
    EXPECT_EQ(-1204, stream->volume);
    device.Stop(stream);
    for (unsigned i = 0; i < 30 && SndIsPlaying(h); ++i)
        Step(100);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(0u, SndMusicCount());
    HandleClose(h);
}

// ---- Environment effects ----

// Two environments; the second's room effect and decay make the sum rule clamp.
const wchar_t REVERB[] =
    L"\xFEFF[hall]\r\nRoomEffect=-2000\r\nDecayTime=2.0\r\nReverbPan=0.5,0.25,-0.5\r\nReverb=-100\r\n"
    L"[cave]\r\nRoomEffect=-3000\r\nDecayTime=3.0\r\nReverb=1500\r\nAirAbsorptionHF=-7.5\r\n";

TEST_F(SndLayerTrack, TheRoomEnvironmentIsItsContributorsRowOrTheirSum) {
    Start();
    const std::wstring reverb = File(L"reverb.ini", std::string((const char*)REVERB, sizeof(REVERB) - 2));
    ASSERT_TRUE(SndLoadReverb(reverb.c_str()));
    EXPECT_EQ(2u, SndEnvironmentTableCount());
    EXPECT_FALSE(SndLoadReverb((TestDataDir() + L"nothing.ini").c_str()));
    EXPECT_NE(std::string::npos, TestDrainLog(log).find("Sound: Failed to load eax init file"));
    EXPECT_EQ(2u, SndEnvironmentTableCount()) << "a file that cannot be read keeps the rooms in use";
    ASSERT_TRUE(SndLoadReverb(reverb.c_str()));

    // Off: the listener's room is silent.
    SndSetEaxEnabled(false);
    ASSERT_FALSE(device.listenerEnvironments.empty());
    EXPECT_EQ(SND_VOLUME_SILENT, device.listenerEnvironments.back().roomEffect);
    EXPECT_EQ(0, device.listenerEnvironments.back().roomEffectHF);

    SndSetEaxEnabled(true);
    const std::wstring hall = File(L"hall.sc", ScriptFile({}, "push 0\n env\n push 300000\n wait"));
    const std::wstring cave = File(L"cave.sc", ScriptFile({}, "push 1\n env\n push 300000\n wait"));
    const std::wstring bad = File(L"bad.sc", ScriptFile({}, "push 7\n env\n push 300000\n wait"));
    HSound h1 = SndPlay(hall.c_str(), 1);
    ASSERT_TRUE(Pump([] { return SndEnvironmentCurrent().roomEffect == -2000; }));
    const SndEnvironment one = SndEnvironmentCurrent();
    EXPECT_FLOAT_EQ(2.0f, one.decayTime);
    EXPECT_FLOAT_EQ(0.5f, one.reverbPan[0]);
    EXPECT_FLOAT_EQ(-0.5f, one.reverbPan[2]);
    EXPECT_EQ(-100, one.reverb);
    EXPECT_FLOAT_EQ(0.83f, one.decayHFRatio);  // a key the file leaves out keeps its default
    EXPECT_EQ(-2000, device.listenerEnvironments.back().roomEffect);

    // A second contributor: minimum + (a - minimum) + (b - minimum), clamped.
    // An index outside the table adds nothing.
    HSound h2 = SndPlay(cave.c_str(), 1);
    HSound h3 = SndPlay(bad.c_str(), 1);
    ASSERT_TRUE(Pump([] { return SndEnvironmentCurrent().roomEffect != -2000; }));
    const SndEnvironment two = SndEnvironmentCurrent();
    EXPECT_EQ(0, two.roomEffect);                         // -10000 + 8000 + 7000, clamped to 0
    EXPECT_NEAR(4.9f, two.decayTime, 1e-5);               // 0.1 + 1.9 + 2.9
    EXPECT_EQ(2000, two.reverb);                          // -10000 + 9900 + 11500, clamped
    EXPECT_FLOAT_EQ(0.0f, two.airAbsorptionHF);           // -100 + 95 + 92.5, clamped
    EXPECT_FLOAT_EQ(1.0f, two.reverbPan[1]);              // -1 + 1.25 + 1, clamped
    for (HSound h : {h1, h2, h3})
        HandleClose(h);
}

// The map stand-in: a wall between the listener and anything east of x = 200.
bool s_wall;
int WallTest(const Vec3& from, const Vec3& to, uint32_t flags, float* fraction) {
    EXPECT_EQ(0x1Cu, flags);
    if (!s_wall || to.x <= 200.0f || from.x >= 200.0f)
        return 0;
    *fraction = (200.0f - from.x) / (to.x - from.x);
    return 1;
}

TEST_F(SndLayerTrack, OcclusionBehindAWallGlidesAtHalfASecond) {
    Start();
    SndSetEaxEnabled(true);
    SndSetQuality(3);
    SndSetSegmentTest(WallTest);
    s_wall = false;
    File(L"hum.mp3", Mp3(50, true));
    // 300 units east of the listener's eye (120 above the listener).
    HSound h = SndPlay3d((TestDataDir() + L"hum.mp3").c_str(), 1 | SND_FLAG_LOOPING, {300, 0, -120}, 0.0f);
    ASSERT_TRUE(Pump([&] { return PlayingClones().size() == 1; }));
    TrackSound* hum = PlayingClones()[0];
    EXPECT_EQ(0, hum->environment.occlusion);
    EXPECT_EQ(0, hum->environment.room);  // the on-demand default category's send

    // The wall appears; the next test (1.5 to 2 s later) finds it, and the
    // occlusion glides from 1.0 toward 0.4 - 0.2 * 90000 / 35942400.
    s_wall = true;
    Step(100);
    EXPECT_EQ(0, hum->environment.occlusion);
    for (unsigned i = 0; i < 20 && hum->environment.occlusion == 0; ++i)
        Step(100);
    const int firstStep = hum->environment.occlusion;
    EXPECT_NEAR(2000.0 * log10(0.95), firstStep, 2);  // 0.05 in a 100 ms frame
    for (unsigned i = 0; i < 3; ++i)
        Step(100);
    EXPECT_NEAR(2000.0 * log10(0.8), hum->environment.occlusion, 4);
    for (unsigned i = 0; i < 20; ++i)
        Step(100);
    EXPECT_NEAR(2000.0 * log10(0.4 - 0.2 * 90000.0 / 35942400.0), hum->environment.occlusion, 1);

    // With environment effects off the room sends are silent.
    SndSetEaxEnabled(false);
    Step(100);
    EXPECT_EQ(SND_VOLUME_SILENT, hum->environment.room);
    EXPECT_EQ(SND_VOLUME_SILENT, hum->environment.roomHF);
    HandleClose(h);
}

}  // namespace snd_music_test
