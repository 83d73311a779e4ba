// Statistics, faction maxima, visibility flags, titles and their tiers.
//
// A statistic has a live value (what the server last said) and a published
// one (what the windows read).  Gains show over the controlled character at
// once; the windows learn of them in one report after the agent view has
// shown its pending visual effects.
#include "vx/char/cli/chclictx.h"

#include "vx/char/chardata.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"

using namespace ICharCli;

namespace {

constexpr uint32_t CHAT_CHANNEL_LEVEL = 10;
constexpr uint32_t TEXT_LEVEL_GAINED = 84410;
constexpr uint32_t TEXT_SEX_MALE = 11;     // sex 0
constexpr uint32_t TEXT_SEX_FEMALE = 10;   // sex 1
constexpr uint32_t TEXT_TIER_WITH_RANK = 33146;
constexpr uint32_t TEXT_DECIMAL = 33145;
constexpr uint32_t TEXT_NUMBER = 4;

// The faction statistics, in the order of their maxima and of the floating
// number kinds 0 to 3.
constexpr unsigned s_factionStats[4] = { 1, 3, 11, 5 };

CharCliWorld* World() { return &Ctx()->world; }

// Runs once for a burst of gains, as the callback CharCliStatAdd hands to avCallAfterTriggers. The
// first loop publishes everything that changed and the second announces it, so a window that hears
// of one statistic and reads another already finds both new.
void Report() {
    CharCliWorld* world = World();
    // Leaving the map in between dropped the report with the statistics.
    if (world->pendingStat != 1)
        return;
    // Cleared before the broadcasts: a CharCliStatAdd made while they run then finds no report
    // pending and queues a fresh one, instead of leaving its change unannounced.
    world->pendingStat = 0;
    unsigned changed[CHAR_STATS];
    unsigned count = 0;
    for (unsigned stat = 0; stat < CHAR_STATS; ++stat) {
        CharStatPair& pair = world->stat[stat];
        // Changes that cancel out are not announced: +5 and then -5 before the report leave live
        // equal to published.
        if (pair.live != pair.published) {
            pair.published = pair.live;
            changed[count++] = stat;
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        unsigned stat = changed[i];
        UiMsgBroadcast<UI_MSG_CHAR_STAT_CHANGED>({ stat });
        if (stat == CHAR_STAT_LEVEL) {
            uint32_t level = world->stat[stat].published;
            // The second number of the chat line depends on the level reached: level 10 gives 5,
            // levels 11 to 15 give 10, and 16 or more gives 15.
            uint32_t step = level < 11 ? 5 : level < 16 ? 10 : 15;
            LinksGet<CharCliLinks>().commPrintCoded(CHAT_CHANNEL_LEVEL, TextEncodeParams(TEXT_LEVEL_GAINED, TEXT_PARAM_NUM1, level,
                                                                        TEXT_PARAM_NUM1 + 1, step, 0));
        }
    }
}

// The index is a place in factionMax, not a statistic number: statistic 11 is index 2 and
// statistic 5 is index 3. The value is stored before the message, which carries no payload, so
// listeners must fetch it through the getter.
void FactionMaxSet(unsigned index, uint32_t value, uint32_t msgId) {
    World()->factionMax[index] = value;
    UiMsgBroadcastAs<UiMsgNone>(msgId, nullptr);
}

// The pointer leads into the titles array, so it must not be kept across a CharCliTitleSet, which
// may grow the array. Finding a record proves only that the number is within the array, since
// growth also creates records for the numbers skipped.
CharTitleRecord* TitleFind(uint32_t title) {
    TArray<CharTitleRecord>& titles = World()->titles;
    return title < titles.Count() ? &titles[title] : nullptr;
}

}  // namespace

// ---- Getters ----------------------------------------------------------------------------

uint32_t CharCliStatGet(unsigned stat) {
    // Returns the published value, so a gain from CharCliStatAdd is not seen here until Report has
    // run.
    if (stat < CHAR_STATS)
        return World()->stat[stat].published;
    LogMsg(LOG_WARNING, "CharCliStatGet: statistic %u refused (limit %u)", stat, CHAR_STATS);
    return 0;
}

uint32_t CharCliFactionMax1Get() { return World()->factionMax[0]; }
uint32_t CharCliFactionMax3Get() { return World()->factionMax[1]; }
uint32_t CharCliFactionMax11Get() { return World()->factionMax[2]; }
uint32_t CharCliFactionMax5Get() { return World()->factionMax[3]; }

// Compares published values of statistics 1 and 3: 4 for a tie, 1 when statistic 3 is larger, 0
// when statistic 1 is. With 500 and 700 the result is 1.
uint32_t CharCliFactionCompare() {
    uint32_t first = CharCliStatGet(1), second = CharCliStatGet(3);
    return first == second ? 4 : second > first ? 1 : 0;
}

bool CharCliVisIsSet(unsigned vis) {
    ASSERT(vis < CHAR_STATS_VIS);
    // The range is tested again besides the assertion, so an out-of-range number answers false and
    // never reaches the shift. With visFlags 6, vis 2 gives 6 >> 2 = 1, thus set.
    return vis < CHAR_STATS_VIS && (World()->visFlags >> vis & 1);
}

uint32_t CharCliGetEquipDisplayFlags() { return World()->visFlags; }

// The iterator starts at 0 and is left one past the title returned. Titles without points are
// skipped: points of 0, 5, 0, 2 yield 1, then 3, then 0xFFFFFFFF. No title can have that number,
// as CharCliTitleSet keeps titles below a 32-bit limit.
uint32_t CharCliTitleEnum(unsigned* iterator) {
    if (NEVER(!iterator))
        return 0xFFFFFFFF;
    const TArray<CharTitleRecord>& titles = World()->titles;
    while (*iterator < titles.Count()) {
        unsigned title = (*iterator)++;
        if (titles[title].values[CHAR_TITLE_POINTS])
            return title;
    }
    return 0xFFFFFFFF;
}

const uint32_t* CharCliTitleGet(uint32_t title) {
    // Static, so the pointer stays valid after the return; a caller may read all CHAR_TITLE_VALUES
    // entries even for an unknown title.
    static const uint32_t s_none[CHAR_TITLE_VALUES] = {};
    CharTitleRecord* record = TitleFind(title);
    return Known(record, "CharCliTitleGet", "title", title) ? record->values : s_none;
}

const wchar_t* CharCliTitleGetName(uint32_t title) {
    CharTitleRecord* record = TitleFind(title);
    return Known(record, "CharCliTitleGetName", "title", title) ? TextOf(record->name) : L"";
}

const wchar_t* CharCliTitleGetDescription(uint32_t title) {
    CharTitleRecord* record = TitleFind(title);
    return Known(record, "CharCliTitleGetDescription", "title", title) ? TextOf(record->description) : L"";
}

uint32_t CharCliTitleGetPoints(uint32_t title) {
    CharTitleRecord* record = TitleFind(title);
    return Known(record, "CharCliTitleGetPoints", "title", title) ? record->values[CHAR_TITLE_POINTS] : 0;
}

// Returned by value, with zero flags, zero rank and an empty name for an unknown tier, so
// CharCliTitleTierGetName needs no check of its own.
CharTitleTier CharCliTitleTierGet(uint32_t tier) {
    TArray<CharTitleTierRecord>& tiers = World()->titleTiers;
    if (tier >= tiers.Count()) {
        LogMsg(LOG_WARNING, "CharCliTitleTierGet: tier %u is not known", tier);
        return CharTitleTier{ 0, 0, L"" };
    }
    const CharTitleTierRecord& record = tiers[tier];
    return CharTitleTier{ record.flags, record.rank, TextOf(record.name) };
}

const wchar_t* CharCliTitleFormatValue(uint32_t flags, uint32_t value) {
    // Bit 0 marks a value kept in tenths: 125 is passed as 12 and 5, while without the bit it is
    // passed whole.
    if (flags & 1)
        return TextEncodeParams(TEXT_DECIMAL, TEXT_PARAM_NUM1, value / 10, TEXT_PARAM_NUM1 + 1, value % 10, 0);
    return TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, value, 0);
}

const wchar_t* CharCliTitleTierGetName(uint32_t tier, uint32_t sex, bool withRank) {
    CharTitleTier entry = CharCliTitleTierGet(tier);
    if (!withRank)
        return entry.name;
    const wchar_t* rank = CharCliTitleFormatValue(entry.flags, entry.rank);
    const wchar_t* marker = TextEncode(sex ? TEXT_SEX_FEMALE : TEXT_SEX_MALE);
    // The name goes in as a coded parameter, so an empty one is replaced by the encoding of text
    // 0.
    return TextConcatParams(marker, TEXT_TIER_WITH_RANK, TEXT_PARAM_CODED1, *entry.name ? entry.name : TextEncode(0),
                            TEXT_PARAM_CODED1 + 1, rank, 0);
}

// ---- Server messages ----------------------------------------------------------------------

void CharCliStatsSet(const uint32_t (&values)[CHAR_STATS]) {
    CharCliWorld* world = World();
    for (unsigned stat = 0; stat < CHAR_STATS; ++stat) {
        CharStatPair& pair = world->stat[stat];
        // A statistic that was 0 is filled silently: 0 to 50 sends nothing, 50 to 60 is announced.
        bool announce = pair.published && pair.published != values[stat];
        // Both values are set, so a report still pending finds no difference left by earlier
        // gains.
        pair.live = pair.published = values[stat];
        if (announce)
            UiMsgBroadcast<UI_MSG_CHAR_STAT_CHANGED>({ stat });
    }
}

void CharCliStatAdd(uint32_t stat, int32_t delta) {
    if (stat >= CHAR_STATS) {
        LogMsg(LOG_WARNING, "CharCliStatAdd: statistic %u refused", stat);
        return;
    }
    CharCliWorld* world = World();
    // The unsigned addition wraps, which makes a negative delta subtract: 100 with a delta of -30
    // becomes 70.
    world->stat[stat].live += (uint32_t)delta;
    AgentId controlled = CharCliAgentGetControlled();
    // Losses change the live value but show nothing over the character.
    if (controlled && delta >= 0) {
        if (stat == CHAR_STAT_EXPERIENCE) {
            LinksGet<CharCliLinks>().avCharShowExperience(controlled, (uint32_t)delta);
        } else {
            // The position in s_factionStats is the floating number's kind, so statistic 11 shows
            // as kind 2. A statistic outside the table shows nothing.
            for (unsigned kind = 0; kind < 4; ++kind) {
                if (s_factionStats[kind] == stat)
                    LinksGet<CharCliLinks>().avCharShowFactionPoints(controlled, kind, (uint32_t)delta);
            }
        }
    }
    if (!world->pendingStat) {
        // Set before the call, because Report returns at once unless the flag is 1; it would do
        // nothing if it were run from within the call.
        world->pendingStat = 1;
        LinksGet<CharCliLinks>().avCallAfterTriggers(Report);
    }
}

void CharCliFactionMax1Set(uint32_t value) { FactionMaxSet(0, value, UI_MSG_FACTION_MAX_CHANGED_1); }
void CharCliFactionMax3Set(uint32_t value) { FactionMaxSet(1, value, UI_MSG_FACTION_MAX_CHANGED_3); }
void CharCliFactionMax11Set(uint32_t value) { FactionMaxSet(2, value, UI_MSG_FACTION_MAX_CHANGED_11); }
void CharCliFactionMax5Set(uint32_t value) { FactionMaxSet(3, value, UI_MSG_FACTION_MAX_CHANGED_5); }

void CharCliVisSet(uint32_t value, uint32_t mask) {
    CharCliWorld* world = World();
    // Bits under the mask are replaced and the rest kept: flags 7, mask 3 and value 1 give 1 | 4 =
    // 5. The message carries the mask and the resulting full word.
    world->visFlags = value | (world->visFlags & ~mask);
    UiMsgVisFlags payload = { mask, world->visFlags };
    UiMsgBroadcast<UI_MSG_VIS_FLAGS_CHANGED>(&payload);
}

void CharCliTitleSetPoints(uint32_t title, uint32_t points) {
    CharTitleRecord* record = TitleFind(title);
    // Points for an unknown title or one with an empty description are dropped silently, so they
    // cannot bring such a record into CharCliTitleEnum.
    if (!record || record->description.Count() < 1)
        return;
    record->values[CHAR_TITLE_POINTS] = points;
    UiMsgBroadcast<UI_MSG_TITLE_CHANGED>({ title });
}

void CharCliTitleSet(uint32_t title, const uint32_t (&values)[CHAR_TITLE_VALUES], const wchar_t* name,
                     const wchar_t* description) {
    // Checked before the array grows, as the number decides its size; 0xFFFFFFFF would also make
    // title + 1 wrap to 0.
    if (title >= CHAR_TITLE_LIMIT) {
        LogMsg(LOG_WARNING, "CharCliTitleSet: title %u refused (limit %u)", title, CHAR_TITLE_LIMIT);
        return;
    }
    TArray<CharTitleRecord>& titles = World()->titles;
    if (title >= titles.Count())
        titles.SetCount(title + 1);
    // Taken only after SetCount, since growing may move the records.
    CharTitleRecord& record = titles[title];
    for (unsigned i = 0; i < CHAR_TITLE_VALUES; ++i)
        record.values[i] = values[i];
    TextSet(&record.name, CodedOrEmpty(name));
    TextSet(&record.description, CodedOrEmpty(description));
    // Sent last, so a listener reads the complete record.
    UiMsgBroadcast<UI_MSG_TITLE_CHANGED>({ title });
}

void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t rank, const wchar_t* name) {
    if (tier >= CHAR_TITLE_TIER_LIMIT) {
        LogMsg(LOG_WARNING, "CharCliTitleTierSet: tier %u refused (limit %u)", tier, CHAR_TITLE_TIER_LIMIT);
        return;
    }
    // Grows as the titles do, but no message follows; a reader sees the new tier at its next
    // CharCliTitleTierGet.
    TArray<CharTitleTierRecord>& tiers = World()->titleTiers;
    if (tier >= tiers.Count())
        tiers.SetCount(tier + 1);
    CharTitleTierRecord& record = tiers[tier];
    record.flags = flags;
    record.rank = rank;
    TextSet(&record.name, CodedOrEmpty(name));
}

// ---- Reset --------------------------------------------------------------------------------

void ICharCli::StatReset(CharCliWorld* world) {
    // With published back at 0, the next CharCliStatsSet fills the statistics without announcing
    // them.
    for (CharStatPair& pair : world->stat)
        pair = {};
    for (uint32_t& max : world->factionMax)
        max = 0;
    world->visFlags = 0;
    world->pendingStat = 0;
    // Only the titles go; titleTiers is left as it is.
    world->titles.Free();
}
