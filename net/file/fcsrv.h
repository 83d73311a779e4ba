// The file-server connection layer, as used by the file client.
#pragma once

#include "net/file/fcpacket.h"
#include "net/file/filecli.h"
#include <stdint.h>

struct PropContext;

enum : unsigned {
    FCSRV_DNS_FQDN = 1,  // names end with "."
};

void          FcSrvStart(unsigned dnsFlags, PropContext* context);
void          FcSrvStop();
EFileCliState FcSrvGetState();
void          FcSrvGetProgress(FileCliProgress* progress);
void          FcSrvSendRequest(unsigned count, const FcRequestEntry* entries);
void          FcSrvSendCancel();
void          FcSrvSetOutstanding(bool outstanding);
void          FcSrvSetWindowIndex(unsigned index);
void          FcSrvDropCurrent();
unsigned      FcSrvGetPort();
void          FcSrvSetBaseDomain(const char* domain);

// Calls into the file client, made with the layer's lock released.
void     FileCliServerChanged(uint32_t programFileId, uint32_t dependencyTableId, uint32_t infoValue);
unsigned FileCliFileReceived(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
                             uint8_t* data);
void     FileCliCancelReply(uint32_t fileId);

// Test seams: the layer's clock runs this many ms ahead of the system's, and
// the tick can be run at once.
void FcSrvSetClockOffset(int32_t ms);
void FcSrvTickNow();
// What the file client asks of the layer, seen by tests that run the client
// without a server (null: none).
struct FcSrvTestHooks {
    void (*request)(unsigned count, const FcRequestEntry* entries);
    void (*cancel)();
    void (*drop)();
    EFileCliState (*state)();  // the layer's state (null: its own)
};
void FcSrvSetTestHooks(const FcSrvTestHooks* hooks);
// The current server's window for the current index and the window sent (0s without one).
void FcSrvGetWindows(uint32_t* window, uint32_t* windowSent);
