// Guild names and page titles of arbitrary UTF-16 through the web link's
// address builder.  The input: a mode byte (bit 0 clear: a guild name for
// the web link; set: a page title for the encyclopaedia's URL id), the
// address buffer's room as u16 little endian (taken as 1 + value % 512),
// then the text's UTF-16 units, little endian, up to the first zero unit.
// A built address fits its room, is the encyclopaedia's page address with
// every character of the title escaped whole, and gives back the title's
// UTF-8 bytes; a refusal leaves an empty buffer, and happens to a guild name
// of a valid length, or to a title, only when the room is too small.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "vx/ui/controls/uictlweblink.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

constexpr int URL_ID_WIKI = 20;
const wchar_t PREFIX[] = L"http://wiki.vexholm.invalid/wiki/";

int Hex(wchar_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The page part unescaped; false on a character the escape never writes.
bool Unescape(const wchar_t* page, std::string* bytes) {
    for (const wchar_t* c = page; *c; ++c) {
        if (*c == '%') {
            const int high = Hex(c[1]), low = high < 0 ? -1 : Hex(c[2]);
            if (high < 0 || low < 0)
                return false;
            bytes->push_back((char)(high * 16 + low));
            c += 2;
        } else if (*c == '+') {
            bytes->push_back(' ');
        } else if ((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || *c == '_') {
            bytes->push_back((char)*c);
        } else {
            return false;
        }
    }
    return true;
}

std::string Utf8(const wchar_t* text) {
    std::vector<char> bytes(StrUtf8Bytes(text));
    StrWideToUtf8(bytes.data(), text, (unsigned)bytes.size());
    return std::string(bytes.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UrlSetLanguage(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const bool titleMode = data[0] & 1;
    const unsigned room = 1 + (unsigned)(data[1] | data[2] << 8) % 512;
    std::vector<wchar_t> text;
    for (size_t at = 3; at + 1 < size; at += 2) {
        const wchar_t unit = (wchar_t)(data[at] | data[at + 1] << 8);
        if (!unit)
            break;
        text.push_back(unit);
    }
    text.push_back(0);

    const UiWebLinkTarget guild = {UI_WEBLINK_GUILD, 0, 0, text.data()};
    wchar_t title[UI_WEBLINK_TITLE_CHARS] = {};
    const bool named = titleMode || UiWebLinkBuildTitle(guild, title, UI_WEBLINK_TITLE_CHARS);
    const unsigned units = (unsigned)text.size() - 1;
    ASSERT_TEXT(titleMode || named == (units >= 1 && units <= UI_WEBLINK_GUILD_NAME_MAX),
                "a guild name is refused exactly for a bad length");
    const wchar_t* page = titleMode ? text.data() : title;

    // The exact room: the sanitizer sees any write past it.
    std::vector<wchar_t> address(room, L'#');
    const bool built = titleMode ? UrlBuildWhole(URL_ID_WIKI, page, room, address.data())
                                 : UiWebLinkBuildAddress(guild, address.data(), room);
    if (!built) {
        ASSERT_TEXT(address[0] == 0, "a refused address is empty");
        if (!named)
            return 0;
        // Refused for its room alone: with the room the name or title can need, it is built.
        const unsigned need = titleMode ? 64 + 9 * units + 1 : UI_WEBLINK_URL_CHARS;
        std::vector<wchar_t> large(need);
        const bool fits = titleMode ? UrlBuildWhole(URL_ID_WIKI, page, need, large.data())
                                    : UiWebLinkBuildAddress(guild, large.data(), need);
        ASSERT_TEXT(fits, "a valid name or title fits the room sized for it");
        ASSERT_TEXT(StrLen(large.data()) >= room, "refused only when it does not fit");
        return 0;
    }
    ASSERT_TEXT(named, "only a valid name is addressed");
    const unsigned length = StrLen(address.data());
    ASSERT_TEXT(length < room, "the address fits its room");
    const unsigned prefix = (unsigned)(sizeof(PREFIX) / sizeof(PREFIX[0]) - 1);
    ASSERT_TEXT(length >= prefix && !memcmp(address.data(), PREFIX, prefix * sizeof(wchar_t)),
                "the encyclopaedia's page address");
    std::string bytes;
    const bool escaped = Unescape(address.data() + prefix, &bytes);
    ASSERT_TEXT(escaped, "only whole escapes and plain characters");
    if (page[0])
        ASSERT_TEXT(bytes == Utf8(page), "the page gives back the title");
    else
        ASSERT_TEXT(bytes == "Main_Page", "an empty title is the main page");
    return 0;
}
