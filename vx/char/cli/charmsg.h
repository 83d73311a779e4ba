// The character protocol: the receive table of the server's character
// messages (48 to 252) with one handler each, and the senders of the
// character client's messages (charmsgsend.cpp).
//
// The codec decodes each message into its struct (net/msg/msgcatalog.txt,
// module char); the table's handler reads the struct and calls the
// character client's operation with the fields.  Every handler accepts its
// message: what the operation refuses it logs, and the connection goes on.
#pragma once

#include "net/msg/msgdef.h"

#include <stdint.h>

// One handler of the receive table.
struct CharMsgRecvEntry {
    uint32_t        msgId;
    uint32_t        structBytes;  // the handler's struct, equal to the catalogue's
    MsgDispatchProc handler;
};

// The receive table in id order: every server message of the module.
const CharMsgRecvEntry* CharMsgRecvTable(unsigned* count);

// A spy between the handlers and the operations, for tests: with one in
// force a handler hands each operation call to it and calls nothing.  The
// arguments are flattened into words: a number as itself, a float as its
// bits, a text as its length and units, an array as its elements (its count
// is the argument before), a map point as x, y and plane.
constexpr unsigned CHAR_MSG_CALL_WORDS = 320;
struct CharMsgCall {
    uint32_t    msgId;
    const char* op;
    unsigned    count;
    uint32_t    words[CHAR_MSG_CALL_WORDS];
};
typedef void (*CharMsgSpy)(const CharMsgCall& call, void* param);
// Returns the previous spy; null restores the operations.
CharMsgSpy CharMsgSpySet(CharMsgSpy spy, void* param);

// ---- The send table ---------------------------------------------------------------------
//
// Client messages 12 to 96 (43 is another module's), 190 and 191.  Each
// sender fills its message from the arguments in field order and hands it
// to the game connection (the character client's link): without one
// nothing is sent.  The request operations decide when to send.  Seven
// definitions (22, 40, 53, 56, 82, 95, 96) have no sender: the client never
// sends them.

struct CharMsgSendEntry {
    uint32_t msgId;
    uint32_t structBytes;
    bool     sent;  // false: registered, never sent by the client
};
const CharMsgSendEntry* CharMsgSendTable(unsigned* count);

struct MapPoint;
struct CharTabard;
// Items of a transaction, with a quantity each or none (null: every item whole).
struct CharMsgTradeList {
    unsigned        count;
    const uint32_t* items;
    const uint32_t* quantities;
};

void CharMsgSend12(uint32_t agent, uint32_t sequence, uint32_t attrib);  // lower
void CharMsgSend13(uint32_t agent, uint32_t sequence, uint32_t attrib);  // raise
// At most 16 pairs go out; the rest are cut.
void CharMsgSend14(uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* values);
void CharMsgSend15(uint32_t questId);
void CharMsgSend16(uint32_t questId);
void CharMsgSend17();
void CharMsgSend18(uint32_t questId, uint32_t flag);
void CharMsgSend19(uint32_t agent, uint32_t aiMode);
void CharMsgSend20(uint32_t agent, uint32_t target);
void CharMsgSend21(uint32_t agent);
void CharMsgSend23(uint32_t agent, uint32_t hotKey);
void CharMsgSend24(uint32_t agent, const MapPoint& point);
void CharMsgSend25(const MapPoint& point);
void CharMsgSend26(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target);
void CharMsgSend27(uint32_t agent, uint32_t skill, uint32_t copy);
void CharMsgSend28(uint32_t hero);
void CharMsgSend29(uint32_t hero);
void CharMsgSend30(uint32_t value);
void CharMsgSend31(uint32_t agent, uint32_t value);
void CharMsgSend32(uint32_t agent, uint32_t value);
void CharMsgSend33(uint32_t kind, uint32_t agent);
void CharMsgSend34(uint32_t agent, uint32_t value);
void CharMsgSend35(uint32_t agent, uint32_t value1, uint32_t value2);
void CharMsgSend36(uint32_t agent, uint32_t value);
void CharMsgSend37(uint32_t target, uint32_t skill, uint32_t copy, uint32_t value);
void CharMsgSend38();
void CharMsgSend39(uint32_t value);
// Asserts "knotCount <= arrsize(message.knotData)" (16); each knot y << 16 | x.
void CharMsgSend41(uint32_t value, unsigned knotCount, const uint32_t* knots);
void CharMsgSend42(uint32_t value1, uint32_t value2);
void CharMsgSend44();
void CharMsgSend45(uint32_t value);
void CharMsgSend46(uint32_t item);
void CharMsgSend47(uint32_t agent, uint32_t item);
void CharMsgSend48(uint32_t slot);
void CharMsgSend49(uint32_t agent);
// At most 4 items (asserted).
void CharMsgSend50(uint32_t value1, uint32_t value2, unsigned count, const uint32_t* items);
void CharMsgSend51(uint32_t value1, uint32_t value2, uint32_t value3);
// The texts are cut to 31 and 5 units.
void CharMsgSend52(uint32_t value, const wchar_t* text1, const wchar_t* text2);
void CharMsgSend54(uint32_t value, const CharTabard& tabard);
void CharMsgSend55(uint32_t agent, uint32_t value);
void CharMsgSend57(uint32_t buttonId);
void CharMsgSend58(uint32_t value);
void CharMsgSend59(const MapPoint& position, float walkX, float walkY, uint32_t walkMode);
void CharMsgSend60(const MapPoint& point);
void CharMsgSend61(uint32_t agent, uint32_t value);
void CharMsgSend62(float angle, float turnFraction);
void CharMsgSend63(uint32_t agent, uint32_t value);
void CharMsgSend64(uint32_t agent);
void CharMsgSend65(uint32_t value);
void CharMsgSend66(uint32_t value);
// Asserts "bytes <= sizeof(message.data)" (256).
void CharMsgSend67(unsigned bytes, const void* data);
void CharMsgSend68(uint32_t value1, uint32_t value2, uint32_t agent, uint32_t value3);
void CharMsgSend69(const MapPoint& position);
void CharMsgSend70(const MapPoint& point);
void CharMsgSend71(uint32_t agent);
// Transactions: 72 without quantities, 74 a quote, 75 with a quantity for
// every item (1 where a list has none); counts are asserted against 16.
void CharMsgSend72(uint32_t kind, uint32_t goldGiven, const CharMsgTradeList& give, uint32_t goldReceived,
                   const CharMsgTradeList& recv);
void CharMsgSend73(uint32_t kind);
void CharMsgSend74(uint32_t kind, uint32_t flag, uint32_t goldGiven, const CharMsgTradeList& give,
                   uint32_t goldReceived, const CharMsgTradeList& recv);
void CharMsgSend75(uint32_t kind, uint32_t goldGiven, const CharMsgTradeList& give, uint32_t goldReceived,
                   const CharMsgTradeList& recv);
// The text is cut to 121 units.
void CharMsgSend76(uint32_t kind, const wchar_t* text);
void CharMsgSend77(uint32_t value1, uint32_t value2, uint32_t value3);
void CharMsgSend78(uint32_t agent, uint32_t value1, uint32_t value2, uint32_t value3);
void CharMsgSend79(uint32_t agent, uint32_t value);
void CharMsgSend80(uint32_t agent, uint32_t value);
void CharMsgSend81(uint32_t value);
void CharMsgSend83(uint32_t value);
void CharMsgSend84(uint32_t hero, uint32_t value);
void CharMsgSend85(uint32_t value1, uint32_t value2);
void CharMsgSend86(uint32_t title);
void CharMsgSend87();
void CharMsgSend88();
void CharMsgSend89(uint32_t value);
void CharMsgSend90(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
// At most 8 skills go out; the rest are cut.
void CharMsgSend91(uint32_t agent, unsigned count, const uint32_t* skills);
void CharMsgSend92(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2, uint32_t copy2);
void CharMsgSend93(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey);
void CharMsgSend94(uint32_t value1, uint32_t value2);
// The name is cut to 31 units.
void CharMsgSend190(const wchar_t* name, uint32_t vote);
void CharMsgSend191(uint32_t agent1, uint32_t agent2);
