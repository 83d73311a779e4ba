// VxLoginClient.dll: the login portal library the client loads at start.
//
// It asks a small portal service for the player's user id, game accounts and
// one-time game tokens: one short request per call, a line of text each way
// over TCP with a time-out.  The password never leaves the library: the
// service gets the login digest (SHA-1 of the password's UTF-16 units and the
// lowered account name) instead.  Notifications are made synchronously from
// inside the entry points, and the client may call back in from inside one,
// so nothing is held across a notification.
//
// Requests and answers (texts as UTF-16LE in hex, "-" for an empty one):
//   login NAME DIGEST LANGUAGE  -> ok USERID COUNT NAME...  | error CODE [D1 D2 D3] | notify CODE
//   token USERID NAME           -> ok TOKEN                 | error CODE [D1 D2 D3]
#include "vx/net/cli/gcportalabi.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Keeps one static portal state that the exported functions fill, read and wipe. An initialise
// call has to set the service address first, since Request fails until then; a successful login
// stores the user id and account names that the list and token calls use. PortalLogin and
// PortalRequestGameToken each build a line, block in Request for the answer and turn it into a
// record for the registered callback. These two return nothing, so a failure shows only as a
// record with its error set.
constexpr unsigned kMaxAccounts   = 8;
constexpr unsigned kNameChars     = 64;
// Size of the request and answer buffers, terminator included: an answer and its newline must fit
// in 2047 bytes.
constexpr unsigned kLineBytes     = 2048;
constexpr DWORD    kTimeoutMs     = 5000;
constexpr unsigned kPasswordChars = 100;
constexpr unsigned kDigestNameChars = 63;

struct Portal {
    GcPortalNotifyProc notify;
    uintptr_t          param;
    sockaddr_in        service;
    bool               ready;
    uint8_t            userId[16];
    wchar_t            names[kMaxAccounts][kNameChars];
    // Points into `names`, so a list handed to the client keeps its address and shows whatever the
    // latest login wrote there.
    const wchar_t*     list[kMaxAccounts];
    uint32_t           count;
};
Portal s_portal;

void Wipe(void* p, size_t bytes) {
    // Volatile, so that the compiler cannot drop the stores to a buffer that is not read again.
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (bytes--)
        *v++ = 0;
}

void Notify(uint32_t code, const GcPortalRecord& record) {
    // Null before registration and after PortalStartCleanup; the notification is then dropped. The
    // record is a local of the calling function, so its address holds only during the call.
    GcPortalNotifyProc proc = s_portal.notify;
    if (proc)
        proc(code, s_portal.param, &record);
}

void NotifyError(uint32_t code, uint16_t error) {
    GcPortalRecord record = {};
    record.error = error;
    Notify(code, record);
}

void HexOf(const void* data, size_t bytes, char* out) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        *out++ = digits[p[i] >> 4];
        *out++ = digits[p[i] & 15];
    }
    *out = 0;
}

// A text as UTF-16LE hex, at most `chars` units.
void HexText(const wchar_t* text, unsigned chars, char* out) {
    // `chars` may be at most kNameChars, the size of `bytes` below, and `out` needs 4 * chars + 1
    // bytes. Low byte first: "A" (0x0041) becomes "4100".
    size_t n = 0;
    while (text && text[n] && n < chars)
        ++n;
    if (!n) {
        strcpy(out, "-");
        return;
    }
    uint8_t bytes[2 * kNameChars];
    for (size_t i = 0; i < n; ++i) {
        bytes[2 * i]     = (uint8_t)text[i];
        bytes[2 * i + 1] = (uint8_t)(text[i] >> 8);
    }
    HexOf(bytes, 2 * n, out);
}

bool FromHex(const char* text, uint8_t* out, size_t bytes) {
    // The exact length is required, so a short or overlong id is refused instead of being padded
    // or cut.
    if (strlen(text) != 2 * bytes)
        return false;
    for (size_t i = 0; i < bytes; ++i) {
        unsigned v;
        if (sscanf(text + 2 * i, "%2x", &v) != 1)
            return false;
        out[i] = (uint8_t)v;
    }
    return true;
}

void TextFromHex(const char* text, wchar_t* out, unsigned chars) {
    size_t n = strlen(text);
    unsigned units = 0;
    // Four digits make one unit, low byte first: "4100" gives 0x41 | 0x00 << 8, an "A". The units
    // + 1 test keeps room for the terminator, and a trailing group of fewer than four digits is
    // ignored.
    for (size_t i = 0; i + 4 <= n && units + 1 < chars; i += 4) {
        unsigned lo, hi;
        if (sscanf(text + i, "%2x%2x", &lo, &hi) != 2)
            break;
        out[units++] = (wchar_t)(lo | hi << 8);
    }
    out[units] = 0;
}

// The login digest: the password's units, then the lowered name's.
bool LoginDigest(const wchar_t* name, const wchar_t* password, uint8_t out[20]) {
    // Both parts are cut to fixed lengths and joined without a separator, and only A to Z are
    // lowered. Password "pw" with name "Bob" hashes the five units of "pwbob", ten bytes. The
    // service compares against the same recipe, so changing a limit, the order or the lowering
    // changes the digest.
    wchar_t buffer[kPasswordChars + kDigestNameChars];
    unsigned n = 0;
    for (unsigned i = 0; password && password[i] && i < kPasswordChars; ++i)
        buffer[n++] = password[i];
    for (unsigned i = 0; name && name[i] && i < kDigestNameChars; ++i)
        buffer[n++] = name[i] >= L'A' && name[i] <= L'Z' ? (wchar_t)(name[i] + 32) : name[i];
    uint8_t bytes[2 * (kPasswordChars + kDigestNameChars)];
    for (unsigned i = 0; i < n; ++i) {
        bytes[2 * i]     = (uint8_t)buffer[i];
        bytes[2 * i + 1] = (uint8_t)(buffer[i] >> 8);
    }
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD size = 20;
    // CRYPT_VERIFYCONTEXT needs no stored key container, which hashing has no use for.
    bool ok = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
              CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) && CryptHashData(hash, bytes, 2 * n, 0) &&
              CryptGetHashParam(hash, HP_HASHVAL, out, &size, 0);
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    Wipe(buffer, sizeof(buffer));
    Wipe(bytes, sizeof(bytes));
    return ok && size == 20;
}

// One request line and its answer line; false on any failure or time-out.
bool Request(const char* line, char* answer) {
    if (!s_portal.ready)
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    // Non-blocking only for the connect, so that select can bound the wait to 5 seconds; the
    // connect's own result is ignored because select reports the outcome.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connect(s, reinterpret_cast<const sockaddr*>(&s_portal.service), sizeof(s_portal.service));
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait = { (long)(kTimeoutMs / 1000), 0 };
    // Winsock reports a refused connect in the `failed` set, where select also returns 1, so the
    // socket must be found in `writable` as well. A time-out returns 0.
    bool ok = select(0, nullptr, &writable, &failed, &wait) == 1 && FD_ISSET(s, &writable);
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    if (ok) {
        // These limits hold for each send or recv separately, so an answer arriving in pieces can
        // take longer than 5 seconds in total.
        DWORD timeout = kTimeoutMs;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        ok = send(s, line, (int)strlen(line), 0) == (int)strlen(line);
    }
    size_t used = 0;
    while (ok) {
        int n = recv(s, answer + used, (int)(kLineBytes - 1 - used), 0);
        // 0 means the service closed the connection; without a newline before that, the answer
        // counts as incomplete.
        if (n <= 0) {
            ok = false;
            break;
        }
        used += (size_t)n;
        // Terminated after each read, because strchr searches the whole text so far; a line may
        // arrive split over several reads.
        answer[used] = 0;
        if (char* end = strchr(answer, '\n')) {
            *end = 0;
            break;
        }
        // The buffer is full without a newline. Going on would call recv with a length of 0.
        if (used == kLineBytes - 1)
            ok = false;
    }
    closesocket(s);
    return ok;
}

// "error CODE [D1 D2 D3]" into a record.
bool ParseError(char* answer, GcPortalRecord* record) {
    if (strncmp(answer, "error ", 6))
        return false;
    unsigned v[4] = {};
    sscanf(answer + 6, "%u %u %u %u", &v[0], &v[1], &v[2], &v[3]);
    // A code that is 0 or does not parse becomes 1, since 0 in a record means success. Details
    // left out of the answer stay 0.
    record->error = (uint16_t)(v[0] ? v[0] : 1);
    for (unsigned i = 0; i < 3; ++i)
        record->detail[i] = (uint16_t)v[i + 1];
    return true;
}

}  // namespace

extern "C" {

__declspec(dllexport) int __cdecl PortalInitialize(uint32_t port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    memset(&s_portal.service, 0, sizeof(s_portal.service));
    s_portal.service.sin_family      = AF_INET;
    s_portal.service.sin_port        = htons((u_short)port);
    s_portal.service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    s_portal.ready = true;
    return 1;
}

__declspec(dllexport) int __cdecl PortalInitializeWithParams(uint32_t, uint32_t, const void* address, uint32_t port,
                                                             const wchar_t*) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    memset(&s_portal.service, 0, sizeof(s_portal.service));
    if (address)
        memcpy(&s_portal.service, address, sizeof(s_portal.service));
    s_portal.service.sin_family = AF_INET;
    // The port inside the address wins; the separate parameter only fills in when that one is 0.
    if (!s_portal.service.sin_port)
        s_portal.service.sin_port = htons((u_short)port);
    // A null or all-zero address leaves the portal not ready, so every later request fails at
    // once.
    s_portal.ready = s_portal.service.sin_addr.s_addr != 0;
    return s_portal.ready ? 1 : 0;
}

__declspec(dllexport) void __cdecl PortalStartCleanup() {
    s_portal.notify = nullptr;
}

__declspec(dllexport) void __cdecl PortalDestroy() {
    // This clears the callback and `ready` too, so nothing is notified or requested until the
    // portal is set up again.
    Wipe(&s_portal, sizeof(s_portal));
    WSACleanup();
}

__declspec(dllexport) void __cdecl PortalRegisterNotify(GcPortalNotifyProc proc, uintptr_t param) {
    s_portal.notify = proc;
    s_portal.param  = param;
}

__declspec(dllexport) void __cdecl PortalLogin(const wchar_t* accountName, const wchar_t* password,
                                               const wchar_t* language) {
    uint8_t digest[20];
    if (!LoginDigest(accountName, password, digest)) {
        NotifyError(GC_PORTAL_NOTIFY_LOGIN, 1);
        return;
    }
    char name[4 * kNameChars + 2], lang[4 * 8 + 2], digestHex[41];
    HexText(accountName, kNameChars - 1, name);
    HexText(language, 8, lang);
    HexOf(digest, sizeof(digest), digestHex);
    Wipe(digest, sizeof(digest));
    char line[kLineBytes], answer[kLineBytes];
    snprintf(line, sizeof(line), "login %s %s %s\n", name, digestHex, lang);
    Wipe(digestHex, sizeof(digestHex));
    bool answered = Request(line, answer);
    Wipe(line, sizeof(line));

    GcPortalRecord record = {};
    // Cleared before the answer is looked at, so a failed login does not leave the previous
    // player's accounts listed.
    s_portal.count = 0;
    if (!answered) {
        record.error = 1;  // no service: a failed login, not an unknown code
        Notify(GC_PORTAL_NOTIFY_LOGIN, record);
        return;
    }
    if (ParseError(answer, &record)) {
        Notify(GC_PORTAL_NOTIFY_LOGIN, record);
        return;
    }
    unsigned code = 0;
    // The service can choose the notification code itself; the record then goes out blank.
    if (sscanf(answer, "notify %u", &code) == 1) {
        Notify(code, record);
        return;
    }
    char userId[64] = {};
    unsigned count = 0;
    int used = 0;
    // %n is not counted in the result, hence 2. Reading up to 40 characters lets an id longer than
    // the 32 digits reach FromHex and be refused, where a limit of 32 would cut it to fit.
    if (sscanf(answer, "ok %40s %u%n", userId, &count, &used) != 2 ||
        !FromHex(userId, s_portal.userId, sizeof(s_portal.userId))) {
        record.error = 1;
        Notify(GC_PORTAL_NOTIFY_LOGIN, record);
        return;
    }
    // The service may list more accounts than are kept: the count stays true.
    char* rest = answer + used;
    for (unsigned i = 0; i < count && i < kMaxAccounts; ++i) {
        char text[4 * kNameChars + 2] = {};
        int n = 0;
        // 257 characters and the terminator fill `text` exactly. `n` includes the skipped space,
        // so `rest` lands just behind the name: for " 4100 4200" it moves on by 5.
        if (sscanf(rest, " %257s%n", text, &n) != 1)
            break;
        rest += n;
        TextFromHex(strcmp(text, "-") ? text : "", s_portal.names[i], kNameChars);
        s_portal.list[i] = s_portal.names[i];
    }
    // Stored before the notification, because the callback may ask for the account list from
    // inside it.
    s_portal.count = count;
    Notify(GC_PORTAL_NOTIFY_LOGIN, record);
}

__declspec(dllexport) void __cdecl PortalLoginSecondaryAuth(const void*, uint32_t) {}

// Points into the static state: the next login overwrites the bytes and PortalDestroy zeroes them.
__declspec(dllexport) const uint8_t* __cdecl PortalGetUserId() {
    return s_portal.userId;
}

__declspec(dllexport) void __cdecl PortalListGameAccounts(const wchar_t*) {
    // Answered from the last login's names, without asking the service.
    GcPortalRecord record = {};
    record.val[1] = s_portal.count;
    record.names  = s_portal.list;
    Notify(GC_PORTAL_NOTIFY_ACCOUNTS, record);
}

__declspec(dllexport) void __cdecl PortalRequestGameToken(const wchar_t*, const wchar_t* accountName) {
    char user[33], name[4 * kNameChars + 2];
    // Uses the id stored by the last login, so a login has to come first.
    HexOf(s_portal.userId, sizeof(s_portal.userId), user);
    HexText(accountName, kNameChars - 1, name);
    char line[kLineBytes], answer[kLineBytes];
    snprintf(line, sizeof(line), "token %s %s\n", user, name);
    GcPortalRecord record = {};
    if (!Request(line, answer)) {
        record.error = 1;
    } else if (!ParseError(answer, &record)) {
        char token[64] = {};
        uint8_t bytes[16];
        if (sscanf(answer, "ok %40s", token) != 1 || !FromHex(token, bytes, sizeof(bytes)))
            record.error = 1;
        else
            memcpy(record.val, bytes, sizeof(bytes));
        Wipe(bytes, sizeof(bytes));
    }
    Wipe(answer, sizeof(answer));
    Notify(GC_PORTAL_NOTIFY_TOKEN, record);
    // The token is gone once the callback returns, so the client must copy it during the call.
    Wipe(&record, sizeof(record));
}

#if !defined(VX_PORTAL_WITHOUT_CANCEL)
__declspec(dllexport) void __cdecl PortalCancelLogin() {
    // Sends nothing to the service; it only forgets the accounts, and the user id stays.
    s_portal.count = 0;
}
#endif

__declspec(dllexport) void __cdecl PortalGetGameAccountList(GcPortalAccountList* list) {
    if (!list)
        return;
    memset(list, 0, sizeof(*list));
    // Limited to the names really kept: if the service reported 10 accounts, this gives 8.
    list->count = s_portal.count < kMaxAccounts ? s_portal.count : kMaxAccounts;
    list->names = s_portal.list;
}

}  // extern "C"
