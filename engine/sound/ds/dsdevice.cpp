// The DirectSound 8 device.  A single object without fields: its state is
// module-level.  DirectSound's result codes stay inside: operations give
// true/false or null and log failures with the code; DSERR_NODRIVER (the
// output device is gone) sets the failure flag, which turns sound off.
#include "engine/sound/ds/dsdevice.h"
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <atomic>
#include <string.h>

namespace {

// Drives sound output through DirectSound behind the SndDevice interface. Init loads dsound.dll,
// creates the device, the primary buffer and the 3D listener, counts hardware channels and probes
// for EAX reverb; sounds can be created once it has succeeded. A sound handle is the DirectSound
// buffer pointer itself, so its lifetime is the COM reference count. 3D changes made by Play and
// Set3dPosition are deferred and are heard after SetListener commits them. A lost output driver
// raises a shared failure flag that stays up until ClearFailure.
constexpr unsigned NAME_CHARS = 48;
// Bounds the array of test buffers in MeasureHardware, so a card with more channels is reported as
// having 256.
constexpr unsigned MAX_HW_MEASURED = 256;
constexpr unsigned MAX_VERSION_INFO = 8192;
constexpr float    DISTANCE_FACTOR = 0.02540005f;  // world units are inches
// Compared with SndGetVoiceMode(). Hardware mode puts streams and clones in hardware without a
// software fallback, mixed mode tries hardware for 3D clones, and software mode uses none.
constexpr unsigned VOICE_MODE_HARDWARE = 0;
constexpr unsigned VOICE_MODE_MIXED = 1;
constexpr unsigned VOICE_MODE_SOFTWARE = 2;

// The EAX property sets (their identities as the cards publish them).
const GUID EAX50_CONTEXT = {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};
// One identity for each effect slot; FindEaxLevel wants all four to answer before it accepts the
// level.
const GUID EAX50_SLOTS[4] = {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
                             {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
                             {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
                             {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}};
const GUID EAX50_SOURCE = {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
const GUID EAX40_CONTEXT = {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
const GUID EAX40_SLOTS[4] = {{0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
                             {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
                             {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
                             {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}};
const GUID EAX40_SOURCE = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
const GUID EAX30_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const GUID EAX30_BUFFER = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const GUID EAX20_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID EAX20_BUFFER = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
// The software 3D algorithm without virtualisation.
const GUID ALGORITHM_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DEFAULT_PLAYBACK = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

// The EAX structures, in the order the property sets take them.
struct Eax2Listener {
    int32_t room, roomHF;
    float roomRolloffFactor, decayTime, decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    uint32_t environment;
    float environmentSize, environmentDiffusion, airAbsorptionHF;
    uint32_t flags;
};
// The struct is handed to the driver as raw bytes, so its layout must not change: 14 fields of 4
// bytes make 56.
static_assert(sizeof(Eax2Listener) == 56, "EAX 2 listener");
struct Eax3Listener {
    uint32_t environment;
    float environmentSize, environmentDiffusion;
    int32_t room, roomHF, roomLF;
    float decayTime, decayHFRatio, decayLFRatio;
    int32_t reflections;
    float reflectionsDelay, reflectionsPan[3];
    int32_t reverb;
    float reverbDelay, reverbPan[3], echoTime, echoDepth, modulationTime, modulationDepth, airAbsorptionHF,
        hfReference, lfReference, roomRolloffFactor;
    uint32_t flags;
};
// 28 values of 4 bytes, with each pan vector counted as three.
static_assert(sizeof(Eax3Listener) == 112, "EAX 3 listener");
struct Eax2Buffer {
    int32_t direct, directHF, room, roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio, occlusionRoomRatio;
    int32_t outsideVolumeHF;
    float airAbsorptionFactor;
    uint32_t flags;
};
static_assert(sizeof(Eax2Buffer) == 52, "EAX 2 buffer");
struct Eax3Buffer {
    int32_t direct, directHF, room, roomHF, obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio, occlusionRoomRatio, occlusionDirectRatio;
    int32_t exclusion;
    float exclusionLFRatio;
    int32_t outsideVolumeHF;
    float dopplerFactor, rolloffFactor, roomRolloffFactor, airAbsorptionFactor;
    uint32_t flags;
};
// 18 fields of 4 bytes. The order differs from the EAX 2 struct from the fifth field on, so the
// two initialisers can't be exchanged.
static_assert(sizeof(Eax3Buffer) == 72, "EAX 3 buffer");

typedef HRESULT(WINAPI* GetDeviceIdProc)(const GUID* src, GUID* dest);

HMODULE                 s_library;
DsCreateProc            s_create;
DsEnumerateProc         s_enumerate;
// When set, InitBody uses these two in place of the dsound.dll exports and doesn't load the
// library.
DsCreateProc            s_testCreate;
DsEnumerateProc         s_testEnumerate;
IDirectSound8*          s_ds;
IDirectSoundBuffer*     s_primary;
IDirectSound3DListener* s_listener;
// A tiny hardware 3D buffer that is never played. It is held because s_propertySet, the way to the
// listener's reverb, is obtained from it.
IDirectSoundBuffer8*    s_eaxBuffer;
IKsPropertySet*         s_propertySet;
// The dwSize given in buffer descriptions. CreatePrimary lowers it when the full structure is
// refused, and later sounds then use the lower size too.
DWORD                   s_descSize = sizeof(DSBUFFERDESC);
// The level the driver answered to, within s_maxEax. s_eaxUsed is the level actually driven, at
// most 3, and falls to 0 if the reverb is given up.
unsigned                s_eaxFound;
unsigned                s_eaxUsed;
unsigned                s_maxEax = 5;
unsigned                s_maxHardwareBuffers = 256;
// Raised by hardware streams and hardware copies, lowered by ReleaseSound on the last reference,
// and compared with s_maxHardwareBuffers before a hardware copy is tried.
std::atomic<int>        s_hardwareInUse{0};
std::atomic<int>        s_failed{0};
unsigned                s_hw2d;
unsigned                s_hw3d;
unsigned                s_deviceCount;
char                    s_deviceName[NAME_CHARS] = "Unknown Device";
char                    s_vendorName[NAME_CHARS] = "Unknown Vendor";
// 0 for any speaker setup the switch in InitBody doesn't name, or when the setup can't be read.
unsigned                s_speakerClass;
bool                    s_forceStereo;
float                   s_rolloff = 1.0f;
float                   s_minFactor = 0.15f;
float                   s_maxFactor = 15.0f;
float                   s_defaultDistance = 600.0f;
bool                    s_enumerated;
// Counts over the whole run: neither a good commit nor Init resets it.
unsigned                s_commitExceptions;
GUID                    s_defaultId;
bool                    s_haveDefaultId;
char                    s_report[1024];

// SndDeviceSound is just an opaque name for the buffer. There is no wrapper object, so a handle
// must come from this device.
IDirectSoundBuffer8* Buffer(SndDeviceSound* sound) { return reinterpret_cast<IDirectSoundBuffer8*>(sound); }
SndDeviceSound* Sound(IDirectSoundBuffer8* buffer) { return reinterpret_cast<SndDeviceSound*>(buffer); }

// Clearing the pointer makes a second call harmless, which lets the failure paths and Shutdown use
// the same cleanup.
template <class T> void ReleaseInterface(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// Other errors are ignored here, since they concern a single call and not the whole device.
void NoteResult(HRESULT hr) {
    if (hr == DSERR_NODRIVER)
        s_failed.store(1);
}

WAVEFORMATEX WaveFormat(const SndWaveFormat& f) {
    WAVEFORMATEX w = {};
    w.wFormatTag = f.formatTag;
    w.nChannels = f.channels;
    w.nSamplesPerSec = f.samplesPerSec;
    w.nAvgBytesPerSec = f.avgBytesPerSec;
    w.nBlockAlign = f.blockAlign;
    w.wBitsPerSample = f.bitsPerSample;
    // Plain PCM has no extra bytes after the structure, whatever extraSize the caller's format
    // holds.
    w.cbSize = 0;
    return w;
}

// A buffer from a description, as the DirectSound 8 interface.
HRESULT CreateBuffer8(DSBUFFERDESC* desc, IDirectSoundBuffer8** out) {
    *out = nullptr;
    // The device hands out the older interface, so the newer one is queried from it. Releasing the
    // first then leaves *out with the sole reference, or destroys the buffer if the query failed.
    IDirectSoundBuffer* first = nullptr;
    HRESULT hr = s_ds->CreateSoundBuffer(desc, &first, nullptr);
    if (FAILED(hr))
        return hr;
    hr = first->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(out));
    first->Release();
    return hr;
}

// Creates tiny hardware buffers until the driver refuses one, and holds them all meanwhile so that
// each takes up a channel. If the 65th creation fails, the result is 64. The buffers are released
// before returning.
unsigned MeasureHardware(bool check3d, bool check2d) {
    ASSERT_TEXT(check3d || check2d, "check3D || check2D");
    WAVEFORMATEX format = WaveFormat({1, 1, 44100, 88200, 2, 16, 0});
    DSBUFFERDESC desc = {};
    desc.dwSize = s_descSize;
    // 3D control and pan control can't be combined in one DirectSound buffer, so each kind is
    // measured in its own call.
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCHARDWARE |
                   (check3d ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
    desc.dwBufferBytes = 16;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* made[MAX_HW_MEASURED];
    unsigned count = 0;
    while (count < MAX_HW_MEASURED && SUCCEEDED(s_ds->CreateSoundBuffer(&desc, &made[count], nullptr)))
        ++count;
    for (unsigned i = 0; i < count; ++i)
        made[i]->Release();
    return count;
}

bool Supports(const GUID& set, ULONG id) {
    ULONG support = 0;
    // Bits 1 and 2 stand for get and set; a property that can only be read or only be written
    // doesn't count.
    return SUCCEEDED(s_propertySet->QuerySupport(set, id, &support)) && (support & 3) == 3;
}

// Tries the levels from the highest down, so the first match is the best one. Levels above
// s_maxEax are not asked for: with a limit of 2, an EAX 5 card gives 2. Level 1 is never returned.
unsigned FindEaxLevel() {
    if (!s_propertySet)
        return 0;
    auto slots = [](const GUID* sets) {
        for (unsigned i = 0; i < 4; ++i)
            if (!Supports(sets[i], 0x10001))
                return false;
        return true;
    };
    if (s_maxEax > 4 && Supports(EAX50_CONTEXT, 1) && slots(EAX50_SLOTS) && Supports(EAX50_SOURCE, 1))
        return 5;
    if (s_maxEax > 3 && Supports(EAX40_CONTEXT, 1) && slots(EAX40_SLOTS) && Supports(EAX40_SOURCE, 1))
        return 4;
    if (s_maxEax > 2 && Supports(EAX30_LISTENER, 1) && Supports(EAX30_BUFFER, 1))
        return 3;
    if (s_maxEax > 1 && Supports(EAX20_LISTENER, 1) && Supports(EAX20_BUFFER, 1))
        return 2;
    return 0;
}

// Leaves either both the buffer and its property set or neither. Without them FindEaxLevel returns
// 0 and the reverb calls do nothing.
void MakeEaxBuffer() {
    WAVEFORMATEX format = WaveFormat({1, 1, 44100, 88200, 2, 16, 0});
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    // The property sets are supplied by the card's driver, so a software buffer wouldn't reach
    // them.
    desc.dwFlags = DSBCAPS_LOCHARDWARE | DSBCAPS_CTRL3D;
    desc.dwBufferBytes = 16;
    desc.lpwfxFormat = &format;
    if (FAILED(CreateBuffer8(&desc, &s_eaxBuffer)) || !s_eaxBuffer)
        return;
    if (FAILED(s_eaxBuffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&s_propertySet))))
        s_propertySet = nullptr;
    if (!s_propertySet)
        ReleaseInterface(s_eaxBuffer);
}

const char* EaxName(unsigned level) {
    static const char* const names[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    // The bound keeps a level outside the table from reading past it.
    return level < 6 ? names[level] : "None";
}

// The separate declaration carries the attribute that lets the compiler check arguments against
// the format.
void Append(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));
void Append(const char* format, ...) {
    // Writes at the current end of the report and passes on just the space left, so successive
    // calls build one text within the 1024 bytes. Enumerate must empty the report first.
    const unsigned used = StrLen(s_report);
    va_list args;
    va_start(args, format);
    StrPrintfV(s_report + used, sizeof(s_report) - used, format, args);
    va_end(args);
}

// The description and driver version of the default playback device.
void DescribeDevice(const char* description, const char* module) {
    wchar_t path[MAX_PATH];
    const UINT dir = GetSystemDirectoryW(path, MAX_PATH);
    // On a path that is too long the call returns the needed size instead of failing with 0, so
    // both cases are tested.
    if (!dir || dir >= MAX_PATH)
        return;
    StrCat(path, L"\\drivers\\", MAX_PATH);
    const unsigned at = StrLen(path);
    // The length -1 converts the terminator as well, and the call fails if the name doesn't fit
    // behind the folder. The path is thus either whole or not used.
    if (!MultiByteToWideChar(CP_ACP, 0, module, -1, path + at, (int)(MAX_PATH - at)))
        return;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (!size || size > MAX_VERSION_INFO)
        return;
    // Static, which keeps 8 KB off the stack; the size test above makes sure the version block
    // fits.
    static uint8_t info[MAX_VERSION_INFO];
    if (!GetFileVersionInfoW(path, 0, size, info))
        return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedBytes = 0;
    if (!VerQueryValueW(info, L"\\", reinterpret_cast<void**>(&fixed), &fixedBytes) || !fixed)
        return;
    Append("Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n", description,
           module, (unsigned)fixed->dwFileVersionMS, (unsigned)fixed->dwFileVersionLS);
    // Reached after the version data has been read; on the earlier exits the name stays "Unknown
    // Device".
    StrCopy(s_deviceName, description, NAME_CHARS);
    WORD* translation = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &translationBytes))
        return;
    // The table holds pairs of 16-bit words, language then code page. Eight bytes are four words,
    // giving pairs at 0 and 2; the i + 1 test drops an unpaired last word.
    for (UINT i = 0; i + 1 < translationBytes / 2; i += 2) {
        // 1033 is 0x0409 and 1200 is 0x04B0, the pair spelled out in the "040904b0" block name
        // queried below. Without that pair the vendor stays unknown.
        if (translation[i] != 1033 || translation[i + 1] != 1200)
            continue;
        wchar_t* company = nullptr;
        UINT chars = 0;
        if (VerQueryValueW(info, L"\\StringFileInfo\\040904b0\\CompanyName", reinterpret_cast<void**>(&company), &chars) &&
            company) {
            char narrow[NAME_CHARS];
            // The conversion fails when the company name doesn't fit in 48 bytes with its
            // terminator; the vendor then stays "Unknown Vendor".
            if (WideCharToMultiByte(CP_ACP, 0, company, -1, narrow, NAME_CHARS, nullptr, nullptr)) {
                narrow[NAME_CHARS - 1] = 0;
                Append("Company      = %s\r\n", narrow);
                StrCopy(s_vendorName, narrow, NAME_CHARS);
            }
        }
        break;
    }
}

BOOL CALLBACK EnumerateDevice(GUID* guid, const char* description, const char* module, void*) {
    // DirectSound lists the default device first with a null identity, as an alias of a real one.
    // Skipping it keeps that device from being counted twice.
    if (!guid || !description || !module)
        return TRUE;
    ++s_deviceCount;
    if (s_haveDefaultId && IsEqualGUID(*guid, s_defaultId))
        DescribeDevice(description, module);
    // TRUE asks for the next device. The default one has been described by now, but the rest are
    // still wanted for the count.
    return TRUE;
}

// Gathers the device report once; later Init calls return at the top unless DsResetEnumeration was
// called. InitBody must have set the channel counts and s_eaxFound first, because the report
// prints them.
void Enumerate() {
    if (s_enumerated)
        return;
    s_enumerated = true;
    StrCopy(s_deviceName, "Unknown Device", NAME_CHARS);
    StrCopy(s_vendorName, "Unknown Vendor", NAME_CHARS);
    s_report[0] = 0;
    s_haveDefaultId = false;
    if (s_library && !s_testCreate) {
        // GetDeviceID turns the "default playback" alias into the identity of the real device,
        // which EnumerateDevice then compares with. If the export is missing, devices are counted
        // but none is described.
        if (GetDeviceIdProc getId = reinterpret_cast<GetDeviceIdProc>(
                reinterpret_cast<void*>(GetProcAddress(s_library, "GetDeviceID"))))
            s_haveDefaultId = SUCCEEDED(getId(&DEFAULT_PLAYBACK, &s_defaultId));
    }
    if (!s_enumerate || FAILED(s_enumerate(EnumerateDevice, nullptr)))
        return;
    Append("3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n", (int)s_hw3d,
           (int)s_hw2d, EaxName(s_eaxFound), (int)s_deviceCount);
    if (SndDeviceClaimReport())
        ErrReportSection("DirectSound Device Info", s_report);
}

// Goes from the dependent interfaces to the device, which is released last.
void ClearInterfaces() {
    ReleaseInterface(s_propertySet);
    ReleaseInterface(s_eaxBuffer);
    ReleaseInterface(s_listener);
    ReleaseInterface(s_primary);
    ReleaseInterface(s_ds);
}

// The primary buffer with the flags, at the stored description size and, when
// refused, at the older size (which then stays).
bool CreatePrimary(DWORD flags) {
    // Zeroing matters here: a primary buffer must be described with no size and no format.
    DSBUFFERDESC desc = {};
    desc.dwFlags = flags;
    // The older structure ends before guid3DAlgorithm. If s_descSize is already the older size,
    // the loop stops after one try and doesn't repeat it.
    for (DWORD size : {s_descSize, (DWORD)sizeof(DSBUFFERDESC1)}) {
        desc.dwSize = size;
        if (SUCCEEDED(s_ds->CreateSoundBuffer(&desc, &s_primary, nullptr)) && s_primary) {
            s_descSize = size;
            return true;
        }
        s_primary = nullptr;
        if (size == sizeof(DSBUFFERDESC1))
            break;
    }
    return false;
}

struct InitState {
    // Set on the last line of InitBody, so each early return there counts as failure and makes
    // Init release what was created.
    bool ok = false;
};

// Runs inside OsGuardedCall, so an exception raised in a driver ends in Init. It reports through
// InitState because the guarded function returns nothing.
void InitBody(void* param) {
    InitState* state = static_cast<InitState*>(param);
    void* window = SndGetWindow();
    if (!window)
        return;
    s_create = s_testCreate;
    s_enumerate = s_testEnumerate;
    if (!s_create) {
        // A library left loaded by an earlier Init is used again, so there is one reference for
        // Shutdown to free.
        if (!s_library)
            s_library = LoadLibraryW(L"dsound.dll");
        if (!s_library)
            return;
        s_create = reinterpret_cast<DsCreateProc>(reinterpret_cast<void*>(GetProcAddress(s_library, "DirectSoundCreate8")));
        s_enumerate =
            reinterpret_cast<DsEnumerateProc>(reinterpret_cast<void*>(GetProcAddress(s_library, "DirectSoundEnumerateA")));
    }
    if (!s_create || FAILED(s_create(nullptr, &s_ds, nullptr)) || !s_ds)
        return;
    // Each Init starts from the full structure again, as the device may have changed since an
    // older size was settled on.
    s_descSize = sizeof(DSBUFFERDESC);
    DWORD config = 0;
    s_speakerClass = 0;
    if (SUCCEEDED(s_ds->GetSpeakerConfig(&config))) {
        // The macro strips the speaker angle kept in the upper bits, which would otherwise make
        // the cases miss.
        switch (DSSPEAKER_CONFIG(config)) {
        case DSSPEAKER_QUAD: s_speakerClass = 1; break;
        case DSSPEAKER_SURROUND: s_speakerClass = 2; break;
        case DSSPEAKER_5POINT1: s_speakerClass = 3; break;
        case DSSPEAKER_7POINT1: s_speakerClass = 4; break;
        default: break;
        }
    }
    // Comes after the configuration was read, so s_speakerClass still tells the setup found before
    // stereo was forced.
    if (s_forceStereo)
        s_ds->SetSpeakerConfig(DSSPEAKER_STEREO);
    HWND hwnd = static_cast<HWND>(window);
    // The priority level is what permits SetFormat on the primary buffer. If it is refused, the
    // normal level is used and the format is left alone.
    bool priority = SUCCEEDED(s_ds->SetCooperativeLevel(hwnd, DSSCL_PRIORITY));
    if (!priority)
        s_ds->SetCooperativeLevel(hwnd, DSSCL_NORMAL);
    // A primary buffer without 3D control is still good enough for flat sound; s_listener then
    // stays null and CreateSound makes no 3D buffers.
    const bool with3d = CreatePrimary(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D);
    if (!with3d && !CreatePrimary(DSBCAPS_PRIMARYBUFFER))
        return;
    if (with3d &&
        SUCCEEDED(s_primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&s_listener))) &&
        s_listener) {
        // The factor is in metres per world unit, so 100 units are 2.54 m. Both settings wait for
        // the first commit in SetListener.
        s_listener->SetDistanceFactor(DISTANCE_FACTOR, DS3D_DEFERRED);
        s_listener->SetRolloffFactor(s_rolloff, DS3D_DEFERRED);
    } else {
        s_listener = nullptr;
    }
    if (priority) {
        // 16-bit stereo at 44100 Hz: 4 bytes a frame, 44100 * 4 = 176400 bytes per second.
        WAVEFORMATEX format = WaveFormat({1, 2, 44100, 176400, 4, 16, 0});
        s_primary->SetFormat(&format);
    }
    // Keeps the mixer running through silence, so it isn't stopped and restarted between sounds.
    s_primary->Play(0, 0, DSBPLAY_LOOPING);
    // Both counts are taken before MakeEaxBuffer, whose own hardware buffer would take a channel
    // away from them.
    s_hw3d = MeasureHardware(true, false);
    s_hw2d = MeasureHardware(false, true);
    MakeEaxBuffer();
    s_eaxFound = FindEaxLevel();
    Enumerate();
    // With level 5 found and a limit of 5 the result is 3, since reverb is sent through the EAX 2
    // and EAX 3 sets alone.
    s_eaxUsed = s_eaxFound < s_maxEax ? s_eaxFound : s_maxEax;
    if (s_eaxUsed > 3)
        s_eaxUsed = 3;
    state->ok = true;
}

struct CommitState {
    IDirectSound3DListener* listener;
};

// A plain function with one untyped parameter, the shape OsGuardedCall takes, so the listener
// travels in a struct.
void CommitBody(void* param) { static_cast<CommitState*>(param)->listener->CommitDeferredSettings(); }

class CDeviceDs final : public SndDevice {
public:
    void AddRefSound(SndDeviceSound* sound) override {
        if (ALWAYS(sound))
            Buffer(sound)->AddRef();
    }

    // Returns a buffer with one reference, which the caller gives back through ReleaseSound, or
    // null. With data the buffer is filled at once; without it the caller fills it through Lock
    // and Unlock.
    SndDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes, const void* data) override {
        if (!s_ds)
            return nullptr;
        WAVEFORMATEX wfx = WaveFormat(format);
        DSBUFFERDESC desc = {};
        desc.dwSize = s_descSize;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &wfx;
        // Global focus keeps the sound audible while another window is active.
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
        bool hardware = false;
        if (flags & SND_FLAG_STREAMING) {
            desc.dwFlags |= DSBCAPS_GETCURRENTPOSITION2;
            // Hardware is requested for streams in hardware mode and nowhere else here. If the
            // card has no free channel, creation fails; there is no second try in software.
            hardware = SndGetVoiceMode() == VOICE_MODE_HARDWARE;
            desc.dwFlags |= hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE;
        } else {
            desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
        }
        if (flags & SND_FLAG_PITCH)
            desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
        // DirectSound positions mono buffers only; stereo data plays flat.
        if ((flags & SND_FLAG_3D) && s_listener && format.channels == 1) {
            desc.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
            // Skips the costlier virtual 3D processing at quality 2 and below. Hardware buffers
            // leave the algorithm to the card.
            if (!hardware && SndGetQuality() <= 2)
                desc.guid3DAlgorithm = ALGORITHM_NO_VIRTUALIZATION;
        } else if (flags & SND_FLAG_PAN) {
            // Pan is the alternative to 3D. A stereo sound flagged for both can't be positioned,
            // so it gets pan control instead.
            desc.dwFlags |= DSBCAPS_CTRLPAN;
        }
        IDirectSoundBuffer8* buffer = nullptr;
        HRESULT hr = CreateBuffer8(&desc, &buffer);
        if (FAILED(hr) || !buffer) {
            LogMsg(LOG_WARNING, "DsDevice::CreateSound() failed %#x", (unsigned)hr);
            NoteResult(hr);
            return nullptr;
        }
        if (data) {
            void* a = nullptr;
            void* b = nullptr;
            DWORD la = 0, lb = 0;
            hr = buffer->Lock(0, bytes, &a, &la, &b, &lb, 0);
            if (FAILED(hr)) {
                LogMsg(LOG_WARNING, "DsDev::CreateSound() lock failed %#x", (unsigned)hr);
                buffer->Release();
                return nullptr;
            }
            // Lock can return the range in two parts when it wraps. Each copy is bounded by what
            // is left of the source: with 1000 bytes and a first part of 600, the second takes at
            // most 400.
            memcpy(a, data, la < bytes ? la : bytes);
            if (b && lb && la < bytes)
                memcpy(b, static_cast<const uint8_t*>(data) + la, lb < bytes - la ? lb : bytes - la);
            hr = buffer->Unlock(a, la, b, lb);
            if (FAILED(hr))
                LogMsg(LOG_FAILURE, "DsDev::CreateSound() unlock failed %#x", (unsigned)hr);
        }
        // Counted after the last exit that releases the buffer, so a failed creation leaves the
        // count alone.
        if (hardware)
            ++s_hardwareInUse;
        return Sound(buffer);
    }

    // The interfaces go first because their code lives in dsound.dll. Sounds still held by callers
    // are not released here.
    void Shutdown() override {
        ClearInterfaces();
        if (s_library)
            FreeLibrary(s_library);
        s_library = nullptr;
        s_create = nullptr;
        s_enumerate = nullptr;
        s_eaxUsed = 0;
    }

    SndDeviceSound* CloneSound(SndDeviceSound* sound) override {
        if (NEVER(!sound) || !s_ds)
            return nullptr;
        IDirectSoundBuffer8* source = Buffer(sound);
        DSBCAPS caps = {};
        caps.dwSize = sizeof(caps);
        source->GetCaps(&caps);
        const unsigned mode = SndGetVoiceMode();
        // In mixed mode a 3D source may go to hardware, while a flat one goes straight to the
        // duplicate below. The limit is checked before a copy is made, so a limit of 0 turns
        // hardware copies off.
        const bool hardwareCopy = mode != VOICE_MODE_SOFTWARE &&
                                  (mode != VOICE_MODE_MIXED || (caps.dwFlags & DSBCAPS_CTRL3D)) &&
                                  s_hardwareInUse.load() < (int)s_maxHardwareBuffers;
        if (hardwareCopy) {
            if (IDirectSoundBuffer8* copy = HardwareCopy(source, caps))
                return Sound(copy);
        }
        // Hardware mode has no software fallback, so the caller gets null and the sound is not
        // played.
        if (mode == VOICE_MODE_HARDWARE)
            return nullptr;
        IDirectSoundBuffer* dup = nullptr;
        // A duplicate shares the sample memory of its source, so nothing is copied and writing to
        // one changes both.
        HRESULT hr = s_ds->DuplicateSoundBuffer(reinterpret_cast<IDirectSoundBuffer*>(source), &dup);
        if (FAILED(hr) || !dup) {
            NoteResult(hr);
            return nullptr;
        }
        IDirectSoundBuffer8* dup8 = nullptr;
        hr = dup->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&dup8));
        dup->Release();
        return SUCCEEDED(hr) ? Sound(dup8) : nullptr;
    }

    int HasFailed() override { return s_failed.load(); }
    unsigned GetHardwareBuffersUsed() override { return (unsigned)s_hardwareInUse.load(); }
    const char* GetDeviceName() override { return s_deviceName; }
    // The level found, for information. DsGetEaxLevelUsed gives the one actually driven, which may
    // be lower.
    unsigned GetEaxLevel() override { return s_eaxFound; }
    unsigned GetHardware2dChannels() override { return s_hw2d; }
    unsigned GetHardware3dChannels() override { return s_hw3d; }

    // The position is a byte offset into the buffer. On failure it returns 0 and leaves *position
    // untouched.
    int GetPlayPosition(SndDeviceSound* sound, uint32_t* position) override {
        ASSERT_TEXT(sound, "dsb");
        DWORD play = 0, write = 0;
        if (!sound || FAILED(Buffer(sound)->GetCurrentPosition(&play, &write)))
            return 0;
        *position = play;
        return 1;
    }

    unsigned GetSpeakerClass() override { return s_speakerClass; }
    const char* GetVendorName() override { return s_vendorName; }

    int Init() override {
        s_deviceCount = 0;
        s_hardwareInUse.store(0);
        InitState state;
        if (!OsGuardedCall(InitBody, &state, nullptr, nullptr, nullptr)) {
            LogMsg(LOG_WARNING, "DirectSound initialization exception caught");
            // After an exception the interfaces are dropped without Release, because calling back
            // into a driver that has just faulted could fault again. InitBody's ordinary failures
            // go through ClearInterfaces below.
            s_ds = nullptr;
            s_primary = nullptr;
            s_listener = nullptr;
            s_eaxBuffer = nullptr;
            s_propertySet = nullptr;
            return 0;
        }
        if (!state.ok)
            ClearInterfaces();
        return state.ok;
    }

    int Lock(SndDeviceSound* sound, uint32_t offset, uint32_t length, void** first, uint32_t* firstLength,
             void** second, uint32_t* secondLength) override {
        if (NEVER(!sound))
            return 0;
        DWORD la = 0, lb = 0;
        void* b = nullptr;
        HRESULT hr = Buffer(sound)->Lock(offset, length, first, &la, &b, &lb, 0);
        // Windows can take the buffer's memory away. Restore gets it back without its old
        // contents, and the lock is then tried once more.
        if (hr == DSERR_BUFFERLOST) {
            Buffer(sound)->Restore();
            hr = Buffer(sound)->Lock(offset, length, first, &la, &b, &lb, 0);
        }
        if (FAILED(hr))
            return 0;
        *firstLength = la;
        // A caller that locks a range which doesn't wrap may pass null for the second part; first
        // and firstLength are required.
        if (second)
            *second = b;
        if (secondLength)
            *secondLength = lb;
        return 1;
    }

    // Applies volume, pan, pitch and 3D settings before starting the buffer, so the first samples
    // don't sound with the values of an earlier use.
    void Play(const SndPlayInfo& info, const SndWaveFormat& format, SndDeviceSound* sound) override {
        if (NEVER(!sound))
            return;
        IDirectSoundBuffer8* buffer = Buffer(sound);
        SetVolume(sound, info.currentVolume);
        if (info.flags & SND_FLAG_PAN)
            SetPan(sound, info.pan);
        if (info.flags & SND_FLAG_PITCH)
            buffer->SetFrequency((DWORD)((float)format.samplesPerSec * info.pitch));
        IDirectSound3DBuffer* b3d = nullptr;
        if ((info.flags & SND_FLAG_3D) && !s_failed.load() && s_listener &&
            SUCCEEDED(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d))) && b3d) {
            // With the defaults, a scale of 600 gives a minimum distance of 0.15 * 600 = 90 units
            // and a maximum of 15 * 600 = 9000, where the sound is muted.
            const float scale = (info.flags & SND_FLAG_DISTANCE) ? info.distanceScale : s_defaultDistance;
            b3d->SetMinDistance(s_minFactor * scale, DS3D_DEFERRED);
            b3d->SetMaxDistance(s_maxFactor * scale, DS3D_DEFERRED);
            b3d->SetPosition(info.position.x, info.position.y, info.position.z, DS3D_DEFERRED);
        }
        const HRESULT hr = buffer->Play(0, 0, (info.flags & SND_LOOP_FLAGS) ? DSBPLAY_LOOPING : 0);
        NoteResult(hr);
        if (b3d)
            b3d->Release();
    }

    int IsPlaying(SndDeviceSound* sound) override {
        ASSERT_TEXT(sound, "dsb");
        DWORD status = 0;
        if (!sound)
            return 0;
        const HRESULT hr = Buffer(sound)->GetStatus(&status);
        // A failed query counts as not playing, and a lost driver raises the failure flag on the
        // way.
        if (FAILED(hr)) {
            NoteResult(hr);
            return 0;
        }
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    void ReleaseSound(SndDeviceSound* sound) override {
        if (NEVER(!sound))
            return;
        // The capabilities must be read before Release, which may destroy the buffer.
        DSBCAPS caps = {};
        caps.dwSize = sizeof(caps);
        Buffer(sound)->GetCaps(&caps);
        // Release returns the references left, so the count drops with the last one: after one
        // AddRefSound, the first of two releases leaves it unchanged.
        if (!Buffer(sound)->Release() && (caps.dwFlags & DSBCAPS_LOCHARDWARE))
            --s_hardwareInUse;
    }

    // Read during Init, so a new limit has no effect on a running device. The same holds for
    // SetForceStereo.
    void SetMaxEaxLevel(unsigned level) override { s_maxEax = level; }
    // Takes effect at the next CloneSound. It limits hardware copies; streams made by CreateSound
    // are counted but not refused.
    void SetMaxHardwareBuffers(unsigned count) override { s_maxHardwareBuffers = count; }
    void SetForceStereo(bool on) override { s_forceStereo = on; }
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultDistance) override {
        s_rolloff = rolloff;
        s_minFactor = minFactor;
        s_maxFactor = maxFactor;
        s_defaultDistance = defaultDistance;
        // The rolloff applies at once to everything audible, while the distance values are used by
        // the next Play and leave running sounds as they are.
        if (s_listener)
            s_listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
    }
    void ClearFailure() override { s_failed.store(0); }
    void EndLooping(SndDeviceSound* sound) override {
        if (ALWAYS(sound))
            Buffer(sound)->Play(0, 0, 0);
    }
    void Update() override {}
    void SetFrequency(SndDeviceSound* sound, uint32_t hertz) override {
        if (ALWAYS(sound))
            Buffer(sound)->SetFrequency(hertz);
    }

    // Sets the listener and commits every deferred 3D change, including those from Play and
    // Set3dPosition. It must be called regularly, after the sounds have been moved, or they stay
    // at their old places.
    void SetListener(const Vec3& position, const Vec3& forward) override {
        if (!s_listener)
            return;
        s_listener->SetPosition(position.x, position.y, position.z, DS3D_DEFERRED);
        // The top vector is fixed, so tilting the view sideways doesn't change what is heard.
        s_listener->SetOrientation(forward.x, forward.y, forward.z, 0.0f, 0.0f, -1.0f, DS3D_DEFERRED);
        CommitState state = {s_listener};
        if (!OsGuardedCall(CommitBody, &state, nullptr, nullptr, nullptr)) {
            LogMsg(LOG_WARNING, "DirectSound initialization exception caught");
            // One exception is tolerated; the second sets the failure flag, even if good commits
            // lay between them.
            if (++s_commitExceptions >= 2) {
                s_failed.store(1);
                LogMsg(LOG_WARNING, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
            }
        }
    }

    // Sends the room reverb through the helper buffer's property set; it applies to the listener
    // and so to the whole scene. The EAX 2 form has no place for the low-frequency, pan, echo and
    // modulation values, which are left out there.
    void SetEnvironment(const SndEnvironment& e) override {
        if (!s_listener || !s_propertySet || (s_eaxUsed != 2 && s_eaxUsed != 3))
            return;
        HRESULT hr;
        if (s_eaxUsed == 2) {
            Eax2Listener l = {e.roomEffect, e.roomEffectHF, e.roomRolloffFactor, e.decayTime, e.decayHFRatio,
                              e.reflections, e.reflectionsDelay, e.reverb, e.reverbDelay, 0, 7.5f,
                              e.environmentDiffusion, e.airAbsorptionHF, 0x20};
            hr = s_propertySet->Set(EAX20_LISTENER, 1, nullptr, 0, &l, sizeof(l));
        } else {
            Eax3Listener l = {0, 7.5f, e.environmentDiffusion, e.roomEffect, e.roomEffectHF, e.roomEffectLF,
                              e.decayTime, e.decayHFRatio, e.decayLFRatio, e.reflections, e.reflectionsDelay,
                              {e.reflectionsPan[0], e.reflectionsPan[1], e.reflectionsPan[2]}, e.reverb, e.reverbDelay,
                              {e.reverbPan[0], e.reverbPan[1], e.reverbPan[2]}, e.echoTime, e.echoDepth,
                              e.modulationTime, e.modulationDepth, e.airAbsorptionHF, 5000.0f, 250.0f,
                              e.roomRolloffFactor, 0x20};
            hr = s_propertySet->Set(EAX30_LISTENER, 1, nullptr, 0, &l, sizeof(l));
        }
        // A refusal gives up reverb until the next Init. Setting the level to 0 also stops
        // SetSoundEnvironment at its first test.
        if (FAILED(hr)) {
            ReleaseInterface(s_propertySet);
            ReleaseInterface(s_eaxBuffer);
            s_eaxUsed = 0;
        }
    }

    void SetPan(SndDeviceSound* sound, float pan) override {
        if (ALWAYS(sound))
            Buffer(sound)->SetPan((LONG)(pan * 20000.0f * 0.5f));
    }

    void Set3dPosition(SndDeviceSound* sound, const Vec3& position) override {
        ASSERT_TEXT(sound, "dsb");
        IDirectSound3DBuffer* b3d = nullptr;
        // The query fails for buffers made without 3D control, so flat sounds are passed over
        // without an error.
        if (!sound || !s_listener ||
            FAILED(Buffer(sound)->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d))) || !b3d)
            return;
        b3d->SetPosition(position.x, position.y, position.z, DS3D_DEFERRED);
        b3d->Release();
    }

    // Sets how one sound feeds the reverb and how far it is blocked. The result of Set is not
    // looked at, so a refusal for one sound leaves the reverb on for the others.
    void SetSoundEnvironment(SndDeviceSound* sound, const SndSoundEnvironment& r) override {
        if (NEVER(!sound) || (s_eaxUsed != 2 && s_eaxUsed != 3))
            return;
        DSBCAPS caps = {};
        caps.dwSize = sizeof(caps);
        // The EAX buffer properties belong to hardware 3D buffers; software and flat sounds return
        // here.
        if (FAILED(Buffer(sound)->GetCaps(&caps)) || !(caps.dwFlags & DSBCAPS_CTRL3D) ||
            !(caps.dwFlags & DSBCAPS_LOCHARDWARE))
            return;
        IKsPropertySet* set = nullptr;
        if (FAILED(Buffer(sound)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&set))) || !set)
            return;
        if (s_eaxUsed == 2) {
            Eax2Buffer b = {r.direct, r.directHF, r.room, r.roomHF, r.roomRolloffFactor, r.obstruction,
                            r.obstructionLFRatio, r.occlusion, r.occlusionLFRatio, 0.5f, 0, 0.0f, 7};
            set->Set(EAX20_BUFFER, 1, nullptr, 0, &b, sizeof(b));
        } else {
            Eax3Buffer b = {r.direct, r.directHF, r.room, r.roomHF, r.obstruction, r.obstructionLFRatio, r.occlusion,
                            r.occlusionLFRatio, 1.5f, 1.0f, r.exclusion, r.exclusionLFRatio, 0, 0.0f, 0.0f, 0.0f,
                            1.0f, 7};
            set->Set(EAX30_BUFFER, 1, nullptr, 0, &b, sizeof(b));
        }
        set->Release();
    }

    // Volumes are in hundredths of a decibel and can only attenuate: 0 is full volume and -10000
    // is silence. A value of -12000 is raised to -10000, as DirectSound refuses values outside the
    // range.
    void SetVolume(SndDeviceSound* sound, int32_t volume) override {
        ASSERT_TEXT(sound, "dsb");
        ASSERT_TEXT(volume <= DSBVOLUME_MAX, "volume <= DSBVOLUME_MAX");
        if (!sound)
            return;
        if (volume < DSBVOLUME_MIN)
            volume = DSBVOLUME_MIN;
        if (volume > DSBVOLUME_MAX)
            volume = DSBVOLUME_MAX;
        Buffer(sound)->SetVolume(volume);
    }

    // The pointers and lengths must be those Lock returned; the lengths tell DirectSound how much
    // was written.
    void Unlock(SndDeviceSound* sound, void* first, uint32_t firstLength, void* second, uint32_t secondLength) override {
        if (ALWAYS(sound))
            Buffer(sound)->Unlock(first, firstLength, second, secondLength);
    }

private:
    // A copy of the source in a hardware buffer; null (the source untouched)
    // when any step fails.
    IDirectSoundBuffer8* HardwareCopy(IDirectSoundBuffer8* source, const DSBCAPS& caps) {
        WAVEFORMATEX wfx = {};
        if (FAILED(source->GetFormat(&wfx, sizeof(wfx), nullptr)))
            return nullptr;
        DSBUFFERDESC desc = {};
        desc.dwSize = s_descSize;
        // Keeps the source's control flags, so the copy can do the same things, and swaps the
        // location; the two location flags exclude each other.
        desc.dwFlags = (caps.dwFlags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE;
        desc.dwBufferBytes = caps.dwBufferBytes;
        desc.lpwfxFormat = &wfx;
        IDirectSoundBuffer8* copy = nullptr;
        if (FAILED(CreateBuffer8(&desc, &copy)) || !copy)
            return nullptr;
        void *ca = nullptr, *cb = nullptr, *sa = nullptr, *sb = nullptr;
        DWORD cla = 0, clb = 0, sla = 0, slb = 0;
        HRESULT hr = copy->Lock(0, caps.dwBufferBytes, &ca, &cla, &cb, &clb, 0);
        if (FAILED(hr)) {
            LogMsg(LOG_FAILURE, "DsDev::DsLock() failed %#x", (unsigned)hr);
            copy->Release();
            return nullptr;
        }
        hr = source->Lock(0, caps.dwBufferBytes, &sa, &sla, &sb, &slb, 0);
        if (FAILED(hr)) {
            LogMsg(LOG_FAILURE, "DsDev::DsLock() failed %#x", (unsigned)hr);
            // The copy is already locked at this point, so it is unlocked before it is released.
            copy->Unlock(ca, cla, cb, clb);
            copy->Release();
            return nullptr;
        }
        // Both locks start at 0 and span the whole buffer, so the data lies in the first part.
        memcpy(ca, sa, cla < sla ? cla : sla);
        if ((hr = source->Unlock(sa, sla, sb, slb)) != DS_OK)
            LogMsg(LOG_FAILURE, "DsUnlock failed %#x", (unsigned)hr);
        if ((hr = copy->Unlock(ca, cla, cb, clb)) != DS_OK)
            LogMsg(LOG_FAILURE, "DsUnlock failed %#x", (unsigned)hr);
        // Matches the decrement in ReleaseSound, which recognises the copy by its hardware flag.
        ++s_hardwareInUse;
        return copy;
    }
};

CDeviceDs s_device;

}  // namespace

SndDevice* DsGetDevice() { return &s_device; }

// Takes effect at the next Init; a null create function goes back to dsound.dll.
void DsSetEntries(DsCreateProc create, DsEnumerateProc enumerate) {
    s_testCreate = create;
    s_testEnumerate = enumerate;
}

unsigned DsGetEaxLevelUsed() { return s_eaxUsed; }
unsigned DsGetDescriptionSize() { return s_descSize; }
// Lets the next Init rebuild the names and the report; the interfaces are left alone.
void DsResetEnumeration() { s_enumerated = false; }
