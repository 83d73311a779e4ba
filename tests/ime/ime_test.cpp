// The input-method layer over a fake imm32: candidate pages, composition
// records, blocked keys and hostile values an IME may hand back.
#include "vxtest.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osctf.h"
#include "base/os/win32/osime.h"
#include "base/os/win32/osinput.h"
#include "imetestrec.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the input-method layer against a table of fake imm32 functions that answer from one global,
// s_fake, so a test scripts an IME by filling in fields and then sending a window message. The Ime
// fixture injects the table, passes messages through the filter and the translation, and checks
// the resulting record and its memory block word by word. ImeReal takes the table away and runs
// the layer on a real window, where either the text services or IMM32 may serve. Start clears
// s_fake, so tests set fields after it; what start-up itself reads goes in as Start's parameters.
struct FakeImm {
    HKL layout;
    BOOL open;
    DWORD conversion;
    std::vector<BYTE> candidates;  // a whole CANDIDATELIST
    std::wstring composition;
    std::wstring result;
    LONG cursor;
    std::vector<BYTE> attributes;
    std::vector<DWORD> clauses;
    UINT virtualKey;
    bool ctrl;
    bool shift;
    const char* imeFile;
    std::wstring reading;
    INT readingError;
    BOOL readingVertical;
    std::vector<int> keysDown;       // besides Ctrl and Shift
    bool capsLock;
    DWORD fileVersionMS;             // a version resource of the IME file (0: the file's own)
    DWORD fileVersionLS;
    std::vector<BYTE> privateData;   // the input context's private block
    int contextLocks;                // input context and private data locked, not yet unlocked
    int privateLocks;
    bool contextRead;                // the input context was locked at all
    DWORD toolbarFlags;              // what hiding the language bar answers
    int toolbarHides;
    std::vector<DWORD> toolbarRestores;
};
FakeImm s_fake;

// Only has to be non-null and recognisable: the fakes ignore the context they are given, so
// nothing looks behind this value.
const HIMC FAKE_CONTEXT = (HIMC)(uintptr_t)0x1234;

HIMC WINAPI FakeGetContext(HWND) { return FAKE_CONTEXT; }
BOOL WINAPI FakeReleaseContext(HWND, HIMC) { return TRUE; }
HIMC WINAPI FakeAssociateContext(HWND, HIMC) { return nullptr; }
HIMC WINAPI FakeCreateContext() { return FAKE_CONTEXT; }
BOOL WINAPI FakeDestroyContext(HIMC) { return TRUE; }
BOOL WINAPI FakeGetConversionStatus(HIMC, LPDWORD conversion, LPDWORD sentence) {
    *conversion = s_fake.conversion;
    *sentence = 0;
    return TRUE;
}
BOOL WINAPI FakeGetOpenStatus(HIMC) { return s_fake.open; }
// Follows the IMM convention: a null buffer asks for the size, otherwise at most `size` bytes are
// copied. The return is the full length in both cases, so a caller that trusts it as the number of
// bytes copied would read past its own buffer.
LONG CopyOut(const void* data, size_t bytes, LPVOID buffer, DWORD size) {
    if (buffer)
        memcpy(buffer, data, bytes < size ? bytes : size);
    return (LONG)bytes;  // a hostile IME may report more than it copied
}
// Lengths are in bytes, hence the 2 for a UTF-16 unit and the 4 for a clause DWORD. The cursor is
// the exception: its position is the return value itself and nothing is copied.
LONG WINAPI FakeGetCompositionStringW(HIMC, DWORD index, LPVOID buffer, DWORD size) {
    switch (index) {
    case GCS_COMPSTR: return CopyOut(s_fake.composition.data(), s_fake.composition.size() * 2, buffer, size);
    case GCS_RESULTSTR: return CopyOut(s_fake.result.data(), s_fake.result.size() * 2, buffer, size);
    case GCS_CURSORPOS: return s_fake.cursor;
    case GCS_COMPATTR: return CopyOut(s_fake.attributes.data(), s_fake.attributes.size(), buffer, size);
    case GCS_COMPCLAUSE: return CopyOut(s_fake.clauses.data(), s_fake.clauses.size() * 4, buffer, size);
    default: return IMM_ERROR_GENERAL;
    }
}
// Copies the whole list or nothing, and returns the size needed either way, so a caller can ask
// with a null list first. The list index is ignored: a request for another list would get the same
// bytes.
DWORD WINAPI FakeGetCandidateListW(HIMC, DWORD, LPCANDIDATELIST list, DWORD size) {
    if (list && size >= s_fake.candidates.size())
        memcpy(list, s_fake.candidates.data(), s_fake.candidates.size());
    return (DWORD)s_fake.candidates.size();
}
UINT WINAPI FakeGetImeFileNameA(HKL, LPSTR name, UINT size) {
    lstrcpynA(name, s_fake.imeFile ? s_fake.imeFile : "vxfake.ime", (int)size);
    return (UINT)strlen(name);
}
// Reports the whole reading's length even when it copied less, as a hostile IME may.
UINT WINAPI FakeGetReadingString(HIMC, UINT size, LPWSTR buffer, PINT error, BOOL* vertical, PUINT maxLength) {
    *error = s_fake.readingError;
    *vertical = s_fake.readingVertical;
    *maxLength = 4;
    // The size counts characters here, not bytes, and no terminator is written after a copied
    // reading.
    if (buffer)
        memcpy(buffer, s_fake.reading.data(), std::min<size_t>(size, s_fake.reading.size()) * sizeof(wchar_t));
    return (UINT)s_fake.reading.size();
}
UINT WINAPI FakeGetVirtualKey(HWND) { return s_fake.virtualKey; }
BOOL WINAPI FakeNotifyIme(HIMC, DWORD, DWORD, DWORD) { return TRUE; }
HKL WINAPI FakeGetKeyboardLayout(DWORD) { return s_fake.layout; }
// Mirrors the two halves of GetKeyState: the high bit says a key is down, the low bit that it is
// toggled. Caps Lock is reported only as toggled, so a test cannot make it look held.
SHORT WINAPI FakeGetKeyState(int vKey) {
    if (vKey == VK_CAPITAL)
        return s_fake.capsLock ? 1 : 0;
    const bool down = (vKey == VK_CONTROL && s_fake.ctrl) || (vKey == VK_SHIFT && s_fake.shift) ||
                      std::find(s_fake.keysDown.begin(), s_fake.keysDown.end(), vKey) != s_fake.keysDown.end();
    return down ? (SHORT)0x8000 : 0;
}
// The three version fakes switch together on fileVersionMS. With 0 they forward to the real
// version functions, so a test can name a file that exists on the system and have its own resource
// read.
DWORD WINAPI FakeVersionSize(LPCSTR name, LPDWORD handle) {
    return s_fake.fileVersionMS ? sizeof(VS_FIXEDFILEINFO) : GetFileVersionInfoSizeA(name, handle);
}
BOOL WINAPI FakeVersionInfo(LPCSTR name, DWORD handle, DWORD size, LPVOID data) {
    if (!s_fake.fileVersionMS)
        return GetFileVersionInfoA(name, handle, size, data);
    VS_FIXEDFILEINFO info = {};
    // The signature Windows defines for this structure, so a reader that checks it accepts the
    // block.
    info.dwSignature = 0xFEEF04BD;
    info.dwFileVersionMS = s_fake.fileVersionMS;
    info.dwFileVersionLS = s_fake.fileVersionLS;
    memcpy(data, &info, std::min<size_t>(size, sizeof(info)));
    return TRUE;
}
// The faked block is nothing but a VS_FIXEDFILEINFO, so the answer is the start of the block
// whatever sub-block was asked for. The pointer refers into the caller's buffer and lives only as
// long as that does.
BOOL WINAPI FakeVerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT bytes) {
    if (!s_fake.fileVersionMS)
        return VerQueryValueA(block, subBlock, value, bytes);
    *value = (void*)block;
    *bytes = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
// One shared instance, wiped and refilled at each lock. Only its private data handle is set, which
// leads the reader on to FakeLockImcc.
ImeInputContext s_inputContext;
const HIMCC FAKE_PRIVATE = (HIMCC)(uintptr_t)0x5678;
void* WINAPI FakeLockImc(HIMC) {
    ++s_fake.contextLocks;
    s_fake.contextRead = true;
    s_inputContext = {};
    s_inputContext.privateData = FAKE_PRIVATE;
    return &s_inputContext;
}
BOOL WINAPI FakeUnlockImc(HIMC) {
    --s_fake.contextLocks;
    return TRUE;
}
// Accepts just the handle that FakeLockImc put into the context. A refused lock is not counted, so
// the counters return to 0 only when successful locks and unlocks pair up.
LPVOID WINAPI FakeLockImcc(HIMCC data) {
    if (data != FAKE_PRIVATE)
        return nullptr;
    ++s_fake.privateLocks;
    return s_fake.privateData.data();
}
BOOL WINAPI FakeUnlockImcc(HIMCC) {
    --s_fake.privateLocks;
    return TRUE;
}
DWORD WINAPI FakeGetImccSize(HIMCC) { return (DWORD)s_fake.privateData.size(); }
BOOL WINAPI FakeDisableTextFrameService(DWORD) { return TRUE; }
// The answer is taken from toolbarFlags at the time of the call, so a test can change it between
// two hides and see which value comes back in the restore.
DWORD WINAPI FakeHideToolbar() {
    ++s_fake.toolbarHides;
    return s_fake.toolbarFlags;
}
void WINAPI FakeRestoreToolbar(DWORD flags) { s_fake.toolbarRestores.push_back(flags); }

// A candidate list as an IME lays it out: header, offsets, strings.
std::vector<BYTE> MakeList(const std::vector<std::wstring>& strings, DWORD selection, DWORD pageStart,
                           DWORD pageSize) {
    // Offsets count bytes from the start of the list, and the strings begin right after the offset
    // table. For ga, na and da the header is 24 + 3 * 4 = 36 bytes, each string takes 6 with its
    // terminator, the offsets are 36, 42 and 48, and the size is 54.
    const size_t header = offsetof(CANDIDATELIST, dwOffset) + strings.size() * sizeof(DWORD);
    size_t size = header;
    for (const std::wstring& s : strings)
        size += (s.size() + 1) * 2;
    // The vector starts out zeroed, which leaves dwStyle at 0. It is also what makes dwOffset[i]
    // valid beyond the single element the structure declares.
    std::vector<BYTE> bytes(size);
    CANDIDATELIST* list = (CANDIDATELIST*)bytes.data();
    list->dwSize = (DWORD)size;
    list->dwCount = (DWORD)strings.size();
    list->dwSelection = selection;
    list->dwPageStart = pageStart;
    list->dwPageSize = pageSize;
    size_t at = header;
    for (size_t i = 0; i < strings.size(); ++i) {
        list->dwOffset[i] = (DWORD)at;
        memcpy(bytes.data() + at, strings[i].c_str(), (strings[i].size() + 1) * 2);
        at += (strings[i].size() + 1) * 2;
    }
    return bytes;
}

// Gives c0, c1, c2 and so on, so the first string of a page tells the index at which the page
// began.
std::vector<std::wstring> Numbered(unsigned count) {
    std::vector<std::wstring> strings;
    for (unsigned i = 0; i < count; ++i)
        strings.push_back(L"c" + std::to_wstring(i));
    return strings;
}

class Ime : public ::testing::Test {
protected:
    // Starts with a Japanese layout (language 0x0411). Tests that need another language call Start
    // again, which shuts this run down first.
    void SetUp() override { Start((HKL)(uintptr_t)0x04110411); }
    // Shutdown comes before the table is withdrawn, because it still calls through it, for
    // instance to restore the language bar.
    void TearDown() override {
        ImeShutdown(nullptr);
        ImeTestInjectImm(nullptr);
    }
    // `version` fakes the IME file's version resource (major << 16 | minor).
    void Start(HKL layout, bool readingFunction = false, const char* imeFile = nullptr, DWORD version = 0,
               DWORD toolbarFlags = 0) {
        // Cleared before the earlier run is shut down below, so a restore made by that shutdown
        // would be recorded in the new state. The language bar test calls ImeShutdown itself
        // before its second Start.
        s_fake = {};
        s_fake.layout = layout;
        s_fake.imeFile = imeFile;
        s_fake.open = TRUE;
        s_fake.fileVersionMS = version;
        // Has to be set before ImeInitialize: the bar is already hidden once by the time Start
        // returns, and the answer decides whether it stays hidden.
        s_fake.toolbarFlags = toolbarFlags;
        ImeImmTable table = {};
        table.getContext = FakeGetContext;
        table.releaseContext = FakeReleaseContext;
        table.associateContext = FakeAssociateContext;
        table.createContext = FakeCreateContext;
        table.destroyContext = FakeDestroyContext;
        table.getConversionStatus = FakeGetConversionStatus;
        table.getOpenStatus = FakeGetOpenStatus;
        table.getCompositionStringW = FakeGetCompositionStringW;
        table.getCandidateListW = FakeGetCandidateListW;
        table.getImeFileNameA = FakeGetImeFileNameA;
        table.getVirtualKey = FakeGetVirtualKey;
        table.notifyIme = FakeNotifyIme;
        table.getKeyboardLayout = FakeGetKeyboardLayout;
        table.getKeyState = FakeGetKeyState;
        table.getFileVersionInfoSizeA = FakeVersionSize;
        table.getFileVersionInfoA = FakeVersionInfo;
        table.verQueryValueA = FakeVerQueryValue;
        table.lockImc = FakeLockImc;
        table.unlockImc = FakeUnlockImc;
        table.lockImcc = FakeLockImcc;
        table.unlockImcc = FakeUnlockImcc;
        table.getImccSize = FakeGetImccSize;
        table.disableTextFrameService = FakeDisableTextFrameService;
        table.hideToolbarWnd = FakeHideToolbar;
        table.restoreToolbarWnd = FakeRestoreToolbar;
        // Left null unless asked for. That choice separates an IME that exports its own reading
        // function from one whose private data must be read.
        if (readingFunction)
            table.getReadingString = FakeGetReadingString;
        ImeShutdown(nullptr);
        ImeTestInjectImm(&table);
        ImeInitialize();
        ImeAttachWindow(nullptr);
    }
    // One IME message through the filter and the translation.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam, OsInput* record) {
        void* block = nullptr;
        ImeFilterMessage(nullptr, message, wParam, lParam, &block);
        OsMsg msg = {nullptr, message, wParam, lParam, block};
        *record = {};
        if (ImeTranslateMessage(&msg, record))
            return true;
        MemFree(block);
        return false;
    }
    struct Candidates {
        std::vector<uint32_t> words;
        std::vector<std::wstring> strings;
    };
    // Opens the candidate list and reads back the block of the record.
    bool OpenCandidates(Candidates* out) {
        OsInput record;
        if (!Message(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &record))
            return false;
        EXPECT_EQ(OS_INPUT_IME_CANDIDATES_OPEN, record.kind);
        const uint32_t* words = (const uint32_t*)record.block;
        out->words.assign(words, words + 8);
        const wchar_t* text = (const wchar_t*)(words + 8);
        for (uint32_t i = 0; i < words[6]; ++i) {
            out->strings.push_back(text);
            text += out->strings.back().size() + 1;
        }
        // The walk over the strings must end exactly where the stated size ends. Three strings of
        // two characters give 3 * 3 * 2 = 18 bytes.
        EXPECT_EQ((size_t)(text - (const wchar_t*)(words + 8)) * 2, words[7]);
        // The largest block: a header of 32 bytes plus 10 strings of 256 characters with
        // terminator, 10 * 256 * 2 = 5120.
        EXPECT_LE(32 + words[7], 5152u);
        MemFree(record.block);
        return true;
    }
};

TEST_F(Ime, KoreanHidesTheSelectionAndNeedsNativeModeToCountAsOpen) {
    Start((HKL)(uintptr_t)0x04120412);
    // The IME marks index 1 as selected. Word 2 still carries that index, while word 3 reports no
    // selection to show.
    s_fake.candidates = MakeList({L"ga", L"na", L"da"}, 1, 0, 9);
    Candidates c;
    ASSERT_TRUE(OpenCandidates(&c));
    EXPECT_EQ(0u, c.words[0]);                 // horizontal
    EXPECT_EQ(3u, c.words[1]);
    EXPECT_EQ(1u, c.words[2]);
    EXPECT_EQ((uint32_t)-1, c.words[3]);
    EXPECT_EQ((std::vector<std::wstring>{L"ga", L"na", L"da"}), c.strings);

    OsInput record;
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, &record));
    EXPECT_EQ(OS_INPUT_IME_STATE, record.kind);
    EXPECT_EQ(0u, record.value);  // open, but not in native mode
    EXPECT_EQ(IME_LANG_KOR, record.flag);
    // The IME has been open all along; adding the native bit alone turns the reported state from 0
    // to 1. Closing it below turns the state back although the bit stays set.
    s_fake.conversion = IME_CMODE_NATIVE;
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, &record));
    EXPECT_EQ(1u, record.value);
    s_fake.open = FALSE;
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, &record));
    EXPECT_EQ(0u, record.value);
}

TEST_F(Ime, JapanesePagesFollowTheSelection) {
    // The number shown is the page size or what is left of the list, whichever is smaller: a page
    // at 27 of 30 shows 3. In the last row selection and start both clamp to 29. Rounding that
    // selection down to a page of 9 would give 27, so the expected 29 shows that the clamped page
    // start is used.
    struct Case {
        DWORD pageSize, selection, pageStart, first, shown;
    } cases[] = {
        {9, 12, 9, 9, 9},
        {9, 20, 18, 18, 9},
        {0, 12, 10, 10, 10},    // a page size of 0 shows pages of 10
        {0, 25, 20, 20, 10},
        {9, 27, 27, 27, 3},     // the page stops at the last candidate
        {50, 5, 0, 0, 10},      // at most 10 a page
        {9, 999, 999, 29, 1},   // selection and start past the list are clamped
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.selection);
        s_fake.candidates = MakeList(Numbered(30), k.selection, k.pageStart, k.pageSize);
        Candidates c;
        ASSERT_TRUE(OpenCandidates(&c));
        EXPECT_EQ(1u, c.words[0]);  // vertical
        EXPECT_EQ(30u, c.words[1]);
        EXPECT_EQ(k.first, c.words[4]);
        EXPECT_EQ(k.shown, c.words[5]);
        ASSERT_EQ(k.shown, c.strings.size());
        EXPECT_EQ(L"c" + std::to_wstring(k.first), c.strings[0]);
    }
}

TEST_F(Ime, SimplifiedChinesePagesHoldNineCharacters) {
    Start((HKL)(uintptr_t)0xE0040804);  // an IMM32 IME of type 4
    // Pages are filled by length, not by the IME's page size of 9. abc and defg make 3 + 4 = 7
    // characters, and hij would bring them to 10, so a new page begins at index 2. Selection 2
    // therefore shows hij and kl.
    s_fake.candidates = MakeList({L"abc", L"defg", L"hij", L"kl"}, 2, 0, 9);
    Candidates c;
    ASSERT_TRUE(OpenCandidates(&c));
    EXPECT_EQ((uint32_t)-1, c.words[3]);  // the IME is not a known one
    EXPECT_EQ(2u, c.words[4]);
    EXPECT_EQ(2u, c.words[5]);
    EXPECT_EQ((std::vector<std::wstring>{L"hij", L"kl"}), c.strings);

    // The same list seen from the other side of the break: selection 0 gives the page with abc and
    // defg.
    s_fake.candidates = MakeList({L"abc", L"defg", L"hij", L"kl"}, 0, 0, 9);
    Candidates first;
    ASSERT_TRUE(OpenCandidates(&first));
    EXPECT_EQ(0u, first.words[4]);
    EXPECT_EQ(2u, first.words[5]);
}

TEST_F(Ime, CandidateStringsDropBlanksAndControls) {
    // The first string has blanks at both ends and a tab inside, and only its letters remain. The
    // second is longer than a string may be in the block and is cut to 255 characters, leaving
    // room for the terminator.
    s_fake.candidates = MakeList({L" a\tb ", std::wstring(400, L'x')}, 0, 0, 9);
    Candidates c;
    ASSERT_TRUE(OpenCandidates(&c));
    ASSERT_EQ(2u, c.strings.size());
    EXPECT_EQ(L"ab", c.strings[0]);
    EXPECT_EQ(255u, c.strings[1].size());
}

TEST_F(Ime, HostileCandidateListsBuildNoBlockOrStayInside) {
    OsInput record;
    s_fake.candidates.assign(8, 0);  // shorter than a list header
    EXPECT_FALSE(Message(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &record));

    s_fake.candidates = MakeList(Numbered(3), 0, 0, 9);
    ((CANDIDATELIST*)s_fake.candidates.data())->dwCount = 1000000;  // offsets past the list
    // A million offsets would take four million bytes, far more than the list has, so the count
    // must be checked against the size before any offset is read.
    EXPECT_FALSE(Message(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &record));

    // A fresh list of 54 bytes: offset 1000 lies well outside it, while the other two strings
    // remain where their offsets say.
    s_fake.candidates = MakeList(Numbered(3), 0, 0, 9);
    ((CANDIDATELIST*)s_fake.candidates.data())->dwOffset[1] = 1000;  // a string outside
    // Overwrites both bytes of the final terminator, so a scan for the end of the last string has
    // to stop at the end of the list.
    s_fake.candidates.back() = L'z';  // and the last one unterminated
    s_fake.candidates[s_fake.candidates.size() - 2] = 'z';
    Candidates c;
    ASSERT_TRUE(OpenCandidates(&c));
    ASSERT_EQ(3u, c.strings.size());
    // The bad string becomes an empty one instead of being skipped; otherwise the strings after it
    // would move to a different candidate index.
    EXPECT_EQ(L"", c.strings[1]);

    // The lParam of these notifications is a bit mask of candidate lists: 1 is the first list, 2
    // the second.
    s_fake.candidates.clear();  // another candidate list than the first is left to the IME
    EXPECT_FALSE(Message(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 2, &record));
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1, &record));
    EXPECT_EQ(OS_INPUT_IME_CANDIDATES_CLOSE, record.kind);
}

struct Composed {
    std::vector<uint32_t> words;
    std::wstring text;
    std::vector<uint32_t> runs;
};
// Reads eight header words, the text with its terminator, then runs of three words each: start,
// end and attribute. Words 0 and 1 bound the composition, 2 is the cursor, 3 is 1 while composing,
// 5 the number of runs, 6 the text's size in bytes and 7 the size of the runs. It frees the block,
// so it may be called only once for a record, and the record's block pointer must not be used
// afterwards.
Composed ReadComposition(const OsInput& record) {
    EXPECT_EQ(OS_INPUT_IME_COMPOSITION, record.kind);
    const uint32_t* words = (const uint32_t*)record.block;
    Composed out;
    out.words.assign(words, words + 8);
    const wchar_t* text = (const wchar_t*)(words + 8);
    // Word 6 is in bytes and includes the terminator: 18 bytes are 9 units, of which 8 are text.
    out.text.assign(text, words[6] / 2 - 1);
    EXPECT_EQ(0, text[words[6] / 2 - 1]);
    const uint32_t* runs = (const uint32_t*)((const char*)(words + 8) + words[6]);
    out.runs.assign(runs, runs + words[7] / 4);
    // Three words of 4 bytes make a run 12 bytes long.
    EXPECT_EQ(words[5] * 12, words[7]);
    MemFree(record.block);
    return out;
}

TEST_F(Ime, CompositionEditsTheMirroredText) {
    // The count includes the terminator, hence 6 for five letters.
    ImeSetText(L"hello", 6);
    ImeSetSelection(2, 2, 2);
    s_fake.composition = L"abc";
    s_fake.cursor = 2;
    s_fake.attributes = {ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_INPUT};
    // Clause values are boundaries, so three of them describe two clauses, 0 to 2 and 2 to 3. Each
    // takes the attribute found at its first character.
    s_fake.clauses = {0, 2, 3};
    OsInput record;
    ASSERT_TRUE(Message(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    Composed c = ReadComposition(record);
    EXPECT_EQ(L"heabcllo", c.text);
    // The composition goes in at 2 and ends at 2 + 3 = 5, with the cursor at 2 + 2 = 4. The text
    // is 8 characters and a terminator, 18 bytes, and the two runs take 24.
    EXPECT_EQ((std::vector<uint32_t>{2, 5, 4, 1, 0, 2, 18, 24}), c.words);
    // The clauses move by the insertion point: 0 to 2 becomes 2 to 4 as the converted target (1),
    // and 2 to 3 becomes 4 to 5 as plain input (0).
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 1, 4, 5, 0}), c.runs);

    // The result takes the place of abc instead of joining it, and the selection closes up behind
    // it at 3. The flags in lParam name only the result, so the composition still held by the fake
    // plays no part.
    s_fake.result = L"X";
    ASSERT_TRUE(Message(WM_IME_COMPOSITION, 0, GCS_RESULTSTR, &record));
    c = ReadComposition(record);
    EXPECT_EQ(L"heXllo", c.text);
    EXPECT_EQ(3u, c.words[0]);
    EXPECT_EQ(3u, c.words[1]);
    EXPECT_EQ(0u, c.words[3]);

    // Starts a new composition at 3, after the committed X. Without clauses there is nothing to
    // check in this record, so it is read just to free its block.
    s_fake.composition = L"de";
    s_fake.clauses.clear();
    ASSERT_TRUE(Message(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    ReadComposition(record);
    ASSERT_TRUE(Message(WM_IME_ENDCOMPOSITION, 0, 0, &record));
    c = ReadComposition(record);
    EXPECT_EQ(L"heXdello", c.text);
    // Ending without a result leaves de in the text. The selection sits behind it at 3 + 2 = 5,
    // and the composing flag, the cursor and the runs are back to 0.
    EXPECT_EQ((std::vector<uint32_t>{5, 5, 0, 0, 0, 0, 18, 0}), c.words);
}

TEST_F(Ime, HostileCompositionValuesStayInsideTheText) {
    ImeSetText(L"ab", 3);
    // The text has two characters, so the selection is pulled back to 2 and the composition is
    // appended there.
    ImeSetSelection(1000, 1000, 2000);  // past the text
    s_fake.composition = std::wstring(600, L'k');
    s_fake.cursor = 1000;
    s_fake.attributes.assign(600, 9);
    // Boundaries run 0, 1, 1002, 1003 and on. Only 0 to 1 lies within the composition, so one run
    // results, moved by 2 to become 2 to 3.
    for (DWORD i = 0; i < 300; ++i)
        s_fake.clauses.push_back(i < 2 ? i : 1000 + i);
    OsInput record;
    ASSERT_TRUE(Message(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    Composed c = ReadComposition(record);
    // Of the 600 characters 255 are kept. The end is then 2 + 255 = 257, and the cursor of 1000 is
    // held to that same position.
    EXPECT_EQ(2u + 255u, c.text.size());
    EXPECT_EQ(2u, c.words[0]);
    EXPECT_EQ(257u, c.words[1]);
    EXPECT_EQ(257u, c.words[2]);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 6}), c.runs);  // attribute 9 reads as 6

    s_fake.clauses.clear();
    // Now the boundaries are 0 to 299, one character apart. The clauses from 0 to 1 up to 254 to
    // 255 fit into the kept 255 characters and the rest are left out.
    for (DWORD i = 0; i < 300; ++i)
        s_fake.clauses.push_back(i);
    ASSERT_TRUE(Message(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    c = ReadComposition(record);
    EXPECT_EQ(255u, c.words[5]);  // one run a clause, up to the composition length
}

TEST_F(Ime, ProcessKeysOfTheBlockedTableAreDropped) {
    // Rows pair a key with and without its modifier: F6 is dropped with Shift and kept alone, Y is
    // dropped with Ctrl and kept alone, while the Apps key needs no modifier.
    struct Case {
        UINT vKey;
        bool ctrl, shift, dropped;
    } cases[] = {
        {VK_F6, false, true, true}, {VK_F6, false, false, false}, {VK_F10, true, true, true},
        {'Y', true, false, true},   {'Y', false, false, false},   {VK_APPS, false, false, true},
    };
    for (const Case& k : cases) {
        s_fake.virtualKey = k.vKey;
        s_fake.ctrl = k.ctrl;
        s_fake.shift = k.shift;
        // An IME replaces the key code by VK_PROCESSKEY, so the layer has to ask the virtual key
        // function for the real one. The fake's fields must be set before the message is fetched.
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_PROCESSKEY, 0));
        MSG message;
        // Starts as true so that the rows expecting false prove that the call writes it.
        bool dropped = true;
        ASSERT_TRUE(ImeGetMessage(&message, &dropped));
        EXPECT_EQ(k.dropped, dropped) << k.vKey;
    }
    // The key and modifier of the first row, which was dropped. Here wParam is the key itself, and
    // that alone lets it through.
    s_fake.virtualKey = VK_F6;
    s_fake.shift = true;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_F6, 0));  // not a process key
    MSG message;
    bool dropped = true;
    ASSERT_TRUE(ImeGetMessage(&message, &dropped));
    EXPECT_FALSE(dropped);
}

TEST_F(Ime, AppMessagesNeedTheirBlock) {
    OsInput record;
    OsMsg msg = {nullptr, OS_MSG_IME_CANDIDATES, 0, 0, nullptr};
    EXPECT_FALSE(ImeTranslateAppMessage(&msg, &record));
    // A record message carries a complete OsInput as its block, and the translation hands on its
    // contents: the kind and x put in here are what must come out.
    OsInput* inner = (OsInput*)MEM_ALLOC(sizeof(OsInput), MEM_FLAG_ZERO);
    inner->kind = OS_INPUT_IME_SELECTION;
    inner->x = 4;
    msg = {nullptr, OS_MSG_IME_RECORD, 0, 0, inner};
    ASSERT_TRUE(ImeTranslateAppMessage(&msg, &record));
    EXPECT_EQ(OS_INPUT_IME_SELECTION, record.kind);
    EXPECT_EQ(4, record.x);
}

TEST_F(Ime, ReadingsComeFromTheImesOwnReadingFunction) {
    // Any Chinese IME with a version resource counts as known when it
    // exports its own reading function.
    Start((HKL)(uintptr_t)0xE0080404, true, "kernel32.dll");
    // The header holds 1 for a horizontal reading or 0 for a vertical one, the length, the error
    // position and the size in bytes. A position outside the reading becomes 0xFFFFFFFF, which
    // also covers 0 in an empty reading. 1000 characters are cut to 255, and 255 * 4 = 1020 bytes.
    struct Case {
        std::wstring reading;
        INT error;
        BOOL vertical;
        std::vector<uint32_t> header;
    } cases[] = {
        {L"ab", 1, FALSE, {1, 2, 1, 8}},
        {L"ab", -1, TRUE, {0, 2, 0xFFFFFFFF, 8}},
        {std::wstring(1000, L'x'), 5000, FALSE, {1, 255, 0xFFFFFFFF, 1020}},  // capped, error outside ignored
        {L"", 0, FALSE, {1, 0, 0xFFFFFFFF, 0}},
    };
    for (const Case& c : cases) {
        s_fake.reading = c.reading;
        s_fake.readingError = c.error;
        s_fake.readingVertical = c.vertical;
        OsInput record = {};
        ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_PRIVATE, 1, &record));
        EXPECT_EQ(OS_INPUT_IME_READING, record.kind);
        const uint32_t* block = (const uint32_t*)record.block;
        EXPECT_EQ(c.header, std::vector<uint32_t>(block, block + 4));
        if (c.reading == L"ab") {
            // Each character takes two 16-bit slots, the second of them 0, so two characters fill
            // 8 bytes.
            EXPECT_EQ(std::wstring(L"a\0b\0", 4), std::wstring((const wchar_t*)(block + 4), 4));
        }
        MemFree(record.block);
    }
    // While a candidate list is open the reading is not read.
    s_fake.candidates = MakeList(Numbered(3), 0, 0, 3);
    OsInput record = {};
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &record));
    MemFree(record.block);
    EXPECT_FALSE(Message(WM_IME_NOTIFY, IMN_PRIVATE, 1, &record));
}

// 0x0C04 has the same primary language byte, 04, as the two Chinese ids above it yet maps to none,
// so the low byte alone cannot decide.
TEST(ImeLanguage, FromLanguageIds) {
    EXPECT_EQ(IME_LANG_CHT, ImeGetLanguage(0x0404));
    EXPECT_EQ(IME_LANG_CHS, ImeGetLanguage(0x0804));
    EXPECT_EQ(IME_LANG_NONE, ImeGetLanguage(0x0C04));
    EXPECT_EQ(IME_LANG_JPN, ImeGetLanguage(0x0411));
    EXPECT_EQ(IME_LANG_KOR, ImeGetLanguage(0x0412));
    EXPECT_EQ(IME_LANG_NONE, ImeGetLanguage(0x0409));
}

// The real imm32 of the system, on a real window.
// Every record queued so far; blocks are freed.
std::vector<OsInput> DrainRecords() {
    std::vector<OsInput> records;
    OsInput record = {};
    while (OsInputGetNext(&record)) {
        MemFree(record.block);
        // The copy pushed below must not carry the address of memory that was just freed.
        record.block = nullptr;
        records.push_back(record);
    }
    return records;
}

// The source is the x of a state record: 0 when it came from the IMM32 path, 1 when the text
// services sent it.
bool HasState(const std::vector<OsInput>& records, int32_t source) {
    for (const OsInput& record : records)
        if (record.kind == OS_INPUT_IME_STATE && record.x == source)
            return true;
    return false;
}

class ImeReal : public ::testing::Test {
protected:
    void SetUp() override {
        window = CreateWindowExW(0, L"STATIC", L"ime", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(window);
        // Withdraws a fake table so that the layer calls the system's own imm32.
        ImeTestInjectImm(nullptr);
        // The record queue outlives a test, so leftovers are removed before they can satisfy a
        // check made here.
        DrainRecords();
    }
    void TearDown() override {
        // Runs even when an assertion ended the test early, so a forced failure cannot leak into
        // the next test.
        CtfTestFailAt(0);
        DestroyWindow(window);
        DrainRecords();
    }
    // Enabling comes last, after the window is attached; Stop goes the opposite way and ends with
    // neither path holding text services mode.
    void Start() {
        ImeInitialize();
        ImeAttachWindow(window);
        ImeEnable(window);
    }
    void Stop() {
        ImeDisable(window);
        ImeShutdown(window);
        EXPECT_FALSE(ImeTestTsfMode());
    }
    // The IMM32 path answers WM_IME_SETCONTEXT with its state record (x 0).
    void ExpectImmServes() {
        EXPECT_FALSE(ImeTestTsfMode());
        OsMsg msg = {window, WM_IME_SETCONTEXT, 1, 0, nullptr};
        OsInput record = {};
        ASSERT_TRUE(ImeTranslateMessage(&msg, &record));
        EXPECT_EQ(OS_INPUT_IME_STATE, record.kind);
        EXPECT_EQ(0, record.x);
        void* block = nullptr;
        // The IMM32 path takes this message for itself, which is why the filter answers true. With
        // text services in charge the same message is let through.
        EXPECT_TRUE(ImeFilterMessage(window, WM_IME_STARTCOMPOSITION, 0, 0, &block));
    }
    HWND window = nullptr;
};

// Under Wine the text services may or may not start: whichever path serves,
// the commands run on the real libraries without asserting.
TEST_F(ImeReal, TextServicesOrTheImmFallBackServeARealWindow) {
    Start();
    // Which branch runs depends on the system, so both are complete checks of their own.
    if (ImeTestTsfMode()) {
        // Focusing our document reports the state from the text services.
        EXPECT_TRUE(HasState(DrainRecords(), 1));
        OsMsg msg = {window, WM_IME_SETCONTEXT, 1, 0, nullptr};
        OsInput record = {};
        EXPECT_FALSE(ImeTranslateMessage(&msg, &record));
        void* block = nullptr;
        EXPECT_FALSE(ImeFilterMessage(window, WM_IME_STARTCOMPOSITION, 0, 0, &block));
        ImeSetText(L"hello", 6);
        ImeSetSelection(5, 4, 1);
        ImeSetTextRect(2, 2, 40, 20);
        ImeSelectCandidate(0, 1);
        ImeCloseCandidates(0);
        ImeSetCustomUi(false);
        ImeSetCustomUi(true);
        ImeCancelComposition();
        ImeCompleteComposition();
        ImeOnSetFocus();
        PostMessageW(window, WM_USER + 5, 1, 2);
        MSG message = {};
        // Peeking must leave the message in the queue: the ImeGetMessage that follows has to find
        // the same one.
        ASSERT_TRUE(ImePeekMessage(&message));
        bool dropped = true;
        ASSERT_TRUE(ImeGetMessage(&message, &dropped));
        EXPECT_EQ((UINT)WM_USER + 5, message.message);
        EXPECT_FALSE(dropped);
    } else {
        ExpectImmServes();
        ImeCancelComposition();
    }
    Stop();
}

TEST_F(ImeReal, LayoutSwitchesMoveBetweenTheTwoPaths) {
    Start();
    if (!ImeTestTsfMode()) {
        // GTEST_SKIP returns from the test, so the layer has to be stopped before it.
        Stop();
        GTEST_SKIP() << "the text services did not start here";
    }
    // Throws away the state record from the start, so the check for source 1 at the end can be met
    // only by a later one.
    DrainRecords();
    // An IMM32 IME's layout takes the window back for IMM32; its state follows.
    OsMsg toImm = {window, WM_INPUTLANGCHANGE, 0, (intptr_t)0xE0010411, nullptr};
    // Both layouts are Japanese, 0x0411 in the low word. What tells them apart is the high word,
    // where a leading E marks an IMM32 IME.
    OsInput record = {};
    EXPECT_TRUE(ImeTranslateMessage(&toImm, &record));
    EXPECT_EQ(OS_INPUT_IME_STATE, record.kind);
    ExpectImmServes();
    // A text service's layout hands it back: no record from the IMM32 side.
    OsMsg toTsf = {window, WM_INPUTLANGCHANGE, 0, (intptr_t)0x04110411, nullptr};
    EXPECT_FALSE(ImeTranslateMessage(&toTsf, &record));
    EXPECT_TRUE(ImeTestTsfMode());
    EXPECT_TRUE(HasState(DrainRecords(), 1));
    Stop();
}

TEST_F(ImeReal, ImmServesWhenTextServicesCannotStart) {
    for (int step = 2; step <= 5; ++step) {
        SCOPED_TRACE(step);
        // Set before Start, because the failure has to hit while the text services are being
        // started. A full start and stop in each round shows that a start broken off at that step
        // can be taken down and tried again.
        CtfTestFailAt(step);
        Start();
        ExpectImmServes();
        Stop();
    }
}

// The records the input layer delivers for one message of the window
// procedure; blocks are kept (ImeTestFree frees them).
std::vector<OsInput> Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    OsInputImeMessage(nullptr, message, wParam, lParam);
    return ImeTestDrain();
}
std::vector<uint32_t> Kinds(const std::vector<OsInput>& records) {
    std::vector<uint32_t> kinds;
    for (const OsInput& record : records)
        kinds.push_back(record.kind);
    return kinds;
}

TEST_F(Ime, ImesWithoutAReadingFunctionReadTheirPrivateData) {
    // Only accepted versions of the listed IME files count as known.
    Start((HKL)(uintptr_t)0xE0080404, false, "MSTCIPHA.IME", 0x00070000);
    OsInput record = {};
    EXPECT_FALSE(Message(WM_IME_NOTIFY, IMN_PRIVATE, 16, &record));

    // Traditional Chinese 5.1: the private data holds the address of a record
    // that holds the reading's address.
    Start((HKL)(uintptr_t)0xE0080404, false, "MSTCIPHA.IME", 0x00050001);
#if defined(__i386__)
    // Builds the chain of addresses the layer follows: offset 4 of the private data leads to
    // `indirect`, whose offset 24 leads to `reading`. There the text is at 0x40, its length of 3
    // at 0x60 and the error position of 1 at 0x64.
    static uint32_t reading[0x40] = {}, indirect[8] = {};
    indirect[24 / 4] = (uint32_t)(uintptr_t)reading;
    reading[0x60 / 4] = 3;
    reading[0x64 / 4] = 1;
    memcpy((char*)reading + 0x40, L"abc", 6);
    // Fits because pointers are 32 bits wide in this branch.
    const uint32_t address = (uint32_t)(uintptr_t)indirect;
    s_fake.privateData.assign(8, 0);
    memcpy(&s_fake.privateData[4], &address, 4);
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_PRIVATE, 16, &record));
    const uint32_t* block = (const uint32_t*)record.block;
    // Vertical, 3 characters, error at 1, and 3 * 4 = 12 bytes.
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 1, 12}), std::vector<uint32_t>(block, block + 4));
    EXPECT_EQ(std::wstring(L"a\0b\0c\0", 6), std::wstring((const wchar_t*)(block + 4), 6));
    MemFree(record.block);
    // Both locks must be given back after a successful read, and again below after a read that was
    // turned down.
    EXPECT_EQ(0, s_fake.contextLocks);
    EXPECT_EQ(0, s_fake.privateLocks);
    // A private block no larger than the layout needs is not read.
    s_fake.privateData.resize(4);
    // With 4 bytes the address at offset 4 would lie just past the block. The notification is
    // still answered, with an empty reading and no error position.
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_PRIVATE, 16, &record));
    block = (const uint32_t*)record.block;
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0xFFFFFFFF, 0}), std::vector<uint32_t>(block, block + 4));
    MemFree(record.block);
    EXPECT_EQ(0, s_fake.contextLocks);
    EXPECT_EQ(0, s_fake.privateLocks);
#else
    // A 64-bit program has no 32-bit IME: an empty reading, nothing read.
    s_fake.privateData.assign(8, 0);
    ASSERT_TRUE(Message(WM_IME_NOTIFY, IMN_PRIVATE, 16, &record));
    const uint32_t* block = (const uint32_t*)record.block;
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0xFFFFFFFF, 0}), std::vector<uint32_t>(block, block + 4));
    MemFree(record.block);
    EXPECT_FALSE(s_fake.contextRead);
#endif
}

TEST_F(Ime, SimplifiedChineseImeCharactersArriveAheadOfTheirCharacter) {
    // The type is the high word without its leading E: 0xE004 is 4, 0xE005 is 5 and 0xE021 is 33.
    // The low word is the language.
    const HKL type4 = (HKL)(uintptr_t)0xE0040804, type5 = (HKL)(uintptr_t)0xE0050804,
              type33 = (HKL)(uintptr_t)0xE0210804;
    // Rows differ in what keeps a character from the IME. Keypad plus also has Caps Lock on, so
    // the keypad rule wins over the Caps Lock rule that lets a closed type 4 IME receive the
    // character. The main digit row holds down keypad 4 while typing 5: a keypad key counts only
    // when it matches the character.
    struct Case {
        const char* name;
        HKL layout;
        wchar_t character;
        std::vector<int> keys;
        bool shift, capsLock;
        BOOL open;
        DWORD conversion;
        bool imeChar;
    } cases[] = {
        {"open IME", type4, L'a', {}, false, false, TRUE, IME_CMODE_NATIVE, true},
        {"closed IME", type4, L'a', {}, false, false, FALSE, IME_CMODE_NATIVE, false},
        {"symbols without conversion", type4, L'a', {}, false, false, TRUE, 0x500, false},
        {"Shift held", type4, L'a', {}, true, false, TRUE, IME_CMODE_NATIVE, false},
        {"Caps Lock on type 4", type4, L'a', {}, false, true, FALSE, 0, true},
        {"keypad plus", type4, L'+', {VK_ADD}, false, true, TRUE, IME_CMODE_NATIVE, false},
        {"plus from the main keys", type4, L'+', {}, false, false, TRUE, IME_CMODE_NATIVE, true},
        {"keypad slash on type 5", type5, L'/', {VK_DIVIDE}, false, false, TRUE, IME_CMODE_NATIVE, false},
        {"keypad digit on type 5", type5, L'5', {VK_NUMPAD5}, false, false, TRUE, IME_CMODE_NATIVE, false},
        {"main digit on type 5", type5, L'5', {VK_NUMPAD4}, false, false, TRUE, IME_CMODE_NATIVE, true},
        {"type 33", type33, L'a', {}, false, false, TRUE, IME_CMODE_NATIVE, false},
        {"Japanese", (HKL)(uintptr_t)0xE0010411, L'a', {}, false, false, TRUE, IME_CMODE_NATIVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the fields below, since it resets them.
        Start(c.layout);
        s_fake.keysDown = c.keys;
        s_fake.shift = c.shift;
        s_fake.capsLock = c.capsLock;
        s_fake.open = c.open;
        s_fake.conversion = c.conversion;
        DrainRecords();
        // Bit 30 of lParam says the key was already down, which is where the repeat flag checked
        // below comes from.
        const std::vector<OsInput> records = Deliver(WM_CHAR, c.character, 0x40000001);
        if (c.imeChar) {
            // The IME record is an addition: the ordinary character still follows it.
            ASSERT_EQ((std::vector<uint32_t>{OS_INPUT_IME_CHAR, OS_INPUT_CHAR}), Kinds(records));
            EXPECT_EQ((uint32_t)c.character, records[0].value);
            EXPECT_EQ(OS_INPUT_FLAG_REPEAT, records[0].flag);
        } else {
            EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_CHAR}), Kinds(records));
        }
        ImeTestFree(records);
    }
}

TEST_F(Ime, AnUnknownTraditionalChineseImeComposesItsReading) {
    // The fake's default file name is not a known IME and no reading function is supplied, so the
    // composition string itself serves as the reading.
    Start((HKL)(uintptr_t)0xE0080404);
    ImeSetText(L"hi", 3);
    for (const std::wstring& composition : {std::wstring(L"ab"), std::wstring(300, L'q')}) {
        s_fake.composition = composition;
        DrainRecords();
        const std::vector<OsInput> records = Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
        ASSERT_EQ((std::vector<uint32_t>{OS_INPUT_IME_READING, OS_INPUT_IME_COMPOSITION}), Kinds(records));
        // For ab the header is 1, 2, 0xFFFFFFFF and 8. The 300 characters are cut to 255, which
        // gives 1020 bytes.
        const uint32_t n = composition.size() < 255 ? (uint32_t)composition.size() : 255;
        const uint32_t* reading = (const uint32_t*)records[0].block;
        EXPECT_EQ((std::vector<uint32_t>{1, n, 0xFFFFFFFF, 4 * n}), std::vector<uint32_t>(reading, reading + 4));
        const wchar_t* slots = (const wchar_t*)(reading + 4);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(composition[i], slots[2 * i]);
            EXPECT_EQ(0, slots[2 * i + 1]);
        }
        // The edit's text is left alone: the reading is no composition.
        // ReadComposition frees the composition's block: only the reading's is left.
        const Composed composed = ReadComposition(records[1]);
        EXPECT_EQ(L"hi", composed.text);
        EXPECT_EQ(0u, composed.words[3]);
        MemFree(records[0].block);
    }
}

TEST_F(Ime, TheLanguageBarStaysHiddenOnlyWhileTheGameHasFocus) {
    // Hidden (bit 0 of the answer): shown again on losing focus and at shutdown.
    Start((HKL)(uintptr_t)0xE0010411, false, nullptr, 0, 0x3);
    EXPECT_EQ(1, s_fake.toolbarHides);
    EXPECT_TRUE(s_fake.toolbarRestores.empty());
    ImeOnKillFocus();
    EXPECT_EQ(std::vector<DWORD>{0x3}, s_fake.toolbarRestores);
    // A different answer for the next hide shows that a restore passes back the flags of the
    // latest hide, not those of the first.
    s_fake.toolbarFlags = 0x5;
    ImeOnSetFocus();
    EXPECT_EQ(2, s_fake.toolbarHides);
    ImeOnKillFocus();
    EXPECT_EQ((std::vector<DWORD>{0x3, 0x5}), s_fake.toolbarRestores);
    // Hidden again when shutdown comes, so shutdown has to do the restore that losing focus would
    // have done.
    ImeOnSetFocus();
    ImeShutdown(nullptr);
    EXPECT_EQ((std::vector<DWORD>{0x3, 0x5, 0x5}), s_fake.toolbarRestores);

    // Not hidden: restored at once, and focus changes leave it alone.
    Start((HKL)(uintptr_t)0xE0010411, false, nullptr, 0, 0x2);
    // Bit 0 of 0x2 is clear, so the flags are handed back during Start.
    EXPECT_EQ(std::vector<DWORD>{0x2}, s_fake.toolbarRestores);
    ImeOnKillFocus();
    ImeOnSetFocus();
    ImeShutdown(nullptr);
    // Still one hide after a full round of focus changes and a shutdown, and no second restore.
    EXPECT_EQ(1, s_fake.toolbarHides);
    EXPECT_EQ(std::vector<DWORD>{0x2}, s_fake.toolbarRestores);
}

}  // namespace
