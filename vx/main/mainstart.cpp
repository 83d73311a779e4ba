// Start-up and shutdown on the main thread.
#include "vx/main/mainstart.h"
#include "base/rtl/err.h"
#include "base/rtl/osstr.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/ospath.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/gr/img/imgatex.h"
#include "engine/model/mdlbloat.h"
#include "net/diaglib/diag.h"
#include "net/file/dnbloat.h"
#include "vx/const/consttext.h"
#include "net/file/filecli.h"
#include "vx/download/download.h"
#include "vx/download/dnwindow.h"
#include "vx/net/cli/gcapi.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/store/storephone.h"

#include <windows.h>

static LogQueueReader*       s_logQueue;
static bool                  s_installedCopy;
static bool                  s_downloadStarted;
static MainInstallChoiceProc s_installChoice = DownloadSplashRun;

// Parameters that no option names: the program or a test sets them.
enum : unsigned {
    MAIN_PARAM_FLAG_LOGIN_0  = 15,
    MAIN_PARAM_FLAG_LOGIN_1  = 22,
    MAIN_PARAM_FLAG_NO_DOWNLOAD = 16,  // the download client stays off
    MAIN_PARAM_STRING_PLAY   = 43,  // replay this recording instead of a live client
    MAIN_PARAM_STRING_HOLD   = 44,  // start no client at all
    MAIN_PARAM_STRING_RECORD = 47,  // record the client's events into this file
};

// The Game Explorer identity of the product.
static const GUID s_gameGuid = {0x6f1d2c84, 0x3b9e, 0x4a57, {0x9c, 0x21, 0x58, 0xe4, 0x0a, 0xd3, 0x7b, 0x16}};

// Embedded texts of the crash reporter and the installer.
constexpr unsigned MAIN_TEXTEMB_REPORT  = 42;
constexpr unsigned MAIN_REPORT_TEXTS    = 10;
constexpr unsigned MAIN_TEXTEMB_INSTALL = 27;

static void MainInitInstallTexts() {
    const char* texts[INSTR_COUNT];
    for (unsigned i = 0; i < INSTR_COUNT; ++i)
        texts[i] = ConstTextEmbGet(MAIN_TEXTEMB_INSTALL + i);
    InInstallInitialize(texts, s_gameGuid);
}

// The diagnostic's hosts are deployment settings under the product's key
// ("DiagHost0" to "DiagHost5"); what is not set keeps its default.
static void MainConfigureDiag() {
    for (unsigned i = 0; i < DIAG_HOSTS; ++i) {
        wchar_t value[16], host[DIAG_HOST_CHARS];
        StrPrintf(value, 16, L"DiagHost%u", i);
        unsigned scope;
        InInstallReadValue(DIAG_HOST_CHARS, host, InInstallGetRegistryFolder(), value, &scope);
        char narrow[DIAG_HOST_CHARS];
        if (host[0] && WideCharToMultiByte(CP_ACP, 0, host, -1, narrow, DIAG_HOST_CHARS, nullptr, nullptr))
            DiagSetHost(i, narrow);
    }
}

// The file servers' domain is a deployment setting under the product's key
// ("FileDomain"): the servers are then "File<n>.<domain>".  Only a host
// name's characters are taken, so the value cannot reshape the look-up.
static void MainConfigureFileServers() {
    wchar_t  value[MAIN_DOMAIN_CHARS];
    unsigned scope;
    InInstallReadValue(MAIN_DOMAIN_CHARS, value, InInstallGetRegistryFolder(), L"FileDomain", &scope);
    if (!value[0])
        return;
    char domain[MAIN_DOMAIN_CHARS];
    if (!MainDomainIsValid(value, domain, MAIN_DOMAIN_CHARS)) {
        LogMsg(LOG_WARNING, L"The file server domain '%s' is not a host name; it is ignored", value);
        return;
    }
    FileCliSetServerDomain(domain);
}

// The store's phone payment pages are deployment settings under the
// product's key: the service's host ("PhonePayHost"), the merchant page key
// ("PhonePayKey") and its 24 identifiers joined by commas ("PhonePayIds").
// What is not set keeps its placeholder; a refused value changes nothing.
static void MainConfigurePhonePages() {
    constexpr unsigned IDS_CHARS = STORE_PHONE_PAGE_ENTRIES * STORE_PHONE_ID_CHARS;
    wchar_t  host[STORE_PHONE_HOST_CHARS], key[STORE_PHONE_KEY_CHARS], ids[IDS_CHARS];
    unsigned scope;
    InInstallReadValue(STORE_PHONE_HOST_CHARS, host, InInstallGetRegistryFolder(), L"PhonePayHost", &scope);
    InInstallReadValue(STORE_PHONE_KEY_CHARS, key, InInstallGetRegistryFolder(), L"PhonePayKey", &scope);
    InInstallReadValue(IDS_CHARS, ids, InInstallGetRegistryFolder(), L"PhonePayIds", &scope);
    if (host[0] || key[0] || ids[0])
        StorePhoneConfigure(host, key, ids);
}

bool MainDomainIsValid(const wchar_t* text, char* out, unsigned chars) {
    ASSERT(text && out && chars);
    unsigned n = 0, label = 0;
    for (; text[n]; ++n) {
        wchar_t c = text[n];
        bool    letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        if (c == L'.') {
            if (!label)
                return false;
            label = 0;
        } else if (letter || (c == L'-' && label)) {
            ++label;
        } else {
            return false;
        }
        if (label > 63 || n + 1 >= chars)
            return false;
        out[n] = (char)c;
    }
    out[n] = 0;
    return n && label;
}

bool MainIsInstalledCopy() { return s_installedCopy; }

unsigned MainInstallApply(unsigned result, const wchar_t* installedPath) {
    ASSERT(installedPath);
    switch (result) {
    case MAIN_INSTALL_COPY_OVER:
        if (GetFileAttributesW(installedPath) == INVALID_FILE_ATTRIBUTES)
            return 1;
        OsPatchWriteAndRun(nullptr, 0, installedPath, false);
        return 0;
    case MAIN_INSTALL_RUN_HERE:
        s_installedCopy = false;
        return 1;
    case MAIN_INSTALL_UNINSTALL:
        InInstallUninstall();
        return 0;
    case MAIN_INSTALL_CLOSED:
        return 0;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'inst'");
        return 0;
    }
}

unsigned MainInstallCheck(unsigned mode) {
    (void)mode;
    wchar_t installed[MAX_PATH];
    if (!InInstallGetMachinePath(MAX_PATH, installed))
        return 1;
    bool uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;
    wchar_t program[MAX_PATH];
    PathGetProgramFile(program, MAX_PATH);
    // A program running under a temporary name while it patches itself passes.
    if (StrCmpI(PathFindExtension(program), L".exe"))
        return 1;
    // Entries that name some other program are not ours to run or remove.
    if (StrCmpI(PathFindFileName(installed), PathFindFileName(program))) {
        LogMsg(LOG_WARNING, L"The installed path '%s' does not name this program; it is ignored", installed);
        return 1;
    }
    if (!uninstall) {
        if (!StrCmpI(program, installed)) {
            s_installedCopy = true;
            return 1;
        }
        wchar_t dir[MAX_PATH], name[MAX_PATH], marker[MAX_PATH];
        StrPrintf(name, MAX_PATH, L"%s.dat", ProgramGetShortName());
        if (PathGetProgramDir(dir, MAX_PATH) && PathCombine(marker, dir, name, MAX_PATH) &&
            GetFileAttributesW(marker) != INVALID_FILE_ATTRIBUTES) {
            s_installedCopy = true;
            return 1;
        }
    }
    // Replacing or removing the installed copy needs the machine's rights;
    // then the player chooses in the start-up splash.
    if (!InInstallIsAdmin())
        return 0;
    return MainInstallApply((unsigned)s_installChoice(installed, uninstall), installed);
}

void MainSetInstallChoiceProc(MainInstallChoiceProc proc) { s_installChoice = proc ? proc : DownloadSplashRun; }

void MainTextureExpand(uint32_t, uint32_t bytes, const void* data, bool* failed, TArray<uint8_t>* newData,
                       void** state) {
    auto** task = (ImgAtexBloatTask**)state;
    uint32_t result = ImgAtexBloat(bytes, data, newData, task);
    if (task && *task)
        return;  // called again for the next step
    if (!result)
        *failed = true;
}

void MainModelExpand(uint32_t fileId, uint32_t bytes, const void* data, bool*, TArray<uint8_t>*, void** state) {
    if (!MdlBloat(fileId, bytes, data, reinterpret_cast<MdlBloatState**>(state)) && !(state && *state))
        LogMsg(LOG_NOTE, "Model %#x stored without a whole expansion", fileId);
}

void MainRegisterExpansions() {
    DnBloatSetProc(DNBLOAT_TYPE_TEXTURE, MainTextureExpand);
    DnBloatSetProc(DNBLOAT_TYPE_MODEL, MainModelExpand);
    DnBloatSetProc(DNBLOAT_TYPE_MODEL_EXTRA, MainModelExpand);
}

// The password given on the command line lives on only in the login record:
// whatever way start-up ends, the parameter and the command line's copies
// are wiped.
struct MainForgetPassword {
    ~MainForgetPassword() {
        ParamWipeString(PARAM_STRING_PASSWORD);
        OsCommandLineWipeOption(L"password");
    }
};

void MainInitialize() {
    MainForgetPassword forget;
    PathSetCurrentToProgramDir();
    UrlSetLanguage(OsGetUserLanguage());
    for (unsigned i = 0; i < MAIN_REPORT_TEXTS; ++i)
        ErrSetReportText(i, ConstTextEmbGet(MAIN_TEXTEMB_REPORT + i));
    ErrReportInit();
    s_logQueue = LogQueueOpen(0);
    WatchdogStart(1, 0);
    ParamParseCommandLine();
    if (ParamGetFlag(PARAM_FLAG_LOCAL_SERVERS)) {
        ParamSetString(PARAM_STRING_AUTHSRV, L"127.0.0.1");
        ParamSetString(PARAM_STRING_PORTAL, L"127.0.0.1");
    }
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        EventStop();
        return;
    }

    MainInitInstallTexts();
    wchar_t dataDir[MAX_PATH];
    InInstallGetDataDir(dataDir, MAX_PATH);
    ExeSetDataDir(dataDir);
    // The log in the data folder as well: a run without the interface
    // leaves its lines there.
    wchar_t logPath[MAX_PATH];
    if (!PathCombine(logPath, dataDir, MAIN_LOG_FILE, MAX_PATH) || !LogFileOpen(logPath, LOG_FILE_MAX_BYTES))
        LogMsg(LOG_WARNING, "Log file not opened in the data folder");

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        wchar_t folder[MAX_PATH], report[MAX_PATH];
        ExeGetDataDir(MAX_PATH, folder);
        MainConfigureDiag();
        if (PathCombine(report, folder, DiagGetLogName(), MAX_PATH))
            DiagRun(report);
        EventStop();
        return;
    }
    if (!MainInstallCheck(0)) {
        EventStop();
        return;
    }

    const wchar_t* authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    if (authServer[0])
        GcSetAuthServer(authServer);

    // The pending self-patch, the single instance and the archive, which
    // holds the preferences.
    MainConfigureFileServers();
    MainConfigurePhonePages();
    MainRegisterExpansions();
    s_downloadStarted = true;
    DownloadEnable(!ParamGetFlag(MAIN_PARAM_FLAG_NO_DOWNLOAD));
    if (!DownloadInitialize()) {
        EventStop();
        return;
    }

    // A replay reads the preferences too: its client runs the same code.
    PrefInitialize();
    const wchar_t* playback = ParamGetString(MAIN_PARAM_STRING_PLAY);
    if (playback[0]) {
        // The context ends when its recording does, and the program with it.
        EventContextCreatePlayback(MainClientCreate, playback);
        return;
    }
    if (ParamGetString(MAIN_PARAM_STRING_HOLD)[0]) {
        // No client would ever end the main loop.
        LogMsg(LOG_WARNING, "Start-up held: no client context is started");
        EventStop();
        return;
    }
    LOGIN_RECORD record;
    MainFillLoginRecord(&record);
    const wchar_t* recordFile = ParamGetString(MAIN_PARAM_STRING_RECORD);
    EventContextCreate(MainClientCreate, sizeof(record), &record, recordFile[0] ? recordFile : nullptr);
    // Handed on: the create handler's copy is the live one.
    SecureZeroMemory(&record, sizeof(record));
}

void MainStartup() { MainInitialize(); }

LogQueueReader* MainGetStartupLog() { return s_logQueue; }

void MainShutdown() {
    if (s_downloadStarted) {
        s_downloadStarted = false;
        DownloadShutdown();
    }
    if (s_logQueue) {
        LogQueueClose(s_logQueue);
        s_logQueue = nullptr;
    }
    LogFileClose();
    if (ParamGetFlag(PARAM_FLAG_MCE))
        OsLaunchMediaCenter();
    InInstallRunPending();
}

void MainResetForTest() { s_installedCopy = false; }
