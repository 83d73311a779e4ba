// The login portal library's entry points, as the client binds them by name
// from VxLoginClient.dll.  Plain C types only: the library is built apart.
//
// The library calls the registered notify procedure synchronously, from
// inside its own entry points, on the caller's thread; the client may call
// back into it from inside a notification.
#pragma once

#include <stdint.h>

#define GC_PORTAL_DLL_NAME L"VxLoginClient.dll"

// Notification codes.
enum : uint32_t {
    GC_PORTAL_NOTIFY_LOGIN    = 0,  // the login finished
    GC_PORTAL_NOTIFY_VALUE    = 1,  // val[0] a value for the login screens
    GC_PORTAL_NOTIFY_TOKEN    = 2,  // val[0..3] the 16-byte game token
    GC_PORTAL_NOTIFY_ACCOUNTS = 4,  // val[1] the count, names the list
    GC_PORTAL_NOTIFY_INFO     = 6,
    GC_PORTAL_NOTIFY_LAST     = 16,
};

// The record every notification carries.  The list of names of code 4 is a
// pointer of its own (the 32-bit library kept it in val[0]).
struct GcPortalRecord {
    uint16_t              error;
    uint16_t              detail[3];
    uint32_t              val[4];
    const wchar_t* const* names;
};

// What PortalGetGameAccountList fills.
struct GcPortalAccountList {
    uint32_t              reserved[2];
    uint32_t              count;
    const wchar_t* const* names;
};

typedef void(__cdecl* GcPortalNotifyProc)(uint32_t code, uintptr_t param, const GcPortalRecord* record);

typedef int(__cdecl* PortalInitializeProc)(uint32_t port);
// address: the 24-byte socket address record.
typedef int(__cdecl* PortalInitializeWithParamsProc)(uint32_t programId, uint32_t zero, const void* address,
                                                    uint32_t port, const wchar_t* programTag);
typedef void(__cdecl* PortalStartCleanupProc)();
typedef void(__cdecl* PortalDestroyProc)();
typedef void(__cdecl* PortalRegisterNotifyProc)(GcPortalNotifyProc proc, uintptr_t param);
typedef void(__cdecl* PortalLoginProc)(const wchar_t* accountName, const wchar_t* password, const wchar_t* language);
typedef void(__cdecl* PortalLoginSecondaryAuthProc)(const void* data, uint32_t value);
typedef const uint8_t*(__cdecl* PortalGetUserIdProc)();
typedef void(__cdecl* PortalListGameAccountsProc)(const wchar_t* programTag);
typedef void(__cdecl* PortalRequestGameTokenProc)(const wchar_t* programTag, const wchar_t* accountName);
typedef void(__cdecl* PortalCancelLoginProc)();
typedef void(__cdecl* PortalGetGameAccountListProc)(GcPortalAccountList* list);
