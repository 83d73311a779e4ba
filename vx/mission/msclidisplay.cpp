// The mission clock, the counters and the progress bars: the server starts,
// corrects and stops them, the windows read them every frame.  Clocks run
// from the local millisecond clock, so a clock keeps time between the
// server's messages; times are compared by wrapping 32-bit differences.
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"

#include <math.h>
#include <stddef.h>

using namespace IMissionCli;

namespace {

MissionDisplays& Displays() { return Ctx()->displays; }

// Remaining ms of a clock of `duration` (0 counts up: the elapsed ms).
uint32_t ClockTime(uint32_t duration, uint32_t start, bool running) {
    // The start has two meanings: while the clock runs it is the local time at which nothing had
    // elapsed, once stopped it is the elapsed time itself. The unsigned subtraction stays right
    // when the millisecond clock wraps.
    uint32_t elapsed = running ? TimeGetMs() - start : start;
    if (!duration)
        return elapsed;
    // With a duration of 60000, a start of 1000 and a local time of 21000, 20000 ms have elapsed
    // and 40000 remain. Past the end the result stays 0 instead of wrapping to a huge number.
    return elapsed >= duration ? 0 : duration - elapsed;
}

void ClockBroadcast(const MissionClock& clock) {
    UiMsgMissionClock msg = { clock.flags & 1, (clock.flags >> 1) & 1, clock.text.Count() ? clock.text.Ptr() : L"" };
    UiMsgBroadcast<UI_MSG_MISSION_CLOCK_CHANGED>(&msg);
}

// Floats travel in the messages as 32-bit words; copying the bytes keeps the bit pattern, so
// 0x3F800000 becomes 1.0, where a cast would convert the integer.
float FloatBits(uint32_t bits) {
    float value;
    MemCopy(&value, &bits, sizeof(value));
    return value;
}

// A value the bars can draw: 0 to 1, and 0 for what is not a number.
float Clamp01(float value) {
    // Written as a negated test because every comparison with NaN is false: NaN lands here
    // together with the negative numbers.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

void BarStoreValues(MissionBar* bar, uint32_t kind, uint32_t rate, uint32_t value, uint32_t a, uint32_t b) {
    MissionProgress& v = bar->values;
    // Only the low byte counts, read as signed: 255 becomes -1.
    v.kind = (int8_t)(uint8_t)kind;
    v.rate = FloatBits(rate);
    // An infinite or NaN rate would spoil the value at the next MissionCliProgressUpdate; a rate
    // of 0 leaves the bar standing still.
    if (!isfinite(v.rate))
        v.rate = 0.0f;
    v.value = Clamp01(FloatBits(value));
    v.a = a;
    v.b = b;
}

void BarStoreTexts(MissionBar* bar, const wchar_t* text1, const wchar_t* text2) {
    TextStore(&bar->text1, text1, "Progress bar text");
    TextStore(&bar->text2, text2, "Progress bar text");
    // Taken again after each store, because storing may move or empty the buffers the old pointers
    // were taken from.
    bar->values.codedText1 = TextOrNull(bar->text1);
    bar->values.codedText2 = TextOrNull(bar->text2);
}

// The bar of a message that needs one; null (logged) for an id out of range
// or without a bar.
MissionBar* BarRequired(uint32_t id, unsigned msgId) {
    if (id < MISSION_PROGRESS_BARS && Displays().bars[id])
        return Displays().bars[id];
    LogMsg(LOG_WARNING, "Progress bar message %u: no bar %u", msgId, id);
    return nullptr;
}

// Unlike BarRequired this logs nothing; an index out of range and an empty slot both give null.
MissionCounter* CounterAt(uint32_t index) { return index < MISSION_COUNTERS ? Displays().counters[index] : nullptr; }

}  // namespace

MissionDisplays::MissionDisplays() { feats.Init(offsetof(MissionFeatList, link)); }

// Works on this object rather than through Displays(), since the displays are a member of the
// context being destroyed.
MissionDisplays::~MissionDisplays() { DisplaysClear(this); }

// The old text goes first, so a null, empty or invalid text leaves the store empty rather than
// keeping what was there. For the same reason codedText must not point into the store itself.
void IMissionCli::TextStore(MissionText* out, const wchar_t* codedText, const char* what) {
    out->Clear();
    if (!codedText || !*codedText)
        return;
    if (!TextValidateCoded(codedText)) {
        LogMsg(LOG_WARNING, "%s: invalid coded text from the server", what);
        return;
    }
    // The terminator is stored too, so the array can be read as a string; a count of 0 therefore
    // means no text.
    out->AddRange(codedText, StrLen(codedText) + 1);
}

// Tells the windows nothing about the clock, counters and bars it deletes. Each pointer is nulled
// after its delete, so clearing twice, as by a reset and then the destructor, does no harm.
void IMissionCli::DisplaysClear(MissionDisplays* displays) {
    MissionDisplays& d = *displays;
    delete d.clock;
    d.clock = nullptr;
    for (MissionCounter*& counter : d.counters) {
        delete counter;
        counter = nullptr;
    }
    for (MissionBar*& bar : d.bars) {
        delete bar;
        bar = nullptr;
    }
    // MissionCliProgressUpdate follows the order list without checking for null, so the list must
    // be empty once the bars are gone.
    d.barCount = 0;
    NoticeClear(&d);
}

// ---- The mission clock -----------------------------------------------------------

void IMissionCli::ClockStart(const wchar_t* text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
    MissionDisplays& d = Displays();
    if (d.clock) {
        // Sent while the old clock still exists, so a window that reads it in answer finds a valid
        // object.
        UiMsgBroadcast<UI_MSG_MISSION_CLOCK_REMOVED>();
        delete d.clock;
    }
    d.clock = new MissionClock();
    d.clock->duration = duration;
    d.clock->flags = flags | MISSION_CLOCK_FLAG_RUNNING;
    // Dates the start back: at local time 50000 with 8000 elapsed it becomes 42000, from which
    // ClockTime finds the 8000 again. A result below zero wraps and still works.
    d.clock->start = TimeGetMs() - elapsed;
    TextStore(&d.clock->text, text, "Mission clock text");
    ClockBroadcast(*d.clock);
}

// The clock never jumps forward: a correction that would make it later is
// left out.
void IMissionCli::ClockCorrect(uint32_t elapsed) {
    MissionClock* clock = Displays().clock;
    if (!clock)
        return;
    if (clock->flags & MISSION_CLOCK_FLAG_RUNNING) {
        uint32_t start = TimeGetMs() - elapsed;
        // A later start means less time elapsed, and only that is accepted. With a start of 42000
        // at local time 60000, a correction to 17000 gives 43000 and is taken; one to 20000 gives
        // 40000 and is left out. The signed difference keeps the order right across a wrap.
        if ((int32_t)(start - clock->start) <= 0)
            return;
        clock->start = start;
    } else {
        // A stopped clock holds its elapsed time in the start, so here a correction is taken in
        // either direction and only an equal one is skipped.
        if (elapsed == clock->start)
            return;
        clock->start = elapsed;
    }
    ClockBroadcast(*clock);
}

void IMissionCli::ClockStop(uint32_t elapsed) {
    if (MissionClock* clock = Displays().clock) {
        // The flag and the start change together, because clearing the flag alone would make
        // ClockTime read a point in time as elapsed time. Nothing is broadcast; windows see the
        // stop when they next read the clock.
        clock->flags &= ~MISSION_CLOCK_FLAG_RUNNING;
        clock->start = elapsed;
    }
}

void IMissionCli::ClockText(const wchar_t* text, uint32_t flag) {
    MissionClock* clock = Displays().clock;
    if (!clock)
        return;
    // Only bit 0 comes from the message; the other flags stay as they were.
    clock->flags = (clock->flags & ~1u) | (flag & 1);
    TextStore(&clock->text, text, "Mission clock text");
    ClockBroadcast(*clock);
}

void IMissionCli::ClockRemove() {
    MissionDisplays& d = Displays();
    if (!d.clock)
        return;
    delete d.clock;
    // Cleared before the broadcast, so a window that asks for the clock while handling it is told
    // there is none.
    d.clock = nullptr;
    UiMsgBroadcast<UI_MSG_MISSION_CLOCK_REMOVED>();
}

bool MissionCliClockGet(uint32_t* ms) {
    const MissionClock* clock = Displays().clock;
    uint32_t time = clock ? ClockTime(clock->duration, clock->start, clock->flags & MISSION_CLOCK_FLAG_RUNNING) : 0;
    if (ms)
        *ms = time;
    // The result tells a missing clock from one that stands at 0, since both give a time of 0.
    return clock != nullptr;
}

// ---- Counters -----------------------------------------------------------------------

void IMissionCli::CounterSet(uint32_t index, const UiMsgCounterValues& values) {
    if (index >= MISSION_COUNTERS) {
        LogMsg(LOG_WARNING, "Counter %u out of range", index);
        return;
    }
    MissionCounter*& slot = Displays().counters[index];
    // The old counter is gone before the values are copied, so neither they nor their texts may
    // belong to the counter being replaced.
    delete slot;
    MissionCounter* counter = slot = new MissionCounter();
    counter->values = values;
    TextStore(&counter->text1, values.codedText1, "Counter text");
    TextStore(&counter->text2, values.codedText2, "Counter text");
    // The copied values still point at the caller's texts, which need not outlive this call; from
    // here on they refer to the counter's own copies.
    counter->values.codedText1 = TextOrNull(counter->text1);
    counter->values.codedText2 = TextOrNull(counter->text2);
    // A clock counter starts running at once from zero elapsed, whether or not the server set the
    // running flag.
    if (counter->values.flags & MISSION_COUNTER_FLAG_CLOCK) {
        counter->values.flags |= MISSION_COUNTER_FLAG_RUNNING;
        counter->start = TimeGetMs();
    }
    UiMsgCounterSet msg = { index, &counter->values };
    UiMsgBroadcast<UI_MSG_COUNTER_SET>(&msg);
}

void IMissionCli::CounterRemove(uint32_t index) {
    if (index >= MISSION_COUNTERS) {
        LogMsg(LOG_WARNING, "Counter %u out of range", index);
        return;
    }
    MissionCounter*& slot = Displays().counters[index];
    // Removing an empty slot is harmless and is still broadcast, unlike ClockRemove without a
    // clock.
    delete slot;
    slot = nullptr;
    UiMsgBroadcast<UI_MSG_COUNTER_REMOVED>({ index });
}

void IMissionCli::CounterStartClock(uint32_t index) {
    MissionCounter* counter = CounterAt(index);
    // Only a stopped clock counter may start: in a running one the start is already a point in
    // time, and the subtraction below would garble it.
    if (!counter || (counter->values.flags & (MISSION_COUNTER_FLAG_CLOCK | MISSION_COUNTER_FLAG_RUNNING)) !=
                        MISSION_COUNTER_FLAG_CLOCK)
        return;
    // Turns the elapsed time kept while stopped back into a start: 5000 elapsed at local time
    // 90000 gives 85000, so the clock resumes where it stood.
    counter->start = TimeGetMs() - counter->start;
    counter->values.flags |= MISSION_COUNTER_FLAG_RUNNING;
}

void IMissionCli::CounterStopClock(uint32_t index, uint32_t elapsed) {
    const uint32_t both = MISSION_COUNTER_FLAG_CLOCK | MISSION_COUNTER_FLAG_RUNNING;
    MissionCounter* counter = CounterAt(index);
    // A counter already stopped keeps its first elapsed time; a second stop changes nothing.
    if (!counter || (counter->values.flags & both) != both)
        return;
    counter->start = elapsed;
    counter->values.flags &= ~MISSION_COUNTER_FLAG_RUNNING;
}

uint32_t MissionCliCounterGetTime(uint32_t index) {
    const MissionCounter* counter = CounterAt(index);
    if (!counter || !(counter->values.flags & MISSION_COUNTER_FLAG_CLOCK))
        return 0;
    // The counter's first value is its duration: nonzero counts down to 0, zero counts up.
    return ClockTime(counter->values.value1, counter->start, counter->values.flags & MISSION_COUNTER_FLAG_RUNNING);
}

// ---- Progress bars --------------------------------------------------------------------

// The server adds a bar only under a free id below 32; anything else is
// logged and leaves the bars as they are.
void IMissionCli::BarAdd(uint32_t id, const wchar_t* text1, const wchar_t* text2, uint32_t kind, uint32_t rate,
                         uint32_t value, uint32_t a, uint32_t b) {
    MissionDisplays& d = Displays();
    if (id >= MISSION_PROGRESS_BARS || d.bars[id]) {
        LogMsg(LOG_WARNING, "Progress bar %u: the id is out of range or taken", id);
        return;
    }
    MissionBar* bar = d.bars[id] = new MissionBar();
    bar->values.id = id;
    BarStoreValues(bar, kind, rate, value, a, b);
    BarStoreTexts(bar, text1, text2);
    // Only a free id gets here, so the list holds no id twice and cannot grow past
    // MISSION_PROGRESS_BARS entries.
    d.barOrder[d.barCount++] = id;
    UiMsgBroadcast<UI_MSG_PROGRESS_ADDED>({ id });
}

void IMissionCli::BarRemove(uint32_t id) {
    MissionBar* bar = BarRequired(id, 416);
    if (!bar)
        return;
    // Sent before the bar is unhooked, so windows can still read it by its id while they handle
    // the message.
    UiMsgBroadcast<UI_MSG_PROGRESS_REMOVED>({ id });
    MissionDisplays& d = Displays();
    d.bars[id] = nullptr;
    // Closes the gap in place and keeps the order of the rest: 4, 9, 2 without 9 becomes 4, 2.
    unsigned kept = 0;
    for (unsigned i = 0; i < d.barCount; ++i)
        if (d.barOrder[i] != id)
            d.barOrder[kept++] = d.barOrder[i];
    d.barCount = kept;
    delete bar;
}

void IMissionCli::BarValues(uint32_t id, uint32_t kind, uint32_t rate, uint32_t value, uint32_t a, uint32_t b) {
    if (MissionBar* bar = BarRequired(id, 417)) {
        BarStoreValues(bar, kind, rate, value, a, b);
        UiMsgBroadcast<UI_MSG_PROGRESS_CHANGED>({ id });
    }
}

void IMissionCli::BarTexts(uint32_t id, const wchar_t* text1, const wchar_t* text2) {
    if (MissionBar* bar = BarRequired(id, 418)) {
        BarStoreTexts(bar, text1, text2);
        UiMsgBroadcast<UI_MSG_PROGRESS_CHANGED>({ id });
    }
}

// Without a bar the output is zeroed, so the caller never sees stale values. The copy's text
// pointers still refer to the bar's texts and hold only until those change or the bar is removed.
bool MissionCliProgressGet(uint32_t id, MissionProgress* out) {
    const MissionBar* bar = id < MISSION_PROGRESS_BARS ? Displays().bars[id] : nullptr;
    if (out) {
        if (bar)
            *out = bar->values;
        else
            MemZero(out, sizeof(*out));
    }
    return bar != nullptr;
}

void MissionCliProgressUpdate(float seconds) {
    MissionDisplays& d = Displays();
    for (unsigned i = 0; i < d.barCount; ++i) {
        // Needs no null check, because BarAdd, BarRemove and DisplaysClear keep the order list to
        // ids that have a bar.
        MissionProgress& v = d.bars[d.barOrder[i]]->values;
        // The rate is per second: a value of 0.5 at a rate of 0.1 becomes 0.55 after half a
        // second. A negative rate drains the bar, and the clamp holds it at either end. Windows
        // get no message for this drift.
        v.value = Clamp01(v.value + seconds * v.rate);
    }
}

// ---- The server's messages ------------------------------------------------------------

namespace {

// Decoded structs: every scalar a u32, texts with room for their terminator.
struct MsgWords {  // 377, 382, 384, 399, 402, 416, 422, 423, 424
    uint32_t msgId;
    // Messages 399, 402 and 424 use both words; the others read only the first.
    uint32_t value[2];
};
struct MsgClockStart {  // 383
    uint32_t msgId;
    wchar_t  text[122];
    uint32_t flags;
    uint32_t elapsed;
    uint32_t duration;
};
struct MsgClockText {  // 385
    uint32_t msgId;
    wchar_t  text[122];
    uint32_t flag;
};
struct MsgFeat {  // 401
    uint32_t msgId;
    uint32_t listId;
    uint32_t value8;
    uint32_t subId;
    uint32_t index;
    uint32_t value;
    wchar_t  text[64];
    uint32_t count;
    wchar_t  strings[MISSION_FEAT_STRINGS][20];
};
struct MsgBarAdd {  // 415
    uint32_t msgId;
    uint32_t id;
    wchar_t  text1[122];
    wchar_t  text2[122];
    // The rate and value are float bit patterns, which BarStoreValues converts.
    uint32_t kind, rate, value, a, b;
};
struct MsgBarValues {  // 417
    uint32_t msgId;
    uint32_t id;
    uint32_t kind, rate, value, a, b;
};
struct MsgBarTexts {  // 418
    uint32_t msgId;
    uint32_t id;
    wchar_t  text1[122];
    wchar_t  text2[122];
};
struct MsgCounter {  // 421
    uint32_t msgId;
    uint32_t index;
    uint32_t flags;
    uint32_t value1;
    wchar_t  text1[122];
    uint32_t value2;
    wchar_t  text2[122];
    uint32_t value3;
    uint32_t byte1, byte2;
};
struct MsgText {  // 430
    uint32_t msgId;
    wchar_t  text[122];
};
// These sizes hold only with two-byte wchar_t and no padding; here 4 + 122 * 2 + 3 * 4 = 260.
static_assert(sizeof(MsgClockStart) == 260, "message 383");
static_assert(sizeof(MsgClockText) == 252, "message 385");
static_assert(sizeof(MsgFeat) == 476, "message 401");
static_assert(sizeof(MsgBarAdd) == 516, "message 415");
static_assert(sizeof(MsgBarValues) == 28, "message 417");
static_assert(sizeof(MsgBarTexts) == 496, "message 418");
static_assert(sizeof(MsgCounter) == 520, "message 421");
static_assert(sizeof(MsgText) == 248, "message 430");

// Checks nothing: the caller must pick the type that belongs to the message id.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

}  // namespace

void IMissionCli::DisplaysReceive(uint32_t msgId, const void* msg) {
    const MsgWords& w = As<MsgWords>(msg);
    switch (msgId) {
        case 377: NoticeLine(w.value[0]); break;
        case 378: NoticeMissionText(); break;
        case 381: ClockRemove(); break;
        case 382: ClockCorrect(w.value[0]); break;
        case 383: {
            const MsgClockStart& m = As<MsgClockStart>(msg);
            ClockStart(m.text, m.flags, m.elapsed, m.duration);
            break;
        }
        case 384: ClockStop(w.value[0]); break;
        case 385: ClockText(As<MsgClockText>(msg).text, As<MsgClockText>(msg).flag); break;
        case 399: Notice(w.value[0], w.value[1]); break;
        case 401: {
            const MsgFeat& m = As<MsgFeat>(msg);
            // FeatAdd takes an array of pointers while the message holds fixed rows of 20 units,
            // so every row gets its pointer, whatever the count says.
            const wchar_t* strings[MISSION_FEAT_STRINGS];
            for (unsigned i = 0; i < MISSION_FEAT_STRINGS; ++i)
                strings[i] = m.strings[i];
            FeatAdd(m.listId, m.value8, m.subId, m.index, m.value, m.text, m.count, strings);
            break;
        }
        case 402: FeatExpire(w.value[0], w.value[1]); break;
        case 415: {
            const MsgBarAdd& m = As<MsgBarAdd>(msg);
            BarAdd(m.id, m.text1, m.text2, m.kind, m.rate, m.value, m.a, m.b);
            break;
        }
        case 416: BarRemove(w.value[0]); break;
        case 417: {
            const MsgBarValues& m = As<MsgBarValues>(msg);
            BarValues(m.id, m.kind, m.rate, m.value, m.a, m.b);
            break;
        }
        case 418: BarTexts(As<MsgBarTexts>(msg).id, As<MsgBarTexts>(msg).text1, As<MsgBarTexts>(msg).text2); break;
        case 421: {
            const MsgCounter& m = As<MsgCounter>(msg);
            // Filled by position, so the order must follow the members of UiMsgCounterValues. The
            // texts still point into the message; CounterSet makes its own copies.
            UiMsgCounterValues values = { m.flags, m.value1, m.text1, m.value2, m.text2, m.value3, m.byte1, m.byte2 };
            CounterSet(m.index, values);
            break;
        }
        case 422: CounterRemove(w.value[0]); break;
        case 423: CounterStartClock(w.value[0]); break;
        case 424: CounterStopClock(w.value[0], w.value[1]); break;
        case 430: NoticeAppend(As<MsgText>(msg).text); break;
        default: break;
    }
}
