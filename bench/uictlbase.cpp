// Messages through a frame of three window classes (UiCtlBase through its
// frame procedure) against a frame of three plain frame procedures doing the
// same work: the cost the window base class adds per message.  Goal: within
// 1.3 times the plain stack.
#include "bench/benchtime.h"
#include "engine/frame/frameint.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

namespace {

volatile uint32_t s_sink = 0;

// Each class counts keys, mouse moves and one UI message.
template <int N> class Counter : public UiCtlBase {
public:
    void OnKeyDown(const FrameMsgKey* key) override { s_sink = s_sink + N + (key ? key->key : 0); }
    void OnMouseMove(const FrameMsgMouse*) override { s_sink = s_sink + N; }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        s_sink = s_sink + msgId + N;
        return 0;
    }
};

template <int N> int32_t PlainProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        s_sink = s_sink + N + (payload ? ((const FrameMsgKey*)payload)->key : 0);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        s_sink = s_sink + N;
        break;
    case UI_MSG_BASE + 0x20:
        s_sink = s_sink + hdr->msgId + N;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

FrameId Stack(FrameProc a, FrameProc b, FrameProc c) {
    FrameId f = FrameCreate(0, 0, 0, a, 0, nullptr);
    FrameAddClass(f, b, 0);
    FrameAddClass(f, c, 0);
    return f;
}

}  // namespace

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    FrameId windows = Stack(UiCtlInstanceProc<Counter<1>>, UiCtlInstanceProc<Counter<2>>,
                            UiCtlInstanceProc<Counter<3>>);
    FrameId plain = Stack(PlainProc<1>, PlainProc<2>, PlainProc<3>);
    Frame* w = FrameGetObject(windows);
    Frame* p = FrameGetObject(plain);
    FrameMsgKey key = {65, 0, 0};
    FrameMsgMouse mouse = {};
    // A handled slot message, another, a message without a slot, a UI message.
    const struct {
        const char* name;
        uint32_t    msgId;
        const void* payload;
    } kinds[] = {
        {"key down", FRAME_MSG_KEY_DOWN, &key},
        {"mouse move", FRAME_MSG_MOUSE_MOVE, &mouse},
        {"no slot (focus)", FRAME_MSG_FOCUS, nullptr},
        {"UI message", UI_MSG_BASE + 0x20, nullptr},
    };
    printf("ns per message through three classes: windows, plain procedures, ratio (goal <= 1.30)\n");
    double sumW = 0, sumP = 0;
    for (const auto& k : kinds) {
        // The best of rounds taken in turn, so a busy machine weighs on both alike.
        double sw = 1, sp = 1;
        for (int round = 0; round < 5; ++round) {
            double w1 = BenchSecondsPerCall([&](unsigned) { FrameSendObj(w, k.msgId, k.payload, nullptr); });
            double p1 = BenchSecondsPerCall([&](unsigned) { FrameSendObj(p, k.msgId, k.payload, nullptr); });
            sw = w1 < sw ? w1 : sw;
            sp = p1 < sp ? p1 : sp;
        }
        sumW += sw;
        sumP += sp;
        printf("  %-16s %8.1f %8.1f %6.2f\n", k.name, sw * 1e9, sp * 1e9, sp > 0 ? sw / sp : 0.0);
    }
    printf("  %-16s %8.1f %8.1f %6.2f\n", "all", sumW * 1e9 / 4, sumP * 1e9 / 4, sumP > 0 ? sumW / sumP : 0.0);
    FrameDestroy(windows);
    FrameDestroy(plain);
    FrameRootDestroy();
    FrameReleaseIds();
    return 0;
}
