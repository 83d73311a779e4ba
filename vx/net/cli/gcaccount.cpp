// The account data kept after login, the account requests that are not the
// login itself, and the server mail and character records.
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcaccountlocal.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/gamelib/gamelib.h"
#include "net/login/gccharlist.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gcauthrecv.h"
#include "vx/net/cli/gctrans.h"

namespace {

// Holds the signed-in account's data in s_account, s_entries and s_authData, and turns account
// requests into transactions. A request function creates a transaction that copies its input, Send
// builds the message from that copy, and Complete posts the outcome to the client context as an
// event code. The login code fills the shared data through the GcAccountSet functions, and the
// getters read it back. Logging out clears the parts tied to the character and the session, so an
// upload that finishes later has to check the blob's state before touching it.
struct GcAccount {
    wchar_t  accountName[GC_ACCOUNT_NAME_CHARS];
    wchar_t  characterName[GC_CHARACTER_NAME_CHARS];
    uint8_t  accountId[GC_ID_BYTES];
    uint8_t  characterId[GC_ID_BYTES];
    uint32_t accountType;
    int      territory;
    int      homeTerritory;
    uint32_t renameCount;
    uint8_t  words[2][2][8];  // [copy][word]
    uint32_t loginNameMode;
    uint32_t sessionStart;
    int      sessionState;
};

// Both territories and sessionState start at -1. For sessionState any value other than 0 means no
// session value has been stored yet, which GcGetSessionValue tests.
GcAccount                 s_account = { {}, {}, {}, {}, 0, -1, -1, 0, {}, 0, 0, -1 };
TArray<uint32_t>          s_entries;  // {u16 id, u16 count}, sorted by id
GcAuthData                s_authData = { {}, 0, -1 };

// Differs from the two states tested elsewhere: 0, where an identical blob needs no new upload,
// and -1, where no blob has been received. While it is set, even identical bytes are sent again.
constexpr int32_t GC_AUTH_DATA_SENDING = -2;  // an upload is on its way

// The character list reads the current character's name from here.
struct GcCurrentNameLink {
    // Runs during static initialisation, so the character list has its source for the name before
    // any login code runs and no start-up call is needed.
    GcCurrentNameLink() { GcCharacterSetCurrentNameProc(GcGetCharacterName); }
} s_currentNameLink;

// Replaces the whole table, reading four bytes per entry and ignoring a tail of one to three
// bytes: 10 bytes give two entries. The pair 0x00030007 is id 7 with count 3. GcAccountGetCount
// relies on the order made here.
void SetEntries(const uint8_t* entries, uint32_t bytes) {
    s_entries.SetCount(0);
    for (uint32_t at = 0; at + 4 <= bytes; at += 4) {
        uint32_t pair;
        MemCopy(&pair, entries + at, 4);
        unsigned insertAt = 0;
        // Sorted by the id in the low half.
        for (insertAt = 0; insertAt < s_entries.Count(); ++insertAt) {
            // Only a strictly greater id stops the scan, so a repeated id goes in after the
            // earlier one.
            if ((s_entries[insertAt] & 0xFFFF) > (pair & 0xFFFF))
                break;
        }
        // When no greater id was found, insertAt equals the count and the pair is appended. This
        // also covers the empty table.
        s_entries.Insert(insertAt, pair);
    }
}

// --- Account data upload --------------------------------------------------------

class GcAuthDataTrans : public GcTransaction {
public:
    // The caller must have checked bytes against GC_AUTH_DATA_MAX_BYTES, because m_data has a
    // fixed size; GcSetAuthData does so. The transaction keeps its own copy, so a later call may
    // change s_authData while this one waits.
    GcAuthDataTrans(uint32_t bytes, const void* data) : GcTransaction(GC_TRANS_AUTH | 7, GC_PROTOCOL_AUTH) {
        m_bytes = bytes;
        MemCopy(m_data, data, bytes);
        ++s_uploads;
    }
    ~GcAuthDataTrans() override { --s_uploads; }
    void Send() override {
        // Logged out meanwhile, or nothing to send: done without an answer.
        if (GcAuthDataUpload(&s_authData, GcAuthSessionLink(), m_id, m_bytes, m_data) != 2)
            m_state = GC_TRANS_STATE_DONE;
    }
    // The shared state is updated only by the last upload alive: with two queued, s_uploads is 2
    // when the first completes, and the blob stays marked as sending. A state of -1 means the
    // account data was reset meanwhile, and completing must not bring it back. The code is posted
    // in either case.
    void Complete() override {
        // An upload queued behind this one keeps the blob on its way.
        if (s_uploads == 1 && s_authData.state != -1)
            GcAuthDataComplete(&s_authData, (int32_t)m_error);
        uint32_t result = m_error;
        GcPost(GC_CODE_AUTH_DATA, &result, sizeof(result));
    }

private:
    // Counts the upload objects alive, raised in the constructor and lowered in the destructor, so
    // it includes the one that is completing.
    static unsigned s_uploads;
    uint32_t m_bytes;
    uint8_t  m_data[GC_AUTH_DATA_MAX_BYTES];
};
unsigned GcAuthDataTrans::s_uploads;

// --- Salted digest requests ---------------------------------------------------

class GcPasswordTrans : public GcTransaction {
public:
    // The digests are made here, so the passwords themselves are not stored in the transaction.
    // The name is lower-cased first because it is an input of the digest, and the same spelling
    // has to be used for both.
    GcPasswordTrans(const wchar_t* oldPassword, const wchar_t* newPassword)
        : GcTransaction(GC_TRANS_AUTH | 5, GC_PROTOCOL_AUTH) {
        StrLowerCopy(m_name, s_account.accountName, GC_ACCOUNT_NAME_CHARS);
        GmLoginDigest(m_name, oldPassword, m_old);
        GmLoginDigest(m_name, newPassword, m_new);
    }
    ~GcPasswordTrans() override {
        MemWipe(m_old, sizeof(m_old));
        MemWipe(m_new, sizeof(m_new));
    }
    void Send() override {
        GcAuthMsgPasswordChange msg;
        GcAuthBuildPasswordChange(m_id, GcAuthGetSessionValue(), m_old, m_new, &msg);
        GcAuthSend(sizeof(msg), &msg);
    }
    void Complete() override {
        struct {
            uint32_t result;
            wchar_t  name[GC_ACCOUNT_NAME_CHARS];
        } post = {};
        post.result = m_error;
        // The name comes from the transaction's copy, so the event names the account the request
        // was made for even if s_account has changed since.
        StrCopy(post.name, m_name, GC_ACCOUNT_NAME_CHARS);
        GcPost(GC_CODE_CHANGE_PASSWORD, &post, sizeof(post));
    }

private:
    wchar_t m_name[GC_ACCOUNT_NAME_CHARS];
    uint8_t m_old[GM_DIGEST_BYTES];
    uint8_t m_new[GM_DIGEST_BYTES];
};

// Changes the login name. Since the name is an input of the digest, a new name needs a new digest
// even though the password stays the same: m_d1 is made with the current name and m_d2 with the
// new one.
class GcEmailTrans : public GcTransaction {
public:
    GcEmailTrans(const wchar_t* newName, const wchar_t* password)
        : GcTransaction(GC_TRANS_AUTH | 2, GC_PROTOCOL_AUTH) {
        StrLowerCopy(m_current, s_account.accountName, GC_ACCOUNT_NAME_CHARS);
        StrLowerCopy(m_new, newName, GC_ACCOUNT_NAME_CHARS);
        GmLoginDigest(m_current, password, m_d1);
        GmLoginDigest(m_new, password, m_d2);
    }
    ~GcEmailTrans() override {
        MemWipe(m_d1, sizeof(m_d1));
        MemWipe(m_d2, sizeof(m_d2));
    }
    void Send() override {
        static GcAuthMsgEmailChange s_msg;
        // Both names were lower-cased in the constructor, so a new name that differs only in case
        // counts as the same and an empty name goes into the message.
        bool same = !StrCmp(m_current, m_new);
        GcAuthBuildEmailChange(m_id, GcAuthGetSessionValue(), m_d1, m_d2, same ? L"" : m_new, &s_msg);
        GcAuthSend(sizeof(s_msg), &s_msg);
    }
    void Complete() override {
        struct {
            uint32_t result;
            wchar_t  current[GC_ACCOUNT_NAME_CHARS];
            wchar_t  next[GC_ACCOUNT_NAME_CHARS];
        } post = {};
        post.result = m_error;
        StrCopy(post.current, m_current, GC_ACCOUNT_NAME_CHARS);
        StrCopy(post.next, m_new, GC_ACCOUNT_NAME_CHARS);
        // The stored name follows the change only on success and in login name modes 2 and 3. In
        // the other modes the account keeps its name, though the event still carries both.
        if (!m_error && (s_account.loginNameMode == 2 || s_account.loginNameMode == 3))
            StrCopy(s_account.accountName, m_new, GC_ACCOUNT_NAME_CHARS);
        GcPost(GC_CODE_CHANGE_EMAIL, &post, sizeof(post));
    }

private:
    wchar_t m_current[GC_ACCOUNT_NAME_CHARS];
    wchar_t m_new[GC_ACCOUNT_NAME_CHARS];
    uint8_t m_d1[GM_DIGEST_BYTES];
    uint8_t m_d2[GM_DIGEST_BYTES];
};

// The login server sends the account's address a new validation mail.
class GcMailValidationTrans : public GcTransaction {
public:
    GcMailValidationTrans() : GcTransaction(GC_TRANS_AUTH | GC_KIND_MAIL_VALIDATION, GC_PROTOCOL_AUTH) {}
    void Send() override {
        uint32_t msg[2] = {GC_AUTH_SEND_MAIL_VALIDATION, m_id};
        GcAuthSend(sizeof(msg), msg);
    }
    void Complete() override {
        uint32_t result = m_error;
        GcPost(GC_CODE_MAIL_VALIDATION, &result, sizeof(result));
    }
};

// A password reset mail to the address given.
class GcResetPasswordTrans : public GcTransaction {
public:
    explicit GcResetPasswordTrans(const wchar_t* name) : GcTransaction(GC_TRANS_AUTH | GC_KIND_RESET_PASSWORD, GC_PROTOCOL_AUTH) {
        StrLowerCopy(m_name, name, GC_ACCOUNT_NAME_CHARS);
    }
    void Send() override {
        struct {
            uint32_t id, transId;
            wchar_t  name[GC_ACCOUNT_NAME_CHARS];
        } msg = {};
        // Two 4-byte values and 64 two-byte units: 8 + 128 = 136. Changing GC_ACCOUNT_NAME_CHARS
        // would change the message layout, and this stops the build.
        static_assert(sizeof(msg) == 136, "send 24");
        msg.id = GC_AUTH_SEND_RESET_PASSWORD;
        msg.transId = m_id;
        StrCopy(msg.name, m_name, GC_ACCOUNT_NAME_CHARS);
        GcAuthSend(sizeof(msg), &msg);
    }
    void Complete() override {
        struct {
            uint32_t result;
            wchar_t  name[GC_ACCOUNT_NAME_CHARS];
        } post = {};
        post.result = m_error;
        StrCopy(post.name, m_name, GC_ACCOUNT_NAME_CHARS);
        GcPost(GC_CODE_RESET_PASSWORD, &post, sizeof(post));
    }

private:
    wchar_t m_name[GC_ACCOUNT_NAME_CHARS];
};

// The security card's answer; wiped with the transaction.
class GcSecurityCodeTrans : public GcTransaction {
public:
    explicit GcSecurityCodeTrans(const wchar_t* code) : GcTransaction(GC_TRANS_AUTH | GC_KIND_SECURITY_CODE, GC_PROTOCOL_AUTH) {
        // The room of 10 units includes the terminator, so a longer code is cut to 9 units.
        StrCopy(m_code, code, GC_SECURITY_CODE_CHARS);
    }
    ~GcSecurityCodeTrans() override { MemWipe(m_code, sizeof(m_code)); }
    void Send() override {
        struct {
            uint32_t id, transId;
            wchar_t  code[GC_SECURITY_CODE_CHARS];
        } msg = {};
        static_assert(sizeof(msg) == 28, "send 50");
        msg.id = GC_AUTH_SEND_SECURITY_CODE;
        msg.transId = m_id;
        StrCopy(msg.code, m_code, GC_SECURITY_CODE_CHARS);
        GcAuthSend(sizeof(msg), &msg);
        // The stack copy is wiped as well; the destructor covers only m_code.
        MemWipe(&msg, sizeof(msg));
    }
    void Complete() override {
        uint32_t result = m_error;
        GcPost(GC_CODE_SECURITY_CODE, &result, sizeof(result));
    }

private:
    wchar_t m_code[GC_SECURITY_CODE_CHARS];
};

// Returns 0 when the message was sent. GcAuthSend fails only without a session, so the fallback
// reports -1 while a connection is still pending and otherwise the connection layer's own state.
int SendOrState(uint32_t bytes, const void* msg) {
    if (GcAuthSend(bytes, msg))
        return 0;
    return GcAuthConnCheck(nullptr);
}

}  // namespace

// --- Requests ---------------------------------------------------------------------

int GcSetAuthData(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    if (!data && bytes)
        return 0;
    // Skips the upload only in state 0. With an upload under way, or after one that left another
    // state, equal bytes go out again.
    if (s_authData.state == 0 && s_authData.count == bytes && !MemCmp(s_authData.bytes, data, bytes))
        return 1;
    // Before login supplied a blob, or after a reset, there is nothing to replace and the call is
    // refused.
    if (s_authData.state == -1)
        return 0;
    if (NEVER(bytes > GC_AUTH_DATA_MAX_BYTES))
        return 0;
    // Kept at once: the next call compares with it.
    MemCopy(s_authData.bytes, data, bytes);
    s_authData.count = bytes;
    // Set before the transaction is created and processed, so that a completion finds the blob
    // marked as sending and can replace that mark.
    s_authData.state = GC_AUTH_DATA_SENDING;
    new GcAuthDataTrans(bytes, data);
    GcProcessTransactions();
    return 1;
}

bool GcGetAuthData(TArray<uint8_t>* out) {
    // A blob whose upload is still running is returned too, because GcSetAuthData stores the new
    // bytes before sending them.
    if (NEVER(!out) || s_authData.state == -1)
        return false;
    out->Assign(s_authData.bytes, s_authData.count);
    return true;
}

int GcMailValidationRequest() {
    new GcMailValidationTrans();
    GcProcessTransactions();
    return 1;
}

int GcResetPassword(const wchar_t* accountName) {
    ASSERT(accountName);
    new GcResetPasswordTrans(accountName ? accountName : L"");
    GcProcessTransactions();
    return 1;
}

int GcSendSecurityCode(const wchar_t* code) {
    ASSERT(code);
    new GcSecurityCodeTrans(code ? code : L"");
    GcProcessTransactions();
    return 1;
}

int GcChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword) {
    ASSERT(oldPassword && newPassword);
    new GcPasswordTrans(oldPassword ? oldPassword : L"", newPassword ? newPassword : L"");
    GcProcessTransactions();
    return 1;
}

int GcAccountCreate(const wchar_t* address, const wchar_t* password) {
    ASSERT(address && password);
    (void)password;
    LogMsg(LOG_WARNING, "Account creation: the login server offers no creation request");
    // The answer is posted as an event like those of the real requests, so a caller can wait for
    // code 13 in the same way.
    const uint32_t result = GC_RESULT_NO_SERVER;
    GcPost(GC_CODE_ACCOUNT_CREATE, &result, sizeof(result));
    return 1;
}

int GcChangeEmail(const wchar_t* newName, const wchar_t* password) {
    ASSERT(newName && password);
    new GcEmailTrans(newName ? newName : L"", password ? password : L"");
    GcProcessTransactions();
    return 1;
}

int GcSetFriendStatus(uint32_t status) {
    uint32_t msg[2] = { 14, status };
    return SendOrState(sizeof(msg), msg);
}

// The text is cut to 255 units and a terminator. The full 516-byte record is sent whatever the
// length, its unused units zero; a null text goes out as an empty one.
int GcAuthSendText(const wchar_t* text) {
    struct {
        uint32_t id;
        wchar_t  text[256];
    } msg = { 17, {} };
    StrCopy(msg.text, text ? text : L"", 256);
    return SendOrState(sizeof(msg), &msg);
}

int GcAuthSendFlag(uint8_t value) {
    uint32_t msg[2] = { 38, value };
    return SendOrState(sizeof(msg), msg);
}

int GcAuthCheckConnected() {
    return GcAuthConnCheck(nullptr);
}

void GcSetLanguage(uint32_t code) {
    // Codes above 10 and the code already set are ignored. The 0xFFFFFFFF that stands for no
    // choice is also above 10, so a choice cannot be undone here.
    if (code > 10 || code == GcAuthGetLanguage())
        return;
    // Stored before sending: without a session the send does nothing, and the stored code goes out
    // after the next handshake.
    GcAuthSetLanguage(code);
    uint32_t msg[2] = { 22, code };
    GcAuthSend(sizeof(msg), msg);
}

// --- Account data -----------------------------------------------------------------

void GcAccountReset() {
    s_account.characterName[0] = 0;
    MemZero(s_account.characterId, sizeof(s_account.characterId));
    GcMailFree();
    s_entries.Free();
    s_authData.state = -1;
    s_authData.count = 0;
}

// Goes further than GcAccountReset by also clearing both copies of the words, the rename count and
// the character list.
void GcAccountLogout() {
    GcAccountReset();
    MemZero(s_account.words, sizeof(s_account.words));
    s_account.renameCount = 0;  // renames used belong to the account that left
    GcFreeCharacterList();
}

// Copies the login result into the account data. Both territories start equal and both copies of
// the words are the same. The character list must be filled before this call, because its first
// entry supplies the character name when the result has none.
void GcAccountSetFromLogin(const GcLoginResult* r, const uint8_t* entries, uint32_t entryBytes) {
    s_account.territory     = (int)r->territory;
    s_account.homeTerritory = (int)r->territory;
    MemCopy(s_account.accountId, r->accountId, GC_ID_BYTES);
    MemCopy(s_account.characterId, r->characterId, GC_ID_BYTES);
    s_account.accountType = r->accountType;
    for (unsigned copy = 0; copy < 2; ++copy)
        MemCopy(s_account.words[copy], r->words, sizeof(r->words));
    s_account.renameCount = r->renameCount;
    SetEntries(entries, entryBytes);
    StrCopy(s_account.accountName, r->accountName, GC_ACCOUNT_NAME_CHARS);
    StrCopy(s_account.characterName, r->characterName, GC_CHARACTER_NAME_CHARS);
    GcCharacterRecord132 first;
    if (!s_account.characterName[0] && GcGetCharacterByIndex(0, &first))
        StrCopy(s_account.characterName, first.name, GC_CHARACTER_NAME_CHARS);
}

void GcAccountSetLoginNameMode(uint32_t mode) {
    s_account.loginNameMode = mode;
}

void GcAccountSetAuthDataFromServer(uint32_t bytes, const void* data) {
    GcAuthDataSetFromServer(&s_authData, bytes, data);
}

// Words are stored as [copy][word]: wordA goes to index 0 and wordB to index 1 of both copies,
// which is where GcAccountGetMaskA and GcAccountGetMaskB read them.
void GcAccountSetWords(const uint8_t wordA[8], const uint8_t wordB[8], const uint8_t* entries, uint32_t bytes) {
    for (unsigned copy = 0; copy < 2; ++copy) {
        MemCopy(s_account.words[copy][0], wordA, 8);
        MemCopy(s_account.words[copy][1], wordB, 8);
    }
    SetEntries(entries, bytes);
}

void GcAccountSetSessionStart(uint32_t value) {
    s_account.sessionStart = value;
    s_account.sessionState = 0;
}

// Writes -1 through value and returns -1 until GcAccountSetSessionStart has run once. Callers
// should test the return value, since a stored start value could itself read as -1.
int GcGetSessionValue(int32_t* value) {
    ASSERT(value);
    if (s_account.sessionState) {
        *value = -1;
        return -1;
    }
    *value = (int32_t)s_account.sessionStart;
    return 0;
}

void GcGetAccountName(wchar_t* buffer, unsigned chars) {
    if (ALWAYS(buffer))
        StrCopy(buffer, s_account.accountName, chars);
}

void GcGetCharacterName(wchar_t* buffer, unsigned chars) {
    if (ALWAYS(buffer))
        StrCopy(buffer, s_account.characterName, chars);
}

void GcAccountSetCharacter(const wchar_t* name, const uint8_t characterId[GC_ID_BYTES]) {
    StrCopy(s_account.characterName, name ? name : L"", GC_CHARACTER_NAME_CHARS);
    GcAccountSetCharacterId(characterId);
}

void GcAccountSetCharacterId(const uint8_t characterId[GC_ID_BYTES]) {
    if (characterId)
        MemCopy(s_account.characterId, characterId, GC_ID_BYTES);
    else
        MemZero(s_account.characterId, GC_ID_BYTES);
}

void GcAccountGetIds(uint8_t accountId[GC_ID_BYTES], uint8_t characterId[GC_ID_BYTES]) {
    if (accountId)
        MemCopy(accountId, s_account.accountId, GC_ID_BYTES);
    if (characterId)
        MemCopy(characterId, s_account.characterId, GC_ID_BYTES);
}

uint32_t GcGetAccountType() { return s_account.accountType; }
int      GcGetTerritory() { return s_account.territory; }
int      GcGetHomeTerritory() { return s_account.homeTerritory; }
uint32_t GcGetRenameCount() { return s_account.renameCount; }
void     GcNoteRename() { ++s_account.renameCount; }

// Changes only the current territory; homeTerritory keeps the value set at login.
void GcSetTerritory(int value) {
    if (value != -3)
        s_account.territory = value;
}

void GcAccountGetMaskA(unsigned copy, uint8_t out[8]) {
    MemCopy(out, s_account.words[copy ? 1 : 0][0], 8);
}

void GcAccountGetMaskB(unsigned copy, uint8_t out[8]) {
    MemCopy(out, s_account.words[copy ? 1 : 0][1], 8);
}

// Binary search over [lo, hi) on the low 16 bits. With ids 3, 7 and 9, looking for 9 first tries
// index 1, moves lo to 2 and finds it there. An absent id gives 0, the same as a stored count of
// 0.
uint32_t GcAccountGetCount(uint16_t id) {
    unsigned lo = 0, hi = s_entries.Count();
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        uint32_t midId = s_entries[mid] & 0xFFFF;
        if (midId == id)
            return s_entries[mid] >> 16;
        if (midId < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// Needs both a character name and a logged-in session. During a lost connection the name may still
// be set, so the session test is what turns this false.
bool GcIsLoggedInWithCharacter() {
    return s_account.characterName[0] && GcAuthIsLoggedIn();
}

bool GcFriendsAvailable() { return GcIsLoggedInWithCharacter(); }

// The flag is worked out at the time of the call, so callers have to update the name and the
// session first, as Lost does in gcauth.cpp.
void GcPostSessionState() {
    uint32_t flag = GcIsLoggedInWithCharacter() ? 1 : 0;
    GcPost(GC_CODE_SESSION_STATE, &flag, sizeof(flag));
}

// --- Records ----------------------------------------------------------------------

