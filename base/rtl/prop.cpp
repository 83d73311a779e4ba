#include "base/rtl/prop.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <windows.h>

static PropContext     s_defaultContext;
static PropCreateProc  s_creators[PROP_SLOTS];
static PropDestroyProc s_destroyers[PROP_SLOTS];

// The thread's current context lives in one system thread-local slot, taken
// on first use (which is before main: static initialisers read slots).
static DWORD s_tls = TLS_OUT_OF_INDEXES;

static DWORD PropTls() {
    DWORD tls = s_tls;
    if (tls != TLS_OUT_OF_INDEXES)
        return tls;
    DWORD fresh = TlsAlloc();
    if (fresh == TLS_OUT_OF_INDEXES)
        ErrFatal("TlsAlloc %#lx", GetLastError());
    if ((DWORD)InterlockedCompareExchange((LONG*)&s_tls, (LONG)fresh, (LONG)TLS_OUT_OF_INDEXES) != TLS_OUT_OF_INDEXES)
        TlsFree(fresh);
    return s_tls;
}

static PropContext* GetContextSafe() {
    PropContext* context = (PropContext*)TlsGetValue(PropTls());
    return context ? context : &s_defaultContext;
}

unsigned PropRegisterCreate(unsigned slot, PropCreateProc creator) {
    s_creators[slot] = creator;
    return slot;
}

unsigned PropRegisterDestroy(unsigned slot, PropDestroyProc destroyer) {
    s_destroyers[slot] = destroyer;
    return slot;
}

PropContext* PropContextGet() { return (PropContext*)TlsGetValue(PropTls()); }

void PropContextSet(PropContext* context) { TlsSetValue(PropTls(), context); }

bool PropIsDefault() { return PropContextGet() == nullptr; }

bool PropIsInteractive() { return GetContextSafe()->nonInteractive == 0; }

void* PropContextGetSlot(unsigned slot) { return GetContextSafe()->slots[slot]; }

unsigned PropContextSetSlot(unsigned slot, void* value) {
    GetContextSafe()->slots[slot] = value;
    return slot;
}

PropContext* PropContextCreate(unsigned flags) {
    PropContext* context = MEM_NEW_ZERO(PropContext, 1);
    context->nonInteractive = (flags & PROP_FLAG_INTERACTIVE) ? 0 : 1;

    // Creators run with the new context current, in ascending slot order, so
    // each finds the slots below its own already filled.
    PropContext* saved = PropContextGet();
    PropContextSet(context);
    if (!(flags & PROP_FLAG_NO_SLOTS)) {
        for (unsigned slot = 0; slot < PROP_SLOTS; ++slot) {
            if (s_creators[slot])
                context->slots[slot] = s_creators[slot]();
        }
    }
    PropContextSet(saved);
    return context;
}

static void PropRunDestroyers(PropContext* context, bool unregister) {
    for (unsigned slot = PROP_SLOTS; slot-- > 0;) {
        if (s_destroyers[slot] && context->slots[slot]) {
            s_destroyers[slot](context->slots[slot]);
            if (unregister)
                s_destroyers[slot] = nullptr;
        }
    }
}

void PropContextDestroy(PropContext* context) {
    PropContext* saved = PropContextGet();
    PropContextSet(context);
    PropRunDestroyers(context, false);
    PropContextSet(saved == context ? nullptr : saved);
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

// Tears down the default context at process exit; each destroyer that ran is
// removed from the table so it cannot run twice.
static struct PropDefaultTeardown {
    ~PropDefaultTeardown() {
        PropContext* context = GetContextSafe();
        ASSERT(context == &s_defaultContext);
        PropRunDestroyers(context, true);
    }
} s_defaultTeardown;
