// The Environment chunk from arbitrary bytes, read against a fixed list of
// three names.  What the reader accepts is used the way the blend uses it:
// every record's region is weighed at its centre and around it, every tag's
// record is looked up, and the set is read a second time into the same
// records before it is cleared.
#include "base/rtl/err.h"
#include "engine/map/environment/envdata.h"

#include <math.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    static const wchar_t s_strings[] = L"Sky.dds\0Cloud.tga\0Water.dds\0";
    const uint32_t names = EnvNameGetPoolCount();
    {
        EnvRecordSet set;
        if (EnvDataImport((uint32_t)size, data, s_strings, &set)) {
            for (const EnvRecord* record : set.records) {
                const EnvData& d = record->data;
                const float xs[3] = {d.centerX, d.centerX + 100.0f, d.centerX - 3000.0f};
                for (float x : xs) {
                    float w = -1.0f;
                    if (EnvRegionWeight(*record, x, d.centerY, &w))
                        ASSERT_TEXT(w >= 0.0f && w <= 1.0f, "a region weight lies in [0, 1]");
                }
                for (const Vec2& p : record->polygon)
                    ASSERT_TEXT(isfinite(p.x) && isfinite(p.y), "polygon points are finite");
                ASSERT_TEXT(d.waterType < ENV_WATER_TYPES, "water type below 4");
            }
            for (const EnvTag* tag = set.tags.Head(); tag; tag = set.tags.Next(tag))
                ASSERT_TEXT(EnvRecordSetGet(&set, tag->index), "a tag names a record");
            ASSERT_TEXT(EnvDataImport((uint32_t)size, data, s_strings, &set), "the same chunk reads again");
        } else {
            ASSERT_TEXT(set.records.IsEmpty(), "a refused chunk leaves no records");
        }
    }
    ASSERT_TEXT(EnvNameGetPoolCount() == names, "every pooled name is released");
    return 0;
}
