// Registry access with UTF-16 names.  A null key stands for a missing key and
// every operation accepts it.
#pragma once

#include <windows.h>

HKEY OsRegOpenKey(HKEY root, const wchar_t* keyName, REGSAM access);
HKEY OsRegCreateKey(HKEY root, const wchar_t* keyName, REGSAM access);
void OsRegCloseKey(HKEY key);
// Removes a key that has no subkeys; ERROR_INVALID_HANDLE for a null root.
LONG OsRegDeleteKey(HKEY root, const wchar_t* keyName);
void OsRegDeleteValue(HKEY key, const wchar_t* value);

// A REG_SZ value, always terminated; empty when it is missing, of another
// type or longer than the buffer.
void OsRegGetString(HKEY key, const wchar_t* value, unsigned chars, wchar_t* string);
// A REG_DWORD value: true with it, else false with 0 (a null key leaves
// *result as it was).
bool OsRegGetDword(HKEY key, const wchar_t* value, DWORD* result);
void OsRegSetString(HKEY key, const wchar_t* value, const wchar_t* string);
void OsRegSetDword(HKEY key, const wchar_t* value, DWORD data);

// A string of "Software\<programName>", machine-wide first, else the user's.
void OsRegGetProgramString(const wchar_t* programName, const wchar_t* valueName, wchar_t* dest, unsigned chars);
