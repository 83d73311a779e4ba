// The DirectSound 8 device's paths that Wine cannot show, through a fake
// IDirectSound8 handed in at the device's seam: a driver without a 3D
// primary buffer, EAX 4, hardware buffers, a lost buffer and a vanished
// driver; and the mixer's stream on a card that takes stereo only.
#include "engine/sound/ds/dsdevice.h"
#include "engine/sound/mix/mixint.h"
#include "engine/sound/sndint.h"

#include "vxtest.h"

#include <atomic>
#include <memory>
#include <vector>

namespace snd_dsfake_test {

// The settings and counters behind all the fakes. A test fills in the settings before it opens the
// device; the fakes look them up on each call, so a value changed in mid-test takes effect with
// the next call. The object is a member of the fixture, so each test starts from these defaults: a
// 3D primary, no EAX, no hardware buffers and no failures.
struct FakeDriver {
    bool     primary3d = true;
    unsigned eaxSets = 0;       // 2: EAX 2 only, 3: up to EAX 3, 4: up to EAX 4
    // At 0, a request for a hardware buffer is refused with DSERR_ALLOCATED.
    unsigned hardware = 0;      // hardware buffers the card has
    unsigned hardwareLive = 0;
    unsigned lostLocks = 0;     // locks that report a lost buffer first
    unsigned restores = 0;
    // Answers Play, GetStatus and DuplicateSoundBuffer alike, so one assignment makes the driver
    // vanish for all three.
    HRESULT  playResult = DS_OK;
    std::vector<std::pair<GUID, ULONG>> sets;  // property sets written, with their sizes
    std::vector<DWORD> bufferFlags;            // of every buffer made
    unsigned onlyChannels = 0;  // other buffers are refused, and the play cursor moves half a buffer a look
    std::atomic<unsigned> positionLooks{0};
    // Counts the locks that succeeded. It is atomic because the mixer's stream raises it while the
    // test thread sleeps and polls it.
    std::atomic<unsigned> locks{0};
};
// The COM methods have no other way to the running test's settings. SetUp points it into the
// fixture, so it is valid only while that fixture lives.
FakeDriver* s_driver;

// Lives by value inside a FakeBuffer, so its lifetime is the buffer's: AddRef and Release return
// constants and free nothing. Setters succeed without keeping their values, and getters return
// E_NOTIMPL.
class FakeListener final : public IDirectSound3DListener {
public:
    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 0; }
    STDMETHOD(GetAllParameters)(LPDS3DLISTENER) override { return E_NOTIMPL; }
    STDMETHOD(GetDistanceFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetDopplerFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetOrientation)(LPD3DVECTOR, LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetRolloffFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DLISTENER, DWORD) override { return DS_OK; }
    STDMETHOD(SetDistanceFactor)(D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetDopplerFactor)(D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetOrientation)(D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetPosition)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetRolloffFactor)(D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(CommitDeferredSettings)() override { return DS_OK; }
};

class FakeProperties final : public IKsPropertySet {
public:
    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 0; }
    STDMETHOD(Get)(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Keeps the set's identity and the byte count only, which is enough to tell an EAX 3 structure
    // from an EAX 2 one. The property id and the data are dropped.
    STDMETHOD(Set)(REFGUID set, ULONG, LPVOID, ULONG, LPVOID, ULONG bytes) override {
        s_driver->sets.emplace_back(set, bytes);
        return DS_OK;
    }
    // Finds the generation a set belongs to, 0 for an unknown one, and offers it if the driver
    // reaches that far. With eaxSets at 3, the EAX 2 and EAX 3 sets match levels 2 and 3 and are
    // supported, while an EAX 4 set gives 4, above 3, and is answered with 0.
    STDMETHOD(QuerySupport)(REFGUID set, ULONG, ULONG* support) override {
        // The EAX generations by the first word of their identities.
        const uint32_t eax2[] = {0x0306A6A8, 0x0306A6A7};
        const uint32_t eax3[] = {0xA8FA6882, 0xA8FA6881};
        const uint32_t eax4[] = {0x1D4870AD, 0xC4D79F1E, 0x08C00E96, 0x1D433B88, 0xEFFF08EA, 0x1B86B823};
        unsigned level = 0;
        for (uint32_t x : eax2)
            level = set.Data1 == x ? 2 : level;
        for (uint32_t x : eax3)
            level = set.Data1 == x ? 3 : level;
        for (uint32_t x : eax4)
            level = set.Data1 == x ? 4 : level;
        *support = level && level <= s_driver->eaxSets ? 3 : 0;
        return DS_OK;
    }
};

class FakeBuffer final : public IDirectSoundBuffer8 {
public:
    // A primary buffer is described with a size of zero; sixteen bytes then stand behind it, so
    // the data pointer and the reported size are not empty.
    FakeBuffer(DWORD flags, DWORD bytes) : m_flags(flags), m_bytes(bytes ? bytes : 16, 0) {}
    // Only the two buffer interfaces raise the count. The listener and the property set are
    // members that don't count references, so handing them out must not raise it either: their
    // Release would not lower it again.
    STDMETHOD_(HRESULT, QueryInterface)(REFIID iid, void** out) override {
        if (IsEqualGUID(iid, IID_IDirectSoundBuffer8) || IsEqualGUID(iid, IID_IDirectSoundBuffer)) {
            ++m_refs;
            *out = this;
            return DS_OK;
        }
        // A listener exists only on a primary buffer made with 3D control, as in DirectSound
        // itself.
        if (IsEqualGUID(iid, IID_IDirectSound3DListener) && (m_flags & DSBCAPS_PRIMARYBUFFER) && (m_flags & DSBCAPS_CTRL3D)) {
            *out = &m_listener;
            return DS_OK;
        }
        // The property set needs a hardware buffer as well as an EAX level. With no hardware
        // buffers configured, a test gets no EAX whatever eaxSets says.
        if (IsEqualGUID(iid, IID_IKsPropertySet) && (m_flags & DSBCAPS_LOCHARDWARE) && s_driver->eaxSets) {
            *out = &m_properties;
            return DS_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    // At zero the hardware slot is given back, but the object stays: FakeDirectSound owns it, so a
    // test can still look into a released buffer.
    STDMETHOD_(ULONG, Release)() override {
        if (--m_refs == 0 && (m_flags & DSBCAPS_LOCHARDWARE))
            --s_driver->hardwareLive;
        return m_refs;
    }
    STDMETHOD(GetCaps)(LPDSBCAPS caps) override {
        caps->dwFlags = m_flags;
        caps->dwBufferBytes = (DWORD)m_bytes.size();
        return DS_OK;
    }
    // With onlyChannels set, the cursor alternates between the middle and the start. For a buffer
    // of 65536 bytes the looks give 32768, 0, 32768 and so on, so a stream that waits for the
    // cursor to move finds room without a real clock.
    STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override {
        *play = *write = 0;
        if (s_driver->onlyChannels)
            *play = *write = (++s_driver->positionLooks % 2) ? (DWORD)m_bytes.size() / 2 : 0;
        return DS_OK;
    }
    STDMETHOD(GetFormat)(LPWAVEFORMATEX format, DWORD, LPDWORD) override {
        *format = WAVEFORMATEX{1, 1, 22050, 44100, 2, 16, 0};
        return DS_OK;
    }
    STDMETHOD(GetVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetPan)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetFrequency)(LPDWORD) override { return E_NOTIMPL; }
    // The status is "not playing" whatever was played before; the result is the part that matters,
    // because it lets a vanished driver be noticed without another Play.
    STDMETHOD(GetStatus)(LPDWORD status) override {
        *status = 0;
        return s_driver->playResult;
    }
    STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
    // Each refusal uses up one of lostLocks: with 1 the caller's second try succeeds, with 2 it
    // fails as well. The range is returned in one piece and isn't wrapped, so offset plus bytes
    // must stay within the buffer. The second pointer and length may be null.
    STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID* a, LPDWORD la, LPVOID* b, LPDWORD lb, DWORD) override {
        if (s_driver->lostLocks) {
            --s_driver->lostLocks;
            return DSERR_BUFFERLOST;
        }
        ++s_driver->locks;
        *a = m_bytes.data() + offset;
        *la = bytes;
        if (b)
            *b = nullptr;
        if (lb)
            *lb = 0;
        return DS_OK;
    }
    STDMETHOD(Play)(DWORD, DWORD, DWORD) override { return s_driver->playResult; }
    STDMETHOD(SetCurrentPosition)(DWORD) override { return DS_OK; }
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX) override { return DS_OK; }
    STDMETHOD(SetVolume)(LONG) override { return DS_OK; }
    STDMETHOD(SetPan)(LONG) override { return DS_OK; }
    STDMETHOD(SetFrequency)(DWORD) override { return DS_OK; }
    STDMETHOD(Stop)() override { return DS_OK; }
    STDMETHOD(Unlock)(LPVOID, DWORD, LPVOID, DWORD) override { return DS_OK; }
    // Only counted. It leaves lostLocks alone, so a lock after the restore can still find the
    // buffer lost.
    STDMETHOD(Restore)() override {
        ++s_driver->restores;
        return DS_OK;
    }
    STDMETHOD(SetFX)(DWORD, LPDSEFFECTDESC, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(AcquireResources)(DWORD, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetObjectInPath)(REFGUID, DWORD, REFGUID, LPVOID*) override { return E_NOTIMPL; }

    DWORD m_flags;
    // The creator's reference; CreateSoundBuffer hands the buffer out without another AddRef.
    ULONG m_refs = 1;
    std::vector<uint8_t> m_bytes;
    FakeListener m_listener;
    FakeProperties m_properties;
};

class FakeDirectSound final : public IDirectSound8 {
public:
    // Owns the buffers made, in order, until the fixture goes; back() is the newest one.
    std::vector<std::unique_ptr<FakeBuffer>> buffers;

    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 0; }
    STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out, IUnknown*) override {
        // Refuses only the combination of primary and 3D control, so the device can still get a
        // plain primary buffer.
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) && (desc->dwFlags & DSBCAPS_CTRL3D) && !s_driver->primary3d)
            return DSERR_CONTROLUNAVAIL;
        if (desc->dwFlags & DSBCAPS_LOCHARDWARE) {
            if (s_driver->hardwareLive >= s_driver->hardware)
                return DSERR_ALLOCATED;
            ++s_driver->hardwareLive;
        }
        // A description without a format passes, as a primary buffer is described without one.
        if (s_driver->onlyChannels && desc->lpwfxFormat && desc->lpwfxFormat->nChannels != s_driver->onlyChannels)
            return DSERR_BADFORMAT;
        // Reached only after the refusals above, so back() gives the flags of the last buffer that
        // was really made, not of the last one asked for.
        s_driver->bufferFlags.push_back(desc->dwFlags);
        buffers.push_back(std::make_unique<FakeBuffer>(desc->dwFlags, desc->dwBufferBytes));
        *out = reinterpret_cast<IDirectSoundBuffer*>(buffers.back().get());  // the same table, extended
        return DS_OK;
    }
    STDMETHOD(GetCaps)(LPDSCAPS) override { return E_NOTIMPL; }
    STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override { return s_driver->playResult; }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD) override { return DS_OK; }
    STDMETHOD(Compact)() override { return DS_OK; }
    STDMETHOD(GetSpeakerConfig)(LPDWORD config) override {
        *config = DSSPEAKER_5POINT1;
        return DS_OK;
    }
    STDMETHOD(SetSpeakerConfig)(DWORD) override { return DS_OK; }
    STDMETHOD(Initialize)(LPCGUID) override { return DS_OK; }
    STDMETHOD(VerifyCertification)(LPDWORD) override { return E_NOTIMPL; }
};

FakeDirectSound* s_fake;

// Hands out the same object at each start, so its buffer list runs on across a Shutdown and a
// second Init.
HRESULT WINAPI FakeCreate(const GUID*, IDirectSound8** out, IUnknown*) {
    *out = s_fake;
    return DS_OK;
}
// Succeeds without calling back: the device sees an empty list of drivers.
HRESULT WINAPI FakeEnumerate(LPDSENUMCALLBACKA, void*) { return DS_OK; }

class SndDsFake : public ::testing::Test {
protected:
    void SetUp() override {
        s_driver = &driver;
        s_fake = &fake;
        DsSetEntries(FakeCreate, FakeEnumerate);
        // Any address will do as the window, since the fake's SetCooperativeLevel ignores it.
        SndSetWindow(this);
    }
    // Shutdown comes first, while s_driver and s_fake still point to live objects. The device is
    // shared by the tests, so its failure flag and its entry points are put back for the next one.
    void TearDown() override {
        dev->Shutdown();
        dev->ClearFailure();
        DsSetEntries(nullptr, nullptr);
        SndSetWindow(nullptr);
    }
    FakeDriver driver;
    FakeDirectSound fake;
    SndDevice* dev = DsGetDevice();
    const SndWaveFormat mono = {1, 1, 22050, 44100, 2, 16, 0};
};

// EAX 3 and eight hardware buffers are on offer, so the missing 3D primary is the one thing that
// can keep the environment from being written.
TEST_F(SndDsFake, WithoutA3dPrimaryThereIsNoListenerAndNoEnvironment) {
    driver.primary3d = false;
    driver.eaxSets = 3;
    driver.hardware = 8;
    ASSERT_TRUE(dev->Init());
    SndDeviceSound* s = dev->CreateSound(SND_FLAG_3D, mono, 100, nullptr);
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(driver.bufferFlags.back() & DSBCAPS_CTRL3D);
    dev->SetEnvironment(SndEnvironmentDefault());
    dev->SetListener({1, 2, 3}, {0, 1, 0});
    EXPECT_TRUE(driver.sets.empty());
    dev->ReleaseSound(s);
}

TEST_F(SndDsFake, Eax4IsReportedAndEnvironmentsGoAsEax3) {
    driver.eaxSets = 4;
    driver.hardware = 40;
    ASSERT_TRUE(dev->Init());
    EXPECT_EQ(4u, dev->GetEaxLevel());
    // The level reported and the level used differ: the card shows EAX 4, but the environment is
    // written with the EAX 3 set.
    EXPECT_EQ(3u, DsGetEaxLevelUsed());
    EXPECT_EQ(40u, dev->GetHardware3dChannels());  // measured before the EAX buffer takes one
    EXPECT_EQ(3u, dev->GetSpeakerClass());
    dev->SetEnvironment(SndEnvironmentDefault());
    ASSERT_EQ(1u, driver.sets.size());
    EXPECT_EQ(0xA8FA6882u, driver.sets[0].first.Data1);
    EXPECT_EQ(112u, driver.sets[0].second);

    // With at most EAX 2 the older structures go.
    dev->Shutdown();
    dev->SetMaxEaxLevel(2);
    ASSERT_TRUE(dev->Init());
    EXPECT_EQ(2u, dev->GetEaxLevel());
    dev->SetEnvironment(SndEnvironmentDefault());
    // The record runs on across the restart, so entry 0 is the EAX 3 write of 112 bytes from
    // before and entry 1 the new EAX 2 write of 56 bytes.
    ASSERT_EQ(2u, driver.sets.size());
    EXPECT_EQ(0x0306A6A8u, driver.sets[1].first.Data1);
    EXPECT_EQ(56u, driver.sets[1].second);
    // The device outlives this test, so the cap of 2 is lifted again.
    dev->SetMaxEaxLevel(5);
}

TEST_F(SndDsFake, ALostBufferIsRestoredOnceAndAVanishedDriverFails) {
    driver.hardware = 4;
    ASSERT_TRUE(dev->Init());
    EXPECT_EQ(4u, dev->GetHardware3dChannels());
    SndDeviceSound* s = dev->CreateSound(0, mono, 100, nullptr);
    ASSERT_NE(nullptr, s);
    // One refusal: the first try fails, the device restores the buffer, and the second try
    // succeeds.
    driver.lostLocks = 1;
    void* a = nullptr;
    uint32_t la = 0;
    EXPECT_TRUE(dev->Lock(s, 0, 50, &a, &la, nullptr, nullptr));
    EXPECT_EQ(1u, driver.restores);
    driver.lostLocks = 2;
    EXPECT_FALSE(dev->Lock(s, 0, 50, &a, &la, nullptr, nullptr));  // lost again after the restore

    EXPECT_FALSE(dev->HasFailed());
    driver.playResult = DSERR_NODRIVER;
    SndPlayInfo info;
    dev->Play(info, mono, s);
    EXPECT_TRUE(dev->HasFailed());
    // Clearing the flag first shows that IsPlaying raises it by itself, from the result of
    // GetStatus.
    dev->ClearFailure();
    EXPECT_FALSE(dev->IsPlaying(s));
    EXPECT_TRUE(dev->HasFailed());
    dev->ReleaseSound(s);
}

// Every heap of the process still whole: a block written past its end
// breaks the next block's header.
bool HeapsWhole() {
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    // GetProcessHeaps returns the full number of heaps even when the array is too small, so the
    // loop also stops at the array's end.
    for (DWORD i = 0; i < count && i < 64; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return true;
}

// The mixer's stream on a card that takes stereo buffers only: mono and 5.1
// are mixed for stereo, into blocks with room for it (the mono stream's
// block had room for mono frames and was written past its end).
TEST_F(SndDsFake, TheMixersStreamFallsBackToStereoIntoBlocksWithRoomForIt) {
    driver.onlyChannels = 2;
    // The mixer's output has an entry point of its own; the fixture's DsSetEntries doesn't reach
    // it.
    MixOutputSetDsCreate(FakeCreate);
    for (unsigned asked : {1u, 6u}) {
        SCOPED_TRACE(asked);
        MixOutput* out = MixOutputOpen(MIX_OUTPUT_DSOUND, MIX_DEVICE_RATE, 4096, 4, nullptr, asked);
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(2u, MixOutputChannels(out));
        // 4096 frames x 2 channels x 2 bytes x 4 blocks = 65536 bytes, for the mono and the 5.1
        // request alike.
        EXPECT_EQ(4096u * 2 * 2 * 4, fake.buffers.back()->m_bytes.size());
        const unsigned before = driver.locks;
        MixOutputStart(out);
        // Waits for eight locks beyond those counted so far, twice the number of blocks, and gives
        // up after 5000 sleeps so that a stream that stands still fails the check below and
        // doesn't hang the program.
        for (int ms = 0; ms < 5000 && driver.locks < before + 8; ++ms)
            Sleep(1);
        MixOutputClose(out);
        EXPECT_GE(driver.locks, before + 8) << "the stream was not fed";
        EXPECT_TRUE(HeapsWhole());
    }
    // The entry point outlasts the test, while the object that FakeCreate returns goes with the
    // fixture.
    MixOutputSetDsCreate(nullptr);
}

}  // namespace snd_dsfake_test
