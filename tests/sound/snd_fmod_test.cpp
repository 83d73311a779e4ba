// The software-mixing device against a recording kit (what it asks of the
// kit, call for call) and against the real mixer on the capture output (what
// comes out, measured on the rendered samples).
#include "engine/sound/mix/mixkit.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/sndfmod.h"
#include "engine/sound/sndint.h"
#include "sndcapture.h"
#include "sndrecordkit.h"

#include "base/os/win32/exe/errdump/errreport.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vxtest.h"

#include <math.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <random>

namespace snd_fmod_test {

const double PI = 3.14159265358979323846;

// Reads the queue until it is empty, so a later call with the same reader returns only lines
// logged since. The tests use that to count the lines of one step.
std::vector<std::wstring> LogLines(LogQueueReader* reader) {
    std::vector<std::wstring> lines;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(reader, &severity))
        lines.push_back(text);
    return lines;
}

// Counts whole lines that equal the text; a line that merely contains it doesn't count.
unsigned Count(const std::vector<std::wstring>& lines, const wchar_t* text) {
    unsigned n = 0;
    for (const auto& line : lines)
        n += line == text;
    return n;
}

unsigned Occurrences(const std::string& text, const std::string& what) {
    unsigned n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Describes 16-bit PCM and derives the sizes from it: stereo at 44100 gives a blockAlign of 4
// bytes and 176400 bytes a second.
SndWaveFormat Format(unsigned channels, unsigned rate) {
    SndWaveFormat f = {};
    f.formatTag = 1;
    f.channels = (uint16_t)channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    f.blockAlign = (uint16_t)(channels * 2);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// Runs the device on the recording kit. The kit keeps each call as a line of text, and Take hands
// over the lines and empties the record, so a test calls Take just before a step to see the calls
// of that step alone.
class SndFmodRecorded : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        SndSetWindow(this);
        // Must come before Init, which makes its first calls to whichever kit is set.
        SndFmodSetKit(&kit);
        // The third driver repeats every figure of the primary entry and the second doesn't, so
        // the third is the one whose name the device should report.
        kit.drivers = {{"Primary Sound Driver", MIX_CAPS_EAX3, 100, 100000, MIX_SPEAKER_5POINT1},
                       {"Other Card", 0, 100, 48000, MIX_SPEAKER_STEREO},
                       {"Vexholm Test Card", MIX_CAPS_EAX3, 100, 100000, MIX_SPEAKER_5POINT1}};
    }
    // Sounds are released while the device is still up, and the kit is taken away only after
    // Shutdown has used it. The rest puts back what outlives the fixture: the shared device's
    // options, the sound variables and the quality.
    void TearDown() override {
        for (SndDeviceSound* s : made)
            dev->ReleaseSound(s);
        dev->Shutdown();
        dev->SetForceStereo(false);
        dev->SetMaxEaxLevel(3);
        SndFmodSetKit(nullptr);
        SndSetWindow(nullptr);
        for (uint32_t key : {SND_KEY_DEVICE_FASTBUF, SND_KEY_DEVICE_WINMM, SND_KEY_DEVICE_ASIO})
            SndSetVariable(key, 0);
        SndSetQuality(2);
        TestContextClock::TearDown();
    }
    // The calls of an Init from the speaker mode on, up to the kit's init.
    std::vector<std::string> BufferCalls() {
        std::vector<std::string> all = kit.Take(), out;
        bool in = false;
        for (const std::string& c : all) {
            // The prefix test finds the call whatever its arguments. The calls from here on don't
            // concern the mixing buffer.
            if (c.rfind("SystemInit", 0) == 0)
                break;
            // Tested before `in` is set below, so the speaker mode call opens the range without
            // being part of it.
            if (in)
                out.push_back(c);
            in = in || c.rfind("SystemSetSpeakerMode", 0) == 0;
        }
        return out;
    }
    // Keeps the sound for TearDown to release. A test that releases a sound itself must call the
    // device's CreateSound instead, or the sound would be released twice.
    SndDeviceSound* Make(uint32_t flags, const SndWaveFormat& format, uint32_t bytes, const void* data) {
        SndDeviceSound* s = dev->CreateSound(flags, format, bytes, data);
        if (s)
            made.push_back(s);
        return s;
    }

    SndRecordKit kit;
    SndDevice* dev = SndFmodGetDevice();
    std::vector<SndDeviceSound*> made;
};

TEST_F(SndFmodRecorded, StartUpAsksTheKitInOrderAndReportsOnce) {
    // The report section is written once in the life of the program, so an earlier test may
    // already have caused it. Its exact text is then not checked, because that test may have had
    // other drivers; the count of one holds either way.
    const bool reportedBefore = Occurrences(SndReportExtraText(), "DirectSound Device Info") != 0;
    ASSERT_TRUE(dev->Init());
    // The list is compared whole, so an extra call or a changed order fails as well. Driver 0 is
    // read twice: once in the walk over all drivers and again just before the speaker mode, which
    // is taken from it.
    const std::vector<std::string> expected = {
        "SystemCreate",
        "SystemGetNumDrivers",
        "SystemGetDriverInfo 0",
        "SystemGetDriverCaps 0",
        "SystemGetDriverInfo 1",
        "SystemGetDriverCaps 1",
        "SystemGetDriverInfo 2",
        "SystemGetDriverCaps 2",
        "SystemSetSoftwareChannels 128",
        "SystemGetDriverCaps 0",
        "SystemSetSpeakerMode 5",
        "SystemSetDspBufferSize 1024 6",
        "SystemInit 128 0 extra",  // the game's window, for DirectSound output
        "SystemGetHardwareChannels",
    };
    EXPECT_EQ(expected, kit.Take());
    EXPECT_STREQ("Vexholm Test Card", dev->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", dev->GetVendorName());
    EXPECT_EQ(3u, dev->GetEaxLevel());
    EXPECT_EQ(3u, dev->GetSpeakerClass());
    EXPECT_EQ(12u, dev->GetHardware2dChannels());
    EXPECT_EQ(34u, dev->GetHardware3dChannels());

    dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
    dev->SetListener({1, 2, 3}, {0, 1, 0});
    dev->Update();
    // The listener's direction arrives as the third argument group, the forward vector. The device
    // adds the rest itself: a velocity of zero before it and an up vector of -z after it, as z
    // points down in this coordinate system.
    const std::vector<std::string> settings = {
        "SystemSet3dSettings 1 0.02540005 1",
        "SystemSet3dListener 0 (1 2 3) (0 0 0) (0 1 0) (0 0 -1)",
        "SystemUpdate",
    };
    EXPECT_EQ(settings, kit.Take());

    // Again after a shut-down: the section is not written a second time.
    dev->Shutdown();
    EXPECT_EQ(std::vector<std::string>{"SystemRelease"}, kit.Take());
    ASSERT_TRUE(dev->Init());
    const std::string report = SndReportExtraText();
    EXPECT_EQ(1u, Occurrences(report, "DirectSound Device Info"));
    if (!reportedBefore) {
        EXPECT_NE(std::string::npos, report.find("*--> DirectSound Device Info <--*\r\n3D channels  = 34\r\n"
                                                 "2D channels  = 12\r\nEAX support  = EAX 3\r\nDevice count = 3\r\n"));
    }
}

TEST_F(SndFmodRecorded, MixingBufferBlocksFollowDriverOptionsAndQuality) {
    // Each row lists the calls between the speaker mode and the kit's init. Quality alone gives 8,
    // 8, 6 and 4 blocks for 0 to 3. The fast buffer gives 4 even at quality 0, but an emulated
    // driver gets 10 in spite of it. The wave output first gets the count by quality and then,
    // once the output is chosen, 10 in its place.
    const struct {
        uint32_t caps;
        bool fastbuf, winmm, asio;
        int quality;
        std::vector<std::string> calls;
    } rows[] = {
        {0, false, false, false, 0, {"SystemSetDspBufferSize 1024 8"}},
        {0, false, false, false, 1, {"SystemSetDspBufferSize 1024 8"}},
        {0, false, false, false, 2, {"SystemSetDspBufferSize 1024 6"}},
        {0, false, false, false, 3, {"SystemSetDspBufferSize 1024 4"}},
        {0, true, false, false, 0, {"SystemSetDspBufferSize 1024 4"}},
        {MIX_CAPS_EMULATED, true, false, false, 4, {"SystemSetDspBufferSize 1024 10"}},
        {0, false, true, false, 4,
         {"SystemSetDspBufferSize 1024 4", "SystemSetOutput 7", "SystemSetDspBufferSize 1024 10"}},
        {0, false, false, true, 1, {"SystemSetDspBufferSize 1024 8", "SystemSetOutput 10"}},
        {0, false, true, true, 1,  // the wave output wins
         {"SystemSetDspBufferSize 1024 8", "SystemSetOutput 7", "SystemSetDspBufferSize 1024 10"}},
    };
    for (const auto& r : rows) {
        kit.drivers = {{"Primary Sound Driver", r.caps, 100, 100000, MIX_SPEAKER_STEREO}};
        // The variables and the quality are set while the device is down, and each row sets all of
        // them, so no row depends on the one before it.
        SndSetVariable(SND_KEY_DEVICE_FASTBUF, r.fastbuf);
        SndSetVariable(SND_KEY_DEVICE_WINMM, r.winmm);
        SndSetVariable(SND_KEY_DEVICE_ASIO, r.asio);
        SndSetQuality(r.quality);
        kit.Take();
        EXPECT_TRUE(dev->Init());
        EXPECT_EQ(r.calls, BufferCalls()) << "caps " << r.caps << " quality " << r.quality;
        dev->Shutdown();
    }
}

TEST_F(SndFmodRecorded, DeviceNameEaxAndSpeakersFromTheDrivers) {
    // One row for each rule: which driver gives its name, how far the EAX level is capped, and
    // which speakers are asked for. In the third row "Near Miss" differs from the primary only in
    // its highest rate, 3 against 2, which is enough to pass it over.
    const struct {
        std::vector<RecordDriver> drivers;
        unsigned maxEax;
        bool forceStereo;
        const char* name;
        // The level after the cap: an EAX 4 card gives 3 under a maximum of 3, and 4 under a
        // maximum of 5. Without a primary entry it is 0, although the card itself reports EAX 4.
        unsigned eax;
        // What the device reports, taken from the driver's configuration. The forced stereo row
        // shows that it stays at 4 while the mode asked of the kit drops to 2.
        unsigned speakerClass;
        int speakerMode;
    } rows[] = {
        // No primary entry: a driver takes the name only with the default capabilities.
        {{{"Card A", MIX_CAPS_EAX4, 100, 96000, MIX_SPEAKER_STEREO}}, 3, false, "Unknown Device", 0, 0, 2},
        {{{"Card A", MIX_CAPS_EAX4, 100, 96000, MIX_SPEAKER_SURROUND}, {"Plain Card", 0, 0, 0, MIX_SPEAKER_STEREO}},
         3, false, "Plain Card", 0, 2, 4},
        // The first driver matching the primary; EAX capped by the maximum level.
        {{{"Primary Sound Driver", MIX_CAPS_EAX4 | MIX_CAPS_EAX2, 1, 2, MIX_SPEAKER_7POINT1},
          {"Near Miss", MIX_CAPS_EAX4 | MIX_CAPS_EAX2, 1, 3, MIX_SPEAKER_7POINT1},
          {"Card B", MIX_CAPS_EAX4 | MIX_CAPS_EAX2, 1, 2, MIX_SPEAKER_7POINT1},
          {"Card C", MIX_CAPS_EAX4 | MIX_CAPS_EAX2, 1, 2, MIX_SPEAKER_7POINT1}},
         3, false, "Card B", 3, 4, 6},
        {{{"Primary Sound Driver", MIX_CAPS_EAX4, 1, 2, MIX_SPEAKER_7POINT1},
          {"Card B", MIX_CAPS_EAX4, 1, 2, MIX_SPEAKER_7POINT1}},
         5, true, "Card B", 4, 4, 2},
        {{{"Primary Sound Driver", MIX_CAPS_EAX2, 1, 2, MIX_SPEAKER_QUAD},
          {"A name much longer than the forty-seven characters the device keeps", MIX_CAPS_EAX2, 1, 2,
           MIX_SPEAKER_QUAD}},
         3, false, "A name much longer than the forty-seven characte", 2, 0, 3},
    };
    for (const auto& r : rows) {
        kit.drivers = r.drivers;
        dev->SetMaxEaxLevel(r.maxEax);
        dev->SetForceStereo(r.forceStereo);
        kit.Take();
        ASSERT_TRUE(dev->Init()) << r.name;
        // The expected name is cut as well: the literal of the last row has 48 characters, so what
        // is compared ends in "charact".
        EXPECT_EQ(std::string(r.name).substr(0, 47), dev->GetDeviceName());
        EXPECT_EQ(r.eax, dev->GetEaxLevel()) << r.name;
        EXPECT_EQ(r.speakerClass, dev->GetSpeakerClass()) << r.name;
        const std::vector<std::string> calls = kit.Take();
        // The mode call is looked for anywhere in the record, since the number of driver queries
        // before it changes with the row.
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(),
                                         "SystemSetSpeakerMode " + std::to_string(r.speakerMode)))
            << r.name;
        dev->Shutdown();
    }
}

// Makes start-up fail at each point in turn, first on the device alone and then through the whole
// layer, which has to go on without a device.
TEST_F(SndFmodRecorded, StartUpFailuresLogAndTheLayerRunsSilent) {
    LogQueueReader* reader = LogQueueOpen(0);
    // Empties the queue, so that lines logged by earlier tests aren't counted here.
    LogLines(reader);
    const struct {
        // The name of the kit call that is made to fail; empty for none, when the row fails for
        // want of a driver or a window.
        const char* failCall;
        bool noDrivers;
        bool noWindow;
    } rows[] = {
        {"", true, false},  // no driver 0 to read
        {"", false, true},
        {"SystemCreate", false, false},
        {"SystemSetSoftwareChannels", false, false},
        {"SystemInit", false, false},
        {"SystemGetHardwareChannels", false, false},
    };
    for (const auto& r : rows) {
        if (r.noDrivers)
            kit.drivers.clear();
        else
            kit.drivers = {{"Primary Sound Driver", 0, 100, 100000, MIX_SPEAKER_STEREO}};
        kit.failCall = r.failCall;
        SndSetWindow(r.noWindow ? nullptr : this);
        kit.Take();
        EXPECT_FALSE(dev->Init()) << r.failCall;
        // Without a window Init gives up before it asks the kit for anything, so there is nothing
        // to undo.
        if (r.noWindow) {
            EXPECT_TRUE(kit.Take().empty());
        }
        EXPECT_EQ(1u, Count(LogLines(reader), L"Unable to initialize FMod.")) << r.failCall;
        // Shutdown has to cope with a start that stopped half way, at whichever call it failed,
        // and leave the device ready for the next row.
        dev->Shutdown();
    }
    // Through the layer: both lines once, and every play still gives a handle.
    kit.failCall = "SystemInit";
    SndSetWindow(this);
    SndSetDeviceType(SND_DEVICE_FMOD);
    SndInit(1);
    EXPECT_TRUE(SndIsDeviceNone());
    // Kept in a vector because reading empties the queue: two separate reads would leave the
    // second count with nothing.
    const std::vector<std::wstring> lines = LogLines(reader);
    EXPECT_EQ(1u, Count(lines, L"Unable to initialize FMod."));
    EXPECT_EQ(1u, Count(lines, L"Sound failed to init"));
    // The handle is expected although there is no device, and it is closed like that of a sound
    // which plays.
    HSound h = SndPlay(L"nothing.mp3", 0);
    EXPECT_NE(nullptr, h);
    HandleClose(h);
    SndDestroy();
    // The chosen device type belongs to the layer and would last into later tests; TearDown
    // doesn't put it back.
    SndSetDeviceType(SND_DEVICE_AUTO);
    LogQueueClose(reader);
}

TEST_F(SndFmodRecorded, PlayHandsDistancesVolumesPanAndPitchToTheChannel) {
    ASSERT_TRUE(dev->Init());
    dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
    const SndWaveFormat mono = Format(1, 22050);
    const SndWaveFormat stereo = Format(2, 22050);
    // Eight bytes are four mono samples or two stereo frames, whole frames in either format.
    const uint8_t pcm[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    // Modes: loops for looping, timed and streamed sounds; 3D only for mono.
    const struct {
        uint32_t flags;
        const SndWaveFormat* format;
        // The rows differ only in a few bits. From one-shot to loop, 1 gives way to 2 (0x1849,
        // 0x184A). From flat to 3D, 8 gives way to 0x10 and 0x80000 is added (0x1849, 0x81851).
        // Stereo data asked for 3D ends at 0x184A, the flat loop.
        uint32_t mode;
    } modes[] = {
        {0, &mono, 0x1849},
        {SND_FLAG_LOOPING, &mono, 0x184A},
        {SND_FLAG_TIMED, &mono, 0x184A},
        {SND_FLAG_STREAMING, &stereo, 0x184A},
        {SND_FLAG_3D, &mono, 0x81851},
        {SND_FLAG_3D | SND_FLAG_LOOPING, &stereo, 0x184A},  // plays flat
    };
    for (const auto& m : modes) {
        kit.Take();
        ASSERT_NE(nullptr, Make(m.flags, *m.format, sizeof(pcm), pcm));
        char expect[64];
        snprintf(expect, sizeof(expect), "SystemCreateSound 0x%x", m.mode);
        EXPECT_EQ(std::vector<std::string>{expect}, kit.Take()) << std::hex << m.flags;
        EXPECT_EQ(sizeof(MixSoundInfo), kit.sounds.back()->info.size);
        EXPECT_EQ(m.format->channels, kit.sounds.back()->info.channels);
        EXPECT_EQ(22050, kit.sounds.back()->info.defaultFrequency);
        EXPECT_EQ(std::vector<uint8_t>(pcm, pcm + 8), kit.sounds.back()->data);
    }

    // The limits follow from Set3dSettings above. With the distance flag the sound's own scale
    // applies: 0.15 x 2 = 0.3 and 15 x 2 = 30. Without it the scale of 2 is ignored and the
    // default of 600 takes its place: 0.15 x 600 = 90 and 15 x 600 = 9000.
    const struct {
        uint32_t flags;
        float distanceScale;
        float minDistance, maxDistance;
    } spots[] = {
        {SND_FLAG_3D | SND_FLAG_DISTANCE, 2.0f, 0.3f, 30.0f},
        {SND_FLAG_3D, 2.0f, 90.0f, 9000.0f},
    };
    for (const auto& s : spots) {
        SndDeviceSound* sound = Make(SND_FLAG_3D, mono, sizeof(pcm), pcm);
        SndPlayInfo info;
        info.flags = s.flags;
        info.distanceScale = s.distanceScale;
        info.position = {10, 20, 30};
        dev->Play(info, mono, sound);
        const RecordChannel* c = kit.channels.back();
        EXPECT_FLOAT_EQ(s.minDistance, c->minDistance);
        EXPECT_FLOAT_EQ(s.maxDistance, c->maxDistance);
        EXPECT_FLOAT_EQ(20.0f, c->position.y);
        EXPECT_FALSE(c->paused);
    }

    SndDeviceSound* sound = Make(SND_FLAG_LOOPING, mono, sizeof(pcm), pcm);
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING | SND_FLAG_PAN | SND_FLAG_PITCH;
    info.pan = -1.0f;
    info.pitch = 2.0f;
    // In hundredths of a decibel: 10^(-602 / 2000) is 0.5, the channel volume expected below. The
    // pitch of 2 turns the data's 22050 Hz into 44100.
    info.currentVolume = -602;
    kit.Take();
    dev->Play(info, mono, sound);
    // The channel starts paused and is let go by the last call. Were it started running, the first
    // mixed samples could still have the default volume, pan and pitch.
    const std::vector<std::string> play = {"SystemPlaySound -1 paused", "ChannelSetVolume", "ChannelSetLoopCount -1",
                                           "ChannelSetPan", "ChannelSetFrequency", "ChannelSetPaused 0"};
    EXPECT_EQ(play, kit.Take());
    RecordChannel* c = kit.channels.back();
    EXPECT_NEAR(0.5f, c->volume, 0.001f);
    EXPECT_FLOAT_EQ(-1.0f, c->pan);
    EXPECT_FLOAT_EQ(44100.0f, c->frequency);

    // Values above 0 are held at full volume and values below -10000 at that floor, so -12000
    // gives the same 1e-5 as -10000. In between, -2000 gives 10^(-2000 / 2000) = 0.1.
    const struct {
        int32_t centibels;
        float volume;
    } volumes[] = {{500, 1.0f}, {0, 1.0f}, {-2000, 0.1f}, {-10000, 1e-5f}, {-12000, 1e-5f}};
    for (const auto& v : volumes) {
        dev->SetVolume(sound, v.centibels);
        // The tolerance is relative to the value: a fixed one of 1e-4 would accept silence, or ten
        // times too much, for the entries of 1e-5.
        EXPECT_NEAR(v.volume, c->volume, v.volume * 1e-4f) << v.centibels;
    }
    dev->SetFrequency(sound, 11025);
    EXPECT_FLOAT_EQ(11025.0f, c->frequency);
    dev->EndLooping(sound);
    // No passes remain after the current one; the channel itself is still playing, as the last
    // check here shows.
    EXPECT_EQ(0, c->loopCount);
    uint32_t position = 0;
    EXPECT_TRUE(dev->GetPlayPosition(sound, &position));
    EXPECT_EQ(4096u, position);
    EXPECT_TRUE(dev->IsPlaying(sound));
}

// The listener's environment becomes the kit's room; a sound's environment
// its two paths, kept for the channel a later play gives it, clamped at
// silence however deep the occlusion sums.
TEST_F(SndFmodRecorded, EnvironmentsBecomeTheRoomAndEachSoundsPaths) {
    ASSERT_TRUE(dev->Init());
    // Four fields are changed from the defaults. The values expected below that aren't set here,
    // such as the room's -100 for high frequencies, are the default environment's own, passed
    // through unchanged.
    SndEnvironment e = SndEnvironmentDefault();
    e.roomEffect = -500;
    e.decayTime = 3.5f;
    e.reverbDelay = 0.04f;
    e.environmentDiffusion = 0.75f;
    kit.Take();
    dev->SetEnvironment(e);
    EXPECT_EQ(std::vector<std::string>{"SystemSetReverbProperties -500"}, kit.Take());
    EXPECT_EQ(-100, kit.reverb.roomHF);
    EXPECT_EQ(-2602, kit.reverb.reflections);
    EXPECT_EQ(200, kit.reverb.reverb);
    EXPECT_FLOAT_EQ(3.5f, kit.reverb.decayTime);
    EXPECT_FLOAT_EQ(0.83f, kit.reverb.decayHFRatio);
    EXPECT_FLOAT_EQ(0.007f, kit.reverb.reflectionsDelay);
    EXPECT_FLOAT_EQ(0.04f, kit.reverb.reverbDelay);
    EXPECT_FLOAT_EQ(0.75f, kit.reverb.diffusion);

    const SndWaveFormat mono = Format(1, 22050);
    const uint8_t pcm[8] = {};
    SndDeviceSound* sound = Make(SND_FLAG_3D, mono, sizeof(pcm), pcm);
    // Five different values, so that each sum below shows which of them went into which path.
    SndSoundEnvironment paths = SndSoundEnvironmentDefault();
    paths.direct = -100;
    paths.obstruction = -200;
    paths.occlusion = -400;
    paths.room = -300;
    paths.exclusion = -50;
    kit.Take();
    // The sound hasn't been played, so the kit can't be told yet; the device must keep the values
    // with the sound.
    dev->SetSoundEnvironment(sound, paths);  // no channel yet: kept
    EXPECT_TRUE(kit.Take().empty());
    SndPlayInfo info;
    info.flags = SND_FLAG_3D;
    dev->Play(info, mono, sound);
    const std::vector<std::string> calls = kit.Take();
    ASSERT_GE(calls.size(), 2u);
    // The direct path is direct + obstruction + occlusion: -100 - 200 - 400 = -700. The room path
    // is room + exclusion + one and a half times the occlusion: -300 - 50 - 600 = -950. The call
    // stands just before the unpause, so the first sample heard already has the environment.
    EXPECT_EQ("ChannelSetReverbProperties -700 -950", calls[calls.size() - 2]);
    EXPECT_EQ("ChannelSetPaused 0", calls.back());

    // The sums would be -10300 and -15350; both are held at -10000, the silent end of the range.
    paths.occlusion = -10000;
    dev->SetSoundEnvironment(sound, paths);
    EXPECT_EQ(std::vector<std::string>{"ChannelSetReverbProperties -10000 -10000"}, kit.Take());
}

TEST_F(SndFmodRecorded, SilentSoundsClonesAndRelease) {
    ASSERT_TRUE(dev->Init());
    const SndWaveFormat stereo = Format(2, 44100);
    // A sound without data is filled with silence from a block of limited size. One stereo frame
    // more than the block holds is refused, not read from beyond its end.
    EXPECT_EQ(nullptr, dev->CreateSound(0, stereo, SND_FMOD_SILENCE_BYTES + 4, nullptr));
    // Created directly and not through Make, because this test follows the references to the end
    // and TearDown must not release the sound again.
    SndDeviceSound* master = dev->CreateSound(SND_FLAG_STREAMING, stereo, SND_FMOD_SILENCE_BYTES, nullptr);
    ASSERT_NE(nullptr, master);
    RecordSound* kitSound = kit.sounds.back();
    EXPECT_EQ(std::vector<uint8_t>(SND_FMOD_SILENCE_BYTES, 0), kitSound->data);

    // Without a play there is no channel: nothing plays, no position.
    uint32_t position = 7;
    EXPECT_FALSE(dev->IsPlaying(master));
    EXPECT_FALSE(dev->GetPlayPosition(master, &position));
    // A failed query leaves the caller's variable as it was.
    EXPECT_EQ(7u, position);
    dev->SetVolume(master, -100);  // no channel: nothing to change
    dev->SetPan(master, 0.5f);

    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    kit.Take();
    ASSERT_TRUE(dev->Lock(master, 64, 32, &first, &firstLength, &second, &secondLength));
    // The pointer leads straight into the kit sound's data, so the byte at offset 64 changes
    // without any copy on Unlock.
    memset(first, 0x5A, firstLength);
    dev->Unlock(master, first, firstLength, second, secondLength);
    EXPECT_EQ((std::vector<std::string>{"SoundLock 64 32", "SoundUnlock 32"}), kit.Take());
    EXPECT_EQ(0x5A, kitSound->data[64]);

    // Clones share the kit sound; it goes with the last of them.
    SndDeviceSound* clone = dev->CloneSound(master);
    // The clone now has two references and the master one. The first release of the clone must
    // leave its channel playing, and the master's release must leave the kit sound, because the
    // clone still uses it.
    dev->AddRefSound(clone);
    SndPlayInfo info;
    dev->Play(info, stereo, clone);
    RecordChannel* channel = kit.channels.back();
    dev->ReleaseSound(clone);
    EXPECT_FALSE(channel->stopped);
    dev->ReleaseSound(master);
    EXPECT_FALSE(kitSound->released);
    kit.Take();
    dev->ReleaseSound(clone);
    EXPECT_TRUE(channel->stopped);
    EXPECT_TRUE(kitSound->released);
    // The channel is stopped before the sound it plays is released; the other order would leave
    // it, for a moment, on data that is gone.
    EXPECT_EQ((std::vector<std::string>{"ChannelStop", "SoundRelease"}), kit.Take());
}

// ---- The mixer on the capture output ----

constexpr unsigned RATE = 48000;
// Half of full scale. The level functions below measure against a sine of this amplitude, so a
// sound mixed at unity gain reads 0 dB.
constexpr double AMPLITUDE = 16384.0;

// Writes the same sample to each channel of a frame. The result loops without a click only if the
// frames hold whole periods: 1000 Hz over RATE / 10 = 4800 frames is exactly 100 periods.
std::vector<int16_t> Sine(double hertz, unsigned rate, unsigned frames, unsigned channels = 1) {
    std::vector<int16_t> out(frames * channels);
    for (unsigned i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            out[i * channels + c] = (int16_t)lrint(AMPLITUDE * sin(2.0 * PI * hertz * i / rate));
    return out;
}

// <build>/sound-scenes: the scenes as WAV files, measured again with numpy
// after the program (check-capture.py).
std::wstring SceneDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"sound-scenes\\";
    // Fails when the directory is already there; the result is ignored for that reason, and a
    // directory that can't be made shows up as a failed write in WriteScene.
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void WriteScene(const wchar_t* name, const std::vector<int16_t>& samples, unsigned channels, unsigned rate) {
    const uint32_t dataBytes = (uint32_t)samples.size() * 2;
    // Eleven 32-bit words make the 44-byte header, with pairs of 16-bit fields packed low half
    // first, as the file is little-endian. The RIFF size leaves out its own first 8 bytes, hence
    // 44 - 8 = 36 plus the data.
    const uint32_t header[] = {0x46464952, 36 + dataBytes, 0x45564157, 0x20746D66, 16,  // RIFF, WAVE, fmt
                               1u | (channels << 16), rate, rate * channels * 2, (channels * 2) | (16u << 16),
                               0x61746164, dataBytes};
    std::string file(reinterpret_cast<const char*>(header), sizeof(header));
    file.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
    EXPECT_TRUE(TestWriteFile(SceneDir() + name, file.data(), file.size()));
}

// The RMS of one side of an interleaved stereo capture, in decibels relative
// to a full-amplitude sine.
double SideDb(const std::vector<int16_t>& capture, unsigned side) {
    double sum = 0;
    const size_t frames = capture.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sum += (double)capture[i * 2 + side] * capture[i * 2 + side];
    // A sine's RMS is its amplitude divided by the square root of two. A side of pure zeros gives
    // log10(0), minus infinity, and the tests compare with exactly that to demand complete
    // silence.
    const double rms = sqrt(sum / (double)frames);
    return 20.0 * log10(rms / (AMPLITUDE / sqrt(2.0)));
}

// The magnitude of one frequency (Goertzel) in one side of the capture.
double Magnitude(const std::vector<int16_t>& capture, unsigned side, double hertz) {
    // Assumes a capture at RATE; one at another rate would shift each frequency it looks for.
    const double w = 2.0 * PI * hertz / RATE;
    double s1 = 0, s2 = 0;
    const size_t frames = capture.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        // The resonator's step: each new state is made from the sample and the two states before
        // it, and the magnitude is taken from the last two once all frames are through. No table
        // of the spectrum is needed for a single frequency.
        const double s = capture[i * 2 + side] + 2.0 * cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return sqrt(s1 * s1 + s2 * s2 - 2.0 * cos(w) * s1 * s2);
}

// Runs the device on the real mixer with its capture output. A test plays sounds, asks for a
// number of frames and measures the samples it gets.
class SndFmodCapture : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        SndSetWindow(this);
        // The capture must be chosen before Init, which opens the output.
        MixKitSetCapture(true, RATE);
        ASSERT_TRUE(dev->Init());
        EXPECT_EQ(RATE, MixKitOutputRate());
        dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
        dev->SetListener({0, 0, 0}, {0, 1, 0});
    }
    void TearDown() override {
        for (SndDeviceSound* s : made)
            dev->ReleaseSound(s);
        dev->Shutdown();
        // With the sounds released and the device shut down, none may be left in the mixer; this
        // finds a lost reference in each test of the fixture.
        EXPECT_EQ(0u, MixKitLiveSounds());
        MixKitSetCapture(false, RATE);
        MixKitSetCaptureSpeakers(MIX_SPEAKER_STEREO, 2);
        dev->SetForceStereo(false);
        SndSetWindow(nullptr);
        TestContextClock::TearDown();
    }
    // A device opened again on a capture whose driver is configured for
    // `mode` and takes at most `available` channels.
    void Reopen(int mode, unsigned available) {
        // The old sounds are released while their device is still open. The speakers are changed
        // between Shutdown and Init, because Init reads the driver's configuration, and the
        // distances and the listener are then set again on the new start.
        Clear();
        dev->Shutdown();
        MixKitSetCaptureSpeakers(mode, available);
        ASSERT_TRUE(dev->Init());
        dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
        dev->SetListener({0, 0, 0}, {0, 1, 0});
    }
    SndDeviceSound* Play(const std::vector<int16_t>& pcm, unsigned channels, unsigned rate, const SndPlayInfo& info) {
        const SndWaveFormat format = Format(channels, rate);
        SndDeviceSound* s = dev->CreateSound(info.flags, format, (uint32_t)(pcm.size() * 2), pcm.data());
        EXPECT_NE(nullptr, s);
        if (!s)
            return nullptr;
        // The test's reference is kept here, so the pointer returned stays usable until Clear or
        // TearDown releases it.
        made.push_back(s);
        dev->Play(info, format, s);
        return s;
    }
    std::vector<int16_t> Render(unsigned frames) {
        // Sized by the channels of the open output, so it fits after Reopen too. The caller must
        // step through the result with the same number of channels.
        std::vector<int16_t> out(frames * MixKitOutputChannels());
        EXPECT_EQ(frames, MixKitRender(out.data(), frames));
        return out;
    }
    void Clear() {
        // Takes the sounds out of the mix, so that the next scene is measured alone.
        for (SndDeviceSound* s : made)
            dev->ReleaseSound(s);
        made.clear();
    }

    SndDevice* dev = SndFmodGetDevice();
    std::vector<SndDeviceSound*> made;
};

TEST_F(SndFmodCapture, LevelPanAndPitchOfASine) {
    const std::vector<int16_t> sine = Sine(1000, RATE, RATE);
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING;
    // -602 hundredths of a decibel, the -6.02 dB expected on both sides. A mono sound without pan
    // reaches each side at the same level.
    info.currentVolume = -602;
    Play(sine, 1, RATE, info);
    std::vector<int16_t> capture = Render(RATE);
    WriteScene(L"source.wav", sine, 1, RATE);
    WriteScene(L"level.wav", capture, 2, RATE);
    EXPECT_NEAR(-6.02, SideDb(capture, 0), 0.05);
    EXPECT_NEAR(-6.02, SideDb(capture, 1), 0.05);
    Clear();

    // Full pan: the other side is silent.
    for (float pan : {-1.0f, 1.0f}) {
        info.flags = SND_FLAG_LOOPING | SND_FLAG_PAN;
        info.currentVolume = 0;
        info.pan = pan;
        Play(sine, 1, RATE, info);
        capture = Render(RATE / 10);
        WriteScene(pan < 0 ? L"pan-left.wav" : L"pan-right.wav", capture, 2, RATE);
        const unsigned loud = pan < 0 ? 0 : 1;
        EXPECT_NEAR(0.0, SideDb(capture, loud), 0.05) << pan;
        // Equal to minus infinity only if every sample of that side is zero; one stray unit would
        // fail it.
        EXPECT_EQ(-std::numeric_limits<double>::infinity(), SideDb(capture, 1 - loud)) << pan;
        Clear();
    }

    // Pitch 2: the peak moves to 2 kHz.
    info.flags = SND_FLAG_LOOPING | SND_FLAG_PITCH;
    info.pitch = 2.0f;
    Play(sine, 1, RATE, info);
    capture = Render(RATE / 2);
    WriteScene(L"pitch2.wav", capture, 2, RATE);
    double best = 0, bestHz = 0;
    // Steps of 10 Hz hit 2000 exactly, and half a second of capture keeps frequencies 10 Hz apart
    // clearly separate, so the best step can be compared for equality.
    for (double hz = 500; hz <= 4000; hz += 10) {
        const double m = Magnitude(capture, 0, hz);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    EXPECT_EQ(2000.0, bestHz);
}

TEST_F(SndFmodCapture, RollOffAtFourTimesTheMinimumDistance) {
    const std::vector<int16_t> sine = Sine(1000, RATE, RATE / 10);
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.distanceScale = 200.0f;  // minimum 30, maximum 3000
    info.position = {0, 30, 0};   // straight ahead: both sides alike
    Play(sine, 1, RATE, info);
    const std::vector<int16_t> atMinimum = Render(RATE);
    // The level at the minimum distance is the reference: the check below uses the difference, so
    // a constant gain from the placing cancels out.
    const double close = SideDb(atMinimum, 0);
    Clear();
    info.position = {0, 120, 0};
    Play(sine, 1, RATE, info);
    const std::vector<int16_t> capture = Render(RATE);
    WriteScene(L"rolloff-1x.wav", atMinimum, 2, RATE);
    WriteScene(L"rolloff-4x.wav", capture, 2, RATE);
    // Beyond the minimum distance the gain is minimum / distance: 30 / 120 = 0.25, which is -12.04
    // dB.
    EXPECT_NEAR(-12.0, SideDb(capture, 0) - close, 0.1);
    EXPECT_NEAR(SideDb(capture, 0), SideDb(capture, 1), 0.01);
    Clear();

    // To the listener's right (x with z down and y ahead): louder on the right.
    info.position = {60, 0, 0};
    Play(sine, 1, RATE, info);
    const std::vector<int16_t> side = Render(RATE / 10);
    EXPECT_GT(SideDb(side, 1), SideDb(side, 0) + 6.0);
}

TEST_F(SndFmodCapture, LoopsAreSeamlessAndOneShotsEnd) {
    // Ten periods at half the output rate, looped: the output stays a clean
    // sine through every seam (only the interpolation's small error).
    const std::vector<int16_t> loop = Sine(1000, RATE / 2, 240);
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING;
    SndDeviceSound* s = Play(loop, 1, RATE / 2, info);
    // The source's 240 frames at half the output rate last 480 output frames, so these 4800 frames
    // hold ten passes and nine inner seams.
    const std::vector<int16_t> capture = Render(RATE / 10);
    WriteScene(L"loop.wav", capture, 2, RATE);
    double worst = 0;
    for (unsigned i = 0; i < capture.size() / 2; ++i) {
        const double ideal = AMPLITUDE * sin(2.0 * PI * 1000.0 * i / RATE);
        worst = std::max(worst, fabs(capture[i * 2] - ideal));
    }
    // The limit is 1% of the amplitude, about 164 units. A click at a seam would stand out well
    // beyond that.
    EXPECT_LT(worst, AMPLITUDE * 0.01);
    EXPECT_TRUE(dev->IsPlaying(s));

    // Ending the loop lets it play to the end of the pass, then it stops.
    dev->EndLooping(s);
    // The capture above ended exactly on a seam, so a whole pass is still to come: 480 output
    // frames.
    Render(480);
    EXPECT_FALSE(dev->IsPlaying(s));
    const std::vector<int16_t> after = Render(100);
    EXPECT_EQ(std::vector<int16_t>(200, 0), after);

    // A one-shot stereo sound ends by itself; its sides stay apart.
    std::vector<int16_t> stereo(2 * 1000);
    for (unsigned i = 0; i < 1000; ++i) {
        stereo[i * 2] = 1000;
        stereo[i * 2 + 1] = -2000;
    }
    info.flags = 0;
    s = Play(stereo, 2, RATE, info);
    // The sound has 1000 frames, so the 1200 asked for run 200 past its end: frame 999 is still
    // its last sample and frame 1100 is silence.
    const std::vector<int16_t> shot = Render(1200);
    EXPECT_EQ(1000, shot[0]);
    // The second sample still has its own value and sign: the sides are neither mixed nor swapped.
    EXPECT_EQ(-2000, shot[1]);
    EXPECT_EQ(1000, shot[999 * 2]);
    EXPECT_EQ(0, shot[1100 * 2]);
    EXPECT_FALSE(dev->IsPlaying(s));
}

// The RMS of channel `k` of an interleaved capture of `channels`, in
// decibels relative to a full-amplitude sine.
double ChannelDb(const std::vector<int16_t>& capture, unsigned channels, unsigned k) {
    double sum = 0;
    const size_t frames = capture.size() / channels;
    for (size_t i = 0; i < frames; ++i)
        sum += (double)capture[i * channels + k] * capture[i * channels + k];
    return 20.0 * log10(sqrt(sum / (double)frames) / (AMPLITUDE / sqrt(2.0)));
}

// The speakers the configuration asks for, as many as the output takes: a
// 2D sound stays on the front pair, a 3D sound to the right sits between the
// speakers either side of it with its power kept, the low-frequency channel
// takes nothing; an output with fewer channels than asked gets the mix of
// the layout it has, sample for sample.
TEST_F(SndFmodCapture, SpeakersAskedAndSpeakersTaken) {
    const double SILENT = -std::numeric_limits<double>::infinity();
    const std::vector<int16_t> sine = Sine(1000, RATE, RATE / 10);
    SndPlayInfo flat;
    flat.flags = SND_FLAG_LOOPING;
    SndPlayInfo right;
    right.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_DISTANCE;
    right.distanceScale = 200.0f;  // minimum distance 30: no roll-off
    right.position = {30, 0, 0};

    // Plays one sound alone from its start and clears it again, so two scenes with the same
    // settings can be compared sample for sample.
    auto scene = [&](const SndPlayInfo& info) {
        Play(sine, 1, RATE, info);
        std::vector<int16_t> capture = Render(RATE / 10);
        Clear();
        return capture;
    };
    Reopen(MIX_SPEAKER_STEREO, 2);
    // The reference for the stereo layout, taken before the cases. An output that ends up with two
    // channels has to reproduce it exactly, whatever mode was configured.
    const std::vector<int16_t> stereoFlat = scene(flat);
    const std::vector<int16_t> stereoRight = scene(right);

    const double F = SILENT;
    struct Case {
        int      mode;
        unsigned available;
        unsigned channels;
        // Follows the configured mode and not the channels taken: 7.1 on an output of six channels
        // still reports 4.
        unsigned speakerClass;
        double   flatDb[8];   // per output channel
        // For the sound to the right the powers of its speakers add up to one: -3.01 dB twice is
        // 0.5 + 0.5, and -8.34 with -0.69 dB is about 0.147 + 0.853. Where a speaker stands
        // exactly to the right, as in the full 7.1 row, it takes all of it at 0 dB.
        double   rightDb[8];
    } cases[] = {
        {MIX_SPEAKER_QUAD, 8, 4, 0, {0, 0, F, F}, {F, -3.01, F, -3.01}},
        {MIX_SPEAKER_SURROUND, 8, 5, 2, {0, 0, F, F, F}, {F, -8.34, F, F, -0.69}},
        {MIX_SPEAKER_5POINT1, 8, 6, 3, {0, 0, F, F, F, F}, {F, -8.34, F, F, F, -0.69}},
        {MIX_SPEAKER_7POINT1, 8, 8, 4, {0, 0, F, F, F, F, F, F}, {F, F, F, F, F, F, F, 0}},
        {MIX_SPEAKER_7POINT1, 6, 6, 4, {0, 0, F, F, F, F}, {F, -8.34, F, F, F, -0.69}},
        {MIX_SPEAKER_5POINT1, 2, 2, 3, {0, 0}, {-13.98, 0}},  // the stereo mix
        {MIX_SPEAKER_STEREO, 1, 1, 0, {0}, {0}},
    };
    for (const Case& c : cases) {
        Reopen(c.mode, c.available);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.available << " available");
        ASSERT_EQ(c.channels, MixKitOutputChannels());
        EXPECT_EQ(c.speakerClass, dev->GetSpeakerClass());
        const std::vector<int16_t> flatCapture = scene(flat);
        const std::vector<int16_t> rightCapture = scene(right);
        for (unsigned k = 0; k < c.channels; ++k) {
            const double flatDb = ChannelDb(flatCapture, c.channels, k);
            const double rightDb = ChannelDb(rightCapture, c.channels, k);
            // Silence needs a comparison of its own: EXPECT_NEAR would subtract one infinity from
            // another, and the result compares with nothing.
            if (c.flatDb[k] == F)
                EXPECT_EQ(F, flatDb) << k;
            else
                EXPECT_NEAR(c.flatDb[k], flatDb, 0.05) << k;
            if (c.rightDb[k] == F)
                EXPECT_EQ(F, rightDb) << k;
            else
                EXPECT_NEAR(c.rightDb[k], rightDb, 0.05) << k;
        }
        if (c.channels == 2) {
            EXPECT_EQ(stereoFlat, flatCapture);
            EXPECT_EQ(stereoRight, rightCapture);
        }
    }

    // Forced stereo asks for two whatever the configuration says.
    dev->SetForceStereo(true);
    // The option is set before the device is opened again, as the number of speakers is asked for
    // at Init. TearDown takes the option back.
    Reopen(MIX_SPEAKER_7POINT1, 8);
    EXPECT_EQ(2u, MixKitOutputChannels());
    EXPECT_EQ(stereoRight, scene(right));
}

// The environment as the mixer's room reverb, heard on an impulse: nothing
// until the reflections and reverb delays, then a tail falling by 60 dB per
// decay time; occlusion lowers the direct sound and, half as much again, the
// room send.  Without a room (or with a sound's send off) the mix is the one
// without any environment, sample for sample.
TEST_F(SndFmodCapture, TheEnvironmentIsARoomReverbOnTheMix) {
    // A single sample. Whatever is heard after frame 0 is therefore the room's answer and not the
    // sound itself.
    const std::vector<int16_t> impulse = {30000};
    SndPlayInfo info;
    info.flags = SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.distanceScale = 200.0f;
    // Exactly the minimum distance, 0.15 x 200 = 30, and straight ahead, so the direct sound
    // arrives at its full 30000.
    info.position = {0, 30, 0};
    // 1.2 seconds, enough for the latest window measured below, which ends at 0.8.
    const unsigned frames = RATE * 6 / 5;
    SndEnvironment off = SndEnvironmentDefault();
    off.roomEffect = SND_VOLUME_SILENT;
    // Each capture in a room of its own (a room switched on starts quiet).
    auto capture = [&](const SndEnvironment& room, const SndSoundEnvironment* paths) {
        // Going through the silent room first makes the mixer start the next one empty, so that no
        // tail of an earlier capture reaches this one.
        dev->SetEnvironment(off);
        dev->SetEnvironment(room);
        SndDeviceSound* s = Play(impulse, 1, RATE, info);
        if (paths)
            dev->SetSoundEnvironment(s, *paths);
        std::vector<int16_t> out = Render(frames);
        Clear();
        return out;
    };
    // The energy of the left side over [from, to) seconds, in decibels.
    auto energyDb = [](const std::vector<int16_t>& c, double from, double to) {
        // Starts just above zero, so a silent stretch gives -300 dB and the differences taken from
        // it stay finite.
        double sum = 1e-30;
        for (size_t i = (size_t)(from * RATE); i < (size_t)(to * RATE); ++i)
            sum += (double)c[i * 2] * c[i * 2];
        return 10.0 * log10(sum);
    };
    // Gives the number of frames when only silence follows, so comparing the result with size() /
    // 2 means "nothing more is heard".
    auto firstSoundAfter = [](const std::vector<int16_t>& c, size_t from) {
        for (size_t i = from; i < c.size() / 2; ++i)
            if (c[i * 2] || c[i * 2 + 1])
                return i;
        return c.size() / 2;
    };

    const std::vector<int16_t> dry = capture(off, nullptr);
    ASSERT_EQ(30000, dry[0]);
    EXPECT_EQ(dry.size() / 2, firstSoundAfter(dry, 1));

    // Early reflections are off and high frequencies fade as fast as the rest, so the tail has a
    // single decay that can be measured.
    SndEnvironment room = SndEnvironmentDefault();
    room.roomEffect = 0;
    room.roomEffectHF = 0;
    room.reflections = -10000;
    room.reverb = 0;
    room.reflectionsDelay = 0.02f;
    room.reverbDelay = 0.03f;
    room.decayTime = 1.0f;
    room.decayHFRatio = 1.0f;
    room.environmentDiffusion = 1.0f;
    const std::vector<int16_t> tail = capture(room, nullptr);
    EXPECT_EQ(30000, tail[0]);
    // Searched from frame 1, because frame 0 holds the direct sound. The delays add up to 0.02 +
    // 0.03 = 0.05 seconds or 2400 frames; with the comb's loop, 1116 frames at 44100 Hz or 1214
    // here, the onset must lie below 3616.
    const size_t onset = firstSoundAfter(tail, 1);
    EXPECT_GE(onset, RATE / 20u);                    // the two delays
    EXPECT_LT(onset, RATE / 20u + 1116u * RATE / 44100u + 2u);  // and the shortest comb's loop
    // The two windows are half a second apart. At 60 dB per second of decay that is 30 dB; with
    // the decay time of 2 seconds used next it is 15.
    EXPECT_NEAR(-30.0, energyDb(tail, 0.7, 0.8) - energyDb(tail, 0.2, 0.3), 1.0);
    EXPECT_GT(energyDb(tail, 0.2, 0.3), 10.0 * log10(30000.0 * 30000.0) - 25.0);  // a real tail

    room.decayTime = 2.0f;
    const std::vector<int16_t> longer = capture(room, nullptr);
    EXPECT_NEAR(-15.0, energyDb(longer, 0.7, 0.8) - energyDb(longer, 0.2, 0.3), 1.0);

    // Occlusion of -6 dB: the direct sound at half, the room's tail 9 dB down.
    SndSoundEnvironment occluded = SndSoundEnvironmentDefault();
    // The direct sound falls to 30000 x 10^(-0.3), about 15036. The room's send gets one and a
    // half times the occlusion, -900, and so the 9 dB. The tail is compared with `longer`, which
    // was made in this same room with a decay of 2 seconds.
    occluded.occlusion = -600;
    const std::vector<int16_t> muffled = capture(room, &occluded);
    EXPECT_NEAR(30000 * pow(10.0, -0.3), muffled[0], 1.0);
    EXPECT_NEAR(-9.0, energyDb(muffled, 0.2, 0.3) - energyDb(longer, 0.2, 0.3), 0.5);

    // Early reflections alone: the first at the reflections delay, on the
    // left, and nothing once the last has passed.
    room.reflections = 0;
    // With the late reverb off only the reflections are left. Their delay of 0.1 seconds puts the
    // first at frame 4800, and by frame 7200, at 0.15 seconds, the last must be over.
    room.reverb = -10000;
    room.reflectionsDelay = 0.1f;
    const std::vector<int16_t> early = capture(room, nullptr);
    EXPECT_EQ(RATE / 10u, firstSoundAfter(early, 1));
    EXPECT_NE(0, early[RATE / 10 * 2]);
    EXPECT_EQ(0, early[RATE / 10 * 2 + 1]);
    EXPECT_EQ(early.size() / 2, firstSoundAfter(early, RATE * 3 / 20));

    // A sound whose send is off, then the room switched off: the dry mix.
    SndSoundEnvironment noSend = SndSoundEnvironmentDefault();
    noSend.room = SND_VOLUME_SILENT;
    // The late reverb is switched on again, so the room would be heard if anything were sent to
    // it. The exact match with the dry mix shows that nothing was.
    room.reverb = 0;
    EXPECT_EQ(dry, capture(room, &noSend));
    EXPECT_EQ(dry, capture(off, nullptr));
}

// Talks to the mixer's kit directly, without the device above it, so that handles and arguments
// the device would not pass can be tried.
TEST(SndMixKit, StaleChannelsTouchNothingAndBadInputIsRefused) {
    MixKitSetCapture(true, RATE);
    SndKit* kit = MixKitGet();
    MixSystem* system = nullptr;
    ASSERT_EQ(MIX_OK, kit->SystemCreate(&system));
    MixSystem* second = nullptr;
    // One system exists at a time; a second can't be created until the first is released.
    EXPECT_EQ(MIX_ERR_NOT_READY, kit->SystemCreate(&second));
    // A failed SystemInit leaves the system usable: another output can be chosen and the init
    // tried again, as the next lines do.
    EXPECT_EQ(MIX_ERR_NO_DRIVER, [&] {
        kit->SystemSetOutput(system, MIX_OUTPUT_ASIO);
        return kit->SystemInit(system, 4, MIX_INIT_NORMAL, nullptr);
    }());
    kit->SystemSetOutput(system, MIX_OUTPUT_AUTO);
    ASSERT_EQ(MIX_OK, kit->SystemInit(system, 4, MIX_INIT_NORMAL, nullptr));

    const std::vector<int16_t> dc(100, 1000);
    // The length is in bytes: the 100 samples of `dc` are 200. The rows of `bad` below each change
    // one field of this accepted description.
    MixSoundInfo info = {sizeof(MixSoundInfo), 200, 1, RATE, MIX_FORMAT_PCM16};
    const uint32_t mode = MIX_MODE_MEMORY | MIX_MODE_RAW | MIX_MODE_2D | MIX_MODE_LOOP_NORMAL;
    MixSound* sound = nullptr;
    ASSERT_EQ(MIX_OK, kit->SystemCreateSound(system, dc.data(), mode, &info, &sound));

    // Formats the mixer cannot play.
    const MixSoundInfo bad[] = {
        {sizeof(MixSoundInfo), 201, 1, RATE, MIX_FORMAT_PCM16},  // half a frame
        {sizeof(MixSoundInfo), 200, 3, RATE, MIX_FORMAT_PCM16},
        {sizeof(MixSoundInfo), 200, 1, 0, MIX_FORMAT_PCM16},
        {sizeof(MixSoundInfo), 200, 1, RATE, 1},
        {12, 200, 1, RATE, MIX_FORMAT_PCM16},
    };
    for (const MixSoundInfo& b : bad) {
        // Starts as a pointer that isn't null, so the check after the call proves that a refusal
        // clears the result and doesn't just leave it alone.
        MixSound* s = reinterpret_cast<MixSound*>(1);
        EXPECT_NE(MIX_OK, kit->SystemCreateSound(system, dc.data(), mode, &b, &s));
        EXPECT_EQ(nullptr, s);
    }

    MixChannel* first = nullptr;
    ASSERT_EQ(MIX_OK, kit->SystemPlaySound(system, MIX_CHANNEL_FREE, sound, false, &first));
    EXPECT_EQ(MIX_OK, kit->ChannelStop(first));
    MixChannel* next = nullptr;
    ASSERT_EQ(MIX_OK, kit->SystemPlaySound(system, MIX_CHANNEL_FREE, sound, false, &next));
    // The stopped channel's place is used again, but the handle is new. That is what lets the kit
    // tell an old handle from the current one.
    EXPECT_NE(first, next);
    // The stale handle names the same slot, but changes nothing there.
    EXPECT_EQ(MIX_ERR_INVALID_HANDLE, kit->ChannelSetVolume(first, 0.0f));
    EXPECT_EQ(MIX_ERR_INVALID_HANDLE, kit->ChannelStop(first));
    EXPECT_EQ(MIX_ERR_INVALID_HANDLE, kit->ChannelSetPaused(first, true));
    // Set to true beforehand, so false can only come from the call.
    bool playing = true;
    kit->ChannelIsPlaying(first, &playing);
    EXPECT_FALSE(playing);
    // A made-up value that this kit didn't hand out; it is refused in the same way as a stale one.
    EXPECT_EQ(MIX_ERR_INVALID_HANDLE, kit->ChannelSetVolume(reinterpret_cast<MixChannel*>(0x7FF), 0.0f));
    EXPECT_EQ(MIX_ERR_INVALID_PARAM, kit->ChannelSetFrequency(next, NAN));
    EXPECT_EQ(MIX_ERR_INVALID_PARAM, kit->ChannelSetFrequency(next, -5.0f));
    EXPECT_EQ(MIX_ERR_INVALID_PARAM, kit->ChannelSet3dMinMaxDistance(next, 1, 2));  // a 2D sound
    std::vector<int16_t> out(20);
    ASSERT_EQ(10u, MixKitRender(out.data(), 10));
    // The full level on both sides shows that the volume of 0 and the pause sent through the stale
    // handle didn't reach this channel.
    EXPECT_EQ(1000, out[0]);
    EXPECT_EQ(1000, out[19]);

    // Locks wrap at the end of the data; ranges outside it are refused.
    void* a = nullptr;
    void* b = nullptr;
    uint32_t la = 0, lb = 0;
    // The sound has 200 bytes: from offset 150 the first piece holds 50 up to the end, and the
    // second holds the other 50 from the start.
    ASSERT_EQ(MIX_OK, kit->SoundLock(sound, 150, 100, &a, &b, &la, &lb));
    EXPECT_EQ(50u, la);
    EXPECT_EQ(50u, lb);
    // An offset equal to the size is already outside, and so is a length one byte above it. The
    // last case would wrap but gives nowhere to put the second piece, so it is refused instead of
    // being cut short.
    EXPECT_EQ(MIX_ERR_INVALID_PARAM, kit->SoundLock(sound, 200, 4, &a, &b, &la, &lb));
    EXPECT_EQ(MIX_ERR_INVALID_PARAM, kit->SoundLock(sound, 0, 201, &a, &b, &la, &lb));
    EXPECT_EQ(MIX_ERR_INVALID_PARAM, kit->SoundLock(sound, 150, 100, &a, nullptr, &la, nullptr));

    // Releasing the sound stops its channel.
    EXPECT_EQ(MIX_OK, kit->SoundRelease(sound));
    kit->ChannelIsPlaying(next, &playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(MIX_OK, kit->SystemRelease(system));
    // Without a system nothing is rendered and the count is 0.
    EXPECT_EQ(0u, MixKitRender(out.data(), 10));
    EXPECT_EQ(0u, MixKitLiveSounds());
    MixKitSetCapture(false, RATE);
}

// The main thread plays, stops and releases while a second thread locks,
// reads positions and ends loops, and a third mixes: every sound keeps its
// own constant level, so a change reaching the wrong sound would show.
TEST_F(SndFmodCapture, RandomOperationsAcrossThreads) {
    constexpr unsigned SLOTS = 24;
    constexpr unsigned OPERATIONS = 100000;
    struct Slot {
        SndDeviceSound* sound = nullptr;
    };
    std::vector<Slot> slots(SLOTS);
    // Guards the pointers in `slots`. Only the main thread changes them, so it reads them without
    // the lock; it takes the lock to write, and the decode thread takes it to read.
    CRITICAL_SECTION slotLock;
    InitializeCriticalSection(&slotLock);
    std::atomic<bool> done(false);
    const SndWaveFormat format = Format(1, 22050);

    struct Worker {
        static DWORD WINAPI Decode(void* p) {
            auto* ctx = static_cast<std::pair<std::pair<std::vector<Slot>*, CRITICAL_SECTION*>, std::atomic<bool>*>*>(p);
            std::mt19937 rng(7);
            SndDevice* dev = SndFmodGetDevice();
            while (!ctx->second->load()) {
                EnterCriticalSection(ctx->first.second);
                Slot& slot = (*ctx->first.first)[rng() % SLOTS];
                SndDeviceSound* s = slot.sound;
                // The reference is taken while the lock is held. The main thread might otherwise
                // clear the slot and drop the last reference between the read of the pointer and
                // its use.
                if (s)
                    dev->AddRefSound(s);
                LeaveCriticalSection(ctx->first.second);
                if (!s)
                    continue;
                void* a = nullptr;
                void* b = nullptr;
                uint32_t la = 0, lb = 0;
                if (dev->Lock(s, rng() % 200 * 2, 64, &a, &la, &b, &lb)) {  // whole samples, as the decode thread locks
                    // Rewrite with the sound's own level: nothing changes.
                    const int16_t level = static_cast<int16_t*>(a)[0];
                    for (uint32_t i = 0; i < la / 2; ++i)
                        static_cast<int16_t*>(a)[i] = level;
                    // The second piece is there when the range wraps: the sound has 400 bytes, so
                    // 64 from offset 380 are 20 up to the end and 44 from the start.
                    for (uint32_t i = 0; i < lb / 2; ++i)
                        static_cast<int16_t*>(b)[i] = level;
                    dev->Unlock(s, a, la, b, lb);
                }
                uint32_t position;
                dev->GetPlayPosition(s, &position);
                if (rng() % 16 == 0)
                    dev->EndLooping(s);
                dev->ReleaseSound(s);
            }
            return 0;
        }
        static DWORD WINAPI Mix(void* p) {
            std::atomic<bool>* stop = static_cast<std::atomic<bool>*>(p);
            // Room for 256 stereo frames, the number asked for in each pass.
            std::vector<int16_t> out(512);
            while (!stop->load())
                MixKitRender(out.data(), 256);
            return 0;
        }
    };
    // Both threads are given pointers to objects on this stack frame, so they have to be waited
    // for before the function ends.
    auto ctx = std::make_pair(std::make_pair(&slots, &slotLock), &done);
    HANDLE decode = CreateThread(nullptr, 0, Worker::Decode, &ctx, 0, nullptr);
    HANDLE mix = CreateThread(nullptr, 0, Worker::Mix, &done, 0, nullptr);
    ASSERT_TRUE(decode && mix);

    // The seeds are fixed, so each run makes the same choices on this thread; how the threads
    // interleave still varies.
    std::mt19937 rng(11);
    std::vector<int16_t> pcm(200);
    for (unsigned op = 0; op < OPERATIONS; ++op) {
        const unsigned index = rng() % SLOTS;
        Slot& slot = slots[index];
        const unsigned what = rng() % 6;
        if (!slot.sound) {
            // Each slot has a level of its own, from 1 to 24 and not 0, so a sample that strayed
            // from one sound into another can be recognised.
            std::fill(pcm.begin(), pcm.end(), (int16_t)(index + 1));
            const uint32_t flags = (rng() % 2 ? (uint32_t)SND_FLAG_LOOPING : 0u) | (rng() % 3 == 0 ? (uint32_t)SND_FLAG_3D : 0u);
            SndDeviceSound* s = dev->CreateSound(flags, format, (uint32_t)pcm.size() * 2, pcm.data());
            ASSERT_NE(nullptr, s);
            EnterCriticalSection(&slotLock);
            slot.sound = s;
            LeaveCriticalSection(&slotLock);
        } else if (what == 0) {
            // The slot is emptied under the lock and the reference dropped after it. If the decode
            // thread holds a reference of its own at that moment, the sound lives until that one
            // goes too.
            EnterCriticalSection(&slotLock);
            SndDeviceSound* s = slot.sound;
            slot.sound = nullptr;
            LeaveCriticalSection(&slotLock);
            dev->ReleaseSound(s);
        } else if (what == 1) {
            SndPlayInfo info;
            info.flags = SND_FLAG_3D | SND_FLAG_PITCH;
            info.pitch = 0.5f + (float)(rng() % 100) / 50.0f;
            info.position = {(float)(rng() % 200), 10, 0};
            info.currentVolume = -(int)(rng() % 3000);
            dev->Play(info, format, slot.sound);
        } else if (what == 2) {
            dev->SetVolume(slot.sound, -(int)(rng() % 12000));
            dev->SetPan(slot.sound, (float)(rng() % 3) - 1.0f);
        } else if (what == 3) {
            dev->Set3dPosition(slot.sound, {(float)(rng() % 500), 0, 0});
            dev->SetFrequency(slot.sound, rng() % 50000);
        } else if (what == 4) {
            SndDeviceSound* clone = dev->CloneSound(slot.sound);
            ASSERT_NE(nullptr, clone);
            SndPlayInfo info;
            dev->Play(info, format, clone);
            // Released straight after its play, so the clone's channel is torn down while the
            // other two threads are running.
            dev->ReleaseSound(clone);
        } else {
            dev->IsPlaying(slot.sound);
            dev->Update();
        }
    }
    // Both loops look at this flag in each pass. The threads must be finished before the slots are
    // read without the lock and before the critical section is deleted.
    done = true;
    WaitForSingleObject(decode, INFINITE);
    WaitForSingleObject(mix, INFINITE);
    CloseHandle(decode);
    CloseHandle(mix);

    // Every sound still holds only its own level.
    for (unsigned i = 0; i < SLOTS; ++i) {
        SndDeviceSound* s = slots[i].sound;
        if (!s)
            continue;
        void* a = nullptr;
        void* b = nullptr;
        uint32_t la = 0, lb = 0;
        // 400 bytes from offset 0 are the whole sound, so it comes back in one piece.
        EXPECT_TRUE(dev->Lock(s, 0, 400, &a, &la, &b, &lb));
        unsigned wrong = 0;
        for (uint32_t k = 0; k < la / 2; ++k)
            wrong += static_cast<int16_t*>(a)[k] != (int16_t)(i + 1);
        EXPECT_EQ(0u, wrong) << i;
        if (a)
            dev->Unlock(s, a, la, b, lb);
        dev->ReleaseSound(s);
    }
    DeleteCriticalSection(&slotLock);
    // Each reference taken on any of the threads has been given back; a lost one would leave its
    // sound alive here.
    EXPECT_EQ(0u, MixKitLiveSounds());
}


// The whole layer on the real mixer: a file played with SndPlay, streamed by
// the decode task (the test sweeps it) into the device's looping buffer and
// mixed on the capture output at the data's own rate.
class SndLayerCapture : public TestContextClock {
protected:
    // The output runs at the rate of the file, so the mixer has no rate to convert and the result
    // can be compared with the decoder's samples exactly.
    static constexpr unsigned MP3_RATE = 44100;
    void SetUp() override {
        TestContextClock::SetUp();
        SndSetWindow(this);
        // The capture, the manual decode task and the device type are all chosen before SndInit,
        // which starts the layer with them.
        MixKitSetCapture(true, MP3_RATE);
        SndThreadSetManual(true);
        SndLoadCategories(L"");
        SndSetDeviceType(SND_DEVICE_FMOD);
        SndInit(1);
        ASSERT_FALSE(SndIsDeviceNone());
        ASSERT_EQ(MP3_RATE, MixKitOutputRate());
        // Full volume for each type, so that the gain is one and the exact comparison holds.
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
    }
    void TearDown() override {
        // The layer goes first; the mixer must then have no sounds left. The switches that follow
        // outlive the fixture and are put back for other tests.
        SndDestroy();
        EXPECT_EQ(0u, MixKitLiveSounds());
        SndThreadSetManual(false);
        SndResetOptions();
        SndSetDeviceType(SND_DEVICE_AUTO);
        MixKitSetCapture(false, RATE);
        SndSetWindow(nullptr);
        TestContextClock::TearDown();
    }
    // Plays the file and waits until its stream has a voice (the file is
    // read on another thread).
    HSound PlayStream(const std::wstring& path) {
        // Each round updates the layer and sweeps the decode task by hand, then sleeps so that the
        // reading thread can run. It gives up after 5000 rounds, and the check below then reports
        // it. The caller closes the handle.
        HSound h = SndPlay(path.c_str(), 1);
        for (unsigned i = 0; i < 5000 && SndGetStatistic(1) == 0; ++i) {
            SndUpdate();
            SndThreadSweep();
            Sleep(1);
        }
        EXPECT_EQ(1u, SndGetStatistic(1));
        return h;
    }
    // Mixes `frames` in steps of a tenth of a second, the decode task
    // refilling the stream and the layer updating between them.
    std::vector<int16_t> Capture(size_t frames) {
        // The refill has to keep up with the mixer: frames mixed between two sweeps come from what
        // the looping buffer already holds. Long steps would play old data again.
        constexpr unsigned STEP = MP3_RATE / 10;
        std::vector<int16_t> out(frames * 2);
        for (size_t at = 0; at < frames; at += STEP) {
            // The last step may be shorter; the clock still moves on by the full 100 ms.
            const unsigned n = (unsigned)std::min<size_t>(STEP, frames - at);
            EXPECT_EQ(n, MixKitRender(&out[at * 2], n));
            SndThreadSweep();
            TimeAdvance(100);
            SndUpdate();
        }
        return out;
    }
};

TEST_F(SndLayerCapture, AStreamedMp3ComesOutAsTheDecoderGivesIt) {
    // A minute of a 128 kbps joint-stereo sweep (copies of a decoder fixture:
    // each begins without a bit reservoir, so they join).
    const std::string sweep = TestReadFile(L"" VX_SOUND_FILES L"/m1_sweep_js.mp3");
    ASSERT_FALSE(sweep.empty());
    std::string mp3;
    // A minute at 128000 bits a second is 60 x 128000 / 8 = 960000 bytes. Whole copies are added,
    // so the result can be somewhat longer.
    while (mp3.size() < 60 * 128000 / 8)
        mp3 += sweep;
    const std::wstring path = TestDataDir() + L"minute.mp3";
    ASSERT_TRUE(TestWriteFile(path, mp3.data(), mp3.size()));

    // The decoder's own PCM of it.
    Mp3Start();
    static Mp3Decoder mp;
    SndWaveFormat format = {};
    ASSERT_TRUE(Mp3Open(&mp, mp3.data(), (uint32_t)mp3.size(), &format));
    ASSERT_EQ(MP3_RATE, format.samplesPerSec);
    ASSERT_EQ(2u, format.channels);
    std::vector<int16_t> pcm;
    // Mp3Decode moves `dst` on and lowers `room` by what it wrote, so the difference from the
    // frame's size is the number of bytes produced. The samples of a call are taken over before
    // its result ends the loop.
    for (int result = MP3_DECODE_PCM; result != MP3_DECODE_END;) {
        int16_t frame[MP3_PCM_BYTES / 2];
        void* dst = frame;
        uint32_t room = sizeof(frame);
        result = Mp3Decode(&mp, &dst, &room);
        ASSERT_GE(result, 0);
        pcm.insert(pcm.end(), frame, frame + (sizeof(frame) - room) / 2);
    }
    const size_t frames = pcm.size() / 2;
    ASSERT_GE(frames, 60u * MP3_RATE);

    // At unity gain, sample for sample; then silence, and the stream ends.
    HSound h = PlayStream(path);
    // One second more than the decoder gave, to see the silence after the end.
    const std::vector<int16_t> capture = Capture(frames + MP3_RATE);
    size_t differ = 0, first = frames;
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (capture[i] != pcm[i]) {
            // Remembers the earliest frame that differs, for the message: it tells a fault at the
            // start from one at a refill. The index counts samples, two to a frame.
            first = std::min(first, i / 2);
            ++differ;
        }
    }
    EXPECT_EQ(0u, differ) << "from frame " << first;
    EXPECT_EQ(std::vector<int16_t>(capture.begin() + (ptrdiff_t)pcm.size(), capture.end()),
              std::vector<int16_t>(capture.size() - pcm.size(), 0));
    // The layer notices the end only as its updates run, so it gets up to ten more seconds of
    // clock before the check.
    for (unsigned i = 0; i < 100 && SndIsPlaying(h); ++i)
        Capture(MP3_RATE / 10);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(0u, SndGetStatistic(1));
    HandleClose(h);

    // The type's volume reaches the mixer from the first sample: at 0.5 the
    // stream is 6.02 dB lower.
    SndSetTypeVolume(1, 0.5f);
    h = PlayStream(path);
    const std::vector<int16_t> half = Capture(MP3_RATE);
    double sumHalf = 0, sumFull = 0;
    // The same second is taken from both, the capture and the decoder's PCM, so the content
    // cancels out and the gain is left: 0.5 squared is 0.25, or -6.02 dB.
    for (size_t i = 0; i < half.size(); ++i) {
        sumHalf += (double)half[i] * half[i];
        sumFull += (double)pcm[i] * pcm[i];
    }
    EXPECT_NEAR(-6.02, 10.0 * log10(sumHalf / sumFull), 0.05);
    HandleClose(h);
}

}  // namespace snd_fmod_test

namespace snd_fmod_test {

// The real outputs under Wine: the test's ALSA configuration sends Wine's
// sound into a WAV file over a null sink (not paced), named by
// VX_SOUND_CAPTURE; the content is checked, not the duration.
TEST(SndFmodOutput, TheSineReachesTheSoundCard) {
    char unixPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VX_SOUND_CAPTURE", unixPath, sizeof(unixPath)))
        GTEST_SKIP() << "VX_SOUND_CAPTURE is not set: Wine has no capture configuration here";
    // Wine shows the Unix file system as drive Z:, so a Unix path only needs the drive in front.
    const std::string path = std::string("Z:") + unixPath;
    int window;
    // The address of a local variable stands in for the window, so it is taken back at the end,
    // before the variable goes.
    SndSetWindow(&window);
    for (const bool winmm : {false, true}) {
        // Set while the device is down: the output is chosen during Init.
        SndSetVariable(SND_KEY_DEVICE_WINMM, winmm);
        SndDevice* dev = SndFmodGetDevice();
        ASSERT_TRUE(dev->Init()) << winmm;
        const SndWaveFormat format = Format(1, RATE);
        const std::vector<int16_t> sine = Sine(1000, RATE, RATE / 10);
        SndDeviceSound* s = dev->CreateSound(SND_FLAG_LOOPING, format, (uint32_t)sine.size() * 2, sine.data());
        ASSERT_NE(nullptr, s);
        SndPlayInfo info;
        info.flags = SND_FLAG_LOOPING;
        dev->Play(info, format, s);
        // Wait for four seconds of 48 kHz 16-bit stereo in the file.
        SndCaptureWait(path, 4 * 48000 * 4);
        // The sound and the device are closed before the file is read, so that nothing more is
        // played into it meanwhile.
        dev->ReleaseSound(s);
        dev->Shutdown();
        const std::string wav = TestReadFile(std::wstring(path.begin(), path.end()));
        ASSERT_GT(wav.size(), 44u) << winmm;
        // Both passes capture to the same path, so each result is copied under a name of its own
        // before the next pass.
        EXPECT_TRUE(CopyFileW(std::wstring(path.begin(), path.end()).c_str(),
                              (SceneDir() + (winmm ? L"output-winmm.wav" : L"output-auto.wav")).c_str(), FALSE));
        const SndCapture capture = SndCaptureRead(wav);
        // The configuration converts to 16-bit integers whatever Wine plays.
        ASSERT_EQ(1u, capture.tag) << winmm;
        ASSERT_EQ(16u, capture.bits) << winmm;
        ASSERT_TRUE(capture.channels >= 1 && capture.rate >= 8000) << winmm;
        // The steady part: from the first sound on, half a second past a quarter second.
        const size_t start = capture.steady;
        const size_t n = capture.rate / 2;
        // Stops here if the capture is too short; the loops below would otherwise read past the
        // end of its samples.
        ASSERT_LT(start + n, capture.left.size()) << winmm;
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += capture.left[start + i] * capture.left[start + i];
        const double bestHz = SndCaptureStrongestHz(capture, start, n, 990, 1010);
        // The samples of `left` are fractions of full scale, so the source's amplitude is divided
        // by 32768 before the two are compared: 16384 becomes 0.5.
        const double db = 20.0 * log10(sqrt(sum / n) / (AMPLITUDE / 32768.0 / sqrt(2.0)));
        EXPECT_NEAR(0.0, db, 0.5) << winmm;
        EXPECT_NEAR(1000.0, bestHz, 1.0) << winmm;
    }
    SndSetVariable(SND_KEY_DEVICE_WINMM, 0);
    SndSetWindow(nullptr);
}

}  // namespace snd_fmod_test
