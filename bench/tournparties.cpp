// The tournament party viewer's 5-second rebuild over 512 parties in 256
// pairs (each party's opponent half the list away), from the real mission
// client fed through the codec: the party list cleared, paired into its
// group and laid out in one frame, against the same pairing over a plain
// vector plus the same 512 rows created unsorted in one frame list (the
// ratio; goal at most 1.5).  An empty archive stands in for the art.
#include "benchmsg.h"
#include "benchtime.h"
#include "benchui.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/msg/msgcatalog.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclicomp.h"
#include "vx/ui/game/autotourn/atn.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr uint32_t PARTIES = 512, TOURN = 5, INSTANCE = 1;

void Fill(const void* peer) {
    TestWire wire(peer);
    // Under way, nothing played: one group of pairs.
    wire.Add({366});
    wire.Add({368, TOURN, 1, 9000, 100298, 600, 3600, 0, 1200, 0, 0, 0, 1, 4, 1, 8, 2, 0, 0, 5, 1, 0, 0, 2});
    wire.Add({367});
    for (uint32_t i = 0; i < PARTIES; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "Party %u", i);
        std::vector<uint32_t> m = {375, 0};
        TestWireText(&m, name, 64);
        TestWireText(&m, "", 6);
        m.push_back((i + PARTIES / 2) % PARTIES);
        for (uint32_t w : {i % 5, 1u, 0u, 0u, 0u, 0u, i % 3, 1u, 0u, 0u, 12u, 3u})
            m.push_back(w);
        m.insert(m.end(), {0, 1, 0, 2});
        wire.Add(m);
    }
    wire.Add({376, TOURN, INSTANCE, 1});
    TestWireDeliver(wire.bytes);
}

// The rows of the plain pass: a frame of five texts each, as an entry has.
int32_t PlainRowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const MissionTournMatch* p = (const MissionTournMatch*)((const FrameMsgCreate*)payload)->createParam;
        for (int32_t code = 0; code < 5; ++code)
            if (const FrameId text = FrameCreate(hdr->frameId, 0, code, CtlTextProc, 0, nullptr))
                CtlTextSetCodedText(text, code ? TextEncodeParams(4, TEXT_PARAM_NUM1, p->sequence, 0)
                                               : TextEncodeParams(8, TEXT_PARAM_STR1, p->name, 0));
    }
    return FrameDefProc(hdr, payload, reply);
}

}  // namespace

int main() {
    BenchUiSession ui(L"tournparties", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    const int peer = 0;
    MissionCliLinks links = LinksProgram<MissionCliLinks>();
    links.gameSend = [](uint32_t, const void*) {};
    links.eventListen = [](bool) {};
    links.timerSet = [](bool) {};
    links.eventSetMapId = [](uint32_t) {};
    const MissionCliLinks* previous = LinksSet<MissionCliLinks>(&links);
    MissionCliRegister();
    MsgCatalogRegisterPeer(MSG_MODULE_MISSION, &peer, [](const void*, void*) { return 1; });
    Fill(&peer);

    const FrameId list = FrameCreate(0, 0, 7, AtnPartyListProc, 0, nullptr);
    FrameSetRect(list, Vec2{100, 100}, Vec2{560, 600});
    const uint32_t viewed[2] = {TOURN, INSTANCE};
    FrameSendMsg(list, ATN_PLIST_MSG_SET, viewed, nullptr);
    FrameSendMsg(list, ATN_PLIST_MSG_MODE, nullptr, nullptr);
    const double rebuild = BenchSecondsPerCall([&](unsigned) {
        FrameSendMsg(list, ATN_PLIST_MSG_REBUILD, nullptr, nullptr);
        BenchFramePass();
    });
    TArray<AtnPartyRow> rows;
    AtnPartyRowsBuild(TOURN, INSTANCE, 1, true, &rows);
    unsigned paired = 0;
    for (const AtnPartyRow& r : rows)
        paired += r.rowKind != ATN_ROW_ALONE;

    const double plain = BenchSecondsPerCall([&](unsigned) {
        std::vector<const MissionTournMatch*> parties;
        for (uint32_t i = 0; i < MissionCliTournGetMatchCount(TOURN, INSTANCE); ++i)
            parties.push_back(MissionCliTournGetMatch(TOURN, INSTANCE, i));
        std::vector<bool> done(parties.size());
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < parties.size(); ++i) {
            const int32_t o = parties[i]->number;
            if (done[i] || o < 0 || (uint32_t)o >= parties.size() || parties[o]->number != (int32_t)i)
                continue;
            done[i] = done[o] = true;
            order.insert(order.end(), {i, (uint32_t)o});
        }
        const FrameId flat = FrameCreate(0, 0, 8, CtlFrameListProc, 0, nullptr);
        FrameSetRect(flat, Vec2{100, 100}, Vec2{560, 600});
        for (uint32_t i : order)
            CtlFrameListAddItem(flat, 0, (int32_t)i, PlainRowProc, (uintptr_t)parties[i]);
        BenchFramePass();
        FrameDestroy(flat);
        BenchFramePass();
    });
    printf("%u parties in %u pairs: the viewer's rebuild, grouped and laid out in one frame: %8.3f ms; the same pairing "
           "over a plain vector and the rows unsorted in one frame list: %8.3f ms; ratio %.2f (goal <= 1.5)\n",
           PARTIES, paired / 2, rebuild * 1e3, plain * 1e3, plain > 0 ? rebuild / plain : 0);
    FrameDestroy(list);
    MissionCliReset();
    MissionCliUnregister();
    LinksSet<MissionCliLinks>(previous);
    // Every party paired, or the figures time less than the viewer.
    return paired == PARTIES ? 0 : 1;
}
