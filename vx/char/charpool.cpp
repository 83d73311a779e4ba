/*
 * Keeps a value that changes linearly with time as a start value, a rate and a timestamp, and
 * computes the present value only when asked. Reading leaves the pool untouched, whereas updating
 * stores the result and moves the timestamp. Changes of rate or maximum first update the pool, so
 * the time already passed is charged under the old settings.
 */
#include "vx/char/charpool.h"

#include "base/rtl/log.h"

#include <math.h>

namespace {

bool Refused(const char* what, float value) {
    if (isfinite(value))
        return false;
    LogMsg(LOG_WARNING, "CharPool: %s is not a finite number; ignored", what);
    return true;
}

// A positive pool stops at 0; one at or below 0 keeps its value.
float Bounded(float start, float v, float maximum) {
    if (v > maximum)
        return maximum;
    // A start of 3 moving to -2 gives 0; a start of -5 moving to -8 stays at -5, but may still
    // rise to -3.
    float low = start > 0 ? 0.0f : start;
    return v < low ? low : v;
}

}  // namespace

void CharPoolInit(CharPool* pool) { *pool = CharPool{ 1.0f, 1.0f, 0.0f, 0 }; }

float CharPoolGetValue(const CharPool* pool, uint32_t now) {
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFFB to 5 is 10 ms.
    float elapsed = (float)(uint32_t)(now - pool->time) * 0.001f;
    return Bounded(pool->current, pool->current + pool->rate * elapsed, pool->maximum);
}

float CharPoolUpdate(CharPool* pool, uint32_t now) {
    pool->current = CharPoolGetValue(pool, now);
    pool->time = now;
    return pool->current;
}

float CharPoolChange(CharPool* pool, uint32_t now, float base, float delta, bool clampLow) {
    float v = base + delta;
    if (Refused("the changed value", v))
        return pool->current;
    pool->time = now;
    // With base 10 and delta -25 this stores 0, while the unclamped branch stores -15.
    if (clampLow)
        pool->current = Bounded(base, v, pool->maximum);
    else
        pool->current = v < pool->maximum ? v : pool->maximum;
    return pool->current;
}

void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction) {
    if (Refused("the fraction", fraction))
        return;
    if (!(fraction <= 1.0f)) {
        LogMsg(LOG_WARNING, "CharPool: fraction %g above 1; ignored", (double)fraction);
        return;
    }
    pool->time = now;
    pool->current = fraction * pool->maximum;
}

void CharPoolSetValue(CharPool* pool, uint32_t now, float value) {
    if (Refused("the value", value))
        return;
    pool->current = value < pool->maximum ? value : pool->maximum;
    pool->time = now;
}

unsigned CharPoolSetMax(CharPool* pool, uint32_t now, uint32_t range, bool keepGap) {
    if (!range) {
        LogMsg(LOG_WARNING, "CharPool: maximum 0; ignored");
        return 0;
    }
    float maximum = (float)range;
    if (pool->maximum == maximum)
        return 0;
    CharPoolUpdate(pool, now);
    float old = pool->maximum;
    pool->maximum = maximum;
    if (keepGap) {
        // Raising 100 to 120 with 90 left gives 110; lowering 100 to 80 gives 70. Without keepGap
        // a current above the new maximum is cut at the next evaluation.
        float d = maximum - old;
        if (d > 0)
            pool->current += d < maximum - pool->current ? d : maximum - pool->current;
        else
            pool->current += d;
    }
    return 1;
}

unsigned CharPoolSetRate(CharPool* pool, uint32_t now, float rate) {
    if (Refused("the rate", rate) || rate == pool->rate)
        return 0;
    CharPoolUpdate(pool, now);
    pool->rate = rate;
    return 1;
}
