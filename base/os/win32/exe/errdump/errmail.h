// The mailed crash report: the parameter block carved out of the report's
// end, and the SMTP sender that runs on a thread of its own.
#pragma once

#include "base/os/win32/exe/errdump/errreport.h"

#include <stdint.h>

struct ErrMailParams {
    const char* text;             // the report, cut just before this block
    uint32_t    port;             // 25 without one in the endpoint
    char        host[128];
    char        bodySender[128];  // the player's address when allowed, else the fixed sender
    char        subject[512];
    char        notes[1554];      // "User notes:\r\n...\r\n" or empty
};

// Carves the block out of the report's last bytes (the report text ends
// before it) and fills it.  notesUtf8 may be null or empty.
ErrMailParams* ErrMailPrepare(ErrReport* report, const char* kind, const char* file, int line, const char* notesUtf8,
                              bool includeAddress);

// The SMTP dialogue with endpoint row 0.  0 when the server took the message
// and closed the connection, 1 for any failure.  Every line of the message
// ends in CR LF and a line starting with "." is sent with one more, so no
// text of the report or the player can end the message early.
unsigned ErrMailSend(const ErrMailParams* params);
unsigned ErrMailTimeoutMs();

// The player's address as ErrSetEmailAddress stored it ("" when none).
const char* ErrGetEmailAddress();

// The report dialog, on the reporting thread; true when a sender still runs
// (it reads the report, which must then stay until the process ends).
bool ErrReportDialog(ErrReport* report, const char* kind, const char* file, int line);
