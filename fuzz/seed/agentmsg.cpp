// Scripts of the agents' fuzz target: the server's agent messages encoded by
// the server's side of the game protocol, in records with frames between
// them and a few of the player's commands (the record format is in
// fuzz/targets/agentmsg.cpp).
#include "base/rtl/array.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "fuzz/seed/seed.h"

#include <string.h>

namespace {

// Encodes agent messages through a message channel and writes three scripts of them. The address
// of s_peer ties the parts together: main registers the agent catalog under it before the first
// Script acquires a channel for it. Each message becomes a record of frame time, wire length and
// wire bytes, and Command puts its four-byte records between them in the same output array. The
// order of the calls in a block is therefore the order of the records in the seed.
const int s_peer = 0;

int Ignore(const void*, void*) { return 1; }

// Moves the buffered bytes to the array in param and sets used back to 0 so the buffer can be
// filled again. It serves both as the writer's callback and as the final flush.
void Collect(MsgWriter* w) {
    TArray<uint8_t>* out = static_cast<TArray<uint8_t>*>(w->param);
    out->AddRange(w->buf, w->used);
    w->used = 0;
}

// Copies the float's bit pattern for message fields that carry it as an integer: 20.0f gives
// 0x41A00000.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Owns its channel from construction to destruction, so a copy would release the same channel
// twice. Each scenario uses a Script of its own, which keeps their records apart.
struct Script {
    Script() { channel = MsgChannelAcquire(0, &s_peer, nullptr); }
    ~Script() { MsgChannelRelease(channel); }
    // One record: a frame, then the message's wire bytes.
    void Send(uint8_t frameMs, const void* msg, uint32_t bytes) {
        TArray<uint8_t> wire;
        uint8_t buf[256];
        MsgWriter w = { buf, 0, sizeof(buf), Collect, &wire };
        MsgEncode(channel, bytes, msg, &w);
        // Takes what the encoder left in buf; without this call those bytes would be missing from
        // the record.
        Collect(&w);
        out.Add(frameMs);
        // The length has a single byte, so a message must encode to no more than 255 bytes.
        out.Add((uint8_t)wire.Count());
        out.AddRange(wire.Ptr(), wire.Count());
    }
    template <class T> void Msg(const T& msg, uint32_t bytes = sizeof(T), uint8_t frameMs = 16) {
        Send(frameMs, &msg, bytes);
    }
    void Command(uint8_t op, uint8_t agent, uint8_t a, uint8_t b) {
        // The top bit tells a command from a message record, whose first byte is the frame time:
        // op 2 is written as 0x82. Frame times must therefore stay below 128.
        uint8_t record[4] = { (uint8_t)(0x80 | op), agent, a, b };
        out.AddRange(record, 4);
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }

    MsgChannel*     channel;
    TArray<uint8_t> out;
};

AgentMsgCreate Create(uint32_t agent, float x, float y, uint32_t flags = 1) {
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    // Keeps the definition within 1 to 5: agent 4 gets 5, and agent 5 gets 1.
    m.agentDef = 1 + agent % 5;
    m.flags = flags;
    m.position[0] = x;
    m.position[1] = y;
    m.facingVector[0] = 1;
    m.facingKind = 1;
    m.maxSpeed = 200;
    m.moveSpeed = 1;
    m.boundingRadius = Bits(20);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    MsgCatalogRegisterPeer(MSG_MODULE_AGENT, &s_peer, Ignore);

    {   // Walkers meeting, an obstacle in the way, a placement and removals.
        Script s;
        for (uint32_t id = 1; id <= 4; ++id)
            s.Msg(Create(id, 1000.0f * id, 2000));
        // Agent 1 is sent from x = 1000 to x = 3000, where agent 3 stands, with agent 2 on the
        // line between them.
        s.Msg(AgentMsgMove{ AGENT_MSG_MOVE, 1, { 3000, 2000 }, 0, 0, 0 }, 24);
        s.Msg(AgentMsgMove{ AGENT_MSG_MOVE_TO_AGENT, 2, { 1000, 2000 }, 0, 0, 1 });
        for (int i = 0; i < 8; ++i)
            s.Msg(AgentMsgTime{ AGENT_MSG_ADVANCE, 100 }, sizeof(AgentMsgTime), 100);
        s.Msg(AgentMsgPlace{ AGENT_MSG_PLACE, 3, { 500, 500 }, 0 });
        s.Msg(AgentMsgValue{ AGENT_MSG_VALUE, 4, 9 });
        s.Msg(AgentMsgAgent{ AGENT_MSG_DESTROY, 2 });
        s.Msg(AgentMsgValue{ AGENT_MSG_VALUE, 0, 0 });
        s.Save(dir, "walkers");
    }
    {   // The player steers an agent the server then moves elsewhere.
        Script s;
        s.Msg(Create(1, 1000, 1000));
        s.Msg(Create(5, 1200, 1000, 5));
        s.Command(0, 1, 100, 31);
        for (int i = 0; i < 6; ++i)
            s.Msg(AgentMsgTime{ AGENT_MSG_ADVANCE, 100 }, sizeof(AgentMsgTime), 100);
        s.Msg(AgentMsgMove{ AGENT_MSG_MOVE, 1, { 1000, 6000 }, 0, 0, 0 }, 24);
        s.Msg(AgentMsgFacing{ AGENT_MSG_FACING, 1, { 0, 1 }, 2 });
        s.Msg(AgentMsgRotate{ AGENT_MSG_ROTATE, 5, Bits(2.5f), Bits(1) });
        s.Command(2, 1, 255, 3);
        s.Msg(AgentMsgMoveSpeed{ AGENT_MSG_MOVE_SPEED, 5, 0.5f, 3 });
        s.Msg(AgentMsgMove{ AGENT_MSG_MOVE, 5, { 5000, 3000 }, 0, 0, 0 }, 24);
        // The time advances by 250 a message, but the frame byte is 120 since 250 would have the
        // top bit set. The six messages add up to 1500 of advance against 720 of frames.
        for (int i = 0; i < 6; ++i)
            s.Msg(AgentMsgTime{ AGENT_MSG_ADVANCE, 250 }, sizeof(AgentMsgTime), 120);
        s.Msg(AgentMsgValue{ AGENT_MSG_CHECKSUM, 5, 0 });
        // This is 255 below the largest signed 32-bit value.
        s.Msg(AgentMsgTime{ AGENT_MSG_SET_TIME, 0x7FFFFF00 });
        s.Command(6, 0, 0, 0);
        s.Msg(AgentMsgValue{ AGENT_MSG_TEAM, 1, 3 });
        s.Msg(AgentMsgValue{ AGENT_MSG_FLAGS, 1, 3 });
        s.Msg(AgentMsgSpeed{ AGENT_MSG_MAX_SPEED, 5, 50 });
        s.Msg(AgentMsgAgent{ AGENT_MSG_STOP, 5 });
        s.Msg(AgentMsgAgent{ AGENT_MSG_STOP_ROTATION, 5 });
        s.Save(dir, "player");
    }
    {   // What the client refuses: huge ids, bad definitions, NaN and zero speeds,
        // duplicates and absent agents.
        Script s;
        AgentMsgCreate bad = Create(0xFFFFFFFF, 100, 100);
        s.Msg(bad);
        bad.agent = 1000000000;
        s.Msg(bad);
        // The message is built afresh so that the earlier bad id does not hide the bad definition;
        // each case should be wrong in one way only.
        bad = Create(2, 100, 100);
        bad.agentDef = 9;
        s.Msg(bad);
        bad = Create(2, 100, 100);
        bad.maxSpeed = 0;
        s.Msg(bad);
        // Restores a speed other than zero, leaving the NaN position as the one bad field.
        bad.maxSpeed = 1;
        bad.position[0] = 0.0f / 0.0f;
        s.Msg(bad);
        // The first of these two is well formed and creates the agent that the second duplicates
        // and the later messages name.
        s.Msg(Create(2, 100, 100));
        s.Msg(Create(2, 100, 100));
        s.Msg(AgentMsgFacing{ AGENT_MSG_FACING, 2, { 0, 0 }, 2 });
        s.Msg(AgentMsgAgent{ AGENT_MSG_DESTROY, 77 });
        s.Msg(AgentMsgSpeed{ AGENT_MSG_MAX_SPEED, 2, 0 });
        // As a signed 32-bit number this is the most negative value.
        s.Msg(AgentMsgTime{ AGENT_MSG_ADVANCE, 0x80000000 });
        s.Save(dir, "refused");
    }
    return 0;
}
