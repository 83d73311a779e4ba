// The adaptive-music library binding: finds the library through the
// registry, resolves its eight entry points in order and keeps the one
// current stream.  The library's calls take their arguments on the stack and
// the caller removes them.
#include "engine/sound/artistry/art.h"

#include "base/rtl/err.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/str.h"

#include <windows.h>

// Binds an optional composer library and runs one stream at a time through it. ArtLoad takes the
// folder from the registry, loads the module, fills a table of function pointers and initialises
// it; Unload undoes this at shutdown and after a load that fails. ArtStart issues a handle, and
// the other stream calls do nothing unless given that handle, so a stale one can't touch a newer
// stream.
const wchar_t ART_LIBRARY_NAME[] = L"as_Vexholm.dll";

namespace {

typedef int(__cdecl* InitializeProc)();
typedef void(__cdecl* DestroyProc)();
typedef void(__cdecl* SetLoggingProc)(int);
typedef int(__cdecl* StartProc)(const uint32_t* request);
typedef void(__cdecl* StopProc)();
typedef int(__cdecl* GetFormatProc)(SndWaveFormat* format);
typedef uint32_t(__cdecl* GetDataProc)(void* data, uint32_t bytes);
typedef int32_t(__cdecl* GetVolumeProc)(uint32_t handle);

struct Instance {
    InitializeProc initialize;
    DestroyProc    destroy;
    SetLoggingProc setLogging;
    StartProc      start;
    StopProc       stop;
    GetFormatProc  getFormat;
    GetDataProc    getData;
    GetVolumeProc  getVolume;
};

// The order must match the fields of Instance, because ArtLoad stores the addresses by index: name
// 0 fills initialize, name 7 fills getVolume.
const char* const ENTRY_NAMES[] = {"AriaInitialize", "AriaDestroy", "AriaSetLogging", "AriaStart",
                                   "AriaStop",       "AriaGetFormat", "AriaGetData",  "AriaGetVolume"};
static_assert(sizeof(Instance) == sizeof(ENTRY_NAMES), "one pointer per entry point");

Instance s_instance;
HMODULE  s_library;
uint32_t s_state;
uint32_t s_handle;  // the current stream, 0 for none
uint32_t s_lastHandle;

// "C:/music" and a network path pass; "C:music" and "music" are refused, as they depend on a
// current folder. Or-ing 0x20 folds the drive letter's case.
bool IsFullPath(const wchar_t* path) {
    const bool drive = ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') && path[1] == L':' &&
                       (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path[0] == L'\\' && path[1] == L'\\';
    return drive || unc;
}

void Unload() {
    // destroy lies inside the module, so it has to run before FreeLibrary. Zeroing the table
    // afterwards makes ArtStart return 0.
    if (s_instance.destroy)
        s_instance.destroy();
    s_instance = Instance();
    s_handle = 0;
    if (s_library)
        FreeLibrary(s_library);
    s_library = nullptr;
    // A failed load keeps its state through the cleanup, so ArtGetState can still tell it from no
    // library registered.
    if (s_state != ART_STATE_FAILED)
        s_state = ART_STATE_NONE;
}

}  // namespace

bool ArtLoad() {
    s_state = ART_STATE_NONE;
    wchar_t path[ART_PATH_CHARS];
    OsRegGetProgramString(L"AdaptiveSong", L"MusicPath", path, ART_PATH_CHARS);
    if (!path[0]) {
        Unload();
        return false;
    }
    s_state = ART_STATE_FAILED;
    // The folder, a separator and the name must fit whole, and the folder
    // must be a full path: a relative one would be searched for.
    unsigned length = StrLen(path);
    const bool separator = path[length - 1] == L'\\' || path[length - 1] == L'/';
    // The separator is counted even if the folder already ends in one. With the 14-character name
    // a folder may have up to 496 characters: 496 + 1 + 14 + 1 = 512.
    if (!IsFullPath(path) || length + 1 + StrLen(ART_LIBRARY_NAME) + 1 > ART_PATH_CHARS) {
        Unload();
        return false;
    }
    if (!separator)
        path[length++] = L'\\';
    StrCopy(path + length, ART_LIBRARY_NAME, ART_PATH_CHARS - length);
    // The flag makes Windows look for the library's own dependencies in its folder instead of the
    // program's.
    s_library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!s_library) {
        Unload();
        return false;
    }
    void** slots = reinterpret_cast<void**>(&s_instance);
    for (unsigned i = 0; i < sizeof(ENTRY_NAMES) / sizeof(ENTRY_NAMES[0]); ++i) {
        slots[i] = reinterpret_cast<void*>(GetProcAddress(s_library, ENTRY_NAMES[i]));
        if (!slots[i]) {
            Unload();
            return false;
        }
    }
    if (!s_instance.initialize()) {
        Unload();
        return false;
    }
    s_state = ART_STATE_IDLE;
    return true;
}

void ArtShutdown() { Unload(); }

uint32_t ArtGetState() { return s_state; }

uint32_t ArtStart(const uint32_t* request) {
    // A refused start leaves the earlier stream current, with its handle and state unchanged.
    if (!s_instance.start || !s_instance.start(request))
        return 0;
    // After 0xFFFFFFFF the counter wraps to 0, so it is stepped once more and the handle is 1.
    s_handle = ++s_lastHandle ? s_lastHandle : ++s_lastHandle;  // 0 is no stream
    s_state = ART_STATE_PLAYING;
    return s_handle;
}

void ArtStop(uint32_t handle) {
    if (!handle || handle != s_handle)
        return;
    if (ALWAYS(s_instance.stop))
        s_instance.stop();
    s_handle = 0;
    s_state = ART_STATE_IDLE;
}

bool ArtGetFormat(uint32_t handle, SndWaveFormat* format) {
    if (!handle || handle != s_handle || NEVER(!format))
        return false;
    ASSERT(s_instance.getFormat);
    SndWaveFormat f = {};
    if (!s_instance.getFormat || !s_instance.getFormat(&f))
        return false;
    // The sizes must agree with each other: 44100 Hz stereo needs a blockAlign of 4 and 176400
    // bytes per second.
    const bool pcm = f.formatTag == 1 && (f.channels == 1 || f.channels == 2) && f.bitsPerSample == 16 &&
                     f.samplesPerSec >= 8000 && f.samplesPerSec <= 192000 && f.blockAlign == f.channels * 2 &&
                     f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
    if (!pcm)
        return false;
    f.extraSize = 0;
    *format = f;
    return true;
}

uint32_t ArtGetData(uint32_t handle, void* data, uint32_t bytes) {
    if (!handle || handle != s_handle || !data)
        return 0;
    if (NEVER(!s_instance.getData))
        return 0;
    uint32_t delivered = 0;
    while (delivered < bytes) {
        uint32_t n = s_instance.getData(static_cast<uint8_t*>(data) + delivered, bytes - delivered);
        if (!n)
            break;
        // The library may report more than it was asked for. With 1096 bytes left and 2000
        // reported, 1096 are counted, so delivered can't pass bytes.
        delivered += n < bytes - delivered ? n : bytes - delivered;
    }
    return delivered;
}

int32_t ArtGetVolume(uint32_t handle) {
    if (!handle || handle != s_handle)
        return 0;
    if (NEVER(!s_instance.getVolume))
        return 0;
    const int32_t v = s_instance.getVolume(handle);
    return v > 0 ? 0 : (v < SND_VOLUME_SILENT ? SND_VOLUME_SILENT : v);
}
