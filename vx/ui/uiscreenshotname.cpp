// The screenshot's file number, from the names found in the "Screens" folder
// (outside data: whatever the folder holds, in any case and length).
#include "vx/ui/uiscreenshotint.h"

#include "base/rtl/str.h"

namespace {

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }
wchar_t Lower(wchar_t ch) { return ch >= L'A' && ch <= L'Z' ? (wchar_t)(ch - L'A' + L'a') : ch; }

}  // namespace

unsigned UiScreenshotReadNumber(const wchar_t* name) {
    for (const wchar_t* ch = name; *ch; ++ch)
        if (*ch == L'\\' || *ch == L'/' || *ch == L':')
            name = ch + 1;
    if (Lower(name[0]) != L'v' || Lower(name[1]) != L'x' || !IsDigit(name[2]))
        return 0;
    // Unsigned and stopped at the first non-digit ("vx12a" is 12); a run of
    // digits past the range is no shot of ours.
    unsigned number = 0;
    for (const wchar_t* ch = name + 2; IsDigit(*ch); ++ch) {
        number = number * 10 + (unsigned)(*ch - L'0');
        if (number > UI_SCREENSHOT_NUMBER_MAX)
            return 0;
    }
    return number;
}

unsigned UiScreenshotPickNumber(const wchar_t* const* names, unsigned count) {
    bool used[UI_SCREENSHOT_NUMBER_MAX + 1] = {};
    unsigned largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned number = UiScreenshotReadNumber(names[i]);
        used[number] = true;
        if (number > largest)
            largest = number;
    }
    if (largest < UI_SCREENSHOT_NUMBER_MAX)
        return largest + 1;
    for (unsigned number = 1; number <= UI_SCREENSHOT_NUMBER_MAX; ++number)
        if (!used[number])
            return number;
    return 0;
}

void UiScreenshotFormatName(unsigned number, wchar_t (&name)[UI_SCREENSHOT_NAME_CHARS]) {
    StrPrintf(name, UI_SCREENSHOT_NAME_CHARS, L"vx%03u.jpg", number);
}
