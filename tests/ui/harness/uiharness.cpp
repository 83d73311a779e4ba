/*
 * Runs the game's interface under test with the program around it replaced by a recorder.
 * StoreFixture fills an archive with art, models and fonts. LinksRecorder then installs link
 * functions that write each call the interface makes as a line of text in a record, or answer
 * queries from fields the test sets. UiStartTest drives a real event context by hand through
 * start, passes and stop, while UiWindowTest and UiRootWindowTest put single windows on the
 * control tests' base. The plain functions find their object through file or class statics, so one
 * recorder, responder and test can be current at a time. The layer inspector reads geometry, art
 * and text colour back from a frame's models.
 */
#include "uiharness.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/ospath.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "vx/net/cli/gcportal.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/event/eventctx.h"
#include "engine/event/eventqueue.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtexint.h"
#include "engine/model/mdlapi.h"
#include "tools/vxcontent/content.h"
#include "demoart.h"
#include "vxtest.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uiroot.h"
#include "vx/ui/uimsg.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace uih {

namespace {

// The worker number for each EventSchedule call here, so that a context is entered, stepped and
// closed as the same worker.
const unsigned WORKER = 1;

// The first range of fonts 0 to 2 of set 0, whose cells at scale 0 are 14
// high as the test font's, and the score graph's time labels.
const uint32_t UI_FIXTURE_FONT_FILES[] = {180470, 111770};

// A float as %g writes it: 1.75, 90.
std::string Figure(float value) {
    // %g drops trailing zeros, so a recorded figure stays short, and 32 characters hold any float
    // at its six digits, sign and exponent included.
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)value);
    return text;
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? (char)*text : '?');
    return out;
}

// The first words of a message: enough to tell the alerts apart.
std::string Head(const char* message) {
    // The search steps from space to space and stops at the fourth. "Your account is not active"
    // finds spaces at 4, 12, 15 and 19, so the result is the first 19 characters, "Your account is
    // not".
    std::string text(message ? message : "");
    size_t words = 0, at = 0;
    while (at < text.size() && words < 4) {
        at = text.find(' ', at + 1);
        ++words;
    }
    // With fewer than four spaces find returns npos, which ends the loop and fails this test, so a
    // short message comes back whole.
    return at < text.size() ? text.substr(0, at) : text;
}

// The reader StoreFixture hands to ContentEntryBytes. Paths are relative to VX_UI_FILES, and the
// first two arguments are not used. A file without bytes counts as a failed read, so an empty
// fixture file stops the set-up instead of being stored.
bool ReadFixtureFile(void*, bool, const std::string& path, std::vector<uint8_t>* bytes) {
    std::string full = std::string(VX_UI_FILES) + "/" + path;
    std::string data = TestReadFile(std::wstring(full.begin(), full.end()));
    bytes->assign(data.begin(), data.end());
    return !data.empty();
}

// Where OnStart leaves the context it runs in. EnterContext sets it to null, then schedules until
// it is filled.
EventContext* s_entered;
void OnStart(const EVENT_INFO*, const void*) { s_entered = EventContextGetActive(); }

// The program's shutdown handler closes the interface when the context ends.
UiStartTest* s_test;
// LeaveContext sets s_test to null before it stops the context for good, so a stop that comes from
// there does not shut the interface down a second time through this handler.
void OnContextStop(const EVENT_INFO*, const void*) {
    if (s_test)
        s_test->StopFromHandler();
}

// Borrowed from the running test through StubSetRecord. While it is null, stub frames are created
// without leaving a line.
game::Record* s_stubRecord;

// The fixture's art files, as the manifest lists them.
std::vector<uint32_t> s_fixtureArt;

}  // namespace

// Returns nothing because the ASSERT macros need a void function: a failure marks the test and
// leaves this function at once, with the later entries not stored, but does not stop the caller.
void StoreFixture(HArchive archive) {
    std::string path = std::string(VX_UI_FILES) + "/ui.vxm";
    std::string text = TestReadFile(std::wstring(path.begin(), path.end()));
    ContentManifest manifest;
    std::string error;
    ASSERT_TRUE(ContentParse("ui.vxm", text, &manifest, &error)) << error;
    for (const ContentEntry& entry : manifest.entries) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ContentEntryBytes(entry, ReadFixtureFile, nullptr, &bytes, &error)) << error;
        // Models go in the stream the program opens them from, as the
        // content tool's archive build puts them.
        if (const uint32_t stream = ContentEntryStream(entry)) {
            // Only entries with a stream number other than 0 come this way. The others go through
            // TestArchiveStore below.
            HFile file = FileOpenStream(archive, entry.fileId, stream, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file) << entry.fileId;
            // The result is kept until the handle is closed, since a failed ASSERT_TRUE returns at
            // once and would leave the file open.
            const bool written = FileWrite(file, bytes.data(), (uint32_t)bytes.size());
            HandleClose(file);
            ASSERT_TRUE(written) << entry.fileId;
            continue;
        }
        ASSERT_TRUE(TestArchiveStore(archive, entry.fileId, bytes.data(), bytes.size())) << entry.fileId;
    }
    // s_fixtureArt outlives a suite, and StoreFixture runs again for each suite that uses it. The
    // search keeps each file id in the list once, so ArtOf does not probe the same file twice.
    std::vector<uint32_t> art;
    TestStoreDemoArt(archive, &art);
    for (uint32_t fileId : art)
        if (std::find(s_fixtureArt.begin(), s_fixtureArt.end(), fileId) == s_fixtureArt.end())
            s_fixtureArt.push_back(fileId);
    // One glyph file is stored under both font ids. An empty read stops here, before a font
    // without glyphs could reach the archive.
    std::string font = std::string(VX_CONTROLS_FILES) + "/ctl_ascii.rng";
    std::string glyphs = TestReadFile(std::wstring(font.begin(), font.end()));
    ASSERT_FALSE(glyphs.empty()) << font;
    for (uint32_t fileId : UI_FIXTURE_FONT_FILES)
        ASSERT_TRUE(TestArchiveStore(archive, fileId, glyphs.data(), glyphs.size())) << fileId;
}

//============================================================================
// Links
//============================================================================

LinksRecorder* LinksRecorder::s_current;

// The links are plain function pointers, so the lambdas capture nothing and reach the recorder
// through s_current. It is set before anything else, so that a link called from the first moment
// finds its record. Links that answer a query fall back to a fixed value, such as false, 0 or -1,
// when no recorder is current. The record belongs to the caller and must outlive this object.
LinksRecorder::LinksRecorder(game::Record* record) : m_record(record) {
    s_current = this;
    // Named fields: a field added to UiLinks cannot shift the ones after it.
    m_links = UiLinks{
        .alertShow = Alert,
        .alertShowChoice = Choice,
        .urlOpen = Url,
        .gcRequestDistrictCounts =
            [](uint32_t gameType, uint32_t mission, int32_t territory) {
                Note("districts " + std::to_string(gameType) + " " + std::to_string(mission) + " " +
                     std::to_string(territory));
            },
        .gcSetLanguage = [](uint32_t language) { Note("language gc " + std::to_string(language)); },
        .missionSetTextLanguage = [](uint32_t language) { Note("language mission text " + std::to_string(language)); },
        .missionSetAudioLanguage =
            [](uint32_t language) { Note("language mission audio " + std::to_string(language)); },
        .textSetLanguage =
            [](TextLanguage language) {
                Note("language text " + std::to_string(language));
                // Reports success, so the interface carries on as after a real language change.
                return true;
            },
        .frameSetFontSet =
            [](uint32_t fontSet, uint32_t flags) {
                Note("font set " + std::to_string(fontSet) + " " + std::to_string(flags));
            },
        .urlSetLanguage = [](int language) { Note("language url " + std::to_string(language)); },
        .downloadRequestFiles =
            [](unsigned count, const uint32_t* ids, unsigned flags) {
                // The ids come in the order of the call: ids 5 and 9 with flags 2 give "download 5
                // 9 flags 2". With a count of 0 the line is "download flags 2".
                std::string line = "download";
                for (unsigned i = 0; i < count; ++i)
                    line += " " + std::to_string(ids[i]);
                Note(line + " flags " + std::to_string(flags));
                return 1u;
            },
        .gcIsLoggedIn = [] { return s_current && s_current->loggedIn; },
        .gcFriendsAvailable = [] { return s_current && s_current->friendsAvailable; },
        .gcGetHomeTerritory = [] { return s_current ? s_current->homeTerritory : -1; },
        .missionIsGameMaster = [] { return s_current && s_current->gameMaster; },
        .missionGetMapGameType = [](uint32_t mission, uint32_t stay) { return MissionCliGetMapGameType(mission, stay); },
        .installGetTerritory = [] { return s_current ? s_current->installTerritory : -1; },
        .osGetUserLanguage = [] { return s_current ? s_current->userLanguage : 0; },
        .missionReconnectGetServer =
            [](NetAddress* address) { *address = s_current ? s_current->reconnectServer : NetAddress{}; },
        .downloadPump = [] { Note("pump downloads"); },
        .textUpdate = [](uint32_t elapsedMs) { Note("pump texts " + std::to_string(elapsedMs)); },
        .textBufferRecycle = [] { Note("pump recycle"); },
        .gcMsgQueuePump = [](uint32_t periodMs) { Note("pump queue " + std::to_string(periodMs)); },
        .sndUpdate = [] { Note("pump sound"); },
        .gcGetTerritory = [] { return s_current ? s_current->territory : -1; },
        .friendStartup = [] { Note("friend startup"); },
        .friendShutdown = [] { Note("friend shutdown"); },
        .friendSetPlayerStatus = [](uint32_t status) { Note("friend status " + std::to_string(status)); },
        .missionStartListening = [] { Note("mission listen"); },
        .missionLeave = [] { Note("mission leave"); },
        .missionSetAccountName = [](const wchar_t* name) { Note("mission account " + Narrow(name)); },
        .missionSetCharacter = [](const uint8_t key[16], const wchar_t* name) {
            // Only the first byte of the 16-byte key is written. Keys a test wants to tell apart
            // must differ in that byte.
            Note("mission character " + std::to_string(key[0]) + " " + Narrow(name));
        },
        .missionSetCharacterName = [](const wchar_t* name) { Note("mission character name " + Narrow(name)); },
        .missionTravelToMap = [](uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district, int32_t language) {
            Note("mission travel map " + std::to_string(gameType) + " " + std::to_string(mapId) + " " +
                 std::to_string(territory) + " " + std::to_string(district) + " " + std::to_string(language));
        },
        .missionTravelByKey = [](uint32_t gameType, const uint32_t key[4]) {
            // Here the key is four words, and the line holds the first of them in full.
            Note("mission travel key " + std::to_string(gameType) + " " + std::to_string(key[0]));
        },
        .missionTravelToCreation = [](uint32_t playStyle) { Note("mission travel creation " + std::to_string(playStyle)); },
        .missionCancelTransactions = [] { Note("mission cancel"); },
        .missionCancelAllTransactions = [] { Note("mission cancel all"); },
        .missionRetryRequest = [] { Note("mission retry"); },
        .missionReconnectRecordDelete = [] { Note("mission record delete"); },
        .missionResumeFromRecord = [] {
            Note("mission resume");
            // The answer comes from the test's resumes field, so both the resumed and the refused
            // path can be played.
            return s_current && s_current->resumes;
        },
        .partyTravelById = [](const uint8_t key[16], uint32_t inGame) {
            // As for the character's key, the first byte stands for the whole key in the record.
            Note("party travel key " + std::to_string(key[0]) + " " + std::to_string(inGame));
        },
        .partyTravelToMap = [](uint32_t mapId, int32_t territory, uint32_t district, uint32_t language, uint32_t inGame) {
            Note("party travel map " + std::to_string(mapId) + " " + std::to_string(territory) + " " +
                 std::to_string(district) + " " + std::to_string(language) + " " + std::to_string(inGame));
        },
        .partyTravel = [](uint32_t inGame) { Note("party travel " + std::to_string(inGame)); },
        .gcLogout = [] { Note("gc logout"); },
        .chatShutdown = [] { Note("chat shutdown"); },
        .errSetEmailAddress = [](const wchar_t* address) { Note("err email " + Narrow(address)); },
        .downloadSetMode = [](unsigned mode) { Note("download mode " + std::to_string(mode)); },
        .downloadRequestManifests = [] { Note("download manifests"); },
        .downloadRequestsClear = [] { Note("download clear"); },
        .downloadIndicatorEnable = [](bool enable) { Note(std::string("download indicator ") + (enable ? "on" : "off")); },
        .skillImageCacheAddRef = [] { Note("skill images addref"); },
        .skillImageCacheRelease = [] { Note("skill images release"); },
        .skillImageCacheAddFiles = [](uint32_t count, const uint32_t* ids) {
            std::string line = "skill images";
            for (uint32_t i = 0; i < count; ++i)
                line += " " + std::to_string(ids[i]);
            Note(line);
        },
        .skillImageCachePurge = [] { Note("skill images purge"); },
        .charMapPoint = [](float x, float y) {
            Note("char map point " + std::to_string((int)x) + " " + std::to_string((int)y));
        },
        .sndStopAll = [](uint32_t fadeMs) { Note("sound stop " + std::to_string(fadeMs)); },
        .sndPlay = [](const wchar_t* filename, uint32_t flags) -> HSound {
            // The name is turned back into its file id, so the line shows a number instead of the
            // encoded path characters.
            Note("sound play " + std::to_string(ExtractArchiveFileId(filename)) + " flags " + std::to_string(flags));
            // No sound handle is made: a caller has to cope with null, as it would when a sound
            // does not start.
            return nullptr;
        },
        .sndSetMusicState = [](uint32_t selector, uint32_t key) {
            char text[32];
            // The key is written as eight hexadecimal digits with leading zeros: selector 2 and
            // key 255 give "music 2 000000FF".
            snprintf(text, sizeof(text), "music %u %08X", selector, key);
            Note(text);
        },
        .textSetDecodeOption = [](uint32_t feminine) { Note("text feminine " + std::to_string(feminine)); },
        .mapLoad = [](const wchar_t* mapFile) {
            Note("map load " + std::to_string(ExtractArchiveFileId(mapFile)));
            // The test picks success or failure of the load through mapLoads. No map is read in
            // either case.
            return s_current && s_current->mapLoads ? 1 : 0;
        },
        .mapEnter = [](uint32_t mapId, uint32_t mapKind) {
            Note("map enter " + std::to_string(mapId) + " " + std::to_string(mapKind));
        },
        .camStartView = [](float x, float y, float rotation, float eye[3], float direction[3]) {
            Note("camera start " + std::to_string((int)x) + " " + std::to_string((int)y));
            (void)rotation;
            // A fixed view in place of the map's: the eye at the requested point with z at -100,
            // looking along +x. mapFirstFrame can then be checked against the same x and y.
            eye[0] = x, eye[1] = y, eye[2] = -100;
            direction[0] = 1, direction[1] = 0, direction[2] = 0;
        },
        .mapFirstFrame = [](const float eye[3], const float*) {
            // Coordinates are cut to whole numbers, so 12.9 is written as 12. The direction is not
            // recorded.
            Note("map first frame " + std::to_string((int)eye[0]) + " " + std::to_string((int)eye[1]));
        },
        .mapLeave = [] { Note("map leave"); },
        .gcGetAccountData =
            [](TArray<uint8_t>* out) {
                Note("gc account data");
                // The array is emptied as well as false returned, so a caller that looks at it
                // anyway finds no bytes left from before.
                out->Clear();
                return false;
            },
        .installSetTerritory = [](unsigned territory) { Note("install territory " + std::to_string(territory)); },
        .chatStartup = [] { Note("chat startup"); },
        .chatLogAdd =
            [](const wchar_t* coded, uint32_t commType) {
                Note("chat log " + std::to_string(commType) + " " + game::CodedTree(coded));
            },
        .chatLogEnableWhispers = [] { Note("whispers enable"); },
        .chatLogHoldWhispers = [] { Note("whispers hold"); },
        .chatEditRebuildNames = [] { Note("chat names"); },
        .chatEditEnableNames = [](bool on) { Note(on ? "chat edit names on" : "chat edit names off"); },
        .commFreeHistory = [] { Note("comm free history"); },
        .commPrintCoded =
            [](uint32_t commType, const wchar_t* coded) {
                Note("comm print " + std::to_string(commType) + " " + game::CodedTree(coded));
                return true;
            },
        .avShowAll = [](bool show) { Note(show ? "agents show" : "agents hide"); },
        .screenshotBegin =
            [](bool withInterface) { Note(withInterface ? "screenshot begin" : "screenshot begin bare"); },
        .screenshotTake = [] { Note("screenshot take"); },
        .modelAnimForceAll =
            [](int raise) {
                Note("models animate all " + std::to_string(raise));
                // Returns 1 for a raise and -1 for a release, and keeps no count between calls.
                return raise ? 1 : -1;
            },
        .mapPrefSet = [](uint32_t pref, uint32_t value) {
            Note("map pref " + std::to_string(pref) + " " + std::to_string(value));
        },
        .mapPrefsApply = [] { Note("map prefs apply"); },
        .avPrefSet = [](uint32_t pref, int32_t value) {
            Note("agent pref " + std::to_string(pref) + " " + std::to_string(value));
        },
        .imageSaveFile =
            [](const wchar_t* path, const uint8_t* const* bits, uint32_t format, uint32_t width, uint32_t height) {
                // Only the file name is recorded, so the line does not depend on the folder the
                // test machine writes to.
                const wchar_t* name = PathFindFileName(path);
                Note("image save " + Narrow(name) + " " + std::to_string(format));
                const wchar_t* ext = PathFindExtension(name);
                // A test lists extensions in imageSaveFails to make the save fail for those
                // formats only. The line is already written, so the failed attempt still shows in
                // the record.
                if (s_current)
                    for (const std::wstring& failing : s_current->imageSaveFails)
                        if (!StrCmpI(ext, failing.c_str()))
                            return false;
                // Any other extension goes to the program's own link, which is given the full
                // path, so a test can look at the file it writes.
                return LinksProgram<UiLinks>().imageSaveFile(path, bits, format, width, height);
            },
        .eventStop = [] { Note("stop"); },
        .windowMinimize = [] { Note("minimize"); },
        .urlOpenAddress = [](const wchar_t* url) { return UrlOpen(url); },
        .eventRegister =
            [](unsigned id, EventHandler handler) {
                Note("event register " + std::to_string(id));
                // Handlers are kept by event id and not registered with the event system, so a
                // test can call them itself. A second registration of the same id replaces the
                // first.
                if (s_current)
                    s_current->handlers[id] = handler;
            },
        .eventUnregister =
            [](unsigned id, EventHandler) {
                Note("event unregister " + std::to_string(id));
                // The handler argument is ignored: whatever is stored under the id goes.
                if (s_current)
                    s_current->handlers.erase(id);
            },
        .eventTimerAdd =
            [](float seconds, EventHandler handler) {
                // Whole seconds only: a timer of 1.5 seconds is noted as 1, one of 0.5 as 0.
                Note("event timer " + std::to_string((int)seconds));
                // There is a single timer slot. Adding another timer replaces the one before, and
                // a removal clears the slot whichever handler it names.
                if (s_current)
                    s_current->timer = handler;
            },
        .eventTimerRemove =
            [](EventHandler) {
                Note("event timer removed");
                if (s_current)
                    s_current->timer = nullptr;
            },
        .gcGetAccountType = [] { return s_current ? s_current->accountType : 0u; },
        .downloadRequestManifest = [] { Note("download manifest"); },
        .downloadTrackBegin =
            [](bool hideEstimate, bool loadingScreen) {
                // The words appear only for flags that are set: both give "track begin hidden
                // loading", neither gives "track begin".
                Note(std::string("track begin") + (hideEstimate ? " hidden" : "") + (loadingScreen ? " loading" : ""));
            },
        .downloadTrackEnd = [] { Note("track end"); },
        .downloadGetProgress =
            [](UiDownloadProgress* progress) { *progress = s_current ? s_current->progress : UiDownloadProgress{}; },
        .downloadIsBusy = [] { return s_current && s_current->downloadBusy; },
        .downloadGetRemaining = [] { return s_current ? s_current->downloadRemaining : 0u; },
        .missionGetServer = [](NetAddress* address) { *address = s_current ? s_current->gameServer : NetAddress{}; },
        .camSetFovDegrees = [](float degrees) { Note("camera fov " + Figure(degrees)); },
        .camSetPrefFactor = [](float factor) { Note("camera factor " + Figure(factor)); },
        .cpsSetSlotItem =
            [](HComposite, unsigned slot, uint32_t itemId, uint16_t dye) {
                Note("slot " + std::to_string(slot) + " " + std::to_string(itemId) + " " + std::to_string(dye));
                return true;
            },
        .modelPlaySequenceIndex =
            [](HModel, uint32_t index, uint32_t playFlags) {
                Note("pose " + std::to_string(index) + " " + std::to_string(playFlags));
            },
        // The password's length only: the record never holds it.
        .gcLogin = [](const wchar_t* account, wchar_t* password, const wchar_t* character) {
            // A null password counts as length 0. A null character is written as "-", which keeps
            // it apart from an empty name, written as nothing after the word "character".
            Note("gc login " + Narrow(account) + " password " + std::to_string(password ? StrLen(password) : 0) +
                 " character " + (character ? Narrow(character) : std::string("-")));
        },
        .gcCancelTransactions = [](uint32_t kind) { Note("gc cancel " + std::to_string(kind)); },
        .gcAcceptAgreement = [](uint8_t version) { Note("gc agreement " + std::to_string(version)); },
        .gcMailValidationRequest = [] { Note("gc mail validation"); },
        .friendClear = [] { Note("friend clear"); },
        .diagRun = [](const wchar_t* path) { Note("diag " + Narrow(PathFindFileName(path))); },
        .gcGetLoginRegion = [] { return s_current ? s_current->loginRegion : -1; },
        .timeNow = [] { return s_current && s_current->now ? s_current->now : TimeGetFileTime(); },
        .gcGetAccountName =
            [](wchar_t* buffer, unsigned chars) { StrCopy(buffer, s_current ? s_current->accountName.c_str() : L"", chars); },
        .charGetControlledName =
            [](wchar_t* buffer, unsigned chars) { StrCopy(buffer, s_current ? s_current->characterName.c_str() : L"", chars); },
        .gcSelectCharacter = [](const wchar_t* name) { Note("gc select " + Narrow(name)); return 1; },
        .gcDeleteCharacter = [](const wchar_t* name) { Note("gc delete " + Narrow(name)); return 1; },
        .gcRenameCharacter =
            [](const wchar_t* oldName, const wchar_t* newName) {
                Note("gc rename " + Narrow(oldName) + " -> " + Narrow(newName));
                return 1;
            },
        .gcRenameCharacterPaid =
            [](const wchar_t* oldName, const wchar_t* newName) {
                Note("gc paid rename " + Narrow(oldName) + " -> " + Narrow(newName));
                return 1;
            },
        .gcNoteRename = [] { Note("gc note rename"); },
        .gcSendSecurityCode = [](const wchar_t* code) { Note("gc security code " + Narrow(code)); },
        .gcChooseGameAccount = [](const wchar_t* name) { Note("gc choose " + Narrow(name)); },
        .gcGetGameAccountList =
            [](GcPortalAccountList* list) {
                // Without portal set the call fails and leaves the caller's list as it was.
                if (!s_current || !s_current->portal)
                    return false;
                // The list handed out points into m_gameAccountNames, which in turn points into
                // the strings of gameAccounts. The vector is a member for that reason: a local one
                // would be gone on return. The pointers hold until the next call or until the test
                // changes gameAccounts.
                s_current->m_gameAccountNames.clear();
                for (const std::wstring& name : s_current->gameAccounts)
                    s_current->m_gameAccountNames.push_back(name.c_str());
                *list = GcPortalAccountList{{0, 0}, (uint32_t)s_current->m_gameAccountNames.size(),
                                            s_current->m_gameAccountNames.data()};
                return true;
            },
        .gcLoginSecondary =
            [](const void* data, uint32_t value) {
                // The untyped data is read as a wide string ending in zero, so callers must pass
                // one.
                Note("gc secondary " + Narrow((const wchar_t*)data) + " remember " + std::to_string(value));
            },
        .gcChangeEmail =
            [](const wchar_t* address, const wchar_t* password) {
                Note("gc change email " + Narrow(address) + " password " + std::to_string(StrLen(password)));
            },
        .gcAccountCreate =
            [](const wchar_t* address, const wchar_t* password) {
                Note("gc create account " + Narrow(address) + " password " + std::to_string(StrLen(password)));
                return 1;
            },
        .gcResetPassword =
            [](const wchar_t* address) {
                Note("gc reset password " + Narrow(address));
                return 1;
            },
        .charCreateRequest94 =
            [](uint32_t campaign, uint32_t profession) {
                Note("create 94 " + std::to_string(campaign) + " " + std::to_string(profession));
            },
        .itemSetEquippedColor =
            [](uint32_t slot, uint32_t color) { Note("create 130 " + std::to_string(slot) + " " + std::to_string(color)); },
        .missionSendCharacterName =
            [](const wchar_t* name, const uint8_t creation[8]) {
                // Only the first four of the eight creation bytes are recorded, as one word in the
                // machine's byte order. On a little-endian machine the bytes 1, 2, 0, 0 give 1 + 2
                // * 256 = 513. memcpy is used because a byte array need not be aligned for a
                // uint32_t.
                uint32_t word = 0;
                memcpy(&word, creation, 4);
                Note("create 137 " + Narrow(name) + " " + std::to_string(word));
            },
        .gcStoreBegin =
            [](uint32_t a) {
                Note("gc store begin " + std::to_string(a));
                return 1;
            },
        .gcStoreProductList =
            [] {
                Note("gc store list");
                return 1;
            },
        .gcStoreProductListUnlinked =
            [] {
                Note("gc store list unlinked");
                return 1;
            },
        .gcStoreLink =
            [](const wchar_t* account, const wchar_t* password) {
                Note("gc store link " + Narrow(account) + " password " + std::to_string(StrLen(password)));
                return 1;
            },
        .gcStoreClose =
            [] {
                Note("gc store close");
                return 1;
            },
        .gcStoreOrderCard =
            [](uint32_t count, const uint32_t* ids, const uint32_t* counts, const uint32_t values[5],
               const wchar_t* const texts[14]) {
                // Each product is written as id x count: ids 7 and 8 with counts 1 and 2 give "gc
                // store card 7x1 8x2", followed by the five values and then the fourteen texts,
                // each after a bar.
                std::string line = "gc store card";
                for (uint32_t i = 0; i < count; ++i)
                    line += " " + std::to_string(ids[i]) + "x" + std::to_string(counts[i]);
                for (unsigned v = 0; v < 5; ++v)
                    line += " " + std::to_string(values[v]);
                // The card number and the security code as lengths only.
                for (unsigned t = 0; t < 14; ++t)
                    line += " | " + (t == 5 || t == 13 ? std::to_string(StrLen(texts[t])) : Narrow(texts[t]));
                Note(line);
                return 1;
            },
        .gcStoreCreateAccount =
            [](const uint32_t values[5], const wchar_t* const texts[16]) {
                // The same layout as the card order without products: five values, then sixteen
                // texts after bars. Because each text has its bar even when empty, a field's place
                // in the line shows its index.
                std::string line = "gc store account";
                for (unsigned v = 0; v < 5; ++v)
                    line += " " + std::to_string(values[v]);
                // The password and the answer as lengths only.
                for (unsigned t = 0; t < 16; ++t)
                    line += " | " + (t == 1 || t == 3 ? std::to_string(StrLen(texts[t])) : Narrow(texts[t]));
                Note(line);
                return 1;
            },
        .gcStoreProductInfo =
            [](uint32_t productId, uint32_t option0) {
                Note("gc store phone info " + std::to_string(productId) + " " + std::to_string(option0));
                return 1;
            },
        .gcStoreOrderPhone =
            [](const uint32_t values[3], const wchar_t* code) {
                Note("gc store phone " + std::to_string(values[0]) + " " + std::to_string(values[1]) + " " +
                     std::to_string(values[2]) + " | " + Narrow(code));
                return 1;
            },
        .missionResetChapterMasks = [] { Note("mission chapter masks reset"); },
        .gcStoreQuoteCart =
            [](uint32_t count, const uint32_t* ids, const uint32_t* counts) {
                // The products are written as in the card order, so a quote and the order that
                // follows it can be compared by eye.
                std::string line = "gc store quote";
                for (uint32_t i = 0; i < count; ++i)
                    line += " " + std::to_string(ids[i]) + "x" + std::to_string(counts[i]);
                Note(line);
                return 1;
            },
    };
    // The set is handed over by address and lives in this object, so it is installed after m_links
    // is complete and removed in the destructor.
    LinksSet<UiLinks>(&m_links);
    // From here on, addresses opened through the url service go to Open and into the record. The
    // former procedure is kept for the destructor to put back.
    m_previousOpen = UrlSetOpenProc(Open);
    UrlSetLanguage(0);  // as the program's start-up sets it
}

// The links go first, while m_links still exists, so no pointer into this object stays installed.
// With s_current null, a late call to Note or Open does nothing.
LinksRecorder::~LinksRecorder() {
    LinksSet<UiLinks>(nullptr);
    UrlSetOpenProc(m_previousOpen);
    s_current = nullptr;
}

// Without a current recorder the line is dropped, so links called outside a recorder's life do no
// harm to the record.
void LinksRecorder::Note(const std::string& line) {
    if (s_current)
        s_current->m_record->Add(line);
}

// The line holds the first words of the message and the address number, as in "alert Your account
// is not @12".
void LinksRecorder::Alert(const char* message, int urlId) {
    if (s_current)
        s_current->m_record->Add("alert " + Head(message) + " @" + std::to_string(urlId));
}

// Answers are taken from the front of the test's queue, and 1 is given once it is empty. With
// answers 0 and 2 queued, three calls return 0, 2 and 1. The answer is part of the line, so the
// record shows which way the interface was sent. The question is not recorded.
int LinksRecorder::Choice(const char* message, const char* question, int urlId) {
    (void)question;
    if (!s_current)
        return 0;
    int answer = 1;
    if (!s_current->answers.empty()) {
        answer = s_current->answers.front();
        s_current->answers.pop_front();
    }
    s_current->m_record->Add("choice " + Head(message) + " @" + std::to_string(urlId) + " -> " +
                             std::to_string(answer));
    return answer;
}

// Notes the number, then really asks the url service for it. Its address can follow as an "open"
// line through Open, so a test sees both the number and what it turned into.
bool LinksRecorder::Url(int urlId) {
    if (s_current)
        s_current->m_record->Add("url " + std::to_string(urlId));
    return UrlOpen(urlId);
}

// Ends the path of an address: it is written down and no browser is started.
void LinksRecorder::Open(const wchar_t* url) {
    if (s_current)
        s_current->m_record->Add("open " + Narrow(url));
}

//============================================================================
// The responder and the stub
//============================================================================

Responder* Responder::s_current;

// s_current is set before the frame is created, since Proc reads it from the frame's first message
// on. The subscription makes the frame a receiver of the state query.
Responder::Responder() {
    s_current = this;
    m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    FrameMsgSubscribe(m_frame, UI_MSG_QUERY_UI_STATE);
}

// The frame goes while s_current is still set, so messages sent during its destruction find a live
// object.
Responder::~Responder() {
    FrameDestroy(m_frame);
    s_current = nullptr;
}

// Answers the state query with the state field and returns 1. A query without room for a reply, or
// without a responder, takes the default path like other messages.
int32_t Responder::Proc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_MSG_QUERY_UI_STATE && reply && s_current) {
        *(uint32_t*)reply = s_current->state;
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

void StubSetRecord(game::Record* record) { s_stubRecord = record; }

// A frame procedure with a size chosen by the test. The create parameter points to a Vec2, and
// only the pointer is kept in the frame's parameter slot, so the Vec2 must outlive the frame. The
// test may change it between measures.
int32_t SizedProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE && hdr->param && payload)
        *hdr->param = (void*)((const FrameMsgCreate*)payload)->createParam;
    else if (hdr->msgId == FRAME_MSG_DESTROY && hdr->param)
        *hdr->param = nullptr;
    else if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        // Writes the wanted size and returns without the default procedure, which could otherwise
        // replace it. With no size or no result to write to, the default measures the frame.
        if (const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload; m && m->result) {
            *m->result = *(const Vec2*)*hdr->param;
            return 0;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

// Stands in for a real window: its creation leaves a line such as "stub Root", and a frame without
// a name leaves "stub " with nothing after it. All messages, creation included, then go to the
// default procedure.
int32_t StubProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE && s_stubRecord) {
        const Frame* frame = FrameGetObject(hdr->frameId);
        s_stubRecord->Add("stub " + Narrow(frame && frame->relation.name ? frame->relation.name : L""));
    }
    return FrameDefProc(hdr, payload, reply);
}

//============================================================================
// UiStartTest
//============================================================================

HArchive UiStartTest::s_archive;

// The archive is opened and filled once for the suite, since the tests only need its content to be
// there. It becomes the default archive until TearDownTestSuite closes it.
void UiStartTest::SetUpTestSuite() {
    s_archive = TestArchiveOpenDefault(L"ui.dat");
    StoreFixture(s_archive);
}

void UiStartTest::TearDownTestSuite() {
    TestArchiveCloseDefault(s_archive);
    s_archive = nullptr;
}

// Begins by checking that no context is left from an earlier test. Manual scheduling is on before
// a context exists, so that events move only when the test calls EventSchedule. Parameters, fonts,
// forms and texts are process-wide and are reset so that tests do not depend on their order.
void UiStartTest::SetUp() {
    ASSERT_EQ(EventContextCountForTest(), 0u);
    EventSetManualSchedule(true);
    EventSetFrameRate(0);
    ParamResetForTest();
    FrameFontReset();
    FrameFormsReset();
    FrameTextReset();
    // Both recorders must exist before EnterContext, which reads the device id from this one's
    // script and starts handlers that may call the links.
    recorder = new DdiRecorder;
    links = new LinksRecorder(&record);
    StubSetRecord(&record);
    EnterContext();
}

// The context is left first, while links and recorder are alive, because shutting the interface
// down still calls both. The device recorder's failures are read last, so they include those made
// during shutdown.
void UiStartTest::TearDown() {
    LeaveContext();
    StubSetRecord(nullptr);
    EventSetFrameRate(0);
    delete links;
    links = nullptr;
    EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
    delete recorder;
    recorder = nullptr;
    ParamResetForTest();
    // Start marks a secret as live when it is given a password. A test that logs in must have
    // reached the point where the mark is lifted again.
    EXPECT_FALSE(ErrSecretIsLive());
}

// Creates a context and makes it the one the test works in. Also usable within a test after
// LeaveContext, to play a second run of the program with fresh preferences.
void UiStartTest::EnterContext() {
    PrefResetForTest();
    s_entered = nullptr;
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    // The start handler runs during a schedule, not inside EventContextCreate. Up to 100
    // schedules, each at least 1 ms further on, wait for it. If it does not run, s_entered stays
    // null and the assertion below ends the set-up.
    for (int i = 0; i < 100 && !s_entered; ++i)
        EventSchedule(TimeGetRealMs() + i, WORKER);
    context = s_entered;
    ASSERT_TRUE(context);
    // The test's code runs outside the context's handlers, so the context's properties are made
    // current by hand. This must come before PrefInitialize and whatever the test calls next.
    PropContextSet(context->property);
    PrefInitialize();
    // The stored device is the one the recorder's script reports, so a start finds the device it
    // had last time.
    PrefSetValue(PREF_VALUE_LAST_DEVICE, recorder->script.deviceId);
    s_test = this;
    EventRegister(EVENT_STOP, OnContextStop, 0);
}

// Undoes EnterContext in reverse: the interface first, then the frames with their ids and caches,
// then the context itself. The checks for null allow it after a context that has already ended.
void UiStartTest::LeaveContext() {
    // When the context ended during the test, Pass has set context to null and the stop handler
    // has done this work, so Stop is left out.
    if (context && EventContextCountForTest())
        Stop();
    s_test = nullptr;
    delete ui;
    ui = nullptr;
    FrameShutdown();
    FrameReleaseIds();
    FrameCacheReset();
    FrameFontReset();
    FrameFormsReset();
    FrameTextReset();
    PropContextSet(nullptr);
    EventStop();
    // The times lie 0x10000000 ms, about 74.6 hours, ahead of the real clock, so shorter waits
    // have run out and cannot hold the context open. The limit of 100 keeps a context that does
    // not close from hanging the test.
    for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
        EventSchedule(TimeGetRealMs() + 0x10000000, WORKER);
    EventSchedulerReset();
    PropContextSet(nullptr);
    PrefResetForTest();
    context = nullptr;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. The caller must check
// for 0, which means that there is no frame named Root.
FrameId UiStartTest::StartRoot() {
    EXPECT_EQ(Start(), 1);
    UiRootCreate();
    const Frame* root = FrameFindChildByName(FrameGetRoot(), L"Root");
    EXPECT_TRUE(root) << "no Root frame";
    return root ? root->msg.id : 0;
}

// Runs UiStartup with a login record as the program fills it, plus the password. The copy stops
// one character short of the field's size, so a password that is too long is cut and the last
// character stays as MainFillLoginRecord left it.
int UiStartTest::Start(const wchar_t* password) {
    LOGIN_RECORD login;
    MainFillLoginRecord(&login, false);
    wcsncpy(login.password, password, sizeof(login.password) / sizeof(login.password[0]) - 1);
    // An empty password is not a secret: without this test each start would leave the mark that
    // TearDown checks for.
    if (login.password[0])
        ErrSecretEnter();
    int started = UiStartup(nullptr, &login);
    // Wiped after success and failure alike, before anything else runs, so the password does not
    // stay behind on the stack.
    MainLoginRecordWipe(&login);
    // The recorder of interface messages is made once, after the first start that succeeds. A
    // further Start keeps it, so messages are not recorded twice.
    if (started && !ui)
        ui = new game::UiRecorder(&record);
    return started;
}

// The message recorder goes before the interface it listens to. The pointer is cleared, so a
// second Stop, for example from the handler after a direct call, has nothing to delete twice.
void UiStartTest::Stop() {
    delete ui;
    ui = nullptr;
    UiShutdown();
}

// As the program's shutdown handler: every time, also after a failed start
// (the UI context lives from the start of UiStartup).
void UiStartTest::StopFromHandler() {
    // Counts stops that came from the context's handler only. Direct calls to Stop, as
    // LeaveContext makes, are not included.
    ++contextStops;
    Stop();
}

// Moves the clock on without waiting: 2 minutes add 120000 ms. The product is 32 bits wide, so at
// most 71582 minutes fit in one call.
void UiStartTest::AdvanceMinutes(unsigned minutes) { TimeAdvance(minutes * 60000u); }

// Posting only queues the event, so one pass follows to have it handled before the test looks at
// the record.
void UiStartTest::PostAppEvent(uint32_t key, uint32_t code, const void* data, uint32_t bytes) {
    EXPECT_TRUE(EventPost(context, key, code, data, bytes));
    Pass();
}

// Posts straight to the context's live queue with no data. The context must still exist: after a
// pass in which it ended, context is null.
void UiStartTest::Raise(unsigned eventId) {
    EventQueuePost(&context->live, eventId, nullptr, 0);
    Pass();
}

// One round of the scheduler. The step is static and grows by one with each call, so the offsets
// are 1, 2, 3 ms and so on, and two passes within the same millisecond of the real clock still get
// different, rising times.
void UiStartTest::Pass() {
    static uint32_t s_step;
    // Handlers are to run with their own context's properties, so the test's setting is taken away
    // for the schedule and put back after it.
    PropContextSet(nullptr);
    EventSchedule(TimeGetRealMs() + ++s_step, WORKER);
    // The pass may have closed the context. Its pointer is then dropped, which is what tells
    // LeaveContext that the interface has already been stopped.
    if (EventContextCountForTest())
        PropContextSet(context->property);
    else
        context = nullptr;
}

//============================================================================
// Layer inspector
//============================================================================

namespace {

// Looks at the first submodel only, which the model must have. The reference lasts as long as the
// model does.
const GrSubmodel& Sub(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0]; }

// Art models share the texture set (collage) of their file: a probe over
// each fixture file while the layer's models live finds the same one.
uint32_t ArtOf(HGrModel model) {
    // Returns the file id of the art a model was made from, or 0 when no fixture file shares its
    // collage, as for text or plain colour.
    const DdiId collage = Sub(model).collage;
    for (uint32_t fileId : s_fixtureArt) {
        wchar_t name[3];
        FileIdToPath(fileId, name);
        // Size and flags of the probe do not matter, as only its collage is compared. A file that
        // gives no model is passed over.
        HGrModel probe =
            FrameModelArtQuad(FrameRectF{0, 0, 1, 1}, name, Coord2u{32, 32}, Vec2{0, 0}, Vec2{32, 32}, 7, 0);
        if (!probe)
            continue;
        // Compared before the handle is closed, since the probe's submodel may go with it.
        const bool same = Sub(probe).collage == collage;
        HandleClose(probe);
        if (same)
            return fileId;
    }
    return 0;
}

}  // namespace

// Gives one item for each model, in the layer's own order, so an index into the result is also the
// model's index. An unknown frame or a layer out of range gives an empty list, the same as an
// empty layer.
std::vector<LayerItem> LayerItems(FrameId frameId, unsigned layer) {
    std::vector<LayerItem> items;
    Frame* frame = FrameLookup(frameId);
    if (!frame || layer >= FRAME_CONTENT_LAYERS)
        return items;
    const TArray<HGrModel>& models = frame->content.layers[layer];
    for (unsigned i = 0; i < models.Count(); ++i) {
        // The rectangles start inside out, so the first vertex sets all four sides. A model whose
        // vertices cannot be read keeps x0 at 1e9 and x1 at -1e9, and x0 > x1 is how
        // LayerTextColor recognises it.
        LayerItem item = {ArtOf(models[i]), {1e9f, 1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, -1e9f, -1e9f},
                          Sub(models[i]).colour, {}};
        uint32_t count = 0, fvf = 0;
        const void* data = nullptr;
        // Dynamic geometry (no geoset) has no fixed rectangle to read.
        if (Sub(models[i]).geoset &&
            IGrGeosetGetVertexData(IGrGeosetGetId(Sub(models[i]).geoset), &count, &data, &fvf) &&
            fvf == (GR_FVF_POSITION | GR_FVF_TEXCOORD0)) {
            const float* v = (const float*)data;
            // The format test above guarantees five floats to a vertex: x, y, z, u, v. Positions
            // are at 0 and 1 and texture coordinates at 3 and 4. Corners at (10, 20) and (42, 52)
            // give the rectangle 10, 20, 42, 52.
            for (uint32_t k = 0; k < count; ++k, v += 5) {
                item.rect = FrameRectF{std::min(item.rect.x0, v[0]), std::min(item.rect.y0, v[1]),
                                       std::max(item.rect.x1, v[0]), std::max(item.rect.y1, v[1])};
                item.uv = FrameRectF{std::min(item.uv.x0, v[3]), std::min(item.uv.y0, v[4]),
                                     std::max(item.uv.x1, v[3]), std::max(item.uv.y1, v[4])};
                item.vertices.insert(item.vertices.end(), v, v + 5);
            }
        }
        items.push_back(item);
    }
    return items;
}

// Finds the colour of the layer's first model by reading its texels back, since the colour of text
// is in its texture. Returns 0 when there is no such frame, layer, model, material or texture.
uint32_t LayerTextColor(FrameId frameId, unsigned layer) {
    Frame* frame = FrameLookup(frameId);
    if (!frame || layer >= FRAME_CONTENT_LAYERS || !frame->content.layers[layer].Count())
        return 0;
    const GrSubmodel& sub = Sub(frame->content.layers[layer][0]);
    if (!sub.material || !sub.material->m_collage || !sub.material->m_collage->m_ids.Count())
        return 0;
    const DdiId texture = sub.material->m_collage->m_ids[0];
    Coord2u     dims = {0, 0};
    uint32_t    levels = 0, flags = 0;
    DdiTextureGetInfo(texture, &dims, &levels, &flags);
    if (!dims.x || !dims.y)
        return 0;
    // One 16-bit word for each texel, so the pitch given to the copy is the width times 2 bytes.
    std::vector<uint16_t> texels((size_t)dims.x * dims.y);
    DdiTextureBlt(texture, (uint8_t*)texels.data(), GR_FORMAT_ARGB4444, dims.x * 2, 0);
    // Text shares its sheet with other texts: only the model's own texels.
    // The glyphs' full-strength texels carry the colour; edges are fainter.
    const std::vector<LayerItem> items = LayerItems(frameId, layer);
    // Inside-out coordinates mean that no vertices were read, so the model's part of the sheet is
    // unknown.
    if (items.empty() || items[0].uv.x0 > items[0].uv.x1)
        return 0;
    const FrameRectF uv = items[0].uv;
    // Turns a texture coordinate into a texel index held within 0 to n: 0.25 on a sheet 256 wide
    // is 64, and 1.0 is 256. The loops stop before their upper index, so n itself is not read.
    const auto      at = [](float f, uint32_t n) { return std::min((uint32_t)std::max(f * (float)n, 0.0f), n); };
    uint16_t        best = 0;
    for (uint32_t y = at(std::min(uv.y0, uv.y1), dims.y); y < at(std::max(uv.y0, uv.y1), dims.y); ++y)
        for (uint32_t x = at(uv.x0, dims.x); x < at(uv.x1, dims.x); ++x) {
            const uint16_t t = texels[(size_t)y * dims.x + x];
            // The highest alpha wins, and among equal alphas the larger colour value, so the
            // result does not depend on scan order. 0xF800 beats 0xEFFF by alpha, and 0xFFC0 beats
            // 0xF800 by colour.
            if ((t >> 12) > (best >> 12) || ((t >> 12) == (best >> 12) && (t & 0xFFF) > (best & 0xFFF)))
                best = t;
        }
    uint32_t color = 0;
    // Each 4-bit channel becomes 8 bits by repeating its digit, which is what multiplying by 0x11
    // does, so full strength stays full strength: 0xFC80 becomes 0xFFCC8800.
    for (unsigned n = 0; n < 4; ++n)
        color |= ((best >> (4 * n)) & 0xFu) * 0x11u << (8 * n);
    return color;
}

// The art ids in drawing-list order with a space between them. Models without fixture art show as
// 0, so they still hold their place in the text.
std::string LayerArt(FrameId frameId, unsigned layer) {
    std::string out;
    for (const LayerItem& item : LayerItems(frameId, layer))
        out += (out.empty() ? "" : " ") + std::to_string(item.art);
    return out;
}

//============================================================================
// UiWindowTest
//============================================================================

void UiWindowTest::SetUpTestSuite() {
    // The base goes first because it provides the archive that the fixture is stored in.
    CtlTest::SetUpTestSuite();
    StoreFixture(s_archive);
}

void UiWindowTest::TearDownTestSuite() { CtlTest::TearDownTestSuite(); }

// Returns the texts asked to be decoded since the last call, joined by bars, and empties the list.
// Each call therefore covers only what happened after the one before.
std::string UiWindowTest::Asked() {
    std::vector<std::string> trees;
    for (const CtlDecodeAsk& a : s_asks)
        trees.push_back(game::CodedTree(a.coded.c_str()));
    s_asks.clear();
    return Join(trees, " | ");
}

// Needs the base's set-up first, since forms, links and the responder's frame all build on its
// frame system. The forms are cleared and loaded from the fixture's file 96337, so windows created
// later are laid out by it.
void UiWindowTest::SetUp() {
    CtlTest::SetUp();
    FrameFormsReset();
    wchar_t path[4];
    FileIdToPath(96337, path);
    FrameLoadForms(path);
    links = new LinksRecorder(&record);
    ui = new game::UiRecorder(&record);
    responder = new Responder;
    StubSetRecord(&record);
}

// Takes things down before the base removes the frame system. The responder's frame is destroyed
// while the links are still installed.
void UiWindowTest::TearDown() {
    StubSetRecord(nullptr);
    delete responder;
    delete ui;
    delete links;
    responder = nullptr;
    ui = nullptr;
    links = nullptr;
    FrameFormsReset();
    CtlTest::TearDown();
}

// Builds on the window set-up with preferences and a UI context, both in place before the root
// frame, whose procedure runs as soon as it is created.
void UiRootWindowTest::SetUp() {
    UiWindowTest::SetUp();
    PrefResetForTest();
    PrefInitialize();
    UiContextCreate();
    root = FrameCreate(0, 0, 0, UiRootProc, 0, L"Root");
    ASSERT_TRUE(root);
    // The root makes the game child by itself. It is checked, then destroyed, so that these tests
    // see the root alone.
    ASSERT_TRUE(FrameGetChild(root, UI_GAME_CHILD_CODE));
    FrameDestroy(FrameGetChild(root, UI_GAME_CHILD_CODE));
    // Throws away the lines written during set-up, so a test's record starts with its own actions.
    record.Take();
}

// A test may have destroyed the root itself, hence the check. The UI context goes after the root,
// which was created with it in place, and before the links are removed.
void UiRootWindowTest::TearDown() {
    if (FrameIsValid(root))
        FrameDestroy(root);
    UiContextDestroy();
    PrefResetForTest();
    UiWindowTest::TearDown();
}

// Writes the bytes to the test data folder and opens them as a model. A failed write does not end
// the function, so both messages can appear. The result may be null, and an opened model is the
// caller's to close.
HModel OpenWrittenModel(const std::wstring& fileName, const std::vector<uint8_t>& bytes) {
    const std::wstring path = TestDataDir() + fileName;
    EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size())) << "writing the model";
    static const float s_origin[3] = {0, 0, 0};
    HModel model = ModelCreate(path.c_str(), s_origin, 0, nullptr);
    EXPECT_TRUE(model) << "opening the model";
    return model;
}

bool WriteBesideProgram(const std::wstring& folder, const std::wstring& name, const std::string& data) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring out(exe);
    out = out.substr(0, out.find_last_of(L"\\/") + 1) + folder + L"\\";
    CreateDirectoryW(out.c_str(), nullptr);
    return TestWriteFile(out + name, data.data(), data.size());
}

// Creates the game view without the game frame around it, using the procedure the interface has
// for that child code. The fixed rectangle of 1024 by 768 keeps positions the same from run to
// run. Returns 0 if the frame could not be created.
FrameId GameViewCreate(uintptr_t connectFlags) {
    const FrameId view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), connectFlags, nullptr);
    if (view)
        FrameSetRect(view, {0, 0}, {1024, 768});
    return view;
}

}  // namespace uih
