// The chat filter's word lists: read from the "ChatFilter" section of a
// profile (the player's file or the message of the day, both outside data)
// and matched against a line.
#include "vx/chat/ctfilterint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

const wchar_t s_section[] = L"ChatFilter";

// The terminator counts as a boundary, so a word may end the line, and so does the mask unit, so a
// word beside masked text still stands alone. A unit not listed, such as a digit or "!", belongs
// to the word.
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

// The key "ab" with the marker "w" is stored as w, a, b, 0; the + 1 takes the terminator along,
// which the readers need to find the next marker.
void AddEntry(TArray<wchar_t>* list, wchar_t marker, const wchar_t* key) {
    list->Add(marker);
    list->AddRange(key, StrLen(key) + 1);
}

constexpr uint32_t NONE = ~0u;
constexpr size_t   MATCHER_CELLS = 1u << 20;  // larger lists go entry by entry
constexpr wchar_t  MASK = L'-';

wchar_t Fold(wchar_t ch) { return ch >= L'A' && ch <= L'Z' ? (wchar_t)(ch + (L'a' - L'A')) : ch; }

// Maps a unit to its column of the step table: 0 for a unit in no text, then the ASCII classes,
// then the wide ones. With 3 ASCII classes the first wide unit gets 1 + 3 + 0 = 4. The search
// needs `wide` sorted and without duplicates.
unsigned ClassOf(const ChatFilterMatcher& m, wchar_t ch) {
    ch = Fold(ch);
    if (ch < 128)
        return m.ascii[ch];
    unsigned lo = 0, hi = m.wide.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (m.wide[mid] < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m.wide.Count() && m.wide[lo] == ch ? 1 + m.asciiClasses + lo : 0;
}

// The entries of an ended list, within its count as ChatFilterListApply reads them.
void AddEntries(ChatFilterMatcher* m, const TArray<wchar_t>& list, bool suppress) {
    const wchar_t* units = list.Ptr();
    const unsigned count = list.Count();
    for (unsigned at = 0; at < count && units[at];) {
        const wchar_t marker = units[at];
        const unsigned key = at + 1;
        unsigned end = key;
        while (end < count && units[end])
            ++end;
        if (end >= count)
            break;
        at = end + 1;
        if (end == key)
            continue;
        // The text is kept as an offset, not a pointer, so entries stay valid when the lists are
        // moved to another ChatFilterLists; KeyOf adds the list's present address.
        ChatFilterMatcher::Entry e = {key, end - key, NONE, suppress, marker == CHAT_FILTER_MARK_WORD, false};
        for (unsigned i = key; i < end; ++i)
            e.dash |= units[i] == MASK;
        m->entries.Add(e);
    }
}

const wchar_t* KeyOf(const ChatFilterLists& lists, const ChatFilterMatcher::Entry& e) {
    return (e.suppress ? lists.suppress : lists.censor).Ptr() + e.key;
}

// Builds an Aho-Corasick automaton: a trie of the folded texts, then fallback links worked into
// the step table so that matching takes one table step per unit. Entries hold offsets into the
// lists, so it must run again whenever the lists change.
void BuildMatcher(ChatFilterLists* lists) {
    ChatFilterMatcher& m = lists->matcher;
    m = ChatFilterMatcher();
    // Suppress entries come first, so an entry's index gives its order of application, which the
    // sort in ChatFilterListsApply relies on.
    AddEntries(&m, lists->suppress, true);
    AddEntries(&m, lists->censor, false);
    // Classes: every folded unit of the texts.
    bool used[128] = {};
    size_t units = 0;
    for (const ChatFilterMatcher::Entry& e : m.entries) {
        const wchar_t* key = KeyOf(*lists, e);
        for (unsigned i = 0; i < e.length; ++i) {
            const wchar_t ch = Fold(key[i]);
            if (ch < 128)
                used[ch] = true;
            else
                m.wide.Add(ch);
        }
        units += e.length;
    }
    for (unsigned ch = 0; ch < 128; ++ch)
        m.ascii[ch] = used[ch] ? (uint8_t)++m.asciiClasses : 0;
    if (m.wide.Count()) {
        std::sort(m.wide.Ptr(), m.wide.Ptr() + m.wide.Count());
        m.wide.SetCount((unsigned)(std::unique(m.wide.Ptr(), m.wide.Ptr() + m.wide.Count()) - m.wide.Ptr()));
    }
    m.classes = 1 + m.asciiClasses + m.wide.Count();
    // One state per unit plus the root is the upper bound; shared beginnings need fewer. "ab" and
    // "ac" reserve 5 states and use 4: root, a, ab, ac.
    const size_t most = units + 1;
    if (most * m.classes > MATCHER_CELLS) {
        m = ChatFilterMatcher();
        return;
    }
    const unsigned k = m.classes;
    // The trie, NONE where no text goes on.
    m.next.SetCount((unsigned)(most * k));
    m.first.SetCount((unsigned)most);
    for (uint32_t& cell : m.next)
        cell = NONE;
    for (uint32_t& f : m.first)
        f = NONE;
    unsigned states = 1;
    for (unsigned index = 0; index < m.entries.Count(); ++index) {
        ChatFilterMatcher::Entry& e = m.entries[index];
        const wchar_t* key = KeyOf(*lists, e);
        uint32_t state = 0;
        for (unsigned i = 0; i < e.length; ++i) {
            uint32_t& to = m.next[state * k + ClassOf(m, key[i])];
            if (to == NONE)
                to = states++;
            state = to;
        }
        // Texts equal after folding, such as "Foo" and "foo" or one text in both lists, end in the
        // same state and are chained here, the latest first.
        e.next = m.first[state];
        m.first[state] = index;
        if (e.dash && !e.suppress)
            m.dashed.Add(index);
    }
    // Fallbacks breadth first: a state's missing steps are its fallback's.
    m.next.SetCount(states * k);
    m.first.SetCount(states);
    m.output.SetCount(states);
    m.outputNext.SetCount(states);
    TArray<uint32_t> fallback, queue;
    fallback.SetCount(states);
    fallback[0] = 0;
    m.output[0] = m.outputNext[0] = 0;
    for (unsigned c = 0; c < k; ++c) {
        // The root's missing steps lead back to itself, so a unit that begins no text keeps the
        // search at the start.
        uint32_t& to = m.next[c];
        if (to == NONE) {
            to = 0;
        } else {
            fallback[to] = 0;
            queue.Add(to);
        }
    }
    for (unsigned head = 0; head < queue.Count(); ++head) {
        const uint32_t s = queue[head];
        // The fallback is a shorter ending of the same text, so the queue's order has already
        // finished its row and its `output`. With "she" and "he", the state of "she" falls back to
        // that of "he", and `outputNext` leads there, so both are found at the final "e".
        m.outputNext[s] = m.output[fallback[s]];
        // State 0 can stand for none, because empty texts were skipped and so no entry ends at the
        // root.
        m.output[s] = m.first[s] != NONE ? s : m.outputNext[s];
        for (unsigned c = 0; c < k; ++c) {
            uint32_t& to = m.next[s * k + c];
            const uint32_t viaFallback = m.next[fallback[s] * k + c];
            if (to == NONE) {
                to = viaFallback;
            } else {
                fallback[to] = viaFallback;
                queue.Add(to);
            }
        }
    }
}

// True when a word entry's occurrence at `found` stands between boundaries.
bool WordFits(const wchar_t* text, const wchar_t* found, unsigned length) {
    return (found == text || IsBoundary(found[-1])) && IsBoundary(found[length]);
}

bool SameFolded(const wchar_t* a, const wchar_t* b, unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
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
            // The key itself is the text to match: a key "foo" with the items "Suppress" and
            // "Word" becomes w, f, o, o, 0 in the suppress list.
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
    // The ending zero is added even without a profile, since ChatFilterListApply asserts that a
    // list is not empty; the matcher comes last because it indexes the finished lists.
    lists->censor.Add(0);
    lists->suppress.Add(0);
    BuildMatcher(lists);
}

bool ChatFilterListsLoad(ChatFilterLists* lists, const wchar_t* path) {
    HProfile profile = ProfileCreate();
    bool read = ProfileAddFile(profile, path) != 0;
    // A failed read still goes through ChatFilterListsRead, so old entries are dropped and the
    // lists are ended and usable.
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

bool ChatFilterListsApply(const ChatFilterLists& lists, wchar_t* text) {
    if (NEVER(!text))
        return false;
    const ChatFilterMatcher& m = lists.matcher;
    if (!m.output.Count()) {
        if (ChatFilterListApply(lists.suppress, text, true))
            return true;
        ChatFilterListApply(lists.censor, text, false);
        return false;
    }
    // Each entry's first occurrence: the index of the unit it ends at.
    TArray<uint32_t> firstEnd, hits;
    const uint32_t* next = m.next.Ptr();
    const unsigned k = m.classes;
    uint32_t state = 0;
    for (unsigned i = 0; text[i]; ++i) {
        state = next[state * k + ClassOf(m, text[i])];
        for (uint32_t s = m.output[state]; s; s = m.outputNext[s]) {
            for (uint32_t e = m.first[s]; e != NONE; e = m.entries[e].next) {
                if (!firstEnd.Count()) {
                    firstEnd.SetCount(m.entries.Count());
                    for (uint32_t& f : firstEnd)
                        f = NONE;
                }
                // Later occurrences are ignored, as in ChatFilterListApply. In "xxfoo" the text
                // "foo" ends at index 4, so its start is worked out below as 4 + 1 - 3 = 2.
                if (firstEnd[e] == NONE) {
                    firstEnd[e] = i;
                    hits.Add(e);
                }
            }
        }
    }
    if (!hits.Count() && !m.dashed.Count())
        return false;
    // Suppress: nothing is masked before it, so each first occurrence stands.
    for (uint32_t e : hits) {
        const ChatFilterMatcher::Entry& entry = m.entries[e];
        const wchar_t* found = text + firstEnd[e] + 1 - entry.length;
        if (entry.suppress && (!entry.word || WordFits(text, found, entry.length))) {
            text[0] = 0;
            return true;
        }
    }
    // Censor in list order.  A mask can hide an entry's first occurrence (it
    // is then looked for again) and, for a text with the mask unit, make a
    // new one (such texts are always looked for).
    for (uint32_t e : m.dashed)
        hits.Add(e);
    // Sorting brings back list order and puts an entry that is both a hit and in `dashed` side by
    // side, so the loop can skip the second.
    std::sort(hits.Ptr(), hits.Ptr() + hits.Count());
    for (unsigned h = 0; h < hits.Count(); ++h) {
        const uint32_t e = hits[h];
        const ChatFilterMatcher::Entry& entry = m.entries[e];
        if (entry.suppress || (h && hits[h - 1] == e))
            continue;
        const wchar_t* key = KeyOf(lists, entry);
        wchar_t* found = nullptr;
        if (!entry.dash && firstEnd.Count() && firstEnd[e] != NONE) {
            found = text + firstEnd[e] + 1 - entry.length;
            // Masks never change the line's length, so the recorded position still holds. With
            // censor entries "abc" then "cd", "abcd" becomes "---d"; "cd" is no longer at index 2,
            // and the new search finds none.
            if (!SameFolded(found, key, entry.length))
                found = StrStrI(text, key);
        } else if (entry.dash) {
            // Searched afresh even after a hit, because a mask may have made an earlier
            // occurrence: the entries "b" then "a-" turn "ab" into "a-" and then into "--".
            found = StrStrI(text, key);
        }
        if (!found || (entry.word && !WordFits(text, found, entry.length)))
            continue;
        for (unsigned i = 0; i < entry.length; ++i)
            found[i] = MASK;
    }
    return false;
}
