// The input-method layer through IMM32.  The client draws composition text,
// candidates and readings itself, so the IME's window messages become input
// records.  Everything an IME hands back (sizes, counts, offsets, positions)
// is bounded before use: an input method can never write outside our buffers.
#include "base/os/win32/osime.h"
#include "base/os/win32/osctf.h"
#include "base/os/win32/osguard.h"
#include "base/os/win32/osimeread.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/array.h"

#include <string.h>

namespace {

// Room for a string without its terminator. ReadString and ImeCopyCandidate stop at this count, so
// buffers that receive a terminated string need MAX_STRING + 1 units.
constexpr unsigned MAX_STRING = 255;             // composition, result and candidate strings
constexpr unsigned MAX_RUNS = 256;               // attribute runs of a composition
constexpr unsigned MAX_PAGE = 10;                // candidates shown on a page
// Ten candidates at their longest take 10 * 256 * 2 = 5120 bytes, and the header words add 32,
// which makes 5152. Raising MAX_PAGE or MAX_STRING means raising this too, because BuildCandidates
// writes the strings without checking the block's end.
constexpr size_t CANDIDATE_BLOCK_BYTES = 5152;   // 8 words + 10 strings of 256 units
constexpr DWORD MAX_CANDIDATE_LIST = 0x100000;   // larger candidate lists are refused
// Clauses arrive as a list of boundaries, so n runs need n + 1 entries.
constexpr DWORD MAX_CLAUSES = MAX_RUNS + 1;
constexpr unsigned MAX_READING = 255;            // units of a reading string

// A stretch of composition text with one display attribute. Positions are in units of the whole
// mirrored text, not of the composition, and end is exclusive. MakeCompositionBlock copies these
// bytes as they are, so the layout is part of the record's format.
struct Run {
    uint32_t start;
    uint32_t end;
    uint32_t attribute;
};
static_assert(sizeof(Run) == 12, "run layout");

// The edit control's text as the IME path sees it, with the range [start, end) that the next
// composition or result string replaces. ImeSetSelection stores positions unchecked, so code that
// indexes the text clamps them to its length first.
struct Composition {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t cursor = 0;
    uint32_t composing = 0;
    uint32_t korean = 0;
    uint32_t runCount = 0;
    // Holds at least the terminator once ImeInitialize has run. TextLength subtracts one from the
    // count and would wrap on an empty array.
    TArray<wchar_t> text{256};  // mirrored edit text, always terminated
    Run runs[MAX_RUNS];
};

// The state shared by everything here. It has no lock, and CurrentLayout asks for the calling
// thread's layout, so the calls belong on the thread that owns the window. Entries of imm may be
// null, because an export can be missing or the table cleared by FreeImm, and are tested before
// use.
struct ImeState {
    ImeImmTable imm = {};
    HMODULE immModule = nullptr;
    bool injected = false;
    ImeImmTable injectedTable = {};
    bool tsfStarted = false;    // CtfInitialize ran: CtfShutdown releases what it made
    bool tsfAvailable = false;  // the text services client could start
    bool tsfMode = false;       // it serves the current layout
    bool enabled = false;
    HWND window = nullptr;
    HIMC savedContext = nullptr;
    // Kept apart from savedContext because a window may have had no context, in which case null is
    // the value to give back.
    bool contextSaved = false;
    HIMC ownContext = nullptr;
    bool toolbarHidden = false;
    DWORD toolbarFlags = 0;
    HMODULE imeModule = nullptr;  // the current layout's IME file, for its reading functions
    UINT(WINAPI* getReadingString)(HIMC, UINT, LPWSTR, PINT, BOOL*, PUINT) = nullptr;
    BOOL(WINAPI* showReadingWindow)(HIMC, BOOL) = nullptr;
    HKL layout = nullptr;
    uint32_t lang = IME_LANG_NONE;
    uint32_t mode = 0;  // the last state record's mode word
    bool vertical = false;
    uint32_t word2 = 1;
    UINT codePage = 0;
    bool leadBytes[256] = {};
    bool candidatesOpen = false;
    Composition* comp = nullptr;
    // The idLayout to idType fields cache the result of ReadIdentity for one layout. A failed
    // identification is cached as well, so a layout that is not recognised does not reopen its
    // version resource on later queries.
    HKL idLayout = nullptr;
    bool idCached = false;
    bool idKnown = false;
    DWORD id = 0;
    DWORD idVersionLow = 0;
    DWORD idType = 0;
};

ImeState s_ime;

HKL CurrentLayout() {
    return s_ime.imm.getKeyboardLayout ? s_ime.imm.getKeyboardLayout(0) : GetKeyboardLayout(0);
}
bool KeyDown(int vKey) {
    return ((s_ime.imm.getKeyState ? s_ime.imm.getKeyState(vKey) : GetKeyState(vKey)) & 0x8000) != 0;
}
// The low 13 bits of the handle's high word. For 0xE0080404 the high word is 0xE008, which gives
// 8.
DWORD DeviceNumber(HKL layout) { return ((DWORD)(uintptr_t)layout >> 16) & 0x1FFF; }
bool IsImmIme(HKL layout) { return ((DWORD)(uintptr_t)layout & 0xF0000000) == 0xE0000000; }
// Text services serve Windows 6 and later of the NT family.
bool HasTextServices() {
    // A program without a compatibility manifest is told 6.2 on newer systems, which still passes
    // the test for 6.
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 6;
}

void* BlockAlloc(size_t bytes) { return MEM_ALLOC(bytes, MEM_FLAG_ZERO); }

// Context of the game window, released by the destructor.
struct Context {
    // The context is fetched anew for each use instead of being stored. himc stays null when the
    // function is missing or the window has no context, so callers test it before passing it on.
    // The release needs the same window as the fetch, hence the copy of the handle.
    HWND window;
    HIMC himc = nullptr;
    explicit Context(HWND w) : window(w) {
        if (s_ime.imm.getContext)
            himc = s_ime.imm.getContext(w);
    }
    ~Context() {
        if (himc && s_ime.imm.releaseContext)
            s_ime.imm.releaseContext(window, himc);
    }
};

// A missing export or a failed load leaves null in the slot, so an absent function is found by
// testing the table entry.
template <class F> void Bind(F* slot, const char* name) {
    *slot = s_ime.immModule ? (F)(void*)GetProcAddress(s_ime.immModule, name) : nullptr;
}

// Fills the function table once per load: with the module already loaded it returns early, so the
// text service and toolbar steps are not repeated. After FreeImm the next call loads and binds
// again, as SwitchPath relies on when a layout returns to IMM32.
void LoadImm(bool tsfAvailable) {
    if (s_ime.injected) {
        s_ime.imm = s_ime.injectedTable;
    } else if (!s_ime.immModule) {
        s_ime.immModule = LoadLibraryA("imm32.dll");
        ImeImmTable& t = s_ime.imm;
        Bind(&t.getContext, "ImmGetContext");
        Bind(&t.releaseContext, "ImmReleaseContext");
        Bind(&t.associateContext, "ImmAssociateContext");
        Bind(&t.createContext, "ImmCreateContext");
        Bind(&t.destroyContext, "ImmDestroyContext");
        Bind(&t.getConversionStatus, "ImmGetConversionStatus");
        Bind(&t.getOpenStatus, "ImmGetOpenStatus");
        Bind(&t.getCompositionStringW, "ImmGetCompositionStringW");
        Bind(&t.getCandidateListW, "ImmGetCandidateListW");
        Bind(&t.getImeFileNameA, "ImmGetIMEFileNameA");
        Bind(&t.getVirtualKey, "ImmGetVirtualKey");
        Bind(&t.lockImc, "ImmLockIMC");
        Bind(&t.unlockImc, "ImmUnlockIMC");
        Bind(&t.lockImcc, "ImmLockIMCC");
        Bind(&t.unlockImcc, "ImmUnlockIMCC");
        Bind(&t.getImccSize, "ImmGetIMCCSize");
        Bind(&t.notifyIme, "ImmNotifyIME");
        Bind(&t.disableTextFrameService, "ImmDisableTextFrameService");
        Bind(&t.restoreToolbarWnd, "CtfImmRestoreToolbarWnd");
        Bind(&t.hideToolbarWnd, "CtfImmHideToolbarWnd");
        // These are not imm32 exports. Null makes callers such as CurrentLayout, KeyDown and
        // ReadIdentity use the system functions directly, while an injected table can supply its
        // own.
        t.getKeyboardLayout = nullptr;
        t.getKeyState = nullptr;
        t.getFileVersionInfoSizeA = nullptr;
        t.getFileVersionInfoA = nullptr;
        t.verQueryValueA = nullptr;
    } else {
        return;
    }
    if (tsfAvailable)
        return;
    // An id of -1 applies to all threads of the process.
    if (s_ime.imm.disableTextFrameService)
        s_ime.imm.disableTextFrameService((DWORD)-1);
    if (s_ime.imm.hideToolbarWnd && s_ime.imm.restoreToolbarWnd) {
        // The returned flags must be kept, since restoring takes them back. With bit 0 clear the
        // hide is undone at once and toolbarHidden stays false, so the focus handlers and
        // ImeShutdown leave the toolbar alone.
        DWORD flags = s_ime.imm.hideToolbarWnd();
        if (flags & 1) {
            s_ime.toolbarHidden = true;
            s_ime.toolbarFlags = flags;
        } else {
            s_ime.imm.restoreToolbarWnd(flags);
        }
    }
}

// The two pointers lead into the IME's module, so they are cleared together with it. They may also
// come from an injected table, in which case there is no module to free.
void FreeReadingFunctions() {
    if (s_ime.imeModule)
        FreeLibrary(s_ime.imeModule);
    s_ime.imeModule = nullptr;
    s_ime.getReadingString = nullptr;
    s_ime.showReadingWindow = nullptr;
}

// The reading functions of the layout's IME file, when it exports them.
void LoadReadingFunctions(HKL layout) {
    // The previous layout's functions go first. Each early return below then leaves null pointers,
    // which ReadIdentity and GetPrivateReading take as an IME without a reading function.
    FreeReadingFunctions();
    if (s_ime.injected) {
        s_ime.getReadingString = s_ime.injectedTable.getReadingString;
        s_ime.showReadingWindow = s_ime.injectedTable.showReadingWindow;
        return;
    }
    char name[MAX_PATH] = {};
    if (!IsImmIme(layout) || !s_ime.imm.getImeFileNameA || !s_ime.imm.getImeFileNameA(layout, name, MAX_PATH - 1))
        return;
    name[MAX_PATH - 1] = 0;
    // IME files live in the system folder: a bare name must not load a file
    // that happens to lie beside the program, and a path is not a file name.
    if (strpbrk(name, "\\/:"))
        return;
    // Sized for the worst case: a folder of at most 259 characters, one separator, and a name of
    // at most 259 characters with its terminator make 520, which is 2 * MAX_PATH.
    char path[2 * MAX_PATH];
    const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
    if (!folder || folder >= MAX_PATH)
        return;
    path[folder] = '\\';
    strcpy(path + folder + 1, name);
    s_ime.imeModule = LoadLibraryA(path);
    if (!s_ime.imeModule)
        return;
    s_ime.getReadingString = (UINT(WINAPI*)(HIMC, UINT, LPWSTR, PINT, BOOL*, PUINT))(void*)GetProcAddress(
        s_ime.imeModule, "GetReadingString");
    s_ime.showReadingWindow =
        (BOOL(WINAPI*)(HIMC, BOOL))(void*)GetProcAddress(s_ime.imeModule, "ShowReadingWindow");
}

void FreeImm() {
    FreeReadingFunctions();
    if (s_ime.immModule)
        FreeLibrary(s_ime.immModule);
    s_ime.immModule = nullptr;
    s_ime.imm = {};
}

// Chinese IME identification -----------------------------------------------

struct TypeName {
    const char* name;
    DWORD type;
};
const TypeName TYPE_NAMES[] = {
    {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33}, {"unispim.ime", 34}, {"unispim5.ime", 34},
};
const char* const PRIVATE_READING_FILES[] = {
    "TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME",
};
const DWORD CHT_VERSIONS[] = {0x0402, 0x0403, 0x0404, 0x0500, 0x0501, 0x0502, 0x0600};
const DWORD CHS_VERSIONS[] = {0x0401, 0x0402, 0x0503, 0x0600};

// Identifies a Chinese IME by file name and file version. The type is set before the first failure
// return, so it is usable even when the result is false; Mode, BuildCandidates and IsChsImeChar
// depend on that. The answer also depends on getReadingString, so LoadReadingFunctions must have
// run for this layout beforehand.
bool ReadIdentity(HKL layout, DWORD* id, DWORD* versionLow, DWORD* type) {
    *type = DeviceNumber(layout);
    const LANGID language = LOWORD((uintptr_t)layout);
    if (language != 0x0404 && language != 0x0804)
        return false;
    char name[MAX_PATH] = {};
    if (!s_ime.imm.getImeFileNameA || !s_ime.imm.getImeFileNameA(layout, name, sizeof(name) - 1))
        return false;
    name[sizeof(name) - 1] = 0;
    // Device numbers up to 5 already serve as types. Larger ones are replaced by the table's
    // number when the file name matches, and otherwise stay as they are.
    if (*type > 5) {
        for (const TypeName& entry : TYPE_NAMES)
            if (!_strnicmp(name, entry.name, 5)) {
                *type = entry.type;
                break;
            }
    }
    // Without the IME's own reading function only IMEs whose private
    // reading data we understand count as known.
    const bool readingFunction = s_ime.getReadingString != nullptr;
    bool listed = readingFunction;
    for (const char* file : PRIVATE_READING_FILES)
        listed = listed || !_stricmp(name, file);
    if (!listed)
        return false;
    const ImeImmTable& t = s_ime.imm;
    DWORD ignored = 0;
    DWORD size = (t.getFileVersionInfoSizeA ? t.getFileVersionInfoSizeA : GetFileVersionInfoSizeA)(name, &ignored);
    // The version resource is read into a fixed stack buffer of 8192 bytes, so a larger one counts
    // as unidentified.
    if (!size || size > 8192)
        return false;
    BYTE data[8192];
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!(t.getFileVersionInfoA ? t.getFileVersionInfoA : GetFileVersionInfoA)(name, 0, size, data) ||
        !(t.verQueryValueA ? t.verQueryValueA : VerQueryValueA)(data, "\\", (void**)&info, &infoSize) || !info ||
        infoSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each part is cut to eight bits so that it fits its byte of the id. File version 5.1 of a
    // Traditional Chinese IME gives version 0x0501 and id 0x05010404, the form that
    // ImeFilterMessage and ImeReadingHorizontal compare with.
    const DWORD major = HIWORD(info->dwFileVersionMS) & 0xFF, minor = LOWORD(info->dwFileVersionMS) & 0xFF;
    const DWORD version = (major << 8) | minor;
    bool accepted = false;
    if (language == 0x0404)
        for (DWORD v : CHT_VERSIONS)
            accepted = accepted || v == version;
    else
        for (DWORD v : CHS_VERSIONS)
            accepted = accepted || v == version;
    // The version lists matter just for IMEs read through their private data, whose layout depends
    // on the version. With a reading function of its own, an IME is accepted in any version.
    if (!accepted && !readingFunction)
        return false;
    *id = (major << 24) | (minor << 16) | language;
    *versionLow = LOWORD(info->dwFileVersionLS);
    return true;
}

// The identity of the current layout, computed on first use after SetLayout. Any of the outputs
// may be null. For an unknown IME the id and version are zero but the type still holds what
// ReadIdentity found, so a false result does not make the type invalid.
bool ImeGetId(DWORD* id, DWORD* versionLow, DWORD* type) {
    HKL layout = s_ime.layout;
    if (!s_ime.idCached || s_ime.idLayout != layout) {
        s_ime.idKnown = ReadIdentity(layout, &s_ime.id, &s_ime.idVersionLow, &s_ime.idType);
        if (!s_ime.idKnown)
            s_ime.id = s_ime.idVersionLow = 0;
        s_ime.idLayout = layout;
        s_ime.idCached = true;
    }
    if (id)
        *id = s_ime.id;
    if (versionLow)
        *versionLow = s_ime.idVersionLow;
    if (type)
        *type = s_ime.idType;
    return s_ime.idKnown;
}

// Language and mode --------------------------------------------------------

void SetLayout(HKL layout) {
    // The layout alone is not enough to skip the work: until something has called ImeGetId for it,
    // idCached is false and the settings are derived again, with the same result.
    if (layout == s_ime.layout && s_ime.idCached)
        return;
    s_ime.layout = layout;
    // Must come before the switch, because the Simplified Chinese case calls ImeGetId, which would
    // otherwise be free to answer from the old cache. For the same reason s_ime.layout is already
    // set.
    s_ime.idCached = false;
    s_ime.word2 = 1;
    const LANGID language = LOWORD((uintptr_t)layout);
    s_ime.lang = ImeGetLanguage(language);
    switch (s_ime.lang) {
    case IME_LANG_CHT:
        s_ime.vertical = true;
        s_ime.word2 = DeviceNumber(layout) != 6;
        break;
    case IME_LANG_CHS: s_ime.vertical = !ImeGetId(nullptr, nullptr, nullptr); break;
    case IME_LANG_JPN: s_ime.vertical = true; break;
    case IME_LANG_KOR: s_ime.vertical = false; break;
    default: break;
    }
    char buffer[8] = {};
    UINT codePage = 0;
    if (GetLocaleInfoA(MAKELCID(language, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof(buffer)))
        codePage = (UINT)atoi(buffer);
    // The lead byte table takes 256 system calls to build, so it is rebuilt just when the code
    // page changes. ReadPrivateData hands both to the parser, and they must describe the same
    // page.
    if (codePage != s_ime.codePage) {
        s_ime.codePage = codePage;
        for (unsigned i = 0; i < 256; ++i)
            s_ime.leadBytes[i] = IsDBCSLeadByteEx(codePage, (BYTE)i) != 0;
    }
}

// The mode word of a state record: 0 when the IME is closed or, for Korean and Chinese, not in
// native input; otherwise 1 with a submode in the high half. An open Traditional Chinese IME with
// device number 8 in native input gives 1 + (8 << 16) = 0x00080001. Japanese skips the native
// test, so being open is enough.
uint32_t Mode(HWND window) {
    Context context(window);
    if (!context.himc || !s_ime.imm.getOpenStatus || !s_ime.imm.getOpenStatus(context.himc))
        return 0;
    DWORD conversion = 0, sentence = 0;
    if (s_ime.imm.getConversionStatus)
        s_ime.imm.getConversionStatus(context.himc, &conversion, &sentence);
    if ((s_ime.lang == IME_LANG_KOR || s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS) &&
        !(conversion & IME_CMODE_NATIVE))
        return 0;
    uint32_t submode = 0;
    if (s_ime.lang == IME_LANG_CHT) {
        const DWORD device = DeviceNumber(s_ime.layout);
        // Devices 1 to 9 are their own submode, 31 and 32 become 10 and 11, and the rest have
        // submode 0.
        submode = device >= 1 && device <= 9 ? device : device == 31 ? 10 : device == 32 ? 11 : 0;
    } else if (s_ime.lang == IME_LANG_CHS) {
        DWORD type = 0;
        // The result is ignored on purpose: the type is filled for unknown IMEs too, and several
        // of the types below belong to those.
        ImeGetId(nullptr, nullptr, &type);
        switch (type) {
        case 1: case 2: case 3: case 4: case 5: submode = type; break;
        case 14: submode = 6; break;
        case 16: submode = 4; break;
        case 33: submode = 7; break;
        case 34: submode = 8; break;
        default: break;
        }
    }
    return 1 + (submode << 16);
}

void StateRecord(HWND window, OsInput* record) {
    record->kind = OS_INPUT_IME_STATE;
    record->x = 0;
    record->value = Mode(window);
    record->flag = s_ime.lang;
    // ImeGetConversionMode answers from this copy, so it reports the mode as of the last record
    // and not what the IME says at the moment.
    s_ime.mode = record->value;
}

// Composition ---------------------------------------------------------------

unsigned TextLength() { return s_ime.comp->text.Count() - 1; }

// Replaces [start, end) of the mirrored text (both clamped to it).
void ReplaceRange(const wchar_t* units, unsigned count) {
    // Afterwards [start, end) covers the inserted units, so the next update of the same
    // composition overwrites this one. With text "abcd" and range [1, 3), inserting "XYZ" gives
    // "aXYZd" and range [1, 4).
    Composition& c = *s_ime.comp;
    const unsigned length = TextLength();
    unsigned start = c.start < length ? c.start : length;
    unsigned end = c.end < length ? c.end : length;
    // The selection may have been set backwards. It then counts as an insertion point at start,
    // which also keeps length - end below from reaching back over text already copied.
    if (end < start)
        end = start;
    TArray<wchar_t> text(256);
    text.AddRange(c.text.Ptr(), start);
    text.AddRange(units, count);
    // The extra unit carries the terminator over from the old text, which keeps the mirror
    // terminated without a separate step.
    text.AddRange(c.text.Ptr() + end, length - end + 1);
    c.text = std::move(text);
    c.start = start;
    c.end = start + count;
}

// A composition string of at most MAX_STRING units (bytes as the IME says,
// bounded by our buffer).
unsigned ReadString(HIMC himc, DWORD index, wchar_t* units) {
    // The return value is a byte count, or negative on an error. The string comes back without a
    // terminator, so callers must use the count: 6 bytes are 3 units, and a claim of 600 bytes is
    // cut from 300 units to 255.
    LONG bytes = s_ime.imm.getCompositionStringW(himc, index, units, MAX_STRING * sizeof(wchar_t));
    if (bytes <= 0)
        return 0;
    unsigned count = (unsigned)bytes / sizeof(wchar_t);
    return count < MAX_STRING ? count : MAX_STRING;
}

// Builds attribute runs from clause boundaries, taking a run's attribute from its first unit. With
// c.start at 10, length 5 and clauses {0, 2, 5}, the runs are [10, 12) and [12, 15).
// ProcessComposition calls it after ReplaceRange, so c.start is already the clamped start of the
// new text.
void GetClauses(HIMC himc, unsigned length) {
    BYTE attributes[256] = {};
    LONG attributeBytes = s_ime.imm.getCompositionStringW(himc, GCS_COMPATTR, attributes, sizeof(attributes));
    if (attributeBytes < 0)
        attributeBytes = 0;
    if (attributeBytes > (LONG)sizeof(attributes))
        attributeBytes = sizeof(attributes);
    DWORD clauses[MAX_CLAUSES] = {};
    LONG clauseBytes = s_ime.imm.getCompositionStringW(himc, GCS_COMPCLAUSE, clauses, sizeof(clauses));
    if (clauseBytes <= 0)
        return;
    unsigned count = (unsigned)clauseBytes / sizeof(DWORD);
    if (count > MAX_CLAUSES)
        count = MAX_CLAUSES;
    Composition& c = *s_ime.comp;
    c.runCount = 0;
    for (unsigned i = 0; i + 1 < count && c.runCount < MAX_RUNS; ++i) {
        // The boundary at the end of the text closes the last run and opens none, so the loop
        // stops there and ignores whatever the IME left after it.
        const DWORD from = clauses[i], to = clauses[i + 1];
        if (from == length)
            break;
        // Positions outside the composition or past the attribute bytes are ignored.
        if (from >= to || to > length || from >= (DWORD)attributeBytes)
            continue;
        const BYTE attribute = attributes[from];
        // Attribute values above 5 are folded into 6, so a record carries no value beyond 6
        // whatever the IME reports.
        c.runs[c.runCount++] = {c.start + from, c.start + to, attribute <= 5 ? attribute : 6u};
    }
}

// Applies a composition message to the mirror; the record is made later by ImeTranslateMessage
// from the mirror's state. One message can carry both a finished string and the start of the next
// composition, so the result is handled first.
void ProcessComposition(HWND window, LPARAM lParam) {
    if (!s_ime.comp || !s_ime.imm.getCompositionStringW)
        return;
    Context context(window);
    if (!context.himc)
        return;
    Composition& c = *s_ime.comp;
    wchar_t units[MAX_STRING + 1];
    if (lParam & GCS_RESULTSTR) {
        const unsigned count = ReadString(context.himc, GCS_RESULTSTR, units);
        ReplaceRange(units, count);
        // The finished text leaves the range and an empty range remains behind it, where a
        // following composition is inserted. If [2, 5) was composing and the result is "AB", the
        // text takes [2, 4) and the range becomes [4, 4); a new "x" then occupies [4, 5).
        c.start = c.end;
        c.cursor = c.end;
        c.composing = 0;
        c.runCount = 0;
    }
    if (!(lParam & GCS_COMPSTR))
        return;
    const unsigned count = ReadString(context.himc, GCS_COMPSTR, units);
    if (s_ime.lang == IME_LANG_CHT && !ImeGetId(nullptr, nullptr, nullptr)) {
        // An unknown Traditional Chinese IME composes in its reading.
        uint32_t* block = (uint32_t*)BlockAlloc(16 + 4 * (size_t)count);
        block[0] = 1;
        block[1] = count;
        block[2] = (uint32_t)-1;
        block[3] = 4 * count;
        wchar_t* slots = (wchar_t*)(block + 4);
        // A unit fills the lower half of its four-byte slot. The upper half stays zero because
        // BlockAlloc clears the block.
        for (unsigned i = 0; i < count; ++i)
            slots[2 * i] = units[i];
        OsMsg msg = {window, OS_MSG_IME_READING, 0, 0, block};
        OsInputQueueRecord(&msg);
        return;
    }
    ReplaceRange(units, count);
    // The cursor position is the return value itself, so no buffer is passed. It counts from the
    // start of the composition and is bounded by the text read above before c.start is added.
    LONG cursor = s_ime.imm.getCompositionStringW(context.himc, GCS_CURSORPOS, nullptr, 0);
    if (cursor < 0)
        cursor = 0;
    if ((unsigned)cursor > count)
        cursor = (LONG)count;
    c.cursor = c.start + (uint32_t)cursor;
    c.korean = s_ime.lang == IME_LANG_KOR;
    c.composing = 1;
    if (s_ime.lang == IME_LANG_JPN)
        GetClauses(context.himc, count);
}

// Packs the mirror into one block: eight words, the text with its terminator, then the runs. "abc"
// with one run takes 32 + 8 + 12 = 52 bytes. The block is a snapshot, so later changes to the
// mirror do not reach a record already made.
void* MakeCompositionBlock() {
    const Composition& c = *s_ime.comp;
    const size_t textBytes = (size_t)c.text.Count() * sizeof(wchar_t);
    const size_t runBytes = (size_t)c.runCount * sizeof(Run);
    uint32_t* block = (uint32_t*)BlockAlloc(32 + textBytes + runBytes);
    const uint32_t length = TextLength();
    block[0] = c.start < length ? c.start : length;
    block[1] = c.end < length ? c.end : length;
    block[2] = c.cursor < length ? c.cursor : length;
    block[3] = c.composing;
    block[4] = c.korean;
    block[5] = c.runCount;
    block[6] = (uint32_t)textBytes;
    block[7] = (uint32_t)runBytes;
    memcpy(block + 8, c.text.Ptr(), textBytes);
    // The runs follow the text without padding, so with an odd number of units they do not begin
    // on a four-byte boundary. They are copied bytewise here, and their place is found by adding
    // block[6] to the header size.
    memcpy((char*)(block + 8) + textBytes, c.runs, runBytes);
    return block;
}

// Candidates ----------------------------------------------------------------

// Length of candidate i of a list of `size` bytes, whose offsets are checked.
const wchar_t* Candidate(const CANDIDATELIST* list, DWORD size, DWORD i, unsigned* length) {
    *length = 0;
    const DWORD offset = list->dwOffset[i];
    if (offset < sizeof(CANDIDATELIST) || offset >= size)
        return nullptr;
    const wchar_t* text = (const wchar_t*)((const char*)list + offset);
    const unsigned limit = (size - offset) / sizeof(wchar_t);
    // The search for the terminator ends at the last whole unit of the list, so an unterminated
    // string is cut there instead of being read past the allocation.
    while (*length < limit && text[*length])
        ++*length;
    return text;
}

void* BuildCandidates(HWND window) {
    if (!s_ime.imm.getCandidateListW)
        return nullptr;
    Context context(window);
    if (!context.himc)
        return nullptr;
    // The first call asks for the size, the second fills the list. The IME may answer differently
    // the second time, so got, not size, is the bound for everything read afterwards.
    DWORD size = s_ime.imm.getCandidateListW(context.himc, 0, nullptr, 0);
    if (size < sizeof(CANDIDATELIST) || size > MAX_CANDIDATE_LIST)
        return nullptr;
    // The size comes from the IME and may be as much as a megabyte, so failure is allowed here and
    // means no candidates.
    CANDIDATELIST* list = (CANDIDATELIST*)MEM_ALLOC(size, MEM_FLAG_ZERO | MEM_FLAG_MAY_FAIL);
    if (!list)
        return nullptr;
    DWORD got = s_ime.imm.getCandidateListW(context.himc, 0, list, size);
    if (got < sizeof(CANDIDATELIST) || got > size)
        got = 0;
    // The offset table must lie inside what the IME filled in.
    const size_t tableEnd = offsetof(CANDIDATELIST, dwOffset) + (size_t)list->dwCount * sizeof(DWORD);
    if (!got || list->dwCount == 0 || list->dwCount > (got - offsetof(CANDIDATELIST, dwOffset)) / sizeof(DWORD) ||
        tableEnd > got) {
        MemFree(list);
        return nullptr;
    }
    const DWORD count = list->dwCount;
    // A selection outside the list moves to the last candidate, so the page search below has a
    // valid target. The count is at least 1 here.
    const DWORD selection = list->dwSelection < count ? list->dwSelection : count - 1;
    DWORD type = 0;
    const bool known = ImeGetId(nullptr, nullptr, &type);
    DWORD first = 0, pageSize = 0;
    // This IME type pages by text width, so the page start has to be found by laying out the pages
    // from the first candidate on, up to the one that holds the selection.
    if (s_ime.lang == IME_LANG_CHS && (known || type == 4)) {
        // Pages hold candidates while their text fits 9 characters.
        unsigned total = 0;
        for (DWORD i = 0; i < count; ++i) {
            unsigned length = 0;
            Candidate(list, got, i, &length);
            // With lengths 3, 4, 3 and selection 2, candidates 0 and 1 total 7 and the third would
            // make 10, so a new page starts at 2. Had the selection been 0 or 1, the loop would
            // stop there with the page [0, 2). The test i > first lets a candidate longer than 9
            // units have a page to itself.
            if (total + length > 9 && i > first) {
                if (i > selection)
                    break;
                first = i;
                total = 0;
            }
            total += length;
            pageSize = i - first + 1;
        }
    } else {
        pageSize = list->dwPageSize ? list->dwPageSize : MAX_PAGE;
        if (pageSize > MAX_PAGE)
            pageSize = MAX_PAGE;
        first = list->dwPageStart < count ? list->dwPageStart : count - 1;
        // When the selection is not the page's first entry, the start is derived from it:
        // selection 23 with pages of 9 gives 23 - 5 = 18.
        if (s_ime.lang == IME_LANG_JPN && selection != first)
            first = selection - selection % pageSize;
    }
    // The width rule does not limit the number of empty candidates on a page, so the count is
    // bounded again before the strings go into the fixed block.
    if (pageSize > MAX_PAGE)
        pageSize = MAX_PAGE;
    // The last page may be short: 20 candidates with first at 18 leave 2. Since first is below
    // count, the difference is at least 1.
    if (pageSize > count - first)
        pageSize = count - first;

    uint32_t* block = (uint32_t*)BlockAlloc(CANDIDATE_BLOCK_BYTES);
    block[0] = s_ime.vertical;
    block[1] = count;
    block[2] = s_ime.word2;
    // Korean and unidentified Chinese IMEs get -1, meaning no candidate is marked, whatever
    // selection the IME reported.
    block[3] = s_ime.lang == IME_LANG_KOR || ((s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS) && !known)
                   ? (uint32_t)-1
                   : selection;
    block[4] = first;
    block[5] = pageSize;
    block[6] = pageSize;
    wchar_t* out = (wchar_t*)(block + 8);
    unsigned written = 0;
    for (DWORD i = first; i < first + pageSize; ++i) {
        unsigned length = 0;
        const wchar_t* text = Candidate(list, got, i, &length);
        // Strings follow one another with their terminators and no index, so a reader walks them
        // in order. written includes the terminators.
        written += ImeCopyCandidate(out + written, text, length);
    }
    block[7] = written * sizeof(wchar_t);
    MemFree(list);
    return block;
}

// Simplified Chinese IMEs send some characters that are not typed text.
bool IsChsImeChar(HWND window, wchar_t character) {
    if (!IsImmIme(s_ime.layout))
        return false;
    DWORD type = 0;
    // An identified IME needs none of the tests below. For the others the call still fills type,
    // which decides the rest.
    if (ImeGetId(nullptr, nullptr, &type))
        return false;
    if (type == 33 || type == 34 || KeyDown(VK_SHIFT))
        return false;
    // The characters '*' to '/' and the keypad codes VK_MULTIPLY to VK_DIVIDE run in the same
    // order, so the difference maps one to the other: '+' is one past '*' and gives VK_ADD.
    const bool keypadOperator =
        character >= '*' && character <= '/' && KeyDown(VK_MULTIPLY + (character - '*'));
    if (type == 4 || type == 5) {
        if (keypadOperator)
            return false;
        // The low bit of the key state is the toggle, so this asks whether Caps Lock is on, not
        // whether it is held. KeyDown tests the high bit and cannot answer that.
        if (type == 4 && (((s_ime.imm.getKeyState ? s_ime.imm.getKeyState(VK_CAPITAL) : GetKeyState(VK_CAPITAL)) & 1)))
            return true;
        if (type == 5 && character >= '0' && character <= '9' && KeyDown(VK_NUMPAD0 + (character - '0')))
            return false;
    }
    Context context(window);
    if (!context.himc || !s_ime.imm.getOpenStatus || !s_ime.imm.getOpenStatus(context.himc))
        return false;
    DWORD conversion = 0, sentence = 0;
    if (s_ime.imm.getConversionStatus)
        s_ime.imm.getConversionStatus(context.himc, &conversion, &sentence);
    return conversion != (IME_CMODE_SYMBOL | IME_CMODE_NOCONVERSION);
}

// Keys whose IME processing the game does not want (Ctrl, Shift, key).
struct BlockedKey {
    bool ctrl;
    bool shift;
    UINT vKey;
};
const BlockedKey BLOCKED_KEYS[] = {
    {true, false, 0x08}, {true, false, 0x38}, {true, false, 0x59}, {true, false, 0x20}, {true, false, 0x2E},
    {true, false, 0x76}, {true, false, 0x78}, {true, false, 0x79}, {true, false, 0x7A}, {true, false, 0x7B},
    {false, false, 0x5D}, {false, false, 0x71}, {false, false, 0x72}, {false, false, 0x73}, {false, false, 0x74},
    {false, true, 0x75}, {false, true, 0x76}, {false, true, 0x77}, {true, true, 0x79},
};

bool IsBlockedKey(const MSG& message) {
    // A key the IME has claimed arrives as VK_PROCESSKEY, and the real key must be asked for. This
    // happens in ImeGetMessage, before the message is translated, because the key is lost once
    // translation has taken place.
    if ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) || message.wParam != VK_PROCESSKEY ||
        !s_ime.imm.getVirtualKey)
        return false;
    const UINT vKey = s_ime.imm.getVirtualKey(message.hwnd);
    const bool ctrl = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT);
    for (const BlockedKey& key : BLOCKED_KEYS)
        if (key.ctrl == ctrl && key.shift == shift && key.vKey == vKey)
            return true;
    return false;
}

// Requests go to our own context, not to whichever one the window has at the moment. Without that
// context or the function they have no effect and report nothing.
void Notify(DWORD action, DWORD index, DWORD value) {
    if (s_ime.ownContext && s_ime.imm.notifyIme)
        s_ime.imm.notifyIme(s_ime.ownContext, action, index, value);
}

#if defined(__i386__)
bool IsWin95Family() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// The reader handed to the private data parser. Addresses found in an IME's data may be stale, so
// they are read through OsSafeRead, which answers false and zeroes the output instead of faulting.
bool ReadImeMemory(uint32_t address, void* out, size_t bytes, void*) {
    return OsSafeRead(out, (const void*)(uintptr_t)address, bytes);
}
#endif

// The reading in the input context's private data.  Only 32-bit IMEs lay it
// out as read here: a 64-bit program has no reading this way.
void ReadPrivateData(HIMC himc, ImeReading* reading) {
#if defined(__i386__)
    const ImeImmTable& imm = s_ime.imm;
    // All five functions are needed, so none is called unless the locks can also be undone. On
    // this and the later early return the reading keeps the caller's values: length 0 and no error
    // position.
    if (!imm.lockImc || !imm.unlockImc || !imm.lockImcc || !imm.unlockImcc || !imm.getImccSize)
        return;
    ImeInputContext* context = (ImeInputContext*)imm.lockImc(himc);
    if (!context)
        return;
    HIMCC privateData = context->privateData;
    if (const void* data = privateData ? imm.lockImcc(privateData) : nullptr) {
        DWORD id = 0, versionLow = 0;
        ImeGetId(&id, &versionLow, nullptr);
        const ImeReadingSource source = {id, versionLow, IsWin95Family(), s_ime.codePage, s_ime.leadBytes,
                                         ReadImeMemory, nullptr};
        ImeParsePrivateReading(source, data, imm.getImccSize(privateData), reading);
        // The private data must stay locked until the parser is done with it, and the locks are
        // undone in reverse order.
        imm.unlockImcc(privateData);
    }
    imm.unlockImc(himc);
#else
    (void)himc;
    (void)reading;
#endif
}

// The reading of a known Chinese IME: through its own reading function when
// it has one, else from its private data.  Lengths and error positions the
// IME reports are bounded by the reading buffer.
void* GetPrivateReading(HWND window) {
    Context context(window);
    if (!context.himc)
        return nullptr;
    ImeReading reading = {};
    reading.error = -1;
    bool horizontal = true;
    if (s_ime.getReadingString) {
        INT error = -1;
        BOOL vertical = FALSE;
        UINT maxLength = 0;
        // The call with size 0 asks for the length, which is bounded before it is passed back as
        // the size of our buffer. The second call may copy less than it announced, so the smaller
        // count is kept.
        UINT length = s_ime.getReadingString(context.himc, 0, nullptr, &error, &vertical, &maxLength);
        if (length > MAX_READING)
            length = MAX_READING;
        if (length) {
            const UINT copied =
                s_ime.getReadingString(context.himc, length, reading.text, &error, &vertical, &maxLength);
            length = copied < length ? copied : length;
        }
        reading.length = length;
        // A position at or past the end of the copied text is treated as no error.
        reading.error = error >= 0 && (UINT)error < length ? error : -1;
        horizontal = !vertical;
    } else {
        DWORD id = 0;
        ImeGetId(&id, nullptr, nullptr);
        ReadPrivateData(context.himc, &reading);
        horizontal = ImeReadingHorizontal(s_ime.layout, id, HKEY_CURRENT_USER);
    }
    const unsigned length = reading.length <= MAX_READING ? reading.length : MAX_READING;
    uint32_t* block = (uint32_t*)BlockAlloc(16 + 4 * (size_t)length);
    block[0] = horizontal;
    block[1] = length;
    block[2] = reading.error >= 0 && (unsigned)reading.error < length ? (uint32_t)reading.error : (uint32_t)-1;
    block[3] = 4 * length;
    wchar_t* slots = (wchar_t*)(block + 4);
    for (unsigned i = 0; i < length; ++i)
        slots[2 * i] = reading.text[i];
    return block;
}

// Gives the window its saved context back and destroys our own.
void ReleaseContexts(HWND window) {
    // The window gets its old context back before ours is destroyed, so it is not left holding a
    // dead handle. Both steps use the function table, so this must run before FreeImm.
    if (s_ime.contextSaved && s_ime.imm.associateContext)
        s_ime.imm.associateContext(window, s_ime.savedContext);
    s_ime.contextSaved = false;
    s_ime.savedContext = nullptr;
    if (s_ime.ownContext && s_ime.imm.destroyContext)
        s_ime.imm.destroyContext(s_ime.ownContext);
    s_ime.ownContext = nullptr;
}

// A layout switch while text services are available: a text service's layout
// (below 0xE0000000) hands the window to TSF and ends here (true); an IMM32
// IME's takes it back for IMM32 and its record follows (false).
bool SwitchPath(HKL layout) {
    HWND window = s_ime.window;
    if ((DWORD)(uintptr_t)layout < 0xE0000000) {
        if (!s_ime.tsfMode) {
            // Done on the change to text services only; a switch between two of their layouts just
            // sets the focus again. The contexts go back before FreeImm clears the functions that
            // ReleaseContexts needs.
            ReleaseContexts(window);
            FreeImm();
            s_ime.tsfMode = true;
        }
        if (s_ime.enabled)
            CtfFocusDocument();
        else
            CtfFocusEmpty();
        return true;
    }
    s_ime.tsfMode = false;
    LoadImm(true);
    if (!s_ime.contextSaved && s_ime.imm.associateContext) {
        // Associating returns the previous context, so the window's original must be taken here,
        // before ours is attached below. The flag prevents a second switch from saving our own
        // context as the original.
        s_ime.savedContext = s_ime.imm.associateContext(window, nullptr);
        s_ime.contextSaved = true;
    }
    if (!s_ime.ownContext && s_ime.imm.createContext)
        s_ime.ownContext = s_ime.imm.createContext();
    if (s_ime.imm.associateContext)
        s_ime.imm.associateContext(window, s_ime.enabled ? s_ime.ownContext : nullptr);
    return false;
}

// Moves a block from a message to its record; nothing is copied or freed here, so whoever takes
// the record also takes the block. A message without a block makes no record.
bool BlockRecord(uint32_t kind, const OsMsg* msg, OsInput* record) {
    if (!msg->block)
        return false;
    record->kind = kind;
    record->block = msg->block;
    return true;
}

}  // namespace

// Drops spaces and control characters and returns the units written, terminator included: "a b"
// becomes "ab" and returns 3. The output needs room for 256 units in the worst case. A null text
// is allowed when length is 0.
unsigned ImeCopyCandidate(wchar_t* out, const wchar_t* text, unsigned length) {
    unsigned kept = 0;
    for (unsigned k = 0; k < length && kept < MAX_STRING; ++k)
        if (text[k] > 32)
            out[kept++] = text[k];
    out[kept] = 0;
    return kept + 1;
}

// Decides whether a reading is drawn in a row. The root key is a parameter; GetPrivateReading
// passes the current user's. An unreadable mapping gives false. With id 0x05000404 the version is
// 0x0500 and mappings 0x22 and 0x23 count as horizontal; from 0x0501 to 0x0502 the range goes to
// 0x24, and later versions give false.
bool ImeReadingHorizontal(HKL layout, uint32_t id, HKEY root) {
    const DWORD value = (DWORD)(uintptr_t)layout;
    if (value == 0xE0090404 || value == 0xE0040804 || value == 0xE00E0804 || !ImeHasPrivateReading(id))
        return true;
    if ((id & 0xFFFF) != 0x0404)
        return false;
    // Traditional Chinese IMEs: the keyboard mapping the player chose.
    const uint32_t version = id >> 16;
    HKEY key = OsRegOpenKey(root,
                            version < 0x0501 ? L"software\\microsoft\\windows\\currentversion\\TINTLGNT"
                                             : L"software\\microsoft\\windows\\currentversion\\MSTCIPH",
                            KEY_READ);
    DWORD mapping = 0;
    const bool read = key && OsRegGetDword(key, L"keyboard mapping", &mapping);
    OsRegCloseKey(key);
    if (!read)
        return false;
    if (version < 0x0501)
        return mapping == 0x22 || mapping == 0x23;
    return version <= 0x0502 && mapping >= 0x22 && mapping <= 0x24;
}

uint32_t ImeGetInputLanguage() { return s_ime.lang; }
uint32_t ImeGetConversionMode() { return s_ime.mode; }
void ImeTestSetState(uint32_t language, uint32_t mode) {
    s_ime.lang = language;
    s_ime.mode = mode;
}

uint32_t ImeGetLanguage(LANGID language) {
    switch (PRIMARYLANGID(language)) {
    case LANG_CHINESE:
        return SUBLANGID(language) == 1 ? IME_LANG_CHT : SUBLANGID(language) == 2 ? IME_LANG_CHS : IME_LANG_NONE;
    case LANG_JAPANESE: return IME_LANG_JPN;
    case LANG_KOREAN: return IME_LANG_KOR;
    default: return IME_LANG_NONE;
    }
}

// The table is copied, so the caller's may go away. It takes effect when LoadImm and
// LoadReadingFunctions next run, so it has to be set before ImeInitialize.
void ImeTestInjectImm(const ImeImmTable* table) {
    s_ime.injected = table != nullptr;
    if (table)
        s_ime.injectedTable = *table;
}

bool ImeTestTsfMode() { return s_ime.tsfMode; }

void ImeInitialize() {
    // A fake imm32 table serves the IMM32 path: text services stay off.
    s_ime.tsfStarted = !s_ime.injected && HasTextServices();
    s_ime.tsfAvailable = s_ime.tsfStarted && CtfInitialize();
    s_ime.tsfMode = s_ime.tsfAvailable && (DWORD)(uintptr_t)GetKeyboardLayout(0) < 0x20000000;
    if (!s_ime.tsfMode) {
        LoadImm(s_ime.tsfAvailable);
        // Must precede SetLayout below: that call may identify the IME and cache the answer, which
        // depends on whether a reading function was found.
        LoadReadingFunctions(CurrentLayout());
    }
    s_ime.layout = nullptr;
    s_ime.idCached = false;
    s_ime.candidatesOpen = false;
    SetLayout(CurrentLayout());
    if (!s_ime.comp)
        s_ime.comp = new Composition;
    s_ime.comp->text.Clear();
    // The lone terminator is the empty text, the state TextLength and ReplaceRange require. An
    // existing Composition is reused and reset to it.
    s_ime.comp->text.Add(0);
    s_ime.comp->start = s_ime.comp->end = s_ime.comp->cursor = 0;
    s_ime.comp->composing = s_ime.comp->korean = s_ime.comp->runCount = 0;
}

void ImeAttachWindow(HWND window) {
    s_ime.window = window;
    // Activated even for an IMM32 layout, so a later switch to a text service finds its context.
    if (s_ime.tsfAvailable)
        CtfActivate(window);
    if (s_ime.tsfMode)
        return;
    if (s_ime.imm.associateContext && !s_ime.contextSaved) {
        // Passing null detaches the window from input methods while keeping its original context
        // for ReleaseContexts. Our own context is created here but attached later, by ImeEnable.
        s_ime.savedContext = s_ime.imm.associateContext(window, nullptr);
        s_ime.contextSaved = true;
    }
    if (s_ime.imm.createContext && !s_ime.ownContext)
        s_ime.ownContext = s_ime.imm.createContext();
}

// The order matters: ReleaseContexts and the toolbar call both go through the function table, so
// FreeImm comes last. The toolbar is restored just when LoadImm hid it.
void ImeShutdown(HWND window) {
    if (s_ime.tsfStarted)
        CtfShutdown();
    s_ime.tsfStarted = s_ime.tsfAvailable = s_ime.tsfMode = false;
    ReleaseContexts(window);
    delete s_ime.comp;
    s_ime.comp = nullptr;
    if (s_ime.toolbarHidden && s_ime.imm.restoreToolbarWnd)
        s_ime.imm.restoreToolbarWnd(s_ime.toolbarFlags);
    s_ime.toolbarHidden = false;
    s_ime.window = nullptr;
    FreeImm();
}

// The enabled flag outlives a change of layout: SwitchPath and ImeOnSetFocus read it to put the
// window back into the same state on the path then in use.
void ImeEnable(HWND window) {
    s_ime.enabled = true;
    if (s_ime.tsfMode)
        CtfFocusDocument();
    else if (s_ime.imm.associateContext)
        s_ime.imm.associateContext(window, s_ime.ownContext);
}

void ImeDisable(HWND window) {
    s_ime.enabled = false;
    if (s_ime.tsfMode)
        CtfFocusEmpty();
    else if (s_ime.imm.associateContext)
        s_ime.imm.associateContext(window, nullptr);
}

// The text services call takes no list index, so the index matters on the IMM32 path alone.
void ImeCloseCandidates(unsigned index) {
    if (s_ime.tsfMode)
        CtfCloseCandidates();
    else
        Notify(NI_CLOSECANDIDATE, index, 0);
}
void ImeSelectCandidate(unsigned list, unsigned candidate) {
    if (s_ime.tsfMode)
        CtfSelectCandidate(candidate);
    else
        Notify(NI_SELECTCANDIDATESTR, list, candidate);
}
void ImeSetCandidatePage(unsigned list, unsigned candidate) {
    if (s_ime.tsfMode)
        return;
    // The candidate is selected before the page is moved to start with it, so the selection lies
    // on the page shown. Text services mode ignores the request.
    Notify(NI_SELECTCANDIDATESTR, list, candidate);
    Notify(NI_SETCANDIDATE_PAGESTART, list, candidate);
}
// With text services, cancelling and completing both end the composition the same way; IMM32
// distinguishes them.
void ImeCancelComposition() {
    if (s_ime.tsfMode)
        CtfTerminateComposition();
    else
        Notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}
void ImeCompleteComposition() {
    if (s_ime.tsfMode)
        CtfTerminateComposition();
    else
        Notify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}
void ImeSetCustomUi(bool on) {
    if (s_ime.tsfMode)
        CtfSetCustomUi(on);
}

bool ImePeekMessage(MSG* message) {
    if (s_ime.tsfMode)
        return CtfPeekMessage(message);
    return PeekMessageW(message, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

// Reports false for WM_QUIT and also for an error, where GetMessageW returns -1. When dropped is
// set the message was still taken from the queue, so the caller should neither translate nor
// dispatch it as a key.
BOOL ImeGetMessage(MSG* message, bool* dropped) {
    if (s_ime.tsfMode) {
        const BOOL result = CtfGetMessage(message) > 0;
        *dropped = result && ((message->message == WM_KEYDOWN && CtfKeyDown(*message)) ||
                              (message->message == WM_KEYUP && CtfKeyUp(*message)));
        return result;
    }
    const BOOL result = GetMessageW(message, nullptr, 0, 0) > 0;
    *dropped = result && IsBlockedKey(*message);
    return result;
}

// Handles what has to be read from the IME while its message is current, such as candidates and
// readings. Their blocks leave through *block, and ImeTranslateMessage later expects them in the
// message's block field. Composition text goes into the mirror instead. In text services mode
// nothing is handled.
bool ImeFilterMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void** block) {
    *block = nullptr;
    if (s_ime.tsfMode)
        return false;
    switch (message) {
    case WM_CHAR:
        // The character is queued as an extra message, and the result is false whether or not that
        // happened.
        if (s_ime.lang == IME_LANG_CHS && IsChsImeChar(window, (wchar_t)wParam)) {
            OsMsg msg = {window, OS_MSG_IME_CHAR, wParam, lParam, nullptr};
            OsInputQueueRecord(&msg);
        }
        return false;
    case WM_IME_COMPOSITION: ProcessComposition(window, lParam); return true;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION: return true;
    case WM_IME_SETCONTEXT: return (GetWindowLongW(window, GWL_STYLE) & WS_POPUP) != 0;
    case WM_IME_NOTIFY:
        switch (wParam) {
        case IMN_CLOSESTATUSWINDOW:
        case IMN_OPENSTATUSWINDOW:
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS: return false;
        case IMN_CHANGECANDIDATE:
        case IMN_OPENCANDIDATE:
            // lParam is a bit mask of candidate lists. The value 1 means the first list alone,
            // which is the one BuildCandidates reads.
            if (lParam != 1)
                return false;
            s_ime.candidatesOpen = true;
            *block = BuildCandidates(window);
            return *block != nullptr;
        case IMN_CLOSECANDIDATE: {
            if (lParam != 1)
                return false;
            s_ime.candidatesOpen = false;
            DWORD type = 0;
            ImeGetId(nullptr, nullptr, &type);
            return !(s_ime.lang == IME_LANG_CHS && type == 16);
        }
        case IMN_PRIVATE: {
            DWORD id = 0;
            if (!ImeGetId(&id, nullptr, nullptr))
                return false;
            // While candidates are open the reading is not fetched, so *block stays null and
            // BlockRecord later makes no reading record.
            if (!s_ime.candidatesOpen)
                *block = GetPrivateReading(window);
            // The result depends on the IME version, because private notification codes differ
            // between them. It is independent of whether a block was built: a reading can be
            // delivered with either answer.
            switch (id) {
            case 0x04010804: case 0x04020404: case 0x04020804: case 0x04030404: case 0x04040404:
                return lParam == 1 || lParam == 2;
            case 0x05000404: case 0x05010404: case 0x05020404: case 0x05030804: case 0x06000404: case 0x06000804:
                return lParam == 16 || lParam == 17 || lParam == 26 || lParam == 27 || lParam == 28;
            default: return false;
            }
        }
        default: return true;
        }
    default: return false;
    }
}

bool ImeTranslateMessage(const OsMsg* msg, OsInput* record) {
    ASSERT(msg);
    ASSERT(record);
    HWND window = (HWND)msg->window;
    // Must come before the mode test, since SwitchPath may change the mode. When it returns false
    // the layout belongs to IMM32, the function table is loaded again, and the language case below
    // can use it.
    if (s_ime.tsfAvailable && msg->message == WM_INPUTLANGCHANGE && SwitchPath((HKL)msg->lParam))
        return false;
    if (s_ime.tsfMode || !s_ime.comp)
        return false;
    switch (msg->message) {
    case WM_INPUTLANGCHANGE: {
        // Loaded before SetLayout so that the new layout is identified with its own reading
        // functions and not those of the previous one.
        LoadReadingFunctions((HKL)msg->lParam);
        if (s_ime.showReadingWindow) {
            Context context(window);
            if (context.himc)
                s_ime.showReadingWindow(context.himc, FALSE);
        }
        SetLayout((HKL)msg->lParam);
        StateRecord(window, record);
        return true;
    }
    case WM_IME_ENDCOMPOSITION: {
        Composition& c = *s_ime.comp;
        // The text stays in the mirror and the range shrinks to an empty one behind it. The fall
        // through then sends this final state as an ordinary composition record with composing at
        // 0.
        c.start = c.end;
        c.cursor = c.composing = c.korean = c.runCount = 0;
    }
        [[fallthrough]];
    case WM_IME_COMPOSITION:
        record->kind = OS_INPUT_IME_COMPOSITION;
        record->block = MakeCompositionBlock();
        return true;
    case WM_IME_SETCONTEXT:
        // A zero wParam means the window is losing its input context, which calls for no state
        // record.
        if (!msg->wParam)
            return false;
        SetLayout(CurrentLayout());
        StateRecord(window, record);
        return true;
    case WM_IME_NOTIFY:
        switch (msg->wParam) {
        case IMN_CHANGECANDIDATE: return BlockRecord(OS_INPUT_IME_CANDIDATES, msg, record);
        case IMN_OPENCANDIDATE: return BlockRecord(OS_INPUT_IME_CANDIDATES_OPEN, msg, record);
        case IMN_CLOSECANDIDATE: record->kind = OS_INPUT_IME_CANDIDATES_CLOSE; return true;
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS: StateRecord(window, record); return true;
        case IMN_PRIVATE: return BlockRecord(OS_INPUT_IME_READING, msg, record);
        default: return false;
        }
    case OS_MSG_IME_READING: return BlockRecord(OS_INPUT_IME_READING, msg, record);
    default: return false;
    }
}

// Translates the program's own IME messages. It does not look at the current mode, so a message
// queued before a layout switch is still delivered afterwards.
bool ImeTranslateAppMessage(const OsMsg* msg, OsInput* record) {
    ASSERT(msg);
    ASSERT(record);
    switch (msg->message) {
    case OS_MSG_IME_RECORD:
        if (!msg->block)
            return false;
        // Here the block holds a complete record, which is copied out, so the block ends its life
        // in this call. The other cases pass the block on inside the record.
        memcpy(record, msg->block, sizeof(*record));
        MemFree(msg->block);
        return true;
    case OS_MSG_IME_COMPOSITION: return BlockRecord(OS_INPUT_IME_COMPOSITION, msg, record);
    case OS_MSG_IME_CANDIDATES_OPEN: return BlockRecord(OS_INPUT_IME_CANDIDATES_OPEN, msg, record);
    case OS_MSG_IME_CANDIDATES: return BlockRecord(OS_INPUT_IME_CANDIDATES, msg, record);
    case OS_MSG_IME_CANDIDATES_CLOSE: record->kind = OS_INPUT_IME_CANDIDATES_CLOSE; return true;
    case OS_MSG_IME_READING_PRIVATE: return BlockRecord(OS_INPUT_IME_READING, msg, record);
    case OS_MSG_IME_READING_CLOSE: record->kind = OS_INPUT_IME_READING_CLOSE; return true;
    default: return false;
    }
}

void ImeOnSetFocus() {
    if (s_ime.tsfMode) {
        if (s_ime.enabled)
            CtfFocusDocument();
        else
            CtfFocusEmpty();
        return;
    }
    if (s_ime.toolbarHidden && s_ime.imm.hideToolbarWnd)
        s_ime.toolbarFlags = s_ime.imm.hideToolbarWnd();
}

void ImeOnKillFocus() {
    if (s_ime.toolbarHidden && s_ime.imm.restoreToolbarWnd)
        s_ime.imm.restoreToolbarWnd(s_ime.toolbarFlags);
}

// Queues a press and a release as if typed, so the key takes the normal input route and reaches
// the IME of whichever window has the focus.
static void PressKey(BYTE vKey) {
    keybd_event(vKey, 0, 0, 0);
    keybd_event(vKey, 0, KEYEVENTF_KEYUP, 0);
}
void ImePageDown() { PressKey(VK_NEXT); }
void ImePageUp() { PressKey(VK_PRIOR); }

void ImeSetText(const wchar_t* text, unsigned units) {
    // Both mirrors stay current, so a layout switch finds the edit's text.
    CtfSetText(text, units);
    if (!s_ime.comp)
        return;
    TArray<wchar_t>& mirror = s_ime.comp->text;
    mirror.Clear();
    if (text && units) {
        // The edit control passes its terminator; keep exactly one.
        unsigned count = units;
        // Strips trailing terminators before one is added below: "hello" passed with 6 units is
        // cut to 5 and stored as 6 again, which gives a TextLength of 5. A second terminator would
        // count as text.
        while (count && !text[count - 1])
            --count;
        mirror.AddRange(text, count);
    }
    mirror.Add(0);
}

void ImeSetTextRect(int left, int top, int right, int bottom) { CtfSetTextRect(left, top, right, bottom); }

void ImeSetSelection(unsigned cursor, unsigned start, unsigned end) {
    CtfSetSelection(cursor, start, end);
    if (!s_ime.comp)
        return;
    // Stored as given, since the selection may be set before the text it refers to. ReplaceRange
    // and MakeCompositionBlock clamp the positions when they use them.
    s_ime.comp->cursor = cursor;
    s_ime.comp->start = start;
    s_ime.comp->end = end;
}
