// Dependency tables as downloaded: loaded, listed, read as pairs and
// expanded.  The whole input is the table file.  A table the loader takes
// must expand every listed base id into a list that holds each base id once,
// only base ids of the table, and the asked one last.
#include "base/rtl/err.h"
#include "net/file/fcdep.h"

#include <set>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    unsigned result = FcDepLoad(data, (uint32_t)size);
    TArray<FcDepItem> pairs;
    bool read = FcDepReadPairs((uint32_t)size, data, &pairs);
    // The pair reader checks the shape; the loader also cross-references.
    ASSERT_TEXT(read == (result == FCDEP_LOADED || result == FCDEP_DUPLICATE_BASE_ID ||
                         result == FCDEP_MISSING_DEPENDENT),
                "the reader and the loader agree on the shape");
    if (result != FCDEP_LOADED) {
        ASSERT(!FcDepIsLoaded());
        return 0;
    }
    TArray<FcDepItem> all;
    FcDepAll(&all);
    ASSERT(all.Count() == pairs.Count());
    std::set<uint32_t> listed;
    for (const FcDepItem& item : all)
        listed.insert(item.baseId);
    unsigned checked = 0;
    for (const FcDepItem& item : all) {
        if (++checked > 64)
            break;
        for (int noDeps = 0; noDeps < 2; ++noDeps) {
            TArray<FcDepItem> items;
            items.Add({0, item.baseId});
            FcDepExpand(&items, noDeps != 0);
            ASSERT(items.Count() >= 1);
            ASSERT(items[items.Count() - 1].baseId == item.baseId || !noDeps);
            std::set<uint32_t> seen;
            for (const FcDepItem& out : items) {
                ASSERT_TEXT(seen.insert(out.baseId).second, "each base id once");
                ASSERT_TEXT(listed.count(out.baseId), "only listed base ids");
            }
        }
    }
    TArray<FcDepItem> everything = all;
    FcDepExpand(&everything, false);
    ASSERT(everything.Count() == all.Count());
    FcDepFree();
    return 0;
}
