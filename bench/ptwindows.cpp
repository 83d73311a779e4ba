// The party windows per frame pass: the party window of a game map over a
// party of 12 (four players and eight henchmen) and the observed-parties
// HUD with the rosters of four parties, open on a dropping device, against
// the same number of frames at the same places as plain panels (the
// ratio; goal <= 2).  The parties reach the real party and mission clients
// as the server's messages through the game protocol's codec.
#include "benchmsg.h"
#include "benchparty.h"
#include "benchui.h"
#include "benchtime.h"
#include "engine/frame/framedrawint.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t PARTY = 7, PLAYERS = 4, HENCHMEN = 8, TEAMS = 4;

// Every frame under root (itself excluded), in tree order.
void Frames(FrameId root, std::vector<FrameId>* out) {
    for (FrameId c = FrameGetRelation(root, FRAME_RELATION_CHILD_FIRST, 0); c;
         c = FrameGetRelation(root, FRAME_RELATION_CHILD_NEXT, c)) {
        out->push_back(c);
        Frames(c, out);
    }
}

// The two halves of a pass timed apart, and the cached draw commands the
// render pass replays.
struct PassSplit {
    double   update = 0, render = 0;
    unsigned commands = 0;
};
PassSplit Split() {
    PassSplit split;
    split.update = BenchSecondsPerCall([](unsigned) { FrameUpdatePass(16); });
    split.render = BenchSecondsPerCall([](unsigned) { FrameRenderPass(16); });
    split.commands = FrameCacheCommandCount();
    return split;
}

}  // namespace

int main() {
    BenchPartySession bench(L"ptwindows");
    if (!bench.clients)
        return 1;
    {
        TestWire wire(bench.Peer());
        wire.Add({408, 1, 3, MISSION_MAP_GAME, 1, 0, 0});
        for (uint32_t t = 0; t < TEAMS; ++t) {
            std::vector<uint32_t> m = {428, 30 + t, 1 + t, 0, 1 + t, 0};
            TestWireText(&m, "Team", 20);
            wire.Add(m);
        }
        for (uint32_t party : {PARTY, 30u, 31u, 32u, 33u}) {
            wire.Add({465, party});
            for (uint32_t p = 0; p < PLAYERS; ++p)
                wire.Add({458, party, 1 + p + party * 10, 1});
            wire.Add({466, party});
        }
        wire.Add({433, PARTY, 1});
        for (uint32_t h = 0; h < HENCHMEN; ++h) {
            std::vector<uint32_t> m = {446, PARTY, 200 + h};
            TestWireText(&m, "Henchman", 20);
            m.insert(m.end(), {0, 0});
            wire.Add(m);
        }
        TestWireDeliver(wire.bytes);
    }

    const FrameId party = BenchFrameCreateAt(0, 0x20, 89, PtFrameProc, Vec2{20, 100}, Vec2{260, 560});
    const FrameId hud = BenchFrameCreateAt(0, 0, 88, PtObservedPartiesHudProc, Vec2{300, 560}, Vec2{700, 180});
    UiMsgBroadcast<UI_MSG_PARTY_FLAG8_SET>();
    const uint32_t         tokens[TEAMS] = {1, 2, 3, 4};
    const UiMsgTeamsRanked ranked = {TEAMS, tokens};
    UiMsgBroadcast<UI_MSG_OBSERVED_TEAMS_RANKED>(&ranked);
    BenchFramePass();
    BenchFramePass();
    std::vector<FrameId> frames;
    Frames(party, &frames);
    Frames(hud, &frames);
    const unsigned members = PartyCliGetPlayerCount(0) + PartyCliGetHenchmanCount(0);
    const FrameId  list = FrameGetChild(hud, PT_HUD_CHILD_LIST);
    unsigned       rosters = 0;
    for (FrameId c = list ? FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0) : 0; c;
         c = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, c))
        rosters += FrameIsShown(c) ? 1 : 0;
    const double windows = BenchSecondsPerCall([](unsigned) { BenchFramePass(); });
    const PassSplit windowsSplit = Split();

    // The same frames as plain panels at the same places.
    std::vector<std::pair<Vec2, Vec2>> rects;
    for (FrameId f : frames) {
        Vec2 pos = {}, size = {};
        FrameGetLayoutInfo(f, &pos, &size, nullptr, nullptr);
        rects.push_back({FrameMapPoint(FrameGetParent(f), pos, 0), size});
    }
    FrameDestroy(party);
    FrameDestroy(hud);
    BenchFramePass();
    std::vector<FrameId> panels;
    for (const auto& r : rects) {
        panels.push_back(BenchFrameCreateAt(0, 0, 0, FrameDefProc, r.first, r.second));
    }
    BenchFramePass();
    const double plain = BenchSecondsPerCall([](unsigned) { BenchFramePass(); });
    const PassSplit plainSplit = Split();
    for (FrameId p : panels)
        FrameDestroy(p);
    BenchFramePass();

    printf("party window (%u members) and observed-parties HUD (%u rosters), %zu frames, one pass: %8.3f us; "
           "the same frames as plain panels: %8.3f us; ratio %.2f (goal <= 2)\n",
           members, rosters, frames.size(), windows * 1e6, plain * 1e6, plain > 0 ? windows / plain : 0);
    // Where the time goes: the update pass is the frame-timing broadcast
    // (the member bars poll their agents), the render pass the layout,
    // content and the replay of the cached draw commands.
    printf("  update pass %8.3f us (plain %8.3f us); render pass %8.3f us (plain %8.3f us); "
           "cached draw commands %u (plain %u)\n",
           windowsSplit.update * 1e6, plainSplit.update * 1e6, windowsSplit.render * 1e6, plainSplit.render * 1e6,
           windowsSplit.commands, plainSplit.commands);
    // What was timed must have been there.
    return members == PLAYERS + HENCHMEN && rosters == TEAMS ? 0 : 1;
}
