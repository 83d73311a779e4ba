// The composite data file.  Input: the file's bytes.  A file the parser takes
// is written back from its tables by the tests' writer and must give the
// input again (less the one to three bytes after the last record); every
// list then names records of the table, and the lookups and manifest lists
// run over every race, profession and type.
#include "tests/model/cpswriter.h"
#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    if (!CpsDataParse(data, (uint32_t)size)) {
        unsigned count = 1;
        CpsDataGetItems(&count);
        ASSERT_TEXT(!count && !CpsDataGetRaceCount(), "refused file leaves no tables");
        return 0;
    }
    unsigned count = 0;
    const CpsItem* items = CpsDataGetItems(&count);
    cpswriter::File file;
    file.races = CpsDataGetRaceCount();
    for (unsigned i = 0; i < count; ++i) {
        cpswriter::Record r;
        r.header = items[i].header;
        memcpy(r.file, items[i].file, sizeof(r.file));
        file.records.push_back(r);
        ASSERT_TEXT(CpsDataGetType(i) == (i ? CpsItemGetType(items[i]) : CPS_TYPES), "type of a record");
    }
    ASSERT_TEXT(CpsDataGetType(count) == CPS_TYPES && !CpsDataIsItem(count), "id past the table");
    for (unsigned race = 0; race < file.races; ++race) {
        for (unsigned prof = 0; prof < CPS_PROFESSIONS; ++prof) {
            for (unsigned type = 0; type < CPS_TYPES; ++type) {
                unsigned n = 0;
                const uint16_t* ids = CpsDataGetTypeIds(type, race, prof, &n);
                for (unsigned i = 0; i < n; ++i) {
                    ASSERT_TEXT(ids[i] && ids[i] < count, "list names a record");
                    CpsDataGetItem(ids[i]);
                }
            }
        }
    }
    // The lists as the file holds them: the race's own, without the fallback.
    // They are read back from the input, whose list part the writer reproduces.
    size_t at = 1;
    for (unsigned race = 0; race < file.races; ++race) {
        for (unsigned prof = 0; prof < CPS_PROFESSIONS; ++prof) {
            for (unsigned type = 0; type < CPS_TYPES; ++type) {
                unsigned n = data[at] | data[at + 1] << 8;
                at += 2;
                std::vector<uint16_t>& list = file.List(race, prof, type);
                for (unsigned i = 0; i < n; ++i, at += 2)
                    list.push_back((uint16_t)(data[at] | data[at + 1] << 8));
                if (!n)
                    file.lists.erase(std::make_tuple(race, prof, type));
            }
        }
    }
    std::vector<uint8_t> again = file.Build();
    ASSERT_TEXT(again.size() <= size && size - again.size() < 4, "records end within three bytes of the end");
    ASSERT_TEXT(!memcmp(again.data(), data, again.size()), "written back, the tables give the file");

    TArray<uint32_t> files;
    CpsManifestAddAllFiles(&files);
    uint32_t ids[8];
    for (unsigned i = 0; i < 8; ++i)
        ids[i] = i < size ? data[size - 1 - i] : i;
    CpsManifestAddFiles(8, ids, &files);
    for (uint32_t id : files)
        ASSERT_TEXT(id && id <= FILE_ID_MAX, "manifest file id");
    CpsDataClear();
    return 0;
}
