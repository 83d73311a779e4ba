// The item creation window's "ready" on full tables: 339 PvP items spread
// over the eight categories and 389 upgrades that fit every item type in all
// three upgrade kinds, so the eight pages' 32 lists hold about 10,000
// entries of 4 frames each.  Ready is every list filtered (entries made,
// their texts asked for, sorted) and one frame; its time per frame made is
// compared with 10,000 plain frames created and destroyed (bench/frame.cpp's
// measure).  Then the time until every entry's texts are decoded: the first
// time from a string file not yet read, and again with it cached.  The
// lists stand under a plain parent; the tables and the string files are the
// benchmark's own, in its archive.
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"
#include "tests/text/stringwriter.h"
#include "vx/const/constitem.h"
#include "vx/ui/game/pvpitem/pvpitem.h"

#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

ItemPvpItem   s_items[ITEM_PVP_ITEM_COUNT];
ItemPvpUnlock s_unlocks[ITEM_PVP_UNLOCK_COUNT];

const uint32_t s_types[] = {5, 15, 26, 32, 35, 2, 22, 27, 28, 36, 12, 24, 16, 7, 13, 19, 4};

// The rows' names (texts 1001-1339 and 2001-2389) and the rest of texts 0
// to 4095 in two string files of language 0.
constexpr uint32_t STRINGS_PER_FILE = 2048;
const uint32_t     s_stringFiles[2] = {0x3A300, 0x3A301};
constexpr unsigned PLAIN_FRAMES = 10000;

void NoDownload(uint32_t) {}

bool StoreStrings(HArchive archive) {
    for (uint32_t f = 0; f < 2; ++f) {
        std::vector<std::string> records;
        for (uint32_t i = 0; i < STRINGS_PER_FILE; ++i) {
            const uint32_t id = f * STRINGS_PER_FILE + i;
            const std::wstring text = id > 2000 && id < 2000 + ITEM_PVP_UNLOCK_COUNT ? L"Rune of the ward " + std::to_wstring(id)
                                      : id > 1000 && id < 1000 + ITEM_PVP_ITEM_COUNT ? L"Warden's blade " + std::to_wstring(id)
                                                                                      : L"Lantern";
            records.push_back(StringRecordPlain(text));
        }
        const std::string bytes = StringFileOf(records);
        if (!BenchStoreFile(archive, s_stringFiles[f], bytes.data(), bytes.size()))
            return false;
    }
    TextSetDownloadFunc(NoDownload, STRINGS_PER_FILE);
    TextSetLanguageFiles(0, 2, s_stringFiles);
    return true;
}

// The eight pages' 32 lists under a plain parent, every one filtered.
FrameId OpenLists(std::vector<FrameId>* lists) {
    const FrameId parent = FrameCreate(0, 0, 7, FrameDefProc, 0, nullptr);
    FrameSetRect(parent, Vec2{0, 0}, Vec2{600, 500});
    lists->clear();
    for (uint32_t c = 0; c < PVP_ITEM_CATEGORIES; ++c) {
        const PvpItemListCreate items = {0, PVP_ITEM_KIND_ALL, 0};
        lists->push_back(FrameCreate(parent, 0x300, (int32_t)(c * 4), PvpItemListProc, (uintptr_t)&items, nullptr));
        for (uint32_t k = 0; k < 3; ++k) {
            const PvpItemListCreate upgrades = {0, PVP_ITEM_KINDS[k], 1};
            lists->push_back(
                FrameCreate(parent, 0x300, (int32_t)(c * 4 + 1 + k), PvpItemListProc, (uintptr_t)&upgrades, nullptr));
        }
    }
    for (size_t i = 0; i < lists->size(); ++i) {
        const uint32_t          c = (uint32_t)(i / 4);
        const PvpItemListFilter filter = {0, c, 1, PVP_ITEM_TYPE_NONE, PvpItemCategorySlot(c)};
        FrameSendMsg((*lists)[i], PVP_LIST_MSG_FILTER, &filter, nullptr);
    }
    return parent;
}

// The entries of the lists, and how many of their texts are still being
// decoded.
unsigned Entries(const std::vector<FrameId>& lists, unsigned* pending) {
    unsigned entries = 0;
    *pending = 0;
    for (FrameId list : lists) {
        const FrameId page = PvpItemListGetEntries(list);
        int32_t       code = 0;
        for (FrameId e = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
             e = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            ++entries;
            if (const Frame* frame = FrameLookup(e))
                *pending += frame->text.decodes;
        }
    }
    return entries;
}

// Seconds from opening the lists until no entry waits for a text (frames
// passed meanwhile), the frames it took, and what one name reads.
struct Decoded {
    double       seconds = 0;
    unsigned     frames = 0;
    bool         done = false;
    std::wstring sample;
};
Decoded UntilDecoded() {
    Decoded d;
    std::vector<FrameId> lists;
    const auto           start = std::chrono::steady_clock::now();
    const FrameId        parent = OpenLists(&lists);
    unsigned             pending = 0;
    for (;;) {
        Entries(lists, &pending);
        if (!pending || d.frames >= 2000)
            break;
        BenchFramePass();
        ++d.frames;
    }
    d.seconds = BenchSince(start);
    d.done = !pending;
    // The first upgrade of the second page's first upgrade list.
    int32_t       row = 0;
    const FrameId first = PvpItemListGetEntries(lists[5]);
    const FrameId entry = CtlFrameListGetRelatedItem(first, CTL_FRAMELIST_RELATION_LAST, 0, &row);
    TArray<wchar_t> shown;
    if (entry)
        CtlTextGetDecodedText(FrameGetChild(entry, PVP_ENTRY_CHILD_NAME), &shown);
    d.sample = shown.Count() ? shown.Ptr() : L"(nothing)";
    FrameDestroy(parent);
    BenchFramePass();
    return d;
}

void BuildTables() {
    for (uint32_t row = 1; row < ITEM_PVP_ITEM_COUNT; ++row) {
        ItemPvpItem& r = s_items[row];
        r.modelKey = 1;
        r.text = 1000 + row;
        r.itemType = s_types[row % (sizeof(s_types) / sizeof(s_types[0]))];
        r.small[1] = PVP_ITEM_PROFESSION_ANY;
    }
    for (uint32_t row = 1; row < ITEM_PVP_UNLOCK_COUNT; ++row) {
        ItemPvpUnlock& r = s_unlocks[row];
        r.modelKey = 1;
        r.text = 2000 + row;
        r.number0 = PVP_ITEM_TYPE_NONE;
        r.categories = PVP_ITEM_KINDS[0] | PVP_ITEM_KINDS[1] | PVP_ITEM_KINDS[2];
        r.number1 = PVP_ITEM_PROFESSION_ANY;
        r.sortKey = (row * 37) % 101;
    }
}

}  // namespace

int main() {
    BenchUiSession ui(L"pvpitem", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    if (!StoreStrings(ui.archive.archive)) {
        printf("pvpitem: no string files\n");
        return 1;
    }
    BuildTables();
    ConstItemPvpTestSetTables(s_items, s_unlocks);

    // The texts first, while the string files are not read yet.
    const Decoded cold = UntilDecoded();
    const Decoded warm = UntilDecoded();

    unsigned entries = 0;
    const double ready = BenchSecondsPerCall([&](unsigned) {
        std::vector<FrameId> lists;
        const FrameId        parent = OpenLists(&lists);
        BenchFramePass();
        unsigned pending = 0;
        entries = Entries(lists, &pending);
        FrameDestroy(parent);
        BenchFramePass();
    });
    const unsigned frames = entries * 4;
    std::vector<FrameId> plain(PLAIN_FRAMES);
    const double baseline = BenchSecondsPerCall([&](unsigned) {
        for (FrameId& id : plain)
            id = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        for (size_t i = plain.size(); i-- > 0;)
            FrameDestroy(plain[i]);
    });
    const double plainPerFrame = baseline / (double)plain.size();
    auto ratio = [&](double seconds) { return frames && plainPerFrame > 0 ? seconds / frames / plainPerFrame : 0; };
    printf("8 pages x 4 lists on full tables: %u entries, %u frames; ready (filtered, sorted, one frame, destroyed) "
           "%8.2f ms, %.3f us a frame; %u plain frames created and destroyed %.3f us a frame; ratio %.1f\n",
           entries, frames, ready * 1e3, frames ? ready / frames * 1e6 : 0, PLAIN_FRAMES, plainPerFrame * 1e6,
           ratio(ready));
    printf("every text decoded: %8.2f ms, %u frames after the lists were made, with the string files not yet read (%.3f us a frame made, "
           "ratio %.1f); %8.2f ms, %u frames after, with them cached (ratio %.1f); a name reads \"%ls\"\n",
           cold.seconds * 1e3, cold.frames, frames ? cold.seconds / frames * 1e6 : 0, ratio(cold.seconds),
           warm.seconds * 1e3, warm.frames, ratio(warm.seconds), warm.sample.c_str());
    ConstItemPvpTestSetTables(nullptr, nullptr);
    // Every list filled and every text decoded, or the figures time less
    // than the window.
    return entries > 9000 && cold.done && warm.done ? 0 : 1;
}
