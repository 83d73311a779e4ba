// The adaptive-music binding with the project's own library (as_Vexholm.dll,
// built beside the test program; a second build without "AriaSetLogging" in
// asong-nolog), registered under the current user's key.
#include "engine/sound/artistry/art.h"
#include "engine/sound/mix/mixkit.h"
#include "engine/sound/sndint.h"

#include "base/os/win32/osreg.h"
#include "base/rtl/time.h"
#include "vxtest.h"

#include <math.h>
#include <windows.h>

namespace snd_art_test {

const double PI = 3.14159265358979323846;

// The folder of the test program, where the library is built.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Sets (or, with null, removes) the registered path.
void Register(const wchar_t* path) {
    HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\AdaptiveSong", KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    if (path)
        OsRegSetString(key, L"MusicPath", path);
    else
        OsRegDeleteValue(key, L"MusicPath");
    OsRegCloseKey(key);
}

class SndArt : public ::testing::Test {
protected:
    void TearDown() override {
        ArtShutdown();
        Register(nullptr);
    }
};

TEST_F(SndArt, StatesFollowTheRegistryAndTheLibrary) {
    const std::wstring folder = ProgramFolder();
    const struct {
        std::wstring path;  // empty: no value
        bool         loads;
        uint32_t     state;
    } cases[] = {
        {L"", false, ART_STATE_NONE},
        {folder + L"\\asong-nolog", false, ART_STATE_FAILED},  // lacks an entry point it never calls
        {L"asong", false, ART_STATE_FAILED},                    // not a full path: never searched for
        {folder + L"\\missing", false, ART_STATE_FAILED},
        {std::wstring(600, L'x'), false, ART_STATE_NONE},       // too long for the value: no value read
        {folder + L"\\", true, ART_STATE_IDLE},
        {folder, true, ART_STATE_IDLE},
    };
    for (const auto& c : cases) {
        Register(c.path.empty() ? nullptr : c.path.c_str());
        EXPECT_EQ(c.loads, ArtLoad()) << c.path.size();
        EXPECT_EQ(c.state, ArtGetState()) << c.path.size();
        ArtShutdown();
        EXPECT_EQ(c.state == ART_STATE_FAILED ? ART_STATE_FAILED : ART_STATE_NONE, ArtGetState());
    }
}

TEST_F(SndArt, ASecondStartMakesTheFirstHandleInert) {
    Register(ProgramFolder().c_str());
    ASSERT_TRUE(ArtLoad());
    const uint32_t request[6] = {0, 1, 0, 0, 0, 0};
    const uint32_t first = ArtStart(request);
    ASSERT_NE(0u, first);
    EXPECT_EQ(ART_STATE_PLAYING, ArtGetState());
    SndWaveFormat format = {};
    ASSERT_TRUE(ArtGetFormat(first, &format));
    EXPECT_EQ(1u, format.formatTag);
    EXPECT_EQ(2u, format.channels);
    EXPECT_EQ(44100u, format.samplesPerSec);
    // The library gives at most a note's rest a call: the binding asks again.
    std::vector<uint8_t> data(200000);
    EXPECT_EQ(200000u, ArtGetData(first, data.data(), (uint32_t)data.size()));

    const uint32_t second = ArtStart(request);
    EXPECT_EQ(first + 1, second);
    EXPECT_FALSE(ArtGetFormat(first, &format));
    EXPECT_EQ(0u, ArtGetData(first, data.data(), 100));
    EXPECT_EQ(0u, ArtGetData(0, data.data(), 100));
    ArtStop(first);  // inert: the second plays on
    EXPECT_EQ(ART_STATE_PLAYING, ArtGetState());
    EXPECT_EQ(100u, ArtGetData(second, data.data(), 100));
    ArtStop(second);
    EXPECT_EQ(ART_STATE_IDLE, ArtGetState());
    EXPECT_EQ(0u, ArtGetData(second, data.data(), 100));
}

// A library that claims more bytes than it was asked for, in a format that is
// not 16-bit PCM: the counts are clamped and the format refused, so no
// stream is made of it.
TEST_F(SndArt, CountsAreClampedAndAForeignFormatRefused) {
    Register((ProgramFolder() + L"\\asong-hostile").c_str());
    ASSERT_TRUE(ArtLoad());
    const uint32_t request[6] = {};
    const uint32_t h = ArtStart(request);
    ASSERT_NE(0u, h);
    SndWaveFormat format = {};
    EXPECT_FALSE(ArtGetFormat(h, &format));
    std::vector<uint8_t> data(100000);
    EXPECT_EQ(1000u, ArtGetData(h, data.data(), 1000));
    EXPECT_EQ(100000u, ArtGetData(h, data.data(), 100000));
}

// The whole layer on the software mixer: music asked for with the first
// selector at 2 comes from the library in its key (440 Hz), at unity gain.
class SndArtCapture : public TestContextClock {};

TEST_F(SndArtCapture, TheLibrarysMusicReachesTheMixerOutput) {
    constexpr unsigned RATE = 44100;
    Register(ProgramFolder().c_str());
    SndSetWindow(this);
    MixKitSetCapture(true, RATE);
    SndThreadSetManual(true);
    SndLoadCategories(L"");
    SndSetDeviceType(SND_DEVICE_FMOD);
    SndInit(1);
    ASSERT_FALSE(SndIsDeviceNone());
    EXPECT_EQ(ART_STATE_IDLE, SndGetOutsideMusicStatus());
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        SndSetTypeVolume(type, 1.0f);
    SndSetMusicState(2, 0);

    SndPlayInfo info;
    info.flags = 3;
    HMusic music = SndMusicPlay(L"no file is read", info, nullptr);
    for (unsigned i = 0; i < 100 && SndMusicCurrentState() != 2; ++i) {
        SndUpdate();
        SndThreadSweep();
    }
    ASSERT_EQ(2, SndMusicCurrentState());
    EXPECT_EQ(ART_STATE_PLAYING, SndGetOutsideMusicStatus());

    std::vector<int16_t> out(RATE / 5 * 2);
    EXPECT_EQ(RATE / 5, MixKitRender(out.data(), RATE / 5));
    double sum = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        sum += (double)out[i] * out[i];
    const double rms = sqrt(sum / (out.size() / 2));
    EXPECT_NEAR(32767.0 / 3.0 / sqrt(2.0), rms, 20.0);
    auto magnitude = [&](double hz) {
        const double w = 2.0 * PI * hz / RATE;
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            const double x = out[i] + 2.0 * cos(w) * s1 - s2;
            s2 = s1;
            s1 = x;
        }
        return s1 * s1 + s2 * s2 - 2.0 * cos(w) * s1 * s2;
    };
    EXPECT_GT(magnitude(440), 100 * magnitude(330));
    EXPECT_GT(magnitude(440), 100 * magnitude(554));

    HandleClose(music);
    SndDestroy();
    EXPECT_EQ(ART_STATE_NONE, SndGetOutsideMusicStatus());
    EXPECT_EQ(0u, MixKitLiveSounds());
    SndThreadSetManual(false);
    SndResetOptions();
    SndSetDeviceType(SND_DEVICE_AUTO);
    MixKitSetCapture(false, RATE);
    SndSetWindow(nullptr);
    SndSetMusicState(0, 0);
    Register(nullptr);
}

}  // namespace snd_art_test
