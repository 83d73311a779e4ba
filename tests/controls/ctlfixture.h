// The control harness: the frame system on the recording back end at
// 1024 x 768 (one unit a pixel), the frame tests' spy as parents, the
// fixed-width test font (8 units a character, cells 14 high) as text style 0,
// synthetic mouse and key input through the frame system's routing, a
// manual clock (Pass), and decode requests held in a queue the test answers.
#pragma once

#include "framedrawfixture.h"

#include "engine/controls/ctlapi.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"

#include <string>
#include <vector>

constexpr float CTL_CHAR = 8;
constexpr float CTL_LINE = 14;

struct CtlDecodeAsk {
    FrameId      frameId;
    std::wstring coded;
    uint32_t     key;
};

class CtlTest : public FrameDrawTest {
protected:
    static void SetUpTestSuite() {
        s_archive = TestArchiveOpenDefault(L"controls.dat");
        std::string path = std::string(VX_CONTROLS_FILES) + "/ctl_ascii.rng";
        std::string bytes = TestReadFile(std::wstring(path.begin(), path.end()));
        EXPECT_FALSE(bytes.empty()) << path;
        EXPECT_TRUE(TestArchiveStore(s_archive, FONT_FILE_ID, bytes.data(), bytes.size()));
        s_fontName = TestArchiveIdName(FONT_FILE_ID);
    }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    void SetUp() override {
        FrameDrawTest::SetUp();
        FrameTextReset();
        const wchar_t* names[1] = {s_fontName.c_str()};
        const FrameFontRange ranges[1] = {{0x21, 0x7F}};
        FrameRegisterFont(0, 0, 0, 0, (uint32_t)CTL_CHAR, (uint32_t)CTL_LINE, 1, names, ranges);
        FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
        FrameDefineTextStyle(1, 0, 0, 0xFFFF0000, L"red");
        FrameDefineTextStyle(2, 0, 0, 0xFF00FF00, L"green");
        s_asks.clear();
        FrameTextSetDecodeHook(NoteDecode);
    }
    void TearDown() override {
        FrameTextSetDecodeHook(nullptr);
        FrameDrawTest::TearDown();
        FrameTextReset();
        FrameFontReset();
    }

    // A frame of the spy under parent (0: the root) placed at pos, size.
    FrameId Parent(Vec2 pos = {0, 0}, Vec2 size = {1024, 768}, FrameId parent = 0, uint32_t style = 0) {
        return Create(parent, style, pos, size);
    }
    // A control of proc placed inside parent.
    static FrameId Control(FrameId parent, FrameProc proc, uint32_t style, Vec2 pos, Vec2 size, int32_t code = 0,
                           uintptr_t param = 0) {
        FrameId f = FrameCreate(parent, style, code, proc, param, nullptr);
        if (f)
            FrameSetRect(f, pos, size);
        return f;
    }

    // Input in screen units (y up).
    static void Mouse(uint32_t eventId, uint32_t button, Vec2 at, uint32_t held) {
        EventMouse e = {button, 0, at.x / 1024.0f, at.y / 768.0f, held, 0};
        FrameMouseEvent(eventId, &e, sizeof(e));
    }
    static void MoveTo(Vec2 at, uint32_t held = 0) { Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, at, held); }
    static void Press(Vec2 at, uint32_t button = 0) {
        MoveTo(at);
        Mouse(EVENT_MOUSE_DOWN, button, at, 1u << button);
    }
    static void Release(Vec2 at, uint32_t button = 0) { Mouse(EVENT_MOUSE_UP, button, at, 0); }
    static void Key(uint32_t key, uint32_t mods = 0, uint32_t repeat = 0) {
        FrameKeyDown(key, repeat, mods);
        FrameKeyUp(key, 0, mods);
    }

    // The notifications the spy frame `parent` received, as "code:id:data".
    void RecordNotifications(FrameId parent) {
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId >= FRAME_NOTIFY_EX)
                notes.push_back(std::to_string(n->controlId) + ":" + std::to_string(n->notifyId) + ":" +
                                std::to_string(n->notifyData));
        }, -1);
    }
    std::string TakeNotes() {
        std::string out = Join(notes, " ");
        notes.clear();
        return out;
    }
    static std::string Join(const std::vector<std::string>& parts, const char* separator) {
        std::string out;
        for (const std::string& p : parts)
            out += (out.empty() ? "" : separator) + p;
        return out;
    }

    // Answers the frame's pending decode of key (false when none is pending).
    static bool Deliver(FrameId f, const wchar_t* text, uint32_t key = 0) {
        return FrameTextDeliverDecoded(f, key, text);
    }
    static std::wstring Coded(uint32_t id) { return TextEncode(id); }

    // The frame placed by the last layout pass, in its parent's client coordinates.
    static FrameRectF Placed(FrameId f) {
        Vec2 pos, size;
        FrameGetLayoutInfo(f, &pos, &size, nullptr, nullptr);
        return FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }

    static constexpr uint32_t FONT_FILE_ID = 7301;
    static inline HArchive s_archive = nullptr;
    static inline std::wstring s_fontName;
    static inline std::vector<CtlDecodeAsk> s_asks;
    std::vector<std::string> notes;

private:
    static void NoteDecode(FrameId frameId, const wchar_t* coded, uint32_t key) {
        s_asks.push_back({frameId, coded, key});
    }
};

inline bool operator==(const FrameRectF& a, const FrameRectF& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& os, const FrameRectF& r) {
    return os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}
