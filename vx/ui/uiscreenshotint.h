// The screenshot module's inside: the file number chosen from the names
// already in the "Screens" folder.
#pragma once

#include <stdint.h>

// Shots are numbered 1 to 999 ("vx001" to "vx999").
constexpr unsigned UI_SCREENSHOT_NUMBER_MAX = 999;

// --- uiscreenshotname.cpp (platform-free: the fuzz target builds it)

// The number of one listed name (a bare name or a full path): the decimal
// digits from its third character on, after "vx" in any case; 0 when that
// character is no digit or the number is not within 1 to 999.
unsigned UiScreenshotReadNumber(const wchar_t* name);
// The next shot's number: one past the largest number found while that is
// at most 999, else the smallest number not found; 0 when 1 to 999 are all
// taken.
unsigned UiScreenshotPickNumber(const wchar_t* const* names, unsigned count);
// The shot's file name of a number, "vx%03u.jpg".
constexpr unsigned UI_SCREENSHOT_NAME_CHARS = 16;
void UiScreenshotFormatName(unsigned number, wchar_t (&name)[UI_SCREENSHOT_NAME_CHARS]);
