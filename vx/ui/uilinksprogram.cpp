// The interface's links in the program: the real neighbours.
#include "vx/ui/uilinks.h"

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/oswindow.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/map/map.h"
#include "engine/map/mapview.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "engine/event/event.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/alert/alert.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctchatlog.h"
#include "vx/chat/ctwhisper.h"
#include "vx/comm/commcli.h"
#include "vx/download/download.h"
#include "vx/download/dntrack.h"
#include "vx/friend/friendapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmcam.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcstore.h"
#include "vx/net/cli/gctrans.h"
#include "vx/net/cli/gcworld.h"
#include "vx/ui/uidnstat.h"
#include "net/diaglib/diag.h"
#include "vx/ui/uiscreenshot.h"

#include <math.h>
#include <string.h>

namespace {

// UrlOpen is called with a numeric id here and with a text address in OpenAddress. Giving each
// form a wrapper of its own leaves one plain signature for each table field to point at.
bool OpenUrl(int urlId) { return UrlOpen(urlId); }

// Takes the address out of the reconnect record, which hands it over as 32-bit words. The words
// land in a local array and are copied bytewise, so no pointer to one type is read as the other.
void ReconnectGetServer(NetAddress* address) {
    uint32_t key[MISSION_SERVER_KEY_WORDS];
    // The copy below moves sizeof(NetAddress) bytes. If either size changed, it would read past
    // the array or drop words, so the build stops here instead.
    static_assert(sizeof(key) == sizeof(NetAddress), "the record keeps the server's address");
    MissionCliReconnectRecordGetKey(key);
    memcpy(address, key, sizeof(NetAddress));
}

// Does nothing while downloads are disabled, so the interface can call the link on every pass
// without asking first.
void PumpDownloads() {
    if (DownloadIsEnabled())
        DownloadPump();
}

void UpdateSound() { SndUpdate(); }

// Joins two opposite calls into one link with a switch: true shows the agents and false hides
// them.
void ShowAgents(bool show) {
    if (show)
        AvShowAll();
    else
        AvHideAll();
}

// The device hands its window over as an untyped pointer, hence the cast. While there is no window
// the request is dropped silently.
void MinimizeWindow() {
    if (void* window = GrDeviceGetWindow(nullptr))
        OsWindowMinimize((HWND)window);
}

bool OpenAddress(const wchar_t* url) { return UrlOpen(url); }

// The interface passes the format as a plain number and the size as two numbers, and both are
// packed into the graphics types here. The cast checks nothing, so format must already hold a
// GrFormat value.
bool SaveImage(const wchar_t* path, const uint8_t* const* bits, uint32_t format, uint32_t width, uint32_t height) {
    return GrImageSaveFile(path, bits, nullptr, (GrFormat)format, Coord2u{width, height}, 1);
}

// The last argument is fixed at 0 here and in the two timer wrappers, so callers of these links
// supply only the handler and its id or delay.
void RegisterHandler(unsigned id, EventHandler handler) { EventRegister(id, handler, 0); }
void AddTimer(float seconds, EventHandler handler) { EventTimerAdd(seconds, handler, 0); }
// Passes the same 0 that AddTimer passed. If one of the two is changed, change the other with it.
void RemoveTimer(EventHandler handler) { EventTimerRemove(handler, 0); }

// The same bytewise copy as ReconnectGetServer, but the words come from the current mission key
// and not from the stored reconnect record.
void MissionGetServer(NetAddress* address) {
    uint32_t key[MISSION_SERVER_KEY_WORDS];
    static_assert(sizeof(key) == sizeof(NetAddress), "the key keeps the server's address");
    MissionCliGetServerKey(key);
    memcpy(address, key, sizeof(NetAddress));
}

// Each output is written straight into the caller's record, so p must point to one. The third
// output is declined with a null pointer because the record takes no value from it.
void GetDownloadProgress(UiDownloadProgress* p) {
    DownloadGetProgressDetail(&p->signature, &p->percent, nullptr, &p->kind, &p->bytes, &p->rate, &p->remaining);
}

// The count starts at 0, so a call that writes nothing reports no bytes remaining.
uint32_t GetDownloadRemaining() {
    uint32_t bytes = 0;
    DownloadGetProgress(&bytes);
    return bytes;
}

// The interface keeps the territory signed and the request takes it unsigned. The bits stay the
// same: a territory of -1 goes out as 0xFFFFFFFF.
void RequestDistrictCounts(uint32_t gameType, uint32_t mission, int32_t territory) {
    GcDistrictCounts(gameType, mission, (uint32_t)territory);
}

// Sets the key and then the name, so that one link replaces both. The missionSetCharacterName link
// changes the name alone and leaves the key as it was.
void SetCharacter(const uint8_t key[16], const wchar_t* name) {
    MissionCliSetCharacter(key);
    MissionCliSetCharacterName(name);
}

// Only the territory changes type on the way, with the same wrap as in RequestDistrictCounts: -1
// becomes 0xFFFFFFFF. The other arguments pass through in order.
void PartyTravelToMap(uint32_t mapId, int32_t territory, uint32_t district, uint32_t language, uint32_t inGame) {
    PartyCliTravelToMap(mapId, (uint32_t)territory, district, language, inGame);
}

// The interface names a map by its file alone, so the remaining arguments are fixed here. The
// result of MapLoad goes back unchanged.
int LoadMap(const wchar_t* mapFile) { return MapLoad(mapFile, 0, nullptr, nullptr); }

// Run this after LoadMap and before the map's agents arrive, because the rebuilt agent view takes
// its extent from the loaded map. The mission id is set first, ahead of everything that is
// restarted for the map.
void EnterMap(uint32_t mapId, uint32_t mapKind) {
    MapSetMissionId(mapId);
    // The comparison itself is the argument: true for an outpost and false for every other kind of
    // map.
    SndSetMusicState(mapKind == MISSION_MAP_OUTPOST, 0);
    // A new map restarts the agent view: its partition is made over this
    // map's rectangle and its map context reads this map's kind.  The view
    // the client started with had no map, kept every view out of its cells,
    // and so drew no character.  The map's agents come after the entry.
    AvDestroy();
    // Must follow AvDestroy, so that the new view starts with nothing left over from the previous
    // map.
    AvInitialize();
    // The rectangle has no value until MapGetRect fills it, so the result is tested first. On
    // failure the agents are not given a new world rectangle.
    MapRect rect;
    if (MapGetRect(&rect))
        AgentSetWorldRect(rect);
}

// The first view of a map is the game camera's view of the start point,
// handed on as an eye and a unit direction.
void StartView(float x, float y, float rotation, float eye[3], float direction[3]) {
    float target[3];
    // The camera answers with two points, the eye and what it looks at. The direction is worked
    // out from their difference below.
    GmCamGetPointView(MapPoint{x, y, 0, nullptr}, rotation, eye, target);
    const float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    // Dividing by the length gives a unit vector: a difference of (3, 0, 4) has length 5 and
    // becomes (0.6, 0, 0.8). If both points coincide the length is 0, and the loop writes (1, 0,
    // 0) instead of dividing by zero.
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i)
        direction[i] = length > 0 ? d[i] / length : (i == 0 ? 1.0f : 0.0f);
}

// The first frame of a new map is whole: the view prepared around the eye,
// one update with no time passed, one drawing pass.
void FirstFrame(const float eye[3], const float direction[3]) {
    // The distance goes to MapPrepareView alone; the update and the drawing below are not given
    // it.
    const float farDistance = 5000.0f;
    MapPrepareView(farDistance, eye, direction);
    // MapUpdateView wants a point to look at, not a direction, so one is made a step ahead of the
    // eye. From eye (10, 20, -30) with direction (1, 0, 0) the target is (11, 20, -30).
    const float target[3] = {eye[0] + direction[0], eye[1] + direction[1], eye[2] + direction[2]};
    // Up is along negative z, so a higher point has a smaller z.
    const float up[3] = {0, 0, -1};
    float       view[3];
    // Fills view, which ModelViewSet reads on the next line. Swapping the two would hand the
    // models a vector without a value.
    MapUpdateView(0, eye, target, up, view);
    ModelViewSet(eye, view);
    // The list serves this one drawing pass and is released on return; nothing here reads it
    // afterwards.
    TArray<HGrModel> models;
    MapDraw(0, &models, nullptr, nullptr, nullptr);
}

// The version travels as a single byte, so a caller's 256 would arrive as 0.
void AcceptAgreement(uint8_t version) { GcAuthSendFlag(version); }

// Bound to chatEditEnableNames, but it works as a switch: calling that link with false turns the
// names off.
void ChatEditNames(bool on) {
    if (on)
        ChatEditEnableNames();
    else
        ChatEditDisableNames();
}
void RequestMailValidation() { GcMailValidationRequest(); }
void SendSecurityCode(const wchar_t* code) { GcSendSecurityCode(code); }
void ChangeEmail(const wchar_t* address, const wchar_t* password) { GcChangeEmail(address, password); }

// A return of 0 from GcGetSessionValue means success. Any other result gives -1, which callers
// must treat as no region.
int GetLoginRegion() {
    int32_t region = -1;
    return GcGetSessionValue(&region) == 0 ? region : -1;
}

// With chars at 0 the buffer is not touched at all, not even terminated.
void GetControlledName(wchar_t* buffer, unsigned chars) {
    if (!chars)
        return;
    // Terminated before the lookup, so a player without a character name yields an empty string
    // and not old buffer contents. The copy is then limited to the smaller of the buffer's size
    // and CHAT_NAME_CHARS.
    buffer[0] = 0;
    if (const wchar_t* name = CharCliPlayerGetCharName(MissionCliGetPlayerId()))
        ChatNameCopy(buffer, name, chars < CHAT_NAME_CHARS ? chars : CHAT_NAME_CHARS);
}

// Undoes a map from the top down: the agents go first, then the sounds, and the map under them
// last. The agent view is not torn down here; the next EnterMap destroys and rebuilds it.
void LeaveMap() {
    AgentClearAll(true);
    SndStopAll(500);
    MapDestroy();
}

}  // namespace

// Named fields: a field added to UiLinks cannot shift the bindings after it.
template <> const UiLinks TLinks<UiLinks>::program = {
    .alertShow = AlertShow,
    .alertShowChoice = AlertShowChoice,
    .urlOpen = OpenUrl,
    .gcRequestDistrictCounts = RequestDistrictCounts,
    .gcSetLanguage = GcSetLanguage,
    .missionSetTextLanguage = MissionCliSetTextLanguage,
    .missionSetAudioLanguage = MissionCliSetAudioLanguage,
    .textSetLanguage = TextSetLanguage,
    .frameSetFontSet = FrameSetFontSet,
    .urlSetLanguage = UrlSetLanguage,
    .downloadRequestFiles = DownloadRequestFiles,
    .gcIsLoggedIn = GcAuthIsLoggedIn,
    .gcFriendsAvailable = GcFriendsAvailable,
    .gcGetHomeTerritory = GcGetHomeTerritory,
    .missionIsGameMaster = MissionCliIsGameMaster,
    .missionGetMapGameType = MissionCliGetMapGameType,
    .installGetTerritory = InInstallGetTerritory,
    .osGetUserLanguage = OsGetUserLanguage,
    .missionReconnectGetServer = ReconnectGetServer,
    .downloadPump = PumpDownloads,
    .textUpdate = TextUpdate,
    .textBufferRecycle = TextBufferRecycle,
    .gcMsgQueuePump = GcMsgQueuePump,
    .sndUpdate = UpdateSound,
    .gcGetTerritory = GcGetTerritory,
    .friendStartup = FriendStartup,
    .friendShutdown = FriendShutdown,
    .friendSetPlayerStatus = FriendSetPlayerStatus,
    .missionStartListening = MissionCliStartListening,
    .missionLeave = MissionCliLeave,
    .missionSetAccountName = MissionCliSetAccountName,
    .missionSetCharacter = SetCharacter,
    .missionSetCharacterName = MissionCliSetCharacterName,
    .missionTravelToMap = MissionCliTravelToMap,
    .missionTravelByKey = MissionCliTravelByKey,
    .missionTravelToCreation = MissionCliTravelToCreation,
    .missionCancelTransactions = MissionCliCancelTransactions,
    .missionCancelAllTransactions = MissionCliCancelAllTransactions,
    .missionRetryRequest = MissionCliRetryRequest,
    .missionReconnectRecordDelete = MissionCliReconnectRecordDelete,
    .missionResumeFromRecord = MissionCliResumeFromRecord,
    .partyTravelById = PartyCliTravelById,
    .partyTravelToMap = PartyTravelToMap,
    .partyTravel = PartyCliTravel,
    .gcLogout = GcLogout,
    .chatShutdown = ChatShutdown,
    .errSetEmailAddress = ErrSetEmailAddress,
    .downloadSetMode = DownloadSetMode,
    .downloadRequestManifests = DownloadRequestManifests,
    .downloadRequestsClear = DownloadRequestsClear,
    .downloadIndicatorEnable = UiDownloadIndicatorEnable,
    .skillImageCacheAddRef = SkillImageCacheAddRef,
    .skillImageCacheRelease = SkillImageCacheRelease,
    .skillImageCacheAddFiles = SkillImagePreloadIcons,
    .skillImageCachePurge = SkillImageCacheTrim,
    .charMapPoint = [](float x, float y) { CharCliMapPoint(MapPoint{x, y, 0, nullptr}); },
    .sndStopAll = SndStopAll,
    .sndPlay = SndPlay,
    .sndSetMusicState = SndSetMusicState,
    .textSetDecodeOption = TextSetDecodeOption,
    .mapLoad = LoadMap,
    .mapEnter = EnterMap,
    .camStartView = StartView,
    .mapFirstFrame = FirstFrame,
    .mapLeave = LeaveMap,
    .gcGetAccountData = GcGetAuthData,
    .installSetTerritory = InInstallSetTerritory,
    .chatStartup = ChatStartup,
    .chatLogAdd = ChatLogAdd,
    .chatLogEnableWhispers = ChatLogEnableWhispers,
    .chatLogHoldWhispers = ChatLogHoldWhispers,
    .chatEditRebuildNames = ChatEditRebuildNames,
    .chatEditEnableNames = ChatEditNames,
    .commFreeHistory = CommCliFreeHistory,
    .commPrintCoded = CommCliPrintCoded,
    .avShowAll = ShowAgents,
    .screenshotBegin = UiScreenshotBegin,
    .screenshotTake = UiScreenshotTake,
    .modelAnimForceAll = ModelAnimForceAll,
    .mapPrefSet = MapPrefSet,
    .mapPrefsApply = MapPrefsApply,
    .avPrefSet = AvPrefSet,
    .imageSaveFile = SaveImage,
    .eventStop = EventStop,
    .windowMinimize = MinimizeWindow,
    .urlOpenAddress = OpenAddress,
    .eventRegister = RegisterHandler,
    .eventUnregister = EventUnregister,
    .eventTimerAdd = AddTimer,
    .eventTimerRemove = RemoveTimer,
    .gcGetAccountType = GcGetAccountType,
    .downloadRequestManifest = DownloadRequestManifest,
    .downloadTrackBegin = DownloadTrackBegin,
    .downloadTrackEnd = DownloadTrackEnd,
    .downloadGetProgress = GetDownloadProgress,
    .downloadIsBusy = DownloadIsBusy,
    .downloadGetRemaining = GetDownloadRemaining,
    .missionGetServer = MissionGetServer,
    .camSetFovDegrees = GmCamSetFovDegrees,
    .camSetPrefFactor = GmCamSetPrefFactor,
    .cpsSetSlotItem = CpsSetSlotItem,
    .modelPlaySequenceIndex = ModelPlaySequenceIndex,
    .gcLogin = GcLogin,
    .gcCancelTransactions = GcCancelTransactions,
    .gcAcceptAgreement = AcceptAgreement,
    .gcMailValidationRequest = RequestMailValidation,
    .friendClear = FriendClear,
    .diagRun = DiagRun,
    .gcGetLoginRegion = GetLoginRegion,
    .timeNow = TimeGetFileTime,
    .gcGetAccountName = GcGetAccountName,
    .charGetControlledName = GetControlledName,
    .gcSelectCharacter = GcSelectCharacter,
    .gcDeleteCharacter = GcDeleteCharacter,
    .gcRenameCharacter = GcRenameCharacter,
    .gcRenameCharacterPaid = GcRenameCharacterPaid,
    .gcNoteRename = GcNoteRename,
    .gcSendSecurityCode = SendSecurityCode,
    .gcChooseGameAccount = GcChooseGameAccount,
    .gcGetGameAccountList = GcGetGameAccountList,
    .gcLoginSecondary = GcLoginSecondary,
    .gcChangeEmail = ChangeEmail,
    .gcAccountCreate = GcAccountCreate,
    .gcResetPassword = GcResetPassword,
    .charCreateRequest94 = CharCliCreateRequest94,
    .itemSetEquippedColor = ItemCliSetEquippedColor,
    .missionSendCharacterName = MissionCliSendCharacterName,
    .gcStoreBegin = GcStoreBegin,
    .gcStoreProductList = GcStoreProductList,
    .gcStoreProductListUnlinked = GcStoreProductList2,
    .gcStoreLink = GcStoreSubmitForm,
    // The login layer's GcStoreOpen is the store's closing transaction (45).
    .gcStoreClose = GcStoreOpen,
    .gcStoreOrderCard = GcStoreOrderCard,
    .gcStoreCreateAccount = GcStoreOrder,
    .gcStoreProductInfo = GcStoreProductInfo,
    .gcStoreOrderPhone = GcStoreOrderPhone,
    .missionResetChapterMasks = MissionCliResetChapterMasks,
    .gcStoreQuoteCart = GcStoreQuoteCart,
};
