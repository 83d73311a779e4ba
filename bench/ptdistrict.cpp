// A district change in an outpost: the party window made anew over a full
// party that has just arrived (8 players with 3 heroes each and 4
// henchmen, 39 membership messages through the game protocol's codec into
// the real party and mission clients), its size worked out
// (PtDialogUpdateSize) and one frame pass; against creating the same entry
// frames (the players with their heroes, the henchmen) in two plain frame
// lists in one pass, without the roster's bookkeeping (the ratio; goal
// <= 1.5).  Draw records of a pass of the window are counted on the
// device's executor; the rest of the device's commands are dropped.
#include "benchdraws.h"
#include "benchmsg.h"
#include "benchparty.h"
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "engine/gr/ddi.h"
#include "net/msg/msgcatalog.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

#include <chrono>

namespace {

constexpr uint32_t PARTY = 7, PLAYERS = 8, HEROES = 3, HENCHMEN = 4;
const Vec2         WINDOW_AT = {20, 100}, WINDOW_SIZE = {260, 600};

unsigned PartyMessages(const void* peer) {
    TestWire wire(peer);
    unsigned  messages = 0;
    auto add = [&](const std::vector<uint32_t>& words) {
        wire.Add(words);
        ++messages;
    };
    wire.Add({408, 1, 3, MISSION_MAP_OUTPOST, 1, 0, 0});
    add({465, PARTY});
    for (uint32_t p = 1; p <= PLAYERS; ++p) {
        add({458, PARTY, p, 1});
        for (uint32_t h = 0; h < HEROES; ++h)
            add({449, PARTY, p, 100 + p * 10 + h, 0, 0});
    }
    for (uint32_t h = 0; h < HENCHMEN; ++h) {
        std::vector<uint32_t> m = {446, PARTY, 200 + h};
        TestWireText(&m, "Henchman", 20);
        m.insert(m.end(), {0, 0});
        add(m);
    }
    add({466, PARTY});
    add({433, PARTY, 1});
    TestWireDeliver(wire.bytes);
    return messages;
}

}  // namespace

int main() {
    BenchPartySession bench(L"ptdistrict");
    if (!bench.clients)
        return 1;
    const unsigned messages = PartyMessages(bench.Peer());
    const unsigned players = PartyCliGetPlayerCount(0), henchmen = PartyCliGetHenchmanCount(0);
    const unsigned heroes = PartyCliGetHeroCount(0);
    IGrDeviceSetExecutor(BenchCountDrawsExecute);
    BenchFramePass();

    const unsigned rounds = BenchQuick() ? 2 : 200;
    double   ours = 0, plain = 0;
    unsigned draws = 0, entries = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        // The window over the party, as the new district's game view makes it.
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        const FrameId window = BenchFrameCreateAt(0, 0x20, 89, PtFrameProc, WINDOW_AT, WINDOW_SIZE);
        PtDialogUpdateSize(window);
        BenchFramePass();
        ours += BenchSince(start);
        g_benchDraws = 0;
        BenchFramePass();
        draws = g_benchDraws;
        BenchFrameDestroy(window);

        // The same entries in two frame lists, nothing kept about them.
        start = std::chrono::steady_clock::now();
        const FrameId panel = BenchFrameCreateAt(0, 0, 1, FrameDefProc, WINDOW_AT, WINDOW_SIZE);
        const FrameId playerList = FrameCreate(panel, 0, 0, CtlFrameListProc, 0, nullptr);
        const FrameId henchmanList = FrameCreate(panel, 0, 1, CtlFrameListProc, 0, nullptr);
        entries = 0;
        for (unsigned i = 0; i < players; ++i) {
            const UiMsgPartyPlayer add = {0, PartyCliGetPlayer(0, i)};
            entries += CtlFrameListAddItem(playerList, 0, (int32_t)add.player->playerId, PtPlayerProc,
                                           (uintptr_t)&add) != 0;
        }
        for (unsigned i = 0; i < henchmen; ++i) {
            const UiMsgPartyHenchman add = {0, PartyCliGetHenchman(0, i)};
            entries += CtlFrameListAddItem(henchmanList, 0, (int32_t)add.henchman->agent, PtHenchmanProc,
                                           (uintptr_t)&add) != 0;
        }
        BenchFramePass();
        plain += BenchSince(start);
        BenchFrameDestroy(panel);
    }
    printf("district change: %u membership messages (%u players, %u heroes, %u henchmen); the party window made, "
           "sized and drawn once %8.3f ms; the same %u entries in plain frame lists %8.3f ms; ratio %.2f "
           "(goal <= 1.5); %u draw records a pass of the window\n",
           messages, players, heroes, henchmen, ours * 1e3 / rounds, entries, plain * 1e3 / rounds,
           plain > 0 ? ours / plain : 0, draws);
    // What was timed must have been there.
    return players == PLAYERS && heroes == PLAYERS * HEROES && henchmen == HENCHMEN &&
                   entries == PLAYERS + HENCHMEN
               ? 0
               : 1;
}
