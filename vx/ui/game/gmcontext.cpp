/*
 * Owns the single record of game-UI state and ties the lifetime of six sub-contexts to it. The
 * record is static storage, and s_context is null whenever no context exists, which is what
 * GmContextFind reports. Create must come before Reset and Get; Destroy frees the arrays and
 * clears the pointer, after which Create may run again. Callers outside reach the three steps
 * through the hook table.
 */
#include "vx/ui/game/gmcontext.h"

#include "base/rtl/err.h"
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/gmperson.h"
#include "vx/ui/game/guild/guild.h"
#include "vx/ui/game/observe/obgameselect.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/uicontext.h"

#include <string.h>

namespace {

GmContext  s_record;
GmContext* s_context;

void ResetRecord(GmContext* c) {
    memset(c->deckBuilder, 0, sizeof(c->deckBuilder));
    c->commanders.Clear();
    memset(c->commanderSlots, 0, sizeof(c->commanderSlots));
    c->worldMapZoom = 1.0f;
    c->reserved = GM_CONTEXT_RESERVED_RESET;
    // Each battle guide list is left holding a single 0, not empty.
    c->battleGuideA.Clear();
    c->battleGuideA.Add(0);
    c->battleGuideB.Clear();
    c->battleGuideB.Add(0);
    c->partySearchTab = 0;
}

const UiGameUiHooks s_hooks = {GmContextCreate, GmContextDestroy, GmContextReset};

}  // namespace

void GmContextCreate() {
    // A second Create leaves the existing record and its sub-contexts as they are.
    if (!ALWAYS_TEXT(!s_context, "!s_context"))
        return;
    s_context = &s_record;
    // Room for the commanders is set up before ResetRecord, which then clears the contents.
    s_context->commanders.SetAlloc(GM_CONTEXT_COMMANDER_SLOTS, 0);
    ResetRecord(s_context);
    SkillListContextCreate();
    HelpGuideContextCreate();
    PersonContextCreate();
    GuildUiContextCreate();
    ObContextCreate();
    AtnContextCreate();
}

void GmContextDestroy() {
    // Makes a repeated Destroy harmless, as the pointer is cleared at the end.
    if (!s_context)
        return;
    GuildUiContextDestroy();
    ObContextDestroy();
    AtnContextDestroy();
    PersonContextDestroy();
    HelpGuideContextDestroy();
    SkillListContextDestroy();
    s_context->commanders.Free();
    s_context->battleGuideA.Free();
    s_context->battleGuideB.Free();
    s_context = nullptr;
}

void GmContextReset() {
    if (!ALWAYS_TEXT(s_context, "s_context"))
        return;
    SkillListContextReset();
    HelpGuideContextReset();
    PersonContextReset();
    GuildUiContextReset();
    ObContextReset();
    AtnContextReset();
    ResetRecord(s_context);
}

GmContext* GmContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

GmContext* GmContextFind() { return s_context; }

const UiGameUiHooks* GmContextHooks() { return &s_hooks; }
