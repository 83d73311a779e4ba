// Error texts: the coded text an error box shows for a failure of the login
// or game connection.
//
// A failure arrives as an error record and a kind (the connection request or
// event that failed).  The kind decides which detail the text may show (a
// name, a territory, a server address, a suspension length, four diagnostic
// numbers); the code picks the text.  The module only chooses text ids and
// parameters; the string files hold the words.
//
// Every field of the record is a server's value: unknown kinds and codes get
// the general text, names are read only within their room (terminated or
// not), a null detail pointer gives the text without the detail, and no
// value reaches an assertion.  The results are temporary coded strings of
// the text engine (text.h), always valid.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <stdint.h>

constexpr unsigned UI_ERROR_NAME_CHARS = 64;  // room of a name, terminator included when short

// What a kind's request named: a name and the server it reached.
struct UiErrorDetail {
    wchar_t    name[UI_ERROR_NAME_CHARS];
    NetAddress address;
};

struct UiErrorRecord {
    uint32_t             code;
    wchar_t              name[UI_ERROR_NAME_CHARS];
    uint32_t             flags;
    const UiErrorDetail* detail;  // may be null
    int32_t              territory;
    int16_t              diag0;
    uint16_t             diag1;
    uint16_t             diag2;
    int16_t              diag3;
    uint32_t             banMinutes;
    uint32_t             banType;
    NetAddress           address;  // the server of kinds 22 and 30
    uint32_t             subCode;  // the service's own code (codes 175 and 179)
};

// Codes the texts tell apart beyond the table.
enum : uint32_t {
    UI_ERROR_CODE_DISCONNECTED = 7,    // shows the reconnect server too
    UI_ERROR_CODE_SERVICE      = 175,  // carry a sub-code
    UI_ERROR_CODE_SERVICE_ALT  = 179,
    UI_ERROR_CODE_DEFAULT_TEXT = 1272,  // text id of every unknown code
};
// A service error with a known sub-code is reported as code * this + sub-code.
constexpr uint32_t UI_ERROR_SUBCODE_SCALE = 10000;
// A suspension of this many hours or more is permanent.
constexpr uint32_t UI_ERROR_BAN_PERMANENT_HOURS = 8760;

// The text of a failure of kind; *code starts as the record's code and may
// change to the code the box reports (service sub-codes).
const wchar_t* UiErrorGetText(uint32_t kind, const UiErrorRecord* record, uint32_t* code);
// The general text of a code.
const wchar_t* UiErrorGetCodeText(uint32_t code);
// Kinds 55, 59 and 60: the service texts.
const wchar_t* UiErrorGetServiceText(const UiErrorRecord* record, uint32_t* code);
// A suspension of minutes by its type: the count of hours, or permanent.
const wchar_t* UiErrorGetBanText(uint32_t minutes, uint32_t type);
// The territory's name with the server's address when it is not all zero
// (then *addressShown is set; it is left alone otherwise).
const wchar_t* UiErrorGetTerritoryText(int32_t territory, const NetAddress* address, bool* addressShown);
// text with the server's address (none: null or all zero) and, for code 7,
// the reconnect record's server when it is another.
const wchar_t* UiErrorAddServerInfo(uint32_t code, const NetAddress* address, const wchar_t* text);
