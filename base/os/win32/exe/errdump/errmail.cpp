/*
 * Mails a crash report as plain text by SMTP over a Winsock TCP connection. ErrMailPrepare runs
 * first and gathers what the message needs in a block at the end of the report's own memory.
 * ErrMailSend then connects and hands the socket to ErrMailDialogue, which answers server replies
 * with the next command and streams the message through ErrMailWriter. The endpoint, addresses and
 * time-out are file-scope settings read in both stages without a lock, so they must be set before
 * a report is prepared.
 */
#include "base/os/win32/exe/errdump/errmail.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <winsock2.h>
#include <windows.h>
#include <string.h>

// Until a deployment names real ones, every address lies under the reserved
// ".invalid" domain, so nothing is ever mailed to a real host by default.
static char     s_endpoint[128] = "crashreports.vexholm.invalid:6112";
// Used twice: as the dialog's overall wait and as the limit of each blocking send or receive.
static unsigned s_timeoutMs = 60000;
static char     s_fixedSender[128] = "crash@vexholm.invalid";
// May hold several addresses separated by semicolons. The dialogue splits them into separate
// commands, while the To header carries the list as it stands.
static char     s_recipients[128] = "crashreports@vexholm.invalid";
static char     s_greetingDomain[128] = "client.vexholm.invalid";

// Text that goes into a command line of the dialogue or a mail header: no
// control character and no angle bracket, so it cannot add a line or close
// an address.
static bool ErrMailTextIsPlain(const char* text) {
    for (const char* p = text; *p; ++p) {
        // The cast matters where char is signed: bytes above 127 would be negative, fall below 32
        // and be refused.
        if ((unsigned char)*p < 32 || *p == '<' || *p == '>' || *p == 127)
            return false;
    }
    return true;
}

// Takes "host:port" or "host". The port is not checked here; ErrMailSend refuses 0 and values
// above 65535. Text too long to store is refused, since cutting it would change the address.
bool ErrSetReportEndpoint(const char* endpoint, unsigned timeoutMs) {
    if (!endpoint || !*endpoint || StrLen(endpoint) >= sizeof(s_endpoint) || !ErrMailTextIsPlain(endpoint) || !timeoutMs)
        return false;
    StrCopy(s_endpoint, endpoint, sizeof(s_endpoint));
    s_timeoutMs = timeoutMs;
    return true;
}

bool ErrSetReportMail(const char* sender, const char* recipients, const char* greetingDomain) {
    // All three are checked before the first copy, so a refusal leaves the previous settings
    // whole.
    for (const char* text : {sender, recipients, greetingDomain}) {
        if (!text || !*text || StrLen(text) >= 128 || !ErrMailTextIsPlain(text))
            return false;
    }
    StrCopy(s_fixedSender, sender, sizeof(s_fixedSender));
    StrCopy(s_recipients, recipients, sizeof(s_recipients));
    StrCopy(s_greetingDomain, greetingDomain, sizeof(s_greetingDomain));
    return true;
}

unsigned ErrMailTimeoutMs() { return s_timeoutMs; }

ErrMailParams* ErrMailPrepare(ErrReport* report, const char* kind, const char* file, int line, const char* notesUtf8,
                              bool includeAddress) {
    char* end = report->text + ERR_REPORT_TEXT_BYTES;
    // Rounding down aligns the block without running past the buffer: a start of 0x1005 becomes
    // 0x1000, and up to 7 bytes stay unused behind it.
    ErrMailParams* params = (ErrMailParams*)((uintptr_t)(end - sizeof(ErrMailParams)) & ~(uintptr_t)7);
    // The byte before the block becomes the report's terminator. A longer report loses its tail,
    // and used is lowered to the new length.
    char* cut = (char*)params - 1;
    *cut = 0;
    if (report->used > (uint32_t)(cut - report->text))
        report->used = (uint32_t)(cut - report->text);
    // Leaves notes as an empty string when the player wrote none, so the message can always
    // include it.
    memset(params, 0, sizeof(*params));
    params->text = report->text;

    const char* colon = strchr(s_endpoint, ':');
    // The copy size counts the terminator: "host:25" gives 4 characters, a size of 5 and port 25.
    unsigned hostChars = colon ? (unsigned)(colon - s_endpoint) : StrLen(s_endpoint);
    StrCopy(params->host, s_endpoint, hostChars + 1 < sizeof(params->host) ? hostChars + 1 : sizeof(params->host));
    params->port = colon ? StrToUnsigned(colon + 1, nullptr, 0) : 25;

    // The player's address only when it cannot add lines to the body.
    const char* player = ErrGetEmailAddress();
    bool own = includeAddress && player[0] && ErrMailTextIsPlain(player);
    StrCopy(params->bodySender, own ? player : s_fixedSender, sizeof(params->bodySender));

    char program[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        program[0] = 0;
    const char* programName = strrchr(program, '\\') ? strrchr(program, '\\') + 1 : program;
    const char* fileName = file && strrchr(file, '\\') ? strrchr(file, '\\') + 1 : (file ? file : "");
    bool notes = notesUtf8 && *notesUtf8;
    // For example "Error:Assertion Vx.exe (b.cpp:12) (notes)"; the last part appears only when
    // there are notes.
    StrPrintf(params->subject, sizeof(params->subject), "Error:%s %s (%s:%u)%s", kind, programName, fileName,
              (unsigned)line, notes ? " (notes)" : "");
    for (char* p = params->subject; *p; ++p) {
        if ((unsigned char)*p < 32)
            *p = ' ';  // one header line
    }
    // The longest notes fit uncut: 13 bytes of heading, 1536 of text, 2 of line end and the
    // terminator make 1552 of 1554.
    if (notes)
        StrPrintf(params->notes, sizeof(params->notes), "User notes:\r\n%s\r\n", notesUtf8);
    return params;
}

namespace {
// Writes the message with line ends made CR LF and leading dots doubled.
struct ErrMailWriter {
    SOCKET   socket;
    char     out[1460];
    unsigned used;
    bool     lineStart;
    // Kept between calls, so a CR ending one part and an LF starting the next still count as one
    // line end.
    bool     afterCr;
    bool     failed;
};
}  // namespace

// send may take fewer bytes than offered, hence the loop. After a failure the buffer is emptied
// without sending, so callers can go on writing and check failed once at the end.
static void ErrMailFlush(ErrMailWriter* w) {
    for (unsigned sent = 0; sent < w->used && !w->failed;) {
        int n = send(w->socket, w->out + sent, (int)(w->used - sent), 0);
        if (n <= 0)
            w->failed = true;
        else
            sent += (unsigned)n;
    }
    w->used = 0;
}

static void ErrMailPutRaw(ErrMailWriter* w, const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (w->used == sizeof(w->out))
            ErrMailFlush(w);
        w->out[w->used++] = bytes[i];
    }
}

// Turns "a\n.b" into "a\r\n..b". A CR, an LF or the pair each give one CR LF, and a dot is doubled
// only when it starts a line.
static void ErrMailPut(ErrMailWriter* w, const char* text) {
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '\n' && w->afterCr) {
            w->afterCr = false;  // the CR already ended the line
            continue;
        }
        w->afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            ErrMailPutRaw(w, "\r\n", 2);
            w->lineStart = true;
            continue;
        }
        if (c == '.' && w->lineStart)
            ErrMailPutRaw(w, ".", 1);
        ErrMailPutRaw(w, &c, 1);
        w->lineStart = false;
    }
}

static bool ErrMailCommand(SOCKET socket, const char* a, const char* b, const char* c) {
    char line[300];
    int n = StrPrintf(line, sizeof(line), "%s%s%s", a, b, c);
    if (n <= 0)
        return false;
    // A partly sent command counts as a failure; it is not resumed.
    return send(socket, line, n, 0) == n;
}

static bool ErrMailSendMessage(SOCKET socket, const ErrMailParams* p) {
    ErrMailWriter w = {};
    w.socket = socket;
    // The message begins at a line start, so a dot as its very first character would be doubled
    // too.
    w.lineStart = true;
    const char* parts[] = {"From: ", s_fixedSender, " <", s_fixedSender, ">\r\nTo: ", s_recipients, "\r\nSubject: ",
                             p->subject, "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n", p->text,
                           "\r\n*--> Email from <--*\r\n", p->bodySender, "\r\n\r\n", p->notes};
    for (const char* part : parts)
        ErrMailPut(&w, part);
    if (!w.lineStart)
        ErrMailPut(&w, "\r\n");
    // Written raw because ErrMailPut would double the dot, and the server would then never see the
    // end of the message.
    ErrMailPutRaw(&w, "\r\n.\r\n", 5);
    ErrMailFlush(&w);
    return !w.failed;
}

// Runs the dialogue on a connected socket; true when the server took the
// message (a close right after it, without the reply, is a failure).
static bool ErrMailDialogue(SOCKET socket, const ErrMailParams* p) {
    char     buffer[1460];
    unsigned have = 0;
    // Names the last command sent: 0 none, 1 helo, 2 mail from or a recipient with more to come, 3
    // the last recipient, 4 data, 5 the message.
    unsigned state = 0;
    bool     quitSent = false;
    bool     accepted = false;  // the server answered the message itself
    const char* recipient = s_recipients;
    for (;;) {
        // Replies are looked at whole lines at a time; a match consumes its line.
        const char* prefix = state == 4 ? "354 " : "2?? ";
        bool matched = false;
        unsigned start = 0;
        while (!matched) {
            char* nl = (char*)memchr(buffer + start, '\n', have - start);
            if (!nl)
                break;
            unsigned lineEnd = (unsigned)(nl - buffer) + 1;
            // Four characters and the newline are the least that can match, which keeps the
            // comparison below inside the line.
            matched = lineEnd - start >= 5;
            for (unsigned i = 0; matched && i < 4; ++i)
                matched = prefix[i] == '?' || buffer[start + i] == prefix[i];
            start = lineEnd;
        }
        memmove(buffer, buffer + start, have - start);
        have -= start;
        if (matched) {
            bool ok = true;
            switch (state) {
            case 0:
                ok = ErrMailCommand(socket, "helo ", s_greetingDomain, "\r\n");
                state = 1;
                break;
            case 1:
                ok = ErrMailCommand(socket, "mail from:<", s_fixedSender, ">\r\n");
                state = 2;
                break;
            // Sends one recipient per reply. With "a; b" the first pass sends a and stays in state
            // 2; the next reply skips the blank, sends b and moves to state 3.
            case 2: {
                while (*recipient == ' ')
                    ++recipient;
                const char* semicolon = strchr(recipient, ';');
                unsigned chars = semicolon ? (unsigned)(semicolon - recipient) : StrLen(recipient);
                char address[128];
                StrCopy(address, recipient, chars + 1 < sizeof(address) ? chars + 1 : sizeof(address));
                ok = ErrMailCommand(socket, "rcpt to:<", address, ">\r\n");
                recipient += chars;
                if (*recipient == ';')
                    ++recipient;
                // Looks ahead without moving recipient, so a list ending in "; " goes on to data
                // and sends no empty address.
                const char* rest = recipient;
                while (*rest == ' ' || *rest == ';')
                    ++rest;
                if (!*rest)
                    state = 3;
                break;
            }
            case 3:
                ok = ErrMailCommand(socket, "data", "", "\r\n");
                state = 4;
                break;
            case 4:
                ok = ErrMailSendMessage(socket, p);
                state = 5;
                break;
            // Reached by the reply to the message and again by the reply to quit. The loop then
            // runs until recv returns nothing more, and the result is accepted.
            default:
                // One quit; the server's answer to it needs none.
                accepted = true;
                if (!quitSent)
                    ok = ErrMailCommand(socket, "quit", "", "\r\n");
                quitSent = true;
                break;
            }
            if (!ok)
                return false;
            continue;
        }
        // Also keeps recv from being asked for 0 bytes, whose result of 0 would look like a closed
        // connection.
        if (have == sizeof(buffer))
            have = 0;  // a line longer than the buffer cannot be a reply we wait for
        int n = recv(socket, buffer + have, (int)(sizeof(buffer) - have), 0);
        if (n <= 0)
            return accepted;
        have += (unsigned)n;
    }
}

unsigned ErrMailSend(const ErrMailParams* p) {
    WSADATA data;
    // WSACleanup must pair with a successful start-up, so this path returns without it.
    if (WSAStartup(MAKEWORD(1, 1), &data))
        return 1;
    bool sent = false;
    // Ports above 65535 would wrap in the 16-bit cast: 70000 would become 4464.
    if (data.wVersion == MAKEWORD(1, 1) && p->port && p->port <= 0xFFFF) {
        hostent* host = gethostbyname(p->host);
        if (host && host->h_addrtype == AF_INET && host->h_length == 4) {
            // The answer lives in per-thread storage of the resolver: copy it.
            in_addr addresses[16];
            unsigned count = 0;
            for (char** a = host->h_addr_list; *a && count < 16; ++a)
                memcpy(&addresses[count++], *a, 4);
            for (unsigned i = 0; i < count && !sent; ++i) {
                SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
                if (s == INVALID_SOCKET)
                    break;
                sockaddr_in to = {};
                to.sin_family = AF_INET;
                to.sin_port = htons((u_short)p->port);
                to.sin_addr = addresses[i];
                if (connect(s, (sockaddr*)&to, sizeof(to)) == 0) {
                    // The sender ends by itself even when a server stops answering.
                    DWORD timeout = s_timeoutMs;
                    // Winsock takes these time-outs as a DWORD in milliseconds. They are set after
                    // connect, so they do not limit connecting itself.
                    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
                    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof(timeout));
                    char marker = 0x08;
                    // On ports other than 25 the marker byte must go out before the dialogue
                    // starts waiting for the server's greeting.
                    if (p->port == 25 || send(s, &marker, 1, 0) == 1)
                        sent = ErrMailDialogue(s, p);
                    closesocket(s);
                    // Further addresses are tried only when connecting fails. Once connected, a
                    // failed dialogue is final, so the message is not offered to a second server.
                    break;
                }
                closesocket(s);
            }
        }
    }
    WSACleanup();
    return sent ? 0 : 1;
}
