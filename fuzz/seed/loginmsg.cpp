// Scripts of the login messages' fuzz target: the login server's messages
// encoded by the server's side of the authentication protocol, with the
// target's commands between them (the record format is
// fuzz/targets/msgrecords.h's; the commands are fuzz/targets/loginmsg.cpp's).
#include "base/compress/cmpapi.h"
#include "base/rtl/exe/crc.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"
#include "net/login/gcauthmsg.h"
#include "net/login/gccharlist.h"
#include "net/login/gcstoremsg.h"
#include "net/login/gcworldmsg.h"

#include <string.h>
#include <wchar.h>

namespace {

const int s_peer = 0;

template <unsigned N> void Text(wchar_t (&field)[N], const wchar_t* text) {
    for (unsigned i = 0; text[i] && i + 1 < N; ++i)
        field[i] = text[i];
}

struct Script : MsgSeedScript {
    Script() : MsgSeedScript(&s_peer, 3) {}
    template <class T> void Struct(const T& msg) { Send(&msg, sizeof(msg)); }
    void Session(uint32_t value) { Struct(GcAuthMsgSession{ 1, value, value * 3, {} }); }
    void Account() {
        uint32_t msg[70] = { 17 };
        Send(msg, sizeof(msg));
    }
    void Character(const wchar_t* name, uint8_t key, uint32_t appearanceBytes) {
        GcWorldMsgRecvCharacter m = {};
        m.id = 7;
        m.characterId[0] = key;
        m.value = 100 + key;
        Text(m.name, name);
        m.appearanceBytes = appearanceBytes;
        for (unsigned i = 0; i < sizeof(m.appearance); ++i)
            m.appearance[i] = (uint8_t)(key + i);
        Struct(m);
    }
    void Mail(uint32_t id, uint8_t key, const wchar_t* from, const wchar_t* text) {
        struct { uint32_t id, value, date; uint8_t who[16]; wchar_t name1[20], name2[20], text[256]; } m = {};
        m.id = id;
        m.value = key;
        m.date = 0x5A2F1C00u + key;
        m.who[0] = key;
        Text(m.name1, from);
        Text(m.name2, L"Orrin Vale");
        Text(m.text, text);
        Struct(m);
    }
    void Data(uint32_t bytes) {
        struct { uint32_t id, trans, bytes; uint8_t data[2048]; } m = { 22, 1, bytes, {} };
        memset(m.data, 0xA5, bytes);
        Struct(m);
    }
    // The cache stream {size, CRC-32, compressed block} in chunks of `chunk`
    // bytes, then the empty chunk that ends it.
    void Cache(const char* text, uint32_t chunk) {
        const uint32_t bytes = (uint32_t)strlen(text);
        uint8_t stream[8 + 4096];
        unsigned packed = 0;
        CmpCompress(stream + 8, &packed, text, bytes, nullptr, 0, 0);
        const uint32_t crc = CrcCompute(0, text, bytes);
        memcpy(stream, &bytes, 4);
        memcpy(stream + 4, &crc, 4);
        const uint32_t total = 8 + packed;
        for (uint32_t at = 0;; at += chunk) {
            GcAuthMsgCacheChunk m = {};
            m.id = 23;
            m.bytes = at < total ? (total - at < chunk ? total - at : chunk) : 0;
            memcpy(m.data, stream + at, m.bytes);
            Struct(m);
            if (!m.bytes)
                break;
        }
    }
    void FriendText(const wchar_t* text) {
        struct { uint32_t id, trans; wchar_t text[2048]; } m = { 4, 2, {} };
        Text(m.text, text);
        Struct(m);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);
    {
        // A login: the session, the account, three characters, the account
        // data and the message of the day; then the list is asked about,
        // changed and uploaded to, and the connection comes again.
        Script s;
        s.Session(0x1234);
        s.Account();
        s.Character(L"Orrin Vale", 1, 12);
        s.Character(L"Tamsa", 2, 64);
        s.Character(L"Kesh of the Reedmoor", 3, 0);
        s.Data(40);
        s.Cache("Welcome to Vexholm. The Reedmoor gates open at dusk.", 16);
        s.Ask(1, 0, 0);
        s.Ask(2, 1, 4);
        s.Ask(3, 9, 30);
        s.Ask(1, 2, 1);
        s.Ask(5, 0x20, 0);
        s.Ask(5, 0x20, 3);
        s.Ask(0, 0x4D, 0);
        s.Session(0x2345);
        s.Account();
        s.Save(dir, "login");
    }
    {
        // Mail: two letters, one of them new (message 18), and look-ups.
        Script s;
        s.Mail(16, 5, L"Tamsa", L"The ferry leaves at the third bell.");
        s.Mail(18, 6, L"Ilvenna Dusk-Harrow", L"Bring the reed lantern.");
        s.Ask(4, 5, 0);
        s.Ask(4, 6, 0);
        s.Ask(6, 0, 0);
        s.Save(dir, "mail");
    }
    {
        // The store: list values, rows, totals, a quote and product facts;
        // then a quote whose lists differ, which ends the connection.
        Script s;
        s.Ask(7, 0, 0);
        s.Struct(GcStoreMsgRecvListValues{ 29, 1, 7, 9 });
        for (uint32_t i = 0; i < 3; ++i) {
            GcStoreMsgRecvRow row = {};
            row.id = 35;
            row.value = 40 + i;
            row.fields[0][0] = (uint8_t)i;
            Text(row.text, L"Reed lantern");
            s.Struct(row);
        }
        s.Struct(GcStoreMsgRecvTotals{ 30, 1, { 1, 2, 3, 0x3F800000, 0x40000000, 0x40400000, 0, 5 } });
        GcStoreMsgRecvQuote quote = {};
        quote.id = 31;
        quote.listA.count = quote.listB.count = 2;
        quote.listA.items[0] = quote.listB.items[1] = 44;
        s.Struct(quote);
        GcStoreMsgRecvInfo info = {};
        info.id = 36;
        info.value = 3;
        info.floatBits = 0x41200000;
        Text(info.text4, L"VXC");
        Text(info.text20, L"Ferry pass");
        Text(info.text16, L"Reedmoor");
        s.Struct(info);
        quote.listB.count = 3;
        s.Struct(quote);
        s.Save(dir, "store");
    }
    {
        // Travel, district counts and friend texts.
        Script s;
        GcWorldMsgRecvTravel travel = {};
        travel.id = 9;
        travel.val1 = 4;
        travel.val2 = 2;
        travel.val3 = 8;
        s.Struct(travel);
        GcWorldMsgRecvDistricts districts = {};
        districts.id = 26;
        districts.pairs = 3;
        districts.pair[0] = { 0, 120 };
        districts.pair[1] = { 4, 7 };
        districts.pair[2] = { 11, 3 };
        s.Struct(districts);
        s.FriendText(L"Tamsa of the far shore, who keeps the ferry");
        s.FriendText(L"");
        s.Save(dir, "world");
    }
    return 0;
}
