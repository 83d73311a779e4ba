// The choice of the current file server, as a rule over a snapshot of the
// server records (no platform calls, so it can be checked case by case).
#pragma once

#include <stdint.h>

constexpr unsigned FCPICK_DATA_CENTRES = 3;
constexpr uint32_t FCPICK_TAKE_AT_ONCE = 200;  // ms: a round trip under this is taken without waiting
constexpr uint32_t FCPICK_MARGIN       = 50;   // ms: how much faster a server must be to replace the current one

struct FcPickServer {
    uint32_t dc;            // 0..2; servers of one data centre in list order
    bool     ready;
    uint32_t roundTrip;     // ms, when ready
    int32_t  sinceAttempt;  // ms since its last connection attempt
};

enum : int {
    FCPICK_KEEP = -1,  // nothing to change (or wait for better answers)
};

// The index of the server that should become current, or FCPICK_KEEP.
// `current` is the index of the current server, -1 without one.
int FcPickServerChoose(const FcPickServer* servers, unsigned count, int current);
