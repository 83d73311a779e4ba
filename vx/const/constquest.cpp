/*
 * Splits challenge task text into lines by their leading tokens, and remembers an open state per
 * quest group. ConstQuestTaskNextLine relies on ConstQuestFindToken, which reads a token table
 * built during static initialisation. Group records are created on first lookup and owned by a
 * hash table that frees them at exit.
 */
#include "vx/const/constquest.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/services/tokentable.h"

#include <stddef.h>

static const TokenDef s_challengeTokenDefs[] = {
    {L"{s}", QUEST_TASK_TOKEN_OPEN},
    {L"{sc}", QUEST_TASK_TOKEN_DONE},
};

static TokenTable s_challengeTokens;

// The initialiser exists for its side effect: it fills the token table before main, so lookups
// need no build check.
static const bool s_challengeTokensBuilt = [] {
    TokenTableBuild(&s_challengeTokens, 2, s_challengeTokenDefs);
    return true;
}();

bool ConstQuestFindToken(const wchar_t** cursor, uint32_t* id) {
    (void)s_challengeTokensBuilt;
    return TokenTableFindPrefix(&s_challengeTokens, cursor, id) != 0;
}

bool ConstQuestTaskNextLine(const wchar_t** cursor, QuestTaskLine* line) {
    const wchar_t* at = *cursor;
    if (!*at)
        return false;
    uint32_t id;
    // The id is compared only after a match; text without a token gets state 0.
    line->state = ConstQuestFindToken(&at, &id) && id == QUEST_TASK_TOKEN_DONE ? 1 : 0;
    if (!*at) {
        *cursor = at;
        return false;
    }
    // The search starts after the line's first character, so a line that
    // begins with a brace (a second token, or one that is no token) holds it.
    const wchar_t* end = at + 1;
    while (*end && *end != L'{')
        ++end;
    line->text = at;
    // With "{sc}Kill{s}Go" the first call gives "Kill", length 4, state 1, and leaves the cursor
    // on "{s}" for the next.
    line->length = (unsigned)(end - at);
    *cursor = end;
    return true;
}

GroupStaticData::~GroupStaticData() { MemFree(name); }

namespace {

// Deletes every record at exit; the hash links unlink themselves.
struct GroupTable : THashTable<GroupStaticData> {
    GroupTable() : THashTable<GroupStaticData>(offsetof(GroupStaticData, hashLink)) { SetSlotCount(8); }
    ~GroupTable() {
        // Ends only because deleting a record unlinks it, which moves Head() on.
        while (GroupStaticData* record = Head())
            delete record;
        Destroy();
    }
};

}  // namespace

static GroupTable s_groupStaticData;

GroupStaticData* ConstQuestGroupFindOrAdd(const wchar_t* name) {
    uint32_t hash = StrHash(name);
    // The hash narrows the search and the string comparison decides, so colliding names get
    // separate records.
    GroupStaticData* record =
        s_groupStaticData.Find(hash, [name](const GroupStaticData* r) { return !StrCmp(r->name, name); });
    if (record)
        return record;
    record = new GroupStaticData;
    record->name = StrDup(name);
    record->open = 1;
    s_groupStaticData.Add(record, StrHash(record->name));
    return record;
}
