// The cinematic client's context, its agent definition 5, the server's
// messages 253 to 260 and the start and stop of a cut scene.
#include "vx/cinematic/cli/ciclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "net/msg/msgcatalog.h"

#include <string.h>

using namespace ICinematicCli;

namespace {

void* ContextCreate() {
    CinematicCliAgentFactoryRegister();
    return new CinematicCliContext();
}

void ContextDestroy(void* value) {
    CinematicCliContext* context = (CinematicCliContext*)value;
    if (!context)
        return;
    // The modules the script would call back are shutting down too.
    ScriptFree(context->script);
    delete context;
}

// The registrations run during static initialisation; the variables exist only to make the two
// calls happen, so their values go unread.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_CINEMATIC, ContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_CINEMATIC, ContextDestroy);

// The agent layer's events: 0 created, 1 removed.
void AgentNotifyProc(const AgentNotify& notify) {
    CinematicCliContext* context = Ctx();
    // A removal clears the id only if it names the stored agent. With 9 created after 7, the late
    // removal of 7 leaves 9 in place.
    if (notify.code == 0)
        context->agent = notify.targetAgent;
    else if (notify.code == 1 && context->agent == notify.targetAgent)
        context->agent = 0;
}

void AgentFactory(AgentId agent, uint32_t, const void* serverData, AgentNotifyFunc* notifyFunc, void** object,
                  float[3], uint32_t[3]) {
    *object = nullptr;
    *notifyFunc = AgentNotifyProc;
    // Agents of this definition are the client's own; one the server
    // describes is not taken as the cinematic agent.
    if (serverData) {
        LogMsg(LOG_WARNING, "CinematicCliAgentFactory: agent %u came with server data", agent);
        return;
    }
    Ctx()->agent = agent;
}

// The start sequence: payload null (message 256) or 1 (258).
void Start(uintptr_t payload) {
    CinematicCliContext* context = Ctx();
    // One script starts once: a repeated message 258 stops here. Message 256 gets past because
    // StopRunning has ended the earlier cinematic, which clears the flag.
    if (context->begun) {
        LogMsg(LOG_WARNING, "Cinematic already started");
        return;
    }
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    ScriptStart(context->script);
    links.mapCinematicBegin();
    links.avCinematicBegin();
    // Stop reads this to decide whether the map, the agent view and downloads are owed their
    // closing calls; a script received but never started leaves it false.
    context->begun = true;
    UiMsgBroadcast<UI_MSG_CINEMATIC_START>({ (uint32_t)payload });
    links.downloadSetSuspended(true);
}

// Messages 256 and 259 replace a script that exists.
void StopRunning() {
    CinematicCliContext* context = Ctx();
    if (!context->script)
        return;
    LogMsg(LOG_FAILURE, "Cinematic already running (map #%d)", (int)LinksGet<CinematicCliLinks>().mapGetMissionId());
    Stop(true);
}

// The script a message needs; its absence is the server's fault, logged.
CinematicScript* Need(uint32_t msgId) {
    CinematicScript* script = Ctx()->script;
    if (!script)
        LogMsg(LOG_WARNING, "Cinematic message %u without a script", msgId);
    return script;
}

// Assembles a script from message 259: a chunk with bytes is appended, and a count of zero closes
// the script and parses it. Chunks of 1024, 1024 and 300 bytes followed by an empty one give
// ScriptCreate 2348 bytes. The first chunk already ends a running cinematic, before the new script
// is complete.
void OnChunk(const uint8_t* bytes, uint32_t count) {
    CinematicCliContext* context = Ctx();
    StopRunning();
    if (count) {
        if (context->overflow)
            return;
        // Exactly 1048576 bytes still fit. Both terms are bounded, the buffer by this test and the
        // count by Sink, so the sum cannot wrap.
        if (context->receive.Count() + count > CINE_SCRIPT_MAX_BYTES) {
            LogMsg(LOG_WARNING, "Cinematic script beyond %u bytes dropped", (unsigned)CINE_SCRIPT_MAX_BYTES);
            context->receive.Free();
            context->overflow = true;
            return;
        }
        context->receive.AddRange(bytes, count);
        return;
    }
    // The empty chunk that closes an oversized script only clears the mark, so nothing is parsed
    // and the next script starts with an empty buffer.
    if (context->overflow) {
        context->overflow = false;
        return;
    }
    // The buffer is released right after parsing, so the script must not keep pointers into it.
    context->script = ScriptCreate(context->receive.Ptr(), context->receive.Count());
    context->receive.Free();
}

struct MsgBind {  // 257
    uint32_t msgId;
    uint32_t token;
    uint32_t agent;
    wchar_t  name[CINE_NAME_CHARS];
};
struct MsgChunk {  // 259
    uint32_t msgId;
    uint32_t count;
    uint8_t  bytes[1024];
};

// w points past the message id, so w[0] is the message's first field. Every message, known or not,
// returns 1.
int Sink(unsigned, const void* msg, void*) {
    const uint32_t* w = (const uint32_t*)msg + 1;
    CinematicCliContext* context = Ctx();
    switch (*(const uint32_t*)msg) {
        case 253:
            // Nothing is stopped here: the jump empties the action list and requests the end, and
            // CinematicCliUpdate then calls Stop.
            if (context->script)
                CameraJumpToEnd(context->script);
            break;
        case 254:
            if (context->script && (context->script->flags & CINE_SCRIPT_STARTED)) {
                UiMsgSkipCount ui = { w[0], w[1] };
                UiMsgBroadcast<UI_MSG_CINEMATIC_SKIP_COUNT>(&ui);
            }
            break;
        case 255:
            if (CinematicScript* script = Need(255))
                ScriptSchedule(script, w[0]);
            break;
        case 256:
            StopRunning();
            context->script = ScriptCreateEmpty();
            // A partly received script is dropped along with its overflow mark; otherwise the next
            // message 259 would append to it or be ignored.
            context->receive.Free();
            context->overflow = false;
            Start(0);
            if (w[0])
                UiMsgBroadcast<UI_MSG_CINEMATIC_SKIP_DISABLE>();
            break;
        case 257:
            if (CinematicScript* script = Need(257)) {
                // The bind copies at most the field's 80 units and terminates.
                const MsgBind& m = *(const MsgBind*)msg;
                ScriptBind(script, m.token, m.agent, m.name);
            }
            break;
        case 258:
            if (Need(258))
                Start(1);
            break;
        case 259: {
            const MsgChunk& m = *(const MsgChunk*)msg;
            // The codec keeps the count within the room.
            OnChunk(m.bytes, m.count <= sizeof(m.bytes) ? m.count : (uint32_t)sizeof(m.bytes));
            break;
        }
        case 260:
            // Unlike 253, pending actions are still run; CinematicCliUpdate stops the script once
            // the list is empty.
            if (CinematicScript* script = Need(260))
                script->flags |= CINE_SCRIPT_END_REQUESTED;
            break;
        default: break;
    }
    return 1;
}

// The sink that was in place before registration, put back on unregistering. The calls must pair:
// registering twice would store Sink here as its own predecessor.
MsgModuleSink s_previous;

}  // namespace

void ICinematicCli::Stop(bool postEnd) {
    CinematicCliContext* context = Ctx();
    CinematicScript* script = context->script;
    if (!script)
        return;
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    // Volumes were saved when the script started; a script that never
    // started has none to give back (its scales return in ScriptDestroy).
    if ((script->flags & (CINE_SCRIPT_VOLUME_CHANGED | CINE_SCRIPT_STARTED)) ==
        (CINE_SCRIPT_VOLUME_CHANGED | CINE_SCRIPT_STARTED)) {
        for (unsigned type = 0; type < CINE_SOUND_TYPES; ++type) {
            links.sndSetTypeVolume(type, script->savedVolumes[type]);
            links.sndSetTypeScale(type, 1.0f, 0);
        }
    }
    bool begun = context->begun;
    if (begun) {
        links.mapCinematicEnd();
        links.avCinematicEnd();
    }
    // Cleared before the script is destroyed and the UI told: a handler that asks
    // CinematicCliIsRunning gets false, and a nested Stop returns at once.
    context->script = nullptr;
    context->begun = false;
    ScriptDestroy(script);
    if (begun) {
        if (postEnd)
            UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
        links.downloadSetSuspended(false);
    }
}

CinematicCliContext* ICinematicCli::Ctx() {
    CinematicCliContext* context = (CinematicCliContext*)PropContextGetSlot(PROP_SLOT_CINEMATIC);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (CinematicCliContext*)ContextCreate();
        PropContextSetSlot(PROP_SLOT_CINEMATIC, context);
    }
    return context;
}


void CinematicCliAgentFactoryRegister() { AgentRegisterDef(VX_AGENTDEF_CINEMATIC, AgentFactory); }

void CinematicCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_CINEMATIC, Sink); }

void CinematicCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_CINEMATIC, s_previous);
    s_previous = nullptr;
}

bool CinematicCliIsRunning() { return Ctx()->script != nullptr; }

AgentId CinematicCliGetAgent() { return Ctx()->agent; }

void CinematicCliUpdate(float elapsedSeconds, Vec3* position, Vec3* lookAt, float* fov, uint32_t* flags) {
    ASSERT(position && lookAt && fov && flags);
    *flags = 0;
    CinematicScript* script = Ctx()->script;
    if (NEVER(!script))
        return;
    ScriptStep(script, elapsedSeconds);
    // The camera must be read before Stop, which destroys the script; this is how the caller still
    // gets the last values.
    CameraGet(script, position, lookAt, fov, flags);
    // With the end requested at 3 s and an action due at 5 s, the cinematic runs on until that
    // action has left the list.
    if ((script->flags & CINE_SCRIPT_END_REQUESTED) && !script->actions.Count()) {
        *flags |= CINE_UPDATE_FLAG_ENDED;
        Stop(true);
    }
}

void CinematicCliReset() {
    CinematicCliContext* context = Ctx();
    Stop(false);
    context->receive.Free();
    context->overflow = false;
    context->agent = 0;
}

void CinematicCliRequestSkip() {
    if (!Ctx()->script)
        return;
    // This only asks the server; the script runs on until a message ends it.
    const uint32_t msg = 97;
    LinksGet<CinematicCliLinks>().gameSend(sizeof(msg), &msg);
}
