// The quest log's two run-long tables: the tokens that open the lines of a
// challenge quest's task text, and the remembered open state of each
// quest-log group.
#pragma once

#include "base/rtl/hash.h"

#include <stdint.h>

enum QuestTaskToken : uint32_t {
    QUEST_TASK_TOKEN_OPEN,  // "{s}": the task is open
    QUEST_TASK_TOKEN_DONE,  // "{sc}": the task is complete
};

// One line of a task text: where it starts, how many characters it has (at
// least one) and its task state (1 when it opened with "{sc}").
struct QuestTaskLine {
    const wchar_t* text;
    unsigned       length;
    uint32_t       state;
};

// A token at *cursor, either case: true, its id and the cursor moved past it;
// else false, id -1 and the cursor unchanged.
bool ConstQuestFindToken(const wchar_t** cursor, uint32_t* id);
// The next line of a decoded task text from *cursor on, the cursor left at
// its end; false at the end of the text.  A line runs to the next opening
// brace after its first character (nothing is trimmed); a token at the very
// end makes no line.
bool ConstQuestTaskNextLine(const wchar_t** cursor, QuestTaskLine* line);

struct GroupStaticData {
    ~GroupStaticData();
    wchar_t*  name;  // own copy of the group's coded-string name
    CHashLink hashLink;
    uint32_t  open;  // 1 at first, then the state the user chose
};

// The record of a group name (equal word for word), made open when new.
// Records live for the whole run.
GroupStaticData* ConstQuestGroupFindOrAdd(const wchar_t* name);
