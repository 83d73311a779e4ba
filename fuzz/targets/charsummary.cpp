// The character summary record from arbitrary bytes (any version, upgraded
// on the way).  A record that reads has at most five items, fields within
// their widths, and writes back to a version-6 record that reads the same.
#include "base/rtl/err.h"
#include "vx/mission/msclisummary.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512)
        return 0;
    MissionCharSummary summary;
    uint32_t upgraded = 0;
    if (!MissionCliCharSummaryRead((uint32_t)size, data, &summary, &upgraded)) {
        ASSERT_TEXT(!upgraded, "a refused record is not reported upgraded");
        return 0;
    }
    ASSERT_TEXT(summary.itemCount >= 0 && summary.itemCount <= (int32_t)MISSION_SUMMARY_ITEMS, "at most five items");
    ASSERT_TEXT(upgraded == (size >= 2 && data[0] == 3 && data[1] == 0), "only version 3 is reported upgraded");
    ASSERT_TEXT((uint32_t)summary.campaign < 16 && (uint32_t)summary.value5 < 32 && (uint32_t)summary.value4 < 16 &&
                    (uint32_t)summary.flag1 < 2 && (uint32_t)summary.flag2 < 2,
                "bit fields within their widths");
    TArray<uint8_t> again;
    MissionCliCharSummaryWrite(summary, &again);
    ASSERT_TEXT(again.Count() == MISSION_SUMMARY_HEADER_BYTES + 5 * (uint32_t)summary.itemCount, "written size");
    MissionCharSummary back;
    uint32_t upgradedBack = 1;
    ASSERT_TEXT(MissionCliCharSummaryRead(again.Count(), again.Ptr(), &back, &upgradedBack) && !upgradedBack,
                "a written record reads");
    ASSERT_TEXT(!memcmp(&summary, &back, sizeof(summary)), "a written record reads back the same");
    return 0;
}
