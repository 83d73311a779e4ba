// The mixer's outputs: a DirectSound streaming buffer or Windows multimedia
// wave blocks, each fed by a thread of its own; and the driver list, taken
// from DirectSound's enumeration.  DirectSound is loaded when first needed,
// so a machine without it only has no drivers.
#include "engine/sound/mix/mixint.h"

#include "base/os/win32/exe/exethread.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#include <new>
#include <string.h>

namespace {

// Streams mixed 16-bit sound to a Windows device. MixOutputOpen builds one MixOutput with its
// events, scratch block and device; MixOutputStart hands it to a thread that calls MixRender for a
// block whenever the device has room for one; MixOutputClose ends that thread before it frees what
// the thread uses. An open may settle for stereo, so the format in use is the one
// MixOutputChannels reports. The driver calls are separate from the streams and share with them
// just the DirectSound entry points, which are looked up on first use.
constexpr unsigned MAX_DRIVERS = 16;
constexpr unsigned MAX_BLOCKS = 64;

typedef HRESULT(WINAPI* DsEnumerateProc)(LPDSENUMCALLBACKA, void*);

struct Driver {
    char name[128];
    GUID guid;
    bool hasGuid;
};

// True once a load was tried, whether or not it gave anything; MixOutputSetDsCreate clears it.
bool            s_dsLoaded;
// Null while DirectSound is not loaded or not there; OpenDs and MixDriverGetCaps then fail.
MixDsCreateProc    s_dsCreate;
DsEnumerateProc s_dsEnumerate;
bool            s_driversRead;
Driver          s_drivers[MAX_DRIVERS];
unsigned        s_driverCount;

// A create function that is already set, by an earlier load or by MixOutputSetDsCreate, ends this
// at once. The library is not freed again, because the two pointers lead into it.
void LoadDirectSound() {
    if (s_dsLoaded || s_dsCreate)
        return;
    // Set before the attempt, so that a missing dsound.dll is not searched for on each call.
    s_dsLoaded = true;
    HMODULE lib = LoadLibraryW(L"dsound.dll");
    if (!lib)
        return;
    s_dsCreate = reinterpret_cast<MixDsCreateProc>(reinterpret_cast<void*>(GetProcAddress(lib, "DirectSoundCreate8")));
    s_dsEnumerate =
        reinterpret_cast<DsEnumerateProc>(reinterpret_cast<void*>(GetProcAddress(lib, "DirectSoundEnumerateA")));
}

// Called back by DirectSound for each device; returning FALSE ends the enumeration, here once the
// table is full. The primary driver comes with a null GUID, which hasGuid records so that
// MixDriverGetCaps can pass null again.
BOOL CALLBACK EnumDriver(GUID* guid, const char* description, const char*, void*) {
    if (s_driverCount >= MAX_DRIVERS)
        return FALSE;
    Driver& d = s_drivers[s_driverCount++];
    StrCopy(d.name, description ? description : "", sizeof(d.name));
    d.hasGuid = guid != nullptr;
    if (guid)
        d.guid = *guid;
    return TRUE;
}

// Reads the list once; devices that come or go later do not change it, so a driver's index keeps
// its meaning for the life of the program.
void ReadDrivers() {
    if (s_driversRead)
        return;
    s_driversRead = true;
    LoadDirectSound();
    if (s_dsEnumerate)
        s_dsEnumerate(EnumDriver, nullptr);
}

int SpeakerMode(DWORD config) {
    // The macro strips the speaker geometry held in the high bits, which would otherwise keep the
    // value from matching a case. Headphones and values not listed report stereo.
    switch (DSSPEAKER_CONFIG(config)) {
    case DSSPEAKER_MONO: return MIX_SPEAKER_MONO;
    case DSSPEAKER_QUAD: return MIX_SPEAKER_QUAD;
    case DSSPEAKER_SURROUND: return MIX_SPEAKER_SURROUND;
    case DSSPEAKER_5POINT1: return MIX_SPEAKER_5POINT1;
    case DSSPEAKER_7POINT1: return MIX_SPEAKER_7POINT1;
    default: return MIX_SPEAKER_STEREO;
    }
}

// The 16-bit PCM sub-format of an extensible wave format.
const GUID PCM_SUBFORMAT = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The speakers of each channel count, in the order the mixer writes them.
DWORD ChannelMask(unsigned channels) {
    // An extensible format gives its interleaved channels to the speakers in ascending order of
    // the mask bits, so a mask must agree with the mixer's order and not just with its count.
    switch (channels) {
    case 1: return SPEAKER_FRONT_CENTER;
    case 4: return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 5: return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 6:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 8:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
    default: return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    }
}

// Plain PCM for one or two channels; more need the extensible form, which
// names the speakers.
WAVEFORMATEXTENSIBLE PcmFormat(unsigned rate, unsigned channels) {
    WAVEFORMATEXTENSIBLE x = {};
    WAVEFORMATEX& f = x.Format;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = (WORD)channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    // Two bytes a sample: six channels at 48000 Hz give 12 bytes a frame and 576000 bytes a
    // second.
    f.nBlockAlign = (WORD)(channels * 2);
    f.nAvgBytesPerSec = rate * channels * 2;
    if (channels > 2) {
        f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // The bytes that follow the basic header: 40 - 18 = 22.
        f.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        x.Samples.wValidBitsPerSample = 16;
        x.dwChannelMask = ChannelMask(channels);
        x.SubFormat = PCM_SUBFORMAT;
    }
    return x;
}

}  // namespace

// One open output. MixOutputOpen zeroes it before anything is acquired, so a null pointer or
// handle means "not acquired" and MixOutputClose can take down an output that was opened halfway.
// The block sizes and the channel count are settled before the thread starts and stay fixed while
// it runs.
struct MixOutput {
    int       kind;
    unsigned  channels;  // of the format the device took
    unsigned  blockFrames;
    unsigned  blocks;
    // A manual-reset event: once set it stays set, so the thread sees it whenever it next waits.
    HANDLE    stop;
    HANDLE    wake;    // wave blocks done (WinMM)
    // Null until MixOutputStart; also what tells a second start to do nothing.
    void*     thread;
    int16_t*  scratch;  // one block
    // DirectSound
    IDirectSound8*      ds;
    IDirectSoundBuffer* buffer;
    // Byte offset of the next block to write; it moves by whole blocks and wraps at the buffer's
    // size.
    uint32_t            writePos;
    // WinMM
    HWAVEOUT wave;
    WAVEHDR  headers[MAX_BLOCKS];
    // False until a block is first prepared, which also marks it as free to fill.
    bool     prepared[MAX_BLOCKS];
};

namespace {

// Depends on the channels taken, so it holds for the device just after the format is settled.
uint32_t BlockBytes(const MixOutput* o) { return o->blockFrames * o->channels * 2; }

// Writes as many whole blocks as fit between our write position and the play cursor.
void FillDs(MixOutput* o) {
    const uint32_t blockBytes = BlockBytes(o);
    const uint32_t size = blockBytes * o->blocks;
    DWORD play = 0, write = 0;
    if (FAILED(o->buffer->GetCurrentPosition(&play, &write)))
        return;
    // Equal positions count as a full buffer, so one call writes at most blocks - 1 blocks. With
    // four blocks of 4096 bytes, play at 1000 and writePos at 8192, room is (1000 + 16384 - 8192)
    // % 16384 = 9192: two blocks go in and 1000 bytes wait.
    uint32_t room = (play + size - o->writePos) % size;
    while (room >= blockBytes) {
        // Rendered before the lock, so the buffer is held just for the copies.
        MixRender(o->scratch, o->blockFrames, o->channels);
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        HRESULT hr = o->buffer->Lock(o->writePos, blockBytes, &p1, &b1, &p2, &b2, 0);
        if (hr == DSERR_BUFFERLOST) {
            o->buffer->Restore();
            hr = o->buffer->Lock(o->writePos, blockBytes, &p1, &b1, &p2, &b2, 0);
        }
        if (FAILED(hr))
            return;
        // A lock that runs over the buffer's end comes back in two parts; the second takes up the
        // source where the first ended.
        const uint8_t* src = reinterpret_cast<const uint8_t*>(o->scratch);
        if (p1 && b1 <= blockBytes)
            memcpy(p1, src, b1);
        if (p2 && b1 + b2 <= blockBytes)
            memcpy(p2, src + b1, b2);
        o->buffer->Unlock(p1, b1, p2, b2);
        o->writePos = (o->writePos + blockBytes) % size;
        room -= blockBytes;
    }
}

// Refills and queues the blocks that were not yet used or that the device has finished with. It
// looks at the whole set, because the wake event resets itself and one signal may stand for
// several finished blocks.
void FillWave(MixOutput* o) {
    for (unsigned i = 0; i < o->blocks; ++i) {
        WAVEHDR& h = o->headers[i];
        // Still queued or playing: the device owns its memory, which must not be written.
        if (o->prepared[i] && !(h.dwFlags & WHDR_DONE))
            continue;
        MixRender(reinterpret_cast<int16_t*>(h.lpData), o->blockFrames, o->channels);
        if (!o->prepared[i]) {
            if (waveOutPrepareHeader(o->wave, &h, sizeof(h)) != MMSYSERR_NOERROR)
                continue;
            o->prepared[i] = true;
        }
        // Cleared before queueing, so the next look takes the block for busy until the device
        // marks it done.
        h.dwFlags &= ~WHDR_DONE;
        waveOutWrite(o->wave, &h, sizeof(h));
    }
}

// Fills first and waits afterwards, so the device gets data as soon as the thread runs.
// DirectSound is polled; the wave output sleeps until a block comes back.
unsigned OutputThread(ThreadRecord* thread) {
    MixOutput* o = static_cast<MixOutput*>(thread->param);
    // Half a block between looks at the DirectSound cursor.
    const DWORD waitMs = o->blockFrames * 500u / MIX_DEVICE_RATE + 1;
    for (;;) {
        if (o->kind == MIX_OUTPUT_DSOUND) {
            FillDs(o);
            if (WaitForSingleObject(o->stop, waitMs) == WAIT_OBJECT_0)
                break;
        } else {
            FillWave(o);
            // When both are signalled the wait reports the lower index, so stop goes first and a
            // steady run of finished blocks cannot hold up the close.
            HANDLE events[2] = {o->stop, o->wake};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0)
                break;
        }
    }
    return 0;
}

// The streaming buffer in the channels asked, else (a card or driver that
// refuses them) in stereo: the mixer lays its mix out for what was taken.
bool OpenDs(MixOutput* o, unsigned rate, HWND window, unsigned channels) {
    // On failure what was acquired stays in the output, and MixOutputOpen releases it through
    // MixOutputClose.
    LoadDirectSound();
    if (!s_dsCreate || FAILED(s_dsCreate(nullptr, &o->ds, nullptr)) || !o->ds)
        return false;
    // The game's window; without one the desktop's, never whichever program
    // happens to be in front (its focus would then mute or keep our sound).
    if (!window || !IsWindow(window))
        window = GetDesktopWindow();
    if (FAILED(o->ds->SetCooperativeLevel(window, DSSCL_PRIORITY)))
        return false;
    // A primary buffer is described without size or format; its format is set by a call of its
    // own. That the buffer or the format is refused does not end the open.
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    if (SUCCEEDED(o->ds->CreateSoundBuffer(&desc, &primary, nullptr)) && primary) {
        WAVEFORMATEXTENSIBLE format = PcmFormat(rate, channels);
        // A card that keeps its own format converts.
        if (FAILED(primary->SetFormat(&format.Format)) && channels > 2) {
            format = PcmFormat(rate, 2);
            primary->SetFormat(&format.Format);
        }
        primary->Release();
    }
    // Tries the channels asked, then stereo. When stereo was asked, the first refusal is final
    // through the n == 2 test. The channel count is stored before BlockBytes is used, since the
    // buffer's size follows from it.
    for (const unsigned n : {channels, 2u}) {
        WAVEFORMATEXTENSIBLE format = PcmFormat(rate, n);
        o->channels = n;
        // Global focus keeps the sound playing when another window comes to the front; the other
        // flag asks for the exact play cursor that FillDs measures by.
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = BlockBytes(o) * o->blocks;
        desc.lpwfxFormat = &format.Format;
        o->buffer = nullptr;
        if (SUCCEEDED(o->ds->CreateSoundBuffer(&desc, &o->buffer, nullptr)) && o->buffer)
            break;
        o->buffer = nullptr;
        if (n == 2)
            return false;
        LogMsg(LOG_NOTE, "Mixer: DirectSound took no buffer of %u channels; mixing for stereo", n);
    }
    void* p1 = nullptr;
    DWORD b1 = 0;
    // The new buffer's contents are undefined, so it is silenced before it plays. A lock of the
    // entire buffer from offset 0 cannot wrap, hence no second part.
    if (SUCCEEDED(o->buffer->Lock(0, 0, &p1, &b1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        memset(p1, 0, b1);
        o->buffer->Unlock(p1, b1, nullptr, 0);
    }
    return true;
}

bool OpenWave(MixOutput* o, unsigned rate, unsigned channels) {
    o->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!o->wake)
        return false;
    for (const unsigned n : {channels, 2u}) {
        WAVEFORMATEXTENSIBLE format = PcmFormat(rate, n);
        o->channels = n;
        if (waveOutOpen(&o->wave, WAVE_MAPPER, &format.Format, (DWORD_PTR)o->wake, 0, CALLBACK_EVENT) ==
            MMSYSERR_NOERROR)
            break;
        // Keeps a refused open from being closed later as if it were a device.
        o->wave = nullptr;
        if (n == 2)
            return false;
        LogMsg(LOG_NOTE, "Mixer: the wave output took no format of %u channels; mixing for stereo", n);
    }
    // Allocated after the format is settled, because the size depends on the channels taken.
    // Headers not reached stay zero, so freeing them after a failure does nothing.
    for (unsigned i = 0; i < o->blocks; ++i) {
        char* data = new (std::nothrow) char[BlockBytes(o)];
        if (!data)
            return false;
        memset(&o->headers[i], 0, sizeof(WAVEHDR));
        o->headers[i].lpData = data;
        o->headers[i].dwBufferLength = BlockBytes(o);
    }
    return true;
}

}  // namespace

MixOutput* MixOutputOpen(int output, unsigned rate, unsigned blockFrames, unsigned blocks, void* window,
                         unsigned channels) {
    // At least two blocks, so one can play while the next is filled; the upper limit is the size
    // of the header arrays.
    if (blocks < 2 || blocks > MAX_BLOCKS || !blockFrames || !channels || channels > MIX_MAX_SPEAKERS)
        return nullptr;
    MixOutput* o = new (std::nothrow) MixOutput;
    if (!o)
        return nullptr;
    memset(o, 0, sizeof(*o));
    o->kind = output;
    o->channels = channels;
    o->blockFrames = blockFrames;
    o->blocks = blocks;
    o->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Room for the channels asked or the stereo a refusal falls back to.
    o->scratch = new (std::nothrow) int16_t[blockFrames * (channels > 2 ? channels : 2)];
    bool ok = o->stop && o->scratch;
    // An output kind that is neither of the two fails here like a device that would not open.
    if (ok)
        ok = output == MIX_OUTPUT_DSOUND  ? OpenDs(o, rate, (HWND)window, channels)
             : output == MIX_OUTPUT_WINMM && OpenWave(o, rate, channels);
    if (!ok) {
        LogMsg(LOG_WARNING, "Mixer: the %s output could not be opened", output == MIX_OUTPUT_WINMM ? "wave" : "DirectSound");
        MixOutputClose(o);
        return nullptr;
    }
    return o;
}

unsigned MixOutputChannels(const MixOutput* o) { return o ? o->channels : 0; }

// Without effect on null or on an output already started. FillDs runs here before the thread
// exists, so writePos has one user at a time.
void MixOutputStart(MixOutput* o) {
    if (!o || o->thread)
        return;
    if (o->buffer) {
        FillDs(o);
        o->buffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    o->thread = ThreadCreate(OutputThread, o, L"MixOutput");
}

// Also the clean-up of a failed open. The order matters: the thread goes first, because it uses
// the device, the blocks and the events released below.
void MixOutputClose(MixOutput* o) {
    if (!o)
        return;
    if (o->thread) {
        SetEvent(o->stop);
        ThreadWaitAndClose(o->thread);
    }
    if (o->buffer) {
        o->buffer->Stop();
        o->buffer->Release();
    }
    if (o->ds)
        o->ds->Release();
    if (o->wave) {
        // Makes the device hand back its queued blocks; a block still queued could not be
        // unprepared, and its memory could not be freed.
        waveOutReset(o->wave);
        for (unsigned i = 0; i < o->blocks; ++i)
            if (o->prepared[i])
                waveOutUnprepareHeader(o->wave, &o->headers[i], sizeof(WAVEHDR));
        waveOutClose(o->wave);
    }
    for (unsigned i = 0; i < o->blocks; ++i)
        delete[] o->headers[i].lpData;
    if (o->wake)
        CloseHandle(o->wake);
    if (o->stop)
        CloseHandle(o->stop);
    delete[] o->scratch;
    delete o;
}

// Puts another create function in the place of the system's for later opens and capability
// queries; null brings the system's back at the next load.
void MixOutputSetDsCreate(MixDsCreateProc create) {
    s_dsCreate = create;
    s_dsLoaded = false;  // the system's again when cleared
}

unsigned MixDriversCount() {
    ReadDrivers();
    return s_driverCount;
}

bool MixDriverName(unsigned driver, char* name, unsigned nameChars) {
    ReadDrivers();
    if (driver >= s_driverCount)
        return false;
    StrCopy(name, s_drivers[driver].name, nameChars);
    return true;
}

// Fills caps just when it returns true. The device is created for the query and released again; no
// cooperative level is set, as nothing is played.
bool MixDriverGetCaps(unsigned driver, MixDriverCaps* caps) {
    ReadDrivers();
    if (driver >= s_driverCount || !s_dsCreate)
        return false;
    IDirectSound8* ds = nullptr;
    if (FAILED(s_dsCreate(s_drivers[driver].hasGuid ? &s_drivers[driver].guid : nullptr, &ds, nullptr)) || !ds)
        return false;
    DSCAPS dc = {};
    dc.dwSize = sizeof(dc);
    // Stereo stands if the speaker query leaves the value alone.
    DWORD config = DSSPEAKER_STEREO;
    const bool ok = SUCCEEDED(ds->GetCaps(&dc));
    if (ok) {
        ds->GetSpeakerConfig(&config);
        caps->caps = (dc.dwFlags & DSCAPS_EMULDRIVER) ? (uint32_t)MIX_CAPS_EMULATED : 0u;
        caps->minFrequency = (int)dc.dwMinSecondarySampleRate;
        caps->maxFrequency = (int)dc.dwMaxSecondarySampleRate;
        caps->speakerMode = SpeakerMode(config);
    }
    ds->Release();
    return ok;
}
