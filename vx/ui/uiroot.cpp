/*
 * Sets up the top frame of the interface and runs what must work outside the game view: caption
 * buttons, hot keys, chat lines for the log, timed notices and the per-frame pump. OnCreate
 * accepts a single root; a refused one keeps m_active false, and its handlers return at once.
 * OnTick pumps downloads, text, the connection queue and sound until OnUiMsg hears that the game
 * view has taken over, and a log-out subscribes the tick again. The graph handles and the two
 * display switches are file-wide, so OnDestroy has to reset them for the next root.
 */
#include "vx/ui/uiroot.h"

#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grperf.h"
#include "engine/text/text.h"
#include "net/msg/msgconn.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/consttime.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uirootcmd.h"

#include <math.h>

namespace {

// The server's flush period of the game connection's queue, unless it sets one.
constexpr uint32_t ROOT_MSG_QUEUE_FLUSH_MS = 16;

// Frame keys the root listens to, and the modifier words they need.
constexpr uint32_t ROOT_KEY_GRAPHS = 41;          // with shift
constexpr uint32_t ROOT_KEY_HIDE_INTERFACE = 72;  // with control and shift
constexpr uint32_t ROOT_KEY_SCREENSHOT = 174;
constexpr uint32_t ROOT_KEY_ALT_LANGUAGE = 187;
// The first two words are compared whole. Shift is 4 and control with shift 6, so the graphs key
// pressed with control held as well gives 6 and is ignored.
constexpr uint32_t ROOT_MODS_GRAPHS = 4;
constexpr uint32_t ROOT_MODS_HIDE_INTERFACE = 6;
// Tested as a bit, not compared whole: shift counts here whatever else is held.
constexpr uint32_t ROOT_MODS_BARE_SHOT = 4;  // a shot without the interface

// Child codes.
constexpr int32_t ROOT_CHILD_BTN_EXIT = 3;
constexpr int32_t ROOT_CHILD_BTN_RESTORE = 4;
constexpr int32_t ROOT_CHILD_BTN_MIN = 5;
constexpr int32_t ROOT_CHILD_RATING = 6;

// Timers: the rating notice and the play-time notice.
constexpr uint32_t ROOT_TIMER_RATING = 0;
constexpr uint32_t ROOT_TIMER_PLAY_TIME = 1;
constexpr float ROOT_PLAY_TIME_CHECK_SECONDS = 300;
constexpr float ROOT_RATING_SECONDS = 3600;
constexpr uint32_t ROOT_PLAY_TIME_NOTICE_MINUTES = 60;
constexpr uint32_t ROOT_PLAY_TIME_LONG_MINUTES = 120;
constexpr uint32_t ROOT_TEXT_PLAY_TIME = 31476;
constexpr uint32_t ROOT_TEXT_PLAY_TIME_LONG = 31477;
constexpr uint32_t ROOT_COMM_NOTICES = 2;

// The rating notice: shown in home territory 1 while its flag preference is set.
constexpr int ROOT_RATING_TERRITORY = 1;
constexpr unsigned ROOT_PREF_FLAG_RATING_NOTICE = 18;
constexpr uint32_t ROOT_RATING_ART = 106033;
constexpr Coord2u ROOT_RATING_ART_DIMS = {512, 256};
constexpr float ROOT_RATING_SHOW_SECONDS = 3.5f;
constexpr float ROOT_FADE_SECONDS = 0.25f;
constexpr uint32_t ROOT_FADE_IN = 4, ROOT_FADE_OUT_AND_DESTROY = 1;

// Chat lines: the speaker-and-text frame, the observers' one, and the
// name-and-tag text.
constexpr uint32_t ROOT_TEXT_CHAT_LINE = 1643;
constexpr uint32_t ROOT_TEXT_CHAT_LINE_OBSERVER = 1644;
constexpr uint32_t ROOT_TEXT_NAME_TAG = 2067;
constexpr uint32_t ROOT_COMM_MATCH = 11;

// The message boxes' icons: 3 of 64 x 64 from one 256 x 64 art.
constexpr uint32_t ROOT_BOX_ICONS_ART = 144535;
constexpr uint32_t ROOT_BOX_ICONS = 3;
constexpr uint32_t IMAGE_LIST_TEX_OP = 7, IMAGE_LIST_FLAGS = 18;

// The application's name, and the archive file that marks a full install.
const char ROOT_APP_NAME[] = "Vexholm";
constexpr uint32_t ROOT_APP_MARK_FILE = 4;

// The system cursors' art and hot spots, by cursor index.
struct RootCursor {
    uint32_t art;
    int32_t  x, y;
};
// The position in the table is the cursor index given to FrameSetSysCursorArt, so inserting or
// moving an entry changes which cursor gets which picture.
const RootCursor s_cursors[] = {
    {8957, 0, 0}, {134682, 8, 0}, {134688, 16, 16}, {134690, 16, 16}, {134692, 16, 16}, {134694, 16, 16},
};

// The window's caption buttons: placed by the root's form.
struct RootChild {
    int32_t        code;
    const wchar_t* name;
    FrameProc      proc;
    uint32_t       style;
};
// OnCreate makes these children and OnLayout shows or hides the whole table together, so a button
// that should stay visible in a bordered window does not belong here.
const RootChild s_children[] = {
    {ROOT_CHILD_BTN_EXIT, L"BtnExit", UiCaptionButtonProc, UI_BTN_STYLE_ART},
    {ROOT_CHILD_BTN_RESTORE, L"BtnRestore", UiCaptionButtonProc, UI_BTN_STYLE_ART | UI_CAPTION_STYLE_RESTORE},
    {ROOT_CHILD_BTN_MIN, L"BtnMin", UiCaptionButtonProc, UI_BTN_STYLE_ART | UI_CAPTION_STYLE_MINIMIZE},
};

// The debug graphs, made together the first time they are switched on.
struct RootGraph {
    const wchar_t* title;
    // Two series, no more: GraphCreate passes the fixed count 2, and OnGraphTimer adds its samples
    // as pairs in this order.
    const wchar_t* series[2];
    uint32_t       colors[2];
    float          scaleMax;
};
const RootGraph s_graphTraffic = {L"Network Traffic", {L"Bytes in", L"Bytes out"}, {0xFFCDCD00, 0xFF00CDCD}, 2000};
const RootGraph s_graphPing = {L"Ping (ms)", {L"Current", L"Average"}, {0xFF00CDCD, 0xFFFFFF00}, 1000};
const RootGraph s_graphServer = {L"Srv Context Cpu", {L"Last CPU", L"Last Tick Rate"}, {0xFFCDCD00, 0xFF00C8E1},
                                 100};
constexpr uint32_t ROOT_ACCOUNT_TYPE_SERVER_GRAPH = 1;

// Roots alive: one at most.  A second one stays an empty frame.
unsigned s_count;
// These outlive the root frame, which is why OnDestroy clears them.
bool s_debugGraphs;
bool s_interfaceHidden;
// Null while a graph does not exist. s_traffic also stands for the whole set: OnGraphTimer and
// OnKeyDown look at it alone to tell whether the graphs were made.
HGrPerfGraph s_traffic, s_ping, s_server;

HGrPerfGraph GraphCreate(const RootGraph& g) {
    const float range[2] = {0, g.scaleMax};
    return GrPerfGraphCreate(g.title, 2, g.series, g.colors, range, 0, nullptr);
}

// Takes the handle's address to leave it null, so a graph that was never made, or is closed
// already, is passed over.
void GraphClose(HGrPerfGraph* graph) {
    if (*graph)
        HandleClose(*graph);
    *graph = nullptr;
}

// Every second while the graphs exist; a graph that could not be made is skipped.
void OnGraphTimer(const EVENT_INFO*, const void*) {
    if (!s_traffic)
        return;
    // The order follows the series of s_graphTraffic: rate 0 is drawn as bytes in, rate 1 as bytes
    // out.
    const float traffic[2] = {(float)MsgPerfGetRate(0), (float)MsgPerfGetRate(1)};
    GrPerfGraphAddSample(s_traffic, traffic);
    if (s_ping) {
        uint32_t latest = 0, average = 0;
        GcGetPing(&latest, &average);
        const float ping[2] = {(float)latest, (float)average};
        GrPerfGraphAddSample(s_ping, ping);
    }
    if (s_server) {
        float load = 0;
        uint32_t rate = 0;
        GcGetServerLoad(&load, &rate);
        // The load is multiplied by 100 to fit the graph's range of 0 to 100, so 0.25 is drawn as
        // 25. The tick rate shares that scale and goes in unchanged.
        const float server[2] = {load * 100, (float)rate};
        GrPerfGraphAddSample(s_server, server);
    }
    // Each run books the next one, a second later. The early return at the top books none, which
    // ends the series.
    LinksGet<UiLinks>().eventTimerAdd(1, OnGraphTimer);
}

void GraphsCreate() {
    s_traffic = GraphCreate(s_graphTraffic);
    // Both conditions are read once, when the set is made. A later change of either does not add
    // or remove a graph until the set has been destroyed and made again.
    if (LinksGet<UiLinks>().missionIsGameMaster())
        s_ping = GraphCreate(s_graphPing);
    if (LinksGet<UiLinks>().gcGetAccountType() == ROOT_ACCOUNT_TYPE_SERVER_GRAPH)
        s_server = GraphCreate(s_graphServer);
    // No delay for the first sample; from then on OnGraphTimer keeps its own pace.
    LinksGet<UiLinks>().eventTimerAdd(0, OnGraphTimer);
}

void GraphsDestroy() {
    if (!s_traffic && !s_ping && !s_server)
        return;
    GraphClose(&s_traffic);
    GraphClose(&s_ping);
    GraphClose(&s_server);
    LinksGet<UiLinks>().eventTimerRemove(OnGraphTimer);
}

// The game window moved: a window keeps its place for the next start.
void OnWindowMoved(const EVENT_INFO*, const void*) {
    // In another mode the saved place must stay as it is, ready for the return to a window.
    if (GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

// The age-rating overlay: shown for a few seconds, then faded out and gone.
class UiRatingNotice : public UiCtlBase {
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetTimer(frameId, 0, ROOT_RATING_SHOW_SECONDS);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // A paint that does not include the first layer bit adds no picture, so the art goes into
        // that one layer.
        if (paint && (paint->layerFlags & 1))
            UiArtAdd(frameId, paint->client, ROOT_RATING_ART, ROOT_RATING_ART_DIMS, UI_ART_TEX_OP, 0, 0, nullptr);
    }
    void OnTimer(const FrameMsgTimer*) override {
        // The fade destroys the frame when it ends, so a later RatingNotice finds no child and
        // makes a new one.
        FrameFadeOpacity(frameId, 1, 0, ROOT_FADE_SECONDS, ROOT_FADE_OUT_AND_DESTROY);
    }
};

class UiRoot : public UiCtlBase {
    bool m_active = false;  // the one root, not a refused second
    uint32_t m_flushMs = 0;  // the game connection queue's flush period, 0 before the first frame
    float m_flushAge = 0;    // seconds since it was read

    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        if (s_count) {
            LogMsg(LOG_FAILURE, "User interface: a second root frame was refused");
            return;
        }
        // The count and m_active change together here and in OnDestroy, so a frame gives back only
        // what it took.
        ++s_count;
        m_active = true;
        const FrameId id = frameId;

        LinksGet<UiLinks>().eventRegister(EVENT_WINDOW_MOVE, OnWindowMoved);
        ExeSetAppName(ROOT_APP_NAME, ArchiveFileExists(nullptr, ROOT_APP_MARK_FILE, 0) ? 1 : 0);
        if (HFrameImageList icons =
                FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_LIST_TEX_OP, IMAGE_LIST_FLAGS, Coord2u{64, 64},
                                            Coord2u{256, 64}, UiArtName(ROOT_BOX_ICONS_ART).c_str(), ROOT_BOX_ICONS)) {
            DlgMsgSetImageList(icons);
            // The local handle is closed at once; the list lives on by the reference that
            // DlgMsgSetImageList is relied on to hold.
            HandleClose(icons);
        }
        for (uint32_t i = 0; i < sizeof(s_cursors) / sizeof(s_cursors[0]); ++i)
            FrameSetSysCursorArt(i, UiArtName(s_cursors[i].art).c_str(), s_cursors[i].x, s_cursors[i].y);

        // The screenshot and language keys come with any modifiers, because OnKeyDown reads shift
        // from the screenshot key itself. The other two are registered with the modifiers they
        // need, and OnKeyDown compares these again.
        FrameRegisterKey(id, ROOT_KEY_SCREENSHOT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS);
        FrameRegisterKey(id, ROOT_KEY_ALT_LANGUAGE, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS);
        FrameRegisterKey(id, ROOT_KEY_HIDE_INTERFACE, FRAME_KEY_PRIORITY | FRAME_KEY_MOD_CONTROL | FRAME_KEY_MOD_SHIFT);
        FrameRegisterKey(id, ROOT_KEY_GRAPHS, FRAME_KEY_PRIORITY | FRAME_KEY_MOD_SHIFT);

        SubscribePump(id);
        UiMsgSubscribe<UI_MSG_GAME_EXIT>(id);
        UiMsgSubscribe<UI_MSG_LOGOUT_STATE>(id);
        UiMsgSubscribe<UI_MSG_CHAR_SELECT_ENTERED>(id);
        UiMsgSubscribe<UI_MSG_CHAR_SELECT_LEFT>(id);

        // The children and the game frame are made before FrameApplyForm, since the form can place
        // only frames that exist by then.
        for (const RootChild& c : s_children)
            FrameCreate(id, c.style, c.code, c.proc, 0, c.name);
        UiGameCreate(id);
        FrameAddClass(id, UiRootCommandsProc, 0);
        FrameApplyForm(id, L"UiRoot");

        // These eight messages serve one purpose: OnUiMsg answers each of them by having the chat
        // edit rebuild its names.
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_ADDED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_STATUS>(id);
        UiMsgSubscribe<UI_MSG_PARTY_CLIENT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_REMOVE>(id);
        FrameMsgSubscribe(id, FRAME_MSG_SCREEN_SIZE);
    }

    void OnDestroy() override {
        // A refused root registered and counted nothing. Going on would take the count, the graphs
        // and the chat away from the root that is alive.
        if (!m_active)
            return;
        m_active = false;
        --s_count;
        LinksGet<UiLinks>().chatShutdown();
        GraphsDestroy();
        LinksGet<UiLinks>().eventUnregister(EVENT_WINDOW_MOVE, OnWindowMoved);
        // Left set, this would make the next root's first press of the graphs key switch off
        // instead of on.
        s_debugGraphs = false;
        s_interfaceHidden = false;
    }

    // The pump runs until the game view announces itself (it pumps from
    // then on) and again after a log-out.
    static void SubscribePump(FrameId id) {
        FrameMsgSubscribe(id, FRAME_MSG_FRAME_TICK);
        // Either of these two messages ends the pump, so they are subscribed together with the
        // tick. UnsubscribePump drops all three, and the second message, if it still comes, does
        // not repeat the handover.
        UiMsgSubscribe<UI_MSG_AGENT_INIT_REPORTING>(id);
        UiMsgSubscribe<UI_MSG_MARKER_FOLLOWED>(id);
    }
    static void UnsubscribePump(FrameId id) {
        FrameMsgUnsubscribe(id, FRAME_MSG_FRAME_TICK);
        FrameMsgUnsubscribe(id, UI_MSG_AGENT_INIT_REPORTING);
        FrameMsgUnsubscribe(id, UI_MSG_MARKER_FOLLOWED);
    }

    void OnTick(const FrameMsgFrameTick* tick) override {
        if (!m_active || !tick)
            return;
        const UiLinks* links = &LinksGet<UiLinks>();
        links->downloadPump();
        // Seconds become whole milliseconds by rounding, not cutting: 0.0167 gives 17, where a
        // plain cast would give 16.
        links->textUpdate((uint32_t)lroundf(tick->smoothed * 1000.0f));
        links->textBufferRecycle();
        // The server's setting is looked up by name: once a second is soon
        // enough for a change to take effect, and keeps the idle frame cheap.
        m_flushAge += tick->smoothed;
        // Zero means not read yet, which forces the lookup on the first tick. A server that sets
        // the period to 0 therefore has it looked up on every tick.
        if (!m_flushMs || m_flushAge >= 1) {
            m_flushMs = MissionCliConfigGetValue("MsgQueueFlushMs", ROOT_MSG_QUEUE_FLUSH_MS);
            m_flushAge = 0;
        }
        links->gcMsgQueuePump(m_flushMs);
        links->sndUpdate();
    }

    void OnKeyDown(const FrameMsgKey* key) override {
        if (!m_active || !key)
            return;
        const FrameId id = frameId;
        switch (key->key) {
        case ROOT_KEY_GRAPHS:
            if (key->word2 != ROOT_MODS_GRAPHS)
                return;
            s_debugGraphs = !s_debugGraphs;
            GrDeviceSetDebugMode(nullptr, s_debugGraphs ? 1 : 0);
            // Switching off changes only the device's debug mode. The graphs and their timer stay
            // until OnDestroy, so the next switch on finds s_traffic set and makes no second set.
            if (s_debugGraphs && !s_traffic)
                GraphsCreate();
            return;
        case ROOT_KEY_HIDE_INTERFACE:
            if (key->word2 != ROOT_MODS_HIDE_INTERFACE)
                return;
            s_interfaceHidden = !s_interfaceHidden;
            // The switch holds "hidden" while both calls take "shown", hence the negation.
            FrameShowInterface(!s_interfaceHidden);
            LinksGet<UiLinks>().avShowAll(!s_interfaceHidden);
            return;
        case ROOT_KEY_SCREENSHOT:
            // A shot takes two steps. This one says whether the interface belongs in the picture:
            // a modifier word of 0 keeps it, 4 or 6 leaves it out. The subscription then lets
            // OnPostRender take the shot once a frame has been drawn that way.
            LinksGet<UiLinks>().screenshotBegin(!(key->word2 & ROOT_MODS_BARE_SHOT));
            FrameMsgSubscribe(id, FRAME_MSG_POST_RENDER);
            return;
        case ROOT_KEY_ALT_LANGUAGE: UiLanguageToggleAlternate(); return;
        }
    }

    void OnKeyUp(const FrameMsgKey* key) override {
        // Modifiers are not looked at, so it does not matter whether the player lets go of them
        // before or after the key.
        if (m_active && key && key->key == ROOT_KEY_ALT_LANGUAGE)
            UiLanguageRevert();
    }

    // One shot a key press, after the frame was drawn.
    void OnPostRender() override {
        if (!m_active)
            return;
        // Without this, every later frame would be taken as well.
        FrameMsgUnsubscribe(frameId, FRAME_MSG_POST_RENDER);
        LinksGet<UiLinks>().screenshotTake();
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!m_active || !n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (n->controlId) {
        case ROOT_CHILD_BTN_EXIT: LinksGet<UiLinks>().eventStop(); return;
        case ROOT_CHILD_BTN_RESTORE:
            // A borderless window gets its border back; full screen becomes a window.
            if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            return;
        case ROOT_CHILD_BTN_MIN: LinksGet<UiLinks>().windowMinimize(); return;
        }
    }

    // The caption buttons show in full screen or a borderless window; the
    // mode and its size go to the preferences.
    void OnLayout(const FrameMsgLayout*) override {
        if (!m_active)
            return;
        const uint32_t mode = GrDeviceGetMode(nullptr);
        // GR_MODES is the end of the range. Such a value names no mode, and the metrics below can
        // be read only for a real one.
        if (mode >= GR_MODES)
            return;
        const uint32_t borderless = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BORDERLESS);
        const bool buttons = mode == GR_MODE_FULLSCREEN || borderless;
        for (const RootChild& c : s_children)
            if (const FrameId button = FrameGetChild(frameId, c.code))
                FrameShow(button, buttons);
        // Border and mode are stored apart: a borderless window is saved as windowed with the
        // borderless value set.
        PrefSetFlag(PREF_FLAG_WINDOWED, mode == GR_MODE_WINDOWED);
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
        const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_CX);
        const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_CY);
        // Each mode has its own pair of size preferences, so a stay in full screen does not
        // overwrite the window's size. In a mode other than these two no size is saved.
        if (mode == GR_MODE_FULLSCREEN) {
            PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, width);
            PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, height);
        } else if (mode == GR_MODE_WINDOWED) {
            PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, width);
            PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, height);
        }
    }

    // A small screen takes the smallest font scale, whatever the setting.
    void OnScreenSize() override {
        if (!m_active)
            return;
        const uint32_t mode = GrDeviceGetMode(nullptr);
        int32_t scale = (int32_t)PrefGetEnum(PREF_ENUM_UI_SCALE);
        // One short side is enough: 1280 x 600 gets the smallest scale, 801 x 601 keeps the
        // setting. Only the local value is replaced, not the preference, so a larger screen brings
        // the player's choice back.
        if (mode < GR_MODES && (GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_CX) <= 800 ||
                                GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_CY) <= 600))
            scale = -1;
        // The scale is set only when it differs, so a size change that leaves it alone costs no
        // more than this comparison.
        if (scale != FrameGetFontScale())
            FrameSetFontScale(scale);
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        if (!m_active || !timer)
            return;
        if (timer->code == ROOT_TIMER_PLAY_TIME)
            PlayTimeNotice();
        else if (timer->code == ROOT_TIMER_RATING)
            RatingNotice();
    }

    // At most once an hour, though checked every few minutes.
    void PlayTimeNotice() {
        // Booked before the early returns, so the checks go on when there is no context yet or the
        // notice is not due.
        FrameSetTimer(frameId, ROOT_TIMER_PLAY_TIME, ROOT_PLAY_TIME_CHECK_SECONDS);
        UiContext* context = UiContextGet();
        if (!context)
            return;
        const uint32_t minutes = TimeGetMinutes();
        // With the last notice at minute 1000, a check at 1055 finds 55 and stays silent, and one
        // at 1060 finds 60 and prints. As the checks are five minutes apart, a notice can come
        // that much later than the full hour.
        if (minutes - context->noticeMinutes < ROOT_PLAY_TIME_NOTICE_MINUTES)
            return;
        context->noticeMinutes = minutes;
        const uint32_t played = minutes - context->loginMinutes;
        // Exactly 120 minutes still takes the ordinary text. A login at minute 1000 gives 121 at
        // minute 1121, so the long text is used, and the formatter, which wants seconds, gets
        // 7260.
        const uint32_t text = played > ROOT_PLAY_TIME_LONG_MINUTES ? ROOT_TEXT_PLAY_TIME_LONG : ROOT_TEXT_PLAY_TIME;
        LinksGet<UiLinks>().commPrintCoded(
            ROOT_COMM_NOTICES,
            TextEncodeParams(text, TEXT_PARAM_CODED1, ConstTimeFormatElapsedSecs(played * 60), 0));
    }

    void RatingNotice() {
        const FrameId id = frameId;
        // Booked before the conditions are tested: if the territory or the preference rules the
        // notice out now, both are asked again an hour later.
        FrameSetTimer(id, ROOT_TIMER_RATING, ROOT_RATING_SECONDS);
        if (LinksGet<UiLinks>().gcGetHomeTerritory() != ROOT_RATING_TERRITORY || !PrefGetFlag(ROOT_PREF_FLAG_RATING_NOTICE))
            return;
        // Entering character selection books this timer at one second, so an earlier notice may
        // still be on screen. It is faded in again instead of being made twice.
        FrameId notice = FrameGetChild(id, ROOT_CHILD_RATING);
        if (!notice)
            notice = FrameCreate(id, FRAME_STYLE_RATING, ROOT_CHILD_RATING, UiCtlInstanceProc<UiRatingNotice>, 0,
                                 L"RatingNotice");
        if (!notice)
            return;
        FrameSetDepthLayer(notice, 1);
        FrameFadeOpacity(notice, 0, 1, ROOT_FADE_SECONDS, ROOT_FADE_IN);
        // The form is applied again because this child did not exist when OnCreate applied it.
        FrameApplyForm(id, L"UiRoot");
    }
    static constexpr uint32_t FRAME_STYLE_RATING = 0x20;

    // Chat lines outside the game view go to the chat log as coded lines.
    void ChatLine(uint32_t msgId, const void* payload) {
        const UiLinks* links = &LinksGet<UiLinks>();
        // The chain relies on UiMsgPayload giving null unless msgId is the message it is asked
        // for, so at most one branch runs. In each of them a message without text is dropped.
        if (const UiMsgChatLine* m = UiMsgPayload<UI_MSG_CHAT_LINE>(msgId, payload)) {
            if (!m->codedText)
                return;
            links->chatLogAdd(m->codedText, m->channel);
        } else if (const UiMsgChatLineAgent* m = UiMsgPayload<UI_MSG_CHAT_LINE_AGENT>(msgId, payload)) {
            if (!m->codedText)
                return;
            // The sender comes as coded text, so it goes in as a coded parameter. A missing sender
            // becomes an empty one, and the line is still logged.
            links->chatLogAdd(TextEncodeParams(ROOT_TEXT_CHAT_LINE, TEXT_PARAM_CODED1,
                                               m->senderText ? m->senderText : L"", TEXT_PARAM_CODED1 + 1,
                                               m->codedText, 0),
                              m->channel);
        } else if (const UiMsgChatLineNamed* m = UiMsgPayload<UI_MSG_CHAT_LINE_NAMED>(msgId, payload)) {
            if (!m->codedText)
                return;
            // Names and tags are the players' own: literal text, never markup.
            const wchar_t* name = m->name ? m->name : L"";
            const wchar_t* line;
            // An empty tag counts as none; otherwise the line would show the name-and-tag frame
            // with a blank in it.
            if (m->extraText && m->extraText[0]) {
                // Name and tag are encoded first, into an array of their own, and the result goes
                // into the chat line as one coded parameter. The array ends with this block,
                // before the line is logged, so the line must not point into it.
                TArray<wchar_t> speaker;
                TextEncodeParamsToBuffer(&speaker, ROOT_TEXT_NAME_TAG, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1,
                                         m->extraText, 0);
                line = TextEncodeParams(ROOT_TEXT_CHAT_LINE, TEXT_PARAM_CODED1, speaker.Ptr(), TEXT_PARAM_CODED1 + 1,
                                        m->codedText, 0);
            } else {
                line = TextEncodeParams(ROOT_TEXT_CHAT_LINE, TEXT_PARAM_STR1, name, TEXT_PARAM_CODED1 + 1,
                                        m->codedText, 0);
            }
            links->chatLogAdd(line, m->channel);
        } else if (const UiMsgChatLinePlayer* m = UiMsgPayload<UI_MSG_CHAT_LINE_PLAYER>(msgId, payload)) {
            if (!m->codedText)
                return;
            // The observers' frame needs both conditions, the match channel and an observing
            // client; any other combination takes the ordinary frame.
            const uint32_t text = m->channel == ROOT_COMM_MATCH && MissionCliIsObserver() ? ROOT_TEXT_CHAT_LINE_OBSERVER
                                                                                          : ROOT_TEXT_CHAT_LINE;
            // A player the character client does not know speaks without a name.
            const wchar_t* name = CharCliPlayerGetName(m->playerId);
            links->chatLogAdd(TextEncodeParams(text, TEXT_PARAM_CODED1, name ? name : L"", TEXT_PARAM_CODED1 + 1,
                                               m->codedText, 0),
                              m->channel);
        }
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        if (!m_active)
            return 0;
        const FrameId id = frameId;
        const UiLinks* links = &LinksGet<UiLinks>();
        switch (msgId) {
        case UI_MSG_AGENT_INIT_REPORTING:
        case UI_MSG_MARKER_FOLLOWED:
            // From here on the game view pumps. The root's tick has to stop, or the queue, the
            // text and the sound would be served twice a frame.
            UnsubscribePump(id);
            links->chatLogEnableWhispers();
            break;
        case UI_MSG_GAME_EXIT:
            if (const UiMsgGameExit* m = UiMsgPayload<UI_MSG_GAME_EXIT>(msgId, payload)) {
                // This message comes on the way in as well as on the way out. Both ways first drop
                // the old history and the play-time timer; only entering, or a non-zero value,
                // goes on to start the chat and book the timer anew.
                links->commFreeHistory();
                FrameKillTimer(id, ROOT_TIMER_PLAY_TIME);
                if (m->entering || m->value) {
                    links->chatStartup();
                    // Chat lines are not subscribed in OnCreate, so none reach ChatLine before the
                    // first such start.
                    UiMsgSubscribe<UI_MSG_CHAT_LINE>(id);
                    UiMsgSubscribe<UI_MSG_CHAT_LINE_AGENT>(id);
                    UiMsgSubscribe<UI_MSG_CHAT_LINE_NAMED>(id);
                    UiMsgSubscribe<UI_MSG_CHAT_LINE_PLAYER>(id);
                    FrameSetTimer(id, ROOT_TIMER_PLAY_TIME, ROOT_PLAY_TIME_CHECK_SECONDS);
                }
            }
            break;
        case UI_MSG_CHAT_LINE:
        case UI_MSG_CHAT_LINE_AGENT:
        case UI_MSG_CHAT_LINE_NAMED:
        case UI_MSG_CHAT_LINE_PLAYER:
            if (payload)
                ChatLine(msgId, payload);
            break;
        case UI_MSG_LOGOUT_STATE:
            // The counterpart of the handover to the game view: whispers are held again, pending
            // transactions are cancelled, and only then does the root take the pump back.
            links->chatLogHoldWhispers();
            links->missionCancelTransactions();
            SubscribePump(id);
            break;
        case UI_MSG_GUILD_INFO:
        case UI_MSG_GUILD_RESET:
        case UI_MSG_GUILD_MEMBER_ADDED:
        case UI_MSG_GUILD_MEMBER_REMOVED:
        case UI_MSG_GUILD_MEMBER_STATUS:
        case UI_MSG_PARTY_CLIENT_CHANGED:
        case UI_MSG_PARTY_PLAYER_ADD:
        case UI_MSG_PARTY_PLAYER_REMOVE: links->chatEditRebuildNames(); break;
        case UI_MSG_CHAR_SELECT_ENTERED:
            // A timer left from before is replaced by one of a second, so the notice comes soon
            // after entering and not at the end of a running hour. RatingNotice then books the
            // hourly repeats itself.
            FrameKillTimer(id, ROOT_TIMER_RATING);
            FrameSetTimer(id, ROOT_TIMER_RATING, 1);
            break;
        // The rating timer is booked only on entering character selection and by RatingNotice
        // itself, so killing it here ends the repeats until the next entry.
        case UI_MSG_CHAR_SELECT_LEFT: FrameKillTimer(id, ROOT_TIMER_RATING); break;
        }
        return 0;
    }
};

}  // namespace

int32_t UiRootProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiRoot>(hdr, payload, reply);
}
