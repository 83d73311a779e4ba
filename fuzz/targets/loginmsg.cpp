// The login server's messages from arbitrary bytes through the
// authentication protocol's decoder, handed to the login layer's handlers
// of net/login as the connection layer hands them: the session and account
// messages and the cache stream on a link, the character list and mail, the
// account data, travel and district answers, friend texts and the store's
// answers on live request records.  The record stream is
// fuzz/targets/msgrecords.h's (the frame byte is ignored: nothing here runs
// on a clock); a command (op, two bytes) reconnects (op 0), asks for, deletes
// or renames a listed character (1, 2), creates one (3), looks up a mail (4),
// uploads account data (5), frees the lists (6) or starts new requests (7).
// The host's send encodes what the layer sends through the client's own
// definitions, as the connection does, so a malformed message is an
// assertion.  After the script every record stays within its fields.
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "fuzz/targets/msgrecords.h"
#include "net/login/gcauthmsg.h"
#include "net/login/gccharlist.h"
#include "net/login/gcstoremsg.h"
#include "net/login/gcworldmsg.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgcatalogbytes.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"

#include <string.h>

namespace {

// Each input builds one Run holding a link and request records, then plays its records against it.
// Decoded messages arrive at Sink and commands at Command, both working on that same Run, so a
// command can replace the link or the requests between two messages. What the layer sends comes
// back through s_host, which finds the Run through s_run; both must be in place before a link is
// created and stay until it is destroyed. The character and mail lists live outside the Run and
// are freed at the end, so that no input starts with another's entries.
constexpr uint32_t kAuthProtocol = 3;

// The receive structs the connection layer declares for itself.
struct MsgText { uint32_t id, trans; wchar_t text[2048]; };
struct MsgMail { uint32_t id, value, date; uint8_t who[16]; wchar_t name1[20], name2[20], text[256]; };
struct MsgData { uint32_t id, trans, bytes; uint8_t data[2048]; };
// Compares whole sizes at compile time, so that the casts in Sink read exactly the bytes the
// catalogue lays out. A field added on one side alone stops the build; two swapped fields of equal
// size do not.
template <class T> constexpr bool Fits(uint32_t id) { return sizeof(T) == MsgCatalogStructBytes(MSG_MODULE_AUTH, true, id); }
static_assert(Fits<GcAuthMsgSession>(1) && Fits<MsgText>(4) && Fits<GcWorldMsgRecvCharacter>(7) &&
                  Fits<GcWorldMsgRecvTravel>(9) && Fits<MsgMail>(16) && Fits<MsgMail>(18) && Fits<MsgData>(22) &&
                  Fits<GcAuthMsgCacheChunk>(23) && Fits<GcWorldMsgRecvDistricts>(26) &&
                  Fits<GcStoreMsgRecvListValues>(29) && Fits<GcStoreMsgRecvTotals>(30) &&
                  Fits<GcStoreMsgRecvQuote>(31) && Fits<GcStoreMsgRecvRow>(35) && Fits<GcStoreMsgRecvInfo>(36),
              "the login layer's structs as the catalogue defines them");

struct Run {
    MsgChannel*              sendChannel;
    GcAuthLink*              link;
    bool                     sessioned;  // the link has had its session message
    GcAuthData               data;
    GcTravelRecord           travel;
    GcDistrictCountsRecord   districts;
    GcFriendRecord           friendRec;
    GcFriendRenameRecord     renameRec;
    GcStoreProductListRecord list;
    GcStoreTotals            totals;
    GcStoreQuoteRecord       quote;
    GcStoreOrderRecord       order;
    GcStoreProductInfoRecord info;
    uint8_t                  cache[GC_AUTH_CACHE_MAX_BYTES];
    // Zero means nothing is stored, and the load callback then fails. Reconnecting keeps the
    // value, so a new link can be given the cache an earlier one saved.
    uint32_t                 cacheBytes;
};
// The cache callbacks get no connection argument and reach the current input's Run through this
// pointer.
Run* s_run;

template <unsigned N> void AssertTerminated(const wchar_t (&field)[N]) {
    ASSERT_TEXT(memchr(field, 0, sizeof(field)) && StrLen(field) < N, "a text ends within its field");
}

// Setting the count back to zero discards the encoded bytes and lets the writer fill the same
// 512-byte buffer again.
void Collect(MsgWriter* w) { w->used = 0; }

const GcAuthHost s_host = {
    [](void* conn, uint32_t bytes, const void* msg) {
        // The link was created with the Run as its connection, so the same pointer has to come
        // back here.
        ASSERT_TEXT(conn == s_run, "sent on the link's connection");
        uint8_t buf[512];
        MsgWriter w = { buf, 0, sizeof(buf), Collect, nullptr };
        MsgEncode(s_run->sendChannel, bytes, msg, &w);
    },
    [](unsigned code, const void* data, unsigned bytes) {
        // A session start must carry four bytes and a non-null pointer; the only other code
        // accepted is the end of the cache, whose data is not looked at.
        ASSERT_TEXT(code == GC_AUTH_CODE_SESSION_START ? bytes == 4 && data : code == GC_AUTH_CODE_CACHE_DONE,
                    "codes the game knows");
    },
    [](void* buffer, uint32_t capacity, uint32_t* bytes) {
        // Nothing stored, or more than the caller has room for, is a failed load that leaves the
        // buffer and the byte count untouched.
        if (!s_run->cacheBytes || s_run->cacheBytes > capacity)
            return false;
        memcpy(buffer, s_run->cache, s_run->cacheBytes);
        *bytes = s_run->cacheBytes;
        return true;
    },
    [](const void* data, uint32_t bytes) {
        ASSERT_TEXT(bytes <= GC_AUTH_CACHE_MAX_BYTES, "archive file 10 within its size");
        memcpy(s_run->cache, data, bytes);
        s_run->cacheBytes = bytes;
    },
    [](uint8_t out[GC_AUTH_SYSDESC_BYTES]) { memset(out, 0x5D, GC_AUTH_SYSDESC_BYTES); },
};

// Overwrites every request record in place, at the start of an input and again on command. The
// messages built along the way are dropped, since only the records are needed to take answers. The
// link, the cache and the two lists are not touched.
void NewRequests(Run* r) {
    GcAuthDataInit(&r->data);
    GcTravelArgs args;
    GcTravelDefaultArgs(1, &args);
    const uint8_t id[GC_WORLD_ID_BYTES] = { 7 };
    GcTravelRecordInit(&args, id, &r->travel);
    GcWorldMsgDistricts districts;
    GcDistrictsBuild(1, 2, 3, 4, &districts, &r->districts);
    GcWorldMsgFriend friendMsg;
    GcFriendBuild(2, 1, L"Orrin Vale", L"Tamsa", &friendMsg, &r->friendRec);
    GcWorldMsgFriendRename renameMsg;
    GcFriendBuildRename(3, id, L"Kesh", &renameMsg, &r->renameRec);
    memset(&r->list, 0, sizeof(r->list));
    memset(&r->totals, 0, sizeof(r->totals));
    memset(&r->quote, 0, sizeof(r->quote));
    memset(&r->order, 0, sizeof(r->order));
    memset(&r->info, 0, sizeof(r->info));
}

int Sink(unsigned, const void* msg, void* param) {
    Run* r = static_cast<Run*>(param);
    uint32_t id;
    // The id is the first field of the message structs, so it can be read before the type is
    // known.
    memcpy(&id, msg, 4);
    switch (id) {
    case 1: {
        // Taken before the flag is set: the first session message on a link passes true and later
        // ones false, until a reconnect clears the flag.
        const bool fresh = !r->sessioned;
        r->sessioned = true;
        return GcAuthOnSession(r->link, static_cast<const GcAuthMsgSession*>(msg), fresh);
    }
    case 4: {
        const MsgText* m = static_cast<const MsgText*>(msg);
        // One text is offered to both friend records, as nothing here says which request it
        // answers.
        GcFriendOnText(&r->friendRec, m->text);
        GcFriendRenameOnText(&r->renameRec, m->text);
        break;
    }
    case 7:
        GcCharacterOnLogin(static_cast<const GcWorldMsgRecvCharacter*>(msg));
        break;
    case 9:
        GcTravelOnAnswer(&r->travel, static_cast<const GcWorldMsgRecvTravel*>(msg));
        break;
    case 16:
    case 18: {
        const MsgMail* m = static_cast<const MsgMail*>(msg);
        GcMailAdd(m->who, m->value, m->date, m->name1, m->name2, m->text);
        break;
    }
    case 17:
        return GcAuthOnAccount(r->link);
    case 22: {
        const MsgData* m = static_cast<const MsgData*>(msg);
        GcAuthDataSetFromServer(&r->data, m->bytes, m->data);
        ASSERT_TEXT(r->data.count <= GC_AUTH_DATA_MAX_BYTES, "account data within its room");
        break;
    }
    case 23:
        return GcAuthOnCacheChunk(r->link, static_cast<const GcAuthMsgCacheChunk*>(msg));
    case 26:
        GcDistrictsOnAnswer(&r->districts, static_cast<const GcWorldMsgRecvDistricts*>(msg));
        break;
    case 29:
        GcStoreListSetValues(&r->list, static_cast<const GcStoreMsgRecvListValues*>(msg));
        break;
    case 30:
        // The low bit of the row count stands in for the flag, so the input can reach both values:
        // 2 rows pass 0, 3 rows pass 1.
        GcStoreTotalsSet(&r->totals, static_cast<const GcStoreMsgRecvTotals*>(msg), r->list.count & 1);
        // The quote and the order read the totals record, so it has to be filled first.
        GcStoreQuoteSetTotals(&r->quote, &r->totals);
        GcStoreOrderSetTotals(&r->order, &r->totals);
        break;
    case 31:
        // 0 ends the connection, as the layer's handler does.
        return GcStoreQuoteSetLists(&r->quote, static_cast<const GcStoreMsgRecvQuote*>(msg));
    case 35:
        GcStoreListAddRow(&r->list, static_cast<const GcStoreMsgRecvRow*>(msg));
        ASSERT_TEXT(r->list.count <= GC_STORE_ROWS, "rows within the list");
        break;
    case 36:
        GcStoreInfoSet(&r->info, static_cast<const GcStoreMsgRecvInfo*>(msg));
        break;
    default:
        break;  // decoded; no handler of the login layer
    }
    return 1;
}

const wchar_t* const kNames[] = { L"Orrin Vale", L"Tamsa", L"Kesh of the Reedmoor", L"", L"Ilvenna Dusk-Harrow" };

// The two bytes at a match the argument count given to FuzzMsgRecordsOn. An op without a case of
// its own starts new requests.
void Command(Run* r, unsigned op, const uint8_t* a) {
    GcCharacterRecord132 rec;
    switch (op) {
    case 0: {
        const uint8_t machine[GC_AUTH_MACHINE_ID_BYTES] = { a[0], a[1] };
        // The old link goes before its pointer is overwritten. The request records survive, so
        // answers on the new link can meet requests made before it.
        GcAuthLinkDestroy(r->link);
        r->link = GcAuthLinkCreate(r, machine);
        r->sessioned = false;
        break;
    }
    case 1:
        // The index is any byte and may lie past the list, so the record is used only when the
        // call succeeds.
        if (GcGetCharacterByIndex(a[0], &rec)) {
            AssertTerminated(rec.name);
            GcGetCharacterInfo(rec.name, &rec);
            if (a[1] & 1)
                GcCharacterOnDeleted(rec.name);
        }
        break;
    case 2:
        if (GcGetCharacterByIndex(a[0], &rec))
            GcCharacterOnRenamed(rec.name, kNames[a[1] % 5]);
        break;
    case 3: {
        // The create request's own appearance: its size is the caller's.
        const uint8_t id[GC_WORLD_ID_BYTES] = { a[0], a[1] };
        uint8_t appearance[GC_WORLD_APPEARANCE_BYTES];
        memset(appearance, a[1], sizeof(appearance));
        // The remainder by the size plus one allows every length from none to the full field. The
        // first byte picks both name and id, so 1 and 6 both give "Tamsa" under different ids,
        // which puts duplicate names within reach.
        GcCharacterOnCreated(kNames[a[0] % 5], id, a[1] % (GC_WORLD_APPEARANCE_BYTES + 1), appearance);
        break;
    }
    case 4: {
        GcMailRecord624 mail;
        const uint8_t id[GC_WORLD_ID_BYTES] = { a[0], a[1] };
        if (GcGetMail(id, &mail)) {
            AssertTerminated(mail.name1);
            AssertTerminated(mail.text);
        }
        break;
    }
    case 5: {
        uint8_t blob[GC_AUTH_DATA_MAX_BYTES];
        // The two bytes form a little-endian length, so 0x34, 0x12 give 4660 before the remainder
        // brings it into 0 to the full room, both ends included. Only that many bytes of the blob
        // are filled.
        const uint32_t bytes = (a[0] | a[1] << 8) % (GC_AUTH_DATA_MAX_BYTES + 1);
        memset(blob, a[0], bytes);
        GcAuthDataUpload(&r->data, r->link, 9, bytes, blob);
        break;
    }
    case 6:
        if (a[0] & 1)
            GcFreeCharacterList();
        else
            GcMailFree();
        break;
    default:
        NewRequests(r);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    // The initialiser of a function's static runs once in the process, so later inputs reuse the
    // registered catalogue and sink.
    static bool once = [] {
        MsgCatalogRegister(MSG_MODULE_AUTH);
        MsgCatalogSetSink(MSG_MODULE_AUTH, Sink);
        return true;
    }();
    (void)once;
    // The parentheses zero the plain fields, so an input starts with no session seen and an empty
    // cache.
    Run* r = new Run();
    s_run = r;
    r->sendChannel = MsgChannelAcquire(kAuthProtocol, nullptr, nullptr);
    GcAuthSetHost(&s_host);
    const uint8_t machine[GC_AUTH_MACHINE_ID_BYTES] = { 0x4D };
    r->link = GcAuthLinkCreate(r, machine);
    NewRequests(r);

    FuzzMsgRecordsOn<2>(kAuthProtocol, r, data, size, [r](unsigned op, const uint8_t* args) { Command(r, op, args); },
                        [](uint8_t) {});

    for (unsigned i = 0; i < GcCharacterCount(); ++i) {
        GcCharacterRecord132 rec;
        GcGetCharacterByIndex(i, &rec);
        AssertTerminated(rec.name);
        ASSERT_TEXT(rec.appearanceBytes <= GC_WORLD_APPEARANCE_BYTES, "appearance within its field");
    }
    AssertTerminated(r->friendRec.name2);
    AssertTerminated(r->renameRec.name);
    AssertTerminated(r->info.text20);
    ASSERT_TEXT(r->quote.count <= GC_STORE_QUOTE_LIST, "quote lists within their room");
    // The link is destroyed while the host and s_run are still set, so a callback made during the
    // teardown would find both. The Run is deleted last because the link holds its address as the
    // connection.
    GcAuthLinkDestroy(r->link);
    GcFreeCharacterList();
    GcMailFree();
    GcAuthSetHost(nullptr);
    MsgChannelRelease(r->sendChannel);
    s_run = nullptr;
    delete r;
    return 0;
}
