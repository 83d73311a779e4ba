// The sound layer over the device base, the silent device and a recording
// device: keys, volume arithmetic, faders, options, listener, lifecycle.
#include "engine/sound/sndint.h"
#include "sndtestdevice.h"

#include "base/rtl/time.h"
#include "vxtest.h"

namespace snd_layer_test {

// Fixture for the sound layer tests. A recording device sits in the FMOD slot, and a test picks a
// device kind through Start, moves the test clock, calls SndUpdate, then reads levels, positions
// or the device's call log. The layer's options, faders and registered devices are global, so
// whatever a test changes stays changed until it is put back.
class SndLayer : public TestContextClock {
protected:
    // Registers the device but does not open it, so a test can still set channel counts or the
    // Init result before it calls Start.
    void SetUp() override {
        TestContextClock::SetUp();
        SndDeviceRegister(SND_DEVICE_FMOD, &device);
    }
    // The layer is destroyed first, while its device is still registered, and the clock is given
    // back last.
    void TearDown() override {
        SndDestroy();
        SndResetOptions();
        SndSetAllTypeScales(1.0f);
        // Faders outlive the layer: back to full for the next test.
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeScale(type, 1.0f, 0);
        // No SndUpdate follows the destroyed layer, so the faders are stepped directly to take up
        // the zero-length fades set above.
        SndFadersUpdate();
        SndSetAppActive(true);
        SndSetDeviceType(SND_DEVICE_AUTO);
        SndDeviceRegister(SND_DEVICE_FMOD, nullptr);
        TestContextClock::TearDown();
    }
    // The kind has to be set before SndInit, which opens the device for it.
    void Start(uint32_t kind) {
        SndSetDeviceType(kind);
        SndInit(1);
    }
    SndTestDevice device;
};

TEST(SndKeys, NamesFoldIntoTheKnownKeys) {
    // Keys can be computed at compile time, so a change in the folding that breaks these constants
    // stops the build.
    static_assert(SndMakeKey("music") == SND_KEY_CATEGORY_MUSIC, "music");
    static_assert(SndMakeKey("default") == SND_KEY_CATEGORY_DEFAULT, "default");
    const struct {
        const char* a;
        const char* b;
        bool        same;
    } rows[] = {
        {"stepj", "stepk", true},       // j and k fold to one digit
        {"v", "q", true},               // so do v and q, x and z
        {"x", "z", true},
        {"music", "Music", false},      // capitals count as zero digits
        {"abcdefg", "abcdefgh", true},  // seven characters are read
        {"", "", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.same, SndMakeKey(r.a) == SndMakeKey(r.b)) << r.a << " / " << r.b;
    // An empty name leaves just the base value that every key starts from.
    EXPECT_EQ(0x30000000u, SndMakeKey(""));
    // The first character is the lowest base 23 digit: z gives 21 and b gives 1 * 23, so "zb" adds
    // 44 to the base.
    EXPECT_EQ(0x30000000u + 21u + 23u * 1u, SndMakeKey("zb"));  // z folds to 21
}

TEST(SndVolumes, LinearAndCentibelsConvert) {
    // Centibels are 2000 * log10(volume), cut toward zero: 0.8 gives -193.8 and so -193. Volumes
    // under 0.01 drop straight to -10000 instead of following the curve past -4000.
    const struct {
        float volume;
        int   centibels;
    } rows[] = {{0.0f, -10000}, {0.0099f, -10000}, {0.01f, -4000}, {0.5f, -602}, {0.8f, -193}, {1.0f, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(r.centibels, SndLinearToCentibels(r.volume)) << r.volume;
    EXPECT_FLOAT_EQ(1.0f, SndCentibelsToLinear(0));
    EXPECT_NEAR(0.5f, SndCentibelsToLinear(-602), 0.001f);
    // The formula gives 10^(-10000 / 2000) = 0.00001 for silence, so the check allows a tolerance
    // rather than asking for an exact zero.
    EXPECT_NEAR(0.0f, SndCentibelsToLinear(-10000), 0.0001f);
}

TEST_F(SndLayer, TypeVolumesFadersAndTheSoundVolume) {
    Start(SND_DEVICE_NONE);
    SndUpdate();
    // The default type volume is 0.8, which is -193 centibels.
    EXPECT_EQ(-193, SndGetTypeLevel(1));
    SndSetTypeVolume(1, 1.7f);  // clamped
    EXPECT_EQ(0, SndGetTypeLevel(1));
    EXPECT_FLOAT_EQ(1.0f, SndGetTypeVolume(1));
    SndSetTypeVolume(1, 1.0f);

    // 0.5 over 1000 ms, recomputed every 40 ms at quality 2.
    SndSetTypeScale(1, 0.5f, 1000);
    // Halfway through the fade the scale is 1.0 - 0.5 * 0.5 = 0.75. 500 is not a multiple of 40,
    // so the value must come from the elapsed time and not from a count of 40 ms steps.
    TimeAdvance(500);
    SndUpdate();
    EXPECT_EQ(SndLinearToCentibels(0.75f), SndGetTypeLevel(1));
    TimeAdvance(500);
    SndUpdate();
    EXPECT_EQ(-602, SndGetTypeLevel(1));
    TimeAdvance(40);
    SndUpdate();
    EXPECT_EQ(-602, SndGetTypeLevel(1));  // ended: stays at its target
    EXPECT_EQ(-193, SndGetTypeLevel(2));  // other types untouched

    // The master scale multiplies every fader's target.
    SndSetAllTypeScales(0.5f);
    // Faders recompute only once their 40 ms interval has passed, so the new master scale needs
    // this step to show.
    TimeAdvance(40);
    SndUpdate();
    EXPECT_EQ(SndLinearToCentibels(0.25f), SndGetTypeLevel(1));
    // Scales multiply, so their centibels add: the master's 0.5 gives -602 and the default volume
    // 0.8 gives -193.
    EXPECT_EQ(-602 - 193, SndGetTypeLevel(2));

    // Inactive application: silent unless sound plays in the background.
    EXPECT_EQ(-602 - 193 - 300 - 200, SndComputeVolume(2, -300, -200, nullptr));
    EXPECT_EQ(0, SndComputeVolume(2, 5000, 0, nullptr));  // never above full
    // The sum would be -795 - 9000 - 2000 = -11795, which is held at the silent floor of -10000.
    EXPECT_EQ(-10000, SndComputeVolume(2, -9000, -2000, nullptr));
    SndSetAppActive(false);
    EXPECT_EQ(-10000, SndComputeVolume(2, 0, 0, nullptr));
    SndSetPlayInBackground(true);
    EXPECT_EQ(-602 - 193, SndComputeVolume(2, 0, 0, nullptr));

    SndResetOptions();
    EXPECT_FALSE(SndGetPlayInBackground());
    SndSetTypeVolume(4, 0.1f);
    SndResetOptions();
    EXPECT_NEAR(0.8f, SndGetTypeVolume(4), 0.001f);
}

TEST_F(SndLayer, QualityClampsAndFrameTimeIsCapped) {
    Start(SND_DEVICE_NONE);
    // Quality is held to 0 through 4. The repeated 3 sets a value already in use, and the last row
    // returns to 2, the level the other tests run at.
    const struct {
        int set;
        int got;
    } rows[] = {{7, 4}, {-3, 0}, {3, 3}, {3, 3}, {2, 2}};
    for (const auto& r : rows) {
        SndSetQuality(r.set);
        EXPECT_EQ(r.got, SndGetQuality()) << r.set;
        EXPECT_EQ(s_sndQualityTable[r.got].faderIntervalMs, SndGetQualityPreset().faderIntervalMs);
    }
    const uint32_t first = SndUpdate();
    EXPECT_EQ(0u, SndGetFrameMs());  // the first update counts from itself
    TimeAdvance(5000);
    // The returned time moves by the full 5000 ms; only the frame length is capped, at 200 ms.
    EXPECT_EQ(first + 5000, SndUpdate());
    EXPECT_EQ(200u, SndGetFrameMs());
    EXPECT_FLOAT_EQ(0.2f, SndGetFrameSeconds());
    // The time cut off by the cap is not carried over into the next frame.
    TimeAdvance(16);
    SndUpdate();
    EXPECT_EQ(16u, SndGetFrameMs());
}

TEST_F(SndLayer, TheListenerMovesPastItsThresholds) {
    Start(SND_DEVICE_FMOD);
    SndSetListener({1000, 0, 0}, {0, 1, 0});
    // Position and direction are accepted or refused together. In the fourth row the move is only
    // 1 unit, but the half turn brings the position along; in the last row neither threshold is
    // passed, so 1031 stays.
    const struct {
        Vec3 pos;
        Vec3 forward;
        Vec3 expectPos;
        const char* what;
    } rows[] = {
        {{1020, 0, 0}, {0, 1, 0}, {1000, 0, 0}, "20 units at quality 2 (24) stay"},
        {{1030, 0, 0}, {0, 1, 0}, {1030, 0, 0}, "30 units move"},
        {{1030, 0, 0}, {0.17364818f, 0.98480775f, 0}, {1030, 0, 0}, "a turn of 10 degrees stays"},
        {{1031, 0, 0}, {0, -1, 0}, {1031, 0, 0}, "a half turn is taken"},
        {{1032, 0, 0}, {0, -2, 0}, {1031, 0, 0}, "the length of forward is not a turn"},
    };
    for (const auto& r : rows) {
        // Sends out anything pending and empties the log, so that the check below sees this row's
        // calls alone. The clock stands still, yet this device gets the listener on each of these
        // updates.
        SndUpdate();
        device.Take();
        SndSetListener(r.pos, r.forward);
        EXPECT_EQ(r.expectPos.x, SndGetListener().x) << r.what;
        SndUpdate();  // the listener is marked dirty either way
        EXPECT_EQ("SetListener Update", device.Take()) << r.what;
        EXPECT_EQ(r.expectPos.x, device.listenerPos.x) << r.what;
    }
    // Still -1 and not -2: the last row's forward was refused along with its position.
    EXPECT_EQ(-1.0f, device.listenerForward.y);
}

TEST_F(SndLayer, RolloffAndThe3dPassOnASoftwareDevice) {
    SndDeviceRegister(SND_DEVICE_DSOUND, &device);
    Start(SND_DEVICE_DSOUND);
    EXPECT_EQ("SetForceStereo(0) Init Set3dSettings", device.Take());
    EXPECT_EQ(1080.0f, device.settings[3]);
    // The reach is the third rolloff argument times the fourth: 100 * 1080 = 108000 by default,
    // and 10 * 100 = 1000 after the call below.
    EXPECT_FLOAT_EQ(108000.0f * 108000.0f, SndGetMaxDistanceSq());
    SndSetRolloff(2.0f, 0.5f, 10.0f, 100.0f);
    EXPECT_FLOAT_EQ(1000.0f * 1000.0f, SndGetMaxDistanceSq());
    // New rolloff values reach the device at once, without waiting for an update.
    EXPECT_EQ(2.0f, device.settings[0]);
    device.Take();

    // Software voices: the listener goes out at most every 100 ms at quality 2.
    SndUpdate();
    EXPECT_EQ("SetListener Update", device.Take());
    SndSetListener({500, 0, 0}, {0, 1, 0});
    // Only 50 of the 100 ms have passed, so the move is held back but stays marked; the next 50 ms
    // let it out.
    TimeAdvance(50);
    SndUpdate();
    EXPECT_EQ("Update", device.Take());
    TimeAdvance(50);
    SndUpdate();
    EXPECT_EQ("SetListener Update", device.Take());
    TimeAdvance(200);
    SndUpdate();
    EXPECT_EQ("Update", device.Take());  // not dirty
    // The fixture empties only the FMOD slot, so this test clears the one it filled itself.
    SndDeviceRegister(SND_DEVICE_DSOUND, nullptr);
}

TEST_F(SndLayer, LifecycleOverTheRecordingDevice) {
    // The channel counts must be in place before Start opens the device; with these it reports 3D
    // hardware.
    device.channels2d = 32;
    device.channels3d = 20;
    Start(SND_DEVICE_FMOD);
    EXPECT_EQ("SetForceStereo(0) Init Set3dSettings", device.Take());
    EXPECT_EQ((uint32_t)SND_DEVICE_FMOD, SndGetDeviceKind());
    EXPECT_FALSE(SndIsDeviceNone());
    EXPECT_TRUE(SndDeviceHas3dHardware());
    EXPECT_EQ(0u, SndGetVariable(SND_KEY_MUSIC_SELECT_3));

    // Options that change the device re-open it, only when they change.
    SndSetForceStereo(true);
    // The old device is shut down first, and the stereo mode is passed on before Init, in the same
    // order as at the first start.
    EXPECT_EQ("ClearFailure Shutdown SetForceStereo(1) Init Set3dSettings", device.Take());
    SndSetForceStereo(true);
    SndSetQuality(4);
    SndSetPlayInBackground(true);
    EXPECT_EQ("", device.Take());
    SndSetHardware3d(true);
    EXPECT_EQ("ClearFailure Shutdown SetForceStereo(1) Init Set3dSettings", device.Take());
    EXPECT_EQ((uint32_t)SND_DEVICE_FMOD, SndGetDeviceKind());

    // A lost device turns sound off for good.
    device.failed = 1;
    // The failure is noticed after the listener and Update calls of this same frame, and the
    // device is then closed.
    SndUpdate();
    EXPECT_EQ("SetListener Update ClearFailure Shutdown", device.Take());
    EXPECT_TRUE(SndIsDeviceNone());
    EXPECT_EQ((uint32_t)SND_DEVICE_NONE, SndGetDeviceKind());
    // Changing this option re-opened the device above; after a loss it must not.
    SndSetForceStereo(false);
    SndUpdate();
    EXPECT_EQ("", device.Take());
    // A play without a device still returns a handle, which the caller has to close.
    HSound sound = SndPlay(L"ui.mp3", 2);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleClose(sound);
}

TEST_F(SndLayer, DeviceChoiceByKind) {
    SndDeviceRegister(SND_DEVICE_DSOUND, &device);
    // Each row opens a kind, turns both options on, then resets them. Only the automatic choice
    // reacts to the options, moving from FMOD to DSOUND; a kind asked for by name keeps its
    // device, and a failed Init is not retried as another kind.
    const struct {
        uint32_t kind;
        int      initResult;
        uint32_t expectKind;
        uint32_t afterOptions;  // with hardware 3D and forced stereo
        const char* what;
    } rows[] = {
        {SND_DEVICE_AUTO, 1, SND_DEVICE_FMOD, SND_DEVICE_DSOUND, "automatic: FMOD for software voices"},
        {SND_DEVICE_FMOD, 1, SND_DEVICE_FMOD, SND_DEVICE_FMOD, "FMOD stays FMOD"},
        {SND_DEVICE_FMOD, 0, SND_DEVICE_NONE, SND_DEVICE_NONE, "a failed Init leaves no device"},
        {SND_DEVICE_SILENT, 1, SND_DEVICE_SILENT, SND_DEVICE_SILENT, "mute stays silent"},
        {SND_DEVICE_NONE, 1, SND_DEVICE_NONE, SND_DEVICE_NONE, "none"},
    };
    for (const auto& r : rows) {
        device.initResult = r.initResult;
        Start(r.kind);
        EXPECT_EQ(r.expectKind, SndGetDeviceKind()) << r.what;
        SndSetHardware3d(true);
        SndSetForceStereo(true);
        EXPECT_EQ(r.afterOptions, SndGetDeviceKind()) << r.what;
        SndResetOptions();
        // For each row this works out to expectKind: the reset brings the automatic choice back
        // from DSOUND to FMOD and leaves the others where they were.
        EXPECT_EQ(r.expectKind == SND_DEVICE_NONE ? SND_DEVICE_NONE : r.kind == SND_DEVICE_AUTO ? SND_DEVICE_FMOD : r.expectKind,
                  SndGetDeviceKind()) << r.what;
        SndDestroy();
    }
    // A kind whose device was never registered fails to open.
    SndDeviceRegister(SND_DEVICE_DSOUND, nullptr);
    // Init would succeed, so the empty slot alone makes the start fail.
    device.initResult = 1;
    Start(SND_DEVICE_DSOUND);
    EXPECT_TRUE(SndIsDeviceNone());
}

TEST_F(SndLayer, PlaysWithoutADeviceGiveHandlesThatNeverSound) {
    Start(SND_DEVICE_NONE);
    EXPECT_TRUE(SndIsDeviceNone());
    HSound flat = SndPlay(L"a.mp3", 1);
    HSound placed = SndPlay3d(L"b.mp3", 0x811, {1, 2, 3}, 0.0f);
    ASSERT_TRUE(flat && placed);
    EXPECT_FALSE(SndIsPlaying(flat));
    EXPECT_FALSE(SndSetPosition(placed, {4, 5, 6}));
    EXPECT_EQ(0, SndGetSoundLevel(flat));
    // These calls return nothing to check; the point is that they get through on sounds that have
    // no device behind them.
    SndSetVolume(flat, 0.5f);
    SndSetScriptVar(placed, SndMakeKey("speed"), 3);
    SndStop(flat, 500);
    SndDetachSound(placed);
    HandleClose(flat);
    HandleClose(placed);
    // With SND_FLAG_NO_HANDLE the result is null by design and does not signal an error.
    EXPECT_EQ(nullptr, SndPlay(L"c.mp3", SND_FLAG_NO_HANDLE | 2));
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(0u, SndGetStatistic(i));
}

int s_calls;
uintptr_t s_lastUser;
// Counts the calls and keeps the last user value, which tells two registrations of the same
// function apart.
void CountCall(uintptr_t user) {
    ++s_calls;
    s_lastUser = user;
}

TEST_F(SndLayer, VariablesAndCallbacks) {
    Start(SND_DEVICE_NONE);
    const uint32_t speed = SndMakeKey("speed");
    EXPECT_EQ(0u, SndGetVariable(speed));
    EXPECT_EQ(7u, SndSetVariable(speed, 7));
    EXPECT_EQ(7u, SndGetVariable(speed));
    SndSetMusicState(4, 0x12345678);
    EXPECT_EQ(4u, SndGetMusicVar());
    EXPECT_EQ(0x12345678u, SndGetVariable(SND_KEY_MUSIC_SELECT_2));

    const uint32_t ping = SndMakeKey("ping");
    s_calls = 0;
    SndCallCallback(ping);  // none: nothing
    SndRegisterCallback(CountCall, ping, 11);
    SndRegisterCallback(CountCall, ping, 22);
    // Two entries share the key, but one call runs only the older, 11. Unregistering removes that
    // one and uncovers 22.
    SndCallCallback(ping);
    EXPECT_EQ(1, s_calls);
    EXPECT_EQ(11u, s_lastUser);
    SndUnregisterCallback(ping);
    SndCallCallback(ping);
    EXPECT_EQ(22u, s_lastUser);

    SndDestroy();  // frees both tables
    EXPECT_EQ(0u, SndGetVariable(speed));
    SndCallCallback(ping);
    // Still 2, from one call before the unregister and one after; the call after SndDestroy found
    // no entry.
    EXPECT_EQ(2, s_calls);
}

TEST_F(SndLayer, SilentSoundsPlayAtRealSpeed) {
    Start(SND_DEVICE_SILENT);
    SndDevice* silent = SndGetDevice();
    ASSERT_EQ(SndDeviceGetSilent(), silent);
    // At 1000 bytes a second one byte lasts one millisecond, so lengths and positions below are
    // the same numbers in either unit.
    const SndWaveFormat format = {1, 1, 500, 1000, 2, 16, 0};
    SndDeviceSound* once = silent->CreateSound(0, format, 500, nullptr);
    SndDeviceSound* loop = silent->CreateSound(SND_FLAG_LOOPING, format, 500, nullptr);
    SndDeviceSound* longer = silent->CreateSound(SND_FLAG_STREAMING, format, 100000, nullptr);
    {
        SndPlayInfo info;
        silent->Play(info, format, once);
        silent->Play(info, format, loop);
        silent->Play(info, format, longer);
    }
    uint32_t pos = 0;
    TimeAdvance(499);
    SndUpdate();
    EXPECT_TRUE(silent->IsPlaying(once));
    EXPECT_TRUE(silent->GetPlayPosition(once, &pos));
    EXPECT_EQ(499u, pos);
    TimeAdvance(1);
    SndUpdate();
    EXPECT_FALSE(silent->IsPlaying(once));
    silent->GetPlayPosition(once, &pos);
    // An ended sound keeps the position from its last update while playing, so it never reads 500.
    EXPECT_EQ(499u, pos);

    // The silent device takes the full 700 ms, although SndGetFrameMs is capped at 200. With the
    // first 500 ms that makes 1200, which puts the loop at 200 in its third pass.
    TimeAdvance(700);  // one update after a long frame still counts it whole
    SndUpdate();
    EXPECT_TRUE(silent->IsPlaying(loop));
    silent->GetPlayPosition(loop, &pos);
    EXPECT_EQ(1200u % 500u, pos);
    silent->GetPlayPosition(longer, &pos);
    EXPECT_EQ(1200u, pos);
    // The loop stands at 200 of 500, so 300 ms remain of the current pass and the 400 ms below run
    // beyond its end.
    silent->EndLooping(loop);
    TimeAdvance(400);
    SndUpdate();
    EXPECT_FALSE(silent->IsPlaying(loop));

    // A clone is the same sound with one more reference.
    EXPECT_EQ(once, silent->CloneSound(once));
    // Two releases, one for the creation and one for the clone.
    silent->ReleaseSound(once);
    silent->ReleaseSound(once);
    silent->ReleaseSound(loop);
    silent->ReleaseSound(longer);

    void* first = nullptr;
    uint32_t firstLength = 0;
    // Both second outputs start with non-zero values, so the checks below prove that Lock clears
    // them.
    void* second = &pos;
    uint32_t secondLength = 9;
    ASSERT_TRUE(silent->Lock(nullptr, 0, 5000000, &first, &firstLength, &second, &secondLength));
    ASSERT_TRUE(first);
    EXPECT_EQ(5000000u, firstLength);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(0u, secondLength);
    static_cast<uint8_t*>(first)[5000000 + 4095] = 1;  // the buffer grew past the request
    silent->Unlock(nullptr, first, firstLength, nullptr, 0);
    // The outputs after the first pointer are optional. This lock also depends on the Unlock
    // before it, since the buffer can be locked only once at a time.
    EXPECT_TRUE(silent->Lock(nullptr, 0, 16, &first, nullptr, nullptr, nullptr));
    silent->Unlock(nullptr, first, 16, nullptr, 0);
}

TEST(SndDeviceBaseTest, TheBaseDeviceIsNoDevice) {
    SndDevice* base = SndDeviceGetBase();
    const SndWaveFormat format = {1, 2, 44100, 176400, 4, 16, 0};
    // 0 is the failure result, the same value that leaves the layer without a device in
    // DeviceChoiceByKind.
    EXPECT_EQ(0, base->Init());
    EXPECT_EQ(nullptr, base->CreateSound(0, format, 100, nullptr));
    EXPECT_STREQ("Unknown Device", base->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", base->GetVendorName());
    // The silent device does not name itself and reports the base device's name.
    EXPECT_STREQ("Unknown Device", SndDeviceGetSilent()->GetDeviceName());
    EXPECT_EQ(0u, SndDeviceGetSilent()->GetEaxLevel());
}

using SndLayerDeathTest = SndLayer;
// The strings must match the text of the asserted conditions, so rewording a condition in the
// layer means changing it here too. The first five calls run without Start: arguments are checked
// even when no device is open. Type 5 is the first index out of range.
TEST_F(SndLayerDeathTest, CallerErrorsAreAssertions) {
    EXPECT_ASSERTION(SndSetTypeVolume(5, 0.5f), "(unsigned)type < arrsize(s_volume)");
    EXPECT_ASSERTION(SndSetTypeScale(1, 1.5f, 0), "scale >= 0.0f && scale <= 1.0f");
    EXPECT_ASSERTION(SndPlay(L"a.mp3", SND_FLAG_3D), "! (flags & NOT_ALLOWED)");
    EXPECT_ASSERTION(SndPlay(L"a.mp3", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING), "(info.flags & SND_FLAG_LOOPING) == 0");
    EXPECT_ASSERTION(SndSetRolloff(11.0f, 0.3f, 100.0f, 1080.0f), "rolloff <= 10");
    // Leaves the device's buffer locked.
    EXPECT_ASSERTION_EXIT(
        {
            Start(SND_DEVICE_SILENT);
            SndGetDevice()->Lock(nullptr, 0, 4, nullptr, nullptr, nullptr, nullptr);
            SndGetDevice()->Lock(nullptr, 0, 4, nullptr, nullptr, nullptr, nullptr);
        },
        "!s_bufferLocked");
}

}  // namespace snd_layer_test
