// The login portal library: checked against its signature in the archive,
// written out, held against writes from the check to the load, bound by name
// and initialised.
#include "vx/net/cli/gcportal.h"

#include "base/rtl/err.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/ospath.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "net/file/fcsign.h"
#include "vx/param/param.h"

#include <windows.h>

namespace {

// Brings the portal library from the archive into the process and forwards calls to it.
// GcPortalLoad drops any earlier library and lets LoadFromArchive check the signature and release,
// place the file on disk, compare it again while it is held, load it, bind its functions and
// initialise it. All of this state lives in s_portal, whose module handle doubles as the loaded
// flag: the forwards test it before using a bound pointer. GcPortalUnload undoes the work in
// reverse, and it or a failed load deletes a temporary copy.
constexpr unsigned GC_PORTAL_DEFAULT_PORT        = 6112;
constexpr unsigned GC_PORTAL_DEFAULT_PARAMS_PORT = 6600;
constexpr unsigned GC_PORTAL_PORT_VALUE          = 49;  // no command-line option sets it

// Once a load has returned, either module is set and every function pointer is bound, or module is
// null. path names the file in use and is kept after loading, because a temporary copy has to be
// deleted by it.
struct GcPortal {
    HMODULE                        module;
    bool                           tempCopy;
    wchar_t                        path[MAX_PATH];
    PortalInitializeProc           initialize;
    PortalInitializeWithParamsProc initializeWithParams;
    PortalStartCleanupProc         startCleanup;
    PortalDestroyProc              destroy;
    PortalRegisterNotifyProc       registerNotify;
    PortalLoginProc                login;
    PortalLoginSecondaryAuthProc   loginSecondaryAuth;
    PortalGetUserIdProc            getUserId;
    PortalListGameAccountsProc     listGameAccounts;
    PortalRequestGameTokenProc     requestGameToken;
    PortalCancelLoginProc          cancelLogin;
    PortalGetGameAccountListProc   getGameAccountList;
};
GcPortal s_portal;

// Ties an exported name to the place of its pointer in GcPortal, so one loop can bind them all. A
// pointer added to GcPortal needs an entry here, or it stays null and its forward would call null.
struct GcPortalEntry {
    const char* name;
    size_t      offset;
};
const GcPortalEntry s_entries[] = {
    { "PortalInitialize", offsetof(GcPortal, initialize) },
    { "PortalInitializeWithParams", offsetof(GcPortal, initializeWithParams) },
    { "PortalStartCleanup", offsetof(GcPortal, startCleanup) },
    { "PortalDestroy", offsetof(GcPortal, destroy) },
    { "PortalRegisterNotify", offsetof(GcPortal, registerNotify) },
    { "PortalLogin", offsetof(GcPortal, login) },
    { "PortalLoginSecondaryAuth", offsetof(GcPortal, loginSecondaryAuth) },
    { "PortalGetUserId", offsetof(GcPortal, getUserId) },
    { "PortalListGameAccounts", offsetof(GcPortal, listGameAccounts) },
    { "PortalRequestGameToken", offsetof(GcPortal, requestGameToken) },
    { "PortalCancelLogin", offsetof(GcPortal, cancelLogin) },
    { "PortalGetGameAccountList", offsetof(GcPortal, getGameAccountList) },
};

// A whole archive file; false when it is missing or empty.
bool ReadArchived(uint32_t id, TArray<uint8_t>* out) {
    out->Clear();
    unsigned error = 0;
    // Existence is tested first, so a missing file yields a null handle without an open being
    // tried.
    HFile    file  = ArchiveFileExists(nullptr, id, 0) ? FileOpen(id, FILE_OPEN_READ, &error) : nullptr;
    if (!file)
        return false;
    uint32_t bytes = 0;
    if (const void* data = FileLock(file, &bytes)) {
        // Copied out before the unlock, since the locked pointer is not used beyond it.
        out->AddRange(static_cast<const uint8_t*>(data), bytes);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return !out->IsEmpty();
}

// The companion of the newest release loaded here, and its release (0 when
// none was kept or the record is not a companion).
uint32_t KeptRelease(TArray<uint8_t>* kept) {
    FcSignHead head;
    if (!ReadArchived(GC_PORTAL_KEPT_FILE_ID, kept) || !FcSignHeadRead(kept->Ptr(), kept->Count(), &head)) {
        // An unreadable record is emptied as well as reported as 0, so the caller's IsEmpty test
        // means that no usable companion is kept.
        kept->Clear();
        return 0;
    }
    return head.version;
}

// A failure is only logged: the library is still loaded, and the record stays for a later start to
// write.
void KeepRelease(const TArray<uint8_t>& companion) {
    unsigned error = 0;
    HFile    file  = FileOpen(GC_PORTAL_KEPT_FILE_ID, FILE_OPEN_WRITE, &error);
    if (!file || !FileWrite(file, companion.Ptr(), companion.Count()))
        LogMsg(LOG_WARNING, "Portal library: the release in use could not be recorded (%u)", error);
    if (file)
        HandleClose(file);
}

void DeleteStaleCopies() {
    wchar_t temp[MAX_PATH];
    if (!PathGetTempDir(temp, MAX_PATH))
        return;
    wchar_t pattern[MAX_PATH];
    // Matches the names LoadFromArchive makes: GetTempFileNameW with the prefix VxA, then ".dll"
    // added, as in VxA1F.tmp.dll.
    StrPrintf(pattern, MAX_PATH, L"%s\\%s*.dll", temp, L"VxA");
    TArray<PathFindEntry> found;
    PathFindFiles(&found, pattern, 0);
    for (const PathFindEntry& e : found)
        PathDeleteFile(e.path);
}

// The whole file as it is on disk, read through the handle that holds it.
bool ReadHeld(HANDLE file, TArray<uint8_t>* out) {
    LARGE_INTEGER size;
    // Files over 0x4000000 bytes (64 MiB) are refused, which also keeps the casts to 32 bits
    // exact.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x4000000)
        return false;
    out->SetCount((unsigned)size.QuadPart);
    // Rewinds, so the result does not depend on where earlier reads left the handle.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD done = 0, total = 0;
    while (total < out->Count()) {
        // ReadFile may return less than asked, so the loop goes on until the full size is in. A
        // read of 0 bytes means the file ended early and counts as failure.
        if (!ReadFile(file, out->Ptr() + total, out->Count() - total, &done, nullptr) || !done)
            return false;
        total += done;
    }
    return true;
}

// Lets an identical library stay in place, so no write access is needed on an ordinary start. A
// file that cannot be opened or read counts as different.
bool SameFile(const wchar_t* path, const uint8_t* data, uint32_t bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    TArray<uint8_t> on;
    bool same = ReadHeld(file, &on) && on.Count() == bytes && !MemCmp(on.Ptr(), data, bytes);
    CloseHandle(file);
    return same;
}

// Writes the library; false (the partial file deleted) on failure.
bool WriteLibrary(HANDLE file, const wchar_t* path, const uint8_t* data, uint32_t bytes) {
    uint32_t total = 0;
    while (total < bytes) {
        DWORD done = 0;
        if (!WriteFile(file, data + total, bytes - total, &done, nullptr) || !done)
            break;
        total += done;
    }
    // The handle is closed here on both outcomes, so the caller must not close it. It has to be
    // closed before DeleteFileW, as it was opened without delete sharing, and before the caller's
    // read-only hold, which refuses an open writer.
    CloseHandle(file);
    if (total == bytes)
        return true;
    LogMsg(LOG_WARNING, L"Failed to write Portal .dll '%s' err=%u", path, (unsigned)GetLastError());
    DeleteFileW(path);
    return false;
}

void UnloadModule() {
    HMODULE module = s_portal.module;
    // Cleared before the library is freed, so the forwards already do nothing while its detach
    // code runs.
    s_portal.module = nullptr;
    if (!module)
        return;
    // FreeLibrary runs the library's own code, so an exception from it is caught and logged
    // instead of ending the program. The path is left in s_portal for this message and for the
    // caller's delete.
    bool escaped = !OsGuardedCall([](void* m) { FreeLibrary(static_cast<HMODULE>(m)); }, module,
                                  OsExceptionFilterExecute, nullptr, nullptr);
    unsigned error = (unsigned)GetLastError();
    if (escaped && error) {
        wchar_t text[256];
        StrPrintf(text, 256, L"Failed to unload Portal .dll '%s' err=%u\n", s_portal.path, error);
        OutputDebugStringW(text);
        LogMsg(LOG_WARNING, L"Failed to unload Portal .dll '%s' err=%u", s_portal.path, error);
    }
}

// Returns true only with the library loaded, bound and initialised. needsElevation is set on one
// failure alone: access denied in the program folder without administrator rights.
bool LoadFromArchive(const wchar_t* portalText, bool* needsElevation) {
    OsSystemDescription desc;
    OsGetSystemDescription(&desc);
    // Accepts Windows 5.1 and up: 5.0 is refused, 5.1 and 6.0 pass.
    if (desc.osMajor < 5 || (desc.osMajor == 5 && desc.osMinor == 0)) {
        LogMsg(LOG_WARNING, "Portal not supported on this version of Windows (%u)", (unsigned)desc.osMajor);
        return false;
    }
    DeleteStaleCopies();

    TArray<uint8_t> buffer, companion, kept;
    if (!ReadArchived(GC_PORTAL_FILE_ID, &buffer))
        return false;
    // The result is not tested, because a missing companion leaves the array empty and FcSignCheck
    // decides on that.
    ReadArchived(FcSignCompanion(GC_PORTAL_FILE_ID), &companion);
    uint32_t     release = KeptRelease(&kept);
    FcSignHead   head;
    FcSignResult signedAs = FcSignCheck(buffer.Ptr(), buffer.Count(), companion.Ptr(), companion.Count(),
                                        GC_PORTAL_FILE_ID, release, &head);
    // With release 7 kept, an offered 6 comes back as FCSIGN_OLDER and the copy beside the program
    // is tried; an offered 7 is used without a new record; an offered 8 is used and recorded.
    bool keepOwn = signedAs == FCSIGN_OLDER;
    if (keepOwn) {
        LogMsg(LOG_WARNING, "Portal library %u release %u refused: older than release %u", GC_PORTAL_FILE_ID,
               head.version, release);
    } else if (signedAs != FCSIGN_OK) {
        LogMsg(LOG_WARNING, "Portal library %u has no valid signature; not loaded", GC_PORTAL_FILE_ID);
        return false;
    } else if (head.version > release || kept.IsEmpty()) {
        KeepRelease(companion);
    }

    wchar_t dir[MAX_PATH];
    if (!PathGetProgramDir(dir, MAX_PATH))
        return false;
    // Joined without a separator, so dir has to end in one.
    StrPrintf(s_portal.path, MAX_PATH, L"%s%s", dir, GC_PORTAL_DLL_NAME);
    s_portal.tempCopy = false;
    if (keepOwn) {
        // The library beside the program, when it is the kept release's.
        HANDLE own = CreateFileW(s_portal.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // Reads the local file into buffer, replacing the refused bytes from the archive, and
        // checks it against the kept companion. From here on buffer holds the signed bytes in
        // either case, and the steps below need no second path.
        bool   ok  = own != INVALID_HANDLE_VALUE && ReadHeld(own, &buffer) &&
                  FcSignCheck(buffer.Ptr(), buffer.Count(), kept.Ptr(), kept.Count(), GC_PORTAL_FILE_ID, release,
                              nullptr) == FCSIGN_OK;
        if (own != INVALID_HANDLE_VALUE)
            CloseHandle(own);
        if (!ok) {
            LogMsg(LOG_WARNING, L"Portal .dll '%s' is not release %u; not loaded", s_portal.path, release);
            return false;
        }
    }
    // When the local copy was kept, buffer came from this very file, so nothing is written unless
    // the file changed in between.
    if (!SameFile(s_portal.path, buffer.Ptr(), buffer.Count())) {
        HANDLE file = CreateFileW(s_portal.path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // This case stops so that the start can ask for rights. Any other failure, such as a
            // file in use with different contents, goes on to a temporary copy.
            if (GetLastError() == ERROR_ACCESS_DENIED && !InInstallIsAdmin()) {
                *needsElevation = true;
                return false;
            }
            wchar_t temp[MAX_PATH];
            // With 0 as its number GetTempFileNameW creates the file itself and puts the new name
            // in s_portal.path, in place of the program folder's; that empty file is removed below
            // before the extension is added.
            if (!PathGetTempDir(temp, MAX_PATH) || !GetTempFileNameW(temp, L"VxA", 0, s_portal.path))
                return false;
            // A name of our own with the library's extension, so the next
            // start's clean-up finds it.
            DeleteFileW(s_portal.path);
            // Appends within the room that is left: VxA1F.tmp becomes VxA1F.tmp.dll.
            StrPrintf(s_portal.path + StrLen(s_portal.path), MAX_PATH - StrLen(s_portal.path), L".dll");
            file = CreateFileW(s_portal.path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            // A temporary folder we cannot write: the library is not loaded,
            // as when the program folder's copy cannot be written.
            if (file == INVALID_HANDLE_VALUE) {
                LogMsg(LOG_WARNING, L"Failed to write Portal .dll '%s' err=%u", s_portal.path, (unsigned)GetLastError());
                return false;
            }
            // Set only once the file is created; from then on GcPortalLoad or GcPortalUnload
            // deletes it.
            s_portal.tempCopy = true;
        }
        if (!WriteLibrary(file, s_portal.path, buffer.Ptr(), buffer.Count()))
            return false;
    }

    // Held open against writes from the check to the load, so the bytes
    // loaded are the signed bytes.
    HANDLE hold = CreateFileW(s_portal.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    TArray<uint8_t> onDisk;
    // Compared with the checked bytes rather than with the signature again. Read sharing alone
    // keeps others from writing, renaming or deleting the file, yet lets the loader open it.
    if (hold == INVALID_HANDLE_VALUE || !ReadHeld(hold, &onDisk) || onDisk.Count() != buffer.Count() ||
        MemCmp(onDisk.Ptr(), buffer.Ptr(), buffer.Count())) {
        LogMsg(LOG_WARNING, L"Portal .dll '%s' is not the signed library; not loaded", s_portal.path);
        if (hold != INVALID_HANDLE_VALUE)
            CloseHandle(hold);
        return false;
    }
    // The full path with this flag makes Windows look for the library's own dependencies in its
    // folder instead of the program's.
    s_portal.module = LoadLibraryExW(s_portal.path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Saved before CloseHandle, which may change the last error.
    unsigned loadError = (unsigned)GetLastError();
    CloseHandle(hold);
    if (!s_portal.module) {
        LogMsg(LOG_WARNING, L"Failed to load Portal .dll '%s' err=%u", s_portal.path, loadError);
        return false;
    }

    // One missing name rejects the whole library, so the forwards need to test only the module.
    for (const GcPortalEntry& e : s_entries) {
        FARPROC proc = GetProcAddress(s_portal.module, e.name);
        if (!proc) {
            LogMsg(LOG_WARNING, "Portal function %s not found in DLL", e.name);
            UnloadModule();
            return false;
        }
        // Copies the pointer's bytes because the fields have different function types; each is the
        // size of a FARPROC.
        MemCopy(reinterpret_cast<uint8_t*>(&s_portal) + e.offset, &proc, sizeof(proc));
    }

    // A value of 0 means unset: the port is then 6600 with a portal address and 6112 without one.
    unsigned port = (unsigned)ParamGetValue(GC_PORTAL_PORT_VALUE);
    if (portalText && *portalText) {
        LogMsg(LOG_NOTE, L"Using Portal DLL %s with %u, %u, %s", s_portal.path, ProgramGetId(), 0u, portalText);
        if (!port)
            port = GC_PORTAL_DEFAULT_PARAMS_PORT;
        NetAddress address = {};
        AddrFromString(&address, portalText, port);
        s_portal.initializeWithParams(ProgramGetId(), 0, &address, port, ProgramGetTag());
    } else {
        s_portal.initialize(port ? port : GC_PORTAL_DEFAULT_PORT);
    }
    return true;
}

}  // namespace

bool GcPortalLoad(const wchar_t* portalText, bool* needsElevation) {
    bool elevation = false;
    // Any library from before is destroyed and freed first, so its path and pointers cannot mix
    // with the new ones.
    GcPortalUnload();
    bool loaded = LoadFromArchive(portalText, &elevation);
    // Removes a temporary copy whose load failed. The module must be gone first, since Windows
    // does not delete a loaded library; a copy in the program folder stays for the next start.
    if (!loaded && s_portal.tempCopy && !s_portal.module) {
        DeleteFileW(s_portal.path);
        s_portal.tempCopy = false;
    }
    if (needsElevation)
        *needsElevation = elevation;
    return loaded;
}

void GcPortalUnload() {
    if (!s_portal.module)
        return;
    // The order matters: destroy is code in the library and must run while it is loaded, the file
    // can be deleted only after the unload, and the reset comes last because it clears path and
    // tempCopy.
    s_portal.destroy();
    UnloadModule();
    if (s_portal.tempCopy)
        DeleteFileW(s_portal.path);
    s_portal = GcPortal();
}

bool GcPortalIsLoaded() {
    return s_portal.module != nullptr;
}

// The parameter given to the library is 0; it comes back as the second argument of each
// notification.
void GcPortalRegisterNotify(GcPortalNotifyProc proc) {
    if (s_portal.module)
        s_portal.registerNotify(proc, 0);
}

// Notifications may arrive before this returns, so the caller has to register its procedure first.
void GcPortalLogin(const wchar_t* accountName, const wchar_t* password, const wchar_t* language) {
    if (s_portal.module)
        s_portal.login(accountName, password, language);
}

void GcPortalListGameAccounts(const wchar_t* programTag) {
    if (s_portal.module)
        s_portal.listGameAccounts(programTag);
}

void GcPortalRequestGameToken(const wchar_t* programTag, const wchar_t* accountName) {
    if (s_portal.module)
        s_portal.requestGameToken(programTag, accountName);
}

void GcPortalCancelLogin() {
    if (s_portal.module)
        s_portal.cancelLogin();
}

// The memory belongs to the library, so a caller that needs the id later copies it, as
// GcLoginTrans does.
const uint8_t* GcPortalGetUserId() {
    return s_portal.module ? s_portal.getUserId() : nullptr;
}

// On false the list is left untouched, so its fields must not be read.
bool GcPortalGetGameAccountList(GcPortalAccountList* list) {
    if (!s_portal.module)
        return false;
    s_portal.getGameAccountList(list);
    return true;
}

void GcPortalLoginSecondaryAuth(const void* data, uint32_t value) {
    if (s_portal.module)
        s_portal.loginSecondaryAuth(data, value);
}

// Leaves s_portal as it is: the library stays loaded and the forwards keep working until
// GcPortalUnload.
void GcPortalStartCleanup() {
    if (s_portal.module)
        s_portal.startCleanup();
}
