/*
 * Converts text between wide and ANSI, formats into fixed buffers, parses and wipes the process
 * command line, and reads error and window texts. Output lands in caller buffers of a stated
 * capacity, and the converters cut long text without splitting a character. The command line is
 * captured by a static object before main, or earlier by the first caller that asks. The argument
 * helpers return spans inside that string, and wiping overwrites the same memory in place, so
 * pointers and lengths stay valid.
 */
#include "base/rtl/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

#include <stdio.h>
#include <string.h>

// Returns the length without the terminator, and 0 for an empty or failed conversion. When the
// text is cut it returns dstChars - 1, even if the boundary rule stored one byte less, so that
// value signals a full buffer.
unsigned OsStrWideToAnsi(char* dst, const wchar_t* src, unsigned dstChars) {
    ASSERT_TEXT(dstChars != (unsigned)-1, "destChars != (unsigned)-1");
    ASSERT_TEXT(dst != nullptr, "dest != NULL");
    ASSERT(src);
    if (!dstChars)
        return 0;
    int n = WideCharToMultiByte(CP_ACP, 0, src, -1, dst, (int)dstChars, nullptr, nullptr);
    if (n > 0)
        return (unsigned)n - 1;
    // A failed call may have left partial output, so the buffer is emptied before the cause is
    // examined.
    dst[0] = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;

    // Too long: convert whole, then cut on a character boundary.
    int need = WideCharToMultiByte(CP_ACP, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return 0;
    char* all = (char*)MEM_ALLOC((size_t)need, 0);
    if (WideCharToMultiByte(CP_ACP, 0, src, -1, all, need, nullptr, nullptr) <= 0) {
        MemFree(all);
        return 0;
    }
    unsigned keep = 0;
    // Walks whole characters because a trail byte cannot be recognised on its own. With dstChars 4
    // and two double-byte characters, keep reaches 2; the next step would make 4, above the limit
    // of 3, so only the first character is copied.
    while (keep < dstChars - 1) {
        unsigned step = IsDBCSLeadByte((BYTE)all[keep]) ? 2 : 1;
        if (keep + step > dstChars - 1)
            break;
        keep += step;
    }
    memcpy(dst, all, keep);
    dst[keep] = 0;
    MemFree(all);
    return dstChars - 1;
}

// Mirrors OsStrWideToAnsi: the fast path converts straight into dst, and only a too small buffer
// leads to the temporary full conversion.
unsigned OsStrAnsiToWide(wchar_t* dst, const char* src, unsigned dstChars) {
    ASSERT_TEXT(dstChars != (unsigned)-1, "destChars != (unsigned)-1");
    ASSERT_TEXT(dst != nullptr, "dest != NULL");
    ASSERT(src);
    if (!dstChars)
        return 0;
    int n = MultiByteToWideChar(CP_ACP, 0, src, -1, dst, (int)dstChars);
    if (n > 0)
        return (unsigned)n - 1;
    dst[0] = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;

    int need = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    if (need <= 0)
        return 0;
    wchar_t* all = (wchar_t*)MEM_ALLOC((size_t)need * sizeof(wchar_t), 0);
    if (MultiByteToWideChar(CP_ACP, 0, src, -1, all, need) <= 0) {
        MemFree(all);
        return 0;
    }
    unsigned keep = dstChars - 1;
    // The unit after the cut would be the low half of this pair. With dstChars 4 and a high
    // surrogate at index 2, keep drops from 3 to 2.
    if (keep && IS_HIGH_SURROGATE(all[keep - 1]))
        --keep;
    memcpy(dst, all, keep * sizeof(wchar_t));
    dst[keep] = 0;
    MemFree(all);
    return dstChars - 1;
}

// The runtime's formatter cuts silently; callers of this form need to know.
static int OsFormatCount(const char* format, va_list args) { return _vscprintf(format, args); }
static int OsFormatCount(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }

// Returns -1 when the text and its terminator do not fit, though dst is still written. With chars
// 8, a need of 7 fits and a need of 8 gives -1.
template <class C> static int OsVsnprintfT(C* dst, unsigned chars, const C* format, va_list args) {
    va_list count;
    // Counting consumes an argument list, so it works on a copy and leaves args intact for the
    // real formatting.
    va_copy(count, args);
    int need = OsFormatCount(format, count);
    va_end(count);
    int n = StrPrintfV(dst, chars, format, args);
    return need < 0 || (unsigned)need >= chars ? -1 : n;
}

int OsVsnprintf(char* dst, unsigned chars, const char* format, va_list args) {
    return OsVsnprintfT(dst, chars, format, args);
}

int OsVsnprintf(wchar_t* dst, unsigned chars, const wchar_t* format, va_list args) {
    return OsVsnprintfT(dst, chars, format, args);
}

// Captured before main, while the process is still single-threaded.
static const wchar_t* s_commandLine;
// Heap copy owned here; it stays null while s_commandLine points at the system's own string.
static wchar_t*       s_commandLineCopy;

static void OsCaptureCommandLine() {
    const wchar_t* wide = GetCommandLineW();
    if (wide && *wide) {
        s_commandLine = wide;
        return;
    }
    const char* ansi = GetCommandLineA();
    ASSERT(ansi);
    ASSERT(*ansi);
    // Each ANSI byte yields at most one wide unit, so the byte length plus the terminator is
    // always enough room.
    unsigned chars = StrLen(ansi) + 1;
    s_commandLineCopy = (wchar_t*)MEM_ALLOC(chars * sizeof(wchar_t), 0);
    OsStrAnsiToWide(s_commandLineCopy, ansi, chars);
    s_commandLine = s_commandLineCopy;
}

namespace {
// Its constructor performs the capture during static initialisation, and its destructor releases
// only the heap copy, as the system's string is not ours to free.
struct OsCommandLineCapture {
    OsCommandLineCapture() { OsCaptureCommandLine(); }
    ~OsCommandLineCapture() {
        MemFree(s_commandLineCopy);
        s_commandLineCopy = nullptr;
    }
} s_commandLineCapture;
}  // namespace

const wchar_t* OsGetCommandLine() {
    // Another static constructor may run before s_commandLineCapture is built, so the first call
    // captures on demand.
    if (!s_commandLine)
        OsCaptureCommandLine();
    return s_commandLine;
}

namespace {

// Separators of the command line's arguments, as the parser sees them.
template <typename Char>
bool IsArgSeparator(Char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x1A;
}

// Gives the next argument as the span from start up to, not including, end, with its quotes kept.
// Passing end back as the cursor continues the walk. An unclosed quote runs to the end of the
// line; on false the outputs are untouched.
template <typename Char>
bool NextArg(const Char* cursor, const Char** start, const Char** end) {
    while (*cursor && IsArgSeparator(*cursor))
        ++cursor;
    if (!*cursor)
        return false;
    *start = cursor;
    // A quote anywhere in an argument starts or ends a quoted run:
    // -password="a b" is one argument.
    bool quoted = false;
    for (; *cursor && (quoted || !IsArgSeparator(*cursor)); ++cursor)
        if (*cursor == '"')
            quoted = !quoted;
    *end = cursor;
    return true;
}

// Matches '-' or '/' followed by the name, folding ASCII case only. The match is by prefix: for
// "password", "-password" is 9 long and leaves valueJoined false, while "-password=x" is 11 long
// and sets it. Without a match valueJoined is not written.
template <typename Char>
bool IsOption(const Char* start, const Char* end, const wchar_t* name, bool* valueJoined) {
    unsigned n = StrLen(name);
    if (end - start < (ptrdiff_t)n + 1 || (*start != '-' && *start != '/'))
        return false;
    for (unsigned i = 0; i < n; ++i) {
        unsigned a = (unsigned)start[1 + i], b = (unsigned)name[i];
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b))
            return false;
    }
    *valueJoined = end - start > (ptrdiff_t)n + 1;
    return true;
}

// Every character of the values, separators inside quotes too, becomes '*'.
template <typename Char>
void WipeOption(Char* line, const wchar_t* name) {
    if (!line)
        return;
    const Char *start, *end;
    bool wipeNext = false;
    for (const Char* cursor = line; NextArg<Char>(cursor, &start, &end); cursor = end) {
        Char* at = line + (start - line);
        if (wipeNext) {
            wipeNext = false;
            // The argument after a bare option is its value and is wiped without being tested as
            // an option. The volatile write keeps the compiler from dropping stores that nothing
            // reads back.
            for (Char* p = at; p < line + (end - line); ++p)
                *(volatile Char*)p = '*';
            continue;
        }
        bool joined = false;
        if (!IsOption(start, end, name, &joined))
            continue;
        wipeNext = !joined;
        // Starts after the dash and the name, so "-password=ab" becomes "-password***". The end
        // was found before wiping, so the walk goes on from the right place.
        for (Char* p = at + 1 + StrLen(name); p < line + (end - line); ++p)
            *(volatile Char*)p = '*';
    }
}

}  // namespace

bool OsCommandLineNextArg(const wchar_t* cursor, const wchar_t** start, const wchar_t** end) {
    ASSERT(cursor && start && end);
    return NextArg(cursor, start, end);
}

bool OsCommandLineIsOption(const wchar_t* start, const wchar_t* end, const wchar_t* name, bool* valueJoined) {
    ASSERT(start && end && name && valueJoined);
    return IsOption(start, end, name, valueJoined);
}

void OsCommandLineWipeOption(const wchar_t* name) {
    ASSERT(name && *name);
    wchar_t* captured = const_cast<wchar_t*>(OsGetCommandLine());
    WipeOption(captured, name);
    wchar_t* wide = GetCommandLineW();
    // The capture is normally this very string; only a heap copy leaves a second wide one to wipe.
    // The ANSI form is a separate buffer and needs its own pass.
    if (wide != captured)
        WipeOption(wide, name);
    WipeOption(GetCommandLineA(), name);
}

void OsGetErrorText(DWORD error, unsigned chars, wchar_t* dst) {
    ASSERT(chars);
    ASSERT(dst);
    dst[0] = 0;
    wchar_t* text = nullptr;
    // With the allocate flag the system returns its own buffer through the text pointer, hence the
    // cast and the later LocalFree. Ignoring inserts matters because no arguments are supplied for
    // placeholders.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, (wchar_t*)&text, 0, nullptr);
    if (!n || !text)
        return;
    StrCopy(dst, text, chars);
    LocalFree(text);
    // System messages usually end in a line break; each of its characters becomes a space, so the
    // text stays on one line.
    for (wchar_t* p = dst; *p; ++p)
        if (*p == L'\r' || *p == L'\n')
            *p = L' ';
}

void OsGetWindowText(HWND window, wchar_t* dst, unsigned chars) {
    ASSERT(dst);
    if (!chars)
        return;
    dst[0] = 0;
    if (GetWindowTextW(window, dst, (int)chars) <= 0)
        dst[0] = 0;
    dst[chars - 1] = 0;
}

void OsSetWindowText(HWND window, const wchar_t* text) {
    ASSERT(text);
    SetWindowTextW(window, text);
}
