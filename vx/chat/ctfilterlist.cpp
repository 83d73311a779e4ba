// The chat filter's word lists: read from the "ChatFilter" section of a
// profile (the player's file or the message of the day, both outside data)
// and matched against a line.
#include "vx/chat/ctfilterint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

namespace {

const wchar_t s_section[] = L"ChatFilter";

bool IsBoundary(wchar_t ch) {
    switch (ch) {
        case 0:
        case L' ':
        case L'.':
        case L',':
        case L':':
        case L';':
        case L'<':
        case L'>':
        case L'"':
        case L'-': return true;
        default: return false;
    }
}

void AddEntry(TArray<wchar_t>* list, wchar_t marker, const wchar_t* key) {
    list->Add(marker);
    list->AddRange(key, StrLen(key) + 1);
}

}  // namespace

void ChatFilterListsRead(ChatFilterLists* lists, HProfile profile) {
    ASSERT(lists);
    lists->censor.Clear();
    lists->suppress.Clear();
    if (profile) {
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, s_section);
        while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
            if (!key[0])
                continue;
            const wchar_t* kind = ProfileGetString(profile, s_section, key, L"Censor", 0);
            TArray<wchar_t>* list = !StrCmpI(kind, L"Censor")     ? &lists->censor
                                    : !StrCmpI(kind, L"Suppress") ? &lists->suppress
                                                                  : nullptr;
            if (!list)
                continue;
            const wchar_t* scope = ProfileGetString(profile, s_section, key, L"", 1);
            AddEntry(list, !StrCmpI(scope, L"Word") ? CHAT_FILTER_MARK_WORD : CHAT_FILTER_MARK_ANY, key);
        }
        HandleClose(keys);
    }
    lists->censor.Add(0);
    lists->suppress.Add(0);
}

bool ChatFilterListsLoad(ChatFilterLists* lists, const wchar_t* path) {
    HProfile profile = ProfileCreate();
    bool read = ProfileAddFile(profile, path) != 0;
    ChatFilterListsRead(lists, read ? profile : nullptr);
    HandleClose(profile);
    return read;
}

bool ChatFilterListApply(const TArray<wchar_t>& matches, wchar_t* text, bool suppress) {
    ASSERT(matches.Count() != 0);
    if (NEVER(!text))
        return false;
    const wchar_t* list = matches.Ptr();
    const unsigned count = matches.Count();
    // Entries are read within the list's count, so a list that was not ended
    // stops at its last whole entry.
    for (unsigned at = 0; at < count && list[at];) {
        wchar_t marker = list[at];
        const wchar_t* key = list + at + 1;
        unsigned end = at + 1;
        while (end < count && list[end])
            ++end;
        if (end >= count)
            break;
        at = end + 1;
        if (!key[0])
            continue;
        wchar_t* found = StrStrI(text, key);
        if (!found)
            continue;
        unsigned length = end - (unsigned)(key - list);
        if (marker == CHAT_FILTER_MARK_WORD &&
            ((found != text && !IsBoundary(found[-1])) || !IsBoundary(found[length])))
            continue;
        if (suppress) {
            text[0] = 0;
            return true;
        }
        for (unsigned i = 0; i < length; ++i)
            found[i] = L'-';
    }
    return false;
}
