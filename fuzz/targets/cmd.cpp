// The command-line parser from arbitrary bytes.  The input is up to three
// parts separated by "#%#%": the command line as UTF-16 units, then the
// response files "a" and "b" as raw file bytes (UTF-16 with its mark, or
// ANSI text), which the command line and the files name as "@a" and "@b".
#include "base/rtl/cmd.h"
#include "base/rtl/str.h"
#include "base/rtl/err.h"
#include "fuzz/host/hostfile.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// ID_A to ID_SECOND run from 1 to 12 while ID_LARGE lies far off, so a lookup that took an id for
// a table position would fail.
enum : uint32_t { ID_A = 1, ID_B, ID_NOSOUND, ID_NOMUSIC, ID_LOG, ID_PORT, ID_SIZE, ID_SCALE, ID_NAME, ID_PATH,
                  ID_FIRST, ID_SECOND, ID_LARGE = 1000 };

static const CmdArgDef s_defs[] = {
    {CMD_ROLE_NAMED | CMD_TYPE_FLAG, L"a", ID_A},
    {CMD_ROLE_NAMED | CMD_TYPE_FLAG, L"b", ID_B},
    {CMD_ROLE_NAMED | CMD_TYPE_FLAG, L"nosound", ID_NOSOUND},
    {CMD_ROLE_NAMED | CMD_TYPE_FLAG, L"nomusic", ID_NOMUSIC},
    {CMD_ROLE_NAMED | CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, L"log", ID_LOG},
    {CMD_ROLE_NAMED | CMD_TYPE_INT, L"port", ID_PORT},
    {CMD_ROLE_NAMED | CMD_TYPE_UNSIGNED, L"size", ID_SIZE},
    {CMD_ROLE_NAMED | CMD_TYPE_FLOAT, L"scale", ID_SCALE},
    {CMD_ROLE_NAMED | CMD_TYPE_STRING, L"name", ID_NAME},
    {CMD_ROLE_NAMED | CMD_TYPE_STRING | CMD_FLAG_CASE_SENSITIVE, L"Path", ID_PATH},
    {CMD_ROLE_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FIRST},
    {CMD_ROLE_OPTIONAL | CMD_TYPE_INT, nullptr, ID_SECOND},
    {CMD_ROLE_NAMED | CMD_TYPE_STRING, L"large", ID_LARGE},
};

static const uint8_t s_separator[] = {'#', '%', '#', '%'};

// Cuts the next part off the input.
static const uint8_t* NextPart(const uint8_t** data, size_t* size, size_t* partBytes) {
    const uint8_t* part = *data;
    // For "ab#%#%cd" the part is 2 bytes, size drops from 8 to 2 and data points at "cd". Without
    // a separator the part is all that is left and size becomes 0.
    const uint8_t* end = (const uint8_t*)memmem(part, *size, s_separator, sizeof(s_separator));
    if (!end) {
        *partBytes = *size;
        *data += *size;
        *size = 0;
    } else {
        *partBytes = (size_t)(end - part);
        *size -= *partBytes + sizeof(s_separator);
        *data = end + sizeof(s_separator);
    }
    return part;
}

// Accepts an extra argument only if it starts with 'x', so both answers occur.
static bool ExtraArg(const wchar_t* arg, void*) { return arg[0] == 'x'; }

static void Error(const wchar_t* message, unsigned code, const wchar_t* arg1, const wchar_t* arg2, void* param) {
    // Adding up the lengths reads each string to its terminator.
    ASSERT_TEXT(code <= CMD_ERROR_TOO_MANY, "a known error code");
    *(unsigned*)param += StrLen(message) + StrLen(arg1) + StrLen(arg2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    size_t lineBytes, aBytes, bBytes;
    const uint8_t* line = NextPart(&data, &size, &lineBytes);
    // Must be read before the next cut changes size. A separator with nothing after it leaves size
    // at 0, so that file is not set.
    bool haveA = size, haveB;
    const uint8_t* a = NextPart(&data, &size, &aBytes);
    haveB = size;
    const uint8_t* b = NextPart(&data, &size, &bBytes);
    // Drops files left by an earlier input, so a result depends on this input alone.
    HostFileRemoveAll();
    if (haveA)
        HostFileSet(L"a", a, aBytes);
    if (haveB)
        HostFileSet(L"b", b, bBytes);

    // An odd last byte is dropped: 7 bytes give 3 units. One more unit is allocated for the
    // terminator.
    unsigned units = (unsigned)(lineBytes / 2);
    wchar_t* cmdLine = (wchar_t*)malloc((units + 1) * sizeof(wchar_t));
    memcpy(cmdLine, line, units * sizeof(wchar_t));
    cmdLine[units] = 0;

    HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    unsigned errorChars = 0;
    CmdParse(parser, ExtraArg, Error, cmdLine, &errorChars);
    // Freed before the results are read, so strings that still pointed into the line would be
    // caught below.
    free(cmdLine);
    // Each definition must have an entry, whether or not the line named it.
    for (const CmdArgDef& def : s_defs) {
        const CmdArg* arg = CmdGetArg(parser, def.id);
        ASSERT_TEXT(arg->id == def.id, "the entry of its id");
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            StrLen(CmdGetString(parser, def.id));
    }
    HandleClose(parser);
    return 0;
}
