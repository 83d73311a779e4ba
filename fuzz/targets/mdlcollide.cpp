// A model's collision container from arbitrary bytes: the class flags, path
// records, cylinders and hulls, read as the map world and the debug views
// read them.
#include "base/rtl/err.h"
#include "engine/model/mdlcollide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    uint32_t skelClass = 0, geomClass = 0;
    TArray<ModelPathRecord> paths;
    TArray<ModelCylinderRecord> cylinders;
    IMdlReadCollisionInfo((uint32_t)size, data, &skelClass, &geomClass, &paths, &cylinders);
    TArray<uint32_t> flags, planeCounts;
    TArray<ModelHullPlane> planes;
    IMdlReadCollisionHulls((uint32_t)size, data, &flags, &planeCounts, &planes);
    // Every plane appended belongs to a hull.
    uint64_t sum = 0;
    for (uint32_t n : planeCounts)
        sum += n;
    ASSERT_TEXT(sum == planes.Count() && flags.Count() == planeCounts.Count(), "whole hulls");
    return 0;
}
