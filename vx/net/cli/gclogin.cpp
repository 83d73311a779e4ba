// The login road: the portal's login, its game account and token, then the
// login transaction on the login server; and logout.
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcaccountlocal.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "net/login/gccharlist.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcauthrecv.h"
#include "vx/net/cli/gcconnlocal.h"
#include "vx/net/cli/gcportal.h"
#include "vx/net/cli/gctrans.h"

namespace {

// Runs the portal login as a chain of notifications, followed by one transaction on the login
// server. GcLogin stores the names in the s_ variables and calls the portal; PortalNotify takes
// each answer and makes the next request: the game accounts, a token for the single account, then
// a GcLoginTrans. The On... handlers match server messages to that transaction by id and fill its
// result, and OnFinal ends it with the server's error. Failures on the portal side are posted by
// PostLoginFailure and later ones by Complete, both under GC_CODE_LOGIN.
constexpr uint32_t GC_KIND_LOGIN        = 1;
constexpr uint32_t GC_KIND_CONTENT_LIST = 11;
constexpr uint32_t GC_KIND_CHAR_SELECT  = 17;
// Differs from the logout mask in bit 29 alone: 0xFFFFFFFF - 0x20000000 = 0xDFFFFFFF.
constexpr uint32_t GC_CANCEL_FOR_LOGIN  = 0xDFFFFFFF;  // every request; a game server stays
constexpr uint32_t GC_CANCEL_FOR_LOGOUT = 0xFFFFFFFF;
constexpr uint32_t GC_CODE_CONTENT_LIST = 25;

wchar_t s_loginAccount[GC_ACCOUNT_NAME_CHARS];
wchar_t s_gameAccount[GC_ACCOUNT_NAME_CHARS];
wchar_t s_loginCharacter[GC_CHARACTER_NAME_CHARS];
// True when GcLogin was given no character name; s_loginCharacter then holds what
// GcGetCharacterName returned. GcLoginTrans copies both when it is built.
bool    s_noCharacter;

// Sent as raw bytes, so the layout is the message format: 8 bytes of id and trans, two 16-byte
// fields and 20 two-byte characters make the 80 asserted below.
struct MsgLogin {  // send 56
    uint32_t id, trans;
    uint8_t  userId[GC_ID_BYTES];
    uint8_t  token[GC_ID_BYTES];
    wchar_t  characterName[GC_CHARACTER_NAME_CHARS];
};
static_assert(sizeof(MsgLogin) == 80, "message 56");

struct MsgCharacter { uint32_t id, trans; uint8_t charId[16]; uint32_t value; wchar_t name[20]; uint32_t bytes; uint8_t appearance[64]; };
struct MsgContent { uint32_t id, trans, value, bytes; uint8_t pairs[32]; };
// bytes tells how much of entries is filled, but the array keeps its full 200 bytes, so byteValue
// and renameCount stay at offsets 272 and 276.
struct MsgAccount {
    uint32_t id, trans, territory, value;
    uint8_t  wordA[8], wordB[8], accountId[16], characterId[16];
    uint32_t accountType, bytes;
    uint8_t  entries[200];
    uint32_t byteValue, renameCount;
};
struct MsgMode { uint32_t id, trans, mode; };
struct MsgData { uint32_t id, trans, bytes; uint8_t data[2048]; };
struct MsgFinal { uint32_t id, trans, a, b, error; };
struct MsgExtra { uint32_t id, trans; uint8_t data[12]; };
static_assert(sizeof(MsgCharacter) == 136 && sizeof(MsgContent) == 48 && sizeof(MsgAccount) == 280 &&
              sizeof(MsgData) == 2060 && sizeof(MsgFinal) == 20 && sizeof(MsgExtra) == 20,
              "the catalogue's receive structs");

// Views the message in place, with no copy and no check of size or type. T must therefore be the
// struct of the message number the handler is registered for, and the reference is good only as
// long as msg.
template <class T> const T& As(const void* msg) {
    return *static_cast<const T*>(msg);
}

void PostLoginFailure(uint32_t result, const GcPortalRecord* record, bool withAccount) {
    static GcLoginResult s_post;
    // The record is static, so it is cleared on each call; otherwise an account name or portal
    // codes from an earlier failure would be posted again.
    MemZero(&s_post, sizeof(s_post));
    s_post.result = result;
    if (withAccount)
        StrCopy(s_post.accountName, s_loginAccount, GC_ACCOUNT_NAME_CHARS);
    if (record) {
        // Slot 0 takes the error and slots 1 to 3 the three details; without a record all four
        // stay 0.
        s_post.portalCodes[0] = record->error;
        for (unsigned i = 0; i < 3; ++i)
            s_post.portalCodes[i + 1] = record->detail[i];
    }
    GcPost(GC_CODE_LOGIN, &s_post, sizeof(s_post));
}

// The login on the auth connection. It copies the token and character name when built, so a later
// change of s_loginCharacter does not touch it, while the account name is read only in Send.
class GcLoginTrans : public GcTransaction {
public:
    GcLoginTrans(const uint8_t* userId, const uint32_t token[4])
        : GcTransaction(GC_TRANS_AUTH | GC_KIND_LOGIN, GC_PROTOCOL_AUTH) {
        // The portal gives a null id when no library is loaded; m_userId then keeps its zero
        // initialiser.
        if (userId)
            MemCopy(m_userId, userId, GC_ID_BYTES);
        MemCopy(m_token, token, GC_ID_BYTES);
        m_noCharacter = s_noCharacter;
        StrCopy(m_result.characterName, s_loginCharacter, GC_CHARACTER_NAME_CHARS);
    }
    // The token stays in the object after Send, so it is wiped here, when the transaction goes
    // away.
    ~GcLoginTrans() override { MemWipe(m_token, sizeof(m_token)); }

    int Prepare() override {
        NetAddress last;
        GcLastServerGet(&last);
        uint32_t serial;
        // Read before GcConnect, so it tells of the session that existed before the connect. That
        // session is forgotten only when it existed and GcConnect returned nonzero.
        bool hadSession = GcAuthConnCheck(&serial) == 0;
        if (GcConnect(0, &last) && hadSession)
            GcAuthForgetSession();
        return 1;
    }
    void Send() override {
        StrCopy(m_result.accountName, s_loginAccount, GC_ACCOUNT_NAME_CHARS);
        MsgLogin msg = {};
        msg.id    = 56;
        msg.trans = m_id;
        MemCopy(msg.userId, m_userId, GC_ID_BYTES);
        MemCopy(msg.token, m_token, GC_ID_BYTES);
        StrCopy(msg.characterName, m_result.characterName, GC_CHARACTER_NAME_CHARS);
        GcAuthSend(sizeof(msg), &msg);
        // The message on the stack holds a copy of the token, so it is wiped as soon as it has
        // been handed to GcAuthSend.
        MemWipe(&msg, sizeof(msg));
        GcAccountReset();
        // Set only here, so a transaction that has not sent its message does not carry the flag.
        m_type |= GC_TRANS_SESSION_EVENT;
    }
    void OnAddress(uint32_t value, const NetAddress* address) override {
        m_result.serverAddress = *address;
        // OnAccount writes territory too, so the later of the two arrivals decides the value
        // posted.
        m_result.territory     = value;
    }
    void Complete() override {
        // Runs for success and failure alike and posts m_result in both cases. Only a cancelled
        // login closes the auth connection; a login refused by the server leaves it as it is.
        if (m_error == GC_RESULT_CANCELLED)
            GcConnCloseKind(GC_PROTOCOL_AUTH);
        if (!m_error) {
            // The account state is set first, because the name is then read back through
            // GcGetCharacterName into the result that is posted.
            GcAccountSetFromLogin(&m_result, m_entries, m_entryBytes);
            GcGetCharacterName(m_result.characterName, GC_CHARACTER_NAME_CHARS);
            if (m_noCharacter && GcAuthConnCheck(nullptr) == 0)
                GcSetFriendStatus(1);
        }
        m_result.result = m_error;
        GcPost(GC_CODE_LOGIN, &m_result, sizeof(m_result));
    }

    GcLoginResult m_result = {};
    uint8_t       m_entries[200] = {};
    uint32_t      m_entryBytes   = 0;

private:
    uint8_t m_userId[GC_ID_BYTES] = {};
    uint8_t m_token[GC_ID_BYTES]  = {};
    bool    m_noCharacter;
};

// Returns null when no login waits under this id. The cast relies on GC_KIND_LOGIN being used by
// GcLoginTrans alone.
GcLoginTrans* WaitingLogin(uint32_t id) {
    return static_cast<GcLoginTrans*>(GcTransactionFindWaiting(id, GC_KIND_LOGIN));
}

class GcContentListTrans : public GcTransaction {
public:
    GcContentListTrans() : GcTransaction(GC_TRANS_AUTH | GC_KIND_CONTENT_LIST, GC_PROTOCOL_AUTH) {}
    void Send() override {
        uint32_t msg[2] = { 21, m_id };
        GcAuthSend(sizeof(msg), msg);
    }
    void Complete() override {
        m_post.result = m_error;
        GcPost(GC_CODE_CONTENT_LIST, &m_post, sizeof(m_post));
    }
    // Zeroed at the start, so a request that fails before OnContent runs posts its error with a
    // count of 0.
    struct {
        uint32_t result, value, count;
        uint32_t pairs[8][2];
    } m_post = {};
};

int OnCharacter(GcAuthConn*, const void* msg) {
    const MsgCharacter& m = As<MsgCharacter>(msg);
    // A character record counts only while its login still waits; one that comes after a cancel is
    // dropped.
    if (!WaitingLogin(m.trans))
        return 1;
    GcWorldMsgRecvCharacter record = {};
    MemCopy(record.characterId, m.charId, GC_WORLD_ID_BYTES);
    record.value = m.value;
    StrCopy(record.name, m.name, GC_WORLD_NAME_CHARS);  // terminated within its field
    record.appearanceBytes = m.bytes;                   // bounded by the list
    MemCopy(record.appearance, m.appearance, sizeof(record.appearance));
    GcCharacterOnLogin(&record);
    return 1;
}

int OnContent(GcAuthConn*, const void* msg) {
    const MsgContent& m = As<MsgContent>(msg);
    auto* t = static_cast<GcContentListTrans*>(GcTransactionFindWaiting(m.trans, GC_KIND_CONTENT_LIST));
    if (!t)
        return 1;
    t->m_post.value = m.value;
    // The byte count is capped at the 32 bytes of the array, so at most 8 pairs result, which is
    // the size of m_post.pairs. A count of 10 gives 10 / 4 = 2 pairs and the last 2 bytes are
    // ignored.
    uint32_t count = (m.bytes <= sizeof(m.pairs) ? m.bytes : sizeof(m.pairs)) / 4;
    t->m_post.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Each value is two bytes, low byte first: 0x34, 0x12 becomes 0x1234.
        t->m_post.pairs[i][0] = m.pairs[4 * i] | m.pairs[4 * i + 1] << 8;
        t->m_post.pairs[i][1] = m.pairs[4 * i + 2] | m.pairs[4 * i + 3] << 8;
    }
    GcTransactionDone(m.trans, 0);
    return 1;
}

// Serves two requests: a waiting login takes the whole record, a waiting character selection only
// the character id. The connection is marked as logged in whether or not either is found.
int OnAccount(GcAuthConn* conn, const void* msg) {
    const MsgAccount& m = As<MsgAccount>(msg);
    if (GcLoginTrans* t = WaitingLogin(m.trans)) {
        GcLoginResult& r = t->m_result;
        r.territory    = m.territory;
        r.accountValue = m.value;
        MemCopy(r.words[0], m.wordA, 8);
        MemCopy(r.words[1], m.wordB, 8);
        MemCopy(r.accountId, m.accountId, GC_ID_BYTES);
        MemCopy(r.characterId, m.characterId, GC_ID_BYTES);
        r.accountType = m.accountType;
        r.accountByte = m.byteValue;
        r.renameCount = m.renameCount;
        // A length over 200 counts as no entries at all instead of being cut; any other is rounded
        // down to whole 4-byte words, so 10 becomes 8.
        t->m_entryBytes = m.bytes <= sizeof(m.entries) ? m.bytes & ~3u : 0;
        MemCopy(t->m_entries, m.entries, t->m_entryBytes);
    } else if (GcTransaction* select = GcTransactionFindWaiting(m.trans, GC_KIND_CHAR_SELECT)) {
        select->OnCharacterId(m.characterId);
    }
    GcAuthSetLoggedIn(conn);
    return 1;
}

int OnMode(GcAuthConn*, const void* msg) {
    const MsgMode& m = As<MsgMode>(msg);
    if (GcLoginTrans* t = WaitingLogin(m.trans)) {
        t->m_result.loginNameMode = m.mode;
        // Applied and posted at once, without waiting for the login to complete; the result
        // carries the mode as well.
        GcAccountSetLoginNameMode(m.mode);
        uint32_t mode = m.mode;
        GcPost(GC_CODE_LOGIN_NAME_MODE, &mode, sizeof(mode));
    }
    return 1;
}

int OnData(GcAuthConn*, const void* msg) {
    const MsgData& m = As<MsgData>(msg);
    if (WaitingLogin(m.trans))
        GcAccountSetAuthDataFromServer(m.bytes <= sizeof(m.data) ? m.bytes : sizeof(m.data), m.data);
    return 1;
}

int OnFinal(GcAuthConn*, const void* msg) {
    const MsgFinal& m = As<MsgFinal>(msg);
    if (GcLoginTrans* t = WaitingLogin(m.trans)) {
        // Stored before GcTransactionDone, so they are in the result when the transaction
        // completes. The call below is outside the test and so also ends waiting transactions of
        // other kinds with m.error.
        t->m_result.finalValues[0] = m.a;
        t->m_result.finalValues[1] = m.b;
    }
    GcTransactionDone(m.trans, m.error);
    return 1;
}

int OnExtra(GcAuthConn*, const void* msg) {
    const MsgExtra& m = As<MsgExtra>(msg);
    if (GcLoginTrans* t = WaitingLogin(m.trans)) {
        t->m_result.hasExtra = 1;
        MemCopy(t->m_result.extra, m.data, sizeof(m.data));
    }
    return 1;
}

// The code is the index into the table, so the order of the entries matters: 3 gives "de", and 11
// or more gives null.
const wchar_t* LanguageText(uint32_t code) {
    static const wchar_t* const s_texts[] = { L"en", L"ko", L"fr", L"de", L"it", L"es",
                                              L"zh-Hant", L"zh-Hans", L"ja", L"pl", L"ru" };
    return code < sizeof(s_texts) / sizeof(s_texts[0]) ? s_texts[code] : nullptr;
}

const char* NotifyName(uint32_t code) {
    static const char* const s_names[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT", nullptr, "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_PORTAL_ID", "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST", "PORTAL_NOTIFY_GRANT_AUTHZ", "PORTAL_NOTIFY_DENY_AUTHZ",
        "PORTAL_NOTIFY_WHITELIST_IP", "PORTAL_NOTIFY_PRESENCE_WHISPER", "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    // The table starts at code 5, so code 9 reads entry 4, PORTAL_NOTIFY_AUTH_PORTAL_ID. Code 6
    // has a null entry and falls through to the unknown text.
    if (code >= 5 && code <= 16 && s_names[code - 5])
        return s_names[code - 5];
    return "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// The portal calls this from inside its own entry points, and the cases call the portal again, so
// several steps may be nested within the one GcPortalLogin call.
void __cdecl PortalNotify(uint32_t code, uintptr_t, const GcPortalRecord* record) {
    static const GcPortalRecord s_empty = {};
    if (!record)
        record = &s_empty;
    switch (code) {
    case GC_PORTAL_NOTIFY_LOGIN:
        // Success leads on to the account list. Error 42 is posted as GC_RESULT_PORTAL_FAILED, yet
        // portalCodes[0] still carries the 42.
        if (!record->error)
            GcPortalListGameAccounts(ProgramGetTag());
        else
            PostLoginFailure(record->error == 42 ? (uint32_t)GC_RESULT_PORTAL_FAILED : record->error, record, false);
        return;
    case GC_PORTAL_NOTIFY_ACCOUNTS: {
        uint32_t count = record->val[1];
        if (!count) {
            LogMsg(LOG_WARNING, "No Vx1 account associated with this portal account");
            PostLoginFailure(record->error ? GC_RESULT_NO_ACCOUNT_ERROR : GC_RESULT_NO_GAME_ACCOUNT, record, true);
        } else if (count > 1) {
            LogMsg(LOG_WARNING, "Too many Vx1 accounts associated with this portal account (n=%u)", count);
            // Ends this attempt with a post; GcChooseGameAccount can then go on from here with one
            // of the names.
            PostLoginFailure(GC_RESULT_TOO_MANY_ACCOUNTS, record, false);
        } else {
            StrCopy(s_gameAccount, record->names && record->names[0] ? record->names[0] : L"",
                    GC_ACCOUNT_NAME_CHARS);
            GcPortalRequestGameToken(ProgramGetTag(), s_gameAccount);
        }
        return;
    }
    case GC_PORTAL_NOTIFY_TOKEN:
        if (record->error) {
            PostLoginFailure(record->error, record, false);
            LogMsg(LOG_NOTE, "Portal login failure");
        } else {
            // The pointer is not kept: the handlers find the transaction through its id.
            new GcLoginTrans(GcPortalGetUserId(), record->val);
        }
        GcProcessTransactions();
        return;
    case GC_PORTAL_NOTIFY_VALUE:
        if (!record->error) {
            uint32_t value = record->val[0];
            GcPost(GC_CODE_PORTAL_VALUE, &value, sizeof(value));
        } else {
            PostLoginFailure(record->error, record, false);
        }
        return;
    case GC_PORTAL_NOTIFY_INFO:
        return;
    }
    LogMsg(LOG_WARNING, "Unknown PortalNotify code = %s", NotifyName(code));
    PostLoginFailure(GC_RESULT_PORTAL_UNKNOWN, nullptr, false);
}

}  // namespace

// As does no checking, so each number must be paired with the handler that reads that message's
// struct.
void GcLoginRegisterHandlers() {
    GcAuthSetHandler(7, OnCharacter);
    GcAuthSetHandler(14, OnContent);
    GcAuthSetHandler(17, OnAccount);
    GcAuthSetHandler(20, OnMode);
    GcAuthSetHandler(22, OnData);
    GcAuthSetHandler(27, OnFinal);
    GcAuthSetHandler(34, OnExtra);
}

// Starts a login whose outcome arrives as a GC_CODE_LOGIN post. The password buffer belongs to the
// caller but is overwritten here.
void GcLogin(const wchar_t* accountName, wchar_t* password, const wchar_t* characterName) {
    // Earlier requests are cancelled and processed before the s_ names change, since an older
    // login reads s_loginAccount in Send.
    GcTransactionsCancelMask(GC_CANCEL_FOR_LOGIN);
    GcProcessTransactions();
    if (!GcPortalIsLoaded()) {
        if (password)
            MemWipe(password, StrLen(password) * sizeof(wchar_t));
        PostLoginFailure(GC_RESULT_NO_PORTAL, nullptr, false);
        return;
    }
    s_noCharacter = !characterName;
    if (characterName)
        StrCopy(s_loginCharacter, characterName, GC_CHARACTER_NAME_CHARS);
    else
        GcGetCharacterName(s_loginCharacter, GC_CHARACTER_NAME_CHARS);
    if (accountName && password) {
        // The names must be in place before the portal is called, because its notifications can
        // run before GcPortalLogin returns.
        StrCopy(s_loginAccount, accountName, GC_ACCOUNT_NAME_CHARS);
        GcPortalRegisterNotify(PortalNotify);
        ErrSecretEnter();  // the password in the portal's hands
        GcPortalLogin(s_loginAccount, password, LanguageText(GcAuthGetLanguage()));
        MemWipe(password, StrLen(password) * sizeof(wchar_t));
        ErrSecretLeave();
    } else {
        GcPortalRegisterNotify(PortalNotify);
        // Without a name and password the portal login and account list are skipped, and a token
        // is asked for the account in s_gameAccount, left by an earlier login or
        // GcChooseGameAccount.
        GcPortalRequestGameToken(ProgramGetTag(), s_gameAccount);
    }
}

void GcChooseGameAccount(const wchar_t* name) {
    StrCopy(s_gameAccount, name ? name : L"", GC_ACCOUNT_NAME_CHARS);
    GcPortalRequestGameToken(ProgramGetTag(), s_gameAccount);
}

bool GcGetGameAccountList(GcPortalAccountList* list) {
    ASSERT(list);
    return list && GcPortalGetGameAccountList(list);
}

void GcLoginSecondary(const void* data, uint32_t value) { GcPortalLoginSecondaryAuth(data, value); }

// Waiting requests are ended first; then the server is told, the local account state dropped and
// the resulting session state posted.
void GcLogout() {
    GcTransactionsCancelMask(GC_CANCEL_FOR_LOGOUT);
    GcProcessTransactions();
    GcAuthLogout(0);
    GcAccountLogout();
    GcPostSessionState();
}

void GcAuthLogout(uint32_t reason) {
    uint32_t msg[2] = { 13, reason };
    // The logged-in mark is cleared only when GcAuthSend reports success.
    if (GcAuthSend(sizeof(msg), msg))
        GcAuthClearLoggedIn();
}

// Returns 1 at once; the list or the error comes later as a GC_CODE_CONTENT_LIST post.
int GcAccountContentList() {
    new GcContentListTrans();
    GcProcessTransactions();
    return 1;
}
