// The sound settings files from arbitrary bytes: an even first byte reads
// the rest as the category file, an odd one as the environment (reverb)
// file.  Categories are then looked up and their limits recomputed under
// changing load; every environment read must have all its words.
#include "engine/sound/sndint.h"
#include "base/rtl/err.h"
#include "fuzz/host/hostfile.h"

#include <math.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 18)
        return 0;
    HostFileSet(L"sound.ini", data + 1, size - 1);
    if (!(data[0] & 1)) {
        SndLoadCategories(L"sound.ini");
        for (const char* name : {"a", "music", "default", "ui", "zz"}) {
            SndCategory* c = SndCategoryFind(SndMakeKey(name));
            ASSERT_TEXT(c, "a lookup always finds a category");
            ASSERT_TEXT(c->GetName()[7] == 0, "names end inside their eight bytes");
            c->AddPlaying();
            c->RemovePlaying();
        }
        for (unsigned sounds : {0u, 10u, 100u})
            SndCategoriesUpdate(sounds, 32, 0.2f);
        const float headroom = SndCategoryGetHeadroom();
        ASSERT_TEXT(headroom >= 0.0f && headroom <= 1.0f, "the headroom stays within 0 to 1");
        SndCategoriesFree();
        SndLoadCategories(L"");
    } else {
        TArray<SndEnvironment> table;
        ASSERT_TEXT(SndEnvironmentParse(L"sound.ini", &table), "an in-memory file opens");
        ASSERT_TEXT(table.Count() <= size, "no more environments than bytes");
    }
    HostFileRemoveAll();
    return 0;
}
