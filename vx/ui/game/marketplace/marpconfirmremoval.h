// The confirm-removal dialog: asks before an item is used up or given away,
// naming it in the message of a removal reason, and answers its parent
// with notification 6 (confirm) or 7 (cancel, or a close request), the
// target item id as data; then it closes itself.  Its creator may attach
// an agent and an inventory slot and read them back.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10;

// The create parameter: a pointer to this record.
struct MarpConfirmRemovalRecord {
    uint32_t targetItemId;   // not 0
    uint32_t shownItemId;    // 0: the target is shown
    uint32_t removalReason;  // below MARKETPLACE_CONFIRM_REMOVAL_REASONS, and not 1 (no text)
};

enum : int32_t {
    MARP_CHILD_CONFIRM = 0,
    MARP_CHILD_CANCEL = 1,
    MARP_CHILD_MESSAGE = 2,
};

// Control messages.  Queries reply into a uint32_t (two for the slot); a
// context never set answers 0.
enum : uint32_t {
    MARP_MSG_QUERY_ITEM = 70,       // the target item id
    MARP_MSG_QUERY_AGENT = 71,
    MARP_MSG_QUERY_SLOT = 72,       // two words
    MARP_MSG_SET_AGENT = 73,        // payload: const uint32_t*
    MARP_MSG_SET_SLOT = 74,         // payload: const uint32_t[2]
};

// Whether a reason has a message (1 has none).
bool MarpConfirmRemovalReasonShown(uint32_t reason);
// The reason's message text id (0 for a reason without one).
uint32_t MarpConfirmRemovalTextOf(uint32_t reason);

// Creates the dialog under parent; 0, with a log line, for a record of no
// target or a reason without a message (nothing is created).
FrameId MarpConfirmRemoval(FrameId parent, int32_t childCode, const MarpConfirmRemovalRecord& record);
int32_t MarpConfirmRemovalProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
