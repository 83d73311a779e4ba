// Task lines and group keys of the quest log (see questtext.h).
#include "vx/ui/game/quest/questtext.h"

#include "base/rtl/str.h"

// Cuts decoded objectives into task lines and gives the quest log's groups their item codes. The
// splitter makes one pass and returns offsets into the caller's text, so the lines are only
// meaningful alongside that text. For groups, a quest's flags give a kind, and kind plus region
// text is looked up in a hashed table. The bucket hash is shared by all tables.
void QuestTaskLinesSplit(const wchar_t* text, std::vector<QuestTaskLine>* lines) {
    lines->clear();
    if (!text)
        return;
    const unsigned length = StrLen(text);
    unsigned at = 0;
    while (at < length) {
        // Searching from at + 1 skips the piece's own "{", so each pass advances.
        unsigned end = at + 1;
        while (end < length && text[end] != L'{')
            ++end;
        unsigned start = at;
        bool     done = false;
        if (text[at] == L'{') {
            start = at + 1;
            unsigned close = start;
            while (close < end && text[close] >= L'0' && text[close] <= L'9')
                ++close;
            // A tag is digits closed by "}"; anything else is text.
            if (close < end && text[close] == L'}') {
                // "{1}Kill" gives start 3, length 4, done; "{0}", "{11}" and "{01}" leave the line
                // open.
                done = close == start + 1 && text[start] == L'1';
                start = close + 1;
            }
        }
        if (end > start)
            lines->push_back(QuestTaskLine{start, end - start, done});
        at = end;
    }
}

uint32_t QuestGroupKindOf(uint32_t flags) {
    // The order decides when several flags are set: 0x30 gives the mission group.
    if (flags & QUEST_FLAG_MISSION_GROUP)
        return QUEST_GROUP_MISSION;
    if (flags & QUEST_FLAG_SPECIAL_GROUP)
        return QUEST_GROUP_SPECIAL;
    if (flags & QUEST_FLAG_KIND_2_GROUP)
        return QUEST_GROUP_KIND_2;
    return QUEST_GROUP_REGION;
}

namespace {
uint32_t RegionHash(const wchar_t* region) { return StrHash(region); }
QuestRegionHash s_regionHash = RegionHash;
}  // namespace

QuestRegionHash QuestGroupHashSet(QuestRegionHash hash) {
    const QuestRegionHash previous = s_regionHash;
    // Null restores the default. Swap only while no table holds keys, since Find would look in
    // other buckets.
    s_regionHash = hash ? hash : RegionHash;
    return previous;
}

QuestGroupKeys::QuestGroupKeys() = default;

unsigned QuestGroupKeys::Bucket(uint32_t kind, const wchar_t* region) {
    return (s_regionHash(region ? region : L"") + kind) % BUCKETS;
}

int32_t QuestGroupKeys::Find(uint32_t kind, const wchar_t* region) const {
    // These codes are fixed, so they are found without an Insert and never counted.
    if (kind == QUEST_GROUP_MISSION || kind == QUEST_GROUP_SPECIAL)
        return (int32_t)kind;
    if (kind >= QUEST_GROUP_KINDS)
        return -1;
    const wchar_t* r = region ? region : L"";
    for (const Key& key : m_buckets[Bucket(kind, r)])
        if (key.kind == kind && !StrCmp(key.region.data(), r))
            return key.code;
    return -1;
}

int32_t QuestGroupKeys::Insert(uint32_t kind, const wchar_t* region) {
    const int32_t found = Find(kind, region);
    // Find's -1 also covers unknown kinds, so the kind is tested again before storing.
    if (found >= 0 || kind >= QUEST_GROUP_KINDS)
        return found;
    const wchar_t* r = region ? region : L"";
    // Codes only grow; a table that gave out every code gives none.
    if (m_next == INT32_MAX)
        return -1;
    // Texts are copied by their own length: wchar_t is 16-bit here, which
    // the standard library's wide strings need not agree with.
    m_buckets[Bucket(kind, r)].push_back(Key{kind, std::vector<wchar_t>(r, r + StrLen(r) + 1), m_next});
    ++m_count;
    return m_next++;
}

void QuestGroupKeys::Remove(int32_t code) {
    if (code < (int32_t)QUEST_GROUP_KIND_2)
        return;
    // A code does not tell its bucket, so all are searched.
    for (std::vector<Key>& bucket : m_buckets)
        for (size_t i = 0; i < bucket.size(); ++i)
            if (bucket[i].code == code) {
                bucket.erase(bucket.begin() + (ptrdiff_t)i);
                --m_count;
                return;
            }
}
