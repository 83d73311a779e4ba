/*
 * Computes how much memory a message struct needs from its array of field commands, and the field
 * size limit that applies to a channel. One measuring pass walks the commands, asserts the rules
 * between neighbouring fields, and splits the result into a fixed head and a repeated group item.
 * The two size functions combine those parts differently, one reserving a spare item and one not.
 * No state is kept between calls.
 */
#include "net/msg/msgdef.h"

#include "base/rtl/err.h"

typedef uint32_t dword;
typedef uint16_t wchar;

// With bit 0x80 of the protocol set, both directions get the large limit. With it clear, one
// direction is small: receiving when there is an owner, sending when there is none.
unsigned MsgDefGetMaxFieldBytes(bool receive, uint32_t protocol, const void* owner) {
    bool low = !(protocol & 0x80);
    if (receive)
        return (owner && low) ? MSG_MAX_FIELD_BYTES_SMALL : MSG_MAX_FIELD_BYTES_LARGE;
    return (!owner && low) ? MSG_MAX_FIELD_BYTES_SMALL : MSG_MAX_FIELD_BYTES_LARGE;
}

namespace {

struct MsgDefLayout {
    uint32_t headBytes;   // everything up to and including a group's item count
    uint32_t itemBytes;   // one group item (0 without a group)
    uint32_t groupCount;  // items a group can hold (0 without a group)
};

void MsgDefMeasure(const uint32_t* cmds, uint32_t count, unsigned maxFieldBytes, MsgDefLayout* layout) {
    ASSERT(count);
    ASSERT(cmds);
    // Starts at 4 for the message id in word 0, which is why the loop begins at 1.
    uint32_t bytes = sizeof(dword);
    uint32_t lastFieldMaxVarBytes = 0;
    uint32_t structCmdStartBytes = 0;
    uint32_t structMaxCount = 0;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t cmd = cmds[i];
        uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmd);
        unsigned kind = MSG_FIELD_KIND_GET(cmd);
        // A pending count must be consumed by the very next command; the check after the loop
        // catches one left at the end.
        if (kind != MSG_FIELD_VARBLOCK && kind != MSG_FIELD_VARBLOCK2)
            ASSERT(!lastFieldMaxVarBytes);
        switch (kind) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_FLOAT:
            bytes += 4;
            break;
        case MSG_FIELD_VECTOR2:
            bytes += 8;
            break;
        case MSG_FIELD_VECTOR3:
            bytes += 12;
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT2:
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            ASSERT(cmdBytes <= sizeof(dword));
            // The struct takes a full dword even when the wire carries 1 to 3 bytes.
            bytes += 4;
            break;
        case MSG_FIELD_BLOCK:
        case MSG_FIELD_BLOCK2:
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            bytes += cmdBytes;
            break;
        case MSG_FIELD_VARCOUNT: {
            // Testing the count before shifting keeps a 24-bit count from wrapping; 0 then fails
            // the assertion. Count 10 with index 1 reserves 20 bytes.
            uint32_t currFieldMaxVarBytes = cmdBytes <= maxFieldBytes ? cmdBytes << MSG_FIELD_INDEX_GET(cmd) : 0;
            ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
            lastFieldMaxVarBytes = currFieldMaxVarBytes;
            bytes += 4;
            break;
        }
        case MSG_FIELD_VARBLOCK:
        case MSG_FIELD_VARBLOCK2:
            ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
            bytes += lastFieldMaxVarBytes;
            lastFieldMaxVarBytes = 0;
            break;
        case MSG_FIELD_STRING: {
            uint32_t strChars = cmdBytes;
            ASSERT(strChars && (strChars <= maxFieldBytes / sizeof(wchar)));
            ASSERT(! (strChars & (sizeof(dword) / sizeof(wchar) - 1)));
            ASSERT(1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar));
            bytes += strChars * sizeof(wchar);
            break;
        }
        case MSG_FIELD_GROUP:
            // The start offset is at least 8 once a group is seen, so zero means none yet and
            // groups cannot nest.
            ASSERT(!structCmdStartBytes);
            structMaxCount = cmdBytes;
            ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
            bytes += 4;
            structCmdStartBytes = bytes;
            break;
        default:
            ErrAssertFail("No valid case for switch variable 'cmds[i]'", __FILE__, __LINE__);
        }
    }
    ASSERT(!lastFieldMaxVarBytes);
    layout->groupCount = structMaxCount;
    if (structCmdStartBytes) {
        uint32_t structItemBytes = bytes - structCmdStartBytes;
        ASSERT(structItemBytes);
        layout->headBytes = structCmdStartBytes;
        layout->itemBytes = structItemBytes;
    } else {
        layout->headBytes = bytes;
        layout->itemBytes = 0;
    }
}

}  // namespace

uint32_t MsgDefGetStructBytes(const uint32_t* cmds, uint32_t count, unsigned maxFieldBytes) {
    MsgDefLayout layout;
    MsgDefMeasure(cmds, count, maxFieldBytes, &layout);
    // For an id, a group of 3 and one dword, head is 8 and item 4, giving 8 + 4 * 4 = 24.
    if (!layout.itemBytes)
        return layout.headBytes;
    // 64-bit: a hostile table must not wrap below the registration limit.
    uint64_t bytes = layout.headBytes + (uint64_t)layout.itemBytes * (layout.groupCount + 1);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)bytes;
}

uint32_t MsgDefGetSendBytes(const uint32_t* cmds, uint32_t count) {
    MsgDefLayout layout;
    // The limit affects the assertions, not the size of a valid definition. The example above
    // gives 20 here.
    MsgDefMeasure(cmds, count, MSG_MAX_FIELD_BYTES_LARGE, &layout);
    return layout.headBytes + layout.itemBytes * layout.groupCount;
}
