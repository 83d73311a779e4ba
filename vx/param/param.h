// Command-line parameters: the command line turned, once, into numbered
// flags, strings and values any module can read cheaply.
//
// Ids: flags 0..35, strings 36..47, values 48..51.  Ids no option names stay
// clear or empty unless the program sets them.  A missing option leaves its
// flag 0, its string empty (never null) and its value 0.  Strings hold at most
// PARAM_STRING_CHARS - 1 units; longer ones are cut.  A bad id is an assertion
// failure.  Written on the main thread during start-up (and by the login
// layer for the fqdn flag); everything else only reads.
#pragma once

#include <stdint.h>

enum : unsigned {
    PARAM_FLAG_FIRST   = 0,
    PARAM_STRING_FIRST = 36,
    PARAM_VALUE_FIRST  = 48,
    PARAM_FLAGS        = 36,
    PARAM_STRINGS      = 12,
    PARAM_VALUES       = 4,
};

constexpr unsigned PARAM_STRING_CHARS = 260;  // including the terminator

enum : unsigned {
    PARAM_FLAG_BMP            = 1,
    PARAM_FLAG_DIAG           = 3,
    PARAM_FLAG_DSOUND         = 4,
    PARAM_FLAG_IMAGE          = 5,
    PARAM_FLAG_NET_WAIT_AT_ONCE = 6,  // set by the program only: the network wait shows at once
    PARAM_FLAG_NOFQDN         = 7,
    PARAM_FLAG_FQDN           = 8,
    PARAM_FLAG_LOCAL_SERVERS  = 10,  // set by the program only: servers on 127.0.0.1
    PARAM_FLAG_LODFULL        = 11,
    PARAM_FLAG_MUTE           = 14,
    PARAM_FLAG_NOSHADERS      = 17,
    PARAM_FLAG_NOSOUND        = 18,
    PARAM_FLAG_NOUI           = 19,
    PARAM_FLAG_OLDFOV         = 20,
    PARAM_FLAG_PERF           = 21,
    PARAM_FLAG_MCE            = 23,
    PARAM_FLAG_REPAIR         = 24,
    PARAM_FLAG_RESETMAP       = 25,
    PARAM_FLAG_SNDASIO        = 26,
    PARAM_FLAG_SNDFASTBUF     = 27,
    PARAM_FLAG_SNDWINMM       = 28,
    PARAM_FLAG_UNINSTALL      = 31,
    PARAM_FLAG_UPDATE         = 32,
    PARAM_FLAG_WINDOWED       = 33,
    PARAM_FLAG_PREFRESETLOCAL = 34,
    PARAM_FLAG_EXIT           = 35,

    PARAM_STRING_AUTHSRV   = 37,
    PARAM_STRING_CHARACTER = 38,
    PARAM_STRING_EMAIL     = 39,
    PARAM_STRING_MAP       = 40,
    PARAM_STRING_PASSWORD  = 42,
    PARAM_STRING_PORTALDLL = 45,
    PARAM_STRING_PORTAL    = 46,

    PARAM_VALUE_PORT = 48,
    PARAM_VALUE_FPS  = 50,
};

// Parses the process's command line the first time; later calls do nothing.
void           ParamParseCommandLine();

uintptr_t      ParamGetFlag(unsigned id);    // non-zero when set
const wchar_t* ParamGetString(unsigned id);  // never null for a string id
uintptr_t      ParamGetValue(unsigned id);

// Return 1, or 0 for a bad id (after the assertion).
int            ParamSetFlag(unsigned id, uintptr_t value);
int            ParamSetString(unsigned id, const wchar_t* text);
// Zeroes a string for good (a secret, once it has been taken): it reads empty.
void           ParamWipeString(unsigned id);

// Tests: parse the given command line (null: the process's) as the first
// parse would, and forget every parse.
void           ParamParseCommandLineText(const wchar_t* cmdLine);
void           ParamResetForTest();
