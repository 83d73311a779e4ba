/*
 * Carries agent messages through a real encoder and decoder in both directions. Scripter encodes
 * on a channel owned by ServerSide() and decodes on one without an owner, while
 * FakeConnection::Send goes the other way and ends in ServerReceives. The callbacks are plain
 * functions that find their object through file-level pointers (s_current, s_serverReceived,
 * s_capture), so one object of each kind records at a time. RegisterServerSide comes before a
 * channel is acquired for that side; both constructors see to it. AgentTest clears the agents in
 * TearDown, while its client member still exists to take their notices.
 */
#include "agentharness.h"

#include "base/rtl/log.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "vx/net/cli/gcconnlocal.h"

#include <math.h>
#include <string.h>

namespace agt {

// ---- The client modules ---------------------------------------------------------

FakeClient* FakeClient::s_current;

// A zero `other` or `value` is left out of the text, and codes from 8 up print as "?". A notice {
// 2, 7, 0, 5 } becomes "value 7 value 5".
std::string Describe(const Notice& n) {
    static const char* names[] = { "create", "destroy", "value", "team", "stopped", "arrived", "rotstop", "rotdone" };
    std::string s = n.code < 8 ? names[n.code] : "?";
    s += " " + std::to_string(n.agent);
    if (n.other)
        s += " other " + std::to_string(n.other);
    if (n.value)
        s += " value " + std::to_string(n.value);
    return s;
}

// Factory and Callback are static and use s_current unchecked, so the client must exist before an
// agent of a registered definition is created.
FakeClient::FakeClient() { s_current = this; }

void FakeClient::Register(AgentDef first, AgentDef last) {
    for (AgentDef def = first; def <= last; ++def)
        AgentRegisterDef(def, Factory);
}

FakeClient::~FakeClient() { s_current = nullptr; }

// The swap empties the member as it hands the list over, so the next call starts from nothing.
std::vector<Notice> FakeClient::Take() {
    std::vector<Notice> out;
    out.swap(notices);
    return out;
}

// Expects the first radius and mask entries to arrive zeroed and leaves both arrays alone. The
// client object is just a number in pointer form: agent 5 gets 0x1005, which Callback recomputes
// to check that the right object comes back.
void FakeClient::Factory(AgentId agent, uint32_t createData, const void* serverData, AgentNotifyFunc* func,
                         void** object, float radius[3], uint32_t mask[3]) {
    EXPECT_FALSE(serverData);
    EXPECT_EQ(radius[0], 0.0f);
    EXPECT_EQ(mask[0], 0u);
    *func = Callback;
    *object = (void*)(uintptr_t)(0x1000 + agent);
    s_current->createData.push_back(createData);
}

void FakeClient::Callback(const AgentNotify& n) {
    Notice notice = { n.code, n.targetAgent, n.otherAgent, n.value, n.targetDef, n.targetObject };
    EXPECT_EQ(n.targetObject, (void*)(uintptr_t)(0x1000 + n.targetAgent));
    if (n.otherAgent) {
        EXPECT_EQ(n.otherObject, (void*)(uintptr_t)(0x1000 + n.otherAgent));
    }
    // The notice is stored before `react` runs, so a reaction that reads the list finds it there.
    // `react` gets the local copy, which stays valid if the reaction causes more notices and the
    // vector reallocates.
    s_current->notices.push_back(notice);
    if (s_current->react)
        s_current->react(notice);
}

// ---- The protocol ----------------------------------------------------------------

namespace {

// Its address serves as the owner; the value is not read here.
const int s_serverSide = 0;  // the owner of the server's side of the game protocol
std::vector<uint32_t>* s_serverReceived;

// The registration outlasts a FakeConnection, so with no list set the id is dropped and the
// message still counts as handled.
int ServerReceives(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    if (s_serverReceived)
        s_serverReceived->push_back(id);
    return 1;
}

// writer.param points back at the struct itself, so it must stay in place while a message is being
// encoded.
struct Collected {
    MsgWriter             writer;
    uint8_t               buf[64];
    std::vector<uint8_t>* bytes;
};

// Moves the `used` bytes out and rewinds the buffer, so a message may be longer than the 64 bytes
// of `buf`.
void Full(MsgWriter* writer) {
    Collected* c = (Collected*)writer->param;
    c->bytes->insert(c->bytes->end(), c->buf, c->buf + writer->used);
    writer->used = 0;
}

}  // namespace

// Both FakeConnection and Scripter call this; the static flag keeps the peers from being
// registered twice in one process.
void RegisterServerSide() {
    static bool done;
    if (done)
        return;
    done = true;
    // Every client module of the game protocol that is there from the start.
    for (unsigned module = 0; module < MSG_MODULES; ++module) {
        const MsgCatalogModule* m = MsgCatalogGetModule(module);
        if (m->protocol == 0 && m->registeredAtStart)
            MsgCatalogRegisterPeer(module, &s_serverSide, ServerReceives);
    }
}

const void* ServerSide() { return &s_serverSide; }

std::vector<uint8_t> EncodeWith(const MsgChannel* channel, const void* msg, uint32_t bytes) {
    std::vector<uint8_t> out;
    Collected c;
    c.writer = MsgWriter{ c.buf, 0, sizeof(c.buf), Full, &c };
    c.bytes = &out;
    MsgEncode(channel, bytes, msg, &c.writer);
    // Flushes the tail that is still in the buffer when MsgEncode returns; without it those bytes
    // would be lost.
    Full(&c.writer);
    return out;
}

// The decoder lives for one call, so `bytes` must hold a whole message; nothing carries over to
// the next.
void DecodeWith(const MsgChannel* channel, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> recv(MsgChannelGetMaxRecvBytes(channel) + 16);
    MsgDecoder decoder;
    MsgDecoderInit(&decoder, channel, recv.data(), (uint32_t)recv.size());
    EXPECT_EQ(MsgDecode(&decoder, bytes.data(), (uint32_t)bytes.size(), nullptr), 1);
}

FakeConnection::FakeConnection() {
    RegisterServerSide();
    // The list is in place before the agents get the connection, so the first record sent is
    // already kept. The destructor undoes this in reverse.
    s_serverReceived = &received;
    AgentSetGameConnection(this, Send);
}

FakeConnection::~FakeConnection() {
    AgentSetGameConnection(nullptr, nullptr);
    s_serverReceived = nullptr;
}

void FakeConnection::Send(void*, uint32_t bytes, const void* record) {
    // The client's side encodes, the server's side decodes.
    MsgChannel* client = MsgChannelAcquire(0, nullptr, nullptr);
    // Acquired with the server's owner, so decoding dispatches to ServerReceives and not to the
    // client's sinks.
    MsgChannel* server = MsgChannelAcquire(0, ServerSide(), nullptr);
    DecodeWith(server, EncodeWith(client, record, bytes));
    MsgChannelRelease(server);
    MsgChannelRelease(client);
}

Scripter::Scripter() {
    RegisterServerSide();
    GcAgentRegister();
    m_peer = MsgChannelAcquire(0, ServerSide(), nullptr);
    m_client = MsgChannelAcquire(0, nullptr, nullptr);
}

// Releases the channels before the agents' sink is unregistered, the reverse of the constructor.
Scripter::~Scripter() {
    MsgChannelRelease(m_client);
    MsgChannelRelease(m_peer);
    GcAgentUnregister();
}

// A failed decode is reported by EXPECT, which does not stop the function, so `delivered` counts
// that message too.
void Scripter::Deliver(const void* msg, uint32_t bytes) {
    DecodeWith(m_client, EncodeWith(m_peer, msg, bytes));
    ++delivered;
}

// The create data names the agent: agent 7 gets 0x5007, so FakeClient::createData shows whom each
// factory call was for.
AgentMsgCreate Scripter::Standing(AgentId agent, float x, float y, uint32_t flags) {
    return agentcircles::Standing(agent, x, y, 0x5000 + agent, flags);
}

// A plain move has no target to carry and is sent with an explicit length of 24 instead of the
// size of the whole record.
void Scripter::Move(AgentId agent, float x, float y, AgentId targetAgent) {
    if (targetAgent)
        Send(AgentMsgMove{ AGENT_MSG_MOVE_TO_AGENT, agent, { x, y }, 0, 0, targetAgent });
    else
        Send(AgentMsgMove{ AGENT_MSG_MOVE, agent, { x, y }, 0, 0, 0 }, 24);
}

// ---- Sound and UI messages --------------------------------------------------------

uint32_t RecordingSound::Play(const wchar_t* file, uint32_t flags) {
    // The flags share the float `value` field, which is exact up to 2^24. Handles count up from 1,
    // so the first sound is not 0.
    calls.push_back(SoundCall{ "play", file, {}, (float)flags });
    return ++m_next;
}

uint32_t RecordingSound::Play3d(const wchar_t* file, uint32_t flags, const Vec3& position) {
    calls.push_back(SoundCall{ "play3d", file, position, (float)flags });
    return ++m_next;
}

// The handle goes into `file` as text: stopping sound 3 with a 200 ms fade records { "stop", L"3",
// {}, 200 }.
void RecordingSound::Stop(uint32_t sound, uint32_t fadeMs) {
    calls.push_back(SoundCall{ "stop", std::to_wstring(sound), {}, (float)fadeMs });
}

void RecordingSound::SetVolume(uint32_t sound, float volume) {
    calls.push_back(SoundCall{ "volume", std::to_wstring(sound), {}, volume });
}

namespace {
UiCapture* s_capture;
}

UiCapture::UiCapture(const std::vector<uint32_t>& msgIds, uint32_t payloadBytes) : m_payloadBytes(payloadBytes) {
    // Set before the frame exists, so a message that reaches Proc during creation already finds
    // the capture.
    s_capture = this;
    m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    for (uint32_t id : msgIds)
        FrameMsgSubscribe(m_frame, id);
}

UiCapture::~UiCapture() {
    FrameDestroy(m_frame);
    s_capture = nullptr;
}

// Ids below 0x10000000 are answered with 0 and not kept. For the rest the same number of bytes is
// copied whatever the id, so a test picks the size by the struct it means to read; a null payload
// leaves the vector empty.
int32_t UiCapture::Proc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (!s_capture || hdr->msgId < 0x10000000)
        return 0;
    Message m;
    m.msgId = hdr->msgId;
    if (payload)
        m.payload.assign((const uint8_t*)payload, (const uint8_t*)payload + s_capture->m_payloadBytes);
    s_capture->messages.push_back(m);
    return 1;
}

// ---- The fixture ----------------------------------------------------------------------

void AgentTest::SetUp() {
    TestContextClock::SetUp();
    m_log = LogQueueOpen(0);
    client.Register();
    AgentSetWorldRect(MapRect{ 0, 0, 10000, 10000 });
}

void AgentTest::TearDown() {
    // The agents go first, and the count is read while this test's context is still the current
    // one; the base class's TearDown comes last.
    AgentClearAll(true);
    EXPECT_EQ(IAgent::Ctx()->track.AgentCount(), 0u) << "agents left";
    LogQueueClose(m_log);
    TestContextClock::TearDown();
}

std::string AgentTest::Log() { return TestDrainLog(m_log); }

}  // namespace agt
