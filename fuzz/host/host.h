// Included first in every host-built file.  The product's string code calls
// msvcrt's formatter by name; the host supplies it with msvcrt's rules over
// 16-bit wchar_t (format.cpp).  glibc's wide functions expect a 32-bit
// wchar_t and must never see this build's text, so the one the product uses
// is routed to a host version (the build also checks that no other is linked).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <wchar.h>

static_assert(sizeof(wchar_t) == 2, "the host build needs -fshort-wchar");

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
int _vscprintf(const char* format, va_list args);
int _vscwprintf(const wchar_t* format, va_list args);

double HostWcstod(const wchar_t* text, wchar_t** end);
#define wcstod HostWcstod
