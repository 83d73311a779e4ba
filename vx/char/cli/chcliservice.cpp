// Service data and item transactions: the offers of merchants, traders,
// crafters and trainers arrive as lists of values accumulated piece by
// piece, then a delivery hands the whole offer to the vendor windows; the
// windows answer with transaction requests.
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string.h>

using namespace ICharCli;

namespace {

// The service character the player last turned to, and whether no delivery
// has told of it yet; both outlive a map.
AgentId  s_interactionAgent;
// Header copies this into a record before Deliver clears it, so only the first delivery after
// CharCliServiceAgentSet carries a 1.
uint32_t s_fresh;

// The lists live in the context, unlike the two statics above, and are shared by every delivery
// below: a delivery empties what it sent so that the next offer starts from nothing.
TArray<uint32_t>& List(unsigned which) { return Ctx()->world.accumIntList[which]; }

void Append(unsigned which, unsigned count, const uint32_t* values, const char* operation) {
    TArray<uint32_t>& list = List(which);
    // The count is compared with the room left rather than added to the sum, so a huge count
    // cannot wrap past the test. With 10 places free, 11 values are refused as a whole and the
    // list stays as it was. The subtraction relies on the list being within the limit already,
    // which this test preserves.
    if (count > CHAR_ACCUM_MAX - list.Count()) {
        LogMsg(LOG_WARNING, "%s: list %u would pass %u values; %u refused", operation, which, CHAR_ACCUM_MAX, count);
        return;
    }
    list.AddRange(values, count);
}

// Takes the agent and the fresh mark as they are at this moment, so a record has to be built
// before Deliver runs.
UiMsgAccumHeader Header(uint32_t kind, uint32_t value) { return UiMsgAccumHeader{ kind, s_interactionAgent, value, s_fresh }; }

// Every record starts with its header.
void Deliver(const UiMsgAccumHeader* header) {
    UiMsgBroadcast<UI_MSG_CHAR_ACCUM_LIST>(header);
    s_fresh = 0;
}

}  // namespace

// ---- Accumulation --------------------------------------------------------------------

void CharCliAccumAppend(uint32_t which, unsigned count, const uint32_t* values) {
    // Any nonzero selector means list 1, so a value from outside never becomes an index past the
    // two lists.
    Append(which ? 1 : 0, count, values, "CharCliAccumAppend");
}

// Turning to the same agent again also marks the next delivery as fresh.
void CharCliServiceAgentSet(AgentId agent) {
    FaceAgent(agent);
    s_interactionAgent = agent;
    s_fresh = 1;
}

AgentId CharCliServiceAgentGet() { return s_interactionAgent; }

// ---- Deliveries ------------------------------------------------------------------------

void CharCliServiceOffer(uint32_t kind, uint32_t value) {
    // A page reads the record its kind names: a bare offer comes with that
    // record's other fields zero (no list, no words), never the bytes past
    // a header.
    union {
        UiMsgAccumHeader header;
        UiMsgAccumList   list;
        UiMsgAccumValues values;
        UiMsgAccumWords  words;
        UiMsgAccumScaled scaled;
        UiMsgAccumSkills skills;
    } payload = {};
    payload.header = Header(kind, value);
    Deliver(&payload.header);
}

void CharCliServiceOfferList(uint32_t kind, const wchar_t* codedText) {
    TArray<uint32_t>& list = List(0);
    // An empty list has no first value to take out, and Count() - 1 would wrap to a huge count.
    if (list.Count() < 1) {
        LogMsg(LOG_WARNING, "CharCliServiceOfferList: kind %u without values", kind);
        return;
    }
    // The first value travels apart from the rest: a list of 5, 11, 12 goes out as two values
    // starting at 11, with 5 in the last field.
    UiMsgAccumList payload = { Header(kind, 0), 1.0f, list.Count() - 1, list.Ptr() + 1, CodedOrEmpty(codedText), list[0] };
    Deliver(&payload.header);
    // The record points into the list's own storage, so the list may be emptied only after the
    // broadcast has returned.
    list.Clear();
}

// Goes out without the common header, so it names no service agent and leaves the fresh mark for
// the next delivery.
void CharCliTransactionResult(uint32_t kind, uint32_t result) {
    UiMsgTransactionResult payload = { kind, result };
    UiMsgBroadcast<UI_MSG_CHAR_TRANSACTION_RESULT>(&payload);
}

// The values are the caller's own array, passed by pointer; the accumulated lists are neither read
// nor emptied.
void CharCliServiceOfferValues(uint32_t kind, uint32_t value, unsigned count, const uint32_t* values) {
    UiMsgAccumValues payload = { Header(kind, value), count, values };
    Deliver(&payload.header);
}

void CharCliServiceOfferWords(uint32_t kind, unsigned count, const uint32_t* words) {
    UiMsgAccumWords payload = { Header(kind, 0), { 0, 0, 0 } };
    // Words past the third are ignored and missing ones stay zero: a count of 2 with a, b arrives
    // as a, b, 0.
    for (unsigned i = 0; i < count && i < 3; ++i)
        payload.words[i] = words[i];
    Deliver(&payload.header);
}

void CharCliServiceOfferScaled(uint32_t kind, float factor) {
    TArray<uint32_t>& list = List(0);
    // The whole list goes out here, first value included, and an empty one is delivered with a
    // count of 0.
    UiMsgAccumScaled payload = { Header(kind, 0), factor, list.Count(), list.Ptr() };
    Deliver(&payload.header);
    list.Clear();
}

void CharCliServiceSkillList(uint32_t kind) {
    TArray<uint32_t>& list = List(0);
    // Only this kind is broadcast, but the list is emptied for the others too, so their values
    // cannot leak into the next offer.
    if (kind == CHAR_TRANSACTION_LEARN_SKILL) {
        TArray<UiMsgSkillOffer> pairs;
        // Each value packs two fields: the low 31 bits and the top bit as a flag. 0x80000005
        // becomes the pair 5 and 1.
        for (uint32_t v : list)
            pairs.Add(UiMsgSkillOffer{ v & 0x7FFFFFFF, v >> 31 });
        UiMsgAccumSkills payload = { Header(kind, 0), pairs.Count(), pairs.Ptr() };
        Deliver(&payload.header);
    }
    list.Clear();
}

void CharCliTransactionDone(uint32_t kind) {
    UiMsgTransactionKind payload = { kind };
    UiMsgBroadcast<UI_MSG_CHAR_TRANSACTION_DONE>(&payload);
}

// A sell quote has two words, so c is dropped and the third word reads zero; a kind other than
// these two sends nothing.
void CharCliServiceTradeQuote(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    if (kind == CHAR_TRANSACTION_TRADE_BUY) {
        const uint32_t words[3] = { a, b, c };
        CharCliServiceOfferWords(kind, 3, words);
    } else if (kind == CHAR_TRANSACTION_TRADE_SELL) {
        const uint32_t words[2] = { a, b };
        CharCliServiceOfferWords(kind, 2, words);
    }
}

void CharCliUnlockItemValue(uint32_t a, uint32_t b) {
    UiMsgUnlockItemValue payload = { CHAR_TRANSACTION_UNLOCK_ITEM, a, b };
    UiMsgBroadcast<UI_MSG_UNLOCK_ITEM_VALUE>(&payload);
}

void CharCliTradeQuoteReply(uint32_t a, uint32_t b) {
    UiMsgTradeQuote payload = { a, b };
    UiMsgBroadcast<UI_MSG_TRADE_QUOTE>(&payload);
}

void CharCliHeroOffer(uint32_t value, unsigned count, const CharHeroOfferEntry* entries) {
    UiMsgHeroOffer payload = { value, count, (const UiMsgHeroOfferEntry*)entries };
    // The cast above reuses the entries in place. Only the size is checked here, so a change to
    // the order or types of the fields has to be made in both structures by hand.
    static_assert(sizeof(CharHeroOfferEntry) == sizeof(UiMsgHeroOfferEntry), "hero offers go as they came");
    UiMsgBroadcast<UI_MSG_HERO_OFFER>(&payload);
}

void CharCliAccumDeliver0(uint32_t kind) {
    TArray<uint32_t>& list = List(0);
    UiMsgAccumList0 payload = { kind, list.Count(), list.Ptr() };
    UiMsgBroadcast<UI_MSG_ACCUM_LIST_0>(&payload);
    list.Clear();
}

void CharCliAccumDeliverPairs(uint32_t kind) {
    TArray<uint32_t>& list0 = List(0);
    TArray<uint32_t>& list1 = List(1);
    // Values are paired by position, the first of list 0 with the first of list 1, so lists of
    // different length have no pairing.
    if (list0.Count() != list1.Count()) {
        LogMsg(LOG_WARNING, "CharCliAccumDeliverPairs: kind %u with %u and %u values", kind, list0.Count(),
               list1.Count());
        return;
    }
    UiMsgAccumPairs payload = { kind, list0.Count(), list0.Ptr(), list1.Ptr() };
    UiMsgBroadcast<UI_MSG_ACCUM_LIST_PAIRS>(&payload);
    list0.Clear();
    list1.Clear();
}

void CharCliAccumDeliverBoth(uint32_t kind) {
    TArray<uint32_t>& list0 = List(0);
    TArray<uint32_t>& list1 = List(1);
    // Each list carries its own count here, so the two may differ in length.
    UiMsgAccumBoth payload = { kind, list0.Count(), list0.Ptr(), list1.Count(), list1.Ptr() };
    UiMsgBroadcast<UI_MSG_ACCUM_LIST_BOTH>(&payload);
    list0.Clear();
    list1.Clear();
}

void CharCliSkillCaptureLists() {
    TArray<uint32_t>& list0 = List(0);
    TArray<uint32_t>& list1 = List(1);
    // List 1 comes first in this record and list 0 second, the reverse of CharCliAccumDeliverBoth.
    UiMsgSkillCapture payload = { list1.Count(), list1.Ptr(), list0.Count(), list0.Ptr() };
    UiMsgBroadcast<UI_MSG_SKILL_CAPTURE>(&payload);
    list0.Clear();
    list1.Clear();
}

void CharCliSkillCaptureEnd() { UiMsgBroadcast<UI_MSG_SKILL_CAPTURE_END>(); }

// ---- Requests ---------------------------------------------------------------------------

bool CharCliTransactItems(uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* giveItems,
                          const uint32_t* giveQuantities, uint32_t goldReceived, unsigned recvCount,
                          const uint32_t* recvItems, const uint32_t* recvQuantities) {
    ASSERT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    // Repeats the ASSERT as a plain refusal, because a larger giveCount would run past the end of
    // the array below.
    if (giveCount > CHAR_MAX_TRANSACT_ITEM_COUNT || NEVER(recvCount > CHAR_MAX_TRANSACT_ITEM_COUNT) ||
        !ControlledAlive())
        return false;
    // Declared at function level because giveQuantities may point at it until the message is sent.
    uint32_t whole[CHAR_MAX_TRANSACT_ITEM_COUNT];
    if (giveQuantities) {
        bool same = true;
        // Stops at the first item given in part; with no items given, the quantities count as
        // whole.
        for (unsigned i = 0; i < giveCount && same; ++i)
            same = giveQuantities[i] == LinksGet<CharCliLinks>().itemGetQuantity(giveItems[i]);
        // Quantities that only repeat the full stacks are dropped so that the shorter form,
        // message 72, can be used. Giving all of a stack of 20 goes as 72, giving 5 of it goes as
        // 75. If the received side has quantities, 75 is needed anyway and they stay.
        if (same && !recvQuantities)
            giveQuantities = nullptr;
    } else if (recvQuantities && giveCount) {
        // Message 75 carries a quantity for every item: whole stacks go as
        // their own, and one past a byte cannot go at all.
        for (unsigned i = 0; i < giveCount; ++i) {
            whole[i] = LinksGet<CharCliLinks>().itemGetQuantity(giveItems[i]);
            if (whole[i] > 0xFF) {
                LogMsg(LOG_WARNING, "CharCliTransactItems: stack %u of %u is past a byte; not sent", giveItems[i],
                       whole[i]);
                return false;
            }
        }
        giveQuantities = whole;
    }
    const CharMsgTradeList give = { giveCount, giveItems, giveQuantities };
    const CharMsgTradeList recv = { recvCount, recvItems, recvQuantities };
    if (giveQuantities || recvQuantities)
        CharMsgSend75(kind, goldGiven, give, goldReceived, recv);
    else
        CharMsgSend72(kind, goldGiven, give, goldReceived, recv);
    // True tells only that the request was sent, not that the transaction went through.
    return true;
}

// Same limits as CharCliTransactItems, but a quote has no quantities on either side, so one
// message form is enough.
bool CharCliTransactQuote(uint32_t kind, uint32_t flag, uint32_t goldGiven, unsigned giveCount,
                          const uint32_t* giveItems, uint32_t goldReceived, unsigned recvCount,
                          const uint32_t* recvItems) {
    ASSERT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (giveCount > CHAR_MAX_TRANSACT_ITEM_COUNT || NEVER(recvCount > CHAR_MAX_TRANSACT_ITEM_COUNT) ||
        !ControlledAlive())
        return false;
    CharMsgSend74(kind, flag, goldGiven, CharMsgTradeList{ giveCount, giveItems, nullptr }, goldReceived,
                  CharMsgTradeList{ recvCount, recvItems, nullptr });
    return true;
}

bool CharCliTransactCancel(uint32_t kind) {
    if (!ControlledAlive())
        return false;
    CharMsgSend73(kind);
    return true;
}

bool CharCliTransactText(uint32_t kind, const wchar_t* text) {
    if (!ControlledAlive())
        return false;
    CharMsgSend76(kind, text);
    return true;
}
