// A list of timed entries on the server world's clock: each entry carries an
// event and a value and is due at a time; the first due entry fires
// OnExpire.  Entries due at one time fire newest first.
//
// OnExpire is the last thing a firing timer does, so it may destroy the
// timer (ItemTimerDestroy).  Destroying runs OnCancel for every entry left.
#pragma once

#include "base/rtl/array.h"
#include "engine/agent/agent.h"

#include <stdint.h>

constexpr uint32_t ITEM_TIMER_EVENT_NONE = 0;

class CItemTimer : public CAgentTimer {
public:
    CItemTimer() = default;
    ~CItemTimer() override;

    virtual void OnExpire(uint32_t event, uint32_t value) = 0;
    virtual void OnCancel(uint32_t event, uint32_t value);

    unsigned GetCount() const { return m_entries.Count(); }

protected:
    friend void ItemTimerSchedule(CItemTimer* timer, uint32_t event, uint32_t delayMs, uint32_t value);
    friend void ItemTimerCancel(CItemTimer* timer, uint32_t event);
    friend void ItemTimerDestroy(CItemTimer* timer);

    struct Entry {
        uint32_t due;  // server world milliseconds
        uint32_t event;
        uint32_t value;
    };
    TArray<Entry> m_entries;  // by due time

private:
    void OnTimer(uint32_t timeMs) override;
    void Wake();
};

// A delay of 0 expires at once (within the call).
void ItemTimerSchedule(CItemTimer* timer, uint32_t event, uint32_t delayMs, uint32_t value);
// The first entry of the event, if any, is cancelled.
void ItemTimerCancel(CItemTimer* timer, uint32_t event);
// Cancels every entry and deletes the timer.
void ItemTimerDestroy(CItemTimer* timer);
