// The word lists of the chat filter (ctfilterlist.cpp, platform-free: the
// fuzz target builds it) and the filter's state (ctfilter.cpp).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/profile.h"

#include <stdint.h>

// --- ctfilterlist.cpp

// A list holds its entries back to back, each a marker unit, the text to
// match and its terminator; one more zero unit ends the list.  An ended list
// is never empty, also when its source could not be read.
constexpr wchar_t CHAT_FILTER_MARK_WORD = L'w';  // whole words only
constexpr wchar_t CHAT_FILTER_MARK_ANY  = L'a';  // anywhere, inside words too

struct ChatFilterLists {
    TArray<wchar_t> censor;
    TArray<wchar_t> suppress;
};

// Empties both lists and fills them from the keys of the profile's section
// "ChatFilter" (null: no profile), then ends them.  A key's first item is
// its kind, "Censor" (the default) or "Suppress" in any case, any other kind
// is skipped; a second item "Word" in any case makes it a whole-word entry.
// Empty keys are skipped.
void ChatFilterListsRead(ChatFilterLists* lists, HProfile profile);
// The same from a profile file; false (lists ended empty) when it cannot be read.
bool ChatFilterListsLoad(ChatFilterLists* lists, const wchar_t* path);

// Applies an ended list to the text: each entry's first occurrence (A to Z
// folded, every other unit exact), for a whole-word entry only when the units
// around it are word boundaries, is masked with "-"; with `suppress` the
// first match empties the text instead.  True when the text was suppressed.
bool ChatFilterListApply(const TArray<wchar_t>& list, wchar_t* text, bool suppress);

// --- ctfilter.cpp

constexpr uint32_t CHAT_FILTER_CHECK_MS = 1000;  // the player's file is looked at no more often

// Back to the program's start: both sources not loaded, no check made.
void ChatFilterReset();
