/*
 * Wraps the Win32 registry calls so that failures turn into a null key or an empty or zero value.
 * Callers can thus open a key, read from it and close it without testing each step, as
 * OsRegGetProgramString does. A key from the open or create function belongs to the caller, who
 * hands it to OsRegCloseKey.
 */
#include "base/os/win32/osreg.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

HKEY OsRegOpenKey(HKEY root, const wchar_t* keyName, REGSAM access) {
    ASSERT_TEXT(root, "key");
    ASSERT(keyName);
    HKEY key;
    return RegOpenKeyExW(root, keyName, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

// Opens the key when it exists already, so a result does not mean that it is new.
HKEY OsRegCreateKey(HKEY root, const wchar_t* keyName, REGSAM access) {
    ASSERT_TEXT(root, "key");
    ASSERT(keyName);
    HKEY key;
    LONG result = RegCreateKeyExW(root, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    return result == ERROR_SUCCESS ? key : nullptr;
}

void OsRegCloseKey(HKEY key) {
    if (key)
        RegCloseKey(key);
}

LONG OsRegDeleteKey(HKEY root, const wchar_t* keyName) {
    ASSERT(keyName);
    if (!root)
        return ERROR_INVALID_HANDLE;
    return RegDeleteKeyW(root, keyName);
}

void OsRegDeleteValue(HKEY key, const wchar_t* value) {
    ASSERT(value);
    if (key)
        RegDeleteValueW(key, value);
}

void OsRegGetString(HKEY key, const wchar_t* value, unsigned chars, wchar_t* string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    string[chars - 1] = 0;
    if (!key)
        return;
    DWORD type = 0;
    DWORD bytes = chars * sizeof(wchar_t);
    // A failed or mistyped read may already have put data into the buffer, so it is emptied again.
    if (RegQueryValueExW(key, value, nullptr, &type, (BYTE*)string, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
        string[0] = 0;
        return;
    }
    // The stored data need not be terminated.
    unsigned units = bytes / sizeof(wchar_t);
    // With 8 units, an unterminated "abc" comes back as 6 bytes, so the terminator goes to index
    // 3; data filling all 8 units loses its last one.
    string[units < chars ? units : chars - 1] = 0;
    string[chars - 1] = 0;
}

bool OsRegGetDword(HKEY key, const wchar_t* value, DWORD* result) {
    ASSERT(value);
    ASSERT(result);
    if (!key)
        return false;
    DWORD type = 0, data = 0, bytes = sizeof(data);
    if (RegQueryValueExW(key, value, nullptr, &type, (BYTE*)&data, &bytes) != ERROR_SUCCESS || type != REG_DWORD ||
        bytes != sizeof(data)) {
        *result = 0;
        return false;
    }
    *result = data;
    return true;
}

void OsRegSetString(HKEY key, const wchar_t* value, const wchar_t* string) {
    ASSERT(value);
    ASSERT(string);
    // The stored size is in bytes and includes the terminator, as REG_SZ data should.
    if (key)
        RegSetValueExW(key, value, 0, REG_SZ, (const BYTE*)string, (StrLen(string) + 1) * sizeof(wchar_t));
}

void OsRegSetDword(HKEY key, const wchar_t* value, DWORD data) {
    ASSERT(value);
    if (key)
        RegSetValueExW(key, value, 0, REG_DWORD, (const BYTE*)&data, sizeof(data));
}

void OsRegGetProgramString(const wchar_t* programName, const wchar_t* valueName, wchar_t* dest, unsigned chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    wchar_t keyName[MAX_PATH];
    // The longest name let through has 250 characters: 9 + 250 + 1 fills the 260 units exactly.
    if (StrLen(programName) >= MAX_PATH - 9) {  // "Software\" and the terminator
        dest[0] = 0;
        return;
    }
    StrPrintf(keyName, MAX_PATH, L"Software\\%s", programName);
    // The choice falls on the key, not the value: once the machine-wide key opens, a value missing
    // there gives an empty string and the user's key is not tried.
    HKEY key = OsRegOpenKey(HKEY_LOCAL_MACHINE, keyName, KEY_READ);
    if (!key)
        key = OsRegOpenKey(HKEY_CURRENT_USER, keyName, KEY_READ);
    OsRegGetString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}
