/*
 * Keeps timed entries sorted by due time and arms one agent timer for the earliest, so many events
 * share a single wake-up. Scheduling, firing and cancelling re-arm it when the front of the list
 * changes, and an entry leaves the list before its callback runs.
 */
#include "vx/item/itemtimer.h"

#include "base/rtl/err.h"

CItemTimer::~CItemTimer() { ASSERT(!m_entries.Count()); }

void CItemTimer::OnCancel(uint32_t, uint32_t) {}

// The wake-up follows the first entry.
void CItemTimer::Wake() {
    if (m_entries.Count())
        AgentTimerSchedule(this, m_entries[0].due);
    else
        Unlink();
}

void CItemTimer::OnTimer(uint32_t) {
    if (NEVER(!m_entries.Count())) {
        Unlink();
        return;
    }
    Entry first = m_entries[0];
    m_entries.RemoveAt(0);
    Wake();
    // Last: the expiry may destroy this timer.
    OnExpire(first.event, first.value);
}

void ItemTimerSchedule(CItemTimer* timer, uint32_t event, uint32_t delayMs, uint32_t value) {
    if (NEVER(!timer))
        return;
    if (!delayMs) {
        timer->OnExpire(event, value);
        return;
    }
    const uint32_t due = AgentGetSyncTime() + delayMs;
    unsigned at = 0;
    // The signed difference keeps the order across a wrap of the 32-bit clock: an entry due at
    // 0xFFFFFFF0 against a new due of 0x10 gives -32 and stays ahead. Equal times give 0, which
    // stops the scan before the older entry.
    while (at < timer->m_entries.Count() && (int32_t)(timer->m_entries[at].due - due) < 0)
        ++at;
    timer->m_entries.Insert(at, CItemTimer::Entry{due, event, value});
    if (!at)
        timer->Wake();
}

void ItemTimerCancel(CItemTimer* timer, uint32_t event) {
    if (NEVER(!timer))
        return;
    for (unsigned i = 0; i < timer->m_entries.Count(); ++i) {
        if (timer->m_entries[i].event != event)
            continue;
        CItemTimer::Entry entry = timer->m_entries[i];
        timer->m_entries.RemoveAt(i);
        if (!i)
            timer->Wake();
        timer->OnCancel(entry.event, entry.value);
        return;
    }
}

void ItemTimerDestroy(CItemTimer* timer) {
    if (!timer)
        return;
    // The count is read afresh on each pass, so an entry that OnCancel schedules is cancelled too.
    while (timer->m_entries.Count()) {
        CItemTimer::Entry entry = timer->m_entries[0];
        timer->m_entries.RemoveAt(0);
        timer->OnCancel(entry.event, entry.value);
    }
    timer->Unlink();
    delete timer;
}
