// The DirectSound 8 device on Wine's DirectSound: start-up, the report
// section, pan and volume read back from the buffers, and a sine played
// into the capture file of the test's ALSA configuration (asound-capture.conf).
#include "engine/sound/ds/dsdevice.h"
#include "engine/sound/sndint.h"
#include "sndcapture.h"

#include "base/os/win32/exe/errdump/errreport.h"
#include "vxtest.h"

#include <math.h>

namespace snd_ds_test {

const double PI = 3.14159265358979323846;

// Wine's DirectSound has a device only where ALSA has one.  A machine
// without a sound card gets one from the tests' ALSA configuration, which
// CTest sets for this program (test.cmake); run by hand without it, there is
// nothing to start.
bool WineHasSoundDevice() {
    HMODULE dsound = LoadLibraryW(L"dsound.dll");
    if (!dsound)
        return false;
    typedef HRESULT(WINAPI * CreateProc)(const GUID*, IDirectSound8**, IUnknown*);
    auto create = reinterpret_cast<CreateProc>(reinterpret_cast<void*>(GetProcAddress(dsound, "DirectSoundCreate8")));
    IDirectSound8* ds = nullptr;
    const bool found = create && SUCCEEDED(create(nullptr, &ds, nullptr)) && ds;
    if (ds)
        ds->Release();
    FreeLibrary(dsound);
    return found;
}

class SndDsWine : public ::testing::Test {
protected:
    void SetUp() override {
        // A window of our own where there is a display; DirectSound only keeps it.
        window = CreateWindowW(L"STATIC", L"ds", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SndSetWindow(window ? window : GetDesktopWindow());
    }
    void TearDown() override {
        dev->Shutdown();
        SndSetWindow(nullptr);
        if (window)
            DestroyWindow(window);
    }
    SndDevice* dev = DsGetDevice();
    HWND window = nullptr;
};

TEST_F(SndDsWine, StartsReportsAndReadsBackPanAndVolume) {
    if (!WineHasSoundDevice())
        GTEST_SKIP() << "Wine has no sound device here: no sound card, and no ALSA_CONFIG_PATH as CTest sets it";
    DsResetEnumeration();
    ASSERT_TRUE(dev->Init());
    EXPECT_EQ(sizeof(DSBUFFERDESC), DsGetDescriptionSize());
    const std::string report = SndReportExtraText();
    EXPECT_NE(std::string::npos, report.find("DirectSound Device Info")) << report;
    EXPECT_NE(std::string::npos, report.find("EAX support  = ")) << report;
    EXPECT_NE(std::string::npos, report.find("Device count = ")) << report;
    EXPECT_STRNE("", dev->GetDeviceName());

    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
    std::vector<int16_t> pcm(2205, 1000);
    SndDeviceSound* s = dev->CreateSound(SND_FLAG_PAN, mono, (uint32_t)pcm.size() * 2, pcm.data());
    ASSERT_NE(nullptr, s);
    IDirectSoundBuffer8* buffer = reinterpret_cast<IDirectSoundBuffer8*>(s);
    SndPlayInfo info;
    info.flags = SND_FLAG_PAN | SND_FLAG_LOOPING;
    info.pan = 0.5f;
    info.currentVolume = -600;
    dev->Play(info, mono, s);
    LONG pan = 0, volume = 0;
    buffer->GetPan(&pan);
    buffer->GetVolume(&volume);
    EXPECT_EQ(5000, pan);
    EXPECT_EQ(-600, volume);
    EXPECT_TRUE(dev->IsPlaying(s));
    dev->SetPan(s, -1.0f);
    dev->SetVolume(s, -15000);
    buffer->GetPan(&pan);
    buffer->GetVolume(&volume);
    EXPECT_EQ(-10000, pan);
    EXPECT_EQ(-10000, volume);

    // The locked data is the data given.
    void* a = nullptr;
    void* b = nullptr;
    uint32_t la = 0, lb = 0;
    ASSERT_TRUE(dev->Lock(s, 0, 200, &a, &la, &b, &lb));
    EXPECT_EQ(200u, la);
    EXPECT_EQ(1000, static_cast<int16_t*>(a)[50]);
    dev->Unlock(s, a, la, b, lb);

    // Stereo data asked for 3D is made flat (only mono buffers are positioned).
    const SndWaveFormat stereo = {1, 2, 22050, 88200, 4, 16, 0};
    SndDeviceSound* flat = dev->CreateSound(SND_FLAG_3D, stereo, 4000, nullptr);
    ASSERT_NE(nullptr, flat);
    DSBCAPS caps = {};
    caps.dwSize = sizeof(caps);
    reinterpret_cast<IDirectSoundBuffer8*>(flat)->GetCaps(&caps);
    EXPECT_FALSE(caps.dwFlags & DSBCAPS_CTRL3D);
    SndDeviceSound* positioned = dev->CreateSound(SND_FLAG_3D, mono, 4000, nullptr);
    ASSERT_NE(nullptr, positioned);
    reinterpret_cast<IDirectSoundBuffer8*>(positioned)->GetCaps(&caps);
    EXPECT_TRUE(caps.dwFlags & DSBCAPS_CTRL3D);
    SndDeviceSound* clone = dev->CloneSound(s);
    ASSERT_NE(nullptr, clone);
    for (SndDeviceSound* x : {s, flat, positioned, clone})
        dev->ReleaseSound(x);
    EXPECT_EQ(0u, dev->GetHardwareBuffersUsed());
    EXPECT_FALSE(dev->HasFailed());
}

// What Wine's DirectSound plays reaches the capture file (the content is
// checked, not the duration).
TEST_F(SndDsWine, APlayedSineReachesTheCapture) {
    char unixPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VX_SOUND_CAPTURE", unixPath, sizeof(unixPath)))
        GTEST_SKIP() << "VX_SOUND_CAPTURE is not set: Wine has no capture configuration here";
    const std::string path = std::string("Z:") + unixPath;
    ASSERT_TRUE(dev->Init());
    constexpr unsigned RATE = 44100;
    const SndWaveFormat mono = {1, 1, RATE, RATE * 2, 2, 16, 0};
    std::vector<int16_t> sine(RATE / 10);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (int16_t)lrint(16384.0 * sin(2.0 * PI * 1000.0 * (double)i / RATE));
    SndDeviceSound* s = dev->CreateSound(SND_FLAG_LOOPING, mono, (uint32_t)sine.size() * 2, sine.data());
    ASSERT_NE(nullptr, s);
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING;
    dev->Play(info, mono, s);
    SndCaptureWait(path, 4 * 48000 * 4);
    dev->ReleaseSound(s);
    dev->Shutdown();
    const SndCapture capture = SndCaptureRead(TestReadFile(std::wstring(path.begin(), path.end())));
    ASSERT_EQ(16u, capture.bits);
    ASSERT_TRUE(capture.channels >= 1 && capture.rate >= 8000);
    const size_t n = capture.rate / 2;
    ASSERT_LT(capture.steady + n, capture.left.size());
    const double bestHz = SndCaptureStrongestHz(capture, capture.steady, n, 990, 1010);
    EXPECT_NEAR(1000.0, bestHz, 1.0);
}

}  // namespace snd_ds_test
