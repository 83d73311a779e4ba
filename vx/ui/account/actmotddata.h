// What the message of the day shows, apart from its window: the entries of
// the message-of-the-day profile (archive file 10) that the player's login
// region and text language select, the seasonal windows and the two weekly
// rotations on a given date, the links a body may open, and the agreement
// text as the agreement dialog wraps it.
//
// The profile and the agreement files are server data: an unknown flag token
// skips its section with one log line, missing keys read as empty, and a
// link opens only when it is an http or https address that names no
// program to run.  Nothing here needs the frame system.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/profile.h"

#include <stdint.h>

constexpr uint32_t ACT_MOTD_FILE_ID   = 10;
constexpr uint32_t ACT_MOTD_TEXT_NONE = 100298;  // the entry shows its string
constexpr unsigned ACT_MOTD_LINK_CHARS = 256;    // a link's target, terminator included

struct ActMotdEntry {
    wchar_t* header;      // owned; empty when the text ids are used
    wchar_t* body;        // owned
    uint32_t headerText;  // ACT_MOTD_TEXT_NONE: show header
    uint32_t bodyText;
    bool     expanded;
};

struct ActMotdList {
    TArray<ActMotdEntry> entries;
};

void ActMotdListClear(ActMotdList* list);

// (0x10000 << region) | (1 << language); a region of -1 counts as 0, and
// values the flag tokens cannot name add nothing.
uint32_t ActMotdMask(int32_t region, uint32_t language);

// The bits of the tokens in text (spaces and tabs between them, any letter
// case).  False for an unknown token, with *unknown set to its first units
// (room chars) when given.
bool ActMotdParseFlags(const wchar_t* text, uint32_t* bits, wchar_t* unknown = nullptr, unsigned room = 0);

// Appends the sections of profile, in file order, that the mask selects;
// "ChatFilter" in any letter case is never one.
void ActMotdAddProfile(HProfile profile, uint32_t mask, ActMotdList* list);
// Appends the seasonal windows containing the time (100-ns units since
// 1601, UTC) and the two rotations' announcements of its week.
void ActMotdAddDated(uint64_t fileTime, ActMotdList* list);
// Expands the first entry only.
void ActMotdFinish(ActMotdList* list);

// The rotations' values of the week holding the time (minutes since
// 2001-01-01 UTC; weeks turn on Mondays at 15:00 UTC).
void ActMotdRotations(uint32_t minutes, uint32_t* a, uint32_t* b);

// Whether a link target may be opened in the browser: "http://" or
// "https://" with a host, no backslash, and no path ending in an extension
// Windows runs.  Logs the refusal.
bool ActMotdLinkIsOpenable(const wchar_t* target);

// The agreement text from a file's bytes: UTF-16 units, a leading
// byte-order mark skipped, cut at the first zero unit; an odd last byte is
// dropped.  The result is terminated.
void ActEulaTextFromBytes(const void* bytes, uint32_t byteCount, TArray<wchar_t>* text);
