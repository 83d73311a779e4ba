// The channel registry: merging, references and every registration rule.
#include "msgtest.h"
#include "vxtest.h"

#include "net/msg/msgchannel.h"

namespace {

int Accept(const void*, void*) {
    return 1;
}

// Registers one definition in each direction.
void RegisterOne(uint32_t protocol, const uint32_t* send, uint32_t sendCount, const uint32_t* recv,
                 uint32_t recvCount, MsgDispatchProc dispatch = Accept) {
    // A null array leaves that direction out, with a count of 0. The receive definition's struct
    // size goes in as 0; WireReader::Record later reads the real size from the registered
    // definition, so registration fills it in.
    MsgSendDef s = { send, sendCount };
    MsgRecvDef r = { recv, recvCount, dispatch, 0 };
    MsgChannelRegister(protocol, nullptr, send ? &s : nullptr, send ? 1 : 0, recv ? &r : nullptr, recv ? 1 : 0);
}

void RegisterRecv(const uint32_t* cmds, uint32_t count) {
    RegisterOne(TestProtocol(9), nullptr, 0, cmds, count);
}

// Decoded, s_a takes 4 bytes of id and 4 of value, 8 in all. s_b takes 4 + 16 * 2 = 36, the larger
// of the two and so the size the merged channel reports.
const uint32_t s_a[] = { 3, MSG_UINT32 };
const uint32_t s_b[] = { 9, MSG_STRING(16) };
const uint32_t s_big[] = { 1, MSG_ARRAY32(1000) };

}  // namespace

TEST(MsgChannel, RegistrationsOfOneProtocolMergeAndSizeTheReceiveStruct) {
    const uint32_t protocol = TestProtocol(1);
    RegisterOne(protocol, s_a, 2, s_a, 2);
    RegisterOne(protocol, s_b, 2, s_b, 2);
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(protocol, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    EXPECT_EQ(maxBytes, 36u);
    // The count is the highest id plus one, 9 + 1, so it includes the gaps between ids.
    EXPECT_EQ(MsgChannelGetSendIds(channel), 10u);
    EXPECT_EQ(MsgChannelGetRecvIds(channel), 10u);
    EXPECT_TRUE(MsgChannelGetRecvDef(channel, 3));
    EXPECT_TRUE(MsgChannelGetRecvDef(channel, 9));
    // 0, 4 and 8 are gaps in the table, 10 is the first id past its end, and 70000 does not fit
    // the two bytes an id has on the wire.
    for (unsigned id : { 0u, 4u, 8u, 10u, 70000u })
        EXPECT_FALSE(MsgChannelGetRecvDef(channel, id)) << id;
    EXPECT_FALSE(MsgChannelFindSendDef(channel, 5));
    // This compares pointers, not words: the channel refers to the caller's array, so a definition
    // must outlive the channel.
    EXPECT_EQ(MsgChannelGetSendDef(channel, 9)->cmds, s_b);
    MsgChannelRelease(channel);

    // Starts nonzero so that the 0 expected below proves a failed acquire still writes the size.
    uint32_t none = 7;
    EXPECT_FALSE(MsgChannelAcquire(TestProtocol(2), nullptr, &none));
    EXPECT_EQ(none, 0u);
    // Another owner is another channel; its limits are the other side's.
    EXPECT_FALSE(MsgChannelAcquire(protocol, &none, nullptr));
    // The first argument picks the receive limit (true) or the send limit (false). Without an
    // owner a channel receives 4096 bytes per field and sends 512; with one the two swap. 0x80 in
    // the second argument lifts the 512 cases to 4096.
    EXPECT_EQ(MsgDefGetMaxFieldBytes(true, 0, nullptr), 4096u);
    EXPECT_EQ(MsgDefGetMaxFieldBytes(false, 0, nullptr), 512u);
    EXPECT_EQ(MsgDefGetMaxFieldBytes(true, 0, &none), 512u);
    EXPECT_EQ(MsgDefGetMaxFieldBytes(false, 0, &none), 4096u);
    EXPECT_EQ(MsgDefGetMaxFieldBytes(false, 0x80, nullptr), 4096u);
    EXPECT_EQ(MsgDefGetMaxFieldBytes(true, 0x80, &none), 4096u);
    MsgChannelUnregister(protocol, nullptr);
}

TEST(MsgChannel, AnUnregisteredChannelLivesOnForItsHolders) {
    const uint32_t protocol = TestProtocol(3);
    RegisterOne(protocol, s_a, 2, s_a, 2, WireReader::Record);
    // The reader must take its reference before the channel is unregistered; an acquire afterwards
    // fails, as the one below shows.
    WireReader held(protocol, nullptr);
    MsgChannelUnregister(protocol, nullptr);
    MsgChannelUnregister(protocol, nullptr);  // no channel: ignored
    EXPECT_FALSE(MsgChannelAcquire(protocol, nullptr, nullptr));
    EXPECT_EQ(held.Feed({ 3, 0, 1, 2, 3, 4 }), 1);
    EXPECT_EQ(held.messages.size(), 1u);

    // A new registration after it makes a new channel.
    RegisterOne(protocol, s_b, 2, nullptr, 0);
    MsgChannel* again = MsgChannelAcquire(protocol, nullptr, nullptr);
    ASSERT_TRUE(again);
    // Id 3 was registered only on the old channel, so finding it here would mean old definitions
    // had carried over.
    EXPECT_FALSE(MsgChannelFindSendDef(again, 3));
    MsgChannelRelease(again);
    MsgChannelUnregister(protocol, nullptr);
}

namespace {

const uint32_t s_zeroInt[] = { 1, MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 0) };
const uint32_t s_fiveInt[] = { 1, MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 5) };
const uint32_t s_bigBlock[] = { 1, MSG_BLOCK(4097) };
// Strings must fill whole dwords, so their length has to be even: 3 & (4 / 2 - 1) is 1.
const uint32_t s_oddString[] = { 1, MSG_STRING(3) };
const uint32_t s_byteString[] = { 1, MSG_FIELD_MAKE(MSG_FIELD_STRING, 0, 4) };
// 2050 is even and passes the dword check, but exceeds 4096 / 2 = 2048 characters.
const uint32_t s_longString[] = { 1, MSG_STRING(2050) };
const uint32_t s_countAtEnd[] = { 1, MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 0, 4) };
// A count must be followed directly by the block it measures; neither the end of the definition
// nor another field may take that place.
const uint32_t s_countThenInt[] = { 1, MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 0, 4), MSG_UINT8 };
const uint32_t s_loneBlock[] = { 1, MSG_FIELD_VARBLOCK };
const uint32_t s_twoGroups[] = { 1, MSG_GROUP(2), MSG_UINT8, MSG_GROUP(2), MSG_UINT8 };
const uint32_t s_bigGroup[] = { 1, MSG_GROUP(129), MSG_UINT8 };
const uint32_t s_emptyGroup[] = { 1, MSG_UINT8, MSG_GROUP(4) };
const uint32_t s_badKind[] = { 1, 13 };
// Each block is exactly at the 4096-byte field limit, so only the total can fail.
const uint32_t s_tooBig[] = { 1, MSG_BLOCK(4096), MSG_BLOCK(4096), MSG_UINT8 };
const uint32_t s_wideId[] = { 0x10000 };

}  // namespace

// The table's definitions are registered for receiving, so the 4096-byte field limit applies to
// them. Each one breaks a single rule, and its text is the condition expected in the assertion
// message.
TEST(MsgChannelDeath, EveryRegistrationRuleAsserts) {
    struct Case {
        const uint32_t* cmds;
        uint32_t        count;
        const char*     text;
    } cases[] = {
        { s_zeroInt, 2, "cmdBytes && (cmdBytes <= maxFieldBytes)" },
        { s_fiveInt, 2, "cmdBytes <= sizeof(dword)" },
        { s_bigBlock, 2, "cmdBytes && (cmdBytes <= maxFieldBytes)" },
        { s_oddString, 2, "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))" },
        { s_byteString, 2, "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)" },
        { s_longString, 2, "strChars && (strChars <= maxFieldBytes / sizeof(wchar))" },
        { s_countAtEnd, 2, "!lastFieldMaxVarBytes" },
        { s_countThenInt, 3, "!lastFieldMaxVarBytes" },
        { s_loneBlock, 2, "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)" },
        { s_twoGroups, 5, "!structCmdStartBytes" },
        { s_bigGroup, 3, "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)" },
        { s_emptyGroup, 3, "structItemBytes" },
        { s_badKind, 2, "No valid case for switch variable 'cmds[i]'" },
        { s_tooBig, 4, "bytes <= MSG_MAX_BUFFER_SIZE" },
        { s_a, 0, "msgs[i].count" },
        { s_wideId, 1, "maxId <= 0xFFFF" },
    };
    // In process the registration after a failed one hangs: each case runs in
    // a process of its own.
    for (const Case& c : cases)
        EXPECT_ASSERTION_EXIT(RegisterRecv(c.cmds, c.count), std::string("Assertion: ") + c.text) << c.text;

    EXPECT_ASSERTION_EXIT(RegisterOne(TestProtocol(9), nullptr, 0, s_a, 2, nullptr), "Assertion: src->dispatch");
    // Send fields of the client's channels stop at 512 bytes.
    EXPECT_ASSERTION_EXIT(RegisterOne(TestProtocol(9), s_big, 3, nullptr, 0),
                     "Assertion: currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)");
    // Both registrations define send id 3, and the second finds that entry already filled. The
    // extra parentheses keep the commas from splitting the macro's argument.
    EXPECT_ASSERTION_EXIT((RegisterOne(TestProtocol(9), s_a, 2, nullptr, 0), RegisterOne(TestProtocol(9), s_a, 2, nullptr, 0)),
                     "Assertion: !dst->count");
    // The ids differ, so the duplicate rule stays quiet. The acquired reference is what fails:
    // definitions can be added only while the registry holds the sole reference.
    EXPECT_ASSERTION_EXIT((RegisterOne(TestProtocol(9), s_a, 2, nullptr, 0), MsgChannelAcquire(TestProtocol(9), nullptr, nullptr),
                      RegisterOne(TestProtocol(9), s_b, 2, nullptr, 0)),
                     "Assertion: channel->GetRefCount() == 1");
}
