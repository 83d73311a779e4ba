// The world, character and friend requests as transactions over the messages
// of net/login/gcworldmsg.h.
#include "vx/net/cli/gcworld.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/login/gccharlist.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcaccountlocal.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcauthrecv.h"
#include "vx/net/cli/gctrans.h"

namespace {

// Type bits of the district, travel and game-connect transactions. The character and friend
// transactions carry the auth bit without the world bit, so a cancel mask that matches on the
// world bit passes over them.
constexpr uint32_t GC_WORLD_AUTH_WORLD = GC_WORLD_TYPE_AUTH | GC_WORLD_TYPE_WORLD;
// Sentinel a caller may pass as a territory; the GcTravelTrans constructor replaces it with the
// current one.
constexpr int32_t  GC_TERRITORY_CURRENT = -3;

// Unchecked view of a raw message as its type: it relies on the handler being registered under the
// message number that matches T. The reference aliases the caller's buffer, so nothing may keep it
// after the handler returns.
template <class T> const T& As(const void* msg) {
    return *static_cast<const T*>(msg);
}

// N is deduced from the destination array, so the bound given to StrCopy matches the field. A null
// text is stored as an empty string.
template <unsigned N> void CopyText(wchar_t (&field)[N], const wchar_t* text) {
    StrCopy(field, text ? text : L"", N);
}

// Called once the new transaction is fully constructed, because the engine calls its virtual
// methods; processing from the base constructor, which does the queuing, would reach an unfinished
// object. The engine may finish the transaction during this call, so callers do not touch their
// pointer afterwards. The 1 means the request was queued, not that it succeeded.
int Start() {
    GcProcessTransactions();
    return 1;
}

// --- Districts, travel and the game connection -------------------------------------

class GcDistrictsTrans : public GcTransaction {
public:
    GcDistrictsTrans(uint32_t a, uint32_t b, uint32_t c)
        : GcTransaction(GC_WORLD_AUTH_WORLD | GC_WORLD_KIND_DISTRICTS, GC_PROTOCOL_AUTH) {
        // Built with transaction id 0; Send stores m_id just before the message goes out.
        GcDistrictsBuild(0, a, b, c, &m_msg, &m_record);
    }
    void Send() override {
        m_msg.transId = m_id;
        GcAuthSend(sizeof(m_msg), &m_msg);
    }
    void Complete() override {
        // Completion covers failure and cancelling too, so a receiver has to look at result first:
        // a cancelled request arrives with result 1 and whatever the record held by then.
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_DISTRICTS, &m_record, sizeof(m_record));
    }
    // Public so that OnDistricts can write the answer into it before the transaction is marked
    // done.
    GcDistrictCountsRecord m_record;

private:
    GcWorldMsgDistricts m_msg;
};

// Travel request whose record is filled from two sides while it waits: OnAddress through the
// engine, and OnTravel, which writes to the public m_record directly.
class GcTravelTrans : public GcTransaction {
public:
    explicit GcTravelTrans(const GcTravelArgs& args)
        : GcTransaction(GC_WORLD_AUTH_WORLD | GC_WORLD_KIND_TRAVEL, GC_PROTOCOL_AUTH), m_args(args) {
        // Must precede the record's initialisation; Send builds from the same m_args, so neither
        // the record nor the message is made from the sentinel -3.
        if (m_args.territory == GC_TERRITORY_CURRENT)
            m_args.territory = GcGetTerritory();
        uint8_t characterId[GC_WORLD_ID_BYTES];
        // Takes the character that is current at construction, which is why GcTravel changes the
        // character before it creates this object.
        GcAccountGetIds(nullptr, characterId);
        GcTravelRecordInit(&m_args, characterId, &m_record);
    }
    void Send() override {
        GcWorldMsgTravelAny msg;
        // The message has more than one form, so the byte count comes from the builder and not
        // from sizeof(msg).
        uint32_t bytes = GcTravelBuild(m_id, &m_args, &msg);
        GcAuthSend(bytes, &msg);
    }
    void OnAddress(uint32_t value, const NetAddress* address) override {
        GcTravelOnAddress(&m_record, value, address);
    }
    void Complete() override {
        // A failed or cancelled travel leaves the current territory as it was.
        if (!m_error)
            GcSetTerritory(m_record.territory);
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_TRAVEL, &m_record, sizeof(m_record));
        // Set whatever the result, and after the post, so it counts on the engine reading m_type
        // once Complete has returned.
        m_type |= GC_TRANS_SESSION_EVENT;
    }
    GcTravelRecord m_record;

private:
    GcTravelArgs m_args;
};

// Opens the game-server connection. Unlike the other transactions here it does its work in Prepare
// and sends nothing through the login connection.
class GcGameConnectTrans : public GcTransaction {
public:
    // Dereferences address to copy it into the record, so it must not be null; GcGameConnect
    // substitutes a zeroed one. The initialiser is positional and follows the record's field
    // order.
    GcGameConnectTrans(uint32_t a, uint32_t b, const NetAddress* address, uint32_t c, uint32_t d, uint32_t e)
        : GcTransaction(GC_WORLD_AUTH_WORLD | GC_WORLD_KIND_GAME_CONNECT, GC_PROTOCOL_GAME) {
        m_record = { 0, a, b, *address, c, d, e };
    }
    // Waits while the game connection of an earlier request lives.
    int Prepare() override {
        // Returns before anything has been changed, so the engine can call Prepare again later
        // without side effects from the refused attempt.
        if (GcGameIsBusy())
            return 0;
        GcPingClear();
        uint8_t accountId[GC_WORLD_ID_BYTES], characterId[GC_WORLD_ID_BYTES];
        // Read here and not in the constructor, so the greeting carries the identifiers current
        // when the connection starts, however long the request waited.
        GcAccountGetIds(accountId, characterId);
        uint8_t greeting[GC_GAME_GREETING_SIZE];
        GcGameBuildGreeting(m_record.a, m_record.b, m_record.c, accountId, characterId, m_record.d, m_record.e,
                            greeting);
        // m_id goes along so that the end of the handshake can be matched to this transaction.
        GcGameStart(m_id, &m_record.address, sizeof(greeting), greeting);
        return 1;
    }
    // The greeting is the request; the handshake's end answers it.
    void Send() override {}
    void Complete() override {
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_GAME_CONNECT, &m_record, sizeof(m_record));
    }

private:
    GcGameConnectRecord m_record;
};

// --- Characters ---------------------------------------------------------------------

class GcDeleteTrans : public GcTransaction {
public:
    explicit GcDeleteTrans(const wchar_t* name) : GcTransaction(GC_WORLD_TYPE_AUTH | GC_WORLD_KIND_DELETE, GC_PROTOCOL_AUTH) {
        // Zeroing first leaves no stray bytes behind the name in the record that is posted later.
        MemZero(&m_record, sizeof(m_record));
        CopyText(m_record.name, name);
    }
    void Send() override {
        GcWorldMsgName msg;
        GcCharBuildName(GC_WORLD_SEND_DELETE, m_id, m_record.name, &msg);
        GcAuthSend(sizeof(msg), &msg);
        wchar_t current[GC_WORLD_NAME_CHARS];
        GcGetCharacterName(current, GC_WORLD_NAME_CHARS);
        // Equal names mean the character being deleted is the current one. It is dropped at send
        // time, before the server has answered, and Complete does not restore it on failure. The
        // session event is requested just in this case, since deleting another character leaves
        // the session state alone.
        if (!StrCmp(current, m_record.name)) {
            GcAccountSetCharacter(nullptr, nullptr);
            m_type |= GC_TRANS_SESSION_EVENT;
        }
    }
    void Complete() override {
        if (!m_error)
            GcCharacterOnDeleted(m_record.name);
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_DELETE, &m_record, sizeof(m_record));
    }

private:
    GcCharNameRecord m_record;
};

class GcSelectTrans : public GcTransaction {
public:
    explicit GcSelectTrans(const wchar_t* name) : GcTransaction(GC_WORLD_TYPE_AUTH | GC_WORLD_KIND_SELECT, GC_PROTOCOL_AUTH) {
        MemZero(&m_record, sizeof(m_record));
        CopyText(m_record.name, name);
    }
    void Send() override {
        GcWorldMsgName msg;
        GcCharBuildName(GC_WORLD_SEND_SELECT, m_id, m_record.name, &msg);
        GcAuthSend(sizeof(msg), &msg);
        // Clears the current character as soon as the request is out; Complete sets the new one on
        // success, so after a failure none is current. The session event therefore follows either
        // outcome.
        GcAccountSetCharacter(nullptr, nullptr);
        m_type |= GC_TRANS_SESSION_EVENT;
    }
    // Arrives separately from the address while the request waits; until then the identifier is
    // the zeros from the constructor.
    void OnCharacterId(const uint8_t id[16]) override {
        MemCopy(m_record.characterId, id, GC_WORLD_ID_BYTES);
    }
    void OnAddress(uint32_t value, const NetAddress* address) override {
        m_record.address = *address;
        m_record.value = value;
    }
    // The selected character becomes the current one, its name included, so
    // the session state that follows reads as logged in with a character.
    void Complete() override {
        // Must come before the post, so that whoever handles the code already finds the new
        // character in place.
        if (!m_error)
            GcAccountSetCharacter(m_record.name, m_record.characterId);
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_SELECT, &m_record, sizeof(m_record));
    }

private:
    GcSelectRecord m_record;
};

// Keeps the outgoing message as its store: the name and appearance are read back from m_msg at
// completion, so the caller's buffers are not needed after construction.
class GcCreateTrans : public GcTransaction {
public:
    GcCreateTrans(const wchar_t* name, const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t appearanceBytes,
                  const void* appearance)
        : GcTransaction(GC_WORLD_TYPE_AUTH | GC_WORLD_KIND_CREATE, GC_PROTOCOL_AUTH) {
        GcCharBuildCreate(0, name, appearanceBytes, appearance, &m_msg);
        // The identifier is not passed to the message builder; it is kept for the local character
        // list, where a missing one is recorded as zeros.
        if (characterId)
            MemCopy(m_characterId, characterId, GC_WORLD_ID_BYTES);
        else
            MemZero(m_characterId, GC_WORLD_ID_BYTES);
    }
    void Send() override {
        m_msg.transId = m_id;
        GcAuthSend(sizeof(m_msg), &m_msg);
    }
    void Complete() override {
        if (!m_error)
            GcCharacterOnCreated(m_msg.name, m_characterId, m_msg.appearanceBytes, m_msg.appearance);
        GcCreateRecord record;
        MemZero(&record, sizeof(record));
        record.result = m_error;
        record.appearanceBytes = m_msg.appearanceBytes;
        CopyText(record.name, m_msg.name);
        // Copies the whole fixed-size field, not just appearanceBytes of it; the count in the
        // record tells the receiver how much is meaningful.
        MemCopy(record.appearance, m_msg.appearance, sizeof(record.appearance));
        GcPost(GC_WORLD_CODE_CREATE, &record, sizeof(record));
    }

private:
    GcWorldMsgCreate m_msg;
    uint8_t          m_characterId[GC_WORLD_ID_BYTES];
};

class GcRenameTrans : public GcTransaction {
public:
    // paid selects both the message number in Send and the code in Complete, so the two stay in
    // step.
    GcRenameTrans(const wchar_t* oldName, const wchar_t* newName, bool paid)
        : GcTransaction(GC_WORLD_TYPE_AUTH | GC_WORLD_KIND_RENAME, GC_PROTOCOL_AUTH), m_paid(paid) {
        MemZero(&m_record, sizeof(m_record));
        CopyText(m_record.oldName, oldName);
        CopyText(m_record.newName, newName);
    }
    void Send() override {
        GcWorldMsgRename msg;
        GcCharBuildRename(m_paid ? GC_WORLD_SEND_RENAME_PAID : GC_WORLD_SEND_RENAME, m_id, m_record.oldName,
                          m_record.newName, &msg);
        GcAuthSend(sizeof(msg), &msg);
    }
    void Complete() override {
        // Both names come from the record, so the list is updated with the same, possibly cut,
        // text that was sent.
        if (!m_error)
            GcCharacterOnRenamed(m_record.oldName, m_record.newName);
        m_record.result = m_error;
        GcPost(m_paid ? GC_WORLD_CODE_RENAME_PAID : GC_WORLD_CODE_RENAME, &m_record, sizeof(m_record));
    }

private:
    bool           m_paid;
    GcRenameRecord m_record;
};

// --- Friends ------------------------------------------------------------------------

class GcFriendTrans : public GcTransaction {
public:
    // Fills in nothing but the type: the request functions build the message and record through
    // the public members, and must do so before Start.
    GcFriendTrans() : GcTransaction(GC_WORLD_TYPE_AUTH | GC_WORLD_KIND_FRIEND, GC_PROTOCOL_AUTH) {}
    void Send() override {
        // Just one of the two messages has been built, and m_byId says which; the flag has to be
        // right before the engine reaches Send.
        if (m_byId) {
            m_msgById.transId = m_id;
            GcAuthSend(sizeof(m_msgById), &m_msgById);
        } else {
            m_msg.transId = m_id;
            GcAuthSend(sizeof(m_msg), &m_msg);
        }
    }
    void OnText(const wchar_t* text) override { GcFriendOnText(&m_record, text); }
    void Complete() override {
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_FRIEND, &m_record, sizeof(m_record));
    }

    bool                 m_byId = false;
    GcWorldMsgFriend     m_msg;
    GcWorldMsgFriendById m_msgById;
    GcFriendRecord       m_record;
};

class GcFriendRenameTrans : public GcTransaction {
public:
    // Builds the message and record together, again with id 0 until Send.
    GcFriendRenameTrans(const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name)
        : GcTransaction(GC_WORLD_TYPE_AUTH | GC_WORLD_KIND_FRIEND_RENAME, GC_PROTOCOL_AUTH) {
        GcFriendBuildRename(0, friendId, name, &m_msg, &m_record);
    }
    void Send() override {
        m_msg.transId = m_id;
        GcAuthSend(sizeof(m_msg), &m_msg);
    }
    void OnText(const wchar_t* text) override { GcFriendRenameOnText(&m_record, text); }
    void Complete() override {
        m_record.result = m_error;
        GcPost(GC_WORLD_CODE_FRIEND_RENAME, &m_record, sizeof(m_record));
    }

private:
    GcWorldMsgFriendRename m_msg;
    GcFriendRenameRecord   m_record;
};

// --- Answers ------------------------------------------------------------------------

int OnTravel(GcAuthConn*, const void* msg) {
    const GcWorldMsgRecvTravel& m = As<GcWorldMsgRecvTravel>(msg);
    // The lookup by kind is what makes the cast below valid. An answer whose transaction is no
    // longer waiting, for example after a cancel, finds null and is dropped.
    if (GcTransaction* t = GcTransactionFindWaiting(m.transId, GC_WORLD_KIND_TRAVEL)) {
        // The record has to be filled before GcTransactionDone, since completion posts its
        // contents.
        GcTravelOnAnswer(&static_cast<GcTravelTrans*>(t)->m_record, &m);
        GcTransactionDone(m.transId, 0);
    }
    return 1;
}

int OnDistricts(GcAuthConn*, const void* msg) {
    const GcWorldMsgRecvDistricts& m = As<GcWorldMsgRecvDistricts>(msg);
    // Same order as in OnTravel: match id and kind, fill the record, then mark it done.
    if (GcTransaction* t = GcTransactionFindWaiting(m.transId, GC_WORLD_KIND_DISTRICTS)) {
        GcDistrictsOnAnswer(&static_cast<GcDistrictsTrans*>(t)->m_record, &m);
        GcTransactionDone(m.transId, 0);
    }
    return 1;
}

}  // namespace

// The character and friend requests have no handler here; what they receive reaches them through
// the virtual callbacks of GcTransaction.
void GcWorldRegisterHandlers() {
    GcAuthSetHandler(GC_WORLD_RECV_TRAVEL, OnTravel);
    GcAuthSetHandler(GC_WORLD_RECV_DISTRICTS, OnDistricts);
}

int GcDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
    // The pointer is not kept: the base constructor links the object into the engine's list, which
    // owns it from then on.
    new GcDistrictsTrans(a, b, c);
    return Start();
}

int GcTravel(int32_t gameType, uint32_t b, uint32_t c, int32_t territory, const wchar_t* name,
             const uint8_t characterId[GC_WORLD_ID_BYTES], const uint8_t extra[GC_WORLD_ID_BYTES], uint32_t d) {
    // Comes before the new transaction is created, which the mask would otherwise cancel as well.
    // It just marks the older ones; they complete when Start processes the list.
    GcTransactionsCancelMask(GC_WORLD_CANCEL_TRAVEL);
    // Name and identifier are set as a pair, so whichever is missing is filled from the current
    // character. With a name and a null characterId, the new name is stored with the present
    // identifier.
    if (name || characterId) {
        uint8_t id[GC_WORLD_ID_BYTES];
        wchar_t current[GC_WORLD_NAME_CHARS];
        GcAccountGetIds(nullptr, id);
        GcGetCharacterName(current, GC_WORLD_NAME_CHARS);
        GcAccountSetCharacter(name ? name : current, characterId ? characterId : id);
    }
    GcTravelArgs args;
    MemZero(&args, sizeof(args));
    args.gameType = gameType;
    args.b = b;
    args.c = c;
    args.territory = territory;
    args.d = d;
    // Without extra the field keeps the zeros from MemZero.
    if (extra)
        MemCopy(args.extra, extra, sizeof(args.extra));
    new GcTravelTrans(args);
    return Start();
}

int GcTravelDefault() {
    GcTransactionsCancelMask(GC_WORLD_CANCEL_TRAVEL);
    GcTravelArgs args;
    GcTravelDefaultArgs(GcGetTerritory(), &args);
    new GcTravelTrans(args);
    return Start();
}

int GcGameConnect(uint32_t a, uint32_t b, const NetAddress* address, uint32_t c, uint32_t d, uint32_t e) {
    ASSERT(address);
    // Marks the older requests and leaves the game server; the new transaction then stays in
    // Prepare until that connection is no longer busy.
    GcTransactionsCancelMask(GC_WORLD_CANCEL_GAME_CONNECT);
    // Gives the constructor something to dereference if address is null and execution continues
    // past the assertion.
    NetAddress none = {};
    new GcGameConnectTrans(a, b, address ? address : &none, c, d, e);
    return Start();
}

int GcDeleteCharacter(const wchar_t* name) {
    new GcDeleteTrans(name);
    return Start();
}

int GcSelectCharacter(const wchar_t* name) {
    new GcSelectTrans(name);
    return Start();
}

int GcCreateCharacter(const wchar_t* name, const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t appearanceBytes,
                      const void* appearance) {
    new GcCreateTrans(name, characterId, appearanceBytes, appearance);
    return Start();
}

int GcRenameCharacter(const wchar_t* oldName, const wchar_t* newName) {
    new GcRenameTrans(oldName, newName, false);
    return Start();
}

int GcRenameCharacterPaid(const wchar_t* oldName, const wchar_t* newName) {
    new GcRenameTrans(oldName, newName, true);
    return Start();
}

int GcFriendRequest(const wchar_t* characterName, const wchar_t* friendName, uint32_t value) {
    GcFriendTrans* t = new GcFriendTrans();
    // Filled before Start, which may send the message at once.
    GcFriendBuild(0, value, characterName, friendName, &t->m_msg, &t->m_record);
    return Start();
}

int GcFriendRequestById(const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name, uint32_t value) {
    GcFriendTrans* t = new GcFriendTrans();
    // Makes Send choose m_msgById, the message built on the next line.
    t->m_byId = true;
    GcFriendBuildById(0, value, friendId, name, &t->m_msgById, &t->m_record);
    return Start();
}

int GcFriendRename(const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name) {
    new GcFriendRenameTrans(friendId, name);
    return Start();
}
