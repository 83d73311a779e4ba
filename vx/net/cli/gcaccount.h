// The account data the login layer keeps after a successful login (cleared
// by logout), the login and account requests, and the server mail records.
// Everything runs on the client context; results arrive as event 35 codes.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "net/login/gcauthmsg.h"

#include <stdint.h>

constexpr unsigned GC_ACCOUNT_NAME_CHARS   = 64;
constexpr unsigned GC_CHARACTER_NAME_CHARS = 20;
constexpr unsigned GC_PASSWORD_CHARS       = 101;
constexpr unsigned GC_ID_BYTES             = 16;

// Completion codes of the requests.
enum : uint32_t {
    GC_CODE_ACCOUNT_CREATE  = 13,   // {result}
    GC_CODE_LOGIN           = 14,   // GcLoginResult
    GC_CODE_LOGIN_NAME_MODE = 15,   // u32 mode
    GC_CODE_CHANGE_EMAIL    = 16,   // {result, current name 64, new name 64}
    GC_CODE_MAIL_VALIDATION = 17,   // {result}
    GC_CODE_RESET_PASSWORD  = 18,   // {result, account name 64}
    GC_CODE_CHANGE_PASSWORD = 19,   // {result, account name 64}
    GC_CODE_AUTH_DATA       = 21,   // {result}
    GC_CODE_SECURITY_CODE   = 191,  // {result}
    GC_CODE_PORTAL_VALUE    = 205,  // u32 val1 of portal notification 1
};

// Code 14.
struct GcLoginResult {
    uint32_t   result;
    wchar_t    accountName[GC_ACCOUNT_NAME_CHARS];
    wchar_t    characterName[GC_CHARACTER_NAME_CHARS];
    NetAddress serverAddress;   // message 8
    uint32_t   territory;       // message 8 or 17, the later one
    uint16_t   portalCodes[4];  // the portal's error and its three details
    uint32_t   loginNameMode;   // message 20
    uint32_t   accountValue;    // second value of message 17
    uint32_t   accountType;
    uint8_t    accountId[GC_ID_BYTES];
    uint8_t    characterId[GC_ID_BYTES];
    uint32_t   reserved;
    uint8_t    words[2][8];  // the two account words
    uint32_t   accountByte;  // the byte of message 17
    uint32_t   renameCount;
    uint32_t   finalValues[2];  // message 27
    uint32_t   hasExtra;        // message 34 arrived
    uint8_t    extra[12];
};
static_assert(sizeof(GcLoginResult) == 304, "code 14 record");

// Login and logout.  A null characterName means the current one.  The
// password is wiped once the portal has taken it.
void GcLogin(const wchar_t* accountName, wchar_t* password, const wchar_t* characterName);
void GcLogout();
void GcAuthLogout(uint32_t reason);
void GcAccountReset();
void GcChooseGameAccount(const wchar_t* name);
// The portal's game accounts of this login, and its second code with the
// remember-this-computer choice: forwards to the portal library (false and
// nothing without one).
struct GcPortalAccountList;
bool GcGetGameAccountList(GcPortalAccountList* list);
void GcLoginSecondary(const void* data, uint32_t value);

// Account requests (each a transaction; 1 when it was queued or needs none).
// A new account from an address and a password: the login protocol has no
// message for it, so nothing is sent and code 13 answers
// GC_RESULT_NO_SERVER (no server takes the request); the password is not
// kept.
int  GcAccountCreate(const wchar_t* address, const wchar_t* password);
constexpr uint32_t GC_KIND_ACCOUNT_CREATE = 0;
int  GcChangeEmail(const wchar_t* newName, const wchar_t* password);
int  GcChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword);
// Asks for a new validation mail to the account's address (kind 3).
int  GcMailValidationRequest();
constexpr uint32_t GC_KIND_MAIL_VALIDATION = 3;
// Asks for a password reset mail to the address given (kind 4; lower-cased,
// at most 64 units).
int  GcResetPassword(const wchar_t* accountName);
constexpr uint32_t GC_KIND_RESET_PASSWORD = 4;
// Answers the security card's challenge (kind 38; its first 9 units go out).
int  GcSendSecurityCode(const wchar_t* code);
constexpr uint32_t GC_KIND_SECURITY_CODE = 38;
constexpr unsigned GC_SECURITY_CODE_CHARS = 10;
// Code 25: {result, value, count, 8 x {id, value}}.
int  GcAccountContentList();
// Keeps the account data blob and uploads it: 1 without a request when the
// server holds the same bytes, 0 before the server's blob arrived at login.
int  GcSetAuthData(uint32_t bytes, const void* data);
// A copy of the kept blob; false before the login gave one.
bool GcGetAuthData(TArray<uint8_t>* out);

// Requests without a transaction: sent with a session, else the state of
// GcAuthConnCheck.
int  GcSetFriendStatus(uint32_t status);
int  GcAuthSendText(const wchar_t* text);
int  GcAuthSendFlag(uint8_t value);
int  GcAuthCheckConnected();
// 0..10; kept and sent at every session start.
void GcSetLanguage(uint32_t code);

// Account data.
void     GcGetAccountName(wchar_t* buffer, unsigned chars);
uint32_t GcGetAccountType();
int      GcGetTerritory();
void     GcSetTerritory(int value);  // -3 leaves it unchanged
int      GcGetHomeTerritory();       // -1 before any login
uint32_t GcGetRenameCount();
void     GcNoteRename();
void     GcAccountGetMaskA(unsigned copy, uint8_t out[8]);
void     GcAccountGetMaskB(unsigned copy, uint8_t out[8]);
uint32_t GcAccountGetCount(uint16_t id);
bool     GcIsLoggedInWithCharacter();
// Whether the friend service is up: the session is logged in with a
// character (the state event 43 reports).
bool     GcFriendsAvailable();
void     GcGetCharacterName(wchar_t* buffer, unsigned chars);
// The session-start value of message 1: 0 and the value, or -1 (value -1
// before the first session).
int      GcGetSessionValue(int32_t* value);
// Message 24: both words (both copies) and the entries replaced.
void     GcAccountSetWords(const uint8_t wordA[8], const uint8_t wordB[8], const uint8_t* entries, uint32_t bytes);
// Message 1's start value.
void     GcAccountSetSessionStart(uint32_t value);

