/*
 * Runs the client's top-level game frame by swapping its child frames: pre-game, loading screen,
 * game view, character creation, store, account windows and the boxes over them. Messages from the
 * mission side arrive in OnUiMsg and the children's notices in OnNotify; both lead to a few
 * transitions that destroy some children and create others. A usual start runs from a chosen
 * character through Enter and Travel to a wait box, then connecting, map load and agent init,
 * which brings up the view. The current screen is not stored: State derives it from the children
 * that exist. What must last between messages sits in m_flags, m_connectFlags and m_target.
 */
#include "vx/ui/uigame.h"
#include "vx/ui/uireconnect.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/constmission.h"
#include "vx/lang/lang.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uiscreen.h"

namespace {

// State flags.
enum : uint32_t {
    // While this is set OnConnecting ignores the connecting message, so the pre-game stays up
    // behind character creation, and OnCharCreateReady accepts the server's word. It has to be
    // cleared before a real entry into the game, or no loading screen appears.
    FLAG_NO_PREGAME_RETURN = 0x1,  // a character transfer or game change is in progress
    FLAG_CHOOSE_KIND       = 0x2,  // the player may choose a character-creation kind
    // Read in OnDisconnected, where it chooses the full Logout over ResetToPregame.
    FLAG_LOGOUT_TO_PREGAME = 0x4,  // logging out back to the pre-game rather than quitting
    // Changes nothing but the answer of State while the game view exists. It goes away when
    // m_flags is set to 0 as a whole.
    FLAG_LOGGING_OUT       = 0x8,
};

// Mission-connect flags of the map load.
constexpr uint32_t CONNECT_FLAG_CINEMATIC = 0x1;  // the loading screen waits for the cinematic

// Download modes.
enum : unsigned {
    DOWNLOAD_MODE_PREGAME = 1,
    DOWNLOAD_MODE_SCREEN  = 2,  // character creation and the store
    DOWNLOAD_MODE_LOADING = 3,
    DOWNLOAD_MODE_GAME    = 4,
};

// Child styles.
constexpr uint32_t STYLE_SCREEN = 0x80;
constexpr uint32_t STYLE_STORE  = 0x40;
// Used when the frame opens the account window by itself, after a connect result or a character
// list, rather than at the pre-game's request.
constexpr uint32_t STYLE_ACCOUNT_FROM_RESULT = 0x4000;
constexpr uint32_t STYLE_ACCOUNT_EDIT        = 0x2000;
constexpr uint32_t STYLE_ACCOUNT_CREATE_ALT  = 0x8000;

enum : TextId {
    TEXT_ACCOUNT_REQUIRED     = 1260,
    TEXT_RECONNECT_LOST       = 47342,
    TEXT_RECONNECT_RESULT     = 47343,
    TEXT_RECONNECT_FAILED     = 47358,
    TEXT_RECONNECT_LIST       = 47344,
    TEXT_LANGUAGE_REFUSED     = 1382,
};

// Error kinds of the boxes.
constexpr uint32_t ERROR_KIND_CONNECT    = 29;
constexpr uint32_t ERROR_KIND_DISCONNECT = 31;

// Connection results and disconnect reasons the frame tells apart.
enum : uint32_t {
    // Result 0 is success. A result not told apart here ends in the connect error box.
    RESULT_LOGOUT          = 1,
    RESULT_RECONNECT       = 5,
    RESULT_RECONNECT_ALT   = 187,
    RESULT_ACCOUNT         = 106,
    RESULT_ACCOUNT_ALT     = 116,
    // A disconnect reason, compared in OnDisconnected; the values above are connect results, so
    // the two sets must not be mixed.
    REASON_LOST            = 7,
};

// Travel to the maps the UI messages name.
constexpr uint32_t MAP_HUB = 549;
constexpr uint32_t MAP_TYPE_NO_ENTRY = 21;  // entered only by travel, never as a start
constexpr uint32_t FRIEND_STATUS_PLAYING = 4;  // sent as online (1)
constexpr int32_t  TERRITORIES = 7;
constexpr int32_t  TERRITORY_INTERNATIONAL = -2;
constexpr uint32_t URL_ACCOUNT_PAGE = 48;
constexpr uint32_t URL_ACCOUNT_CREATE = 26;

// TRAVEL_BY_KEY is 0, so a target that is merely zeroed would ask for travel by key. Start from
// TravelDefault, which sets TRAVEL_NONE.
enum : uint32_t {
    TRAVEL_BY_KEY      = 0,
    TRAVEL_TO_MAP      = 1,
    TRAVEL_LAST_OUTPOST = 2,
    TRAVEL_NONE        = 3,
};

// One travel request. The kind decides which fields count: the key for TRAVEL_BY_KEY; map,
// territory, district and language for TRAVEL_TO_MAP; none of them for TRAVEL_LAST_OUTPOST.
struct TravelTarget {
    uint8_t  key[UI_GAME_KEY_BYTES];
    uint32_t district;
    int32_t  language;
    uint32_t map;
    int32_t  territory;
    uint32_t kind;
};

// The map starts at MISSIONS, one past the last valid id, so a target switched to TRAVEL_TO_MAP
// without a map is refused by Travel instead of leading to map 0.
TravelTarget TravelDefault() {
    TravelTarget t;
    MemZero(&t, sizeof(t));
    t.language = -1;
    t.map = MISSIONS;
    t.territory = MISSION_TERRITORY_DEFAULT;
    t.kind = TRAVEL_NONE;
    return t;
}

// Enter uses this to tell a real key from none; one nonzero byte is enough to make it a key. It
// reads UI_GAME_KEY_BYTES bytes, so the pointer must not be null.
bool KeyIsZero(const uint8_t* key) {
    for (unsigned i = 0; i < UI_GAME_KEY_BYTES; ++i) {
        if (key[i])
            return false;
    }
    return true;
}

// Null and empty text count alike as not filled.
bool Filled(const wchar_t* text) { return text && text[0]; }

// The map the command line names ("map"), 0 for none.
uint32_t CommandLineMap() {
    // Builds the number digit by digit: "55" gives 5, then 5 * 10 + 5 = 55. An empty text gives 0,
    // and so does one with a sign, a space or a letter in it, such as "5a".
    const wchar_t* text = ParamGetString(PARAM_STRING_MAP);
    uint32_t       map = 0;
    for (; *text; ++text) {
        // The size test looks at the value before the next digit is added, so map stays at or
        // below MISSIONS * 10 + 9 and cannot wrap, however long the text is.
        if (*text < L'0' || *text > L'9' || map > MISSIONS)
            return 0;
        map = map * 10 + (uint32_t)(*text - L'0');
    }
    // The last digit can still take the value past MISSIONS. Enter checks the range before it uses
    // the map.
    return map;
}

// Most calls that act on other systems go through this table, while plain queries such as
// MissionCliGetMap are called directly.
const UiLinks& Links() { return LinksGet<UiLinks>(); }

// The number of live game frames, which may be 0 or 1. OnCreate and OnDestroy check it as they
// step it.
unsigned s_instance;

// The children are found by their fixed codes each time they are needed. No child id is kept in a
// member, because a child can disappear between two messages.
class UiGame : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnTiming(const void* payload) override;
    void OnNotify(const FrameMsgNotify* notify) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    // A child may destroy the Game frame from inside what the frame tells
    // it; the frame then does nothing more to itself.
    bool    Gone() const { return !FrameIsValid(frameId) || FrameIsDestroying(frameId); }
    void    DestroyChildren();
    void    ShowMessage(int32_t code, const wchar_t* codedText);
    void    ShowError(int32_t code, uint32_t kind, uint32_t errorCode, int32_t territory);
    FrameId Child(int32_t code) const;
    FrameId CreateChild(int32_t code, uint32_t style, uintptr_t param);
    void    OpenReconnect(int32_t code, uint32_t text);
    void    DestroyChild(int32_t code);
    void    EnableScreens(bool enable);
    void    SendPregame(uint32_t msgId, const void* payload);
    void    SwitchDownloadMode(unsigned mode);
    void    CancelDownloadModeSwitch();
    uint32_t State();

    void CreatePregame(const UiAutoLogin* login);
    void CreateView();
    void OnConnecting(const UiMsgConnecting* msg);
    void OnLoadMap(const UiMsgMissionLoadMap* msg, uint32_t* reply);
    void OnCharCreateReady();
    void OnConnectResult(const UiMsgMissionConnectResult* msg);
    void OnDisconnected(uint32_t reason);
    void OnPregameNotify(const FrameMsgNotify* n);
    void Travel(const TravelTarget& target, uint32_t inGame);
    void Enter(uint32_t map, const uint8_t* key, uint32_t friendStatus, const UiGameCharacter* character);
    void Leave();
    void Logout();
    void ResetToPregame();
    void OpenAccountCreate(uint32_t style, uintptr_t data);
    void OpenAccountWindow(uint32_t style);
    void StoreDistrict();
    void ReconnectFailed();
    void OnCharacterList(const UiGameAccountRecord* record);

    // FLAG_ bits. CreatePregame, ResetToPregame and an accepted OnConnecting set the whole word to
    // 0.
    uint32_t     m_flags = 0;
    // CONNECT_FLAG_ bits of the last map that loaded. They are not cleared on the way back to the
    // pre-game; the next successful load replaces them.
    uint32_t     m_connectFlags = 0;
    // The last target given to Travel, kept so that the retry dialog can ask for the same thing
    // again.
    TravelTarget m_target = TravelDefault();
    // Waits here until OnTiming applies it. It means something only while a switch is under way.
    unsigned     m_pendingMode = 0;
    // Timing messages counted since the last SwitchDownloadMode.
    unsigned     m_modeFrames = 0;
    bool         m_modeSwitching = false;
    // The character name from the automatic login, kept because the login record is wiped at the
    // end of OnCreate. It stays empty without such a login and is used by
    // UI_MSG_ENTER_FROM_STARTUP.
    wchar_t      m_startCharacter[UI_AUTO_LOGIN_CHARACTER_CHARS] = {};
};

// Gives 0 for a child that does not exist, for one already being destroyed, and for any child once
// this frame itself is going. Callers therefore need a single test, and a dying child does not
// stop its replacement from being created.
FrameId UiGame::Child(int32_t code) const {
    if (Gone())
        return 0;
    const FrameId child = FrameGetChild(frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// Several callers pass the address of a local variable as param, so the child has to take what it
// needs while it is being created. It does not look for an existing child with the same code;
// callers that must not stack two destroy the old one or test for it first. The result is 0 when
// this frame is going.
FrameId UiGame::CreateChild(int32_t code, uint32_t style, uintptr_t param) {
    if (Gone())
        return 0;
    return FrameCreate(frameId, style, code, UiGameChildProc(code), param, nullptr);
}

// The server's resumable connection waits out the dialog's countdown
// before Yes; the other questions can be answered at once.
void UiGame::OpenReconnect(int32_t code, uint32_t text) {
    const UiReconnectParam param = {text == TEXT_RECONNECT_RESULT ? 1u : 0u, TextEncode(text)};
    CreateChild(code, UI_RECONNECT_STYLE, (uintptr_t)&param);
}

// Does nothing when there is no such child, so callers need no test of their own.
void UiGame::DestroyChild(int32_t code) {
    if (const FrameId child = Child(code))
        FrameDestroy(child);
}

void UiGame::DestroyChildren() {
    if (!Gone())
        FrameDestroyChildren(frameId);
}

// The text has to be in coded form, as TextEncode makes it, not a plain string.
void UiGame::ShowMessage(int32_t code, const wchar_t* codedText) {
    if (!Gone())
        UiMessageBoxCreate(frameId, code, codedText, false, false);
}

// The record is zeroed first, so fields not filled in here reach the box as 0.
void UiGame::ShowError(int32_t code, uint32_t kind, uint32_t errorCode, int32_t territory) {
    if (Gone())
        return;
    UiErrorRecord record;
    MemZero(&record, sizeof(record));
    record.code = errorCode;
    record.territory = territory;
    UiErrorBoxCreate(frameId, code, kind, &record);
}

// Works in pairs with the wait boxes: Travel and the creation request turn the screens off when
// the box goes up, and the box's closed or cancel notice turns them on again. A new path that
// disables them needs its own way back.
void UiGame::EnableScreens(bool enable) {
    for (int32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_VIEW}) {
        if (const FrameId child = Child(code))
            FrameEnable(child, enable);
    }
}

// The message is dropped when there is no pre-game, so code that can also run during a game may
// call this without asking.
void UiGame::SendPregame(uint32_t msgId, const void* payload) {
    if (const FrameId pregame = Child(UI_GAME_CHILD_PREGAME))
        FrameSendMsg(pregame, msgId, payload, nullptr);
}

// The new mode takes effect two frames after the screen changed, once the
// new screen has asked for its files; a second change restarts the count.
void UiGame::SwitchDownloadMode(unsigned mode) {
    m_pendingMode = mode;
    m_modeFrames = 0;
    m_modeSwitching = true;
    if (!Gone())
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
}

// Drops a waiting switch. m_pendingMode keeps its value, which OnTiming relies on when it calls
// this first and reads the mode afterwards.
void UiGame::CancelDownloadModeSwitch() {
    m_modeSwitching = false;
    if (!Gone())
        FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
}

void UiGame::OnTiming(const void* payload) {
    (void)payload;
    // The first timing message raises the count to 1 and returns; the second raises it to 2 and
    // the mode is set. The switching test stands first so that a cancelled switch does not count.
    if (!m_modeSwitching || ++m_modeFrames < 2)
        return;
    // Ends the subscription before acting, so the mode is applied once and not again on the
    // following frames.
    CancelDownloadModeSwitch();
    Links().downloadSetMode(m_pendingMode);
    // The manifests are asked for only after the pre-game mode is in force.
    if (m_pendingMode == DOWNLOAD_MODE_PREGAME)
        Links().downloadRequestManifests();
}

// The order of the tests is a priority, because several children can exist together. Character
// creation and the store open over a pre-game that is kept, so they come before it: with both
// creation and pre-game present the answer is UI_STATE_CHAR_CREATE. The view comes before the
// loading screen because the latter can remain for a while after the view is created.
uint32_t UiGame::State() {
    if (Child(UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (Child(UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (Child(UI_GAME_CHILD_VIEW))
        return m_flags & FLAG_LOGGING_OUT ? UI_STATE_GAME_LOGOUT : UI_STATE_GAME;
    if (Child(UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (Child(UI_GAME_CHILD_ACCOUNT))
        return UI_STATE_ACCOUNT;
    if (const FrameId pregame = Child(UI_GAME_CHILD_PREGAME)) {
        uint32_t state = UI_STATE_PREGAME;
        // The pre-game writes its finer state through the reply pointer. The variable is preset,
        // so a pre-game that leaves it alone still yields UI_STATE_PREGAME, and values outside the
        // four known ones are logged and replaced by it.
        FrameSendMsg(pregame, UI_GAME_MSG_QUERY_STATE, nullptr, &state);
        switch (state) {
        case UI_STATE_PREGAME_LOGIN:
        case UI_STATE_PREGAME_CHAR_SELECT:
        case UI_STATE_PREGAME_CHAR_CREATE_PREPARE:
        case UI_STATE_PREGAME: return state;
        default:
            LogMsg(LOG_WARNING, "Game frame: the pre-game answered state %u", state);
            return UI_STATE_PREGAME;
        }
    }
    return UI_STATE_NONE;
}

void UiGame::OnCreate(const FrameMsgCreate* create) {
    (void)create;
    // The count steps inside the check, so the condition has to be evaluated in every build. The
    // same holds for the decrement in OnDestroy.
    ALWAYS_TEXT(!s_instance++, "!s_instance++");
    Links().friendStartup();
    Links().missionStartListening();
    ALWAYS_TEXT(!MapIsCreated(), "!MapIsCreated()");
    const FrameId id = frameId;
    // Each message subscribed to here has its case in OnUiMsg. A new message needs both, since
    // OnUiMsg ignores ids it does not know.
    UiMsgSubscribe<UI_MSG_AGENT_INIT_REPORTING>(id);
    UiMsgSubscribe<UI_MSG_MARKER_FOLLOWED>(id);
    UiMsgSubscribe<UI_MSG_CINEMATIC_START>(id);
    UiMsgSubscribe<UI_MSG_CANCEL_TRANSACTIONS>(id);
    UiMsgSubscribe<UI_MSG_CHAR_CREATE_READY>(id);
    UiMsgSubscribe<UI_MSG_MISSION_LOAD_MAP>(id);
    UiMsgSubscribe<UI_MSG_CHAR_SUMMARY_REQUEST>(id);
    UiMsgSubscribe<UI_MSG_LOGOUT_STATE>(id);
    UiMsgSubscribe<UI_MSG_MISSION_DISCONNECTED>(id);
    UiMsgSubscribe<UI_MSG_MISSION_CONNECT_RESULT>(id);
    UiMsgSubscribe<UI_MSG_MISSION_CONNECTING>(id);
    UiMsgSubscribe<UI_MSG_SKILL_FILES_LOADED>(id);
    UiMsgSubscribe<UI_MSG_RETRY_DIALOG>(id);
    UiMsgSubscribe<UI_MSG_SERVER_TEXT_DIALOG>(id);
    UiMsgSubscribe<UI_MSG_ENTER_FROM_STARTUP>(id);
    UiMsgSubscribe<UI_MSG_QUERY_UI_STATE>(id);
    UiMsgSubscribe<UI_MSG_TRAVEL_TO_HUB>(id);
    UiMsgSubscribe<UI_MSG_TRAVEL_BY_KEY>(id);
    UiMsgSubscribe<UI_MSG_LEAVE_OBSERVATION>(id);
    UiMsgSubscribe<UI_MSG_TRAVEL_TO_LAST_OUTPOST>(id);
    UiMsgSubscribe<UI_MSG_TRAVEL_TO_DISTRICT>(id);

    // The names the client was started with: the account goes to the
    // mission client and the crash reporter; the whole record (password
    // included) goes once to the first pre-game and is wiped.
    UiAutoLogin login;
    const bool  autoLogin = UiAutoLoginTake(&login);
    if (autoLogin) {
        Links().missionSetAccountName(login.account);
        Links().errSetEmailAddress(login.account);
        // Copied because login does not outlive this method, while the name is needed later, when
        // entry from startup is asked for.
        StrCopy(m_startCharacter, login.character, UI_AUTO_LOGIN_CHARACTER_CHARS);
    }
    Links().skillImageCacheAddRef();
    CreatePregame(autoLogin ? &login : nullptr);
    // The auto-login message holds pointers into login, so the wipe has to come after
    // CreatePregame, and the pre-game has to copy what it wants to keep.
    UiAutoLoginWipe(&login);
}

// Takes back what OnCreate started. The map goes first through Leave, then the mission and the
// friend system, and last the reference to the skill image cache.
void UiGame::OnDestroy() {
    ALWAYS_TEXT(!--s_instance, "!--s_instance");
    Leave();
    Links().missionLeave();
    Links().friendShutdown();
    Links().skillImageCacheRelease();
}

// Starts the pre-game afresh: the flags are cleared and every child is destroyed, including the
// one whose notice may have led here. The login is given only by OnCreate, and it is sent on only
// if account, password and character are all filled; with one missing the player logs in by hand.
void UiGame::CreatePregame(const UiAutoLogin* login) {
    m_flags = 0;
    SwitchDownloadMode(DOWNLOAD_MODE_PREGAME);
    DestroyChildren();
    const FrameId pregame =
        CreateChild(UI_GAME_CHILD_PREGAME, STYLE_SCREEN, (uintptr_t)MissionCliGetAccountName());
    if (pregame && login && Filled(login->account) && Filled(login->password) && Filled(login->character)) {
        const UiGameAutoLogin msg = {login->account, login->password, login->character};
        FrameSendMsg(pregame, UI_GAME_MSG_AUTO_LOGIN, &msg, nullptr);
    }
    UiMsgBroadcast<UI_MSG_CHAR_SELECT_LEFT>();
}

void UiGame::CreateView() {
    // A second report while the view runs is the view's own (it follows
    // the new agent); the frame keeps the view it has.
    if (Child(UI_GAME_CHILD_VIEW)) {
        LogMsg(LOG_WARNING, "Game frame: agent init reported again while the game view exists");
        return;
    }
    // The loop starts at 1, so the child with code 0 is spared. The loading screen has to survive
    // it, because it is told below, or when the cinematic starts, that it is done.
    for (int32_t code = 1; code < UI_GAME_CHILDREN; ++code)
        DestroyChild(code);
    const FrameId view = CreateChild(UI_GAME_CHILD_VIEW, STYLE_SCREEN, m_connectFlags);
    // The loading screen was put in layer 0 and exists beside the view for a while, so the view
    // gets a layer of its own.
    if (view)
        FrameSetDepthLayer(view, -1);
    // Without a cinematic the loading screen is released now. With one it is left alone here, and
    // UI_MSG_CINEMATIC_START releases it.
    if (!(m_connectFlags & CONNECT_FLAG_CINEMATIC)) {
        if (const FrameId loading = Child(UI_GAME_CHILD_LOADING))
            FrameSendMsg(loading, UI_GAME_MSG_DONE, nullptr, nullptr);
        else
            LogMsg(LOG_WARNING,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                   "(s_missionConnectFlags = %u)",
                   m_flags, m_connectFlags);
    }
    Links().downloadIndicatorEnable(true);
    // A district is remembered only for an outpost map whose type is neither 4 nor 19.
    const uint32_t mapType = MissionCliGetMapType();
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST || mapType == 4 || mapType == 19)
        return;
    StoreDistrict();
}

// The last district visited, for the next travel's choice; values outside
// the ranges come from the server and are not stored.
void UiGame::StoreDistrict() {
    // The language is unsigned, so one upper bound covers it; the territory is signed and may be 0
    // to 6 or the international -2.
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t  territory = Links().gcGetTerritory();
    if (language >= MISSION_LANGUAGES ||
        !((territory >= 0 && territory < TERRITORIES) || territory == TERRITORY_INTERNATIONAL)) {
        LogMsg(LOG_WARNING, "Game frame: district language %u, territory %d not stored", language, territory);
        return;
    }
    // Four values in a row hold two pairs of language and territory: first the last district of
    // any sort, then the last one that was not international. After language 0 in territory 2 all
    // four are written; a later visit to territory -2 changes the first two, and the second pair
    // still says 0 and 2. The cast stores -2 as a large unsigned number, so a reader has to cast
    // it back.
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 1, (uint32_t)territory);
    if (territory != TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 2, language);
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 3, (uint32_t)territory);
    }
}

// Replaces whatever is on screen with the loading screen, and the wait box put up by Travel goes
// with the other children. During character creation it does nothing, because the pre-game has to
// stay.
void UiGame::OnConnecting(const UiMsgConnecting* msg) {
    if (m_flags & FLAG_NO_PREGAME_RETURN)
        return;
    m_flags = 0;
    Links().downloadIndicatorEnable(false);
    DestroyChildren();
    const FrameId loading = CreateChild(UI_GAME_CHILD_LOADING, STYLE_SCREEN, (uintptr_t)msg);
    if (loading)
        FrameSetDepthLayer(loading, 0);
    SwitchDownloadMode(DOWNLOAD_MODE_LOADING);
}

// Loads the map and answers the sender at once with 1 or 0. A failed load stops there and leaves
// m_connectFlags as they were.
void UiGame::OnLoadMap(const UiMsgMissionLoadMap* msg, uint32_t* reply) {
    // OnConnecting may have left the loading mode waiting for its two frames. Were it not
    // cancelled, it would replace the game mode set on the next line.
    CancelDownloadModeSwitch();
    Links().downloadSetMode(DOWNLOAD_MODE_GAME);
    Links().sndStopAll(500);
    const int loaded = Links().mapLoad(msg->mapFile);
    if (reply)
        *reply = loaded ? 1 : 0;
    else
        LogMsg(LOG_WARNING, "Game frame: a map load without a reply");
    if (!loaded)
        return;
    // Has to be in place before agent init or the start of the cinematic, since both read these
    // flags to decide when the loading screen is done.
    m_connectFlags = msg->extra;
    Links().mapEnter(msg->mapId, msg->mapKind);
    float eye[3], direction[3];
    // Turns the start position and rotation into the eye point and direction that the first frame
    // is given, so it has to run before mapFirstFrame.
    Links().camStartView(msg->x, msg->y, msg->rotation, eye, direction);
    Links().mapFirstFrame(eye, direction);
}

// Opens character creation once the server is ready, but only if the player asked for it and the
// pre-game is preparing it.
void UiGame::OnCharCreateReady() {
    DestroyChild(UI_GAME_CHILD_PREGAME_WAIT);
    if (!(m_flags & FLAG_NO_PREGAME_RETURN))
        return;
    // The server says when creation may open: twice, or while the
    // pre-game does not prepare it, is the server's mistake.
    if (Child(UI_GAME_CHILD_CHAR_CREATE)) {
        LogMsg(LOG_WARNING, "Game frame: character creation is ready again while it is open");
        return;
    }
    // State reports the child of highest priority, so an open store, view, loading screen or
    // account window also makes this test fail.
    const uint32_t state = State();
    if (state != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogMsg(LOG_WARNING, "Game frame: character creation is ready in UI state %u", state);
        return;
    }
    // Requests made for the old screen are dropped before the mode for the new one is scheduled.
    Links().downloadRequestsClear();
    SwitchDownloadMode(DOWNLOAD_MODE_SCREEN);
    SendPregame(UI_GAME_MSG_CREATE_BEGIN, nullptr);
    // The pre-game's id goes along so that the creation frame can address it. The first field is 1
    // when the player may choose the kind.
    const UiGameCreateParam param = {(m_flags & FLAG_CHOOSE_KIND) ? 1u : 0u, Child(UI_GAME_CHILD_PREGAME)};
    const FrameId create = CreateChild(UI_GAME_CHILD_CHAR_CREATE, STYLE_SCREEN, (uintptr_t)&param);
    if (create)
        FrameSetDepthLayer(create, 1);
}

// Takes the wait box away for every result, success included; what follows deals with failures
// alone.
void UiGame::OnConnectResult(const UiMsgMissionConnectResult* msg) {
    DestroyChild(UI_GAME_CHILD_NET_WAIT);
    if (!msg->result)
        return;
    DestroyChild(UI_GAME_CHILD_PREGAME_WAIT);
    uint8_t character[MISSION_KEY_BYTES];
    MissionCliGetCharacter(character);
    // The player is asked about resuming only if the stored record belongs to the current
    // character. This has to be tested before the record is deleted below; in every other failure
    // the record is dropped.
    if ((msg->result == RESULT_RECONNECT || msg->result == RESULT_RECONNECT_ALT) &&
        MissionCliReconnectRecordMatches(character)) {
        OpenReconnect(UI_GAME_CHILD_RECONNECT, TEXT_RECONNECT_RESULT);
        return;
    }
    Links().missionReconnectRecordDelete();
    // A logout result shows no box. It rebuilds the pre-game unless character creation is in
    // progress, in which case nothing more happens here.
    if (msg->result == RESULT_LOGOUT) {
        if (!(m_flags & FLAG_NO_PREGAME_RETURN))
            Logout();
    } else if (msg->result == RESULT_ACCOUNT || msg->result == RESULT_ACCOUNT_ALT) {
        OpenAccountWindow(STYLE_ACCOUNT_FROM_RESULT);
        ShowMessage(UI_GAME_CHILD_ACCOUNT_BOX, TextEncode(TEXT_ACCOUNT_REQUIRED));
    } else {
        ShowError(UI_GAME_CHILD_CONNECT_ERROR, ERROR_KIND_CONNECT, msg->result, (int32_t)msg->words[3]);
    }
}

// Clears away the view, the caches and the map first, then finds out what the disconnect means. It
// can be a step inside a running request, a cancelled creation, a lost connection that may be
// resumed, or a plain end of the game, and these are tried in that order.
void UiGame::OnDisconnected(uint32_t reason) {
    DestroyChild(UI_GAME_CHILD_VIEW);
    Links().skillImageCachePurge();
    DistrictCountsPurge();
    Leave();
    uint32_t pending = 0;
    // A question put to whoever subscribes: an answerer writes into pending. With nobody answering
    // it stays 0, which means nothing is pending.
    UiMsgBroadcast<UI_MSG_CR_QUERY_PENDING>((const UiMsgNone*)nullptr, &pending);
    // While a request is still running the disconnect is not the end of it, so the remaining
    // screens stay and no error box appears.
    if (pending || MissionCliIsTransacting())
        return;
    uint32_t cancelled = 0;
    UiMsgBroadcast<UI_MSG_CR_QUERY_CANCELLED>((const UiMsgNone*)nullptr, &cancelled);
    // The pre-game was kept behind creation, so it is told and used again rather than rebuilt.
    if (cancelled) {
        DestroyChild(UI_GAME_CHILD_CHAR_CREATE);
        SendPregame(UI_GAME_MSG_DONE, nullptr);
        SwitchDownloadMode(DOWNLOAD_MODE_PREGAME);
    } else {
        uint8_t character[MISSION_KEY_BYTES];
        MissionCliGetCharacter(character);
        // Only the question is put up here. Logging out waits for the player's answer, which
        // arrives in OnNotify.
        if (reason == REASON_LOST && MissionCliReconnectRecordMatches(character))
            OpenReconnect(UI_GAME_CHILD_RECONNECT, TEXT_RECONNECT_LOST);
        else if (m_flags & (FLAG_NO_PREGAME_RETURN | FLAG_LOGOUT_TO_PREGAME)) {
            m_flags &= ~(FLAG_NO_PREGAME_RETURN | FLAG_LOGOUT_TO_PREGAME);
            Logout();
        } else
            ResetToPregame();
    }
    // Reasons 0 and 1 pass without a box. Any other shows one, also beside the reconnect question:
    // reason 7 with a matching record brings up both.
    if (reason != 0 && reason != 1)
        ShowError(UI_GAME_CHILD_MESSAGE, ERROR_KIND_DISCONNECT, reason, 0);
}

// Sends a travel request by one of two routes. From a running game that is neither observed nor
// PvP it goes to the party calls, with no wait box; otherwise it goes to the mission client behind
// a wait box with the screens disabled. inGame matters only to the party route.
void UiGame::Travel(const TravelTarget& target, uint32_t inGame) {
    if (Child(UI_GAME_CHILD_PREGAME))
        FrameReleaseModelCache();
    // Stored before any check, so a retry repeats the last request even if it was refused.
    m_target = target;
    // This has to precede the read of the map's row further down, for which the id must be in
    // range.
    if (target.kind == TRAVEL_TO_MAP && target.map >= MISSIONS) {
        LogMsg(LOG_WARNING, "Game frame: travel to map %u refused", target.map);
        return;
    }
    if (MissionCliIsGameActive() && !MissionCliIsObserver() && !MissionCliIsPvpGame()) {
        switch (target.kind) {
        case TRAVEL_BY_KEY: Links().partyTravelById(target.key, inGame); break;
        case TRAVEL_TO_MAP:
            // The party call takes the language as a byte, so the default -1 goes out as 255.
            Links().partyTravelToMap(target.map, target.territory, target.district, (uint8_t)target.language,
                                     inGame);
            break;
        case TRAVEL_LAST_OUTPOST: Links().partyTravel(inGame); break;
        default: break;
        }
        return;
    }
    // The map may come from a server (a new character's entry map): one
    // without a game type has no game server to ask for.
    uint32_t gameType = MISSION_GAME_TYPES;
    if (target.kind == TRAVEL_TO_MAP) {
        // Only travel to a named map needs a game type. For the other kinds gameType keeps its
        // out-of-range start value and is not used.
        const uint32_t mapType = ConstMissionGetClientData(target.map)->mapType;
        gameType = MissionCliGetMapGameType(target.map, mapType == 2 || mapType == 14 || mapType == 18);
        if (gameType >= MISSION_GAME_TYPES) {
            LogMsg(LOG_WARNING, "Game frame: map %u has no game type; travel refused", target.map);
            return;
        }
    }
    // A wait box that is already up is reused, so repeated requests do not stack boxes.
    if (!Child(UI_GAME_CHILD_NET_WAIT))
        CreateChild(UI_GAME_CHILD_NET_WAIT, 0, 0);
    EnableScreens(false);
    switch (target.kind) {
    case TRAVEL_TO_MAP:
        Links().missionTravelToMap(gameType, target.map, target.territory, target.district, target.language);
        break;
    case TRAVEL_BY_KEY: {
        // Copied rather than cast, because a byte array need not be aligned for 32-bit words. The
        // four words take 16 bytes of the key.
        uint32_t key[4];
        MemCopy(key, target.key, sizeof(key));
        Links().missionTravelByKey(2, key);
        break;
    }
    case TRAVEL_LAST_OUTPOST: Links().missionTravelToMap(1, 0, MISSION_TERRITORY_DEFAULT, 0, -1); break;
    default: break;
    }
}

// Chooses where a character starts, taking the first that applies: the map argument unless it is
// MISSIONS, the key argument, the reset flag (map 0), the command line's map, the character's
// saved key, the character's last map, and at last map 0. Passing MISSIONS and a null key leaves
// the choice to the settings and the character.
void UiGame::Enter(uint32_t map, const uint8_t* key, uint32_t friendStatus, const UiGameCharacter* character) {
    // The first value is 1 on the way into a game and 0 on the way back to the pre-game, as in
    // Logout and ResetToPregame.
    UiMsgBroadcast<UI_MSG_GAME_EXIT>({1, 0});
    Links().friendSetPlayerStatus(friendStatus == FRIEND_STATUS_PLAYING ? 1 : friendStatus);
    TravelTarget target = TravelDefault();
    target.kind = TRAVEL_TO_MAP;
    const uint32_t commandMap = CommandLineMap();
    if (map != MISSIONS)
        target.map = map;
    else if (key && !KeyIsZero(key)) {
        MemCopy(target.key, key, UI_GAME_KEY_BYTES);
        target.kind = TRAVEL_BY_KEY;
    } else if (ParamGetFlag(PARAM_FLAG_RESETMAP))
        target.map = 0;
    else if (commandMap != 0 && commandMap != MISSIONS)
        target.map = commandMap;
    else if (character && KeyIsZero(character->savedKey)) {
        target.map = character->lastMap;
        int32_t  territory = 0;
        uint32_t language = 0;
        // The last map comes with the character record and may be out of range, so its territory
        // is looked up only for a valid id.
        if (target.map < MISSIONS)
            UiGetMissionTerritoryLanguage(target.map, &territory, &language);
        // The looked-up territory and language are used only in the same region as the home
        // territory. Otherwise both keep the defaults from TravelDefault.
        if (target.map < MISSIONS && GmTerritorySameRegion(Links().gcGetHomeTerritory(), territory)) {
            target.territory = territory;
            target.language = (int32_t)language;
        }
    } else if (character) {
        MemCopy(target.key, character->savedKey, UI_GAME_KEY_BYTES);
        target.kind = TRAVEL_BY_KEY;
    } else
        target.map = 0;
    // The map id is checked before its row is read.
    if (target.kind == TRAVEL_TO_MAP &&
        (target.map >= MISSIONS || ConstMissionGetClientData(target.map)->mapType == MAP_TYPE_NO_ENTRY)) {
        // The whole target is rebuilt, not just the map, so that a territory or language picked
        // for the refused map does not go along to map 0.
        target = TravelDefault();
        target.kind = TRAVEL_TO_MAP;
        target.map = 0;
    }
    Travel(target, 0);
}

// Also runs when no map was ever entered, for example after a failed connection or when the frame
// is destroyed, hence the test before mapLeave.
void UiGame::Leave() {
    if (!(m_flags & FLAG_NO_PREGAME_RETURN)) {
        uint32_t cancelled = 0;
        UiMsgBroadcast<UI_MSG_CR_QUERY_CANCELLED>((const UiMsgNone*)nullptr, &cancelled);
        (void)cancelled;  // the character summary goes with the login connection's summary message
    }
    // The current composite is let go before the map is left.
    CpsSetCurrent(nullptr);
    if (MapIsCreated())
        Links().mapLeave();
    GrFontPurgeRanges();
}

// The full way out: chat and login end before the new pre-game is made. It destroys all children,
// so a caller handling a child's notice must not touch that child afterwards.
void UiGame::Logout() {
    Links().chatShutdown();
    Links().friendSetPlayerStatus(0);
    Links().gcLogout();
    UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 0});
    CreatePregame(nullptr);
}

// The lighter way back. Unlike Logout it leaves chat and the login alone, and it hands the new
// pre-game no account name.
void UiGame::ResetToPregame() {
    Links().friendSetPlayerStatus(0);
    UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 0});
    m_flags = 0;
    SwitchDownloadMode(DOWNLOAD_MODE_PREGAME);
    DestroyChildren();
    CreateChild(UI_GAME_CHILD_PREGAME, STYLE_SCREEN, 0);
}

void UiGame::OpenAccountCreate(uint32_t style, uintptr_t data) {
    // For this language and these two territories account creation happens on a web page. The
    // return comes before the pre-game is hidden, so the player still has it on coming back.
    if (TextGetLanguage() == 7 && (Links().installGetTerritory() == 5 || Links().installGetTerritory() == 6)) {
        Links().urlOpen(URL_ACCOUNT_CREATE);
        return;
    }
    // UI_GAME_MSG_SHOW takes a pointer to a number, 0 to hide and 1 to show. The pre-game is
    // hidden rather than destroyed, and OnNotify shows it again when the account screen reports
    // OK.
    const uint32_t hidden = 0;
    SendPregame(UI_GAME_MSG_SHOW, &hidden);
    // A second request replaces the screen rather than stacking another.
    DestroyChild(UI_GAME_CHILD_ACCOUNT_CREATE);
    CreateChild(UI_GAME_CHILD_ACCOUNT_CREATE, style, data);
}

// Can also be reached from a connect result with no pre-game present; the hide message is then
// simply dropped.
void UiGame::OpenAccountWindow(uint32_t style) {
    const uint32_t hidden = 0;
    SendPregame(UI_GAME_MSG_SHOW, &hidden);
    DestroyChild(UI_GAME_CHILD_ACCOUNT);
    CreateChild(UI_GAME_CHILD_ACCOUNT, style, 0);
}

void UiGame::ReconnectFailed() {
    ShowMessage(UI_GAME_CHILD_MESSAGE, TextEncode(TEXT_RECONNECT_FAILED));
}

// The login server's character list: the account's settings take effect,
// and the pre-game hears the record.
void UiGame::OnCharacterList(const UiGameAccountRecord* record) {
    UiContextSetDistrict(record->districtKey);
    // The previous account's settings are reset before the stored data is applied. If no data
    // comes, the reset values stand.
    PrefResetAccount();
    Links().missionSetAccountName(record->accountName);
    Links().errSetEmailAddress(record->accountName);
    TArray<uint8_t> data;
    if (Links().gcGetAccountData(&data))
        PrefSetAccountData(data.Count(), data.Ptr());
    SendPregame(UI_GAME_MSG_CHARACTER_LIST, record);
    if (record->homeTerritory == -1 && !record->accessWord)
        OpenAccountWindow(STYLE_ACCOUNT_FROM_RESULT);
    // Other values, such as -1, are not stored, so the installed territory stays as it was.
    if (record->homeTerritory >= 0 && record->homeTerritory < TERRITORIES) {
        Links().installSetTerritory((unsigned)record->homeTerritory);
        PrefSetValue(PREF_VALUE_TERRITORY, (uint32_t)record->homeTerritory);
    }
    // Checked after the account data was applied, because that may have brought in a language not
    // offered here. The choice is then reset, but the player is told only when the refusal is
    // regional.
    const int32_t language = UiLanguageGetPrimary(UI_LANGUAGE_TEXT);
    uint32_t      reason = UI_LANGUAGE_OFFERED;
    if (language >= 0 && !UiLanguageIsOffered((uint32_t)language, UI_LANGUAGE_TEXT, &reason)) {
        UiLanguageResetToUser();
        if (reason == UI_LANGUAGE_REFUSED_REGIONAL)
            ShowMessage(UI_GAME_CHILD_MESSAGE, TextEncodeParams(TEXT_LANGUAGE_REFUSED, TEXT_PARAM_CODED1,
                                                              TextEncode(LangGetName((TextLanguage)language)), 0));
    }
    // Uses its own child code because the answer is handled differently: the player is already at
    // the pre-game, so No needs no logout.
    if (MissionCliReconnectRecordMatches(record->characterKey))
        OpenReconnect(UI_GAME_CHILD_RECONNECT_LIST, TEXT_RECONNECT_LIST);
    if (PrefGetFlag(PREF_FLAG_SKILL_TEXT_OFFER))
        CreateChild(UI_GAME_CHILD_SKILL_TEXT, 0, 0);
}

// What notifyData holds depends on the id: a pointer to a record or a name, a plain yes or no, or
// a value handed on to the child being created.
void UiGame::OnPregameNotify(const FrameMsgNotify* n) {
    switch (n->notifyId) {
    case UI_GAME_NOTIFY_OK: OpenAccountCreate(0, n->notifyData); break;
    case UI_GAME_NOTIFY_8: OpenAccountCreate(STYLE_ACCOUNT_CREATE_ALT, 0); break;
    case UI_GAME_NOTIFY_CANCEL: OpenAccountWindow(0); break;
    case UI_GAME_NOTIFY_9: OpenAccountWindow(STYLE_ACCOUNT_EDIT); break;
    case UI_GAME_NOTIFY_STORE: {
        Links().downloadRequestsClear();
        SwitchDownloadMode(DOWNLOAD_MODE_SCREEN);
        const uint32_t hidden = 0;
        SendPregame(UI_GAME_MSG_SHOW, &hidden);
        CreateChild(UI_GAME_CHILD_STORE, STYLE_STORE, n->notifyData);
        break;
    }
    case UI_GAME_NOTIFY_CHAR_LIST: {
        const UiGameAccountRecord* record = (const UiGameAccountRecord*)n->notifyData;
        if (ALWAYS(record))
            OnCharacterList(record);
        break;
    }
    case UI_GAME_NOTIFY_PLAY: {
        const UiGameCharacter* character = (const UiGameCharacter*)n->notifyData;
        if (!ALWAYS(character))
            return;
        // The mission client has to know the character before Enter sends the request that takes
        // it into the game.
        Links().missionSetCharacter(character->key, character->name);
        Enter(MISSIONS, nullptr, character->friendStatus, character);
        break;
    }
    case UI_GAME_NOTIFY_CHAR_NAME: Links().missionSetCharacterName((const wchar_t*)n->notifyData); break;
    case UI_GAME_NOTIFY_CREATE_KIND:
        DestroyChild(UI_GAME_CHILD_PREGAME_WAIT);
        // Both branches set FLAG_NO_PREGAME_RETURN, and they do so before the request below, so
        // the connecting message that follows leaves the pre-game in place. Data other than 0 adds
        // the choice of kind; 0 also removes a choice left from an earlier attempt.
        if (n->notifyData)
            m_flags |= FLAG_NO_PREGAME_RETURN | FLAG_CHOOSE_KIND;
        else
            m_flags = (m_flags & ~FLAG_CHOOSE_KIND) | FLAG_NO_PREGAME_RETURN;
        // Creation runs on a creation game server: its 393 opens the
        // creation frame (UI_MSG_CHAR_CREATE_READY).
        if (!Child(UI_GAME_CHILD_NET_WAIT))
            CreateChild(UI_GAME_CHILD_NET_WAIT, 0, 0);
        EnableScreens(false);
        Links().missionTravelToCreation(n->notifyData ? 1 : 0);
        break;
    default: break;
    }
}

void UiGame::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    const uint32_t id = n->notifyId;
    const uint32_t shown = 1;
    // The same notify id means different things from different children, so the sender's code is
    // looked at first.
    switch (n->controlId) {
    case UI_GAME_CHILD_ACCOUNT_CREATE:
    case UI_GAME_CHILD_ACCOUNT:
        if (id == UI_GAME_NOTIFY_OK)
            SendPregame(UI_GAME_MSG_SHOW, &shown);
        else if (id == UI_GAME_NOTIFY_CANCEL && n->controlId == UI_GAME_CHILD_ACCOUNT)
            Links().urlOpen(URL_ACCOUNT_PAGE);
        break;
    case UI_GAME_CHILD_CHAR_CREATE:
        if (id == UI_GAME_NOTIFY_OK)
            Logout();
        else if (id == UI_GAME_NOTIFY_CANCEL) {
            // The attempt is over, so later connecting messages count again. This frame also
            // subscribes to the broadcast below, and with loggingOut 0 it changes nothing here.
            m_flags &= ~FLAG_NO_PREGAME_RETURN;
            UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({0, 0});
        } else if (id == UI_GAME_NOTIFY_8) {
            const UiGameCharacter* character = (const UiGameCharacter*)n->notifyData;
            if (!ALWAYS(character))
                return;
            // Cleared before Enter, since OnConnecting would otherwise skip the loading screen for
            // the new character.
            m_flags &= ~FLAG_NO_PREGAME_RETURN;
            Links().missionSetCharacter(character->key, character->name);
            // The map is passed explicitly, so it takes precedence over the reset flag and the
            // command line, unlike an entry from the character list.
            Enter(character->lastMap, nullptr, FRIEND_STATUS_PLAYING, character);
        }
        break;
    case UI_GAME_CHILD_STORE:
        if (id == UI_GAME_NOTIFY_OK) {
            SendPregame(UI_GAME_MSG_SHOW, &shown);
            SendPregame(UI_GAME_MSG_STORE_CLOSED, nullptr);
        }
        break;
    case UI_GAME_CHILD_PREGAME: OnPregameNotify(n); break;
    case UI_GAME_CHILD_PREGAME_WAIT:
    case UI_GAME_CHILD_NET_WAIT:
        if (id == UI_GAME_NOTIFY_CLOSED)
            EnableScreens(true);
        else if (id == UI_GAME_NOTIFY_CANCEL) {
            const FrameId wait = n->frameId;
            Links().missionCancelAllTransactions();
            EnableScreens(true);
            FrameDestroy(wait);
            // Only the net wait stands for a travel or creation request under way. Cancelling the
            // pre-game's own wait is no aborted travel.
            if (n->controlId == UI_GAME_CHILD_NET_WAIT)
                UiMsgBroadcast<UI_MSG_TRAVEL_ABORTED>();
        }
        break;
    case UI_GAME_CHILD_RECONNECT:
        if (id == UI_GAME_NOTIFY_CANCEL) {
            // Deleted first, so the connection the player declined is not offered again after the
            // next login.
            Links().missionReconnectRecordDelete();
            Logout();
        } else if (id == UI_GAME_NOTIFY_OK) {
            FrameDestroy(n->frameId);
            // A record that cannot be resumed leaves the player at the
            // pre-game with the box that says so.
            if (!Links().missionResumeFromRecord()) {
                Links().chatShutdown();
                Links().friendSetPlayerStatus(0);
                Links().gcLogout();
                UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 0});
                CreatePregame(nullptr);
                // Has to follow CreatePregame, which destroys all children and would take this box
                // with them.
                ReconnectFailed();
            }
        }
        break;
    case UI_GAME_CHILD_RECONNECT_LIST:
        if (id == UI_GAME_NOTIFY_CANCEL) {
            FrameDestroy(n->frameId);
            Links().missionReconnectRecordDelete();
        } else if (id == UI_GAME_NOTIFY_OK) {
            FrameDestroy(n->frameId);
            UiMsgBroadcast<UI_MSG_GAME_EXIT>({1, 0});
            Links().friendSetPlayerStatus(1);
            // The pre-game is still there on this path, so a failed resume needs only the message.
            if (!Links().missionResumeFromRecord())
                ReconnectFailed();
        }
        break;
    case UI_GAME_CHILD_RETRY:
        // Repeats the stored target, always as travel from outside a game.
        if (id == UI_GAME_NOTIFY_CHAR_LIST)
            Travel(m_target, 0);
        else if (id == UI_GAME_NOTIFY_9)
            UiMsgBroadcast<UI_MSG_TRAVEL_ABORTED>();
        break;
    case UI_GAME_CHILD_CONNECT_ERROR:
        if (id == UI_BOX_NOTIFY_DONE) {
            // The logout comes first, so the pre-game is already rebuilt when others hear that the
            // travel was aborted.
            Logout();
            UiMsgBroadcast<UI_MSG_TRAVEL_ABORTED>();
        } else if (id == UI_BOX_NOTIFY_YES) {
            // The retry starts again without the old wait box.
            DestroyChild(UI_GAME_CHILD_NET_WAIT);
            Links().missionRetryRequest();
        }
        break;
    default: break;
    }
}

// Spreads the subscribed messages over the methods above. The return value is 0 for every message;
// answers go through the reply pointer. Where UiMsgPayload is used, the work is done only if it
// yields a payload.
int32_t UiGame::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    (void)answered;
    switch (msgId) {
    case UI_MSG_QUERY_UI_STATE:
        if (reply)
            *(uint32_t*)reply = State();
        else
            LogMsg(LOG_WARNING, "Game frame: a UI state query without a reply");
        break;
    case UI_MSG_AGENT_INIT_REPORTING: CreateView(); break;
    case UI_MSG_MARKER_FOLLOWED:
        // Tested here because CreateView logs a warning when a view already exists, and a followed
        // marker during the game is nothing to warn about.
        if (!Child(UI_GAME_CHILD_VIEW))
            CreateView();
        break;
    case UI_MSG_CINEMATIC_START:
        // The other half of the choice made in CreateView. Without the flag the loading screen was
        // already released there.
        if (m_connectFlags & CONNECT_FLAG_CINEMATIC) {
            if (const FrameId loading = Child(UI_GAME_CHILD_LOADING))
                FrameSendMsg(loading, UI_GAME_MSG_DONE, nullptr, nullptr);
        }
        break;
    case UI_MSG_CANCEL_TRANSACTIONS: Links().missionCancelTransactions(); break;
    case UI_MSG_CHAR_CREATE_READY: OnCharCreateReady(); break;
    case UI_MSG_MISSION_LOAD_MAP:
        if (const UiMsgMissionLoadMap* m = UiMsgPayload<UI_MSG_MISSION_LOAD_MAP>(msgId, payload))
            OnLoadMap(m, (uint32_t*)reply);
        break;
    case UI_MSG_CHAR_SUMMARY_REQUEST:
        LogMsg(LOG_WARNING, "Game frame: the character summary cannot be sent yet");
        break;
    case UI_MSG_LOGOUT_STATE:
        if (const UiMsgLogoutState* m = UiMsgPayload<UI_MSG_LOGOUT_STATE>(msgId, payload)) {
            // A message with loggingOut 0 leaves both flags as they are.
            if (m->loggingOut) {
                m_flags |= FLAG_LOGGING_OUT;
                if (m->flag)
                    m_flags |= FLAG_LOGOUT_TO_PREGAME;
                else
                    m_flags &= ~FLAG_LOGOUT_TO_PREGAME;
            }
        }
        break;
    case UI_MSG_SERVER_TEXT_DIALOG:
        if (payload) {
            // A new text takes the place of the one still open.
            DestroyChild(UI_GAME_CHILD_SERVER_TEXT);
            CreateChild(UI_GAME_CHILD_SERVER_TEXT, 0, (uintptr_t)payload);
        }
        break;
    case UI_MSG_RETRY_DIALOG:
        if (const UiMsgRetryDialog* m = UiMsgPayload<UI_MSG_RETRY_DIALOG>(msgId, payload)) {
            if (m->text) {
                DestroyChild(UI_GAME_CHILD_RETRY);
                CreateChild(UI_GAME_CHILD_RETRY, 0, (uintptr_t)m);
            }
        }
        break;
    case UI_MSG_MISSION_DISCONNECTED:
        if (const UiMsgDisconnected* m = UiMsgPayload<UI_MSG_MISSION_DISCONNECTED>(msgId, payload))
            OnDisconnected(m->reason);
        break;
    case UI_MSG_MISSION_CONNECTING:
        if (const UiMsgConnecting* m = UiMsgPayload<UI_MSG_MISSION_CONNECTING>(msgId, payload))
            OnConnecting(m);
        break;
    case UI_MSG_MISSION_CONNECT_RESULT:
        if (const UiMsgMissionConnectResult* m = UiMsgPayload<UI_MSG_MISSION_CONNECT_RESULT>(msgId, payload))
            OnConnectResult(m);
        break;
    case UI_MSG_SKILL_FILES_LOADED:
        if (const UiMsgSkillFiles* m = UiMsgPayload<UI_MSG_SKILL_FILES_LOADED>(msgId, payload))
            Links().skillImageCacheAddFiles(m->count, m->fileIds);
        break;
    // Entry straight from startup has no character record, so the names come from the mission
    // client and the automatic login. With a null character, Enter is left with the reset flag,
    // the command line's map or map 0.
    case UI_MSG_ENTER_FROM_STARTUP:
        Links().missionSetAccountName(MissionCliGetAccountName());
        Links().errSetEmailAddress(MissionCliGetAccountName());
        Links().missionSetCharacterName(m_startCharacter);
        Enter(MISSIONS, nullptr, FRIEND_STATUS_PLAYING, nullptr);
        break;
    case UI_MSG_TRAVEL_TO_HUB: {
        TravelTarget t = TravelDefault();
        t.map = MAP_HUB;
        t.kind = TRAVEL_TO_MAP;
        Travel(t, 1);
        break;
    }
    case UI_MSG_TRAVEL_BY_KEY:
        if (const UiMsgTravelKey* m = UiMsgPayload<UI_MSG_TRAVEL_BY_KEY>(msgId, payload)) {
            TravelTarget t = TravelDefault();
            MemCopy(t.key, m->key, sizeof(t.key));
            t.kind = TRAVEL_BY_KEY;
            Travel(t, 1);
        }
        break;
    case UI_MSG_LEAVE_OBSERVATION: {
        const uint32_t map = MissionCliGetOwnMapId();
        // MISSIONS means that the player has no map of their own to go back to, and then nothing
        // happens.
        if (map != MISSIONS) {
            TravelTarget t = TravelDefault();
            t.map = map;
            t.kind = TRAVEL_TO_MAP;
            Travel(t, 0);
        }
        break;
    }
    case UI_MSG_TRAVEL_TO_LAST_OUTPOST: {
        TravelTarget t = TravelDefault();
        t.kind = TRAVEL_LAST_OUTPOST;
        Travel(t, 1);
        break;
    }
    case UI_MSG_TRAVEL_TO_DISTRICT:
        // The target comes from the message without a check here; Travel refuses a map out of
        // range.
        if (const UiDistrict* m = UiMsgPayload<UI_MSG_TRAVEL_TO_DISTRICT>(msgId, payload)) {
            TravelTarget t = TravelDefault();
            t.map = m->mapId;
            t.territory = m->territory;
            t.language = m->language;
            t.district = (uint32_t)m->instance;
            t.kind = TRAVEL_TO_MAP;
            Travel(t, 1);
        }
        break;
    default: break;
    }
    return 0;
}

}  // namespace

// Passes the frame's messages to its UiGame object, whose overrides above handle them.
int32_t UiGameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiGame>(hdr, payload, reply);
}

// One game frame may exist at a time, and no map may be loaded yet; OnCreate checks both.
FrameId UiGameCreate(FrameId parent) {
    return FrameCreate(parent, 0, UI_GAME_CHILD_CODE, UiGameProc, 0, L"Game");
}
