// The guild roster over 500 members reported in no name order: the grouped
// list filled as the roster page fills it (every member added without its
// title, the titles once at the end) and laid out in one frame, against the
// same 500 rows created unsorted in one frame list (the ratio); then the
// roster's minute refresh of every row's elapsed time against one text
// update per row.  The members reach the real guild client through the
// codec; an empty archive stands in for the art.
#include "benchguild.h"
#include "benchmsg.h"
#include "benchtime.h"
#include "benchui.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/game/guild/guild.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned MEMBERS = 500;

void Fill(const void* peer) {
    TestWire wire(peer);
    for (unsigned i = 0; i < MEMBERS; ++i) {
        const unsigned key = (i * 173) % MEMBERS;
        char name[20];
        snprintf(name, sizeof(name), "%c%cren %u", 'A' + key % 26, 'a' + key / 26 % 26, i);
        std::vector<uint32_t> m = {294};
        TestWireText(&m, name, 20);
        TestWireText(&m, name, 20);
        TestWireText(&m, "", 20);
        TestWireText(&m, "", 64);
        const uint32_t ranks[] = {3, 3, 3, 4, 2, 1, 3};
        m.insert(m.end(), {0, i % 3 ? i % 900 + 1 : 0, i % 4 == 0 ? 1u : 0u, 0, ranks[i % 7]});
        wire.Add(m);
    }
    TestWireDeliver(wire.bytes);
}

}  // namespace

int main() {
    BenchUiSession ui(L"guildroster", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const BenchGuildSession guild;
    GuildUiContextCreate();
    Fill(&guild.peer);
    std::vector<const GuildMember*> members;
    uint32_t cursor = 0;
    while (const GuildMember* m = GuildCliMemberGetNext(&cursor))
        members.push_back(m);

    unsigned shown = 0;
    FrameId  kept = 0;
    const double grouped = BenchSecondsPerCall([&](unsigned) {
        if (kept)
            FrameDestroy(kept);
        const FrameId list = FrameCreate(0, 0, 7, GuildCategoryListProc, 0, nullptr);
        FrameSetRect(list, Vec2{100, 100}, Vec2{320, 12000});
        for (const GuildMember* m : members)
            FrameSendMsg(list, GUILD_LIST_MSG_ADD_BULK, m, nullptr);
        FrameSendMsg(list, GUILD_LIST_MSG_END_BULK, nullptr, nullptr);
        BenchFramePass();
        shown = 0;
        for (const GuildMember* m : members)
            shown += CtlFrameListGetItemFrameId(
                         FrameGetChild(CtlFrameListGetItemFrameId(FrameGetChild(list, GUILD_LIST_CHILD_LIST), (int32_t)m->rank),
                                       GUILD_CATEGORY_CHILD_ROWS),
                         (int32_t)m->index) != 0;
        kept = list;
    });
    const double plain = BenchSecondsPerCall([&](unsigned) {
        const FrameId list = FrameCreate(0, 0, 8, CtlFrameListProc, 0, nullptr);
        FrameSetRect(list, Vec2{100, 100}, Vec2{320, 12000});
        for (const GuildMember* m : members)
            CtlFrameListAddItem(list, 0, (int32_t)m->index, GuildMemberProc, (uintptr_t)m);
        BenchFramePass();
        FrameDestroy(list);
        BenchFramePass();
    });
    // The refresh over the kept roster, against one text update per row.
    const double refresh = BenchSecondsPerCall([&](unsigned) { FrameSendMsg(kept, GUILD_LIST_MSG_REFRESH, nullptr, nullptr); });
    const FrameId texts = FrameCreate(0, 0, 9, FrameDefProc, 0, nullptr);
    std::vector<FrameId> rows;
    for (unsigned i = 0; i < MEMBERS; ++i)
        rows.push_back(FrameCreate(texts, 0, (int32_t)i, CtlTextProc, 0, nullptr));
    const double perRow = BenchSecondsPerCall([&](unsigned n) {
        for (FrameId row : rows)
            CtlTextSetCodedText(row, TextEncodeParams(1635, TEXT_PARAM_NUM1, n % 50 + 1, 0));
    });
    printf("%zu members in five ranks, grouped list filled, sorted and laid out in one frame: %8.3f ms; the same rows "
           "unsorted in one frame list: %8.3f ms; ratio %.2f (goal <= 1.5)\n",
           members.size(), grouped * 1e3, plain * 1e3, plain > 0 ? grouped / plain : 0);
    printf("the minute refresh over %zu rows: %8.3f ms; one text update per row: %8.3f ms; ratio %.2f\n", members.size(),
           refresh * 1e3, perRow * 1e3, perRow > 0 ? refresh / perRow : 0);
    FrameDestroy(texts);
    if (kept)
        FrameDestroy(kept);
    GuildUiContextDestroy();
    // Every member has its row, or the figures time less than the roster.
    return members.size() == MEMBERS && shown == MEMBERS ? 0 : 1;
}
