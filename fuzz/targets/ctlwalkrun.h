// What the control walks share: the input read a byte at a time (0 once it
// is used up), mouse events in screen units of a 1024 x 768 screen, and one
// walk over a fresh frame system whose decode requests are noted.
#pragma once

#include "engine/event/event.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/text/text.h"
#include "fuzz/targets/fuzzflags.h"

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct Walk {
    const uint8_t* data;
    size_t         size;
    size_t         at = 0;
    uint32_t Next() { return at < size ? data[at++] : 0; }
    uint32_t Word() { return Next() | Next() << 8 | Next() << 16 | Next() << 24; }
    // Up to n bytes of the input, as they stand.
    std::string Bytes(size_t n) {
        n = std::min(n, size - at);
        std::string out((const char*)data + at, n);
        at += n;
        return out;
    }
};

inline void Mouse(uint32_t eventId, uint32_t button, float x, float y, uint32_t held) {
    EventMouse e = {button, 0, x / 1024.0f, y / 768.0f, held, 0};
    FrameMouseEvent(eventId, &e, sizeof(e));
}

// The decode requests of the walk running now: {frame, key}.
inline std::vector<std::pair<FrameId, uint32_t>>& CtlWalkDecodes() {
    static std::vector<std::pair<FrameId, uint32_t>> s_decodes;
    return s_decodes;
}

inline void CtlWalkNoteDecode(FrameId frameId, const wchar_t*, uint32_t key) {
    CtlWalkDecodes().push_back({frameId, key});
}

// A frame of the walk's list that is still there and has the class proc
// (any class for null), chosen by the input; 0 when there is none.  Frames
// that are gone leave the list (their ids may be reused).
inline FrameId CtlWalkPick(Walk& w, std::vector<FrameId>* frames, FrameProc proc = nullptr) {
    std::vector<FrameId> live, match;
    for (FrameId f : *frames) {
        if (!FrameIsValid(f))
            continue;
        live.push_back(f);
        if (!proc || FrameHasClass(f, proc))
            match.push_back(f);
    }
    *frames = live;
    return match.empty() ? 0 : match[w.Next() % match.size()];
}

// One frame's passes: updates, layout and timers.
inline void CtlWalkPasses() {
    FrameUpdatePass(16);
    FrameLayoutPass();
    FrameTimerPass();
}

// The walks' time grows faster than their length, with the frames they make,
// and a walk of 160 bytes reaches the states a long one does (more coverage
// in the same seconds than walks of up to 600 bytes, at several times the
// runs): each walk target starts with this (its LLVMFuzzerInitialize).
inline int CtlWalkInit(int* argc, char*** argv) {
    FuzzFlagDefault(argc, argv, "-max_len=160");
    return 0;
}

// Runs step(walk) until the input is used up; walks of more than 600 bytes
// (given on purpose, over the start-up's length) are skipped.
template <class Step> int CtlWalkRun(const uint8_t* data, size_t size, Step step) {
    if (size > 600)
        return 0;
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    FrameTextSetDecodeHook(CtlWalkNoteDecode);
    Walk w = {data, size};
    while (w.at < w.size)
        step(w);
    FrameTextSetDecodeHook(nullptr);
    FrameRootDestroy();
    FrameReleaseIds();
    FrameKeyReset();
    FrameMouseReset();
    FrameTimerReset();
    CtlWalkDecodes().clear();
    // Every run frees what it allocated (the encoded texts, as the program
    // returns them after each frame; the fonts, made again on first use and
    // with the set and scale a walk changed back to the first): a run that
    // leaves more than it found makes libFuzzer scan the whole heap for
    // leaks after it, several times the walk's own cost.
    TextBufferRecycle();
    FrameFontReset();
    return 0;
}
