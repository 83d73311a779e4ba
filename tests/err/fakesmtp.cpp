/*
 * Plays the mail server for one connection on a thread of its own, on a loopback port picked by
 * the system. The constructor sets up socket, port and stop event before it starts the thread; Run
 * accepts one client and Serve answers it line by line. The thread alone writes m_received while
 * it runs, so Received joins it before handing the text out.
 */
#include "fakesmtp.h"

#include <winsock2.h>

FakeSmtp::FakeSmtp(Mode mode) : m_mode(mode) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which makes the system choose a free one; getsockname then reads
    // it back.
    bind(s, (sockaddr*)&at, sizeof(at));
    listen(s, 1);
    int len = sizeof(at);
    getsockname(s, (sockaddr*)&at, &len);
    m_port = ntohs(at.sin_port);
    m_listener = s;
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

FakeSmtp::~FakeSmtp() {
    // Joins the thread first, since it still uses the stop event and the sockets.
    Received();
    CloseHandle(m_stop);
    WSACleanup();
}

std::string FakeSmtp::Received() {
    // A null m_thread means already joined, so repeated calls return the same text. If no client
    // ever connects, the join can take up to the 60 seconds Run waits.
    if (m_thread) {
        SetEvent(m_stop);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    return m_received;
}

// True when the socket has data (or a close) within the time-out.
static bool FakeSmtpReadable(SOCKET s, unsigned ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval t = {(long)(ms / 1000), (long)(ms % 1000 * 1000)};
    return select(0, &set, nullptr, nullptr, &t) == 1;
}

DWORD WINAPI FakeSmtp::Run(void* param) {
    FakeSmtp* self = (FakeSmtp*)param;
    SOCKET listener = (SOCKET)self->m_listener;
    if (FakeSmtpReadable(listener, 60000)) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client != INVALID_SOCKET) {
            self->Serve(client);
            closesocket(client);
        }
    }
    closesocket(listener);
    return 0;
}

static void FakeSmtpSend(SOCKET s, const std::string& text, bool bytewise) {
    if (!bytewise) {
        send(s, text.data(), (int)text.size(), 0);
        return;
    }
    for (char c : text)
        send(s, &c, 1, 0);
}

void FakeSmtp::Serve(unsigned long long client) {
    SOCKET s = (SOCKET)client;
    bool split = m_mode == MULTILINE;
    auto reply = [&](const char* code, const char* text) {
        // MULTILINE turns "250 ok" into "250-first line" and "250 ok"; the hyphen says that more
        // lines follow.
        std::string r = split ? std::string(code) + "-first line\r\n" + code + " " + text + "\r\n"
                              : std::string(code) + " " + text + "\r\n";
        FakeSmtpSend(s, r, split);
    };
    if (m_mode != SILENT)
        reply("220", "fake mail peer");
    bool inData = false;
    // Offset of the first line not yet handled. It is kept between reads, so a line split over two
    // of them is completed.
    size_t lineStart = 0;
    for (;;) {
        // A silent peer waits until the test is done with it.
        if (!FakeSmtpReadable(s, 100)) {
            // Checked only after 100 ms without data, so bytes already on their way are still
            // collected.
            if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0)
                return;
            continue;
        }
        char buf[4096];
        int n = recv(s, buf, sizeof(buf), 0);
        if (n <= 0)
            return;
        // Stored unchanged, before the parsing, which works on copies.
        m_received.append(buf, n);
        if (m_mode == SILENT)
            continue;
        for (;;) {
            size_t nl = m_received.find("\r\n", lineStart);
            if (nl == std::string::npos)
                break;
            std::string line = m_received.substr(lineStart, nl - lineStart);
            lineStart = nl + 2;
            if (!line.empty() && line[0] == '\x08')
                line.erase(0, 1);
            if (inData) {
                // Only a lone dot ends the message. A doubled one does not match, and a "quit" in
                // the text is passed over as data.
                if (line == ".") {
                    inData = false;
                    if (m_mode == CLOSE_AFTER_DATA)
                        return;
                    reply("250", "queued");
                }
                continue;
            }
            std::string verb = line.substr(0, 4);
            if (verb == "data") {
                inData = true;
                reply("354", "go ahead");
            } else if (verb == "quit") {
                reply("221", "bye");
                return;
            } else {
                reply("250", "ok");
            }
        }
    }
}
