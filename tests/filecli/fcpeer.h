// The Python file peer, driven from the tests over a control connection on
// 127.0.0.1; and the host entries that make the servers' names resolve to it.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct PeerEvent {
    std::string           ev;  // accept, preamble, packet, sent, cancel_reply, closed, missing
    int                   conn = 0;
    int                   seq = -1, type = -1, len = -1;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> deltas;  // of a request: the delta base sent with each id
    std::string           hex;
    uint32_t              id = 0, window = 0, bytes = 0;
};

class FilePeer {
public:
    FilePeer() = default;
    ~FilePeer();
    FilePeer(const FilePeer&) = delete;
    FilePeer& operator=(const FilePeer&) = delete;

    // Starts the peer process; false (with the reason) when it cannot run.
    bool Start(std::string* why);
    // One JSON command; the reply line ("" when the peer is gone).
    std::string Call(const std::string& json);
    // Server on 127.0.0.<host>; faults is a JSON object.
    bool Serve(unsigned host, unsigned port, unsigned delayMs, uint32_t programFileId, uint32_t tableId,
               const std::string& faults = "{}");
    bool Unserve(unsigned host, unsigned port);
    bool SetFiles(const std::string& filesJson);
    std::vector<PeerEvent> Log(unsigned host, unsigned port);

private:
    uintptr_t m_listen = ~(uintptr_t)0;
    uintptr_t m_control = ~(uintptr_t)0;
    std::string m_pending;
};

// Host entries "127.0.0.<host> File<n>.<domain>" in the system's hosts
// file, removed again when the object goes; only where the test may write it.
class FileHosts {
public:
    explicit FileHosts(const std::string& domain) : m_domain(domain) {}
    ~FileHosts() { Remove(); }
    static bool CanEdit();
    bool Add(unsigned nameNumber, unsigned host);
    void Remove();

private:
    std::string m_domain;
};

// Why tests against the peer cannot run here ("" when they can): the hosts
// file must be writable and the peer must start.
std::string FilePeerUnavailable(FilePeer* peer);

// A domain of the caller's own, apart from every other run's and call's, so
// hosts entries are never shared.
std::string FileTestDomain();
// Bytes in the form the peer takes for a file's "hex" contents.
std::string PeerHex(const std::string& bytes);
