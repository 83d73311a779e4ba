// The quest log ("Quest", a floating dialog of the game view): the
// character's quests and the current mission's objectives in groups under
// collapsible headers, the selected entry's details, the choice of the
// active quest and abandoning a quest in an outpost.  The quests come from
// the character client and change only through its UI messages.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// What an entry stands for: a quest (code: its id), the mission's
// objectives (code -1), or nothing (code -1).
constexpr uint32_t QUEST_TYPE_CHALLENGE = 0;
constexpr uint32_t QUEST_TYPE_MISSION = 1;
constexpr uint32_t QUEST_TYPE_NONE = 2;
struct QuestTag {
    uint32_t type;
    uint32_t code;
};
constexpr QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, 0xFFFFFFFF};
// Quest ids from here on have no entry code (it would wrap onto the
// mission entry's 0).
constexpr uint32_t QUEST_ID_FIRST_REFUSED = 0x80000000;
// An entry's item code in its group.
int32_t QuestEntryCode(const QuestTag& tag);

// The log's children.
constexpr int32_t QUEST_LOG_CHILD_ABANDON = 0;
constexpr int32_t QUEST_LOG_CHILD_CONFIRM = 1;  // while asking
constexpr int32_t QUEST_LOG_CHILD_LIST = 3;     // a scrolling view; its page is the quest list
constexpr int32_t QUEST_LOG_CHILD_LIST_HEADING = 4;
constexpr int32_t QUEST_LOG_CHILD_DETAIL_HEADING = 5;
constexpr int32_t QUEST_LOG_CHILD_DETAILS = 6;  // a scrolling view; its page shows the details

// The quest list: child 0 the frame list of its groups (item code: the
// group key's code).
constexpr int32_t  QUEST_LIST_CHILD_GROUPS = 0;
constexpr uint32_t QUEST_LIST_MSG_ADD = 70;           // payload: const QuestTag*
constexpr uint32_t QUEST_LIST_MSG_GET_SELECTED = 71;  // reply: QuestTag*
constexpr uint32_t QUEST_LIST_MSG_REMOVE = 72;        // payload: const QuestTag*
constexpr uint32_t QUEST_LIST_MSG_SELECT = 73;        // payload: const QuestTag* (type 2 clears)
constexpr uint32_t QUEST_LIST_MSG_HAS = 74;           // payload: const QuestTag*; reply: uint32_t*
constexpr uint32_t QUEST_LIST_NOTIFY_DESELECTED = 6;  // data: const QuestTag*
constexpr uint32_t QUEST_LIST_NOTIFY_SELECTED = 7;    // data: const QuestTag*

// A group: child 0 its header, child 1 the frame list of its entries.
struct QuestGroupCreate {
    const wchar_t* codedName;
    uint32_t       kind;
};
constexpr int32_t  QUEST_GROUP_CHILD_HEADER = 0;
constexpr int32_t  QUEST_GROUP_CHILD_ENTRIES = 1;
constexpr uint32_t QUEST_GROUP_MSG_CLEAR_SELECTION = 70;
constexpr uint32_t QUEST_GROUP_MSG_SELECT_FIRST = 71;
constexpr uint32_t QUEST_GROUP_MSG_ADD = 72;           // payload: const QuestTag*
constexpr uint32_t QUEST_GROUP_MSG_IS_EMPTY = 73;      // reply: uint32_t*
constexpr uint32_t QUEST_GROUP_MSG_GET_NAME = 74;      // reply: TArray<wchar_t>*, the decoded name
constexpr uint32_t QUEST_GROUP_MSG_GET_SELECTED = 75;  // reply: QuestTag*
constexpr uint32_t QUEST_GROUP_MSG_GET_SORT = 76;      // reply: uint32_t*
constexpr uint32_t QUEST_GROUP_MSG_REMOVE = 77;        // payload: const QuestTag*
constexpr uint32_t QUEST_GROUP_MSG_SELECT = 78;        // payload: const QuestTag*
constexpr uint32_t QUEST_GROUP_NOTIFY_SELECTING = 7;   // one of its entries is being selected
constexpr uint32_t QUEST_GROUP_NOTIFY_DESELECTED = 8;  // data: const QuestTag*
constexpr uint32_t QUEST_GROUP_NOTIFY_SELECTED = 9;    // data: const QuestTag*
constexpr uint32_t QUEST_GROUP_NOTIFY_RESORT = 10;     // its name was decoded

// An entry (form "GmQuestLog-Entry": "Selection" and "TxtName").
constexpr int32_t  QUEST_ENTRY_CHILD_SELECTION = 0;
constexpr int32_t  QUEST_ENTRY_CHILD_NAME = 1;
constexpr uint32_t QUEST_ENTRY_MSG_UNSELECTED = 70;
constexpr uint32_t QUEST_ENTRY_MSG_SELECTED = 71;
constexpr uint32_t QUEST_ENTRY_MSG_IS_GUIDE = 72;  // reply: uint32_t*
constexpr uint32_t QUEST_ENTRY_MSG_GET_NAME = 73;  // reply: TArray<wchar_t>*, the decoded name
constexpr uint32_t QUEST_ENTRY_MSG_GET_TAG = 74;   // reply: QuestTag*
constexpr uint32_t QUEST_ENTRY_MSG_REFRESH = 75;   // the name again from the character client
constexpr uint32_t QUEST_ENTRY_NOTIFY_RESORT = 8;  // its name was decoded
constexpr uint32_t QUEST_NAME_COLOR = 0xFFF0F0F0, QUEST_NAME_COLOR_SELECTED = 0xFFFFEAB8;

// The detail pages: type 0 a quest's (create parameter: the quest id),
// type 1 the mission's objectives.
constexpr int32_t QUEST_DETAIL_CHILD_TASKS = 0;
constexpr int32_t QUEST_DETAIL_CHILD_DESCRIPTION = 1;
constexpr int32_t QUEST_DETAIL_CHILD_LOCATION = 2;
constexpr int32_t QUEST_OBJECTIVES_CHILD_LIST = 0;

// A task line: child 0 the bullet (none with QUEST_TASK_STYLE_NO_BULLET),
// child 1 the text.  Create parameter: the coded text.
constexpr uint32_t QUEST_TASK_STYLE_NO_BULLET = 0x1000;
constexpr int32_t  QUEST_TASK_CHILD_BULLET = 0;
constexpr int32_t  QUEST_TASK_CHILD_TEXT = 1;
constexpr uint32_t QUEST_TASK_MSG_SET_DONE = 70;  // payload: 0 or 1
constexpr uint32_t QUEST_TASK_MSG_SET_TEXT = 71;  // payload: the coded text
constexpr uint32_t QUEST_TASK_MSG_IS_DONE = 72;   // reply: uint32_t*
constexpr uint32_t QUEST_TASK_COLOR_OPEN = 0xFFF0F0F0, QUEST_TASK_COLOR_DONE = 0xFFA0A0A0;
constexpr uint32_t QUEST_TASK_FORMAT_DONE = 128;

int32_t QuestLogProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t QuestListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t QuestGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t QuestEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t QuestDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t QuestObjectivesProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t QuestTaskLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Whether a group name is shown expanded (every name starts so); kept for
// the run, so a group closed once stays closed in the next log.
bool QuestGroupIsExpanded(const wchar_t* codedName);
void QuestGroupResetExpanded();
