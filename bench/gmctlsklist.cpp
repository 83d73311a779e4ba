// Regrouping a skill list of every skill in the table: the whole list is
// filled under the attribute grouping and every entry's name decoded, then
// the sort method switches to cost and back, each switch regrouping every
// entry and followed by the frame that lays it out and shows it (goal:
// under 50 ms a switch, that frame included; its part is printed too).
// Beside it, the sort step alone: the groups' and entries' keys of the cost
// grouping placed by the list's ordered insertion against std::stable_sort
// of the same keys (the ratio).  The names come from the benchmark's own
// string files (made-up words, so the entries sort for real); the device's
// commands are dropped.
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/file.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "tests/text/stringwriter.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t STRINGS_FIRST_FILE = 0x3A400;
constexpr uint32_t STRINGS_PER_FILE = 2048;

void NoDownload(uint32_t) {}

// String files holding a made-up name (two syllables and a number, so
// names differ and share beginnings) at every skill's name text; the rest
// empty.  False when a file could not be written.
bool StoreSkillNames(HArchive archive) {
    uint32_t top = 0;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        top = std::max(top, ConstSkillGet(skill)->nameText);
    const uint32_t files = top / STRINGS_PER_FILE + 1;
    std::vector<std::vector<std::string>> records(files, std::vector<std::string>(STRINGS_PER_FILE, StringRecordPlain(L"")));
    static const wchar_t* const syllables[] = {L"Vor", L"Esk", L"Tal", L"Mirr", L"Ond", L"Quel", L"Bra", L"Syl"};
    std::mt19937 rng(154);
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const uint32_t text = ConstSkillGet(skill)->nameText;
        const std::wstring name = std::wstring(syllables[rng() % 8]) + syllables[rng() % 8] + L" " + std::to_wstring(rng() % 100);
        records[text / STRINGS_PER_FILE][text % STRINGS_PER_FILE] = StringRecordPlain(name);
    }
    std::vector<uint32_t> ids;
    for (uint32_t f = 0; f < files; ++f) {
        const std::string bytes = StringFileOf(records[f]);
        HFile file = FileOpenStream(archive, STRINGS_FIRST_FILE + f, 0, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return false;
        const bool ok = FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
        if (!ok)
            return false;
        ids.push_back(STRINGS_FIRST_FILE + f);
    }
    TextSetDownloadFunc(NoDownload, STRINGS_PER_FILE);
    TextSetLanguageFiles(0, (uint32_t)ids.size(), ids.data());
    return true;
}

// The entries of the list whose name has been decoded, and of all.
void CountNamed(FrameId list, unsigned* named, unsigned* all) {
    *named = *all = 0;
    const FrameId groups = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS));
    for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); g;
         g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(g), nullptr)) {
        const FrameId entries = FrameGetChild(g, GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        for (FrameId e = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); e;
             e = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(e), nullptr)) {
            const wchar_t* name = nullptr;
            FrameSendMsg(e, GM_CTL_SKILL_ENTRY_MSG_GET_NAME, nullptr, &name);
            ++*all;
            *named += name && *name;
        }
    }
}

struct Key {
    uint32_t     sortCode;
    std::wstring title;
};
bool Before(const Key& a, const Key& b) {
    return GmCtlSkillListCompareGroups(a.sortCode, a.title.c_str(), b.sortCode, b.title.c_str()) < 0;
}

std::vector<Key> Keys(uint32_t method) {
    std::vector<Key> keys;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const GmCtlSkillListGroupKey k = GmCtlSkillListGroupOf(method, skill, 0);
        keys.push_back({k.sortCode, k.title});
    }
    return keys;
}

// The list's way: each key finds its place among those placed so far.
double OrderedInsertion(const std::vector<Key>& keys) {
    std::vector<Key> placed;
    return BenchSecondsPerCall([&](unsigned) {
        placed.clear();
        for (const Key& k : keys)
            placed.insert(std::upper_bound(placed.begin(), placed.end(), k, Before), k);
    });
}

double StableSort(const std::vector<Key>& keys) {
    std::vector<Key> sorted;
    return BenchSecondsPerCall([&](unsigned) {
        sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end(), Before);
    });
}

}  // namespace

int main() {
    BenchUiSession session(L"gmctlsklist", BENCH_UI_PREFS);
    if (!session.ready || !StoreSkillNames(session.archive.archive)) {
        printf("gmctlsklist: no string files\n");
        return 1;
    }
    SkillListContextCreate();
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_ATTRIBUTE);
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, 2);
    const FrameId list = FrameCreate(0, 0, 1, GmCtlSkListProc, 0, nullptr);
    FrameSetRect(list, Vec2{0, 0}, Vec2{600, 700});
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const GmCtlSkillListEntry e = {skill, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
    }
    // Every name decoded (a state, not a time: the passes are capped only
    // so a set-up fault ends the run).
    unsigned named = 0, all = 0;
    for (unsigned pass = 0; pass < 1000 && (!all || named < all); ++pass) {
        BenchFramePass();
        CountNamed(list, &named, &all);
    }
    printf("Names decoded: %u of %u entries\n", named, all);
    if (!all || named < all)
        return 1;
    uint32_t method = SKILL_LIST_SORT_BY_ATTRIBUTE;
    for (uint32_t view : {2u, 0u}) {
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, view);
        // Each switch on its own too: a slow one among fast ones shows in
        // the spread, not in the mean.
        std::vector<double> switches, passes;
        const double regroup = BenchSecondsPerCall([&](unsigned) {
            method = method == SKILL_LIST_SORT_BY_COST ? SKILL_LIST_SORT_BY_ATTRIBUTE : SKILL_LIST_SORT_BY_COST;
            const auto start = std::chrono::steady_clock::now();
            PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, method);
            const auto mid = std::chrono::steady_clock::now();
            BenchFramePass();
            passes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - mid).count());
            switches.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
        printf("Regrouping %u skills in view %u: %8.3f ms a switch (min %.3f, median %.3f, max %.3f ms over %zu; "
               "goal < 50 ms)\n",
               CONST_SKILLS - 1, view, regroup * 1e3, BenchPercentile(switches, 0) * 1e3,
               BenchPercentile(switches, 0.5) * 1e3, BenchPercentile(switches, 1) * 1e3, switches.size());
        CountNamed(list, &named, &all);
        printf("  of which the next frame: median %.3f ms; names kept: %u of %u\n", BenchPercentile(passes, 0.5) * 1e3,
               named, all);
    }

    const std::vector<Key> keys = Keys(SKILL_LIST_SORT_BY_COST);
    const double inserted = OrderedInsertion(keys), sorted = StableSort(keys);
    printf("Sort step of %zu keys: ordered insertion %8.3f ms, std::stable_sort %8.3f ms, ratio %.2f\n", keys.size(),
           inserted * 1e3, sorted * 1e3, inserted / sorted);
    FrameDestroy(list);
    BenchFramePass();
    SkillListContextDestroy();
    return 0;
}
