// Scripts of the item messages' fuzz target: the server's item and agent
// messages encoded by the server's side of the game protocol, in records
// with frames and the windows' questions between them (the record format
// is fuzz/targets/msgrecords.h's; the commands are fuzz/targets/itemmsg.cpp's).
#include "base/rtl/array.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgcatalog.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"

#include <initializer_list>
#include <string.h>

namespace {

const int s_peer = 0;

// Raw structs (texts of 16-bit units) through the script's channel.
struct Script : MsgSeedScript {
    Script() : MsgSeedScript(&s_peer) {}
    void Send(const void* msg, uint32_t bytes) {
        MsgSeedWords words(0);
        words.data.SetCount((bytes + 3) / 4);
        memset(words.data.Ptr(), 0, words.data.Count() * 4);
        memcpy(words.data.Ptr(), msg, bytes);
        MsgSeedScript::Msg(words);
    }
    // Scalars only: each a u32 of the struct.
    void Msg(std::initializer_list<uint32_t> words) {
        uint32_t msg[128] = {};
        unsigned i = 0;
        for (uint32_t w : words)
            msg[i++] = w;
        Send(msg, MsgStructBytes(msg[0]));
    }
    // Texts in their rooms of units, after the leading words.
    void BookText(uint32_t book, uint32_t page, const char* text) {
        struct {
            uint32_t id, book, page;
            uint16_t texts[4][8];
        } m = {311, book, page, {}};
        for (unsigned t = 0; t < 4; ++t)
            for (unsigned i = 0; text[i] && i < 7; ++i)
                m.texts[t][i] = (uint16_t)text[i];
        Send(&m, sizeof(m));
    }
    void ItemDetail(uint32_t item) {
        struct {
            uint32_t id, item, fileId, type, material, colour, formula, formulaValue, flags, value, def, quantity;
            uint16_t name[64];
            uint32_t count, modifiers[64];
        } m = {352, item, 0x1000 + item, 2, 1, 2, 0, 0, 0, 10, 500 + item, 1, {'L', 'a', 'n', 't', 'e', 'r', 'n'}, 0, {}};
        Send(&m, sizeof(m));
    }
    void ItemAgent(uint32_t agent, uint32_t item) {
        AgentMsgCreate m = {};
        m.id = AGENT_MSG_CREATE;
        m.agent = agent;
        m.createData = item;
        m.agentDef = 4;
        m.position[0] = 100;
        m.position[1] = 100;
        m.facingVector[0] = 1;
        m.facingKind = 1;
        m.maxSpeed = 100;
        m.moveSpeed = 1;
        Send(&m, sizeof(m));
    }
    static uint32_t MsgStructBytes(uint32_t msgId) {
        const MsgCatalogModule* mod = MsgCatalogGetModule(MSG_MODULE_ITEM);
        for (uint32_t i = 0; i < mod->recvCount; ++i)
            if (mod->recv[i].cmds[0] == msgId)
                return mod->recv[i].structBytes;
        return 4;
    }
};

uint32_t Seconds(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);
    {   // Timers: assigned, replaced, expired, taken, shown by an item agent.
        Script s;
        s.ItemDetail(5);
        s.ItemDetail(6);
        s.Msg({308, 5, 7, Seconds(0.05f)});
        s.ItemAgent(40, 5);
        s.Msg({308, 6, 3, Seconds(1.5f)});
        s.Msg({308, 6, 4, Seconds(0.1f)});
        s.Ask(0, 5, 0);
        s.Msg({308, 5, 1, Seconds(0.0f)});
        s.Msg({344, 6, 40});
        s.Ask(7, 0, 0);
        s.Msg({308, 5, 1, 0x7FC00000});
        s.Save(dir, "timers");
    }
    {   // Books, market lists and files.
        Script s;
        s.ItemDetail(5);
        s.ItemDetail(11);
        s.BookText(2, 3, "page");
        s.BookText(32, 17, "last");
        s.BookText(33, 0, "none");
        for (uint32_t item : {11u, 12u, 11u})
            s.Msg({342, item, 1, 2, 60});
        s.Msg({343, 1, 44});
        s.Msg({343, 2, 5});
        s.Msg({343, 6, 5});
        s.Ask(1, 2, 3);
        s.Msg({314, 5, 0x700});
        s.Msg({314, 5, 0x700});
        s.Ask(5, 0, 0);
        s.Msg({350, 11, 0x1011, 2, 1, 2, 0, 0, 0, 10});
        s.Msg({348, 0, 5});
        s.Msg({348, 8, 8});
        s.Ask(7, 0, 0);
        s.Save(dir, "stores");
    }
    {   // Files an item names that no download holds: 0 and the old-version
        // space, by message 314 and as a composite's own file.
        Script s;
        s.Msg({349, 5, 0, 2, 1, 2, 0, 0, 0, 10});
        s.Msg({314, 5, 0});
        s.Msg({314, 5, 0x80000700});
        s.Msg({323, 9, 0});
        s.Msg({318, 9, 1, 0, 31, 4, 0});
        s.Msg({349, 6, 0, 2, 1, 2, 0, 0, 0x4, 10});
        s.Msg({317, 9, 6, 31, 0});
        s.Ask(5, 0, 0);
        s.Save(dir, "nofile");
    }
    {   // Inventories and the messages that only tell the windows.
        Script s;
        s.Msg({323, 9, 0});
        s.Msg({318, 9, 1, 0, 31, 4, 0});
        s.ItemDetail(5);
        s.Msg({317, 9, 5, 31, 0});
        s.Msg({312, 5, 70000});
        s.Msg({340, 5, 99});
        s.Msg({341, 5});
        s.Msg({345, 5, 200});
        s.Msg({319, 9, 100});
        s.Msg({334, 9, 150});
        s.Msg({331, 9, 0, 0});
        s.Msg({315, 3, 1});
        s.Msg({346, 5, 5});
        s.Msg({354, 1, 5, 2, 7, 8});
        s.Msg({359, 3, 40});
        s.Msg({324, 9});
        s.Save(dir, "inventory");
    }
    return 0;
}
