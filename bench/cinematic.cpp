// Cinematic scripts.  Parsing: a 60 KB script as the server sends it, the
// game protocol's codec decoding its 259 chunks against the script parser
// reading the bytes into statements, scenes and groups.  The codec only
// copies a chunk's bytes, so the parse is slower; goal: a script at the
// receive bound (1 MiB) parsed within a frame (16 ms), at least 64 MB/s.  Per frame: CinematicCliUpdate
// on a running scene with the three keyframe lists interpolating (yaw,
// field of view, a look-at tracking a walking character) and actions due
// every frame; goal: well under a microsecond a frame.
#include "benchmsg.h"
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "tests/game/harness/cinescriptwriter.h"
#include "vx/cinematic/cli/ciclictx.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const int s_peer = 0;
volatile uint32_t s_sunk;
Vec3 s_walker = { 100, 100, 0 };

const CinematicCliLinks s_links = {
    []() {}, []() {}, [](AgentId) { return true; }, [](AgentId, Vec3* p) { *p = s_walker; },
    [](AgentId) { return 80.0f; }, [](AgentId, float, uint32_t) {}, [](AgentId, HSound) {}, [](AgentId) {},
    [](AgentId, uint32_t) {}, [](AgentId, uint32_t, bool, uint32_t) {}, [](AgentId) {},
    [](AgentId, uint32_t, bool) {}, [](AgentId, uint32_t) {}, [](AgentId, uint32_t, float) {},
    []() {}, []() {}, []() { return 0u; }, [](float, float) { return 0.0f; }, [](uint32_t, uint32_t, float) {},
    [](uint32_t) {}, [](unsigned) { return 1.0f; }, [](unsigned, float) {}, [](unsigned, float, uint32_t) {},
    [](uint32_t, uint32_t) { return (HSound) nullptr; }, [](uint32_t, uint32_t, const Vec3&) { return (HSound) nullptr; },
    [](HSound, float) {}, [](HSound, uint32_t) {}, [](SndCallback, uint32_t) {}, [](uint32_t) {},
    [](uint32_t, uint32_t) {}, [](float) {}, [](float) {}, [](float) {}, [](float, float) {},
    [](float, const uint8_t*, float) {}, [](bool) {}, []() { return 0u; }, [](uint32_t, const void*) {},
};

// A script of many scenes, each a camera move, fades, sounds, character
// actions and a subtitle: what a long cut scene carries.
CineScriptWriter LongScript() {
    CineScriptWriter w(true);
    w.Position(1, 100, 200, 0).PositionOnGround(2, 400, 500);
    for (unsigned scene = 1; w.bytes.size() < 60000; ++scene) {
        uint8_t s = (uint8_t)scene;
        w.Group((uint8_t)(scene % 8));
        w.Angle(s, 0, 400, (int16_t)(scene * 7), -10, 0).Angle(s, 3000, 350, (int16_t)(scene * 7 + 40), -15, 9);
        w.Fov(s, 0, 60, 0).Fov(s, 3000, 70, 1).LookPosition(s, 0, 1, 0).LookChar(s, 1500, 3, 1);
        w.FadeIn(s, 0, 300).SoundAt(19, s, 200, 3, 9000 + scene, 80).CharWord(50, s, 400, 3, 77);
        w.CharFade(s, 500, 4, 50, 300).Subtitle(s, 800, L"The ferry waits for no one tonight", 3);
        w.Speak(s, 1200, 3, L"Hold the rope").PostTint(s, 2000, 20, 30, 4).FadeOut(s, 2900, 100);
    }
    return w;
}

struct Wire {
    std::vector<uint8_t> bytes;
    static void Collect(MsgWriter* w) {
        std::vector<uint8_t>* out = (std::vector<uint8_t>*)w->param;
        out->insert(out->end(), w->buf, w->buf + w->used);
        w->used = 0;
    }
};

void RunParse() {
    CineScriptWriter script = LongScript();
    MsgCatalogRegisterPeer(MSG_MODULE_CINEMATIC, &s_peer, [](const void*, void*) { return 1; });
    MsgChannel* peer = MsgChannelAcquire(0, &s_peer, nullptr);
    Wire wire;
    for (const std::vector<uint8_t>& chunk : script.Chunks()) {
        struct {
            uint32_t id, count;
            uint8_t  bytes[1024];
        } m = { 259, (uint32_t)chunk.size(), {} };
        memcpy(m.bytes, chunk.data(), chunk.size());
        uint8_t buf[2048];
        MsgWriter w = { buf, 0, sizeof(buf), Wire::Collect, &wire.bytes };
        MsgEncode(peer, sizeof(m), &m, &w);
        Wire::Collect(&w);
    }
    MsgChannelRelease(peer);

    // The decode alone: the sink takes each chunk's count.
    MsgCatalogSetSink(MSG_MODULE_CINEMATIC, [](unsigned, const void* msg, void*) {
        s_sunk = s_sunk + ((const uint32_t*)msg)[1];
        return 1;
    });
    double decode = BenchDecodeSeconds(wire.bytes);
    MsgCatalogSetSink(MSG_MODULE_CINEMATIC, nullptr);

    unsigned statements = 0;
    double parse = BenchSecondsPerCall([&](unsigned) {
        CinematicScript* s = ICinematicCli::ScriptCreate(script.bytes.data(), (uint32_t)script.bytes.size());
        statements = s->statements.Count();
        ICinematicCli::ScriptFree(s);
    });
    double mb = (double)script.bytes.size() / 1e6;
    printf("cinematic script of %zu bytes, %u statements: codec decode %7.1f us (%6.1f MB/s), parse %7.1f us "
           "(%6.1f MB/s, %5.1f ns a statement)%s\n",
           script.bytes.size(), statements, decode * 1e6, mb / decode, parse * 1e6, mb / parse,
           parse * 1e9 / statements, mb / parse >= 64 ? "" : "  SLOWER THAN 64 MB/s");
}

void RunFrame() {
    CineScriptWriter w;
    w.Position(1, 0, 0, 0);
    // Keyframes far apart: every frame interpolates, none is consumed.
    w.Angle(1, 0, 400, 0, -10, 0).Angle(1, 2000000000, 300, 170, -30, 9);
    w.Fov(1, 0, 60, 0).Fov(1, 2000000000, 80, 0x10);
    w.LookPosition(1, 0, 1, 0).LookChar(1, 2000000000, 3, 1);
    CinematicScript* script = ICinematicCli::ScriptCreate(w.bytes.data(), (uint32_t)w.bytes.size());
    ICinematicCli::Ctx()->script = script;
    ICinematicCli::ScriptBind(script, 3, 7, L"Walker");
    ICinematicCli::ScriptStart(script);
    ICinematicCli::ScriptSchedule(script, 1);
    Vec3 position, lookAt;
    float fov = 0;
    uint32_t flags = 0;
    double frame = BenchSecondsPerCall([&](unsigned call) {
        s_walker.x = 100 + (float)(call & 1023);
        // A character fade due every fourth frame.
        if (!(call & 3))
            script->actions.Insert({ script->time + 0.016f, 37, 0, { 3, 50, 100 } }, CINE_ACTIONS_MAX);
        CinematicCliUpdate(0.016f, &position, &lookAt, &fov, &flags);
    });
    printf("cinematic frame (three interpolating keyframe lists, a tracked character, actions): %6.1f ns%s\n",
           frame * 1e9, flags & CINE_UPDATE_FLAG_LOOK_MOVING ? "" : "  NOT INTERPOLATING");
    CinematicCliReset();
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    LinksSet<CinematicCliLinks>(&s_links);
    RunParse();
    RunFrame();
    LinksSet<CinematicCliLinks>(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
