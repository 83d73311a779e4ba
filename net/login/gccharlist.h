// The player's character list and the server mail records, kept from login
// to logout on the client context.  Records change only when a request
// succeeds (gcworldmsg.h has the requests).
#pragma once

#include "net/login/gcworldmsg.h"

#include <stdint.h>

constexpr uint32_t GC_CHARACTER_DELETED = 3600;  // state of a character whose delete succeeded

// Both lists grow only by what the login server sends, so each has a
// ceiling far above any real account: a server that keeps sending new
// names or mail cannot take the client's memory.  A record past the
// ceiling is refused with a log line; the records held are kept.
constexpr unsigned GC_CHARACTER_LIST_MAX = 1024;
constexpr unsigned GC_MAIL_LIST_MAX      = 1024;

// 132 bytes, in the order the records were added.
struct GcCharacterRecord132 {
    uint32_t state;
    uint32_t appearanceBytes;  // at most 64
    uint8_t  characterId[GC_WORLD_ID_BYTES];
    wchar_t  name[GC_WORLD_NAME_CHARS];
    uint8_t  appearance[GC_WORLD_APPEARANCE_BYTES];
    uint32_t value;  // login message 7; 0 after a rename
};
static_assert(sizeof(GcCharacterRecord132) == 132, "character record");

// The record whose name equals name (case-sensitive); with add, a new
// zero-filled record of that name (cut to 19 units) when none has it and the
// list is below its ceiling; else null.
GcCharacterRecord132* GcCharacterFind(const wchar_t* name, bool add);
// Copies record index (1), or 132 zero bytes (0).
int      GcGetCharacterByIndex(unsigned index, GcCharacterRecord132* out);
// 132 zero bytes, then the record of name (null: the current character's)
// when it exists.
void     GcGetCharacterInfo(const wchar_t* name, GcCharacterRecord132* out);
// Where the current character's name comes from (the account data above).
typedef void (*GcCurrentNameProc)(wchar_t* buffer, unsigned chars);
void     GcCharacterSetCurrentNameProc(GcCurrentNameProc proc);
unsigned GcCharacterCount();
void     GcFreeCharacterList();

// What the answers change.
struct GcWorldMsgRecvCharacter {  // login 7
    uint32_t id;
    uint32_t transId;
    uint8_t  characterId[GC_WORLD_ID_BYTES];
    uint32_t value;
    wchar_t  name[GC_WORLD_NAME_CHARS];
    uint32_t appearanceBytes;
    uint8_t  appearance[GC_WORLD_APPEARANCE_BYTES];
};
static_assert(sizeof(GcWorldMsgRecvCharacter) == 136, "message 7");
void GcCharacterOnLogin(const GcWorldMsgRecvCharacter* msg);
void GcCharacterOnDeleted(const wchar_t* name);
void GcCharacterOnCreated(const wchar_t* name, const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t appearanceBytes,
                          const void* appearance);
void GcCharacterOnRenamed(const wchar_t* oldName, const wchar_t* newName);

// Server mail (624 bytes).
struct GcMailRecord624 {
    uint8_t  id[GC_WORLD_ID_BYTES];
    uint32_t value;
    wchar_t  name1[GC_WORLD_NAME_CHARS];
    wchar_t  name2[GC_WORLD_NAME_CHARS];
    uint8_t  reserved[4];
    uint64_t time;  // 100 ns since 1601, from the message's packed date
    wchar_t  text[256];
};
static_assert(sizeof(GcMailRecord624) == 624, "mail record");
// False when the list is at its ceiling (the record is dropped and logged).
bool     GcMailAdd(const uint8_t id[GC_WORLD_ID_BYTES], uint32_t value, uint32_t packedDate, const wchar_t* name1,
                   const wchar_t* name2, const wchar_t* text);
// 1 and a copy of the first record with that identifier, else 0.
int      GcGetMail(const uint8_t id[GC_WORLD_ID_BYTES], GcMailRecord624* info);
unsigned GcMailRecordCount();
void     GcMailFree();
