// The match window: at the start of a competitive match one panel per team
// on a circle round the screen centre (a doll in the team's colour and
// tabard, the party's name, its territory, its rank and rating), fading in
// one after another, staying ten seconds and fading out; the window goes
// with its last panel.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  GM_MATCH_PANEL_CHILD_NAME = 0;
constexpr int32_t  GM_MATCH_PANEL_CHILD_TERRITORY = 1;
constexpr int32_t  GM_MATCH_PANEL_CHILD_LINE = 2;
constexpr int32_t  GM_MATCH_PANEL_CHILD_DOLL = 3;
constexpr float    GM_MATCH_FIRST_SECONDS = 2.0f;  // the first panel's fade-in starts
constexpr float    GM_MATCH_NEXT_SECONDS = 0.2f;   // each next one's later, with three teams or more
constexpr float    GM_MATCH_FADE_IN_SECONDS = 1.0f;
constexpr float    GM_MATCH_STAY_SECONDS = 10.0f;
constexpr float    GM_MATCH_FADE_OUT_SECONDS = 0.5f;
constexpr uint32_t GM_MATCH_RATING_DEFAULT = 1000;  // shown for a rating of 0

// In game maps of types 3, 12 and 16 with at least two teams, the window as
// the parent's child `code` (the game view's 0); 0 otherwise.
FrameId GmMatchCreate(FrameId parent, int32_t code = 0);

// Create parameter: const TArray<uint32_t>* of team tokens (copied).
int32_t GmMatchProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Child code: the team token; create parameter: the start delay in milliseconds.
int32_t GmMatchTeamProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
