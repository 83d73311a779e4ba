// Installation entries: the objects, the lists the client builds, and the
// forward and backward runs.
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ininstallpriv.h"
#include "base/os/win32/install/ininstallseam.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/osstr.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

#include <objbase.h>
#include <shlobj.h>
#include <intshcut.h>

// Names of the system's objects the headers do not all carry.
static const GUID IIN_CLSID_GAME_EXPLORER = {0x9A5EA990, 0x3034, 0x4D6F, {0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC}};
static const GUID IIN_IID_GAME_EXPLORER = {0xE7B2FB72, 0xD728, 0x49B3, {0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E}};

// COM calls go through the vtable by position, so the order of these methods is part of the
// contract. RemoveGame, the one called in this code, must stay the fifth slot: three from
// IUnknown, then AddGame, then it.
struct IInGameExplorer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddGame(BSTR, BSTR, int, GUID*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateGame(GUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR, BOOL*) = 0;
};

// The files of its folder that the program makes itself; an uninstall removes
// these and nothing else the player may have put there.
const wchar_t* const g_inInstallOwnFiles[] = {L"Zyphora.log", L"NetworkDiag.log", L"Crash.dmp", nullptr};

// Entries are freed with delete in InInstallRollback, so this pair must keep matching: memory from
// MEM_ALLOC goes back through MemFree.
void* InInstallObject::operator new(size_t bytes) { return MEM_ALLOC(bytes, 0); }
void InInstallObject::operator delete(void* block) { MemFree(block); }

// folder + "\" + name with its extension set to ext.
static void IInLinkPath(wchar_t* dst, const wchar_t* folder, const wchar_t* name, const wchar_t* ext) {
    // The join goes through a second buffer before the extension is set. If either step fails, dst
    // becomes empty, which makes the link's Install fail and its Remove do nothing.
    wchar_t combined[MAX_PATH];
    if (!PathCombine(combined, folder, name, MAX_PATH) || !PathSetExtension(dst, combined, ext, MAX_PATH))
        dst[0] = 0;
}

// ---- files ----

InInstallFile::InInstallFile(uint32_t flags, const wchar_t* path, const void* data, unsigned bytes)
    : InInstallObject(flags), m_data(nullptr), m_bytes(bytes) {
    // The data is copied because the caller's buffer may be gone before Install runs:
    // IInAddGameEntries passes a text array from its own stack. With 0 bytes m_data stays null and
    // Install makes an empty file.
    StrCopy(m_path, path, MAX_PATH);
    if (bytes)
        m_data = (uint8_t*)MEM_ALLOC_COPY(data, bytes, 0);
}

InInstallFile::~InInstallFile() { MemFree(m_data); }

// The two failures leave different states. If the file cannot be opened the path is cleared, so a
// later Remove leaves alone whatever stands there. If the write falls short the path stays, so the
// rollback deletes the partial file.
bool InInstallFile::Install() {
    HANDLE file = CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_path[0] = 0;
        return false;
    }
    DWORD written = 0;
    bool ok = !m_bytes || (WriteFile(file, m_data, m_bytes, &written, nullptr) && written == m_bytes);
    CloseHandle(file);
    return ok;
}

void InInstallFile::Remove() {
    if (m_path[0])
        DeleteFileW(m_path);
}

// ---- shortcuts ----

InInstallShellLink::InInstallShellLink(uint32_t flags, const wchar_t* folder, const wchar_t* name,
                                       const wchar_t* target, const wchar_t* arguments)
    : InInstallObject(flags) {
    IInLinkPath(m_path, folder, name, L".lnk");
    StrCopy(m_target, target, MAX_PATH);
    StrCopy(m_arguments, arguments ? arguments : L"", MAX_PATH);
    // COM is held for the life of the entry and released in the destructor. SUCCEEDED also accepts
    // S_FALSE (COM was already initialized on this thread), which needs its own CoUninitialize; a
    // failed call must not be balanced. Create and delete the entry on the same thread.
    m_com = CoInitialize(nullptr);
}

InInstallShellLink::~InInstallShellLink() {
    if (SUCCEEDED(m_com))
        CoUninitialize();
}

bool InInstallShellLink::Install() {
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    // The chain stops at the first failure and leaves the later pointers null, which is why the
    // releases at the end test both. An empty path from IInLinkPath fails here before any COM
    // object is made.
    bool got = m_path[0] &&
               SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)) &&
               SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file));
    if (got) {
        char ansi[MAX_PATH];
        // The ANSI form of the interface is used, so strings are converted first. One buffer
        // serves the target, the arguments and the folder in turn, each used up before the next
        // conversion overwrites it.
        OsStrWideToAnsi(ansi, m_target, MAX_PATH);
        link->SetPath(ansi);
        if (m_arguments[0]) {
            OsStrWideToAnsi(ansi, m_arguments, MAX_PATH);
            link->SetArguments(ansi);
        }
        file->Save(m_path, TRUE);
        if (m_flags & ININSTALL_FLAG_NOTIFY) {
            wchar_t folder[MAX_PATH];
            if (PathRemoveFilename(folder, m_path, MAX_PATH)) {
                OsStrWideToAnsi(ansi, folder, MAX_PATH);
                // Explorer is told about the containing folder, not the link itself.
                // SHCNF_FLUSHNOWAIT keeps the installation from waiting until the listeners have
                // handled the notice.
                SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | SHCNF_FLUSHNOWAIT, ansi, nullptr);
            }
        }
    } else {
        // Clearing the path marks the link as not made, so Remove will not delete a link of the
        // same name that was there before.
        m_path[0] = 0;
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    return got;
}

void InInstallShellLink::Remove() {
    if (m_path[0])
        DeleteFileW(m_path);
}

InInstallUrlLink::InInstallUrlLink(uint32_t flags, const wchar_t* folder, const wchar_t* name, const char* address)
    : InInstallObject(flags) {
    IInLinkPath(m_path, folder, name, L".url");
    StrCopy(m_address, address ? address : "", MAX_PATH);
    m_com = CoInitialize(nullptr);
}

InInstallUrlLink::~InInstallUrlLink() {
    if (SUCCEEDED(m_com))
        CoUninitialize();
}

// Same scheme as the shell link: a chain that stops at the first failure, a cleared path when no
// object could be had, and releases that test for null. The address stays ANSI throughout, so
// nothing is converted.
bool InInstallUrlLink::Install() {
    IUniformResourceLocatorA* url = nullptr;
    IPersistFile* file = nullptr;
    bool got = m_path[0] &&
               SUCCEEDED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IUniformResourceLocatorA, (void**)&url)) &&
               SUCCEEDED(url->QueryInterface(IID_IPersistFile, (void**)&file));
    if (got) {
        url->SetURL(m_address, 0);
        file->Save(m_path, TRUE);
    } else {
        m_path[0] = 0;
    }
    if (file)
        file->Release();
    if (url)
        url->Release();
    return got;
}

void InInstallUrlLink::Remove() {
    if (m_path[0])
        DeleteFileW(m_path);
}

// ---- folders and patterns ----

InInstallFolder::InInstallFolder(uint32_t flags, const wchar_t* path, bool keep) : InInstallObject(flags), m_keep(keep) {
    StrCopy(m_path, path, MAX_PATH);
}

bool InInstallFolder::Install() {
    // PathCreateDirectory returns zero for success, hence the negation. On failure the path is
    // cleared so that Remove returns early.
    if (!PathCreateDirectory(m_path, PATH_CREATE_ALL_LEVELS))
        return true;
    m_path[0] = 0;
    return false;
}

void InInstallFolder::Remove() {
    // An entry built with keep set is created on install but never taken away, which suits shared
    // places such as the desktop.
    if (m_keep || !m_path[0])
        return;
    // The folder itself when it is empty; its parents only where this process
    // made them, so a folder that was there before (an empty Documents) stays.
    PathRemoveDirectory(m_path, PATH_REMOVE_PARENTS);
    RemoveDirectoryW(m_path);
}

InInstallFilePattern::InInstallFilePattern(uint32_t flags, const wchar_t* pattern) : InInstallObject(flags) {
    StrCopy(m_pattern, pattern, MAX_PATH);
}

// The matches are collected in full before the first deletion, so the search does not run over a
// folder that is changing. The pattern may also be a plain file name, as InInstallBuildList passes
// it, and hidden files count.
void InInstallFilePattern::Remove() {
    TArray<PathFindEntry> found;
    PathFindFiles(&found, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
    for (unsigned i = 0; i < found.Count(); ++i)
        DeleteFileW(found[i].path);
}

// ---- registry ----

InInstallRegString::InInstallRegString(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value,
                                       const wchar_t* string)
    : InInstallObject(flags), m_root(root), m_handle(nullptr), m_dword(0), m_isDword(false) {
    StrCopy(m_key, key, MAX_PATH);
    StrCopy(m_value, value ? value : L"", MAX_PATH);
    StrCopy(m_string, string ? string : L"", MAX_PATH);
}

InInstallRegString::~InInstallRegString() { OsRegCloseKey(m_handle); }

// Full access to a machine key may be refused to an ordinary user; that refusal is what lets
// InInstallProgram switch to the user's hive. The handle stays open because Remove deletes the
// value through it.
bool InInstallRegString::Install() {
    m_handle = OsRegCreateKey(m_root, m_key, KEY_ALL_ACCESS);
    if (!m_handle) {
        m_key[0] = 0;
        return false;
    }
    // An empty value name means the entry stands for the key alone: nothing is written, not even
    // the key's default value.
    if (m_value[0]) {
        if (m_isDword)
            OsRegSetDword(m_handle, m_value, m_dword);
        else
            OsRegSetString(m_handle, m_value, m_string);
    }
    return true;
}

void InInstallRegString::Remove() {
    if (m_handle && m_value[0])
        OsRegDeleteValue(m_handle, m_value);
    if (m_key[0]) {
        // The handle is closed before the key is deleted and then set to null, so the destructor
        // does not close the same handle again.
        OsRegCloseKey(m_handle);
        m_handle = nullptr;
        OsRegDeleteKey(m_root, m_key);  // only a key left without values and subkeys
    }
}

InInstallRegDword::InInstallRegDword(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value, DWORD data)
    : InInstallRegString(flags, root, key, value, nullptr) {
    // The base constructor has just set the string kind with a data of 0, so both fields are
    // overwritten here; Install then takes the DWORD branch.
    m_dword = data;
    m_isDword = true;
}

void InInstallGameExplorer::Remove() {
    // COM is initialized just for this call, and the interface is released before CoUninitialize.
    // A system without the Game Explorer class fails in CoCreateInstance, and the removal goes on
    // with the next entry.
    HRESULT com = CoInitialize(nullptr);
    IInGameExplorer* explorer = nullptr;
    if (SUCCEEDED(CoCreateInstance(IIN_CLSID_GAME_EXPLORER, nullptr, CLSCTX_INPROC_SERVER, IIN_IID_GAME_EXPLORER,
                                   (void**)&explorer))) {
        explorer->RemoveGame(m_guid);
        explorer->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

// ---- the program file ----

InInstallProgramFile::InInstallProgramFile(uint32_t flags, const wchar_t* path, const void* data, unsigned bytes)
    : InInstallObject(flags), m_data(data), m_bytes(bytes) {
    StrCopy(m_path, path, MAX_PATH);
}

// The path is made full before comparing, so a relative spelling is recognized too, and case is
// ignored as the file system does. A path that cannot be resolved counts as not running.
static bool IInIsRunningProgram(const wchar_t* path) {
    wchar_t self[MAX_PATH], full[MAX_PATH];
    PathGetProgramFile(self, MAX_PATH);
    return PathFromString(full, path, MAX_PATH) && !StrCmpI(full, self);
}

bool InInstallProgramFile::Install() {
    // OPEN_ALWAYS keeps the old contents until they are overwritten, so SetEndOfFile below has to
    // cut the tail: 700 new bytes over a file of 900 would otherwise leave 200 old ones at the
    // end.
    HANDLE file = CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A file that cannot be opened for writing is moved out of the way and the open is tried
        // once more. A second failure clears the path, so the rollback does not delete the file
        // that could not be replaced.
        OsPatchMoveAside(m_path);
        file = CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            m_path[0] = 0;
            return false;
        }
    }
    DWORD written = 0;
    bool ok = (!m_bytes || (WriteFile(file, m_data, m_bytes, &written, nullptr) && written == m_bytes)) &&
              SetEndOfFile(file) && FlushFileBuffers(file);
    CloseHandle(file);
    if (ok)
        OsFileOpenDacl(m_path);
    return ok;
}

void InInstallProgramFile::Remove() {
    // The order of the tests matters: the plain deletion is tried first, and the batch file is
    // made only when it failed and the file is this very program. A file held by another process
    // is left in place.
    if (!m_path[0] || DeleteFileW(m_path) || !IInIsRunningProgram(m_path))
        return;
    // The running program cannot delete itself: a batch file in the temporary
    // folder does it once the program has exited, then removes the folder
    // (when empty) and itself.  Its name is unique, "%" in paths is doubled so
    // the command interpreter cannot expand them, and it gives up after a
    // bounded number of tries.
    wchar_t temp[MAX_PATH], batch[MAX_PATH], folder[MAX_PATH];
    if (!PathGetTempDir(temp, MAX_PATH) || !PathRemoveFilename(folder, m_path, MAX_PATH))
        return;
    // With a unique number of 0, GetTempFileNameW creates the file as well as naming it. From here
    // on the failure paths have a file to delete.
    if (!GetTempFileNameW(temp, L"vxu", 0, batch))
        return;
    // The command interpreter wants a .bat extension, so the reserved file is renamed rather than
    // a second name invented.
    wchar_t named[MAX_PATH];
    if (!PathSetExtension(named, batch, L".bat", MAX_PATH) || !MoveFileExW(batch, named, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(batch);
        return;
    }
    char program[2 * MAX_PATH], dir[2 * MAX_PATH], self[2 * MAX_PATH];
    IInBatchEscape(program, m_path);
    IInBatchEscape(dir, folder);
    IInBatchEscape(self, named);
    static char s_text[4096];
    // The format turns %%vxtries%% into %vxtries%, which the interpreter expands. Each round
    // deletes, tests whether the file is gone, counts, and uses ping as a pause of about a second.
    // The rmdir has no switches, so a folder that still holds files stays. The batch file deletes
    // itself last because nothing can follow that.
    int n = StrPrintf(s_text, sizeof(s_text),
                      "@echo off\r\nset /a vxtries=0\r\n:l\r\ndel \"%s\"\r\nif not exist \"%s\" goto d\r\n"
                      "set /a vxtries+=1\r\nif %%vxtries%% geq %u goto d\r\nping -n 2 127.0.0.1 >nul\r\ngoto l\r\n"
                      ":d\r\nrmdir \"%s\"\r\ndel \"%s\"\r\n",
                      program, program, IIN_BATCH_TRIES, dir, self);
    if (n < 0) {
        DeleteFileW(named);
        return;
    }
    HANDLE file = CreateFileW(named, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    bool ok = WriteFile(file, s_text, (DWORD)n, &written, nullptr) && written == (DWORD)n;
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(named);
        return;
    }
    // The working directory is the temporary folder, not the installation folder: Windows does not
    // remove a directory that is some process's current one, so the rmdir in the batch would fail.
    // SEE_MASK_NOCLOSEPROCESS asks for the process handle used below.
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NO_CONSOLE | SEE_MASK_UNICODE | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    request.lpVerb = L"open";
    request.lpFile = named;
    request.lpDirectory = temp;
    request.nShow = SW_HIDE;
    if (InInstallShellExecute(&request) && request.hProcess) {
        // At idle priority the batch yields to this program, which has to exit before the deletion
        // can succeed. The handle belongs to this code and is closed here without waiting.
        SetPriorityClass(request.hProcess, IDLE_PRIORITY_CLASS);
        CloseHandle(request.hProcess);
    }
}

// dst must hold 2 * MAX_PATH characters, since a path made wholly of percent signs doubles in
// length. For example, C:\50%\a becomes C:\50%%\a.
void IInBatchEscape(char* dst, const wchar_t* path) {
    char ansi[MAX_PATH];
    OsStrWideToAnsi(ansi, path, MAX_PATH);
    unsigned used = 0;
    // One round writes up to two characters and the terminator needs a third place. With a size of
    // 520 the last round may begin at 517, fills 517 and 518, and leaves 519 for the zero.
    for (const char* at = ansi; *at && used + 2 < 2 * MAX_PATH; ++at) {
        if (*at == '%')
            dst[used++] = '%';
        dst[used++] = *at;
    }
    dst[used] = 0;
}

// ---- the lists ----

static void IInAdd(InInstallList* list, InInstallObject* object) { list->Add(object); }

// The Media Center application description, formatted into 1,024 characters.
static int IInMediaCenterText(char* dst, unsigned chars, const char* name, const char* shortcut) {
    // The two image fields name a .jpg without a folder, so the image must lie beside the
    // description under the same game name. IInAddGameEntries builds both paths that way.
    return StrPrintf(dst, chars,
                     "<application\r\n"
                     "\tTitle = \"%s\"\r\n"
                     "\tID = \"\"\r\n"
                     "\tRun = \"%s\"\r\n"
                     "\tBGColor = \"RGB(0,0,0)\" \r\n"
                     "\tName = \"%s\"\r\n"
                     "\tCompanyName = \"Zyphora\"\r\n"
                     "\tStartImage = \"%s.jpg\" \r\n"
                     "\tThumbnailImage = \"%s.jpg\" \r\n"
                     "\tSharedViewport = \"\"\r\n"
                     "\tNowPlayingDirective = \"\"\r\n"
                     ">\r\n"
                     "    <capabilitiesRequired\r\n"
                     "        directX=\"True\"\r\n"
                     "        audio=\"False\"\r\n"
                     "        video=\"False\"\r\n"
                     "        intensiveRendering=\"True\"\r\n"
                     "        console=\"False\"\r\n"
                     "    />\r\n"
                     "</application>\r\n",
                     name, shortcut, name, name, name);
}

// Called by InInstallBuildList when bytes is 0, as it is for an uninstall. The entries are then
// built for their Remove, and their paths must match what stands on the disk exactly.
static void IInAddGameEntries(InInstallList* list, const wchar_t* target) {
    bool legacy = IInIsLegacyWindows();
    const wchar_t* game = IInStrGetLocalizedGameName();
    // A GUID in text form takes 38 characters with its braces, 39 with the terminator, so 40 is
    // enough. StringFromGUID2 returns 0 on failure, and the text is then set empty.
    wchar_t guid[40];
    GUID id = InInstallGetGameGuid();
    if (!StringFromGUID2(id, guid, 40))
        guid[0] = 0;
    wchar_t web[MAX_PATH], support[MAX_PATH], webTarget[MAX_PATH], supportTarget[MAX_PATH];
    IInStrGetWide(INSTR_WEB_NAME, MAX_PATH, web);
    IInStrGetWide(INSTR_SUPPORT_NAME, MAX_PATH, support);
    IInStrGetWide(INSTR_WEB_ADDRESS, MAX_PATH, webTarget);
    IInStrGetWide(INSTR_SUPPORT_ADDRESS, MAX_PATH, supportTarget);

    // The low two bits of the flags tell the scope: 1 goes with the machine-wide folder, 2 with
    // the user's. So 13 (8 + 4 + 1) and 14 (8 + 4 + 2) differ in scope alone, and a run settled on
    // one scope skips the other row.
    static const struct {
        int      csidl;
        uint32_t flags;
    } rows[] = {{CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, 13}, {CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, 14}};
    for (const auto& row : rows) {
        wchar_t folder[MAX_PATH], base[MAX_PATH], sub[MAX_PATH];
        if (!InInstallGetFolderPath(row.csidl, MAX_PATH, folder))
            continue;
        StrPrintf(base, MAX_PATH, L"%s\\Microsoft\\Windows\\GameExplorer\\%s", folder, guid);
        if (!legacy)
            IInAdd(list, new InInstallGameExplorer(row.flags, id));
        StrPrintf(sub, MAX_PATH, L"%s\\PlayTasks\\0\\", base);
        // The folder goes in before its link, so that a forward run creates it in time and a
        // backward run finds it emptied.
        IInAdd(list, new InInstallFolder(row.flags, sub));
        IInAdd(list, new InInstallShellLink(row.flags, sub, L"Play", target, nullptr));
        StrPrintf(sub, MAX_PATH, L"%s\\SupportTasks\\0\\", base);
        IInAdd(list, new InInstallFolder(row.flags, sub));
        IInAdd(list, new InInstallShellLink(row.flags, sub, web, webTarget, nullptr));
        StrPrintf(sub, MAX_PATH, L"%s\\SupportTasks\\1\\", base);
        IInAdd(list, new InInstallFolder(row.flags, sub));
        IInAdd(list, new InInstallShellLink(row.flags, sub, support, supportTarget, nullptr));
    }

    wchar_t targetFolder[MAX_PATH];
    if (!PathRemoveFilename(targetFolder, target, MAX_PATH))
        targetFolder[0] = 0;
    if (GetSystemMetrics(SM_MEDIACENTER)) {
        wchar_t folder[MAX_PATH], media[MAX_PATH];
        bool found = legacy ? InInstallGetFolderPath(CSIDL_COMMON_STARTMENU | CSIDL_FLAG_CREATE, MAX_PATH, folder)
                            : InInstallGetFolderPath(CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, MAX_PATH, folder);
        if (found) {
            StrPrintf(media, MAX_PATH,
                      legacy ? L"%s\\Programs\\Accessories\\Media Center\\Media Center Programs"
                             : L"%s\\Media Center Programs",
                      folder);
            IInAdd(list, new InInstallFolder(5, media));
            // The pointer is kept because the description below needs the finished link path for
            // its Run field. The list owns the entry all the same, and InInstallRollback deletes
            // it.
            InInstallShellLink* shortcut = new InInstallShellLink(5, targetFolder, game, target, L"-mce");
            IInAdd(list, shortcut);
            char name[MAX_PATH], link[MAX_PATH], text[1024];
            OsStrWideToAnsi(name, game, MAX_PATH);
            OsStrWideToAnsi(link, shortcut->m_path, MAX_PATH);
            IInMediaCenterText(text, sizeof(text), name, link);
            wchar_t path[MAX_PATH];
            StrPrintf(path, MAX_PATH, L"%s\\%s.mcl", media, game);
            IInAdd(list, new InInstallFile(5, path, text, StrLen(text)));
            unsigned imageBytes = 0;
            const void* image = InInstallGetMediaImage(&imageBytes);
            StrPrintf(path, MAX_PATH, L"%s\\%s.jpg", media, game);
            IInAdd(list, new InInstallFile(5, path, image, imageBytes));
        }
    }

    if (legacy) {
        wchar_t k1[MAX_PATH], k2[MAX_PATH];
        StrPrintf(k1, MAX_PATH, L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\%s",
                  guid);
        StrPrintf(k2, MAX_PATH,
                  L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\%s",
                  guid);
        IInAdd(list, new InInstallRegString(1, HKEY_LOCAL_MACHINE, k1, L"GDFBinaryPath", target));
        IInAdd(list, new InInstallRegString(1, HKEY_LOCAL_MACHINE, k1, L"GameInstallPath", targetFolder));
        IInAdd(list, new InInstallRegString(2, HKEY_CURRENT_USER, k2, L"GDFBinaryPath", target));
        IInAdd(list, new InInstallRegString(2, HKEY_CURRENT_USER, k2, L"GameInstallPath", targetFolder));
    }
}

// Both hives, machine first, with the same key and value.
static void IInAddBoth(InInstallList* list, const wchar_t* key, const wchar_t* value, const wchar_t* string) {
    // The machine entry must come first: the first scoped entry that gets an answer decides the
    // scope for the rest of the run.
    IInAdd(list, new InInstallRegString(ININSTALL_FLAG_MACHINE, HKEY_LOCAL_MACHINE, key, value, string));
    IInAdd(list, new InInstallRegString(ININSTALL_FLAG_USER, HKEY_CURRENT_USER, key, value, string));
}

// Order is the contract of this list: InInstallProgram runs it forward and InInstallRollback
// backward, so containers precede their contents. target is the path that is registered and
// linked; write is where the bytes go, which differs while the running program is being replaced.
void InInstallBuildList(InInstallList* list, const wchar_t* target, const wchar_t* write, const void* data,
                        unsigned bytes) {
    ASSERT(list && target && write);
    const wchar_t* product = InInstallGetRegistryFolder();
    const wchar_t* game = IInStrGetLocalizedGameName();
    wchar_t folder[MAX_PATH], self[MAX_PATH];
    if (!PathRemoveFilename(folder, target, MAX_PATH))
        folder[0] = 0;
    PathGetProgramFile(self, MAX_PATH);

    // As the first entry the folder is removed last. When the program file has to wait for its
    // batch file, the folder is not yet empty at that point, and the rmdir in the batch takes care
    // of it.
    IInAdd(list, new InInstallFolder(0, folder));
    IInAdd(list, new InInstallProgramFile(0, write, data, bytes));
    // These are the first scoped entries, so they settle the scope. If the machine key is created,
    // its user twin and later user entries are skipped; if it is refused, the user twin is tried
    // and later machine entries are skipped.
    IInAddBoth(list, L"Software\\Zyphora\\", nullptr, nullptr);
    IInAddBoth(list, product, L"Path", target);
    IInAddBoth(list, product, L"Src", self);
    if (!bytes)
        IInAddGameEntries(list, target);

    // Flags follow the same scheme as in IInAddGameEntries: 5 and 13 are machine-wide, 6 and 14
    // the user's. Options 3 asks for both the subfolder and the web links; 0 puts just the game's
    // link straight into the folder.
    static const struct {
        int      csidl;
        uint32_t flags;
        unsigned options;  // 1: web links, 2: the product's own subfolder
    } shortcuts[] = {
        {CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, 5, 3},
        {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, 6, 3},
        {CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, 13, 0},
        {CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, 14, 0},
    };
    char webAddress[MAX_PATH], supportAddress[MAX_PATH];
    StrCopy(webAddress, IInStrGet(INSTR_WEB_ADDRESS), MAX_PATH);
    StrCopy(supportAddress, IInStrGet(INSTR_SUPPORT_ADDRESS), MAX_PATH);
    wchar_t web[MAX_PATH], support[MAX_PATH];
    IInStrGetWide(INSTR_WEB_NAME, MAX_PATH, web);
    IInStrGetWide(INSTR_SUPPORT_NAME, MAX_PATH, support);
    for (const auto& row : shortcuts) {
        wchar_t place[MAX_PATH];
        if (!InInstallGetFolderPath(row.csidl, MAX_PATH, place))
            continue;
        // place is both source and destination, so PathCombine must go on supporting a join in
        // place. A result that does not fit drops the whole row.
        if ((row.options & 2) && !PathCombine(place, place, game, MAX_PATH))
            continue;
        // Kept on removal, because without the subfolder option this is the desktop itself.
        IInAdd(list, new InInstallFolder(row.flags, place, true));
        IInAdd(list, new InInstallShellLink(row.flags, place, game, target, nullptr));
        if (row.options & 1) {
            IInAdd(list, new InInstallUrlLink(row.flags, place, web, webAddress));
            IInAdd(list, new InInstallUrlLink(row.flags, place, support, supportAddress));
        }
    }

    wchar_t uninstall[MAX_PATH], command[MAX_PATH];
    StrPrintf(uninstall, MAX_PATH, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", ProgramGetName());
    // The quotes keep a target with spaces in one piece, as in "C:\My Games\a.exe" -uninstall.
    // Windows runs this string from its list of installed programs.
    StrPrintf(command, MAX_PATH, L"\"%s\" -uninstall", target);
    IInAddBoth(list, uninstall, nullptr, nullptr);
    IInAddBoth(list, uninstall, L"DisplayName", game);
    IInAddBoth(list, uninstall, L"UninstallString", command);

    if (!data) {
        // Only what the program itself makes beside it: never every "*.log"
        // of a folder the player may share with other files.
        wchar_t path[MAX_PATH];
        // For a target a.exe these two patterns are a.dat and a.tmp. The second is also the name
        // InInstallProgram writes to when it replaces the running program.
        if (PathSetExtension(path, target, L".dat", MAX_PATH))
            IInAdd(list, new InInstallFilePattern(0, path));
        if (PathSetExtension(path, target, L".tmp", MAX_PATH))
            IInAdd(list, new InInstallFilePattern(0, path));
        for (unsigned i = 0; g_inInstallOwnFiles[i]; ++i)
            if (PathCombine(path, folder, g_inInstallOwnFiles[i], MAX_PATH))
                IInAdd(list, new InInstallFilePattern(0, path));
    }
}

// Bit 1 of scope shuts out user entries and bit 2 machine entries. A scope of 0 shuts out nothing,
// and entries with neither flag, such as the program file, belong to every run.
static bool IInOutOfScope(const InInstallObject* object, unsigned scope) {
    return ((scope & 1) && (object->m_flags & ININSTALL_FLAG_USER)) ||
           ((scope & 2) && (object->m_flags & ININSTALL_FLAG_MACHINE));
}

// Removes from start back to the first entry, start included, then deletes the objects and empties
// the list. A null start skips the removals, so this is also the cleanup after a successful
// installation. Pass the scope of the forward run, or entries that it skipped would be removed.
void InInstallRollback(InInstallList* list, InInstallObject* start, unsigned scope) {
    ASSERT(list);
    if (start) {
        unsigned at = list->Count();
        // If start is found at index 3, the loop below visits 3, 2, 1, 0. If it is not in the
        // list, at wraps past zero to the largest unsigned value, at + 1 is 0, and nothing is
        // removed.
        while (at-- > 0 && (*list)[at] != start) {
        }
        for (unsigned i = at + 1; i-- > 0;) {
            InInstallObject* object = (*list)[i];
            if (!IInOutOfScope(object, scope))
                object->Remove();
        }
    }
    for (unsigned i = 0; i < list->Count(); ++i)
        delete (*list)[i];
    list->Clear();
}

bool InInstallProgram(const void* data, unsigned length, const wchar_t* target, bool run) {
    ASSERT(target);
    wchar_t write[MAX_PATH];
    // A running program file cannot be overwritten, so the new bytes go beside it with the
    // extension .tmp. Failing to form that name ends the call before anything has been changed.
    StrCopy(write, target, MAX_PATH);
    if (IInIsRunningProgram(target) && !PathSetExtension(write, target, L".tmp", MAX_PATH))
        return false;

    InInstallList list;
    InInstallBuildList(&list, target, write, data, length);
    unsigned scope = 0;
    InInstallObject* stop = nullptr;
    for (unsigned i = 0; i < list.Count(); ++i) {
        InInstallObject* object = list[i];
        if (IInOutOfScope(object, scope))
            continue;
        if (object->Install()) {
            // The first scoped success fixes the scope: a machine entry sets 1, and from then on
            // user entries are passed over.
            scope |= object->m_flags & (ININSTALL_FLAG_MACHINE | ININSTALL_FLAG_USER);
            continue;
        }
        // The switch of scope can happen once, while scope is still 0. Later a refused entry
        // either is optional and gets skipped, or stops the run. An entry without a scope, such as
        // the folder or the program file, never causes a switch.
        unsigned objectScope = object->m_flags & (ININSTALL_FLAG_MACHINE | ININSTALL_FLAG_USER);
        if (objectScope && !scope) {
            // A refused machine-wide entry sends the installation to the user.
            scope = (objectScope & ININSTALL_FLAG_MACHINE) ? 2 : 1;
            continue;
        }
        if (object->m_flags & ININSTALL_FLAG_OPTIONAL)
            continue;
        stop = object;
        break;
    }
    // This comes before the new program is started, so the registry handles and COM references
    // held by the entries are gone by then. After a failure it also undoes the work, beginning
    // with the entry that failed.
    InInstallRollback(&list, stop, scope);
    if (stop)
        return false;
    OsPatchWriteAndRun(data, length, write, run);
    return true;
}

void InInstallUninstall() {
    wchar_t path[MAX_PATH], stored[MAX_PATH];
    unsigned scope;
    // The scope reported with the stored path tells which hive's installation this is; the
    // rollback below uses it to leave the other scope's entries alone.
    InInstallReadValue(MAX_PATH, stored, InInstallGetRegistryFolder(), L"Path", &scope);
    if (!stored[0] || !PathFromString(path, stored, MAX_PATH) || !path[0])
        return;
    // "Path" comes from the registry: only the program's own file is ever
    // uninstalled, so a changed value cannot point the removals elsewhere.
    if (!IInIsRunningProgram(path)) {
        LogMsg(0, L"Uninstall refused: the installed program is not %s", PathFindFileName(path));
        return;
    }
    InInstallList list;
    // Nothing is installed from this list. The null data and 0 bytes bring in the game entries and
    // the file patterns, and starting at the last entry makes the backward run cover the whole
    // list.
    InInstallBuildList(&list, path, path, nullptr, 0);
    InInstallRollback(&list, list.Count() ? list.Last() : nullptr, scope);
    // The product's key is deleted in both hives whatever the scope, and only after the rollback,
    // whose own entries still refer to it.
    OsRegDeleteKey(HKEY_LOCAL_MACHINE, InInstallGetRegistryFolder());
    OsRegDeleteKey(HKEY_CURRENT_USER, InInstallGetRegistryFolder());
    IInMessageBox(IInOwnerWindow(), IInStrGet(INSTR_UNINSTALLED), IInStrGet(INSTR_GAME_NAME), MB_OK);
}
