// Value pools: a quantity the server sets now and then (health, energy) that
// moves at a steady rate in between, read against the clock of the
// server-synchronised agent world (`now`, milliseconds, wrap-safe).
//
// Every number here comes from the server.  A value that is not finite, a
// fraction above 1 or a maximum of 0 is refused with a log line and leaves
// the pool as it was, so a pool's fields are always finite.
#pragma once

#include <stdint.h>

struct CharPool {
    float    current;  // at `time`
    float    maximum;
    float    rate;     // per second; negative drains
    uint32_t time;     // agent-world milliseconds of the last update
};

void  CharPoolInit(CharPool* pool);  // 1 of 1, standing still
// The value at `now`; a positive pool stops at 0, one at or below 0 does not
// drain further, and nothing passes the maximum.
float CharPoolGetValue(const CharPool* pool, uint32_t now);
// Evaluates at `now` and keeps the result as the new start.
float CharPoolUpdate(CharPool* pool, uint32_t now);
// current = base + delta, within the maximum and, with clampLow, kept from
// passing 0 (or from falling below a base at or below 0).  Returns current.
float CharPoolChange(CharPool* pool, uint32_t now, float base, float delta, bool clampLow);
void  CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction);
void  CharPoolSetValue(CharPool* pool, uint32_t now, float value);
// 1 when the maximum changed.  keepGap moves the current value with the
// maximum (a raise never past the new maximum).
unsigned CharPoolSetMax(CharPool* pool, uint32_t now, uint32_t range, bool keepGap);
// 1 when the rate changed; the old rate applies up to `now`.
unsigned CharPoolSetRate(CharPool* pool, uint32_t now, float rate);
