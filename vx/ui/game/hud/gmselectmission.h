// The select-mission dialog (floating dialog 42): one mission out of a list,
// or a random one, and a foe option, or a random one, handed back to the
// game view as notification 6 {data: mission, param: foe value}; the dialog
// then closes itself.  It never talks to the server.
//
// The create parameter comes from the party window: mission ids at or past
// CONST_MAPS are logged and left out before any constant is looked up, and
// a list or an option array that ends up empty builds no dialog.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct GmSelectMissionFoe {
    uint32_t value;
    uint32_t nameText;
    uint32_t descriptionText;
};
struct GmSelectMissionCreate {
    const uint32_t*           missions;
    uint32_t                  missionCount;
    const GmSelectMissionFoe* foes;
    uint32_t                  foeCount;
};

constexpr int32_t GM_SELECT_MISSION_CHILD_ACCEPT = 0;
constexpr int32_t GM_SELECT_MISSION_CHILD_CANCEL = 1;
constexpr int32_t GM_SELECT_MISSION_CHILD_LIST = 2;  // a view; its page the selecting frame list
constexpr int32_t GM_SELECT_MISSION_CHILD_FOE = 3;
constexpr int32_t GM_SELECT_MISSION_RANDOM = 0;      // the list item of a random mission
constexpr uint32_t GM_SELECT_MISSION_NOTIFY_CHOSEN = 6;

int32_t SelectMissionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The foe panel: create parameter a const GmSelectMissionCreate* (its foes).
constexpr int32_t GM_SELECT_MISSION_FOE_CHILD_LIST = 0;  // drop list: random, then the options
constexpr int32_t GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION = 1;
constexpr int32_t GM_SELECT_MISSION_FOE_CHILD_LABEL = 2;
constexpr int32_t GM_SELECT_MISSION_FOE_CHILD_MISSION = 3;
constexpr uint32_t GM_SELECT_MISSION_FOE_MSG_GET_VALUE = 70;    // reply: uint32_t*, random for entry 0
constexpr uint32_t GM_SELECT_MISSION_FOE_MSG_SHOW_MISSION = 71;  // value: the mission (0 none)
int32_t GmSelectMissionFoeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A list item: create parameter the mission id (0 random).  Message 70
// {hover} and the selecting list's 70 and 71 light its highlight.
constexpr int32_t GM_SELECT_MISSION_ITEM_CHILD_HIGHLIGHT = 0;
constexpr int32_t GM_SELECT_MISSION_ITEM_CHILD_DESCRIPTION = 1;
constexpr int32_t GM_SELECT_MISSION_ITEM_CHILD_NAME = 2;
constexpr int32_t GM_SELECT_MISSION_ITEM_CHILD_IMAGE = 3;
constexpr uint32_t GM_SELECT_MISSION_ITEM_NOTIFY_ACCEPT = 8;  // a double click
int32_t GmSelectMissionItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
