// The user-interface harness: what every window test of the interface
// stands on.
//
// - UiStartTest: a client event context entered, the preferences in memory
//   (LastDevice seeded with the scripted card), the recording back end with
//   its script (modes, adapter and vendor ids, validate results), the links
//   recorder with scripted alert answers, URL opens recorded through
//   UrlSetOpenProc, the UI-message spy of the game harness, all writing one
//   game::Record.  The interface itself is started by the test (UiStartup),
//   on the fixture archive.
// - UiWindowTest: the controls' harness (frame system on the recording back
//   end at 1024 x 768, synthetic input, manual clock, held decodes) with the
//   fixture archive's forms loaded, the links recorder and the UI-message
//   spy, and a responder answering the interface's queries.
//
// The fixture entries are built by the content tool's library from
// tests/ui/data/ui.vxm (forms and texts; each window appends what it needs
// there) and the demo manifest's art (content/demo/demo.vxm, where a
// window's art goes, so the program draws it too) into the suite's archive.
#pragma once

#include "ctlfixture.h"
#include "ddirecorder.h"
#include "gameharness.h"
#include "gmmaplinks.h"

#include "engine/model/mdlapi.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uilinks.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

struct EventContext;

namespace uih {

// Builds every entry of the fixture manifest into the archive (a test
// failure names the entry that failed).
void StoreFixture(HArchive archive);

// What the interface's outside calls did, into the record:
//   "alert <first words of the text> @<url id>"
//   "choice <first words of the text> @<url id> -> <answer>"
//   "url <url id>" (a URL id the links table opened)
//   "open <url>" (what reached the shell's open call)
//   "districts <game type> <mission> <territory>" (the population request)
//   "language <gc|text|url|mission text|mission audio> <language>"
//   "font set <set> <flags>"
//   "download <id>... flags <flags>"
//   "pump downloads", "pump texts <ms>", "pump recycle", "pump queue <ms>",
//   "pump sound" (the root's per-frame pump)
//   the Game frame's neighbours: "friend startup", "friend status <s>",
//   "mission listen", "mission travel map <type> <map> <territory>
//   <district> <language>", "mission travel key <type> <first word>",
//   "party travel ...", "gc logout", "download mode <m>", "map load <file
//   id>", "map enter <map> <kind>", "map first frame <x> <y>", ...
//   "chat startup", "chat shutdown", "chat log <comm type> <coded tree>",
//   "whispers enable", "whispers hold", "chat names", "comm free history",
//   "comm print <comm type> <coded tree>", "mission cancel"
//   "agents show", "agents hide", "screenshot begin[ bare]", "screenshot take",
//   "models animate all <raise>", "map pref <pref> <value>", "map prefs
//   apply", "agent pref <pref> <value>", "image save <file name> <format>"
//   (written for real unless its extension is one of imageSaveFails),
//   "stop", "minimize", "chat edit names on|off" (the game view's life)
// A web address goes to the real UrlOpen, whose shell call is recorded as
// "open <url>".
//   "download clear", "download manifest", "track begin [hidden] [loading]",
//   "track end" (the loading screen's downloads)
//   "camera fov <degrees>", "camera factor <factor>" (figures as %g)
//   "slot <slot> <item id> <dye>" (a composite's slot item), "pose <sequence
//   index> <play flags>" (a model's pose)
//   "gc login <account> password <length> character <name or ->",
//   "gc cancel <kind>", "gc agreement <version>", "gc mail validation",
//   "friend clear", "diag <log file name>" (the login screens)
//   "gc select <name>", "gc delete <name>", "gc rename <old> -> <new>",
//   "gc paid rename <old> -> <new>", "gc note rename" (character select)
//   "gc security code <answer>", "gc choose <game account>", "gc secondary
//   <code> remember <0 or 1>", "gc change email <address> password
//   <length>" (the login's further steps)
//   <code> remember <0 or 1>" (the login's further steps)
//   "gc create account <address> password <length>", "gc reset password
//   <address>" (the account screens)
//   "create 94 <campaign> <profession>", "create 130 <equip slot> <colour>",
//   "create 137 <name> <appearance word>" (character creation)
//   "gc store begin <argument>", "gc store list", "gc store list unlinked",
//   "gc store link <account> password <length>", "gc store close",
//   "gc store card <id>x<count>... <five words> | <text> ..." (the card
//   number and security code as lengths),
//   "gc store phone info <product> <option 0 flag>",
//   "gc store phone <product> <option 0 flag> <1> | <code>",
//   "mission chapter masks reset" (the store)
// Choices take the scripted answers in turn, then 1 ("Yes").  The readings
// answer from the members below.
class LinksRecorder {
public:
    explicit LinksRecorder(game::Record* record);
    ~LinksRecorder();
    LinksRecorder(const LinksRecorder&) = delete;
    LinksRecorder& operator=(const LinksRecorder&) = delete;

    std::deque<int> answers;
    bool            loggedIn = false;
    bool            friendsAvailable = true;
    int             homeTerritory = -1;
    bool            gameMaster = false;
    int             installTerritory = -1;
    int             userLanguage = 0;
    NetAddress      reconnectServer = {};  // all zero: no reconnect record
    int             territory = -1;        // the login connection's current territory
    bool            resumes = true;        // the reconnect record can be resumed
    bool            mapLoads = true;       // a map load installs the map
    uint32_t        accountType = 0;
    std::vector<std::wstring> imageSaveFails;  // extensions (".jpg") whose image files fail to save
    int             loginRegion = -1;      // the login server's region, -1 none
    uint64_t        now = 0;               // the date of the message of the day; 0: the clock's
    std::wstring    accountName;           // the login layer's account
    std::wstring    characterName;         // the controlled player's character, "" none
    bool            portal = true;         // a portal library answers the game-account list
    std::vector<std::wstring> gameAccounts;  // the portal's game accounts, in its order
    // The event handlers and the one timer the interface holds, to call
    // (recorded as "event register <id>", "event unregister <id>",
    // "event timer <seconds>", "event timer removed").
    std::map<unsigned, EventHandler> handlers;
    EventHandler                     timer = nullptr;
    NetAddress      gameServer = {};       // all zero: none known yet
    UiDownloadProgress progress = {0, 0, 0, 0, 0, -1};
    bool            downloadBusy = false;       // files outstanding
    uint32_t        downloadRemaining = 0;      // bytes still to download

private:
    static void Note(const std::string& line);
    std::vector<const wchar_t*> m_gameAccountNames;
    static void Alert(const char* message, int urlId);
    static int  Choice(const char* message, const char* question, int urlId);
    static bool Url(int urlId);
    static void Open(const wchar_t* url);
    static LinksRecorder* s_current;
    game::Record* m_record;
    UiLinks       m_links;
    void (*m_previousOpen)(const wchar_t*);
};

// A frame under the root answering the interface's queries as the Game
// frame will: the UI state.
class Responder {
public:
    Responder();
    ~Responder();
    uint32_t state = UI_STATE_NONE;

private:
    static int32_t Proc(const FrameMsgHdr* hdr, const void* payload, void* reply);
    static Responder* s_current;
    FrameId m_frame;
};

// A child owned by a later window: its frame procedure records its
// creation ("stub <name>") and otherwise does what FrameDefProc does.
int32_t StubProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
void    StubSetRecord(game::Record* record);
// A frame that always measures as the Vec2 its create parameter points at
// (which must outlive it).
int32_t SizedProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The interface's start and end inside a client event context of the test.
class UiStartTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    // The context's end as the program's shutdown handler sees it: counted,
    // and the interface stopped.
    void StopFromHandler();

protected:
    // A fresh client context entered, with fresh preferences (LastDevice
    // seeded with the scripted card); the interface starts once a context,
    // as in the program.  SetUp enters the first; LeaveContext ends the
    // current one (the frame system's device goes with it).
    void EnterContext();
    void LeaveContext();
    // Starts the interface on a record filled from the preferences (with
    // the given password); its answer.
    int Start(const wchar_t* password = L"");
    // Starts the interface and creates its Root frame, as the program does;
    // the Root frame's id (0, with a test failure, when either fails).
    FrameId StartRoot();
    // Runs the shutdown handler's interface step.
    void Stop();
    unsigned contextStops = 0;  // the client contexts' ends (EVENT_STOP) seen
    // Minutes on the context clock.
    static void AdvanceMinutes(unsigned minutes);
    // Posts an application event (EventPost: 35 with key and code) to the
    // client context, or raises an event of the event system, and runs a pass.
    void PostAppEvent(uint32_t key, uint32_t code, const void* data, uint32_t bytes);
    void Raise(unsigned eventId);
    // One pass of the client context (entered again afterwards while it lives).
    void Pass();

    DdiRecorder*   recorder = nullptr;
    game::Record   record;
    LinksRecorder* links = nullptr;
    game::UiRecorder* ui = nullptr;
    EventContext*  context = nullptr;

private:
    static HArchive s_archive;
};

// What one content layer of a frame holds, model by model: the fixture art
// a model draws (0 for anything else: images, solid colours, text), the
// bounds of its vertices in the frame's local units and of its texture
// coordinates, and its colour.
struct LayerItem {
    uint32_t   art;
    FrameRectF rect;
    FrameRectF uv;
    uint32_t   color;
    std::vector<float> vertices;  // x, y, z, u, v per vertex (art models only)
};
std::vector<LayerItem> LayerItems(FrameId frameId, unsigned layer);
// The colour of the first text model of a layer, read off its texture at
// the texels that cover most (each channel to four bits); 0 when there is none.
uint32_t LayerTextColor(FrameId frameId, unsigned layer);
// The art ids of a layer in order, as "134709 134700" ("0" for other models).
std::string LayerArt(FrameId frameId, unsigned layer);

// A model file of the test's data folder written from the model writer's
// bytes and opened at the origin (null, with a test failure, when it fails).
HModel OpenWrittenModel(const std::wstring& fileName, const std::vector<uint8_t>& bytes);

// Writes a table into a folder beside the test program (made when missing)
// for the reference scripts that check it after the run.
bool WriteBesideProgram(const std::wstring& folder, const std::wstring& name, const std::string& data);

// The game view as the Game frame makes it (child 6 of the program's
// table) over the whole 1024 x 768 screen; 0 when it cannot be made.
FrameId GameViewCreate(uintptr_t connectFlags = 0);

// A window under test on the controls' harness with the fixture forms.
class UiWindowTest : public CtlTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The coded texts asked to be decoded since the last call, as trees
    // (game::CodedTree), " | " between them.
    static std::string Asked();

    game::Record      record;
    LinksRecorder*    links = nullptr;
    game::UiRecorder* ui = nullptr;
    Responder*        responder = nullptr;
};

// The Root frame on the window harness with the UI context and fresh
// preferences, without its Game frame (the responder answers the UI state in
// its place).
class UiRootWindowTest : public UiWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The record's lines since the last call that begin with prefix.
    std::vector<std::string> Take(const std::string& prefix) { return record.Take(prefix); }
    std::string TakeJoined(const std::string& prefix) { return Join(Take(prefix), " | "); }

    FrameId root = 0;
};

// A frame's bottom and top on the screen (frame points run up).
struct Span {
    float y0, y1;
};
inline Span SpanOf(FrameId id) {
    Vec2 pos = {0, 0}, size = {0, 0};
    FrameGetLayoutInfo(id, &pos, &size, nullptr, nullptr);
    const float y0 = FrameMapPoint(FrameGetParent(id), pos, 0).y;
    return {y0, y0 + size.y};
}

}  // namespace uih
