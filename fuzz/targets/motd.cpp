// The message of the day and the agreement text from arbitrary bytes: the
// first 12 bytes are the player's login region, text language and date
// (100-ns units since 1601), the rest the message-of-the-day file (UTF-16
// with its mark, or ANSI).  Every entry must hold its strings and a text id,
// exactly the first is expanded, and every link the player could click in
// a body is checked for opening.  The same rest is read as an agreement
// file, whose text must be terminated and start after one leading mark.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "fuzz/host/hostfile.h"
#include "vx/ui/account/actmotddata.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12 || size > (1 << 20))
        return 0;
    int32_t  region;
    uint32_t language;
    uint64_t when;
    memcpy(&region, data, 4);
    memcpy(&language, data + 4, 4);
    memcpy(&when, data + 8, 4);
    when = (when << 26) | 0x3FFFFFF;  // dates from 1601 to 2514, 7 s apart
    data += 12;
    size -= 12;

    HostFileSet(L"motd.ini", data, size);
    HProfile profile = ProfileCreate();
    ProfileAddFile(profile, L"motd.ini");
    ActMotdList list;
    ActMotdAddProfile(profile, ActMotdMask(region, language), &list);
    ActMotdAddDated(when, &list);
    ActMotdFinish(&list);
    HandleClose(profile);
    for (unsigned i = 0; i < list.entries.Count(); ++i) {
        const ActMotdEntry& e = list.entries[i];
        ASSERT_TEXT(e.header && e.body, "entries hold their strings");
        ASSERT_TEXT(e.expanded == (i == 0), "only the first is expanded");
        ASSERT_TEXT(e.headerText && e.bodyText, "entries hold text ids");
        // Any stretch of a body may be a link's target.
        const unsigned length = StrLen(e.body);
        for (unsigned at = 0; at < length; at += 1 + length / 8) {
            wchar_t target[ACT_MOTD_LINK_CHARS];
            StrCopy(target, e.body + at, ACT_MOTD_LINK_CHARS);
            ActMotdLinkIsOpenable(target);
        }
    }
    ActMotdListClear(&list);

    TArray<wchar_t> text;
    ActEulaTextFromBytes(data, (uint32_t)size, &text);
    ASSERT_TEXT(text.Count() >= 1 && text[text.Count() - 1] == 0, "the text is terminated");
    ASSERT_TEXT(StrLen(text.Ptr()) == text.Count() - 1, "no zero inside the text");
    // The text starts after one leading mark: with it, at the second unit.
    const size_t   first = size >= 2 && data[0] == 0xFF && data[1] == 0xFE ? 2 : 0;
    const uint16_t unit = first + 1 < size ? (uint16_t)(data[first] | data[first + 1] << 8) : 0;
    ASSERT_TEXT(text[0] == unit, "the text starts after one leading mark");
    return 0;
}
