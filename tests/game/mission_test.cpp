// The mission client against recording links: the road onto a map server
// (the connection layer's answers as event 35), the map entry messages
// through the game protocol's codec, the reconnect record in a real archive,
// the failed-map path and the server's named values.
#include "gameharness.h"

#include "base/rtl/file.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/map/map.h"
#include "engine/frame/frtree.h"
#include "net/login/gcworldmsg.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/mission/mscli.h"
#include "vx/mission/mscliman.h"
#include "vx/mission/msclirecord.h"
#include "vx/pref/pref.h"
#include "vx/uimsg/uimsg.h"

#include "tests/model/cpswriter.h"
#include "fcpeer.h"
#include "manifestwriter.h"
#include "net/file/filecli.h"
#include "vx/const/constmanifest.h"
#include "vx/download/download.h"

#include <math.h>
#include <string.h>

using namespace game;

namespace {

using Events = std::vector<std::string>;

// The whole content of an opened file, which it closes; `missing` when the
// open failed.
std::string FileText(HFile file, const char* missing) {
    if (!file)
        return missing;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    std::string out((const char*)data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
}

Record* s_msRecord;
uint8_t s_msInstallKey[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
uint32_t s_msPrefs[2];
int s_msTerritory;
bool s_msPathInSync = true;
uint32_t s_msLoadAnswer;
float s_msRotation;

void MsAdd(const std::string& text) { s_msRecord->Add(text); }

std::string MsWords(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        out += " " + std::to_string(w);
    return out;
}

const MissionCliLinks s_msLinks = {
    [](uint32_t gameType, uint32_t mapId, uint32_t district, int32_t territory, const wchar_t* name, const uint8_t*,
       const uint8_t* key, int32_t language) {
        MsAdd("request" + MsWords({ gameType, mapId, district }) + " " + std::to_string(territory) + " " +
              std::to_string(language) + " key" + std::to_string(key[0]) + " " + Narrow(name));
    },
    [] { MsAdd("request last"); },
    [](uint32_t serverId, uint32_t mapId, const uint32_t key[6], uint32_t extra, uint32_t guild, uint32_t request) {
        MsAdd("connect" + MsWords({ serverId, mapId, key[0], key[5], extra, guild, request }));
    },
    [](uint32_t kind) { MsAdd("cancel" + MsWords({ kind })); },
    [] { MsAdd("disconnect"); },
    [](uint8_t guid[16]) { memset(guid, 0xA5, 16); },
    [] { return s_msTerritory; },
    [] { return 0; },
    [](int territory) { MsAdd("territory " + std::to_string(territory)); },
    [](float load, uint32_t rate) { MsAdd("server load " + std::to_string(load) + MsWords({ rate })); },
    [](uint32_t bytes, const void* msg) {
        std::string text = "send";
        for (uint32_t i = 0; i + 4 <= bytes && i < 24; i += 4) {
            uint32_t w;
            memcpy(&w, (const uint8_t*)msg + i, 4);
            text += " " + std::to_string(w);
        }
        MsAdd(text);
    },
    [](uint8_t key[16]) { memcpy(key, s_msInstallKey, 16); },
    [](bool on) { MsAdd(on ? "listen on" : "listen off"); },
    [](bool on) { MsAdd(on ? "timer on" : "timer off"); },
    [](uint32_t mapId) { MsAdd("map id" + MsWords({ mapId })); },
    [](unsigned pref) { return pref == PREF_VALUE_LANGUAGE ? s_msPrefs[0] : s_msPrefs[1]; },
    [](uint32_t a, uint32_t b, float seconds) { MsAdd("fade" + MsWords({ a, b }) + " " + std::to_string(seconds)); },
    [](uint32_t action) { MsAdd("fireworks" + MsWords({ action })); },
    [](uint32_t state) { MsAdd("music" + MsWords({ state })); },
    [] { return 44u; },
    [] { MsAdd("guild clear own"); },
    [] { MsAdd("guild clear all"); },
    [] { MsAdd("account start"); },
    [](uint32_t value) { MsAdd("item announce" + MsWords({ value })); },
    [] { MsAdd("manifest mask"); },
    [] { MsAdd("reset manifest"); },
    [] { MsAdd("reset account"); },
    [] { MsAdd("reset cinematic"); },
    [] { MsAdd("reset comm"); },
    [] { MsAdd("reset party"); },
    [] { MsAdd("reset char"); },
    [] { MsAdd("reset item"); },
    [] { MsAdd("reset guild"); },
    [] { MsAdd("reset trade"); },
    [] { return s_msPathInSync; },
    [] { MsAdd("agent sync warnings off"); },
};

// The download client as the manifests see it: requests and idle
// procedures recorded; a queued procedure runs when the test says the
// downloads are done.
bool s_msLoadingScreen;
MissionManifestIdleProc s_msIdleProc;

const MissionManifestLinks s_msManifestLinks = {
    [] { return s_msLoadingScreen; },
    [](unsigned count, const uint32_t* ids, unsigned flags) {
        ASSERT_TEXT(DownloadRequestIsSound(count, ids, flags), "DownloadRequestIsSound(count, ids, flags)");
        std::string text = "files";
        for (unsigned i = 0; i < count; ++i)
            text += " " + std::to_string(ids[i]);
        MsAdd(text + " flags " + std::to_string(flags));
    },
    [](MissionManifestIdleProc proc, unsigned list) {
        MsAdd("idle " + std::to_string(list));
        s_msIdleProc = proc;
    },
    [](MissionManifestIdleProc proc) {
        MsAdd(proc == s_msIdleProc ? "cancel callback" : "cancel another callback");
        s_msIdleProc = nullptr;
    },
    [] { MsAdd("requests clear"); },
};

const std::vector<std::string> kResetOrder = {
    "reset manifest", "reset account", "reset cinematic", "reset comm", "reset party",
    "reset char",     "reset item",    "reset guild",     "reset trade",
};

// The map load is answered with s_msLoadAnswer (the harness's spy records it).
int32_t MsUiProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const UiMsgMissionLoadMap* m = UiMsgPayload<UI_MSG_MISSION_LOAD_MAP>(hdr->msgId, payload);
    if (!m)
        return 0;
    s_msRotation = m->rotation;
    *(uint32_t*)reply = s_msLoadAnswer;
    return 1;
}

// The first map of a map type whose map file is known; MISSIONS when none.
// Map 0 is left out: requests read map 0 as "any map".
uint32_t MapOfType(uint32_t type, bool withFile = false) {
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        const MissionClientData* row = ConstMissionGetClientData(map);
        if (row->mapType == type && (!withFile || row->mapFile))
            return map;
    }
    return MISSIONS;
}

class MissionTest : public GameTest {
protected:
    static void SetUpTestSuite() { archive = TestArchiveOpenDefault(L"mission.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(archive); }
    void SetUp() override {
        GameTest::SetUp();
        MissionCliReconnectRecordDelete();
        s_msRecord = &record;
        s_msPrefs[0] = 3;
        s_msPrefs[1] = 2;
        s_msTerritory = 0;
        s_msLoadAnswer = 1;
        s_msInstallKey[0] = 1;
        previous = LinksSet<MissionCliLinks>(&s_msLinks);
        s_msLoadingScreen = false;
        s_msIdleProc = nullptr;
        previousManifest = LinksSet<MissionManifestLinks>(&s_msManifestLinks);
        MissionCliRegister();
        StoreEmptyManifestCache();
        m_frame = FrameCreate(0, 0, 0, MsUiProc, 0, nullptr);
        UiMsgSubscribe<UI_MSG_MISSION_LOAD_MAP>(m_frame);
        staysMap = MapOfType(2, true);
        outpostMap = MapOfType(3);
        ASSERT_LT(staysMap, MISSIONS);
        ASSERT_LT(outpostMap, MISSIONS);
        MissionCliSetCharacterName(L"Oren Halvick");
        MissionCliSetCharacter(characterKey);
        record.Take();
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        MissionCliUnregister();
        MissionManifestReset();
        LinksSet<MissionManifestLinks>(previousManifest);
        LinksSet<MissionCliLinks>(previous);
        s_msRecord = nullptr;
        GameTest::TearDown();
    }

    static void Post(uint32_t code, const void* data, uint32_t bytes, uint32_t key = 0) {
        std::vector<uint8_t> buffer(sizeof(EventAppMessage) + bytes);
        EventAppMessage head = { code, key, bytes };
        memcpy(buffer.data(), &head, sizeof(head));
        memcpy(buffer.data() + sizeof(head), data, bytes);
        EVENT_INFO info = { 0, EVENT_APP_MESSAGE, (uint32_t)buffer.size(), nullptr, nullptr };
        MissionCliConnectEvent(&info, buffer.data());
    }
    static void ServerAnswer(uint32_t result, uint32_t serverId = 7, uint32_t mapId = 0, uint32_t extra = 9) {
        GcTravelRecord rec = {};
        rec.result = result;
        rec.gameType = (int32_t)serverId;
        rec.b = mapId;
        rec.address.family = 2;
        rec.address.address = 0x0100007F;
        rec.address.zero[15] = 0x3C;
        rec.finalValue = extra;
        Post(GC_WORLD_CODE_TRAVEL, &rec, sizeof(rec));
    }
    static void MapServerAnswer(uint32_t result) {
        GcGameConnectRecord rec = {};
        rec.result = result;
        Post(GC_WORLD_CODE_GAME_CONNECT, &rec, sizeof(rec));
    }
    static void Ended(uint32_t reason) { Post(31, &reason, sizeof(reason)); }

    static MsgBuilder EnterMap(uint32_t player, uint32_t mapId, uint32_t kind, uint32_t observer = 0) {
        return std::move(MsgBuilder(408).U32(player).U32(mapId).U32(kind).U32(2).U32(4).U32(observer));
    }
    static MsgBuilder EnterMapLoad(uint32_t mapId, uint32_t fileId, uint32_t rotation) {
        return std::move(MsgBuilder(419).U32(3).U32(mapId).U32(0).U32(2).U32(4).U32(0).U32(fileId).F32(10).F32(20)
                             .U32(0).U32(rotation).U32(0).Text(L"Oren Halvick", 20).U32(0).U32(0));
    }
    static MsgBuilder MapLoad(uint32_t fileId, uint32_t rotation = 0) {
        return std::move(MsgBuilder(404).U32(fileId).F32(10).F32(20).U32(0).U32(rotation).U32(0).U32(0).U32(0));
    }
    static MsgBuilder ConnectTarget(uint32_t serverId, uint32_t mapId, uint32_t territoryByte) {
        return std::move(MsgBuilder(420).U32(0x0100007F).U32(2).U32(3).U32(4).U32(5).U32(6).U32(serverId)
                             .U32(territoryByte).U32(mapId).U32(1).U32(11));
    }
    static MsgBuilder Word(uint32_t msgId, uint32_t value) { return std::move(MsgBuilder(msgId).U32(value)); }
    static MsgBuilder Versions(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
        MsgBuilder m(414);
        m.U32((uint32_t)pairs.size());
        for (auto [mission, version] : pairs)
            m.U32(mission).U32(version);
        for (size_t i = pairs.size(); i < 16; ++i)
            m.U32(0).U32(0);
        return m;
    }
    // Message 405 with manifest bytes (up to its room of 1024).
    static MsgBuilder PhaseBytes(const std::vector<uint8_t>& data) {
        MsgBuilder m(405);
        m.U32((uint32_t)data.size());
        size_t start = m.bytes.size();
        m.bytes.insert(m.bytes.end(), data.begin(), data.end());
        m.bytes.resize(start + 1024);
        return m;
    }
    // A whole manifest as the server sends it: phase 0 (composites), phase 1
    // (files), then message 406.
    void Manifest(uint32_t type, uint32_t mission, uint32_t value, const std::vector<uint32_t>& files,
                  const std::vector<uint32_t>& composites = {}) {
        Send(Word(407, 0));
        if (!composites.empty())
            Send(PhaseBytes(manifestwriter::Encode(composites)));
        Send(Word(407, 1));
        if (!files.empty())
            Send(PhaseBytes(manifestwriter::Encode(files)));
        Send(MsgBuilder(406).U32(type).U32(mission).U32(value));
    }
    // The download client reports the queued manifest download done.
    static void DownloadsDone() {
        ASSERT_TRUE(s_msIdleProc);
        MissionManifestIdleProc proc = s_msIdleProc;
        s_msIdleProc = nullptr;
        proc();
    }
    // Archive file 5 as a cache of today with no versions, read afresh.
    // Archive file 5 with an empty cache of now, not yet read: the suite's
    // archive would otherwise hand each test the mask the last one saved.
    void StoreEmptyManifestCache() {
        MissionManifestReset();
        MissionManifestCache empty = {};
        empty.time = TimeGetFileTime();
        TArray<uint8_t> bytes;
        MissionManifestCacheEncode(empty, &bytes);
        ASSERT_TRUE(TestArchiveStore(archive, MISSION_ARCHIVE_FILE_MANIFEST, bytes.Ptr(), bytes.Count()));
    }
    void FreshManifestCache() {
        StoreEmptyManifestCache();
        MissionManifestLoad();
    }
    static bool MissionDone(uint32_t mission) {
        return MissionManifestGet().mask[mission / 8] & (1u << (mission & 7));
    }

    // Travel, the game server's answer, the map server's answer and the map
    // entry of a player: connected and in the map.
    void EnterAsPlayer(uint32_t mapId) {
        MissionCliTravelToMap(6, mapId, MISSION_TERRITORY_DEFAULT, 0, -1);
        ServerAnswer(0, 7, mapId);
        MapServerAnswer(0);
        Send(EnterMap(3, mapId, MISSION_MAP_OUTPOST));
        record.Take();
    }

    bool RecordExists() { return ArchiveFileExists(nullptr, MISSION_ARCHIVE_FILE_RECORD, 0); }
    std::string RecordBytes() {
        unsigned error = 0;
        return FileText(FileOpen(MISSION_ARCHIVE_FILE_RECORD, FILE_OPEN_READ, &error), "");
    }

    static HArchive archive;
    const MissionCliLinks* previous = nullptr;
    const MissionManifestLinks* previousManifest = nullptr;
    FrameId m_frame = 0;
    uint32_t staysMap = MISSIONS, outpostMap = MISSIONS;
    const uint8_t characterKey[16] = { 0xC1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
};

HArchive MissionTest::archive;

}  // namespace

// The whole road: request, the game server's answer, the map server's
// answer, the entry message, map ready (the record armed), then the
// connection lost: the modules reset in order and the record brings the
// player back to the same map server.
TEST_F(MissionTest, MapEntryRoadAndReturnByRecord) {
    const std::string m = std::to_string(staysMap);
    MissionCliTravelToMap(6, staysMap, MISSION_TERRITORY_DEFAULT, 0, -1);
    EXPECT_EQ(record.Take(), (Events{ "request 6 " + m + " 0 -3 -1 key0 Oren Halvick" }));
    EXPECT_TRUE(MissionCliIsTransacting());

    ServerAnswer(0, 7, staysMap);
    EXPECT_EQ(record.Take(), (Events{ "ui MissionConnecting " + m + " 0 1", "map id " + m,
                                      "connect 7 " + m + " 2 1006632960 9 44 0" }));
    MapServerAnswer(0);
    EXPECT_EQ(record.Take(), (Events{ "account start", "guild clear own", "ui MissionConnectResult 0" }));
    EXPECT_TRUE(MissionCliIsGameActive());
    EXPECT_FALSE(MissionCliIsTransacting());

    Send(EnterMap(3, staysMap, MISSION_MAP_OUTPOST));
    EXPECT_EQ(record.Take(), (Events{ "send 143 3 2" }));
    EXPECT_EQ(MissionCliGetMapId(), staysMap);
    EXPECT_EQ(MissionCliGetOwnMapId(), staysMap);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_OUTPOST);
    EXPECT_EQ(MissionCliGetMapType(), 2u);
    EXPECT_EQ(MissionCliGetDistrictNumber(), 2);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 4u);
    EXPECT_EQ(MissionCliGetPlayerId(), 3u);

    EXPECT_FALSE(RecordExists());
    Send(MsgBuilder(397));  // in an outpost also the mission check: nothing queued, the mask
    EXPECT_EQ(record.Take(), (Events{ "timer on", "send 144 112 0 0 0 0" }));
    EXPECT_EQ(RecordBytes().size(), MISSION_RECORD_BYTES);
    EXPECT_TRUE(MissionCliReconnectRecordMatches(characterKey));

    // Lost with reason 7 while armed: the record is written once more and kept.
    TimeAdvance(5 * 60 * 1000);
    Ended(7);
    Events expected = { "timer off", "ui MissionDisconnected 7" };
    expected.insert(expected.end(), kResetOrder.begin(), kResetOrder.end());
    EXPECT_EQ(record.Take(), expected);
    EXPECT_FALSE(MissionCliIsGameActive());
    EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
    EXPECT_EQ(MissionCliGetOwnMapId(), MISSIONS);

    uint32_t key[6];
    MissionCliReconnectRecordGetKey(key);
    EXPECT_EQ(key[0], 2u);
    EXPECT_EQ(key[5], 1006632960u);
    TimeAdvance(9 * 60 * 1000);
    ASSERT_TRUE(MissionCliResumeFromRecord());
    EXPECT_EQ(record.Take(), (Events{ "guild clear all", "ui MissionConnecting " + m + " 0 0", "map id " + m,
                                      "connect 7 " + m + " 2 1006632960 9 44 0" }));
}

// The record is outside data: the server key is not in it in clear, and a
// record that is too old, from the future, of another build, cut short or
// for another map table counts as absent.
TEST_F(MissionTest, ReconnectRecordChecks) {
    EnterAsPlayer(staysMap);
    Send(MsgBuilder(397));
    std::string bytes = RecordBytes();
    ASSERT_EQ(bytes.size(), MISSION_RECORD_BYTES);
    uint32_t clearKey[6];
    MissionCliGetServerKey(clearKey);
    ASSERT_EQ(clearKey[1], 0x0100007Fu);
    EXPECT_EQ(bytes.find(std::string((const char*)clearKey + 4, 4)), std::string::npos);
    EXPECT_EQ(bytes.find(std::string((const char*)clearKey + 20, 4)), std::string::npos);

    // Another installation's key reads no usable server key.
    uint32_t key[6];
    s_msInstallKey[0] = 99;
    MissionCliReconnectRecordGetKey(key);
    EXPECT_NE(memcmp(key, clearKey, sizeof(key)), 0);
    s_msInstallKey[0] = 1;

    MissionRecord good = {};
    good.serverId = 7;
    good.mapId = staysMap;
    good.stay = 1;
    memcpy(good.characterKey, characterKey, 16);
    const uint32_t now = TimeGetMinutes();
    struct Row {
        const char* what;
        uint32_t build, minutes, mapId, bytes;
        bool valid;
    };
    const Row rows[] = {
        { "fresh", ProgramGetBuild(), now - 10, staysMap, 73, true },
        { "11 minutes old", ProgramGetBuild(), now - 11, staysMap, 73, false },
        { "from the future", ProgramGetBuild(), now + 1, staysMap, 73, false },
        { "another build", ProgramGetBuild() + 1, now, staysMap, 73, false },
        { "map out of range", ProgramGetBuild(), now, MISSIONS, 73, false },
        { "cut short", ProgramGetBuild(), now, staysMap, 72, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MissionRecord r = good;
        r.minutes = row.minutes;
        r.mapId = row.mapId;
        uint8_t data[MISSION_RECORD_BYTES];
        MissionRecordEncode(r, row.build, s_msInstallKey, data);
        ASSERT_TRUE(TestArchiveStore(archive, MISSION_ARCHIVE_FILE_RECORD, data, row.bytes));
        EXPECT_EQ(MissionCliReconnectRecordMatches(characterKey), row.valid);
        EXPECT_EQ(MissionCliResumeFromRecord(), row.valid);
        record.Take();
    }
    // A flipped byte fails the CRC.
    uint8_t data[MISSION_RECORD_BYTES];
    MissionRecordEncode(good, ProgramGetBuild(), s_msInstallKey, data);
    data[20] ^= 1;
    MissionRecord out;
    EXPECT_FALSE(MissionRecordDecode(data, sizeof(data), ProgramGetBuild(), now, s_msInstallKey, &out));
}

// When the record is written and when it goes.
TEST_F(MissionTest, ReconnectRecordLife) {
    // A map the player does not stay on: deleted instead of written.
    EnterAsPlayer(outpostMap);
    Send(MsgBuilder(397));
    EXPECT_FALSE(RecordExists());
    Ended(7);
    record.Take();

    // Any reason but 7 deletes it.
    EnterAsPlayer(staysMap);
    Send(MsgBuilder(397));
    EXPECT_TRUE(RecordExists());
    Ended(5);
    EXPECT_FALSE(RecordExists());
    record.Take();

    // Player-versus-player games keep none.
    EnterAsPlayer(staysMap);
    Send(MsgBuilder(392));
    EXPECT_EQ(record.Take(), (Events{ "send 135" }));
    Send(MsgBuilder(397));
    EXPECT_FALSE(RecordExists());
    Ended(7);
    record.Take();

    // Leaving: the handler goes, the modules reset, the record is deleted.
    EnterAsPlayer(staysMap);
    Send(MsgBuilder(397));
    record.Take();
    MissionCliLeave();
    Events expected = { "listen off", "timer off" };
    expected.insert(expected.end(), kResetOrder.begin(), kResetOrder.end());
    EXPECT_EQ(record.Take(), expected);
    EXPECT_FALSE(RecordExists());
    EXPECT_FALSE(MissionCliResumeFromRecord());
}

// The game server's answers: 1 is silent, 20 asks again for any map once,
// anything else goes to the user interface.
TEST_F(MissionTest, GameServerAnswers) {
    const std::string m = std::to_string(staysMap);
    ServerAnswer(1);
    EXPECT_EQ(record.Take(), Events{});

    MissionCliTravelToMap(6, staysMap, 2, 1, 0);
    record.Take();
    ServerAnswer(20);
    EXPECT_EQ(record.Take(), (Events{ "request 1 0 0 -3 -1 key0 Oren Halvick" }));
    ServerAnswer(20);
    EXPECT_EQ(record.Take(), (Events{ "ui MissionConnectResult 20" }));

    const uint32_t key[4] = { 0x33, 0, 0, 0 };
    MissionCliTravelByKey(2, key);
    EXPECT_EQ(record.Take(), (Events{ "request 2 0 0 -3 -1 key51 Oren Halvick" }));
    ServerAnswer(20);
    EXPECT_EQ(record.Take(), (Events{ "request 1 0 0 -3 -1 key0 Oren Halvick" }));
    ServerAnswer(58);
    EXPECT_EQ(record.Take(), (Events{ "ui MissionConnectResult 58" }));

    // The reconnect request carries its flag to the map server; a retry
    // repeats the request with every value.
    MissionCliRequestReconnect(5);
    MissionCliRetryRequest();
    EXPECT_EQ(record.Take(), (Events{ "request last", "request last" }));
    ServerAnswer(0, 7, staysMap);
    EXPECT_EQ(record.Take().back(), "connect 7 " + m + " 2 1006632960 9 44 1");
    MissionCliTravelToMap(6, staysMap, 2, 1, 0);
    MissionCliRetryRequest();
    EXPECT_EQ(record.Take(), (Events{ "request 6 " + m + " 1 2 0 key0 Oren Halvick",
                                      "request 6 " + m + " 1 2 0 key0 Oren Halvick" }));

    // Cancelling: each transaction once, the game server left every time.
    MissionCliReset();
    MissionCliTravelToMap(6, staysMap, 2, 1, 0);
    record.Take();
    MissionCliCancelAllTransactions();
    MissionCliCancelAllTransactions();
    EXPECT_EQ(record.Take(), (Events{ "cancel 15", "disconnect", "disconnect" }));
    ServerAnswer(0, 7, staysMap);
    record.Take();
    MissionCliCancelAllTransactions();
    MissionCliCancelTransactions();
    EXPECT_EQ(record.Take(), (Events{ "cancel 16", "disconnect", "disconnect" }));

    // Only the connection layer's own events (key 0) count.
    GcTravelRecord rec = {};
    rec.result = 58;
    Post(GC_WORLD_CODE_TRAVEL, &rec, sizeof(rec), 5);
    Post(GC_WORLD_CODE_TRAVEL, &rec, sizeof(rec) - 1);
    EXPECT_EQ(record.Take(), Events{});
}

// A connect target arriving while connecting is used once the current
// connection answers; one arriving later connects at once.
TEST_F(MissionTest, ConnectTargets) {
    const std::string m = std::to_string(staysMap), o = std::to_string(outpostMap);
    MissionCliTravelToMap(6, staysMap, MISSION_TERRITORY_DEFAULT, 0, -1);
    ServerAnswer(0, 7, staysMap);
    record.Take();
    Send(ConnectTarget(8, outpostMap, 0xFD));
    EXPECT_EQ(record.Take(), Events{});
    MapServerAnswer(0);
    EXPECT_EQ(record.Take(), (Events{ "account start", "guild clear own", "ui MissionConnectResult 0", "ui MissionConnecting " + o + " 0 1",
                                      "map id " + o, "connect 8 " + o + " 16777343 6 11 44 0" }));
    // The old map server's connection ends, the new one answers.
    Ended(7);
    MapServerAnswer(0);
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    record.Take();

    Send(ConnectTarget(9, outpostMap, 2));
    EXPECT_EQ(record.Take(), (Events{ "territory 2", "ui MissionConnecting " + o + " 1 1", "map id " + o,
                                      "connect 9 " + o + " 16777343 6 11 44 0" }));
    // A target on a map the client does not know is refused.
    Send(ConnectTarget(9, 900, 2));
    EXPECT_EQ(record.Take(), Events{});
    EXPECT_NE(Log().find("New connect target: map 900 out of range"), std::string::npos);
}

// The server's map ids and kinds are range-checked: out of range is no map,
// and with no map the getters answer without reading a row.
TEST_F(MissionTest, HostileMapIds) {
    const uint32_t chapter5 = [] {
        for (uint32_t map = 0; map < MISSIONS; ++map)
            if (ConstMissionGetClientData(map)->group == 5)
                return map;
        return MISSIONS;
    }();
    ASSERT_LT(chapter5, MISSIONS);
    struct Row {
        uint32_t mapId, kind;
    };
    for (const Row& row : { Row{ MISSIONS, 0 }, Row{ 65535, 1 }, Row{ chapter5, 2 }, Row{ chapter5, 255 } }) {
        SCOPED_TRACE(row.mapId);
        Send(EnterMap(3, chapter5, MISSION_MAP_GAME));
        ASSERT_TRUE(MissionCliIsChapter5Map());
        Send(EnterMap(3, row.mapId, row.kind));
        EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
        EXPECT_EQ(MissionCliGetOwnMapId(), MISSIONS);
        EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
        EXPECT_EQ(MissionCliGetMapType(), 0u);
        EXPECT_EQ(MissionCliGetMapWorld(), 0u);
        EXPECT_EQ(MissionCliGetMapFlags(), 0u);
        EXPECT_FALSE(MissionCliIsChapter5Map());
        EXPECT_FALSE(MissionCliIsAltArtMap());
        EXPECT_NE(Log().find("out of range"), std::string::npos);
    }
    EXPECT_EQ(MissionCliGetMapGameType(MISSIONS, 0), MISSION_GAME_TYPES);
    EXPECT_EQ(MissionCliGetMapGameType(0xFFFFFFFF, 1), MISSION_GAME_TYPES);

    // A player id the character client cannot hold drops the whole entry.
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    struct Player {
        uint32_t id;
        const char* logged;
    };
    for (const Player& p : { Player{ CHAR_PLAYER_ID_LIMIT, "(408): player id 0x00002000 refused" },
                             Player{ 0x30000005, "(419): player id 0x30000005 refused" } }) {
        const uint32_t player = p.id;
        Send(EnterMap(player, staysMap, MISSION_MAP_GAME));
        Send(MsgBuilder(419).U32(player).U32(staysMap).U32(0).U32(2).U32(4).U32(0).U32(1).F32(10).F32(20).U32(0)
                 .U32(0).U32(0).Text(L"Oren Halvick", 20).U32(0).U32(0));
        EXPECT_EQ(MissionCliGetPlayerId(), 3u);
        EXPECT_EQ(MissionCliGetMapId(), outpostMap);
        EXPECT_NE(Log().find(p.logged), std::string::npos) << player;
    }
    // A map file id with no path fails as a map that does not load.
    record.Take();
    for (uint32_t file : { 0u, FILE_ID_MAX + 1, 0xFFFFFFFFu }) {
        Send(MapLoad(file));
        EXPECT_EQ(record.Take(), (Events{ "send 138" })) << file;
    }
    EXPECT_NE(Log().find("names no file; map not loaded"), std::string::npos);

    // A language out of range is no language.
    Send(MsgBuilder(408).U32(3).U32(outpostMap).U32(0).U32(2).U32(200).U32(0));
    EXPECT_EQ(MissionCliGetDistrictLanguage(), MISSION_LANGUAGES);

    // A redirect to a map with no game type is dropped after its log line.
    record.Take();
    Send(Word(400, 65535));
    EXPECT_EQ(record.Take(), Events{});
    EXPECT_NE(Log().find("OnErrorRedirect: ms65535 mp0"), std::string::npos);
    const uint32_t redirect = MapOfType(1);
    ASSERT_EQ(MissionCliGetMapGameType(redirect, 0), 5u);
    Send(Word(400, redirect));
    EXPECT_EQ(record.Take(), (Events{ "request 5 " + std::to_string(redirect) + " 0 -3 -1 key0 Oren Halvick" }));
}

// Game types by map type and stay flag, rows searched in order.
TEST_F(MissionTest, GameTypes) {
    struct Row {
        uint32_t mapType, stay, gameType;
    };
    const Row rows[] = {
        { 13, 0, 0 }, { 5, 0, 3 }, { 4, 0, 2 }, { 19, 0, 15 }, { 1, 0, 5 }, { 2, 0, MISSION_GAME_TYPES },
        { 2, 1, 1 },  { 14, 1, 1 }, { 3, 1, 10 }, { 1, 1, 6 }, { 5, 1, 4 }, { 13, 1, MISSION_GAME_TYPES },
    };
    for (const Row& row : rows) {
        uint32_t map = MapOfType(row.mapType);
        if (map == MISSIONS)
            continue;
        EXPECT_EQ(MissionCliGetMapGameType(map, row.stay), row.gameType) << "type " << row.mapType << " stay " << row.stay;
    }
}

TEST_F(MissionTest, ObserverKeepsOwnMap) {
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    Send(EnterMap(4, staysMap, MISSION_MAP_GAME, 1));
    EXPECT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(MissionCliGetMapId(), staysMap);
    EXPECT_EQ(MissionCliGetOwnMapId(), outpostMap);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayerId(), 4u);
}

// A map that fails to load downloads again: only the map's own file, never
// a file the server names; a loaded map answers with the 16 bytes.
TEST_F(MissionTest, FailedMapLoad) {
    const uint32_t own = ConstMissionGetClientData(staysMap)->mapFile;
    const uint32_t other = 4242;
    ASSERT_NE(own, 0u);
    ASSERT_TRUE(TestArchiveStore(archive, own, "map", 3));
    ASSERT_TRUE(TestArchiveStore(archive, other, "art", 3));
    s_msLoadAnswer = 0;
    Send(EnterMapLoad(staysMap, other, 0));
    EXPECT_EQ(record.Take(), (Events{ "ui MissionLoadMap " + std::to_string(other) + " " + std::to_string(staysMap) + " 0",
                                      "send 138" }));
    EXPECT_TRUE(ArchiveFileExists(nullptr, other, 0));
    EXPECT_TRUE(ArchiveFileExists(nullptr, own, 0));
    EXPECT_NE(Log().find("nothing deleted"), std::string::npos);

    Send(MapLoad(own));
    EXPECT_EQ(record.Take().back(), "send 138");
    EXPECT_FALSE(ArchiveFileExists(nullptr, own, 0));
    EXPECT_TRUE(ArchiveFileExists(nullptr, other, 0));

    // With no map entered nothing is tied to any file.
    MissionCliReset();
    Send(MapLoad(other));
    EXPECT_TRUE(ArchiveFileExists(nullptr, other, 0));
    record.Take();

    s_msLoadAnswer = 1;
    Send(MapLoad(own));
    EXPECT_EQ(record.Take().back(), "send 142 2779096485 2779096485 2779096485 2779096485");
    Send(EnterMapLoad(staysMap, own, 0));
    EXPECT_EQ(record.Take().size(), 1u);  // the announcement only: 419 asks no reply

    // The rotation byte spans 0 to 2 pi.
    const float pi2 = 6.2831853f;
    for (uint32_t rotation : { 0u, 128u, 255u }) {
        Send(MapLoad(own, rotation));
        EXPECT_NEAR(s_msRotation, rotation * pi2 / 255, 1e-5) << rotation;
    }
}

// After the entry: the languages sent (clamped as the server expects), or
// the player-versus-player message.
TEST_F(MissionTest, AfterEnterLanguages) {
    struct Row {
        uint32_t text, audio;
        const char* sent;
    };
    const Row rows[] = {
        { 3, 2, "send 143 3 2" },  { 7, 7, "send 143 0 7" },  { 11, 6, "send 143 0 0" },
        { 10, 5, "send 143 10 5" }, { 0xFFFFFFFF, 8, "send 143 0 0" },
    };
    for (const Row& row : rows) {
        s_msPrefs[0] = row.text;
        s_msPrefs[1] = row.audio;
        EnterAsPlayer(outpostMap);
        Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
        EXPECT_EQ(record.Take(), (Events{ row.sent }));
        Ended(5);
    }

    // An entry refused as out of range is answered with nothing, before the
    // map information as after it.
    MissionCliTravelToMap(6, outpostMap, MISSION_TERRITORY_DEFAULT, 0, -1);
    ServerAnswer(0, 7, outpostMap);
    MapServerAnswer(0);
    record.Take();
    for (const MsgBuilder& refused : { EnterMap(3, MISSIONS, MISSION_MAP_OUTPOST), EnterMap(3, outpostMap, 9) }) {
        Send(refused);
        EXPECT_EQ(record.Take(), Events{});
    }
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    EXPECT_EQ(record.Take(), (Events{ "send 143 0 0" }));
    Send(EnterMap(3, MISSIONS, MISSION_MAP_OUTPOST));
    EXPECT_EQ(record.Take(), Events{});
}

TEST_F(MissionTest, LanguageSetters) {
    MissionCliSetTextLanguage(11);
    MissionCliSetAudioLanguage(11);
    EXPECT_EQ(record.Take(), Events{});
    MissionCliSetTextLanguage(3);
    EXPECT_EQ(record.Take(), (Events{ "manifest mask" }));
    EnterAsPlayer(outpostMap);
    MissionCliSetTextLanguage(3);
    MissionCliSetAudioLanguage(10);
    EXPECT_EQ(record.Take(), (Events{ "send 146 3", "manifest mask", "send 147 10", "manifest mask" }));
}

// Value table 2 is the one read; names are case-sensitive; the tables
// outlive a reset.
TEST_F(MissionTest, ConfigValues) {
    const auto value = [](const wchar_t* name, uint32_t v, uint32_t id = 388) {
        return std::move(MsgBuilder(id).Text(name, 128).U32(v));
    };
    EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u);
    Send(value(L"MsgQueueFlushMs", 33));
    Send(value(L"MsgQueueFlushMs", 40));
    Send(value(L"msgqueueflushms", 5));
    Send(value(L"CostumeRefreshFix", 0, 386));
    Send(std::move(MsgBuilder(387).Text(L"CostumeRefreshFix", 128).Text(L"0", 256)));
    Send(value(L"Caf\u00e9", 7));
    MissionCliReset();
    EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 40u);
    EXPECT_EQ(MissionCliConfigGetValue("msgqueueflushms", 16), 5u);
    EXPECT_EQ(MissionCliConfigGetValue("CostumeRefreshFix", 1), 1u);
    EXPECT_EQ(MissionCliConfigGetValue("Caf?", 0), 7u);
}

// The small messages: each changes what it names and nothing else.
TEST_F(MissionTest, SmallMessages) {
    Send(MsgBuilder(389));
    Send(Word(396, 7));
    EXPECT_EQ(record.Take(), Events{});

    Send(MsgBuilder(393));
    EXPECT_EQ(record.Take(), (Events{ "send 136", "ui CharCreateReady" }));
    Send(Word(431, 12));
    EXPECT_EQ(MissionCliGetDistrictNumber(), 12);
    Send(Word(365, 6));
    EXPECT_TRUE(MissionCliIsDeveloper());
    EXPECT_TRUE(MissionCliIsGameMaster());
    Send(Word(403, 2));
    Send(Word(426, 5));
    EXPECT_EQ(MissionCliGetCharSummaryValue(), 5u);
    Send(Word(410, 7));
    Send(Word(425, 1));
    Send(Word(425, 3));
    Send(Word(425, 2));
    Send(std::move(MsgBuilder(398).U32(1).U32(2).U32(1500)));
    float load = 0.5f;
    uint32_t bits;
    memcpy(&bits, &load, 4);
    Send(std::move(MsgBuilder(409).U32(bits).U32(30)));
    EXPECT_EQ(record.Take(), (Events{ "ui DistrictChanged 12", "ui MissionPrivileges", "ui MercenaryRosterState 0 1",
                                      "item announce 5", "music 7", "fireworks 1", "fireworks 2", "fade 1 2 1.500000",
                                      "server load 0.500000 30" }));
    Send(Word(365, 1));
    EXPECT_FALSE(MissionCliIsDeveloper());

    // Path data the server disagrees with: the agents stop reporting each
    // mismatch.  The program's table asks the loaded map and tells the agents.
    s_msPathInSync = false;
    Send(Word(365, 1));
    s_msPathInSync = true;
    EXPECT_EQ(record.Take(), (Events{ "ui MissionPrivileges", "agent sync warnings off", "ui MissionPrivileges" }));
    EXPECT_EQ(LinksProgram<MissionCliLinks>().mapPathIsInSync, &MapPathIsInSync);
    EXPECT_EQ(LinksProgram<MissionCliLinks>().agentSuppressSyncWarnings, &AgentSuppressSyncWarnings);
}

// The manifest cache in archive file 5: a container of three chunks whose
// first is the 12-byte {u64 time, u32 count} record, written field by field.
TEST_F(MissionTest, ManifestCacheFile) {
    MissionManifestCache cache = {};
    cache.time = 0x0123456789ABCDEFull;
    cache.mask[0] = 0x05;
    cache.mask[MISSION_MASK_BYTES - 1] = 0x80;
    cache.versions[0] = 7;
    cache.versions[MISSIONS - 1] = 0xA1B2C3D4;
    TArray<uint8_t> bytes;
    MissionManifestCacheEncode(cache, &bytes);
    // The chunks, walked by hand: id, size, then the data.
    std::map<uint32_t, std::string> chunks;
    ASSERT_GE(bytes.Count(), 5u);
    EXPECT_EQ(memcmp(bytes.Ptr(), "ffyz\x04", 5), 0);
    for (uint32_t at = 5; at + 8 <= bytes.Count();) {
        uint32_t id, size;
        memcpy(&id, bytes.Ptr() + at, 4);
        memcpy(&size, bytes.Ptr() + at + 4, 4);
        ASSERT_LE(at + 8 + size, bytes.Count());
        chunks[id] = std::string((const char*)bytes.Ptr() + at + 8, size);
        at += 8 + size;
    }
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], std::string("\xEF\xCD\xAB\x89\x67\x45\x23\x01\x6D\x03\x00\x00", 12));
    EXPECT_EQ(chunks[1].size(), MISSION_MASK_BYTES);
    EXPECT_EQ(chunks[2].size(), MISSIONS * 4);
    EXPECT_EQ(chunks[2].substr(chunks[2].size() - 4), "\xD4\xC3\xB2\xA1");

    // Read back at several ages, and damaged.
    const uint64_t hour = 36000000000ull;
    struct Row {
        const char* what;
        uint64_t now;
        int damage;  // 0 none, 1 count, 2 cut short, 3 type
        bool versions, mask, changed;
    };
    const Row rows[] = {
        { "fresh", cache.time + 23 * hour, 0, true, true, false },
        { "25 hours old", cache.time + 25 * hour, 0, true, false, true },
        { "from the future", cache.time - 1, 0, true, false, true },
        { "another count", cache.time, 1, false, false, true },
        { "cut short", cache.time, 2, false, false, true },
        { "another type", cache.time, 3, false, false, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> file(bytes.Ptr(), bytes.Ptr() + bytes.Count());
        if (row.damage == 1)
            file[5 + 8 + 8] = 0x6E;
        if (row.damage == 2)
            file.resize(file.size() - 1);
        if (row.damage == 3)
            file[4] = 3;
        MissionManifestCache out;
        MissionManifestCacheDecode(file.data(), (uint32_t)file.size(), row.now, &out);
        EXPECT_TRUE(out.flags & MISSION_CACHE_LOADED);
        EXPECT_EQ((out.flags & MISSION_CACHE_CHANGED) != 0, row.changed);
        EXPECT_EQ(out.versions[MISSIONS - 1] == 0xA1B2C3D4, row.versions);
        EXPECT_EQ(out.mask[0] == 0x05, row.mask);
        if (row.versions && !row.mask) {
            EXPECT_EQ(out.time, row.now);
        }
    }

    // No file: an empty cache begun now, so the mask a first session fills
    // is still there when the next session reads it.
    MissionManifestCache none;
    MissionManifestCacheDecode(nullptr, 0, cache.time, &none);
    EXPECT_EQ(none.time, cache.time);
    EXPECT_EQ(none.flags, MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED);
    none.mask[1] = 0x02;
    TArray<uint8_t> first;
    MissionManifestCacheEncode(none, &first);
    MissionManifestCache next;
    MissionManifestCacheDecode(first.Ptr(), first.Count(), cache.time + hour, &next);
    EXPECT_EQ(next.mask[1], 0x02);

    // A new language: the mask starts afresh in the file, the versions stay.
    ASSERT_TRUE(TestArchiveStore(archive, MISSION_ARCHIVE_FILE_MANIFEST, bytes.Ptr(), bytes.Count()));
    MissionManifestReset();
    MissionManifestClearMask();
    MissionManifestReset();
    MissionManifestLoad();
    EXPECT_EQ(MissionManifestGet().versions[0], 7u);
    EXPECT_EQ(MissionManifestGet().mask[0], 0);
    EXPECT_EQ(MissionManifestGet().time, TimeGetFileTime());
    EXPECT_EQ(MissionManifestGet().flags, MISSION_CACHE_LOADED);
}

// The mission check: versions that match the cache mark the mission done,
// changed ones are asked for one at a time (145) in the server's order, and
// with none left the mask goes out (144).  Mission ids out of range and
// manifest bytes with no open phase are dropped with a log line.
TEST_F(MissionTest, ManifestMissionCheck) {
    Send(EnterMap(3, staysMap, MISSION_MAP_OUTPOST));
    record.Take();
    // Mission 9 matches the empty cache's version 0; 5 and 40 changed.
    Send(Versions({ { 5, 3 }, { MISSIONS, 1 }, { 9, 0 }, { 40, 8 } }));
    EXPECT_EQ(record.Take(), (Events{ "send 145 5" }));
    EXPECT_NE(Log().find("mission 877 out of range"), std::string::npos);
    EXPECT_EQ(MissionManifestGet().mask[1], 0x02);  // bit 9
    Send(MsgBuilder(397));
    EXPECT_EQ(record.Take(), (Events{ "timer on", "send 145 40" }));
    Send(MsgBuilder(397));
    EXPECT_EQ(record.Take(), (Events{ "timer on", "send 144 112 512 0 0 0" }));

    // The mask is saved: a fresh read of archive file 5 has it.
    MissionManifestReset();
    MissionManifestLoad();
    EXPECT_EQ(MissionManifestGet().mask[1], 0x02);

    // Bytes with no open phase, and a phase beyond 1.
    MsgBuilder bytes(405);
    bytes.U32(3);
    bytes.bytes.resize(bytes.bytes.size() + 1024, 7);
    Send(bytes);
    EXPECT_NE(Log().find("with no open phase"), std::string::npos);
    Send(MsgBuilder(407).U32(2));
    EXPECT_NE(Log().find("invalid phase 2"), std::string::npos);
    EXPECT_EQ(record.Take(), Events{});

    // A phase never grows past its bound: the bytes are dropped and the phase
    // closed, so what follows has no open phase.
    Send(MsgBuilder(407).U32(0));
    MsgBuilder full(405);
    full.U32(1024);
    full.bytes.resize(full.bytes.size() + 1024, 7);
    for (int i = 0; i < 4 * 1024; ++i)
        Send(full);
    EXPECT_EQ(Log().find("over 4194304"), std::string::npos);
    Send(full);
    EXPECT_NE(Log().find("phase 0 over 4194304 bytes, dropped"), std::string::npos);
    TimeAdvance(LOG_REPEAT_MS);
    Send(full);
    EXPECT_NE(Log().find("with no open phase"), std::string::npos);
}

// The mission check carried through by its downloads: each changed mission's
// manifest (type 3, low priority, idle list 0) is downloaded before the next
// is asked for; the last completion sends the mask.  Under the loading
// screen a low-priority manifest is dropped with its bytes.
TEST_F(MissionTest, ManifestDownloadsCarryTheMissionCheck) {
    FreshManifestCache();
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    record.Take();
    Send(Versions({ { 5, 3 }, { 40, 8 } }));
    EXPECT_EQ(record.Take(), (Events{ "send 145 5" }));

    Manifest(3, 5, 3, { 16, 17, 273 });
    EXPECT_EQ(record.Take(), (Events{ "files 16 17 273 flags 9", "idle 0" }));
    EXPECT_FALSE(MissionDone(5));
    DownloadsDone();
    EXPECT_EQ(record.Take(), (Events{ "send 145 40" }));
    EXPECT_TRUE(MissionDone(5));
    EXPECT_EQ(MissionManifestGet().versions[5], 3u);

    Manifest(3, 40, 8, { 1000 });
    EXPECT_EQ(record.Take(), (Events{ "files 1000 flags 9", "idle 0" }));
    DownloadsDone();
    // The mask: bit 5 of byte 0, bit 0 of byte 5.
    EXPECT_EQ(record.Take(), (Events{ "send 144 112 32 256 0 0" }));
    EXPECT_EQ(MissionManifestGetDownload().type, MISSION_MANIFEST_TYPES);
    // Both versions were saved as they were recorded.
    MissionManifestReset();
    MissionManifestLoad();
    EXPECT_EQ(MissionManifestGet().versions[40], 8u);
    EXPECT_TRUE(MissionDone(5) && MissionDone(40));

    // Dropped under the loading screen, bytes and all: the next manifest
    // (type 0, allowed there) finds empty phases.
    s_msLoadingScreen = true;
    Manifest(3, 41, 1, { 5 }, { 6 });
    EXPECT_EQ(record.Take(), Events{});
    EXPECT_EQ(MissionManifestGetDownload().type, MISSION_MANIFEST_TYPES);
    Send(MsgBuilder(406).U32(0).U32(41).U32(1));
    EXPECT_EQ(record.Take(), (Events{ "files flags 3", "idle 1" }));
    DownloadsDone();
    EXPECT_EQ(record.Take(), (Events{ "send 134" }));
}

// Priorities 3 (types 0 and 2), 2 (type 1) and 1 (type 3): a newcomer of
// higher priority cancels the running download, one of lower priority is
// dropped, equal ones run side by side; a background download (type 2)
// beside a map download keeps the latter's completion.
TEST_F(MissionTest, ManifestPriorities) {
    FreshManifestCache();
    CpsDataClear();
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    record.Take();
    const struct {
        uint32_t type, mission;
        Events events;
        uint32_t runningType, runningMission;
    } steps[] = {
        { 3, 5, { "files 105 flags 9", "idle 0" }, 3, 5 },
        { 0, 6, { "cancel callback", "requests clear", "files 106 flags 3", "idle 1" }, 0, 6 },
        { 3, 7, {}, 0, 6 },
        { 1, 8, {}, 0, 6 },
        { 2, 9, { "files 109 flags 1" }, 0, 6 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.type);
        Manifest(step.type, step.mission, 2, { 100 + step.mission });
        EXPECT_EQ(record.Take(), step.events);
        EXPECT_EQ(MissionManifestGetDownload().type, step.runningType);
        EXPECT_EQ(MissionManifestGetDownload().mission, step.runningMission);
    }
    DownloadsDone();
    // In an outpost a map download records no version.
    EXPECT_EQ(record.Take(), (Events{ "send 134" }));
    EXPECT_FALSE(MissionDone(6));

    // Type 1 runs alone and completes with nothing to do; type 0 cancels it.
    Manifest(1, 8, 2, { 108 });
    EXPECT_EQ(record.Take(), (Events{ "files 108 flags 17", "idle 1" }));
    Manifest(0, 6, 2, { 106 });
    EXPECT_EQ(record.Take(), (Events{ "cancel callback", "requests clear", "files 106 flags 3", "idle 1" }));
    DownloadsDone();
    EXPECT_EQ(record.Take(), (Events{ "send 134" }));
    Manifest(1, 8, 2, { 108 });
    record.Take();
    DownloadsDone();
    EXPECT_EQ(record.Take(), Events{});
    EXPECT_EQ(MissionManifestGetDownload().type, MISSION_MANIFEST_TYPES);

    // A background download alone has no completion to end it: it never
    // stands as the download in progress, so it holds back neither the
    // mission check nor further files.
    Manifest(2, 9, 2, { 109 });
    EXPECT_EQ(record.Take(), (Events{ "files 109 flags 1" }));
    EXPECT_EQ(MissionManifestGetDownload().type, MISSION_MANIFEST_TYPES);
    Manifest(3, 7, 2, { 107 });
    EXPECT_EQ(record.Take(), (Events{ "files 107 flags 9", "idle 0" }));
}

// A map's content: composites become their component files (in an outpost
// every composite's files too, textures as their half-size twins); in a
// mission map the skill icons among the files are announced once the
// download completes, and the map's version is recorded.
TEST_F(MissionTest, ManifestMapContentAndSkillFiles) {
    cpswriter::File composites;
    composites.records.push_back(cpswriter::Record());
    composites.records.push_back(cpswriter::MakeRecord(15, 0, { { 10, 0x900 } }));
    composites.records.push_back(cpswriter::MakeRecord(16, 0, { { 1, 0x902 } }));
    std::vector<uint8_t> file = composites.Build();
    ASSERT_TRUE(CpsDataParse(file.data(), (uint32_t)file.size()));
    uint32_t icon = 0;
    for (unsigned skill = 0; skill < CONST_SKILLS && !icon; ++skill)
        icon = ConstSkillGet(skill)->iconFile;
    ASSERT_NE(icon, 0u);
    FreshManifestCache();
    EnterAsPlayer(staysMap);  // connects: the skill icon set is built

    const std::string iconText = std::to_string(icon);
    Manifest(0, staysMap, 4, { icon }, { 2 });
    EXPECT_EQ(record.Take(), (Events{ "files " + iconText + " 2304 2307 2306 flags 3", "idle 1" }));
    DownloadsDone();
    EXPECT_EQ(record.Take(), (Events{ "send 134" }));
    EXPECT_FALSE(MissionDone(staysMap));

    Send(EnterMap(3, staysMap, MISSION_MAP_GAME));
    record.Take();
    // Background files are not looked through for skill icons.
    Manifest(2, staysMap, 4, { icon });
    EXPECT_EQ(record.Take(), (Events{ "files " + iconText + " flags 1" }));
    Manifest(0, staysMap, 4, { icon }, { 2 });
    EXPECT_EQ(record.Take(), (Events{ "files " + iconText + " 2306 flags 3", "idle 1" }));
    DownloadsDone();
    EXPECT_EQ(record.Take(), (Events{ "ui SkillFilesLoaded 1 " + iconText, "send 134" }));
    EXPECT_TRUE(MissionDone(staysMap));
    EXPECT_EQ(MissionManifestGet().versions[staysMap], 4u);
    // The list went with its message.
    Manifest(0, staysMap, 5, { 0x902 });
    record.Take();
    DownloadsDone();
    EXPECT_EQ(record.Take(), (Events{ "send 134" }));
    EXPECT_EQ(MissionManifestGet().versions[staysMap], 5u);
    CpsDataClear();
}

// Manifests that carry nothing usable are dropped with a log line and leave
// a running download alone; leaving the map cancels the running download
// and forgets the cache until its next use.
TEST_F(MissionTest, ManifestRefusalsAndReset) {
    FreshManifestCache();
    MissionCliReset();
    Manifest(0, 6, 1, { 10 });
    EXPECT_NE(Log().find("type 0 on map kind 2 dropped"), std::string::npos);
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    record.Take();
    Manifest(4, 6, 1, { 10 });
    EXPECT_NE(Log().find("type 4 on map kind 0 dropped"), std::string::npos);
    EXPECT_EQ(record.Take(), Events{});

    Manifest(3, 6, 1, { 10 });
    EXPECT_EQ(record.Take(), (Events{ "files 10 flags 9", "idle 0" }));
    // A phase that ends inside a delta code: type 0 would cancel, but the
    // manifest is refused before it can.
    Send(Word(407, 1));
    Send(PhaseBytes({ 2, 0, 9, 0, 0, 0, 0xFE, 1 }));
    Send(MsgBuilder(406).U32(0).U32(7).U32(1));
    EXPECT_NE(Log().find("type 0 of mission 7 out of format, dropped"), std::string::npos);
    EXPECT_EQ(record.Take(), Events{});
    EXPECT_EQ(MissionManifestGetDownload().type, 3u);

    // Leaving: the download goes, the cache is saved and read again later.
    MissionManifestReset();
    EXPECT_EQ(record.Take(), (Events{ "cancel callback", "requests clear" }));
    EXPECT_EQ(MissionManifestGetDownload().type, MISSION_MANIFEST_TYPES);
    EXPECT_EQ(MissionManifestGetDownload().mission, MISSIONS);
    EXPECT_EQ(MissionManifestGet().flags, 0u);
    MissionManifestReset();
    EXPECT_EQ(record.Take(), Events{});
}

// A manifest's ids that name no file (the first 0, a step that wraps, the
// old-version space) are never asked for; the others are.
TEST_F(MissionTest, ManifestIdsThatNameNoFile) {
    FreshManifestCache();
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    record.Take();
    Manifest(3, 6, 1, { 0, 10, 0x80000000, 0, 12 });
    EXPECT_EQ(record.Take(), (Events{ "files 10 12 flags 9", "idle 0" }));
    EXPECT_NE(Log().find("Manifest: 3 ids that name no file dropped"), std::string::npos);
}

// End to end: the program's download layer and file client fetch each
// manifest's files from the file peer into the archive; the completions
// carry the mission check on (144 with the mask) and answer a map download
// with 134.  Leaving the map while a download runs cancels it: its
// completion never comes.
TEST_F(MissionTest, ManifestDownloadsFromTheFilePeer) {
    FilePeer peer;
    if (std::string why = FilePeerUnavailable(&peer); !why.empty())
        GTEST_SKIP() << why;
    const std::string domain = FileTestDomain();
    FileHosts hosts(domain);
    constexpr unsigned PEER_HOST = 60;  // 127.0.0.60: apart from the other programs' peers
    constexpr uint32_t TABLE_ID = 0x3C0001;
    const auto fileId = [](uint32_t baseId) { return 0x1000000 + baseId; };
    const auto content = [](uint32_t baseId) {
        std::string out(40 + baseId % 300, '\0');
        uint32_t x = baseId * 2654435761u;
        for (char& c : out)
            c = (char)((x = x * 1103515245u + 12345u) >> 16);
        return out;
    };
    const auto words = [](std::initializer_list<uint32_t> values) {
        std::string out;
        for (uint32_t w : values)
            out.append((const char*)&w, 4);
        return out;
    };
    const auto fileEntry = [](uint32_t id, const std::string& bytes) {
        return "\"" + std::to_string(id) + "\": {\"hex\": \"" + PeerHex(bytes) + "\"}";
    };
    const std::vector<uint32_t> baseIds = { 0x9A01, 0x9A02, 0x9B40, 0x9C00 };
    std::string table = words({ 0 }), files;
    for (uint32_t b : baseIds) {
        table += words({ fileId(b), b, 0 });
        files += ", " + fileEntry(fileId(b), content(b));
    }
    ASSERT_TRUE(peer.SetFiles("{" + fileEntry(TABLE_ID, table) + files + "}"));
    for (unsigned n = 1; n <= 12; ++n)
        ASSERT_TRUE(hosts.Add(n, PEER_HOST));
    ASSERT_TRUE(peer.Serve(PEER_HOST, 6112, 0, ConstProgramFileId(), TABLE_ID));
    FileCliSetServerDomain(domain.c_str());
    // Started outside the test's client context, the file client writes the
    // archive from its own worker (no frame loop here pumps the foreground
    // list); the download layer's requests and idle procedures are the
    // program's own.
    PropContext* context = PropContextGet();
    PropContextSet(nullptr);
    FileCliStart(archive, 0);
    PropContextSet(context);
    FileCliSetMode(0);  // every priority written at once: the test reads the archive
    DownloadEnable(true);
    LinksSet<MissionManifestLinks>(nullptr);
    struct Stop {
        ~Stop() {
            DownloadResetForTest();
            FileCliStop();
            FileCliSetServerDomain(nullptr);
        }
    } stop;
    // Pumps the download layer as the frame loop does until the client
    // sends something or the downloads are idle.
    const auto pump = [this] {
        Events sent;
        for (DWORD start = GetTickCount(); sent.empty() && GetTickCount() - start < 60000; Sleep(5)) {
            uint32_t bytes;
            EFileCliState state = DownloadGetProgress(&bytes);
            sent = record.Take();
            if (sent.empty() && state == FILECLI_STATE_READY && !DownloadIsBusy())
                break;
        }
        return sent;
    };
    // A manifest's completion may run once its files are downloaded, before
    // the file client has written the last of them (the idle list it asks
    // for): a read waits until the client says every file is written.
    const auto read = [this](uint32_t baseId) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(5)) {
            uint32_t bytes;
            if (DownloadGetProgress(&bytes) == FILECLI_STATE_READY && !DownloadIsBusy())
                break;
        }
        return FileText(FileOpenStream(archive, baseId, 0, FILE_OPEN_READ, nullptr), "<missing>");
    };

    FreshManifestCache();
    Send(EnterMap(3, outpostMap, MISSION_MAP_OUTPOST));
    record.Take();
    Send(Versions({ { 5, 3 } }));
    EXPECT_EQ(record.Take(), (Events{ "send 145 5" }));
    Manifest(3, 5, 3, { baseIds[0], baseIds[1], baseIds[2] });
    EXPECT_EQ(pump(), (Events{ "send 144 112 32 0 0 0" }));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(read(baseIds[i]), content(baseIds[i])) << i;
    EXPECT_EQ(MissionManifestGet().versions[5], 3u);

    Send(EnterMap(3, staysMap, MISSION_MAP_GAME));
    record.Take();
    Manifest(0, staysMap, 9, { baseIds[3] });
    EXPECT_EQ(pump(), (Events{ "send 134" }));
    EXPECT_EQ(read(baseIds[3]), content(baseIds[3]));
    EXPECT_TRUE(MissionDone(staysMap));

    // Cancelled on leaving: the download layer's requests cleared and no
    // completion afterwards.
    Manifest(0, staysMap, 10, { baseIds[0], baseIds[3] });
    EXPECT_EQ(MissionManifestGetDownload().type, 0u);
    MissionManifestReset();
    EXPECT_EQ(MissionManifestGetDownload().type, MISSION_MANIFEST_TYPES);
    EXPECT_EQ(pump(), Events{});
    MissionManifestLoad();
    EXPECT_EQ(MissionManifestGet().versions[staysMap], 9u);
}
