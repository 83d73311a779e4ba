// Character select's selector: one card a slot on the card-select control.
// A character's card shows a portrait of its figure rendered off screen in
// front of the backdrop of the region it stands in; an empty slot shows the
// plain card.  Messages and the notification are character select's
// (UI_CH_SELECTOR_*, uichselect.h).
//
// The record's summary is outside data: one that does not decode, a map id
// past the map table or a region past the backdrop table takes region 7's
// backdrop.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

int32_t UiChSelectorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr uint32_t UI_CH_SELECTOR_CARD_ART = 164398, UI_CH_SELECTOR_STRIP_ART = 200570;
constexpr uint32_t UI_CH_SELECTOR_TARGETS = 8;
constexpr uint32_t UI_CH_SELECTOR_REGIONS = 27, UI_CH_SELECTOR_FALLBACK_REGION = 7;

// The backdrop art of a region (region 7's past the table).
uint32_t UiChSelectorBackdropArt(uint32_t region);
// The region whose backdrop a summary shows (region 7 when it does not
// decode or names a map or region past the tables).
uint32_t UiChSelectorRegion(uint32_t bytes, const void* summary);

// For tests: whether portraits are made, and how many portraits were
// rendered into which target since the selector was made.
struct UiChSelectorStats {
    bool     portraits;
    uint32_t rendered;
    uint32_t nextTarget;
    uint32_t targetBuilds;  // the eight targets made (again after a device reset)
};
bool UiChSelectorGetStats(FrameId frameId, UiChSelectorStats* stats);
