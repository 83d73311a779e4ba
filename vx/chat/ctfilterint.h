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

// Every entry of both lists in one automaton over the units with A to Z
// folded, so that one pass over a line finds each entry's first occurrence.
// Empty (no states) when the lists are too large for its table; the lists
// are then applied one entry at a time.
struct ChatFilterMatcher {
    struct Entry {
        uint32_t key;     // offset of the text in its list
        uint32_t length;  // units of the text
        uint32_t next;    // the next entry ending in the same state, ~0u for none
        bool     suppress;
        bool     word;
        bool     dash;    // the text holds the mask unit: masking may make new occurrences
    };
    TArray<Entry>    entries;     // the suppress list's, then the censor list's
    TArray<uint32_t> dashed;      // the censor entries with `dash`, in list order
    uint8_t          ascii[128] = {};  // the class of each unit below 128, 0: in no text
    TArray<wchar_t>  wide;        // the other units of the texts, sorted; their classes follow the ASCII ones
    unsigned         asciiClasses = 0;
    unsigned         classes = 0;
    TArray<uint32_t> next;        // states x classes
    TArray<uint32_t> first;       // per state: the first entry ending there, ~0u for none
    TArray<uint32_t> output;      // per state: the nearest state with entries among it and its fallbacks, 0: none
    TArray<uint32_t> outputNext;  // per state: the same for its fallback
};

struct ChatFilterLists {
    TArray<wchar_t>   censor;
    TArray<wchar_t>   suppress;
    ChatFilterMatcher matcher;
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
// Both lists as ChatFilterListApply gives them, suppress first, by one pass
// of the matcher: the same text and the same answer.
bool ChatFilterListsApply(const ChatFilterLists& lists, wchar_t* text);

// --- ctfilter.cpp

constexpr uint32_t CHAT_FILTER_CHECK_MS = 1000;  // the player's file is looked at no more often

// Back to the program's start: both sources not loaded, no check made.
void ChatFilterReset();
