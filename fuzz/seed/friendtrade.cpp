// Seeds of the friendtrade target (its format is in fuzz/targets/friendtrade.cpp):
// friend scripts whose event records are filled by the connection layer's
// builders (net/login/gcworldmsg.h) and laid out as it posts them, and trade
// sessions whose server messages are encoded by the server's side of the
// game protocol.
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"
#include "net/login/gcworldmsg.h"

#include <string.h>

namespace {

const int s_peer = 0;

typedef MsgSeedWords Words;

// Record kinds: k % 5 picks the code.
enum : uint8_t { K38 = 0, K39 = 1, K40 = 2, K44 = 3 };

struct FriendScript {
    FriendScript() { out.Add(0); }
    void Event(uint8_t kind, const void* data, uint32_t bytes) {
        out.Add(kind);
        out.Add((uint8_t)bytes);
        out.AddRange((const uint8_t*)data, bytes);
    }
    void Answer(uint32_t result, uint32_t category, uint8_t guid, const wchar_t* character, const wchar_t* name) {
        GcWorldMsgFriend msg;
        GcFriendRecord rec;
        GcFriendBuild(0, category, character, name, &msg, &rec);
        rec.result = result;
        rec.id[0] = guid;
        Event(K38, &rec, sizeof(rec));
    }
    void Rename(uint32_t result, uint8_t guid, const wchar_t* name) {
        uint8_t id[GC_WORLD_ID_BYTES] = { guid };
        GcWorldMsgFriendRename msg;
        GcFriendRenameRecord rec;
        GcFriendBuildRename(0, id, name, &msg, &rec);
        rec.result = result;
        Event(K39, &rec, sizeof(rec));
    }
    // Codes 40 and 44 as the login connection lays them out.
    void Map(const wchar_t* name, uint32_t mapId) {
        uint8_t r[56] = {};
        memcpy(r, name, StrLen(name) * 2);
        memcpy(r + 40, &mapId, 4);
        Event(K40, r, sizeof(r));
    }
    void Status(uint8_t guid, const wchar_t* name, const wchar_t* character, uint32_t status) {
        uint8_t r[100] = { guid };
        memcpy(r + 16, name, StrLen(name) * 2);
        memcpy(r + 56, character, StrLen(character) * 2);
        memcpy(r + 96, &status, 4);
        Event(K44, r, sizeof(r));
    }
    void Command(uint8_t op, uint8_t a, uint8_t b) {
        const uint8_t record[3] = { (uint8_t)(0x80 | op), a, b };
        out.AddRange(record, 3);
    }
    TArray<uint8_t> out;
};

struct TradeScript : MsgSeedScript {
    TradeScript() : MsgSeedScript(&s_peer) { out.Add(1); }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);

    {   // Contacts added, moved, renamed, reported and removed.
        FriendScript s;
        s.Command(7, 0, 0);
        s.Command(0, 1, 2 | 3 << 3);  // Vessa, local
        s.Answer(0, 1, 7, L"Brannoc", L"Bran");
        s.Answer(0, 2, 0, L"", L"Vessa");
        s.Status(7, L"Bran", L"Brannoc Vale", 1);
        s.Map(L"Bran", 120);
        s.Command(2, 1, 2);
        s.Answer(0, 2, 7, L"Brannoc Vale", L"");
        s.Rename(0, 7, L"Brannoc the Bold");
        s.Answer(36, 0, 7, L"Brannoc", L"Bran");
        s.Command(5, 7, 0);
        s.Command(1, 1, 0);
        s.Answer(0, 0, 7, L"Brannoc", L"");
        s.Command(4, 0, 1);
        s.Command(7, 0, 1);
        SeedWrite(dir, "friends", s.out.Ptr(), s.out.Count());
    }
    {   // Damaged records: short, another key, an overstated head.
        FriendScript s;
        s.Answer(0, 1, 7, L"Brannoc", L"Bran");
        GcFriendRecord rec = {};
        s.Event(K38 | 0x40, &rec, sizeof(rec));
        s.Event(K44 | 0x20, &rec, 99);
        s.Event(K39, &rec, 12);
        s.Status(0, L"Bran", L"", 7);
        s.Map(L"Bran", 5000);
        SeedWrite(dir, "damaged", s.out.Ptr(), s.out.Count());
    }
    {   // A session from the partner's request to the exchange.
        TradeScript s;
        s.Msg(Words(0).Add({ 5 }));
        s.Ask(0, 99, 2);   // offer item 100
        s.Msg(Words(1).Add({ 0 }));
        s.Msg(Words(4).Add({ 200, 7 }));
        s.Msg(Words(3).Add({ 900 }));
        s.Msg(Words(2).Add({ 0, 4 }));
        s.Ask(0, 4, 6);    // submit
        s.Msg(Words(1).Add({ 0 }));
        s.Ask(0, 0, 1);    // accept
        s.Msg(Words(1).Add({ 0 }));
        s.Msg(Words(6));
        s.Ask(1, 1, 0);
        s.Msg(Words(9));
        s.Save(dir, "exchange");
    }
    {   // Refusals, a partner's change, a cancel by the server.
        TradeScript s;
        s.Msg(Words(5).Add({ 12 }));
        s.Ask(0, 99, 2);
        s.Msg(Words(1).Add({ 0 }));
        s.Ask(0, 99, 4);   // remove
        s.Msg(Words(1).Add({ 1 }));
        s.Ask(0, 0, 1);
        s.Msg(Words(1).Add({ 1 }));
        s.Msg(Words(4).Add({ 300, 1 }));
        s.Msg(Words(7));
        s.Msg(Words(8));
        s.Msg(Words(1).Add({ 3 }));
        s.Ask(0, 0, 0);    // cancel
        s.Msg(Words(1).Add({ 2 }));
        s.Ask(2, 0, 0);
        s.Save(dir, "refusals");
    }
    return 0;
}
