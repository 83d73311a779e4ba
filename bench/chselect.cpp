// Character select: a refresh of the list with 12 characters (a figure and
// a card each, the saved order, the selection) against a refresh with none;
// and the worst frame in the 2 s (120 frames of 1/60 s) after the pre-game
// scene leaves its login screen for character select with those 12
// characters, against the scene's idle frame at the login screen.  The
// login screen is a plain frame; the figures are the tests' composite
// writer's; the device claims render targets (the cards carry portraits)
// and drops its commands, so the processor's work is what is timed.
#include "benchfigure.h"
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"

#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "net/login/gccharlist.h"
#include "vx/composite/cpsapi.h"
#include "vx/mission/msclisummary.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcaccountlocal.h"
#include "vx/pref/pref.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/uigame.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr unsigned CHARACTERS = 12, FRAMES = 120;

int32_t QuietProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}
const FrameProc s_screens[UI_PREGAME_CHILDREN] = {QuietProc, UiChSelectProc, QuietProc, nullptr};

// The login server's list: `count` characters, and slots for all of them.
void List(unsigned count) {
    GcAccountLogout();
    const uint32_t entries[1] = {(uint32_t)CHARACTERS << 16 | UI_CH_ACCOUNT_COUNT_SLOTS};
    const uint8_t  none[8] = {};
    GcAccountSetWords(none, none, (const uint8_t*)entries, sizeof(entries));
    MissionCharSummary s = {};
    s.appearance = (int32_t)BenchFigureAppearance();
    s.campaign = 1;
    TArray<uint8_t> summary;
    MissionCliCharSummaryWrite(s, &summary);
    for (unsigned i = 0; i < count; ++i) {
        GcWorldMsgRecvCharacter msg;
        MemZero(&msg, sizeof(msg));
        msg.id = 7;
        msg.characterId[0] = (uint8_t)(i + 1);
        const std::wstring name = L"Figure " + std::to_wstring(i);
        StrCopy(msg.name, name.c_str(), GC_WORLD_NAME_CHARS);
        msg.appearanceBytes = summary.Count();
        MemCopy(msg.appearance, summary.Ptr(), summary.Count());
        GcCharacterOnLogin(&msg);
    }
}

// Seconds of one refresh of a character select holding the current list.
double Refresh(FrameId owner) {
    const FrameId screen = FrameCreate(owner, 0x80, UI_PREGAME_CHILD_SELECT, UiChSelectProc, 0, nullptr);
    FrameSetRect(screen, Vec2{0, 0}, Vec2{1024, 768});
    BenchFramePass();
    const double seconds =
        BenchSecondsPerCall([&](unsigned) { FrameSendMsg(screen, UI_CHSELECT_MSG_REFRESH, nullptr, nullptr); });
    FrameDestroy(screen);
    BenchFramePass();
    return seconds;
}

// The benchmark's archive holds no forms: the selector gets the screen, as
// its form gives it in the program.
void PlaceSelector(FrameId scene) {
    const FrameId select = FrameGetChild(scene, UI_PREGAME_CHILD_SELECT);
    const FrameId selector = select ? FrameGetChild(select, UI_CH_SELECT_CHILD_SELECTOR) : 0;
    if (selector && !(FrameGetObject(selector)->rect.client.x1 > 0))
        FrameSetRect(selector, Vec2{0, 0}, Vec2{1024, 768});
}

double Seconds(void (*body)()) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    BenchFigureArchive scratch(L"chselect");
    if (!scratch.archive) {
        printf("chselect: no archive\n");
        return 1;
    }
    int result = 0;
    {
        BenchFrameSession session;
        if (!session.device || !BenchFigureData(scratch.archive)) {
            printf("chselect: no device or no composite data\n");
            result = 1;
        } else {
            PrefInitialize();
            BenchClaimRenderTargets(session.device);
            const FrameId owner = FrameCreate(0, 0, 0, QuietProc, 0, nullptr);
            FrameSetRect(owner, Vec2{0, 0}, Vec2{1024, 768});
            List(CHARACTERS);
            const double full = Refresh(owner);
            List(0);
            const double empty = Refresh(owner);
            FrameDestroy(owner);
            BenchFramePass();
            printf("chselect: a refresh with %u characters %.3f ms, with none %.3f ms; ratio %.1f\n", CHARACTERS,
                   full * 1e3, empty * 1e3, empty > 0 ? full / empty : 0.0);

            // The scene at its login screen, settled: its idle frame.
            List(CHARACTERS);
            const FrameProc* previous = UiPregameChildProcsSet(s_screens);
            const FrameId game = FrameCreate(0, 0, 0, QuietProc, 0, nullptr);
            FrameSetRect(game, Vec2{0, 0}, FrameGetScreenSize());
            const FrameId scene =
                FrameCreate(game, 0x80, UI_GAME_CHILD_PREGAME, UiPregameProc, (uintptr_t)L"bench@vex.invalid", nullptr);
            FrameSetRect(scene, Vec2{0, 0}, FrameGetScreenSize());
            for (int i = 0; i < 60; ++i)
                BenchFramePass();
            const double idle = BenchSecondsPerCall([](unsigned) { BenchFramePass(); });
            // Login done: character select opens with its figures and cards.
            std::vector<double> frames;
            static FrameId s_scene;
            s_scene = scene;
            frames.push_back(Seconds([] {
                FrameSendMsg(s_scene, UI_PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
                PlaceSelector(s_scene);
                BenchFramePass();
            }));
            while (frames.size() < FRAMES)
                frames.push_back(Seconds([] {
                    PlaceSelector(s_scene);
                    BenchFramePass();
                }));
            const bool opened = FrameGetChild(scene, UI_PREGAME_CHILD_SELECT) != 0;
            const auto worst = std::max_element(frames.begin(), frames.end());
            std::vector<double> sorted = frames;
            std::sort(sorted.begin(), sorted.end());
            if (!opened) {
                printf("chselect: character select did not open\n");
                result = 1;
            } else {
                printf("chselect: the 2 s after entering character select with %u characters: worst frame %.3f ms "
                       "(frame %u), median %.3f ms; the scene's idle frame %.3f ms; worst / idle %.1f\n",
                       CHARACTERS, *worst * 1e3, (unsigned)(worst - frames.begin()), sorted[sorted.size() / 2] * 1e3,
                       idle * 1e3, idle > 0 ? *worst / idle : 0.0);
            }
            FrameDestroy(game);
            BenchFramePass();
            UiPregameChildProcsSet(previous);
            GcAccountLogout();
            PrefResetForTest();
            CpsShutdown();
            CpsDataClear();
            ModelDestroy();
        }
    }
    return result;
}
