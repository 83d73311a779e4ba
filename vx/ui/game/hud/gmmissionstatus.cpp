// The mission status window and its notice panels.  The window follows the
// party, mission and tournament messages and arranges the panels; a panel
// runs its own clock on a quarter-second timer.
#include "vx/ui/game/hud/gmmissionstatus.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/consttime.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/ui/game/score/score.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// Shows notices above a score box and keeps them in step with party, mission and tournament
// messages. MissionStatus turns a message into a GmStatusPanelSetup record, makes a Panel child
// and sends it the record; Panel::Configure then builds skin, clock, text and buttons. From there
// the panel runs alone: its timer drives Update, and its buttons answer by broadcast or by a party
// request. The window has no fields of its own: it looks its children up by code, so ScoreBox has
// to run after a notice comes or goes.
constexpr uint32_t PANEL_STYLE = 0x300;
constexpr uint32_t SCORE_STYLE = 0x300;
constexpr uint32_t BUTTON_STYLE = 0x20300;
constexpr uint32_t CLOCK_STYLE = 0x80300;
constexpr uint32_t TEXT_STYLE = 0x4300;
constexpr int32_t  FONT_STYLE = 8;
constexpr uint32_t TINT = 0x40FF0000;
constexpr uint32_t TIMER_CLOCK = 0;
constexpr float    CLOCK_PERIOD = 0.25f;
constexpr float    PANEL_GAP = 4, TEXT_WIDTH = 300, BUTTON_WIDTH = 100;
constexpr float    NOTICE_GAP = 10, SIDE_GAP = 5;
constexpr uint32_t MAP_TYPE_NO_START = 4;
constexpr TextId   TEXT_CHOOSE = 1210, TEXT_START = 24, TEXT_TOURNAMENT = 63139;
constexpr TextId   TEXT_LEADER = 59834, TEXT_NO_NAME = 3;

// These codes share the panel's child ids with the clock (3) and the text (4), so a new button
// needs a number outside 0 to 4.
constexpr int32_t BUTTON_CHOOSE = 0, BUTTON_START = 1, BUTTON_TOURNAMENT = 2;

// The plain skin: the tip's insets without its border.
class PlainSkin : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {7, 9, 7, 9}); }
};
int32_t PlainSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PlainSkin>(hdr, payload, reply);
}

// The answer goes into a local that starts at 0, so the result is false when nobody answers.
// Buttons uses it at creation; later changes arrive as UI_MSG_AUTO_TOURN_SHOWN.
bool AutoTournamentShown() {
    uint32_t shown = 0;
    FrameMsgBroadcast(UI_MSG_AUTO_TOURN_QUERY_SHOWN, nullptr, &shown);
    return shown != 0;
}

// ---- The panel ------------------------------------------------------------------

class Panel : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        UiMsgSubscribe<UI_MSG_AUTO_TOURN_SHOWN>(frameId);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnNotify(const FrameMsgNotify* n) override;
    // The clock moves by the elapsed time the timer reports, not by the nominal quarter second, so
    // a late tick does not slow it.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == TIMER_CLOCK)
            Update(false, timer->elapsed);
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* m) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgValue* shown = UiMsgPayload<UI_MSG_AUTO_TOURN_SHOWN>(msgId, payload))
            if (const FrameId button = FrameGetChild(frameId, BUTTON_TOURNAMENT))
                FrameEnable(button, shown->value == 0);
        return 0;
    }

private:
    void Configure(const GmStatusPanelSetup& setup);
    void Buttons();
    void Update(bool force, float dt);
    // The children top to bottom with the width each is measured in.
    template <class F> void EachInOrder(F f) {
        // OnMeasure and OnLayout both walk this list, which keeps the measured height and the
        // placed children in agreement. A child that does not exist is skipped and leaves no gap.
        // The order is not that of the codes: the tournament button (2) stands above buttons 0 and
        // 1.
        const struct {
            int32_t code;
            float   width;  // 0: the panel's
        } order[] = {{GM_STATUS_PANEL_CHILD_TEXT, TEXT_WIDTH}, {GM_STATUS_PANEL_CHILD_CLOCK, 0},
                     {BUTTON_TOURNAMENT, BUTTON_WIDTH}, {BUTTON_CHOOSE, BUTTON_WIDTH}, {BUTTON_START, BUTTON_WIDTH}};
        for (const auto& o : order)
            if (const FrameId child = FrameGetChild(frameId, o.code))
                f(child, o.code, o.width);
    }

    // Starts as the record's flags, but Update sets and clears GM_STATUS_FLAG_FLASH in it during a
    // countdown, so GM_STATUS_PANEL_MSG_GET_FLAGS answers the current state.
    uint32_t m_flags = 0;
    uint32_t m_value = 0;
    uint32_t m_timerType = GM_STATUS_TIMER_NONE;
    // Seconds with their fraction: the time left for a countdown, the time passed for a count-up,
    // the client's reading for the mission clock. Update rounds for display alone, so
    // quarter-second steps are not lost.
    double   m_time = 0;
    // Lets the skin be added once: a second record changes text, clock and buttons but leaves the
    // first skin and tint.
    bool     m_skinned = false;
};

// A null setup payload is reported and changes nothing in the panel, yet the message still counts
// as answered. Other ids leave *answered as it was.
int32_t Panel::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    if (msgId == GM_STATUS_PANEL_MSG_GET_FLAGS) {
        *answered = true;
        if (reply)
            *(uint32_t*)reply = m_flags;
        return 0;
    }
    if (msgId != GM_STATUS_PANEL_MSG_SETUP)
        return 0;
    *answered = true;
    if (ALWAYS_TEXT(payload, "msg"))
        Configure(*(const GmStatusPanelSetup*)payload);
    FrameInvalidateSize(frameId);
    return 0;
}

// Brings the panel in line with a record, reusing clock and text children that exist and
// destroying those no longer wanted. Buttons comes last because Update may first switch the flash
// flag: a countdown of 20 seconds with GM_STATUS_FLAG_CHOOSE gets the flag there, and the button
// is then made flashing.
void Panel::Configure(const GmStatusPanelSetup& setup) {
    ALWAYS_TEXT(setup.clockSeconds == 0 || setup.timerType != GM_STATUS_TIMER_NONE,
                "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
    m_flags = setup.flags;
    m_value = setup.value;
    if (!m_skinned) {
        m_skinned = true;
        if (m_flags & GM_STATUS_FLAG_FRAMED) {
            FrameAddClass(frameId, UiCtlTipProc, 0);
            if (m_flags & GM_STATUS_FLAG_TINT)
                UiCtlTipSetColor(frameId, TINT);
        } else {
            FrameAddClass(frameId, PlainSkinProc, 0);
        }
    }
    FrameInvalidateLayout(frameId);
    // The old timer must stop here, since a record without a clock never reaches the Update that
    // would arm it again.
    FrameKillTimer(frameId, TIMER_CLOCK);

    m_timerType = setup.timerType <= GM_STATUS_TIMER_MISSION ? setup.timerType : GM_STATUS_TIMER_NONE;
    if (m_timerType == GM_STATUS_TIMER_NONE) {
        if (const FrameId clock = FrameGetChild(frameId, GM_STATUS_PANEL_CHILD_CLOCK))
            FrameDestroy(clock);
    } else {
        m_time = 0;
        if (m_timerType == GM_STATUS_TIMER_COUNTDOWN) {
            ALWAYS_TEXT(setup.clockSeconds > 0, "m_timeSec > 0");
            m_time = setup.clockSeconds;
        }
        if (!FrameGetChild(frameId, GM_STATUS_PANEL_CHILD_CLOCK))
            if (const FrameId clock = FrameCreate(frameId, CLOCK_STYLE, GM_STATUS_PANEL_CHILD_CLOCK, CtlTextProc, 0,
                                                  nullptr))
                FrameSetTextStyle(clock, FONT_STYLE);
        // Forced, because the rounded second may not have changed while the clock child still
        // needs its text. With dt 0 a countdown of 90 first shows its full 90 seconds. This call
        // also arms the timer.
        Update(true, 0);
    }

    FrameId text = FrameGetChild(frameId, GM_STATUS_PANEL_CHILD_TEXT);
    if (setup.codedText && *setup.codedText) {
        if (!text && (text = FrameCreate(frameId, TEXT_STYLE, GM_STATUS_PANEL_CHILD_TEXT, CtlTextProc, 0, nullptr)))
            FrameSetTextStyle(text, FONT_STYLE);
        if (text)
            CtlTextSetCodedText(text, setup.codedText);
    } else if (text) {
        FrameDestroy(text);
    }
    Buttons();
}

void Panel::Buttons() {
    for (int32_t code : {BUTTON_CHOOSE, BUTTON_START, BUTTON_TOURNAMENT})
        if (const FrameId button = FrameGetChild(frameId, code))
            FrameDestroy(button);
    if (m_flags & GM_STATUS_FLAG_TOURNAMENT)
        if (const FrameId button = FrameCreate(frameId, BUTTON_STYLE, BUTTON_TOURNAMENT, UiCtlBtnProc,
                                               (uintptr_t)TextEncode(TEXT_TOURNAMENT), nullptr))
            FrameEnable(button, !AutoTournamentShown());
    if (m_flags & GM_STATUS_FLAG_CHOOSE) {
        const FrameId button =
            FrameCreate(frameId, BUTTON_STYLE, BUTTON_CHOOSE, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_CHOOSE), nullptr);
        // A button gets its flashing only when it is made, which is why Update calls Buttons when
        // the flag changes.
        if (button && (m_flags & GM_STATUS_FLAG_FLASH))
            CtlBtnSetFlash(button, &GM_STATUS_FLASH_SECONDS);
    }
    if (m_flags & GM_STATUS_FLAG_START)
        FrameCreate(frameId, BUTTON_STYLE, BUTTON_START, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_START), nullptr);
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

// The clock shows whole seconds; it is rewritten only when they change.
// Button 0 of a countdown flashes from the displayed 0:30 on.
void Panel::Update(bool force, float dt) {
    // The first test is written so that NaN fails it as well as a negative value; the second
    // catches infinity. A countdown or count-up then stands still for this step.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    const double before = m_time;
    switch (m_timerType) {
    // Stops at 0 instead of going negative. The panel does not remove itself at 0; it stays until
    // the window replaces or removes it.
    case GM_STATUS_TIMER_COUNTDOWN: m_time = m_time > dt ? m_time - dt : 0; break;
    case GM_STATUS_TIMER_COUNTUP: m_time += dt; break;
    case GM_STATUS_TIMER_MISSION: {
        uint32_t ms = 0;
        MissionCliClockGet(&ms);
        m_time = ms / 1000.0;
        break;
    }
    default: break;
    }
    // Rounds to the nearest second. A countdown from 10 goes 9.75, 9.5, 9.25 in quarter steps; the
    // first two still round to 10, so the text is rewritten at the third, with 9.
    const double seconds = floor(m_time + 0.5);
    if (force || seconds != floor(before + 0.5)) {
        // The limit is compared with the rounded value: 30.5 left shows 31 and does not flash,
        // 30.25 shows 30 and does. Buttons runs only when the flag flips, so the buttons are not
        // rebuilt every second.
        if (m_timerType == GM_STATUS_TIMER_COUNTDOWN && (m_flags & GM_STATUS_FLAG_CHOOSE)) {
            const uint32_t flags =
                seconds > GM_STATUS_FLASH_FROM ? m_flags & ~GM_STATUS_FLAG_FLASH : m_flags | GM_STATUS_FLAG_FLASH;
            if (flags != m_flags) {
                m_flags = flags;
                Buttons();
            }
        }
        // The clamp comes before the cast because converting a double beyond the range of uint32_t
        // is undefined.
        if (const FrameId clock = FrameGetChild(frameId, GM_STATUS_PANEL_CHILD_CLOCK))
            CtlTextSetCodedText(clock, ConstTimeFormatDuration(seconds < UINT32_MAX ? (uint32_t)seconds : UINT32_MAX));
    }
    FrameSetTimer(frameId, TIMER_CLOCK, CLOCK_PERIOD);
}

void Panel::OnNotify(const FrameMsgNotify* n) {
    if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->controlId) {
    case BUTTON_CHOOSE: UiMsgBroadcast<UI_MSG_MISSION_CHOSEN>({m_value}); break;
    case BUTTON_START:
        // Disabled before the request is sent, so a second click on the same button does not send
        // it again.
        FrameEnable(n->frameId, 0);
        LinksGet<GmHudLinks>().partyRequestStart();
        break;
    case BUTTON_TOURNAMENT: UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOW>({m_value}); break;
    default: break;
    }
}

// Width is the widest child, height the sum with a gap between neighbours. A text 40 high, a clock
// of 16 and one button of 24 give 40 + 4 + 16 + 4 + 24 = 88.
void Panel::OnMeasure(const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    Vec2 total = {0, 0};
    bool first = true;
    EachInOrder([&](FrameId child, int32_t, float width) {
        Vec2 size = FrameMeasure(child, {width ? width : m->width, 0});
        if (width == BUTTON_WIDTH)
            size.x = BUTTON_WIDTH;
        total.x = fmaxf(total.x, size.x);
        total.y += size.y + (first ? 0 : PANEL_GAP);
        first = false;
    });
    *m->result = total;
}

void Panel::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width;
    // y grows upwards, so the walk starts at the panel's height and goes down. With the 88 of the
    // example in OnMeasure, the text lands at 48, the clock at 28 and the button at 0.
    float top = layout->height;
    EachInOrder([&](FrameId child, int32_t, float width) {
        Vec2 size = FrameMeasure(child, {width ? fminf(width, w) : w, 0});
        if (width == BUTTON_WIDTH)
            size.x = BUTTON_WIDTH;
        FrameSetRect(child, {(w - size.x) / 2, top - size.y}, size);
        top -= size.y + PANEL_GAP;
    });
}

// ---- The window -----------------------------------------------------------------

class MissionStatus : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        if (const FrameId score = FrameCreate(frameId, SCORE_STYLE, GM_STATUS_CHILD_SCORE, ScoreBoxPanelProc, 0, nullptr))
            FrameSetMouseFlags(score, 0, ~0u);
        UiMsgSubscribe<UI_MSG_MISSION_CLOCK_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_MISSION_CLOCK_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_STATE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_TEXT_VALUE>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_STATE_ACTIVE>(frameId);
        UiMsgSubscribe<UI_MSG_TOURNAMENT_NOTICE>(frameId);
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* m) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_STATUS_MSG_LEADER)
            return 0;
        *answered = true;
        // The payload pointer itself carries the flag and must not be dereferenced.
        LeaderNotice((uint32_t)(uintptr_t)payload);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void Remove(int32_t code) {
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameDestroy(child);
        ScoreBox();
        FrameInvalidateSize(frameId);
    }
    // Callers pass nonzero seconds exactly when the timer is a countdown, which both checks in
    // Panel::Configure depend on. The framed flag is added here, so of the window's panels only
    // the game clock can be unframed.
    void SetNotice(int32_t code, const wchar_t* text, uint32_t seconds, uint32_t timerType, uint32_t flags,
                   uint32_t value) {
        if (const FrameId old = FrameGetChild(frameId, code))
            FrameDestroy(old);
        if (const FrameId panel = FrameCreate(frameId, PANEL_STYLE, code, GmMissionStatusPanelProc, 0, nullptr)) {
            const GmStatusPanelSetup setup = {seconds, 0, flags | GM_STATUS_FLAG_FRAMED, text, timerType, value};
            FrameSendMsg(panel, GM_STATUS_PANEL_MSG_SETUP, &setup, nullptr);
        }
        ScoreBox();
        FrameInvalidateSize(frameId);
    }
    // Reads the state from which children exist, so it must follow their creation or destruction.
    // The game clock does not hide the score box.
    void ScoreBox() {
        if (const FrameId score = FrameGetChild(frameId, GM_STATUS_CHILD_SCORE))
            FrameShow(score, !FrameGetChild(frameId, GM_STATUS_CHILD_REDIRECT) &&
                                 !FrameGetChild(frameId, GM_STATUS_CHILD_WAIT));
    }
    void LeaderNotice(uint32_t flag);
    void GameClock(const UiMsgMissionClock& clock);
    // The notices' sizes and the score box's, as the layout arranges them.
    bool SideBySide() const {
        // Visibility is not looked at, so hiding the score box does not by itself choose another
        // arrangement. Without a score box the size is 0 by 0 and the notices are stacked.
        const FrameId score = FrameGetChild(frameId, GM_STATUS_CHILD_SCORE);
        const Vec2 size = score ? FrameMeasureUnbounded(score) : Vec2{0, 0};
        return size.x > size.y;
    }
};

// The party's leader waits for the others: the first player's name, or
// text 3 when the party is empty or the leader has no name yet.
void MissionStatus::LeaderNotice(uint32_t flag) {
    // While this flag is set the notice is neither shown nor removed. It shares child 1 with the
    // redirect text, so whichever comes later replaces the other.
    if (PartyCliGetFlag7())
        return;
    if (!flag) {
        Remove(GM_STATUS_CHILD_REDIRECT);
        return;
    }
    const PartyPlayer* leader = PartyCliGetPlayer(0, 0);
    const wchar_t*     name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
    if (!name || !*name)
        name = TextEncode(TEXT_NO_NAME);
    SetNotice(GM_STATUS_CHILD_REDIRECT, TextEncodeParams(TEXT_LEADER, TEXT_PARAM_CODED1, name, 0), 0,
              GM_STATUS_TIMER_NONE, GM_STATUS_FLAG_FRAMED, 0);
}

void MissionStatus::GameClock(const UiMsgMissionClock& clock) {
    if (const FrameId old = FrameGetChild(frameId, GM_STATUS_CHILD_CLOCK))
        FrameDestroy(old);
    if (const FrameId panel = FrameCreate(frameId, PANEL_STYLE, GM_STATUS_CHILD_CLOCK, GmMissionStatusPanelProc, 0,
                                          nullptr)) {
        FrameInvalidateSize(frameId);
        uint32_t flags = clock.flag0 ? GM_STATUS_FLAG_FRAMED : 0;
        // All four conditions are judged when the clock message comes; a later change of the party
        // flags does not alter the button until the next such message.
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST && MissionCliGetMapType() != MAP_TYPE_NO_START &&
            (PartyCliGetClientFlags() & PARTY_FLAG_TEXT_VALUE) && PartyCliGetFlag7())
            flags |= GM_STATUS_FLAG_START;
        // clock.flag1 leaves a panel without a clock. The seconds stay 0, since the mission clock
        // does not take its start from the record.
        const GmStatusPanelSetup setup = {
            0, 0, flags, clock.codedText, clock.flag1 ? GM_STATUS_TIMER_NONE : GM_STATUS_TIMER_MISSION, 0};
        FrameSendMsg(panel, GM_STATUS_PANEL_MSG_SETUP, &setup, nullptr);
    }
    ScoreBox();
}

int32_t MissionStatus::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (msgId == UI_MSG_MISSION_CLOCK_REMOVED) {
        Remove(GM_STATUS_CHILD_CLOCK);
    } else if (const UiMsgMissionClock* clock = UiMsgPayload<UI_MSG_MISSION_CLOCK_CHANGED>(msgId, payload)) {
        GameClock(*clock);
    } else if (const UiMsgPartyFlag* state = UiMsgPayload<UI_MSG_PARTY_STATE_CHANGED>(msgId, payload)) {
        LeaderNotice(state->flag);
    } else if (const UiMsgPartyTextValue* redirect = UiMsgPayload<UI_MSG_PARTY_TEXT_VALUE>(msgId, payload)) {
        // {text, start flag, seconds}
        if (!redirect->text || !*redirect->text)
            Remove(GM_STATUS_CHILD_REDIRECT);
        else
            SetNotice(GM_STATUS_CHILD_REDIRECT, redirect->text, redirect->value[1],
                      redirect->value[1] ? GM_STATUS_TIMER_COUNTDOWN : GM_STATUS_TIMER_NONE,
                      GM_STATUS_FLAG_FRAMED | (redirect->value[0] ? GM_STATUS_FLAG_START : 0), 0);
    } else if (const UiMsgPartyState* active = UiMsgPayload<UI_MSG_PARTY_STATE_ACTIVE>(msgId, payload)) {
        // A nonzero state is ignored. State 0 drops the redirect text first; the leader notice may
        // then take its place in the same child.
        if (!active->state) {
            Remove(GM_STATUS_CHILD_REDIRECT);
            if (PartyCliGetFlag6())
                LeaderNotice(1);
        }
    } else if (const UiMsgTournamentNotice* notice = UiMsgPayload<UI_MSG_TOURNAMENT_NOTICE>(msgId, payload)) {
        if (!notice->text || !*notice->text) {
            Remove(GM_STATUS_CHILD_WAIT);
        } else {
            const uint32_t bits = notice->category;
            // Category 5 has bits 1 and 4 and gives a framed, tinted panel with the choose and
            // tournament buttons; bit 2 would add the start button.
            const uint32_t flags = GM_STATUS_FLAG_FRAMED | (bits & 2 ? GM_STATUS_FLAG_START : 0) |
                                   (bits & 4 ? GM_STATUS_FLAG_TOURNAMENT : 0) |
                                   (bits & 1 ? GM_STATUS_FLAG_TINT | GM_STATUS_FLAG_CHOOSE : 0);
            SetNotice(GM_STATUS_CHILD_WAIT, notice->text, notice->secondsLeft,
                      notice->secondsLeft ? GM_STATUS_TIMER_COUNTDOWN : GM_STATUS_TIMER_NONE, flags,
                      notice->tournamentId);
        }
    }
    return 0;
}

// Square or tall score box: the notices 1, 3, 2 stacked from the top, 10
// apart; wide: side by side at the top, 5 either side of the centre.  The
// score box is centred below them.
void MissionStatus::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width, h = layout->height;
    const FrameId redirect = FrameGetChild(frameId, GM_STATUS_CHILD_REDIRECT);
    const FrameId clock = FrameGetChild(frameId, GM_STATUS_CHILD_CLOCK);
    const FrameId wait = FrameGetChild(frameId, GM_STATUS_CHILD_WAIT);
    float used = 0;
    if (!SideBySide()) {
        // In a window 400 high, notices of 50 and 30 take top from 400 to 340 and then to 300. The
        // 100 used includes a gap after the last notice, which separates it from the score box.
        float top = h;
        for (FrameId notice : {redirect, clock, wait}) {
            if (!notice)
                continue;
            const Vec2 size = FrameMeasure(notice, {w, 0});
            FrameSetRect(notice, {(w - size.x) / 2, top - size.y}, size);
            top -= size.y + NOTICE_GAP;
        }
        used = h - top;
    } else {
        const unsigned count = (redirect != 0) + (clock != 0) + (wait != 0);
        float tallest = 0;
        for (FrameId notice : {redirect, clock, wait}) {
            if (!notice)
                continue;
            const Vec2 size = FrameMeasure(notice, {w / 2, 0});
            float x = (w - size.x) / 2;
            // A single notice stays centred. Of two, the redirect goes left and the clock right,
            // and the wait notice takes the side that is free: in a width of 600, a redirect 120
            // wide starts at 300 - 5 - 120 = 175 and its neighbour at 305.
            if (count > 1) {
                if (notice == redirect)
                    x = w / 2 - SIDE_GAP - size.x;
                else if (notice == clock)
                    x = w / 2 + SIDE_GAP;
                else
                    x = redirect ? w / 2 + SIDE_GAP : w / 2 - SIDE_GAP - size.x;
            }
            FrameSetRect(notice, {x, h - size.y}, size);
            tallest = fmaxf(tallest, size.y);
        }
        used = count ? tallest + NOTICE_GAP : 0;
    }
    if (const FrameId score = FrameGetChild(frameId, GM_STATUS_CHILD_SCORE)) {
        const Vec2 size = FrameMeasure(score, {w, h});
        FrameSetRect(score, {(w - size.x) / 2, h - used - size.y}, size);
    }
}

// Follows the arrangement of OnLayout, so a change to one needs the same change in the other. Side
// by side, the widths add up with 10 between them, which is SIDE_GAP on both sides of the centre.
// The answer is never smaller than the size offered.
void MissionStatus::OnMeasure(const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    const bool side = SideBySide();
    Vec2 total = {0, 0};
    unsigned count = 0;
    for (int32_t code : {GM_STATUS_CHILD_REDIRECT, GM_STATUS_CHILD_CLOCK, GM_STATUS_CHILD_WAIT}) {
        const FrameId notice = FrameGetChild(frameId, code);
        if (!notice)
            continue;
        const Vec2 size = FrameMeasure(notice, {side ? m->width / 2 : m->width, 0});
        if (side) {
            total.x += size.x + (count ? NOTICE_GAP : 0);
            total.y = fmaxf(total.y, size.y);
        } else {
            total.x = fmaxf(total.x, size.x);
            total.y += size.y + (count ? NOTICE_GAP : 0);
        }
        ++count;
    }
    const FrameId score = FrameGetChild(frameId, GM_STATUS_CHILD_SCORE);
    // A hidden score box takes no room here, although OnLayout still places it.
    if (score && FrameIsShown(score)) {
        const Vec2 size = FrameMeasure(score, {m->width, m->height});
        total.x = fmaxf(total.x, size.x);
        total.y += size.y + NOTICE_GAP;
    }
    *m->result = {fmaxf(total.x, m->width), fmaxf(total.y, m->height)};
}

}  // namespace

int32_t GmMissionStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MissionStatus>(hdr, payload, reply);
}
int32_t GmMissionStatusPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Panel>(hdr, payload, reply);
}
