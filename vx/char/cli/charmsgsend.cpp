// The senders of the character client's messages: each fills the struct
// the codec encodes (every field a 32-bit slot, texts in their full room,
// counted arrays as their count and their room), checked at compile time
// against the catalogue's struct bytes.
#include "vx/char/cli/charmsg.h"

#include "vx/char/cli/chclictx.h"

#include "base/rtl/str.h"
#include "net/msg/msgcatalogbytes.h"

#include <algorithm>
#include <string.h>

using namespace ICharCli;

namespace {

// Turns each call into one client message and passes it to GameSend as a flat block. Messages made
// only of numbers go through SendWords, which builds the block from its arguments, while those
// with texts, arrays or bytes fill a zeroed local struct that SendStruct stamps with the id. Both
// compare their size with this lookup while compiling, so a layout of the wrong size does not
// build. The trade senders share helpers that check and copy the item lists. A separate constant
// table lists the module's client messages and is checked against the catalogue. No state is kept
// between calls.
constexpr uint32_t SendBytes(uint32_t msgId) { return MsgCatalogStructBytes(MSG_MODULE_CHAR, false, msgId); }

// A message of 32-bit slots.
template <uint32_t Id, class... W> void SendWords(W... words) {
    // The id takes the first slot, so a call without arguments still sends one word. The cast
    // converts by value: a float 1.5 would arrive as 1, which is why callers pass floats through
    // Bits.
    const uint32_t msg[] = { Id, (uint32_t)words... };
    // Only the size is compared. Two arguments swapped in a call still compile, so their order
    // must follow the message's fields.
    static_assert(sizeof(msg) == SendBytes(Id), "the catalogue's struct");
    GameSend(sizeof(msg), msg);
}

// T must have a msgId member, which the senders declare first and leave for this function to set.
// Padding counts in sizeof(T), so a member that brings in padding the catalogue lacks stops the
// build.
template <uint32_t Id, class T> void SendStruct(T* msg) {
    static_assert(sizeof(T) == SendBytes(Id), "the catalogue's struct");
    msg->msgId = Id;
    GameSend(sizeof(T), msg);
}

uint32_t Bits(float f) {
    uint32_t bits;
    // Copying the bytes keeps the float's exact pattern without breaking the aliasing rules: 1.0f
    // gives 0x3F800000.
    memcpy(&bits, &f, 4);
    return bits;
}

constexpr unsigned TRADE_MAX = CHAR_MAX_TRANSACT_ITEM_COUNT;

// The count is followed by the full room whatever the count is, so the fields behind a list keep
// fixed offsets. With room for 16 items this is 4 + 64 = 68 bytes.
struct TradeItems {
    uint32_t count;
    uint32_t items[TRADE_MAX];
};
// Quantities are single bytes, not 32-bit slots. With room for 16 this is 4 + 16 = 20 bytes, a
// multiple of four, so the next field follows without padding.
struct TradeQuantities {
    uint32_t count;
    uint8_t  quantities[TRADE_MAX];
};

// Slots past the count are left as they are and stay zero because the senders clear their struct
// first. list.items must hold count ids, and may be null only when the count is 0.
void FillItems(TradeItems* out, const CharMsgTradeList& list) {
    out->count = std::min(list.count, TRADE_MAX);
    if (out->count)
        memcpy(out->items, list.items, out->count * 4);
}

// Writes the same count as FillItems does for the same list, so quantity i belongs to item i. A
// quantity has to fit a byte: 255 is the largest that goes out unchanged.
void FillQuantities(TradeQuantities* out, const CharMsgTradeList& list) {
    out->count = std::min(list.count, TRADE_MAX);
    for (unsigned i = 0; i < out->count; ++i)
        out->quantities[i] = (uint8_t)(list.quantities ? list.quantities[i] : 1);
}

// The fields messages 72 and 74 share.
template <class M>
void FillTrade(M* msg, uint32_t kind, uint32_t goldGiven, const CharMsgTradeList& give, uint32_t goldReceived,
               const CharMsgTradeList& recv) {
    msg->kind = kind;
    msg->goldGiven = goldGiven;
    FillItems(&msg->give, give);
    msg->goldReceived = goldReceived;
    FillItems(&msg->recv, recv);
}

// Both lists are asserted before the result is formed, and the result repeats the test so the
// senders can still leave if an assert lets execution continue. One long list drops the whole
// message: 17 items given and 3 received send nothing, rather than a trade cut to 16.
bool TradeCountsValid(const CharMsgTradeList& give, const CharMsgTradeList& recv) {
    ASSERT_TEXT(give.count <= TRADE_MAX, "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    ASSERT_TEXT(recv.count <= TRADE_MAX, "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    return give.count <= TRADE_MAX && recv.count <= TRADE_MAX;
}

// The size comes from the catalogue, the same source the senders are checked against, so it is not
// typed by hand here.
constexpr CharMsgSendEntry Sent(uint32_t msgId) { return { msgId, SendBytes(msgId), true }; }
constexpr CharMsgSendEntry Never(uint32_t msgId) { return { msgId, SendBytes(msgId), false }; }

// The order must be the catalogue's own, since the check below compares entry by entry. A new
// message goes in at its catalogue position, and the two asserted counts may need to change with
// it.
constexpr CharMsgSendEntry s_send[] = {
    Sent(12),  Sent(13),  Sent(14),  Sent(15),  Sent(16),  Sent(17),  Sent(18),  Sent(19),  Sent(20),  Sent(21),
    Never(22), Sent(23),  Sent(24),  Sent(25),  Sent(26),  Sent(27),  Sent(28),  Sent(29),  Sent(30),  Sent(31),
    Sent(32),  Sent(33),  Sent(34),  Sent(35),  Sent(36),  Sent(37),  Sent(38),  Sent(39),  Never(40), Sent(41),
    Sent(42),  Sent(44),  Sent(45),  Sent(46),  Sent(47),  Sent(48),  Sent(49),  Sent(50),  Sent(51),  Sent(52),
    Never(53), Sent(54),  Sent(55),  Never(56), Sent(57),  Sent(58),  Sent(59),  Sent(60),  Sent(61),  Sent(62),
    Sent(63),  Sent(64),  Sent(65),  Sent(66),  Sent(67),  Sent(68),  Sent(69),  Sent(70),  Sent(71),  Sent(72),
    Sent(73),  Sent(74),  Sent(75),  Sent(76),  Sent(77),  Sent(78),  Sent(79),  Sent(80),  Sent(81),  Never(82),
    Sent(83),  Sent(84),  Sent(85),  Sent(86),  Sent(87),  Sent(88),  Sent(89),  Sent(90),  Sent(91),  Sent(92),
    Sent(93),  Sent(94),  Never(95), Never(96), Sent(190), Sent(191),
};

// Walks the catalogue and the table side by side. If the entry for 44 were missing, the
// catalogue's 44 would meet the table's 45 and the result would be false.
constexpr bool SendTableMatchesCatalogue() {
    unsigned n = 0, never = 0;
    for (const auto& e : IMsgCatalogBytes::kCharSend) {
        // The bound is tested first, so a catalogue longer than the table ends in false instead of
        // an index past the end.
        if (n >= sizeof(s_send) / sizeof(s_send[0]) || s_send[n].msgId != e.id)
            return false;
        never += !s_send[n].sent;
        ++n;
    }
    // Equal lengths catch extra entries at the table's end, which the loop does not visit.
    return n == sizeof(s_send) / sizeof(s_send[0]) && never == 7;
}
// Ids 12 to 96 are 85, less 43 makes 84, and 190 and 191 bring it to 86.
static_assert(sizeof(s_send) / sizeof(s_send[0]) == 86, "86 client messages");
static_assert(SendTableMatchesCatalogue(), "the catalogue's client messages, seven never sent");

}  // namespace

// The table is a constant with static lifetime, so the caller must not free it. The count is
// written without a null test.
const CharMsgSendEntry* CharMsgSendTable(unsigned* count) {
    *count = sizeof(s_send) / sizeof(s_send[0]);
    return s_send;
}

// The one-line senders pass their arguments on unchecked, and the argument order is the field
// order of the message.
void CharMsgSend12(uint32_t agent, uint32_t sequence, uint32_t attrib) { SendWords<12>(agent, sequence, attrib); }
void CharMsgSend13(uint32_t agent, uint32_t sequence, uint32_t attrib) { SendWords<13>(agent, sequence, attrib); }

void CharMsgSend14(uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* values) {
    ASSERT((ids && values) || !count);
    // The struct is sent whole, so clearing it keeps leftover stack content out of the unused
    // slots.
    struct {
        uint32_t msgId, agent;
        uint32_t idCount, ids[16];
        uint32_t valueCount, values[16];
    } msg = {};
    msg.agent = agent;
    // Both arrays get the same count, so the pairs stay matched: 20 pairs given send the first 16
    // ids and the first 16 values.
    msg.idCount = msg.valueCount = std::min(count, 16u);
    // With no pairs both pointers may be null, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (msg.idCount) {
        memcpy(msg.ids, ids, msg.idCount * 4);
        memcpy(msg.values, values, msg.valueCount * 4);
    }
    SendStruct<14>(&msg);
}

void CharMsgSend15(uint32_t questId) { SendWords<15>(questId); }
void CharMsgSend16(uint32_t questId) { SendWords<16>(questId); }
void CharMsgSend17() { SendWords<17>(); }
void CharMsgSend18(uint32_t questId, uint32_t flag) { SendWords<18>(questId, flag); }
void CharMsgSend19(uint32_t agent, uint32_t aiMode) { SendWords<19>(agent, aiMode); }
void CharMsgSend20(uint32_t agent, uint32_t target) { SendWords<20>(agent, target); }
void CharMsgSend21(uint32_t agent) { SendWords<21>(agent); }
void CharMsgSend23(uint32_t agent, uint32_t hotKey) { SendWords<23>(agent, hotKey); }
// A map point takes three slots: x and y as float bits, the plane as a plain number.
void CharMsgSend24(uint32_t agent, const MapPoint& point) {
    SendWords<24>(agent, Bits(point.x), Bits(point.y), point.plane);
}
void CharMsgSend25(const MapPoint& point) { SendWords<25>(Bits(point.x), Bits(point.y), point.plane); }
void CharMsgSend26(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target) {
    SendWords<26>(agent, skill, copy, target);
}
void CharMsgSend27(uint32_t agent, uint32_t skill, uint32_t copy) { SendWords<27>(agent, skill, copy); }
void CharMsgSend28(uint32_t hero) { SendWords<28>(hero); }
void CharMsgSend29(uint32_t hero) { SendWords<29>(hero); }
void CharMsgSend30(uint32_t value) { SendWords<30>(value); }
void CharMsgSend31(uint32_t agent, uint32_t value) { SendWords<31>(agent, value); }
void CharMsgSend32(uint32_t agent, uint32_t value) { SendWords<32>(agent, value); }
void CharMsgSend33(uint32_t kind, uint32_t agent) { SendWords<33>(kind, agent); }
void CharMsgSend34(uint32_t agent, uint32_t value) { SendWords<34>(agent, value); }
void CharMsgSend35(uint32_t agent, uint32_t value1, uint32_t value2) { SendWords<35>(agent, value1, value2); }
void CharMsgSend36(uint32_t agent, uint32_t value) { SendWords<36>(agent, value); }
void CharMsgSend37(uint32_t target, uint32_t skill, uint32_t copy, uint32_t value) {
    SendWords<37>(target, skill, copy, value);
}
void CharMsgSend38() { SendWords<38>(); }
void CharMsgSend39(uint32_t value) { SendWords<39>(value); }

void CharMsgSend41(uint32_t value, unsigned knotCount, const uint32_t* knots) {
    // Too many knots drop the message instead of shortening it, unlike the pairs of message 14.
    if (NEVER(knotCount > 16))
        return;
    struct {
        uint32_t msgId, value, knotCount, knotData[16];
    } msg = {};
    msg.value = value;
    msg.knotCount = knotCount;
    // The knots arrive already packed and are copied unchanged: x 3 and y 2 are 0x00020003.
    if (knotCount)
        memcpy(msg.knotData, knots, knotCount * 4);
    SendStruct<41>(&msg);
}

void CharMsgSend42(uint32_t value1, uint32_t value2) { SendWords<42>(value1, value2); }
void CharMsgSend44() { SendWords<44>(); }
void CharMsgSend45(uint32_t value) { SendWords<45>(value); }
void CharMsgSend46(uint32_t item) { SendWords<46>(item); }
void CharMsgSend47(uint32_t agent, uint32_t item) { SendWords<47>(agent, item); }
void CharMsgSend48(uint32_t slot) { SendWords<48>(slot); }
void CharMsgSend49(uint32_t agent) { SendWords<49>(agent); }

void CharMsgSend50(uint32_t value1, uint32_t value2, unsigned count, const uint32_t* items) {
    // Five items send nothing at all, not the first four.
    if (NEVER(count > 4))
        return;
    struct {
        uint32_t msgId, value1, value2, count, items[4];
    } msg = {};
    msg.value1 = value1;
    msg.value2 = value2;
    msg.count = count;
    if (count)
        memcpy(msg.items, items, count * 4);
    SendStruct<50>(&msg);
}

void CharMsgSend51(uint32_t value1, uint32_t value2, uint32_t value3) { SendWords<51>(value1, value2, value3); }

void CharMsgSend52(uint32_t value, const wchar_t* text1, const wchar_t* text2) {
    struct {
        uint32_t msgId, value;
        // Each room counts the terminator, hence one unit more than the longest text.
        wchar_t  text1[32], text2[6];
    } msg = {};
    msg.value = value;
    // A null text is sent as an empty one, so callers may leave either out.
    StrCopy(msg.text1, text1 ? text1 : L"", 32);
    StrCopy(msg.text2, text2 ? text2 : L"", 6);
    SendStruct<52>(&msg);
}

void CharMsgSend54(uint32_t value, const CharTabard& tabard) {
    // Each of the five elements takes a full slot of its own. With the id and value in front and
    // word and last behind, the message is nine slots.
    SendWords<54>(value, tabard.bytes[0], tabard.bytes[1], tabard.bytes[2], tabard.bytes[3], tabard.bytes[4],
                  tabard.word, tabard.last);
}

void CharMsgSend55(uint32_t agent, uint32_t value) { SendWords<55>(agent, value); }
void CharMsgSend57(uint32_t buttonId) { SendWords<57>(buttonId); }
void CharMsgSend58(uint32_t value) { SendWords<58>(value); }
void CharMsgSend59(const MapPoint& position, float walkX, float walkY, uint32_t walkMode) {
    // The four floats go as bits, while plane and walkMode go as numbers.
    SendWords<59>(Bits(position.x), Bits(position.y), position.plane, Bits(walkX), Bits(walkY), walkMode);
}
void CharMsgSend60(const MapPoint& point) { SendWords<60>(Bits(point.x), Bits(point.y), point.plane); }
void CharMsgSend61(uint32_t agent, uint32_t value) { SendWords<61>(agent, value); }
void CharMsgSend62(float angle, float turnFraction) { SendWords<62>(Bits(angle), Bits(turnFraction)); }
void CharMsgSend63(uint32_t agent, uint32_t value) { SendWords<63>(agent, value); }
void CharMsgSend64(uint32_t agent) { SendWords<64>(agent); }
void CharMsgSend65(uint32_t value) { SendWords<65>(value); }
void CharMsgSend66(uint32_t value) { SendWords<66>(value); }

void CharMsgSend67(unsigned bytes, const void* data) {
    if (NEVER(bytes > 256))
        return;
    struct {
        uint32_t msgId, count;
        uint8_t  data[256];
    } msg = {};
    // The count is in bytes, and the struct handed on has its full size even when only a few bytes
    // are used.
    msg.count = bytes;
    if (bytes)
        memcpy(msg.data, data, bytes);
    SendStruct<67>(&msg);
}

void CharMsgSend68(uint32_t value1, uint32_t value2, uint32_t agent, uint32_t value3) {
    SendWords<68>(value1, value2, agent, value3);
}
void CharMsgSend69(const MapPoint& position) { SendWords<69>(Bits(position.x), Bits(position.y), position.plane); }
void CharMsgSend70(const MapPoint& point) { SendWords<70>(Bits(point.x), Bits(point.y), point.plane); }
void CharMsgSend71(uint32_t agent) { SendWords<71>(agent); }

void CharMsgSend72(uint32_t kind, uint32_t goldGiven, const CharMsgTradeList& give, uint32_t goldReceived,
                   const CharMsgTradeList& recv) {
    // Checked before anything is filled, so the clamp in FillItems does not shorten a list here.
    if (!TradeCountsValid(give, recv))
        return;
    struct {
        uint32_t   msgId, kind, goldGiven;
        TradeItems give;
        uint32_t   goldReceived;
        TradeItems recv;
    } msg = {};
    FillTrade(&msg, kind, goldGiven, give, goldReceived, recv);
    SendStruct<72>(&msg);
}

void CharMsgSend73(uint32_t kind) { SendWords<73>(kind); }

void CharMsgSend74(uint32_t kind, uint32_t flag, uint32_t goldGiven, const CharMsgTradeList& give,
                   uint32_t goldReceived, const CharMsgTradeList& recv) {
    if (!TradeCountsValid(give, recv))
        return;
    struct {
        uint32_t   msgId, kind, flag, goldGiven;
        TradeItems give;
        uint32_t   goldReceived;
        TradeItems recv;
    } msg = {};
    FillTrade(&msg, kind, goldGiven, give, goldReceived, recv);
    // Any nonzero flag goes out as 1, so 8 and 1 send the same message.
    msg.flag = flag ? 1 : 0;
    SendStruct<74>(&msg);
}

void CharMsgSend75(uint32_t kind, uint32_t goldGiven, const CharMsgTradeList& give, uint32_t goldReceived,
                   const CharMsgTradeList& recv) {
    if (!TradeCountsValid(give, recv))
        return;
    // Member order is the layout: each side has its gold, its items, then its quantities.
    // FillTrade is not used, as it would leave the quantities unset.
    struct {
        uint32_t        msgId, kind, goldGiven;
        TradeItems      give;
        TradeQuantities giveQuantities;
        uint32_t        goldReceived;
        TradeItems      recv;
        TradeQuantities recvQuantities;
    } msg = {};
    msg.kind = kind;
    msg.goldGiven = goldGiven;
    FillItems(&msg.give, give);
    // Reads the same list as the items, so the two counts agree. A list without quantities gives 1
    // for each item.
    FillQuantities(&msg.giveQuantities, give);
    msg.goldReceived = goldReceived;
    FillItems(&msg.recv, recv);
    FillQuantities(&msg.recvQuantities, recv);
    SendStruct<75>(&msg);
}

void CharMsgSend76(uint32_t kind, const wchar_t* text) {
    struct {
        uint32_t msgId, kind;
        wchar_t  text[122];
    } msg = {};
    msg.kind = kind;
    StrCopy(msg.text, text ? text : L"", 122);
    SendStruct<76>(&msg);
}

void CharMsgSend77(uint32_t value1, uint32_t value2, uint32_t value3) { SendWords<77>(value1, value2, value3); }
void CharMsgSend78(uint32_t agent, uint32_t value1, uint32_t value2, uint32_t value3) {
    SendWords<78>(agent, value1, value2, value3);
}
void CharMsgSend79(uint32_t agent, uint32_t value) { SendWords<79>(agent, value); }
void CharMsgSend80(uint32_t agent, uint32_t value) { SendWords<80>(agent, value); }
void CharMsgSend81(uint32_t value) { SendWords<81>(value); }
void CharMsgSend83(uint32_t value) { SendWords<83>(value); }
void CharMsgSend84(uint32_t hero, uint32_t value) { SendWords<84>(hero, value); }
void CharMsgSend85(uint32_t value1, uint32_t value2) { SendWords<85>(value1, value2); }
void CharMsgSend86(uint32_t title) { SendWords<86>(title); }
void CharMsgSend87() { SendWords<87>(); }
void CharMsgSend88() { SendWords<88>(); }
void CharMsgSend89(uint32_t value) { SendWords<89>(value); }
void CharMsgSend90(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    SendWords<90>(agent, hotKey, skill, copy);
}

void CharMsgSend91(uint32_t agent, unsigned count, const uint32_t* skills) {
    ASSERT(skills || !count);
    struct {
        uint32_t msgId, agent, count, skills[CHAR_SKILL_HOTKEYS];
    } msg = {};
    msg.agent = agent;
    // A longer list is shortened, not refused: ten skills send the first eight, in the caller's
    // order.
    msg.count = std::min(count, CHAR_SKILL_HOTKEYS);
    if (msg.count)
        memcpy(msg.skills, skills, msg.count * 4);
    SendStruct<91>(&msg);
}

void CharMsgSend92(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2, uint32_t copy2) {
    SendWords<92>(agent, skill1, copy1, skill2, copy2);
}
void CharMsgSend93(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey) {
    SendWords<93>(agent, skill, copy, hotKey);
}
void CharMsgSend94(uint32_t value1, uint32_t value2) { SendWords<94>(value1, value2); }

void CharMsgSend190(const wchar_t* name, uint32_t vote) {
    // The name sits between the id and the vote, so this message needs a struct where a row of
    // words would not do.
    struct {
        uint32_t msgId;
        wchar_t  name[32];
        uint32_t vote;
    } msg = {};
    StrCopy(msg.name, name ? name : L"", 32);
    msg.vote = vote;
    SendStruct<190>(&msg);
}

void CharMsgSend191(uint32_t agent1, uint32_t agent2) { SendWords<191>(agent1, agent2); }
