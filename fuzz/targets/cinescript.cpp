// The cinematic client walking a script from arbitrary bytes.  Input:
//   byte 0: the game camera (bits 0-1: 0 none answers, 1 and 3 a camera,
//     2 one straight above its target);
//   byte 1: N, then N commands of three bytes a, b, c (a % 14 the op):
//     0 schedule scene b; 1 bind token b | c << 8 to agent c % 8;
//     2 a frame of b * 5 ms; 3 jump to the end; 4 end request; 5 start;
//     6 start without a script (skip disabled when b is odd); 7 skip votes
//     b of c; 8 agent b % 8 moves by c and is valid when c is odd;
//     9 the sound callback; 10 reset (leaving the map); 11 the script sent
//     again; 12 skip request; 13 a frame of b seconds;
//   the rest: the script, sent in chunks of at most 1024 bytes and ended
//   by an empty one before the commands.
// The messages reach the client's handlers as the codec hands them over.
// Throughout, the bounded lists stay bounded and the camera finite; after
// a final reset every begin has had its end, every sound started was
// stopped and the sound callback is gone.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameint.h"
#include "net/msg/msgcatalog.h"
#include "vx/cinematic/cli/ciclictx.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

namespace {

struct Fake {
    Vec3     position[8];
    bool     valid[8];
    int      mapDepth, avDepth, downloadDepth, callbacks;
    unsigned soundsStarted, soundsStopped;
    uint32_t variable;
    uint32_t camera;
    SndCallback callback;
};
Fake s_fake;

HSound NewSound() { return (HSound)(uintptr_t)++s_fake.soundsStarted; }

const CinematicCliLinks s_links = {
    []() { ++s_fake.avDepth; },
    []() { --s_fake.avDepth; },
    [](AgentId a) { return a < 8 && s_fake.valid[a]; },
    // The agent view asserts a view behind these two.
    [](AgentId a, Vec3* p) {
        ASSERT_TEXT(a < 8 && s_fake.valid[a], "ptr");
        *p = s_fake.position[a % 8];
    },
    [](AgentId a) {
        ASSERT_TEXT(a < 8 && s_fake.valid[a], "ptr");
        return 40.0f + (float)(a % 8);
    },
    [](AgentId, float, uint32_t) {},
    [](AgentId, HSound) {},
    [](AgentId) {},
    [](AgentId, uint32_t) {},
    [](AgentId, uint32_t, bool, uint32_t) {},
    [](AgentId) {},
    [](AgentId, uint32_t, bool) {},
    [](AgentId, uint32_t) {},
    [](AgentId, uint32_t, float) {},
    []() { ++s_fake.mapDepth; },
    []() { --s_fake.mapDepth; },
    []() { return 12u; },
    [](float x, float y) { return (x - y) * 0.5f; },
    [](uint32_t, uint32_t, float) {},
    [](uint32_t) {},
    [](unsigned type) { return 0.25f * (float)type; },
    [](unsigned, float) {},
    [](unsigned type, float scale, uint32_t) { ASSERT_TEXT(type < CINE_SOUND_TYPES && scale >= 0 && scale <= 1, "scale"); },
    [](uint32_t fileId, uint32_t) {
        ASSERT_TEXT(FileIdHasPath(fileId), "file");
        return NewSound();
    },
    [](uint32_t fileId, uint32_t, const Vec3& p) {
        ASSERT_TEXT(FileIdHasPath(fileId) && isfinite(p.x) && isfinite(p.y) && isfinite(p.z), "3d sound");
        return NewSound();
    },
    [](HSound, float volume) { ASSERT_TEXT(volume >= 0 && volume < 1, "volume"); },
    [](HSound, uint32_t) { ++s_fake.soundsStopped; },
    [](SndCallback callback, uint32_t) {
        ++s_fake.callbacks;
        s_fake.callback = callback;
    },
    [](uint32_t) {
        --s_fake.callbacks;
        s_fake.callback = nullptr;
    },
    [](uint32_t, uint32_t value) { s_fake.variable = value; },
    [](float) {},
    [](float) {},
    [](float) {},
    [](float, float) {},
    [](float, const uint8_t*, float) {},
    [](bool on) { s_fake.downloadDepth += on ? 1 : -1; },
    []() { return 12u; },
    [](uint32_t, const void*) {},
};

int32_t CameraProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId != UI_MSG_CAMERA_QUERY)
        return 0;
    const UiMsgCameraQuery* q = (const UiMsgCameraQuery*)payload;
    bool above = s_fake.camera == 2;
    q->position[0] = above ? 5 : 600, q->position[1] = 5, q->position[2] = -400;
    *q->fov = 1;
    q->lookAt[0] = 5, q->lookAt[1] = 5, q->lookAt[2] = 0;
    return 1;
}

MsgModuleSink s_sink;

void Deliver(const void* msg) { s_sink(MSG_MODULE_CINEMATIC, msg, nullptr); }

void Words(uint32_t id, uint32_t a = 0, uint32_t b = 0) {
    const uint32_t msg[3] = { id, a, b };
    Deliver(msg);
}

void SendScript(const uint8_t* bytes, size_t size) {
    struct {
        uint32_t id, count;
        uint8_t  bytes[1024];
    } chunk;
    chunk.id = 259;
    for (size_t at = 0; at < size; at += 1024) {
        chunk.count = (uint32_t)(size - at < 1024 ? size - at : 1024);
        memcpy(chunk.bytes, bytes + at, chunk.count);
        Deliver(&chunk);
    }
    chunk.count = 0;
    Deliver(&chunk);
}

void CheckBounds() {
    const CinematicCliContext* context = ICinematicCli::Ctx();
    ASSERT_TEXT(context->receive.Count() <= CINE_SCRIPT_MAX_BYTES, "receive bounded");
    if (const CinematicScript* s = context->script) {
        ASSERT_TEXT(s->actions.Count() <= CINE_ACTIONS_MAX, "actions bounded");
        ASSERT_TEXT(s->angleKeys.Count() <= CINE_ACTIONS_MAX && s->fovKeys.Count() <= CINE_ACTIONS_MAX &&
                        s->lookKeys.Count() <= CINE_ACTIONS_MAX,
                    "keyframes bounded");
        ASSERT_TEXT(s->bound.Count() <= CINE_CHAR_TOKENS_MAX, "tokens bounded");
    }
}

void Step(float seconds) {
    if (!CinematicCliIsRunning())
        return;
    Vec3 position, lookAt;
    float fov;
    uint32_t flags;
    CinematicCliUpdate(seconds, &position, &lookAt, &fov, &flags);
    ASSERT_TEXT(isfinite(position.x) && isfinite(position.y) && isfinite(position.z), "camera finite");
    ASSERT_TEXT(isfinite(lookAt.x) && isfinite(lookAt.y) && isfinite(lookAt.z), "look-at finite");
    ASSERT_TEXT(fov >= 0.5f && fov <= 2.4f, "field of view");
}

void Command(const uint8_t* c, const uint8_t* script, size_t scriptSize) {
    uint32_t a = c[0], b = c[1], d = c[2];
    switch (a % 14) {
        case 0: Words(255, b); break;
        case 1: {
            struct {
                uint32_t id, token, agent;
                wchar_t  name[80];
            } m = { 257, b | d << 8, d % 8, {} };
            m.name[0] = L'A' + (wchar_t)(b % 26);
            Deliver(&m);
            break;
        }
        case 2: Step((float)b * 0.005f); break;
        case 3: Words(253); break;
        case 4: Words(260); break;
        case 5: Words(258); break;
        case 6: Words(256, b & 1); break;
        case 7: Words(254, b, d); break;
        case 8:
            s_fake.position[b % 8].x += (float)d;
            s_fake.position[b % 8].y -= (float)d * 0.5f;
            s_fake.valid[b % 8] = d & 1;
            break;
        case 9:
            if (s_fake.callback)
                s_fake.callback(0);
            break;
        case 10: CinematicCliReset(); break;
        case 11: SendScript(script, scriptSize); break;
        case 12: CinematicCliRequestSkip(); break;
        case 13: Step((float)b); break;
        default: break;
    }
    CheckBounds();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16)
        return 0;
    static bool once = [] {
        LinksSet<CinematicCliLinks>(&s_links);
        CinematicCliMsgRegister();
        s_sink = MsgCatalogSetSink(MSG_MODULE_CINEMATIC, nullptr);
        MsgCatalogSetSink(MSG_MODULE_CINEMATIC, s_sink);
        return true;
    }();
    (void)once;
    memset(&s_fake, 0, sizeof(s_fake));
    for (unsigned i = 0; i < 8; ++i) {
        s_fake.position[i] = { 100.0f * (float)i, 50.0f, 0 };
        s_fake.valid[i] = i & 1;
    }
    s_fake.camera = data[0] & 3;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    FrameRootCreate();
    if (s_fake.camera) {
        FrameId camera = FrameCreate(0, 0, 0, CameraProc, 0, nullptr);
        FrameMsgSubscribe(camera, UI_MSG_CAMERA_QUERY);
    }

    size_t commands = data[1] < (size - 2) / 3 ? data[1] : (size - 2) / 3;
    const uint8_t* script = data + 2 + 3 * commands;
    size_t scriptSize = size - 2 - 3 * commands;
    SendScript(script, scriptSize);
    CheckBounds();
    for (size_t i = 0; i < commands; ++i)
        Command(data + 2 + 3 * i, script, scriptSize);
    Step(0.1f);
    CinematicCliReset();

    ASSERT_TEXT(s_fake.mapDepth == 0 && s_fake.avDepth == 0, "map and agent view begins ended");
    ASSERT_TEXT(s_fake.downloadDepth == 0, "downloads resumed");
    ASSERT_TEXT(s_fake.soundsStarted == s_fake.soundsStopped, "every sound stopped");
    ASSERT_TEXT(s_fake.callbacks == 0 && s_fake.variable == 0, "sound callback and variable cleared");
    ASSERT_TEXT(!CinematicCliIsRunning(), "no script after a reset");

    FrameRootDestroy();
    FrameReleaseIds();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
