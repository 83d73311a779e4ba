// The server's item messages (308 to 364) from arbitrary bytes through the
// game protocol's decoder, with the agent messages that run the clock and
// make item agents, and the windows' questions between them.  The record
// stream is fuzz/targets/msgrecords.h's; a command (op, two bytes) asks the
// timer, book and market getters of item (first byte mod 24) and book and
// page (the two bytes), runs a queued download idle call (op 5) or the reset
// of leaving a map (op 7).
// The download stand-in asserts what the download client asks of its
// callers (DownloadRequestIsSound).  After the script the stores stay within
// the game's bounds, and the reset leaves no timer behind.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agint.h"
#include "fuzz/targets/msgrecords.h"
#include "net/msg/msgcatalog.h"
#include "tests/agent/agentcircles.h"
#include "vx/const/constitem.h"
#include "vx/download/download.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"

namespace {

const std::vector<agentcircles::Circle> kCircles = {};
void (*s_idle)() = nullptr;

int AgentSink(unsigned, const void* msg, void*) { return AgentMsgDispatch(msg); }

const ItemCliProtoLinks s_links = {
    [](unsigned count, const uint32_t* ids, unsigned flags) {
        ASSERT_TEXT(DownloadRequestIsSound(count, ids, flags), "DownloadRequestIsSound(count, ids, flags)");
    },
    [](void (*proc)()) { s_idle = proc; },
    [](void (*)()) { s_idle = nullptr; },
    [](AgentId, uint32_t) {},
    [](AgentId) {},
    [](AgentId, uint32_t) {},
    [](AgentId, AgentId) {},
    [](uint32_t, AgentId) {},
};

void Ask(unsigned op, const uint8_t* bytes) {
    if (op == 7) {
        ItemCliReset();
        ASSERT_TEXT(!ItemCliProtoGet()->timers.Head(), "no timer after the reset");
        s_idle = nullptr;
        return;
    }
    if (op == 5 && s_idle) {
        void (*idle)() = s_idle;
        s_idle = nullptr;
        idle();
        return;
    }
    ItemCliGetTimerValue(bytes[0] % 24);
    const wchar_t* texts[ITEM_BOOK_TEXTS];
    if (ItemCliBookGetTexts(bytes[0], bytes[1], texts))
        ASSERT_TEXT(bytes[0] < ITEM_BOOKS && bytes[1] < ITEM_BOOK_PAGES, "book texts within the books");
    uint32_t value = 0;
    if (const TArray<ItemMarketEntry>* list = ItemCliMarketGetList(bytes[1] % 8, &value))
        ASSERT_TEXT(list->Count() <= ITEM_MARKET_ENTRIES_MAX, "market list bounded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        MsgCatalogSetSink(MSG_MODULE_AGENT, AgentSink);
        ItemCliMsgRegister();
        LinksSet<ItemCliProtoLinks>(&s_links);
        agentcircles::Use(&kCircles);
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    AgentSetWorldRect(MapRect{0, 0, 8000, 8000});
    ItemCliAgentRegister();
    s_idle = nullptr;

    FuzzMsgRecords<2>(data, size, Ask);

    ItemCliProtoState* state = ItemCliProtoGet();
    ASSERT_TEXT(state->books.GetBookCount() <= ITEM_BOOKS, "books bounded");
    ASSERT_TEXT(state->market.GetReceivingCount() <= ITEM_MARKET_ENTRIES_MAX, "received entries bounded");
    AgentClearAll(true);
    ItemCliReset();
    ASSERT_TEXT(!state->timers.Head(), "no timer after the reset");
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
