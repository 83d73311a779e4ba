// Install settings, elevation and shell helpers.
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ininstallpriv.h"
#include "base/os/win32/install/ininstallseam.h"
#include "base/rtl/err.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/ospath.h"
#include "base/os/win32/oswindow.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

#include <shlobj.h>

// Reads and writes the installation's registry settings, finds its folders, and decides whether
// the process has the rights to install. InInstallInitialize has to come first, because it builds
// the registry folder name that the settings functions share. Settings are written to the hive in
// which the installation's path was found. When rights are lacking, InInstallIsAdmin only notes
// that a restart is wanted; InInstallRunPending later starts the elevated copy and leaves it a
// marker in the registry. Several system calls first consult a table of replacement functions.
static wchar_t s_registryFolder[MAX_PATH];
static GUID    s_gameGuid;
// Set by InInstallIsAdmin, consumed by InInstallRunPending.
static bool    s_restartPending;

static const InInstallSeams s_noSeams = {};
// Never null, so callers test only the individual function pointers; a null member means the
// system's own call is used.
static const InInstallSeams* s_seams = &s_noSeams;

// Keeps the pointer, not a copy: the table must live until another one is set. Null goes back to
// the empty table.
void InInstallSetSeams(const InInstallSeams* seams) { s_seams = seams ? seams : &s_noSeams; }
const InInstallSeams& IInInstallSeams() { return *s_seams; }

int IInMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (s_seams->messageBox)
        return s_seams->messageBox(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

DWORD IInGetVersion() {
    if (s_seams->getVersion)
        return s_seams->getVersion();
    return GetVersion();
}

HWND IInOwnerWindow() { return OsWindowGetCurrent(); }

// The image is static data, so the caller must not free it; bytes receives its exact size.
const void* InInstallGetMediaImage(unsigned* bytes) {
    static const unsigned char s_image[] = {
#include "base/os/win32/install/mediacenter.inc"
    };
    *bytes = sizeof(s_image);
    return s_image;
}

// The low byte of the version is the major number and the next byte the minor. 0x0105 is 5.1 and
// counts as legacy; 0x0106 is 6.1 and does not.
bool IInIsLegacyWindows() { return LOBYTE(LOWORD(IInGetVersion())) < 6; }

uint64_t IInDiskFree(const wchar_t* path) {
    if (s_seams->diskFree)
        return s_seams->diskFree(path);
    return OsGetDiskFreeSpace(path);
}

void InInstallInitialize(const char* const strings[INSTR_COUNT], const GUID& gameGuid) {
    // A second call without IInInstallReset in between trips this assertion.
    ASSERT(!s_registryFolder[0]);
    IInStrInitialize(strings);
    s_gameGuid = gameGuid;
    StrPrintf(s_registryFolder, MAX_PATH, L"Software\\Zyphora\\%s", ProgramGetName());
}

const GUID& InInstallGetGameGuid() { return s_gameGuid; }

const wchar_t* InInstallGetRegistryFolder() {
    ASSERT(s_registryFolder[0]);
    return s_registryFolder;
}

// Clears the folder name so that InInstallInitialize may run again. The strings, the GUID and the
// function table are left as they are.
void IInInstallReset() {
    s_registryFolder[0] = 0;
    s_restartPending = false;
}

// Gives the first non-empty value, looking in the user's hive before the machine's, and tells
// through scope where it was found. With no room in dst nothing is read and the scope is none.
void InInstallReadValue(unsigned chars, wchar_t* dst, const wchar_t* keyName, const wchar_t* valueName, unsigned* scope) {
    ASSERT(dst && keyName && valueName && scope);
    if (chars)
        dst[0] = 0;
    *scope = ININSTALL_SCOPE_NONE;
    if (!chars)
        return;
    static const struct {
        HKEY     root;
        unsigned scope;
    } hives[] = {{HKEY_CURRENT_USER, ININSTALL_SCOPE_USER}, {HKEY_LOCAL_MACHINE, ININSTALL_SCOPE_MACHINE}};
    for (const auto& hive : hives) {
        HKEY key = OsRegOpenKey(hive.root, keyName, KEY_READ);
        OsRegGetString(key, valueName, chars, dst);
        OsRegCloseKey(key);
        // An empty value counts as missing, so an empty user entry does not hide the machine's.
        if (dst[0]) {
            *scope = hive.scope;
            return;
        }
    }
}

// "Path" made a full path, with the hive it was found in.
static bool IInReadPath(unsigned chars, wchar_t* dst, unsigned* scope) {
    wchar_t path[MAX_PATH];
    InInstallReadValue(MAX_PATH, path, InInstallGetRegistryFolder(), L"Path", scope);
    if (chars)
        dst[0] = 0;
    // scope may already name a hive when the text found cannot be made a full path, so callers
    // must look at the return value before using scope.
    if (!path[0] || !PathFromString(dst, path, chars) || !dst[0]) {
        if (chars)
            dst[0] = 0;
        return false;
    }
    return true;
}

bool InInstallGetPath(unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    unsigned scope;
    return IInReadPath(chars, dst, &scope);
}

// Reads the machine's hive alone, so a path recorded for the current user does not affect the
// result, unlike in InInstallGetPath.
bool InInstallGetMachinePath(unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    if (chars)
        dst[0] = 0;
    wchar_t path[MAX_PATH];
    HKEY key = OsRegOpenKey(HKEY_LOCAL_MACHINE, InInstallGetRegistryFolder(), KEY_READ);
    OsRegGetString(key, L"Path", MAX_PATH, path);
    OsRegCloseKey(key);
    if (!path[0] || !PathFromString(dst, path, chars) || !dst[0]) {
        if (chars)
            dst[0] = 0;
        return false;
    }
    return true;
}

void InInstallGetCdPath(wchar_t* dst, unsigned chars) {
    unsigned scope;
    InInstallReadValue(chars, dst, InInstallGetRegistryFolder(), L"CD", &scope);
}

// Returns the length of the folder in dst, 0 with an empty dst when there is none. Legacy systems
// keep data beside the program; later ones use a folder with the game's name under the personal
// directory.
unsigned InInstallGetDataDir(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    dst[0] = 0;
    if (IInIsLegacyWindows()) {
        PathGetProgramDir(dst, dstChars);
        return StrLen(dst);
    }
    wchar_t personal[MAX_PATH];
    if (!GetPersonalDir(personal, MAX_PATH) || !personal[0])
        return 0;
    if (!PathCombine(dst, personal, IInStrGetLocalizedGameName(), dstChars))
        dst[0] = 0;
    return StrLen(dst);
}

int InInstallGetTerritory() {
    int result = -1;
    HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (HKEY root : roots) {
        HKEY key = OsRegOpenKey(root, InInstallGetRegistryFolder(), KEY_READ);
        if (!key)
            continue;
        DWORD value = 0;
        bool read = OsRegGetDword(key, L"Territory", &value);
        OsRegCloseKey(key);
        // Taken over even when the read failed, so -1 remains only if neither key could be opened.
        // The loop stops at the first hive that has the value, which gives the user's setting
        // precedence.
        result = (int)value;
        if (read)
            break;
    }
    return result;
}

// One registry entry written in the hive of the installation, through the
// same object an installation uses.
static void IInWriteInstalledValue(InInstallObject* (*make)(HKEY root, const wchar_t* key)) {
    wchar_t path[MAX_PATH];
    unsigned scope;
    // Without a usable installed path there is no hive to choose, and nothing is written.
    if (!IInReadPath(MAX_PATH, path, &scope))
        return;
    HKEY root = scope == ININSTALL_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    InInstallObject* object = make(root, InInstallGetRegistryFolder());
    object->Install();
    delete object;
}

void InInstallSetTerritory(unsigned territory) {
    // make is a plain function pointer, so the lambda cannot capture; the value reaches it through
    // this static. Calls must therefore not overlap. InInstallSetChapter passes its name the same
    // way.
    static unsigned s_value;
    s_value = territory;
    IInWriteInstalledValue([](HKEY root, const wchar_t* key) -> InInstallObject* {
        return new InInstallRegDword(0, root, key, L"Territory", s_value);
    });
}

void InInstallSetChapter(unsigned chapter) {
    static wchar_t s_name[32];
    // Every chapter gets a value of its own: chapter 3 writes "Chapter 3" with the text 1, and
    // earlier chapters stay recorded.
    StrPrintf(s_name, 32, L"%s %d", L"Chapter", (int)chapter);
    IInWriteInstalledValue([](HKEY root, const wchar_t* key) -> InInstallObject* {
        return new InInstallRegString(0, root, key, s_name, L"1");
    });
}

// Whether the current token belongs to the built-in Administrators group:
// 1 member, 0 not, -1 unknown.
static int IInIsAdministrator() {
    if (s_seams->isAdministrator)
        return s_seams->isAdministrator();
    HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
    if (!advapi)
        advapi = LoadLibraryW(L"Advapi.dll");
    // Only a missing library yields unknown, which InInstallIsAdmin treats as allowed. A library
    // without the function yields 0.
    if (!advapi)
        return -1;
    typedef BOOL(WINAPI * CheckProc)(HANDLE, PSID, PBOOL);
    CheckProc check = (CheckProc)(void*)GetProcAddress(advapi, "CheckTokenMembership");
    int member = 0;  // a failed check counts as not a member
    if (check) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                      &admins)) {
            LogMsg(2, "AllocateAndInitializeSid failed: %#x", (unsigned)GetLastError());
        } else {
            BOOL isMember = FALSE;
            // The null token stands for the caller's own. Under user account control, an
            // administrator's unelevated token has the group for denial only and gives 0 here,
            // which is the case the elevated restart serves.
            if (!check(nullptr, admins, &isMember))
                LogMsg(2, "Failed to check if member of the Administrators group: %#x", (unsigned)GetLastError());
            else
                member = isMember ? 1 : 0;
            FreeSid(admins);
        }
    }
    FreeLibrary(advapi);
    return member;
}

// Any failure to read the policy counts as disabled.
static bool IInIsLuaEnabled() {
    if (s_seams->enableLua)
        return s_seams->enableLua() != 0;
    static const wchar_t keyName[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    static const wchar_t valueName[] = L"EnableLUA";
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, &key);
    if (error != ERROR_SUCCESS) {
        LogMsg(0, L"Failed to open registry key (%u): %s", (unsigned)error, keyName);
        return false;
    }
    DWORD value = 0, type = 0, bytes = sizeof(value);
    error = RegQueryValueExW(key, valueName, nullptr, &type, (BYTE*)&value, &bytes);
    RegCloseKey(key);
    // A value of another type or size is refused, since value would then not hold a proper DWORD.
    if (error != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof(value)) {
        LogMsg(0, L"Failed to read registry value(%u): %s", (unsigned)error, valueName);
        return false;
    }
    return value != 0;
}

// The marker of an elevated restart: set under the user's hive just before
// the restart, taken by the restarted copy, so a copy that is still refused
// never restarts a second time.
static void IInRestartMarkerName(wchar_t* name, unsigned chars) {
    StrPrintf(name, chars, L"%s Restart", InInstallGetRegistryFolder());
}

static void IInSetRestartMarker(bool set) {
    wchar_t name[MAX_PATH];
    IInRestartMarkerName(name, MAX_PATH);
    if (set) {
        HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, name, KEY_ALL_ACCESS);
        OsRegSetDword(key, L"Elevate", 1);
        OsRegCloseKey(key);
    } else {
        OsRegDeleteKey(HKEY_CURRENT_USER, name);
    }
}

static bool IInTakeRestartMarker() {
    wchar_t name[MAX_PATH];
    IInRestartMarkerName(name, MAX_PATH);
    HKEY key = OsRegOpenKey(HKEY_CURRENT_USER, name, KEY_READ);
    if (!key)
        return false;
    DWORD value = 0;
    bool set = OsRegGetDword(key, L"Elevate", &value) && value;
    OsRegCloseKey(key);
    // Removed whatever its value, so one marker vouches for a single start.
    IInSetRestartMarker(false);
    return set;
}

// Returns true when installing may go on. On false, either a restart has been noted, which
// IInRestartPending reports, or the user has already seen an error.
bool InInstallIsAdmin() {
    if (IInIsLegacyWindows())
        return true;
    int member = IInIsAdministrator();
    if (member < 0)
        return true;  // no security library to ask
    // Taken before the membership result is used, so a copy that did get its rights clears the
    // marker too. Left behind, it would keep a later unelevated start from asking for elevation.
    bool restarted = IInTakeRestartMarker();
    if (member == 1)
        return true;
    DWORD version = IInGetVersion();
    bool lua = IInIsLuaEnabled();
    // The second byte is the minor version. On 6.1 it is 1 and the restart depends on the policy;
    // on 6.2 it is 2 and the restart is wanted whatever the policy says.
    if (!restarted && (lua || HIBYTE(LOWORD(version)) >= 2)) {
        wchar_t program[MAX_PATH];
        PathGetProgramFile(program, MAX_PATH);
        if (!StrCmpI(PathFindExtension(program), L".exe")) {
            s_restartPending = true;
            return false;
        }
    }
    IInMessageBox(nullptr, IInStrGet(INSTR_CREATE_FAILED), IInStrGet(INSTR_GAME_NAME), MB_ICONERROR);
    return false;
}

bool IInRestartPending() { return s_restartPending; }

void IInRestartArguments(const wchar_t* commandLine, wchar_t* dst, unsigned chars) {
    OsPatchForwardArguments(commandLine, dst, chars);
}

void InInstallRunPending() {
    if (!s_restartPending)
        return;
    // Cleared before anything can fail, so a second call does not launch another copy.
    s_restartPending = false;
    wchar_t program[MAX_PATH] = {};
    PathGetProgramFile(program, MAX_PATH);
    if (!program[0])
        return;
    // Static because 32768 wide characters take 64 KB, a lot for the stack; it has room for the
    // longest command line Windows accepts.
    static wchar_t s_args[32768];
    IInRestartArguments(OsGetCommandLine(), s_args, sizeof(s_args) / sizeof(s_args[0]));
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_UNICODE;
    // This verb makes the shell ask for elevation.
    request.lpVerb = L"runas";
    request.lpFile = program;
    request.lpParameters = s_args;
    request.nShow = SW_SHOWNORMAL;
    // Must be set before the launch, since the new copy may look for it before the call returns.
    // If the launch fails it is removed again, or the next ordinary start would pass for a
    // restarted one.
    IInSetRestartMarker(true);
    if (!InInstallShellExecute(&request)) {
        LogMsg(2, L"Elevated restart of %s failed [%u]", program, (unsigned)GetLastError());
        IInSetRestartMarker(false);
    }
}

// Asks shfolder.dll first and falls back to the older identifier list call, whose ANSI result is
// widened.
bool InInstallGetFolderPath(int csidl, unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    if (!chars)
        return false;
    dst[0] = 0;
    wchar_t path[MAX_PATH] = {};
    if (HMODULE shfolder = LoadLibraryW(L"shfolder.dll")) {
        typedef HRESULT(WINAPI * GetProc)(HWND, int, HANDLE, DWORD, wchar_t*);
        if (GetProc get = (GetProc)(void*)GetProcAddress(shfolder, "SHGetFolderPathW")) {
            if (FAILED(get(nullptr, csidl, nullptr, 0, path)))
                path[0] = 0;
        }
        FreeLibrary(shfolder);
    }
    if (!path[0]) {
        LPITEMIDLIST list = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) && list) {
            char ansi[MAX_PATH];
            if (SHGetPathFromIDListA(list, ansi))
                OsStrAnsiToWide(path, ansi, MAX_PATH);
            // The list belongs to the caller and comes from the shell's task allocator.
            CoTaskMemFree(list);
        }
    }
    StrCopy(dst, path, chars);
    // A path that does not fit counts as failure: 12 characters with chars at 10 return false, so
    // dst must not be used then.
    return dst[0] != 0 && StrLen(path) < chars;
}

// Callers must set a verb and SEE_MASK_UNICODE; the assertions hold for a replacement function as
// well as for the system call.
BOOL InInstallShellExecute(SHELLEXECUTEINFOW* cmd) {
    ASSERT(cmd);
    ASSERT(cmd->lpVerb);
    ASSERT(cmd->fMask & SEE_MASK_UNICODE);
    if (s_seams->shellExecute)
        return s_seams->shellExecute(cmd);
    return ShellExecuteExW(cmd);
}
