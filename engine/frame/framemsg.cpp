#include "engine/frame/frame.h"

#include "base/os/win32/exe/errdump/err.h"

#include <string.h>

namespace {

struct Listener {
    FrameMsgListener proc;
    void*            param;
};

struct KeyRemap {
    uint32_t map[KEYS];
    KeyRemap() {
        for (unsigned i = 0; i < KEYS; ++i)
            map[i] = i;
    }
};

}  // namespace

static Listener s_listeners[FRAME_MSG_LISTENERS];
static unsigned s_listenerCount;
static KeyRemap s_keyRemap;

void FrameMsgBroadcast(uint32_t msgId, const void* payload, void* reply) {
    ASSERT(msgId >= FRAME_MSG_UI_FIRST);
    // Listeners may come and go during the calls: walk a copy.
    Listener listeners[FRAME_MSG_LISTENERS];
    unsigned count = s_listenerCount;
    memcpy(listeners, s_listeners, count * sizeof(Listener));
    for (unsigned i = 0; i < count; ++i)
        listeners[i].proc(msgId, payload, reply, listeners[i].param);
}

void FrameMsgListen(FrameMsgListener proc, void* param) {
    ASSERT(proc);
    for (unsigned i = 0; i < s_listenerCount; ++i) {
        if (s_listeners[i].proc == proc && s_listeners[i].param == param)
            return;
    }
    ASSERT(s_listenerCount < FRAME_MSG_LISTENERS);
    if (s_listenerCount < FRAME_MSG_LISTENERS)
        s_listeners[s_listenerCount++] = {proc, param};
}

void FrameMsgUnlisten(FrameMsgListener proc, void* param) {
    for (unsigned i = 0; i < s_listenerCount; ++i) {
        if (s_listeners[i].proc == proc && s_listeners[i].param == param) {
            memmove(&s_listeners[i], &s_listeners[i + 1], (s_listenerCount - i - 1) * sizeof(Listener));
            --s_listenerCount;
            return;
        }
    }
}

void FrameSetKeyRemap(unsigned count, const uint32_t* map) {
    ASSERT(count == KEYS);
    ASSERT(map);
    if (count == KEYS && map)
        memcpy(s_keyRemap.map, map, sizeof(s_keyRemap.map));
}

const uint32_t* FrameGetKeyRemap() { return s_keyRemap.map; }
