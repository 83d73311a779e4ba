// Text services over Windows: conversion between UTF-16 and the ANSI code
// page, bounded formatting, the command line, system error and window texts.
// Declared for the runtime, implemented by the OS layer.
#pragma once

#include <windows.h>
#include <stdarg.h>

// Convert through the ANSI code page.  The result is always terminated; text
// that does not fit is cut (never inside a double-byte character or a
// surrogate pair) and dstChars - 1 is returned.  Returns the characters
// written without the terminator.
unsigned OsStrWideToAnsi(char* dst, const wchar_t* src, unsigned dstChars);
unsigned OsStrAnsiToWide(wchar_t* dst, const char* src, unsigned dstChars);

// The runtime's bounded formatting: -1 when the result was cut.
int OsVsnprintf(char* dst, unsigned chars, const char* format, va_list args) __attribute__((format(ms_printf, 3, 0)));
int OsVsnprintf(wchar_t* dst, unsigned chars, const wchar_t* format, va_list args);

// The command line, captured once before main.
const wchar_t* OsGetCommandLine();

// The next argument of a command line from cursor, [*start, *end), as the
// parser splits them (a quoted run keeps its blanks); false at the end.
bool OsCommandLineNextArg(const wchar_t* cursor, const wchar_t** start, const wchar_t** end);
// Whether the argument [start, end) is the option `name` ("-name" or
// "/name"); *valueJoined: its value is within it ("-name=x", "/name:x",
// "-namex"), else the value is the next argument.
bool OsCommandLineIsOption(const wchar_t* start, const wchar_t* end, const wchar_t* name, bool* valueJoined);
// Overwrites the value of every option `name` in the process's command line
// (the captured copy and the system's wide and ANSI ones) with '*', so that
// a secret given there does not stay in memory; the arguments stay apart.
void OsCommandLineWipeOption(const wchar_t* name);

// The system's message for an error, line breaks turned into blanks; empty
// when the system has none.
void OsGetErrorText(DWORD error, unsigned chars, wchar_t* dst);

// A window's text (empty on failure) and setting it.
void OsGetWindowText(HWND window, wchar_t* dst, unsigned chars);
void OsSetWindowText(HWND window, const wchar_t* text);
