// The chat dump's file number, from the names of the dump folder (outside
// data: whatever the folder holds).  Platform-free: the fuzz target builds it.
#include "vx/chat/ctchatlogint.h"

#include "base/rtl/str.h"

namespace {

constexpr unsigned CHAT_DUMP_NUMBERS = 1000;  // vx000 to vx999; 0 is never used

}  // namespace

unsigned ChatDumpPickNumber(const wchar_t* const* names, unsigned count) {
    bool used[CHAT_DUMP_NUMBERS] = { true };
    unsigned largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        const wchar_t* name = names[i];
        for (const wchar_t* ch = name; *ch; ++ch)
            if (*ch == L'\\' || *ch == L'/')
                name = ch + 1;
        const wchar_t* ext = StrRChr(name, L'.');
        if (!ext)
            ext = name + StrLen(name);
        if (ext - name < 3)
            continue;
        unsigned number = 0;
        bool digits = true;
        for (const wchar_t* ch = ext - 3; ch < ext; ++ch) {
            digits &= *ch >= L'0' && *ch <= L'9';
            number = number * 10 + (unsigned)(*ch - L'0');
        }
        if (!digits)
            continue;
        used[number] = true;
        if (number > largest)
            largest = number;
    }
    if (largest + 1 < CHAT_DUMP_NUMBERS)
        return largest + 1;
    for (unsigned number = 1; number < CHAT_DUMP_NUMBERS; ++number)
        if (!used[number])
            return number;
    return 0;
}
