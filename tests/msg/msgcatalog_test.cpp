// The catalogue: sizes against the tables' own figures, the id spaces of both
// protocols, the sinks, and a round trip of every message through the
// client's channel and a peer's.
#include "msgtest.h"
#include "vxtest.h"

#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"

#include <set>
#include <string.h>

namespace {

// Checks the message catalogue's tables against the sizes, id ranges and behaviour they produce
// once registered. The tests share one process-wide registration, and a channel is picked by
// protocol plus owner: null means the client's side, the address of s_peer the other side.
// Messages are encoded on one side's channel and fed to a WireReader on the opposite side. The
// peer's modules record directly through their handler, while the client's go through a sink per
// module. Sinks outlive a test, so a test that installs one puts the old one back or clears it.
const int s_peer = 0;  // the owner of the peer channels

// The connection layer's modules and the peer side, once per process.
void RegisterAll() {
    // SetUp runs before every test, but the registrations last for the process, so this flag lets
    // only the first call through.
    static bool done;
    if (done)
        return;
    done = true;
    MsgCatalogRegister(MSG_MODULE_AUTH);
    MsgCatalogRegister(MSG_MODULE_GAMECMD);
    for (unsigned m = 0; m < MSG_MODULES; ++m)
        MsgCatalogRegisterPeer(m, &s_peer, WireReader::Record);
}

class MsgCatalog : public ::testing::Test {
protected:
    void SetUp() override { RegisterAll(); }
};

// The caller must release the channel. The check here reports a null channel but does not stop the
// test.
MsgChannel* Acquire(uint32_t protocol, const void* owner = nullptr, uint32_t* maxBytes = nullptr) {
    MsgChannel* channel = MsgChannelAcquire(protocol, owner, maxBytes);
    EXPECT_TRUE(channel);
    return channel;
}

// Ids of [first, last] less the listed ones.
std::set<unsigned> Ids(unsigned first, unsigned last, std::set<unsigned> less = {}) {
    // Both ends are included: 0 to 191 less three ids gives 189. A listed id outside the range
    // changes nothing.
    std::set<unsigned> ids;
    for (unsigned id = first; id <= last; ++id)
        if (!less.count(id))
            ids.insert(id);
    return ids;
}

std::set<unsigned> Defined(MsgChannel* channel, bool send) {
    std::set<unsigned> ids;
    // The count is the size of the id space, holes included, so each id has to be looked up to
    // tell a defined message from a gap.
    unsigned n = send ? MsgChannelGetSendIds(channel) : MsgChannelGetRecvIds(channel);
    for (unsigned id = 0; id < n; ++id)
        if (send ? (bool)MsgChannelFindSendDef(channel, id) : (bool)MsgChannelGetRecvDef(channel, id))
            ids.insert(id);
    return ids;
}

}  // namespace

TEST_F(MsgCatalog, EveryStructHasTheSizeOfItsTable) {
    unsigned groups = 0;
    for (unsigned m = 0; m < MSG_MODULES; ++m) {
        const MsgCatalogModule* mod = MsgCatalogGetModule(m);
        for (int dir = 0; dir < 2; ++dir) {
            const MsgCatalogDef* defs = dir ? mod->recv : mod->send;
            uint32_t n = dir ? mod->recvCount : mod->sendCount;
            for (uint32_t i = 0; i < n; ++i) {
                const MsgCatalogDef& d = defs[i];
                EXPECT_EQ(MsgDefGetSendBytes(d.cmds, d.count), d.structBytes)
                    << mod->name << (dir ? " recv " : " send ") << d.cmds[0];
                bool group = false;
                // Starts at 1 because the first entry is the message id, not a field.
                for (uint32_t c = 1; c < d.count; ++c)
                    group |= MSG_FIELD_KIND_GET(d.cmds[c]) == MSG_FIELD_GROUP;
                // Adds one for a message with any number of group fields. The total checked below
                // shows that the group branch was really taken.
                groups += group;
                if (!group) {
                    EXPECT_EQ(MsgDefGetStructBytes(d.cmds, d.count, 4096), d.structBytes);
                }
            }
        }
    }
    EXPECT_EQ(groups, 13u);

    // Registration reserves one group item more than a group holds.
    const MsgCatalogModule* account = MsgCatalogGetModule(MSG_MODULE_ACCOUNT);
    // Pins the index to message 25, so a reordered table fails here and not as a puzzling size
    // mismatch below.
    EXPECT_EQ(account->recv[10].cmds[0], 25u);
    EXPECT_EQ(MsgDefGetStructBytes(account->recv[10].cmds, account->recv[10].count, 4096), 272u + 4);
    const MsgCatalogModule* ch = MsgCatalogGetModule(MSG_MODULE_CHAR);
    const MsgCatalogDef* m119 = nullptr;
    for (uint32_t i = 0; i < ch->recvCount; ++i)
        if (ch->recv[i].cmds[0] == 119)
            m119 = &ch->recv[i];
    ASSERT_TRUE(m119);
    EXPECT_EQ(MsgDefGetStructBytes(m119->cmds, m119->count, 4096), 652u + 20);
}

TEST_F(MsgCatalog, IdSpacesOfBothProtocols) {
    uint32_t maxBytes = 0;
    MsgChannel* game = Acquire(0, nullptr, &maxBytes);
    EXPECT_EQ(maxBytes, 1092u);  // mission 391
    // One more than the highest id, 191; the three gaps still take up places.
    EXPECT_EQ(MsgChannelGetSendIds(game), 192u);
    EXPECT_EQ(MsgChannelGetRecvIds(game), 485u);
    EXPECT_EQ(Defined(game, true), Ids(0, 191, { 43, 116, 149 }));
    EXPECT_EQ(Defined(game, false), Ids(0, 484, { 78, 84, 126, 329 }));
    MsgChannelRelease(game);

    MsgChannel* auth = Acquire(3, nullptr, &maxBytes);
    EXPECT_EQ(maxBytes, 4104u);
    EXPECT_EQ(Defined(auth, true), Ids(0, 56, { 3, 4, 18, 19, 28, 30, 47 }));
    EXPECT_EQ(Defined(auth, false), Ids(0, 38, { 5, 6, 15, 21, 25, 37 }));
    MsgChannelRelease(auth);

    // The other side's channels mirror them.
    MsgChannel* peer = Acquire(0, &s_peer, &maxBytes);
    // The limit follows what a channel receives, so the peer's is set by client messages, while
    // its send ids number the client's 485 receive ids.
    EXPECT_EQ(maxBytes, 520u);  // guild 188, the largest client message
    EXPECT_EQ(MsgChannelGetSendIds(peer), 485u);
    MsgChannelRelease(peer);
}

TEST_F(MsgCatalog, UndefinedIdsAreRefused) {
    MsgChannel* game = Acquire(0);
    // Four gaps inside the table, the first id past its end, and the largest id two bytes can
    // hold. The id goes out low byte first: 329 is 0x49, 0x01.
    for (unsigned id : { 78u, 84u, 126u, 329u, 485u, 65535u }) {
        WireReader r(0, nullptr);
        EXPECT_EQ(r.Feed({ (uint8_t)id, (uint8_t)(id >> 8), 0, 0, 0, 0 }), 0) << id;
    }
    // A gap and an id past the end fail differently: 43 has a table entry with no fields, whereas
    // 192 has no entry at all.
    uint32_t msg = 43;
    EXPECT_ASSERTION(Encode(game, &msg, 4), "Assertion: sendMsg->count");
    msg = 192;
    EXPECT_ASSERTION(Encode(game, &msg, 4), "Assertion: messageId < channel->m_sendMsgs.Count()");
    MsgChannelRelease(game);
}

TEST_F(MsgCatalog, EveryMessageRoundTripsWholeAndOneByteAtATime) {
    for (unsigned m = 0; m < MSG_MODULES; ++m) {
        const MsgCatalogModule* mod = MsgCatalogGetModule(m);
        for (int dir = 0; dir < 2; ++dir) {
            // Client messages go from the client's channel to the peer's; server
            // messages from the peer's to the client's, whose sinks record them.
            MsgChannel* from = Acquire(mod->protocol, dir ? &s_peer : nullptr);
            const MsgCatalogDef* defs = dir ? mod->recv : mod->send;
            uint32_t n = dir ? mod->recvCount : mod->sendCount;
            for (uint32_t i = 0; i < n; ++i) {
                const MsgCatalogDef& d = defs[i];
                for (uint32_t seed = 1; seed <= 3; ++seed) {
                    // The seed mixes in the id so that messages differ from each other yet stay
                    // the same from run to run: seed 1 with id 98 gives 8017.
                    Bytes msg = MakeMessage(d.cmds, d.count, seed * 7919 + d.cmds[0]);
                    Bytes wire = Encode(from, msg.data(), (uint32_t)msg.size());
                    WireReader whole(mod->protocol, dir ? nullptr : &s_peer);
                    WireReader single(mod->protocol, dir ? nullptr : &s_peer);
                    MsgModuleSink old = nullptr;
                    if (dir) {
                        // The client side hands messages to the module's sink.
                        old = MsgCatalogSetSink(m, [](unsigned, const void* s, void* param) {
                            return WireReader::Record(s, param);
                        });
                    }
                    ASSERT_EQ(whole.Feed(wire), 1) << mod->name << " " << d.cmds[0];
                    ASSERT_EQ(single.Feed(wire, 1), 1);
                    if (dir)
                        MsgCatalogSetSink(m, old);
                    // An ignored message must still be consumed, so both feeds above return 1, but
                    // nothing may reach the sink.
                    bool ignored = dir && (d.flags & MSG_CATALOG_IGNORED);
                    ASSERT_EQ(whole.messages.size(), ignored ? 0u : 1u) << mod->name << " " << d.cmds[0];
                    ASSERT_EQ(single.messages.size(), whole.messages.size());
                    if (ignored)
                        continue;
                    // The receiver's struct has the registered size, which for a group message
                    // includes the spare item. The sent copy is padded with zeros to match, as in
                    // account message 25, compared at 276 bytes.
                    msg.resize(MsgDefGetStructBytes(d.cmds, d.count, 4096), 0);
                    EXPECT_EQ(whole.messages[0], msg) << mod->name << (dir ? " recv " : " send ") << d.cmds[0];
                    EXPECT_EQ(single.messages[0], msg);
                }
            }
            MsgChannelRelease(from);
        }
    }
}

TEST_F(MsgCatalog, SinksReceiveTheirModulesMessages) {
    static std::vector<std::pair<unsigned, uint32_t>> seen;
    seen.clear();  // a sink cannot capture: the list outlives a run
    MsgModuleSink sink = [](unsigned module, const void* msg, void*) {
        uint32_t id;
        // The struct opens with a four-byte id, although the wire carries only two.
        memcpy(&id, msg, 4);
        seen.emplace_back(module, id);
        return 1;
    };
    MsgCatalogSetSink(MSG_MODULE_CHAT, sink);
    MsgCatalogSetSink(MSG_MODULE_CHAR, sink);
    MsgCatalogSetSink(MSG_MODULE_ITEM, sink);
    WireReader r(0, nullptr);
    // Chat 261; character 214 and 131 (one handler); item 316 (dropped); trade 6 (default sink).
    EXPECT_EQ(r.Feed({ 0x05, 0x01, 1, 2, 3, 4, 214, 0, 0, 0, 131, 0, 0, 0, 0x3C, 0x01, 1, 0, 0, 0, 0, 0, 0, 6, 0 }), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, uint32_t>>{
                        { MSG_MODULE_CHAT, 261 }, { MSG_MODULE_CHAR, 214 }, { MSG_MODULE_CHAR, 131 } }));
    // Setting a sink returns the one it replaces, so this checks the three installations and
    // removes them in one step.
    for (unsigned m : { MSG_MODULE_CHAT, MSG_MODULE_CHAR, MSG_MODULE_ITEM })
        EXPECT_EQ(MsgCatalogSetSink(m, nullptr), sink);

    // A sink that refuses ends the connection.
    MsgCatalogSetSink(MSG_MODULE_TRADE, [](unsigned, const void*, void*) { return 0; });
    WireReader refused(0, nullptr);
    // The same two bytes were accepted above under the default sink, so the refusal comes from the
    // sink's 0 alone.
    EXPECT_EQ(refused.Feed({ 6, 0 }), 0);
    MsgCatalogSetSink(MSG_MODULE_TRADE, nullptr);
}

TEST_F(MsgCatalog, ChatTextIsAtMost137Units) {
    MsgChannel* game = Acquire(0);
    // Eight bytes before the text, then 138 units of two bytes: 137 characters and the terminator.
    Bytes msg(284, 0);
    msg[0] = 98;
    std::u16string text(137, u'w');
    memcpy(msg.data() + 8, text.data(), 137 * 2);
    // The terminator is not sent, so the message takes 282 bytes on the wire.
    EXPECT_EQ(Encode(game, msg.data(), 284).size(), 2u + 4 + 2 + 137 * 2);
    // Overwrites the terminator at offset 282, leaving 138 characters and no end within the field.
    msg[8 + 137 * 2] = 'w';
    EXPECT_ASSERTION(Encode(game, msg.data(), 284), "Assertion: strLen < MSG_FIELD_COUNT_GET(*cmd)");
    MsgChannelRelease(game);
}
