// Guild tabards: the tabard control, and the table of tabard pictures the
// controls share.  Controls showing the same tabard the same way share one
// entry and its material (counted by reference); the entry goes with its
// last control.
//
// A tabard record comes from the server (through the guild client): one whose
// pattern, shape or emblem lies outside its table shows no tabard, with a log
// line.  Colours and overlays out of range are the drawing's concern (it logs
// them and leaves that layer plain).
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmat.h"

#include <stdint.h>

constexpr uint32_t UI_TABARD_WORDS = 7;  // the guild client's tabard record

// Control styles.
constexpr uint32_t UI_TABARD_STYLE_OWN_GUILD = 0x1000;  // follows the player's guild
constexpr uint32_t UI_TABARD_STYLE_FULL_SIZE = 0x2000;  // the full-resolution picture
constexpr uint32_t UI_TABARD_STYLE_OVERLAY = 0x4000;    // the cloth overlay over the picture

// Control message 70 and the create parameter (without UI_TABARD_STYLE_OWN_GUILD):
// a pointer to this record; a null tabard shows the default tabard.
constexpr uint32_t UI_TABARD_MSG_SHOW = 70;
struct UiTabardShow {
    uint32_t        owner;   // the team colour the tabard is drawn with (0 none)
    const uint32_t* tabard;  // UI_TABARD_WORDS words, or null
};

// The tabard control (mouse-transparent; measures at most 64 wide, twice as
// high as wide).
int32_t UiTabardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The table --------------------------------------------------------------

constexpr uint32_t UI_TABARD_KEY_DEFAULT = 0x1;    // no tabard record: the default tabard
constexpr uint32_t UI_TABARD_KEY_FULL_SIZE = 0x2;  // UI_TABARD_STYLE_FULL_SIZE
constexpr uint32_t UI_TABARD_KEY_OVERLAY = 0x4;    // UI_TABARD_STYLE_OVERLAY

// What an entry is found by; compared and hashed field by field.
struct UiTabardKey {
    uint32_t owner;
    uint32_t flags;  // UI_TABARD_KEY_*
    uint32_t tabard[UI_TABARD_WORDS];  // zeros for the default tabard
};

// The key of a record shown by a control with the given styles; false (and a
// log line) for a record whose table indexes are out of range.
bool UiTabardKeyMake(const UiTabardShow& show, uint32_t styles, UiTabardKey* key);
// The table's hash and equality of keys, word by word.
uint32_t UiTabardKeyHash(const UiTabardKey& key);
bool     UiTabardKeyEqual(const UiTabardKey& a, const UiTabardKey& b);

// The entry's id (from 1), made on first use; one more reference.
uint32_t UiTabardAcquire(const UiTabardKey& key);
// One reference less; the last frees the entry and its material.  An id
// without an entry or without a reference is refused (checked, nothing
// changes).
void UiTabardRelease(uint32_t tabardId);
// The entry's material, drawn on first use: a new handle the caller closes.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId);
// Frees every entry; controls still standing let go of theirs quietly.
void UiTabardShutdown();

// For the tests: entries in the table, an entry's references, whether its
// material has been drawn.
uint32_t UiTabardGetCount();
uint32_t UiTabardGetRefCount(uint32_t tabardId);
bool     UiTabardHasMaterial(uint32_t tabardId);
