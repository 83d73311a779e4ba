/*
 * Measures the machine and writes the results into one fixed-layout record, then offers small
 * mappings from code page, language and country to numbers. OsGetSystemDescription runs
 * OsGetSystemBasics first, which clears the record, and then lets one helper after another fill
 * its own fields. The helpers load system libraries at run time, so an absent library or function
 * costs only its fields, which stay zero or carry an "unknown" flag. Sound details come from
 * statics that OsSetSoundInfo must have filled beforehand.
 */
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <cpuid.h>
#include <d3d8.h>
#include <ddraw.h>
#include <setupapi.h>
#include <winioctl.h>
#include <x86intrin.h>
#include <string.h>

// Set by the sound layer once, before records are made.
static char     s_soundName[24];
static char     s_soundVendor[16];
static uint32_t s_soundCaps;

void OsSetSoundInfo(const char* deviceName, const char* vendor, unsigned channels, unsigned channels3d,
                    unsigned eaxLevel) {
    // The fields go out whole: a shorter name must not leave the tail of the
    // last one behind its terminator.
    MemZero(s_soundName, sizeof(s_soundName));
    MemZero(s_soundVendor, sizeof(s_soundVendor));
    StrCopy(s_soundName, deviceName ? deviceName : "", sizeof(s_soundName));
    StrCopy(s_soundVendor, vendor ? vendor : "", sizeof(s_soundVendor));
    // Packs three numbers into one word; each is masked first so that it cannot spill into its
    // neighbour. Level 2, 64 channels and 32 3D channels give 0x2 | 0x400 | 0x200000 = 0x200402.
    s_soundCaps = (eaxLevel & 0xF) | (channels & 0xFFF) << 4 | (channels3d & 0xFFF) << 16;
}

// The processor identification words of leaf 0, 1 and 0x80000001.
static void OsDescribeProcessor(OsSystemDescription* record) {
    // Both zero when the identification instruction is missing (the ID flag cannot be toggled).
    unsigned vendorWord = 0;
    // A maximum of 0 can also mean that leaf 0 is the highest one, so the vendor word has to be
    // zero too before giving up.
    if (!__get_cpuid_max(0, &vendorWord) && !vendorWord)
        return;
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    // The vendor text is spread over EBX, EDX and ECX in that order, which is why d is stored
    // before c.
    memcpy(record->cpuVendor + 0, &b, 4);
    memcpy(record->cpuVendor + 4, &d, 4);
    memcpy(record->cpuVendor + 8, &c, 4);
    unsigned features = 0, features2 = 0, extended = 0;
    if (a >= 1) {
        __cpuid(1, a, b, c, d);
        // Keeps the low 12 bits and drops the extended family and model: 0x306A9 is stored as
        // 0x6A9.
        record->cpuSignature = (uint16_t)(a & 0xFFF);
        features = d;
        features2 = c;
    }
    // Returns 0 when the extended range is not supported, which leaves the extended word at 0 and
    // its features unset.
    unsigned maxExtended = __get_cpuid_max(0x80000000, nullptr);
    if (maxExtended >= 0x80000001) {
        __cpuid(0x80000001, a, b, c, d);
        extended = d;
    }
    // One table row: the register word to test, the bit in it and the record flag it turns on. The
    // words start at 0, so a leaf that was not read simply contributes no flags.
    struct Bit {
        const unsigned* word;
        unsigned        bit;
        uint16_t        flag;
    };
    const Bit bits[] = {
        {&features, 15, OS_CPU_FEATURE_CMOV}, {&features2, 7, OS_CPU_FEATURE_ECX7}, {&features, 28, OS_CPU_FEATURE_HTT},
        {&features, 23, OS_CPU_FEATURE_MMX},  {&features, 18, OS_CPU_FEATURE_PSN},  {&features, 25, OS_CPU_FEATURE_SSE},
        {&features, 26, OS_CPU_FEATURE_SSE2}, {&features2, 0, OS_CPU_FEATURE_SSE3}, {&features, 4, OS_CPU_FEATURE_TSC},
    };
    for (const Bit& bit : bits) {
        if (*bit.word >> bit.bit & 1)
            record->cpuFeatures |= bit.flag;
    }
    // The vendor field has no terminator, so exactly 12 bytes are compared. Bit 31 of the extended
    // word is taken as this feature only for that vendor.
    if (!memcmp(record->cpuVendor, "AuthenticAMD", 12) && extended >> 31)
        record->cpuFeatures |= OS_CPU_FEATURE_3DNOW;
}

// Returns a status code in which 0 means success, unlike the BOOL functions used elsewhere here.
typedef LONG(WINAPI* OsRtlGetVersionProc)(OSVERSIONINFOW*);

void OsGetSystemBasics(OsSystemDescription* record) {
    ASSERT(record);
    // Everything already in the record is erased, so this has to run before any other helper
    // writes to it.
    memset(record, 0, sizeof(*record));
    record->version = OS_SYSTEM_DESCRIPTION_VERSION;
    record->size = sizeof(*record);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // The field is one byte; without the cap 256 processors would be stored as 0.
    record->processors = (uint8_t)(system.dwNumberOfProcessors > 255 ? 255 : system.dwNumberOfProcessors);
    OsDescribeProcessor(record);

    // ntdll is mapped into every Windows process, so a plain handle lookup is enough and there is
    // no reference to release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    OsRtlGetVersionProc getVersion = ntdll ? (OsRtlGetVersionProc)(void*)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // RtlGetVersion is preferred because GetVersion may report an older Windows to a program whose
    // manifest does not name the running one.
    if (getVersion && getVersion(&version) == 0) {
        record->osMajor = (uint8_t)version.dwMajorVersion;
        record->osMinor = (uint8_t)version.dwMinorVersion;
    } else {
        // The low byte holds the major and the next byte the minor number: a low word of 0x0206
        // reads as 6.2.
        DWORD word = GetVersion();
        record->osMajor = (uint8_t)(word & 0xFF);
        record->osMinor = (uint8_t)(word >> 8 & 0xFF);
    }
}

static uint16_t OsMegabytes(uint64_t bytes) {
    // Adding half a megabyte rounds to the nearest: 1.5 MB becomes 2.
    uint64_t mb = (bytes + 0x80000) >> 20;
    return (uint16_t)(mb > 0xFFFF ? 0xFFFF : mb);  // the field holds 64 GB; more reads as the most it can hold
}

// Cycles over at least 100 ms of the millisecond clock, at the highest priorities.
static uint16_t OsMeasureProcessorMhz() {
    HANDLE thread = GetCurrentThread(), process = GetCurrentProcess();
    int oldThread = GetThreadPriority(thread);
    DWORD oldClass = GetPriorityClass(process);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    SetPriorityClass(process, REALTIME_PRIORITY_CLASS);
    uint32_t start = ExeTimeGetMs();
    uint32_t now;
    // Waits for the clock to change so that counting begins on a tick edge; otherwise a partly
    // elapsed millisecond would be counted as a whole one.
    while ((now = ExeTimeGetMs()) == start) {
    }
    uint64_t first = __rdtsc();
    uint32_t t;
    // The clock may jump past 100, so t keeps the time that really elapsed and the division uses
    // it. Unsigned subtraction stays right when the millisecond clock wraps.
    while ((t = ExeTimeGetMs() - now) < 100) {
    }
    uint64_t cycles = __rdtsc() - first;
    // GetPriorityClass returns 0 on failure, and that is not a class that can be restored, so the
    // normal class stands in for it.
    SetPriorityClass(process, oldClass ? oldClass : NORMAL_PRIORITY_CLASS);
    SetThreadPriority(thread, oldThread);
    // Cycles per millisecond divided by 1000 are megahertz. The added term is a tenth of a
    // megahertz, so a count just short of a whole number is not cut down: with t = 100, 299995000
    // cycles give 3000 instead of 2999.
    uint64_t mhz = (cycles + 100ull * t) / (1000ull * t);
    return (uint16_t)(mhz > 0xFFFF ? 0xFFFF : mhz);
}

typedef BOOL(WINAPI* OsInternetGetConnectedStateProc)(DWORD*, DWORD);

namespace {
// Carries the function pointer in and the answers out through the single pointer that a guarded
// call passes on.
struct OsConnectionQuery {
    OsInternetGetConnectedStateProc proc;
    DWORD                           flags;
    BOOL                            ok;
};
}  // namespace

static void OsConnectionQueryProc(void* param) {
    OsConnectionQuery* query = (OsConnectionQuery*)param;
    query->ok = query->proc(&query->flags, 0);
}

// Starts from "unknown" and replaces it only when the guarded query completes. A missing library,
// a missing function or an exception therefore all report the same flag.
static uint32_t OsDescribeConnection() {
    HMODULE wininet = LoadLibraryW(L"wininet.dll");
    if (!wininet)
        return OS_SYSTEM_FLAG_CONNECTION_UNKNOWN;
    uint32_t flags = OS_SYSTEM_FLAG_CONNECTION_UNKNOWN;
    OsConnectionQuery query = {(OsInternetGetConnectedStateProc)(void*)GetProcAddress(wininet, "InternetGetConnectedState"),
                               0, FALSE};
    if (query.proc) {
        if (OsGuardedCall(OsConnectionQueryProc, &query, OsExceptionFilterExecute, nullptr, nullptr)) {
            // A completed query that returns FALSE, or one without the modem bit, yields 0: the
            // state is known and is not a modem.
            flags = query.ok && (query.flags & 1 /* INTERNET_CONNECTION_MODEM */) ? OS_SYSTEM_FLAG_MODEM : 0;
        } else {
            LogMsg(LOG_WARNING, "InternetGetConnectedState() has thrown an exception.");
        }
    }
    FreeLibrary(wininet);
    return flags;
}

typedef HDEVINFO(WINAPI* OsSetupDiGetClassDevsProc)(const GUID*, PCWSTR, HWND, DWORD);
typedef BOOL(WINAPI* OsSetupDiEnumDeviceInterfacesProc)(HDEVINFO, SP_DEVINFO_DATA*, const GUID*, DWORD,
                                                         SP_DEVICE_INTERFACE_DATA*);
typedef BOOL(WINAPI* OsSetupDiGetDeviceInterfaceDetailProc)(HDEVINFO, SP_DEVICE_INTERFACE_DATA*,
                                                             SP_DEVICE_INTERFACE_DETAIL_DATA_W*, DWORD, DWORD*,
                                                             SP_DEVINFO_DATA*);
typedef BOOL(WINAPI* OsSetupDiDestroyDeviceInfoListProc)(HDEVINFO);

static const GUID s_cdromInterface = {0x53F56308, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
static const GUID s_cdromClass = {0x4D36E965, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Looks through the present CD-ROM device interfaces until one turns out to be a DVD drive. Each
// drive is judged by its device path first and then, if it can be opened, by the type it reports.
static uint32_t OsDescribeDrives() {
    HMODULE setupapi = LoadLibraryW(L"setupapi.dll");
    if (!setupapi)
        return OS_SYSTEM_FLAG_DRIVES_UNKNOWN;
    auto getClassDevs = (OsSetupDiGetClassDevsProc)(void*)GetProcAddress(setupapi, "SetupDiGetClassDevsW");
    auto enumInterfaces = (OsSetupDiEnumDeviceInterfacesProc)(void*)GetProcAddress(setupapi, "SetupDiEnumDeviceInterfaces");
    auto getDetail = (OsSetupDiGetDeviceInterfaceDetailProc)(void*)GetProcAddress(setupapi, "SetupDiGetDeviceInterfaceDetailW");
    auto destroy = (OsSetupDiDestroyDeviceInfoListProc)(void*)GetProcAddress(setupapi, "SetupDiDestroyDeviceInfoList");
    bool queried = false, dvd = false;
    if (getClassDevs && enumInterfaces && getDetail && destroy) {
        HDEVINFO classDevs = getClassDevs(&s_cdromClass, nullptr, nullptr, DIGCF_PRESENT);
        if (classDevs != INVALID_HANDLE_VALUE)
            destroy(classDevs);
        HDEVINFO devs = getClassDevs(&s_cdromInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (devs != INVALID_HANDLE_VALUE) {
            SP_DEVICE_INTERFACE_DATA data = {};
            data.cbSize = sizeof(data);
            for (DWORD i = 0; !dvd && enumInterfaces(devs, nullptr, &s_cdromInterface, i, &data); ++i) {
                // The detail structure ends in a path of variable length; the byte array reserves
                // room for it while the union keeps the structure's alignment.
                union {
                    SP_DEVICE_INTERFACE_DETAIL_DATA_W detail;
                    uint8_t                           bytes[sizeof(DWORD) + MAX_PATH * sizeof(wchar_t) + 8];
                } buffer = {};
                // Must be the size of the fixed structure, not of the buffer; the real capacity
                // goes to getDetail as a separate argument.
                buffer.detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
                if (!getDetail(devs, &data, &buffer.detail, sizeof(buffer), nullptr, nullptr))
                    continue;
                const wchar_t* path = buffer.detail.DevicePath;
                // Tries the three letters at each position of the path, so they may stand anywhere
                // in it.
                for (const wchar_t* p = path; *p && !dvd; ++p)
                    dvd = !StrCmpI(p, L"dvd", 3);
                queried |= dvd;
                // Sharing both read and write lets the open succeed while other programs are using
                // the drive.
                HANDLE device = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                            0, nullptr);
                if (device == INVALID_HANDLE_VALUE)
                    continue;
                // The reply is a header followed by a list of media entries, so the extra bytes
                // give that list room.
                union {
                    GET_MEDIA_TYPES types;
                    uint8_t         bytes[2048];
                } media;
                DWORD bytes = 0;
                if (DeviceIoControl(device, IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, &media, sizeof(media), &bytes,
                                    nullptr)) {
                    queried = true;
                    // The reported type overrides the guess from the path: a plain CD-ROM answer
                    // clears dvd and the search goes on to the next drive. Any other type leaves
                    // the guess as it was.
                    if (media.types.DeviceType == FILE_DEVICE_DVD)
                        dvd = true;
                    else if (media.types.DeviceType == FILE_DEVICE_CD_ROM)
                        dvd = false;
                }
                CloseHandle(device);
            }
            destroy(devs);
        }
    }
    FreeLibrary(setupapi);
    // The two bits answer different questions. A drive that replied but is no DVD gives 0, while
    // finding no drive, or none that could be judged, gives the unknown flag.
    return (dvd ? OS_SYSTEM_FLAG_DVD : 0) | (queried ? 0 : OS_SYSTEM_FLAG_DRIVES_UNKNOWN);
}

typedef IDirect3D8*(WINAPI* OsDirect3DCreate8Proc)(UINT);

static void OsDescribeAdapter(OsSystemDescription* record) {
    HMODULE d3d8 = LoadLibraryW(L"d3d8.dll");
    if (!d3d8)
        return;
    auto create = (OsDirect3DCreate8Proc)(void*)GetProcAddress(d3d8, "Direct3DCreate8");
    if (IDirect3D8* d3d = create ? create(120) : nullptr) {
        D3DADAPTER_IDENTIFIER8 id = {};
        // Adapter 0 is the default display. The flag skips the lookup of the driver's
        // certification level, which can be slow and is not recorded.
        if (SUCCEEDED(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id))) {
            record->displayVendorId = id.VendorId;
            record->displayDeviceId = id.DeviceId;
            record->displayDriverBuild = id.DriverVersion.LowPart & 0xFFFF;
        }
        d3d->Release();
    }
    // Stays loaded: unloading the graphics libraries while their driver
    // threads wind down can stall the process at exit.
}

typedef HRESULT(WINAPI* OsDirectDrawCreateProc)(GUID*, IDirectDraw**, IUnknown*);
static const GUID s_iidDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

// Reaches the version 7 interface through the basic DirectDraw object. Each of the two holds its
// own reference, so both are released. If any step fails, videoMemoryMb keeps its 0.
static void OsDescribeVideoMemory(OsSystemDescription* record) {
    HMODULE ddraw = LoadLibraryW(L"ddraw.dll");
    if (!ddraw)
        return;
    auto create = (OsDirectDrawCreateProc)(void*)GetProcAddress(ddraw, "DirectDrawCreate");
    IDirectDraw* dd = nullptr;
    if (create && SUCCEEDED(create(nullptr, &dd, nullptr)) && dd) {
        IDirectDraw7* dd7 = nullptr;
        if (SUCCEEDED(dd->QueryInterface(s_iidDirectDraw7, (void**)&dd7)) && dd7) {
            DDSCAPS2 caps = {};
            // Asks for memory local to the card, so system memory lent to the graphics hardware is
            // left out.
            caps.dwCaps = DDSCAPS_3DDEVICE | DDSCAPS_LOCALVIDMEM;
            DWORD total = 0, free = 0;
            if (SUCCEEDED(dd7->GetAvailableVidMem(&caps, &total, &free)))
                record->videoMemoryMb = OsMegabytes(total);
            dd7->Release();
        }
        dd->Release();
    }
}

typedef DWORD(WINAPI* OsGetFileVersionInfoSizeProc)(const wchar_t*, DWORD*);
typedef BOOL(WINAPI* OsGetFileVersionInfoProc)(const wchar_t*, DWORD, DWORD, void*);
typedef BOOL(WINAPI* OsVerQueryValueProc)(const void*, const wchar_t*, void**, UINT*);

// major.minor.build.private of a system library's file version; false without one.
static bool OsFileVersion(HMODULE version, const wchar_t* file, uint16_t out[4]) {
    auto getSize = (OsGetFileVersionInfoSizeProc)(void*)GetProcAddress(version, "GetFileVersionInfoSizeW");
    auto getInfo = (OsGetFileVersionInfoProc)(void*)GetProcAddress(version, "GetFileVersionInfoW");
    auto query = (OsVerQueryValueProc)(void*)GetProcAddress(version, "VerQueryValueW");
    if (!getSize || !getInfo || !query)
        return false;
    DWORD handle = 0, size = getSize(file, &handle);
    if (!size)
        return false;
    void* data = MEM_ALLOC(size, MEM_FLAG_MAY_FAIL);
    if (!data)
        return false;
    bool ok = false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT bytes = 0;
    // The root block "\\" holds the fixed version numbers. info points into data, so the numbers
    // are copied out before data is freed.
    if (getInfo(file, 0, size, data) && query(data, L"\\", (void**)&info, &bytes) && info && bytes >= sizeof(*info)) {
        // Each 32-bit half packs two numbers, the higher first: 0x00050001 gives 5 and 1.
        out[0] = HIWORD(info->dwFileVersionMS);
        out[1] = LOWORD(info->dwFileVersionMS);
        out[2] = HIWORD(info->dwFileVersionLS);
        out[3] = LOWORD(info->dwFileVersionLS);
        ok = true;
    }
    MemFree(data);
    return ok;
}

// The version has the given major number and is at least the given version.
static bool OsVersionAtLeast(const uint16_t v[4], uint16_t major, uint16_t minor, uint16_t build, uint16_t priv) {
    if (v[0] != major)
        return false;
    const uint16_t want[4] = {major, minor, build, priv};
    for (int i = 1; i < 4; ++i) {
        if (v[i] != want[i])
            return v[i] > want[i];
    }
    return true;
}

// Tests from the highest level down and stops at the first match; 0 means none matched. A readable
// version of d3d9.dll is enough for the top level. The others accept two major numbers, each with
// its own minimum, because OsVersionAtLeast never matches across majors.
static uint16_t OsDirectXLevel() {
    HMODULE version = LoadLibraryW(L"version.dll");
    if (!version)
        return 0;
    // v has no initial value and may be read only after OsFileVersion returned true, which the
    // order of the && operands ensures.
    uint16_t level = 0, v[4];
    if (OsFileVersion(version, L"d3d9.dll", v))
        level = 0x9020;
    else if (OsFileVersion(version, L"d3d8.dll", v) &&
             (OsVersionAtLeast(v, 4, 8, 1, 901) || OsVersionAtLeast(v, 5, 1, 2600, 901)))
        level = 0x8161;
    else if (OsFileVersion(version, L"d3d8.dll", v) &&
             (OsVersionAtLeast(v, 4, 8, 1, 881) || OsVersionAtLeast(v, 5, 1, 2600, 881)))
        level = 0x8120;
    else if (OsFileVersion(version, L"ddraw.dll", v) &&
             (OsVersionAtLeast(v, 4, 8, 0, 400) || OsVersionAtLeast(v, 5, 1, 2258, 400)))
        level = 0x8020;
    FreeLibrary(version);
    return level;
}

void OsGetSystemDescription(OsSystemDescription* record) {
    OsGetSystemBasics(record);
    // The basics must already have filled cpuFeatures: reading the time-stamp counter on a
    // processor without one would fault.
    if (record->cpuFeatures & OS_CPU_FEATURE_TSC)
        record->cpuMhz = OsMeasureProcessorMhz();

    MEMORYSTATUSEX memory = {};
    // The call fails unless the structure states its own size beforehand.
    memory.dwLength = sizeof(memory);
    if (GlobalMemoryStatusEx(&memory))
        record->memoryMb = OsMegabytes(memory.ullTotalPhys);

    record->systemFlags = OsDescribeConnection() | OsDescribeDrives();
    OsDescribeAdapter(record);
    OsDescribeVideoMemory(record);
    record->directXLevel = OsDirectXLevel();

    // Whole fields are copied, including the zeros after the terminator, so no stray bytes enter
    // the record.
    memcpy(record->soundName, s_soundName, sizeof(record->soundName));
    memcpy(record->soundVendor, s_soundVendor, sizeof(record->soundVendor));
    record->soundCaps = s_soundCaps;
}

int OsCodePageClass(unsigned codePage) {
    switch (codePage) {
    case 932: return 5;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    case 1250: return 6;
    case 1251: return 7;
    case 1252: return 1;
    default: return 0;
    }
}

int OsCodePageToLanguage() { return OsCodePageClass(GetACP()); }

// A language identifier keeps the primary language in its low 10 bits and the sublanguage above
// them. 0x0804 splits into 4 and 2 and returns 7; 0x0404 splits into 4 and 1 and returns 6.
int OsLanguageFromLangId(uint16_t langId) {
    unsigned sub = SUBLANGID(langId);
    switch (PRIMARYLANGID(langId)) {
    case 3:
    case 10:
    case 45:
    case 86: return 5;
    // The only primary language here whose result depends on the sublanguage; one not listed falls
    // back to 0.
    case 4:
        if (sub == 2 || sub == 4)
            return 7;
        return sub == 1 || sub == 3 || sub == 5 ? 6 : 0;
    case 7: return 3;
    case 12: return 2;
    case 16: return 4;
    case 17: return 8;
    case 18: return 1;
    case 21: return 9;
    case 25: return 10;
    default: return 0;
    }
}

int OsGetUserLanguage() { return OsLanguageFromLangId(GetUserDefaultLangID()); }

int OsRegionFromCountry(int countryCode) {
    if (countryCode == 1 || countryCode == 2)
        return 0;
    return countryCode == 82 ? 1 : -1;
}

int OsGetUserRegion() {
    wchar_t text[16];
    // The country code arrives as decimal text, hence the parsing below: "82" becomes 82 and then
    // region 1. A failed query counts as any other region.
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16))
        return -1;
    return OsRegionFromCountry((int)StrToUnsigned(text, nullptr, 10));
}
