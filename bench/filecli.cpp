// The file client: expanding a 100,000-record dependency table, and one
// 63 MiB file (the largest a server may send) through the client on loopback
// against the same bytes read from a plain socket.  The transfer needs the
// Python file peer and write access to the hosts file (root); without them
// it says so and only the expansion runs.
#include "bench/benchtime.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "fcpeer.h"
#include "net/file/fcdep.h"
#include "net/file/fcsrv.h"
#include "net/file/filecli.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

static double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

static void BenchExpand() {
    // 100,000 records in chains of ten: record i needs record i + 1.
    const uint32_t records = BenchQuick() ? 10000 : 100000;
    std::vector<uint32_t> words = {0};
    for (uint32_t i = 0; i < records; ++i) {
        words.push_back(0x100000 + i);
        words.push_back(10000 + i);
        if (i % 10 != 9)
            words.push_back(10000 + i + 1);
        words.push_back(0);
    }
    double t0 = Now();
    unsigned result = FcDepLoad(words.data(), (uint32_t)(words.size() * 4));
    double load = Now() - t0;
    TArray<FcDepItem> items;
    FcDepAll(&items);
    t0 = Now();
    FcDepExpand(&items, false);
    double all = Now() - t0;
    t0 = Now();
    const unsigned singles = BenchQuick() ? 1000 : 10000;
    for (unsigned i = 0; i < singles; ++i) {
        TArray<FcDepItem> one;
        one.Add({0, 10000 + (i * 7919) % records});
        FcDepExpand(&one, false);
    }
    double single = (Now() - t0) / singles;
    printf("FcDepLoad %u records: result %u, %.1f ms\n", records, result, load * 1e3);
    printf("FcDepExpand of all %u records: %.1f ms (%u items out)\n", records, all * 1e3, items.Count());
    printf("FcDepExpand of one base id (chain of up to 10): %.1f us\n", single * 1e6);
    fflush(stdout);  // a failure later still leaves these figures
    FcDepFree();
}

// Polls until done() holds; false after capMs (a peer or client that never
// gets there, said instead of waiting for ever).
template <class Done> static bool WaitUntil(Done done, DWORD capMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > capMs)
            return done();
        Sleep(1);
    }
    return true;
}

static double PlainSocket(FilePeer& peer, uint32_t bytes) {
    char cmd[200];
    snprintf(cmd, sizeof(cmd), "{\"cmd\": \"raw\", \"addr\": \"127.0.0.13\", \"port\": 7000, \"size\": %u}", bytes);
    if (peer.Call(cmd).find("true") == std::string::npos)
        return 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int size = 65535;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof(size));
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(7000);
    at.sin_addr.s_addr = htonl(0x7F00000D);
    double t0 = Now();
    if (connect(s, (sockaddr*)&at, sizeof(at))) {
        closesocket(s);
        return 0;
    }
    static char buf[65536];
    uint64_t got = 0;
    int n;
    while ((n = recv(s, buf, sizeof(buf), 0)) > 0)
        got += (unsigned)n;
    double t = Now() - t0;
    closesocket(s);
    return got == bytes ? bytes / t / 1e6 : 0;
}

// False when the transfer could not be measured though the peer runs.
static bool BenchTransfer() {
    if (!FileHosts::CanEdit()) {
        printf("transfer: skipped (needs write access to the hosts file)\n");
        return true;
    }
    FilePeer peer;
    std::string why;
    if (!peer.Start(&why)) {
        printf("transfer: skipped (%s)\n", why.c_str());
        return true;
    }
    const uint32_t bytes = BenchQuick() ? 0x400000 : 0x3F00000, fileId = 0x400001, tableId = 0x400002, base = 20001;
    std::vector<uint32_t> table = {0, fileId, base, 0};
    std::string hex;
    for (uint32_t w : table)
        for (int i = 0; i < 4; ++i) {
            char h[3];
            snprintf(h, sizeof(h), "%02x", (w >> (8 * i)) & 0xFF);
            hex += h;
        }
    char files[400];
    snprintf(files, sizeof(files), "{\"%u\": {\"hex\": \"%s\"}, \"%u\": {\"size\": %u, \"seed\": 3}}", tableId,
             hex.c_str(), fileId, bytes);
    std::string domain = FileTestDomain();
    FileHosts hosts(domain);
    if (!peer.SetFiles(files) || !hosts.Add(1, 12) || !peer.Serve(12, 6112, 0, 0x6000, tableId)) {
        printf("transfer: FAILED (peer set-up failed)\n");
        return false;
    }
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    std::wstring archivePath = std::wstring(path) + L"vx-bench-filecli.dat";
    DeleteFileW(archivePath.c_str());
    unsigned error;
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        printf("transfer: FAILED (no archive: error %u)\n", error);
        return false;
    }
    ArchiveSetDefault(archive);
    FileCliSetServerDomain(domain.c_str());
    FileCliStart(archive, 0);
    // Caps far above a loaded machine's times: a stall is reported, not waited out.
    bool connected = WaitUntil([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }, 120000);
    double client = 0;
    if (connected) {
        // The table first, then the file alone.
        uint32_t b = base;
        FileCliRequestFiles(&b, 1, FILECLI_REQUEST_NO_DEPENDENCIES);
        FileCliProgress progress = {};
        double t0 = 0;
        bool done = WaitUntil([&] {
            FileCliGetProgress(&progress);
            if (!t0 && progress.fileBytes == bytes)
                t0 = Now();  // its header has arrived
            return progress.totalBytes >= bytes + 16;
        }, 600000);
        if (done && t0)
            client = bytes / (Now() - t0) / 1e6;
    }
    FileCliStop();
    HandleClose(archive);
    DeleteFileW(archivePath.c_str());
    if (!client) {
        printf("transfer: FAILED (%s)\n", connected ? "the file did not arrive" : "no connection to the peer");
        return false;
    }
    double plain = PlainSocket(peer, bytes);
    printf("one %u-byte file through the client: %.1f MB/s; a plain socket: %.1f MB/s (%.0f%%)\n", bytes, client,
           plain, plain ? 100 * client / plain : 0);
    if (!plain)
        printf("transfer: FAILED (the plain socket's read fell short)\n");
    return plain > 0;
}

int main() {
    BenchExpand();
    return BenchTransfer() ? 0 : 1;
}
