// The interface's links in the program: the real neighbours.
#include "vx/ui/uilinks.h"

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ossysdesc.h"
#include "base/services/url.h"
#include "engine/frame/frdraw.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "vx/alert/alert.h"
#include "vx/download/download.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcworld.h"

#include <string.h>

namespace {

bool OpenUrl(int urlId) { return UrlOpen(urlId); }

void ReconnectGetServer(NetAddress* address) {
    uint32_t key[MISSION_SERVER_KEY_WORDS];
    static_assert(sizeof(key) == sizeof(NetAddress), "the record keeps the server's address");
    MissionCliReconnectRecordGetKey(key);
    memcpy(address, key, sizeof(NetAddress));
}

void PumpDownloads() {
    if (DownloadIsEnabled())
        DownloadPump();
}

void UpdateSound() { SndUpdate(); }

void RequestDistrictCounts(uint32_t gameType, uint32_t mission, int32_t territory) {
    GcDistrictCounts(gameType, mission, (uint32_t)territory);
}

// Named fields: a field added to UiLinks cannot shift the bindings after it.
const UiLinks s_program = {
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
};

}  // namespace

const UiLinks* UiLinksGetDefault() { return &s_program; }
