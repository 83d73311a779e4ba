// The party search over a busy district: 1,000 advertisements (five modes,
// two languages, scattered order keys) reach the real party client as the
// server's messages through the game protocol's codec.  Timed: the search
// window made and drawn once (its lists filled and each category sorted),
// and the language filter of territory 2 applied again after the
// all-languages flag is toggled; each against adding the same 1,000 entry
// frames to one plain frame list in insertion order (the ratios; goal
// <= 1.5 each; a sorted insert per entry would be quadratic).
#include "benchmsg.h"
#include "benchparty.h"
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/game/party/ptsearch.h"

#include <stdio.h>

#include <chrono>

namespace {

constexpr uint32_t ADS = 1000, LANGUAGE = 0, OTHER_LANGUAGE = 1, SPECIAL_TERRITORY = 2;
const Vec2         WINDOW_AT = {100, 100}, WINDOW_SIZE = {800, 500};

void Advertise(const void* peer) {
    TestWire wire(peer);
    wire.Add({408, 1, 3, MISSION_MAP_OUTPOST, 1, LANGUAGE, 0});
    for (uint32_t i = 0; i < ADS; ++i) {
        const uint32_t id = 100 + i, language = i % 2 ? OTHER_LANGUAGE : LANGUAGE;
        std::vector<uint32_t> m = {476, id, 1, language, 1 + i % 4, 0, i % PT_SEARCH_MODES, 0};
        TestWireText(&m, "looking for more", 32);
        TestWireText(&m, "Vessa", 20);
        m.insert(m.end(), {1, 2, 20, (i * 7919u) % ADS});
        wire.Add(m);
    }
    TestWireDeliver(wire.bytes);
}

// The parties page's categories: the entries listed and those shown.
void Counts(FrameId window, uint32_t* shown, uint32_t* total) {
    *shown = *total = 0;
    const FrameId pages = FrameGetChild(window, PT_SEARCH_CHILD_PAGES);
    const FrameId list = pages ? CtlPageGetPage(pages, (int32_t)PT_LIST_PARTIES) : 0;
    const FrameId view = list ? FrameGetChild(list, PT_PARTY_LIST_CHILD_VIEW) : 0;
    const FrameId categories = view ? CtlViewGetPage(view) : 0;
    for (uint32_t mode = 0; categories && mode < PT_SEARCH_MODES; ++mode) {
        uint32_t counts[2] = {};
        if (const FrameId c = CtlFrameListGetItemFrameId(categories, (int32_t)mode))
            FrameSendMsg(c, PT_CATEGORY_MSG_COUNTS, nullptr, counts);
        *shown += counts[0];
        *total += counts[1];
    }
}

}  // namespace

int main() {
    BenchPartySession bench(L"ptsearch");
    if (!bench.clients)
        return 1;
    Advertise(bench.Peer());
    if (!PtSearchMapAllows()) {
        printf("party search: the map does not allow searching\n");
        return 1;
    }
    GcSetTerritory(SPECIAL_TERRITORY);
    PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 0);
    BenchFramePass();

    const unsigned rounds = BenchQuick() ? 2 : 50;
    double   fill = 0, refilter = 0, plain = 0;
    uint32_t shownFiltered = 0, shownAll = 0, listed = 0, entries = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        const FrameId window = BenchFrameCreateAt(0, 0x20, 47, PtSearchProc, WINDOW_AT, WINDOW_SIZE);
        BenchFramePass();
        fill += BenchSince(start);
        Counts(window, &shownFiltered, &listed);

        start = std::chrono::steady_clock::now();
        PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 1);
        BenchFramePass();
        refilter += BenchSince(start);
        Counts(window, &shownAll, &listed);
        PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 0);
        BenchFrameDestroy(window);

        // The same entry frames, appended in the party client's order.
        start = std::chrono::steady_clock::now();
        const FrameId panel = BenchFrameCreateAt(0, 0, 1, FrameDefProc, WINDOW_AT, WINDOW_SIZE);
        const FrameId list = FrameCreate(panel, 0, 0, CtlFrameListProc, 0, nullptr);
        entries = 0;
        uint32_t cursor = 0;
        while (const PartySearchEntry* e = PartyCliSearchGetNext(&cursor)) {
            const struct { uint32_t searchId; } create = {e->searchId};  // the entry's create parameter
            entries += CtlFrameListAddItem(list, 0, (int32_t)e->searchId, PtSearchPartyProc, (uintptr_t)&create) != 0;
        }
        BenchFramePass();
        plain += BenchSince(start);
        BenchFrameDestroy(panel);
    }
    GcSetTerritory(0);
    printf("party search, %u advertisements (%u listed, %u shown in one language, %u in all): the window made, "
           "filled, sorted and drawn once %8.3f ms, ratio %.2f; the language filter again after the flag %8.3f ms, "
           "ratio %.2f; the same %u entries appended to a plain frame list %8.3f ms (goal <= 1.5 each)\n",
           ADS, listed, shownFiltered, shownAll, fill * 1e3 / rounds, plain > 0 ? fill / plain : 0,
           refilter * 1e3 / rounds, plain > 0 ? refilter / plain : 0, entries, plain * 1e3 / rounds);
    // What was timed must have been there.
    return listed == ADS && shownFiltered == ADS / 2 && shownAll == ADS && entries == ADS ? 0 : 1;
}
