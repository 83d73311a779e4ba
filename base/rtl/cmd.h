// Command-line parser: turns a UTF-16 command line into typed values of the
// caller's option table.
//
// Options start with "-" or "/"; a value follows "=" or ":", the name itself
// (-port6112) or comes as the next argument; a flag takes "+" or "-" or, bare,
// turns to the opposite of its default; flags combine (-ab).  "@path" reads
// further arguments from a response file (UTF-16 with a byte-order mark, or
// ANSI text).  Other arguments fill the positional entries.
#pragma once

#include "base/rtl/handle.h"

#include <stdint.h>

enum : uint32_t {
    // Role, bits 0..7.
    CMD_ROLE_NAMED    = 0x00,
    CMD_ROLE_OPTIONAL = 0x01,  // optional positional argument
    CMD_ROLE_REQUIRED = 0x02,  // required positional argument
    CMD_ROLE_MASK     = 0xFF,

    // Value type, bits 8..15.
    CMD_TYPE_FLAG     = 0x000,
    CMD_TYPE_FLOAT    = 0x100,
    CMD_TYPE_INT      = 0x200,
    CMD_TYPE_STRING   = 0x300,
    CMD_TYPE_UNSIGNED = 0x400,
    CMD_TYPE_MASK     = 0xFF00,

    CMD_FLAG_DEFAULT_ON     = 1u << 17,  // a flag that is on unless given
    CMD_FLAG_CASE_SENSITIVE = 1u << 24,  // the name is compared exactly
};

// Error codes handed to the error procedure.
enum : unsigned {
    CMD_ERROR_INVALID_ARGUMENT = 0,  // "Invalid argument: %s"
    CMD_ERROR_INVALID_FILE     = 1,  // "Invalid file: %s"
    CMD_ERROR_INVALID_VALUE    = 2,  // "Argument %s invalid value: %s"
    CMD_ERROR_TOO_FEW          = 3,  // "Too few arguments"
    CMD_ERROR_TOO_MANY         = 4,  // "Too many arguments: %s"
};

// One row of the caller's option table.
struct CmdArgDef {
    uint32_t       flags;  // role | type | CMD_FLAG_*
    const wchar_t* name;   // named options only
    uint32_t       id;     // the caller's number for the option
};

// The parser's entry for one row.
struct CmdArg {
    uint32_t       flags;
    const wchar_t* name;
    uint32_t       id;
    union {
        uint32_t       value;  // a flag's 0 or 1
        int            intVal;
        unsigned       uintVal;
        float          floatVal;
        const wchar_t* strVal;  // never null for string options
    };
    wchar_t*       buffer;     // the entry's own copy of a string value
    unsigned       nameChars;  // 0 without a name
    bool           given;      // the command line assigned a value
};

HANDLE_DECLARE(HCmdParser);

// Takes an argument no positional entry is left for; false declines it.
typedef bool (*CmdExtraArgProc)(const wchar_t* arg, void* param);
// Reports an error; arguments a code does not use are empty strings.
typedef void (*CmdErrorProc)(const wchar_t* message, unsigned code, const wchar_t* arg1, const wchar_t* arg2,
                             void* param);

HCmdParser CmdParserCreate(const CmdArgDef* defs, unsigned count);

// Parses `cmdLine`, or the process's command line without its program path
// when null.  True when nothing stopped the parse and every required
// positional argument was given.
bool CmdParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc, const wchar_t* cmdLine,
              void* param);

const CmdArg*  CmdGetArg(HCmdParser parser, uint32_t id);
const wchar_t* CmdGetString(HCmdParser parser, uint32_t id);
