// The download-status light and the clock.
#include "vx/ui/uidnstat.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grperf.h"
#include "engine/text/text.h"
#include "vx/const/consttime.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uitip.h"

#include <math.h>

namespace {

constexpr uint32_t LIGHT_SLOW_MS = 250;
constexpr uint32_t LIGHT_BAD_MS = 750;
constexpr Coord2u  LIGHT_ART_DIMS = {64, 16};
constexpr float    ICON_SIDE = 16;
constexpr Coord2u  ICON_ART_DIMS = {16, 16};
constexpr uint32_t ICON_STYLE = 0x100;
constexpr uint32_t TIMER_SECOND = 0;

enum : TextId {
    TEXT_JOIN = 2,
    TEXT_CODED = 8,
    TEXT_KB_LEFT = 47336,
    TEXT_MB_LEFT = 47337,
    TEXT_SERVER = 47338,
    TEXT_LATENCY = 47339,
    TEXT_FRAME_RATE = 47357,
};

constexpr uint32_t CLOCK_TEXT_STYLE = 0xA4000;
constexpr int32_t  CLOCK_TEXT_FONT = 11;
constexpr uint32_t CLOCK_LOCAL = 1;
constexpr uint32_t CLOCK_SERVER = 2;

// Both flags are shared by the whole file, not kept per DnStat. s_tracking is true from
// downloadTrackBegin until TrackEnd.
bool s_enabled = true;
bool s_tracking = false;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Ends a tracking that DnStat::OnTiming began. Without one it does nothing, so the switch, the
// hiding icon and OnDestroy can each call it without keeping count.
void TrackEnd() {
    if (!s_tracking)
        return;
    s_tracking = false;
    Links().downloadTrackEnd();
}

// The download icon: its art over the frame.
class Icon : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            UiArtAdd(frameId, paint->client, UI_DNSTAT_ICON_ART, ICON_ART_DIMS, UI_ART_TEX_OP, 0, 0, nullptr);
    }
};

// Two clocks drive this control. Timing messages run the icon and the download tracking in
// OnTiming; the one-second timer runs Tip, which rebuilds the tip and also picks the light.
// OnPaint only draws the light that Tip last stored.
class DnStat : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnPaint(const void* payload) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnTimer(const FrameMsgTimer* timer) override;
    void OnTiming(const void* payload) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload;
        if (msgId != UI_DNSTAT_MSG_QUERY_LIGHT)
            return 0;
        *answered = true;
        if (reply)
            *(uint32_t*)reply = m_light;
        return 1;
    }

private:
    uint32_t m_light = UI_DNSTAT_LIGHT_NONE;
    void Tip();

    uint32_t m_remaining = 0;
    bool     m_iconShown = false;
    // Seconds since a download began or its remaining amount changed. Infinity means no activity
    // yet, and adding elapsed time keeps it there, so the linger test fails until something
    // happens.
    float    m_sinceActivity = INFINITY;
};

void DnStat::OnCreate(const FrameMsgCreate* create) {
    (void)create;
    FrameSetMouseFlags(frameId, FRAME_MOUSE_HOVER, FRAME_MOUSE_WHEEL | FRAME_MOUSE_DROP);
    // Read before Tip, which prints it, and before OnTiming, which would otherwise count the
    // amount already waiting as a change.
    m_remaining = Links().downloadGetRemaining();
    FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
    // The icon starts hidden to match m_iconShown, since OnTiming calls FrameShow only when the
    // wanted state differs from it. Its mouse flags are all cleared so that hovering reaches the
    // light, which holds the tip.
    if (const FrameId icon = FrameCreate(frameId, ICON_STYLE | FRAME_STYLE_HIDDEN, UI_DNSTAT_CHILD_ICON,
                                         UiCtlInstanceProc<Icon>, 0, nullptr))
        FrameSetMouseFlags(icon, 0, ~0u);
    FrameSetTimer(frameId, TIMER_SECOND, 1);
    Tip();
}

void DnStat::OnDestroy() {
    // The tracking belongs to the icon; a light that goes ends it.
    if (m_iconShown)
        TrackEnd();
}

void DnStat::OnPaint(const void* payload) {
    const FramePaintParam* paint = (const FramePaintParam*)payload;
    if (!paint || !(paint->layerFlags & 1) || m_light >= UI_DNSTAT_LIGHT_NONE)
        return;
    // The lights lie side by side in the art, so light 2 is cut from x = 32. UI_DNSTAT_LIGHT_NONE
    // has already returned and draws nothing.
    UiArtAddRegion(frameId, paint->client, UI_DNSTAT_LIGHT_ART, LIGHT_ART_DIMS, Vec2{16.0f * m_light, 0},
                   Vec2{ICON_SIDE, ICON_SIDE}, UI_ART_TEX_OP, 0, 0, nullptr);
}

void DnStat::OnLayout(const FrameMsgLayout* layout) {
    (void)layout;
    if (const FrameId icon = FrameGetChild(frameId, UI_DNSTAT_CHILD_ICON))
        FrameSetRect(icon, Vec2{0, 0}, Vec2{ICON_SIDE, ICON_SIDE});
}

void DnStat::OnMeasure(const FrameMsgMeasure* measure) {
    if (measure && measure->result)
        *measure->result = Vec2{ICON_SIDE, ICON_SIDE};
}

void DnStat::OnTimer(const FrameMsgTimer* timer) {
    if (!timer || timer->code != TIMER_SECOND)
        return;
    // The timer is set anew at each firing; without this the regular updates of tip and light
    // would stop after the first.
    FrameSetTimer(frameId, TIMER_SECOND, 1);
    Tip();
}

void DnStat::OnTiming(const void* payload) {
    const float elapsed = payload ? ((const float*)payload)[0] : 0;
    // A missing, negative or non-finite step is dropped: a NaN would stay in the sum until the
    // next activity and fail the linger comparison.
    if (isfinite(elapsed) && elapsed > 0)
        m_sinceActivity += elapsed;
    bool changed = false, busy = false;
    if (s_enabled) {
        busy = Links().downloadIsBusy();
        if (!s_tracking && busy) {
            m_sinceActivity = 0;
            s_tracking = true;
            Links().downloadTrackBegin(false, false);
        }
        if (s_tracking) {
            const uint32_t remaining = Links().downloadGetRemaining();
            // Compared before m_remaining is overwritten. Any difference counts as activity, a
            // rise as well as a fall.
            changed = remaining != m_remaining;
            if (changed) {
                m_remaining = remaining;
                m_sinceActivity = 0;
            }
        }
    }
    // The icon stays while the download is busy and lingers after the last change: at 2.9 s it
    // still shows, at 3.1 s an idle download hides it. Hiding also ends the tracking, and a later
    // busy download begins a new one.
    const bool show =
        s_enabled && s_tracking && (changed || m_sinceActivity <= UI_DNSTAT_ICON_LINGER || busy);
    if (show != m_iconShown) {
        m_iconShown = show;
        FrameShow(FrameGetChild(frameId, UI_DNSTAT_CHILD_ICON), show);
        if (!show)
            TrackEnd();
    }
    if (changed)
        Tip();
}

// The tip's lines, a blank line between them.
void Join(TArray<wchar_t>* tip, const wchar_t* piece) {
    // A count of 1 or less is taken as empty, as at the end of Tip, so the first piece gets no
    // separator before it.
    if (tip->Count() > 1) {
        TextAppendToBuffer(tip, TEXT_JOIN);
        TextAppendToBuffer(tip, TEXT_JOIN);
    }
    TextAppendCodedToBuffer(tip, piece);
}

void DnStat::Tip() {
    TArray<wchar_t> tip;
    Join(&tip, TextEncodeParams(TEXT_FRAME_RATE, TEXT_PARAM_NUM1, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SPAN),
                                0));
    uint32_t last = 0, average = 0;
    GcGetPing(&last, &average);
    if (last || average)
        Join(&tip, TextEncodeParams(TEXT_LATENCY, TEXT_PARAM_NUM1, last, TEXT_PARAM_NUM1 + 1, average, 0));
    const uint32_t light = UiDnStatLightFor(last, average);
    // OnPaint draws on layer 1, so that layer is cleared for a repaint, and only when the light
    // differs.
    if (light != m_light) {
        m_light = light;
        FrameClearContentLayers(frameId, 1);
    }
    NetAddress server = {};
    Links().missionGetServer(&server);
    wchar_t address[32] = {};
    if (server.port && AddrToString(&server, address, 32, 0))
        Join(&tip, TextEncodeParams(TEXT_SERVER, TEXT_PARAM_STR1, address, 0));
    // The amount is itself coded text, so it goes in as a coded parameter, not as a string like
    // the address.
    if (m_remaining)
        Join(&tip, TextEncodeParams(TEXT_CODED, TEXT_PARAM_CODED1, UiDnStatRemainingText(m_remaining), 0));
    if (tip.Count() <= 1)
        FrameClearTip(frameId);
    else
        UiTipSetText(frameId, 0, tip.Ptr());
}

class StClock : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        if (const FrameId text = FrameCreate(frameId, CLOCK_TEXT_STYLE, UI_STCLOCK_CHILD_TEXT, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(text, CLOCK_TEXT_FONT);
        FrameSetMouseFlags(frameId, 0, ~0u);
        FrameMsgSubscribe(frameId, PREF_MSG_VALUE);
        FrameSetTimer(frameId, TIMER_SECOND, 1);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        (void)layout;
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        if (const FrameId text = FrameGetChild(frameId, UI_STCLOCK_CHILD_TEXT))
            FrameSetRect(text, Vec2{0, 0}, size);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, measure->height};
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_SECOND)
            return;
        FrameSetTimer(frameId, TIMER_SECOND, 1);
        const FrameId text = FrameGetChild(frameId, UI_STCLOCK_CHILD_TEXT);
        unsigned      flags = OsTimeGetLocaleFormat();
        // Zero stands for no time to show. Any mode but the two below leaves it so, and a server
        // time of 0 has the same effect: the text is hidden and not formatted.
        uint64_t      now = 0;
        switch (PrefGetValue(PREF_VALUE_CLOCK_MODE)) {
        case CLOCK_LOCAL: now = TimeGetFileTime(); break;
        case CLOCK_SERVER:
            now = MissionCliGetServerTime();
            flags |= CONST_TIME_NO_LOCAL;
            break;
        default: break;
        }
        FrameShow(text, now != 0);
        if (now)
            CtlTextSetCodedText(text, ConstTimeFormatClock(now, flags));
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        const PrefMsg* msg = (const PrefMsg*)payload;
        if (msgId == PREF_MSG_VALUE && msg && msg->pref == PREF_VALUE_CLOCK_MODE) {
            // The clock follows the preference at once, not at the next second.
            FrameKillTimer(frameId, TIMER_SECOND);
            // The delay of 0 applies once, as OnTimer then sets the one-second timer again.
            FrameSetTimer(frameId, TIMER_SECOND, 0);
        }
        return 0;
    }
};

}  // namespace

int32_t UiDnStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DnStat>(hdr, payload, reply);
}

int32_t UiStClockProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StClock>(hdr, payload, reply);
}

// Switching on starts nothing by itself; the next OnTiming begins tracking if a download is busy.
// Switching off ends the tracking here, while the icon is hidden by the next OnTiming.
void UiDownloadIndicatorEnable(bool enable) {
    s_enabled = enable;
    if (!enable)
        TrackEnd();
}

// The average only decides whether there is a sample at all: last 0 with average 80 gives light 0,
// not none.
uint32_t UiDnStatLightFor(uint32_t last, uint32_t average) {
    if (!last && !average)
        return UI_DNSTAT_LIGHT_NONE;
    return last < LIGHT_SLOW_MS ? 0 : last < LIGHT_BAD_MS ? 1 : 2;
}

// The divisions truncate, so 1,023,999 bytes give 999 KB and fewer than 1024 give 0 KB. An MB here
// is 1000 KB of 1024 bytes: 2,600,000 bytes give 2 whole and 25 % 10 = 5 tenths, so 2.5.
const wchar_t* UiDnStatRemainingText(uint32_t bytes) {
    if (bytes < 1024000)
        return TextEncodeParams(TEXT_KB_LEFT, TEXT_PARAM_NUM1, bytes / 1024, 0);
    return TextEncodeParams(TEXT_MB_LEFT, TEXT_PARAM_NUM1, bytes / 1024000, TEXT_PARAM_NUM1 + 1, (bytes / 102400) % 10,
                            0);
}

