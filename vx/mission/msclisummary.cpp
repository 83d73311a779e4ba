/*
 * Writes a character summary as a compact, versioned byte record and reads one back. The reader
 * passes the bytes to the filter chain, whose steps each check a record of one version and build
 * the next version from it, and then unpacks only the newest layout. The writer produces that
 * newest layout directly, so its offsets and bit positions must match the reader's. A new layout
 * needs a further step in the table along with changes to both.
 */
#include "vx/mission/msclisummary.h"
#include "vx/mission/msclibytes.h"

#include "base/rtl/err.h"
#include "base/services/filterchain.h"
#include "vx/char/chardata.h"

#include <string.h>

namespace {

constexpr uint32_t V3_ITEMS_AT = 33;  // version 3: no bit field, items follow the count
constexpr uint32_t OFFSET_BITS  = 28;
constexpr uint32_t OFFSET_COUNT = 32;
constexpr uint32_t BIT_FLAG2    = 1u << 14;


// The record's count when its version is `version`, its header is whole
// and its size holds `count` items of `itemBytes` from `itemsAt`; else -1.
int CheckRecord(uint32_t bytes, const uint8_t* in, uint32_t version, uint32_t itemsAt, uint32_t itemBytes) {
    // The size is tested before the version is read. Three items of 4 bytes from offset 33 need 45
    // bytes; extra bytes at the end are accepted.
    if (bytes < MISSION_SUMMARY_HEADER_BYTES || MissionGet16(in) != version)
        return -1;
    uint32_t count = in[OFFSET_COUNT];
    if (count > MISSION_SUMMARY_ITEMS || bytes < itemsAt + itemBytes * count)
        return -1;
    return (int)count;
}

bool Upgrade3To4(uint32_t bytes, const void* input, void* context, TArray<uint8_t>* output) {
    const uint8_t* in = (const uint8_t*)input;
    int count = CheckRecord(bytes, in, 3, V3_ITEMS_AT, 4);
    if (count < 0)
        return false;
    output->SetCount(MISSION_SUMMARY_HEADER_BYTES + 4 * count);
    uint8_t* out = output->Ptr();
    memset(out, 0, output->Count());
    MissionPut16(out, 4);
    memcpy(out + 2, in + 2, 10);    // value16, value32, appearance
    // Bytes 12 to 15 of version 3 are not carried over. The values move from 16..31 down to
    // 12..27, which frees 28..31 for the bit field, while the count stays at 32.
    memcpy(out + 12, in + 16, 16);  // the four values
    uint32_t profession = CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, MissionGet32(in + 8));
    // The low four bits are what the reader takes as campaign: 2 for professions 7 and 8,
    // otherwise 1. The other packed fields start as 0.
    MissionPut32(out + OFFSET_BITS, profession == 7 || profession == 8 ? 2 : 1);
    out[OFFSET_COUNT] = (uint8_t)count;
    memcpy(out + MISSION_SUMMARY_HEADER_BYTES, in + V3_ITEMS_AT, 4 * count);
    *(uint32_t*)context = 1;
    return true;
}

bool Upgrade4To5(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    const uint8_t* in = (const uint8_t*)input;
    int count = CheckRecord(bytes, in, 4, MISSION_SUMMARY_HEADER_BYTES, 4);
    if (count < 0)
        return false;
    // Copying by the count and not by the input size leaves trailing bytes behind.
    output->Assign(in, MISSION_SUMMARY_HEADER_BYTES + 4 * count);
    uint8_t* out = output->Ptr();
    MissionPut16(out, 5);
    // Sets the bit that the reader unpacks as flag2, so records from version 4 or before come out
    // with flag2 as 1.
    MissionPut32(out + OFFSET_BITS, MissionGet32(out + OFFSET_BITS) | BIT_FLAG2);
    return true;
}

bool Upgrade5To6(uint32_t bytes, const void* input, void*, TArray<uint8_t>* output) {
    const uint8_t* in = (const uint8_t*)input;
    int count = CheckRecord(bytes, in, 5, MISSION_SUMMARY_HEADER_BYTES, 4);
    if (count < 0)
        return false;
    output->SetCount(MISSION_SUMMARY_HEADER_BYTES + 5 * count);
    uint8_t* out = output->Ptr();
    memcpy(out, in, MISSION_SUMMARY_HEADER_BYTES);
    MissionPut16(out, 6);
    // Items grow from 4 to 5 bytes, so item 1 moves from 4 to 5 bytes past the header. The added
    // byte, read as itemC, is 0.
    for (int i = 0; i < count; ++i) {
        memcpy(out + MISSION_SUMMARY_HEADER_BYTES + 5 * i, in + MISSION_SUMMARY_HEADER_BYTES + 4 * i, 4);
        out[MISSION_SUMMARY_HEADER_BYTES + 5 * i + 4] = 0;
    }
    return true;
}

// Step n turns version n into n + 1; versions 0 to 2 have none.
const FilterStepProc s_upgrade[MISSION_SUMMARY_VERSION] = { nullptr, nullptr, nullptr, Upgrade3To4, Upgrade4To5,
                                                            Upgrade5To6 };

}  // namespace

void MissionCliCharSummaryWrite(const MissionCharSummary& summary, TArray<uint8_t>* out) {
    ASSERT(summary.itemCount >= 0 && summary.itemCount <= (int32_t)MISSION_SUMMARY_ITEMS);
    // A negative count is written as 0 and one above 5 as 5, and the stored count matches the
    // items that follow.
    uint32_t count = summary.itemCount < 0 ? 0 : summary.itemCount > 5 ? 5 : (uint32_t)summary.itemCount;
    uint8_t record[MISSION_SUMMARY_HEADER_BYTES + 5 * MISSION_SUMMARY_ITEMS] = {};
    MissionPut16(record, MISSION_SUMMARY_VERSION);
    MissionPut16(record + 2, (uint32_t)summary.value16);
    MissionPut32(record + 4, (uint32_t)summary.value32);
    MissionPut32(record + 8, (uint32_t)summary.appearance);
    for (unsigned i = 0; i < 4; ++i)
        MissionPut32(record + 12 + 4 * i, (uint32_t)summary.values[i]);
    // Each field is masked to its width, so a larger value loses its high bits instead of spilling
    // into its neighbour. Campaign 2, value5 3, flag1 1, value4 1 and flag2 1 give 2 + 48 + 512 +
    // 1024 + 16384 = 17970.
    uint32_t bits = ((uint32_t)summary.campaign & 15) | ((uint32_t)summary.value5 & 31) << 4 |
                    ((uint32_t)summary.flag1 & 1) << 9 | ((uint32_t)summary.value4 & 15) << 10 |
                    ((uint32_t)summary.flag2 & 1) << 14;
    MissionPut32(record + OFFSET_BITS, bits);
    record[OFFSET_COUNT] = (uint8_t)count;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* item = record + MISSION_SUMMARY_HEADER_BYTES + 5 * i;
        MissionPut16(item, (uint32_t)summary.itemA[i]);
        MissionPut16(item + 2, (uint32_t)summary.itemB[i]);
        item[4] = (uint8_t)summary.itemC[i];
    }
    // The record is appended, so whatever the array already holds stays in front of it.
    out->AddRange(record, MISSION_SUMMARY_HEADER_BYTES + 5 * count);
}

bool MissionCliCharSummaryRead(uint32_t bytes, const void* data, MissionCharSummary* summary, uint32_t* upgraded) {
    *upgraded = 0;
    // Cleared before the checks, so a failed read leaves a zeroed summary.
    memset(summary, 0, sizeof(*summary));
    if (bytes < 2 || !data)
        return false;
    uint32_t version = MissionGet16((const uint8_t*)data);
    // The steps only lead upwards, so a record newer than this code knows is refused.
    if (version > MISSION_SUMMARY_VERSION)
        return false;
    TArray<uint8_t> record;
    // A step may already have set *upgraded before a later one failed, so failure resets it.
    if (FilterChainRun(bytes, data, version, MISSION_SUMMARY_VERSION, s_upgrade, upgraded, &record) !=
        MISSION_SUMMARY_VERSION) {
        *upgraded = 0;
        return false;
    }
    const uint8_t* in = record.Ptr();
    // A record that arrives in the newest version passes through none of the upgrade steps, so its
    // count and size are checked here.
    int count = CheckRecord(record.Count(), in, MISSION_SUMMARY_VERSION, MISSION_SUMMARY_HEADER_BYTES, 5);
    if (count < 0) {
        *upgraded = 0;
        return false;
    }
    summary->value16 = (int32_t)MissionGet16(in + 2);
    summary->value32 = (int32_t)MissionGet32(in + 4);
    summary->appearance = (int32_t)MissionGet32(in + 8);
    for (unsigned i = 0; i < 4; ++i)
        summary->values[i] = (int32_t)MissionGet32(in + 12 + 4 * i);
    uint32_t bits = MissionGet32(in + OFFSET_BITS);
    summary->campaign = bits & 15;
    summary->value5 = (bits >> 4) & 31;
    summary->flag1 = (bits >> 9) & 1;
    summary->value4 = (bits >> 10) & 15;
    summary->flag2 = (bits >> 14) & 1;
    summary->itemCount = count;
    for (int i = 0; i < count; ++i) {
        const uint8_t* item = in + MISSION_SUMMARY_HEADER_BYTES + 5 * i;
        summary->itemA[i] = (int32_t)MissionGet16(item);
        summary->itemB[i] = (int32_t)MissionGet16(item + 2);
        summary->itemC[i] = item[4];
    }
    return true;
}
