// The chat filter's word lists from a player's "ChatFilter.ini" or the
// message of the day: the input is one byte n, then n UTF-16 units of a chat
// line (to its first 0), then the file's bytes (UTF-16 with its mark, or ANSI).
// The file is read into the two lists, which must be well formed (entries of
// a known marker and a non-empty text, each list ended), and the line is
// filtered by them entry by entry, by their matcher and by a plain scan of
// the same entries; all must agree.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "fuzz/host/hostfile.h"
#include "vx/chat/ctfilterint.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr unsigned LINE_MAX = 255;

struct Entry {
    const wchar_t* key;
    unsigned       length;
    bool           word;
};

unsigned Entries(const TArray<wchar_t>& list, Entry* out, unsigned room) {
    ASSERT_TEXT(list.Count() >= 1 && list[list.Count() - 1] == 0, "a list is ended");
    unsigned count = 0;
    for (unsigned at = 0; list[at];) {
        ASSERT_TEXT(list[at] == CHAT_FILTER_MARK_WORD || list[at] == CHAT_FILTER_MARK_ANY, "a known marker");
        const wchar_t* key = &list[at + 1];
        unsigned length = StrLen(key);
        ASSERT_TEXT(length > 0, "no empty entry");
        ASSERT_TEXT(at + 2 + length < list.Count(), "entries lie within the list");
        if (count < room)
            out[count++] = { key, length, list[at] == CHAT_FILTER_MARK_WORD };
        at += 2 + length;
    }
    return count;
}

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c + 32) : c; }
bool Boundary(wchar_t c) { return !c || (c < 0x80 && strchr(" .,:;<>\"-", (char)c)); }

// The filter by hand: each entry's first occurrence, found position by position.
bool Plain(const Entry* entries, unsigned count, wchar_t* line, bool suppress) {
    for (unsigned e = 0; e < count; ++e) {
        unsigned n = StrLen(line), length = entries[e].length;
        for (unsigned i = 0; i + length <= n; ++i) {
            unsigned k = 0;
            while (k < length && Fold(line[i + k]) == Fold(entries[e].key[k]))
                ++k;
            if (k < length)
                continue;
            if (entries[e].word && ((i && !Boundary(line[i - 1])) || !Boundary(line[i + length])))
                break;
            if (suppress) {
                line[0] = 0;
                return true;
            }
            for (k = 0; k < length; ++k)
                line[i + k] = L'-';
            break;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 16)
        return 0;
    unsigned units = data[0];
    if (size < 1 + 2 * (size_t)units)
        return 0;
    wchar_t line[LINE_MAX + 1], plain[LINE_MAX + 1];
    for (unsigned i = 0; i < units; ++i)
        line[i] = (wchar_t)(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    line[units] = 0;
    StrCopy(plain, line, LINE_MAX + 1);
    unsigned before = StrLen(line);

    HostFileSet(L"ChatFilter.ini", data + 1 + 2 * units, size - 1 - 2 * units);
    ChatFilterLists lists;
    ASSERT_TEXT(ChatFilterListsLoad(&lists, L"ChatFilter.ini"), "an in-memory file reads");

    static Entry censor[4096], suppress[4096];
    unsigned censorCount = Entries(lists.censor, censor, 4096);
    unsigned suppressCount = Entries(lists.suppress, suppress, 4096);

    wchar_t matched[LINE_MAX + 1];
    StrCopy(matched, line, LINE_MAX + 1);
    bool suppressed = ChatFilterListApply(lists.suppress, line, true);
    if (!suppressed)
        ChatFilterListApply(lists.censor, line, false);
    ASSERT_TEXT(ChatFilterListsApply(lists, matched) == suppressed, "the matcher suppresses as the lists do");
    ASSERT_TEXT(!StrCmp(matched, line), "the matcher masks as the lists do");
    bool plainSuppressed = Plain(suppress, suppressCount, plain, true);
    if (!plainSuppressed)
        Plain(censor, censorCount, plain, false);
    ASSERT_TEXT(suppressed == plainSuppressed, "suppressed as the plain scan says");
    ASSERT_TEXT(suppressed ? !line[0] : StrLen(line) == before, "a line keeps its length or is emptied");
    ASSERT_TEXT(!StrCmp(line, plain), "masked as the plain scan says");

    ChatFilterLists failed;
    ASSERT_TEXT(!ChatFilterListsLoad(&failed, L"missing.ini"), "a missing file does not read");
    ASSERT_TEXT(failed.censor.Count() == 1 && failed.suppress.Count() == 1, "and ends its lists empty");
    HostFileRemoveAll();
    return 0;
}
