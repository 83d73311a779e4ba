// The party windows per frame pass: the party window of a game map over a
// party of 12 (four players and eight henchmen) and the observed-parties
// HUD with the rosters of four parties, open on a dropping device, against
// the same number of frames at the same places as plain panels (the ratio
// of the medians of several runs; goal <= 2).  The parties reach the real party and mission clients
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
constexpr int      RUNS = 5;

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
    std::vector<double> update, render;
    unsigned            commands = 0;
};
PassSplit Split() {
    PassSplit split;
    split.update = BenchRuns(RUNS, [](unsigned) { FrameUpdatePass(16); });
    split.render = BenchRuns(RUNS, [](unsigned) { FrameRenderPass(16); });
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
    const std::vector<double> windows = BenchRuns(RUNS, [](unsigned) { BenchFramePass(); });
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
    const std::vector<double> plain = BenchRuns(RUNS, [](unsigned) { BenchFramePass(); });
    const PassSplit plainSplit = Split();
    for (FrameId p : panels)
        FrameDestroy(p);
    BenchFramePass();

    // Each figure min / median / max of the runs; the ratio of the medians.
    printf("party window (%u members) and observed-parties HUD (%u rosters), %zu frames, one pass: %s us; "
           "the same frames as plain panels: %s us; ratio %.2f (goal <= 2)\n",
           members, rosters, frames.size(), BenchSpread(windows, 1e6, 3).c_str(), BenchSpread(plain, 1e6, 3).c_str(),
           BenchMedian(plain) > 0 ? BenchMedian(windows) / BenchMedian(plain) : 0);
    // Where the time goes: the update pass is the frame-timing broadcast
    // (the member bars poll their agents), the render pass the layout,
    // content and the replay of the cached draw commands.
    printf("  update pass %s us (plain %s us); render pass %s us (plain %s us); cached draw commands %u (plain %u)\n",
           BenchSpread(windowsSplit.update, 1e6, 3).c_str(), BenchSpread(plainSplit.update, 1e6, 3).c_str(),
           BenchSpread(windowsSplit.render, 1e6, 3).c_str(), BenchSpread(plainSplit.render, 1e6, 3).c_str(),
           windowsSplit.commands, plainSplit.commands);
    // What was timed must have been there.
    return members == PLAYERS + HENCHMEN && rosters == TEAMS ? 0 : 1;
}
