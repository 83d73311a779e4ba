// Sequence and attach-point services of the agent views: variants of a
// sequence id, event times and durations, the process-wide fallback table
// (which sequence to try when a model lacks one) and the log helpers.
#include "vx/agentview/agentview.h"

#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include <math.h>
#include <stdio.h>

namespace {

constexpr uint32_t GENERIC = 0x9F04883F;  // the generic fallback of attack-like sequences
constexpr uint32_t NONE = AV_SEQ_NONE;

struct FallbackRow {
    uint32_t id, first, second, generic;
};

// Which sequence a model that lacks one plays instead: the first fallback,
// then the second; a model lacking a weapon variant of a row with a generic
// fallback plays that (through the models' own table).
const FallbackRow s_rows[] = {
    {0x337C96C1, 0x3712868A, NONE, GENERIC},        // attack -> combat idle
    {0x34D2901F, 0x337C96C1, 0x3712868A, GENERIC},  // marked attack -> attack -> combat idle
    {0x30213BC4, 0x3001EFF5, NONE, GENERIC},        // dead -> falling
    {0x33E47BF0, NONE, NONE, NONE},                 // lying
    {0x3001DCFE, 0x337C96C1, 0x3712868A, GENERIC},  // critical attack -> attack -> combat idle
    {0x3011E7B1, 0x337C96C1, 0x3712868A, GENERIC},  // attack variant -> attack -> combat idle
    {0x3712868A, 0x33E46F23, NONE, NONE},           // combat idle -> idle
    {0x37128598, 0x3712868A, 0x33E46F23, NONE},     // combat fidget -> combat idle -> idle
    {0x365BD0E4, 0x365BEA51, NONE, NONE},           // combat walk -> walk
    {0x37136D6F, 0x371386DC, 0x365BEA51, NONE},     // combat walk sideways -> walk sideways -> walk
    {0x372D0C35, 0x372D25A2, 0x365BEA51, NONE},
    {0x365BF223, 0x365BEA51, NONE, NONE},           // run -> walk
    {0x36738A6D, 0x338019B5, NONE, NONE},           // hit reaction in status -> hit reaction
    {0x37306E37, 0x305009BE, NONE, GENERIC},        // short release -> medium release
    {0x3176ABA3, 0x305009BE, NONE, GENERIC},        // medium release at another -> at self
    {0x3160244C, 0x30398267, 0x305009BE, GENERIC},  // long release at another -> at self -> medium
    {0x30398267, 0x305009BE, NONE, GENERIC},
    {0x34249693, 0x35621277, 0x305009BE, GENERIC},  // release of kind 22 -> special -> medium
};
constexpr uint32_t ROWS = sizeof(s_rows) / sizeof(s_rows[0]);
constexpr uint32_t SLOTS = 128;  // twice the power of two above the row count; probing needs empty slots
static_assert(ROWS * 2 <= SLOTS, "the fallback hash needs room");

// Open addressing: empty slots hold the id NONE.
struct FallbackHash {
    FallbackRow slots[SLOTS];
    bool        built = false;
};
FallbackHash s_hash;

// The models' letters of the generic fallback.
const char s_modelLetters[8] = {'b', 'h', 'w', 's', 'u', 't', 'p', 'd'};

TArray<GrVec3> s_actionPoints;

void BuildHash() {
    if (s_hash.built)
        return;
    for (FallbackRow& slot : s_hash.slots)
        slot = {NONE, NONE, NONE, NONE};
    for (const FallbackRow& row : s_rows) {
        uint32_t slot = HashKeyVal(row.id) & (SLOTS - 1);
        while (s_hash.slots[slot].id != NONE)
            slot = (slot + 1) & (SLOTS - 1);
        s_hash.slots[slot] = row;
    }
    s_hash.built = true;
}

const FallbackRow* FindRow(uint32_t id) {
    BuildHash();
    if (id == NONE)
        return nullptr;
    for (uint32_t slot = HashKeyVal(id) & (SLOTS - 1);; slot = (slot + 1) & (SLOTS - 1)) {
        const FallbackRow& row = s_hash.slots[slot];
        if (row.id == id)
            return &row;
        if (row.id == NONE)
            return nullptr;
    }
}

}  // namespace

uint32_t AvSeqLetterCode(uint32_t base, char letter) { return 23u * base + SndKeyDigit(letter) - 0x20000000u; }

uint32_t AvSeqChoose(HModel model, uint32_t sequenceId, uint32_t variant) {
    uint32_t count = 0, first = 0;
    ModelFindSequences(model, sequenceId, &count, &first);
    if (!count)
        return AV_SEQ_NONE;
    if (count == 1)
        return first;
    if (variant)
        return first + (variant - 1) % count;
    return first + RandomGet() % count;
}

float AvSeqEventTime(HModel model, uint32_t sequenceIndex, uint32_t eventKey) {
    if (sequenceIndex == AV_SEQ_NONE)
        return INFINITY;
    uint32_t count = 0;
    const ModelMarker* markers = ModelGetSequenceMarkers(model, sequenceIndex, &count);
    for (uint32_t i = 0; markers && i < count; ++i)
        if (markers[i].code == eventKey)
            return markers[i].time;
    return INFINITY;
}

float AvSeqDuration(HModel model, uint32_t sequenceIndex) {
    if (sequenceIndex == AV_SEQ_NONE)
        return 1.0f;
    ModelSequenceInfo info = {0, 0.0f, 0.0f};
    ModelQuerySequence(model, sequenceIndex, &info);
    return info.duration;
}

uint32_t AvSeqFallback(uint32_t sequenceId, uint32_t attempt) {
    ASSERT_TEXT(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (!attempt)
        return sequenceId;
    if (attempt > SEQ_FALLBACKS)
        return AV_SEQ_NONE;
    const FallbackRow* row = FindRow(sequenceId);
    if (!row)
        return AV_SEQ_NONE;
    return attempt == 1 ? row->first : row->second;
}

void AvSeqStartup() {
    static bool s_started = false;
    BuildHash();
    if (s_started)
        return;
    s_started = true;
    TArray<ModelSequenceFallback> pairs;
    for (const FallbackRow& row : s_rows) {
        if (row.generic == NONE)
            continue;
        for (char letter : s_modelLetters)
            pairs.Add({AvSeqLetterCode(row.id, letter), row.generic});
    }
    ModelSetSequenceFallbacks(pairs.Count(), pairs.Ptr());
}

bool AvModelGetAttachPoint(HModel model, uint32_t key, Vec3* point) {
    ASSERT_TEXT(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ASSERT(point);
    s_actionPoints.Clear();
    ModelGetAttachPoints(model, key, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() != 0;
    if (point)
        *point = found ? Vec3{s_actionPoints[0].x, s_actionPoints[0].y, s_actionPoints[0].z} : Vec3{0, 0, 0};
    s_actionPoints.Clear();
    return found;
}

bool AvModelGetAttachPoints(HModel model, uint32_t key, uint32_t count, Vec3* points) {
    ASSERT_TEXT(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ASSERT(points || !count);
    s_actionPoints.Clear();
    ModelGetAttachPoints(model, key, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() >= count && (points || !count);
    for (uint32_t i = 0; found && i < count; ++i)
        points[i] = {s_actionPoints[i].x, s_actionPoints[i].y, s_actionPoints[i].z};
    s_actionPoints.Clear();
    return found;
}

void AvActionPointsFree() { s_actionPoints.Free(); }

void AvLog(unsigned level, const char* format, ...) {
    char    line[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(line, sizeof(line), format, args);
    va_end(args);
    LogMsg(level, "%s", line);
}

static void LogDecoded(void* param, const wchar_t* text) { LogMsg((unsigned)(uintptr_t)param, L"%s", text); }

void AvLogCoded(unsigned level, const wchar_t* agentText, const char* format, ...) {
    ASSERT(agentText);
    char    line[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(line, sizeof(line), format, args);
    va_end(args);
    if (!agentText)
        return;
    wchar_t wide[256];
    StrUtf8ToWide(wide, line, 256);
    // The line goes in as plain text: it never becomes markup.
    const wchar_t* coded = TextEncodeParams(1864, TEXT_PARAM_CODED1, agentText, TEXT_PARAM_STR1, wide, 0);
    TextDecode(coded, LogDecoded, (void*)(uintptr_t)level);
}

void AvLogSaved(const wchar_t* fileName) {
    (void)fileName;
    LogMsg(2, "AgentView log saved to disk");
}
