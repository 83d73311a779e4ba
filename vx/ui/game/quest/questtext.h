// The quest log's two pieces of text handling that need no frames: a
// quest's decoded objectives cut into task lines, and the keys of the
// log's groups.  Both read what the server sent, so any text is accepted.
#pragma once

#include <stdint.h>
#include <vector>

// ---- Task lines ------------------------------------------------------------

// One task line: a run of the decoded objectives text and whether it is
// done.  The text is cut before each "{"; a piece that opens with a tag
// "{n}" is done when n reads 1, and the tag is not part of the line.
// Pieces left empty (a leading "{", "{{", a bare tag) make no line.
struct QuestTaskLine {
    unsigned start;
    unsigned length;
    bool     done;
};
void QuestTaskLinesSplit(const wchar_t* text, std::vector<QuestTaskLine>* lines);

// ---- Groups ----------------------------------------------------------------

// Group kinds, which are also the groups' sort codes.
constexpr uint32_t QUEST_GROUP_MISSION = 0;  // the mission entry and quests of the mission's group
constexpr uint32_t QUEST_GROUP_SPECIAL = 1;
constexpr uint32_t QUEST_GROUP_KIND_2 = 2;   // by region, under text 71288
constexpr uint32_t QUEST_GROUP_REGION = 3;   // by region, under text 1125
constexpr uint32_t QUEST_GROUP_KINDS = 4;

// Quest flags that choose the group.
constexpr uint32_t QUEST_FLAG_MISSION_GROUP = 0x10;
constexpr uint32_t QUEST_FLAG_SPECIAL_GROUP = 0x20;
constexpr uint32_t QUEST_FLAG_KIND_2_GROUP = 0x40;

uint32_t QuestGroupKindOf(uint32_t questFlags);

// The hash that picks a region's bucket (StrHash); tests put one in its
// place that makes every region collide.  Returns the one it replaced.
typedef uint32_t (*QuestRegionHash)(const wchar_t* region);
QuestRegionHash QuestGroupHashSet(QuestRegionHash hash);

// The list's item codes of the groups.  Kinds 0 and 1 are one group each,
// codes 0 and 1; kinds 2 and 3 have a group per region text, keyed by kind
// and the whole text (its hash only picks the bucket), with codes from 2 up
// that are never given twice while the table lives.
class QuestGroupKeys {
public:
    QuestGroupKeys();
    // The group's code; -1 when it has none.
    int32_t Find(uint32_t kind, const wchar_t* region) const;
    // The group's code, given one when it had none; -1 for a kind past the
    // table.
    int32_t Insert(uint32_t kind, const wchar_t* region);
    void    Remove(int32_t code);
    unsigned Count() const { return m_count; }

private:
    struct Key {
        uint32_t             kind;
        std::vector<wchar_t> region;  // with its terminator
        int32_t              code;
    };
    static constexpr unsigned BUCKETS = 64;
    static unsigned Bucket(uint32_t kind, const wchar_t* region);

    std::vector<Key> m_buckets[BUCKETS];
    int32_t          m_next = (int32_t)QUEST_GROUP_KIND_2;
    unsigned         m_count = 0;
};
