/*
 * Keeps the one UI context and ties the population cache and the game-UI context to its life.
 * Creation makes the context first, then the cache, then runs the create hook. Destruction frees
 * the context last, so the hooks can still reach it through UiContextGet.
 */
#include "vx/ui/uicontext.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/time.h"
#include "vx/ui/game/gmcontext.h"

#include <string.h>

namespace {

UiContext*           s_context;
const UiGameUiHooks* s_gameUi;

const UiGameUiHooks* GameUi() { return s_gameUi ? s_gameUi : GmContextHooks(); }

}  // namespace

void UiContextSetGameUi(const UiGameUiHooks* hooks) {
    // The game-UI context is made and ended with the UI context.
    if (!ALWAYS_TEXT(!s_context, "!s_context"))
        return;
    // The pointer is kept, not a copy, so the hook table must outlive the context.
    s_gameUi = hooks;
}

void UiContextCreate() {
    if (!ALWAYS_TEXT(!s_context, "!s_context"))
        return;
    s_context = MEM_NEW_ZERO(UiContext, 1);
    s_context->loginMinutes = s_context->noticeMinutes = TimeGetMinutes();
    DistrictCountsCreate();
    if (GameUi()->create)
        GameUi()->create();
}

void UiContextDestroy() {
    if (!s_context)
        return;
    DistrictCountsDestroy();
    if (GameUi()->destroy)
        GameUi()->destroy();
    MemFree(s_context);
    s_context = nullptr;
}

UiContext* UiContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

void UiContextSetDistrict(const uint8_t key[UI_CONTEXT_KEY_BYTES]) {
    if (!ALWAYS_TEXT(s_context, "s_context") || !ALWAYS(key) || !memcmp(s_context->key, key, UI_CONTEXT_KEY_BYTES))
        return;
    // Cache and game UI are reset before the key is copied: the reset hook still sees the old one.
    DistrictCountsReset();
    if (GameUi()->reset)
        GameUi()->reset();
    memcpy(s_context->key, key, UI_CONTEXT_KEY_BYTES);
    s_context->loginMinutes = s_context->noticeMinutes = TimeGetMinutes();
}
