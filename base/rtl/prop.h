// Property contexts: the per-thread home of module state, one slot per module.
#pragma once

#include <stdint.h>

constexpr unsigned PROP_SLOTS = 24;

enum : unsigned {
    PROP_FLAG_INTERACTIVE = 1,
    PROP_FLAG_NO_SLOTS    = 2,
};

// Slot numbers are fixed and shared by the owning module and every reader.
enum : unsigned {
    PROP_SLOT_RANDOM    = 0,
    PROP_SLOT_TIME      = 1,
    PROP_SLOT_AGENT     = 2,
    PROP_SLOT_EVENT     = 3,
    PROP_SLOT_MAP       = 5,
    PROP_SLOT_TEXT      = 6,
    PROP_SLOT_FILECLI   = 8,
    PROP_SLOT_MSG       = 9,
    PROP_SLOT_ACCOUNT   = 10,
    PROP_SLOT_CHAR      = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET    = 14,
    PROP_SLOT_GUILD     = 15,
    PROP_SLOT_ITEM      = 16,
    PROP_SLOT_MISSION   = 17,
    PROP_SLOT_PARTY     = 19,
    PROP_SLOT_TRADE     = 22,
};

struct PropContext {
    void*    slots[PROP_SLOTS];
    uint32_t nonInteractive;  // stored inverted: an all-zero record is interactive
};

typedef void* (*PropCreateProc)();
typedef void (*PropDestroyProc)(void* value);

// Called only by static initialisers, one pair per owning module.
unsigned PropRegisterCreate(unsigned slot, PropCreateProc creator);
unsigned PropRegisterDestroy(unsigned slot, PropDestroyProc destroyer);

PropContext* PropContextCreate(unsigned flags);
void         PropContextDestroy(PropContext* context);
PropContext* PropContextGet();  // null on a thread without a context of its own
void         PropContextSet(PropContext* context);
bool         PropIsDefault();
bool         PropIsInteractive();
void*        PropContextGetSlot(unsigned slot);
unsigned     PropContextSetSlot(unsigned slot, void* value);
