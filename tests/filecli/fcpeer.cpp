#include "fcpeer.h"
#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <random>

namespace {

constexpr wchar_t HOSTS_PATH[] = L"Z:\\etc\\hosts";
constexpr unsigned PEER_LIFETIME_S = 300;
// Edits are short; a cap only against a lock left by a stuck program.
constexpr DWORD HOSTS_LOCK_WAIT_MS = 30000;
// The peer may wait for an address another checkout's run holds (fcpeer.py).
constexpr DWORD PEER_REPLY_WAIT_MS = 120000;

std::string ReadAll(const wchar_t* path) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "";
    std::string text;
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n)
        text.append(buf, n);
    CloseHandle(f);
    return text;
}

// Written over in place and then cut to length, never truncated first: name
// look-ups of tests running side by side read the file meanwhile, and an
// empty hosts file loses "localhost".
bool WriteAll(const wchar_t* path, const std::string& text) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    bool ok = WriteFile(f, text.data(), (DWORD)text.size(), &n, nullptr) && n == text.size() && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

// Test programs run side by side and each edits the hosts file: one edit at
// a time, or one program's entries are lost to another's write.  Programs of
// other Wine prefixes and native scripts edit it too, so the lock is a file
// lock, which Wine takes as the system's record lock on the file (a native
// script takes the same with lockf); Wine does not wait on another process's
// record lock, so the lock is tried until it is free.
class HostsEditLock {
public:
    HostsEditLock()
        : m_file(CreateFileW(L"Z:\\tmp\\vexholm-hosts.lock", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr)) {
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        DWORD start = GetTickCount();
        while (!(m_held = Lock()) && GetTickCount() - start < HOSTS_LOCK_WAIT_MS)
            Sleep(5);
    }
    ~HostsEditLock() {
        if (m_held) {
            OVERLAPPED at = {};
            UnlockFileEx(m_file, 0, 1, 0, &at);
        }
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
    }
    HostsEditLock(const HostsEditLock&) = delete;
    HostsEditLock& operator=(const HostsEditLock&) = delete;
    // False when the lock never came free: no edit is made then.
    bool Held() const { return m_held; }

private:
    bool Lock() {
        OVERLAPPED at = {};
        return LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
    }

    HANDLE m_file;
    bool   m_held = false;
};

std::string Field(const std::string& obj, const char* key) {
    std::string k = std::string("\"") + key + "\": ";
    size_t p = obj.find(k);
    if (p == std::string::npos)
        return "";
    p += k.size();
    size_t e = p;
    if (obj[p] == '"') {
        e = obj.find('"', p + 1);
        return obj.substr(p + 1, e - p - 1);
    }
    if (obj[p] == '[') {
        e = obj.find(']', p);
        return obj.substr(p + 1, e - p - 1);
    }
    while (e < obj.size() && obj[e] != ',' && obj[e] != '}')
        ++e;
    return obj.substr(p, e - p);
}

std::vector<uint32_t> Numbers(const std::string& list) {
    std::vector<uint32_t> out;
    for (const char* s = list.c_str(); *s;) {
        char* end;
        unsigned long v = strtoul(s, &end, 10);
        if (end == s)
            break;
        out.push_back((uint32_t)v);
        s = end;
        while (*s == ',' || *s == ' ')
            ++s;
    }
    return out;
}

int IntField(const std::string& obj, const char* key, int def) {
    std::string v = Field(obj, key);
    return v.empty() ? def : (int)strtoll(v.c_str(), nullptr, 10);
}

}  // namespace

std::string FileTestDomain() {
    // Wine numbers the processes of each of its servers alike, so programs
    // run side by side (and by other users of the machine) can share an id:
    // a random tag drawn once per process tells them apart, and a count
    // gives each caller names no earlier test of this process has used.
    static const unsigned s_tag = [] {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return std::random_device()() ^ (unsigned)now.QuadPart ^ (unsigned)(now.QuadPart >> 32);
    }();
    static std::atomic<unsigned> s_count{0};
    char buf[96];
    snprintf(buf, sizeof(buf), "p%lu-%08x-%u.vxfc.invalid", GetCurrentProcessId(), s_tag, ++s_count);
    return buf;
}

std::string PeerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool FileHosts::CanEdit() {
    HANDLE f = CreateFileW(HOSTS_PATH, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(f);
    return true;
}

bool FileHosts::Add(unsigned nameNumber, unsigned host) {
    char line[160];
    snprintf(line, sizeof(line), "127.0.0.%u File%u.%s\n", host, nameNumber, m_domain.c_str());
    HostsEditLock lock;
    if (!lock.Held())
        return false;
    std::string text = ReadAll(HOSTS_PATH);
    if (text.find(line) != std::string::npos)
        return true;
    if (!text.empty() && text.back() != '\n')
        text += "\n";
    return WriteAll(HOSTS_PATH, text + line);
}

void FileHosts::Remove() {
    HostsEditLock lock;
    if (!lock.Held())
        return;
    std::string text = ReadAll(HOSTS_PATH), kept;
    std::string mark = "." + m_domain + "\n";
    size_t pos = 0;
    bool changed = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, end - pos);
        if (line.size() >= mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0)
            changed = true;
        else
            kept += line;
        pos = end;
    }
    if (changed)
        WriteAll(HOSTS_PATH, kept);
}

std::string FilePeerUnavailable(FilePeer* peer) {
    if (!FileHosts::CanEdit())
        return "needs write access to the hosts file (run as root)";
    std::string why;
    if (!peer->Start(&why))
        return "the file peer cannot run here: " + why;
    return "";
}

FilePeer::~FilePeer() {
    if (m_control != ~(uintptr_t)0) {
        Call("{\"cmd\": \"quit\"}");
        closesocket((SOCKET)m_control);
    }
    if (m_listen != ~(uintptr_t)0)
        closesocket((SOCKET)m_listen);
}

bool FilePeer::Start(std::string* why) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    if (bind(listener, (sockaddr*)&addr, sizeof(addr)) || listen(listener, 1) ||
        getsockname(listener, (sockaddr*)&addr, &len)) {
        *why = "no control socket";
        closesocket(listener);
        return false;
    }
    m_listen = (uintptr_t)listener;
    // The peer is a native program: Wine starts it from its Unix path.
    wchar_t cmd[1024];
    swprintf(cmd, 1024, L"Z:\\usr\\bin\\python3 %hs --control %u --lifetime %u", VX_FILECLI_PEER,
             ntohs(addr.sin_port), PEER_LIFETIME_S);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        *why = "python3 could not be started";
        return false;
    }
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener, &set);
    timeval wait = {30, 0};
    if (select(0, &set, nullptr, nullptr, &wait) != 1) {
        *why = "the peer did not call back";
        return false;
    }
    m_control = (uintptr_t)accept(listener, nullptr, nullptr);
    DWORD timeout = PEER_REPLY_WAIT_MS;
    setsockopt((SOCKET)m_control, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    return m_control != (uintptr_t)INVALID_SOCKET;
}

std::string FilePeer::Call(const std::string& json) {
    std::string line = json + "\n";
    if (send((SOCKET)m_control, line.data(), (int)line.size(), 0) != (int)line.size())
        return "";
    for (;;) {
        size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string reply = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return reply;
        }
        char buf[65536];
        int n = recv((SOCKET)m_control, buf, sizeof(buf), 0);
        if (n <= 0)
            return "";
        m_pending.append(buf, n);
    }
}

bool FilePeer::Serve(unsigned host, unsigned port, unsigned delayMs, uint32_t programFileId, uint32_t tableId,
                     const std::string& faults) {
    char cmd[1024];
    snprintf(cmd, sizeof(cmd),
             "{\"cmd\": \"serve\", \"addr\": \"127.0.0.%u\", \"port\": %u, \"delay\": %u, \"info\": [%u, %u, 7], "
             "\"faults\": %s}",
             host, port, delayMs, programFileId, tableId, faults.c_str());
    return Call(cmd).find("\"ok\": true") != std::string::npos;
}

bool FilePeer::Unserve(unsigned host, unsigned port) {
    char cmd[256];
    snprintf(cmd, sizeof(cmd), "{\"cmd\": \"unserve\", \"addr\": \"127.0.0.%u\", \"port\": %u}", host, port);
    return Call(cmd).find("\"ok\": true") != std::string::npos;
}

bool FilePeer::SetFiles(const std::string& filesJson) {
    return Call("{\"cmd\": \"files\", \"files\": " + filesJson + "}").find("\"ok\": true") != std::string::npos;
}

std::vector<PeerEvent> FilePeer::Log(unsigned host, unsigned port) {
    char cmd[256];
    snprintf(cmd, sizeof(cmd), "{\"cmd\": \"log\", \"addr\": \"127.0.0.%u\", \"port\": %u}", host, port);
    std::string reply = Call(cmd);
    std::vector<PeerEvent> events;
    for (size_t p = reply.find('{', 1); p != std::string::npos; p = reply.find('{', p + 1)) {
        size_t e = reply.find('}', p);
        std::string obj = reply.substr(p, e - p + 1);
        PeerEvent ev;
        ev.ev = Field(obj, "ev");
        ev.conn = IntField(obj, "conn", 0);
        ev.seq = IntField(obj, "seq", -1);
        ev.type = IntField(obj, "type", -1);
        ev.len = IntField(obj, "len", -1);
        ev.hex = Field(obj, "hex");
        ev.id = (uint32_t)IntField(obj, "id", 0);
        ev.window = (uint32_t)IntField(obj, "window", 0);
        ev.bytes = (uint32_t)IntField(obj, "bytes", 0);
        ev.ids = Numbers(Field(obj, "ids"));
        ev.deltas = Numbers(Field(obj, "deltas"));
        events.push_back(ev);
        p = e;
    }
    return events;
}
