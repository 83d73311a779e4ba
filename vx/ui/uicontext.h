// The UI context and its district populations: two singletons that live
// from UI start-up to UI shutdown.
//
// Start-up calls UiContextCreate first of all, and shutdown UiContextDestroy
// last of all, on the interactive client context (the population cache
// listens to event 35 there).  The game-UI context (game/gmcontext.h) is
// made, reset with the district and ended with it; a test may register
// other hooks (UiContextSetGameUi) before start-up, null for the game UI's.
//
// The UI context keeps the 16-byte key handed over with the account record
// at log-in and two minute stamps for the play-time notice; a new key empties
// the population cache and resets the game-UI context.
//
// The population cache (DistrictCounts*) keeps, per (mission, territory),
// the player counts of the 11 district languages as the login server reports
// them (event 35 code 27, GcDistrictCountsRecord).  A request is sent only
// when the session is logged in (it never logs in again), none is pending and
// no answer younger than 31 seconds exists; a request left unanswered for 31
// seconds is given up.  Every answer, refusal and request that cannot be
// sent broadcasts UI_MSG_DISTRICT_COUNTS_UPDATED {mission, territory}.
#pragma once

#include "engine/event/event.h"

#include <stdint.h>

constexpr unsigned UI_CONTEXT_KEY_BYTES   = 16;
constexpr unsigned UI_DISTRICT_LANGUAGES  = 11;
constexpr uint32_t UI_DISTRICT_FRESH_MS   = 31000;   // an answer younger than this is kept
constexpr uint32_t UI_DISTRICT_PENDING_MS = 31000;   // a request older than this is given up
constexpr uint32_t UI_DISTRICT_PURGE_MS   = 300999;  // DistrictCountsPurge frees answers older than this

struct UiContext {
    uint8_t  key[UI_CONTEXT_KEY_BYTES];
    uint32_t loginMinutes;   // TimeGetMinutes at creation or at the last key change
    uint32_t noticeMinutes;  // the play-time notice's last stamp, the same at first
};

// The game-UI context's life (null: GmContextHooks).
struct UiGameUiHooks {
    void (*create)();
    void (*destroy)();
    void (*reset)();
};
// Only while no UI context exists ("!s_context").
void UiContextSetGameUi(const UiGameUiHooks* hooks);

void       UiContextCreate();   // asserts "!s_context"
void       UiContextDestroy();  // nothing without a context
UiContext* UiContextGet();      // asserts "s_context"
// An equal key changes nothing; another empties the population cache, resets
// the game-UI context and restarts both stamps.
void       UiContextSetDistrict(const uint8_t key[UI_CONTEXT_KEY_BYTES]);

// The population cache; UiContextCreate and UiContextDestroy run the first two.
void DistrictCountsCreate();   // asserts "!DistrictCounts::s_context"
void DistrictCountsDestroy();  // asserts "DistrictCounts::s_context"
void DistrictCountsReset();    // frees every record
void DistrictCountsRequest(uint32_t mission, int32_t territory);
// 0 unknown; 2 stale (an answer older than 30999 ms, or a request refused or
// given up: ask again); 1 a fresh answer or a request still waiting.
uint32_t DistrictCountsQuery(uint32_t mission, int32_t territory);
// True once the server has answered for (mission, territory): a refused or
// unanswered request leaves the counts unknown.
bool DistrictCountsHasAnswer(uint32_t mission, int32_t territory);
// The count of a district language (below UI_DISTRICT_LANGUAGES) of a record
// that exists; 0 before its first answer.  Anything else is a programming
// error: the assertions "queryRecord" and "language < ..." and 0.
uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language);
// Frees every record without an answer younger than UI_DISTRICT_PURGE_MS
// (the Game frame, when the game-server connection ends).
void DistrictCountsPurge();
// Event 35 on the client context, registered while the cache exists: code 27
// with key 0 and a zero result fills the record asked for; any other result
// ends its wait; a record shorter than GcDistrictCountsRecord is logged and
// ignored, an answer nobody asked for is ignored.
void DistrictCountsOnEvent(const EVENT_INFO* info, const void* data);
// Records held, for tests and the fuzz target's bound.
unsigned DistrictCountsGetRecordCount();
