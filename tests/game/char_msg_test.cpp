// The character protocol's tables in the program: the messages the handlers
// hand on to the agent view and the party client, and the senders without a
// game connection.  Every message with random values, both ways over a real
// connection, is tests/netpeer/test_charmsg.py's.
#include "gameharness.h"

#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chcliworld.h"

#include "net/msg/msgcatalog.h"

using namespace game;
using namespace game::charmsg;

namespace {

using Events = std::vector<std::string>;

class CharMsgTest : public GameTest {};

// Every sender once, with what the request operations could pass.
void SendEveryMessage() {
    const uint32_t words[20] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
    const MapPoint point = { 1, 2, 0, nullptr };
    const CharMsgTradeList list = { 2, words, words };
    CharMsgSend12(1, 2, 3);
    CharMsgSend13(1, 2, 3);
    CharMsgSend14(1, 20, words, words);
    CharMsgSend15(1);
    CharMsgSend16(1);
    CharMsgSend17();
    CharMsgSend18(1, 0);
    CharMsgSend19(1, 2);
    CharMsgSend20(1, 2);
    CharMsgSend21(1);
    CharMsgSend23(1, 2);
    CharMsgSend24(1, point);
    CharMsgSend25(point);
    CharMsgSend26(1, 2, 3, 4);
    CharMsgSend27(1, 2, 3);
    CharMsgSend28(1);
    CharMsgSend29(1);
    CharMsgSend30(1);
    CharMsgSend31(1, 2);
    CharMsgSend32(1, 2);
    CharMsgSend33(1, 2);
    CharMsgSend34(1, 2);
    CharMsgSend35(1, 2, 3);
    CharMsgSend36(1, 2);
    CharMsgSend37(1, 2, 3, 4);
    CharMsgSend38();
    CharMsgSend39(1);
    CharMsgSend41(1, 16, words);
    CharMsgSend42(1, 2);
    CharMsgSend44();
    CharMsgSend45(1);
    CharMsgSend46(1);
    CharMsgSend47(1, 2);
    CharMsgSend48(1);
    CharMsgSend49(1);
    CharMsgSend50(1, 2, 4, words);
    CharMsgSend51(1, 2, 3);
    CharMsgSend52(1, L"Name", nullptr);
    CharMsgSend54(1, CharTabard{});
    CharMsgSend55(1, 2);
    CharMsgSend57(1);
    CharMsgSend58(1);
    CharMsgSend59(point, 1, 0, 2);
    CharMsgSend60(point);
    CharMsgSend61(1, 2);
    CharMsgSend62(1, 0.5f);
    CharMsgSend63(1, 2);
    CharMsgSend64(1);
    CharMsgSend65(1);
    CharMsgSend66(1);
    CharMsgSend67(256, words);
    CharMsgSend68(1, 2, 3, 4);
    CharMsgSend69(point);
    CharMsgSend70(point);
    CharMsgSend71(1);
    CharMsgSend72(1, 2, list, 3, list);
    CharMsgSend73(1);
    CharMsgSend74(1, 1, 2, list, 3, list);
    CharMsgSend75(1, 2, list, 3, list);
    CharMsgSend76(1, nullptr);
    CharMsgSend77(1, 2, 3);
    CharMsgSend78(1, 2, 3, 4);
    CharMsgSend79(1, 2);
    CharMsgSend80(1, 2);
    CharMsgSend81(1);
    CharMsgSend83(1);
    CharMsgSend84(1, 2);
    CharMsgSend85(1, 2);
    CharMsgSend86(1);
    CharMsgSend87();
    CharMsgSend88();
    CharMsgSend89(1);
    CharMsgSend90(1, 2, 3, 4);
    CharMsgSend91(1, 10, words);
    CharMsgSend92(1, 2, 3, 4, 5);
    CharMsgSend93(1, 2, 3, 4);
    CharMsgSend94(1, 2);
    CharMsgSend190(L"Name", 1);
    CharMsgSend191(1, 2);
}

}  // namespace

// The tables hold the catalogue's definitions (the compiler checked the
// struct sizes); the table's ids are what the codec dispatches.
TEST_F(CharMsgTest, TablesCoverTheCatalogue) {
    const MsgCatalogModule* module = MsgCatalogGetModule(MSG_MODULE_CHAR);
    unsigned count = 0;
    const CharMsgRecvEntry* recv = CharMsgRecvTable(&count);
    ASSERT_EQ(count, module->recvCount);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(recv[i].msgId, module->recv[i].cmds[0]);
        EXPECT_EQ(recv[i].structBytes, module->recv[i].structBytes) << recv[i].msgId;
        EXPECT_TRUE(recv[i].handler) << recv[i].msgId;
    }
    const CharMsgSendEntry* send = CharMsgSendTable(&count);
    ASSERT_EQ(count, module->sendCount);
    std::vector<uint32_t> never;
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(send[i].msgId, module->send[i].cmds[0]);
        EXPECT_EQ(send[i].structBytes, module->send[i].structBytes) << send[i].msgId;
        if (!send[i].sent)
            never.push_back(send[i].msgId);
    }
    EXPECT_EQ(never, (std::vector<uint32_t>{ 22, 40, 53, 56, 82, 95, 96 }));
}

// The messages of the agent view's mannequins, pointer actions and the
// observer's manual selection and of the party client go to their links with
// the fields.
TEST_F(CharMsgTest, HandedOnMessagesReachTheirLinks) {
    links->recordViews = true;
    Send(Words(52, { 3, 40 }));
    MsgBuilder look(134);
    look.U32(2);
    for (uint32_t i = 0; i < 17; ++i)
        look.U32(100 + i);
    Send(look);
    Send(Words(135, { 2 }));
    Send(MsgBuilder(136).U32(2).F32(1).F32(2).F32(3).F32(0).F32(1));
    Send(MsgBuilder(160).F32(5).F32(6).U32(1).U32(41).U32(7).U32(8).U32(9));
    Send(Words(171, { 42, 1 }));
    Send(Words(171, { 43, 0 }));
    Send(Words(172, { 9, 1 }));
    // The observer follows 42 and selects it, follows 43 alone, then marker 9
    // with the selection cleared.
    EXPECT_EQ(record.Take(), (Events{ "party called 3 40", "av MannequinLook 2 100", "av MannequinClear 2",
                                      "av MannequinPlace 2", "av PointerAction 41", "av FocusAgent 42",
                                      "av SelectManual 42", "av FocusAgent 43", "av FocusMarker 9",
                                      "av SelectManual 0" }));
}

// Without a game connection the program's link drops every client message;
// a mannequin the agent view does not keep is ignored, never asserted.
TEST_F(CharMsgTest, WithoutAConnectionNothingIsSent) {
    CharCliLinks program = CharCliLinksGet();
    program.gameSend = CharCliLinksDefault().gameSend;
    program.avMannequinClear = CharCliLinksDefault().avMannequinClear;
    program.avMannequinSetPlacement = CharCliLinksDefault().avMannequinSetPlacement;
    const CharCliLinks* previous = CharCliLinksSet(&program);
    SendEveryMessage();
    Send(Words(135, { 200 }));
    Send(MsgBuilder(136).U32(255).F32(1).F32(2).F32(3).F32(0).F32(1));
    CharCliLinksSet(previous);
    EXPECT_EQ(record.Take(), Events{});
}
