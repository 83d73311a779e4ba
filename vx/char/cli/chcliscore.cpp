// Score history of a match: per team a series of samples of three numbers,
// one per time slice.  The numbers the server streamed (message 190) are
// taken as the whole history (192) or as one more slice (193).
// Counts are the server's: a slice count past CHAR_SCORE_SLICE_LIMIT or a
// count of numbers that does not match the team mask is refused with a log
// line, never read past or allocated for.
#include "vx/char/cli/chclictx.h"

#include "base/rtl/log.h"

using namespace ICharCli;

namespace {

unsigned TeamCount(uint32_t teamMask) { return (unsigned)__builtin_popcount(teamMask); }

TArray<CharScoreSample>& SeriesGrow(CharCliSubs* subs, unsigned team) {
    if (team >= subs->scoreSeries.Count())
        subs->scoreSeries.SetCount(team + 1);
    return subs->scoreSeries[team];
}

void SampleRead(CharScoreSample* sample, const uint32_t** data) {
    for (uint32_t& value : sample->column)
        value = *(*data)++;
}

}  // namespace

void CharCliScoreSetAll(uint32_t sliceCount, uint32_t teamMask, unsigned scoreCount, const uint32_t* scoreData) {
    if (sliceCount > CHAR_SCORE_SLICE_LIMIT ||
        (uint64_t)scoreCount != (uint64_t)sliceCount * CHAR_SCORE_COLUMNS * TeamCount(teamMask)) {
        LogMsg(LOG_WARNING, "CharCliScoreSetAll (slices %u, teams 0x%x): %u numbers refused", sliceCount, teamMask,
               scoreCount);
        return;
    }
    CharCliSubs* subs = &Ctx()->subs;
    subs->scoreSeries.Free();
    const uint32_t* curr = scoreData;
    for (unsigned team = 0; team < CHAR_SCORE_TEAMS; ++team) {
        if (!(teamMask & (1u << team)))
            continue;
        TArray<CharScoreSample>& series = SeriesGrow(subs, team);
        series.SetCount(sliceCount);
        for (CharScoreSample& sample : series)
            SampleRead(&sample, &curr);
    }
    subs->scoreSliceCount = sliceCount;
}

uint32_t CharCliScoreAddSlice(uint32_t timeSlice, uint32_t teamMask, unsigned scoreCount, const uint32_t* scoreData) {
    CharCliSubs* subs = &Ctx()->subs;
    if (timeSlice >= CHAR_SCORE_SLICE_LIMIT || scoreCount != CHAR_SCORE_COLUMNS * TeamCount(teamMask)) {
        LogMsg(LOG_WARNING, "CharCliScoreAddSlice (slice %u, teams 0x%x): %u numbers refused", timeSlice, teamMask,
               scoreCount);
        return subs->scoreSliceCount;
    }
    if (timeSlice != subs->scoreSliceCount)
        LogMsg(LOG_WARNING, "CharCliScoreAddSlice (slice %u): %u slices held", timeSlice, subs->scoreSliceCount);
    const uint32_t* curr = scoreData;
    for (unsigned team = 0; team < CHAR_SCORE_TEAMS; ++team) {
        if (!(teamMask & (1u << team)))
            continue;
        TArray<CharScoreSample>& series = SeriesGrow(subs, team);
        if (series.Count() < timeSlice + 1) {
            // Slices the team missed read zero; a series is never shortened.
            unsigned old = series.Count();
            series.SetCount(timeSlice + 1);
            memset((void*)&series[old], 0, (timeSlice + 1 - old) * sizeof(CharScoreSample));
        }
        SampleRead(&series[timeSlice], &curr);
    }
    // Normally one more than before; a slice sent again (or after a gap)
    // leaves the count at the longest series, within the bound.
    if (subs->scoreSliceCount < timeSlice + 1)
        subs->scoreSliceCount = timeSlice + 1;
    return subs->scoreSliceCount;
}

uint32_t CharCliScoreEnumTeams(unsigned* cursor) {
    const TArray<TArray<CharScoreSample>>& series = Ctx()->subs.scoreSeries;
    while (*cursor < series.Count()) {
        unsigned team = (*cursor)++;
        if (series[team].Count())
            return team;
    }
    return 0;
}

void CharCliScoreGetColumn(uint32_t team, unsigned column, TArray<uint32_t>* out) {
    const TArray<TArray<CharScoreSample>>& all = Ctx()->subs.scoreSeries;
    if (team >= all.Count() || column >= CHAR_SCORE_COLUMNS) {
        LogMsg(LOG_WARNING, "CharCliScoreGetColumn: team %u column %u refused (%u teams, %u columns)", team, column,
               all.Count(), CHAR_SCORE_COLUMNS);
        return;
    }
    const TArray<CharScoreSample>& series = all[team];
    unsigned at = out->Count();
    out->SetCount(at + series.Count());
    for (const CharScoreSample& sample : series)
        (*out)[at++] = sample.column[column];
}

uint32_t CharCliScoreGetSliceCount() { return Ctx()->subs.scoreSliceCount; }
