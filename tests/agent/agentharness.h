// The agent tests' stand-ins: a flat map with circle obstacles answering the
// agents' five path queries, client modules that record their notifications,
// a game connection that decodes what the agents send, a script of server
// messages carried through the game protocol's codec, a sound facade that
// records its calls and a frame that keeps the UI messages broadcast to it.
#pragma once

#include "vxtest.h"

#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "engine/frame/frtree.h"

#include "agentcircles.h"

#include <stdint.h>
#include <string>
#include <vector>

struct MsgChannel;

namespace agt {

// ---- The map ------------------------------------------------------------------

using agentcircles::Circle;

// A flat world of one plane; free everywhere but inside the circles.
class FakeMap {
public:
    FakeMap() { agentcircles::Use(&circles); }
    ~FakeMap() {
        agentcircles::g_circles = nullptr;
        AgentSetMapQueries(nullptr);
    }
    std::vector<Circle> circles;
};

// ---- The client modules ---------------------------------------------------------

struct Notice {
    uint32_t code;
    AgentId  agent;
    AgentId  other;
    uint32_t value;
    AgentDef def = 0;
    void*    object = nullptr;
    bool operator==(const Notice& o) const {
        return code == o.code && agent == o.agent && other == o.other && value == o.value;
    }
};
std::string Describe(const Notice& n);

// Definitions 1 (characters) to 5 (cinematic actors); each agent's client
// object is 0x1000 + its id.  Every notification is kept in order; a test
// may react to one through `react`.
class FakeClient {
public:
    FakeClient();
    ~FakeClient();
    void Register(AgentDef first = 1, AgentDef last = 5);
    std::vector<Notice>    notices;
    std::vector<uint32_t>  createData;  // by factory call
    void (*react)(const Notice& notice) = nullptr;
    // The notices since the last call.
    std::vector<Notice> Take();

private:
    static void Factory(AgentId agent, uint32_t createData, const void* serverData, AgentNotifyFunc* func,
                        void** object, float radius[3], uint32_t mask[3]);
    static void Callback(const AgentNotify& notify);
    static FakeClient* s_current;
};

// ---- The game connection and the server's script -----------------------------------

// What the agents send, decoded by the server's side of the protocol.
class FakeConnection {
public:
    FakeConnection();
    ~FakeConnection();
    std::vector<uint32_t> received;  // message ids

private:
    static void Send(void* connection, uint32_t bytes, const void* record);
};

// The server's side of the game protocol: a peer of every client module
// registered from the start, under one owner (ServerSide()); what it receives
// goes to FakeConnection::received.
void RegisterServerSide();
const void* ServerSide();
// One message through the codec: encoded on one channel, decoded (and
// dispatched) on another.
std::vector<uint8_t> EncodeWith(const MsgChannel* channel, const void* msg, uint32_t bytes);
void DecodeWith(const MsgChannel* channel, const std::vector<uint8_t>& bytes);

// Server messages, encoded by the server's side of the game protocol and
// decoded by the client's, whose module sinks take them (the agents' sink is
// set here; other modules set theirs).
class Scripter {
public:
    Scripter();
    ~Scripter();
    void Deliver(const void* msg, uint32_t bytes);
    template <class T> void Send(const T& msg, uint32_t bytes = sizeof(T)) { Deliver(&msg, bytes); }

    void Advance(uint32_t ms) { Send(AgentMsgTime{ AGENT_MSG_ADVANCE, ms }); }
    void SetTime(uint32_t ms) { Send(AgentMsgTime{ AGENT_MSG_SET_TIME, ms }); }
    // A standing agent of definition 1, radius 20, maximum speed 100.
    static AgentMsgCreate Standing(AgentId agent, float x, float y, uint32_t flags = AGENT_FLAG_COLLIDE);
    void Create(const AgentMsgCreate& msg) { Send(msg); }
    void Destroy(AgentId agent) { Send(AgentMsgAgent{ AGENT_MSG_DESTROY, agent }); }
    void Move(AgentId agent, float x, float y, AgentId targetAgent = 0);
    void Place(AgentId agent, float x, float y) { Send(AgentMsgPlace{ AGENT_MSG_PLACE, agent, { x, y }, 0 }); }
    void Stop(AgentId agent) { Send(AgentMsgAgent{ AGENT_MSG_STOP, agent }); }
    unsigned delivered = 0;

private:
    MsgChannel*          m_peer;
    MsgChannel*          m_client;
    std::vector<uint8_t> m_struct;
    std::vector<uint8_t> m_decoder;
};

// ---- Sound and UI messages, for the agent view -------------------------------------

struct SoundCall {
    std::string  op;  // "play", "play3d", "stop", "volume"
    std::wstring file;
    Vec3         position;
    float        value;
};

// Records what is asked of the sound layer instead of playing it.
class RecordingSound {
public:
    uint32_t Play(const wchar_t* file, uint32_t flags);
    uint32_t Play3d(const wchar_t* file, uint32_t flags, const Vec3& position);
    void     Stop(uint32_t sound, uint32_t fadeMs);
    void     SetVolume(uint32_t sound, float volume);
    std::vector<SoundCall> calls;

private:
    uint32_t m_next = 0;
};

// A frame under the root subscribed to UI messages; keeps each broadcast's
// id and the payload's first bytes.
class UiCapture {
public:
    UiCapture(const std::vector<uint32_t>& msgIds, uint32_t payloadBytes);
    ~UiCapture();
    struct Message {
        uint32_t             msgId;
        std::vector<uint8_t> payload;
    };
    std::vector<Message> messages;

private:
    static int32_t Proc(const FrameMsgHdr* hdr, const void* payload, void* reply);
    FrameId        m_frame;
    uint32_t       m_payloadBytes;
};

// ---- The fixture -----------------------------------------------------------------------

// A property context of its own (so a fresh agent context), the world
// rectangle 0..10000 square, the fake map, the client modules and the script.
class AgentTest : public TestContextClock {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Log();

    // The local twin of an agent.
    static CAgent* Async(AgentId agent) { return IAgent::Find(WORLD_ASYNC, agent); }
    static CAgent* Sync(AgentId agent) { return IAgent::Find(WORLD_SYNC, agent); }
    static Vec2 Pos(AgentId agent) {
        Vec2 xy;
        AgentGetPosition2d(&xy, agent);
        return xy;
    }
    // Frames of `frameMs` until `ms` have passed, the server's clock
    // message before each, as a live connection has it.
    void Frames(uint32_t ms, uint32_t frameMs = 16) {
        for (uint32_t t = 0; t < ms; t += frameMs) {
            server.Advance(frameMs);
            AgentAdvance(frameMs);
        }
    }
    // Exactly `ms` of both clocks, in frames of 10 ms and then 1 ms.
    void Run(uint32_t ms) {
        Frames(ms / 10 * 10, 10);
        Frames(ms % 10, 1);
    }

    FakeMap         map;
    FakeClient      client;
    Scripter        server;
    LogQueueReader* m_log = nullptr;
};

}  // namespace agt
