// The download layer's start and end: the pending self-patch, the single
// instance, the data archive beside the program, the start-up flow under the
// splash (a new program file, the disc install, the start-up manifest), the
// self-patch itself and the disc install.
#include "base/rtl/err.h"
#include "base/os/win32/install/infolder.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osinstance.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/ospath.h"
#include "base/rtl/osstr.h"
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "net/file/fcarchive.h"
#include "net/file/fcsign.h"
#include "vx/const/constmanifest.h"
#include "vx/const/consttext.h"
#include "vx/download/dnapipriv.h"
#include "vx/download/dndisc.h"
#include "vx/download/dnflowwin.h"
#include "vx/download/download.h"
#include "vx/download/dntrack.h"
#include <windows.h>

namespace {

// A pause precedes every try but the first, so the sleeps of a failing open add up to 4.5 seconds.
constexpr unsigned OPEN_TRIES        = 10;
constexpr DWORD    OPEN_PAUSE_MS     = 500;
constexpr DWORD    FLOW_PAUSE_MS     = 10;
constexpr unsigned TEXT_DOWNLOAD_FAILED = 21;

// State shared by the functions below. The archive is opened by DownloadArchiveOpen and closed
// when the last reference is released; the two flags and the install folder belong to the start-up
// flow and its splash.
struct StartupState {
    HArchive archive    = nullptr;
    unsigned archiveRefs = 0;
    // True from the splash's creation until SplashClose; download tracking runs for the same span.
    bool     splash     = false;
    bool     install    = false;
    wchar_t  installFolder[MAX_PATH] = {};
    wchar_t  archivePath[MAX_PATH]   = {};  // a test's archive, else beside the program
    char     instanceName[64]        = {};  // a test's lock name, else the program's name
};

// Made on first use and never deleted, so it stays valid even for calls made while the process
// exits.
StartupState& T() {
    static StartupState* s_state = new StartupState;
    return *s_state;
}

// Looked up on every call, so a table set in between takes effect at once.
const DownloadFlowWindows& W() { return DownloadFlowWin(); }

// Logs first, because the table in force may have no error window.
void ShowError(unsigned text, const wchar_t* argument = nullptr) {
    LogMsg(1, "Download: %s", ConstTextEmbGet(text));
    if (W().error)
        W().error(text, argument);
}

void RepairProgress(unsigned done, unsigned total) {
    if (W().repairProgress)
        W().repairProgress(done, total);
}

// The path buffer must hold MAX_PATH characters. False when the program's folder cannot be found
// or the joined path cannot be made.
bool ArchivePath(wchar_t* path) {
    if (T().archivePath[0]) {
        StrCopy(path, T().archivePath, MAX_PATH);
        return true;
    }
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    StrPrintf(name, MAX_PATH, L"%s.dat", ProgramGetShortName());
    return PathGetProgramDir(dir, MAX_PATH) && PathCombine(path, dir, name, MAX_PATH);
}

void SplashClose() {
    StartupState& t = T();
    if (!t.splash)
        return;
    // Cleared before the window goes, so that a nested or repeated call returns at once. A later
    // SplashStep may open a new splash.
    t.splash = false;
    if (W().splashDestroy)
        W().splashDestroy();
    DownloadTrackEnd();
}

// False once the splash was closed (or there is none to wait on and the
// flow can only wait).
bool SplashStep(bool waiting) {
    StartupState& t = T();
    // With no splash to show, the flow may go on while it has work, but a flow that can only wait
    // has to end.
    if (!W().splashCreate || !W().splashUpdate)
        return !waiting;
    if (!t.splash) {
        t.splash = true;
        W().splashCreate(t.install, t.installFolder, MAX_PATH);
        DownloadTrackBegin(false, false);
    }
    FileCliProgress progress;
    EFileCliState   state = FileCliGetProgress(&progress);
    ASSERT_TEXT(state != (EFileCliState)-1, "state != (EFileCliState)-1");
    // A closed splash is torn down here, so the caller only has to leave the flow.
    if (!W().splashUpdate(state, progress)) {
        SplashClose();
        return false;
    }
    return true;
}

// A file can be made beside the program (the self-patch writes there).
bool CanWriteBesideProgram() {
    // Tries two file names beside the program and deletes the probe again. Only an access error on
    // the last try, met without administrator rights, counts as no; other failures still answer
    // yes.
    wchar_t self[MAX_PATH], side[MAX_PATH];
    PathGetProgramFile(self, MAX_PATH);
    unsigned error = 0;
    for (const wchar_t* ext : {L".tmp", L".000"}) {
        if (!PathSetExtension(side, self, ext, MAX_PATH))
            continue;
        if (HFile file = FileOpenPath(side, FILE_OPEN_WRITE, &error)) {
            HandleClose(file);
            FileDeletePath(side, nullptr);
            return true;
        }
    }
    return !(error == FILE_ERROR_ACCESS && !InInstallIsAdmin());
}

enum SelfPatch { PATCH_RUN, PATCH_REFUSED, PATCH_INSTALL_FAILED };

// Checks the downloaded program, then hands the same locked bytes to the installer or to the
// self-patch. PATCH_REFUSED means the check failed and the running program can carry on;
// PATCH_INSTALL_FAILED means the target path or the installation failed.
SelfPatch SelfPatchRun(uint32_t programFileId, unsigned patchFlag) {
    StartupState& t = T();
    const void*   data  = nullptr;
    uint32_t      bytes = 0;
    HFile         file  = nullptr;
    if (!DownloadProgramIsAuthentic(programFileId, &data, &bytes, &file)) {
        // Never written out, never run: the files go, so that the next
        // start fetches them again, and this program goes on.
        ArchiveDeleteFile(t.archive, programFileId);
        // The signature goes with its program, so both are fetched anew together.
        ArchiveDeleteFile(t.archive, FcSignCompanion(programFileId));
        ShowError(TEXT_DOWNLOAD_FAILED);
        return PATCH_REFUSED;
    }
    wchar_t target[MAX_PATH], name[MAX_PATH];
    StrPrintf(name, MAX_PATH, L"%s.exe", ProgramGetShortName());
    bool ok = PathCombine(target, t.installFolder, name, MAX_PATH);
    if (ok && t.install)
        ok = InInstallProgram(data, bytes, target, patchFlag != 0);
    else if (ok)
        OsPatchWriteAndRun(data, bytes, target, patchFlag != 0);
    // The lock lasts until the bytes have been used; the data must be unlocked before its file is
    // closed.
    FileUnlock(file, data);
    HandleClose(file);
    return ok ? PATCH_RUN : PATCH_INSTALL_FAILED;
}

// Passed to CopyProgress through the copy's untyped parameter. The series comes from the first
// readable disc, and bytesBefore sums the discs already finished.
struct DiscCopy {
    DownloadDiscInfo series;
    uint64_t         discBytes;
    uint64_t         bytesBefore;
};

// The disc window throttles and shows the share of the whole series.
bool CopyProgress(void* param, uint64_t done, uint64_t total) {
    DiscCopy* copy = (DiscCopy*)param;
    return !W().discProgress ||
           W().discProgress(done, total, copy->discBytes, copy->bytesBefore, copy->series.seriesBytes);
}

// A missing prompt counts as giving up; otherwise ArchiveInstall would retry the same disc
// endlessly with nobody to change it.
bool DiscPrompt(unsigned disc) { return W().discPrompt && W().discPrompt(disc); }

// Installs the archive from the discs named by the installation; false when
// the player gave up.
bool ArchiveInstall() {
    // Goes through the discs in order from 1. Each pass reads the description afresh; a wrong or
    // unreadable disc leads to the prompt and another pass with the same number, and only a
    // finished copy moves on to the next disc.
    StartupState& t = T();
    wchar_t       cdPath[MAX_PATH];
    InInstallGetCdPath(cdPath, MAX_PATH);
    // No disc path means there is nothing to copy, which counts as success.
    if (!cdPath[0])
        return true;
    if (W().discOpen)
        W().discOpen();
    DiscCopy copy = {};
    bool     known = false, canceled = false;
    for (unsigned n = 1; !canceled;) {
        wchar_t ini[MAX_PATH];
        // The description lies one folder above the archives.
        if (!PathCombine(ini, cdPath, L"..\\CDROM.ini", MAX_PATH)) {
            canceled = true;
            break;
        }
        HProfile         profile = ProfileCreate();
        DownloadDiscInfo info;
        // The contents of info count only when this is true, which is why the checks below test
        // readable first.
        bool readable = ProfileAddFile(profile, ini) && DownloadDiscRead(profile, &info);
        HandleClose(profile);
        // The first readable disc fixes the series, even if it is not disc 1. When disc 2 of 3 is
        // found first, its series is kept and the player is asked for disc 1; later discs must
        // then agree with it.
        if (readable && !known) {
            copy.series = info;
            known       = true;
        }
        // A disc of another series, or a description that does not add up, is a wrong disc.
        if (!readable || info.disc != n || info.chapter != copy.series.chapter ||
            info.discs != copy.series.discs || info.seriesBytes != copy.series.seriesBytes ||
            copy.bytesBefore >= copy.series.seriesBytes) {
            if (readable)
                LogMsg(1, "Disc %u of chapter %u found; disc %u wanted", info.disc, info.chapter, n);
            if (!DiscPrompt(n))
                canceled = true;
            continue;
        }
        wchar_t name[MAX_PATH], path[MAX_PATH];
        // The first disc's archive carries the plain program name, the later ones their number:
        // <name>.dat, <name>2.dat, <name>3.dat.
        if (n > 1)
            StrPrintf(name, MAX_PATH, L"%s%u.dat", ProgramGetShortName(), n);
        else
            StrPrintf(name, MAX_PATH, L"%s.dat", ProgramGetShortName());
        HArchive disc = PathCombine(path, cdPath, name, MAX_PATH) ? ArchiveOpen(path, FILE_OPEN_READ, nullptr, nullptr)
                                                                   : nullptr;
        // A matching description with an archive that will not open is treated like a wrong disc.
        if (!disc) {
            if (!DiscPrompt(n))
                canceled = true;
            continue;
        }
        TArray<ArchiveFileListEntry> list;
        ExeArchiveFile*              source = (ExeArchiveFile*)FileGetSource(disc);
        ExeArchiveGetFileList(source, &list);
        // Set before the copy starts, because CopyProgress reads it during the copy.
        copy.discBytes = info.discBytes;
        ExeArchiveCopyFiles(source, (ExeArchiveFile*)FileGetSource(t.archive), &list, CopyProgress, &copy, &canceled);
        // Closed before the cancel check, so that both ways out release the disc.
        HandleClose(disc);
        if (canceled)
            break;
        // The chapter is recorded only after the last disc, so an abandoned installation does not
        // change it.
        if (n >= copy.series.discs) {
            InInstallSetChapter(copy.series.chapter);
            break;
        }
        // Discs of 600, 600 and 300 bytes start at 0, 600 and 1200 of 1500. A start at or past the
        // series size makes the check above reject the disc.
        copy.bytesBefore += info.discBytes;
        ++n;
    }
    if (W().discClose)
        W().discClose();
    return !canceled;
}

// Steps of DownloadStartupRun. The usual way is INITIAL, ARCHIVE, MANIFEST; a new program file or
// an install goes through PROGRAM and PROGRAM_READY instead, and returns to ARCHIVE only when that
// program is refused. TERMINAL just keeps the splash up.
enum FlowStep { FLOW_INITIAL, FLOW_PROGRAM, FLOW_ARCHIVE, FLOW_MANIFEST, FLOW_PROGRAM_READY, FLOW_TERMINAL };

}  // namespace

// Runs the steps as a polling loop: each pass does a little work, updates the splash and sleeps.
// True means the program may continue its start; false means it should end, whether because a new
// program takes over, the player closed a window, or an image run is complete.
bool DownloadStartupRun(bool install, bool image, bool updateOrRepair, unsigned patchFlag) {
    StartupState& t = T();
    t.install       = install;
    if (install && !InInstallIsAdmin())
        return false;
    // Filled before the first SplashStep, which hands this buffer to the splash for the player to
    // change.
    InFolderGetDefault(MAX_PATH, t.installFolder);
    FlowStep step = FLOW_INITIAL;
    uint32_t programFileId = 0, programSeq = 0, manifestSeq = 0;
    for (;;) {
        switch (step) {
        case FLOW_INITIAL: {
            DownloadArchivePump();
            EFileCliState state = FileCliGetProgramFile(&programFileId);
            FileCliProgress progress;
            // If the progress has moved past connected since the first query, the state is asked
            // for again in the same pass. The comparisons rely on the numeric order of the states.
            if (state < FILECLI_STATE_READY && FileCliGetProgress(&progress) > FILECLI_STATE_CONNECTED)
                state = FileCliGetProgramFile(&programFileId);
            if (state == FILECLI_STATE_CONNECT_FAILURE) {
                step = FLOW_TERMINAL;
            } else if (state == FILECLI_STATE_READY) {
                bool differs = programFileId != ConstProgramFileId();
                // Found out before the download is requested, since the new program could not be
                // put in place.
                if (differs && !CanWriteBesideProgram())
                    return false;
                // An install needs the program file even when it equals the running one, because
                // it is written to the install folder.
                step = install || differs ? FLOW_PROGRAM : FLOW_ARCHIVE;
            }
            break;
        }
        case FLOW_PROGRAM: {
            // Zero stands for not yet requested; without the test every pass would send a new
            // request. The manifest step does the same.
            if (!programSeq)
                programSeq = FileCliRequestProgramFile();
            DownloadArchivePump();
            EFileCliState state = FileCliGetTaskState(programSeq);
            if (state == FILECLI_STATE_READY)
                step = FLOW_PROGRAM_READY;
            else if (state == FILECLI_STATE_CONNECT_FAILURE)
                step = FLOW_TERMINAL;
            break;
        }
        case FLOW_ARCHIVE:
            if (updateOrRepair || install) {
                // The splash makes way for the disc window; the SplashStep at the end of this pass
                // opens a new one.
                SplashClose();
                if (!ArchiveInstall())
                    return false;
            }
            step = FLOW_MANIFEST;
            break;
        case FLOW_MANIFEST: {
            if (!manifestSeq) {
                unsigned        count = 0;
                const uint32_t* ids   = ConstManifestGet(MANIFEST_BASE, &count);
                manifestSeq = FileCliRequestFiles(ids, count, image ? 2 | FILECLI_REQUEST_EVERY_FILE : 2);
            }
            DownloadArchivePump();
            EFileCliState state = FileCliGetTaskState(manifestSeq);
            if (state == FILECLI_STATE_READY) {
                // Shows the finished state once more. The result is ignored because all files are
                // there, so closing the splash now no longer matters.
                SplashStep(false);
                return !image;
            }
            if (state == FILECLI_STATE_CONNECT_FAILURE)
                step = FLOW_TERMINAL;
            break;
        }
        case FLOW_PROGRAM_READY:
            // While the splash does not allow the restart, the step stays the same and asks again
            // on the next pass.
            if (!W().splashMayRestart || W().splashMayRestart()) {
                SelfPatch result = SelfPatchRun(programFileId, patchFlag);
                // The refused file is gone from the archive by now, and the running program goes
                // on with its own data.
                if (result == PATCH_REFUSED) {
                    step = FLOW_ARCHIVE;
                    break;
                }
                // This process ends for the new program. Only a failed install stays, to show the
                // failure on the splash until it is closed.
                if (result == PATCH_RUN || !install)
                    return false;
                if (W().splashInstallFailed)
                    W().splashInstallFailed();
                step = FLOW_TERMINAL;
            }
            break;
        case FLOW_TERMINAL:
            break;
        }
        // Waiting is true only in the terminal step, so a table without a splash ends the flow
        // there and lets the other steps run on.
        if (!SplashStep(step == FLOW_TERMINAL)) {
            // The alert is gone once it is answered: leave the reason where a
            // player or a maintainer can still read it.
            if (step == FLOW_TERMINAL)
                LogMsg(1, "Start-up: no file server could be reached; the program stops");
            else
                LogMsg(1, "Start-up: the splash was closed before the update finished; the program stops");
            return false;
        }
        Sleep(FLOW_PAUSE_MS);
    }
}

// On true the caller owns the open file and its locked data, and must unlock before closing. On
// false nothing stays open and all three results are cleared.
bool DownloadProgramIsAuthentic(uint32_t programFileId, const void** data, uint32_t* bytes, HFile* file) {
    *data  = nullptr;
    *bytes = 0;
    *file  = nullptr;
    HArchive archive = T().archive;
    HFile    program = programFileId ? FileOpenStream(archive, programFileId, 0, FILE_OPEN_READ, nullptr) : nullptr;
    HFile    sign    = programFileId ? FileOpenStream(archive, FcSignCompanion(programFileId), 0, FILE_OPEN_READ, nullptr)
                                     : nullptr;
    // Never a build older than this one: a server cannot take the player back
    // to a release with faults since mended.
    FcSignResult result = FCSIGN_MALFORMED;
    // Both files are needed; if either is missing, the result keeps its initial failure value.
    if (program && sign) {
        uint32_t    signBytes = 0;
        const void* signData  = FileLock(sign, &signBytes);
        *data                 = FileLock(program, bytes);
        // The running program's build is passed as the lower bound, and the file id is checked
        // along with the contents.
        result = FcSignCheck(*data, *bytes, signData, signBytes, programFileId, ProgramGetBuild(), nullptr);
        FileUnlock(sign, signData);
        if (result != FCSIGN_OK) {
            FileUnlock(program, *data);
            *data  = nullptr;
            *bytes = 0;
        }
    }
    if (sign)
        HandleClose(sign);
    if (result != FCSIGN_OK) {
        LogMsg(0, "Program file %#x refused: %s", programFileId, !program ? "missing" : FcSignResultText(result));
        if (program)
            HandleClose(program);
        return false;
    }
    *file = program;
    return true;
}

// Every call adds a reference, also with open false, which takes only the reference. A second call
// finds the archive open and succeeds at once.
bool DownloadArchiveOpen(bool open) {
    StartupState& t = T();
    ++t.archiveRefs;
    if (t.archive || !open)
        return true;
    wchar_t path[MAX_PATH];
    if (!ArchivePath(path)) {
        ShowError(DOWNLOAD_TEXT_ARCHIVE_FAILED, L"");
        return false;
    }
    for (unsigned attempt = 0; attempt < OPEN_TRIES; ++attempt) {
        if (attempt)
            Sleep(OPEN_PAUSE_MS);
        unsigned error = 0;
        t.archive      = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress);
        if (t.archive) {
            // The file keeps the access list it inherits (no null DACL).
            ArchiveSetDefault(t.archive);
            return true;
        }
        LogMsg(1, L"Archive %s could not be opened (%u)", path, error);
        // Without administrator rights the first failure ends the attempt with no error window;
        // the retries and the message are for administrators.
        if (!attempt && !InInstallIsAdmin())
            return false;
    }
    ShowError(DOWNLOAD_TEXT_ARCHIVE_FAILED, path);
    return false;
}

void DownloadArchiveRelease() {
    StartupState& t = T();
    // A release without a reference is ignored; the test comes first so that the unsigned count
    // cannot wrap below zero.
    if (!t.archiveRefs || --t.archiveRefs)
        return;
    if (t.archive) {
        // The default archive is withdrawn before the handle closes, so it never names a closed
        // archive.
        ArchiveSetFlushMode(t.archive, true);
        ArchiveSetDefault(nullptr);
        HandleClose(t.archive);
        t.archive = nullptr;
    }
}

void DownloadArchiveSetFlush(unsigned mode) {
    if (HArchive archive = T().archive)
        ArchiveSetFlushMode(archive, mode != 0);
}

HArchive DownloadArchiveGet() { return T().archive; }

// The order matters: a pending self-patch is applied first, then the instance lock is taken, and
// only its holder opens the archive. False means this process should not go on.
bool DownloadInitialize() {
    ASSERT(PropIsDefault());
    if (!OsPatchApply())
        return false;
    bool timedOut = false;
    char name[64];
    if (T().instanceName[0])
        StrCopy(name, T().instanceName, sizeof(name));
    else
        OsStrWideToAnsi(name, ProgramGetName(), sizeof(name));
    // True here means the lock was not obtained. The player is told only after a time-out;
    // otherwise the process ends silently.
    if (SingleInstanceLock(name, &timedOut)) {
        if (timedOut)
            ShowError(DOWNLOAD_TEXT_ALREADY_RUNNING);
        return false;
    }
    return DownloadArchiveOpen(true);
}

// Runs after DownloadInitialize, whose archive it gives to the file client. With downloads
// disabled it succeeds without starting the client or the flow.
bool DownloadStartClient(bool install, bool image, bool updateOrRepair, unsigned patchFlag, unsigned fqdn) {
    ASSERT(!PropIsDefault());
    ASSERT(PropIsInteractive());
    if (!DownloadIsEnabled())
        return true;
    FileCliStart(T().archive, fqdn);
    DownloadApiStarted(true);
    return DownloadStartupRun(install, image, updateOrRepair, patchFlag);
}

void DownloadSplashClose() { SplashClose(); }

void DownloadShutdown() {
    ASSERT(PropIsDefault());
    // Undoes the start in reverse: the client was given the archive, so it is stopped before the
    // reference is released.
    SplashClose();
    FileCliStop();
    DownloadApiStarted(false);
    DownloadArchiveRelease();
}

// Null goes back to the file beside the program. The path is read when the archive is opened, so a
// later change does not move an open one.
void DownloadSetArchivePath(const wchar_t* path) { StrCopy(T().archivePath, path ? path : L"", MAX_PATH); }

// Must be set before DownloadInitialize, which takes the lock under this name; null restores the
// program's name.
void DownloadSetInstanceName(const char* name) { StrCopy(T().instanceName, name ? name : "", sizeof(T().instanceName)); }

// Forgets the splash without destroying its window. The archive, its references and the two
// overrides stay as they are.
void DownloadResetForTest() {
    DownloadApiReset();
    StartupState& t = T();
    t.splash = t.install = false;
}
